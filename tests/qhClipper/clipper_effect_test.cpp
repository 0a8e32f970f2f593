// Clipper::Plugin driven through its hooks as a binding drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Clipper/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace Clipper;
using test_support::first_nonzero;
using test_support::peak;
using test_support::Stereo;
using test_support::Stereo64;

constexpr double kPi = 3.14159265358979323846;

struct Rig : test_support::EffectRig<Plugin> {
    // Creation, the values, activation and the first block's hooks, as the bindings run them.
    explicit Rig(std::initializer_list<std::pair<std::uint32_t, float>> values = {}, std::int32_t rate = 48000)
        : EffectRig(test_support::unprepared) {
        set(values);
        activate(rate);
        exchange();
    }
    // One block with no exchange; the left channel gets `in`, the right channel its negation.
    std::vector<float> run(const std::vector<float>& in) {
        Stereo sig(in.size()), out(in.size());
        sig.l = in;
        for (std::size_t i = 0; i < in.size(); ++i) sig.r[i] = -in[i];
        test_support::process_once(effect, sig, out);
        right = out.r;
        return out.l;
    }
    // Blocks of 64 frames with the hooks of changed ids before each, as in a binding.
    std::vector<float> run_blocks(const std::vector<float>& in, std::uint32_t block = 64) {
        std::vector<float> out;
        for (std::size_t at = 0; at < in.size(); at += block) {
            exchange();
            const auto part = run(std::vector<float>(in.begin() + at, in.begin() + std::min(in.size(), at + block)));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    std::vector<float> right;
};

std::vector<float> sine(double freq, std::size_t n, double amplitude = 1.0, double rate = 48000.0) {
    return test_support::sine(freq, rate, n, amplitude).l;
}

bool all_zero(const std::vector<float>& x, std::size_t from = 0) { return first_nonzero(x, from) < 0; }

// ---- curves ----------------------------------------------------------------------------

TEST(ClipperCurves, SoftClipIsLinearUpToKneeAndBelowOne) {
    EXPECT_EQ(soft_clip(0.5, 0.5), 0.5);
    EXPECT_EQ(soft_clip(-0.5, 0.5), -0.5);
    for (double k : {0.05, 0.5, 0.95})
        for (double x : {0.99, 2.0, 40.0, 1e6}) {
            EXPECT_LT(soft_clip(x, k), 1.0);
            EXPECT_GT(soft_clip(x, k), 1.0 - k);
            EXPECT_EQ(soft_clip(-x, k), -soft_clip(x, k));
        }
}

TEST(ClipperCurves, IntegralIsTheAntiderivative) {
    for (double k : {0.05, 0.5, 0.95})
        for (double x = -3.0; x <= 3.0; x += 0.173) {
            const double h = 1e-6;
            const double slope = (soft_clip_integral(x + h, k) - soft_clip_integral(x - h, k)) / (2 * h);
            EXPECT_NEAR(slope, soft_clip(x, k), 1e-6) << "k " << k << " x " << x;
        }
}

TEST(ClipperCurves, PolyCosFollowsCosine) {
    for (double x = -40.0; x <= 40.0; x += 0.0137) {
        ASSERT_NEAR(poly_cos(x), std::cos(x), 6e-5) << x;
        ASSERT_NEAR(poly_sin(x), std::sin(x), 1e-4) << x;
    }
    EXPECT_TRUE(std::isfinite(poly_cos(1e30)));
}

// ---- parameters ------------------------------------------------------------------------

TEST(ClipperEffect, KneesAndBiasFromKneeAndAsymmetry) {
    struct Case {
        float knee, asym;
        double pos, neg, bias;
    };
    const Case cases[] = {
        {50.0f, 0.0f, 0.5, 0.5, 0.0},      {0.0f, 0.0f, 0.05f, 0.05f, 0.0},   {100.0f, 0.0f, 0.95f, 0.95f, 0.0},
        {50.0f, 100.0f, 0.5, 0.95f, 1.0},  {50.0f, -100.0f, 0.95f, 0.5, -1.0}, {50.0f, 20.0f, 0.5, 0.7f, 0.2f},
    };
    for (const Case& c : cases) {
        Rig rig({{kKnee, c.knee}, {kAsymmetry, c.asym}});
        EXPECT_DOUBLE_EQ(rig.effect.knee_pos, c.pos) << c.knee << " " << c.asym;
        EXPECT_DOUBLE_EQ(rig.effect.knee_neg, c.neg) << c.knee << " " << c.asym;
        EXPECT_DOUBLE_EQ(rig.effect.bias, c.bias) << c.knee << " " << c.asym;
    }
}

// Below the knee the curve is the identity: Gain and Output are plain level changes.
TEST(ClipperEffect, GainAndOutputBelowTheKnee) {
    Rig rig({{kGain, 6.0f}, {kOutput, -6.0f}});
    const std::vector<float> in = sine(1000.0, 4800, 0.1);
    const std::vector<float> out = rig.run(in);
    // The antiderivative step averages neighbours: a gain of cos(pi f / fs) at f.
    EXPECT_NEAR(peak(out, 480) / 0.1, std::cos(kPi * 1000.0 / 48000.0), 2e-3);
}

// ---- ceilings and folding --------------------------------------------------------------

struct CeilingCase {
    float knee;
    float output_db;
};

class ClipperCeiling : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(ClipperCeiling, LoudSineStaysUnderTheCurvesCeiling) {
    const CeilingCase c = GetParam();
    Rig rig({{kGain, 24.0f}, {kKnee, c.knee}, {kOutput, c.output_db}});
    const std::vector<float> out = rig.run(sine(997.0, 48000, 1.0));
    const double ceiling = std::exp2(c.output_db * 0.16609640419483185);
    // The curve stays below 1; the DC blocker's ripple at about 1 kHz adds half a percent.
    EXPECT_LE(peak(out, 4800), ceiling * 1.01);
    EXPECT_GE(peak(out, 4800), ceiling * 0.9);
    EXPECT_LE(peak(rig.right, 4800), ceiling * 1.01);
}

INSTANTIATE_TEST_SUITE_P(Settings, ClipperCeiling,
                         ::testing::Values(CeilingCase{0.0f, 0.0f}, CeilingCase{50.0f, 0.0f}, CeilingCase{100.0f, 0.0f},
                                           CeilingCase{50.0f, -6.0f}, CeilingCase{100.0f, 12.0f}));

// A sine driven past pi/2 folds back: at the crest of the input the output has turned over.
TEST(ClipperEffect, FoldFoldsAtTheCrest) {
    const float gain_db = 12.0f;
    const double drive = std::exp2(gain_db * 0.16609640419483185);  // about 3.98
    Rig fold({{kType, 1.0f}, {kGain, gain_db}});
    Rig clip({{kType, 0.0f}, {kGain, gain_db}});
    const std::vector<float> in = sine(50.0, 48000, 1.0);
    const std::vector<float> folded = fold.run(in), clipped = clip.run(in);
    // Crests of a 50 Hz sine at 48 kHz: samples 240 + 960 m.
    for (std::size_t crest = 240 + 960 * 10; crest < in.size(); crest += 960) {
        EXPECT_NEAR(folded[crest], std::sin(drive), 0.02) << crest;
        EXPECT_GT(clipped[crest], 0.9f) << crest;
    }
    EXPECT_NEAR(peak(folded, 9600), 1.0, 0.02);
}

// ---- silence and the antiderivative's fallback ------------------------------------------

class ClipperSilence : public ::testing::TestWithParam<std::pair<float, float>> {};  // type, asymmetry

// After a reset (and after an Asymmetry change, which re-seeds) a silent input gives exact
// zeros at once: the shaped bias already sits in the DC blocker.
TEST_P(ClipperSilence, SilenceAfterResetIsExact) {
    const auto [type, asym] = GetParam();
    Rig rig({{kType, type}, {kAsymmetry, asym}, {kGain, 10.0f}});
    EXPECT_TRUE(all_zero(rig.run_blocks(std::vector<float>(4096, 0.0f))));
    rig.set({{kAsymmetry, -asym * 0.5f}});
    EXPECT_TRUE(all_zero(rig.run_blocks(std::vector<float>(4096, 0.0f))));
    EXPECT_TRUE(all_zero(rig.right));
}

// After loud audio the DC blocker settles, and then silence in gives exact silence out,
// also with a bias, whose shaped value the blocker must cancel exactly.
TEST_P(ClipperSilence, SilenceAfterAudioSettlesToExactZero) {
    const auto [type, asym] = GetParam();
    Rig rig({{kType, type}, {kAsymmetry, asym}, {kGain, 18.0f}}, 44100);
    rig.run(sine(440.0, 44100, 0.8, 44100.0));
    const std::vector<float> tail = rig.run(std::vector<float>(8 * 44100, 0.0f));
    EXPECT_TRUE(all_zero(tail, tail.size() - 44100));
    EXPECT_TRUE(all_zero(rig.right, tail.size() - 44100));
}

INSTANTIATE_TEST_SUITE_P(Curves, ClipperSilence,
                         ::testing::Values(std::pair{0.0f, 0.0f}, std::pair{0.0f, 60.0f}, std::pair{0.0f, -100.0f},
                                           std::pair{1.0f, 0.0f}, std::pair{1.0f, 35.0f}, std::pair{1.0f, -80.0f}));

// Runs of equal samples (the antiderivative difference divides by zero there) take the curve
// itself and stay finite, for every curve, bias and drive.
TEST(ClipperEffect, RunsOfEqualSamplesStayFinite) {
    std::vector<float> in;
    for (float v : {0.0f, 0.5f, 0.5f, -0.7f, 1.0f, 1.00001f, -3.0f, 0.25f})
        for (int i = 0; i < 50; ++i) in.push_back(v);
    for (float type : {0.0f, 1.0f})
        for (float asym : {-100.0f, 0.0f, 45.0f})
            for (float gain : {-12.0f, 0.0f, 24.0f}) {
                Rig rig({{kType, type}, {kAsymmetry, asym}, {kGain, gain}});
                const std::vector<float> out = rig.run(in);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(out[i])) << i;
                    ASSERT_TRUE(std::isfinite(rig.right[i])) << i;
                    ASSERT_LT(std::fabs(out[i]), 2.1f * 4.0f);
                }
            }
}

// Two equal inputs in a row give the curve's value at the input, not a difference quotient.
TEST(ClipperEffect, EqualInputsGiveTheCurveItself) {
    Rig rig;
    const std::vector<float> out = rig.run({0.8f, 0.8f, 0.8f});
    const double x = static_cast<double>(0.8f), c = 20.0 / 48000.0;
    double s = 0.0;
    auto blocked = [&](double y) {
        s = s + (y - s) * c;
        return static_cast<float>(y - s);
    };
    EXPECT_EQ(out[0], blocked(soft_clip_integral(x, 0.5) / x));
    EXPECT_EQ(out[1], blocked(soft_clip(x, 0.5)));
    EXPECT_EQ(out[2], blocked(soft_clip(x, 0.5)));
}

// Each channel through its own per-sample definition: input gain and bias, the curve by
// its antiderivative difference (or the curve itself for a step below 1e-4), the DC blocker
// and the output gain, in double. The two channels get unrelated signals, so one lane takes
// the small-step fallback or the other half of the curve while the other does not; both
// must match the definition bit for bit, in 32-bit and 64-bit processing.
template <typename S>
test_support::Signal<S> mixed_steps(std::size_t n, std::uint64_t seed) {
    test_support::Lcg64 rnd(seed);
    test_support::Signal<S> s(n);
    S* lanes_of[2] = {s.l.data(), s.r.data()};
    for (S* x : lanes_of) {
        double level = 0.5;
        for (std::size_t i = 0; i < n; ++i) {
            if (rnd.unit() < 0.01) level = 3.0 * rnd.unit();
            const double u = rnd.unit();
            // Repeats, tiny steps near the fallback threshold, and noise.
            x[i] = i > 0 && u < 0.2 ? x[i - 1]
                   : u < 0.35       ? static_cast<S>(static_cast<double>(x[i > 0 ? i - 1 : 0]) + (rnd.symmetric() * 2e-5))
                                    : static_cast<S>(level * rnd.symmetric());
        }
    }
    return s;
}

template <typename S>
void expect_definition(float type, float knee, float asym, float gain, float output) {
    Rig rig({{kType, type}, {kKnee, knee}, {kAsymmetry, asym}, {kGain, gain}, {kOutput, output}});
    const Plugin& fx = rig.effect;
    const double in_gain = fx.in_gain, out_gain = fx.out_gain, bias = fx.bias, c = fx.dc_blocker.c;
    double prev_x[2], prev_f[2], s[2];
    for (int ch = 0; ch < 2; ++ch) {
        prev_x[ch] = type == 0.0f ? fx.clip_prev_x[ch] : fx.fold_prev_x[ch];
        prev_f[ch] = type == 0.0f ? fx.clip_prev_integral[ch] : fx.fold_prev_cos[ch];
        s[ch] = fx.dc_blocker.s[ch];
    }
    const test_support::Signal<S> in = mixed_steps<S>(6000, static_cast<std::uint64_t>(knee + asym + gain) + 3);
    test_support::Signal<S> out(in.size());
    test_support::process_once(rig.effect, in, out);
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<S>& x = ch == 0 ? in.l : in.r;
        const std::vector<S>& y = ch == 0 ? out.l : out.r;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = static_cast<double>(x[i]) * in_gain + bias;
            double shaped, f;
            if (type == 0.0f) {
                f = fx.clip_integral(v);
                shaped = std::fabs(v - prev_x[ch]) < 1e-4 ? fx.clip(v) : (f - prev_f[ch]) / (v - prev_x[ch]);
            } else {
                f = poly_cos(v);
                shaped = std::fabs(v - prev_x[ch]) < 1e-4 ? poly_sin(v) : (prev_f[ch] - f) / (v - prev_x[ch]);
            }
            prev_x[ch] = v;
            prev_f[ch] = f;
            const double next = s[ch] + (shaped - s[ch]) * c;
            s[ch] = next == s[ch] ? shaped : next;
            ASSERT_EQ(y[i], static_cast<S>((shaped - s[ch]) * out_gain)) << "channel " << ch << " frame " << i;
        }
    }
}

struct DefinitionCase {
    float type, knee, asym, gain, output;
};

void PrintTo(const DefinitionCase& c, std::ostream* os) {
    *os << (c.type == 0.0f ? "Clip" : "Fold") << ", knee " << c.knee << " %, asymmetry " << c.asym << " %, gain "
        << c.gain << " dB, output " << c.output << " dB";
}

class ClipperDefinition : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(ClipperDefinition, BothChannelsFollowThePerSampleDefinition) {
    const DefinitionCase c = GetParam();
    expect_definition<float>(c.type, c.knee, c.asym, c.gain, c.output);
    expect_definition<double>(c.type, c.knee, c.asym, c.gain, c.output);
}

INSTANTIATE_TEST_SUITE_P(Settings, ClipperDefinition,
                         ::testing::Values(DefinitionCase{0, 50, 0, 0, 0}, DefinitionCase{0, 0, 70, 12, -3},
                                           DefinitionCase{0, 100, -100, 24, 6}, DefinitionCase{0, 20, 35, -12, 0},
                                           DefinitionCase{1, 50, 0, 0, 0}, DefinitionCase{1, 50, 0, 24, 0},
                                           DefinitionCase{1, 100, 50, 24, -6}, DefinitionCase{1, 0, -60, 9, 3}));

// The two-lane curves against the one-lane ones, bit for bit, over the whole range of the
// sign selection in the polynomial cosine (up to and past the 64-bit integer range) and
// across both knees of the clip curve.
TEST(ClipperCurves, LanesMatchTheScalarCurves) {
    test_support::Lcg64 rnd(5);
    std::vector<double> xs = {0.0, -0.0, 0.5, -0.5, 0.95, 1e-300, 2.0, 1e19, -9.3e18, 9.007199254740993e15,
                              1.8014398509481984e16, 3.6e16 + 6.0, 1e300, -1e300};
    for (int i = 0; i < 20000; ++i) xs.push_back(rnd.symmetric() * std::exp2(rnd.unit() * 70.0 - 10.0));
    const lanes::Knee pos(0.3), neg(0.85);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const __m128d x = _mm_set_pd(xs[i + 1], xs[i]);
        double c[2], s[2], f[2], y[2];
        _mm_storeu_pd(c, lanes::poly_cos(x));
        _mm_storeu_pd(s, lanes::poly_sin(x));
        const lanes::KneeLanes kn(x, pos, neg);
        _mm_storeu_pd(f, lanes::soft_clip_integral(x, kn));
        _mm_storeu_pd(y, lanes::soft_clip(x, kn));
        for (int l = 0; l < 2; ++l) {
            const double v = xs[i + l];
            const double k = v >= 0.0 ? 0.3 : 0.85;
            ASSERT_EQ(c[l], poly_cos(v)) << v;
            ASSERT_EQ(s[l], poly_sin(v)) << v;
            ASSERT_EQ(f[l], soft_clip_integral(v, k)) << v;
            ASSERT_EQ(y[l], soft_clip(v, k)) << v;
        }
    }
}

// ---- re-seeding only on a real change of the curve ---------------------------------------

// A loud sine rendered in blocks, with `touch` run before every block.
template <typename Touch>
std::vector<float> loud_sine_with(std::initializer_list<std::pair<std::uint32_t, float>> values, Touch touch) {
    Rig rig(values);
    const std::vector<float> in = sine(441.0, 9600, 0.9);
    std::vector<float> out;
    for (std::size_t at = 0; at < in.size(); at += 64) {
        touch(rig, at / 64);
        rig.exchange();
        const auto part = rig.run(std::vector<float>(in.begin() + at, in.begin() + at + 64));
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A Knee modulation (which the knee does not follow) and hooks that run again with unchanged
// values leave the audio exactly as without them.
TEST(ClipperEffect, HooksWithoutARealChangeLeaveAudioAlone) {
    for (float type : {0.0f, 1.0f}) {
        const std::initializer_list<std::pair<std::uint32_t, float>> values = {
            {kType, type}, {kGain, 18.0f}, {kAsymmetry, 40.0f}, {kKnee, 30.0f}};
        const std::vector<float> plain = loud_sine_with(values, [](Rig&, std::size_t) {});
        const std::vector<float> modulated = loud_sine_with(values, [](Rig& rig, std::size_t block) {
            rig.effect.knee.modulation = static_cast<float>(block % 7) * 9.0f;
            rig.effect.mark_changed(kKnee);
            rig.effect.mark_changed(kAsymmetry);
            rig.effect.mark_changed(kType);
        });
        EXPECT_EQ(plain, modulated) << "type " << type;
    }
}

// While folding, the knee has no part in the curve: a Knee change leaves the audio alone.
TEST(ClipperEffect, KneeChangeWhileFoldingLeavesAudioAlone) {
    const std::initializer_list<std::pair<std::uint32_t, float>> values = {{kType, 1.0f}, {kGain, 12.0f}};
    const std::vector<float> plain = loud_sine_with(values, [](Rig&, std::size_t) {});
    const std::vector<float> changed = loud_sine_with(values, [](Rig& rig, std::size_t block) {
        if (block == 40) rig.set({{kKnee, 90.0f}});
    });
    EXPECT_EQ(plain, changed);
}

// A single change of Asymmetry (or Knee) re-seeds the running curve at the new bias, as a
// reset does, also when both change in one block: silence right after is exact.
TEST(ClipperEffect, SingleChangeReseedsAtTheNewBias) {
    for (float type : {0.0f, 1.0f}) {
        Rig rig({{kType, type}, {kGain, 18.0f}});
        rig.run(sine(441.0, 4800, 0.9));
        rig.set({{kAsymmetry, 70.0f}, {kKnee, 10.0f}});
        rig.exchange();
        EXPECT_DOUBLE_EQ(rig.effect.bias, 0.7f);
        const double seeded = type == 0.0f ? rig.effect.clip(rig.effect.bias) : poly_sin(rig.effect.bias);
        EXPECT_EQ(rig.effect.dc_blocker.s[0], seeded);
        EXPECT_EQ(rig.effect.dc_blocker.s[1], seeded);
        EXPECT_TRUE(all_zero(rig.run(std::vector<float>(256, 0.0f)))) << "type " << type;
        EXPECT_TRUE(all_zero(rig.right)) << "type " << type;

        rig.run(sine(441.0, 4800, 0.9));
        rig.set({{kKnee, 60.0f}});
        rig.exchange();
        if (type == 0.0f) {
            EXPECT_EQ(rig.effect.clip_prev_x[0], rig.effect.bias);
            EXPECT_EQ(rig.effect.dc_blocker.s[0], rig.effect.clip(rig.effect.bias));
        }
    }
}

// ---- Type --------------------------------------------------------------------------------

TEST(ClipperEffect, TypeRestartsTheCurveOnlyWhenItChanges) {
    const std::initializer_list<std::pair<std::uint32_t, float>> values = {{kGain, 12.0f}};
    const std::vector<float> plain = loud_sine_with(values, [](Rig&, std::size_t) {});
    const std::vector<float> same = loud_sine_with(values, [](Rig& rig, std::size_t block) {
        if (block == 30) rig.set({{kType, 0.0f}});
    });
    EXPECT_EQ(plain, same);

    Rig rig({{kGain, 12.0f}, {kAsymmetry, 30.0f}});
    rig.run(sine(441.0, 4800, 0.9));
    const double blocker = rig.effect.dc_blocker.s[0];
    rig.set({{kType, 1.0f}});
    rig.exchange();
    EXPECT_EQ(rig.effect.curve, kFold);
    EXPECT_EQ(rig.effect.fold_prev_x[0], 0.0);
    EXPECT_EQ(rig.effect.fold_prev_cos[1], 1.0);
    EXPECT_EQ(rig.effect.dc_blocker.s[0], blocker);  // the blocker keeps running
}

// A Type loaded before the first audio (hooks run after the activation's reset) starts
// seeded at the bias: silence plays as exact silence from the first sample.
TEST(ClipperEffect, TypeBeforeFirstAudioStartsSeeded) {
    for (float asym : {0.0f, 45.0f, -70.0f}) {
        Rig rig({{kType, 1.0f}, {kAsymmetry, asym}});
        EXPECT_TRUE(all_zero(rig.run(std::vector<float>(512, 0.0f)))) << asym;
        rig.set({{kType, 0.0f}});
        rig.effect.reset();
        rig.exchange();
        EXPECT_TRUE(all_zero(rig.run(std::vector<float>(512, 0.0f)))) << asym;
    }
}

// ---- construction and rates ---------------------------------------------------------------

// Defined from construction: before any rate or hook, silence stays exact and audio finite.
TEST(ClipperEffect, ProcessesFromConstruction) {
    test_support::ScriptedHost host;
    Plugin fx{host};
    const Stereo in(512);
    Stereo out(512, 1.0f);
    test_support::process_once(fx, in, out);
    EXPECT_TRUE(all_zero(out.l));
    EXPECT_TRUE(all_zero(out.r));
    EXPECT_DOUBLE_EQ(fx.dc_blocker.c, 1.0 / 4410.0);
    fx.set_sample_rate(44100);
    EXPECT_DOUBLE_EQ(fx.dc_blocker.c, 20.0 / 44100.0);
    fx.set_sample_rate(0);  // a broken rate keeps the corner finite
    EXPECT_DOUBLE_EQ(fx.dc_blocker.c, 20.0 / 44100.0);
}

TEST(ClipperEffect, ThirtyTwoAndSixtyFourBitPathsAgree) {
    Rig a({{kType, 1.0f}, {kGain, 9.0f}, {kAsymmetry, -20.0f}}), b({{kType, 1.0f}, {kGain, 9.0f}, {kAsymmetry, -20.0f}});
    const std::vector<float> in = sine(700.0, 2000, 0.8);
    const std::vector<float> expected = a.run(in);
    Stereo64 in64(in.size()), out64(in.size());
    in64.l.assign(in.begin(), in.end());
    for (std::size_t i = 0; i < in.size(); ++i) in64.r[i] = -in64.l[i];
    test_support::process_once(b.effect, in64, out64);
    const std::vector<double>& ol = out64.l;
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(expected[i], static_cast<float>(ol[i])) << i;
}

}  // namespace
