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

// The slot's definition, one channel after the other in plain double arithmetic: the
// reference the plug-in's two-lane frame runs must match bit for bit.

// Saturating resonance factor of the two-pole types; sat2(0) is about 0.96875.
double sat2(double u) { return 1.0 / (0.5329686235104 * (u * u) + 1.1605589854) + 0.1071000671; }

// The same for the four-pole types, falling as 1/|u| beyond |u| = 3 (about 0.3297 there).
double sat4(double u) {
    const double a = std::fabs(u);
    if (a > 3.0) return 0.9892117240840131 / a;
    return 1.0 / (0.37011709809303284 * (u * u) + 1.1605589389801025) + 0.10710006952285767;
}

Pair reference_tick(MultiFilter& f, const Pair& x, const Pair& g) {
    Pair y = x;
    switch (f.type) {
        case kLP2:
        case kHP2:
        case kBP2:
        case kNotch2:
            for (int c = 0; c < 2; ++c) {
                const double gc = g[c];
                const double d = 1.0 / (gc + 1.0);
                const double e = gc * d;
                const double e2 = e * e;
                double& s1 = f.state2[0][c];
                double& s2 = f.state2[1][c];
                const double xc = x[c];
                const double tail = d * (e * s1 + s2);
                if (f.type == kLP2) {
                    const double k = f.k2[c] * sat2(s2 + 0.08);
                    const double out = (e2 * xc + tail) / (1.0 + k * (e2 - e));
                    const double l = d * (gc * (xc - k * out) + s1);
                    s1 = 2.0 * l - s1;
                    s2 = 2.0 * out - s2;
                    y[c] = out;
                } else if (f.type == kHP2) {
                    const double k = f.k2[c] * sat2(s2 + 0.08);
                    const double out = (d * d * xc + tail) / (1.0 + k * (e2 - e));
                    const double l = d * (gc * (xc - k * out) + s1);
                    s1 = 2.0 * l - s1;
                    s2 = 2.0 * (out - xc) - s2;
                    y[c] = out;
                } else if (f.type == kBP2) {
                    const double k = f.k2[c] * sat2(s2 + 0.08);
                    const double out = ((e - e2) * xc + tail) / (1.0 - k * (e - e2));
                    const double l = d * (s1 - gc * (xc + k * out));
                    s1 = 2.0 * l - s1;
                    s2 = 2.0 * out - s2;
                    y[c] = out;
                } else {
                    const double k = f.notch_k[c] * sat2(s2 + 0.08);
                    const double out = ((1.0 - 2.0 * (e - e2)) * xc + tail) / (1.0 - k * (e - e2));
                    const double l = d * (gc * (2.0 * xc - k * out) + s1);
                    s1 = 2.0 * l - s1;
                    s2 = 2.0 * (out - xc) - s2;
                    y[c] = out;
                }
            }
            break;

        case kLP4:
            for (int c = 0; c < 2; ++c) {
                const double gc = g[c];
                const double d = 1.0 / (gc + 1.0);
                const double e = gc * d;
                const double e4 = (e * e) * (e * e);
                double& s1 = f.state4[0][c];
                double& s2 = f.state4[1][c];
                double& s3 = f.state4[2][c];
                double& s4 = f.state4[3][c];
                const double k = f.k4[c];
                const double xc = x[c];
                const double sat = sat4(xc - k * s4 + 0.08);
                const double out =
                    (e4 * sat * xc + d * (e * (e * (e * s1 + s2) + s3) + s4)) / (1.0 + k * e4 * sat);
                const double l1 = d * (gc * sat * (xc - k * out) + s1);
                const double l2 = d * (gc * l1 + s2);
                const double l3 = d * (gc * l2 + s3);
                s1 = 2.0 * l1 - s1;
                s2 = 2.0 * l2 - s2;
                s3 = 2.0 * l3 - s3;
                s4 = 2.0 * out - s4;
                y[c] = f.gain4[c] * out;
            }
            break;

        case kHP4:
            for (int c = 0; c < 2; ++c) {
                const double gc = g[c];
                const double d = 1.0 / (gc + 1.0);
                const double d4 = (d * d) * (d * d);
                double& s1 = f.state4[0][c];
                double& s2 = f.state4[1][c];
                double& s3 = f.state4[2][c];
                double& s4 = f.state4[3][c];
                const double k = f.k4[c];
                const double xc = x[c];
                const double u = (xc + k * (s1 + s2 + s3 + s4)) / (1.0 + k * f.sat_estimate[c]) + 0.08;
                const double sat = sat4(u);
                f.sat_estimate[c] = sat;
                const double out =
                    (d4 * sat * xc - d * (d * (d * (d * s1 + s2) + s3) + s4)) / (1.0 + k * d4 * sat);
                const double h1 = d * (sat * (xc - k * out) - s1);
                const double h2 = d * (h1 - s2);
                const double h3 = d * (h2 - s3);
                const double g2 = 2.0 * gc;
                s1 = s1 + g2 * h1;
                s2 = s2 + g2 * h2;
                s3 = s3 + g2 * h3;
                s4 = s4 + g2 * out;
                y[c] = f.gain4[c] * out;
            }
            break;

        case kBP4:
            for (int c = 0; c < 2; ++c) {
                const double gc = g[c];
                const double d = 1.0 / (gc + 1.0);
                const double e = gc * d;
                const double d2 = d * d;
                const double e2 = e * e;
                const double de2 = d2 * e2;
                double& s1 = f.state4[0][c];
                double& s2 = f.state4[1][c];
                double& s3 = f.state4[2][c];
                double& s4 = f.state4[3][c];
                const double k = f.k4[c];
                const double xc = x[c];
                const double sat = sat4(xc + k * (s3 - s4) + 0.08);
                const double out =
                    (de2 * sat * xc + d * (d * (e * (d * s1 - s2) + s3) - s4)) / (1.0 - k * d2 * e2 * sat);
                const double l1 = d * (gc * sat * (xc + k * out) + s1);
                const double h2 = d * (l1 - s2);
                const double l3 = d * (gc * h2 + s3);
                const double g2 = 2.0 * gc;
                s1 = 2.0 * l1 - s1;
                s2 = s2 + g2 * h2;
                s3 = 2.0 * l3 - s3;
                s4 = s4 + g2 * out;
                y[c] = f.gain4[c] * out;
            }
            break;

        case kAP4Plus:
        case kAP4Minus:
            for (int c = 0; c < 2; ++c) {
                const double gc = g[c];
                const double k = (gc - 2.0) / (gc + 2.0);
                const double k4v = (k * k) * (k * k);
                double& a1 = f.allpass_state[0][c];
                double& a2 = f.allpass_state[1][c];
                double& a3 = f.allpass_state[2][c];
                double& a4 = f.allpass_state[3][c];
                const double xc = x[c];
                const double out = (k4v * xc + (((k * a1 + a2) * k + a3) * k + a4)) / (1.0 - f.allpass_k * k4v);
                const double u = xc + f.allpass_k * out;
                const double o1 = k * u + a1;
                a1 = u - k * o1;
                const double o2 = k * o1 + a2;
                a2 = o1 - k * o2;
                const double o3 = k * o2 + a3;
                a3 = o2 - k * o3;
                a4 = o3 - k * out;
                y[c] = f.allpass_gain * out;
            }
            break;

        case kCombPlus:
        case kCombMinus: {
            // A read of P = pi/g - 1 frames behind the newest, then the push: a delay of
            // pi/g samples, one period of the cutoff. Above fs/2 (g > pi) P is negative and
            // the read extrapolates from the two newest frames; the inverted loop of
            // "Comb-" then has a pole below -1 and grows without bound, so it reads no
            // closer than the newest frame. ("Comb+" stays stable there and keeps it.)
            double p_left = kPi / g[0] - 1.0;
            double p_right = kPi / g[1] - 1.0;
            if (f.type == kCombMinus) {
                p_left = std::max(p_left, 0.0);
                p_right = std::max(p_right, 0.0);
            }
            const Pair r = f.comb.read(p_left, p_right);
            Pair z;
            for (int c = 0; c < 2; ++c) {
                z[c] = f.type == kCombPlus ? x[c] + f.comb_feedback * r[c] : -x[c] - f.comb_feedback * r[c];
                y[c] = r[c] + f.comb_feedback * r[c];
            }
            f.comb.push(z[0], z[1]);
            break;
        }

        default:
            break;  // "Off" and unknown types pass the input through
    }
    return y;
}


// The plug-in's frame runs (both lanes in one register, one or two passes per call) give the
// outputs and states of as many steps of the reference, bit for bit, for every filtering type: cutoffs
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
            const Pair want = reference_tick(by_tick, x[p], g);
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
