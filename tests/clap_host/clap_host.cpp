/*
 * A test host that loads a CLAP library with dlopen, checks its entry and factory, and wraps each
 * created plug-in in a ClapPlugin whose Impl is the clap_host_t the plug-in talks to. Impl counts
 * every host callback (restart, latency change, rescan, extension query) in a HostRecord and logs
 * protocol breaks as errors instead of throwing, so tests can inspect them afterwards. Events
 * queued by the setters sit in 8-byte aligned storage, are sorted stably by time when a block or a
 * params flush runs, and are dropped after that one delivery; output events are kept per block.
 * Lifecycle calls follow CLAP order (init, activate, processing started lazily by the first block,
 * deactivate before destroy): misuse by the test throws logic_error, faults of the plug-in throw
 * runtime_error. State goes through memory streams that can cap the bytes per call or fail after a
 * byte count.
 */
#include "clap_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/host_io.h"

namespace hux_test {

namespace {

// Faults of the plug-in or library become runtime_error; misuse, below, is for a test that calls
// the host out of order and becomes logic_error, so a test can tell the two apart.
std::runtime_error fail(const std::string& what) { return std::runtime_error("CLAP host: " + what); }
std::logic_error misuse(const std::string& what) { return std::logic_error("CLAP host: " + what); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ClapHost

ClapHost::ClapHost(const std::string& library_path) : path_(library_path) {
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails here
    // rather than mid-test; RTLD_LOCAL keeps its symbols out of the global namespace, so several
    // libraries can be loaded side by side.
    library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw fail("dlopen " + library_path + ": " + dlerror());
    // A constructor that throws never runs the destructor, so each failure after dlopen must close
    // the handle itself before throwing.
    const auto give_up = [this](const std::string& what) {
        dlclose(library_);
        return fail(what);
    };
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(library_, "clap_entry"));
    if (!entry_) throw give_up("no clap_entry in " + library_path);
    // Checked before the first call into the entry: only major version 1 is accepted, and each of
    // the three callbacks must be present.
    if (entry_->clap_version.major != 1 || !entry_->init || !entry_->deinit || !entry_->get_factory)
        throw give_up("clap_entry is incomplete or of another major version");
    if (!entry_->init(path_.c_str())) throw give_up("clap_entry.init answered false");
}

// For an entry already in the process: no library handle is opened here, so the destructor only
// calls deinit.
ClapHost::ClapHost(const clap_plugin_entry_t* entry, const std::string& path) : entry_(entry), path_(path) {
    if (!entry_ || !entry_->init || !entry_->init(path_.c_str())) throw fail("clap_entry.init answered false");
}

// deinit runs before dlclose because its code lives in the library. Every ClapPlugin from this
// host must be destroyed before the host, since its destroy call also runs library code.
ClapHost::~ClapHost() {
    if (entry_ && entry_->deinit) entry_->deinit();
    if (library_) dlclose(library_);
}

// Looked up and checked afresh on every call, so a factory that is incomplete fails each test that
// reaches it with the same message.
const clap_plugin_factory_t& ClapHost::factory() const {
    auto* f = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!f || !f->get_plugin_count || !f->get_plugin_descriptor || !f->create_plugin)
        throw fail("get_factory(clap.plugin-factory) gave no complete factory");
    return *f;
}

const clap_plugin_descriptor_t& ClapHost::descriptor(std::uint32_t index) const {
    const clap_plugin_factory_t& f = factory();
    const clap_plugin_descriptor_t* d = f.get_plugin_descriptor(&f, index);
    if (!d) throw fail("get_plugin_descriptor gave null");
    return *d;
}

void* ClapHost::symbol(const char* name) const { return library_ ? dlsym(library_, name) : nullptr; }

// ---------------------------------------------------------------------------------------------
// ClapPlugin::Impl: the host object the plug-in sees

struct ClapPlugin::Impl {
    clap_host_t host{};
    clap_host_state_t host_state{};
    clap_host_latency_t host_latency{};
    clap_host_params_t host_params{};
    // Decides which of the three host extensions get_extension offers the plug-in.
    HostOptions options;
    HostRecord record;

    // Filled by fetch_extensions after a successful init; each stays null when the plug-in does
    // not offer that extension.
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;

    bool initialised = false;
    bool is_active = false;
    bool is_processing = false;
    // True only while plugin->activate runs, which is the one time a latency change is accepted.
    bool activating = false;
    double rate = 0.0;
    // Block limit for render until a successful activate replaces it.
    std::uint32_t max_frames = 4096;
    // Frames processed so far across all blocks, passed to each block as its steady time.
    std::int64_t steady_time = 0;

    // input events, each in 8-byte aligned storage
    std::vector<std::vector<std::uint64_t>> events;
    // Pointers into events, sorted by time; this is what the input list shows the plug-in, and it
    // is empty outside a block or flush.
    std::vector<const clap_event_header_t*> sorted;
    clap_input_events_t in_list{};

    std::vector<OutputEvent> out_events;
    // Negative means no limit; at or above zero, try_push refuses once that many events are held.
    int out_capacity = -1;
    clap_output_events_t out_list{};

    bool has_transport = false;
    bool raw_transport = false;
    Transport transport;
    clap_event_transport_t transport_event{};

    StreamStats stream_stats;

    // scratch buffers for undeclared-by-the-test output ports
    std::vector<std::vector<float>> scratch;

    // The callbacks are lambdas without captures so they convert to the plain function pointers
    // CLAP expects; each reaches this Impl through host_data or ctx.
    Impl() {
        host.clap_version = CLAP_VERSION_INIT;
        host.host_data = this;
        host.name = "hux test host";
        host.vendor = "Quarnholt Engineering";
        host.url = "";
        host.version = "1.0";
        host.get_extension = &get_extension;
        // Only counted; the host never restarts the plug-in on its own, the test must deactivate
        // and activate.
        host.request_restart = [](const clap_host_t* h) { self(h)->record.restart_requests++; };
        host.request_process = [](const clap_host_t* h) { self(h)->record.process_requests++; };
        host.request_callback = [](const clap_host_t* h) { self(h)->record.callback_requests++; };
        host_state.mark_dirty = [](const clap_host_t* h) { self(h)->record.mark_dirty++; };
        // A latency change is legal only inside activate; any other call is logged as an error.
        host_latency.changed = [](const clap_host_t* h) {
            Impl* s = self(h);
            s->record.latency_changed++;
            if (!s->activating) s->record.errors.push_back("clap.latency changed() outside activate");
        };
        // Every rescan is recorded in order; a full rescan while active is also logged as an
        // error.
        host_params.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) {
            Impl* s = self(h);
            s->record.rescans.push_back(flags);
            if ((flags & CLAP_PARAM_RESCAN_ALL) && s->is_active)
                s->record.errors.push_back("clap.params rescan(ALL) while active");
        };
        host_params.clear = [](const clap_host_t* h, clap_id, clap_param_clear_flags) {
            self(h)->record.errors.push_back("clap.params clear() is not expected");
        };
        host_params.request_flush = [](const clap_host_t* h) { self(h)->record.request_flush++; };
        in_list.ctx = this;
        // size and get read sorted, so they reflect only the events prepared for the current block
        // or flush.
        in_list.size = [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<Impl*>(l->ctx)->sorted.size());
        };
        in_list.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
            auto* s = static_cast<Impl*>(l->ctx);
            if (i >= s->sorted.size()) {
                s->record.errors.push_back("input events: get() beyond size()");
                return nullptr;
            }
            return s->sorted[i];
        };
        out_list.ctx = this;
        // The event is copied byte for byte, so the plug-in may reuse its own buffer after
        // try_push returns.
        out_list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
            auto* s = static_cast<Impl*>(l->ctx);
            if (!e || e->size < sizeof(clap_event_header_t)) {
                s->record.errors.push_back("output events: malformed event");
                return false;
            }
            // A full queue answers false without logging, so a test can see how the plug-in
            // handles a refused push.
            if (s->out_capacity >= 0 && static_cast<int>(s->out_events.size()) >= s->out_capacity) return false;
            OutputEvent out;
            out.header = *e;
            out.bytes.assign(reinterpret_cast<const std::uint8_t*>(e), reinterpret_cast<const std::uint8_t*>(e) + e->size);
            // Parameter values are decoded only when the size matches the struct exactly; a wrong
            // size is logged and the event is kept undecoded.
            if (e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE) {
                if (e->size != sizeof(clap_event_param_value_t))
                    s->record.errors.push_back("output events: parameter value of wrong size");
                else {
                    auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
                    out.param_id = v->param_id;
                    out.value = v->value;
                }
            }
            s->out_events.push_back(std::move(out));
            return true;
        };
    }

    static Impl* self(const clap_host_t* h) { return static_cast<Impl*>(h->host_data); }

    // Each non-null query is recorded in call order, whether or not it is answered, so tests can
    // check which extensions the plug-in asked for during init.
    static const void* get_extension(const clap_host_t* h, const char* id) {
        Impl* s = self(h);
        if (!id) {
            s->record.errors.push_back("host get_extension(null)");
            return nullptr;
        }
        s->record.extension_queries.emplace_back(id);
        if (s->options.offer_state && std::strcmp(id, CLAP_EXT_STATE) == 0) return &s->host_state;
        if (s->options.offer_latency && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &s->host_latency;
        if (s->options.offer_params && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &s->host_params;
        return nullptr;
    }

    // Called only after init succeeded; a missing extension leaves its pointer null and the
    // wrappers below either answer a default or throw.
    void fetch_extensions() {
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
        ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    }

    // The size is rounded up to whole 8-byte words so the header cast is aligned; a 20-byte event
    // takes 3 words, and the 4 spare bytes stay zero from value-initialisation.
    void push(const void* event, std::size_t size) {
        std::vector<std::uint64_t> storage((size + 7) / 8);
        std::memcpy(storage.data(), event, size);
        events.push_back(std::move(storage));
    }

    // stable_sort keeps the queued order of events with equal times. Clearing out_events here
    // makes output_events show only the latest block or flush.
    void prepare_events() {
        sorted.clear();
        for (auto& e : events) sorted.push_back(reinterpret_cast<const clap_event_header_t*>(e.data()));
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const clap_event_header_t* a, const clap_event_header_t* b) { return a->time < b->time; });
        out_events.clear();
    }

    // Queued events are consumed by exactly one block or flush, whether or not the plug-in read
    // them.
    void delivered() {
        events.clear();
        sorted.clear();
    }

    // Rebuilt from Transport every block unless a raw event was set, which is handed over as
    // given; the time signature is always 4/4 and positions are turned into CLAP fixed point with
    // the standard factors.
    const clap_event_transport_t* block_transport() {
        if (!has_transport) return nullptr;
        if (!raw_transport) {
            transport_event = clap_event_transport_t{};
            transport_event.header.size = sizeof(clap_event_transport_t);
            transport_event.header.time = 0;
            transport_event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            transport_event.header.type = CLAP_EVENT_TRANSPORT;
            std::uint32_t flags = 0;
            if (transport.playing) flags |= CLAP_TRANSPORT_IS_PLAYING;
            if (transport.has_tempo) flags |= CLAP_TRANSPORT_HAS_TEMPO;
            if (transport.has_beats) flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
            if (transport.has_seconds) flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
            transport_event.flags = flags;
            transport_event.tempo = transport.tempo;
            transport_event.song_pos_beats = static_cast<clap_beattime>(transport.beats * CLAP_BEATTIME_FACTOR);
            transport_event.song_pos_seconds = static_cast<clap_sectime>(transport.seconds * CLAP_SECTIME_FACTOR);
            transport_event.tsig_num = 4;
            transport_event.tsig_denom = 4;
        }
        return &transport_event;
    }

    // Moves the timeline only for a playing, advancing, non-raw transport with a known rate: 480
    // frames at 48000 Hz and 120 BPM add 0.01 s and 0.02 beats.
    void advance_transport(std::uint32_t frames) {
        if (!has_transport || raw_transport || !transport.advance || !transport.playing || rate <= 0.0) return;
        const double secs = frames / rate;
        transport.seconds += secs;
        transport.beats += secs * transport.tempo / 60.0;
    }

    // start_processing is called lazily by the first block after activation; deactivate stops it
    // again.
    void ensure_processing() {
        if (!is_active) throw misuse("process before activate");
        if (!is_processing) {
            if (!plugin->start_processing(plugin)) throw fail("start_processing answered false");
            is_processing = true;
        }
    }

    // Events are prepared before the call and dropped after it, and steady time and transport move
    // on after it, so each block sees its own starting position.
    clap_process_status run(const clap_audio_buffer_t* ins, std::uint32_t nin, clap_audio_buffer_t* outs,
                            std::uint32_t nout, std::uint32_t frames) {
        ensure_processing();
        prepare_events();
        clap_process_t p{};
        p.steady_time = steady_time;
        p.frames_count = frames;
        p.transport = block_transport();
        p.audio_inputs = ins;
        p.audio_outputs = outs;
        p.audio_inputs_count = nin;
        p.audio_outputs_count = nout;
        p.in_events = &in_list;
        p.out_events = &out_list;
        const clap_process_status status = plugin->process(plugin, &p);
        delivered();
        steady_time += frames;
        advance_transport(frames);
        return status;
    }

    // One block with one stereo input and `nout` stereo outputs; `out_ch` holds two channel
    // pointers per output port, port after port.
    clap_process_status run_stereo(float* in_l, float* in_r, float** out_ch, std::uint32_t nout,
                                   std::uint32_t frames) {
        float* in_ch[2] = {in_l, in_r};
        clap_audio_buffer_t in{};
        in.data32 = in_ch;
        in.channel_count = 2;
        std::vector<clap_audio_buffer_t> outs(nout);
        for (std::uint32_t i = 0; i < nout; ++i) {
            outs[i] = clap_audio_buffer_t{};
            outs[i].data32 = out_ch + 2 * i;
            outs[i].channel_count = 2;
        }
        return run(&in, 1, outs.data(), nout, frames);
    }
};

// ---------------------------------------------------------------------------------------------
// creation

ClapPlugin ClapHost::create(HostOptions options) {
    const char* id = descriptor(0).id;
    auto p = try_create(id, options, false);
    if (!p) throw fail(std::string("create_plugin(") + id + ") gave null");
    if (!p->init()) throw fail("init answered false");
    return std::move(*p);
}

// With init false the instance is returned uninitialised, for tests that drive init themselves; an
// unknown or null id gives nullopt.
std::optional<ClapPlugin> ClapHost::try_create(const char* id, HostOptions options, bool init) {
    auto impl = std::make_unique<ClapPlugin::Impl>();
    impl->options = options;
    const clap_plugin_factory_t& f = factory();
    impl->plugin = f.create_plugin(&f, &impl->host, id);
    if (!impl->plugin) return std::nullopt;
    const clap_plugin_t* p = impl->plugin;
    if (!p->init || !p->destroy || !p->activate || !p->deactivate || !p->start_processing || !p->stop_processing ||
        !p->reset || !p->process || !p->get_extension || !p->on_main_thread) {
        p->destroy(p);
        throw fail("clap_plugin has a null callback");
    }
    // From here the ClapPlugin owns the instance, so if init fails and we throw, its destructor
    // destroys the plug-in.
    ClapPlugin plugin(std::move(impl));
    if (init && !plugin.init()) throw fail("init answered false");
    return plugin;
}

ClapPlugin::ClapPlugin(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClapPlugin::ClapPlugin(ClapPlugin&&) noexcept = default;
// The plug-in held here is destroyed before taking the other's, which leaves the other with no
// Impl.
ClapPlugin& ClapPlugin::operator=(ClapPlugin&& other) noexcept {
    if (this != &other) {
        destroy();
        impl_ = std::move(other.impl_);
    }
    return *this;
}
ClapPlugin::~ClapPlugin() { destroy(); }

// ---------------------------------------------------------------------------------------------
// lifecycle

bool ClapPlugin::init() {
    if (impl_->initialised) throw misuse("init twice");
    const bool ok = impl_->plugin->init(impl_->plugin);
    impl_->initialised = ok;
    if (ok) impl_->fetch_extensions();
    return ok;
}

// The rate and block limit are kept only when activation succeeds; render later clamps its block
// size to that limit.
bool ClapPlugin::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    if (!impl_->initialised) throw misuse("activate before init");
    if (impl_->is_active) throw misuse("activate while active");
    impl_->activating = true;
    const bool ok = impl_->plugin->activate(impl_->plugin, sample_rate, min_frames, max_frames);
    impl_->activating = false;
    impl_->is_active = ok;
    if (ok) {
        impl_->rate = sample_rate;
        impl_->max_frames = max_frames;
    }
    return ok;
}

// Processing is stopped first, so deactivate never reaches the plug-in while it is processing.
void ClapPlugin::deactivate() {
    if (!impl_->is_active) throw misuse("deactivate while inactive");
    if (impl_->is_processing) stop_processing();
    impl_->plugin->deactivate(impl_->plugin);
    impl_->is_active = false;
}

bool ClapPlugin::start_processing() {
    if (!impl_->is_active) throw misuse("start_processing while inactive");
    if (impl_->is_processing) throw misuse("start_processing while processing");
    impl_->is_processing = impl_->plugin->start_processing(impl_->plugin);
    return impl_->is_processing;
}

void ClapPlugin::stop_processing() {
    if (!impl_->is_processing) throw misuse("stop_processing while not processing");
    impl_->plugin->stop_processing(impl_->plugin);
    impl_->is_processing = false;
}

void ClapPlugin::reset() {
    if (!impl_->is_active) throw misuse("reset while inactive");
    impl_->plugin->reset(impl_->plugin);
}

// Safe to call more than once and on a moved-from object: impl_ or plugin is null then and nothing
// is done.
void ClapPlugin::destroy() {
    if (!impl_ || !impl_->plugin) return;
    if (impl_->is_active) deactivate();  // stops processing first
    impl_->plugin->destroy(impl_->plugin);
    impl_->plugin = nullptr;
}

bool ClapPlugin::active() const { return impl_->is_active; }
bool ClapPlugin::processing() const { return impl_->is_processing; }
double ClapPlugin::sample_rate() const { return impl_->rate; }

// ---------------------------------------------------------------------------------------------
// events

namespace {

// An event of the core space with its header filled in.
template <class Event>
Event core_event(std::uint16_t type, std::uint32_t time) {
    Event e{};
    e.header = {sizeof(Event), time, CLAP_CORE_EVENT_SPACE_ID, type, CLAP_EVENT_IS_LIVE};
    return e;
}

// A parameter event meant for every note, port, channel and key.
template <class Event>
Event param_event(std::uint16_t type, clap_id id, std::uint32_t time, void* cookie) {
    auto e = core_event<Event>(type, time);
    e.param_id = id;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    return e;
}

// A note-addressed event on port 0 without a note id.
template <class Event>
Event note_event(std::uint16_t type, std::int16_t key, std::uint32_t time, std::int16_t channel) {
    auto e = core_event<Event>(type, time);
    e.note_id = -1;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    return e;
}

void push_note(ClapPlugin::Impl& impl, std::uint16_t type, std::int16_t key, double velocity, std::uint32_t time,
               std::int16_t channel) {
    auto e = note_event<clap_event_note_t>(type, key, time, channel);
    e.velocity = velocity;
    impl.push(&e, sizeof(e));
}

}  // namespace

// Only queued; the plug-in sees the value at the next block or flush, at the given frame offset.
void ClapPlugin::set_param(clap_id id, double value, std::uint32_t time, void* cookie) {
    auto e = param_event<clap_event_param_value_t>(CLAP_EVENT_PARAM_VALUE, id, time, cookie);
    e.value = value;
    impl_->push(&e, sizeof(e));
}

void ClapPlugin::mod_param(clap_id id, double amount, std::uint32_t time, void* cookie) {
    auto e = param_event<clap_event_param_mod_t>(CLAP_EVENT_PARAM_MOD, id, time, cookie);
    e.amount = amount;
    impl_->push(&e, sizeof(e));
}

void ClapPlugin::note_on(std::int16_t key, double velocity, std::uint32_t time, std::int16_t channel) {
    push_note(*impl_, CLAP_EVENT_NOTE_ON, key, velocity, time, channel);
}

void ClapPlugin::note_off(std::int16_t key, double velocity, std::uint32_t time, std::int16_t channel) {
    push_note(*impl_, CLAP_EVENT_NOTE_OFF, key, velocity, time, channel);
}

void ClapPlugin::note_expression(clap_note_expression expression, std::int16_t key, double value,
                                 std::uint32_t time) {
    auto e = note_event<clap_event_note_expression_t>(CLAP_EVENT_NOTE_EXPRESSION, key, time, 0);
    e.expression_id = expression;
    e.value = value;
    impl_->push(&e, sizeof(e));
}

void ClapPlugin::midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t time) {
    auto e = core_event<clap_event_midi_t>(CLAP_EVENT_MIDI, time);
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    impl_->push(&e, sizeof(e));
}

// Copies event->size bytes, so the caller's event may be any core or custom type and may go away
// afterwards.
void ClapPlugin::push_event(const clap_event_header_t* event) {
    if (!event || event->size < sizeof(clap_event_header_t)) throw misuse("malformed event");
    impl_->push(event, event->size);
}

void ClapPlugin::clear_events() { impl_->events.clear(); }
std::size_t ClapPlugin::queued_events() const { return impl_->events.size(); }

// Switches from a raw transport to one rebuilt each block from these fields.
void ClapPlugin::set_transport(const Transport& transport) {
    impl_->has_transport = true;
    impl_->raw_transport = false;
    impl_->transport = transport;
}

void ClapPlugin::set_raw_transport(const clap_event_transport_t& transport) {
    impl_->has_transport = true;
    impl_->raw_transport = true;
    impl_->transport_event = transport;
}

// The stored transport is kept, so a later block without transport can be followed by
// set_transport again.
void ClapPlugin::clear_transport() { impl_->has_transport = false; }

// ---------------------------------------------------------------------------------------------
// processing

clap_process_status ClapPlugin::process(float* in_l, float* in_r, float* out_l, float* out_r, std::uint32_t frames) {
    const std::uint32_t nout = std::max<std::uint32_t>(1, port_count(false));
    std::vector<float*> out_ch(2 * nout);
    out_ch[0] = out_l;
    out_ch[1] = out_r;
    // Entries 0 and 1 of scratch stay unused; keeping the index equal to the channel slot keeps
    // the loop simple.
    impl_->scratch.resize(2 * nout);
    for (std::uint32_t c = 2; c < 2 * nout; ++c) {
        impl_->scratch[c].assign(frames, 0.0f);
        out_ch[c] = impl_->scratch[c].data();
    }
    return impl_->run_stereo(in_l, in_r, out_ch.data(), nout, frames);
}

// Passed through untouched, so tests can hand the plug-in null lists, wrong counts or missing
// channels.
clap_process_status ClapPlugin::process_buffers(const clap_audio_buffer_t* inputs, std::uint32_t input_count,
                                                clap_audio_buffer_t* outputs, std::uint32_t output_count,
                                                std::uint32_t frames) {
    return impl_->run(inputs, input_count, outputs, output_count, frames);
}

// Splits the input into blocks of at most block and max_frames: 1000 frames at 256 run as 256,
// 256, 256 and 232. An empty input still runs one block of 0 frames, so queued events are
// delivered.
std::vector<Stereo> ClapPlugin::render_outputs(const Stereo& input, std::uint32_t block) {
    if (block == 0) throw misuse("block of 0 frames");
    block = std::min(block, impl_->max_frames);
    const std::size_t n = input.size();
    const std::uint32_t nout = std::max<std::uint32_t>(1, port_count(false));
    std::vector<Stereo> result(nout, Stereo(n));
    std::vector<float> in_l(block), in_r(block);
    std::vector<std::vector<float>> out(2 * nout, std::vector<float>(block));
    std::vector<float*> out_ch(2 * nout);
    for (std::size_t c = 0; c < out.size(); ++c) out_ch[c] = out[c].data();
    std::size_t at = 0;
    do {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, n - at));
        std::copy_n(input.l.begin() + at, frames, in_l.begin());
        std::copy_n(input.r.begin() + at, frames, in_r.begin());
        // Outputs are zeroed before each block, so a channel the plug-in leaves untouched reads as
        // silence, not as the previous block.
        for (auto& o : out) std::fill(o.begin(), o.end(), 0.0f);
        impl_->run_stereo(in_l.data(), in_r.data(), out_ch.data(), nout, frames);
        for (std::uint32_t i = 0; i < nout; ++i) {
            std::copy_n(out[2 * i].begin(), frames, result[i].l.begin() + at);
            std::copy_n(out[2 * i + 1].begin(), frames, result[i].r.begin() + at);
        }
        at += frames;
    } while (at < n);
    return result;
}

Stereo ClapPlugin::render(const Stereo& input, std::uint32_t block) {
    return std::move(render_outputs(input, block)[0]);
}

// Uses the same event lists as a block, so queued events and captured output events behave the
// same; CLAP forbids flush while processing.
void ClapPlugin::flush() {
    if (impl_->is_processing) throw misuse("params flush while processing");
    if (!impl_->params || !impl_->params->flush) throw fail("no clap.params flush");
    impl_->prepare_events();
    impl_->params->flush(impl_->plugin, &impl_->in_list, &impl_->out_list);
    impl_->delivered();
}

// While processing, a 0-frame block delivers the events, since flush is not allowed then;
// otherwise flush does.
void ClapPlugin::apply() {
    if (impl_->is_processing) {
        float l = 0.0f, r = 0.0f, ol = 0.0f, orr = 0.0f;
        process(&l, &r, &ol, &orr, 0);
    } else {
        flush();
    }
}

void ClapPlugin::set_param_now(clap_id id, double value) {
    set_param(id, value);
    apply();
}

const std::vector<OutputEvent>& ClapPlugin::output_events() const { return impl_->out_events; }

// Only from the latest block or flush, because prepare_events clears out_events.
std::vector<std::pair<clap_id, double>> ClapPlugin::output_param_values() const {
    std::vector<std::pair<clap_id, double>> values;
    for (const OutputEvent& e : impl_->out_events)
        if (e.header.space_id == CLAP_CORE_EVENT_SPACE_ID && e.header.type == CLAP_EVENT_PARAM_VALUE)
            values.emplace_back(e.param_id, e.value);
    return values;
}

void ClapPlugin::set_output_capacity(int capacity) { impl_->out_capacity = capacity; }

// ---------------------------------------------------------------------------------------------
// clap.params

namespace {
const clap_plugin_params_t& need(const clap_plugin_params_t* p) {
    if (!p) throw fail("the plug-in has no clap.params");
    return *p;
}
}  // namespace

std::uint32_t ClapPlugin::param_count() const { return need(impl_->params).count(impl_->plugin); }

bool ClapPlugin::try_param_info(std::uint32_t index, clap_param_info_t* info) const {
    return need(impl_->params).get_info(impl_->plugin, index, info);
}

// name and module are fixed arrays, so a terminator is checked inside each before it is read as a
// C string.
clap_param_info_t ClapPlugin::param_info(std::uint32_t index) const {
    clap_param_info_t info{};
    if (!try_param_info(index, &info)) throw fail("get_info(" + std::to_string(index) + ") answered false");
    if (std::memchr(info.name, 0, sizeof(info.name)) == nullptr || std::memchr(info.module, 0, sizeof(info.module)) == nullptr)
        throw fail("get_info(" + std::to_string(index) + ") left a text without terminator");
    return info;
}

std::vector<clap_param_info_t> ClapPlugin::params() const {
    std::vector<clap_param_info_t> all;
    const std::uint32_t n = param_count();
    for (std::uint32_t i = 0; i < n; ++i) all.push_back(param_info(i));
    return all;
}

// Linear search over a fresh params() call; the first match wins if ids or names repeat.
clap_param_info_t ClapPlugin::param(clap_id id) const {
    for (const auto& info : params())
        if (info.id == id) return info;
    throw fail("no parameter with id " + std::to_string(id));
}

clap_param_info_t ClapPlugin::param(const std::string& name) const {
    for (const auto& info : params())
        if (name == info.name) return info;
    throw fail("no parameter named " + name);
}

std::optional<double> ClapPlugin::try_value(clap_id id) const {
    double v = 0.0;
    if (!need(impl_->params).get_value(impl_->plugin, id, &v)) return std::nullopt;
    return v;
}

double ClapPlugin::value(clap_id id) const {
    auto v = try_value(id);
    if (!v) throw fail("get_value(" + std::to_string(id) + ") answered false");
    return *v;
}

// One guard byte past the capacity catches a write beyond it: with capacity 4 the plug-in may
// write bytes 0 to 3 and byte 4 must still hold 0x7f. With capacity 0 nothing may be written, so
// an empty text is returned without looking for a terminator.
std::optional<std::string> ClapPlugin::text(clap_id id, double value, std::uint32_t capacity) const {
    std::vector<char> buffer(capacity + 1, '\x7f');  // one guard byte past the capacity
    if (!need(impl_->params).value_to_text(impl_->plugin, id, value, buffer.data(), capacity)) return std::nullopt;
    if (buffer[capacity] != '\x7f') throw fail("value_to_text wrote past the buffer");
    if (capacity == 0) return std::string();
    if (std::memchr(buffer.data(), 0, capacity) == nullptr) throw fail("value_to_text left no terminator");
    return std::string(buffer.data());
}

std::optional<double> ClapPlugin::parse(clap_id id, const std::string& text) const {
    double v = 0.0;
    if (!need(impl_->params).text_to_value(impl_->plugin, id, text.c_str(), &v)) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------------------------
// clap.state

namespace {

struct MemoryOut {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    StreamOptions options;
    StreamStats stats;
};

struct MemoryIn {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
    StreamOptions options;
    StreamStats stats;
};

// Caps one transfer: with max_per_call 3, fail_after 20, 18 bytes already moved and 10 asked, 3
// and then 2 bytes go through. Callers return -1 before calling when moved has reached fail_after,
// so the subtraction does not wrap.
std::uint64_t limit(std::uint64_t size, const StreamOptions& o, std::uint64_t moved) {
    if (o.max_per_call > 0) size = std::min(size, o.max_per_call);
    if (o.fail_after >= 0) size = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(o.fail_after) - moved);
    return size;
}

}  // namespace

// Stream statistics are kept even when save fails; the bytes are returned only when the plug-in
// answered true.
std::optional<std::vector<std::uint8_t>> ClapPlugin::save(StreamOptions options) {
    if (!impl_->state) throw fail("the plug-in has no clap.state");
    MemoryOut sink;
    sink.options = options;
    clap_ostream_t stream{};
    stream.ctx = &sink;
    stream.write = [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
        auto* m = static_cast<MemoryOut*>(s->ctx);
        m->stats.calls++;
        // Once fail_after bytes have been written every further write fails; with fail_after 0 the
        // first write already does.
        if (m->options.fail_after >= 0 && m->at >= static_cast<std::uint64_t>(m->options.fail_after)) return -1;
        const std::uint64_t n = limit(size, m->options, m->at);
        test_host::write_bytes(m->bytes, m->at, buffer, n);
        m->stats.bytes += n;
        return static_cast<std::int64_t>(n);
    };
    const bool ok = impl_->state->save(impl_->plugin, &stream);
    impl_->stream_stats = sink.stats;
    if (!ok) return std::nullopt;
    return sink.bytes;
}

// Reads stop at the end of the chunk: a read there returns 0 bytes, not an error.
bool ClapPlugin::load(const std::vector<std::uint8_t>& chunk, StreamOptions options) {
    if (!impl_->state) throw fail("the plug-in has no clap.state");
    MemoryIn source;
    source.bytes = &chunk;
    source.options = options;
    clap_istream_t stream{};
    stream.ctx = &source;
    stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
        auto* m = static_cast<MemoryIn*>(s->ctx);
        m->stats.calls++;
        if (m->options.fail_after >= 0 && m->at >= static_cast<std::uint64_t>(m->options.fail_after)) return -1;
        // The request is first cut to the bytes left, then to the per-call and failure limits.
        const std::uint64_t n = limit(std::min(size, test_host::bytes_left(*m->bytes, m->at)), m->options, m->at);
        test_host::read_bytes(*m->bytes, m->at, buffer, n);
        m->stats.bytes += n;
        return static_cast<std::int64_t>(n);
    };
    const bool ok = impl_->state->load(impl_->plugin, &stream);
    impl_->stream_stats = source.stats;
    return ok;
}

StreamStats ClapPlugin::last_stream() const { return impl_->stream_stats; }

// ---------------------------------------------------------------------------------------------
// latency, ports, gain metering, raw access

std::uint32_t ClapPlugin::latency() const {
    // Reports 0 when the plug-in offers no latency extension, as a host would assume.
    return impl_->latency && impl_->latency->get ? impl_->latency->get(impl_->plugin) : 0;
}

std::uint32_t ClapPlugin::port_count(bool is_input) const {
    return impl_->ports && impl_->ports->count ? impl_->ports->count(impl_->plugin, is_input) : 0;
}

std::optional<clap_audio_port_info_t> ClapPlugin::port(std::uint32_t index, bool is_input) const {
    if (!impl_->ports || !impl_->ports->get) return std::nullopt;
    clap_audio_port_info_t info{};
    if (!impl_->ports->get(impl_->plugin, index, is_input, &info)) return std::nullopt;
    return info;
}

// Queried on every call, since fetch_extensions does not keep this extension.
std::optional<double> ClapPlugin::gain_adjustment() const {
    auto* ext = static_cast<const clap_plugin_gain_adjustment_metering_t*>(
        impl_->plugin->get_extension(impl_->plugin, CLAP_EXT_GAIN_ADJUSTMENT_METERING));
    if (!ext || !ext->get) return std::nullopt;
    return ext->get(impl_->plugin);
}

const clap_plugin_t* ClapPlugin::raw() const { return impl_->plugin; }
const clap_host_t* ClapPlugin::host() const { return &impl_->host; }
// Passes the id straight through, null included, so tests can see how the plug-in answers odd ids.
const void* ClapPlugin::extension(const char* id) const { return impl_->plugin->get_extension(impl_->plugin, id); }
const HostRecord& ClapPlugin::record() const { return impl_->record; }
// The mutable overload lets a test clear counters or errors between steps.
HostRecord& ClapPlugin::record() { return impl_->record; }

}  // namespace hux_test
