// Crusher::Plugin driven through its hooks as a binding drives it.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Crusher/plugin.h"
#include "support/effect_rig.h"
#include "support/rounding.h"
#include "support/signals.h"

namespace {

using test_support::RoundingMode;
using test_support::Stereo;
using test_support::Stereo64;

// Wraps the shared effect rig around Crusher::Plugin; in these tests set(0, …) is Resolution in
// bits and set(1, …) is Decimate in Hz.
struct Rig : test_support::EffectRig<Crusher::Plugin> {
    // Creation and activation the way the bindings do them.
    explicit Rig(std::int32_t rate = 44100) : EffectRig(rate) {}
    // One block per call: exchange, hooks, process (same samples on both channels).
    std::vector<float> run(const std::vector<float>& in) {
        // Both input lanes get the same samples, so the outputs must match and the caller only
        // needs one lane.
        Stereo sig(in.size()), out(in.size());
        sig.l = sig.r = in;
        block(sig.l.data(), sig.r.data(), out.l.data(), out.r.data(), static_cast<std::uint32_t>(in.size()));
        // EXPECT rather than ASSERT, so a channel mismatch is reported and the left lane is still
        // returned.
        EXPECT_EQ(out.l, out.r);
        return out.l;
    }
};

// Starts at 1, not 0, so the output's initial 0 (nothing held yet) differs from every input;
// ramp(4) is {1, 2, 3, 4}.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i + 1);
    return x;
}

// A crusher that never saw a rate nor a hook holds the defaults' state: a period of 2 at
// 44100 Hz and the quantiser off, so it passes the input one sample late.
TEST(CrusherEffect, ProcessesFromConstruction) {
    test_support::ScriptedHost host;
    Crusher::Plugin fx{host};
    EXPECT_EQ(fx.period, 2);
    EXPECT_FALSE(fx.quantiser_on);
    Stereo sig(16), outs(16);
    sig.l = sig.r = ramp(16);
    // process_once skips the exchange and hooks that Rig::run performs, so only the state left by
    // the constructor is exercised.
    test_support::process_once(fx, sig, outs);
    const std::vector<float>&in = sig.l, &out = outs.l;
    // Nothing has been captured before the first sample; after that each output is the previous
    // input, e.g. out[5] == in[4] == 5.
    EXPECT_EQ(out[0], 0.0f);
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(out[i], in[i - 1]) << i;
}

// Resolution 1 quantises to halves, ties to even; the FPU's rounding mode does not matter.
struct QuantCase {
    float bits;
    float in;
    float out;
};

class CrusherQuantiser : public ::testing::TestWithParam<int> {};

TEST_P(CrusherQuantiser, RoundsHalvesToEvenInEveryMode) {
    // The step is 2^-bits. At 1 bit, 0.25 / 0.5 = 0.5 ties to 0 and 1.25 / 0.5 = 2.5 ties to 2
    // (1.0). At 3 bits, 0.1875 / 0.125 = 1.5 goes to 2 (0.25). At 16 bits, 0.1 · 65536 = 6553.6
    // rounds to 6554. A negative tie keeps its sign: -0.25 becomes -0.0.
    const QuantCase cases[] = {
        {1.0f, 0.25f, 0.0f},    {1.0f, 0.75f, 1.0f},   {1.0f, 0.3f, 0.5f},     {1.0f, -0.25f, -0.0f},
        {1.0f, -0.75f, -1.0f},  {1.0f, 1.25f, 1.0f},   {1.0f, -0.3f, -0.5f},   {2.0f, 0.375f, 0.5f},
        {2.0f, 0.125f, 0.0f},   {2.0f, -0.625f, -0.5f}, {3.0f, 0.0625f, 0.0f}, {3.0f, 0.1875f, 0.25f},
        {16.0f, 1.5f / 65536.0f, 2.0f / 65536.0f},       {16.0f, 2.5f / 65536.0f, 2.0f / 65536.0f},
        {16.0f, 0.1f, 6554.0f / 65536.0f},
    };
    // Sets the processor's rounding mode to the test parameter for every case below.
    RoundingMode mode(GetParam());
    for (const QuantCase& c : cases) {
        // A fresh rig per case, so no held sample from the previous case reaches out[1].
        Rig rig;
        rig.set(0, c.bits);
        // Three equal samples: with period 2 the output lags by one, so out[1] carries the
        // quantised first input.
        const std::vector<float> out = rig.run({c.in, c.in, c.in});
        EXPECT_EQ(out[1], c.out) << "bits " << c.bits << " in " << c.in;
        // EXPECT_EQ treats -0.0f and 0.0f as equal, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(out[1]), std::signbit(c.out)) << "bits " << c.bits << " in " << c.in;
    }
}

// Fractional resolutions give inexact steps; every mode renders what round-to-nearest renders.
TEST_P(CrusherQuantiser, FractionalResolutionIndependentOfMode) {
    // Each call builds a new rig, so the two renders differ only in the rounding mode in force.
    auto render = [] {
        Rig rig(48000);
        rig.set(0, 3.3f);
        rig.set(1, 7000.0f);
        std::vector<float> in(2000);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(0.0123 * i) * 0.9);
        return rig.run(in);
    };
    // Rendered before RoundingMode is constructed, under the mode the process already had.
    const std::vector<float> nearest = render();
    RoundingMode mode(GetParam());
    const std::vector<float> other = render();
    // After rendering under the test's mode, that same mode must still be set.
    EXPECT_EQ(std::fegetround(), GetParam());  // the effect gives the caller's mode back
    EXPECT_EQ(nearest, other);
}

INSTANTIATE_TEST_SUITE_P(Modes, CrusherQuantiser, ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO),
                         [](const auto& info) {
                             // The default label covers FE_TONEAREST, the only value not listed.
                             switch (info.param) {
                                 case FE_UPWARD: return std::string("Upward");
                                 case FE_DOWNWARD: return std::string("Downward");
                                 case FE_TOWARDZERO: return std::string("TowardZero");
                                 default: return std::string("Nearest");
                             }
                         });

TEST(CrusherEffect, ResolutionAboveSixteenBitsIsOff) {
    Rig rig;
    // 16.05 is above 16 and counts as off, so the value passes unchanged; index 1 because of the
    // one-sample lag.
    rig.set(0, 16.05f);
    const float v = 0.1234567f;
    EXPECT_EQ(rig.run({v, v})[1], v);
    rig.set(0, 16.0f);
    // At exactly 16 bits the value snaps to the nearest multiple of 1/65536.
    EXPECT_EQ(rig.run({v, v})[1], std::nearbyint(v * 65536.0) / 65536.0f);
}

// Hold periods in half samples: x = 2 fs / f rounded on a logarithmic scale, at least 2.
struct PeriodCase {
    // Sample rate given to the rig.
    std::int32_t rate;
    // Decimate setting in Hz.
    float hz;
    // Expected hold period, in half samples.
    std::int32_t period;
};

class CrusherPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(CrusherPeriod, HoldCapturesEveryHalfPeriod) {
    const PeriodCase c = GetParam();
    Rig rig(c.rate);
    rig.set(1, c.hz);
    // 2000 samples keep even the slowest case (882 half samples, a capture every 441 samples) at
    // several captures.
    const std::vector<float> out = rig.run(ramp(2000));
    EXPECT_EQ(rig.effect.period, c.period);
    // On a ramp of 1, 2, 3, ... each new held value lies period/2 above the one before.
    std::vector<float> held;
    // Collects the output only where it changes, i.e. at each new capture.
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1]) held.push_back(out[i]);
    ASSERT_GE(held.size(), 3u);
    // E.g. 10000 Hz at 44100 Hz: 2 · 44100 / 10000 = 8.82 → 9 half samples, so the held values on
    // the ramp rise by 4.5.
    for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(held[i] - held[i - 1], c.period * 0.5f) << i;
}

// 2 · 96000 / 40000 = 4.8 → 5; 2 · 96000 / 10000 = 19.2 → 19; 2 · 44100 / 20000 = 4.41 → 4; 2 ·
// 44100 / 100 = 882.
INSTANTIATE_TEST_SUITE_P(Rates, CrusherPeriod,
                         ::testing::Values(PeriodCase{44100, 40000.0f, 2}, PeriodCase{44100, 10000.0f, 9},
                                           PeriodCase{48000, 40000.0f, 2}, PeriodCase{96000, 40000.0f, 5},
                                           PeriodCase{96000, 10000.0f, 19}, PeriodCase{44100, 100.0f, 882},
                                           PeriodCase{44100, 20000.0f, 4}));

TEST(CrusherEffect, DefaultPassesInputOneSampleLate) {
    // With Decimate at about 40000 Hz both rates give 2 · fs / f between 2 and 2.5, so the period
    // is 2 and the output lags by exactly one sample.
    for (std::int32_t rate : {44100, 48000}) {
        Rig rig(rate);
        const std::vector<float> in = ramp(64);
        const std::vector<float> out = rig.run(in);
        EXPECT_EQ(out[0], 0.0f);
        for (std::size_t i = 1; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 1]) << rate << " " << i;
    }
}

// A broken rate keeps the period a usable divisor.
TEST(CrusherEffect, NonsenseRatesKeepPeriodValid) {
    // Zero, a negative rate and INT32_MAX must still leave a period of at least 2 and finite
    // output.
    for (std::int32_t rate : {0, -44100, 2147483647}) {
        Rig rig(rate);
        EXPECT_GE(rig.effect.period, 2) << rate;
        const std::vector<float> out = rig.run(ramp(32));
        for (float v : out) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(CrusherEffect, ThirtyTwoAndSixtyFourBitPathsAgree) {
    Rig a(48000), b(48000);
    for (Rig* r : {&a, &b}) {
        r->set(0, 5.5f);
        r->set(1, 3000.0f);
        // Runs the hooks for the values just set, because the process_once calls below do not.
        r->exchange();
    }
    const std::size_t n = 500;
    Stereo in(n), out(n);
    Stereo64 in64(n), out64(n);
    // Both paths get the same float-rounded sine, so any difference comes from the processing
    // alone.
    for (std::size_t i = 0; i < n; ++i) in64.l[i] = in64.r[i] = in.l[i] = in.r[i] = static_cast<float>(std::sin(0.05 * i) * 0.8);
    test_support::process_once(a.effect, in, out);
    test_support::process_once(b.effect, in64, out64);
    const std::vector<float>& fo = out.l;
    const std::vector<double>& dout = out64.l;
    // The 64-bit output, narrowed to float, must match the 32-bit output bit for bit.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(fo[i], static_cast<float>(dout[i])) << i;
}

TEST(CrusherEffect, ResolutionText) {
    test_support::ScriptedHost host;
    Crusher::Plugin fx{host};
    // Any resolution above 16 shows "<off>", and "<off>" reads back as 17, the top of the range.
    EXPECT_EQ(fx.resolution.value_text(17.0f), "<off>");
    EXPECT_EQ(fx.resolution.value_text(16.05f), "<off>");
    EXPECT_EQ(fx.resolution.value_text(16.0f), "16.0");
    EXPECT_EQ(fx.resolution.value_text(1.0f), "1.0");
    EXPECT_EQ(fx.resolution.text_to_internal("<off>"), 17.0f);
    EXPECT_EQ(fx.resolution.text_to_internal("8.5"), 8.5f);
}

}  // namespace
