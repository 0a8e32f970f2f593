// FreqSplitter::Plugin driven through its hooks: the bands add up to an allpass, each band
// follows its Linkwitz-Riley magnitude, split 2 switching, and validity at every rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FreqSplitter/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using namespace test_support;
using FreqSplitter::Plugin;

// Renders in blocks of 512 frames unless told otherwise.
struct Rig : EffectRig<Plugin> {
    explicit Rig(std::int32_t rate = 48000) : EffectRig(rate, 512) {}
};

constexpr double kPi = 3.141592653589793;
constexpr float kOff = 22000.0f;  // "Split Freq 2" at the top: split 2 off

struct SplitCase {
    std::int32_t rate;
    float order;  // 0: order 2, 1: order 4
    float f1, f2;
};

std::string case_name(const SplitCase& c) {
    auto hz = [](float f) { return std::to_string(static_cast<int>(f)); };
    return std::to_string(c.rate) + "_order" + (c.order == 0.0f ? "2_" : "4_") + hz(c.f1) + "_" +
           (c.f2 == kOff ? std::string("off") : hz(c.f2));
}

Bands<double> impulse_bands(const SplitCase& c, std::size_t frames = 16384) {
    Rig rig(c.rate);
    rig.set(FreqSplitter::kFilterOrder, c.order);
    rig.set(FreqSplitter::kSplitFreq1, c.f1);
    rig.set(FreqSplitter::kSplitFreq2, c.f2);
    return rig.render(impulse<Stereo64>(frames));
}

// ---- the sum is an allpass ---------------------------------------------------------------

class AllpassSum : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AllpassSum, FlatWithinAHundredthOfADecibel) {
    const SplitCase c = GetParam();
    const Bands<double> b = impulse_bands(c);
    std::vector<double> sum_l(b[0].size()), sum_r(b[0].size());
    for (std::size_t n = 0; n < sum_l.size(); ++n) {
        sum_l[n] = b[0].l[n] + b[1].l[n] + b[2].l[n];
        sum_r[n] = b[0].r[n] + b[1].r[n] + b[2].r[n];
    }
    const double top = std::min(20000.0, 0.45 * c.rate);
    for (double f : log_spaced(20.0, top, 61)) {
        EXPECT_NEAR(db(std::abs(response_at(sum_l, f, c.rate))), 0.0, 0.01) << f << " Hz";
        EXPECT_NEAR(db(std::abs(response_at(sum_r, f, c.rate))), 0.0, 0.01) << f << " Hz";
    }
}

const SplitCase kSumCases[] = {
    {48000, 0, 300, kOff},     {48000, 1, 300, kOff},      {48000, 0, 300, 3000},   {48000, 1, 300, 3000},
    {44100, 0, 80, 12000},     {44100, 1, 80, 12000},      {96000, 1, 2000, 21000}, {96000, 0, 2000, 21000},
    // Split 2 below split 1: nothing is reordered, the sum is still AP1 AP2.
    {48000, 0, 1000, 200},     {48000, 1, 1000, 200},
    // Splits at or past half the rate are designed just under it.
    {32000, 0, 22000, 20000},  {32000, 1, 22000, 20000},  {32000, 1, 22000, kOff}, {44000, 1, 500, 21000},
    {22050, 0, 15000, 11025},  {22050, 1, 15000, 11025},
};

INSTANTIATE_TEST_SUITE_P(Cases, AllpassSum, ::testing::ValuesIn(kSumCases),
                         [](const auto& info) { return case_name(info.param); });

// ---- each band ---------------------------------------------------------------------------

// Squared magnitude of the Linkwitz-Riley low and high parts at the prewarped ratio x of a
// frequency to the split: order 2: 1/(1 + x^2), x^2/(1 + x^2); order 4: 1/(1 + x^4), x^4/(1 + x^4).
double lr_low(double x, bool fourth) {
    const double p = fourth ? x * x * x * x : x * x;
    return 1.0 / (1.0 + p);
}
double lr_high(double x, bool fourth) {
    const double p = fourth ? x * x * x * x : x * x;
    return p / (1.0 + p);
}

class BandLevels : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BandLevels, FollowTheCrossoverDesign) {
    const SplitCase c = GetParam();
    const bool fourth = c.order != 0.0f;
    const bool split2 = c.f2 != kOff;
    const Bands<double> b = impulse_bands(c);
    auto warp = [&](double f) { return std::tan(kPi * f / c.rate); };
    std::vector<double> freqs = log_spaced(20.0, std::min(20000.0, 0.45 * c.rate), 25);
    freqs.push_back(c.f1);
    if (split2) freqs.push_back(c.f2);
    for (double f : freqs) {
        const double x1 = warp(f) / warp(c.f1), x2 = warp(f) / warp(c.f2);
        const double expected[3] = {
            lr_low(x1, fourth),
            lr_high(x1, fourth) * (split2 ? lr_low(x2, fourth) : 1.0),
            split2 ? lr_high(x1, fourth) * lr_high(x2, fourth) : 0.0,
        };
        for (int band = 0; band < 3; ++band) {
            const double got = std::abs(response_at(b[static_cast<std::size_t>(band)].l, f, c.rate));
            if (expected[band] > 1e-3)  // -60 dB
                EXPECT_NEAR(db(got), db(expected[band]), 0.01) << "band " << band << " at " << f << " Hz";
            else
                EXPECT_LT(got, 2e-3) << "band " << band << " at " << f << " Hz";
        }
    }
    // At its own split each band is half the input: -6.02 dB in both orders.
    EXPECT_NEAR(db(std::abs(response_at(b[0].l, c.f1, c.rate))), -6.0206, 0.01);
}

const SplitCase kBandCases[] = {
    {48000, 0, 300, kOff}, {48000, 1, 300, kOff}, {48000, 0, 100, 5000},
    {48000, 1, 100, 5000}, {44100, 1, 60, 18000}, {32000, 0, 15000, kOff},  // just below half the rate
    {32000, 1, 15000, kOff},
};

INSTANTIATE_TEST_SUITE_P(Cases, BandLevels, ::testing::ValuesIn(kBandCases),
                         [](const auto& info) { return case_name(info.param); });

// Far apart, Mid and High meet at split 2 at -6.02 dB each.
TEST(SplitterBands, MidAndHighAtSplit2) {
    for (float order : {0.0f, 1.0f}) {
        const Bands<double> b = impulse_bands({48000, order, 50, 8000});
        EXPECT_NEAR(db(std::abs(response_at(b[1].l, 8000, 48000))), -6.0206, 0.01) << order;
        EXPECT_NEAR(db(std::abs(response_at(b[2].l, 8000, 48000))), -6.0206, 0.01) << order;
    }
}

// ---- split 2 switching -------------------------------------------------------------------

TEST(SplitterSwitching, DefaultsLeaveHighSilent) {
    Rig rig(48000);
    const Bands<float> out = rig.render(noise(4096));
    EXPECT_FALSE(rig.effect.split_active);
    EXPECT_FALSE(rig.effect.fourth_order);
    for (std::size_t n = 0; n < out[2].size(); ++n) {
        ASSERT_EQ(out[2].l[n], 0.0f) << n;
        ASSERT_EQ(out[2].r[n], 0.0f) << n;
    }
}

// Only the stored value switches split 2; modulation moves its frequency but never the switch.
TEST(SplitterSwitching, ModulationNeverSwitchesSplit2) {
    Rig rig(48000);
    rig.effect.split2_param.modulation = -4.0f;  // would be 1375 Hz
    rig.effect.on_parameter_change(FreqSplitter::kSplitFreq2);
    EXPECT_FALSE(rig.effect.split_active);

    rig.set(FreqSplitter::kSplitFreq2, 21000.0f);
    rig.effect.split2_param.modulation = 4.0f;  // clamped to the top
    rig.render(Signal<float>(1));
    EXPECT_TRUE(rig.effect.split_active);
    rig.set(FreqSplitter::kSplitFreq2, 21900.0f);
    rig.render(Signal<float>(1));
    EXPECT_FALSE(rig.effect.split_active);
}

// ---- buffers and precision ---------------------------------------------------------------

// Low may be written into the input's own buffers (the in-place pair).
TEST(SplitterBuffers, LowInPlaceOfTheInput) {
    for (float order : {0.0f, 1.0f}) {
        Rig apart(48000), shared(48000);
        for (Rig* r : {&apart, &shared}) {
            r->set(FreqSplitter::kFilterOrder, order);
            r->set(FreqSplitter::kSplitFreq2, 4000.0f);
        }
        const Signal<float> in = noise(1024);
        const Bands<float> expected = apart.render(in);
        Signal<float> io = in, mid(in.size()), high(in.size());
        shared.block(io.l.data(), io.r.data(),
                     {io.l.data(), io.r.data(), mid.l.data(), mid.r.data(), high.l.data(),
                      high.r.data()},
                     1024);
        EXPECT_EQ(io.l, expected[0].l);
        EXPECT_EQ(io.r, expected[0].r);
        EXPECT_EQ(mid.l, expected[1].l);
        EXPECT_EQ(high.r, expected[2].r);
    }
}

TEST(SplitterBuffers, Process64MatchesProcess32) {
    for (float order : {0.0f, 1.0f}) {
        Rig r32(48000), r64(48000);
        for (Rig* r : {&r32, &r64}) {
            r->set(FreqSplitter::kFilterOrder, order);
            r->set(FreqSplitter::kSplitFreq1, 250.0f);
            r->set(FreqSplitter::kSplitFreq2, 2500.0f);
        }
        const Signal<float> in = noise(2048);
        Signal<double> in64(in.size());
        for (std::size_t n = 0; n < in.size(); ++n) {
            in64.l[n] = in.l[n];
            in64.r[n] = in.r[n];
        }
        const Bands<float> o32 = r32.render(in, 300);
        const Bands<double> o64 = r64.render(in64, 300);
        for (std::size_t band = 0; band < 3; ++band)
            for (std::size_t n = 0; n < in.size(); ++n) {
                ASSERT_EQ(static_cast<float>(o64[band].l[n]), o32[band].l[n]) << band << " " << n;
                ASSERT_EQ(static_cast<float>(o64[band].r[n]), o32[band].r[n]) << band << " " << n;
            }
    }
}

// ---- validity ----------------------------------------------------------------------------

// A block straight after construction renders what an instance activated at 44100 Hz with
// its creation program renders.
TEST(SplitterValidity, ProcessBeforeActivationIsTheDefaultAt44100) {
    ScriptedHost host;
    Plugin fresh(host);
    Rig reference(44100);
    Signal<float> in = noise(2048);
    const Bands<float> expected = reference.render(in, 2048);
    Bands<float> out{Signal<float>(2048), Signal<float>(2048), Signal<float>(2048)};
    process_once(fresh, in, out);
    for (std::size_t band = 0; band < 3; ++band) {
        EXPECT_EQ(out[band].l, expected[band].l) << band;
        EXPECT_EQ(out[band].r, expected[band].r) << band;
    }
}

// The top of the range at rates where it lies past half the rate: bounded output.
TEST(SplitterValidity, SplitsPastHalfTheRateStayBounded) {
    for (std::int32_t rate : {8000, 22050, 32000, 44000}) {
        for (float order : {0.0f, 1.0f}) {
            Rig rig(rate);
            rig.set(FreqSplitter::kFilterOrder, order);
            rig.set(FreqSplitter::kSplitFreq1, 21800.0f);
            rig.set(FreqSplitter::kSplitFreq2, 21800.0f);
            const Bands<float> out = rig.render(noise(static_cast<std::size_t>(rate)));
            for (const Signal<float>& band : out)
                for (std::size_t n = 0; n < band.size(); ++n)
                    ASSERT_TRUE(std::fabs(band.l[n]) < 4.0f && std::fabs(band.r[n]) < 4.0f)
                        << rate << " order " << order << " frame " << n;
        }
    }
}

}  // namespace

namespace {

// A split that jumps between blocks (automation, a state load while playing) must not turn the
// filter memory built at the old frequency into a spike: 22000 Hz to 20 Hz in one block once
// gave peaks over 200 times the input in order 2. The input is noise at half scale.
TEST(SplitterValidity, SplitJumpsStayBounded) {
    struct Jump {
        std::uint32_t id;
        float from, to;
    };
    const Jump jumps[] = {{FreqSplitter::kSplitFreq1, 22000.0f, 20.0f},
                          {FreqSplitter::kSplitFreq1, 2000.0f, 20.0f},
                          {FreqSplitter::kSplitFreq1, 20.0f, 22000.0f},
                          {FreqSplitter::kSplitFreq2, 21000.0f, 20.0f},
                          {FreqSplitter::kSplitFreq2, 20.0f, 21000.0f}};
    for (std::int32_t rate : {44100, 48000, 96000}) {
        for (float order : {0.0f, 1.0f}) {
            for (const Jump& j : jumps) {
                Rig rig(rate);
                rig.set(FreqSplitter::kFilterOrder, order);
                rig.set(FreqSplitter::kSplitFreq1, 300.0f);
                rig.set(FreqSplitter::kSplitFreq2, 5000.0f);
                rig.set(j.id, j.from);
                rig.render(noise(8192, 0.5));
                rig.set(j.id, j.to);
                const Bands<float> out = rig.render(noise(8192, 0.5));
                float peak = 0.0f;
                for (const Signal<float>& band : out)
                    for (std::size_t n = 0; n < band.size(); ++n)
                        peak = std::max({peak, std::fabs(band.l[n]), std::fabs(band.r[n])});
                // Order 4's state-variable sections ring briefly (peaks near 13 times the input)
                // when a split leaves the very top of the range at 44.1 kHz.
                EXPECT_LT(peak, order == 0.0f ? 4.0f : 16.0f) << rate << " Hz, order " << (order == 0.0f ? 2 : 4) << ", id " << j.id << ": "
                                      << j.from << " -> " << j.to;
            }
        }
    }
}

}  // namespace
