// qhDualFilter as a CLAP host sees it: identity, the parameter table with its value texts,
// saved state, ports, and rendered audio through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstring>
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

constexpr const char* kName = "qhDualFilter";

class DualFilterClap : public ::testing::Test {
protected:
    DualFilterClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(DualFilterClap, Descriptor) { expect_clap_descriptor(host, "qhDualFilter", "qhDualFilter", "0.11.0"); }

TEST_F(DualFilterClap, PortsAndLatency) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    expect_clap_stereo_effect_ports(p);
}

// One row per parameter, in display order: plain range and default, flags, and the text of
// the default value as the host shows it (number, blank, unit).
const std::vector<ClapParamRow> kParams = {
    {0, "Filter Type 1", 0, 11, 0, kClapList, "Off "},
    {1, "Filter Type 2", 0, 11, 0, kClapList, "Off "},
    {2, "Filter Routing", 0, 2, 0, kClapList, "Serial "},
    {3, "Filter Balance", 0, 100, 100, kClapContinuous, "100.0 %"},
    {4, "Filter Cutoff", 10, 22000, 22000, kClapContinuous, "22000.0 Hz", Scale::Log2},
    {5, "Filter Offset", -36, 36, 0, kClapContinuous, "0.0 st"},
    {6, "Filter Q", 0, 100, 0, kClapContinuous, "0.0 %"},
    {7, "Filter Mod", 0, 8, 0, kClapContinuous, "0.00 oct"},
    {8, "Amp Mod", 0, 100, 0, kClapContinuous, "0.0 %"},
    {9, "LFO Rate", 0.02, 20, 1, kClapContinuous, "1.00 Hz", Scale::Log2},
    {10, "LFO Phase", 0, 360, 0, kClapContinuous, "0.0 \xC2\xB0"},
    {11, "LFO Sync", 0, 27, 0, kClapList, "Off "},
    {12, "LFO Wave", 0, 4, 0, kClapList, "Triangle "},
    {13, "LFO Stereo", 0, 1, 0, kClapList, "Off "},
    {14, "Pan Law", -9, -3, -6, kClapContinuous, "-6.0 dB"},
    {15, "Mix", 0, 100, 100, kClapContinuous, "100.0 %"},
    {16, "Output", -12, 12, 0, kClapContinuous, "0.0 dB"},
};

TEST_F(DualFilterClap, ParameterTable) {
    ClapPlugin p = host.create();
    ASSERT_EQ(p.param_count(), 17u);
    expect_clap_params(p, kParams);
}

// The one byte outside ASCII: the degree sign of "LFO Phase" (Latin-1 0xB0) reaches a CLAP
// host as UTF-8, C2 B0.
TEST_F(DualFilterClap, DegreeSignIsUtf8) {
    ClapPlugin p = host.create();
    const auto text = p.text(10, 90.0);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "90.0 \xC2\xB0");
    EXPECT_FLOAT_EQ(*p.parse(10, *text), 90.0f);
}

struct TextCase {
    std::uint32_t id;
    double value;  // internal
    const char* text;
};

TEST_F(DualFilterClap, ValueTexts) {
    ClapPlugin p = host.create();
    const TextCase cases[] = {
        {0, 1, "LP2 "},       {0, 2, "LP4 "},     {1, 7, "Notch2 "},      {1, 8, "AP4+ "},
        {1, 9, "AP4- "},      {1, 10, "Comb+ "},  {1, 11, "Comb- "},      {2, 1, "Parallel "},
        {2, 2, "Diff "},      {11, 4, "1/4 "},    {11, 13, "1/4T "},      {11, 22, "1/4. "},
        {11, 27, "8/1. "},    {12, 1, "Sine "},   {12, 4, "Ramp Dn "},    {13, 1, "On "},
        {5, -36, "-36.0 st"}, {7, 2.5, "2.50 oct"}, {14, -3.25, "-3.3 dB"}, {4, std::log2(1000.0), "1000.0 Hz"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(p.text(c.id, c.value), std::string(c.text)) << c.id << " " << c.value;
}

TEST_F(DualFilterClap, TextsReadBack) {
    ClapPlugin p = host.create();
    EXPECT_FLOAT_EQ(*p.parse(4, "1000"), log2f(1000.0f));
    EXPECT_FLOAT_EQ(*p.parse(9, "0.5 Hz"), -1.0f);
    EXPECT_FLOAT_EQ(*p.parse(10, "90.0 \xB0"), 90.0f);
    EXPECT_FLOAT_EQ(*p.parse(16, "-6.5"), -6.5f);
    EXPECT_FALSE(p.parse(16, "loud").has_value());
}

TEST_F(DualFilterClap, SavedStateNamesThePlugin) {
    ClapPlugin p = host.create();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_GE(chunk->size(), 17u);
    const std::vector<std::uint8_t> head(chunk->begin(), chunk->begin() + 17);
    // magic, chunk_id 0xB493FA0C, program tag, program number 0, empty name
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x62, 0x60, 0x43, 0x2A, 0x0C, 0xFA, 0x93, 0xB4, 0x00, 0x00, 0x00,
                                               0x00, 0x03, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(DualFilterClap, StateRoundTripsAndRefusesOtherPlugins) {
    ClapPlugin a = host.create();
    a.set_param(1, 10.0);
    a.set_param(4, std::log2(440.0));
    a.set_param(10, 123.4);
    a.set_param(11, 22.0);
    a.flush();
    const auto chunk = a.save();
    ASSERT_TRUE(chunk.has_value());

    ClapPlugin b = host.create();
    ASSERT_TRUE(b.load(*chunk));
    for (std::uint32_t id = 0; id < 17; ++id) EXPECT_FLOAT_EQ(b.value(id), a.value(id)) << id;

    std::vector<std::uint8_t> foreign = *chunk;
    foreign[4] = 0x02;  // the crusher's chunk_id
    EXPECT_FALSE(b.load(foreign));
    EXPECT_FLOAT_EQ(b.value(4), a.value(4));
}

Stereo noise(std::size_t frames) { return lcg_noise<Stereo>(frames); }

TEST_F(DualFilterClap, DefaultsPassTheInputThrough) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    const Stereo in = noise(2000);
    const Stereo out = p.render(in);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_NEAR(out.l[n], in.l[n], 1e-6) << n;
        ASSERT_NEAR(out.r[n], in.r[n], 1e-6) << n;
    }
}

TEST_F(DualFilterClap, DiffOfEqualSlotsCancels) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(0, 2.0);  // LP4
    p.set_param(1, 2.0);
    p.set_param(2, 2.0);  // Diff
    p.set_param(3, 50.0);
    p.set_param(6, 80.0);
    const Stereo out = p.render(noise(4096));
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out.l[n], 0.0f) << n;
}

// Host modulation moves the parameters read with their offset ("Output"), not the ones read
// as their stored position ("Mix", "Amp Mod").
TEST_F(DualFilterClap, ModulationReachesOnlyModulatedReads) {
    const Stereo in = noise(512);
    auto render_with = [&](clap_id id, double amount) {
        ClapPlugin p = host.create();
        EXPECT_TRUE(p.activate(48000));
        p.mod_param(id, amount);
        return p.render(in, 512);
    };
    const Stereo louder = render_with(16, 6.0);
    const Stereo mix = render_with(15, -100.0);
    const Stereo amp = render_with(8, 100.0);
    const double g = exp2f(6.0f * 0.16609640419483185f);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_NEAR(louder.l[n], in.l[n] * g, 1e-5) << n;
        ASSERT_NEAR(mix.l[n], in.l[n], 1e-6) << n;
        ASSERT_NEAR(amp.l[n], in.l[n], 1e-6) << n;
    }
}

// The host's transport reaches the LFO: playing at beat 3.25 with "1/4" and "LFO Phase" 90
// degrees puts the triangle at 1, and "Amp Mod" 100 % then leaves a gain of 0.0001.
TEST_F(DualFilterClap, BeatLockedTremoloThroughTheTransport) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(8, 100.0);
    p.set_param(10, 90.0);
    p.set_param(11, 4.0);
    hux_test::Transport t;
    t.beats = 3.25;
    t.tempo = 120.0;
    t.advance = false;
    p.set_transport(t);
    const Stereo out = p.render(Stereo(1, 1.0f), 1);
    EXPECT_NEAR(out.l[0], 0.0001, 1e-7);
    EXPECT_NEAR(out.r[0], 0.0001, 1e-7);
}

// Without any tempo from the host a synced LFO runs as at 120 BPM: "1/4" at 48 kHz is 2 Hz.
TEST_F(DualFilterClap, SyncedLfoWithoutHostTempo) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(8, 100.0);
    p.set_param(11, 4.0);
    p.clear_transport();
    const Stereo out = p.render(Stereo(600, 1.0f), 600);
    // Triangle from phase 0: m rises by 1/12000 per sample, the output is 1 - 0.9999 m.
    for (std::size_t n = 1; n < out.size(); ++n)
        ASSERT_NEAR(out.l[n - 1] - out.l[n], 0.9999 / 12000.0, 2e-6) << n;
}

}  // namespace
