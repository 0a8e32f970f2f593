// qhChannelTool as a CLAP host sees it: identity, the parameter table with its value texts,
// state, and a negative delay reported as latency through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <string>
#include <vector>

#include "clap_host.h"
#include "support/measure.h"
#include "support/param_table.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

constexpr const char* kName = "qhChannelTool";
using test_support::first_nonzero;

class ChannelToolClap : public ::testing::Test {
protected:
    ChannelToolClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(ChannelToolClap, Descriptor) {
    test_support::expect_clap_descriptor(host, "qhChannelTool", "qhChannelTool", "0.11.0");
}

TEST_F(ChannelToolClap, PortsAndNoLatencyAtDefaults) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    test_support::expect_clap_stereo_effect_ports(p);
}

TEST_F(ChannelToolClap, ParameterTable) {
    using test_support::kClapContinuous, test_support::kClapList;
    ClapPlugin p = host.create();
    // Switches are stepped lists; every continuous control is modulatable.
    test_support::expect_clap_params(p,
                                     {
                                         {0, "Delay L", -100, 100, 0, kClapContinuous, "0.0 ms"},
                                         {1, "Delay R", -100, 100, 0, kClapContinuous, "0.0 ms"},
                                         {2, "Delay Link", 0, 1, 1, kClapList, "On "},
                                         {3, "Invert L", 0, 1, 0, kClapList, "Off "},
                                         {4, "Invert R", 0, 1, 0, kClapList, "Off "},
                                         {5, "Flip L-R", 0, 1, 0, kClapList, "Off "},
                                         {6, "Width", 0, 200, 100, kClapContinuous, "100.0 %"},
                                         {7, "Pan", -100, 100, 0, kClapContinuous, "0.0 %"},
                                         {8, "Gain", -36, 24, 0, kClapContinuous, "0.0 dB"},
                                     },
                                     test_support::Match::Exact);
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
