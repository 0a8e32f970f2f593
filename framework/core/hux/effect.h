// Effect base, the values that cross between bindings and effects, and the effect contract.
//
// An effect class T derives publicly from hux::EffectBase and provides these non-virtual hooks:
//   T(hux::IHost&)                          builds its parameters (in param_list) and default signal state
//   static constexpr hux::Identity identity  name, CLAP id, VST3 class id, chunk_id, program number
//   void set_sample_rate(std::int32_t hz)
//   void reset()
//   void on_parameter_change(std::uint32_t id)
//   void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames)
// and optionally
//   void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames)
//   void load_program(const hux::Program&)          used instead of apply_program
//   double read_gain_reduction()                     gain-reduction meter in dB
//   static constexpr int output_bus_count = 3;       one input, three outputs; process then takes
//                                                    (const AudioBus<S>& in, AudioBus<S>* outs, frames)
// Bindings detect the optional hooks at compile time (see the concepts below).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/container/flat_set.hpp>

#include "hux/parameter.h"

namespace hux {

// Static identity of one deliverable.
struct Identity {
    const char* name;                     // CLAP name and VST3 class name, e.g. "qhCrusher"
    const char* clap_id;                  // CLAP plug-in id
    std::array<std::uint8_t, 16> vst3_cid;  // VST3 class id, bytes as stored
    std::uint64_t chunk_id;               // names the plug-in in its state chunk
    std::uint32_t program_number;         // number of every program the bindings build (0, or 1)
};

enum class EventType : std::uint8_t {
    NoteOn = 0,
    NoteOff = 1,
    AllNotesOff = 2,
    PitchBend = 3,
    ModWheel = 4,
    Sustain = 5,
    ChannelPressure = 6,
    PolyPressure = 7,
};

// A 12-byte timed event.
struct Event {
    std::uint32_t time;  // sample offset within the current block
    union {
        std::uint16_t key_value;  // NoteOn/NoteOff/PolyPressure: key low byte, velocity/pressure high byte
        float amount;             // PitchBend, ModWheel, ChannelPressure
        bool down;                // Sustain
        std::uint8_t bytes[4];
    } payload;
    EventType type;
};
static_assert(sizeof(Event) == 12);

// Events with their payload; payload bytes an event does not use are zero.
inline Event make_event(std::uint32_t time, EventType type) {
    Event e;
    std::memset(&e, 0, sizeof e);
    e.time = time;
    e.type = type;
    return e;
}
inline Event key_event(std::uint32_t time, EventType type, std::uint16_t key_value) {
    Event e = make_event(time, type);
    e.payload.key_value = key_value;
    return e;
}
inline Event amount_event(std::uint32_t time, EventType type, float amount) {
    Event e = make_event(time, type);
    e.payload.amount = amount;
    return e;
}
inline Event switch_event(std::uint32_t time, EventType type, bool down) {
    Event e = make_event(time, type);
    e.payload.down = down;
    return e;
}

// Earliest event first in a priority queue.
inline bool operator<(const Event& a, const Event& b) { return a.time > b.time; }

using IdSet = boost::container::flat_set<std::uint32_t>;
using ValueMap = boost::container::flat_map<std::uint32_t, float>;

// One saved parameter set: the unit of the state chunk.
struct Program {
    std::uint32_t number = 0;
    std::string name;
    ValueMap values;  // parameter id -> plain value
    std::vector<std::uint8_t> data;
};

// Transport of the current block; all zero without transport information.
struct TransportInfo {
    bool playing = false;
    bool has_tempo = false;
    bool has_beats = false;
    float tempo = 0.0f;
    std::int32_t position = 0;  // song position in samples
    double beats = 0.0;         // song position in quarter notes
};
static_assert(sizeof(TransportInfo) == 24);

// A view of one audio bus for one block. Output flag: 0 on entry; an effect may set it
// to 1 to have the binding clear the outputs and report them silent.
template <typename Sample>
struct AudioBus {
    std::uint8_t flag = 0;
    Sample** channels = nullptr;
    std::uint64_t channel_count = 2;
};

class Parameter;

// An empty base that forbids copying and moving.
struct noncopymovable {
    noncopymovable() = default;
    noncopymovable(const noncopymovable&) = delete;
    noncopymovable& operator=(const noncopymovable&) = delete;
};

// What an effect may ask of its binding.
class IHost {
public:
    virtual ~IHost() = default;
    virtual void set_latency(std::int32_t samples) = 0;
    virtual void notify_edit(const Parameter& parameter) = 0;
    virtual TransportInfo transport() = 0;
    virtual void touch(std::uint32_t id) = 0;
    virtual void mark_dirty() = 0;
};

class EffectBase {
public:
    explicit EffectBase(IHost& host);
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    std::vector<Parameter*> param_list;
    std::priority_queue<Event> event_queue;
    IdSet pending;
    IdSet changed;
    std::mutex pending_lock;
    IHost* binding;

    // Sets every parameter the program names (clamped) and marks its id changed. A NaN
    // plain value, or one whose from_plain is NaN, is skipped: not stored, not marked.
    void apply_program(const Program& program);
    // Adds the id to `pending`, blocking on the lock (main thread).
    void mark_changed(std::uint32_t id);

    // Block exchange, audio thread: empties `changed`, then tries the lock once and, when
    // it gets it, swaps the pending ids into `changed` (no allocation). Ids stay pending
    // when the lock is busy.
    void take_pending() noexcept;
    // Discards the events left from the previous block without freeing their storage.
    void clear_events() noexcept;

protected:
    ~EffectBase() = default;
};

// Calls the effect's on_parameter_change once per id of its changed set, ascending.
template <typename T>
void apply_changed(T& effect) {
    for (std::uint32_t id : effect.changed) effect.on_parameter_change(id);
}

// The program of every parameter's current plain value (first entry of an id wins).
Program current_program(const EffectBase& effect, std::uint32_t number);

// Optional hooks, detected at compile time by the bindings.
template <typename T>
concept HasLoadProgram = requires(T& t, const Program& p) { t.load_program(p); };

template <typename T>
concept HasGainReduction = requires(T& t) {
    { t.read_gain_reduction() } -> std::convertible_to<double>;
};

template <typename T>
concept HasThreeOutputs = requires { requires T::output_bus_count == 3; };

template <typename T>
concept HasProcess64 =
    (HasThreeOutputs<T> &&
     requires(T& t, const AudioBus<double>& in, AudioBus<double>* outs, std::uint32_t n) { t.process(in, outs, n); }) ||
    (!HasThreeOutputs<T> &&
     requires(T& t, const AudioBus<double>& in, AudioBus<double>& out, std::uint32_t n) { t.process(in, out, n); });

// The three-output form when the host may give fewer outputs than declared: renders all three
// bands, each into given[b] (its two channel buffers) when the host gave that output, else into
// `spare` (4 x `room` samples: two channels of the two extra outputs) where it is dropped, so the
// outputs given carry exactly what they carry with all three. With an output missing, blocks
// longer than `room` are rendered in parts; after_part(outs, at, n) sees each part's buses.
// False, with nothing rendered, when an output is missing and there is no spare memory.
template <typename T, typename S, typename AfterPart>
bool process_given_outputs(T& effect, const AudioBus<S>& in, S* const* const given[3], S* spare, std::size_t room,
                           std::uint32_t frames, AfterPart&& after_part) {
    const bool all_given = given[0] && given[1] && given[2];
    const std::uint32_t part =
        all_given ? frames : static_cast<std::uint32_t>(std::min<std::size_t>(room, frames));
    if (part == 0 && frames > 0) return false;
    std::uint32_t at = 0;
    do {
        const std::uint32_t n = std::min(part, frames - at);
        S* in_part[2] = {in.channels[0] + at, in.channels[1] + at};
        S* out_part[3][2];
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c)
                out_part[b][c] = given[b] ? given[b][c] + at : spare + static_cast<std::size_t>(2 * (b - 1) + c) * room;
        const AudioBus<S> in_view{in.flag, in_part, 2};
        AudioBus<S> outs[3] = {{0, out_part[0], 2}, {0, out_part[1], 2}, {0, out_part[2], 2}};
        effect.process(in_view, outs, n);
        after_part(outs, at, n);
        at += n;
    } while (at < frames);
    return true;
}

// Applies a program the way the effect wants it: its load_program, or apply_program.
template <typename T>
void load_program(T& effect, const Program& program) {
    if constexpr (HasLoadProgram<T>)
        effect.load_program(program);
    else
        effect.apply_program(program);
}

}  // namespace hux
