// Rendered-audio properties of the reverb effect class, driven directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Reverb/blocks.h"
#include "Reverb/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

using namespace test_support;
using Rig = EffectRig<Reverb::Plugin>;

// Uniform noise in [-a, a) from the 32-bit generator.
Stereo noise(std::size_t n, float a = 0.5f, std::uint32_t seed = 12345u) { return lcg24_noise<Stereo>(n, a, seed); }
using P = Reverb::Plugin;

namespace {

// ---- The reverb's own blocks ------------------------------------------------------------------

TEST(ReverbBlocks, QuarticExponentialAtKnownPoints) {
    const Reverb::Vec4 r = Reverb::fast_exp2_quartic(_mm_setr_ps(0.0f, -1.0f, 0.5f, -10.2f));
    EXPECT_EQ(Reverb::lane(r, 0), 1.0f);
    EXPECT_EQ(Reverb::lane(r, 1), 0.5f);
    EXPECT_NEAR(Reverb::lane(r, 2), 1.4142123f, 2e-7f);
    EXPECT_NEAR(Reverb::lane(r, 3), 0.00085014757f, 1e-10f);
}

// With damp 0 and time x fs equal to the line length, one pass loses 60 dB at DC and 120 dB
// at the Nyquist frequency (before the scale sigma).
TEST(ReverbBlocks, DecayShelfGainsAtDcAndNyquist) {
    const float fs = 48000.0f, len = 4800.0f, sigma = 0.5f;
    Reverb::DecayShelf shelf;
    const float a = -9.965784f / (0.1f * fs);
    Reverb::design_decay_shelf(shelf, _mm_set1_ps(len), a, 1.0f, fs, sigma);
    const float a1 = Reverb::lane(shelf.a1, 0), b0 = Reverb::lane(shelf.b0, 0), b1 = Reverb::lane(shelf.b1, 0);
    EXPECT_NEAR((b0 + b1) / (1.0f + a1), sigma * 0.001f, sigma * 0.001f * 1e-3f);
    EXPECT_NEAR((b0 - b1) / (1.0f - a1), sigma * 1e-6f, sigma * 1e-6f * 1e-3f);
}

// Far outside the approximation's range (very long line, very short time, full damping)
// the design still gives finite coefficients and a stable, decaying section.
TEST(ReverbBlocks, DecayShelfStaysFiniteForHugeExponents) {
    const float fs = 48000.0f;
    Reverb::DecayShelf shelf;
    const float a = -9.965784f / (0.1f * fs);
    Reverb::design_decay_shelf(shelf, _mm_setr_ps(960.0f, 29160.0f, 42689.0f, 100000.0f), a, 4.0f, fs, 0.5f);
    for (int q = 0; q < 4; ++q) {
        EXPECT_TRUE(std::isfinite(Reverb::lane(shelf.a1, q)));
        EXPECT_TRUE(std::isfinite(Reverb::lane(shelf.b0, q)));
        EXPECT_TRUE(std::isfinite(Reverb::lane(shelf.b1, q)));
        EXPECT_LE(std::fabs(Reverb::lane(shelf.a1, q)), 1.0f);
        EXPECT_LT(std::fabs(Reverb::lane(shelf.b0, q)) + std::fabs(Reverb::lane(shelf.b1, q)), 1.0f);
    }
}

TEST(ReverbBlocks, TankLfoRadiusAfterRenormalise) {
    Reverb::TankLfo lfo;
    lfo.set_steps(0.663f / 48000.0f * 6.2831855f, 0.84f / 48000.0f * 6.2831855f);
    for (int block = 0; block < 200; ++block) {
        lfo.renormalise();
        const Reverb::Vec4 p = lfo.phasor;
        const float c1 = Reverb::lane(p, 0), s1 = Reverb::lane(p, 1);
        const float c2 = Reverb::lane(p, 2), s2 = Reverb::lane(p, 3);
        ASSERT_NEAR(std::sqrt(c1 * c1 + s1 * s1), 1.0f, 4e-4f);
        ASSERT_NEAR(std::sqrt(c2 * c2 + s2 * s2), 1.0f, 4e-4f);
        for (int i = 0; i < 512; ++i) lfo.step();
    }
}

// ---- Reverberator geometry -------------------------------------------------------------------

TEST(ReverbReverberator1, GeometryAt40Metres) {
    Reverb::Reverberator1 r;
    r.set_sample_rate(48000);
    r.set_size(4, 0.04f);
    EXPECT_NEAR(r.lengths[0], 678.82f, 0.01f);
    EXPECT_NEAR(r.lengths[1], 3097.32f, 0.01f);
    EXPECT_NEAR(r.lengths[14], 7297.83f, 0.01f);
    EXPECT_EQ(r.diffusers[0].buffer.size(), 802u);
    EXPECT_EQ(r.diffusers[1].buffer.size(), 326u);
    EXPECT_EQ(r.diffusers[2].buffer.size(), 486u);
    EXPECT_EQ(r.diffusers[3].buffer.size(), 228u);
    EXPECT_EQ(r.stages[0].ring.size(), 65536u);
}

// The smallest and the largest room at 48 kHz: line k = 0 is the shortest, k = 14 the
// longest, and the diffusers scale with the size.
struct Geometry1Case {
    float size;
    float shortest, longest;
    std::size_t diffusers[4];
};
class ReverbReverberator1Sizes : public ::testing::TestWithParam<Geometry1Case> {};

TEST_P(ReverbReverberator1Sizes, LengthsAndDiffusers) {
    const Geometry1Case& c = GetParam();
    Reverb::Reverberator1 r;
    r.set_sample_rate(48000);
    r.set_size(4, c.size);
    EXPECT_NEAR(r.lengths[0], c.shortest, 0.01f);
    EXPECT_NEAR(r.lengths[14], c.longest, 0.01f);
    EXPECT_EQ(*std::min_element(r.lengths.begin(), r.lengths.end()), r.lengths[0]);
    EXPECT_EQ(*std::max_element(r.lengths.begin(), r.lengths.end()), r.lengths[14]);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.diffusers[j].buffer.size(), c.diffusers[j]) << j;
}

INSTANTIATE_TEST_SUITE_P(SmallestAndLargest, ReverbReverberator1Sizes,
                         ::testing::Values(Geometry1Case{0.01f, 480.0f, 1826.36f, {200, 81, 121, 57}},
                                           Geometry1Case{0.16f, 960.0f, 29160.95f, {3210, 1307, 1944, 913}}));

// At 160 m the longest line (k = 15, group 2 lane 1) is 42689 samples, and every ring still
// holds its longest read.
TEST(ReverbReverberator2, GeometryAt160Metres) {
    Reverb::rev2::Reverberator r;
    r.set_sample_rate(48000);
    r.set_size(4, 0.16f);
    EXPECT_EQ(Reverb::lane(r.groups[2].lengths, 1), 42689.0f);
    const std::size_t group_rings[4] = {65536, 32768, 65536, 32768};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.groups[j].ring.size(), group_rings[j]) << j;
    ASSERT_EQ(r.diffusers.size(), 4u);
    EXPECT_EQ(r.diffusers[3].ring.size(), 32768u);
}

TEST(ReverbReverberator2, GeometryAndOutputGainAt40Metres) {
    Reverb::rev2::Reverberator r;
    r.set_sample_rate(48000);
    r.set_size(4, 0.04f);
    r.set_decay(2.0f, 0.0f);
    const std::uint32_t taps[4][4] = {{3, 339, 626, 1002}, {6, 653, 1207, 1935}, {12, 1261, 2330, 3734},
                                      {23, 2434, 4498, 7206}};
    const std::size_t diffuser_rings[4] = {1024, 2048, 4096, 8192};
    ASSERT_EQ(r.diffusers.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        for (int q = 0; q < 4; ++q) EXPECT_EQ(r.diffusers[j].taps[q], taps[j][q]) << j << "," << q;
        EXPECT_EQ(r.diffusers[j].ring.size(), diffuser_rings[j]);
    }
    const float lengths[4][4] = {{748, 2326, 7232, 1682}, {5230, 1216, 3782, 880}, {2735, 8505, 1978, 6150},
                                 {1430, 4448, 1034, 3216}};
    const std::size_t group_rings[4] = {8192, 8192, 16384, 8192};
    for (int j = 0; j < 4; ++j) {
        for (int q = 0; q < 4; ++q) EXPECT_EQ(Reverb::lane(r.groups[j].lengths, q), lengths[j][q]);
        EXPECT_EQ(r.groups[j].ring.size(), group_rings[j]);
    }
    EXPECT_NEAR(r.output_gain[0], 0.98499f, 1e-5f);
    EXPECT_NEAR(r.output_gain[1], 1.01571f, 1e-5f);
}

// A largest tap that is a power of two gets a ring twice as long, so the tap never reads
// the frame just written.
TEST(ReverbReverberator2, PowerOfTwoTapGetsTheNextRing) {
    Reverb::rev2::Reverberator r;
    r.set_sample_rate(48000);
    r.set_size(1, 0.04086f);  // about 40.86 m
    ASSERT_EQ(r.diffusers[0].taps[3], 1024u);
    EXPECT_EQ(r.diffusers[0].ring.size(), 2048u);
}

// ---- Reverberators alone: first outputs, channel separation -------------------------------

template <typename R>
Stereo run_reverberator(R& r, const Stereo& in) {
    Stereo out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i % 256 == 0) r.begin_block();
        const Reverb::Frame y = r.process(Reverb::Frame{in.l[i], in.r[i]});
        out.l[i] = y.left;
        out.r[i] = y.right;
    }
    return out;
}

template <typename R>
void configure(R& r, std::uint32_t diffusion, float mod) {
    r.set_sample_rate(48000);
    r.set_modulation(mod);
    r.set_size(diffusion, 0.04f);
    r.set_decay(2.0f, 0.0f);
}

TEST(ReverbReverberator1, ImpulseFirstOutputsAndChannelSeparation) {
    Reverb::Reverberator1 r;
    configure(r, 0, 0.0f);
    const Stereo both = run_reverberator(r, impulse(2000));
    EXPECT_EQ(first_nonzero(both.l), 679);
    EXPECT_EQ(first_nonzero(both.r), 874);

    // Left only, with full diffusion and modulation: the right output stays silent.
    Stereo in = noise(48000);
    for (auto& x : in.r) x = 0.0f;
    Reverb::Reverberator1 s;
    configure(s, 4, 1.0f);
    const Stereo l = run_reverberator(s, in);
    EXPECT_GT(energy(l.l, 0, l.size()), 1.0);
    EXPECT_EQ(first_nonzero(l.r), -1);
}

TEST(ReverbReverberator2, LeftImpulseFirstOutputs) {
    Reverb::rev2::Reverberator r;
    configure(r, 0, 0.0f);
    const Stereo out = run_reverberator(r, impulse(3000, 1.0f, 0.0f));
    EXPECT_EQ(first_nonzero(out.l), 748);
    EXPECT_EQ(first_nonzero(out.r), 1216);
}

// A reverberator that starts over after rendering (any size and diffusion before and after,
// also after a reset, which leaves nothing to clear) renders exactly what a new one renders.
struct RestartCase {
    std::uint32_t diffusion_before;
    float size_before;
    bool reset_before;
    std::uint32_t diffusion_after;
    float size_after;
};

class ReverbRestart : public ::testing::TestWithParam<RestartCase> {};

template <typename R>
void expect_restart_renders_as_new(const RestartCase& c) {
    const Stereo in = noise(12000, 1.0f, 777u);
    auto configure_after = [&](R& r) {
        r.set_modulation(0.7f);
        r.set_size(c.diffusion_after, c.size_after);
        r.set_decay(3.0f, 0.3f);
    };
    R used;
    used.set_sample_rate(48000);
    used.reserve(0.16f);
    used.set_modulation(0.2f);
    used.set_size(c.diffusion_before, c.size_before);
    used.set_decay(1.0f, 0.5f);
    run_reverberator(used, in);
    if (c.reset_before) used.reset();
    used.restart();
    configure_after(used);

    R fresh;
    fresh.set_sample_rate(48000);
    configure_after(fresh);

    const Stereo a = run_reverberator(used, in);
    const Stereo b = run_reverberator(fresh, in);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(a.l[n], b.l[n]) << n;
        ASSERT_EQ(a.r[n], b.r[n]) << n;
    }
}

TEST_P(ReverbRestart, TypeIRendersAsNew) { expect_restart_renders_as_new<Reverb::Reverberator1>(GetParam()); }
TEST_P(ReverbRestart, TypeIIRendersAsNew) { expect_restart_renders_as_new<Reverb::rev2::Reverberator>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SizesAndDiffusion, ReverbRestart,
                         ::testing::Values(RestartCase{4, 0.16f, false, 4, 0.04f}, RestartCase{1, 0.01f, false, 4, 0.16f},
                                           RestartCase{4, 0.04f, false, 2, 0.02f}, RestartCase{3, 0.08f, true, 4, 0.04f},
                                           RestartCase{0, 0.04f, false, 0, 0.04f}));

// ---- The plug-in chain -----------------------------------------------------------------------

TEST(ReverbEffect, NewInstanceRendersWithDefaults) {
    Rig rig(48000);
    rig.silence(64);
    EXPECT_NE(dynamic_cast<Reverb::Reverberator1*>(&*rig.effect.reverberator), nullptr);
    EXPECT_FLOAT_EQ(rig.effect.dry_gain, 0.91f);
    EXPECT_FLOAT_EQ(rig.effect.wet_gain, 0.51f);
    EXPECT_NEAR(rig.effect.input_gain, 0.56569f, 1e-5f);
    EXPECT_EQ(rig.effect.pre_delay.frames.size(), 1u);
    EXPECT_TRUE(rig.effect.reverberator_ready);
}

// Impulse on both inputs, "Diffusion" 0, "Mod" 0, 40 m at 48 kHz, "Mix" 100 %: the first
// non-zero output of each side sits where the shortest line to it ends.
class FirstOutput : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(FirstOutput, OfImpulse) {
    const auto [type, left, right] = GetParam();
    Rig rig(48000);
    rig.set(P::kType, float(type));
    rig.set(P::kDiffusion, 0.0f);
    rig.set(P::kMix, 100.0f);
    const Stereo out = rig.render(impulse(4000));
    EXPECT_EQ(first_nonzero(out.l), left);
    EXPECT_EQ(first_nonzero(out.r), right);
}

INSTANTIATE_TEST_SUITE_P(Types, FirstOutput,
                         ::testing::Values(std::make_tuple(0, 679, 874), std::make_tuple(1, 748, 880)));

class PreDelay : public ::testing::TestWithParam<std::tuple<int, int, float, int>> {};

TEST_P(PreDelay, ShiftsTheWetSignalExactly) {
    const int rate = std::get<0>(GetParam());
    const int type = std::get<1>(GetParam());
    const float ms = std::get<2>(GetParam());
    const int samples = std::get<3>(GetParam());
    auto render = [&](float pre) {
        Rig rig(rate);
        rig.set(P::kType, float(type));
        rig.set(P::kMix, 100.0f);
        rig.set(P::kPreDelay, pre);
        return rig.render(noise(12000));
    };
    const Stereo plain = render(0.0f);
    const Stereo delayed = render(ms);
    for (int i = 0; i < samples; ++i) ASSERT_EQ(delayed.l[i], 0.0f) << i;
    for (std::size_t i = 0; i + samples < plain.size(); ++i) {
        ASSERT_EQ(delayed.l[i + samples], plain.l[i]) << i;
        ASSERT_EQ(delayed.r[i + samples], plain.r[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PreDelay,
                         ::testing::Values(std::make_tuple(48000, 0, 10.0f, 480), std::make_tuple(48000, 1, 10.0f, 480),
                                           std::make_tuple(44100, 0, 100.0f, 4410)));

class MixZero : public ::testing::TestWithParam<int> {};

TEST_P(MixZero, PassesTheInputBitExact) {
    Rig rig(48000);
    rig.set(P::kType, float(GetParam()));
    rig.set(P::kMix, 0.0f);
    const Stereo in = noise(6000, 0.9f);
    const Stereo out = rig.render(in);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out.l[i], in.l[i]) << i;
        ASSERT_EQ(out.r[i], in.r[i]) << i;
    }

    // The 64-bit form gives the input rounded to single precision.
    std::vector<double> l(512), r(512), ol(512), or_(512);
    for (int i = 0; i < 512; ++i) {
        l[i] = 0.3 + 1e-12 * i;
        r[i] = -0.1 * std::sin(0.01 * i);
    }
    rig.block(l.data(), r.data(), ol.data(), or_.data(), 512);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(ol[i], double(float(l[i])));
        ASSERT_EQ(or_[i], double(float(r[i])));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, MixZero, ::testing::Values(0, 1));

// With "Damp" 0 the low frequencies fall by 60 dB in "Time". Measured on the reverberated
// signal through a 200 Hz high cut, from the backward-integrated energy between -5 and -35 dB.
class DecayTime : public ::testing::TestWithParam<std::tuple<int, float>> {};

TEST_P(DecayTime, FollowsTime) {
    const auto [type, seconds] = GetParam();
    const int rate = 48000;
    Rig rig(rate);
    rig.set(P::kType, float(type));
    rig.set(P::kTime, seconds * 1000.0f);
    rig.set(P::kMix, 100.0f);
    rig.set(P::kHighCut, 200.0f);
    const auto n = static_cast<std::size_t>((seconds * 1.2f + 0.3f) * rate);
    const Stereo out = rig.render(impulse(n), 512);
    std::vector<double> edc(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;)
        edc[i] = edc[i + 1] + double(out.l[i]) * out.l[i] + double(out.r[i]) * out.r[i];
    ASSERT_GT(edc[0], 0.0);
    auto crossing = [&](double db) {
        const double level = edc[0] * std::pow(10.0, db / 10.0);
        std::size_t i = 0;
        while (i < n && edc[i] > level) ++i;
        return double(i) / rate;
    };
    const double t60 = 2.0 * (crossing(-35.0) - crossing(-5.0));
    EXPECT_NEAR(t60, seconds, 0.15 * seconds) << "measured " << t60 << " s";
}

INSTANTIATE_TEST_SUITE_P(TypesAndTimes, DecayTime,
                         ::testing::Values(std::make_tuple(0, 0.5f), std::make_tuple(0, 2.0f),
                                           std::make_tuple(1, 0.5f), std::make_tuple(1, 2.0f)));

// A Type record always builds a new reverberator, even for the same type: the tail stops.
// "Size" and "Diffusion" changes keep the loop's content: the tail goes on.
struct TailCase {
    int type;
    std::uint32_t id;
    float value;
    bool drops;
};

class TailAfterChange : public ::testing::TestWithParam<TailCase> {};

TEST_P(TailAfterChange, DropsOrKeepsTheTail) {
    const TailCase c = GetParam();
    auto tail_after = [&](bool apply) {
        Rig rig(48000);
        rig.set(P::kType, float(c.type));
        rig.set(P::kMix, 100.0f);
        rig.render(noise(9600));
        if (apply) rig.set(c.id, c.value);
        const Stereo out = rig.silence(9600);
        return energy(out.l, 2400, 9600) + energy(out.r, 2400, 9600);
    };
    const double kept = tail_after(false);
    const double changed = tail_after(true);
    ASSERT_GT(kept, 1.0);
    if (c.drops) {
        EXPECT_LT(changed, kept * 1e-4);
    } else {
        EXPECT_GT(changed, kept * 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, TailAfterChange,
                         ::testing::Values(TailCase{0, P::kType, 1.0f, true}, TailCase{1, P::kType, 0.0f, true},
                                           TailCase{0, P::kType, 0.0f, true}, TailCase{1, P::kType, 1.0f, true},
                                           TailCase{0, P::kDiffusion, 2.0f, false},
                                           TailCase{1, P::kDiffusion, 2.0f, false}, TailCase{0, P::kSize, 60.0f, false},
                                           TailCase{1, P::kSize, 60.0f, false}));

// Programs numbered 0 come from older versions; their Mix record is converted to the
// current law, programs numbered 1 load as they are.
class OldMix : public ::testing::TestWithParam<std::tuple<std::uint32_t, float, float>> {};

TEST_P(OldMix, LoadsConverted) {
    const auto [number, stored, expected] = GetParam();
    Rig rig(48000);
    rig.effect.take_pending();  // the initial program's marks
    hux::Program p;
    p.number = number;
    p.values[P::kMix] = stored;
    rig.effect.load_program(p);
    EXPECT_NEAR(rig.effect.mix.value, expected, 2e-4f);
    EXPECT_EQ(rig.effect.pending.count(P::kMix), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, OldMix,
    ::testing::Values(std::make_tuple(0u, 30.0f, 18.25418f), std::make_tuple(1u, 30.0f, 30.0f),
                      std::make_tuple(0u, 10.0f, 6.037124f), std::make_tuple(0u, 50.0f, 32.68976f),
                      std::make_tuple(0u, 90.0f, 83.38177f), std::make_tuple(0u, 0.0f, 0.0f),
                      std::make_tuple(0u, 100.0f, 100.0f), std::make_tuple(0u, 250.0f, 100.0f),
                      std::make_tuple(0u, -5.0f, 0.0f)));

TEST(OldMix, NearFullStaysValidAndMonotonic) {
    float previous = 0.0f;
    for (float x : {0.99f, 0.999f, 0.9999f, 0.99999f, 0.99999994f, 1.0f}) {
        const float y = P::convert_old_mix(x);
        ASSERT_TRUE(std::isfinite(y)) << x;
        ASSERT_GE(y, previous) << x;
        ASSERT_LE(y, 1.0f) << x;
        previous = y;
    }
}

// A program without a Mix record converts nothing, whatever its number.
TEST(OldMix, ProgramWithoutMixRecordLeavesMixAlone) {
    Rig rig(48000);
    rig.set(P::kMix, 42.0f);
    rig.exchange();
    hux::Program empty;
    empty.number = 0;
    rig.effect.load_program(empty);
    EXPECT_EQ(rig.effect.mix.value, 42.0f);
    EXPECT_TRUE(rig.effect.pending.empty());

    hux::Program other;
    other.number = 0;
    other.values[P::kTime] = 1000.0f;
    rig.effect.load_program(other);
    EXPECT_EQ(rig.effect.mix.value, 42.0f);
    EXPECT_EQ(rig.effect.pending.count(P::kMix), 0u);
}

// Every corner of Size x Time x Damp x Type renders finite output at a sane level: a 100 ms
// noise burst, then two seconds of tail that must not grow (long Time) or must have died
// away (short Time; the diffusers smear the input by up to about 1.2 s at 160 m).
class Corner : public ::testing::TestWithParam<std::tuple<float, float, float, int>> {};

TEST_P(Corner, StaysFiniteAndSane) {
    const auto [size, time, damp, type] = GetParam();
    const int rate = 48000;
    Rig rig(rate);
    rig.set(P::kType, float(type));
    rig.set(P::kSize, size);
    rig.set(P::kTime, time);
    rig.set(P::kDamp, damp);
    rig.set(P::kMix, 100.0f);
    Stereo in = noise(2 * rate, 0.5f);
    for (std::size_t i = rate / 10; i < in.size(); ++i) in.l[i] = in.r[i] = 0.0f;
    const Stereo out = rig.render(in, 1024);
    ASSERT_TRUE(all_finite(out));
    EXPECT_LT(std::max(peak(out.l), peak(out.r)), 2.0f);

    std::vector<double> windows;  // energy per 0.4 s
    for (int w = 0; w < 5; ++w)
        windows.push_back(energy(out.l, w * rate * 2 / 5, (w + 1) * rate * 2 / 5) +
                          energy(out.r, w * rate * 2 / 5, (w + 1) * rate * 2 / 5));
    const double loudest = *std::max_element(windows.begin(), windows.end() - 1);
    EXPECT_GT(loudest, 0.01);
    if (time <= 100.0f) {
        EXPECT_LT(windows.back(), loudest * 1e-6);
    } else {
        EXPECT_LT(windows.back(), loudest);
    }
    if (type == 1) {
        auto* r = dynamic_cast<Reverb::rev2::Reverberator*>(&*rig.effect.reverberator);
        ASSERT_NE(r, nullptr);
        for (float g : r->output_gain) {
            EXPECT_GT(g, 0.1f);
            EXPECT_LT(g, 10.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SizeTimeDampType, Corner,
                         ::testing::Combine(::testing::Values(10.0f, 160.0f), ::testing::Values(100.0f, 40000.0f),
                                            ::testing::Values(0.0f, 100.0f), ::testing::Values(0, 1)));

// A new instance is usable before any rate or hook: every ring is sized for 44100 Hz.
TEST(ReverbEffect, ProcessBeforeAnyHookIsSafe) {
    ScriptedHost host;
    Reverb::Plugin fx(host);
    Stereo in = noise(1024);
    Stereo out(1024);
    process_once(fx, in, out);
    EXPECT_TRUE(all_finite(out));
    // The first exchange builds the Type I reverberator, still at 44100 Hz.
    fx.load_program(hux::current_program(fx, 1));
    fx.take_pending();
    hux::apply_changed(fx);
    process_once(fx, in, out);
    EXPECT_TRUE(all_finite(out));
    EXPECT_EQ(fx.sample_rate, 44100u);
}

// "Pre Delay" changes reuse the room reserved for 100 ms at the current rate.
TEST(ReverbEffect, PreDelayChangesDoNotReallocate) {
    for (std::int32_t rate : {44100, 96000}) {
        Rig rig(rate);
        rig.silence(16);
        const auto* before = rig.effect.pre_delay.frames.data();
        rig.set(P::kPreDelay, 100.0f);
        rig.silence(16);
        EXPECT_EQ(rig.effect.pre_delay.frames.data(), before) << rate;
        EXPECT_EQ(rig.effect.pre_delay.frames.size(), std::size_t(rate / 10 + 1));
    }
}

TEST(ReverbEffect, ModulationDepthFollowsTheRate) {
    for (int type : {0, 1}) {
        Rig rig(48000);
        rig.set(P::kType, float(type));
        rig.set(P::kMod, 50.0f);
        rig.silence(16);
        rig.effect.set_sample_rate(96000);
        rig.effect.reset();
        float depth = 0.0f;
        if (auto* r1 = dynamic_cast<Reverb::Reverberator1*>(&*rig.effect.reverberator)) depth = r1->depth;
        if (auto* r2 = dynamic_cast<Reverb::rev2::Reverberator*>(&*rig.effect.reverberator)) depth = r2->depth;
        EXPECT_NEAR(depth, 48.0f, 1e-4f) << type;
    }
}

}  // namespace
