// The processor face: buses, arrangements, set-up, and the process call with automation,
// MIDI controllers, notes, transport and broken buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fixture/plugin.h"
#include "local.h"
#include "vst3_host.h"

using namespace vst3host;
using Fx = Local<Fixture::Plugin>;

namespace {

// Holds one stereo block for a test. The left input is filled with `in` and the right with `-in`,
// so a channel swap or a sign flip shows up. Both outputs start at `out`, which defaults to 7.0,
// so any sample the effect did not write is still visibly 7.0 afterwards.
struct Block {
    explicit Block(int frames, float in = 0.5f, float out = 7.0f)
        : in_l(frames, in), in_r(frames, -in), out_l(frames, out), out_r(frames, out), frames(frames) {}
    std::vector<float> in_l, in_r, out_l, out_r;
    int frames;
    // Hands raw pointers into the four vectors to the instance. The vectors must stay alive, and
    // each must hold at least `frames` samples, for the whole call.
    sb::tresult run(Instance& fx) { return fx.process(in_l.data(), in_r.data(), out_l.data(), out_r.data(), frames); }
};

}  // namespace

// ---- buses -------------------------------------------------------------------------------

struct BusCase {
    sv::MediaType type;
    sv::BusDirection dir;
    sb::int32 index;
    sb::tresult expected;
};

class Vst3BusInfo : public ::testing::TestWithParam<BusCase> {};

// For each (type, direction, index) triple, getBusInfo and activateBus must return the same code.
TEST_P(Vst3BusInfo, AnswersTheCode) {
    Instance fx(test_module());
    const BusCase c = GetParam();
    sv::BusInfo info{};
    EXPECT_EQ(fx.component->getBusInfo(c.type, c.dir, c.index, info), c.expected);
    EXPECT_EQ(fx.component->activateBus(c.type, c.dir, c.index, true), c.expected);
}

// The only buses are one audio input and one audio output, both at index 0. A bad index, the
// unknown direction 2 or an event bus gives kInvalidArgument, but the unknown media type 7 gives
// kResultFalse, so the two failure codes are not interchangeable.
INSTANTIATE_TEST_SUITE_P(Codes, Vst3BusInfo,
                         ::testing::Values(BusCase{sv::kAudio, sv::kInput, 0, sb::kResultOk},
                                           BusCase{sv::kAudio, sv::kOutput, 0, sb::kResultOk},
                                           BusCase{sv::kAudio, sv::kInput, 1, sb::kInvalidArgument},
                                           BusCase{sv::kAudio, sv::kInput, -1, sb::kInvalidArgument},
                                           BusCase{sv::kAudio, sv::kOutput, 1, sb::kInvalidArgument},
                                           BusCase{sv::kAudio, 2, 0, sb::kInvalidArgument},
                                           BusCase{sv::kEvent, sv::kInput, 0, sb::kInvalidArgument},
                                           BusCase{7, sv::kInput, 0, sb::kResultFalse}));

TEST(Vst3Buses, CountsAndInformation) {
    Instance fx(test_module());
    EXPECT_EQ(fx.component->getBusCount(sv::kAudio, sv::kInput), 1);
    EXPECT_EQ(fx.component->getBusCount(sv::kAudio, sv::kOutput), 1);
    EXPECT_EQ(fx.component->getBusCount(sv::kEvent, sv::kInput), 0);
    // An unknown direction counts as zero buses rather than being reported as an error.
    EXPECT_EQ(fx.component->getBusCount(sv::kAudio, 5), 0);
    sv::BusInfo info;
    // Filling with 0xAB instead of zeroing proves that each field checked below, and the
    // terminator, was written by the call.
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(fx.component->getBusInfo(sv::kAudio, sv::kOutput, 0, info), sb::kResultOk);
    EXPECT_EQ(info.mediaType, sv::kAudio);
    EXPECT_EQ(info.direction, sv::kOutput);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(to_utf8(info.name), "Main Out");
    // The last slot of the 128-unit name is zero despite the fill, so the call clears or
    // terminates the buffer right to its end.
    EXPECT_EQ(info.name[127], 0);
    EXPECT_EQ(info.busType, sv::kMain);
    EXPECT_EQ(info.flags, sv::BusInfo::kDefaultActive);
    ASSERT_EQ(fx.component->getBusInfo(sv::kAudio, sv::kInput, 0, info), sb::kResultOk);
    EXPECT_EQ(to_utf8(info.name), "Main In");
}

struct ArrangementCase {
    std::vector<sv::SpeakerArrangement> ins, outs;
    sb::int32 in_count, out_count;
    sb::tresult expected;
};

class Vst3Arrangements : public ::testing::TestWithParam<ArrangementCase> {};

// An empty case vector becomes a null array. This lets a case pair a null array with a nonzero
// count.
TEST_P(Vst3Arrangements, AreCheckedForTwoSpeakersAndOneBus) {
    Instance fx(test_module());
    ArrangementCase c = GetParam();
    EXPECT_EQ(fx.processor->setBusArrangements(c.ins.empty() ? nullptr : c.ins.data(), c.in_count,
                                               c.outs.empty() ? nullptr : c.outs.data(), c.out_count),
              c.expected);
}

using namespace sv::SpeakerArr;
// The check is on speaker count, not on one exact layout: kStereoSurround is accepted while
// k30Cine is refused. No buses on either side is accepted, two input buses are refused, a negative
// count is an invalid argument, and so is a null array with a count of one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vst3Arrangements,
    ::testing::Values(ArrangementCase{{kStereo}, {kStereo}, 1, 1, sb::kResultOk},
                      ArrangementCase{{kMono}, {kStereo}, 1, 1, sb::kResultFalse},
                      ArrangementCase{{kStereo, kStereo}, {kStereo}, 2, 1, sb::kResultFalse},
                      ArrangementCase{{}, {kMono}, 0, 1, sb::kResultFalse},
                      ArrangementCase{{}, {}, 0, 0, sb::kResultOk},
                      ArrangementCase{{kStereoSurround}, {kStereo}, 1, 1, sb::kResultOk},
                      ArrangementCase{{k30Cine}, {kStereo}, 1, 1, sb::kResultFalse},
                      ArrangementCase{{kStereo}, {kStereo}, -1, 1, sb::kInvalidArgument},
                      ArrangementCase{{}, {kStereo}, 1, 1, sb::kInvalidArgument}));

TEST(Vst3Arrangement, StereoOnBusZeroOnly) {
    Instance fx(test_module());
    sv::SpeakerArrangement arr = 0;
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kInput, 0, arr), sb::kResultOk);
    EXPECT_EQ(arr, kStereo);
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kOutput, 0, arr), sb::kResultOk);
    // For arrangements an out-of-range bus index gives kResultFalse, whereas getBusInfo gives
    // kInvalidArgument for the same index.
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kOutput, 1, arr), sb::kResultFalse);
    EXPECT_EQ(fx.processor->getBusArrangement(sv::kInput, -1, arr), sb::kResultFalse);
    EXPECT_EQ(fx.processor->getBusArrangement(3, 0, arr), sb::kResultFalse);
}

TEST(Vst3Processor, FixedAnswers) {
    Instance fx(test_module());
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample32), sb::kResultOk);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample64), sb::kResultOk);
    EXPECT_EQ(fx.processor->canProcessSampleSize(2), sb::kResultFalse);
    EXPECT_EQ(fx.processor->getTailSamples(), sv::kInfiniteTail);
    // Processing works in the later tests even though setProcessing answers kNotImplemented, so a
    // host does not need this call before process.
    EXPECT_EQ(fx.processor->setProcessing(true), sb::kNotImplemented);
    auto* req = fx.query<sv::IProcessContextRequirements>();
    ASSERT_NE(req, nullptr);
    // The requirement flags are compared as one whole mask, so adding or dropping any single flag
    // fails here.
    EXPECT_EQ(req->getProcessContextRequirements(), 0x446u);
    // The query handed back an added reference, which is given back here.
    req->release();
    sb::TUID cid;
    EXPECT_EQ(fx.component->getControllerClassId(cid), sb::kNotImplemented);
    EXPECT_EQ(fx.component->setIoMode(0), sb::kNotImplemented);
}

// ---- set-up ------------------------------------------------------------------------------

struct RateCase {
    double rate;
    sb::int32 sample_size;
    sb::tresult expected;
    std::int32_t given;  // rate handed to the effect, when accepted
};

class Vst3Setup : public ::testing::TestWithParam<RateCase> {};

TEST_P(Vst3Setup, AcceptsUsableRatesOnly) {
    Fx local;
    const RateCase c = GetParam();
    // The count is read first, so only the setup call below is measured, whatever constructing the
    // fixture did.
    const int calls = local.effect().set_sample_rate_calls;
    EXPECT_EQ(local.fx.setup_processing(c.rate, 512, c.sample_size), c.expected);
    if (c.expected == sb::kResultOk) {
        EXPECT_EQ(local.effect().rate, c.given);
        EXPECT_EQ(local.effect().set_sample_rate_calls, calls + 1);
    } else {
        EXPECT_EQ(local.effect().set_sample_rate_calls, calls);
    }
}

// 44100.9 reaches the effect as 44100, so the rate is truncated, not rounded. 1000 is accepted and
// 999.9 refused, so 1000 is the inclusive floor. Zero, negative, NaN, infinite and 1e12 rates are
// refused, as is any sample size other than 32 or 64. A refused call never calls set_sample_rate.
INSTANTIATE_TEST_SUITE_P(Rates, Vst3Setup,
                         ::testing::Values(RateCase{44100.9, sv::kSample32, sb::kResultOk, 44100},
                                           RateCase{48000.0, sv::kSample64, sb::kResultOk, 48000},
                                           RateCase{1000.0, sv::kSample32, sb::kResultOk, 1000},
                                           RateCase{999.9, sv::kSample32, sb::kResultFalse, 0},
                                           RateCase{0.0, sv::kSample32, sb::kResultFalse, 0},
                                           RateCase{-44100.0, sv::kSample32, sb::kResultFalse, 0},
                                           RateCase{std::numeric_limits<double>::quiet_NaN(), sv::kSample32,
                                                    sb::kResultFalse, 0},
                                           RateCase{std::numeric_limits<double>::infinity(), sv::kSample32,
                                                    sb::kResultFalse, 0},
                                           RateCase{1e12, sv::kSample32, sb::kResultFalse, 0},
                                           RateCase{48000.0, 2, sb::kResultFalse, 0},
                                           RateCase{48000.0, -1, sb::kResultFalse, 0}));

// Each setup call sets the rate and resets the effect once, even when the settings repeat.
// Deactivating afterwards adds no reset.
TEST(Vst3Setup, EveryCallSetsTheRateAndActivationResets) {
    Fx local;
    local.fx.setup(48000, 256);
    local.fx.setup(48000, 256);
    EXPECT_EQ(local.effect().set_sample_rate_calls, 2);
    EXPECT_EQ(local.effect().reset_calls, 2);
    EXPECT_EQ(local.fx.component->setActive(false), sb::kResultOk);
    EXPECT_EQ(local.effect().reset_calls, 2);
}

// ---- the block ---------------------------------------------------------------------------

TEST(Vst3Process, FirstCallRunsEveryHookInIdOrderEvenWithoutBuffers) {
    // The first flush runs a hook for each id 0 to 5 and then 300, in ascending order, even though
    // no buffers are given. It never calls the effect's process.
    Fx local;
    EXPECT_EQ(local.fx.flush(), sb::kResultOk);
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 300}));
    EXPECT_EQ(local.effect().process_calls, 0);
    local.effect().hooks.clear();
    Block b(16);
    // Once those hooks have run, a real block with no parameter change calls process once and
    // calls no hook.
    EXPECT_EQ(b.run(local.fx), sb::kResultOk);
    EXPECT_TRUE(local.effect().hooks.empty());  // nothing changed since
    EXPECT_EQ(local.effect().process_calls, 1);
}

TEST(Vst3Process, OnlyTheLastPointOfAQueueCountsBeforeTheAudio) {
    Fx local;
    local.fx.setup(48000, 256);
    local.fx.flush();
    local.effect().hooks.clear();
    // Two points sit in one queue, at offsets 0 and 100. Only the last value, 0.8, is applied, and
    // it is applied before any audio. The gain works out to -24 + 48 × 0.8 = 14.4 dB, a factor of
    // about 5.248, so the first output sample is about 0.25 × 5.248 ≈ 1.312.
    local.fx.set_param(Fixture::kGain, 0.2, 0);
    local.fx.set_param(Fixture::kGain, 0.8, 100);
    Block b(128, 0.25f);
    ASSERT_EQ(b.run(local.fx), sb::kResultOk);
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{Fixture::kGain}));
    EXPECT_FLOAT_EQ(local.effect().gain.value, -24.0f + 48.0f * 0.8f);
    // The whole block already has the end value's gain.
    const float g = std::pow(10.0f, local.effect().gain.value / 20.0f);
    EXPECT_NEAR(b.out_l[0], 0.25f * g, 1e-6);
    // Automation to the value held calls no hook.
    local.effect().hooks.clear();
    // The same normalized value as the one already applied counts as no change, so no hook runs.
    local.fx.set_param(Fixture::kGain, 0.8);
    b.run(local.fx);
    EXPECT_TRUE(local.effect().hooks.empty());
}

TEST(Vst3Process, BrokenQueuesAndUnknownIdsAreSkipped) {
    Fx local;
    local.fx.flush();
    local.effect().hooks.clear();
    // The change list now starts with a null queue, followed by a kMix queue with no points, an
    // unknown id 9999, and a NaN for kInvert. Each of these is skipped without failing the call.
    // Only kMode reaches a hook, and its normalized 1.0 becomes the value 2.0.
    local.fx.changes.null_queue_first = true;
    local.fx.changes.queues.push_back(std::make_unique<ParamValueQueue>(Fixture::kMix));  // no points
    local.fx.set_param(9999, 0.5);
    local.fx.set_param(Fixture::kInvert, std::numeric_limits<double>::quiet_NaN());
    local.fx.set_param(Fixture::kMode, 1.0);
    EXPECT_EQ(local.fx.flush(), sb::kResultOk);
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{Fixture::kMode}));
    // Invert keeps its earlier value of 0 because the NaN point is dropped.
    EXPECT_EQ(local.effect().invert.value, 0.0f);  // NaN ignored
    EXPECT_EQ(local.effect().mode.value, 2.0f);
}

TEST(Vst3Process, FlushRunsHooksButKeepsTransportAndSkipsTheEffect) {
    Fx local;
    local.fx.setup(48000, 64);
    // The first block carries a playing context at 133 BPM. The context is then removed before the
    // flush.
    sv::ProcessContext ctx{};
    ctx.state = sv::ProcessContext::kPlaying | sv::ProcessContext::kTempoValid;
    ctx.tempo = 133.0;
    local.fx.process_context = ctx;
    Block b(32);
    b.run(local.fx);
    local.fx.process_context.reset();
    local.effect().hooks.clear();
    local.fx.set_param(Fixture::kMix, 0.5);
    EXPECT_EQ(local.fx.flush(), sb::kResultOk);
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{Fixture::kMix}));
    // process_calls is still 1, from the earlier block. The flush ran only the kMix hook and did
    // not call the effect.
    EXPECT_EQ(local.effect().process_calls, 1);
    // A flush reads no context, so the transport from the last real block survives. A real block
    // without a context zeroes it instead.
    EXPECT_TRUE(local.plugin->transport().playing);
    EXPECT_FLOAT_EQ(local.plugin->transport().tempo, 133.0f);
}

// A block whose buses lack buffers, or whose sample size has no path, applies its parameter
// changes and leaves the audio alone.
struct BrokenCase {
    // This text also serves as the generated test name, after the spaces are replaced.
    const char* what;
    // Turns the valid 64-frame stereo layout built in the test into one specific broken layout.
    void (*spoil)(sv::ProcessData&, sv::AudioBusBuffers& in, sv::AudioBusBuffers& out);
    sb::tresult expected = sb::kResultOk;
};

class Vst3BrokenBuffers : public ::testing::TestWithParam<BrokenCase> {};

// A valid layout is spoiled in one way, then the gain is set to 1.0. The gain hook must still run,
// the effect must not process, and every output sample must keep its 7.0 fill.
TEST_P(Vst3BrokenBuffers, ApplyChangesWithoutTouchingAudio) {
    Fx local;
    local.fx.setup(48000, 64);
    local.fx.flush();
    local.effect().hooks.clear();
    std::vector<float> il(64, 0.5f), ir(64, 0.5f), ol(64, 7.0f), orr(64, 7.0f);
    float* ins[2] = {il.data(), ir.data()};
    float* outs[2] = {ol.data(), orr.data()};
    sv::AudioBusBuffers in, out;
    in.numChannels = 2;
    in.channelBuffers32 = ins;
    out.numChannels = 2;
    out.channelBuffers32 = outs;
    // The fields not set below keep ProcessData's defaults, including its sample size.
    sv::ProcessData data;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    GetParam().spoil(data, in, out);
    local.fx.set_param(Fixture::kGain, 1.0);
    EXPECT_EQ(local.fx.process_raw(data), GetParam().expected);
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{Fixture::kGain}));
    EXPECT_EQ(local.effect().process_calls, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(ol[i], 7.0f);
}

// Only an unknown sample size returns kResultFalse. Every other broken layout still returns
// kResultOk.
INSTANTIATE_TEST_SUITE_P(
    Cases, Vst3BrokenBuffers,
    ::testing::Values(BrokenCase{"no inputs", [](sv::ProcessData& d, auto&, auto&) { d.numInputs = 0; }},
                      BrokenCase{"no outputs", [](sv::ProcessData& d, auto&, auto&) { d.numOutputs = 0; }},
                      BrokenCase{"null bus array", [](sv::ProcessData& d, auto&, auto&) { d.inputs = nullptr; }},
                      BrokenCase{"one input channel", [](sv::ProcessData&, auto& in, auto&) { in.numChannels = 1; }},
                      BrokenCase{"one output channel", [](sv::ProcessData&, auto&, auto& out) { out.numChannels = 1; }},
                      BrokenCase{"null buffer array",
                                 [](sv::ProcessData&, auto& in, auto&) { in.channelBuffers32 = nullptr; }},
                      BrokenCase{"null channel",
                                 [](sv::ProcessData&, auto&, auto& out) { out.channelBuffers32[1] = nullptr; }},
                      BrokenCase{"negative frames", [](sv::ProcessData& d, auto&, auto&) { d.numSamples = -5; }},
                      BrokenCase{"unknown sample size", [](sv::ProcessData& d, auto&, auto&) { d.symbolicSampleSize = 2; },
                                 sb::kResultFalse}),
    [](const auto& info) {
        // gtest does not allow spaces in parameterized test names, so each space becomes an
        // underscore.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(Vst3Process, ReservedMidiIdsBecomeEvents) {
    Fx local;
    local.fx.setup(48000, 64);
    // The reserved controller ids arrive as parameter points but reach the effect as events, each
    // carrying its point's offset as the event time. A pitch-wheel value of 0.5 is the centre, so
    // its amount is 0.0. The mod wheel and pressure pass their values through unchanged.
    local.fx.set_param(hux::vst3::PitchWheel, 0.5, 3);
    local.fx.set_param(hux::vst3::ModWheel, 0.25, 4);
    local.fx.set_param(hux::vst3::ChannelPressure, 0.75, 5);
    local.fx.set_param(hux::vst3::Sustain, 0.5, 6);
    local.fx.set_param(hux::vst3::AllNotesOff, 1.0, 7);
    Block b(16);
    b.run(local.fx);
    const auto& ev = local.effect().events;
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].type, hux::EventType::PitchBend);
    EXPECT_EQ(ev[0].time, 3u);
    EXPECT_EQ(ev[0].payload.amount, 0.0f);
    EXPECT_EQ(ev[1].type, hux::EventType::ModWheel);
    EXPECT_EQ(ev[1].payload.amount, 0.25f);
    EXPECT_EQ(ev[2].type, hux::EventType::ChannelPressure);
    EXPECT_EQ(ev[2].payload.amount, 0.75f);
    EXPECT_EQ(ev[3].type, hux::EventType::Sustain);
    // A sustain value of 0.5 counts as down. 0.49 below counts as up, so the switch point is at
    // 0.5, inclusive.
    EXPECT_TRUE(ev[3].payload.down);
    EXPECT_EQ(ev[4].type, hux::EventType::AllNotesOff);
    local.effect().events.clear();
    local.fx.set_param(hux::vst3::Sustain, 0.49);
    b.run(local.fx);
    ASSERT_EQ(local.effect().events.size(), 1u);
    EXPECT_FALSE(local.effect().events[0].payload.down);
    // Never announced as parameters.
    for (const auto& info : local.fx.parameters()) EXPECT_LT(info.id, 0x4000u);
    EXPECT_EQ(local.fx.edit_param(hux::vst3::ModWheel, 0.5), sb::kResultFalse);
}

TEST(Vst3Process, NoteEvents) {
    Fx local;
    local.fx.setup(48000, 64);
    // key_value packs the key into the low byte and the velocity, scaled to 0–127, into the next
    // byte. Pitches are capped at 127, and an event that is not a note, such as the data event
    // below, is dropped.
    local.fx.events.note_on(2, 60, 0.5f);
    local.fx.events.note_on(3, 200, 1.0f);  // pitch above 127 is capped
    local.fx.events.note_off(4, 61, 0.0f);
    local.fx.events.poly_pressure(5, 62, 0.25f);
    // Half a step: 127 times this float is 0.5 in single precision (0.49999... in double).
    local.fx.events.note_on(6, 63, 0.5f / 127.0f);
    local.fx.events.note_off(7, 63, 66.5f / 127.0f);
    sv::Event data{};
    data.type = sv::Event::kDataEvent;
    local.fx.events.events.push_back(data);  // ignored
    Block b(16);
    b.run(local.fx);
    const auto& ev = local.effect().events;
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].type, hux::EventType::NoteOn);
    // 0.5 × 127 = 63.5, which rounds up to 64.
    EXPECT_EQ(ev[0].payload.key_value, 60 | (64 << 8));
    // Pitch 200 is capped to 127, and a velocity of 1.0 scales to 127.
    EXPECT_EQ(ev[1].payload.key_value, 127 | (127 << 8));
    EXPECT_EQ(ev[2].type, hux::EventType::NoteOff);
    EXPECT_EQ(ev[2].payload.key_value, 61);
    EXPECT_EQ(ev[3].type, hux::EventType::PolyPressure);
    // A poly-pressure value of 0.25 gives 0.25 × 127 = 31.75, which rounds to 32 in the velocity
    // byte.
    EXPECT_EQ(ev[3].payload.key_value, 62 | (32 << 8));
    EXPECT_EQ(ev[3].time, 5u);
    // The exact half, 0.5, rounds up to 1, so velocity rounding takes halves upward.
    EXPECT_EQ(ev[4].payload.key_value, 63 | (1 << 8));
    // 66.5 rounds up to 67.
    EXPECT_EQ(ev[5].payload.key_value, 63 | (67 << 8));
}

TEST(Vst3Process, TransportFromTheContext) {
    Fx local;
    local.fx.setup(48000, 64);
    sv::ProcessContext ctx{};
    ctx.state = sv::ProcessContext::kPlaying | sv::ProcessContext::kTempoValid |
                sv::ProcessContext::kProjectTimeMusicValid;
    ctx.tempo = 97.5;
    // 2^32 + 5 is reported as position 5, so only the low 32 bits of the sample position are kept.
    ctx.projectTimeSamples = (1ll << 32) + 5;
    ctx.projectTimeMusic = 3.25;
    local.fx.process_context = ctx;
    Block b(16);
    b.run(local.fx);
    hux::TransportInfo t = local.effect().transport;
    EXPECT_TRUE(t.playing);
    EXPECT_TRUE(t.has_tempo);
    EXPECT_FLOAT_EQ(t.tempo, 97.5f);
    EXPECT_EQ(t.position, 5);
    EXPECT_TRUE(t.has_beats);
    EXPECT_EQ(t.beats, 3.25);
    // Without flags only the position and the playing state are read.
    ctx.state = 0;
    local.fx.process_context = ctx;
    b.run(local.fx);
    t = local.effect().transport;
    EXPECT_FALSE(t.playing || t.has_tempo || t.has_beats);
    EXPECT_EQ(t.tempo, 0.0f);
    EXPECT_EQ(t.beats, 0.0);
    // No context: all zero.
    local.fx.process_context.reset();
    b.run(local.fx);
    EXPECT_EQ(local.effect().transport.position, 0);
}

TEST(Vst3Process, SixtyFourBitSamplesEndToEnd) {
    Instance fx(test_module());
    // A normalized gain of 0.75 gives -24 + 48 × 0.75 = 12 dB, a factor of about 3.981. The left
    // sample becomes 0.125 × 3.981 ≈ 0.498 and the right about -0.995.
    fx.setup(44100, 64, sv::kSample64);
    fx.set_param(Fixture::kGain, 0.75);  // +12 dB
    std::vector<double> il(64, 0.125), ir(64, -0.25), ol(64), orr(64);
    ASSERT_EQ(fx.process(il.data(), ir.data(), ol.data(), orr.data(), 64), sb::kResultOk);
    const double g = std::pow(10.0f, 12.0f / 20.0f);
    EXPECT_NEAR(ol[10], 0.125 * g, 1e-6);
    EXPECT_NEAR(orr[10], -0.25 * g, 1e-6);
}

TEST(Vst3Process, ThirtyTwoBitSamplesEndToEnd) {
    Instance fx(test_module());
    fx.setup(44100, 64);
    // Invert flips the sign of each channel: the left input of 0.5 comes out as -0.5 and the right
    // input of -0.5 as 0.5. Output channel 0 is then not flagged as silent.
    fx.set_param(Fixture::kInvert, 1.0);
    Block b(64, 0.5f);
    ASSERT_EQ(b.run(fx), sb::kResultOk);
    EXPECT_FLOAT_EQ(b.out_l[5], -0.5f);
    EXPECT_FLOAT_EQ(b.out_r[5], 0.5f);
    EXPECT_EQ(fx.last_block.output_silence[0], 0u);
}

TEST(Vst3Latency, ReportedThroughTheHandlerWhenItChanges) {
    Instance fx(test_module());
    fx.setup(48000, 64);
    fx.flush();  // initial hooks: latency 0, no restart
    EXPECT_TRUE(fx.handler.restarts.empty());
    fx.set_param(Fixture::kDelay, 0.5);  // 32 samples
    fx.flush();
    // A restart is asked for only when the latency in samples changes. Going from 0 to 32 sends
    // exactly one kLatencyChanged.
    ASSERT_EQ(fx.handler.restarts.size(), 1u);
    EXPECT_EQ(fx.handler.restarts[0], sv::kLatencyChanged);
    EXPECT_EQ(fx.processor->getLatencySamples(), 32u);
    // A tiny nudge that still maps to 32 samples sends no second restart, even though the edit
    // itself is accepted.
    ASSERT_EQ(fx.edit_param(Fixture::kDelay, 0.5 + 1e-9), sb::kResultOk);  // same value
    fx.flush();
    EXPECT_EQ(fx.handler.restarts.size(), 1u);
}

TEST(Vst3Process, RenderInBlocksWithPlainValues) {
    Instance fx(test_module());
    // With a block size of 7 and a plain delay of 5 samples, 100 frames run as 14 full blocks plus
    // a short one of 2. The impulses at left 0 and right 3 come out at 5 and 8 even across block
    // borders, and the plain value reads back as 5.0.
    fx.setup(48000, 7);
    fx.set_plain(fx.param_id("Delay"), 5.0);
    Stereo in(100);
    in.l[0] = 1.0f;
    in.r[3] = -1.0f;
    const Stereo out = fx.render(in, 7);
    ASSERT_EQ(out.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(out.l[i], i == 5 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(out.r[i], i == 8 ? -1.0f : 0.0f) << i;
    }
    EXPECT_DOUBLE_EQ(fx.get_plain(Fixture::kDelay), 5.0);
    EXPECT_EQ(fx.processor->getLatencySamples(), 5u);
}

// The block never waits for the main thread's lock: edits stay pending until a block gets it.
TEST(Vst3Process, BlockDoesNotWaitForThePendingLock) {
    Fx local;
    local.fx.flush();
    local.effect().hooks.clear();
    ASSERT_EQ(local.fx.edit_param(Fixture::kMix, 0.25), sb::kResultOk);
    {
        // While the pending lock is held, the flush returns at once without applying the edit. The
        // edit is still kept, and the next flush, once the lock is free, applies it.
        std::lock_guard<std::mutex> held(local.effect().pending_lock);
        EXPECT_EQ(local.fx.flush(), sb::kResultOk);
        EXPECT_TRUE(local.effect().hooks.empty());
    }
    EXPECT_EQ(local.fx.flush(), sb::kResultOk);
    EXPECT_EQ(local.effect().hooks, std::vector<std::uint32_t>{Fixture::kMix});
}
