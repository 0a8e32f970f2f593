// The delay effect class driven directly: rendered-audio properties of its signal path.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <xmmintrin.h>

#include "alloc_count.h"
#include "delay_rig.h"

using namespace delay_test;
using namespace Delay;

namespace {

// Echo period in samples for a delay of t seconds: the read-then-write order adds one.
std::size_t period(double seconds, double rate) { return static_cast<std::size_t>(std::round(seconds * rate)) + 1; }

// Mix 100 %, so the output is the echo alone.
void wet_only(Rig& rig) { rig.set({{kMix, 100.0f}}); }

}  // namespace

// ---- Delay time -------------------------------------------------------------------------

struct ImpulseCase {
    std::int32_t rate;
    float factor_l, factor_r;
    std::size_t expect_l, expect_r;  // sample of the echo after an impulse at 0
};

class ImpulseArrival : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseArrival, EchoLeavesTheRingOneSampleAfterTheSetTime) {
    const ImpulseCase c = GetParam();
    Rig rig(c.rate);
    wet_only(rig);
    rig.set({{kDelayFactorL, c.factor_l}, {kDelayFactorR, c.factor_r}});
    rig.settle();
    const Stereo out = rig.run(impulse(std::max(c.expect_l, c.expect_r) + 500, 1.0f, 0.5f));
    // One echo per side, exactly at the expected sample, at the direct gain (1 at Mix 100 %).
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{c.expect_l});
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{c.expect_r});
    EXPECT_FLOAT_EQ(out.l[c.expect_l], 1.0f);
    EXPECT_FLOAT_EQ(out.r[c.expect_r], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Times, ImpulseArrival,
                         ::testing::Values(ImpulseCase{48000, 1.0f, 1.0f, 4801, 4801},
                                           ImpulseCase{48000, 0.5f, 2.0f, 2401, 9601},
                                           ImpulseCase{44100, 1.0f, 0.01f, 4411, 45},
                                           ImpulseCase{96000, 8.0f, 0.25f, 76801, 2401}));

TEST(DelayLink, RightFollowsLeft) {
    Rig rig;
    wet_only(rig);
    rig.set({{kDelayFactorL, 0.5f}, {kDelayFactorR, 2.0f}, {kDelayLink, 1.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(6000, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{2401});
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{2401});
}

struct TempoCase {
    const char* what;
    bool has_tempo;
    float tempo;
    float factor;
    double seconds;
};

class TempoSync : public ::testing::TestWithParam<TempoCase> {};

TEST_P(TempoSync, EighthNoteAtHostTempo) {
    const TempoCase c = GetParam();
    Rig rig;
    wet_only(rig);
    rig.host.info.has_tempo = c.has_tempo;
    rig.host.info.tempo = c.tempo;
    rig.set({{kDelayBase, 1.0f}, {kDelayFactorL, c.factor}, {kDelayFactorR, c.factor / 2}, {kFeedback, 50.0f}});
    rig.settle();
    EXPECT_TRUE(std::isfinite(rig.effect.feedback_gain.left) && std::isfinite(rig.effect.feedback_gain.right)) << c.what;
    const std::size_t expect = period(c.seconds, 48000.0);
    const Stereo out = rig.run(impulse(expect + 100, 1.0f, 0.0f));
    ASSERT_TRUE(all_finite(out)) << c.what;
    const auto at = peaks(out.l);
    ASSERT_FALSE(at.empty()) << c.what;
    EXPECT_EQ(at.front(), expect) << c.what;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Tempos, TempoSync,
    ::testing::Values(TempoCase{"120 BPM", true, 120.0f, 1.0f, 0.25}, TempoCase{"90 BPM x2", true, 90.0f, 2.0f, 2.0 / 3.0},
                      TempoCase{"40 BPM x8 capped at 4 s", true, 40.0f, 8.0f, 4.0},
                      TempoCase{"no tempo", false, 120.0f, 2.0f, 0.2},
                      // A tempo that is not a positive finite number counts as none.
                      TempoCase{"zero", true, 0.0f, 2.0f, 0.2}, TempoCase{"negative zero", true, -0.0f, 2.0f, 0.2},
                      TempoCase{"negative", true, -120.0f, 2.0f, 0.2}, TempoCase{"infinite", true, kInf, 2.0f, 0.2},
                      TempoCase{"minus infinity", true, -kInf, 2.0f, 0.2}, TempoCase{"NaN", true, kNaN, 2.0f, 0.2}));

TEST(TempoSync, HostIsAskedOnlyForEighthNotes) {
    Rig rig;
    rig.silence(512);
    EXPECT_EQ(rig.host.transport_calls, 0);
    rig.set({{kDelayBase, 1.0f}});
    rig.silence(512);
    EXPECT_EQ(rig.host.transport_calls, 2);
}

// A tempo so high that both times round to zero samples must still give finite gains.
TEST(FeedbackGains, FiniteForZeroLengthDelays) {
    Rig rig;
    for (float fb : {0.0f, 50.0f, 100.0f})
        for (float mode : {0.0f, 1.0f, 2.0f, 3.0f}) {
            rig.set({{kFeedback, fb}, {kPingPong, mode}, {kDelayFactorL, 0.01f}, {kDelayFactorR, 8.0f}});
            for (auto [l, r] : {std::pair{0.0, 0.0}, {0.0, 480.0}, {480.0, 0.0}, {1.0, 192000.0}}) {
                const Pair g = rig.effect.feedback_gains(l, r);
                EXPECT_TRUE(std::isfinite(g.left) && std::isfinite(g.right)) << fb << " " << mode << " " << l << " " << r;
                EXPECT_LE(std::max(g.left, g.right), 1.0);
            }
        }
    rig.host.info = {true, true, false, 3.0e38f, 0, 0.0};
    rig.set({{kDelayBase, 1.0f}, {kFeedback, 100.0f}, {kPingPong, 0.0f}});
    const Stereo out = rig.run(impulse(2000, 1.0f, 1.0f));
    EXPECT_TRUE(all_finite(out));
}

// ---- Feedback ---------------------------------------------------------------------------

TEST(Feedback, RepeatsDecayByTheSetAmount) {
    Rig rig;
    wet_only(rig);
    rig.set({{kFeedback, 90.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(4 * 4801 + 10, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), (std::vector<std::size_t>{4801, 2 * 4801, 3 * 4801, 4 * 4801}));
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(out.l[(k + 1) * 4801] / out.l[k * 4801], 0.9, 1e-6);
}

TEST(Feedback, UnlinkedSidesLoseTheSameFractionPerSecond) {
    Rig rig;
    wet_only(rig);
    rig.set({{kFeedback, 75.0f}, {kDelayFactorL, 0.5f}, {kDelayFactorR, 2.0f}});  // 2400 and 9600 samples
    rig.settle();
    const Stereo out = rig.run(impulse(2 * 9601 + 10, 1.0f, 1.0f));
    const double gl = out.l[2 * 2401] / out.l[2401];
    const double gr = out.r[2 * 9601] / out.r[9601];
    // a = sqrt(2400/9600) = 0.5: the short side keeps 0.75^0.5 per pass, the long side 0.75^2.
    EXPECT_NEAR(gl, std::sqrt(0.75), 1e-6);
    EXPECT_NEAR(gr, 0.75 * 0.75, 1e-6);
    EXPECT_NEAR(std::log(gl) / 2400.0, std::log(gr) / 9600.0, 1e-9);
}

TEST(Feedback, FullFeedbackCleanRepeatsWithoutDecay) {
    Rig rig(44100);
    wet_only(rig);
    rig.set({{kFeedback, 100.0f}, {kDelayFactorL, 0.01f}, {kDelayLink, 1.0f}});  // 44 samples
    rig.settle();
    const Stereo out = rig.run(impulse(45 * 200 + 1, 1.0f, 0.0f));
    for (int k = 1; k <= 200; ++k) ASSERT_FLOAT_EQ(out.l[45 * k], 1.0f) << k;
}

// Each pass goes through the cut filters: an echo of a steady sine is smaller than the one
// before by the filters' gain at its frequency.
struct CutCase {
    float low_cut, high_cut, freq;
    double gain_per_pass;
    double tolerance;
};

class CutFilters : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFilters, ShapeEveryRepeat) {
    const CutCase c = GetParam();
    Rig rig;
    wet_only(rig);
    rig.set({{kFeedback, 100.0f}, {kLowCut, c.low_cut}, {kHighCut, c.high_cut}});
    rig.settle();
    Stereo in(3 * 4801);
    for (std::size_t i = 0; i < 4000; ++i)
        in.l[i] = in.r[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * c.freq * i / 48000.0));
    const Stereo out = rig.run(in);
    const double first = sine_amplitude(out.l, 4801 + 500, 4801 + 3500, c.freq, 48000.0);
    const double second = sine_amplitude(out.l, 2 * 4801 + 500, 2 * 4801 + 3500, c.freq, 48000.0);
    EXPECT_NEAR(second / first, c.gain_per_pass, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Gains, CutFilters,
    ::testing::Values(
        // No filters: full feedback keeps the level.
        CutCase{20.0f, 20000.0f, 1000.0f, 1.0, 1e-6},
        // High cut alone: at fs/4 the gain is the analog low-pass 1/sqrt(1 + (12000/2000)^2).
        CutCase{20.0f, 2000.0f, 12000.0f, 1.0 / std::sqrt(37.0), 1e-4},
        CutCase{20.0f, 2000.0f, 100.0f, 0.9988, 1e-3},
        // Low cut alone: 1/sqrt(2) at its cutoff, nearly 1 far above it.
        CutCase{200.0f, 20000.0f, 200.0f, std::numbers::sqrt2 / 2, 1e-4},
        CutCase{200.0f, 20000.0f, 8000.0f, 1.0, 1e-3},
        // Both: the compensation 1 + 200/2000 brings the centre (632 Hz) back to about unity.
        CutCase{200.0f, 2000.0f, 632.0f, 1.0, 0.01}, CutCase{200.0f, 2000.0f, 80.0f, 0.41, 0.02},
        CutCase{200.0f, 2000.0f, 8000.0f, 0.27, 0.02}));

// ---- Ping-pong --------------------------------------------------------------------------

TEST(PingPong, LeftInAlternatesInEqualPairs) {
    Rig rig;
    wet_only(rig);
    rig.set({{kPingPong, 1.0f}, {kFeedback, 75.0f}});
    rig.settle();
    const std::size_t p = 4801;
    const Stereo out = rig.run(impulse(4 * p + 10, 0.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), (std::vector<std::size_t>{p, 3 * p}));
    EXPECT_EQ(peaks(out.r), (std::vector<std::size_t>{2 * p, 4 * p}));
    EXPECT_FLOAT_EQ(out.l[p], 1.0f);
    EXPECT_FLOAT_EQ(out.r[2 * p], 1.0f);
    EXPECT_NEAR(out.l[3 * p], 0.75 * 0.75, 1e-6);
    EXPECT_NEAR(out.r[4 * p], 0.75 * 0.75, 1e-6);
}

TEST(PingPong, LeftInIgnoresTheLeftInput) {
    Rig rig;
    wet_only(rig);
    rig.set({{kPingPong, 1.0f}, {kFeedback, 50.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(3 * 4801, 1.0f, 0.0f));
    EXPECT_TRUE(peaks(out.l).empty());
    EXPECT_TRUE(peaks(out.r).empty());
}

TEST(PingPong, RightInStartsOnTheRight) {
    Rig rig;
    wet_only(rig);
    rig.set({{kPingPong, 2.0f}});  // Feedback 0 still gives one pair
    rig.settle();
    const Stereo out = rig.run(impulse(4 * 4801, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{4801});
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{2 * 4801});
}

TEST(PingPong, BothInChangesSideEveryPass) {
    Rig rig;
    wet_only(rig);
    rig.set({{kPingPong, 3.0f}, {kFeedback, 75.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(3 * 4801 + 10, 1.0f, 0.0f));
    EXPECT_EQ(peaks(out.r), (std::vector<std::size_t>{4801, 3 * 4801}));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{2 * 4801});
    EXPECT_NEAR(out.l[2 * 4801], 0.75, 1e-6);
}

TEST(PingPong, OffKeepsEachSide) {
    Rig rig;
    wet_only(rig);
    rig.set({{kFeedback, 50.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(2 * 4801 + 10, 1.0f, 0.0f));
    EXPECT_EQ(peaks(out.l), (std::vector<std::size_t>{4801, 2 * 4801}));
    EXPECT_TRUE(peaks(out.r).empty());
}

// ---- Time changes -----------------------------------------------------------------------

TEST(TimeChange, GlidesWithoutAJump) {
    Rig rig;
    wet_only(rig);
    rig.settle();
    Stereo in(48000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 48000.0));
    Stereo head(in.size() / 2), tail(in.size() / 2);
    std::copy_n(in.l.begin(), head.size(), head.l.begin());
    std::copy_n(in.r.begin(), head.size(), head.r.begin());
    std::copy(in.l.begin() + head.size(), in.l.end(), tail.l.begin());
    std::copy(in.r.begin() + head.size(), in.r.end(), tail.r.begin());
    rig.run(head);
    // 4800 -> 2640 samples: a hard switch would jump by a fifth of a cycle.
    rig.set({{kDelayFactorL, 0.55f}, {kDelayFactorR, 0.55f}});
    const Stereo out = rig.run(tail);
    float step = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, std::fabs(out.l[i] - out.l[i - 1]));
    // A steady 440 Hz sine of 0.5 moves by at most 0.029 per sample; the glide bends the pitch
    // (by less than an octave) but never jumps.
    EXPECT_LT(step, 0.07f);
    // It does move: half a second later the smoothed time has arrived.
    EXPECT_DOUBLE_EQ(rig.effect.time.stage2.left, 2640.0);
}

TEST(TimeChange, ResetRemovesTheGlide) {
    Rig rig;
    wet_only(rig);
    rig.settle();
    rig.silence(1024);
    rig.set({{kDelayFactorL, 0.5f}, {kDelayFactorR, 0.25f}});
    rig.silence(256);  // takes the new targets and starts gliding
    ASSERT_GT(rig.effect.time.stage2.left, 2400.5);
    rig.effect.reset();
    EXPECT_EQ(rig.effect.time.stage2.left, 2400.0);
    EXPECT_EQ(rig.effect.time.stage2.right, 1200.0);
    const Stereo out = rig.run(impulse(3000, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{2401});
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{1201});
}

// ---- Faults that must stay mended -------------------------------------------------------

// A loud tape loop: the saturation curve turns over beyond |v| = 1.87, so the level is held
// at its peak first; the loop stays at about 1.31.
TEST(Tape, LoudLoopStaysBounded) {
    Rig rig;
    wet_only(rig);
    rig.set({{kCharacter, 1.0f}, {kFeedback, 100.0f}, {kDelayFactorL, 0.01f}, {kDelayLink, 1.0f}});
    rig.settle();
    Stereo in(48000 * 3);
    for (std::size_t i = 0; i < 48000; ++i) in.l[i] = in.r[i] = (i / 100) % 2 ? 8.0f : -8.0f;
    const Stereo out = rig.run(in);
    ASSERT_TRUE(all_finite(out));
    EXPECT_LT(peak(out.l), 1.32f);
    EXPECT_LT(peak(out.r), 1.32f);
    EXPECT_GT(peak(out.l, 96000), 0.5f);  // still self-oscillating, as tape at full feedback does
}

// Full feedback with both cuts near the top of their ranges: the filters' combined gain
// slightly exceeds the compensation's unity somewhere, so the loop must be held at unity.
// Every ping-pong mode: with one-sided input a pair of passes goes through the filters twice.
class FullFeedbackWithCuts : public ::testing::TestWithParam<float> {};

TEST_P(FullFeedbackWithCuts, StaysFinite) {
    Rig rig(44100);
    wet_only(rig);
    rig.set({{kFeedback, 100.0f}, {kLowCut, 2000.0f}, {kHighCut, 19900.0f}, {kDelayFactorL, 0.01f},
             {kDelayLink, 1.0f}, {kPingPong, GetParam()}});
    rig.settle();
    Stereo in(44100 * 8);
    hux::NoiseSource n;
    for (std::size_t i = 0; i < 2000; ++i) {
        const Pair v = n.next();
        in.l[i] = static_cast<float>(v.left * 0.5);
        in.r[i] = static_cast<float>(v.right * 0.5);
    }
    const Stereo out = rig.run(in);
    ASSERT_TRUE(all_finite(out));
    for (const auto* lane : {&out.l, &out.r}) {
        const float early = peak(*lane, 2000, 44100);
        const float late = peak(*lane, 7 * 44100);
        EXPECT_GT(early, 0.0f);
        EXPECT_LE(late, early);
    }
}

INSTANTIATE_TEST_SUITE_P(PingPongModes, FullFeedbackWithCuts, ::testing::Values(0.0f, 1.0f, 2.0f, 3.0f));

// The compensation keeps its value up to the point where the loop would pass unity: at
// 200 Hz and 2000 Hz it is 1.1 less a few parts per million.
TEST(Clean, CompensationLosesOnlyItsExcess) {
    Rig rig;
    rig.set({{kFeedback, 100.0f}, {kLowCut, 200.0f}, {kHighCut, 2000.0f}, {kDelayLink, 1.0f}});
    const Pair g = rig.effect.feedback_gains(4800, 4800);
    EXPECT_NEAR(g.left, 1.1, 2e-5);
    EXPECT_EQ(g.left, g.right);
    EXPECT_LE(g.left * peak_gain(&rig.effect.low_cut, &rig.effect.high_cut), 1.0);
    // Tape limits itself: the compensation stays whole.
    rig.set({{kCharacter, 1.0f}});
    EXPECT_NEAR(rig.effect.feedback_gains(4800, 4800).left, 1.1, 1e-6);
}

// Below the point where the loop would pass unity the compensation is whole: "Feedback"
// 75 % with both cuts (200 Hz, 2000 Hz) gives 0.75 (1 + 200/2000) per pass, and the
// unlinked and ping-pong gains follow from it.
TEST(Clean, CompensationIsWholeWhileTheLoopStaysBelowUnity) {
    Rig rig;
    rig.set({{kFeedback, 75.0f}, {kLowCut, 200.0f}, {kHighCut, 2000.0f}});
    const float lo = std::exp2f(rig.effect.low_cut_param.modulated());
    const float hi = std::exp2f(rig.effect.high_cut_param.modulated());
    const double comp = static_cast<double>((lo + hi) / hi);
    ASSERT_NEAR(comp, 1.1, 1e-6);

    const double a = std::sqrt(4800.0 / 9600.0);
    const Pair unlinked = rig.effect.feedback_gains(4800, 9600);
    EXPECT_DOUBLE_EQ(unlinked.left, std::exp2(a * std::log2(0.75)) * comp);
    EXPECT_DOUBLE_EQ(unlinked.right, std::exp2(std::log2(0.75) / a) * comp);

    rig.set({{kDelayLink, 1.0f}});
    const Pair linked = rig.effect.feedback_gains(4800, 4800);
    EXPECT_DOUBLE_EQ(linked.left, comp * 0.75);
    EXPECT_DOUBLE_EQ(linked.right, comp * 0.75);

    rig.set({{kPingPong, 1.0f}});
    const Pair left_in = rig.effect.feedback_gains(4800, 4800);
    EXPECT_EQ(left_in.left, 1.0);
    EXPECT_DOUBLE_EQ(left_in.right, (comp * 0.75) * (comp * 0.75));
}

TEST(PeakGain, MatchesADenseSweep) {
    for (double rate : {44100.0, 96000.0})
        for (auto [lo, hi] : {std::pair{2000.0, 19900.0}, {200.0, 2000.0}, {20.1, 5000.0}}) {
            hux::OnePole<double> h, l;
            hux::OnePoleHighpass(h, lo, rate);
            hux::OnePoleLowpass(l, hi, rate);
            double best = 0.0;
            for (int k = 0; k <= 200000; ++k) {
                const double w = std::numbers::pi * k / 200000.0;
                const std::complex<double> z = std::polar(1.0, -w);
                const double g = std::abs((h.b0 + h.b1 * z) / (1.0 + h.a1 * z)) *
                                 std::abs((l.b0 + l.b1 * z) / (1.0 + l.a1 * z));
                best = std::max(best, g);
            }
            const double peak = peak_gain(&h, &l);
            EXPECT_GE(peak, best - 1e-12);
            EXPECT_NEAR(peak, best, 1e-8);
        }
}

// Usable straight after construction: no rate, no program, no hooks.
TEST(Construction, ProcessBeforeAnyHookMatchesTheDefaults) {
    ScriptedHost host;
    Delay::Plugin fresh(host);
    Rig rig(44100);
    const Stereo in = impulse(8000, 1.0f, -1.0f);
    Stereo out(in.size());
    process_once(fresh, in, out);
    rig.block_frames = static_cast<std::uint32_t>(in.size());
    const Stereo expect = rig.run(in);
    ASSERT_TRUE(all_finite(out));
    EXPECT_FLOAT_EQ(out.l[0], 0.75f);  // Mix 50 %: dry 0.75
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out.l[i], expect.l[i]) << i;
        ASSERT_EQ(out.r[i], expect.r[i]) << i;
    }
}

// ---- Output and the rest of the path ----------------------------------------------------

TEST(Output, MixAndGain) {
    Rig rig;
    rig.set({{kMix, 0.0f}, {kOutput, 6.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(6000, 1.0f, 0.5f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{0});
    EXPECT_NEAR(out.l[0], std::pow(10.0, 6.0 / 20.0), 1e-5);
    EXPECT_NEAR(out.r[0], 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-5);
}

TEST(Output, WidthZeroGivesMonoEchoes) {
    Rig rig;
    wet_only(rig);
    rig.set({{kWidth, 0.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(6000, 1.0f, 0.0f));
    EXPECT_NEAR(out.l[4801], 0.7, 1e-6);
    EXPECT_NEAR(out.r[4801], 0.7, 1e-6);
}

TEST(Input, MonoAndInverted) {
    Rig rig;
    wet_only(rig);
    rig.set({{kInput, 2.0f}});
    rig.settle();
    Stereo out = rig.run(impulse(6000, 1.0f, 0.0f));
    EXPECT_NEAR(out.l[4801], 0.7071, 1e-6);
    EXPECT_NEAR(out.r[4801], 0.7071, 1e-6);
    rig.set({{kInput, 1.0f}});
    out = rig.run(impulse(6000, 1.0f, 0.0f));
    EXPECT_TRUE(peaks(out.l).empty());
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{4801});
}

TEST(Tape, EchoArrivesAboutOneMillisecondLater) {
    Rig rig;
    wet_only(rig);
    rig.set({{kCharacter, 1.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(6000, 1.0f, 1.0f));
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out.l[i]) > std::fabs(out.l[at])) at = i;
    EXPECT_NEAR(static_cast<double>(at), 4801.0 + 48.0, 6.0);
}

// A ramp input shows the read delay sample by sample: the output is the ramp D + 1 samples back.
class ModulationSweep : public ::testing::TestWithParam<bool> {};

TEST_P(ModulationSweep, FullDepthSweepsBetweenTheSetTimeAndZero) {
    const bool stereo = GetParam();
    Rig rig;
    wet_only(rig);
    rig.set({{kModDepth, 100.0f}, {kModRate, 1.0f}, {kModStereo, stereo ? 1.0f : 0.0f}});
    rig.settle();
    constexpr double kScale = 1.0 / 65536.0;
    Stereo in(4801 + 48000);
    for (std::size_t i = 0; i < in.size(); ++i) in.l[i] = in.r[i] = static_cast<float>(i * kScale);
    const Stereo out = rig.run(in);
    double lo = 1e9, hi = -1e9, slope = 0.0, prev = 0.0;
    for (std::size_t i = 4801; i < in.size(); ++i) {
        const double dl = static_cast<double>(i) - 1.0 - out.l[i] / kScale;
        const double dr = static_cast<double>(i) - 1.0 - out.r[i] / kScale;
        if (stereo)
            ASSERT_NEAR(dl + dr, 4800.0, 0.05) << i;  // the right side moves against the left
        else
            ASSERT_NEAR(dl, dr, 0.05) << i;
        lo = std::min(lo, dl);
        hi = std::max(hi, dl);
        if (i > 4801) slope = std::max(slope, std::fabs(dl - prev));
        prev = dl;
    }
    EXPECT_NEAR(lo, 0.0, 0.3);
    EXPECT_NEAR(hi, 4800.0, 0.3);
    EXPECT_NEAR(slope, 0.2, 0.01);  // 4800 samples down in half a second: linear
}

INSTANTIATE_TEST_SUITE_P(StereoOffOn, ModulationSweep, ::testing::Bool());

TEST(Process, DoubleFormMatchesFloat) {
    Rig a, b;
    for (Rig* r : {&a, &b}) r->set({{kFeedback, 60.0f}, {kHighCut, 5000.0f}, {kCharacter, 1.0f}, {kModDepth, 30.0f}});
    const Stereo in = impulse(12000, 1.0f, 0.3f);
    const Stereo fo = a.run(in);
    Stereo64 in64(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) in64.l[i] = in.l[i], in64.r[i] = in.r[i];
    const Stereo64 o64 = b.render(in64, 256);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(fo.l[i], static_cast<float>(o64.l[i])) << i;
}

TEST(Process, RestoresTheFloatingPointMode) {
    Rig rig;
    const unsigned before = _mm_getcsr();
    float* none[2] = {nullptr, nullptr};
    hux::AudioBus<float> ib{0, none, 2}, ob{0, none, 2};
    rig.effect.process(ib, ob, 0);
    EXPECT_EQ(_mm_getcsr(), before);
    rig.silence(64);
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST(Construction, RateThatIsNotARateIsIgnored) {
    Rig rig(44100);
    rig.effect.set_sample_rate(0);
    rig.effect.set_sample_rate(-48000);
    EXPECT_EQ(rig.effect.sample_rate, 44100.0);
    wet_only(rig);
    rig.settle();
    const Stereo out = rig.run(impulse(5000, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{4411});
}

// The block path (change exchange, hooks, process) allocates nothing, with every stage on.
TEST(Process, AllocatesNothing) {
    Rig rig;
    rig.host.info.has_tempo = true;
    rig.host.info.tempo = 133.0f;
    rig.set({{kDelayBase, 1.0f}, {kFeedback, 80.0f}, {kLowCut, 150.0f}, {kHighCut, 6000.0f}, {kModDepth, 40.0f},
             {kModWave, 1.0f}, {kModStereo, 1.0f}, {kPingPong, 3.0f}, {kCharacter, 1.0f}, {kInput, 2.0f}});
    const Stereo in = impulse(4096, 1.0f, -1.0f);
    Stereo out(in.size());
    rig.effect.mark_changed(kFeedback);  // a pending change as a main-thread edit leaves it
    const std::size_t before = allocations();
    for (int block = 0; block < 8; ++block) rig.block(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 512);
    EXPECT_EQ(allocations(), before);
}

// 4 s at 65536 Hz fill 2^18 frames exactly; the ring keeps room beyond them, so the longest
// echo still arrives after 4 s instead of reading the newest frames.
TEST(Ring, LongestDelayDoesNotWrap) {
    Rig rig(65536);
    EXPECT_EQ(rig.effect.ring.mask + 1, 524288u);
    wet_only(rig);
    rig.host.info.has_tempo = true;
    rig.host.info.tempo = 40.0f;
    rig.set({{kDelayBase, 1.0f}, {kDelayFactorL, 8.0f}, {kDelayLink, 1.0f}});
    rig.settle();
    const Stereo out = rig.run(impulse(262145 + 10, 1.0f, 0.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{262145});
    Rig common(48000);
    EXPECT_EQ(common.effect.ring.mask + 1, 262144u);
    Rig high(96000);
    EXPECT_EQ(high.effect.ring.mask + 1, 524288u);
}
