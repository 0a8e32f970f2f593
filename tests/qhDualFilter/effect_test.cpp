// Rendered-audio properties of the dual filter, driven directly through its hooks.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ModFilter/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using namespace ModFilter;
using Rig = EffectRig<Plugin>;

constexpr std::int32_t kRate = 48000;

// Blocks of 100 do not divide 4096, so the last block has 96 frames; with defaults every sample
// must match the input within 1e-6.
TEST(DualFilterAudio, DefaultsPassTheInputThrough) {
    Rig rig(kRate);
    const Stereo in = noise(4096);
    const Stereo out = rig.render(in, 100);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_NEAR(out.l[n], in.l[n], 1e-6) << n;
        ASSERT_NEAR(out.r[n], in.r[n], 1e-6) << n;
    }
}

// Both rigs get the same settings; the 32-bit rig renders one 512-frame block so that each side
// processes exactly one block.
TEST(DualFilterAudio, Process64MatchesProcess32) {
    Rig rig32(kRate), rig64(kRate);
    for (Rig* r : {&rig32, &rig64}) {
        r->set(kFilterType1, kLP4);
        r->set(kFilterCutoff, 800.0f);
        r->set(kFilterQ, 60.0f);
    }
    const Stereo in = noise(512, 0.5);
    const Stereo out = rig32.render(in, 512);
    // The float noise is widened to double so both paths see identical sample values; only the
    // left channel is compared.
    std::vector<double> l(in.l.begin(), in.l.end()), r(in.r.begin(), in.r.end());
    std::vector<double> ol(512), orr(512);
    rig64.block(l.data(), r.data(), ol.data(), orr.data(), 512);
    for (std::size_t n = 0; n < 512; ++n) ASSERT_NEAR(ol[n], out.l[n], 1e-6) << n;
}

// With Mix 0 the filter settings must have no effect; only the Output gain remains.
TEST(DualFilterAudio, MixZeroGivesOnlyTheDryPath) {
    Rig rig(kRate);
    rig.set(kFilterType1, kLP2);
    rig.set(kFilterType2, kCombPlus);
    rig.set(kFilterCutoff, 300.0f);
    rig.set(kMix, 0.0f);
    rig.set(kOutput, 6.0f);
    const Stereo in = noise(2048);
    const Stereo out = rig.render(in);
    // 0.16609640419483185 is log2(10)/20, so this is 6 dB as a factor, about 1.995, computed in
    // float through exp2f.
    const double g = exp2f(6.0f * 0.16609640419483185f);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_NEAR(out.l[n], in.l[n] * g, 1e-5) << n;
}

// Both slots of one type, no offset, balance 50 %, from a reset: the wet path cancels.
class DiffOfEqualSlots : public ::testing::TestWithParam<int> {};

// The peak must be exactly zero, not just small, even with Filter Mod at 2 octaves moving both
// slots.
TEST_P(DiffOfEqualSlots, Cancels) {
    Rig rig(kRate);
    rig.set(kFilterType1, static_cast<float>(GetParam()));
    rig.set(kFilterType2, static_cast<float>(GetParam()));
    rig.set(kFilterRouting, kDiff);
    rig.set(kFilterBalance, 50.0f);
    rig.set(kFilterCutoff, 700.0f);
    rig.set(kFilterQ, 70.0f);
    rig.set(kFilterMod, 2.0f);
    const Stereo out = rig.render(noise(4096));
    EXPECT_EQ(peak(out.l), 0.0f);
    EXPECT_EQ(peak(out.r), 0.0f);
}

// Range(0, 12) runs types 0 to 11.
INSTANTIATE_TEST_SUITE_P(AllTypes, DiffOfEqualSlots, ::testing::Range(0, 12));

// Rig b leaves Filter Type 2 at its default; output that matches sample for sample shows that the
// type of filter 2 does not reach the output at balance 0 in serial routing.
TEST(DualFilterAudio, SerialBalanceZeroHearsOnlyFilterOne) {
    Rig a(kRate), b(kRate);
    a.set(kFilterType1, kHP2);
    a.set(kFilterType2, kLP4);
    a.set(kFilterBalance, 0.0f);
    a.set(kFilterCutoff, 2000.0f);
    b.set(kFilterType1, kHP2);
    b.set(kFilterBalance, 0.0f);
    b.set(kFilterCutoff, 2000.0f);
    const Stereo in = noise(2048);
    const Stereo oa = a.render(in), ob = b.render(in);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(oa.l[n], ob.l[n]) << n;
}

// The shape of each type at 1 kHz, measured on sines through filter 2 alone.
struct ShapeCase {
    const char* name;
    std::uint32_t type;
    float q;            // percent
    double freq_ratio;  // test frequency / cutoff; 0 is DC
    // Inclusive bounds on the measured gain.
    double min_gain;
    double max_gain;
};

class FilterShape : public ::testing::TestWithParam<ShapeCase> {};

// Only filter 2 gets a type, so filter 1 stays at its default.
TEST_P(FilterShape, GainAtFrequency) {
    const ShapeCase& c = GetParam();
    constexpr double fc = 1000.0;
    Rig rig(kRate);
    rig.set(kFilterType2, static_cast<float>(c.type));
    rig.set(kFilterCutoff, static_cast<float>(fc));
    rig.set(kFilterQ, c.q);
    const double f = c.freq_ratio * fc;
    // One second of signal; only the second half is measured, so the filter's start-up transient
    // is left out.
    const std::size_t frames = kRate, start = kRate / 2;
    // A small level: the four-pole types scale their input by a saturation factor, about
    // 0.96 for small signals.
    const Stereo in = f == 0.0 ? constant(0.05f, frames) : sine(f, kRate, frames, 0.05);
    const Stereo out = rig.render(in);
    double gain;
    if (f == 0.0) {
        double sum = 0.0;
        for (std::size_t n = start; n < frames; ++n) sum += out.l[n];
        // At DC the gain is the mean of the measured half divided by the input level, taken as an
        // absolute value so an inverted output still counts.
        gain = std::fabs(sum / static_cast<double>(frames - start) / 0.05);
    } else {
        // The measured half is 24000 samples, 0.5 s, so every tone in kShapes, from 100 Hz to 10
        // kHz and always a multiple of 2 Hz, spans whole cycles in it.
        gain = amplitude_at(out.l, f, kRate, start) / 0.05;
    }
    EXPECT_GE(gain, c.min_gain) << c.name << " at " << f << " Hz";
    EXPECT_LE(gain, c.max_gain) << c.name << " at " << f << " Hz";
}

// The bounds give the expected shapes: 2-pole types near 0.5 at the cutoff, 4-pole types near
// 0.25, and the all-pass types flat at 1.
const ShapeCase kShapes[] = {
    {"LP2", kLP2, 0, 0.0, 0.999, 1.001},
    {"LP2", kLP2, 0, 1.0, 0.45, 0.55},
    {"LP2", kLP2, 0, 10.0, 0.0, 0.012},
    {"LP4", kLP4, 0, 0.0, 0.95, 0.97},
    {"LP4", kLP4, 0, 1.0, 0.2, 0.3},
    {"LP4", kLP4, 0, 10.0, 0.0, 0.0002},
    {"HP2", kHP2, 0, 0.0, 0.0, 0.001},
    {"HP2", kHP2, 0, 0.1, 0.0, 0.012},
    {"HP2", kHP2, 0, 1.0, 0.45, 0.55},
    {"HP2", kHP2, 0, 10.0, 0.98, 1.01},
    {"HP4", kHP4, 0, 0.0, 0.0, 0.001},
    {"HP4", kHP4, 0, 0.1, 0.0, 0.0002},
    {"HP4", kHP4, 0, 1.0, 0.2, 0.3},
    {"HP4", kHP4, 0, 10.0, 0.93, 0.97},
    {"BP2", kBP2, 0, 0.0, 0.0, 0.001},
    {"BP2", kBP2, 0, 0.1, 0.0, 0.11},
    {"BP2", kBP2, 0, 1.0, 0.45, 0.55},
    {"BP2", kBP2, 0, 10.0, 0.0, 0.11},
    {"BP4", kBP4, 0, 0.1, 0.0, 0.011},
    {"BP4", kBP4, 0, 1.0, 0.2, 0.3},
    {"BP4", kBP4, 0, 10.0, 0.0, 0.011},
    {"Notch2", kNotch2, 0, 0.0, 0.99, 1.01},
    {"Notch2", kNotch2, 0, 0.1, 0.9, 1.01},
    {"Notch2", kNotch2, 0, 1.0, 0.0, 0.01},
    {"Notch2", kNotch2, 0, 10.0, 0.9, 1.01},
    {"AP4+", kAP4Plus, 0, 0.1, 0.99, 1.01},
    {"AP4+", kAP4Plus, 0, 1.0, 0.99, 1.01},
    {"AP4+", kAP4Plus, 0, 10.0, 0.99, 1.01},
    {"AP4-", kAP4Minus, 0, 0.1, 0.99, 1.01},
    {"AP4-", kAP4Minus, 0, 1.0, 0.99, 1.01},
    {"AP4-", kAP4Minus, 0, 10.0, 0.99, 1.01},
    // Comb at Q 50 %: feedback k = 0.99 sqrt(0.5); peaks (1 + k)/(1 - k) = 5.67, dips 1.
    {"Comb+", kCombPlus, 50, 1.0, 5.3, 5.7},
    {"Comb+", kCombPlus, 50, 2.0, 5.3, 5.7},
    {"Comb+", kCombPlus, 50, 3.0, 5.2, 5.7},
    {"Comb+", kCombPlus, 50, 1.5, 0.95, 1.1},
    {"Comb-", kCombMinus, 50, 0.5, 5.3, 5.7},
    {"Comb-", kCombMinus, 50, 1.5, 5.3, 5.7},
    {"Comb-", kCombMinus, 50, 1.0, 0.95, 1.1},
    {"Comb-", kCombMinus, 50, 2.0, 0.95, 1.1},
    // Q 0: a pure delay of one period, gain 1 everywhere.
    {"Comb+", kCombPlus, 0, 1.3, 0.99, 1.01},
};

INSTANTIATE_TEST_SUITE_P(Table, FilterShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // '+' becomes 'P' and '-' becomes 'M'; the index keeps repeated names
                             // unique, so the first AP4+ row, index 25, becomes AP4P_25.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '+') ch = 'P';
                                 else if (ch == '-') ch = 'M';
                             return n + "_" + std::to_string(info.index);
                         });

// Resonance at 100 %, loud noise, cutoffs from the floor to beyond fs/2 (through Offset).
class FullResonance : public ::testing::TestWithParam<int> {};

TEST_P(FullResonance, StaysBounded) {
    // Nine combinations of cutoff and offset per type, each in a fresh rig so no state carries
    // over; an Offset of +36 semitones pushes 22000 Hz past half the rate.
    for (const float cutoff : {10.0f, 1000.0f, 22000.0f}) {
        for (const float offset : {-36.0f, 0.0f, 36.0f}) {
            Rig rig(kRate);
            rig.set(kFilterType1, static_cast<float>(GetParam()));
            rig.set(kFilterType2, static_cast<float>(GetParam()));
            rig.set(kFilterRouting, kParallel);
            rig.set(kFilterBalance, 50.0f);
            rig.set(kFilterQ, 100.0f);
            rig.set(kFilterCutoff, cutoff);
            rig.set(kFilterOffset, offset);
            rig.set(kFilterMod, 8.0f);
            rig.set(kLfoRate, 20.0f);
            // 0.1 s of full-scale noise, 4800 frames.
            const Stereo out = rig.render(noise(kRate / 10, 1.0));
            ASSERT_TRUE(all_finite(out)) << cutoff << " Hz, offset " << offset;
            EXPECT_LT(peak(out.l), 1000.0f) << cutoff << " Hz, offset " << offset;
        }
    }
}

// Starts at 1, so type 0 is left out.
INSTANTIATE_TEST_SUITE_P(AllTypes, FullResonance, ::testing::Range(1, 12));

TEST(DualFilterRate, OversamplesStrictlyBelow88000) {
    Rig below(87999), at(88000);
    // Below 88000 Hz the internal rate is twice the host rate, so 87999 gives 175998; at 88000 the
    // rate stays 88000.
    EXPECT_TRUE(below.effect.oversample);
    EXPECT_EQ(below.effect.internal_rate, 175998.0);
    EXPECT_FALSE(at.effect.oversample);
    EXPECT_EQ(at.effect.internal_rate, 88000.0);
}

TEST(DualFilterRate, FloorAndRingsAt44100) {
    Rig rig(44100);
    // At 44100 the rate is doubled to 88200, and the floor is pi, as a float, over 0.1 × 88200 − 2
    // = 8818.
    EXPECT_DOUBLE_EQ(rig.effect.cutoff_floor, 3.1415927410125732 / 8818.0);
    EXPECT_EQ(rig.effect.filter1.comb.mask + 1, 16384u);
    EXPECT_EQ(rig.effect.filter2.comb.mask + 1, 16384u);
    // The floor as a cutoff: g fs_int / pi, about 10 Hz.
    EXPECT_NEAR(rig.effect.cutoff_floor * rig.effect.internal_rate / 3.1415927410125732, 10.0023, 1e-4);
}

// Oversampled or not, the rings hold the longest comb delay the floor allows (0.1 fs_int - 1
// frames) and are 16384 frames long at all four common rates.
class DualFilterRings : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(DualFilterRings, HoldTheLongestCombDelay) {
    Rig rig(GetParam());
    // pi / g turns the floor coefficient back into a delay in samples; at 48000 the internal rate
    // is 96000, which gives 9598.
    const double longest = 3.1415927410125732 / rig.effect.cutoff_floor;  // pi / g, in samples
    EXPECT_NEAR(longest, rig.effect.internal_rate * 0.1 - 2.0, 1e-6);
    EXPECT_EQ(rig.effect.filter1.comb.mask + 1, 16384u);
    EXPECT_EQ(rig.effect.filter2.comb.mask + 1, 16384u);
    // The longest delay plus one frame must fit in the 16384-frame ring.
    EXPECT_LE(longest + 1.0, 16384.0);
}

INSTANTIATE_TEST_SUITE_P(CommonRates, DualFilterRings, ::testing::Values(44100, 48000, 88200, 96000));

// Impulse through Comb+ at Q 0: one cutoff period of delay, so the output peaks near fs/fc.
std::size_t comb_peak(ModFilter::Plugin& fx, std::size_t frames) {
    // Let the cutoff glide settle first, on silence.
    Stereo settled(frames), out(frames);
    // The first call runs on silence so the cutoff glide settles; the second call feeds the
    // impulse, and the peak is taken from its output.
    process_once(fx, Stereo(frames), settled);
    process_once(fx, impulse(frames), out);
    return static_cast<std::size_t>(std::max_element(out.l.begin(), out.l.end()) - out.l.begin());
}

TEST(DualFilterLifecycle, ValidBeforeTheFirstSampleRateAndHooks) {
    ScriptedHost host;
    ModFilter::Plugin fx(host);
    const Stereo in = noise(256);
    Stereo out(256);
    // No set_sample_rate, reset or hook has run, and the input must still pass through.
    process_once(fx, in, out);
    for (std::size_t n = 0; n < 256; ++n) ASSERT_NEAR(out.l[n], in.l[n], 1e-6) << n;
}

TEST(DualFilterLifecycle, CombRingsAreSizedAtConstruction) {
    ScriptedHost host;
    ModFilter::Plugin fx(host);
    EXPECT_EQ(fx.filter1.comb.mask + 1, 16384u);
    EXPECT_EQ(fx.filter2.comb.mask + 1, 16384u);
    // A comb at 100 Hz before any set_sample_rate delays by one period at 44100 Hz.
    fx.filter_type2.value = kCombPlus;
    fx.on_parameter_change(kFilterType2);
    fx.filter_cutoff.value = fx.filter_cutoff.from_plain(100.0f);
    fx.on_parameter_change(kFilterCutoff);
    const std::size_t at = comb_peak(fx, 2048);
    // 441 = 44100 / 100, so before any set_sample_rate the comb works as if the rate were 44100
    // Hz.
    EXPECT_NEAR(static_cast<double>(at), 441.0, 3.0);
}

TEST(DualFilterLifecycle, CombDelayFollowsTheRate) {
    Rig rig(96000);
    rig.set(kFilterType2, kCombPlus);
    rig.set(kFilterCutoff, 100.0f);
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);  // run the hooks
    // 960 = 96000 / 100: the comb delay follows the new rate.
    EXPECT_NEAR(static_cast<double>(comb_peak(rig.effect, 4096)), 960.0, 5.0);
}

TEST(DualFilterLifecycle, ZeroFrameBlockKeepsTheGlideAndTheProcessorMode) {
    Rig rig(kRate);
    rig.set(kFilterCutoff, 500.0f);
    rig.render(noise(64));
    const Pair before = rig.effect.filter1.cutoff_now;
    // MXCSR holds the SSE rounding and denormal modes; a zero-frame block must leave it as it was.
    const unsigned mxcsr = _mm_getcsr();
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(_mm_getcsr(), mxcsr);
    EXPECT_EQ(rig.effect.filter1.cutoff_now[0], before[0]);
    // No glide is left pending: the step is zero in both filters.
    EXPECT_EQ(rig.effect.filter1.cutoff_step[0], 0.0);
    EXPECT_EQ(rig.effect.filter2.cutoff_step[1], 0.0);
}

TEST(DualFilterAudio, GlideReachesTheTargetOnTheLastSampleOfTheBlock) {
    Rig rig(kRate);
    // After one 100-frame block following the change, the glide must end on the target within
    // 1e-12 in both filters.
    rig.set(kFilterCutoff, 1234.0f);
    rig.render(noise(100), 100);
    EXPECT_NEAR(rig.effect.filter1.cutoff_now[0], rig.effect.filter1.cutoff_target[0], 1e-12);
    EXPECT_NEAR(rig.effect.filter2.cutoff_now[1], rig.effect.filter2.cutoff_target[1], 1e-12);
}

}  // namespace
