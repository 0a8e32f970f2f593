// The binding's variants: gain reduction, 32-bit only, program-load hook, three outputs,
// output silence, and effects whose hooks throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "local.h"
#include "variants.h"
#include "vst3_host.h"

using namespace vst3host;
using sv::SpeakerArr::kStereo;

// ---- gain reduction, 32-bit only, load_program ------------------------------------------------

TEST(Vst3Meter, AnswersGainReduction) {
    Local<variants::Meter> local;
    const sb::uint32 base = local.fx.ref_count();
    const std::optional<double> gr = local.fx.gain_reduction();
    ASSERT_TRUE(gr);
    EXPECT_EQ(*gr, -6.0);
    EXPECT_EQ(local.effect().reads, 1);
    EXPECT_EQ(local.fx.ref_count(), base);
    // Through the primary table as well.
    EXPECT_EQ(local.plugin->getGainReductionValueInDb(), -6.0);
}

TEST(Vst3Meter, RefusesSixtyFourBitButAppliesTheBlocksChanges) {
    Local<variants::Meter> local;
    EXPECT_EQ(local.fx.processor->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
    EXPECT_EQ(local.fx.processor->canProcessSampleSize(sv::kSample32), sb::kResultOk);
    EXPECT_EQ(local.fx.setup_processing(48000, 64, sv::kSample64), sb::kResultFalse);
    local.fx.setup(48000, 64);
    local.effect().hooks.clear();
    local.fx.flush();
    local.effect().hooks.clear();
    local.fx.set_param(0, 0.5);
    std::vector<double> il(16, 0.5), ir(16, 0.5), ol(16, 9.0), orr(16, 9.0);
    EXPECT_EQ(local.fx.process(il.data(), ir.data(), ol.data(), orr.data(), 16), sb::kResultFalse);
    EXPECT_EQ(local.effect().hooks, std::vector<std::uint32_t>{0});
    EXPECT_EQ(local.effect().depth.value, 12.0f);
    EXPECT_EQ(ol[0], 9.0);
    std::vector<float> fl(16, 0.5f), fr(16, 0.5f), gl(16), gr(16);
    EXPECT_EQ(local.fx.process(fl.data(), fr.data(), gl.data(), gr.data(), 16), sb::kResultOk);
    EXPECT_EQ(gl[3], 0.5f);
}

TEST(Vst3Meter, ProgramsGoThroughLoadProgramAndAreNumberedOne) {
    Local<variants::Meter> local;
    EXPECT_EQ(local.effect().loaded_numbers, std::vector<std::uint32_t>{1});  // the initial program
    const auto chunk = local.fx.save_state();
    ASSERT_GE(chunk.size(), 17u);
    EXPECT_EQ(chunk[12], 3);
    EXPECT_EQ(chunk[13], 1);
    EXPECT_EQ(local.fx.load_state(chunk), sb::kResultOk);
    EXPECT_EQ(local.effect().loaded_numbers, (std::vector<std::uint32_t>{1, 1}));
}

TEST(Vst3Meter, OutputSilenceIsClearedAndFlaggedInputSilencePassed) {
    Local<variants::Meter> local;
    local.fx.setup(48000, 64);
    std::vector<float> il(32, 0.5f), ir(32, 0.5f), ol(32), orr(32);
    local.fx.input_silence = 2;  // right channel silent
    local.fx.process(il.data(), ir.data(), ol.data(), orr.data(), 32);
    EXPECT_EQ(local.effect().last_input_flag, 1);
    EXPECT_EQ(local.fx.last_block.output_silence[0], 0u);
    EXPECT_EQ(ol[31], 0.5f);
    local.fx.input_silence = 0;
    local.fx.set_param(1, 1.0);  // Mute
    local.fx.process(il.data(), ir.data(), ol.data(), orr.data(), 32);
    EXPECT_EQ(local.effect().last_input_flag, 0);
    EXPECT_EQ(local.fx.last_block.output_silence[0], 3u);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(ol[i] + orr[i], 0.0f);
}

TEST(Vst3Meter, EffectsWithoutTheHookRefuseTheInterface) {
    Local<variants::Split> local;
    EXPECT_FALSE(local.fx.gain_reduction());
    EXPECT_EQ(local.plugin->getGainReductionValueInDb(), 0.0);
}

// ---- one input, three outputs ----------------------------------------------------------------

TEST(Vst3Split, ThreeOutputBuses) {
    Local<variants::Split> local;
    sv::IComponent* c = local.fx.component;
    EXPECT_EQ(c->getBusCount(sv::kAudio, sv::kInput), 1);
    EXPECT_EQ(c->getBusCount(sv::kAudio, sv::kOutput), 3);
    const char* names[] = {"Low Out", "Mid Out", "High Out"};
    for (int i = 0; i < 3; ++i) {
        sv::BusInfo info{};
        ASSERT_EQ(c->getBusInfo(sv::kAudio, sv::kOutput, i, info), sb::kResultOk);
        EXPECT_EQ(to_utf8(info.name), names[i]);
        EXPECT_EQ(info.busType, sv::kMain);
        EXPECT_EQ(info.flags, sv::BusInfo::kDefaultActive);
        EXPECT_EQ(info.channelCount, 2);
    }
    sv::BusInfo info{};
    EXPECT_EQ(c->getBusInfo(sv::kAudio, sv::kOutput, 3, info), sb::kInvalidArgument);
    EXPECT_EQ(c->getBusInfo(sv::kAudio, sv::kInput, 1, info), sb::kInvalidArgument);
    EXPECT_EQ(c->activateBus(sv::kAudio, sv::kOutput, 2, false), sb::kResultOk);
}

TEST(Vst3Split, ArrangementBounds) {
    Local<variants::Split> local;
    sv::IAudioProcessor* p = local.fx.processor;
    sv::SpeakerArrangement in[1] = {kStereo};
    sv::SpeakerArrangement out[4] = {kStereo, kStereo, kStereo, kStereo};
    EXPECT_EQ(p->setBusArrangements(in, 1, out, 3), sb::kResultOk);
    EXPECT_EQ(p->setBusArrangements(in, 1, out, 4), sb::kResultFalse);
    out[2] = sv::SpeakerArr::kMono;
    EXPECT_EQ(p->setBusArrangements(in, 1, out, 3), sb::kResultFalse);
    sv::SpeakerArrangement arr = 0;
    EXPECT_EQ(p->getBusArrangement(sv::kOutput, 2, arr), sb::kResultOk);
    EXPECT_EQ(arr, kStereo);
    EXPECT_EQ(p->getBusArrangement(sv::kOutput, 3, arr), sb::kResultFalse);
    EXPECT_EQ(p->getBusArrangement(sv::kInput, 1, arr), sb::kResultFalse);
}

template <typename S>
struct SplitBlock {
    explicit SplitBlock(int frames) : in_l(frames, S(0.25)), in_r(frames, S(-0.5)), frames(frames) {
        for (auto& o : out) o.assign(static_cast<std::size_t>(frames), S(7));
        for (int i = 0; i < 6; ++i) ptrs[i] = out[i].data();
    }
    std::vector<S> in_l, in_r;
    std::vector<S> out[6];
    S* ptrs[6];
    int frames;
    BlockResult run(Instance& fx, int buses) { return fx.process_buses(in_l.data(), in_r.data(), ptrs, buses, frames); }
};

TEST(Vst3Split, ProcessesThreeBusesAndAppliesSilencePerBus) {
    Local<variants::Split> local;
    local.fx.setup(48000, 64);
    SplitBlock<float> b(16);
    BlockResult r = b.run(local.fx, 3);
    ASSERT_EQ(r.result, sb::kResultOk);
    for (int bus = 0; bus < 3; ++bus) {
        EXPECT_EQ(b.out[2 * bus][5], 0.25f * float(bus + 1));
        EXPECT_EQ(b.out[2 * bus + 1][5], -0.5f * float(bus + 1));
    }
    EXPECT_EQ(r.output_silence, (std::vector<sb::uint64>{0, 0, 0}));
    local.fx.set_param(0, 1.0);  // Mute Mid
    r = b.run(local.fx, 3);
    EXPECT_EQ(r.output_silence, (std::vector<sb::uint64>{0, 3, 0}));
    EXPECT_EQ(b.out[2][5], 0.0f);
    EXPECT_EQ(b.out[3][5], 0.0f);
    EXPECT_EQ(b.out[4][5], 0.75f);
}

TEST(Vst3Split, SixtyFourBitThreeBuses) {
    Local<variants::Split> local;
    local.fx.setup(48000, 64, sv::kSample64);
    SplitBlock<double> b(8);
    ASSERT_EQ(b.run(local.fx, 3).result, sb::kResultOk);
    EXPECT_EQ(b.out[4][7], 0.75);
}

// Fewer than three usable output buses (numOutputs 1 or 2, or a bus without all its channel
// buffers): the effect still renders its three outputs and each bus given carries its own one;
// a bus not given, or given without buffers, is left alone.
TEST(Vst3Split, BusesGivenCarryTheirOwnOutputs) {
    Local<variants::Split> local;
    local.fx.setup(48000, 64);
    for (int buses : {1, 2}) {
        SplitBlock<float> b(8);
        const int calls = local.effect().process_calls;
        const BlockResult r = b.run(local.fx, buses);
        EXPECT_EQ(r.result, sb::kResultOk);
        EXPECT_EQ(local.effect().process_calls, calls + 1);
        for (int bus = 0; bus < buses; ++bus) {
            EXPECT_EQ(r.output_silence[static_cast<std::size_t>(bus)], 0u);
            EXPECT_EQ(b.out[2 * bus][7], 0.25f * float(bus + 1));
            EXPECT_EQ(b.out[2 * bus + 1][0], -0.5f * float(bus + 1));
        }
        EXPECT_EQ(b.out[4][0], 7.0f);  // a buffer the host did not pass stays untouched
    }
    SplitBlock<float> b(8);
    b.ptrs[3] = nullptr;  // the middle bus without its right channel
    const BlockResult r = b.run(local.fx, 3);
    EXPECT_EQ(r.result, sb::kResultOk);
    EXPECT_EQ(b.out[0][0], 0.25f);
    EXPECT_EQ(b.out[2][0], 7.0f);
    EXPECT_EQ(b.out[5][7], -1.5f);
    // The silence rule still holds for a bus given: Mute Mid with two buses.
    local.fx.set_param(0, 1.0);
    SplitBlock<float> muted(8);
    EXPECT_EQ(muted.run(local.fx, 2).output_silence, (std::vector<sb::uint64>{0, 3}));
    EXPECT_EQ(muted.out[2][0], 0.0f);
    EXPECT_EQ(muted.out[0][0], 0.25f);
}

// Without the main output (or the main input) nothing is rendered: the effect is not called
// and the buses that have buffers are silenced and flagged so.
TEST(Vst3Split, NoMainOutputGivesSilence) {
    Local<variants::Split> local;
    local.fx.setup(48000, 64);
    local.fx.flush();
    SplitBlock<float> b(8);
    b.ptrs[1] = nullptr;  // the main bus without its right channel
    const BlockResult r = b.run(local.fx, 3);
    EXPECT_EQ(r.result, sb::kResultOk);
    EXPECT_EQ(local.effect().process_calls, 0);
    EXPECT_EQ(r.output_silence, (std::vector<sb::uint64>{0, 3, 3}));
    EXPECT_EQ(b.out[0][0], 7.0f);
    EXPECT_EQ(b.out[2][0], 0.0f);
    EXPECT_EQ(b.out[5][7], 0.0f);
}

// A block longer than the largest one announced at setup, with one bus: rendered in parts
// within the reserved memory, in both sample sizes, and the same as in one piece.
template <typename S>
void long_block_with_one_bus(int sample_size) {
    Local<variants::Split> local;
    local.fx.setup(48000, 16, sample_size);  // reserves at least the default of 256 frames
    constexpr int kFrames = 1000;
    SplitBlock<S> b(kFrames);
    for (int i = 0; i < kFrames; ++i) b.in_l[static_cast<std::size_t>(i)] = S(i) / S(kFrames);
    const BlockResult r = b.run(local.fx, 1);
    EXPECT_EQ(r.result, sb::kResultOk);
    EXPECT_GT(local.effect().process_calls, 1);
    EXPECT_EQ(b.out[0], b.in_l);
    EXPECT_EQ(b.out[1], b.in_r);
    EXPECT_EQ(b.out[2][0], S(7));
    // Mute Mid over a long block with two buses: every part silent, the bus flagged silent.
    local.fx.set_param(0, 1.0);
    SplitBlock<S> m(kFrames);
    EXPECT_EQ(m.run(local.fx, 2).output_silence, (std::vector<sb::uint64>{0, 3}));
    EXPECT_EQ(m.out[3][kFrames - 1], S(0));
}

TEST(Vst3Split, LongBlockWithOneBus32) { long_block_with_one_bus<float>(sv::kSample32); }
TEST(Vst3Split, LongBlockWithOneBus64) { long_block_with_one_bus<double>(sv::kSample64); }

// ---- no exception crosses an interface call ---------------------------------------------------

TEST(Vst3Exceptions, FailingHooksGiveFailureCodes) {
    Local<variants::Thrower> local;
    EXPECT_EQ(local.fx.setup_processing(48000, 64), sb::kResultFalse);
    EXPECT_EQ(local.fx.component->setActive(true), sb::kResultFalse);
    EXPECT_EQ(local.fx.component->setActive(false), sb::kResultOk);
    local.fx.set_param(0, 1.0);  // Fail: the hook throws inside process
    std::vector<float> il(8), ir(8), ol(8), orr(8);
    EXPECT_EQ(local.fx.process(il.data(), ir.data(), ol.data(), orr.data(), 8), sb::kResultFalse);
    // A program that makes load_program throw.
    const std::vector<std::uint8_t> chunk = {0x62, 0x60, 0x43, 0x2A, 0x72, 0xFA, 0x93, 0xB4, 0, 0, 0, 0,
                                             3,    0,    0,    0,    0,    0,    0x88, 0,    1, 0, 0};
    EXPECT_EQ(local.fx.load_state(chunk), sb::kResultFalse);
}

// ---- texts longer than the host's fields ------------------------------------------------------

TEST(Vst3LongTexts, AreCutToTheFieldsWithATerminatingZero) {
    Local<variants::LongTexts> local;
    sv::ParameterInfo info;
    std::memset(&info, 0xCD, sizeof(info));
    ASSERT_EQ(local.fx.controller->getParameterInfo(0, info), sb::kResultOk);
    EXPECT_EQ(to_utf8(info.title), std::string(127, 'n'));
    EXPECT_EQ(to_utf8(info.shortTitle), std::string(127, 'n'));
    EXPECT_EQ(to_utf8(info.units), std::string(127, 'u'));
    sv::String128 text;
    std::fill(std::begin(text), std::end(text), sb::char16(0x2A));
    ASSERT_EQ(local.fx.controller->getParamStringByValue(1, 0.0, text), sb::kResultOk);
    EXPECT_EQ(to_utf8(text), std::string(63, 'i'));
    EXPECT_EQ(text[64], 0x2A);  // nothing written past the terminating zero
}

// Text bytes are Latin-1: each byte is one UTF-16 unit of the same value, and back.
TEST(Vst3LongTexts, BytesAboveAsciiAreLatinOne) {
    Local<variants::LongTexts> local;
    Instance& fx = local.fx;
    const sv::ParameterInfo angle = fx.param_info(2);
    EXPECT_EQ(angle.units[0], 0x00B0);
    EXPECT_EQ(angle.units[1], 0);
    EXPECT_EQ(fx.value_text(1, 1.0), "Sh\u00e9rt");
    EXPECT_EQ(fx.text_value(1, "Sh\u00e9rt"), std::optional<double>(1.0));
    EXPECT_EQ(fx.text_value(2, "90.0 \u00b0"), std::optional<double>(0.25));
}
