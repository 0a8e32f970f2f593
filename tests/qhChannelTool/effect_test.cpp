// The channel tool driven through its hooks: delays and latency, the output matrix (pan,
// width, polarity, flip, gain), the per-block ramps, and what the ring may read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ChannelTool/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using namespace ChannelTool;
using Rig = EffectRig<Plugin>;

// Uniform noise in [-1, 1), left and right independent.
Stereo noise(std::size_t frames, std::uint64_t seed = 1) {
    return test_support::noise(frames, 1.0, seed * 0x9E3779B97F4A7C15ull + 7);
}

// Renders silence once so the gains have reached their targets.
void settle(Rig& rig) { rig.silence(64); }

TEST(ChannelToolEffect, DefaultsFadeInOverTheFirstBlockThenPassTheInput) {
    Rig rig;
    const Stereo in = noise(1024);
    const Stereo out = rig.render(in, 256);
    for (std::size_t n = 0; n < 256; ++n) {
        const double ramp = static_cast<double>(n + 1) / 256.0;
        ASSERT_NEAR(out.l[n], in.l[n] * ramp, 1e-6) << n;
        ASSERT_NEAR(out.r[n], in.r[n] * ramp, 1e-6) << n;
    }
    for (std::size_t n = 256; n < in.size(); ++n) {
        ASSERT_NEAR(out.l[n], in.l[n], 1e-7) << n;
        ASSERT_NEAR(out.r[n], in.r[n], 1e-7) << n;
    }
    EXPECT_TRUE(rig.host.latencies().empty());
}

TEST(ChannelToolEffect, RingSizePerRate) {
    EXPECT_EQ(Plugin::ring_frames(44100), 16384u);
    EXPECT_EQ(Plugin::ring_frames(48000), 16384u);
    EXPECT_EQ(Plugin::ring_frames(96000), 32768u);
    EXPECT_EQ(Plugin::ring_frames(40960), 16384u);  // floor(rate / 5) is 8192: strictly above it
    EXPECT_EQ(Plugin::ring_frames(0), 1u);
}

// ---------------------------------------------------------------- delays and latency

struct DelayCase {
    float delay_l, delay_r;  // ms
    bool link;
    std::int32_t rate;
    std::int32_t latency;
    std::uint32_t left, right;  // samples each channel is delayed by
};

class DelayAndLatency : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayAndLatency, ImpulseArrivesLateByTheReadDistance) {
    const DelayCase c = GetParam();
    Rig rig(c.rate);
    rig.set(kDelayLink, c.link ? 1.0f : 0.0f);
    rig.set(kDelayL, c.delay_l);
    rig.set(kDelayR, c.delay_r);
    settle(rig);
    if (c.latency == 0)
        EXPECT_TRUE(rig.host.latencies().empty());
    else
        EXPECT_EQ(rig.host.latencies(), std::vector<std::int32_t>{c.latency});
    EXPECT_EQ(rig.effect.latency, c.latency);

    const Stereo out = rig.render(impulse(20000, 1.0f, -0.5f, 3));
    EXPECT_EQ(first_nonzero(out.l), 3 + static_cast<long>(c.left));
    EXPECT_EQ(first_nonzero(out.r), 3 + static_cast<long>(c.right));
    EXPECT_NEAR(out.l[3 + c.left], 1.0f, 1e-6);
    EXPECT_NEAR(out.r[3 + c.right], -0.5f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayAndLatency,
    ::testing::Values(DelayCase{-5, 0, false, 48000, 240, 0, 240},       // the right channel waits for the left
                      DelayCase{0, -5, false, 48000, 240, 240, 0},
                      DelayCase{-100, 0, true, 48000, 4800, 0, 0},      // both early: latency only
                      DelayCase{0.01f, 0, false, 48000, 0, 0, 0},       // 0.48 samples truncate to 0
                      DelayCase{-0.01f, 0, false, 48000, 0, 0, 0},
                      DelayCase{7, 3, false, 48000, 0, 336, 144},
                      DelayCase{7, -50, true, 48000, 0, 336, 336},      // linked: right follows left
                      DelayCase{10, -20, false, 44100, 882, 1323, 0},
                      DelayCase{100, -100, false, 96000, 9600, 19200, 0}));  // the longest distance

TEST(ChannelToolEffect, LatencyIsReportedOnlyWhenItChanges) {
    Rig rig;
    rig.set(kDelayLink, 0.0f);
    rig.set(kDelayL, -5.0f);
    settle(rig);
    rig.set(kDelayL, -5.01f);  // 240.48 samples: still 240
    settle(rig);
    rig.set(kDelayR, -2.0f);  // the earlier channel decides
    settle(rig);
    rig.effect.set_sample_rate(96000);  // the same delays at another rate
    rig.set(kDelayL, 0.0f);
    rig.set(kDelayR, 0.0f);
    settle(rig);
    EXPECT_EQ(rig.host.latencies(), (std::vector<std::int32_t>{240, 480, 0}));
}

// ---------------------------------------------------------------- output matrix

// Constant input (0.5, 0.25) after the ramps have settled.
std::pair<float, float> settled_output(Rig& rig) {
    settle(rig);
    Stereo in(64);
    std::fill(in.l.begin(), in.l.end(), 0.5f);
    std::fill(in.r.begin(), in.r.end(), 0.25f);
    const Stereo o = rig.render(in);
    return {o.l[63], o.r[63]};
}

struct PanCase {
    float pan;
    double left_gain, right_gain;
};

class PanLaw : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanLaw, GainsAtThePosition) {
    const PanCase c = GetParam();
    Rig rig;
    rig.set(kPan, c.pan);
    const auto [l, r] = settled_output(rig);
    EXPECT_NEAR(l, 0.5 * c.left_gain, 1e-6);
    EXPECT_NEAR(r, 0.25 * c.right_gain, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Positions, PanLaw,
                         ::testing::Values(PanCase{-100, 1.4144271570014144, 0.0},  // 1/0.707 left, right silent
                                           PanCase{-50, 0.90525 * 1.4144271570014144, 0.40525 * 1.4144271570014144},
                                           PanCase{0, 1.0, 1.0},  // unity at the centre
                                           PanCase{50, 0.40525 * 1.4144271570014144, 0.90525 * 1.4144271570014144},
                                           PanCase{100, 0.0, 1.4144271570014144}));

TEST(ChannelToolEffect, PanTakesTheStoredValueWithoutModulation) {
    Rig rig;
    rig.effect.pan.modulation = -100.0f;
    rig.effect.mark_changed(kPan);
    const auto [l, r] = settled_output(rig);
    EXPECT_NEAR(l, 0.5f, 1e-6);
    EXPECT_NEAR(r, 0.25f, 1e-6);
}

struct MatrixCase {
    bool invert_l, invert_r, flip;
    float width, gain_db;
    double left, right;  // output for the input (0.5, 0.25)
};

class OutputMatrixLaw : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(OutputMatrixLaw, Output) {
    const MatrixCase c = GetParam();
    Rig rig;
    rig.set(kInvertL, c.invert_l);
    rig.set(kInvertR, c.invert_r);
    rig.set(kFlip, c.flip);
    rig.set(kWidth, c.width);
    rig.set(kGain, c.gain_db);
    const auto [l, r] = settled_output(rig);
    EXPECT_NEAR(l, c.left, 1e-6);
    EXPECT_NEAR(r, c.right, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputMatrixLaw,
    ::testing::Values(MatrixCase{false, false, false, 100, 0, 0.5, 0.25},
                      MatrixCase{true, false, false, 100, 0, -0.5, 0.25},
                      MatrixCase{false, true, false, 100, 0, 0.5, -0.25},
                      MatrixCase{false, false, true, 100, 0, 0.25, 0.5},
                      MatrixCase{true, false, true, 100, 0, -0.25, 0.5},   // polarity after the flip
                      MatrixCase{false, true, true, 100, 0, 0.25, -0.5},
                      MatrixCase{false, false, false, 0, 0, 0.525, 0.525},     // mono: 0.7 (L + R)
                      MatrixCase{false, false, false, 200, 0, 0.175, -0.175},  // side: 0.7 (L - R), 0.7 (R - L)
                      MatrixCase{true, false, false, 0, 0, -0.175, -0.175},    // polarity before width
                      MatrixCase{true, false, true, 0, 0, 0.175, 0.175},
                      MatrixCase{false, false, false, 50, 0, 0.85 * 0.5 + 0.35 * 0.25, 0.85 * 0.25 + 0.35 * 0.5},
                      MatrixCase{false, false, false, 100, -6, 0.5 * 0.50118723, 0.25 * 0.50118723},
                      MatrixCase{false, false, true, 200, 24, 15.848932 * -0.175, 15.848932 * 0.175}));

// ---------------------------------------------------------------- ramps

TEST(ChannelToolEffect, GainRampReachesItsTargetOnTheLastFrame) {
    Rig rig;
    settle(rig);
    rig.set(kGain, -6.0f);
    const double g = exp2f(-6.0f * 0.16609640419483185f);
    const Stereo out = rig.render(Stereo(100, 1.0f), 100);
    for (std::size_t n = 0; n < 100; ++n) ASSERT_NEAR(out.l[n], 1.0 + (g - 1.0) * (n + 1) / 100.0, 1e-7) << n;
    EXPECT_NEAR(out.l[99], g, 1e-7);
    EXPECT_NEAR(out.r[99], g, 1e-7);
    // The next block holds the target.
    const Stereo held = rig.render(Stereo(37, 1.0f), 37);
    for (std::size_t n = 0; n < 37; ++n) ASSERT_NEAR(held.l[n], g, 1e-7) << n;
}

TEST(ChannelToolEffect, EmptyBlockStopsTheRampUntilTheNextBlock) {
    Rig rig;
    settle(rig);
    rig.set(kWidth, 0.0f);  // new targets arrive with an empty block
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);
    Stereo in(10);
    std::fill(in.l.begin(), in.l.end(), 1.0f);
    const Stereo out = rig.render(in, 10);
    // From (direct 1, cross 0) to (0.7, 0.7) over these ten frames.
    for (std::size_t n = 0; n < 10; ++n) {
        const double t = (n + 1) / 10.0;
        ASSERT_NEAR(out.l[n], 1.0 - 0.3 * t, 1e-7) << n;
        ASSERT_NEAR(out.r[n], 0.7 * t, 1e-7) << n;
    }
}

TEST(ChannelToolEffect, Process64MatchesProcess32) {
    Rig rig32, rig64;
    for (Rig* r : {&rig32, &rig64}) {
        r->set(kDelayLink, 0.0f);
        r->set(kDelayL, 1.0f);
        r->set(kWidth, 140.0f);
        r->set(kGain, 3.0f);
    }
    const Stereo in = noise(512);
    const Stereo out = rig32.render(in, 512);
    Stereo64 in64;
    in64.l.assign(in.l.begin(), in.l.end());
    in64.r.assign(in.r.begin(), in.r.end());
    const Stereo64 out64 = rig64.render(in64, 512);
    const std::vector<double>&ol = out64.l, &orr = out64.r;
    for (std::size_t n = 0; n < 512; ++n) {
        ASSERT_EQ(static_cast<float>(ol[n]), out.l[n]) << n;
        ASSERT_EQ(static_cast<float>(orr[n]), out.r[n]) << n;
    }
}

// ---------------------------------------------------------------- what the ring may read

// A ring left alone while both delays were 0 holds audio from before the bypass; neither the
// delay that comes back nor a longer one later may play it.
TEST(ChannelToolRing, DelayBackInUseReadsNoAudioFromBeforeTheBypass) {
    Rig rig;
    rig.set(kDelayL, 50.0f);
    rig.render(noise(9600, 2));
    rig.set(kDelayL, 0.0f);
    rig.render(noise(4800, 3));  // bypassed
    rig.set(kDelayL, 10.0f);
    const Stereo first = rig.render(Stereo(480 + 64));
    EXPECT_EQ(peak(first), 0.0f);
    rig.set(kDelayL, 60.0f);
    const Stereo longer = rig.render(Stereo(6000));
    EXPECT_EQ(peak(longer), 0.0f);
}

TEST(ChannelToolRing, ResetForgetsTheRing) {
    Rig rig;
    rig.set(kDelayLink, 0.0f);
    rig.set(kDelayR, 10.0f);
    rig.render(noise(4800, 4));
    rig.effect.reset();
    EXPECT_EQ(peak(rig.render(Stereo(1000))), 0.0f);
    // Longer distances after the reset find silence too.
    rig.set(kDelayR, 90.0f);
    EXPECT_EQ(peak(rig.render(Stereo(5000))), 0.0f);
}

// While the ring is in use every frame it holds is real input: a longer delay reaches it.
TEST(ChannelToolRing, LongerDelayInUseReadsThePastInput) {
    Rig rig;
    rig.set(kDelayL, 10.0f);
    settle(rig);
    const Stereo in = noise(9600 + 4000, 5);
    Stereo head(9600), tail(4000);
    std::copy_n(in.l.begin(), 9600, head.l.begin());
    std::copy_n(in.r.begin(), 9600, head.r.begin());
    std::copy(in.l.begin() + 9600, in.l.end(), tail.l.begin());
    std::copy(in.r.begin() + 9600, in.r.end(), tail.r.begin());
    rig.render(head);
    rig.set(kDelayL, 50.0f);  // 2400 samples
    const Stereo out = rig.render(tail);
    for (std::size_t n = 0; n < tail.size(); ++n) {
        ASSERT_NEAR(out.l[n], in.l[9600 + n - 2400], 1e-6) << n;
        ASSERT_NEAR(out.r[n], in.r[9600 + n - 2400], 1e-6) << n;
    }
}

// ---------------------------------------------------------------- from construction

// Before any set_sample_rate the effect runs at 44100 Hz with a ring that holds the longest
// distance there.
TEST(ChannelToolEffect, ProcessBeforeTheSampleRateIsSetRunsAt44100) {
    Rig rig(unprepared);
    rig.set(kDelayLink, 0.0f);
    rig.set(kDelayL, 100.0f);
    rig.set(kDelayR, -100.0f);
    settle(rig);
    EXPECT_EQ(rig.host.latencies(), std::vector<std::int32_t>{4410});
    const Stereo out = rig.render(impulse(9000, 1.0f, 1.0f, 3));
    EXPECT_EQ(first_nonzero(out.l), 3 + 8820);
    EXPECT_EQ(first_nonzero(out.r), 3);
}

TEST(ChannelToolEffect, OutOfRangeDelayValuesKeepTheDelaysInRange) {
    Rig rig;
    rig.effect.delay_l.modulation = -1e30f;  // clamped to -100 ms
    rig.effect.on_parameter_change(kDelayL);
    EXPECT_EQ(rig.effect.latency, 4800);
    EXPECT_EQ(rig.effect.delay_samples[0], 0);
    EXPECT_EQ(rig.effect.delay_samples[1], 0);
    rig.effect.delay_l.modulation = 0.0f;
    rig.effect.delay_l.value = std::numeric_limits<float>::quiet_NaN();  // counts as no delay
    rig.effect.on_parameter_change(kDelayL);
    EXPECT_EQ(rig.effect.latency, 0);
    EXPECT_EQ(rig.effect.delay_samples[0], 0);
    EXPECT_EQ(rig.host.latencies(), (std::vector<std::int32_t>{4800, 0}));
}

}  // namespace
