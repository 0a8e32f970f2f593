// qhChorus as a CLAP host sees it: identity, ports, the parameter table and its texts, the
// saved state, and rendered audio through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/param_table.h"
#include "support/signals.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;
using namespace test_support;

class ChorusClap : public ::testing::Test {
protected:
    ChorusClap() : host(hux_test::clap_path("qhChorus")) {}
    ClapHost host;
};

TEST_F(ChorusClap, DescriptorPortsAndLatency) {
    expect_clap_descriptor(host, "qhChorus", "qhChorus");
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    expect_clap_stereo_effect_ports(p);
}

// Display order puts Invert (id 6) before Mix (id 5). Internal values: log2 of the shown
// value for Depth and Rate.
TEST_F(ChorusClap, ParameterTable) {
    ClapPlugin p = host.create();
    ASSERT_EQ(p.param_count(), 7u);
    expect_clap_params(p, {
                              {0, "Type", 0, 5, 0, kClapList, "Chorus "},
                              {1, "Offset", 0, 40, 0, kClapContinuous, "0.0 ms"},
                              {2, "Depth", 0, 5.321928024291992, 2, kClapContinuous, "4.0 ms"},
                              {3, "Rate", -3.321928024291992, 3.321928024291992, 0, kClapContinuous, "1.0 Hz"},
                              {4, "Width", 0, 200, 100, kClapContinuous, "100.0 %"},
                              {6, "Invert", 0, 1, 0, kClapList, "Off "},
                              {5, "Mix", 0, 100, 50, kClapContinuous, "50.0 %"},
                          });
}

TEST_F(ChorusClap, ValueTexts) {
    ClapPlugin p = host.create();
    const char* types[] = {"Chorus ", "Chorus+ ", "Ensemble ", "Dim ", "Dim+ ", "Wobble "};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.text(0, i), std::string(types[i]));
    EXPECT_EQ(p.text(6, 1), std::string("On "));
    EXPECT_EQ(p.text(2, std::log2(40.0)), std::string("40.0 ms"));
    EXPECT_EQ(p.text(3, std::log2(0.1)), std::string("0.1 Hz"));
    EXPECT_FLOAT_EQ(*p.parse(0, "Dim+"), 4.0f);
    EXPECT_FLOAT_EQ(*p.parse(3, "2.5 Hz"), std::log2(2.5f));
}

// The defaults as a chunk: header (chunk_id 0xB493FA0E), one program numbered 0 with an empty
// name, the seven plain values as one-byte records, the two end bytes.
TEST_F(ChorusClap, SavedStateOfTheDefaults) {
    ClapPlugin p = host.create();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk.has_value());
    const std::vector<std::uint8_t> expected = {
        0x62, 0x60, 0x43, 0x2A, 0x0E, 0xFA, 0x93, 0xB4, 0x00, 0x00, 0x00, 0x00,  // magic, chunk_id
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                                      // program 0, ""
        0x88, 0x00, 0x00, 0x88, 0x01, 0x00, 0x88, 0x02, 0x04, 0x88, 0x03, 0x01,  // Type, Offset, Depth, Rate
        0x88, 0x04, 0x64, 0x88, 0x05, 0x32, 0x88, 0x06, 0x00,                    // Width, Mix, Invert
        0x00, 0x00};
    EXPECT_EQ(*chunk, expected);
}

TEST_F(ChorusClap, StateRoundTrips) {
    ClapPlugin a = host.create();
    a.set_param(0, 4.0);
    a.set_param(2, std::log2(12.5));
    a.set_param(6, 1.0);
    a.set_param(5, 80.0);
    a.flush();
    const auto chunk = a.save();
    ASSERT_TRUE(chunk.has_value());
    ClapPlugin b = host.create();
    ASSERT_TRUE(b.load(*chunk));
    for (std::uint32_t id = 0; id < 7; ++id) EXPECT_FLOAT_EQ(b.value(id), a.value(id)) << id;
}

// A constant input: the wet path's high-pass removes it, leaving the dry gain of the power
// law: 1/sqrt(2) for the one-copy voices, 1/sqrt(3) for the two-copy voices at Mix 50 %.
// "Dim" multiplies its wet signal by a sine of the rate, which turns the constant into a
// 0.1 Hz wave the 120 Hz high-pass leaves at about 1/1200: a wider tolerance there.
class ChorusDc : public ::testing::TestWithParam<int> {};

TEST_P(ChorusDc, SettlesToTheDryGain) {
    ClapHost host(hux_test::clap_path("qhChorus"));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(0, GetParam());
    p.set_param(2, std::log2(20.0));
    p.set_param(3, std::log2(0.1));
    const Stereo out = p.render(Stereo(24000, 0.5f), 256);
    const bool two_copies = GetParam() == 1 || GetParam() == 2 || GetParam() == 4;
    const double gain = two_copies ? 0.5773502691896258 : 0.7071067811865476;
    const double tolerance = GetParam() == 3 ? 5e-4 : 2e-5;
    for (std::size_t n = 23000; n < out.size(); n += 100) {
        EXPECT_NEAR(out.l[n], 0.5 * gain, tolerance) << n;
        EXPECT_NEAR(out.r[n], 0.5 * gain, tolerance) << n;
    }
}

const char* const kTypeTestNames[] = {"Chorus", "ChorusPlus", "Ensemble", "Dim", "DimPlus", "Wobble"};

INSTANTIATE_TEST_SUITE_P(Types, ChorusDc, ::testing::Range(0, 6),
                         [](const auto& info) { return std::string(kTypeTestNames[info.param]); });

Stereo noise(std::size_t frames) { return lcg_noise<Stereo>(frames); }

// The gain law reads Mix without its modulation, Width with it.
TEST_F(ChorusClap, ModulationReachesWidthButNotMix) {
    const Stereo in = noise(4096);
    auto render = [&](int id, double amount) {
        ClapPlugin p = host.create();
        EXPECT_TRUE(p.activate(48000));
        if (id >= 0) p.mod_param(static_cast<clap_id>(id), amount);
        return p.render(in, 512);
    };
    const Stereo plain = render(-1, 0.0);
    const Stereo mix_mod = render(5, -40.0);
    const Stereo width_mod = render(4, -80.0);
    EXPECT_EQ(mix_mod.l, plain.l);
    EXPECT_EQ(mix_mod.r, plain.r);
    EXPECT_NE(width_mod.l, plain.l);
}

}  // namespace
