// The controller face: parameter information, texts both ways, normalised values, edits,
// the connection point and class names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture/plugin.h"
#include "local.h"
#include "vst3_host.h"

using namespace vst3host;
using Fx = Local<Fixture::Plugin>;

namespace {

// Gives the linear fraction of v between lo and hi; the Freq case passes log2 values, so 1000 Hz
// between 20 and 20000 Hz gives (9.966 - 4.322) / (14.288 - 4.322), about 0.566.
float norm(float v, float lo, float hi) { return (v - lo) / (hi - lo); }

}  // namespace

// One row of expected ParameterInfo per list index; flags 1 is can-automate alone, and 9 adds the
// list flag for the two choice parameters.
struct InfoCase {
    sb::int32 index;
    sv::ParamID id;
    const char* title;
    const char* units;
    sb::int32 step_count;
    sb::int32 flags;
    double default_normalized;
};

class Vst3ParameterInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(Vst3ParameterInfo, FollowsTheListOrder) {
    Instance fx(test_module());
    const InfoCase c = GetParam();
    sv::ParameterInfo info;
    // Filling the struct with 0xCD first means any field the plug-in leaves unwritten shows up as
    // a mismatch instead of passing as zero.
    std::memset(&info, 0xCD, sizeof(info));
    ASSERT_EQ(fx.controller->getParameterInfo(c.index, info), sb::kResultOk);
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(to_utf8(info.title), c.title);
    EXPECT_EQ(to_utf8(info.shortTitle), c.title);
    EXPECT_EQ(to_utf8(info.units), c.units);
    EXPECT_EQ(info.stepCount, c.step_count);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.unitId, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue), static_cast<float>(c.default_normalized));
    // The last of the 128 UTF-16 title units must be zero, so the title is terminated inside the
    // field.
    EXPECT_EQ(info.title[127], 0);
}

// The step counts fix how many values each discrete parameter has: Mode has three entries, Invert
// two, Steps 25 with default 15 of 24 steps, Delay 65.
INSTANTIATE_TEST_SUITE_P(
    Fixture, Vst3ParameterInfo,
    ::testing::Values(InfoCase{0, Fixture::kMix, "Mix", "%", 0, 1, 1.0},
                      InfoCase{1, Fixture::kGain, "Gain", "dB", 0, 1, 0.5},
                      InfoCase{2, Fixture::kFreq, "Freq", "Hz", 0, 1,
                               norm(std::log2(1000.0f), std::log2(20.0f), std::log2(20000.0f))},
                      InfoCase{3, Fixture::kMode, "Mode", "", 2, 9, 0.5},
                      InfoCase{4, Fixture::kInvert, "Invert", "", 1, 9, 0.0},
                      InfoCase{5, Fixture::kSteps, "Steps", "st", 24, 1, 15.0 / 24.0},
                      InfoCase{6, Fixture::kDelay, "Delay", "smp", 64, 1, 0.0}));

// Seven parameters, so indices 0 to 6 are valid; both -1 and 7 must fail instead of reading
// outside the list.
TEST(Vst3Parameters, CountAndIndexBounds) {
    Instance fx(test_module());
    EXPECT_EQ(fx.controller->getParameterCount(), 7);
    sv::ParameterInfo info{};
    EXPECT_EQ(fx.controller->getParameterInfo(-1, info), sb::kResultFalse);
    EXPECT_EQ(fx.controller->getParameterInfo(7, info), sb::kResultFalse);
}

// Gain maps 0..1 to -24..24 dB, so 0.5 shows 0.0; values outside 0..1 are clamped for display, so
// 1.5 and -1.0 show the range ends. An unknown id gets kResultFalse.
TEST(Vst3Parameters, ValueTexts) {
    Instance fx(test_module());
    EXPECT_EQ(fx.value_text(Fixture::kGain, 0.5), "0.0");
    EXPECT_EQ(fx.value_text(Fixture::kGain, 1.5), "24.0");
    EXPECT_EQ(fx.value_text(Fixture::kGain, -1.0), "-24.0");
    EXPECT_EQ(fx.value_text(Fixture::kMode, 0.5), "Warm");
    EXPECT_EQ(fx.value_text(Fixture::kInvert, 1.0), "On");
    EXPECT_EQ(fx.value_text(Fixture::kFreq, 1.0), "20000.0");
    sv::String128 text{};
    EXPECT_EQ(fx.controller->getParamStringByValue(77, 0.5, text), sb::kResultFalse);
}

// Text parsing ignores a unit suffix: "12.5 dB" gives (12.5 + 24) / 48 = 0.760. Unlike display it
// does not clamp, so "48" gives (48 + 24) / 48 = 1.5. Words that are not a number, the empty
// string and unknown ids give no value.
TEST(Vst3Parameters, TextsReadBack) {
    Instance fx(test_module());
    EXPECT_FLOAT_EQ(static_cast<float>(*fx.text_value(Fixture::kGain, "12.5 dB")), (12.5f + 24.0f) / 48.0f);
    EXPECT_GT(*fx.text_value(Fixture::kGain, "48"), 1.0);  // not clamped
    EXPECT_FALSE(fx.text_value(Fixture::kGain, "Fold"));
    EXPECT_FALSE(fx.text_value(Fixture::kGain, ""));
    EXPECT_FALSE(fx.text_value(4711, "1"));
    EXPECT_DOUBLE_EQ(*fx.text_value(Fixture::kMode, "Hot"), 1.0);
    EXPECT_DOUBLE_EQ(*fx.text_value(Fixture::kInvert, "On"), 1.0);
    EXPECT_DOUBLE_EQ(*fx.text_value(Fixture::kInvert, "Off"), 0.0);
}

// Every text the plug-in shows reads back to a value that shows the same text.
TEST(Vst3Parameters, EveryShownTextReadsBack) {
    // Sample points include values between list steps, so a rounded text must still parse to a
    // value that rounds to the same text.
    Instance fx(test_module());
    for (const sv::ParameterInfo& info : fx.parameters()) {
        for (double n : {0.0, 0.1, 0.25, 0.5, 0.6, 0.9, 1.0}) {
            const std::string text = fx.value_text(info.id, n);
            SCOPED_TRACE(to_utf8(info.title) + " " + text);
            const std::optional<double> back = fx.text_value(info.id, text);
            ASSERT_TRUE(back);
            EXPECT_EQ(fx.value_text(info.id, *back), text);
        }
    }
}

// to_plain clamps, so Freq at 2.0 stays 20000 Hz, but to_normalized does not: Gain 48 dB gives
// 1.5. For an unknown id both pass the number through unchanged and get_param reads 0.
TEST(Vst3Parameters, PlainAndNormalised) {
    Instance fx(test_module());
    EXPECT_NEAR(fx.to_plain(Fixture::kFreq, 1.0), 20000.0, 0.02);
    EXPECT_NEAR(fx.to_plain(Fixture::kFreq, 2.0), 20000.0, 0.02);  // clamped
    EXPECT_DOUBLE_EQ(fx.to_plain(Fixture::kGain, 0.25), -12.0);
    EXPECT_DOUBLE_EQ(fx.to_normalized(Fixture::kGain, 12.0), 0.75);
    EXPECT_DOUBLE_EQ(fx.to_normalized(Fixture::kGain, 48.0), 1.5);
    EXPECT_DOUBLE_EQ(fx.to_plain(999, 0.3), 0.3);
    EXPECT_DOUBLE_EQ(fx.to_normalized(999, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(fx.get_param(999), 0.0);
}

// Flushing and clearing first leaves the hook list empty, so only this test's edits show. The
// clamped Gain edit counts as a change; NaN is refused and leaves 1.0; Mix already held 1.0, so it
// is accepted but fires no hook; an unknown id is refused.
TEST(Vst3Parameters, EditsClampIgnoreNaNAndMarkOnlyChanges) {
    Fx local;
    Instance& fx = local.fx;
    fx.flush();
    local.effect().hooks.clear();
    EXPECT_EQ(fx.edit_param(Fixture::kGain, 2.0), sb::kResultOk);
    EXPECT_DOUBLE_EQ(fx.get_param(Fixture::kGain), 1.0);
    EXPECT_EQ(fx.edit_param(Fixture::kGain, std::numeric_limits<double>::quiet_NaN()), sb::kResultFalse);
    EXPECT_DOUBLE_EQ(fx.get_param(Fixture::kGain), 1.0);
    EXPECT_EQ(fx.edit_param(Fixture::kMix, 1.0), sb::kResultOk);  // the value held
    EXPECT_EQ(fx.edit_param(12345, 0.5), sb::kResultFalse);
    fx.flush();
    EXPECT_EQ(local.effect().hooks, (std::vector<std::uint32_t>{Fixture::kGain}));
}

// The controller keeps no state of its own: the state calls are not implemented and write nothing,
// and there is no editor view. Each queried interface adds a reference, so each is released before
// the test ends.
TEST(Vst3Controller, FixedAnswers) {
    Instance fx(test_module());
    MemoryStream stream;
    EXPECT_EQ(fx.controller->setComponentState(&stream), sb::kNotImplemented);
    EXPECT_EQ(fx.controller->setState(&stream), sb::kNotImplemented);
    EXPECT_EQ(fx.controller->getState(&stream), sb::kNotImplemented);
    EXPECT_TRUE(stream.data.empty());
    EXPECT_EQ(fx.controller->createView("editor"), nullptr);
    auto* c2 = fx.query<sv::IEditController2>();
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->setKnobMode(sv::kLinearMode), sb::kResultOk);
    EXPECT_EQ(c2->openHelp(false), sb::kResultFalse);
    EXPECT_EQ(c2->openAboutBox(false), sb::kResultFalse);
    c2->release();
    auto* midi = fx.query<sv::IMidiMapping>();
    ASSERT_NE(midi, nullptr);
    // The out id is preset so the call's result, not an untouched variable, is what the test
    // checks; neither controller number gets an assignment.
    sv::ParamID id = 77;
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 1, id), sb::kResultFalse);
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 129, id), sb::kResultFalse);
    midi->release();
}

// notify_edit gives Begin, Perform, End, and Perform carries (12 + 24) / 48 = 0.75. touch adds two
// more entries for Mix, the last an End. mark_dirty reports once with true.
TEST(Vst3Host, EditsTouchesAndDirtyReachTheHandler) {
    Fx local;
    hux::IHost& host = *local.plugin;
    local.effect().gain.value = 12.0f;
    host.notify_edit(local.effect().gain);
    host.touch(Fixture::kMix);
    host.mark_dirty();
    const auto& e = local.fx.handler.edits;
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].kind, ComponentHandler::Edit::Begin);
    EXPECT_EQ(e[1].kind, ComponentHandler::Edit::Perform);
    EXPECT_DOUBLE_EQ(e[1].value, 0.75);
    EXPECT_EQ(e[2].kind, ComponentHandler::Edit::End);
    EXPECT_EQ(e[3].id, Fixture::kMix);
    EXPECT_EQ(e[4].kind, ComponentHandler::Edit::End);
    EXPECT_EQ(local.fx.handler.dirty, std::vector<bool>{true});
    // Latency 0 requests no restart, while 10 requests exactly one kLatencyChanged.
    host.set_latency(0);
    EXPECT_TRUE(local.fx.handler.restarts.empty());
    host.set_latency(10);
    EXPECT_EQ(local.fx.handler.restarts, std::vector<sb::int32>{sv::kLatencyChanged});
}

// Only one peer at a time: the first connect keeps a reference (the test's plus the plug-in's
// makes 2), a second peer is refused, and disconnecting a stranger fails.
TEST(Vst3Connection, PeerAndTextMessages) {
    Fx local;
    auto* point = static_cast<sv::IConnectionPoint*>(local.plugin);
    ConnectionPoint peer, other;
    EXPECT_EQ(point->connect(nullptr), sb::kInvalidArgument);
    EXPECT_EQ(point->connect(&peer), sb::kResultOk);
    EXPECT_EQ(peer.refs(), 2u);
    EXPECT_EQ(point->connect(&other), sb::kResultFalse);
    EXPECT_EQ(point->disconnect(&other), sb::kResultFalse);

    // A message is accepted only with the id "TextMessage" and a "Text" attribute. The text
    // includes a character outside the basic plane, so it travels as a UTF-16 surrogate pair.
    Message message;
    EXPECT_EQ(point->notify(nullptr), sb::kInvalidArgument);
    message.id = "Other";
    EXPECT_EQ(point->notify(&message), sb::kResultFalse);
    message.id = "TextMessage";
    EXPECT_EQ(point->notify(&message), sb::kResultFalse);  // no "Text"
    message.attributes.setString("Text", u"h\u00e9llo \U0001F600");
    EXPECT_EQ(point->notify(&message), sb::kResultOk);

    // terminate disconnects and releases the peer.
    EXPECT_EQ(local.fx.component->terminate(), sb::kResultOk);
    // terminate calls the peer's disconnect once and drops its reference, so a later disconnect
    // finds no peer.
    EXPECT_EQ(peer.disconnects, 1);
    EXPECT_EQ(peer.refs(), 1u);
    EXPECT_EQ(point->disconnect(&peer), sb::kResultFalse);
}

// isA matches the exact class name only. isTypeOf with true also walks the base classes up to
// FObject. Null and a prefix such as "Plugi" never match, so the whole name is compared.
TEST(Vst3Object, ClassNames) {
    Fx local;
    const auto& p = *local.plugin;
    EXPECT_STREQ(p.isA(), "Plugin");
    EXPECT_TRUE(p.isA("Plugin"));
    EXPECT_FALSE(p.isA("PluginBase"));
    EXPECT_TRUE(p.isTypeOf("PluginBase", true));
    EXPECT_TRUE(p.isTypeOf("FObject", true));
    EXPECT_FALSE(p.isTypeOf("FObject", false));
    EXPECT_FALSE(p.isTypeOf(nullptr, true));
    EXPECT_FALSE(p.isTypeOf("Plugi", true));
}

// Edits clamp even at ±1e300, and display clamps to the range end. to_normalized still returns a
// value above 1, with no clamping.
TEST(Vst3Parameters, HugeHostValuesClampWithoutOverflow) {
    Instance fx(test_module());
    EXPECT_EQ(fx.edit_param(Fixture::kGain, 1e300), sb::kResultOk);
    EXPECT_DOUBLE_EQ(fx.get_param(Fixture::kGain), 1.0);
    EXPECT_EQ(fx.edit_param(Fixture::kGain, -1e300), sb::kResultOk);
    EXPECT_DOUBLE_EQ(fx.get_param(Fixture::kGain), 0.0);
    EXPECT_EQ(fx.value_text(Fixture::kGain, 1e300), "24.0");
    EXPECT_GT(fx.to_normalized(Fixture::kGain, 1e300), 1.0);
}

// A host that releases the object without calling terminate still gets back every reference
// it handed over (context, both handler interfaces, connection peer).
TEST(Vst3Object, ReleaseWithoutTerminateDropsTheHostsReferences) {
    // Built uninitialized so the test hands over each reference itself. The context and peer each
    // hold the test's reference plus one; the handler holds three, one per handler interface.
    // After the final release each is back to 1, and the peer's disconnect is never called.
    Fx local(false);
    Instance& fx = local.fx;
    ConnectionPoint peer;
    ASSERT_EQ(fx.component->initialize(&fx.context), sb::kResultOk);
    ASSERT_EQ(fx.controller->setComponentHandler(&fx.handler), sb::kResultOk);
    ASSERT_EQ(static_cast<sv::IConnectionPoint*>(local.plugin)->connect(&peer), sb::kResultOk);
    EXPECT_EQ(fx.context.refs(), 2u);
    EXPECT_EQ(fx.handler.refs(), 3u);
    EXPECT_EQ(peer.refs(), 2u);
    EXPECT_EQ(fx.close(), 0u);  // no terminate: the last release destroys the object
    EXPECT_EQ(fx.context.refs(), 1u);
    EXPECT_EQ(fx.handler.refs(), 1u);
    EXPECT_EQ(peer.refs(), 1u);
    EXPECT_EQ(peer.disconnects, 0);
}
