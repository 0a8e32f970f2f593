// qhDelay as a VST3 host sees it: class information, parameter records and texts, state
// (also across to the CLAP face), and 32- and 64-bit echoes with the tempo from the
// process context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/measure.h"
#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Ids as the plugin numbers its parameters, the same as the first field of each row in kRecords;
// 3, 14 and 15 have no row there.
enum : sv::ParamID {
    kFactorL = 0, kBase = 1, kFactorR = 2, kLink = 4, kFeedback = 5, kLowCut = 6, kHighCut = 7,
    kPingPong = 12, kWidth = 13, kMix = 17, kCharacter = 19,
};

// Normalised value of a delay factor.
double factor_normalized(double factor) {
    // The factor scale is logarithmic, from the float nearest 0.01 up to 8 (log2 of 3). Example:
    // factor 0.25 gives (-2 + 6.644) / 9.644, about 0.482; factor 0.5 gives about 0.585.
    const double lo = std::log2(0.01f), hi = 3.0;
    // The factor goes through float before log2, so the result carries float rounding.
    return (static_cast<double>(std::log2(static_cast<float>(factor))) - lo) / (hi - lo);
}

class DelayVst3 : public ::testing::Test {
protected:
    DelayVst3() : module(vst3host::vst3_path("qhDelay")) {}

    // Renders `frames` of an impulse (1 left, 0.5 right at sample 0) in blocks of 512.
    template <typename Sample>
    static void render_impulse(vst3host::Instance& fx, std::size_t frames, std::vector<Sample>& l,
                               std::vector<Sample>& r) {
        // Only sample 0 is non-zero, so the impulse enters in the first block and every later
        // block feeds silence.
        std::vector<Sample> in_l(frames, Sample(0)), in_r(frames, Sample(0));
        in_l[0] = Sample(1);
        in_r[0] = Sample(0.5);
        l.assign(frames, Sample(0));
        r.assign(frames, Sample(0));
        // The last block is shorter when frames is not a multiple of 512: 6000 frames make eleven
        // full blocks and one of 368.
        for (std::size_t pos = 0; pos < frames; pos += 512) {
            const auto n = static_cast<sb::int32>(std::min<std::size_t>(512, frames - pos));
            // An ASSERT inside this helper returns only from the helper; the calling test goes on
            // with whatever was written so far.
            ASSERT_EQ(fx.process(in_l.data() + pos, in_r.data() + pos, l.data() + pos, r.data() + pos, n), sb::kResultOk);
        }
    }

    // One block to take the new times, then deactivate and activate: the glide is gone.
    template <typename Sample>
    static void settle(vst3host::Instance& fx) {
        // Both channels share one input and one output buffer; the output is discarded, since only
        // the effect of one processed block matters.
        std::vector<Sample> z(512, Sample(0)), o(512);
        ASSERT_EQ(fx.process(z.data(), z.data(), o.data(), o.data(), 512), sb::kResultOk);
        fx.component->setActive(false);
        fx.component->setActive(true);
    }

    template <typename Sample>
    static std::vector<std::size_t> peaks(const std::vector<Sample>& x) {
        return test_support::peaks(x, 1e-6);
    }

    vst3host::Module module;
};

TEST_F(DelayVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhDelay",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x03, 'q', 'h', 'd', 'e', 'l', 'a', 'y', 0, 0},
                                    "Audio Module Class");
}

// Flags: kCanAutomate 1, kIsList 8.
const std::vector<test_support::Vst3ParamRow> kRecords = {
    {1, "Delay Base", "", 1, 9},    {0, "Delay Factor L", "x", 0, 1}, {2, "Delay Factor R", "x", 0, 1},
    {4, "Delay Link", "", 1, 9},    {5, "Feedback", "%", 0, 1},       {6, "Low Cut", "Hz", 0, 1},
    {7, "High Cut", "Hz", 0, 1},    {8, "Mod Depth", "%", 0, 1},      {9, "Mod Wave", "", 1, 9},
    {10, "Mod Rate", "Hz", 0, 1},   {11, "Mod Stereo", "", 1, 9},     {16, "Input", "", 2, 9},
    {12, "Ping Pong", "", 3, 9},    {19, "Character", "", 1, 9},      {13, "Width", "%", 0, 1},
    {17, "Mix", "%", 0, 1},         {18, "Output", "dB", 0, 1},
};

TEST_F(DelayVst3, ParameterRecords) {
    vst3host::Instance fx(module);
    test_support::expect_vst3_params(fx, kRecords);
}

TEST_F(DelayVst3, ValueTextsAndTheirReadBack) {
    vst3host::Instance fx(module);
    EXPECT_EQ(fx.value_text(kLowCut, 0.0), "<off>");
    EXPECT_EQ(fx.value_text(kHighCut, 1.0), "<off>");
    EXPECT_EQ(fx.value_text(kFeedback, 0.5), "75.0");
    EXPECT_EQ(fx.value_text(kBase, 1.0), "1/8 note");
    EXPECT_EQ(fx.value_text(kFactorL, factor_normalized(0.25)), "0.250");
    // The text scale of Feedback is not linear in the normalised value: 0.5 shows 75.0, yet 90
    // reads back as 0.75.
    EXPECT_NEAR(fx.text_value(kFeedback, "90").value(), 0.75, 1e-6);
    // A typed value beyond the range lands at its end, not at the other one.
    EXPECT_NEAR(fx.text_value(kFeedback, "200").value(), 1.0, 1e-6);
    // Round trip at both off ends: the value parsed from "<off>" must print as "<off>" again.
    const auto off = fx.text_value(kLowCut, "<off>");
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(fx.value_text(kLowCut, *off), "<off>");
    const auto hi_off = fx.text_value(kHighCut, "<off>");
    ASSERT_TRUE(hi_off.has_value());
    EXPECT_EQ(fx.value_text(kHighCut, *hi_off), "<off>");
    // Text that is not a number yields an empty optional, not a clamped value.
    EXPECT_FALSE(fx.text_value(kFeedback, "lots").has_value());
}

TEST_F(DelayVst3, ImpulseIn64Bit) {
    vst3host::Instance fx(module);
    // kSample64 must match the double buffers that settle and render_impulse use below.
    fx.setup(48000, 512, sv::kSample64);
    fx.set_param(kMix, 1.0);
    fx.set_param(kFactorR, factor_normalized(0.5));
    settle<double>(fx);
    std::vector<double> l, r;
    render_impulse(fx, 6000, l, r);
    // A single peak per channel means the dry impulse at sample 0 is gone at Mix 1; with factor
    // 0.5 the right echo comes at 2401, one sample past half of the left's 4800.
    EXPECT_EQ(peaks(l), std::vector<std::size_t>{4801});
    EXPECT_EQ(peaks(r), std::vector<std::size_t>{2401});
    EXPECT_DOUBLE_EQ(l[4801], 1.0);
    EXPECT_DOUBLE_EQ(r[2401], 0.5);
}

// One case per instantiation; expect includes the one-sample offset seen in every echo position in
// this file.
struct TempoCase {
    const char* what;
    bool valid;
    double tempo;
    std::size_t expect;  // echo sample at 48 kHz, factor 1
};

class DelayVst3Tempo : public DelayVst3, public ::testing::WithParamInterface<TempoCase> {};

// Base 1.0 shows as "1/8 note". At 120 BPM an eighth is 0.25 s, 12000 samples at 48 kHz, so the
// echo lands at 12001; at 100 BPM 0.3 s gives 14401. Without a usable tempo the echo falls at
// 4801, as in ImpulseIn64Bit.
TEST_P(DelayVst3Tempo, EighthNoteFromTheProcessContext) {
    const TempoCase c = GetParam();
    vst3host::Instance fx(module);
    fx.setup(48000, 512);
    sv::ProcessContext ctx{};
    ctx.sampleRate = 48000;
    // The zero, negative and NaN cases keep kTempoValid set, so the plugin itself must reject such
    // a tempo value.
    ctx.state = sv::ProcessContext::kPlaying | (c.valid ? sv::ProcessContext::kTempoValid : 0u);
    ctx.tempo = c.tempo;
    // The context is set before settle, so the block that takes the new times already sees the
    // tempo.
    fx.process_context = ctx;
    fx.set_param(kMix, 1.0);
    fx.set_param(kBase, 1.0);
    // Feedback makes repeats, but the render stops 100 samples past the first echo and only the
    // first peak is checked.
    fx.set_param(kFeedback, 0.5);
    settle<float>(fx);
    std::vector<float> l, r;
    render_impulse(fx, c.expect + 100, l, r);
    // Every sample must be finite, which is what the NaN case guards.
    for (float v : l) ASSERT_TRUE(std::isfinite(v)) << c.what;
    const auto at = peaks(l);
    ASSERT_FALSE(at.empty()) << c.what;
    EXPECT_EQ(at.front(), c.expect) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Tempos, DelayVst3Tempo,
                         ::testing::Values(TempoCase{"120 BPM", true, 120.0, 12001},
                                           TempoCase{"100 BPM", true, 100.0, 14401},
                                           TempoCase{"tempo not valid", false, 120.0, 4801},
                                           TempoCase{"zero", true, 0.0, 4801},
                                           TempoCase{"negative", true, -60.0, 4801},
                                           TempoCase{"NaN", true, std::numeric_limits<double>::quiet_NaN(), 4801}));

// A state saved through the VST3 face loads through the CLAP face.
TEST_F(DelayVst3, StateCrossesToClap) {
    vst3host::Instance fx(module);
    ASSERT_EQ(fx.edit_param(kFeedback, 0.5), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(kPingPong, 1.0), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(kHighCut, 0.5), sb::kResultOk);
    const std::vector<std::uint8_t> chunk = fx.save_state();
    std::uint64_t chunk_id = 0;
    // At least twelve bytes keep the eight-byte read at offset 4 inside the chunk.
    ASSERT_GE(chunk.size(), 12u);
    std::memcpy(&chunk_id, chunk.data() + 4, 8);
    // As a little-endian uint64 this holds only when bytes 4 to 7 are 03 FA 93 B4 and bytes 8 to
    // 11 are zero.
    EXPECT_EQ(chunk_id, 0xB493FA03u);

    hux_test::ClapHost host(hux_test::clap_path("qhDelay"));
    hux_test::ClapPlugin p = host.create();
    ASSERT_TRUE(p.load(chunk));
    // The CLAP face reports plain values: normalised Feedback 0.5 reads as 50.0 and Ping Pong 1.0
    // as 3.0.
    EXPECT_FLOAT_EQ(p.value(kFeedback), 50.0);
    EXPECT_FLOAT_EQ(p.value(kPingPong), 3.0);
    // High Cut is held as log2 of Hz from 200 to 20000; normalised 0.5 is the log2 midpoint, about
    // 10.966, which is 2000 Hz.
    const double lo = std::log2(200.0f), hi = std::log2(20000.0f);
    EXPECT_NEAR(p.value(kHighCut), lo + 0.5 * (hi - lo), 1e-5);
}

}  // namespace
