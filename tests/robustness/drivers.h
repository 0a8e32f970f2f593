// One deliverable driven through one binding the way a DAW's audio thread does it: the
// instance is made and activated through the test hosts, but each block is handed to the
// plug-in's own process entry with event lists, parameter queues and buffers that this file
// owns and sizes up front, so a block costs the host side no heap memory at all.
#pragma once

#include <clap/clap.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clap_host.h"
#include "vst3_host.h"

// Defined in a build with AddressSanitizer or ThreadSanitizer: 3 to 5 times slower, and with
// an allocator of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature rather than the __SANITIZE_* macros that GCC
// defines, so both paths set the same flag.
#define QH_SANITIZED 1
#endif
#endif

namespace robust {

#ifdef QH_SANITIZED
// This constant mirrors QH_SANITIZED, so tests can scale their work with ordinary expressions such
// as kSanitized ? 1.0 : 2.0 instead of preprocessor branches.
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Every deliverable of the suite; tests skip those whose library is not built.
inline const std::vector<std::string>& deliverables() {
    // A function-local static builds the list once, on the first call, and every later call gets
    // the same reference. Its order sets the order of all_cases() and so of every instantiated
    // test.
    static const std::vector<std::string> names = {
        "qhDualFilter", "qhReverb",  "qhDelay",   "qhComp",    "qhLimiter",   "qhChorus",      "qhFreqSplitter",
        "qhFixedFilter", "qhClipper", "qhCrusher", "qhErosion", "qhGlitch", "qhChannelTool"};
    return names;
}

// CLAP; VST3 with 32-bit samples; VST3 with 64-bit samples.
enum class Binding { Clap, Vst3, Vst3Double };

// The text also becomes part of each test-case name through case_name(), so it must stay letters
// and digits only.
inline const char* binding_name(Binding b) {
    return b == Binding::Clap ? "Clap" : b == Binding::Vst3 ? "Vst3" : "Vst3Double";
}

// Both VST3 bindings load the same module path. Only the sample size chosen at setup tells them
// apart.
inline std::string library_path(Binding b, const std::string& name) {
    return b == Binding::Clap ? hux_test::clap_path(name) : vst3host::vst3_path(name);
}

// Names of parameters that are left alone by randomize().
using NameSet = std::set<std::string>;

// Parameters whose change clears megabytes of delay memory (the reverb's type restarts its
// reverberator; size and diffusion re-lay its rings): the soaks change them rarely to keep
// their time in bounds.
inline NameSet costly_parameters(const std::string& name) {
    // Other deliverables get an empty set, so nothing is held back for them.
    if (name == "qhReverb") return {"Type", "Size", "Diffusion"};
    return {};
}

// activate() must come before process(). randomize() queues changes that only the next process()
// sends and then drops. unapplied() compares against what the latest randomize() queued.
class Driver {
public:
    // The destructor is virtual so the unique_ptr<Driver> from make_driver destroys the derived
    // driver.
    virtual ~Driver() = default;

    // Activates at `rate` for blocks of at most `max_block` frames and starts processing.
    virtual void activate(double rate, std::uint32_t max_block) = 0;
    // Queues a random legal value (CLAP: and a modulation offset) for every parameter not in
    // `skip`, for the next block only.
    virtual void randomize(std::mt19937& rng, const NameSet& skip) = 0;
    // One block of `frames` frames from the two input channels into the output buffers.
    // Answers whether the plug-in accepted the block. Allocates nothing on the host side.
    virtual bool process(const float* in_l, const float* in_r, std::uint32_t frames) = 0;
    // Clears the signal state: CLAP reset; VST3 setActive(false) then setActive(true).
    virtual void reset() = 0;
    // Returns the plug-in's state chunk; the CLAP form throws when the save fails.
    virtual std::vector<std::uint8_t> save() = 0;
    // Answers whether the plug-in took the chunk; the VST3 form throws on any result other than ok
    // or false.
    virtual bool load(const std::vector<std::uint8_t>& chunk) = 0;
    // Parameter names in the order the plug-in lists them.
    virtual std::vector<std::string> parameter_names() = 0;
    // The values the last randomize() queued, as "name=value" (CLAP: internal value and
    // modulation; VST3: normalised value).
    std::string describe() const { return last_; }

    // Output channels of every output bus (left, right, left, right, ...), max_block long.
    std::vector<std::vector<float>> out;
    // Each constructor sets this from the plug-in's output port or bus count, and out then holds
    // two channels per bus.
    int output_buses = 1;

    // After a block: the parameters hold the values randomize() queued for it; answers the
    // first one that does not, or an empty text.
    virtual std::string unapplied(const NameSet& skip) = 0;

    // Whether the plug-in offers this way of processing (64-bit samples).
    virtual bool supported() { return true; }

    // randomize() records what it queued (off where only speed matters).
    bool describing = true;

protected:
    // Cleared at the start of each randomize() and filled only while describing is true.
    std::string last_;
};

// ---------------------------------------------------------------------------------------------
// CLAP

class ClapDriver final : public Driver {
public:
    // host_ is declared before plugin_, so it is built first and destroyed last. The parameter
    // list is read once here, and every per-event container is sized to it, so later randomize()
    // calls write into existing slots.
    explicit ClapDriver(const std::string& name) : host_(hux_test::clap_path(name)), plugin_(host_.create()) {
        params_ = plugin_.params();
        output_buses = static_cast<int>(plugin_.port_count(false));
        values_.resize(params_.size());
        mods_.resize(params_.size());
        // This leaves room for one value event and one modulation event per parameter, the most
        // randomize() can push, so push_back never reallocates.
        list_.reserve(2 * params_.size());
        in_events_.ctx = this;
        // Captureless lambdas convert to the C function pointers CLAP expects, and ctx carries the
        // driver back in.
        in_events_.size = [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<ClapDriver*>(l->ctx)->list_.size());
        };
        // An index past the list answers null instead of reading out of range.
        in_events_.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
            auto* self = static_cast<ClapDriver*>(l->ctx);
            return i < self->list_.size() ? self->list_[i] : nullptr;
        };
        out_events_.ctx = this;
        // Output events are only counted in pushed and then dropped. Always answering true means
        // the plug-in never sees a full queue.
        out_events_.try_push = [](const clap_output_events_t* l, const clap_event_header_t*) {
            ++static_cast<ClapDriver*>(l->ctx)->pushed;
            return true;
        };
        // The transport reports playing at 120 BPM in 4/4; process() advances only its song
        // positions.
        transport_.header = {sizeof(clap_event_transport_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport_.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                           CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
        transport_.tempo = 120.0;
        transport_.tsig_num = 4;
        transport_.tsig_denom = 4;
    }

    // CLAP allows activate only on an inactive plugin, so processing is stopped and the plugin
    // deactivated first. The buffers are then sized before activation, so process() only points
    // into existing memory.
    void activate(double rate, std::uint32_t max_block) override {
        if (plugin_.processing()) plugin_.stop_processing();
        if (plugin_.active()) plugin_.deactivate();
        rate_ = rate;
        // One vector per channel, two per output bus, each max_block frames long. Bus b's data32
        // points at out_ptrs_[2b], so out_ptrs_ must not be resized after this.
        out.assign(static_cast<std::size_t>(2 * output_buses), std::vector<float>(max_block, 0.0f));
        out_ptrs_.resize(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) out_ptrs_[i] = out[i].data();
        out_buffers_.assign(static_cast<std::size_t>(output_buses), clap_audio_buffer_t{});
        for (int b = 0; b < output_buses; ++b) {
            out_buffers_[static_cast<std::size_t>(b)].data32 = &out_ptrs_[static_cast<std::size_t>(2 * b)];
            out_buffers_[static_cast<std::size_t>(b)].channel_count = 2;
        }
        // Throws instead of answering false, so the test stops at setup. The frame range is 1 to
        // max_block.
        if (!plugin_.activate(rate, 1, max_block)) throw std::runtime_error("CLAP activate answered false");
        if (!plugin_.start_processing()) throw std::runtime_error("CLAP start_processing answered false");
    }

    // For each parameter not skipped, a value is drawn uniformly over [min, max] and rounded if
    // the parameter is stepped: a 0..9 parameter that draws 0.43 gets 3.87 and sends 4. Each event
    // lives in values_[i] or mods_[i], reused on every call, and list_ holds only pointers to
    // them.
    void randomize(std::mt19937& rng, const NameSet& skip) override {
        list_.clear();
        last_.clear();
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (std::size_t i = 0; i < params_.size(); ++i) {
            const clap_param_info_t& p = params_[i];
            if (skip.count(p.name)) continue;
            double v = p.min_value + unit(rng) * (p.max_value - p.min_value);
            if (p.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
            clap_event_param_value_t& e = values_[i];
            // Zeroing first leaves the header time at 0. A value of -1 in note_id, port_index,
            // channel and key is CLAP's wildcard, so the event applies to all of them.
            e = {};
            e.header = {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = p.id;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = v;
            list_.push_back(&e.header);
            if (describing) last_ += std::string(p.name) + "=" + std::to_string(v) + " ";
            if (p.flags & CLAP_PARAM_IS_MODULATABLE) {
                clap_event_param_mod_t& m = mods_[i];
                m = {};
                m.header = {sizeof(clap_event_param_mod_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
                m.param_id = p.id;
                m.note_id = -1;
                m.port_index = -1;
                m.channel = -1;
                m.key = -1;
                // The offset spans half the range either way: for a 0..100 parameter, a draw of
                // 0.8 gives +30.
                m.amount = (unit(rng) - 0.5) * (p.max_value - p.min_value);
                list_.push_back(&m.header);
                if (describing) last_ += "(mod " + std::to_string(m.amount) + ") ";
            }
        }
    }

    bool process(const float* in_l, const float* in_r, std::uint32_t frames) override {
        // data32 in clap_audio_buffer_t is float**, so the const is cast away.
        in_ptrs_[0] = const_cast<float*>(in_l);
        in_ptrs_[1] = const_cast<float*>(in_r);
        clap_audio_buffer_t input{};
        input.data32 = in_ptrs_;
        input.channel_count = 2;
        // Song positions come from seconds_. At 120 BPM two beats pass per second, so 1.5 s gives
        // beat position 3, in CLAP's fixed-point units.
        transport_.song_pos_seconds = static_cast<clap_sectime>(seconds_ * CLAP_SECTIME_FACTOR);
        transport_.song_pos_beats = static_cast<clap_beattime>(seconds_ * 2.0 * CLAP_BEATTIME_FACTOR);
        clap_process_t p{};
        p.steady_time = steady_;
        p.frames_count = frames;
        p.transport = &transport_;
        p.audio_inputs = &input;
        p.audio_inputs_count = 1;
        p.audio_outputs = out_buffers_.data();
        p.audio_outputs_count = static_cast<std::uint32_t>(output_buses);
        p.in_events = &in_events_;
        p.out_events = &out_events_;
        // This calls the plug-in's process entry directly, not through the test host, so the host
        // side adds only the clap_process_t on the stack.
        const clap_plugin_t* raw = plugin_.raw();
        const clap_process_status status = raw->process(raw, &p);
        // Events belong to this block only. clear() keeps the capacity, so the next randomize()
        // refills the list without allocating, and a block with no randomize() before it sends no
        // events.
        list_.clear();
        steady_ += frames;
        seconds_ += frames / rate_;
        // Only CLAP_PROCESS_ERROR counts as a refusal; every other status counts as accepted.
        return status != CLAP_PROCESS_ERROR;
    }

    void reset() override { plugin_.reset(); }

    // The tolerance is 1e-5 times the larger of 1 and |want|: for want 2000 the held value may
    // differ by 0.02, and below magnitude 1 the bound stays at 1e-5. values_[i] keeps the last
    // sent value even after process() has cleared list_.
    std::string unapplied(const NameSet& skip) override {
        for (std::size_t i = 0; i < params_.size(); ++i) {
            if (skip.count(params_[i].name)) continue;
            const double want = values_[i].value, got = plugin_.value(params_[i].id);
            if (std::fabs(got - want) > 1e-5 * std::max(1.0, std::fabs(want)))
                return std::string(params_[i].name) + " holds " + std::to_string(got) + ", sent " + std::to_string(want);
        }
        return {};
    }

    std::vector<std::uint8_t> save() override {
        auto chunk = plugin_.save();
        // The host's save answers an empty optional on failure, and that becomes an exception
        // here.
        if (!chunk) throw std::runtime_error("CLAP state save answered false");
        return *chunk;
    }

    bool load(const std::vector<std::uint8_t>& chunk) override { return plugin_.load(chunk); }

    std::vector<std::string> parameter_names() override {
        std::vector<std::string> names;
        for (const auto& p : params_) names.emplace_back(p.name);
        return names;
    }

    // Gives tests the wrapped plugin for calls the Driver interface does not cover.
    hux_test::ClapPlugin& plugin() { return plugin_; }
    // The number of output events the plug-in pushed, summed over every block.
    std::uint64_t pushed = 0;

private:
    hux_test::ClapHost host_;
    hux_test::ClapPlugin plugin_;
    std::vector<clap_param_info_t> params_;
    std::vector<clap_event_param_value_t> values_;
    std::vector<clap_event_param_mod_t> mods_;
    std::vector<const clap_event_header_t*> list_;
    clap_input_events_t in_events_{};
    clap_output_events_t out_events_{};
    clap_event_transport_t transport_{};
    // Set anew in each process() call, and it points at the caller's input only for the length of
    // that call.
    float* in_ptrs_[2] = {nullptr, nullptr};
    std::vector<float*> out_ptrs_;
    std::vector<clap_audio_buffer_t> out_buffers_;
    // Stays at 48000 until activate() sets the real rate; process() divides by it to advance
    // seconds_.
    double rate_ = 48000.0;
    // Neither activate() nor reset() sets seconds_ and steady_ back, so the transport keeps
    // advancing across them.
    double seconds_ = 0.0;
    std::int64_t steady_ = 0;
};

// ---------------------------------------------------------------------------------------------
// VST3

namespace detail {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// A parameter queue with one point, owned by FixedChanges.
class OnePointQueue final : public sv::IParamValueQueue {
public:
    // Set by Vst3Driver::randomize() before the block that reads them.
    sv::ParamID id = 0;
    sv::ParamValue value = 0.0;

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        if (sb::FUnknownPrivate::iidEqual(iid, sv::IParamValueQueue::iid) ||
            sb::FUnknownPrivate::iidEqual(iid, sb::FUnknown::iid)) {
            *obj = this;
            return sb::kResultOk;
        }
        *obj = nullptr;
        return sb::kNoInterface;
    }
    // Reference counting is a no-op that answers 1. The queue lives inside FixedChanges' vector
    // and is never deleted through release().
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sv::ParamID PLUGIN_API getParameterId() override { return id; }
    sb::int32 PLUGIN_API getPointCount() override { return 1; }
    // The single point sits at offset 0, so the value applies from the block's first sample.
    sb::tresult PLUGIN_API getPoint(sb::int32 index, sb::int32& offset, sv::ParamValue& v) override {
        if (index != 0) return sb::kInvalidArgument;
        offset = 0;
        v = value;
        return sb::kResultOk;
    }
    // The plug-in may not add points to a queue the host supplies.
    sb::tresult PLUGIN_API addPoint(sb::int32, sv::ParamValue, sb::int32&) override { return sb::kResultFalse; }
};

// The block's parameter changes in storage sized once for every parameter.
class FixedChanges final : public sv::IParameterChanges {
public:
    // The queues are resized once in Vst3Driver's constructor. count gives how many leading queues
    // the current block carries, so setting it to 0 drops the changes without freeing anything.
    std::vector<OnePointQueue> queues;
    sb::int32 count = 0;

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        if (sb::FUnknownPrivate::iidEqual(iid, sv::IParameterChanges::iid) ||
            sb::FUnknownPrivate::iidEqual(iid, sb::FUnknown::iid)) {
            *obj = this;
            return sb::kResultOk;
        }
        *obj = nullptr;
        return sb::kNoInterface;
    }
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::int32 PLUGIN_API getParameterCount() override { return count; }
    // Indexes at or past count answer null, even though more queues exist.
    sv::IParamValueQueue* PLUGIN_API getParameterData(sb::int32 index) override {
        return index >= 0 && index < count ? &queues[static_cast<std::size_t>(index)] : nullptr;
    }
    // The plug-in cannot add parameters to the host's changes.
    sv::IParamValueQueue* PLUGIN_API addParameterData(const sv::ParamID&, sb::int32&) override { return nullptr; }
};

}  // namespace detail

class Vst3Driver final : public Driver {
public:
    // module_ is declared before fx_, so the module exists before the instance is made from it.
    // Read-only parameters are left out, so params_ lists only what randomize() may send.
    Vst3Driver(const std::string& name, bool wide) : module_(vst3host::vst3_path(name)), fx_(module_), wide_(wide) {
        for (const auto& p : fx_.parameters())
            if (!(p.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly)) params_.push_back(p);
        output_buses = fx_.component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
        changes_.queues.resize(params_.size());
        // Calls the plug-in may make from a block (latency changes) land in reserved storage.
        fx_.handler.restarts.reserve(1 << 16);
        fx_.handler.edits.reserve(1 << 12);
        fx_.handler.dirty.reserve(1 << 12);
        // The context reports playing at a valid tempo with valid musical time, matching the CLAP
        // driver's transport.
        context_.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid |
                         Steinberg::Vst::ProcessContext::kProjectTimeMusicValid;
        context_.tempo = 120.0;
        context_.timeSigNumerator = 4;
        context_.timeSigDenominator = 4;
    }

    // The instance is only stopped and deactivated if activate() has run.
    ~Vst3Driver() override {
        if (active_) {
            fx_.processor->setProcessing(false);
            fx_.component->setActive(false);
        }
    }

    // An active component is deactivated before setup runs again. Every buffer is reassigned to
    // the new max_block before setup, so the bus pointers and frame limit agree.
    void activate(double rate, std::uint32_t max_block) override {
        if (active_) fx_.component->setActive(false);
        active_ = false;
        rate_ = rate;
        out.assign(static_cast<std::size_t>(2 * output_buses), std::vector<float>(max_block, 0.0f));
        out_ptrs_.resize(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) out_ptrs_[i] = out[i].data();
        // The 64-bit buffers are sized even for a 32-bit driver, but only the pointers that match
        // wide_ go into out_buses_.
        wide_in_.assign(2, std::vector<double>(max_block, 0.0));
        wide_in_ptrs_[0] = wide_in_[0].data();
        wide_in_ptrs_[1] = wide_in_[1].data();
        wide_out_.assign(out.size(), std::vector<double>(max_block, 0.0));
        wide_out_ptrs_.resize(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) wide_out_ptrs_[i] = wide_out_[i].data();
        out_buses_.assign(static_cast<std::size_t>(output_buses), Steinberg::Vst::AudioBusBuffers{});
        for (int b = 0; b < output_buses; ++b) {
            auto& bus = out_buses_[static_cast<std::size_t>(b)];
            bus.numChannels = 2;
            if (wide_)
                bus.channelBuffers64 = &wide_out_ptrs_[static_cast<std::size_t>(2 * b)];
            else
                bus.channelBuffers32 = &out_ptrs_[static_cast<std::size_t>(2 * b)];
        }
        fx_.setup(rate, static_cast<Steinberg::int32>(max_block),
                  wide_ ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32);
        fx_.processor->setProcessing(true);
        active_ = true;
        context_.sampleRate = rate;
    }

    // Draws a normalised value in [0, 1]. A parameter with stepCount s gets the nearest of s + 1
    // evenly spaced values: with 4 steps, 0.62 gives round(2.48) / 4 = 0.5. Queues fill from index
    // 0 in params_ order.
    void randomize(std::mt19937& rng, const NameSet& skip) override {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        changes_.count = 0;
        last_.clear();
        for (const auto& p : params_) {
            if (skip.count(vst3host::to_utf8(p.title))) continue;
            double n = unit(rng);
            if (p.stepCount > 0) n = std::round(n * p.stepCount) / p.stepCount;
            auto& q = changes_.queues[static_cast<std::size_t>(changes_.count++)];
            q.id = p.id;
            q.value = n;
            if (describing) last_ += vst3host::to_utf8(p.title) + "=" + std::to_string(n) + " ";
        }
    }

    bool process(const float* in_l, const float* in_r, std::uint32_t frames) override {
        namespace sv = Steinberg::Vst;
        in_ptrs_[0] = const_cast<float*>(in_l);
        in_ptrs_[1] = const_cast<float*>(in_r);
        sv::AudioBusBuffers input{};
        input.numChannels = 2;
        if (wide_) {
            // The float input is widened into wide_in_, so frames must not exceed the max_block
            // given to activate().
            for (std::uint32_t i = 0; i < frames; ++i) {
                wide_in_[0][i] = in_l[i];
                wide_in_[1][i] = in_r[i];
            }
            input.channelBuffers64 = wide_in_ptrs_;
        } else {
            input.channelBuffers32 = in_ptrs_;
        }
        context_.projectTimeSamples = steady_;
        // At 120 BPM two quarter notes pass per second: after 96000 samples at 48 kHz, the music
        // position is 4.0.
        context_.projectTimeMusic = steady_ / rate_ * 2.0;
        sv::ProcessData data{};
        data.processMode = sv::kRealtime;
        data.symbolicSampleSize = wide_ ? sv::kSample64 : sv::kSample32;
        data.numSamples = static_cast<Steinberg::int32>(frames);
        data.numInputs = 1;
        data.inputs = &input;
        data.numOutputs = output_buses;
        data.outputs = out_buses_.data();
        data.inputParameterChanges = &changes_;
        // Note events come from the instance's own event list; only parameter changes are built
        // here.
        data.inputEvents = &fx_.events;
        data.processContext = &context_;
        const Steinberg::tresult r = fx_.processor->process(data);
        // 64-bit outputs are narrowed back into out, so callers read the same float vectors with
        // either sample size.
        if (wide_)
            for (std::size_t ch = 0; ch < out.size(); ++ch)
                for (std::uint32_t i = 0; i < frames; ++i) out[ch][i] = narrow(wide_out_[ch][i]);
        // The changes were consumed by this block, so the next block sends none unless randomize()
        // runs again.
        changes_.count = 0;
        steady_ += frames;
        return r == Steinberg::kResultOk;
    }

    // Processing is stopped around the deactivate and activate pair, which clears the signal
    // state.
    void reset() override {
        fx_.processor->setProcessing(false);
        fx_.component->setActive(false);
        fx_.component->setActive(true);
        fx_.processor->setProcessing(true);
    }

    std::vector<std::uint8_t> save() override { return fx_.save_state(); }

    // The tolerance is absolute because normalised values lie in [0, 1]. k walks the queues in the
    // order randomize() filled them, so skip must be the same set that randomize() was given.
    std::string unapplied(const NameSet& skip) override {
        std::size_t k = 0;
        for (const auto& p : params_) {
            const std::string title = vst3host::to_utf8(p.title);
            if (skip.count(title)) continue;
            const double want = changes_.queues[k++].value, got = fx_.get_param(p.id);
            if (std::fabs(got - want) > 1e-5) return title + " holds " + std::to_string(got) + ", sent " + std::to_string(want);
        }
        return {};
    }

    // setState answers kResultOk or, for a chunk it refuses, kResultFalse.
    bool load(const std::vector<std::uint8_t>& chunk) override {
        // Any result other than ok or false is treated as a broken call, not as a refused chunk.
        const Steinberg::tresult r = fx_.load_state(chunk);
        if (r != Steinberg::kResultOk && r != Steinberg::kResultFalse)
            throw std::runtime_error("setState answered " + std::to_string(r));
        return r == Steinberg::kResultOk;
    }

    std::vector<std::string> parameter_names() override {
        std::vector<std::string> names;
        for (const auto& p : params_) names.push_back(vst3host::to_utf8(p.title));
        return names;
    }

    // 32-bit drivers always count as supported; 64-bit ones depend on the processor's answer.
    bool supported() override {
        return !wide_ || fx_.processor->canProcessSampleSize(Steinberg::Vst::kSample64) == Steinberg::kResultOk;
    }

    // Gives tests the wrapped instance for calls the Driver interface does not cover.
    vst3host::Instance& instance() { return fx_; }

private:
    vst3host::Module module_;
    vst3host::Instance fx_;
    std::vector<Steinberg::Vst::ParameterInfo> params_;
    detail::FixedChanges changes_;
    Steinberg::Vst::ProcessContext context_{};
    float* in_ptrs_[2] = {nullptr, nullptr};
    std::vector<float*> out_ptrs_;
    std::vector<Steinberg::Vst::AudioBusBuffers> out_buses_;
    bool active_ = false;
    double rate_ = 48000.0;
    std::int64_t steady_ = 0;
    bool wide_ = false;
    std::vector<std::vector<double>> wide_in_, wide_out_;
    double* wide_in_ptrs_[2] = {nullptr, nullptr};
    std::vector<double*> wide_out_ptrs_;

    // A 64-bit sample as a 32-bit one; what lies beyond the float range becomes infinite.
    static float narrow(double v) {
        if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
        // float's largest finite value is about 3.4e38. Magnitudes above 3.0e38 are mapped to
        // signed infinity explicitly, since C++ leaves the conversion of an out-of-range double to
        // float undefined.
        if (std::fabs(v) > 3.0e38) return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return static_cast<float>(v);
    }
};

// Vst3Double selects a 64-bit Vst3Driver; every other non-CLAP binding gets 32-bit samples.
inline std::unique_ptr<Driver> make_driver(Binding b, const std::string& name) {
    if (b == Binding::Clap) return std::make_unique<ClapDriver>(name);
    return std::make_unique<Vst3Driver>(name, b == Binding::Vst3Double);
}

// The built library exists (tests skip deliverables that are not built).
inline bool built(Binding b, const std::string& name) { return ::access(library_path(b, name).c_str(), R_OK) == 0; }

// Test-case name: <Deliverable>_<Binding>.
struct Case {
    std::string name;
    Binding binding;
};

// 13 deliverables times 3 bindings give 39 cases, ordered by deliverable, then Clap, Vst3,
// Vst3Double.
inline std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const auto& n : deliverables())
        for (Binding b : {Binding::Clap, Binding::Vst3, Binding::Vst3Double}) cases.push_back({n, b});
    return cases;
}

// For example, qhReverb with 64-bit VST3 gives qhReverb_Vst3Double.
inline std::string case_name(const Case& c) { return c.name + "_" + binding_name(c.binding); }

// How GoogleTest shows a case in its messages.
inline void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c); }

}  // namespace robust
