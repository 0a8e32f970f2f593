// The LFO as heard: with both filters off, "Amp Mod" at 100 % and a DC input of 1, each
// output sample is 1 - 0.9999 m, m the LFO value (LFO Stereo off: r = 0.5 in both lanes).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "ModFilter/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using namespace ModFilter;
using Rig = EffectRig<Plugin>;

constexpr std::int32_t kRate = 48000;
constexpr float kQuarter = 4.0f;  // "LFO Sync" item "1/4"

// LFO values of `frames` samples rendered in one block.
std::vector<double> lfo_values(Rig& rig, std::size_t frames) {
    const Stereo out = rig.render(constant(1.0f, frames), static_cast<std::uint32_t>(frames));
    std::vector<double> m(frames);
    for (std::size_t n = 0; n < frames; ++n) m[n] = (1.0 - out.l[n]) / 0.9999;
    return m;
}

void tremolo(Rig& rig) { rig.set(kAmpMod, 100.0f); }

struct SyncCase {
    int index;
    const char* text;
    double cycles_per_beat;
};

class SyncTable : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTable, CyclesPerBeatAndText) {
    const SyncCase& c = GetParam();
    EXPECT_DOUBLE_EQ(sync_cycles_per_beat(c.index), c.cycles_per_beat) << c.text;
    ScriptedHost host;
    Plugin fx(host);
    EXPECT_EQ(fx.lfo_sync.value_text(static_cast<float>(c.index)), c.text);
}

const SyncCase kSync[] = {
    {1, "1/32", 8},          {2, "1/16", 4},          {3, "1/8", 2},           {4, "1/4", 1},
    {5, "1/2", 0.5},         {6, "1/1", 0.25},        {7, "2/1", 0.125},       {8, "4/1", 0.0625},
    {9, "8/1", 0.03125},     {10, "1/32T", 12},       {11, "1/16T", 6},        {12, "1/8T", 3},
    {13, "1/4T", 1.5},       {14, "1/2T", 0.75},      {15, "1/1T", 0.375},     {16, "2/1T", 0.1875},
    {17, "4/1T", 0.09375},   {18, "8/1T", 0.046875},  {19, "1/32.", 16.0 / 3}, {20, "1/16.", 8.0 / 3},
    {21, "1/8.", 4.0 / 3},   {22, "1/4.", 2.0 / 3},   {23, "1/2.", 1.0 / 3},   {24, "1/1.", 1.0 / 6},
    {25, "2/1.", 1.0 / 12},  {26, "4/1.", 1.0 / 24},  {27, "8/1.", 1.0 / 48},
};

INSTANTIATE_TEST_SUITE_P(All, SyncTable, ::testing::ValuesIn(kSync));

// "1/4" at 120 BPM and 48 kHz: 1/24000 cycle per sample, so the triangle climbs 1/12000.
TEST(DualFilterLfo, SyncedIncrementFromHostTempo) {
    Rig rig(kRate);
    tremolo(rig);
    rig.set(kLfoSync, kQuarter);
    rig.host.info.has_tempo = true;
    rig.host.info.tempo = 120.0f;
    const auto m = lfo_values(rig, 2000);
    EXPECT_DOUBLE_EQ(rig.effect.lfo.increment[0], 1.0 / 24000.0);
    for (std::size_t n = 1; n < m.size(); ++n) ASSERT_NEAR(m[n] - m[n - 1], 1.0 / 12000.0, 2e-6) << n;
}

// Without any host tempo a synced LFO runs as at 120 BPM (not at b cycles per sample,
// which would freeze the triangle).
TEST(DualFilterLfo, SyncedWithoutHostTempoRunsAt120Bpm) {
    Rig rig(kRate);
    tremolo(rig);
    rig.set(kLfoSync, kQuarter);
    const auto m = lfo_values(rig, 2000);
    EXPECT_DOUBLE_EQ(rig.effect.lfo.increment[0], 1.0 / 24000.0);
    for (std::size_t n = 1; n < m.size(); ++n) ASSERT_NEAR(m[n] - m[n - 1], 1.0 / 12000.0, 2e-6) << n;
}

// The sine follows the same rate: a 2 Hz sine at 120 BPM with "1/4", also without tempo.
TEST(DualFilterLfo, SyncedSineWithoutHostTempoRunsAt120Bpm) {
    Rig rig(kRate);
    tremolo(rig);
    rig.set(kLfoWave, kSine);
    rig.set(kLfoSync, kQuarter);
    const auto m = lfo_values(rig, kRate);  // one second: two cycles
    std::vector<float> centred(m.size());
    for (std::size_t n = 0; n < m.size(); ++n) centred[n] = static_cast<float>(m[n] - 0.5);
    EXPECT_NEAR(amplitude_at(centred, 2.0, kRate, 0), 0.5, 1e-3);
}

// Once a tempo was reported, a sync change while no tempo comes keeps that tempo.
TEST(DualFilterLfo, SyncChangeKeepsTheLastHostTempo) {
    Rig rig(kRate);
    rig.set(kLfoSync, kQuarter);
    rig.host.info.has_tempo = true;
    rig.host.info.tempo = 90.0f;
    rig.render(constant(0.0f, 64));
    rig.host.info = {};
    rig.set(kLfoSync, 3.0f);  // "1/8": 2 cycles per beat
    rig.render(constant(0.0f, 64));
    EXPECT_DOUBLE_EQ(rig.effect.lfo.increment[0], (90.0 * 2.0) / (kRate * 60.0));
}

// Playing at beat 3.25 with "1/4" and "LFO Phase" 90 degrees: phase frac(3.25 + 0.25) = 0.5.
TEST(DualFilterLfo, BeatLockPlacesThePhase) {
    Rig rig(kRate);
    tremolo(rig);
    rig.set(kLfoSync, kQuarter);
    rig.set(kLfoPhase, 90.0f);
    rig.host.info = {true, true, true, 120.0f, 0, 3.25};
    rig.block(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(rig.effect.lfo.triangle.phase[0], 1.0);
    EXPECT_EQ(rig.effect.lfo.square_phase[0], 0.5);
    EXPECT_NEAR(rig.effect.lfo.sine.x + 0.5, 0.5, 1e-6);

    // The triangle at 1 with "Amp Mod" 100 %: the gain is 0.0001, not 0.
    const auto m = lfo_values(rig, 1);
    EXPECT_NEAR(1.0 - 0.9999 * m[0], 0.0001, 1e-7);

    rig.set(kLfoWave, kSine);
    EXPECT_NEAR(lfo_values(rig, 1)[0], 0.5, 1e-6);
}

// The lock holds at every block while the host plays: each block starts where the beat says.
TEST(DualFilterLfo, BeatLockFollowsTheHostEveryBlock) {
    Rig rig(kRate);
    tremolo(rig);
    rig.set(kLfoSync, 2.0f);  // "1/16": 4 cycles per beat
    rig.host.info = {true, true, true, 120.0f, 0, 0.0};
    for (const double beat : {0.0, 0.0625, 1.5, 7.125}) {
        rig.host.info.beats = beat;
        const double p = beat * 4.0 - std::floor(beat * 4.0);
        const double expected = 2.0 * p >= 1.0 ? 2.0 - 2.0 * p : 2.0 * p;
        EXPECT_NEAR(lfo_values(rig, 16)[0], expected, 1e-6) << beat;
    }
}

// Pre-roll: a negative beat position lands inside the cycle, one beat on from -0.75 is 0.25.
struct NegativeBeatCase {
    std::uint32_t wave;
    double beat;
};

class NegativeBeats : public ::testing::TestWithParam<NegativeBeatCase> {};

TEST_P(NegativeBeats, KeepTheLfoInsideZeroToOne) {
    const auto& c = GetParam();
    Rig pre(kRate), on(kRate);
    for (Rig* r : {&pre, &on}) {
        tremolo(*r);
        r->set(kLfoWave, static_cast<float>(c.wave));
        r->set(kLfoSync, kQuarter);
        r->host.info = {true, true, true, 120.0f, 0, 0.0};
    }
    pre.host.info.beats = c.beat;
    on.host.info.beats = c.beat + 1.0;
    for (int block = 0; block < 8; ++block) {
        const auto m = lfo_values(pre, 256);
        const auto ref = lfo_values(on, 256);
        for (std::size_t n = 0; n < m.size(); ++n) {
            ASSERT_GE(m[n], -1e-6) << n;
            ASSERT_LE(m[n], 1.0 + 1e-6) << n;
            ASSERT_NEAR(m[n], ref[n], 1e-6) << n;
        }
        pre.host.info.beats += 256 * 120.0 / 60.0 / kRate;
        on.host.info.beats += 256 * 120.0 / 60.0 / kRate;
    }
}

INSTANTIATE_TEST_SUITE_P(Waves, NegativeBeats,
                         ::testing::Values(NegativeBeatCase{kTriangle, -0.75}, NegativeBeatCase{kTriangle, -0.1},
                                           NegativeBeatCase{kSine, -0.75}, NegativeBeatCase{kSquare, -0.3},
                                           NegativeBeatCase{kRampUp, -0.6}, NegativeBeatCase{kRampDown, -0.6}));

// Auto-pan with a negative beat never divides by zero or flips polarity.
TEST(DualFilterLfo, AutoPanAtNegativeBeatsStaysBounded) {
    Rig rig(kRate);
    rig.set(kAmpMod, 100.0f);
    rig.set(kLfoStereo, 1.0f);
    rig.set(kLfoSync, kQuarter);
    rig.host.info = {true, true, true, 120.0f, 0, -0.5};
    const Stereo out = rig.render(constant(1.0f, 4096), 512);
    for (std::size_t n = 0; n < out.size(); ++n) {
        ASSERT_TRUE(std::isfinite(out.l[n]) && std::isfinite(out.r[n])) << n;
        ASSERT_GE(out.l[n], 0.0f) << n;
        ASSERT_GE(out.r[n], 0.0f) << n;
        ASSERT_LE(out.l[n], 1.01f) << n;
    }
}

// Free running, after a reset at host sample position 0: the phase is "LFO Phase".
TEST(DualFilterLfo, FreeRunningIsPlacedAfterReset) {
    for (const auto& [degrees, expected] : {std::pair{90.0f, 0.5}, std::pair{360.0f, 0.0}, std::pair{0.0f, 0.0}}) {
        Rig rig(kRate);
        tremolo(rig);
        rig.set(kLfoPhase, degrees);
        EXPECT_NEAR(lfo_values(rig, 1)[0], expected, 1e-6) << degrees;
    }
}

// A wrapped (negative) host sample position still places the phase inside the cycle.
TEST(DualFilterLfo, NegativeSamplePositionIsPlacedInsideTheCycle) {
    Rig rig(kRate);
    tremolo(rig);
    rig.host.info.position = -12000;  // 1 Hz: a quarter cycle before 0, phase 0.75
    const double m = lfo_values(rig, 1)[0];
    EXPECT_NEAR(m, 0.5, 1e-6);  // triangle at phase 1.5
}

// Auto-pan: the LFO at 1 sends the sound hard left at 0.5/d; the centre has 0.5 on both
// sides, so the centre-to-edge ratio is the "Pan Law" level d.
TEST(DualFilterLfo, AutoPanCentreToEdgeIsThePanLaw) {
    for (const float law : {-9.0f, -6.0f, -3.0f}) {
        Rig rig(kRate);
        rig.set(kAmpMod, 100.0f);
        rig.set(kLfoStereo, 1.0f);
        rig.set(kPanLaw, law);
        rig.set(kLfoSync, kQuarter);
        rig.host.info = {true, true, true, 120.0f, 0, 0.5};  // triangle at 1
        const Stereo edge = rig.render(constant(1.0f, 1), 1);
        rig.host.info.beats = 0.25;  // triangle at 0.5
        const Stereo centre = rig.render(constant(1.0f, 1), 1);
        const double d = exp2f(law * 0.16609640419483185f);
        EXPECT_NEAR(edge.r[0], 0.0, 1e-3) << law;
        EXPECT_NEAR(centre.l[0], centre.r[0], 1e-6) << law;
        EXPECT_NEAR(centre.l[0], 0.50005, 1e-5) << law;
        EXPECT_NEAR(centre.l[0] / edge.l[0], d, 2e-3) << law;
    }
}

TEST(DualFilterLfo, PanLawMinusSixCoefficients) {
    Rig rig(kRate);
    rig.render(constant(0.0f, 1));
    EXPECT_NEAR(rig.effect.pan_a[0], -0.0047, 1e-4);
    EXPECT_NEAR(rig.effect.pan_b[0], -0.9929, 1e-4);
    EXPECT_NEAR(rig.effect.pan_c[0], 0.9976, 1e-4);
}

TEST(DualFilterLfo, SquareTargetsOneAtExactlyHalf) {
    FilterLfo lfo;
    lfo.wave = kSquare;
    lfo.set_slew(kRate);
    lfo.increment = {0.25, 0.25};
    lfo.set_phase(0.25);
    lfo.next();  // phase 0.25 -> 0.5
    const double before = lfo.slew[0];
    lfo.next();  // phase 0.5: still targets 1
    EXPECT_GT(lfo.slew[0], before);
}

// The plug-in's block loop takes the LFO values a stretch at a time: the same values, bit for
// bit, as one call of next per sample, for every wave, both stereo settings and a rate fast
// enough to wrap the phases often.
class LfoFillMatchesNext : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(LfoFillMatchesNext, BitForBit) {
    const auto [wave, stereo] = GetParam();
    FilterLfo by_next, by_fill;
    for (FilterLfo* lfo : {&by_next, &by_fill}) {
        lfo->wave = static_cast<std::uint32_t>(wave);
        lfo->stereo = stereo;
        lfo->set_slew(kRate);
        lfo->set_rate(0, 19.7, kRate / 100.0);
        lfo->set_phase(0.3);
    }
    Pair values[97];
    for (int block = 0; block < 40; ++block) {
        by_fill.fill(values, 97);
        for (const Pair& v : values) {
            const Pair want = by_next.next();
            ASSERT_EQ(std::bit_cast<std::uint64_t>(v[0]), std::bit_cast<std::uint64_t>(want[0])) << block;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(v[1]), std::bit_cast<std::uint64_t>(want[1])) << block;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWave, LfoFillMatchesNext,
                         ::testing::Combine(::testing::Range(0, 5), ::testing::Bool()));

}  // namespace
