// qhCrusher as hosts see it: loaded from the built library through its CLAP entry and its
// VST3 factory, with its identity, parameters, saved state and rendered audio.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/param_table.h"
#include "support/rounding.h"
#include "vst3_host.h"

namespace {

using test_support::RoundingMode;

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// The defaults' state: Resolution (id 0) 17 as a byte, Decimate (id 1) 39999.992 as a float.
const std::vector<std::uint8_t> kDefaultState = {
    0x62, 0x60, 0x43, 0x2A, 0x02, 0xFA, 0x93, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x88, 0x00, 0x11, 0x94, 0x01, 0xFE, 0x3F, 0x1C, 0x47, 0x00, 0x00,
};

// Each test gets its own host, which loads the built qhCrusher CLAP library.
class CrusherClap : public ::testing::Test {
protected:
    CrusherClap() : host(hux_test::clap_path("qhCrusher")) {}
    hux_test::ClapHost host;
};

class CrusherVst3 : public ::testing::Test {
protected:
    // Each test gets its own module, loaded from the built qhCrusher VST3 library.
    CrusherVst3() : module(vst3host::vst3_path("qhCrusher")) {}
    vst3host::Module module;
};

TEST_F(CrusherClap, Identity) {
    test_support::expect_clap_descriptor(host, "qhCrusher", "qhCrusher");
    auto p = host.create();
    // One input port, one output port and no reported latency.
    EXPECT_EQ(p.latency(), 0u);
    EXPECT_EQ(p.port_count(true), 1u);
    EXPECT_EQ(p.port_count(false), 1u);
}

TEST_F(CrusherVst3, Identity) {
    test_support::expect_vst3_class(module, "qhCrusher", {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'r', 'u', 's', 'h', 'e', 'r'});
}

TEST_F(CrusherClap, Parameters) {
    auto p = host.create();
    const auto params = p.params();
    // Exactly two parameters: Resolution in bits and Decimate in log2 Hz.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].id, 0u);
    EXPECT_STREQ(params[0].name, "Resolution");
    EXPECT_EQ(params[0].min_value, 1.0);
    EXPECT_EQ(params[0].max_value, 17.0);
    EXPECT_EQ(params[0].default_value, 17.0);
    EXPECT_EQ(params[1].id, 1u);
    EXPECT_STREQ(params[1].name, "Decimate");
    // Decimate runs from log2(100) to log2(40000), and its default is the top of that range.
    EXPECT_NEAR(params[1].min_value, std::log2(100.0), 1e-6);
    EXPECT_NEAR(params[1].max_value, std::log2(40000.0), 1e-6);
    EXPECT_EQ(params[1].default_value, params[1].max_value);
    for (const auto& info : params) {
        // Neither parameter is stepped, so fractional resolutions such as 4.5 are valid values.
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_MODULATABLE) << info.name;
        EXPECT_FALSE(info.flags & CLAP_PARAM_IS_STEPPED) << info.name;
    }
    // CLAP texts carry the unit; the VST3 test below gets it from a separate units field.
    EXPECT_EQ(p.text(0, 17.0), "<off> bits");
    EXPECT_EQ(p.text(0, 16.05), "<off> bits");
    EXPECT_EQ(p.text(0, 16.0), "16.0 bits");
    EXPECT_EQ(p.text(1, params[1].max_value), "40000.0 Hz");
    EXPECT_EQ(p.parse(0, "<off>"), 17.0);
    EXPECT_EQ(p.parse(0, "4.5"), 4.5);
}

TEST_F(CrusherVst3, Parameters) {
    vst3host::Instance fx(module);
    const auto params = fx.parameters();
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(vst3host::to_utf8(params[0].title), "Resolution");
    EXPECT_EQ(vst3host::to_utf8(params[0].units), "bits");
    EXPECT_EQ(vst3host::to_utf8(params[1].title), "Decimate");
    EXPECT_EQ(vst3host::to_utf8(params[1].units), "Hz");
    // VST3 normalises Resolution as (v - 1) / 16, so 17 → 1.0 and 16 → 15 / 16 = 0.9375.
    EXPECT_EQ(params[0].defaultNormalizedValue, 1.0);
    EXPECT_EQ(fx.value_text(0, 1.0), "<off>");
    EXPECT_EQ(fx.value_text(0, 0.9375), "16.0");
    EXPECT_EQ(fx.value_text(1, 1.0), "40000.0");
}

// The default state is exactly the 29-byte chunk, through either interface.
TEST_F(CrusherClap, DefaultStateBytes) {
    auto p = host.create();
    // Saving before and after activation at 44100 Hz gives the same bytes, so the rate is not part
    // of the state.
    EXPECT_EQ(p.save(), kDefaultState);
    p.activate(44100);
    EXPECT_EQ(p.save(), kDefaultState);
}

TEST_F(CrusherVst3, DefaultStateBytes) {
    vst3host::Instance fx(module);
    EXPECT_EQ(fx.save_state(), kDefaultState);
}

TEST_F(CrusherVst3, StateFromClapLoads) {
    std::vector<std::uint8_t> chunk;
    {
        hux_test::ClapHost clap(hux_test::clap_path("qhCrusher"));
        auto p = clap.create();
        p.set_param(0, 6.5);
        p.set_param(1, std::log2(5000.0));
        // Applies the queued values without rendering, so the save below sees them.
        p.flush();
        chunk = *p.save();
    }
    vst3host::Instance fx(module);
    ASSERT_EQ(fx.load_state(chunk), sb::kResultOk);
    // 6.5 bits normalises to (6.5 - 1) / 16 = 0.34375.
    EXPECT_DOUBLE_EQ(fx.get_param(0), (6.5 - 1.0) / 16.0);
    // Saving again gives the CLAP chunk byte for byte.
    EXPECT_EQ(fx.save_state(), chunk);
}

// Resolution 1 quantises to halves with ties to even, also when the host left the processor
// rounding upward: the blocks (and the hooks inside them) run under that mode here.
TEST_F(CrusherClap, QuantiserTiesToEvenWhateverTheRoundingMode) {
    // A fresh instance per mode, so nothing held from the previous mode's render carries over.
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
        auto p = host.create();
        p.activate(44100);
        // The mode is set after activation, so the parameter change and the render happen under
        // it.
        RoundingMode rounding(mode);
        p.set_param(0, 1.0);
        const float in[] = {0.25f, 0.75f, 0.3f, -0.25f, -0.75f, 1.25f, 0.5f, -1.5f};
        // 0.5 and -1.5 are exact multiples of 0.5 and pass unchanged.
        const float expected[] = {0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 1.0f, 0.5f, -1.5f};
        hux_test::Stereo input(16);
        // Each input fills two consecutive samples; with the one-sample lag, out[2i + 1] carries
        // in[2i].
        for (int i = 0; i < 8; ++i) input.l[2 * i] = input.l[2 * i + 1] = input.r[2 * i] = input.r[2 * i + 1] = in[i];
        const hux_test::Stereo out = p.render(input, 16);
        for (int i = 0; i < 8; ++i) {
            // Period 2 at 44.1 kHz: the input one sample late.
            EXPECT_EQ(out.l[2 * i + 1], expected[i]) << "mode " << mode << " in " << in[i];
            EXPECT_EQ(std::signbit(out.l[2 * i + 1]), std::signbit(expected[i])) << "mode " << mode << " in " << in[i];
        }
        EXPECT_EQ(out.r, out.l);
    }
}

// The 64-bit path quantises the same way.
TEST_F(CrusherVst3, QuantiserSixteenBitsInDoubles) {
    vst3host::Instance fx(module);
    // Sets up 64-bit samples at 48 kHz, where the default period is still 2 (2 · 48000 / 40000 =
    // 2.4).
    fx.setup(48000, 64, sv::kSample64);
    RoundingMode rounding(FE_UPWARD);
    fx.set_param(0, 15.0 / 16.0);  // 16 bits
    // 2.5/65536 ties to even at 2/65536 even though the rounding mode is upward.
    std::vector<double> in(64, 2.5 / 65536.0), out_l(64), out_r(64);
    // 3.5/65536 ties to 4/65536; with the one-sample lag it appears at out_l[11].
    in[10] = 3.5 / 65536.0;
    fx.process(in.data(), in.data(), out_l.data(), out_r.data(), 64);
    EXPECT_EQ(out_l[5], 2.0 / 65536.0);
    EXPECT_EQ(out_l[11], 4.0 / 65536.0);
    EXPECT_EQ(out_r, out_l);
}

// Hold periods in half samples at 44.1 and 96 kHz: on a ramp, the held values step by
// period / 2.
struct PeriodCase {
    // Rate passed to activate.
    double rate;
    // Decimate in Hz; the test converts it to log2.
    double hz;
    // Expected hold period, in half samples.
    int period;
};

class CrusherPeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(CrusherPeriods, RampStepsByHalfThePeriod) {
    const PeriodCase c = GetParam();
    hux_test::ClapHost host(hux_test::clap_path("qhCrusher"));
    auto p = host.create();
    p.activate(c.rate);
    // Decimate's internal value is log2 of the frequency.
    p.set_param(1, std::log2(c.hz));
    hux_test::Stereo ramp(1024);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp.l[i] = ramp.r[i] = static_cast<float>(i + 1);
    const hux_test::Stereo out = p.render(ramp, 128);
    std::vector<float> held;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out.l[i] != out.l[i - 1]) held.push_back(out.l[i]);
    // Even the longest case, 19 half samples (9.5 samples per capture), gives about a hundred
    // captures in 1024 samples.
    ASSERT_GE(held.size(), 10u);
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i] - held[i - 1], c.period * 0.5f) << i;
}

// 2 · 44100 / 10000 = 8.82 → 9; 2 · 96000 / 40000 = 4.8 → 5.
INSTANTIATE_TEST_SUITE_P(Rates, CrusherPeriods,
                         ::testing::Values(PeriodCase{44100, 40000, 2}, PeriodCase{44100, 10000, 9},
                                           PeriodCase{96000, 40000, 5}, PeriodCase{96000, 10000, 19}));

}  // namespace
