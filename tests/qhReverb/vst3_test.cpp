// qhReverb as a VST3 host sees it: class information, parameter records and texts, state
// with older programs, and 32- and 64-bit audio through the real module entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/measure.h"
#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Each test gets a new fixture, so qhReverb's module is loaded again for every test, from the path
// vst3host::vst3_path gives.
class ReverbVst3 : public ::testing::Test {
protected:
    ReverbVst3() : module(vst3host::vst3_path("qhReverb")) {}
    vst3host::Module module;
};

TEST_F(ReverbVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhReverb",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x08, 'q', 'h', 'r', 'e', 'v', 'e', 'r', 'b', 0},
                                    "Audio Module Class");
}

// kCanAutomate 1, kIsList 8; stepped parameters report max - min steps.
const std::vector<test_support::Vst3ParamRow> kRecords = {
    {8, "Pre Delay", "ms", 0, 1}, {9, "Type", "", 1, 9},  {0, "Size", "m", 0, 1},     {1, "Time", "ms", 0, 1},
    {7, "Diffusion", "", 4, 1},   {2, "Mod", "%", 0, 1},  {3, "Damp", "%", 0, 1},     {4, "Low Cut", "Hz", 0, 1},
    {5, "High Cut", "Hz", 0, 1},  {6, "Mix", "%", 0, 1},
};

TEST_F(ReverbVst3, ParameterRecords) {
    vst3host::Instance fx(module);
    // Ten records are expected, and the rows of kRecords give their ids in the order 8, 9, 0, 1,
    // 7, then 2 to 6, not in id order.
    ASSERT_EQ(fx.parameters().size(), 10u);
    test_support::expect_vst3_params(fx, kRecords);
}

TEST_F(ReverbVst3, ValueTextsWithoutUnit) {
    vst3host::Instance fx(module);
    // Type has one step, so normalised 1.0 picks its second item, shown as II, and the texts carry
    // no unit.
    EXPECT_EQ(fx.value_text(9, 1.0), "II");
    // Size runs log2 over four octaves from 10 m, so normalised 1.0 shows 10 · 2^4 = 160.
    EXPECT_EQ(fx.value_text(0, 1.0), "160.0");
    EXPECT_EQ(fx.value_text(1, 0.0), "100.0");
    // Diffusion has four steps, so 0.5 · 4 = 2.
    EXPECT_EQ(fx.value_text(7, 0.5), "2");
    EXPECT_EQ(fx.value_text(6, 0.3), "30.0");
    // In that map a new instance's Size of 40 m lies at (log2 40 − log2 10) / 4 = 2 / 4 = 0.5.
    EXPECT_NEAR(fx.get_param(0), (std::log2(40.0) - std::log2(10.0)) / 4.0, 1e-6);
    // The default Mix reads back as 0.3, which is the 30.0 % shown above.
    EXPECT_NEAR(fx.get_param(6), 0.3, 1e-7);
}

// Builds a state chunk with the program number at bytes 13 to 16, least significant byte first,
// followed by the Mix value as the host's raw float bytes.
std::vector<std::uint8_t> chunk_with_mix(std::uint32_t number, float mix) {
    std::vector<std::uint8_t> c = {0x62, 0x60, 0x43, 0x2A, 0x08, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0x03};
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    c.push_back(0);
    c.push_back(0x94);
    c.push_back(6);
    std::uint8_t b[4];
    std::memcpy(b, &mix, 4);
    c.insert(c.end(), b, b + 4);
    c.push_back(0);
    c.push_back(0);
    return c;
}

TEST_F(ReverbVst3, StateWritesProgramOneAndConvertsOlderPrograms) {
    vst3host::Instance fx(module);
    const std::vector<std::uint8_t> chunk = fx.save_state();
    ASSERT_GE(chunk.size(), 18u);
    // Bytes 4 to 12 match the fixed bytes chunk_with_mix writes. Bytes 13 to 16 hold program
    // number 1 in that same layout.
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin() + 4, chunk.begin() + 17),
              (std::vector<std::uint8_t>{0x08, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0x03, 0x01, 0, 0, 0}));

    // A Mix of 30 stored under program 0 is converted and no longer reads as 0.3. Under program 1
    // the same value loads as 0.3 directly.
    ASSERT_EQ(fx.load_state(chunk_with_mix(0, 30.0f)), sb::kResultOk);
    EXPECT_NEAR(fx.get_param(6), 0.1825418, 1e-6);
    ASSERT_EQ(fx.load_state(chunk_with_mix(1, 30.0f)), sb::kResultOk);
    EXPECT_NEAR(fx.get_param(6), 0.3, 1e-7);
}

// Type "II", 40 m, "Diffusion" 0, "Mix" 100 % at 48 kHz in 64-bit samples: the first outputs
// of an impulse on both inputs are where the shortest lines end.
TEST_F(ReverbVst3, FirstOutputsIn64Bit) {
    vst3host::Instance fx(module);
    // Size keeps its default of 40 m, which the earlier test reads as 0.5.
    fx.setup(48000, 512, sv::kSample64);
    fx.set_param(9, 1.0);
    fx.set_param(7, 0.0);
    fx.set_param(6, 1.0);
    std::vector<double> in(2048, 0.0), l(2048), r(2048);
    in[0] = 1.0;
    // Four blocks of 512 cover the 2048 samples, and one buffer feeds both inputs.
    for (std::size_t at = 0; at < in.size(); at += 512)
        ASSERT_EQ(fx.process(in.data() + at, in.data() + at, l.data() + at, r.data() + at, 512), sb::kResultOk);
    // 748 and 880 samples are about 15.6 ms and 18.3 ms at 48 kHz.
    EXPECT_EQ(test_support::first_nonzero(l), 748);
    EXPECT_EQ(test_support::first_nonzero(r), 880);
}

// "Mix" 0 %: the 32-bit form passes the input exactly, the 64-bit form rounded to single
// precision.
TEST_F(ReverbVst3, MixZeroPassesTheInput) {
    vst3host::Instance fx32(module);
    // No sample size is passed here, unlike the 64-bit instance below.
    fx32.setup(48000, 256);
    fx32.set_param(6, 0.0);
    std::vector<float> in(256), l(256), r(256);
    // n² mod 9973 makes the phase jump irregularly, so the input is a fixed, non-smooth signal in
    // [−1, 1].
    for (std::size_t n = 0; n < in.size(); ++n) in[n] = std::sin(0.01f * static_cast<float>(n * n % 9973));
    ASSERT_EQ(fx32.process(in.data(), in.data(), l.data(), r.data(), 256), sb::kResultOk);
    // The left output is compared bit for bit.
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(l[n], in[n]) << n;

    vst3host::Instance fx64(module);
    fx64.setup(48000, 256, sv::kSample64);
    fx64.set_param(6, 0.0);
    std::vector<double> d(256), dl(256), dr(256);
    for (std::size_t n = 0; n < d.size(); ++n) d[n] = std::sin(0.37 * static_cast<double>(n));
    ASSERT_EQ(fx64.process(d.data(), d.data(), dl.data(), dr.data(), 256), sb::kResultOk);
    for (std::size_t n = 0; n < d.size(); ++n) {
        // Each output must equal the input rounded to float and widened back, not the double input
        // itself.
        ASSERT_EQ(dl[n], double(float(d[n]))) << n;
        ASSERT_EQ(dr[n], double(float(d[n]))) << n;
    }
}

}  // namespace
