// The CLAP binding: hux::clap::Plugin<T> makes an effect class T (see hux/effect.h) one CLAP
// plug-in, with the audio-ports, latency, params and state extensions, and gain-adjustment
// metering for effects that read a gain reduction. Effects with three outputs get one input and
// three output ports. The library's entry structure is hux::clap::Entry<T>::entry, exported by
// HUX_CLAP_EXPORT (hux/clap/entry.h). The effects' Latin-1 texts reach the host as UTF-8
// (hux/clap/text.h).
//
// Every C callback is a static noexcept trampoline that casts the host's pointer back to the
// object and catches whatever escapes, answering the callback's failure value; the behaviour
// lives in the ordinary member functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <clap/clap.h>

#include "hux/chunk.h"
#include "hux/clap/stream.h"
#include "hux/clap/text.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace hux::clap {

inline constexpr const char* kVendor = "Quarnholt Engineering";
inline constexpr const char* kVendorUrl = "https://www.quarnholt.com";
inline constexpr const char* kVersion = "0.11.0";

// Identifier strings from a host are compared over at most 64 characters.
inline bool same_id(const char* a, const char* b) noexcept { return a && std::strncmp(a, b, 64) == 0; }

// A host's double as a float; out-of-range magnitudes become infinities (NaN stays NaN).
inline float to_float(double v) noexcept {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// A 0..1 amount as a 7-bit MIDI value, rounded to the nearest integer (halves away from zero).
inline std::uint8_t to_7bit(double v) noexcept {
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 127;
    return static_cast<std::uint8_t>(std::lround(v * 127.0));
}

template <typename T>
class Plugin final : public hux::noncopymovable, public hux::IHost {
public:
    static constexpr bool kThreeOutputs = hux::HasThreeOutputs<T>;
    static constexpr bool kGainReduction = hux::HasGainReduction<T>;
    static constexpr std::uint32_t kOutputPorts = kThreeOutputs ? 3 : 1;
    static_assert(is_ascii(T::identity.name) && is_ascii(T::identity.clap_id),
                  "the descriptor's texts go to hosts as they are: ASCII only");

    explicit Plugin(const clap_host_t* h) : host(h), effect(static_cast<hux::IHost&>(*this)) {}
    ~Plugin() override = default;

    // Bookkeeping comes first so that it is in place when the effect's constructor runs.
    const clap_host_t* host;
    const clap_host_latency_t* host_latency = nullptr;
    const clap_host_params_t* host_params = nullptr;
    const clap_host_state_t* host_state = nullptr;
    hux::TransportInfo transport_info{};
    std::int32_t sample_rate = 0;       // rate last given to the effect
    std::int32_t reported_latency = 0;  // latency last reported to the host
    std::int32_t latency = 0;           // latency last given by the effect
    bool processing = true;             // false from activate/deactivate until start_processing
    bool active = false;                // between a successful activate and deactivate

    T effect;
    boost::container::flat_map<std::uint32_t, hux::Parameter*> param_map;
    // Three-output form: room for the bands of the two extra ports when the host does not give
    // them, a quarter of it per channel, reserved at activation.
    std::vector<float> spare;

    // ---- lifecycle -------------------------------------------------------------------------

    bool init() {
        if (host && host->get_extension) {
            host_state = static_cast<const clap_host_state_t*>(host->get_extension(host, CLAP_EXT_STATE));
            host_latency = static_cast<const clap_host_latency_t*>(host->get_extension(host, CLAP_EXT_LATENCY));
            host_params = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
        }
        param_map.reserve(effect.param_list.size());
        for (hux::Parameter* p : effect.param_list) param_map.emplace(p->id, p);  // first one of an id stays
        // Room for every id, so that the block exchange does not allocate.
        {
            std::lock_guard<std::mutex> lock(effect.pending_lock);
            effect.pending.reserve(param_map.size() + 8);
        }
        effect.changed.reserve(param_map.size() + 8);
        // The initial program of every current value marks every parameter pending, so the first
        // block or flush runs every change hook.
        hux::load_program(effect, hux::current_program(effect, T::identity.program_number));
        return true;
    }

    // Refuses rates at which the effects' rings and windows would be empty or meaningless.
    bool activate(double rate, std::uint32_t max_frames) {
        if (!(rate >= 1000.0) || !(rate < 2147483647.0)) return false;  // also NaN and infinities
        processing = false;
        if constexpr (kThreeOutputs) {
            const std::uint32_t frames = std::clamp(max_frames, kMinSpareFrames, kMaxSpareFrames);
            spare.assign(std::size_t{4} * frames, 0.0f);
        }
        const auto r = static_cast<std::int32_t>(std::lround(rate));
        if (r != sample_rate) {
            sample_rate = r;
            try {
                effect.set_sample_rate(r);
            } catch (...) {
                sample_rate = 0;  // so the next activation tries again
                throw;
            }
        }
        effect.reset();
        if (host_latency && host_latency->changed && latency != reported_latency) {
            reported_latency = latency;
            host_latency->changed(host);
        }
        active = true;
        return true;
    }

    void deactivate() {
        processing = false;
        active = false;
    }

    bool start_processing() {
        processing = true;
        effect.reset();
        return true;
    }

    void stop_processing() { processing = false; }

    void reset() { effect.reset(); }

    // ---- audio block -------------------------------------------------------------------------

    clap_process_status process(const clap_process_t& p) {
        exchange_events(p.in_events, p.out_events);
        capture_transport(p.transport);
        // Audio only when the host passes the main input and the main output with two channel
        // buffers each. The three-output form then silences the output ports that do have
        // buffers, so that none is left holding whatever the host had in it.
        if (!ports_usable(p.audio_inputs, p.audio_inputs_count, 1) ||
            !ports_usable(p.audio_outputs, p.audio_outputs_count, 1)) {
            if constexpr (kThreeOutputs) silence_outputs(p);
            return CLAP_PROCESS_CONTINUE;
        }
        const hux::AudioBus<float> in{0, p.audio_inputs[0].data32, 2};
        if constexpr (kThreeOutputs) {
            render_bands(p, in);
        } else {
            p.audio_outputs[0].constant_mask = 0;  // written in full: no value held over the block
            hux::AudioBus<float> out{0, p.audio_outputs[0].data32, 2};
            effect.process(in, out, p.frames_count);
        }
        return CLAP_PROCESS_CONTINUE;
    }

    // The per-block exchange shared by process and the params flush: take the ids marked on the
    // main thread, report their values, apply the host's events, run each changed id's hook once.
    void exchange_events(const clap_input_events_t* in, const clap_output_events_t* out) {
        effect.take_pending();
        effect.clear_events();
        if (out && out->try_push) {
            for (std::uint32_t id : effect.changed) {
                const hux::Parameter* param = find(id);
                if (!param) continue;
                clap_event_param_value_t ev{};
                ev.header.size = sizeof(ev);
                ev.header.time = 0;
                ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
                ev.header.type = CLAP_EVENT_PARAM_VALUE;
                ev.header.flags = CLAP_EVENT_IS_LIVE;
                ev.param_id = id;
                ev.cookie = nullptr;
                ev.note_id = -1;
                ev.port_index = -1;
                ev.channel = -1;
                ev.key = -1;
                ev.value = param->value;
                out->try_push(out, &ev.header);  // a full list loses this one report
            }
        }
        if (in && in->size && in->get) {
            const std::uint32_t n = in->size(in);
            for (std::uint32_t i = 0; i < n; ++i) {
                const clap_event_header_t* h = in->get(in, i);
                if (h && h->space_id == CLAP_CORE_EVENT_SPACE_ID) handle_event(*h);
            }
        }
        hux::apply_changed(effect);
    }

    // ---- extensions --------------------------------------------------------------------------

    const void* get_extension(const char* id) const {
        if (!id) return nullptr;
        if (same_id(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
        if (same_id(id, CLAP_EXT_LATENCY)) return &kLatency;
        if (same_id(id, CLAP_EXT_PARAMS)) return &kParams;
        if (same_id(id, CLAP_EXT_STATE)) return &kState;
        if constexpr (kGainReduction)
            if (same_id(id, CLAP_EXT_GAIN_ADJUSTMENT_METERING)) return &kGainMetering;
        return nullptr;
    }

    std::uint32_t audio_ports_count(bool is_input) const { return is_input ? 1 : kOutputPorts; }

    bool audio_ports_get(std::uint32_t index, bool is_input, clap_audio_port_info_t* info) const {
        if (!info || index >= audio_ports_count(is_input)) return false;
        info->id = index;
        copy_utf8(info->name, sizeof(info->name), index == 0 ? "Main" : "Aux");
        info->flags = (index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0) | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = index == 0 ? 0 : CLAP_INVALID_ID;
        return true;
    }

    std::uint32_t latency_get() const { return reported_latency > 0 ? static_cast<std::uint32_t>(reported_latency) : 0; }

    std::uint32_t params_count() const { return static_cast<std::uint32_t>(effect.param_list.size()); }

    bool params_get_info(std::uint32_t index, clap_param_info_t* info) const {
        if (!info || index >= effect.param_list.size()) return false;
        hux::Parameter* p = effect.param_list[index];
        info->id = p->id;
        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (p->step_kind == hux::kIntegerSteps || p->step_kind == hux::kList) info->flags |= CLAP_PARAM_IS_STEPPED;
        if (p->modulatable) info->flags |= CLAP_PARAM_IS_MODULATABLE;
        info->cookie = p;
        copy_utf8(info->name, sizeof(info->name), p->name);
        copy_utf8(info->module, sizeof(info->module), "");
        info->min_value = p->min;
        info->max_value = p->max;
        info->default_value = p->default_value;  // the value the plug-in starts with
        return true;
    }

    bool params_get_value(clap_id id, double* out) const {
        const hux::Parameter* p = find(id);
        if (!p || !out) return false;
        *out = p->value;
        return true;
    }

    // "<text of the value> <unit>"; the blank is written also for a parameter without unit.
    bool params_value_to_text(clap_id id, double value, char* buffer, std::uint32_t size) const {
        const hux::Parameter* p = find(id);
        if (!p || !buffer || size == 0) return false;
        std::string text = p->value_text(to_float(value));
        text += ' ';
        text += p->unit ? p->unit : "";
        copy_utf8(buffer, size, text.c_str());  // the effect's Latin-1 text, as UTF-8
        return true;
    }

    // Every text value_to_text gives reads back (list items, On/Off, special texts, numbers with
    // or without unit), in UTF-8 or, as older hosts stored it, in Latin-1. Not clamped; a text
    // that gives no finite value is refused.
    bool params_text_to_value(clap_id id, const char* text, double* out) const {
        const hux::Parameter* p = find(id);
        if (!p || !text || !out) return false;
        const float v = p->text_to_internal(to_latin1(std::string_view(text)));
        if (!std::isfinite(v)) return false;
        *out = v;
        return true;
    }

    // Writes the chunk; false when the host's stream refused bytes.
    bool state_save(const clap_ostream_t* stream) {
        OutputStream out(stream);
        if (out.failed) return false;
        hux::chunk::save_state(effect, T::identity.chunk_id, T::identity.program_number, out);
        return !out.failed;
    }

    // Reads and applies the chunk's first program; a malformed or foreign chunk changes nothing
    // and answers false. After a load that set values the host is told to read them again.
    bool state_load(const clap_istream_t* stream) {
        InputStream in(stream);
        bool applied = false;
        try {
            hux::chunk::load_state(in, T::identity.chunk_id, [this, &applied](const hux::Program& program) {
                hux::load_program(effect, program);
                applied = !program.values.empty();
            });
        } catch (const hux::chunk::FormatError&) {
            return false;
        }
        if (applied && host_params && host_params->rescan) host_params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    // ---- hux::IHost --------------------------------------------------------------------------

    // A restart is asked for only while active: an inactive plug-in (also one inside activate,
    // where a new rate changes the latency) reports the new value at its next activation anyway.
    void set_latency(std::int32_t samples) override {
        if (samples == latency) return;
        latency = samples;
        if (active && samples != reported_latency && host && host->request_restart) host->request_restart(host);
    }

    void notify_edit(const hux::Parameter&) override {
        if (!processing && host_params && host_params->request_flush) host_params->request_flush(host);
    }

    hux::TransportInfo transport() override { return transport_info; }

    void touch(std::uint32_t) override {}

    void mark_dirty() override {
        if (host_state && host_state->mark_dirty) host_state->mark_dirty(host);
    }

    // ---- factory -----------------------------------------------------------------------------

    static constexpr const char* kFeatures[] = {"audio-effect", "stereo", nullptr};

    static constexpr clap_plugin_descriptor_t kDescriptor{
        CLAP_VERSION_INIT, T::identity.clap_id, T::identity.name, kVendor, kVendorUrl, "", "", kVersion, "",
        kFeatures};

    // A new plug-in of this library's id (compared over 64 characters), or null.
    static const clap_plugin_t* create(const clap_host_t* h, const char* plugin_id) noexcept {
        if (!same_id(plugin_id, T::identity.clap_id)) return nullptr;
        Plugin* self = nullptr;
        try {
            self = new Plugin(h);
            auto* plugin = new clap_plugin_t{&kDescriptor,  self,           &cb_init,    &cb_destroy,
                                             &cb_activate,  &cb_deactivate, &cb_start,   &cb_stop,
                                             &cb_reset,     &cb_process,    &cb_get_ext, &cb_on_main_thread};
            return plugin;
        } catch (...) {
            delete self;
            return nullptr;
        }
    }

private:
    hux::Parameter* find(std::uint32_t id) const noexcept {
        auto it = param_map.find(id);
        return it == param_map.end() ? nullptr : it->second;
    }

    // A parameter event's cookie is the parameter get_info gave; anything that does not point
    // into the effect is not trusted and the id decides.
    hux::Parameter* target(void* cookie, clap_id id) const noexcept {
        const auto at = reinterpret_cast<std::uintptr_t>(cookie);
        const auto lo = reinterpret_cast<std::uintptr_t>(&effect);
        if (cookie && at >= lo && at < lo + sizeof(T)) return static_cast<hux::Parameter*>(cookie);
        return find(id);
    }

    // Frames of the spare memory: the host's maximum block, within these bounds (longer blocks
    // are rendered in parts).
    static constexpr std::uint32_t kMinSpareFrames = 64;
    static constexpr std::uint32_t kMaxSpareFrames = 1u << 16;

    // The three bands, each written to its output port when the host gave that port with two
    // channel buffers. A port the host left out (a host that gives only the main port) or gave
    // without buffers gets its band rendered into the spare memory and dropped, so that the
    // ports given carry exactly what they carry with all three. The main output is given here.
    void render_bands(const clap_process_t& p, const hux::AudioBus<float>& in) {
        float* const* given[3] = {};
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (k >= p.audio_outputs_count || !ports_usable(&p.audio_outputs[k], 1, 1)) continue;
            given[k] = p.audio_outputs[k].data32;
            p.audio_outputs[k].constant_mask = 0;  // written in full
        }
        if (!hux::process_given_outputs(effect, in, given, spare.data(), spare.size() / 4, p.frames_count,
                                        [](const hux::AudioBus<float>*, std::uint32_t, std::uint32_t) {}))
            silence_outputs(p);  // no spare memory: never activated
    }

    static void silence_outputs(const clap_process_t& p) noexcept {
        if (!p.audio_outputs) return;
        for (std::uint32_t i = 0; i < p.audio_outputs_count; ++i) {
            clap_audio_buffer_t& b = p.audio_outputs[i];
            if (!ports_usable(&b, 1, 1)) continue;
            std::fill_n(b.data32[0], p.frames_count, 0.0f);
            std::fill_n(b.data32[1], p.frames_count, 0.0f);
            b.constant_mask = 3;
        }
    }

    static bool ports_usable(const clap_audio_buffer_t* ports, std::uint32_t count, std::uint32_t needed) noexcept {
        if (!ports || count < needed) return false;
        for (std::uint32_t i = 0; i < needed; ++i) {
            const clap_audio_buffer_t& b = ports[i];
            if (!b.data32 || b.channel_count < 2 || !b.data32[0] || !b.data32[1]) return false;
        }
        return true;
    }

    void capture_transport(const clap_event_transport_t* t) noexcept {
        transport_info = hux::TransportInfo{};
        if (!t) return;
        transport_info.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        if (t->flags & CLAP_TRANSPORT_HAS_TEMPO) {
            transport_info.has_tempo = true;
            transport_info.tempo = to_float(t->tempo);
        }
        if (t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) {
            const double samples = static_cast<double>(t->song_pos_seconds) * 0x1p-31 * sample_rate;
            // Truncated; positions beyond the 32-bit range stop at its ends.
            if (samples >= 2147483647.0)
                transport_info.position = std::numeric_limits<std::int32_t>::max();
            else if (samples <= -2147483648.0)
                transport_info.position = std::numeric_limits<std::int32_t>::min();
            else
                transport_info.position = static_cast<std::int32_t>(samples);
        }
        if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
            transport_info.has_beats = true;
            transport_info.beats = static_cast<double>(t->song_pos_beats) * 0x1p-31;
        }
    }

    void queue(const hux::Event& e) { effect.event_queue.push(e); }

    static std::uint16_t key_byte(std::int32_t key) noexcept {
        const std::uint16_t k = static_cast<std::uint16_t>(key) & 0xFF;
        return k > 127 ? 127 : k;
    }

    template <typename Event>
    static const Event* as(const clap_event_header_t& h) noexcept {
        return h.size >= sizeof(Event) ? reinterpret_cast<const Event*>(&h) : nullptr;
    }

    void handle_event(const clap_event_header_t& h) {
        switch (h.type) {
            case CLAP_EVENT_NOTE_ON:
            case CLAP_EVENT_NOTE_OFF:
                if (auto* e = as<clap_event_note_t>(h)) {
                    const auto type = h.type == CLAP_EVENT_NOTE_ON ? hux::EventType::NoteOn : hux::EventType::NoteOff;
                    queue(hux::key_event(h.time, type, key_byte(e->key) | (to_7bit(e->velocity) << 8)));
                }
                break;
            case CLAP_EVENT_NOTE_EXPRESSION:
                if (auto* e = as<clap_event_note_expression_t>(h)) {
                    if (e->expression_id != CLAP_NOTE_EXPRESSION_PRESSURE || std::isnan(e->value)) break;
                    if (e->key >= 0)
                        queue(hux::key_event(h.time, hux::EventType::PolyPressure,
                                             key_byte(e->key) | (to_7bit(e->value) << 8)));
                    else if (e->key == -1)
                        queue(hux::amount_event(h.time, hux::EventType::ChannelPressure, to_float(e->value)));
                }
                break;
            case CLAP_EVENT_PARAM_VALUE:
                if (auto* e = as<clap_event_param_value_t>(h)) {
                    hux::Parameter* p = target(e->cookie, e->param_id);
                    const float v = to_float(e->value);
                    if (!p || std::isnan(v)) break;  // a NaN from the host is never stored
                    const float clamped = hux::clamp(v, p->min, p->max);
                    if (clamped != p->value) {
                        p->value = clamped;
                        effect.changed.insert(p->id);
                    }
                }
                break;
            case CLAP_EVENT_PARAM_MOD:
                if (auto* e = as<clap_event_param_mod_t>(h)) {
                    hux::Parameter* p = target(e->cookie, e->param_id);
                    const float m = to_float(e->amount);
                    if (!p || std::isnan(m)) break;
                    if (m != p->modulation) {
                        p->modulation = m;
                        effect.changed.insert(p->id);
                    }
                }
                break;
            case CLAP_EVENT_MIDI:
                if (auto* e = as<clap_event_midi_t>(h)) handle_midi(h.time, e->data);
                break;
            default:  // chokes, note ends, gestures, transport, sysex, MIDI 2
                break;
        }
    }

    void handle_midi(std::uint32_t time, const std::uint8_t* data) {
        const std::uint8_t status = data[0];
        if (status < 0x80 || status >= 0xF0) return;
        const std::uint16_t b1 = data[1] & 0x7F;
        const std::uint16_t b2 = data[2] & 0x7F;
        switch (status & 0xF0) {
            case 0x80:
                queue(hux::key_event(time, hux::EventType::NoteOff, b1));
                break;
            case 0x90:
                if (b2 > 0)
                    queue(hux::key_event(time, hux::EventType::NoteOn, b1 | (b2 << 8)));
                else
                    queue(hux::key_event(time, hux::EventType::NoteOff, b1));
                break;
            case 0xA0:
                queue(hux::key_event(time, hux::EventType::PolyPressure, b1 | (b2 << 8)));
                break;
            case 0xB0:
                if (b1 == 1)
                    queue(hux::amount_event(time, hux::EventType::ModWheel, static_cast<float>(b2) / 127.0f));
                else if (b1 == 64)
                    queue(hux::switch_event(time, hux::EventType::Sustain, b2 >= 64));
                else if (b1 == 123 || b1 == 126)
                    queue(hux::make_event(time, hux::EventType::AllNotesOff));
                break;
            case 0xD0:
                queue(hux::amount_event(time, hux::EventType::ChannelPressure, static_cast<float>(b1) / 127.0f));
                break;
            case 0xE0:
                queue(hux::amount_event(time, hux::EventType::PitchBend,
                                        static_cast<float>(b1 + 128 * b2) / 8192.0f - 1.0f));
                break;
            default:  // program change
                break;
        }
    }

    // ---- C callbacks -------------------------------------------------------------------------

    static Plugin* from(const clap_plugin_t* p) noexcept { return p ? static_cast<Plugin*>(p->plugin_data) : nullptr; }

    static bool cb_init(const clap_plugin_t* p) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->init();
        } catch (...) {
            return false;
        }
    }

    static void cb_destroy(const clap_plugin_t* p) noexcept {
        if (!p) return;
        delete from(p);
        delete const_cast<clap_plugin_t*>(p);
    }

    static bool cb_activate(const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t max_frames) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->activate(rate, max_frames);
        } catch (...) {
            return false;
        }
    }

    static void cb_deactivate(const clap_plugin_t* p) noexcept {
        if (Plugin* self = from(p)) self->deactivate();
    }

    static bool cb_start(const clap_plugin_t* p) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->start_processing();
        } catch (...) {
            return false;
        }
    }

    static void cb_stop(const clap_plugin_t* p) noexcept {
        if (Plugin* self = from(p)) self->stop_processing();
    }

    static void cb_reset(const clap_plugin_t* p) noexcept {
        Plugin* self = from(p);
        if (!self) return;
        try {
            self->reset();
        } catch (...) {
        }
    }

    static clap_process_status cb_process(const clap_plugin_t* p, const clap_process_t* data) noexcept {
        Plugin* self = from(p);
        if (!self || !data) return CLAP_PROCESS_ERROR;
        try {
            return self->process(*data);
        } catch (...) {
            return CLAP_PROCESS_ERROR;
        }
    }

    static const void* cb_get_ext(const clap_plugin_t* p, const char* id) noexcept {
        Plugin* self = from(p);
        return self ? self->get_extension(id) : nullptr;
    }

    static void cb_on_main_thread(const clap_plugin_t*) noexcept {}

    static std::uint32_t cb_ports_count(const clap_plugin_t* p, bool is_input) noexcept {
        Plugin* self = from(p);
        return self ? self->audio_ports_count(is_input) : 0;
    }

    static bool cb_ports_get(const clap_plugin_t* p, std::uint32_t index, bool is_input,
                             clap_audio_port_info_t* info) noexcept {
        Plugin* self = from(p);
        return self && self->audio_ports_get(index, is_input, info);
    }

    static std::uint32_t cb_latency_get(const clap_plugin_t* p) noexcept {
        Plugin* self = from(p);
        return self ? self->latency_get() : 0;
    }

    static std::uint32_t cb_params_count(const clap_plugin_t* p) noexcept {
        Plugin* self = from(p);
        return self ? self->params_count() : 0;
    }

    static bool cb_params_get_info(const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) noexcept {
        Plugin* self = from(p);
        return self && self->params_get_info(index, info);
    }

    static bool cb_params_get_value(const clap_plugin_t* p, clap_id id, double* out) noexcept {
        Plugin* self = from(p);
        return self && self->params_get_value(id, out);
    }

    static bool cb_params_value_to_text(const clap_plugin_t* p, clap_id id, double value, char* buffer,
                                        std::uint32_t size) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->params_value_to_text(id, value, buffer, size);
        } catch (...) {
            return false;
        }
    }

    static bool cb_params_text_to_value(const clap_plugin_t* p, clap_id id, const char* text, double* out) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->params_text_to_value(id, text, out);
        } catch (...) {
            return false;
        }
    }

    static void cb_params_flush(const clap_plugin_t* p, const clap_input_events_t* in,
                                const clap_output_events_t* out) noexcept {
        Plugin* self = from(p);
        if (!self) return;
        try {
            self->exchange_events(in, out);
        } catch (...) {
        }
    }

    static bool cb_state_save(const clap_plugin_t* p, const clap_ostream_t* stream) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->state_save(stream);
        } catch (...) {
            return false;
        }
    }

    static bool cb_state_load(const clap_plugin_t* p, const clap_istream_t* stream) noexcept {
        Plugin* self = from(p);
        if (!self) return false;
        try {
            return self->state_load(stream);
        } catch (...) {
            return false;
        }
    }

    static double cb_gain_get(const clap_plugin_t* p) noexcept {
        if constexpr (kGainReduction) {
            Plugin* self = from(p);
            if (!self) return 0.0;
            try {
                return static_cast<double>(self->effect.read_gain_reduction());
            } catch (...) {
                return 0.0;
            }
        } else {
            (void)p;
            return 0.0;
        }
    }

    static constexpr clap_plugin_audio_ports_t kAudioPorts{&cb_ports_count, &cb_ports_get};
    static constexpr clap_plugin_latency_t kLatency{&cb_latency_get};
    static constexpr clap_plugin_params_t kParams{&cb_params_count,         &cb_params_get_info,
                                                  &cb_params_get_value,     &cb_params_value_to_text,
                                                  &cb_params_text_to_value, &cb_params_flush};
    static constexpr clap_plugin_state_t kState{&cb_state_save, &cb_state_load};
    static constexpr clap_plugin_gain_adjustment_metering_t kGainMetering{&cb_gain_get};
};

// The library's entry and its one-plug-in factory.
template <typename T>
struct Entry {
    static bool init(const char*) noexcept { return true; }
    static void deinit() noexcept {}

    static const void* get_factory(const char* id) noexcept {
        return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
    }

    static std::uint32_t plugin_count(const clap_plugin_factory_t*) noexcept { return 1; }

    static const clap_plugin_descriptor_t* plugin_descriptor(const clap_plugin_factory_t*, std::uint32_t) noexcept {
        return &Plugin<T>::kDescriptor;
    }

    static const clap_plugin_t* create_plugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                              const char* plugin_id) noexcept {
        return Plugin<T>::create(host, plugin_id);
    }

    static constexpr clap_plugin_factory_t kFactory{&plugin_count, &plugin_descriptor, &create_plugin};
    static constexpr clap_plugin_entry_t entry{CLAP_VERSION_INIT, &init, &deinit, &get_factory};
};

}  // namespace hux::clap
