// Chorus::Plugin driven through its hooks: the gain law, delay timing of the voices, the
// ring size at every rate, and validity from construction and at extreme rates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Chorus/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using Chorus::Plugin;
using Rig = EffectRig<Plugin>;

constexpr float kAllTypes[] = {Chorus::kChorus, Chorus::kChorusPlus, Chorus::kEnsemble,
                               Chorus::kDim,    Chorus::kDimPlus,    Chorus::kWobble};

// ---- gain law ------------------------------------------------------------------------------

struct GainCase {
    float type, mix, width, invert;
    float dry, direct, cross;
};

const GainCase kGainCases[] = {
    {Chorus::kChorus, 50, 100, 0, 0.70710678f, 0.70710678f, 0.0f},
    {Chorus::kChorusPlus, 50, 100, 0, 0.57735027f, 0.57735027f, 0.0f},
    {Chorus::kEnsemble, 50, 100, 0, 0.57735027f, 0.57735027f, 0.0f},
    {Chorus::kDim, 50, 100, 0, 0.70710678f, 0.70710678f, 0.0f},
    {Chorus::kDimPlus, 50, 100, 0, 0.57735027f, 0.57735027f, 0.0f},
    {Chorus::kWobble, 50, 100, 0, 0.70710678f, 0.70710678f, 0.0f},
    // Invert flips the wet sign only.
    {Chorus::kChorus, 50, 100, 1, 0.70710678f, -0.70710678f, 0.0f},
    {Chorus::kDimPlus, 50, 100, 1, 0.57735027f, -0.57735027f, 0.0f},
    // Mix 0: the input alone, whatever the voice; Mix 100: no dry part.
    {Chorus::kChorusPlus, 0, 100, 0, 1.0f, 0.0f, 0.0f},
    {Chorus::kWobble, 0, 37, 1, 1.0f, 0.0f, 0.0f},
    {Chorus::kChorus, 100, 100, 0, 0.0f, 1.0f, 0.0f},
    {Chorus::kEnsemble, 100, 100, 0, 0.0f, 0.70710678f, 0.0f},
    // Width 0: mono wet sum (direct = cross); 200: side only (cross = -direct).
    {Chorus::kChorus, 50, 0, 0, 0.71066905f, 0.49746834f, 0.49746834f},
    {Chorus::kChorusPlus, 50, 200, 0, 0.58123819f, 0.40686674f, -0.40686674f},
    {Chorus::kDim, 25, 150, 1, 0.95612218f, -0.27090129f, 0.11154759f},
};

class GainLaw : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainLaw, PowerNormalisedGains) {
    const GainCase& c = GetParam();
    Rig rig(48000);
    rig.set(Chorus::kType, c.type);
    rig.set(Chorus::kMix, c.mix);
    rig.set(Chorus::kWidth, c.width);
    rig.set(Chorus::kInvert, c.invert);
    rig.render(Signal<float>(1));
    EXPECT_NEAR(rig.effect.dry_gain, c.dry, 2e-6);
    EXPECT_NEAR(rig.effect.direct_gain, c.direct, 2e-6);
    EXPECT_NEAR(rig.effect.cross_gain, c.cross, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, GainLaw, ::testing::ValuesIn(kGainCases));

TEST(ChorusAudio, MixZeroPassesTheInput) {
    for (float type : kAllTypes) {
        Rig rig(48000);
        rig.set(Chorus::kType, type);
        rig.set(Chorus::kMix, 0.0f);
        const Signal<float> in = noise(2000);
        const Signal<float> out = rig.render(in);
        for (std::size_t n = 0; n < in.size(); ++n) {
            ASSERT_NEAR(out.l[n], in.l[n], 1e-6) << "type " << type << " frame " << n;
            ASSERT_NEAR(out.r[n], in.r[n], 1e-6) << "type " << type << " frame " << n;
        }
    }
}

// ---- delay timing --------------------------------------------------------------------------

struct ImpulseCase {
    std::int32_t rate;
    float depth_ms;
};

class ChorusImpulse : public ::testing::TestWithParam<ImpulseCase> {};

// "Chorus" at Offset 0 starts with the left delay at 0 and the right delay at Depth; the right
// delay then falls as D (1 - 2 f n), f = rate/fs, so the impulse meets it at n = D / (1 + 2 f D).
TEST_P(ChorusImpulse, LeftAtZeroRightAtDepth) {
    const ImpulseCase c = GetParam();
    Rig rig(c.rate);
    rig.set(Chorus::kType, Chorus::kChorus);
    rig.set(Chorus::kOffset, 0.0f);
    rig.set(Chorus::kDepth, c.depth_ms);
    rig.set(Chorus::kRate, 0.1f);
    rig.set(Chorus::kMix, 100.0f);
    const double depth = c.rate * c.depth_ms * 0.001;
    const double meet = depth / (1.0 + 2.0 * (0.1 / c.rate) * depth);
    const Signal<float> out = rig.render(impulse(static_cast<std::size_t>(depth) + 64));
    EXPECT_EQ(first_nonzero(out.l), 0);
    EXPECT_NE(out.l[0], 0.0f);
    EXPECT_NEAR(static_cast<double>(first_nonzero(out.r)), meet, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChorusImpulse,
                         ::testing::Values(ImpulseCase{48000, 4.0f}, ImpulseCase{44100, 1.0f},
                                           ImpulseCase{44100, 10.0f}, ImpulseCase{96000, 40.0f}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz_" +
                                    std::to_string(static_cast<int>(info.param.depth_ms)) + "ms";
                         });

// Selecting "Chorus" restarts both triangle phases, so after "Chorus+" has moved them the
// impulse again meets the left delay at 0 and the right one at Depth.
TEST(ChorusImpulseAfterSwitch, ChorusRestartsItsPhases) {
    Rig rig(48000);
    rig.set(Chorus::kType, Chorus::kChorusPlus);
    rig.set(Chorus::kOffset, 0.0f);
    rig.set(Chorus::kDepth, 4.0f);
    rig.set(Chorus::kRate, 0.1f);
    rig.set(Chorus::kMix, 100.0f);
    rig.render(noise(12345));
    rig.set(Chorus::kType, Chorus::kChorus);
    rig.render(Signal<float>(1));
    rig.effect.reset();  // clears the ring and filters, not the phases
    const Signal<float> out = rig.render(impulse(256));
    EXPECT_EQ(first_nonzero(out.l), 0);
    EXPECT_NEAR(static_cast<double>(first_nonzero(out.r)), 192.0 / (1.0 + 2.0 * (0.1 / 48000) * 192.0), 1.0);
}

// "Dim" at the top of Offset and Depth reads furthest back: 2 x 40 ms left and
// 2 x 80 ms right. Each echo must arrive at its own delay, not wrapped around the ring.
class LongestDelay : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(LongestDelay, StaysInsideTheRing) {
    const std::int32_t rate = GetParam();
    Rig rig(rate);
    rig.set(Chorus::kType, Chorus::kDim);
    rig.set(Chorus::kOffset, 40.0f);
    rig.set(Chorus::kDepth, 40.0f);
    rig.set(Chorus::kRate, 1.0f);
    rig.set(Chorus::kMix, 100.0f);
    const double left = 0.08 * rate, right = 0.16 * rate;
    const Signal<float> out = rig.render(impulse(static_cast<std::size_t>(right) + 16), 4096);
    EXPECT_NEAR(static_cast<double>(first_nonzero(out.l)), left, 1.0);
    EXPECT_NEAR(static_cast<double>(first_nonzero(out.r)), right, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, LongestDelay, ::testing::Values(44100, 48000, 96000, 192000));

// ---- precision -----------------------------------------------------------------------------

TEST(ChorusAudio, Process64MatchesProcess32) {
    for (float type : kAllTypes) {
        Rig r32(48000), r64(48000);
        for (Rig* r : {&r32, &r64}) {
            r->set(Chorus::kType, type);
            r->set(Chorus::kOffset, 5.0f);
            r->set(Chorus::kDepth, 10.0f);
            r->set(Chorus::kRate, 3.0f);
            r->set(Chorus::kWidth, 140.0f);
        }
        const Signal<float> in = noise(3000, 0.5);
        Signal<double> in64(in.size());
        for (std::size_t n = 0; n < in.size(); ++n) {
            in64.l[n] = in.l[n];
            in64.r[n] = in.r[n];
        }
        const Signal<float> o32 = r32.render(in, 300);
        const Signal<double> o64 = r64.render(in64, 300);
        for (std::size_t n = 0; n < in.size(); ++n) {
            ASSERT_NEAR(o64.l[n], o32.l[n], 1e-6) << "type " << type << " frame " << n;
            ASSERT_NEAR(o64.r[n], o32.r[n], 1e-6) << "type " << type << " frame " << n;
        }
    }
}

// ---- validity ------------------------------------------------------------------------------

// A block straight after construction (no activation, no hooks) renders exactly what an
// instance activated at 44100 Hz with its creation program renders.
TEST(ChorusValidity, ProcessBeforeActivationIsTheDefaultAt44100) {
    ScriptedHost host;
    Plugin fresh(host);
    Rig reference(44100);
    const Signal<float> in = noise(4096);
    Signal<float> out(in.size());
    process_once(fresh, in, out);
    const Signal<float> expected = reference.render(in, static_cast<std::uint32_t>(in.size()));
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(out.l[n], expected.l[n]) << n;
        ASSERT_EQ(out.r[n], expected.r[n]) << n;
    }
}

// Without set_sample_rate the ring already holds the longest delay at 44100 Hz.
TEST(ChorusValidity, RingSizedAtConstruction) {
    ScriptedHost host;
    Plugin fx(host);
    auto set = [&](hux::Parameter& p, float plain) {
        p.value = p.from_plain(plain);
        fx.on_parameter_change(p.id);
    };
    set(fx.type_param, Chorus::kDim);
    set(fx.offset_param, 40.0f);
    set(fx.depth_param, 40.0f);
    set(fx.mix_param, 100.0f);
    Signal<float> in = impulse(7100), out(7100);
    process_once(fx, in, out);
    EXPECT_NEAR(static_cast<double>(first_nonzero(out.r)), 0.16 * 44100, 1.0);
}

// Rates at which the 8 kHz low-pass or even the 120 Hz high-pass would lie at or past half
// the rate: the designs stay below it and every voice stays finite and bounded.
class ExtremeRate : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ExtremeRate, OutputStaysBounded) {
    const std::int32_t rate = GetParam();
    for (float type : kAllTypes) {
        Rig rig(rate);
        rig.set(Chorus::kType, type);
        rig.set(Chorus::kMix, 100.0f);
        const Signal<float> out = rig.render(noise(static_cast<std::size_t>(std::max(2 * rate, 4000))), 128);
        EXPECT_TRUE(all_finite_below(out, 8.0)) << "rate " << rate << " type " << type;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ExtremeRate, ::testing::Values(160, 200, 240, 8000, 16000, 22050));

// A rate value that is not a number (which the bindings never pass on) leaves the
// oscillators running at the last valid rate.
TEST(ChorusValidity, RateThatIsNotANumberKeepsTheOscillators) {
    for (float type : {Chorus::kEnsemble, Chorus::kWobble, Chorus::kChorusPlus}) {
        Rig rig(48000);
        rig.set(Chorus::kType, type);
        rig.render(noise(1000));
        rig.effect.rate_param.value = std::numeric_limits<float>::quiet_NaN();
        rig.effect.on_parameter_change(Chorus::kRate);
        const Signal<float> out = rig.render(noise(20000));
        EXPECT_TRUE(all_finite_below(out, 8.0)) << "type " << type;
    }
}

}  // namespace
