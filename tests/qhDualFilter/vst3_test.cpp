// qhDualFilter as a VST3 host sees it: class information, parameter records and texts,
// state, and 32- and 64-bit audio through the real module entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Gtest builds a new fixture for each test, so every test gets its own Module for the qhDualFilter
// path and creates its own Instance from it; settings and audio state from one test never reach
// another.
class DualFilterVst3 : public ::testing::Test {
protected:
    DualFilterVst3() : module(vst3host::vst3_path("qhDualFilter")) {}
    vst3host::Module module;
};

TEST_F(DualFilterVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhDualFilter",
                                    {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'd', 'u', 'a', 'l', 'f', 'i', 'l'},
                                    "Audio Module Class", "Fx");
}

// kCanAutomate 1, kIsList 8; lists report max - min steps.
const std::vector<test_support::Vst3ParamRow> kRecords = {
    {0, "Filter Type 1", "", 11, 9},  {1, "Filter Type 2", "", 11, 9}, {2, "Filter Routing", "", 2, 9},
    {3, "Filter Balance", "%", 0, 1}, {4, "Filter Cutoff", "Hz", 0, 1}, {5, "Filter Offset", "st", 0, 1},
    {6, "Filter Q", "%", 0, 1},       {7, "Filter Mod", "oct", 0, 1},   {8, "Amp Mod", "%", 0, 1},
    {9, "LFO Rate", "Hz", 0, 1},      {10, "LFO Phase", "\xC2\xB0", 0, 1}, {11, "LFO Sync", "", 27, 9},
    {12, "LFO Wave", "", 4, 9},       {13, "LFO Stereo", "", 1, 9},     {14, "Pan Law", "dB", 0, 1},
    {15, "Mix", "%", 0, 1},           {16, "Output", "dB", 0, 1},
};

TEST_F(DualFilterVst3, ParameterRecords) {
    vst3host::Instance fx(module);
    test_support::expect_vst3_params(fx, kRecords);
    const std::vector<sv::ParameterInfo> params = fx.parameters();
    // The count is checked here as well, so a parameter added beyond the rows of kRecords still
    // fails this test.
    ASSERT_EQ(params.size(), 17u);
    // The degree sign arrives as the one UTF-16 unit U+00B0.
    EXPECT_EQ(params[10].units[0], 0x00B0);
    EXPECT_EQ(params[10].units[1], 0);
}

TEST_F(DualFilterVst3, ValueTextsWithoutUnit) {
    vst3host::Instance fx(module);
    // value_text takes a normalised value. For "Filter Cutoff", 1.0 is the top of the range and
    // reads as 22000 Hz, printed without the unit.
    EXPECT_EQ(fx.value_text(4, 1.0), "22000.0");
    EXPECT_EQ(fx.value_text(10, 0.25), "90.0");
    // "LFO Sync" has 27 steps, so the normalised value 22/27 selects item 22, which is "1/4.".
    EXPECT_EQ(fx.value_text(11, 22.0 / 27.0), "1/4.");
    EXPECT_EQ(fx.value_text(14, 0.5), "-6.0");
    EXPECT_EQ(fx.value_text(13, 1.0), "On");
    // Defaults, as normalised values of the stored ones.
    EXPECT_DOUBLE_EQ(fx.get_param(3), 1.0);
    // "LFO Rate" is normalised on a log2 scale from 0.02 to 20 Hz. The default of 1 Hz has log2 =
    // 0, which lands at 5.644 / 9.966, about 0.566.
    EXPECT_NEAR(fx.get_param(9), (0.0 - std::log2(0.02)) / (std::log2(20.0) - std::log2(0.02)), 1e-6);
}

TEST_F(DualFilterVst3, StateCarriesTheChunkId) {
    vst3host::Instance fx(module);
    // Only bytes 4 to 11 of the saved chunk are compared with the fixed id. The first four bytes
    // are not checked.
    const std::vector<std::uint8_t> chunk = fx.save_state();
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin() + 4, chunk.begin() + 12),
              (std::vector<std::uint8_t>{0x0C, 0xFA, 0x93, 0xB4, 0, 0, 0, 0}));
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    // The squared index taken modulo 9973 scatters the sine argument, so the input is irregular
    // but deterministic and stays within [-1, 1].
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(0.01f * static_cast<float>(i * i % 9973));
    return v;
}

TEST_F(DualFilterVst3, DefaultsPassTheInputThrough32) {
    vst3host::Instance fx(module);
    fx.setup(48000, 512);
    const std::vector<float> in = ramp(512);
    std::vector<float> l(512), r(512);
    ASSERT_EQ(fx.process(in.data(), in.data(), l.data(), r.data(), 512), sb::kResultOk);
    for (std::size_t n = 0; n < 512; ++n) ASSERT_NEAR(l[n], in[n], 1e-6) << n;
}

TEST_F(DualFilterVst3, DefaultsPassTheInputThrough64) {
    vst3host::Instance fx(module);
    // The 64-bit path at 96 kHz must pass the input within 1e-12, a much tighter tolerance than
    // the 32-bit test.
    fx.setup(96000, 512, sv::kSample64);
    std::vector<double> in(512), l(512), r(512);
    for (std::size_t n = 0; n < 512; ++n) in[n] = std::sin(0.37 * static_cast<double>(n));
    ASSERT_EQ(fx.process(in.data(), in.data(), l.data(), r.data(), 512), sb::kResultOk);
    for (std::size_t n = 0; n < 512; ++n) ASSERT_NEAR(l[n], in[n], 1e-12) << n;
}

// The process context reaches the LFO: playing at beat 3.25 with "1/4", "LFO Phase" 90
// degrees and "Amp Mod" 100 % leaves a gain of 0.0001.
TEST_F(DualFilterVst3, BeatLockedTremoloThroughTheProcessContext) {
    vst3host::Instance fx(module);
    fx.setup(48000, 64);
    // The values are normalised: 1.0 is "Amp Mod" 100 %, 0.25 is "LFO Phase" 90 degrees, and 4/27
    // is sync item 4, "1/4".
    fx.set_param(8, 1.0);
    fx.set_param(10, 0.25);
    fx.set_param(11, 4.0 / 27.0);
    sv::ProcessContext ctx{};
    // These flags match host.info = {true, true, true, 120, 0, 3.25} in the LFO tests: playing,
    // with a valid tempo and a valid musical position.
    ctx.state = sv::ProcessContext::kPlaying | sv::ProcessContext::kTempoValid |
                sv::ProcessContext::kProjectTimeMusicValid;
    ctx.sampleRate = 48000;
    ctx.tempo = 120;
    ctx.projectTimeMusic = 3.25;
    fx.process_context = ctx;
    const float one = 1.0f;
    float l = 0, r = 0;
    ASSERT_EQ(fx.process(&one, &one, &l, &r, 1), sb::kResultOk);
    // Beat 3.25 plus a quarter cycle of phase puts the triangle at 1. The gain is then 1 - 0.9999
    // = 0.0001 in both lanes.
    EXPECT_NEAR(l, 0.0001, 1e-7);
    EXPECT_NEAR(r, 0.0001, 1e-7);
}

}  // namespace
