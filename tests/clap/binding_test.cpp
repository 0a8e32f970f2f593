// The CLAP binding template over the test effect and its variants, driven through the entry
// structure by the test host inside this process, so that the effect's records can be read.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "clap_host.h"
#include "fixture/plugin.h"
#include "hux/clap/plugin.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

// Reaches the effect by casting the raw plug-in's plugin_data to the binding for T; T must be the
// type whose entry created the plug-in, or the cast reads the wrong object.
template <typename T>
T& effect_of(ClapPlugin& p) {
    return static_cast<hux::clap::Plugin<T>*>(p.raw()->plugin_data)->effect;
}

// Same cast as effect_of, but hands back the whole binding rather than its effect member.
template <typename T>
hux::clap::Plugin<T>& binding_of(ClapPlugin& p) {
    return *static_cast<hux::clap::Plugin<T>*>(p.raw()->plugin_data);
}

// ---- variants of the test effect -------------------------------------------------------------

struct WithProgram : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    // The trailing 7 is the program that the binding loads at creation and writes into saved
    // state, as the program test checks with loaded {7} and the chunk's byte.
    static constexpr hux::Identity identity{"qhTestFxProgram", "qhTestFxProgram", {}, 0xB493FAFE, 7};
    std::vector<std::uint32_t> loaded;  // numbers of the programs given to load_program
    // Records the number before applying, so a test can count loads even when the program's values
    // change nothing.
    void load_program(const hux::Program& program) {
        loaded.push_back(program.number);
        apply_program(program);
    }
};

// Having read_gain_reduction is what makes the binding offer gain metering; the plain test effect
// lacks it and offers none.
struct WithMeter : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    static constexpr hux::Identity identity{"qhTestFxMeter", "qhTestFxMeter", {}, 0xB493FAFD, 0};
    // Counts calls so a test can see how often the host's query reached the effect.
    int reads = 0;
    double read_gain_reduction() {
        ++reads;
        // A fixed reading, so the host's reported value can be compared for exact equality.
        return -6.0205998;
    }
};

// Declaring three output buses makes the binding announce three output ports and call process with
// an array of buses.
struct ThreeOut : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    static constexpr hux::Identity identity{"qhTestFxSplit", "qhTestFxSplit", {}, 0xB493FAFC, 0};
    static constexpr int output_bus_count = 3;
    // Output k carries the input times k + 1.
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>* outs, std::uint32_t frames) {
        // Counted so tests can tell how many times the binding split one host block into effect
        // calls.
        ++process_calls;
        // Writes both channels of all three buses, so each bus given must hold two channels of at
        // least frames samples.
        for (int k = 0; k < 3; ++k)
            for (std::uint32_t i = 0; i < frames; ++i) {
                outs[k].channels[0][i] = in.channels[0][i] * static_cast<float>(k + 1);
                outs[k].channels[1][i] = in.channels[1][i] * static_cast<float>(k + 1);
            }
    }
};

// Over 64 characters; hosts' ids are compared over the first 64 only.
#define LONG_ID "com.quarnholt.test.a-very-long-plug-in-identifier-of-seventy-chars.xx"
// Keeps the id well past 64 characters, so matching on the whole string and matching on the first
// 64 give different answers.
static_assert(sizeof(LONG_ID) - 1 > 66);
struct LongId : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    static constexpr hux::Identity identity{"qhTestFxLong", LONG_ID, {}, 0xB493FAFB, 0};
};

// Hooks that throw, to check that nothing crosses a callback.
struct Throwing : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    static constexpr hux::Identity identity{"qhTestFxThrow", "qhTestFxThrow", {}, 0xB493FAFA, 0};
    // Static, so one flag governs every instance; each test sets a flag just around one call and
    // clears it, or it would leak into later calls and tests.
    static inline bool throw_rate = false, throw_process = false, throw_load = false, throw_reset = false;
    // Throws before forwarding, so the base never counts a rate that failed; the exception test
    // expects one counted rate after a failed and a good activation.
    void set_sample_rate(std::int32_t hz) {
        if (throw_rate) throw std::bad_alloc();
        Fixture::Plugin::set_sample_rate(hz);
    }
    // Throws before the base reset, so a failing reset records nothing.
    void reset() {
        if (throw_reset) throw std::runtime_error("reset");
        Fixture::Plugin::reset();
    }
    // Throws before applying, so a failed state load leaves the parameters as they were.
    void load_program(const hux::Program& program) {
        if (throw_load) throw std::length_error("load");
        apply_program(program);
    }
    // Throws instead of rendering, so the host must see the block reported as an error rather than
    // the exception.
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
        if (throw_process) throw std::runtime_error("process");
        Fixture::Plugin::process(in, out, frames);
    }
};

// Latency that follows the rate, as in effects with a look-ahead of fixed duration.
struct RateLatency : Fixture::Plugin {
    using Fixture::Plugin::Plugin;
    static constexpr hux::Identity identity{"qhTestFxRate", "qhTestFxRate", {}, 0xB493FAF8, 0};
    // Integer division gives 48 samples at 48000 Hz and 96 at 96000 Hz; setting latency inside the
    // rate hook means it changes during activation.
    void set_sample_rate(std::int32_t hz) {
        Fixture::Plugin::set_sample_rate(hz);
        binding->set_latency(hz / 1000);
    }
};

// No inherited constructors: the explicit one builds the base and then throws, so plug-in creation
// must report failure.
struct ThrowingConstructor : Fixture::Plugin {
    static constexpr hux::Identity identity{"qhTestFxCtor", "qhTestFxCtor", {}, 0xB493FAF9, 0};
    explicit ThrowingConstructor(hux::IHost& host) : Fixture::Plugin(host) { throw std::bad_alloc(); }
};

// Binds a test host to the CLAP entry generated for T, giving each test a host that can only
// create that one effect.
template <typename T>
struct Host {
    ClapHost host{&hux::clap::Entry<T>::entry};
    // Default options offer every host extension; tests pass options to withhold some.
    ClapPlugin create(hux_test::HostOptions options = {}) { return host.create(options); }
};

// Left sample i is 0.01 × (i + 1) and right is -0.02 × (i + 1), e.g. index 3 gives 0.04 and -0.08;
// no sample is zero, so gain and copying show everywhere.
Stereo ramp(std::size_t n) {
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.l[i] = 0.01f * static_cast<float>(i + 1);
        s.r[i] = -0.02f * static_cast<float>(i + 1);
    }
    return s;
}

// The test effect in a fresh plug-in; settle() activates it at 48 kHz and runs the first block
// (every hook once), then forgets what that block recorded.
class ClapBinding : public ::testing::Test {
protected:
    // Declaration order matters: h must exist before p is created from it, and fx refers into p's
    // binding.
    Host<Fixture::Plugin> h;
    ClapPlugin p = h.create();
    Fixture::Plugin& fx = effect_of<Fixture::Plugin>(p);

    // Leaves the plug-in active with initial hooks already run, so later expectations see only
    // what the test itself changes.
    void settle() {
        ASSERT_TRUE(p.activate(48000));
        p.render(ramp(8));
        fx.hooks.clear();
    }
};

// ---- activation ------------------------------------------------------------------------------

TEST_F(ClapBinding, RoundedRateIsGivenOnceResetEveryActivation) {
    // 44100.4 and 44099.6 both round to 44100, so the second activation passes no new rate, yet
    // each activation still resets.
    ASSERT_TRUE(p.activate(44100.4));
    p.deactivate();
    ASSERT_TRUE(p.activate(44099.6));
    EXPECT_EQ(fx.set_sample_rate_calls, 1);
    EXPECT_EQ(fx.rate, 44100);
    EXPECT_EQ(fx.reset_calls, 2);
    p.deactivate();
    ASSERT_TRUE(p.activate(48000.5));  // halves away from zero
    // 48001 differs from 44100, so this activation gives the rate again, the second time in all.
    EXPECT_EQ(fx.set_sample_rate_calls, 2);
    EXPECT_EQ(fx.rate, 48001);
}

// Activation resets once and start_processing resets again, making 2; the host's reset adds a
// third.
TEST_F(ClapBinding, StartProcessingAndResetClearSignalState) {
    ASSERT_TRUE(p.activate(48000));
    ASSERT_TRUE(p.start_processing());
    EXPECT_EQ(fx.reset_calls, 2);
    p.reset();
    EXPECT_EQ(fx.reset_calls, 3);
}

// Runs the refused-activation test once for each rate in the list below.
class BadRate : public ClapBinding, public ::testing::WithParamInterface<double> {};

// After a refused rate the effect has seen no call, and an activation at 1000 Hz still succeeds,
// so a refusal leaves nothing half set up.
TEST_P(BadRate, ActivationIsRefusedAndNothingIsCalled) {
    EXPECT_FALSE(p.activate(GetParam()));
    EXPECT_EQ(fx.set_sample_rate_calls, 0);
    EXPECT_EQ(fx.reset_calls, 0);
    EXPECT_TRUE(p.activate(1000.0));  // the lowest rate taken
}

// 999.4 rounds to 999, below the 1000 floor; NaN, both infinities and 1e300 cannot round to a
// usable integer rate.
INSTANTIATE_TEST_SUITE_P(Rates, BadRate,
                         ::testing::Values(0.0, -48000.0, 999.4, std::nan(""), INFINITY, -INFINITY, 1e300));

// ---- block exchange and hooks ----------------------------------------------------------------

TEST_F(ClapBinding, FirstBlockRunsEveryHookOnceAscendingThenNone) {
    // The first block runs each parameter's hook once in ascending id, here ids 0 to 5 and then
    // 300.
    ASSERT_TRUE(p.activate(48000));
    p.render(ramp(64));
    EXPECT_EQ(fx.hooks, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 300}));
    // The values set at creation go back to the host, ascending by id.
    const auto reported = p.output_param_values();
    // One report for each of the seven parameters, in the same ascending order as the hooks.
    ASSERT_EQ(reported.size(), 7u);
    EXPECT_EQ(reported.front().first, 0u);
    EXPECT_EQ(reported.back().first, 300u);
    for (const auto& [id, v] : reported) EXPECT_EQ(v, p.value(id)) << id;
    fx.hooks.clear();
    // A second block with no changes runs no hook and sends no events back.
    p.render(ramp(64));
    EXPECT_TRUE(fx.hooks.empty());
    EXPECT_TRUE(p.output_events().empty());
}

TEST_F(ClapBinding, HostChangesRunEachHookOnceAscending) {
    settle();
    // Times 0 to 3 all fall in one block; the hook order below follows id, not event time, so
    // kDelay's hook (300) runs after kGain's (0).
    p.set_param(Fixture::kDelay, 3, 0);
    p.set_param(Fixture::kGain, 1.0, 1);
    p.set_param(Fixture::kGain, 2.0, 2);  // the last value wins, the hook runs once
    p.set_param(Fixture::kMix, 100.0, 3);  // unchanged: no hook
    p.render(ramp(8));
    // Only two hooks: gain was set twice but runs once, and mix received its existing value.
    EXPECT_EQ(fx.hooks, (std::vector<std::uint32_t>{0, 300}));
    EXPECT_EQ(fx.gain.value, 2.0f);
    // Host automation is not echoed back.
    EXPECT_TRUE(p.output_events().empty());
}

// 1e9 clamps to the gain's top of 24 and runs its hook; the second block shows NaN set and NaN
// modulation both leave gain untouched.
TEST_F(ClapBinding, ValuesAreClampedAndNaNIsIgnored) {
    settle();
    p.set_param(Fixture::kGain, 1e9);
    p.render(ramp(8));
    EXPECT_EQ(fx.gain.value, 24.0f);
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{0});
    fx.hooks.clear();
    p.set_param(Fixture::kGain, std::nan(""));
    p.mod_param(Fixture::kGain, std::nan(""));
    // -1e300 clamps to mix's bottom of 0; only mix's hook (id 1) runs, since gain kept its value.
    p.set_param(Fixture::kMix, -1e300);
    p.render(ramp(8));
    EXPECT_EQ(fx.gain.value, 24.0f);
    EXPECT_EQ(fx.gain.modulation, 0.0f);
    EXPECT_EQ(fx.mix.value, 0.0f);
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{1});
}

// Modulation of 30 is kept as given though the value's range ends at 24; rendering adds value and
// modulation and clamps, so 0 + 30 plays as 24 dB.
TEST_F(ClapBinding, ModulationIsStoredUnclampedAndRunsTheHookWhenItChanges) {
    settle();
    p.mod_param(Fixture::kGain, 30.0);
    const Stereo out = p.render(ramp(8));
    EXPECT_EQ(fx.gain.modulation, 30.0f);
    EXPECT_EQ(fx.gain.value, 0.0f);
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{0});
    // With l[3] = 0.04 and 24 dB, about 15.85 times, the expected sample is about 0.634.
    EXPECT_NEAR(out.l[3], ramp(8).l[3] * std::pow(10.0f, 24.0f / 20.0f), 1e-5);  // value + modulation, clamped
    fx.hooks.clear();
    // The same modulation again is no change, so no hook runs.
    p.mod_param(Fixture::kGain, 30.0);
    p.render(ramp(8));
    EXPECT_TRUE(fx.hooks.empty());
}

// The cookie the host reads is the address of the effect's parameter member and routes straight to
// it; a cookie that isn't the parameter's falls back to the event's id, and an unknown id is
// dropped.
TEST_F(ClapBinding, CookiesReachTheirParameterAndForeignOnesFallBackToTheId) {
    ASSERT_TRUE(p.activate(48000));
    const clap_param_info_t gain = p.param(Fixture::kGain);
    EXPECT_EQ(gain.cookie, static_cast<void*>(&fx.gain));
    p.set_param(Fixture::kGain, 5.0, 0, gain.cookie);
    int unrelated = 0;
    p.set_param(Fixture::kMix, 50.0, 0, &unrelated);
    p.set_param(12345, 1.0);  // no such parameter
    p.render(ramp(8));
    EXPECT_EQ(fx.gain.value, 5.0f);
    EXPECT_EQ(fx.mix.value, 50.0f);
}

// mark_changed queues kSteps under pending_lock; a second thread then holds that lock across two
// blocks to show the block neither waits for it nor loses the queued id.
TEST_F(ClapBinding, PendingIdsWaitWhileTheLockIsHeldAndRunOnceLater) {
    settle();
    fx.mark_changed(Fixture::kSteps);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The holder takes pending_lock first, then announces through held and waits on release,
    // keeping the lock taken the whole time.
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(fx.pending_lock);
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        // Waits until the lock is surely held before sending anything, so both blocks below run
        // against a taken lock.
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    // The block still completes while the lock is held, and the host's change is applied
    // regardless.
    p.set_param(Fixture::kGain, 3.0);
    p.render(ramp(8));
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{0});  // the host's change runs, the pending id waits
    fx.hooks.clear();
    // Neither the host's change nor the waiting id runs in this second held block.
    p.render(ramp(8));
    EXPECT_TRUE(fx.hooks.empty());  // nothing runs twice
    {
        // release is set under m so the holder's wait cannot miss it.
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    // With the lock free, the queued id's hook runs exactly once.
    p.render(ramp(8));
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{Fixture::kSteps});
}

TEST_F(ClapBinding, FlushAppliesEventsAndReportsPendingValues) {
    // No activation here: a flush on a fresh plug-in applies the host event and also runs the
    // first-block hooks for all seven parameters.
    p.set_param(Fixture::kInvert, 1.0);
    p.flush();
    EXPECT_EQ(fx.hooks, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 300}));
    EXPECT_EQ(p.output_param_values().size(), 7u);
    EXPECT_EQ(fx.invert.value, 1.0f);
    fx.hooks.clear();
    p.set_output_capacity(0);  // a full list loses the reports, nothing else
    // The hook still runs with no room for output events; only the report of the value is lost.
    fx.mark_changed(Fixture::kGain);
    p.flush();
    EXPECT_EQ(fx.hooks, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(p.output_events().empty());
}

// ---- notes, MIDI, transport ------------------------------------------------------------------

// One input event of a block and the effect event it becomes (none: ignored).
struct EventCase {
    // Label shown in the trace when the row fails.
    const char* what;
    // Sends the row's input event at the given sample time.
    std::function<void(ClapPlugin&, std::uint32_t time)> send;
    std::optional<hux::Event> want;  // its time is the row's
};

using hux::EventType;
// The low byte of the key value is the key and the next byte the velocity or pressure, as in 60 |
// (64 << 8); both helpers put time 0, which the test replaces.
hux::Event key(EventType type, std::uint16_t key_value) { return hux::key_event(0, type, key_value); }
hux::Event amount(EventType type, float value) { return hux::amount_event(0, type, value); }

// Rows trace the conversions: note velocity 0.5 × 127 = 63.5 rounds to 64; MIDI note on with
// velocity 0 becomes note off; bend bytes 0x00, 0x40 give 0x40 × 128 = 8192, centre, so 0; sustain
// is down from controller value 64.
const EventCase kEventCases[] = {
    {"note on, velocity 63.5 rounds to 64", [](ClapPlugin& p, std::uint32_t t) { p.note_on(60, 0.5, t); },
     key(EventType::NoteOn, 60 | (64 << 8))},
    {"note off, key limited to 127", [](ClapPlugin& p, std::uint32_t t) { p.note_off(200, 1.0, t); },
     key(EventType::NoteOff, 127 | (127 << 8))},
    {"MIDI note on with velocity 0", [](ClapPlugin& p, std::uint32_t t) { p.midi(0x93, 61, 0, t); },
     key(EventType::NoteOff, 61)},
    {"MIDI note on", [](ClapPlugin& p, std::uint32_t t) { p.midi(0x90, 62, 100, t); },
     key(EventType::NoteOn, 62 | (100 << 8))},
    {"MIDI note off drops its velocity", [](ClapPlugin& p, std::uint32_t t) { p.midi(0x85, 63, 99, t); },
     key(EventType::NoteOff, 63)},
    {"MIDI poly pressure", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xA0, 64, 33, t); },
     key(EventType::PolyPressure, 64 | (33 << 8))},
    {"controller 123", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 123, 0, t); },
     hux::make_event(0, EventType::AllNotesOff)},
    {"controller 126", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 126, 0, t); },
     hux::make_event(0, EventType::AllNotesOff)},
    {"other controllers", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 7, 90, t); }, std::nullopt},
    {"program change", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xC0, 5, 0, t); }, std::nullopt},
    {"system message", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xF8, 0, 0, t); }, std::nullopt},
    {"pressure expression of a key",
     [](ClapPlugin& p, std::uint32_t t) { p.note_expression(CLAP_NOTE_EXPRESSION_PRESSURE, 70, 1.0, t); },
     key(EventType::PolyPressure, 70 | (127 << 8))},
    {"other expressions",
     [](ClapPlugin& p, std::uint32_t t) { p.note_expression(CLAP_NOTE_EXPRESSION_VOLUME, 70, 1.0, t); },
     std::nullopt},
    {"pressure expression of the channel",
     [](ClapPlugin& p, std::uint32_t t) { p.note_expression(CLAP_NOTE_EXPRESSION_PRESSURE, -1, 0.25, t); },
     amount(EventType::ChannelPressure, 0.25f)},
    {"pressure expression of no key",
     [](ClapPlugin& p, std::uint32_t t) { p.note_expression(CLAP_NOTE_EXPRESSION_PRESSURE, -2, 0.25, t); },
     std::nullopt},
    {"pitch bend at centre", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xE0, 0x00, 0x40, t); },
     amount(EventType::PitchBend, 0.0f)},
    {"pitch bend at the top", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xE0, 0x7F, 0x7F, t); },
     amount(EventType::PitchBend, 16383.0f / 8192.0f - 1.0f)},
    {"mod wheel", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 1, 127, t); },
     amount(EventType::ModWheel, 1.0f)},
    {"sustain down", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 64, 64, t); },
     hux::switch_event(0, EventType::Sustain, true)},
    {"sustain up", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xB0, 64, 63, t); },
     hux::switch_event(0, EventType::Sustain, false)},
    {"channel pressure", [](ClapPlugin& p, std::uint32_t t) { p.midi(0xD0, 127, 0, t); },
     amount(EventType::ChannelPressure, 1.0f)},
};

// Every row's event goes at the row's index as its time; the effect pops the decoded events
// earliest first, with their whole payload.
TEST_F(ClapBinding, NotesMidiAndExpressionsBecomeEvents) {
    ASSERT_TRUE(p.activate(48000));
    std::vector<std::pair<const char*, hux::Event>> want;
    std::uint32_t time = 0;
    // Time advances for rows without an event too, so each expected event keeps its row's index as
    // its time.
    for (const EventCase& c : kEventCases) {
        c.send(p, time);
        if (c.want) {
            hux::Event e = *c.want;
            e.time = time;
            want.emplace_back(c.what, e);
        }
        ++time;
    }
    // All rows fit in the 32 frames, so every event lands in this one block.
    p.render(ramp(32), 32);
    ASSERT_EQ(fx.events.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(fx.events[i].time, want[i].second.time);
        EXPECT_EQ(fx.events[i].type, want[i].second.type);
        // The whole four-byte payload is compared, so packed velocity and key must both match.
        EXPECT_EQ(std::memcmp(fx.events[i].payload.bytes, want[i].second.payload.bytes, 4), 0);
    }
}

TEST_F(ClapBinding, EventsLeftFromTheLastBlockAreDiscarded) {
    ASSERT_TRUE(p.activate(48000));
    p.note_on(60, 1.0, 0);
    // Without audio buffers the effect never runs, so its queue keeps the note.
    p.process_buffers(nullptr, 0, nullptr, 0, 16);  // no audio: the effect never takes its event
    EXPECT_EQ(fx.event_queue.size(), 1u);
    p.note_on(61, 1.0, 3);
    // The next block discards the leftover note; only key 61 reaches the effect.
    p.render(ramp(16), 16);
    ASSERT_EQ(fx.events.size(), 1u);
    EXPECT_EQ(fx.events[0].payload.key_value & 0xFF, 61);
}

// Both events target gain; gain staying 0 shows neither a foreign event space nor a header-only
// size for a parameter event is applied.
TEST_F(ClapBinding, EventsOutsideTheCoreSpaceAreIgnored) {
    ASSERT_TRUE(p.activate(48000));
    p.render(ramp(8));
    clap_event_param_value_t e{};
    // Space id 7 is not the core space.
    e.header = {sizeof(e), 0, 7, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = Fixture::kGain;
    e.value = 5.0;
    p.push_event(&e.header);
    clap_event_param_value_t short_event = e;  // a size too small for its type is ignored too
    short_event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    short_event.header.size = sizeof(clap_event_header_t);
    p.push_event(&short_event.header);
    p.render(ramp(8));
    EXPECT_EQ(fx.gain.value, 0.0f);
}

// With no transport given the effect sees a stopped snapshot at position 0 and beat 0.
TEST_F(ClapBinding, TransportSnapshot) {
    ASSERT_TRUE(p.activate(48000));
    p.render(ramp(8));
    EXPECT_FALSE(fx.transport.playing);
    EXPECT_EQ(fx.transport.position, 0);
    EXPECT_EQ(fx.transport.beats, 0.0);

    hux_test::Transport t;
    t.tempo = 132.5;
    t.beats = 2.25;
    t.seconds = 1.5;
    t.advance = false;
    // Expected position: 1.5 s × 48000 Hz = 72000 samples.
    p.set_transport(t);
    p.render(ramp(8));
    EXPECT_TRUE(fx.transport.playing);
    EXPECT_TRUE(fx.transport.has_tempo);
    EXPECT_EQ(fx.transport.tempo, 132.5f);
    EXPECT_TRUE(fx.transport.has_beats);
    EXPECT_EQ(fx.transport.beats, 2.25);
    EXPECT_EQ(fx.transport.position, 72000);

    // Without seconds the position falls to 0, and without tempo the tempo reads 0 rather than
    // keeping 132.5.
    t.has_seconds = false;
    t.has_tempo = false;
    p.set_transport(t);
    p.render(ramp(8));
    EXPECT_EQ(fx.transport.position, 0);
    EXPECT_FALSE(fx.transport.has_tempo);
    EXPECT_EQ(fx.transport.tempo, 0.0f);

    clap_event_transport_t raw{};
    raw.header = {sizeof(raw), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    raw.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    raw.song_pos_seconds = INT64_MAX;  // far beyond 32 bits of samples
    // The huge seconds value is clamped to INT32_MAX samples instead of overflowing; this raw
    // transport has no playing flag, so playing is false.
    p.set_raw_transport(raw);
    p.render(ramp(8));
    EXPECT_FALSE(fx.transport.playing);
    EXPECT_EQ(fx.transport.position, INT32_MAX);

    // Removing the transport returns the snapshot to position 0 with no beats.
    p.clear_transport();
    p.render(ramp(8));
    EXPECT_EQ(fx.transport.position, 0);
    EXPECT_FALSE(fx.transport.has_beats);
}

// ---- host side of the effect -----------------------------------------------------------------

TEST_F(ClapBinding, NotifyEditAsksForAFlushOnlyWhenNotProcessing) {
    fx.binding->notify_edit(fx.gain);  // created: processing until activated
    EXPECT_EQ(p.record().request_flush, 0);
    ASSERT_TRUE(p.activate(48000));
    // Active but not processing: the edit asks for a flush.
    fx.binding->notify_edit(fx.gain);
    EXPECT_EQ(p.record().request_flush, 1);
    ASSERT_TRUE(p.start_processing());
    // Processing: the count stays 1, since the block itself will pick the edit up.
    fx.binding->notify_edit(fx.gain);
    EXPECT_EQ(p.record().request_flush, 1);
    fx.binding->mark_dirty();
    EXPECT_EQ(p.record().mark_dirty, 1);
    fx.binding->touch(0);
}

TEST(ClapBindingVariant, HostWithoutExtensionsLosesOnlyTheirCalls) {
    Host<Fixture::Plugin> h;
    // The host withholds its state, latency and params extensions.
    auto p = h.create({.offer_state = false, .offer_latency = false, .offer_params = false});
    auto& fx = effect_of<Fixture::Plugin>(p);
    fx.binding->mark_dirty();
    ASSERT_TRUE(p.activate(48000));
    fx.binding->notify_edit(fx.gain);
    p.set_param(Fixture::kDelay, 5);
    p.render(ramp(8));
    // A latency change still asks for a restart, which needs none of the withheld extensions.
    EXPECT_EQ(p.record().restart_requests, 1);
    p.deactivate();
    ASSERT_TRUE(p.activate(48000));
    // No latency extension, so the latency is never reported and reads 0.
    EXPECT_EQ(p.latency(), 0u);  // never reported
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(p.load(*chunk));
    // Saving and loading still work; dirty marks, flush requests and latency notices are all lost,
    // and no rescan is made.
    EXPECT_EQ(p.record().mark_dirty + p.record().request_flush + p.record().latency_changed, 0);
    EXPECT_TRUE(p.record().rescans.empty());
}

TEST_F(ClapBinding, LatencyIsReportedAtTheNextActivation) {
    ASSERT_TRUE(p.activate(48000));
    // Fixture's delay hook sets the latency to the delay value, here 12, which asks for one
    // restart.
    p.set_param(Fixture::kDelay, 12);
    p.render(ramp(8));
    EXPECT_EQ(p.record().restart_requests, 1);
    // While active the host still sees the old latency; the new one waits for reactivation.
    EXPECT_EQ(p.latency(), 0u);
    fx.binding->set_latency(12);  // unchanged: nothing
    EXPECT_EQ(p.record().restart_requests, 1);
    p.deactivate();
    // The pending 12 is reported with this activation.
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.record().latency_changed, 1);
    EXPECT_EQ(p.latency(), 12u);
    // 3 differs from the reported 12 and asks for a second restart; returning to 12 asks for none.
    fx.binding->set_latency(3);
    fx.binding->set_latency(12);  // back to the reported value before a restart: no new request
    EXPECT_EQ(p.record().restart_requests, 2);
    p.deactivate();
    // The latency equals what was last reported, so no new latency notice is sent.
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.record().latency_changed, 1);
    EXPECT_TRUE(p.record().errors.empty());
}

TEST(ClapBindingVariant, LatencyChangedWhileInactiveWaitsForTheActivationWithoutARestart) {
    Host<RateLatency> h;
    auto p = h.create();
    // The rate hook sets 48 during activation, so it is reported with it and needs no restart.
    ASSERT_TRUE(p.activate(48000));  // the new rate's latency goes with this activation
    EXPECT_EQ(p.latency(), 48u);
    EXPECT_EQ(p.record().latency_changed, 1);
    p.deactivate();
    ASSERT_TRUE(p.activate(96000));
    EXPECT_EQ(p.latency(), 96u);
    EXPECT_EQ(p.record().latency_changed, 2);
    p.deactivate();
    // While inactive, a flush runs the delay hook, setting latency 7; the host keeps seeing 96
    // until the next activation.
    p.set_param(Fixture::kDelay, 7);  // a hook run by a flush while inactive
    p.flush();
    EXPECT_EQ(p.latency(), 96u);
    ASSERT_TRUE(p.activate(96000));
    EXPECT_EQ(p.latency(), 7u);
    EXPECT_EQ(p.record().latency_changed, 3);
    // No restart was ever asked for, since every change happened while inactive.
    EXPECT_EQ(p.record().restart_requests, 0);
    EXPECT_TRUE(p.record().errors.empty());
}

// ---- variants --------------------------------------------------------------------------------

TEST(ClapBindingVariant, LoadProgramHookIsUsedAtInitAndStateLoad) {
    Host<WithProgram> h;
    auto p = h.create();
    auto& fx = effect_of<WithProgram>(p);
    // Creation loads the identity's program once.
    EXPECT_EQ(fx.loaded, std::vector<std::uint32_t>{7});
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);
    EXPECT_EQ((*chunk)[12], 3);  // the program record
    EXPECT_EQ((*chunk)[13], 7);  // numbered by the effect's identity
    // Loading the state goes through load_program again.
    ASSERT_TRUE(p.load(*chunk));
    EXPECT_EQ(fx.loaded, (std::vector<std::uint32_t>{7, 7}));
}

TEST(ClapBindingVariant, GainMeteringOnlyForEffectsThatReadAReduction) {
    Host<WithMeter> meter;
    auto p = meter.create();
    // Two queries of gain_adjustment make two reads, which is why reads is 2.
    ASSERT_TRUE(p.gain_adjustment());
    EXPECT_EQ(*p.gain_adjustment(), -6.0205998);
    EXPECT_EQ(effect_of<WithMeter>(p).reads, 2);
    // The binding offers no extension under this name.
    EXPECT_EQ(p.extension("clap.gain-adjustment-metering/0x"), nullptr);

    Host<Fixture::Plugin> plain;
    auto q = plain.create();
    EXPECT_FALSE(q.gain_adjustment());
}

TEST(ClapBindingVariant, ThreeOutputPortsAndViews) {
    Host<ThreeOut> h;
    auto p = h.create();
    // One input port and the three declared outputs.
    ASSERT_EQ(p.port_count(true), 1u);
    ASSERT_EQ(p.port_count(false), 3u);
    const char* names[] = {"Main", "Aux", "Aux"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto info = p.port(i, false);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->id, i);
        EXPECT_STREQ(info->name, names[i]);
        // The main output's flags differ from the aux ports' by one bit; only the main output
        // pairs in place with input 0.
        EXPECT_EQ(info->flags, i == 0 ? 9u : 8u);
        EXPECT_EQ(info->channel_count, 2u);
        EXPECT_STREQ(info->port_type, "stereo");
        EXPECT_EQ(info->in_place_pair, i == 0 ? 0u : CLAP_INVALID_ID);
    }
    // Indexes past the ports, and any input past the first, give nothing.
    EXPECT_FALSE(p.port(3, false));
    EXPECT_FALSE(p.port(1, true));

    ASSERT_TRUE(p.activate(48000));
    const Stereo in = ramp(100);
    // 100 frames in blocks of 32 includes a short last block of 4; each output k must equal the
    // input times k + 1.
    const auto outs = p.render_outputs(in, 32);
    ASSERT_EQ(outs.size(), 3u);
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(outs[k].l[i], in.l[i] * static_cast<float>(k + 1));
            ASSERT_EQ(outs[k].r[i], in.r[i] * static_cast<float>(k + 1));
        }

    // Fewer output ports than declared (a host that gives only the main port): the effect still
    // renders its three outputs and each port given carries its own one; a port without
    // buffers is skipped and its buffers are left alone.
    auto& fx = effect_of<ThreeOut>(p);
    constexpr std::uint32_t kFrames = 16;
    std::vector<float> l(kFrames, 0.5f), r(kFrames, -0.25f);
    std::vector<std::vector<float>> o(6, std::vector<float>(kFrames, 7.0f));
    float* in_ch[] = {l.data(), r.data()};
    float* out_ch[3][2] = {{o[0].data(), o[1].data()}, {o[2].data(), o[3].data()}, {o[4].data(), o[5].data()}};
    clap_audio_buffer_t ib{in_ch, nullptr, 2, 0, 0};
    // Every constant mask starts at 3, so the binding must clear it on each port it writes.
    clap_audio_buffer_t ob[3] = {
        {out_ch[0], nullptr, 2, 0, 3}, {out_ch[1], nullptr, 2, 0, 3}, {out_ch[2], nullptr, 2, 0, 3}};
    // ThreeOut's process ignores gain, so outputs below stay input × (k + 1) even though the value
    // 4 is applied.
    p.set_param(Fixture::kGain, 4.0);
    const int calls = fx.process_calls;
    // With only the main port given, the effect still runs once for all three outputs and only the
    // main port's buffers are written.
    EXPECT_EQ(p.process_buffers(&ib, 1, ob, 1, kFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(fx.process_calls, calls + 1);
    EXPECT_EQ(fx.gain.value, 4.0f);
    EXPECT_EQ(o[0][kFrames - 1], 0.5f);
    EXPECT_EQ(o[1][0], -0.25f);
    EXPECT_EQ(ob[0].constant_mask, 0u);
    EXPECT_EQ(o[2][0], 7.0f);  // not given: untouched
    // With two ports the first aux gets twice the input: 0.5 becomes 1.0, -0.25 becomes -0.5.
    EXPECT_EQ(p.process_buffers(&ib, 1, ob, 2, kFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(o[2][0], 1.0f);
    EXPECT_EQ(o[3][kFrames - 1], -0.5f);
    EXPECT_EQ(ob[1].constant_mask, 0u);
    EXPECT_EQ(o[4][0], 7.0f);
    ob[1].data32 = nullptr;  // the middle port without buffers
    o[2].assign(kFrames, 7.0f);
    // The third port carries three times the input, 1.5 and -0.75; the middle port without buffers
    // stays at 7.
    EXPECT_EQ(p.process_buffers(&ib, 1, ob, 3, kFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(o[0][0], 0.5f);
    EXPECT_EQ(o[4][0], 1.5f);
    EXPECT_EQ(o[5][0], -0.75f);
    EXPECT_EQ(ob[2].constant_mask, 0u);
    EXPECT_EQ(o[2][0], 7.0f);
    // Without the main output nothing is rendered: the ports given get silence.
    ob[1].data32 = out_ch[1];
    ob[0].data32 = nullptr;
    // o[0] keeps 0.5 from the previous block, showing the unbuffered main port is not touched.
    EXPECT_EQ(p.process_buffers(&ib, 1, ob, 3, kFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(o[2][0], 0.0f);
    EXPECT_EQ(o[5][kFrames - 1], 0.0f);
    // Both channels of the silenced port are marked constant.
    EXPECT_EQ(ob[1].constant_mask, 3u);
    EXPECT_EQ(o[0][0], 0.5f);  // the port without buffers is left alone
}

// The spare memory holds the host's largest block; a longer block (which a CLAP host must not
// pass) is rendered in parts instead of running past it.
TEST(ClapBindingVariant, OneOutputPortBlocksBeyondTheAnnouncedMaximum) {
    Host<ThreeOut> h;
    auto p = h.create();
    // The host announces blocks of at most 64 frames.
    ASSERT_TRUE(p.activate(48000, 1, 64));
    auto& fx = effect_of<ThreeOut>(p);
    constexpr std::uint32_t kFrames = 300;
    Stereo in = ramp(kFrames), out(kFrames, 7.0f);
    float* in_ch[] = {in.l.data(), in.r.data()};
    float* out_ch[] = {out.l.data(), out.r.data()};
    clap_audio_buffer_t ib{in_ch, nullptr, 2, 0, 0};
    clap_audio_buffer_t ob{out_ch, nullptr, 2, 0, 0};
    const int calls = fx.process_calls;
    EXPECT_EQ(p.process_buffers(&ib, 1, &ob, 1, kFrames), CLAP_PROCESS_CONTINUE);
    // 300 frames in parts of 64 are four full parts and one of 44, five calls, and the main output
    // still matches the input.
    EXPECT_EQ(fx.process_calls, calls + 5);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

// ---- texts ------------------------------------------------------------------------------------

// Latin-1 to a host buffer as UTF-8: a two-byte sequence goes whole or not at all, and the
// buffer always ends in 0 bytes.
TEST(ClapText, Latin1GoesOutAsUtf8WithinTheBuffer) {
    const struct {
        const char* text;
        std::size_t size;
        const char* expected;
    } cases[] = {
        {"90.0 \xB0", 16, "90.0 \xC2\xB0"}, {"90.0 \xB0", 8, "90.0 \xC2\xB0"}, {"90.0 \xB0", 7, "90.0 "},
        {"90.0 \xB0", 6, "90.0 "},          {"\xB0\xFF", 5, "\xC2\xB0\xC3\xBF"}, {"\xB0x", 2, ""},
        {"abc", 1, ""},                      {"", 4, ""},
    };
    for (const auto& c : cases) {
        // One spare byte set to 0x7f catches any write past the given size.
        std::vector<char> buffer(c.size + 1, '\x7f');
        hux::clap::copy_utf8(buffer.data(), c.size, c.text);
        EXPECT_STREQ(buffer.data(), c.expected) << c.size;
        // Every byte from the end of the text up to the size must be 0.
        for (std::size_t i = std::strlen(c.expected); i < c.size; ++i) EXPECT_EQ(buffer[i], 0) << c.size;
        EXPECT_EQ(buffer[c.size], '\x7f') << c.size;  // nothing past the buffer
    }
}

// A host's text back to Latin-1: valid UTF-8 decoded, anything else taken byte for byte.
TEST(ClapText, HostTextsBackToLatin1) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"90.0 \xC2\xB0", "90.0 \xB0"},       // UTF-8
        {"90.0 \xB0", "90.0 \xB0"},            // Latin-1 as older hosts stored it
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},   // two characters below U+0100
        {"1 \xE2\x82\xAC", "1 ?"},            // U+20AC has no Latin-1 byte
        {"\xC0\xB0", "\xC0\xB0"},              // overlong: not UTF-8
        {"\xED\xA0\x80", "\xED\xA0\x80"},      // surrogate: not UTF-8
        {"5 \xC2", "5 \xC2"},                  // sequence cut short
        {"\xB0\xC2\xB0", "\xB0\xC2\xB0"},      // one stray byte makes the whole text Latin-1
        {"", ""},
    };
    // Each text is converted as a whole, so one invalid sequence makes the entire text be taken
    // byte for byte.
    for (const auto& c : cases) EXPECT_EQ(hux::clap::to_latin1(c.text), c.expected) << c.text;
}

TEST(ClapBindingVariant, PlugInIdsAreComparedOverSixtyFourCharacters) {
    Host<LongId> h;
    const std::string id = LONG_ID;
    // Only the first 64 characters are compared, so a different tail past them still matches.
    EXPECT_TRUE(h.host.try_create((id.substr(0, 64) + "-other tail").c_str()));
    EXPECT_TRUE(h.host.try_create(id.substr(0, 64).c_str()));
    std::string changed = id;
    changed[63] = '!';
    // Changing the 64th character breaks the match, and 63 characters are too few.
    EXPECT_FALSE(h.host.try_create(changed.c_str()));
    EXPECT_FALSE(h.host.try_create(id.substr(0, 63).c_str()));
}

TEST(ClapBindingVariant, ExceptionsStopAtTheCallbackBoundary) {
    Host<Throwing> h;
    auto p = h.create();
    auto& fx = effect_of<Throwing>(p);
    Throwing::throw_rate = true;
    // The throwing rate hook makes activation fail instead of letting the exception out.
    EXPECT_FALSE(p.activate(48000));
    Throwing::throw_rate = false;
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(fx.set_sample_rate_calls, 1);  // the failed activation did not count as given

    Throwing::throw_process = true;
    std::vector<float> buf(8, 0.0f);
    // A throw from process is reported to the host as a processing error.
    EXPECT_EQ(p.process(buf.data(), buf.data(), buf.data(), buf.data(), 8), CLAP_PROCESS_ERROR);
    Throwing::throw_process = false;

    Throwing::throw_reset = true;
    // A throwing reset is swallowed; the test continues normally.
    p.reset();
    Throwing::throw_reset = false;

    p.stop_processing();
    p.deactivate();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);
    Throwing::throw_load = true;
    // A throw while loading state makes the load fail; the same chunk then loads once the flag is
    // cleared.
    EXPECT_FALSE(p.load(*chunk));
    Throwing::throw_load = false;
    EXPECT_TRUE(p.load(*chunk));

    Host<ThrowingConstructor> c;
    // A constructor that throws makes creation fail rather than crash the host.
    EXPECT_FALSE(c.host.try_create("qhTestFxCtor"));
}

}  // namespace
