// Rendered-audio properties of the erosion effect, driven directly through its hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "Erosion/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using namespace Erosion;
using ErosionRig = EffectRig<Plugin>;

constexpr std::int32_t kRate = 48000;

// Ring Mod at Depth 0 leaves the input as it is, whatever the modulator does.
class RingModDepthZero : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RingModDepthZero, PassesTheInputBitExactly) {
    const auto [source, wide] = GetParam();
    ErosionRig rig(kRate);
    rig.set(kMode, 1.0f);
    rig.set(kSource, static_cast<float>(source));
    rig.set(kWide, static_cast<float>(wide));
    rig.set(kQ, 100.0f);
    rig.set(kFrequency, 40.0f);
    rig.set(kDepth, 0.0f);
    const Signal<float> in = noise(8192);
    const Signal<float> out = rig.render(in, 100);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(out.l[n], in.l[n]) << n;
        ASSERT_EQ(out.r[n], in.r[n]) << n;
    }
    const Signal<double> in64 = noise<Stereo64>(4096);
    const Signal<double> out64 = rig.render(in64, 333);
    for (std::size_t n = 0; n < in64.size(); ++n) {
        ASSERT_EQ(out64.l[n], in64.l[n]) << n;
        ASSERT_EQ(out64.r[n], in64.r[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(SourceAndWide, RingModDepthZero,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1)));

// Ring Mod at full depth with the sine multiplies by the oscillator: from (0, 1) it turns by
// 2 pi f/fs per sample, left on the sine phase, right (Wide) on the cosine phase.
TEST(ErosionRingMod, SineAtFullDepthMultipliesByTheOscillator) {
    for (float wide : {0.0f, 1.0f}) {
        ErosionRig rig(kRate);
        rig.set(kMode, 1.0f);
        rig.set(kSource, 1.0f);
        rig.set(kWide, wide);
        rig.set(kDepth, 100.0f);
        rig.set(kFrequency, 1000.0f);
        const Signal<float> in(4800, 1.0f);
        const Signal<float> out = rig.render(in, 480);
        for (std::size_t n = 0; n < in.size(); ++n) {
            const double phase = kTwoPi * 1000.0 * static_cast<double>(n) / kRate;
            ASSERT_NEAR(out.l[n], std::sin(phase), 4e-3) << n;
            ASSERT_NEAR(out.r[n], wide > 0.5f ? std::cos(phase) : std::sin(phase), 4e-3) << n;
        }
    }
}

// Normal mode at Depth 0 reads at delay 0: the input through (1 - z^-1)/(1 - 0.9999 z^-1).
TEST(ErosionNormal, DepthZeroIsTheDcBlockedInput) {
    for (float source : {0.0f, 1.0f}) {
        ErosionRig rig(kRate);
        rig.set(kSource, source);
        rig.set(kDepth, 0.0f);
        const Signal<double> in = noise<Stereo64>(6000);
        const Signal<double> out = rig.render(in, 256);
        double integral = 0.0, previous = 0.0;
        for (std::size_t n = 0; n < in.size(); ++n) {
            integral = 0.9999 * integral + in.l[n];
            ASSERT_EQ(out.l[n], integral - previous) << n;
            previous = integral;
        }
    }
}

// Full Q and depth: the narrowest, loudest band-pass noise drives the delay far and fast,
// past the end of the ring. Nothing may become infinite or NaN.
class LongNoiseRun : public ::testing::TestWithParam<std::tuple<float, float, float>> {};

TEST_P(LongNoiseRun, StaysFinite) {
    const auto [mode, wide, frequency] = GetParam();
    ErosionRig rig(kRate);
    rig.set(kMode, mode);
    rig.set(kWide, wide);
    rig.set(kFrequency, frequency);
    rig.set(kQ, 100.0f);
    rig.set(kDepth, 100.0f);
    const Signal<float> in = noise(10 * kRate);
    const Signal<float> out = rig.render(in, 512);
    EXPECT_TRUE(all_finite(out));
}

INSTANTIATE_TEST_SUITE_P(ModeWideFrequency, LongNoiseRun,
                         ::testing::Combine(::testing::Values(0.0f, 1.0f), ::testing::Values(0.0f, 1.0f),
                                            ::testing::Values(40.0f, 800.0f, 16000.0f)));

// When the delay grows by exactly one sample the read position stands still and the
// differentiator's divisor is zero; the output is then the slope of the integral at the read
// position, the same as a read position that moves.
TEST(ErosionNormal, ReadPositionStandingStillGivesTheLocalSlope) {
    ErosionRig still(kRate), moving(kRate);
    for (ErosionRig* r : {&still, &moving}) r->set(kDepth, 0.0f);
    const Signal<double> in = noise<Stereo64>(512);
    const Signal<double> a = still.render(in, 256);
    const Signal<double> b = moving.render(in, 256);
    ASSERT_EQ(a.l, b.l);
    // The next read is at delay 0 again: 0 - (-1) = one sample of growth.
    still.effect.prev_delay[0] = still.effect.prev_delay[1] = -1.0;
    const Signal<double> next = noise<Stereo64>(64, 1.0, 7);
    const Signal<double> c = still.render(next, 64);
    const Signal<double> d = moving.render(next, 64);
    for (std::size_t n = 0; n < next.size(); ++n) {
        ASSERT_TRUE(std::isfinite(c.l[n]) && std::isfinite(c.r[n])) << n;
        ASSERT_EQ(c.l[n], d.l[n]) << n;
        ASSERT_EQ(c.r[n], d.r[n]) << n;
    }
}

// A block before any hook or sample rate is the block of an instance set up at 44100 Hz.
TEST(ErosionLifecycle, ValidFromConstruction) {
    ScriptedHost host;
    Plugin bare(host);
    EXPECT_EQ(bare.ring.frames.size(), 2u * 8192u);
    ErosionRig rig(44100);
    const Signal<float> in = noise(4096);
    Signal<float> out(4096);
    process_once(bare, in, out);
    const Signal<float> expected = rig.render(in, 4096);
    EXPECT_EQ(out.l, expected.l);
    EXPECT_EQ(out.r, expected.r);
}

struct RingCase {
    std::int32_t rate;
    std::size_t frames;
};

TEST(ErosionLifecycle, RingHoldsAtLeastOneTenthOfASecond) {
    const RingCase cases[] = {{44100, 8192}, {48000, 8192}, {96000, 16384}, {192000, 32768}, {8000, 1024}, {0, 1}};
    for (const RingCase& c : cases) {
        ErosionRig rig(c.rate);
        EXPECT_EQ(rig.effect.ring.frames.size(), 2 * c.frames) << c.rate;
        const Signal<float> out = rig.render(noise(2048), 256);
        EXPECT_TRUE(all_finite(out)) << c.rate;
    }
}

// "Depth" is the full delay excursion 0.006 fs (Depth/100)^2 in Normal mode, the mix
// Depth/100 in Ring Mod; switching Mode recomputes it.
TEST(ErosionHooks, DepthFollowsTheMode) {
    ErosionRig rig(kRate);
    rig.set(kDepth, 100.0f);
    rig.render(noise(16), 16);
    EXPECT_FLOAT_EQ(rig.effect.depth_term, 288.0f);
    rig.set(kMode, 1.0f);
    rig.render(noise(16), 16);
    EXPECT_FLOAT_EQ(rig.effect.depth_term, 1.0f);
    rig.set(kMode, 0.0f);
    rig.set(kDepth, 50.0f);
    rig.render(noise(16), 16);
    EXPECT_FLOAT_EQ(rig.effect.depth_term, 72.0f);
}

}  // namespace
