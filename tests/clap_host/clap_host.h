// A small, strict CLAP host for tests: loads a built library (or takes an entry structure of
// this process), creates its plug-in and drives it as a DAW does, with real event lists, the
// params, state, latency and audio-ports extensions, and the host extensions clap.state,
// clap.latency and clap.params, whose calls it records.
//
//   hux_test::ClapHost host(hux_test::clap_path("qhCrusher"));
//   auto p = host.create();                 // create_plugin + init
//   p.activate(48000);                      // start_processing happens with the first block
//   p.set_param(id, value);                 // queued for the next block or flush
//   hux_test::Stereo out = p.render(input);  // blocks of 64 frames; events go with the first
//
// Misuse by the test (process before activate, ...) throws std::logic_error. What the plug-in
// does wrong (a null factory, a failed call the test did not expect to fail, a host callback
// at the wrong time) is recorded in record().errors or thrown as std::runtime_error.
#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/host_io.h"

namespace hux_test {

// Two channels of samples.
struct Stereo {
    std::vector<float> l, r;
    Stereo() = default;
    explicit Stereo(std::size_t frames, float value = 0.0f) : l(frames, value), r(frames, value) {}
    std::size_t size() const { return l.size(); }
};

// How the host's memory streams behave in state save and load.
struct StreamOptions {
    std::uint64_t max_per_call = 0;  // 0: any amount; else at most this many bytes per read/write call
    std::int64_t fail_after = -1;    // >= 0: once this many bytes have moved, every call answers -1
};

// What a stream saw during the last save or load.
struct StreamStats {
    std::uint32_t calls = 0;
    std::uint64_t bytes = 0;
};

// Which host extensions the host offers to the plug-in.
struct HostOptions {
    bool offer_state = true;
    bool offer_latency = true;
    bool offer_params = true;
};

// What the plug-in asked of its host.
struct HostRecord {
    int restart_requests = 0;
    int process_requests = 0;
    int callback_requests = 0;
    int latency_changed = 0;
    int mark_dirty = 0;
    int request_flush = 0;
    std::vector<std::uint32_t> rescans;  // flags of each clap.params rescan
    std::vector<std::string> extension_queries;
    std::vector<std::string> errors;  // protocol faults of the plug-in, seen by the host
};

// One event the plug-in pushed to an output list.
struct OutputEvent {
    clap_event_header_t header;
    clap_id param_id = 0;  // parameter events
    double value = 0.0;    // parameter value or modulation amount
    std::vector<std::uint8_t> bytes;  // the whole event as pushed
};

// Host-side transport for blocks; advanced after every block when `advance` is set.
struct Transport {
    bool playing = true;
    bool has_tempo = true;
    bool has_beats = true;
    bool has_seconds = true;
    double tempo = 120.0;
    double beats = 0.0;
    double seconds = 0.0;
    bool advance = true;
};

class ClapPlugin;

class ClapHost {
public:
    // Loads the library (dlopen), finds clap_entry and calls its init; throws std::runtime_error.
    explicit ClapHost(const std::string& library_path);
    // Uses an entry structure of this process; init is called with `path`.
    explicit ClapHost(const clap_plugin_entry_t* entry, const std::string& path = "in-process");
    ~ClapHost();  // deinit, then dlclose
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    const std::string& path() const { return path_; }
    // The plug-in factory; throws when the library gives none.
    const clap_plugin_factory_t& factory() const;
    // The descriptor at `index`; throws when the factory gives none.
    const clap_plugin_descriptor_t& descriptor(std::uint32_t index = 0) const;
    // A symbol of the loaded library (dlsym), null when absent or in-process.
    void* symbol(const char* name) const;

    // create_plugin with the first descriptor's id, then init; throws when either fails.
    ClapPlugin create(HostOptions options = {});
    // create_plugin with `id`; init when `init` is set. Empty when create_plugin gives null.
    std::optional<ClapPlugin> try_create(const char* id, HostOptions options = {}, bool init = true);

private:
    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    std::string path_;
};

class ClapPlugin {
public:
    ClapPlugin(ClapPlugin&&) noexcept;
    ClapPlugin& operator=(ClapPlugin&&) noexcept;
    ~ClapPlugin();  // stop_processing, deactivate and destroy as needed

    // ---- lifecycle
    bool init();  // only for plug-ins created without init
    bool activate(double sample_rate, std::uint32_t min_frames = 1, std::uint32_t max_frames = 4096);
    void deactivate();
    bool start_processing();
    void stop_processing();
    void reset();
    void destroy();
    bool active() const;
    bool processing() const;
    double sample_rate() const;

    // ---- input events for the next process or flush (delivered sorted by time, then cleared)
    void set_param(clap_id id, double value, std::uint32_t time = 0, void* cookie = nullptr);
    void mod_param(clap_id id, double amount, std::uint32_t time = 0, void* cookie = nullptr);
    void note_on(std::int16_t key, double velocity, std::uint32_t time = 0, std::int16_t channel = 0);
    void note_off(std::int16_t key, double velocity = 0.0, std::uint32_t time = 0, std::int16_t channel = 0);
    void note_expression(clap_note_expression expression, std::int16_t key, double value, std::uint32_t time = 0);
    void midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t time = 0);
    // Any event, copied (header->size bytes).
    void push_event(const clap_event_header_t* event);
    void clear_events();
    std::size_t queued_events() const;

    // ---- transport passed with every following block
    void set_transport(const Transport& transport);
    void set_raw_transport(const clap_event_transport_t& transport);  // as given, never advanced
    void clear_transport();

    // ---- processing (start_processing is called first when the plug-in is not processing)
    // One block with one stereo input and the first stereo output (further declared output
    // ports get scratch buffers). Buffers may be shared for in-place processing.
    clap_process_status process(float* in_l, float* in_r, float* out_l, float* out_r, std::uint32_t frames);
    // One block with the host's own port buffers (also fewer or broken ones).
    clap_process_status process_buffers(const clap_audio_buffer_t* inputs, std::uint32_t input_count,
                                        clap_audio_buffer_t* outputs, std::uint32_t output_count,
                                        std::uint32_t frames);
    // The whole input in blocks of `block` frames; queued events go with the first block.
    // Answers the first output port.
    Stereo render(const Stereo& input, std::uint32_t block = 64);
    // The same, answering every output port.
    std::vector<Stereo> render_outputs(const Stereo& input, std::uint32_t block = 64);
    // params flush with the queued events (not while processing).
    void flush();
    // Applies the queued events now: a zero-frame block while processing, else a flush.
    void apply();
    // Queues one value and applies it at once.
    void set_param_now(clap_id id, double value);
    // Events the plug-in pushed during the last process or flush.
    const std::vector<OutputEvent>& output_events() const;
    // The parameter-value events among them: (id, value) in push order.
    std::vector<std::pair<clap_id, double>> output_param_values() const;
    // 0: the output list refuses every push; -1 (default): takes everything.
    void set_output_capacity(int capacity);

    // ---- clap.params
    std::uint32_t param_count() const;
    clap_param_info_t param_info(std::uint32_t index) const;  // throws when get_info fails
    bool try_param_info(std::uint32_t index, clap_param_info_t* info) const;
    std::vector<clap_param_info_t> params() const;
    clap_param_info_t param(clap_id id) const;           // by id; throws when absent
    clap_param_info_t param(const std::string& name) const;  // by name; throws when absent
    double value(clap_id id) const;                      // throws when get_value fails
    std::optional<double> try_value(clap_id id) const;
    std::optional<std::string> text(clap_id id, double value, std::uint32_t capacity = 256) const;
    std::optional<double> parse(clap_id id, const std::string& text) const;

    // ---- clap.state
    std::optional<std::vector<std::uint8_t>> save(StreamOptions options = {});
    bool load(const std::vector<std::uint8_t>& chunk, StreamOptions options = {});
    StreamStats last_stream() const;

    // ---- clap.latency, clap.audio-ports, gain metering
    std::uint32_t latency() const;  // 0 when the plug-in has no latency extension
    std::uint32_t port_count(bool is_input) const;
    std::optional<clap_audio_port_info_t> port(std::uint32_t index, bool is_input) const;
    std::optional<double> gain_adjustment() const;  // empty without clap.gain-adjustment-metering/0

    // ---- raw access
    const clap_plugin_t* raw() const;
    const clap_host_t* host() const;
    const void* extension(const char* id) const;
    const HostRecord& record() const;
    HostRecord& record();

    struct Impl;

private:
    friend class ClapHost;
    explicit ClapPlugin(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

#ifdef QH_PLUGIN_DIR
// The built CLAP file of a deliverable.
inline std::string clap_path(const std::string& name) { return test_host::clap_file(QH_PLUGIN_DIR, name); }
#endif

}  // namespace hux_test
