// Rendered-audio properties of the glitch's grain engine, driven directly through its hooks.
// With "Overlap" 0 % the grains are hard cuts and every read lands on a whole frame, so the
// output is made of exact copies of input samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Glitch/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using namespace Glitch;
using GlitchRig = EffectRig<Plugin>;

constexpr std::int32_t kRate = 48000;

struct Setting {
    std::uint32_t id;
    float plain;
};

// Settings that leave every grain at delay 0 and normal speed keep the output equal to the
// input, crossfades included.
class PassThrough : public ::testing::TestWithParam<std::tuple<std::vector<Setting>, std::uint32_t>> {};

TEST_P(PassThrough, OutputIsTheInputBitExactly) {
    const auto& [settings, block] = GetParam();
    GlitchRig rig(kRate);
    for (const Setting& s : settings) rig.set(s.id, s.plain);
    const Signal<float> in = noise(kRate);
    const Signal<float> out = rig.render(in, block);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(out.l[n], in.l[n]) << n;
        ASSERT_EQ(out.r[n], in.r[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PassThrough,
    ::testing::Combine(::testing::Values(std::vector<Setting>{},
                                         std::vector<Setting>{{kWindowMode, 1.0f}, {kOverlap, 100.0f}},
                                         std::vector<Setting>{{kWindowSize, 4.0f}, {kDetune, 0.0004f}},
                                         std::vector<Setting>{{kWindowSize, 400.0f}, {kOverlap, 0.0f}}),
                       ::testing::Values(1u, 100u, 4096u)));

// "Repeat" 100 %: the grain that starts after a reset keeps looping, each repeat reaching one
// window further back, until its offset reaches three seconds; then a new grain plays the
// input as it comes, and looping starts again.
class RepeatLoop : public ::testing::TestWithParam<std::tuple<std::int32_t, float>> {};

TEST_P(RepeatLoop, LoopsTheWindowAfterAReset) {
    const auto [rate, window_ms] = GetParam();
    GlitchRig rig(rate);
    // Audio before the reset, at other settings: nothing of it may come back.
    rig.render(noise(rate / 2, 1.0, 99), 512);
    rig.set(kRepeat, 100.0f);
    rig.set(kOverlap, 0.0f);
    rig.set(kWindowSize, window_ms);
    rig.effect.reset();  // before the block that runs the hooks of these settings
    const auto length = static_cast<std::size_t>(std::lround(rate * window_ms / 1000.0));
    std::size_t repeats = 0;
    while (static_cast<double>(repeats * length) < 3.0 * rate) ++repeats;  // offsets below 3 s
    const std::size_t loop_end = (repeats + 1) * length;
    const Signal<float> in = noise(loop_end + length);
    const Signal<float> out = rig.render(in, 300);
    for (std::size_t n = 0; n < loop_end; ++n) {
        ASSERT_EQ(out.l[n], in.l[n % length]) << n;
        ASSERT_EQ(out.r[n], in.r[n % length]) << n;
    }
    for (std::size_t n = loop_end; n < in.size(); ++n) ASSERT_EQ(out.l[n], in.l[n]) << n;
}

INSTANTIATE_TEST_SUITE_P(RateAndWindow, RepeatLoop,
                         ::testing::Values(std::make_tuple(48000, 100.0f), std::make_tuple(44100, 40.0f),
                                           std::make_tuple(48000, 400.0f), std::make_tuple(96000, 4.0f)));

// "Reverse" 100 %: each grain plays the past backward from its start at normal speed.
TEST(GlitchReverse, GrainsPlayBackwardFromTheirStart) {
    GlitchRig rig(kRate);
    rig.set(kReverse, 100.0f);
    rig.set(kOverlap, 0.0f);
    rig.set(kWindowSize, 10.0f);
    const std::size_t length = 480;
    const Signal<float> in = noise(20 * length);
    const Signal<float> out = rig.render(in, 256);
    for (std::size_t start = 0; start < in.size(); start += length)
        for (std::size_t t = 0; t < length; ++t) {
            const float expected = t <= start ? in.l[start - t] : 0.0f;
            ASSERT_EQ(out.l[start + t], expected) << start << " + " << t;
        }
}

// Frequency of a sine between its first and last upward zero crossing in x[from, to).
double measured_frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t n = from + 1; n < to; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
            const double at = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// "Detune" shifts the pitch of every grain by its semitones, forward and backward.
class Detune : public ::testing::TestWithParam<std::tuple<float, float>> {};

TEST_P(Detune, ShiftsTheFrequencyOfASine) {
    const auto [semitones, reverse] = GetParam();
    GlitchRig rig(kRate);
    rig.set(kDetune, semitones);
    rig.set(kReverse, reverse);
    rig.set(kOverlap, 0.0f);
    rig.set(kWindowSize, 400.0f);
    const std::size_t length = 19200;
    const double f = 440.0;
    const Stereo in = sine(f, kRate, 4 * length, 0.5);
    const Signal<float> out = rig.render(in, 512);
    const double expected = f * std::exp2(semitones / 12.0);
    // Inside the third grain, away from its cuts.
    const double measured = measured_frequency(out.l, 2 * length + 200, 3 * length - 200, kRate);
    EXPECT_NEAR(measured, expected, expected * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Semitones, Detune,
                         ::testing::Combine(::testing::Values(12.0f, 7.0f, 3.5f, -5.0f, -12.0f),
                                            ::testing::Values(0.0f, 100.0f)));

// A grain played faster than real time starts far enough back to finish, with the
// crossfade that continues it, at or behind the newest frame. When a repeat then keeps the
// longer crossfade of an older setting, the previous grain's continuation would run ahead
// of the newest frame and wrap onto the oldest audio in the memory, seconds old.
TEST(GlitchReads, StayInsideWrittenAudio) {
    GlitchRig rig(kRate);
    const std::uint32_t window = 4800;  // 100 ms
    rig.set(kWindowSize, 100.0f);
    rig.set(kDetune, 12.0f);
    rig.set(kOverlap, 100.0f);
    // Old audio, a little longer than the memory (262144 frames at 48 kHz).
    const std::size_t old_grains = 56;
    rig.render(constant(1.0f, old_grains * window), window);
    const Signal<float> recent = noise(window, 0.1);
    Signal<float> out = rig.render(recent, window);  // grain 56
    rig.set(kOverlap, 0.0f);
    out = rig.render(recent, window);  // grain 57: a crossfade of 100 % is still in play
    for (std::size_t n = 0; n < window; ++n) ASSERT_LE(std::fabs(out.l[n]), 0.1f) << n;
    rig.set(kRepeat, 100.0f);
    out = rig.render(recent, window);  // grain 58 repeats 57 and keeps its crossfade
    for (std::size_t n = 0; n < window; ++n) ASSERT_LE(std::fabs(out.l[n]), 0.1f) << n;
}

// "Window Mode" "Random": every new grain lasts between half and twice "Window Size".
TEST(GlitchRandomLengths, LieWithinHalfAndTwiceTheWindow) {
    GlitchRig rig(kRate);
    rig.set(kWindowMode, 1.0f);
    rig.set(kWindowSize, 10.0f);
    const Signal<float> in = noise(2 * kRate);
    float shortest = 1e9f, longest = 0.0f;
    for (std::size_t n = 0; n < in.size(); ++n) {
        float l = 0.0f, r = 0.0f;
        rig.block(&in.l[n], &in.r[n], &l, &r, 1);
        if (rig.effect.grain_time == 0.0f && n > 2000) {
            shortest = std::min(shortest, rig.effect.grain_length);
            longest = std::max(longest, rig.effect.grain_length);
            ASSERT_NEAR(rig.effect.grain_fade, rig.effect.grain_length * 0.5f, 1.0f) << n;
        }
    }
    EXPECT_GE(shortest, 240.0f);
    EXPECT_LE(longest, 960.0f);
    EXPECT_LT(shortest, 400.0f);
    EXPECT_GT(longest, 600.0f);
}

struct HookCase {
    std::int32_t rate;
    std::vector<Setting> settings;
    float ratio, window, fade, scatter;
};

TEST(GlitchHooks, DerivedValues) {
    const HookCase cases[] = {
        {48000, {}, 1.0f, 1920.0f, 960.0f, 0.0f},
        {48000, {{kDetune, 0.0004f}, {kOverlap, 0.0f}}, 1.0f, 1920.0f, 0.0f, 0.0f},
        {44100, {{kDetune, 12.0f}, {kScatter, 1000.0f}}, 2.0f, 1764.0f, 882.0f, 44100.0f},
        {48000, {{kDetune, -12.0f}, {kWindowSize, 400.0f}, {kOverlap, 100.0f}}, 0.5f, 19200.0f, 19200.0f, 0.0f},
    };
    for (const HookCase& c : cases) {
        GlitchRig rig(c.rate);
        for (const Setting& s : c.settings) rig.set(s.id, s.plain);
        rig.render(noise(1), 1);
        EXPECT_EQ(rig.effect.ratio, c.ratio);
        EXPECT_EQ(rig.effect.window_samples, c.window);
        EXPECT_EQ(rig.effect.fade_samples, c.fade);
        EXPECT_EQ(rig.effect.scatter_samples, c.scatter);
    }
}

// A block before any hook or sample rate runs on a five-second memory at 44100 Hz with the
// default settings: the input passes.
TEST(GlitchLifecycle, ValidFromConstruction) {
    ScriptedHost host;
    Plugin bare(host);
    EXPECT_EQ(bare.ring.frames.size(), 2u * 262144u);
    EXPECT_EQ(bare.ratio, 1.0f);
    const Signal<float> in = noise(4096);
    Signal<float> out(4096);
    process_once(bare, in, out);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(GlitchLifecycle, MemorySizePerRate) {
    const std::pair<std::int32_t, std::size_t> cases[] = {{44100, 262144}, {48000, 262144}, {96000, 524288}, {0, 8}};
    for (const auto& [rate, frames] : cases) {
        GlitchRig rig(rate);
        EXPECT_EQ(rig.effect.ring.frames.size(), 2 * frames) << rate;
    }
}

// Each instance draws its own sequence: the generator is seeded from where it lives.
TEST(GlitchLifecycle, InstancesSeedDifferently) {
    ScriptedHost host;
    Plugin a(host), b(host);
    EXPECT_NE(a.random.state, b.random.state);
    EXPECT_EQ(a.random.state & 1u, 1u);
}

}  // namespace
