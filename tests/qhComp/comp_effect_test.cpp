// The compressor effect class driven directly, as a binding drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>

#include "Comp/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using CompRig = EffectRig<Comp::Plugin>;
using namespace Comp;

constexpr float kDbPerLog2 = 6.0205998f;

// Steady gain in dB for a DC input at `level_db`, attack 0 so the detector sits on the level.
double steady_gain_db(CompRig& rig, double level_db) {
    const float x = from_db(level_db);
    const Stereo out = rig.render(constant(x, 2000));
    return db(out.l.back() / x);
}

void set_curve(CompRig& rig, float thresh_down, float ratio, float thresh_up = -36.0f) {
    rig.set({{kThreshDown, thresh_down}, {kRatio, ratio}, {kThreshUp, thresh_up}, {kAttack, 0.0f}});
}

struct CurvePoint {
    float thresh_down, ratio, thresh_up;
    double level_db, gain_db;
};

class StaticCurve : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(StaticCurve, SteadyGainAtLevel) {
    const CurvePoint c = GetParam();
    CompRig rig(44100);
    set_curve(rig, c.thresh_down, c.ratio, c.thresh_up);
    EXPECT_NEAR(steady_gain_db(rig, c.level_db), c.gain_db, 0.03) << "at " << c.level_db << " dB";
}

INSTANTIATE_TEST_SUITE_P(
    Points, StaticCurve,
    ::testing::Values(
        // T -24 dB, ratio 4: make-up +18 dB between the knees, -slope x level above.
        CurvePoint{-24, 4, -36, -30, 18.0}, CurvePoint{-24, 4, -36, -50, 18.0}, CurvePoint{-24, 4, -36, -12, 8.75},
        CurvePoint{-24, 4, -36, 0, -0.06},
        // Ratio 1 acts as 1.1: slope 1/11, make-up 24/11 dB.
        CurvePoint{-24, 1, -36, -50, 24.0 / 11.0},
        // Upward side from -30 dB (T -10, Thresh Up -20): below -33 dB the gain is the
        // make-up plus slope x (U - L), L the detector level in dB (input + 0.01).
        CurvePoint{-10, 4, -20, db(from_db(-36) - 0.01), 7.5 + 0.75 * 6.0},
        CurvePoint{-10, 4, -20, db(from_db(-38) - 0.01), 7.5 + 0.75 * 8.0},
        CurvePoint{-10, 4, -20, -25, 7.5}));

// Across the downward knee (T +- 3 dB) the gain blends the two straight segments: it meets
// them at the knee's ends, lies below both in between by at most slope x 3 dB / 4, and is
// continuous and falling.
TEST(CompCurve, DownwardKneeBlendsContinuously) {
    CompRig rig(44100);
    set_curve(rig, -24, 4);
    const double makeup = 18.0;
    double previous = makeup;
    for (double l = -28.0; l <= -19.9; l += 0.1) {  // detector level in dB
        const double level = db(from_db(l) - 0.01);
        const double gain = steady_gain_db(rig, level);
        const double lines = std::min(makeup, -0.75 * l);
        EXPECT_LE(gain, lines + 0.03) << l;
        EXPECT_GE(gain, lines - 0.75 * 3.0 / 4.0 - 0.03) << l;
        if (l <= -27.0 || l >= -21.0) {
            EXPECT_NEAR(gain, lines, 0.03) << l;
        }
        EXPECT_LT(std::fabs(gain - previous), 0.1) << l;
        EXPECT_LE(gain, previous + 0.01) << l;
        previous = gain;
    }
}

TEST(CompParameters, ThreshUpSwitchesOffBelowMinus35Point9) {
    CompRig rig(44100);
    rig.effect.compressor.set_threshold_up(-35.9f);  // the float just below -35.9
    EXPECT_EQ(rig.effect.compressor.threshold_up, Compressor::kUpOff);
    const float on = std::nextafter(-35.9f, 0.0f);
    rig.effect.compressor.set_threshold_up(on);
    EXPECT_EQ(rig.effect.compressor.threshold_up, on * kLog2PerDb);
}

TEST(CompParameters, ModulationReachesAllButAttack) {
    CompRig rig(44100);
    rig.render(Stereo(16));
    const float attack_coef = rig.effect.compressor.attack_coef;
    rig.effect.attack.modulation = 1.0f;
    rig.effect.on_parameter_change(kAttack);
    EXPECT_EQ(rig.effect.compressor.attack_coef, attack_coef);
    rig.effect.thresh_down.modulation = -6.0f;
    rig.effect.on_parameter_change(kThreshDown);
    EXPECT_EQ(rig.effect.compressor.threshold_down, -6.0f * kLog2PerDb);
}

TEST(CompParameters, UnknownIdsDoNothing) {
    CompRig rig(44100);
    const int reports = rig.host.latency_calls;
    const float slope = rig.effect.compressor.slope;
    for (std::uint32_t id : {6u, 8u, 1000u}) rig.effect.on_parameter_change(id);
    EXPECT_EQ(rig.host.latency_calls, reports);
    EXPECT_EQ(rig.effect.compressor.slope, slope);
}

TEST(CompParameters, TableOfParameters) {
    CompRig rig(44100);
    ASSERT_EQ(rig.effect.param_list.size(), 7u);
    const std::uint32_t ids[] = {0, 1, 2, 3, 4, 7, 5};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(rig.effect.param_list[i]->id, ids[i]);
    EXPECT_EQ(rig.effect.attack.max, std::cbrt(20.0f));
    EXPECT_EQ(rig.effect.attack.value, 1.0f);
    EXPECT_EQ(rig.effect.attack.value_text(rig.effect.attack.max), "20.00");
    EXPECT_EQ(rig.effect.limiter_attack.value_text(5.0f), "8 ms");
    EXPECT_FLOAT_EQ(rig.effect.release.value, std::log2(200.0f));
}

// Reported latency equals the measured delay of an impulse, for every look-ahead setting.
class CompLatency : public ::testing::TestWithParam<std::tuple<std::int32_t, int>> {};

TEST_P(CompLatency, ReportedLatencyIsTheImpulseDelay) {
    const auto [rate, index] = GetParam();
    CompRig rig(rate);
    rig.set({{kLimiterAttack, static_cast<float>(index)}});
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);
    const std::int32_t expected[] = {0, 0, 1, 2, 4, 8};
    const auto ms = expected[index];
    const std::int32_t latency = static_cast<std::int32_t>(std::lround(rate * ms / 1000.0));
    EXPECT_EQ(rig.host.last_latency(), latency);
    Stereo in(2000);
    in.l[7] = 0.1f;
    const Stereo out = rig.render(in, 128);
    EXPECT_EQ(first_nonzero(out), 7 + latency);
}

INSTANTIATE_TEST_SUITE_P(RatesAndSettings, CompLatency,
                         ::testing::Combine(::testing::Values(44100, 48000, 88200, 96000), ::testing::Range(0, 6)));

TEST(CompLatency, FixedValuesAt44100) {
    CompRig rig(44100);
    for (int i = 2; i <= 5; ++i) {
        rig.set({{kLimiterAttack, static_cast<float>(i)}});
        rig.render(Stereo(1));
    }
    EXPECT_EQ(rig.host.latencies(), (std::vector<std::int32_t>{0, 44, 88, 176, 353}));  // activation, then each change
}

TEST(CompLatency, RateChangeReportsAndDelaysByNewLatency) {
    CompRig rig(44100);
    rig.set({{kLimiterAttack, 5.0f}});
    rig.render(Stereo(10));
    EXPECT_EQ(rig.host.last_latency(), 353);
    rig.effect.set_sample_rate(48000);
    rig.effect.reset();
    EXPECT_EQ(rig.host.last_latency(), 384);
    Stereo in(1000);
    in.r[0] = 0.1f;
    EXPECT_EQ(first_nonzero(rig.render(in)), 384);
}

// Every state load re-applies "Limiter Attack": the same value must not restart the delay.
TEST(CompLatency, ReapplyingSameLookaheadKeepsAudioRunning) {
    const Stereo in = sine(441, 44100, 20000, 0.5);
    CompRig reference(44100), reloaded(44100);
    for (CompRig* r : {&reference, &reloaded}) r->set({{kLimiterAttack, 4.0f}, {kThreshDown, -12.0f}});
    const Stereo a = reference.render(in, 500);
    Stereo b(in.size());
    for (std::size_t at = 0; at < in.size(); at += 500) {
        if (at == 10000) reloaded.effect.apply_program(hux::current_program(reloaded.effect, 0));
        reloaded.block(&in.l[at], &in.r[at], &b.l[at], &b.r[at], 500);
    }
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

// "8 ms", threshold 0 dB, ratio 1: a lone 2.0 leaves 353 frames later at full scale.
TEST(CompLimiter, LonePeakLeavesAtFullScale) {
    CompRig rig(44100);
    rig.set({{kLimiterAttack, 5.0f}});
    Stereo in(3000);
    in.l[100] = 2.0f;
    for (std::size_t i = 1000; i < in.size(); ++i) in.l[i] = in.r[i] = 0.3f;
    const Stereo out = rig.render(in);
    EXPECT_NEAR(out.l[453], 1.0f, 0.01f);
    EXPECT_EQ(peak(out, 0, 453), 0.0f);
    EXPECT_NEAR(out.l[1353], 0.15f, 0.02f);  // the raised detector still decays
}

TEST(CompLimiter, BuiltInLimiterHoldsPeaksNearFullScale) {
    for (int setting : {2, 3, 4, 5}) {
        CompRig rig(48000);
        rig.set({{kLimiterAttack, static_cast<float>(setting)}, {kRatio, 2.0f}, {kThreshDown, -6.0f}});
        Lcg64 rnd(setting);
        Stereo in(96000);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double a = (i / 4800) % 2 ? 10.0 : 0.2;  // +20 dBFS bursts
            in.l[i] = static_cast<float>(a * (2 * rnd.unit() - 1));
            in.r[i] = static_cast<float>(a * (2 * rnd.unit() - 1));
        }
        const Stereo out = rig.render(in, 512);
        EXPECT_LT(peak(out), 1.02f) << setting;
        EXPECT_GT(peak(out), 0.5f) << setting;
    }
}

TEST(CompLimiter, SilenceStaysSilent) {
    CompRig rig(44100);
    rig.set({{kLimiterAttack, 3.0f}, {kThreshDown, -20.0f}});
    const Stereo out = rig.render(Stereo(5000));
    EXPECT_EQ(peak(out), 0.0f);
    EXPECT_EQ(rig.effect.compressor.envelope, 0.0f);
}

// Peaks far above full scale, infinite and NaN samples: the gain exponent stays inside the
// range of the fast exponent and the detector stays finite, so the audio after them is
// processed normally.
TEST(CompRobustness, ExtremePeaksKeepDetectorFinite) {
    for (float spike : {from_db(75), from_db(200), INFINITY, -INFINITY, NAN}) {
        CompRig rig(44100);
        rig.set({{kLimiterAttack, 3.0f}});
        Stereo in = sine(1000, 44100, 20000, 0.5);
        in.l[500] = spike;
        const Stereo out = rig.render(in);
        EXPECT_TRUE(std::isfinite(rig.effect.compressor.envelope)) << spike;
        for (std::size_t i = 2000; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.l[i])) << spike << " at " << i;
            ASSERT_LE(std::fabs(out.l[i]), 1.0f) << spike << " at " << i;
        }
    }
}

TEST(CompRobustness, LoudPeakWithoutLimiterStaysFinite) {
    CompRig rig(44100);
    Stereo in = sine(1000, 44100, 8000, 0.5);
    in.l[100] = INFINITY;
    const Stereo out = rig.render(in);
    EXPECT_TRUE(std::isfinite(rig.effect.compressor.envelope));
    EXPECT_TRUE(std::isfinite(out.l.back()));
}

// Valid from construction: processing before set_sample_rate and before the first hooks.
TEST(CompLifecycle, ProcessBeforeActivationIsDefined) {
    CompRig raw(unprepared);
    Stereo out(256);
    const Stereo in = sine(1000, 44100, 256, 0.5);
    process_once(raw.effect, in, out);  // no hook has run
    // The defaults already govern: ratio 1.1 above 0 dB only, so a -6 dB sine passes unchanged.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_NEAR(out.l[i], in.l[i], 1e-3f) << i;
    // With the hooks but still without a sample rate: sized for 44100 Hz.
    raw.set({{kLimiterAttack, 5.0f}});
    Stereo imp(1000);
    imp.l[0] = 0.1f;
    EXPECT_EQ(first_nonzero(raw.render(imp)), 353);
    EXPECT_EQ(raw.host.last_latency(), 353);
}

TEST(CompLifecycle, ResetAndLookaheadChangeSilenceTheDelay) {
    CompRig rig(44100);
    rig.set({{kLimiterAttack, 4.0f}});
    rig.render(constant(0.5f, 1000));
    rig.effect.reset();
    const Stereo out = rig.render(constant(0.5f, 400));
    EXPECT_EQ(first_nonzero(out), 176);
}

TEST(CompProcess, DoubleFormMatchesFloatForm) {
    CompRig a(48000), b(48000);
    for (CompRig* r : {&a, &b}) r->set({{kThreshDown, -20.0f}, {kRatio, 3.0f}, {kLimiterAttack, 3.0f}});
    const Stereo in = sine(300, 48000, 4096, 0.9);
    const Stereo fa = a.render(in, 4096);
    Stereo64 in64;
    in64.l.assign(in.l.begin(), in.l.end());
    in64.r.assign(in.r.begin(), in.r.end());
    const std::vector<double> ol = b.render(in64, 4096).l;
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(static_cast<float>(ol[i]), fa.l[i]) << i;
}

TEST(CompMeter, ReadsReductionAndRestarts) {
    CompRig rig(44100);
    rig.effect.compressor.gain_reduction_meter.hold_max(1.0f);
    EXPECT_DOUBLE_EQ(rig.effect.read_gain_reduction(), static_cast<double>(-kDbPerLog2));
    const double again = rig.effect.read_gain_reduction();
    EXPECT_EQ(again, 0.0);
    EXPECT_FALSE(std::signbit(again));
    // T -24 dB, ratio 4, a full-scale level: about 18 dB below the make-up level.
    CompRig curve(44100);
    set_curve(curve, -24, 4);
    curve.render(constant(1.0f, 500));
    EXPECT_NEAR(curve.effect.read_gain_reduction(), -18.06, 0.03);
    // Upward compression never shows.
    CompRig up(44100);
    set_curve(up, -10, 4, -20);
    up.render(constant(from_db(-45), 500));
    EXPECT_EQ(up.effect.read_gain_reduction(), 0.0);
}

}  // namespace
