// Rendered-audio properties of the erosion effect, driven directly through its hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include <immintrin.h>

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

// The modulated Normal path sample by sample, from its definition: integrate (leak 0.9999),
// push, read at (depth / 2) x m with linear interpolation, differentiate against the previous
// read and divide by the advance of the read position. The modulator is the oscillator turned
// by 2 pi f / fs (radius restored at each block start), or noise band-passed by the
// trapezoidal state-variable filter. Compared exactly, in 64-bit samples.
struct NormalReference {
    std::vector<double> ring[2];
    std::uint32_t w = 0, mask = 0;
    double x = 0.0, y = 1.0, c = 1.0, s = 0.0;
    std::uint64_t lane[2] = {0xa3c4dea366f5c3a1ULL, 0x237a9e9bdc00f421ULL};
    double s1[2] = {}, s2[2] = {}, integrator[2] = {}, prev_read[2] = {}, prev_delay[2] = {};
    double k = 2.0, band_gain = 1.0, g = 0.0, noise_gain = 0.0, half_depth = 0.0;
    bool sine = false, mono = true;

    NormalReference(std::uint32_t fs, bool sine_, bool wide, float hz, float q_pct, float depth_pct)
        : sine(sine_), mono(!wide) {
        std::uint32_t n = 1;
        while (n < fs / 10) n <<= 1;
        mask = n - 1;
        ring[0].assign(n, 0.0);
        ring[1].assign(n, 0.0);
        const float f = exp2f(log2f(hz));
        const double wf = static_cast<double>(f / static_cast<float>(fs));
        s = std::sin(6.2831854820251465 * wf);
        c = std::cos(6.2831854820251465 * wf);
        g = static_cast<double>(static_cast<float>(wf * 3.141592653589793));
        float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(f)));
        r = r * (1.5f - 0.5f * f * r * r);
        noise_gain = static_cast<double>(80.0f * r);
        k = 2.0 - 1.95 * static_cast<double>(q_pct / 100.0f);
        band_gain = std::sqrt(0.5 * k);
        const float d = depth_pct / 100.0f;
        half_depth = static_cast<double>(((0.006f * d) * d) * static_cast<float>(fs)) * 0.5;
    }

    void block(const Signal<double>& in, Signal<double>& out, std::size_t at, std::size_t frames) {
        const double r2 = x * x + y * y;
        const double y0 = std::bit_cast<double>(0x5fe6ec85e7de30daULL - (std::bit_cast<std::uint64_t>(r2) >> 1));
        const double y1 = y0 * (1.5 - 0.5 * r2 * y0 * y0);
        x *= y1;
        y *= y1;
        for (std::size_t i = at; i < at + frames; ++i) {
            const double input[2] = {in.l[i], in.r[i]};
            for (int l = 0; l < 2; ++l) integrator[l] = 0.9999 * integrator[l] + input[l];
            w = (w + 1) & mask;
            for (int l = 0; l < 2; ++l) ring[l][w] = integrator[l];
            double m[2];
            if (sine) {
                m[0] = 1.0 + x;
                m[1] = 1.0 + (mono ? x : y);
                const double nx = x * c + y * s;
                y = -x * s + y * c;
                x = nx;
            } else {
                double b[2];
                for (int l = 0; l < 2; ++l) {
                    lane[l] *= 48267u;
                    const double u = std::bit_cast<double>((lane[l] & 0xfffffffffffffULL) | 0x4000000000000000ULL);
                    const double v = (u - 3.0) * noise_gain;
                    const double a1 = 1.0 / (1.0 + g * (g + k));
                    const double bp = a1 * s1[l] + g * a1 * (v - s2[l]);
                    const double lp = s2[l] + g * bp;
                    s1[l] = 2.0 * bp - s1[l];
                    s2[l] = 2.0 * lp - s2[l];
                    b[l] = band_gain * bp;
                }
                m[0] = std::max(b[0], -2.0) + 2.0;
                m[1] = std::max(mono ? b[0] : b[1], -2.0) + 2.0;
            }
            double o[2];
            for (int l = 0; l < 2; ++l) {
                const double delay = half_depth * m[l];
                const auto n = static_cast<std::int32_t>(delay);
                const double frac = delay - n;
                const double a = ring[l][(w - static_cast<std::uint32_t>(n)) & mask];
                const double b = ring[l][(w - static_cast<std::uint32_t>(n) - 1u) & mask];
                const double read = a + frac * (b - a);
                o[l] = (prev_read[l] - read) / ((delay - prev_delay[l]) - 1.0);
                prev_read[l] = read;
                prev_delay[l] = delay;
            }
            out.l[i] = o[0];
            out.r[i] = o[1];
        }
    }
};

struct NormalCase {
    int source;
    bool wide;
    float hz, q, depth;
};

class NormalPath : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalPath, MatchesItsDefinitionExactly) {
    const NormalCase p = GetParam();
    ErosionRig rig(kRate);
    rig.set({{kSource, static_cast<float>(p.source)},
             {kWide, p.wide ? 1.0f : 0.0f},
             {kFrequency, p.hz},
             {kQ, p.q},
             {kDepth, p.depth}});
    NormalReference ref(kRate, p.source == 1, p.wide, p.hz, p.q, p.depth);
    const Signal<double> in = noise<Stereo64>(12000);
    const Signal<double> out = rig.render(in, 500);
    Signal<double> expected(in.size());
    for (std::size_t at = 0; at < in.size(); at += 500) ref.block(in, expected, at, 500);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(out.l[n], expected.l[n]) << n;
        ASSERT_EQ(out.r[n], expected.r[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(SourceWideSettings, NormalPath,
                         ::testing::Values(NormalCase{1, true, 300.0f, 0.0f, 100.0f},
                                           NormalCase{1, false, 40.0f, 0.0f, 30.0f},
                                           NormalCase{0, false, 800.0f, 0.0f, 50.0f},
                                           NormalCase{0, true, 2000.0f, 80.0f, 70.0f}));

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
