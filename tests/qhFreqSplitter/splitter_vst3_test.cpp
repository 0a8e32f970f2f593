// qhFreqSplitter as a VST3 host sees it: one input bus and three output buses with their
// names and arrangements, and three bands in 32 and 64 bits through the real module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "pluginterfaces/vst/vstspeaker.h"
#include "support/measure.h"
#include "support/param_table.h"
#include "support/signals.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int kFrames = 8192;

double db_at(const std::vector<double>& h, double freq) {
    return test_support::db(std::abs(test_support::response_at_direct(h, freq, kRate)));
}

class SplitterVst3 : public ::testing::Test {
protected:
    SplitterVst3() : module(vst3host::vst3_path("qhFreqSplitter")) {}
    vst3host::Module module;
};

TEST_F(SplitterVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhFreqSplitter",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x09, 'q', 'h', 'f', 'r', 'e', 'q', 's', 'p', 'l'});
}

TEST_F(SplitterVst3, OneInputBusThreeOutputBuses) {
    vst3host::Instance fx(module);
    ASSERT_EQ(fx.component->getBusCount(sv::kAudio, sv::kInput), 1);
    ASSERT_EQ(fx.component->getBusCount(sv::kAudio, sv::kOutput), 3);
    const struct {
        sv::BusDirection direction;
        int index;
        const char* name;
    } buses[] = {{sv::kInput, 0, "Main In"}, {sv::kOutput, 0, "Low Out"}, {sv::kOutput, 1, "Mid Out"},
                 {sv::kOutput, 2, "High Out"}};
    for (const auto& b : buses) {
        SCOPED_TRACE(b.name);
        sv::BusInfo info{};
        ASSERT_EQ(fx.component->getBusInfo(sv::kAudio, b.direction, b.index, info), sb::kResultOk);
        EXPECT_EQ(info.mediaType, sv::kAudio);
        EXPECT_EQ(info.direction, b.direction);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(vst3host::to_utf8(info.name), b.name);
        EXPECT_EQ(info.busType, sv::kMain);
        EXPECT_EQ(info.flags, sv::BusInfo::kDefaultActive);
    }
    sv::BusInfo none{};
    EXPECT_NE(fx.component->getBusInfo(sv::kAudio, sv::kOutput, 3, none), sb::kResultOk);
}

TEST_F(SplitterVst3, Arrangements) {
    vst3host::Instance fx(module);
    sv::SpeakerArrangement in[1] = {sv::SpeakerArr::kStereo};
    sv::SpeakerArrangement out[4] = {sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo,
                                     sv::SpeakerArr::kStereo};
    EXPECT_EQ(fx.processor->setBusArrangements(in, 1, out, 3), sb::kResultOk);
    EXPECT_EQ(fx.processor->setBusArrangements(in, 1, out, 4), sb::kResultFalse);
    sv::SpeakerArrangement arr = 0;
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kOutput, 2, arr), sb::kResultOk);
    EXPECT_EQ(arr, sv::SpeakerArr::kStereo);
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kOutput, 3, arr), sb::kResultFalse);
}

// Low, Mid and High of an impulse in both sample sizes: the three buses add up to an allpass
// and the bands meet at their splits at -6.02 dB.
class SplitterVst3Bands : public SplitterVst3, public ::testing::WithParamInterface<int> {};

template <typename S>
std::vector<std::vector<S>> render_impulse(vst3host::Instance& fx) {
    std::vector<S> in(kFrames, S(0));
    in[0] = S(1);
    std::vector<std::vector<S>> out(6, std::vector<S>(kFrames, S(0)));
    S* outs[6];
    for (int i = 0; i < 6; ++i) outs[i] = out[static_cast<std::size_t>(i)].data();
    const vst3host::BlockResult r = fx.process_buses(in.data(), in.data(), outs, 3, kFrames);
    EXPECT_EQ(r.result, sb::kResultOk);
    EXPECT_EQ(r.output_silence, (std::vector<sb::uint64>{0, 0, 0}));
    return out;
}

TEST_P(SplitterVst3Bands, AddUpToAnAllpass) {
    const bool doubles = GetParam() == sv::kSample64;
    for (double order : {0.0, 1.0}) {
        vst3host::Instance fx(module);
        fx.setup(kRate, kFrames, GetParam());
        fx.set_param(2, order);
        fx.set_param(0, fx.to_normalized(0, 150.0));  // plain values in Hz
        fx.set_param(1, fx.to_normalized(1, 6000.0));
        std::vector<std::vector<double>> out(6);
        if (doubles) {
            out = render_impulse<double>(fx);
        } else {
            for (auto [i, band] = std::pair{0, render_impulse<float>(fx)}; i < 6; ++i)
                out[static_cast<std::size_t>(i)].assign(band[static_cast<std::size_t>(i)].begin(),
                                                        band[static_cast<std::size_t>(i)].end());
        }
        std::vector<double> sum(kFrames);
        for (int n = 0; n < kFrames; ++n) sum[n] = out[0][n] + out[2][n] + out[4][n];
        for (double f : {25.0, 150.0, 900.0, 6000.0, 18000.0}) EXPECT_NEAR(db_at(sum, f), 0.0, 0.01) << f;
        EXPECT_NEAR(db_at(out[0], 150.0), -6.02, 0.05);
        EXPECT_NEAR(db_at(out[5], 6000.0), -6.02, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, SplitterVst3Bands, ::testing::Values(sv::kSample32, sv::kSample64),
                         [](const auto& info) { return std::string(info.param == sv::kSample32 ? "f32" : "f64"); });

// Fewer than three output buses: the host's buffers must not be left holding what they held
// before while the call reports success: either the bands are rendered, or the buses are
// cleared and flagged silent.
TEST_F(SplitterVst3, FewerOutputBusesLeaveNoStaleAudio) {
    vst3host::Instance fx(module);
    fx.setup(kRate, 256);
    constexpr float kStale = 7.0f;
    std::vector<float> in(256, 0.25f);
    for (int buses : {1, 2}) {
        std::vector<std::vector<float>> out(6, std::vector<float>(256, kStale));
        float* outs[6];
        for (int i = 0; i < 6; ++i) outs[i] = out[static_cast<std::size_t>(i)].data();
        const vst3host::BlockResult r = fx.process_buses(in.data(), in.data(), outs, buses, 256);
        if (r.result != sb::kResultOk) continue;
        for (int b = 0; b < buses; ++b) {
            SCOPED_TRACE("buses " + std::to_string(buses) + ", bus " + std::to_string(b));
            bool stale = false, silent = true;
            for (int c = 0; c < 2; ++c)
                for (float v : out[static_cast<std::size_t>(2 * b + c)]) {
                    stale = stale || v == kStale;
                    silent = silent && v == 0.0f;
                }
            EXPECT_FALSE(stale);
            if (silent) {
                EXPECT_EQ(r.output_silence[static_cast<std::size_t>(b)], 3u);
            }
        }
    }
}

// The bands of a noise burst with both splits on, through a fresh instance set up for blocks
// of 256 frames, processed in blocks of `block` frames with the first `buses` output buses;
// `broken` names a bus given without channel buffers. Buffers not written keep 7.
struct BusSetup {
    int buses = 3;
    int broken = -1;
    sb::int32 block = 256;
};

template <typename S>
std::vector<std::vector<S>> render_buses(vst3host::Module& module, int sample_size, double order,
                                         const BusSetup& setup) {
    vst3host::Instance fx(module);
    fx.setup(kRate, 256, sample_size);
    fx.set_param(2, order);
    fx.set_param(0, fx.to_normalized(0, 200.0));
    fx.set_param(1, fx.to_normalized(1, 4000.0));
    const auto noise = test_support::noise<vst3host::StereoOf<S>>(3000);
    std::vector<std::vector<S>> out(6, std::vector<S>(noise.size(), S(7)));
    for (std::size_t at = 0; at < noise.size(); at += static_cast<std::size_t>(setup.block)) {
        const auto frames =
            static_cast<sb::int32>(std::min<std::size_t>(static_cast<std::size_t>(setup.block), noise.size() - at));
        S* outs[6];
        for (int i = 0; i < 6; ++i) outs[i] = out[static_cast<std::size_t>(i)].data() + at;
        if (setup.broken >= 0) outs[2 * setup.broken + 1] = nullptr;
        const vst3host::BlockResult r =
            fx.process_buses(noise.l.data() + at, noise.r.data() + at, outs, setup.buses, frames);
        EXPECT_EQ(r.result, sb::kResultOk);
    }
    return out;
}

// A host that gives fewer output buses than declared, or a bus without channel buffers, or a
// block longer than it announced: every bus given carries, sample for sample, what it carries
// when the host gives all three in blocks it announced; the main bus has the Low band.
TEST_P(SplitterVst3Bands, BusesGivenCarryTheirBandsWhateverBusesAreMissing) {
    const auto run = [&](double order, const BusSetup& setup) {
        std::vector<std::vector<double>> out(6);
        if (GetParam() == sv::kSample64) return render_buses<double>(module, GetParam(), order, setup);
        const auto got = render_buses<float>(module, GetParam(), order, setup);
        for (std::size_t i = 0; i < 6; ++i) out[i].assign(got[i].begin(), got[i].end());
        return out;
    };
    for (double order : {0.0, 1.0}) {
        const auto all = run(order, {});
        double mid = 0.0;
        for (double v : all[2]) mid += std::fabs(v);
        ASSERT_GT(mid, 100.0);  // the comparison below is not between silences
        const BusSetup setups[] = {{1, -1, 256}, {2, -1, 256}, {3, 1, 256}, {3, 2, 256},
                                   {1, -1, 3000}, {2, -1, 700}, {3, -1, 3000}};
        for (const BusSetup& setup : setups) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", buses " << setup.buses << ", broken "
                                            << setup.broken << ", block " << setup.block);
            const auto got = run(order, setup);
            for (int b = 0; b < 3; ++b) {
                const bool given = b < setup.buses && b != setup.broken;
                const std::vector<double> stale(all[0].size(), 7.0);
                EXPECT_EQ(got[static_cast<std::size_t>(2 * b)], given ? all[static_cast<std::size_t>(2 * b)] : stale)
                    << "bus " << b;
                if (b != setup.broken) {
                    EXPECT_EQ(got[static_cast<std::size_t>(2 * b + 1)],
                              given ? all[static_cast<std::size_t>(2 * b + 1)] : stale)
                        << "bus " << b;
                }
            }
        }
    }
}

// Three output buses of which one carries no channel buffers: the call returns.
TEST_F(SplitterVst3, OutputBusWithoutBuffersDoesNotCrash) {
    vst3host::Instance fx(module);
    fx.setup(kRate, 64);
    std::vector<float> in(64, 0.25f);
    std::vector<std::vector<float>> out(4, std::vector<float>(64, 0.0f));
    float* in_ch[2] = {in.data(), in.data()};
    float* ch0[2] = {out[0].data(), out[1].data()};
    float* ch1[2] = {out[2].data(), out[3].data()};
    sv::AudioBusBuffers input{};
    input.numChannels = 2;
    input.channelBuffers32 = in_ch;
    sv::AudioBusBuffers outputs[3] = {};
    outputs[0].numChannels = outputs[1].numChannels = outputs[2].numChannels = 2;
    outputs[0].channelBuffers32 = ch0;
    outputs[1].channelBuffers32 = ch1;
    outputs[2].channelBuffers32 = nullptr;
    sv::ProcessData data;
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = sv::kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 3;
    data.inputs = &input;
    data.outputs = outputs;
    fx.process_raw(data);
    outputs[2].channelBuffers32 = ch1;
    outputs[2].numChannels = 0;
    fx.process_raw(data);
    SUCCEED();
}

}  // namespace
