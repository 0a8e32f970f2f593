// One filter slot on its own: coefficients of the resonance control, type changes, the
// pass-through type and the comb's delay and stability.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>

#include "ModFilter/multi_filter.h"

namespace {

using namespace ModFilter;

constexpr double kPi = 3.1415927410125732;

TEST(MultiFilter, FullResonanceCoefficients) {
    MultiFilter f;
    f.set_type(kAP4Plus, 1.0);
    EXPECT_DOUBLE_EQ(f.k2[0], 2.4);
    EXPECT_DOUBLE_EQ(f.k4[1], 4.4);
    EXPECT_DOUBLE_EQ(f.gain4[0], 3.2);
    EXPECT_DOUBLE_EQ(f.notch_k[0], 1.99);
    EXPECT_DOUBLE_EQ(f.allpass_k, 0.99);
    EXPECT_DOUBLE_EQ(f.allpass_gain, 1.99);
    EXPECT_DOUBLE_EQ(f.comb_feedback, 0.99);
}

TEST(MultiFilter, AllPassSignFollowsTheType) {
    MultiFilter f;
    f.set_type(kAP4Plus, 0.5);
    const double a = f.allpass_k;
    EXPECT_GT(a, 0.0);
    f.set_type(kAP4Minus, 0.5);
    EXPECT_DOUBLE_EQ(f.allpass_k, -a);
    EXPECT_DOUBLE_EQ(f.allpass_gain, -1.0 - a);
    f.set_type(kAP4Plus, 0.5);
    f.set_type(kLP2, 0.9);  // not an all-pass: nothing recomputed
    EXPECT_DOUBLE_EQ(f.allpass_k, a);
    EXPECT_DOUBLE_EQ(f.k2[0], 2.4 * 0.5);
}

TEST(MultiFilter, OffPassesBitForBitAndKeepsState) {
    MultiFilter f;
    f.resize(64);
    f.set_coefficients(0.7);
    f.set_type(kLP2, 0.7);
    for (int n = 0; n < 10; ++n) f.tick({0.3, -0.2}, {0.5, 0.5});
    const auto s2 = f.state2;
    f.set_type(kOff, 0.7);
    const Pair x{0.123456789, -9.87654321};
    const Pair y = f.tick(x, {0.5, 0.5});
    EXPECT_EQ(y[0], x[0]);
    EXPECT_EQ(y[1], x[1]);
    EXPECT_EQ(f.state2[0][0], s2[0][0]);
    EXPECT_EQ(f.state2[1][1], s2[1][1]);
}

// A comb at g = pi/8 delays by exactly 8 samples (fraction 0) and, after a reset, is silent
// for that period even with input present.
TEST(MultiFilter, CombDelayIsOneCutoffPeriod) {
    MultiFilter f;
    f.resize(64);
    f.set_type(kCombPlus, 0.0);
    f.set_coefficients(0.0);
    for (int n = 0; n < 20; ++n) {
        const Pair y = f.tick({n == 0 ? 1.0 : 0.0, 0.0}, {kPi / 8.0, kPi / 8.0});
        EXPECT_EQ(y[0], n == 8 ? 1.0 : 0.0) << n;
    }
    f.reset();
    for (int n = 0; n < 8; ++n) EXPECT_EQ(f.tick({1.0, 1.0}, {kPi / 8.0, kPi / 8.0})[0], 0.0) << n;
    EXPECT_EQ(f.tick({1.0, 1.0}, {kPi / 8.0, kPi / 8.0})[0], 1.0);
}

// Above half the filter rate (g > pi) the inverted comb at full feedback stays bounded.
class CombAboveHalfRate : public ::testing::TestWithParam<int> {};

TEST_P(CombAboveHalfRate, StaysBounded) {
    MultiFilter f;
    f.resize(64);
    f.set_type(static_cast<std::uint32_t>(GetParam()), 1.0);
    f.set_coefficients(1.0);
    double peak = 0.0;
    for (int n = 0; n < 20000; ++n) {
        const double x = (n % 7) < 3 ? 1.0 : -1.0;
        const Pair y = f.tick({x, -x}, {5.5, 2 * kPi - 0.01});
        peak = std::max({peak, std::fabs(y[0]), std::fabs(y[1])});
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 200.0);
}

INSTANTIATE_TEST_SUITE_P(BothSigns, CombAboveHalfRate, ::testing::Values(kCombPlus, kCombMinus));

// The plug-in's frame runs (both lanes in one register, one or two passes per call) give the
// outputs and states of as many calls of tick, bit for bit, for every filtering type: cutoffs
// from the floor to above half the rate, inputs well past full scale, full resonance.
class FrameRunMatchesTick : public ::testing::TestWithParam<std::tuple<int, int, double>> {};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST_P(FrameRunMatchesTick, BitForBit) {
    const auto [type, passes, q] = GetParam();
    MultiFilter by_tick, by_run;
    for (MultiFilter* f : {&by_tick, &by_run}) {
        f->resize(1024);
        f->set_coefficients(q);
        f->set_type(static_cast<std::uint32_t>(type), q);
    }
    const MultiFilter::FrameRun run = by_run.frame_run(passes);
    ASSERT_NE(run, nullptr);
    std::mt19937 rng(static_cast<std::uint32_t>(type * 16 + passes));
    std::uniform_real_distribution<double> input(-6.0, 6.0), octave(-11.5, 2.2);
    for (int n = 0; n < 4000; ++n) {
        // Each lane its own cutoff; each pass its own input (the serial routing feeds the
        // second slot the first slot's two outputs).
        const Pair g{std::exp2(octave(rng)), std::exp2(octave(rng))};
        const Pair x[2] = {{input(rng), input(rng)}, {input(rng), input(rng)}};
        const Lanes xs[2] = {to_lanes(x[0]), to_lanes(x[1])};
        Lanes ys[2];
        run(by_run, to_lanes(g), xs, ys);
        for (int p = 0; p < passes; ++p) {
            const Pair want = by_tick.tick(x[p], g);
            const Pair got = to_pair(ys[p]);
            for (int c = 0; c < 2; ++c) ASSERT_EQ(bits(got[c]), bits(want[c])) << "frame " << n << " pass " << p;
        }
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bits(by_run.state4[i][c]), bits(by_tick.state4[i][c]));
            EXPECT_EQ(bits(by_run.allpass_state[i][c]), bits(by_tick.allpass_state[i][c]));
        }
        for (int i = 0; i < 2; ++i) EXPECT_EQ(bits(by_run.state2[i][c]), bits(by_tick.state2[i][c]));
        EXPECT_EQ(bits(by_run.sat_estimate[c]), bits(by_tick.sat_estimate[c]));
    }
    EXPECT_EQ(by_run.comb.write_index, by_tick.comb.write_index);
    EXPECT_EQ(by_run.comb.frames, by_tick.comb.frames);
}

INSTANTIATE_TEST_SUITE_P(EveryType, FrameRunMatchesTick,
                         ::testing::Combine(::testing::Range(1, 12), ::testing::Values(1, 2),
                                            ::testing::Values(0.5, 1.0)));

TEST(MultiFilter, PassThroughTypesHaveNoFrameRun) {
    MultiFilter f;
    for (std::uint32_t t : {0u, 12u, 1000u}) {
        f.set_type(t, 0.5);
        EXPECT_EQ(f.frame_run(1), nullptr) << t;
        EXPECT_EQ(f.frame_run(2), nullptr) << t;
    }
}

}  // namespace
