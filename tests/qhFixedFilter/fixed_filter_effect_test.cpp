// FixedFilter::Plugin driven through its hooks as a binding drives it, in 64-bit samples so
// that magnitudes can be checked to high precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "FixedFilter/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

namespace {

using FixedFilter::kEdge;
using FixedFilter::kOrder;
using FixedFilter::kType;
using test_support::Stereo;
using test_support::Stereo64;

constexpr double kPi = 3.14159265358979323846;

struct Setting {
    std::uint32_t type;   // 0 LP, 1 HP
    std::uint32_t order;  // 0 6dB, 1 12dB, 2 24dB
    std::uint32_t edge;   // 0 Soft, 1 Sharp
    double cutoff;
    std::int32_t rate;
};

std::string name(const Setting& s) {
    static const char* types[] = {"LP", "HP"};
    static const char* orders[] = {"6dB", "12dB", "24dB"};
    static const char* edges[] = {"Soft", "Sharp"};
    return std::string(types[s.type]) + "_" + orders[s.order] + "_" + edges[s.edge] + "_" +
           std::to_string(static_cast<int>(s.cutoff)) + "Hz_at_" + std::to_string(s.rate);
}

void PrintTo(const Setting& s, std::ostream* os) { *os << name(s); }

struct Rig : test_support::EffectRig<FixedFilter::Plugin> {
    // Creation, activation and the first block's hooks, as the bindings run them.
    explicit Rig(const Setting& s) : EffectRig(test_support::unprepared) {
        set(kType, static_cast<float>(s.type));
        set(kOrder, static_cast<float>(s.order));
        set(kEdge, static_cast<float>(s.edge));
        set(FixedFilter::kCutoff, static_cast<float>(s.cutoff));
        activate(s.rate);
        exchange();
    }
    // One block with no exchange, the same samples on both channels.
    std::vector<double> run(const std::vector<double>& in) {
        Stereo64 sig(in.size()), out(in.size());
        sig.l = sig.r = in;
        test_support::process_once(effect, sig, out);
        EXPECT_EQ(out.l, out.r);
        return out.l;
    }
};

// Gain at a frequency f = fs / period_den * period_num from a settled sine, by projection
// over whole periods.
double measured_gain(Rig& rig, double freq, double rate, std::size_t settle = 20000, std::size_t span = 2400) {
    std::vector<double> in(settle + span);
    for (std::size_t n = 0; n < in.size(); ++n) in[n] = std::sin(2.0 * kPi * freq * n / rate + 0.3);
    return test_support::gain_at(in, rig.run(in), freq, rate, settle);
}

double dc_gain(Rig& rig, std::size_t settle = 40000) {
    return rig.run(std::vector<double>(settle, 1.0)).back();
}

// The analog low-pass the matched designs follow, at f.
double analog_lowpass(const Setting& s, double f) {
    // The cutoff the effect runs at: the stored value is log2 of the shown one, in single precision.
    const double fc = static_cast<double>(exp2f(std::log2(static_cast<float>(s.cutoff))));
    const double u = f / fc;
    if (s.order == 0) return 1.0 / std::sqrt(1.0 + u * u);
    auto section = [u](double k) { return 1.0 / std::sqrt((1.0 - u * u) * (1.0 - u * u) + (k * u) * (k * u)); };
    if (s.order == 1) return section(s.edge ? 1.4142135623730951 : 2.0);
    return s.edge ? section(0.7654) * section(1.8478) : section(2.0) * section(2.0);
}

class LowpassMatch : public ::testing::TestWithParam<Setting> {};

// First order: equal to the analog response at DC and fs/4; second and fourth order: at DC,
// fs/6 and fs/3.
TEST_P(LowpassMatch, MagnitudeEqualsAnalogAtMatchPoints) {
    const Setting s = GetParam();
    {
        Rig rig(s);
        EXPECT_NEAR(dc_gain(rig), 1.0, 1e-9);
    }
    const std::vector<double> points =
        s.order == 0 ? std::vector<double>{s.rate / 4.0} : std::vector<double>{s.rate / 6.0, s.rate / 3.0};
    for (double f : points) {
        Rig rig(s);
        const double expected = analog_lowpass(s, f);
        EXPECT_NEAR(measured_gain(rig, f, s.rate) / expected, 1.0, 1e-7) << "at " << f << " Hz";
    }
}

std::vector<Setting> lowpass_settings() {
    std::vector<Setting> v;
    for (std::int32_t rate : {44100, 48000, 96000})
        for (std::uint32_t order : {0u, 1u, 2u})
            for (std::uint32_t edge : {0u, 1u})
                for (double fc : {200.0, 2000.0, 12000.0, 20000.0}) {
                    if (order == 0 && edge == 1) continue;  // the edge does nothing at 6 dB
                    v.push_back({0, order, edge, fc, rate});
                }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Designs, LowpassMatch, ::testing::ValuesIn(lowpass_settings()),
                         [](const auto& info) { return name(info.param); });

class Highpass : public ::testing::TestWithParam<Setting> {};

// DC is blocked and fs/2 passes at unity gain.
TEST_P(Highpass, BlocksDcPassesNyquist) {
    const Setting s = GetParam();
    {
        Rig rig(s);
        EXPECT_NEAR(dc_gain(rig, 40000), 0.0, 1e-9);
    }
    Rig rig(s);
    std::vector<double> in(40000);
    for (std::size_t n = 0; n < in.size(); ++n) in[n] = n % 2 ? -1.0 : 1.0;
    EXPECT_NEAR(std::fabs(rig.run(in).back()), 1.0, 1e-9);
}

std::vector<Setting> highpass_settings() {
    std::vector<Setting> v;
    for (std::uint32_t order : {0u, 1u, 2u})
        for (std::uint32_t edge : {0u, 1u})
            for (double fc : {20.0, 1000.0, 15000.0}) v.push_back({1, order, edge, fc, 48000});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Designs, Highpass, ::testing::ValuesIn(highpass_settings()),
                         [](const auto& info) { return name(info.param); });

// Slopes well away from the cutoff: 6, 12 and 24 dB per octave.
class Slope : public ::testing::TestWithParam<Setting> {};

TEST_P(Slope, DecibelsPerOctave) {
    const Setting s = GetParam();
    // Low-pass at 500 Hz: the octave 2 kHz to 4 kHz; high-pass at 8 kHz: 500 Hz to 1 kHz.
    const double f1 = s.type == 0 ? 2000.0 : 500.0;
    Rig a(s), b(s);
    const double g1 = measured_gain(a, f1, s.rate), g2 = measured_gain(b, 2.0 * f1, s.rate);
    const double slope = std::fabs(20.0 * std::log10(g2 / g1));
    const double nominal = s.order == 0 ? 6.0 : s.order == 1 ? 12.0 : 24.0;
    EXPECT_NEAR(slope, nominal, 1.0);
}

std::vector<Setting> slope_settings() {
    std::vector<Setting> v;
    for (std::uint32_t type : {0u, 1u})
        for (std::uint32_t order : {0u, 1u, 2u})
            for (std::uint32_t edge : {0u, 1u}) v.push_back({type, order, edge, type == 0 ? 500.0 : 8000.0, 48000});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Designs, Slope, ::testing::ValuesIn(slope_settings()),
                         [](const auto& info) { return name(info.param); });

// A cutoff at or above half the sample rate (the top of the range at low rates) keeps every
// section stable: an impulse dies away instead of running to infinity.
class AboveNyquist : public ::testing::TestWithParam<Setting> {};

TEST_P(AboveNyquist, ImpulseResponseDecays) {
    const Setting s = GetParam();
    Rig rig(s);
    std::vector<double> in(20000, 0.0);
    in[0] = 1.0;
    const std::vector<double> out = rig.run(in);
    double peak = 0.0, tail = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        ASSERT_TRUE(std::isfinite(out[n])) << n;
        peak = std::max(peak, std::fabs(out[n]));
        if (n >= out.size() - 1000) tail = std::max(tail, std::fabs(out[n]));
    }
    EXPECT_LT(peak, 4.0);
    EXPECT_LT(tail, 1e-9);
}

std::vector<Setting> above_nyquist_settings() {
    std::vector<Setting> v;
    for (std::int32_t rate : {22050, 32000, 40000})
        for (std::uint32_t type : {0u, 1u})
            for (std::uint32_t order : {0u, 1u, 2u})
                for (std::uint32_t edge : {0u, 1u}) v.push_back({type, order, edge, 20000.0, rate});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Designs, AboveNyquist, ::testing::ValuesIn(above_nyquist_settings()),
                         [](const auto& info) { return name(info.param); });

std::vector<double> impulse(std::size_t n) { return test_support::impulse<Stereo64>(n).l; }

// Every field holds the defaults' value from construction: a rate given before any hook ran,
// or no rate at all, gives the default filter ("LP", "6dB", 20000 Hz).
TEST(FixedFilterEffect, DefinedBeforeHooksRan) {
    Rig reference({0, 0, 0, 20000.0, 48000});
    const std::vector<double> expected = reference.run(impulse(64));

    test_support::ScriptedHost host;
    FixedFilter::Plugin fx{host};
    fx.set_sample_rate(48000);
    const Stereo64 in = test_support::impulse<Stereo64>(64);
    Stereo64 out(64);
    test_support::process_once(fx, in, out);
    EXPECT_EQ(out.l, expected);

    Rig at44({0, 0, 0, 20000.0, 44100});
    const std::vector<double> expected44 = at44.run(impulse(64));
    FixedFilter::Plugin fresh{host};
    test_support::process_once(fresh, in, out);
    EXPECT_EQ(out.l, expected44);
}

// A Cutoff change moves the coefficients and keeps the states; Type, Order and Edge changes
// restart the filter from silence.
TEST(FixedFilterEffect, CutoffChangeKeepsStateOthersClearIt) {
    Rig rig({0, 1, 1, 2000.0, 48000});
    ASSERT_NEAR(dc_gain(rig, 4000), 1.0, 1e-9);

    rig.set(FixedFilter::kCutoff, 500.0f);
    rig.exchange();
    EXPECT_GT(rig.run({1.0}).back(), 0.9);  // no restart from silence: the states were kept

    for (auto [id, value] : {std::pair{kEdge, 0.0f}, std::pair{kOrder, 2.0f}, std::pair{kType, 1.0f}}) {
        ASSERT_NEAR(dc_gain(rig, 20000), 1.0, 1e-6);
        rig.set(id, value);
        rig.exchange();
        const double first = rig.run({1.0}).back();
        const double b0 = rig.effect.order == FixedFilter::k24dB ? rig.effect.biquad1.b0 * rig.effect.biquad2.b0 : rig.effect.biquad1.b0;
        EXPECT_DOUBLE_EQ(first, b0) << "id " << id;  // output of zero states
    }
}

// 32-bit samples give the 64-bit results rounded to single precision.
TEST(FixedFilterEffect, ThirtyTwoBitMatchesSixtyFour) {
    Rig a({1, 2, 1, 3000.0, 48000}), b({1, 2, 1, 3000.0, 48000});
    std::vector<double> in(512);
    for (std::size_t n = 0; n < in.size(); ++n) in[n] = static_cast<float>(std::sin(0.37 * n) * 0.7);
    const std::vector<double> expected = a.run(in);
    Stereo in32(in.size()), out32(in.size());
    in32.l.assign(in.begin(), in.end());
    in32.r = in32.l;
    test_support::process_once(b.effect, in32, out32);
    const std::vector<float>& ol = out32.l;
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(ol[n], static_cast<float>(expected[n])) << n;
}

}  // namespace
