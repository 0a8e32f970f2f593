// qhChannelTool as a CLAP host sees it: identity, the parameter table with its value texts,
// state, and a negative delay reported as latency through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <string>
#include <vector>

#include "clap_host.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

constexpr const char* kName = "qhChannelTool";
constexpr std::uint32_t kAutomatable = CLAP_PARAM_IS_AUTOMATABLE;
constexpr std::uint32_t kStepped = CLAP_PARAM_IS_STEPPED;
constexpr std::uint32_t kModulatable = CLAP_PARAM_IS_MODULATABLE;

long first_nonzero(const std::vector<float>& x) {
    for (std::size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f) return static_cast<long>(n);
    return -1;
}

class ChannelToolClap : public ::testing::Test {
protected:
    ChannelToolClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(ChannelToolClap, Descriptor) {
    const clap_plugin_descriptor_t& d = host.descriptor();
    EXPECT_STREQ(d.id, "qhChannelTool");
    EXPECT_STREQ(d.name, "qhChannelTool");
    EXPECT_STREQ(d.version, "0.11.0");
    std::vector<std::string> features;
    for (const char* const* f = d.features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
}

TEST_F(ChannelToolClap, PortsAndNoLatencyAtDefaults) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.port_count(true), 1u);
    EXPECT_EQ(p.port_count(false), 1u);
    EXPECT_EQ(p.port(0, false)->channel_count, 2u);
    EXPECT_EQ(p.latency(), 0u);
    EXPECT_FALSE(p.gain_adjustment().has_value());
}

struct ParamRow {
    std::uint32_t id;
    const char* name;
    double min, max, default_value;
    bool stepped;
    const char* default_text;
};

const ParamRow kParams[] = {
    {0, "Delay L", -100, 100, 0, false, "0.0 ms"},  {1, "Delay R", -100, 100, 0, false, "0.0 ms"},
    {2, "Delay Link", 0, 1, 1, true, "On "},        {3, "Invert L", 0, 1, 0, true, "Off "},
    {4, "Invert R", 0, 1, 0, true, "Off "},         {5, "Flip L-R", 0, 1, 0, true, "Off "},
    {6, "Width", 0, 200, 100, false, "100.0 %"},    {7, "Pan", -100, 100, 0, false, "0.0 %"},
    {8, "Gain", -36, 24, 0, false, "0.0 dB"},
};

TEST_F(ChannelToolClap, ParameterTable) {
    ClapPlugin p = host.create();
    ASSERT_EQ(p.param_count(), 9u);
    for (std::uint32_t index = 0; index < 9; ++index) {
        const ParamRow& row = kParams[index];
        SCOPED_TRACE(row.name);
        const clap_param_info_t info = p.param_info(index);
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        // Switches are stepped lists; every continuous control is modulatable.
        EXPECT_EQ(info.flags, kAutomatable | (row.stepped ? kStepped : kModulatable));
        EXPECT_EQ(info.min_value, row.min);
        EXPECT_EQ(info.max_value, row.max);
        EXPECT_EQ(info.default_value, row.default_value);
        EXPECT_EQ(p.text(row.id, p.value(row.id)), std::string(row.default_text));
    }
    EXPECT_EQ(p.text(0, -5.0), "-5.0 ms");
    EXPECT_EQ(p.text(8, -0.04), "-0.0 dB");
    EXPECT_FLOAT_EQ(*p.parse(0, "-5.0 ms"), -5.0f);
    EXPECT_FLOAT_EQ(*p.parse(7, "-50"), -50.0f);
}

// "Delay L" -5 ms, unlinked, at 48000 Hz: the binding asks for a restart from the block,
// the host learns 240 samples at the next activation, and the right channel comes 240
// samples late while the left passes at once.
TEST_F(ChannelToolClap, NegativeDelayBecomesLatency) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(2, 0.0);
    p.set_param(0, -5.0);
    p.render(Stereo(64));
    EXPECT_GE(p.record().restart_requests, 1);
    const int changed = p.record().latency_changed;
    p.deactivate();
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.latency(), 240u);
    EXPECT_EQ(p.record().latency_changed, changed + 1);

    Stereo in(1000);
    in.l[3] = 1.0f;
    in.r[3] = 0.5f;
    const Stereo out = p.render(in, 100);
    EXPECT_EQ(first_nonzero(out.l), 3);
    EXPECT_EQ(first_nonzero(out.r), 3 + 240);
    EXPECT_NEAR(out.r[243], 0.5f, 1e-6);
    EXPECT_TRUE(p.record().errors.empty());
}

// A host modulation of "Delay L" (linked) moves both channels' read distance the same way:
// latency only.
TEST_F(ChannelToolClap, ModulatedDelayCountsToo) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    p.mod_param(0, -10.0);
    p.render(Stereo(64));
    p.deactivate();
    ASSERT_TRUE(p.activate(44100));
    EXPECT_EQ(p.latency(), 441u);
    Stereo in(200);
    in.l[5] = in.r[5] = 1.0f;
    const Stereo out = p.render(in);
    EXPECT_EQ(first_nonzero(out.l), 5);
    EXPECT_EQ(first_nonzero(out.r), 5);
}

TEST_F(ChannelToolClap, StateRoundTrip) {
    ClapPlugin a = host.create();
    a.set_param(2, 0.0);
    a.set_param(1, -12.5);
    a.set_param(6, 150.0);
    a.flush();
    const auto chunk = a.save();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_GE(chunk->size(), 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(chunk->begin() + 4, chunk->begin() + 12),
              (std::vector<std::uint8_t>{0x0B, 0xFA, 0x93, 0xB4, 0, 0, 0, 0}));
    ClapPlugin b = host.create();
    ASSERT_TRUE(b.load(*chunk));
    EXPECT_EQ(b.value(2), 0.0);
    EXPECT_EQ(b.value(1), -12.5);
    EXPECT_EQ(b.value(6), 150.0);
}

}  // namespace
