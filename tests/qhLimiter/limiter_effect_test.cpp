// The limiter effect class driven directly, as a binding drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstdint>
#include <thread>
#include <tuple>

#include "Limiter/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using LimiterRig = EffectRig<Limiter::Plugin>;

constexpr float kDbPerLog2 = 6.0205998f;

// The look-ahead is 2 ms; the audio is delayed by exactly the reported latency.
class LimiterLatency : public ::testing::TestWithParam<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(LimiterLatency, ReportedLatencyIsTheImpulseDelay) {
    const auto [rate, expected] = GetParam();
    LimiterRig rig(rate);
    EXPECT_EQ(rig.host.last_latency(), expected);
    Stereo in(1000);
    in.l[10] = 0.25f;  // below the threshold: passes unchanged, only delayed
    in.r[10] = -0.25f;
    const Stereo out = rig.render(in, 64);
    EXPECT_EQ(first_nonzero(out), 10 + expected);
    EXPECT_EQ(out.l[10 + expected], 0.25f);
    EXPECT_EQ(out.r[10 + expected], -0.25f);
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterLatency,
                         ::testing::Values(std::make_tuple(44100, 87), std::make_tuple(48000, 95),
                                           std::make_tuple(88200, 175), std::make_tuple(96000, 191)));

TEST(Limiter, RateChangeReportsNewLatency) {
    LimiterRig rig(44100);
    rig.effect.set_sample_rate(96000);
    rig.effect.reset();
    EXPECT_EQ(rig.host.latencies(), (std::vector<std::int32_t>{87, 191}));
}

// "Threshold" -12 dB, "Output" -1 dB: make-up of +11 dB, peaks held at -1 dB.
TEST(Limiter, MakeUpRaisesQuietSignalsAndPeaksLeaveAtOutput) {
    LimiterRig rig(48000);
    rig.set({{Limiter::kThreshold, -12.0f}, {Limiter::kOutput, -1.0f}});
    const Stereo quiet = rig.render(sine(1000, 48000, 9600, from_db(-20)));
    EXPECT_NEAR(db(peak(quiet, 4800)), -9.0, 0.01);
    const Stereo loud = rig.render(sine(1000, 48000, 48000, from_db(-3)));
    EXPECT_LE(peak(loud), from_db(-1) * 1.000001f);
    EXPECT_GT(db(peak(loud, 24000)), -1.1);
}

TEST(Limiter, FullScalePeakAtUnitySettings) {
    LimiterRig rig(44100);
    Stereo in(500);
    in.l[0] = 1.0f;
    const Stereo out = rig.render(in);
    EXPECT_NEAR(db(out.l[87]), -0.0087, 0.0002);
    EXPECT_LE(peak(out), 1.0f);
}

// An isolated 2.0: the gain ramps down linearly over h frames to the depth that brings the
// sample to just below 1.0, holds one more frame, then releases.
TEST(Limiter, IsolatedPeakRampsHoldsAndReleases) {
    LimiterRig rig(44100);
    Stereo in = constant(0.001f, 6000);  // a probe that shows the gain
    in.l[100] = 2.0f;
    const Stereo out = rig.render(in);
    const std::size_t at = 100 + 87;
    const float depth = 1.0f / 2.001f;
    EXPECT_NEAR(out.l[at], 2.0f * depth, 1e-5);
    EXPECT_LT(out.l[at], 1.0f);
    // Right lane carries the probe: gain = out / 0.001.
    auto gain = [&](std::size_t i) { return out.r[i] / 0.001f; };
    for (std::size_t k = 0; k < 88; ++k)  // linear ramp over h = 88 frames ending at `at`
        EXPECT_NEAR(gain(at - 87 + k), 1.0f - (1.0f - depth) * static_cast<float>(k + 1) / 88.0f, 2e-4) << k;
    EXPECT_NEAR(gain(at + 1), depth, 2e-4);
    EXPECT_GT(gain(at + 2), gain(at + 1));
    EXPECT_NEAR(gain(at + 1 + 4410 + 88), 1.0f, 1e-3);  // back to unity within 100 ms
}

TEST(Limiter, ReleaseIsAStraightLineOfAtMostHundredMilliseconds) {
    LimiterRig rig(44100);
    Stereo in = constant(0.001f, 6000);
    in.l[50] = 4.0f;
    const Stereo out = rig.render(in);
    // The averaged gain's ramp ends h frames after the held gain's; past that, steps are equal.
    const std::size_t start = 50 + 87 + 2 + 88;
    const float step = out.r[start + 1] - out.r[start];
    EXPECT_GT(step, 0.0f);
    for (std::size_t i = start; i < start + 4000; ++i) EXPECT_NEAR(out.r[i + 1] - out.r[i], step, 1e-8f) << i;
    EXPECT_NEAR(out.r[50 + 87 + 1 + 4410 + 88] / 0.001f, 1.0f, 1e-4);
}

// The promise of the limiter: no output sample above the "Output" level, for peaks up to
// +40 dB over the threshold, whatever the block size.
struct CeilingCase {
    float threshold;
    float output;
    std::uint32_t block;
    std::int32_t rate;
};

void PrintTo(const CeilingCase& c, std::ostream* os) {
    *os << "T " << c.threshold << " dB, O " << c.output << " dB, block " << c.block << ", " << c.rate << " Hz";
}

class LimiterCeiling : public ::testing::TestWithParam<CeilingCase> {};

Stereo bursts(std::size_t frames, float threshold_db, std::uint64_t seed) {
    Lcg64 rnd(seed);
    Stereo s(frames);
    double level = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (i % 997 == 0) level = threshold_db - 20.0 + 60.0 * rnd.unit();  // -20 .. +40 dB over
        const double a = std::pow(10.0, level / 20.0);
        s.l[i] = static_cast<float>(a * (2.0 * rnd.unit() - 1.0));
        s.r[i] = static_cast<float>(a * (2.0 * rnd.unit() - 1.0));
        if (rnd.unit() < 0.002) s.l[i] = static_cast<float>(std::pow(10.0, (threshold_db + 40.0) / 20.0));
    }
    return s;
}

TEST_P(LimiterCeiling, NoSampleAboveOutput) {
    const CeilingCase c = GetParam();
    LimiterRig rig(c.rate);
    rig.set({{Limiter::kThreshold, c.threshold}, {Limiter::kOutput, c.output}});
    const float ceiling = std::exp2(c.output * 0.16609640419483185f);
    const Stereo out = rig.render(bursts(c.block == 1 ? 40000 : 200000, c.threshold, c.block), c.block);
    EXPECT_LE(peak(out), ceiling * (1.0f + 4e-7f)) << db(peak(out)) - c.output << " dB over";
    EXPECT_GT(peak(out), ceiling * 0.9f);  // limiting, not silence
}

INSTANTIATE_TEST_SUITE_P(Blocks, LimiterCeiling,
                         ::testing::Values(CeilingCase{0, 0, 1, 44100}, CeilingCase{0, 0, 256, 44100},
                                           CeilingCase{0, 0, 8192, 44100}, CeilingCase{-24, -12, 8192, 96000},
                                           CeilingCase{-12, -1, 8192, 48000}, CeilingCase{-24, 0, 256, 88200},
                                           CeilingCase{-6, -6, 1, 48000}));

// A long render: two minutes of audio at 48 kHz in blocks of changing size.
TEST(Limiter, CeilingHoldsOverLongRender) {
    LimiterRig rig(48000);
    rig.set({{Limiter::kThreshold, -18.0f}, {Limiter::kOutput, -0.5f}});
    const float ceiling = std::exp2(-0.5f * 0.16609640419483185f);
    const Stereo chunk = bursts(48000 * 10, -18.0f, 99);
    float worst = 0.0f;
    for (int i = 0; i < 12; ++i) worst = std::max(worst, peak(rig.render(chunk, i % 2 ? 8192 : 1000)));
    EXPECT_LE(worst, ceiling * (1.0f + 4e-7f));
}

// Automating "Threshold" or "Output" between blocks: the make-up gain travels with the
// audio through the look-ahead delay, so the frames already in it keep the make-up that
// matches the gain computed for them and the ceiling holds across the change.
TEST(Limiter, CeilingHoldsAcrossParameterChanges) {
    LimiterRig rig(44100);
    const Stereo loud = bursts(44100, 0.0f, 21);
    float worst = 0.0f, ceiling_worst = 0.0f;
    const std::pair<float, float> steps[] = {{0, 0}, {-24, 0}, {0, 0}, {-24, -12}, {-24, 0}, {-12, -1}, {-12, -6}};
    std::size_t at = 0;
    for (int round = 0; round < 3; ++round)
        for (auto [t, o] : steps) {
            rig.set({{Limiter::kThreshold, t}, {Limiter::kOutput, o}});
            Stereo part(700);
            for (std::size_t i = 0; i < 700; ++i, at = (at + 1) % loud.size())
                part.l[i] = loud.l[at], part.r[i] = loud.r[at];
            const Stereo out = rig.render(part, 100);
            // Frames that entered before the change left under the previous ceiling.
            const float ceiling = std::max(ceiling_worst, std::exp2(o * 0.16609640419483185f));
            worst = std::max(worst, peak(out) / ceiling);
            ceiling_worst = std::exp2(o * 0.16609640419483185f);
        }
    EXPECT_LE(worst, 1.0f + 4e-7f);
}

TEST(Limiter, MeterReportsSmallestGainAndRestarts) {
    LimiterRig rig(44100);
    rig.render(Stereo(100));
    EXPECT_EQ(rig.effect.read_gain_reduction(), 0.0);  // right after reset and silence
    rig.effect.gain_reduction_meter.hold_min(0.5f);
    EXPECT_DOUBLE_EQ(rig.effect.read_gain_reduction(), static_cast<double>(-kDbPerLog2));
    EXPECT_EQ(rig.effect.read_gain_reduction(), 0.0);
    // Through audio: a peak of 2.0 needs about -6 dB.
    Stereo in(400);
    in.l[10] = 2.0f;
    rig.render(in);
    EXPECT_NEAR(rig.effect.read_gain_reduction(), db(1.0 / 2.001), 0.01);
}

// A host reads the meter from its own thread while the audio thread writes it: every read
// is a finite reduction (0 dB or below), and the deepest one is seen.
TEST(Limiter, MeterReadFromAnotherThread) {
    LimiterRig rig(48000);
    std::atomic<bool> done{false};
    double deepest = 0.0;
    bool all_valid = true;
    std::thread reader([&] {
        while (!done.load()) {
            const double db = rig.effect.read_gain_reduction();
            all_valid = all_valid && std::isfinite(db) && db <= 0.0;
            deepest = std::min(deepest, db);
        }
    });
    rig.render(bursts(96000, 0.0f, 4), 64);
    done = true;
    reader.join();
    deepest = std::min(deepest, rig.effect.read_gain_reduction());
    EXPECT_TRUE(all_valid);
    EXPECT_LT(deepest, -20.0);
}

// An infinite sample asks for a gain of 0, which log2f would read as -inf: the meter
// reports a finite floor instead.
TEST(Limiter, MeterOfZeroGainIsFinite) {
    LimiterRig rig(44100);
    Stereo in(400);
    in.l[5] = INFINITY;
    const Stereo out = rig.render(in);
    const double db = rig.effect.read_gain_reduction();
    EXPECT_TRUE(std::isfinite(db));
    EXPECT_LT(db, -200.0);
    EXPECT_EQ(out.l[399], 0.0f);  // and the audio goes on
    rig.effect.gain_reduction_meter.hold_min(-1.0f);
    EXPECT_TRUE(std::isfinite(rig.effect.read_gain_reduction()));
    rig.effect.gain_reduction_meter.hold_min(NAN);
    EXPECT_EQ(rig.effect.read_gain_reduction(), 0.0);
}

// Valid from construction: a process call before set_sample_rate and before any hook.
TEST(Limiter, ProcessBeforeActivationIsDefined) {
    LimiterRig rig(unprepared);
    Stereo in(300);
    in.l[3] = 0.5f;
    const Stereo out = rig.render(in);
    EXPECT_EQ(first_nonzero(out), 3 + 87);
    EXPECT_EQ(out.l[90], 0.5f);
    EXPECT_TRUE(rig.host.latencies().empty());  // the constructor makes no host call
}

TEST(Limiter, ZeroFrameBlocksAndTinyRates) {
    LimiterRig rig(44100);
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);
    rig.effect.set_sample_rate(100);  // below 500 Hz the look-ahead keeps one frame
    rig.effect.reset();
    EXPECT_EQ(rig.host.last_latency(), 0);
    const Stereo out = rig.render(constant(0.5f, 64));
    EXPECT_EQ(out.l[0], 0.5f);
}

}  // namespace
