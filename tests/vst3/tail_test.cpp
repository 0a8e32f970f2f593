// Every built deliverable reports a VST3 tail that covers all it still plays once its input
// falls silent. A host that suspends a plug-in whose input is silent calls process only for
// the reported tail after the input ends, so whatever sounds later (a reverb tail, the last
// echoes) is cut. Checked as the SDK's tail test does: noise, then silent input, and every
// output sample at or above its silence threshold must lie within the reported tail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/deliverables.h"
#include "support/signals.h"
#include "vst3_host.h"

using namespace vst3host;

namespace {

constexpr double kSilence = 1e-7;  // the SDK test suite's silence threshold
constexpr double kRate = 48000.0;
constexpr sb::int32 kBlock = 512;
constexpr std::size_t kNoiseFrames = 8 * kBlock;
constexpr auto kSilentFrames = static_cast<std::size_t>(3 * kRate);

// Settings (parameter title, plain value) under which a deliverable rings or holds long after
// its input ends where its defaults barely do; the others ring enough at their defaults.
std::vector<std::pair<std::string, double>> ringing(const std::string& name) {
    if (name == "qhReverb") return {{"Time", 40000.0}};
    if (name == "qhDelay") return {{"Feedback", 90.0}};
    if (name == "qhDualFilter") return {{"Filter Type 1", 10.0}, {"Filter Cutoff", 1000.0}, {"Filter Q", 100.0}};
    if (name == "qhChannelTool") return {{"Delay L", 100.0}, {"Delay R", 100.0}};
    if (name == "qhComp") return {{"Limiter Attack", 5.0}};  // 8 ms look-ahead
    if (name == "qhGlitch") return {{"Scatter", 500.0}};
    return {};
}

// Frames after the input went silent until the last output sample at or above the threshold,
// on any channel of any output bus, has passed; 0 when there is none.
template <typename S>
std::size_t sounding_frames(const std::vector<StereoOf<S>>& outs) {
    std::size_t frames = 0;
    for (const StereoOf<S>& bus : outs)
        for (const std::vector<S>* channel : {&bus.l, &bus.r})
            for (std::size_t i = channel->size(); i > frames; --i)
                if (std::fabs(static_cast<double>((*channel)[i - 1])) >= kSilence) {
                    frames = i;
                    break;
                }
    return frames;
}

bool within_tail(sb::uint32 tail, std::size_t frames) { return tail == sv::kInfiniteTail || frames <= tail; }

// Noise, then silent input with or without the input silence flags; the output after the
// input ends must end within the tail the plug-in reports.
template <typename S>
void expect_tail_covers_output(Module& module, const std::string& name, sb::int32 sample_size, bool flagged) {
    Instance fx(module);
    fx.setup(kRate, kBlock, sample_size);
    for (const auto& [title, plain] : ringing(name)) fx.set_plain(fx.param_id(title), plain);
    fx.render_outputs(test_support::noise<StereoOf<S>>(kNoiseFrames, 0.5), kBlock);
    fx.input_silence = flagged ? 3 : 0;
    const std::size_t sounding = sounding_frames(fx.render_outputs(StereoOf<S>(kSilentFrames), kBlock));
    // Every deliverable still sounds here at these settings; without that the check below
    // would hold for any tail.
    EXPECT_GT(sounding, 0u) << "nothing sounds after the input ends";
    const sb::uint32 tail = fx.processor->getTailSamples();
    EXPECT_TRUE(within_tail(tail, sounding))
        << "output sounds for " << sounding << " frames after the input ends, beyond the reported tail of " << tail
        << " (" << (sample_size == sv::kSample64 ? "64" : "32") << "-bit, input silence flags "
        << (flagged ? "set" : "clear") << ")";
}

class Vst3Tail : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(Vst3Tail, CoversWhatSoundsAfterTheInputEnds) {
    const std::string name = GetParam();
    Module module(vst3_path(name));
    bool has64;
    {
        Instance fx(module);
        has64 = fx.processor->canProcessSampleSize(sv::kSample64) == sb::kResultOk;
    }
    for (const bool flagged : {false, true}) {
        expect_tail_covers_output<float>(module, name, sv::kSample32, flagged);
        if (has64) expect_tail_covers_output<double>(module, name, sv::kSample64, flagged);
    }
}

// Nothing the host does first changes the answer: a host may ask before activating, or only
// once, at whatever rate it runs.
TEST_P(Vst3Tail, InfiniteBeforeAndAfterActivation) {
    Module module(vst3_path(GetParam()));
    Instance fx(module);
    EXPECT_EQ(fx.processor->getTailSamples(), sv::kInfiniteTail) << "before activation";
    for (const double rate : {44100.0, 96000.0}) {
        fx.setup(rate, kBlock);
        EXPECT_EQ(fx.processor->getTailSamples(), sv::kInfiniteTail) << "active at " << rate << " Hz";
        ASSERT_EQ(fx.component->setActive(false), sb::kResultOk);
        EXPECT_EQ(fx.processor->getTailSamples(), sv::kInfiniteTail) << "deactivated after " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Vst3Tail, ::testing::ValuesIn(deliverables()),
                         [](const auto& info) { return info.param; });
