// One filter slot on its own: coefficients of the resonance control, type changes, the
// pass-through type and the comb's delay and stability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

}  // namespace
