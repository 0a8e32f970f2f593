// qhChannelTool as a VST3 host sees it: class information, parameter records, a negative
// delay reported through restartComponent and getLatencySamples, and 64-bit audio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/measure.h"
#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// The restartComponent flag these tests expect for a latency change; it is the value of the VST3
// SDK's latency-changed restart flag.
constexpr sb::int32 kLatencyChanged = 8;

using test_support::first_nonzero;

class ChannelToolVst3 : public ::testing::Test {
protected:
    // Each test gets a freshly loaded module, found by the plug-in's name, so no instance state
    // carries over between tests.
    ChannelToolVst3() : module(vst3host::vst3_path("qhChannelTool")) {}
    vst3host::Module module;
};

TEST_F(ChannelToolVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhChannelTool",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x0B, 'q', 'h', 'c', 'h', 'a', 'n', 'n', 'e', 'l'});
}

TEST_F(ChannelToolVst3, ParameterRecords) {
    using test_support::kVst3Automate, test_support::kVst3List;
    vst3host::Instance fx(module);
    test_support::expect_vst3_params(fx, {
                                             {0, "Delay L", "ms", 0, kVst3Automate},
                                             {1, "Delay R", "ms", 0, kVst3Automate},
                                             {2, "Delay Link", "", 1, kVst3List},
                                             {3, "Invert L", "", 1, kVst3List},
                                             {4, "Invert R", "", 1, kVst3List},
                                             {5, "Flip L-R", "", 1, kVst3List},
                                             {6, "Width", "%", 0, kVst3Automate},
                                             {7, "Pan", "%", 0, kVst3Automate},
                                             {8, "Gain", "dB", 0, kVst3Automate},
                                         });
    EXPECT_EQ(fx.value_text(0, 0.475), "-5.0");
    EXPECT_EQ(fx.value_text(2, 1.0), "On");
    // Width's normalised default is the midpoint of its range.
    EXPECT_DOUBLE_EQ(fx.get_param(6), 0.5);
}

TEST_F(ChannelToolVst3, NegativeDelayBecomesLatency) {
    vst3host::Instance fx(module);
    fx.setup(48000, 512);
    EXPECT_EQ(fx.processor->getLatencySamples(), 0u);
    // Restarts reported during setup are dropped, so that only restarts caused by the delay change
    // below are counted.
    fx.handler.restarts.clear();
    // Normalised 0 turns Delay Link off, so the left delay can go negative on its own.
    fx.set_param(2, 0.0);
    fx.set_plain(0, -5.0);
    std::vector<float> in_l(512), in_r(512), out_l(512), out_r(512);
    ASSERT_EQ(fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), 512), sb::kResultOk);
    EXPECT_EQ(fx.handler.restarts, (std::vector<sb::int32>{kLatencyChanged}));
    // 5 ms at 48000 Hz is 0.005 × 48000 = 240 samples of reported latency.
    EXPECT_EQ(fx.processor->getLatencySamples(), 240u);

    // Impulses at frame 3 on both inputs: the left one arrives undelayed, and the right one is
    // pushed back by the 240 samples of latency.
    in_l[3] = 1.0f;
    in_r[3] = 0.5f;
    ASSERT_EQ(fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), 512), sb::kResultOk);
    EXPECT_EQ(first_nonzero(out_l), 3);
    EXPECT_EQ(first_nonzero(out_r), 243);
    // The right channel keeps its 0.5 level, so the delay moves the sample without scaling it.
    EXPECT_NEAR(out_r[243], 0.5f, 1e-6);

    // Back to no delay: the latency goes back to 0, once.
    fx.set_plain(0, 0.0);
    ASSERT_EQ(fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), 512), sb::kResultOk);
    // Exactly one more latency-changed flag is appended when the delay returns to zero, with no
    // repeats.
    EXPECT_EQ(fx.handler.restarts, (std::vector<sb::int32>{kLatencyChanged, kLatencyChanged}));
    EXPECT_EQ(fx.processor->getLatencySamples(), 0u);
}

TEST_F(ChannelToolVst3, DelayAndFlipIn64Bits) {
    vst3host::Instance fx(module);
    fx.setup(96000, 2048, sv::kSample64);
    fx.set_param(2, 0.0);
    fx.set_plain(1, 10.0);  // 960 samples on the right input
    fx.set_param(5, 1.0);   // then the channels swap
    std::vector<double> in_l(2048), in_r(2048), out_l(2048), out_r(2048);
    // This silent first block carries the parameter changes, so the impulses in the next block
    // meet the settled delays.
    ASSERT_EQ(fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), 2048), sb::kResultOk);
    in_l[7] = 0.25;
    in_r[7] = -0.75;
    ASSERT_EQ(fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), 2048), sb::kResultOk);
    EXPECT_EQ(first_nonzero(out_r), 7);
    // The right input's 960-sample delay (10 ms × 96000 Hz) lands on the left output because of
    // Flip, while the undelayed left input appears on the right at frame 7.
    EXPECT_EQ(first_nonzero(out_l), 7 + 960);
    EXPECT_NEAR(out_r[7], 0.25, 1e-15);
    // The tight tolerance relies on the samples staying 64-bit all the way through.
    EXPECT_NEAR(out_l[967], -0.75, 1e-15);
}

}  // namespace
