// hux::vst3::Plugin<T>: one object that is the VST3 component, edit controller and audio
// processor of the effect T, and the effect's hux::IHost. The effect's optional hooks
// (64-bit process, three outputs, gain reduction, load_program) are detected at compile
// time and select a few branches below.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/container/static_vector.hpp>

#include "base/source/fobject.h"
#include "base/source/fstring.h"
#include "hux/chunk.h"
#include "hux/effect.h"
#include "hux/parameter.h"
#include "hux/vst3/stream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "pslextensions/ipslgainreduction.h"

namespace hux::vst3 {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Reserved parameter ids that carry MIDI controllers into process; never announced.
enum MidiParamId : std::uint32_t {
    // Each of these ids is tested in apply_parameter_changes before the parameter lookup, so a
    // queue with one of them becomes an event and never reaches an effect parameter with the same
    // id. getParameterInfo lists only effect.param_list, so these ids are not among the announced
    // parameters.
    PitchWheel = 0x4000,
    ModWheel = 0x4001,
    ChannelPressure = 0x4002,
    Sustain = 0x4003,
    AllNotesOff = 0x4004,
};

// Lowest sample rate the processor accepts (the same floor as the CLAP binding).
inline constexpr double kMinSampleRate = 1000.0;

// A host's double as a float; magnitudes beyond the float range become infinities (NaN stays NaN).
inline float to_float(double v) noexcept {
    // The largest finite float. The two tests keep a double outside the float range from reaching
    // static_cast, because C++ leaves that conversion undefined. For example, 1e39 gives
    // HUGE_VALF. NaN fails both comparisons and is cast as it is.
    constexpr double kMax = 3.4028234663852886e38;
    if (v > kMax) return HUGE_VALF;
    if (v < -kMax) return -HUGE_VALF;
    return static_cast<float>(v);
}

// One audio bus: its name (static text) and whether the host activated it.
struct BusEntry {
    // Static text that getBusInfo widens into the host's 128-unit name field.
    std::string_view name;
    // Written by activateBus from the host's TBool (any nonzero value counts as true).
    bool active;
};

// Each byte of `text` widened to one UTF-16 unit (read as Latin-1), at most `max_units`
// units, then a terminating zero. `dst` holds at least max_units + 1 units.
inline void widen(std::string_view text, sb::char16* dst, std::size_t max_units) {
    // The zero goes at index n, and n is at most max_units, so `dst` needs max_units + 1 units.
    // For example, "Main In" fills units 0..6 and puts the zero at 7.
    const std::size_t n = std::min(text.size(), max_units);
    // The cast through unsigned char maps bytes 0x80..0xFF to units 0x80..0xFF instead of letting
    // negative chars sign-extend.
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<sb::char16>(static_cast<unsigned char>(text[i]));
    dst[n] = 0;
}

// The low byte of each unit of a zero-terminated UTF-16 text, at most `max_chars` bytes.
inline std::string_view narrow(const sb::char16* text, char* buffer, std::size_t max_chars) {
    // Copies until the first zero unit or max_chars, whichever comes first. No terminator is
    // written, so callers use only the returned view, whose length is n.
    std::size_t n = 0;
    while (n < max_chars && text[n] != 0) {
        // Only the high byte is dropped, so a unit such as 0x20AC becomes byte 0xAC; text outside
        // Latin-1 comes out altered rather than refused.
        buffer[n] = static_cast<char>(static_cast<unsigned char>(text[n] & 0xFF));
        ++n;
    }
    return std::string_view(buffer, n);
}

// FObject with the plug-in base and connection point; identity and interface answers
// that are the same for every effect.
class PluginBase : public sb::FObject, public sb::IPluginBase, public sv::IConnectionPoint {
public:
    // A null `obj` is refused before anything is written. A null iid clears *obj and returns
    // kNoInterface.
    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        if (!obj) return sb::kInvalidArgument;
        if (!iid) {
            *obj = nullptr;
            return sb::kNoInterface;
        }
        if (sb::FUnknownPrivate::iidEqual(iid, sb::IPluginBase::iid.data)) {
            // The reference is added before the pointer is handed out, as COM-style callers
            // release what they receive.
            addRef();
            *obj = static_cast<sb::IPluginBase*>(this);
            return sb::kResultOk;
        }
        if (sb::FUnknownPrivate::iidEqual(iid, sv::IConnectionPoint::iid.data)) {
            addRef();
            *obj = static_cast<sv::IConnectionPoint*>(this);
            return sb::kResultOk;
        }
        // Any other id goes to FObject, which answers for FUnknown and FObject itself.
        return FObject::queryInterface(iid, obj);
    }
    // Every FUnknown base forwards to FObject, so all the inherited interfaces share one reference
    // count.
    sb::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    sb::uint32 PLUGIN_API release() override { return FObject::release(); }

    sb::FClassID isA() const override { return "PluginBase"; }
    // isA matches only this class's own name, because it passes askBaseClass = false.
    bool isA(sb::FClassID s) const override { return isTypeOf(s, false); }
    bool isTypeOf(sb::FClassID s, bool askBaseClass = true) const override {
        if (!s) return false;
        if (classIDsEqual(s, "PluginBase")) return true;
        // With askBaseClass set, "FObject" also matches.
        return askBaseClass && classIDsEqual(s, "FObject");
    }
};

// The component's face: its setState/getState carry the chunk.
template <class D>
class ComponentFace : public sv::IComponent {
public:
    sb::tresult PLUGIN_API setState(sb::IBStream* state) override {
        // CRTP: D is the deriving Plugin<T>, so the host's IComponent calls land in
        // component_set_state.
        return static_cast<D*>(this)->component_set_state(state);
    }
    sb::tresult PLUGIN_API getState(sb::IBStream* state) override {
        // Forwards to component_get_state, as setState does.
        return static_cast<D*>(this)->component_get_state(state);
    }
};

// The controller's face: its setState/getState are not used (state travels through the component).
class ControllerFace : public sv::IEditController {
public:
    // The controller keeps no separate state. Parameters live in the effect and are restored
    // through the component's state.
    sb::tresult PLUGIN_API setState(sb::IBStream*) override { return sb::kNotImplemented; }
    sb::tresult PLUGIN_API getState(sb::IBStream*) override { return sb::kNotImplemented; }
};

template <typename T>
class Plugin final : public PluginBase,
                     public ComponentFace<Plugin<T>>,
                     public ControllerFace,
                     public sv::IEditController2,
                     public sv::IMidiMapping,
                     public sv::IAudioProcessor,
                     public sv::IProcessContextRequirements,
                     public hux::IHost,
                     public Presonus::IGainReductionInfo {
public:
    // Three stereo outputs (low, mid, high bands) when T provides them, otherwise one main output.
    static constexpr int kOutputBuses = HasThreeOutputs<T> ? 3 : 1;
    // Decides whether canProcessSampleSize and run_block accept 64-bit blocks.
    static constexpr bool kHas64 = HasProcess64<T>;

    // The factory's create function: a new object with one reference, as its
    // IAudioProcessor face; null when it cannot be built.
    static sb::FUnknown* create_instance(void* /*context*/) {
        // new can throw, from allocation or from the effect's constructor or setup(). The catch
        // keeps any exception from crossing the factory boundary.
        try {
            auto* plugin = new Plugin();
            // The cast picks one FUnknown base: a plain FUnknown* would be ambiguous with several
            // interface bases.
            return static_cast<sv::IAudioProcessor*>(plugin);
        } catch (...) {
            return nullptr;
        }
    }

    // Members are built in declaration order. When effect receives the host reference, the fields
    // above it exist but spare32 and spare64 do not yet. setup() runs in the body, after every
    // member is built.
    Plugin() : effect(static_cast<hux::IHost&>(*this)) { setup(); }
    ~Plugin() override = default;

    // ---- FUnknown and class identity --------------------------------------------------

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override {
        // *obj is cleared up front, so every refusal below leaves it null.
        if (!obj) return sb::kInvalidArgument;
        *obj = nullptr;
        if (!iid) return sb::kNoInterface;
        using sb::FUnknownPrivate::iidEqual;
        // Refused here even though PluginBase would answer it: the connection point is implemented
        // but not handed out.
        if (iidEqual(iid, sv::IConnectionPoint::iid.data)) return sb::kNoInterface;
        void* face = nullptr;
        if (iidEqual(iid, sv::IEditController::iid.data))
            face = static_cast<sv::IEditController*>(this);
        else if (iidEqual(iid, sv::IEditController2::iid.data))
            face = static_cast<sv::IEditController2*>(this);
        else if (iidEqual(iid, sv::IComponent::iid.data))
            face = static_cast<sv::IComponent*>(this);
        else if (iidEqual(iid, sv::IAudioProcessor::iid.data))
            face = static_cast<sv::IAudioProcessor*>(this);
        else if (iidEqual(iid, sv::IMidiMapping::iid.data))
            face = static_cast<sv::IMidiMapping*>(this);
        else if (iidEqual(iid, sv::IProcessContextRequirements::iid.data))
            face = static_cast<sv::IProcessContextRequirements*>(this);
        // Without the hook, the id falls through to PluginBase, which does not know it.
        if constexpr (HasGainReduction<T>) {
            if (!face && iidEqual(iid, Presonus::IGainReductionInfo::iid.data))
                face = static_cast<Presonus::IGainReductionInfo*>(this);
        }
        if (face) {
            // One reference per successful query, matching the caller's later release.
            addRef();
            *obj = face;
            return sb::kResultOk;
        }
        // This fallback supplies IPluginBase, FObject and FUnknown.
        return PluginBase::queryInterface(iid, obj);
    }
    sb::uint32 PLUGIN_API addRef() override { return FObject::addRef(); }
    sb::uint32 PLUGIN_API release() override { return FObject::release(); }

    // Used by isA and isTypeOf, which test class names as strings.
    sb::FClassID isA() const override { return "Plugin"; }
    bool isA(sb::FClassID s) const override { return isTypeOf(s, false); }
    bool isTypeOf(sb::FClassID s, bool askBaseClass = true) const override {
        if (!s) return false;
        if (classIDsEqual(s, "Plugin")) return true;
        // "PluginBase" and "FObject" match only when base classes are asked for.
        return askBaseClass && (classIDsEqual(s, "PluginBase") || classIDsEqual(s, "FObject"));
    }

    // ---- IPluginBase ------------------------------------------------------------------

    sb::tresult PLUGIN_API initialize(sb::FUnknown* context) override {
        // A second initialize without terminate in between is refused and keeps the first context.
        if (host_context) return sb::kResultFalse;
        host_context = context;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API terminate() override {
        // Dropping the handlers means later notify_edit, touch, set_latency and mark_dirty calls
        // do nothing.
        component_handler = nullptr;
        component_handler2 = nullptr;
        host_context = nullptr;
        if (peer) {
            // The local copy keeps the peer alive during the call. Clearing `peer` first means a
            // peer that calls back disconnect(this) gets kResultFalse instead of clearing the
            // pointer a second time.
            sb::IPtr<sv::IConnectionPoint> old = peer;
            peer = nullptr;
            old->disconnect(static_cast<sv::IConnectionPoint*>(this));
        }
        return sb::kResultOk;
    }

    // ---- IComponent -------------------------------------------------------------------

    sb::tresult PLUGIN_API getControllerClassId(sb::TUID) override { return sb::kNotImplemented; }
    // Only the default I/O mode is used.
    sb::tresult PLUGIN_API setIoMode(sv::IoMode) override { return sb::kNotImplemented; }

    sb::int32 PLUGIN_API getBusCount(sv::MediaType type, sv::BusDirection dir) override {
        // Only audio buses are counted. Event types report zero, although read_events still reads
        // any events the host passes with a block.
        if (type != sv::kAudio) return 0;
        // One input, filled in setup().
        if (dir == sv::kInput) return static_cast<sb::int32>(input_buses.size());
        // One or three outputs, matching kOutputBuses.
        if (dir == sv::kOutput) return static_cast<sb::int32>(output_buses.size());
        return 0;
    }

    sb::tresult PLUGIN_API getBusInfo(sv::MediaType type, sv::BusDirection dir, sb::int32 index,
                                      sv::BusInfo& bus) override {
        BusEntry* entry = nullptr;
        // find_bus validates type, direction and index; its error code is returned as is.
        if (const sb::tresult r = find_bus(type, dir, index, entry); r != sb::kResultOk) return r;
        // The structure is zeroed first, so fields not set below are zero.
        std::memset(&bus, 0, sizeof(bus));
        bus.mediaType = sv::kAudio;
        bus.direction = dir;
        // Every bus is stereo; setBusArrangements and getBusArrangement keep this same rule.
        bus.channelCount = 2;
        // 127 units leaves room for the terminator in the 128-unit String128.
        widen(entry->name, bus.name, 127);
        bus.busType = sv::kMain;
        bus.flags = sv::BusInfo::kDefaultActive;
        return sb::kResultOk;
    }

    // The main input is not routed to a particular output bus.
    sb::tresult PLUGIN_API getRoutingInfo(sv::RoutingInfo&, sv::RoutingInfo&) override { return sb::kNotImplemented; }

    sb::tresult PLUGIN_API activateBus(sv::MediaType type, sv::BusDirection dir, sb::int32 index,
                                       sb::TBool state) override {
        BusEntry* entry = nullptr;
        // Bad indices are refused before `entry` is dereferenced.
        if (const sb::tresult r = find_bus(type, dir, index, entry); r != sb::kResultOk) return r;
        // Only recorded here; run_block decides what to render from the buffers the host passes,
        // not from this flag.
        entry->active = state != 0;
        return sb::kResultOk;
    }

    // Deactivation does nothing. Each activation resets the effect.
    sb::tresult PLUGIN_API setActive(sb::TBool state) override {
        if (!state) return sb::kResultOk;
        try {
            // An exception from reset() becomes kResultFalse, so the host learns that activation
            // failed.
            effect.reset();
        } catch (...) {
            return sb::kResultFalse;
        }
        return sb::kResultOk;
    }

    // Component state: the chunk of every parameter's plain value.
    sb::tresult component_set_state(sb::IBStream* stream) {
        // A null stream is refused before any state is read.
        if (!stream) return sb::kInvalidArgument;
        try {
            IBStreamInputStream in(stream);
            // load_state reads the chunk and calls the lambda with the decoded program. A chunk
            // that fails to decode throws before the lambda runs.
            chunk::load_state(in, T::identity.chunk_id, [this](Program& program) {
                for (auto it = program.values.begin(); it != program.values.end();)
                    it = std::isnan(it->second) ? program.values.erase(it) : it + 1;
                hux::load_program(effect, program);
            });
        } catch (...) {
            // A malformed chunk (nothing applied), or a failure while applying it.
            return sb::kResultFalse;
        }
        // Reached only when decoding and applying both finished without an exception.
        return sb::kResultOk;
    }

    sb::tresult component_get_state(sb::IBStream* stream) {
        if (!stream) return sb::kInvalidArgument;
        // The stream adapter is built outside the try, and its failed() flag is read after saving.
        IBStreamOutputStream out(stream);
        try {
            chunk::save_state(effect, T::identity.chunk_id, T::identity.program_number, out);
        } catch (...) {
            return sb::kResultFalse;
        }
        // A write failure that threw nothing still turns into kResultFalse through the adapter's
        // flag.
        return out.failed() ? sb::kResultFalse : sb::kResultOk;
    }

    // ---- IAudioProcessor and IProcessContextRequirements --------------------------------

    sb::tresult PLUGIN_API setBusArrangements(sv::SpeakerArrangement* inputs, sb::int32 numIns,
                                              sv::SpeakerArrangement* outputs, sb::int32 numOuts) override {
        // Negative counts are refused.
        if (numIns < 0 || numOuts < 0) return sb::kInvalidArgument;
        // A positive count with a null array is refused.
        if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return sb::kInvalidArgument;
        // At most one input and at most kOutputBuses outputs. Fewer are allowed, including none.
        if (numIns > 1 || numOuts > kOutputBuses) return sb::kResultFalse;
        for (sb::int32 i = 0; i < numIns; ++i)
            if (sv::SpeakerArr::getChannelCount(inputs[i]) != 2) return sb::kResultFalse;
        for (sb::int32 i = 0; i < numOuts; ++i)
            if (sv::SpeakerArr::getChannelCount(outputs[i]) != 2) return sb::kResultFalse;
        // Nothing is stored: the arrangement is only checked, and every bus stays stereo.
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API getBusArrangement(sv::BusDirection dir, sb::int32 index,
                                             sv::SpeakerArrangement& arr) override {
        // Highest valid index per direction. For the three-output form, output index 2 passes and
        // 3 fails. An unknown direction gives -1, so every index fails.
        const sb::int32 last = dir == sv::kInput ? 0 : (dir == sv::kOutput ? kOutputBuses - 1 : -1);
        // Negative indices are refused as well.
        if (index < 0 || index > last) return sb::kResultFalse;
        arr = sv::SpeakerArr::kStereo;
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API canProcessSampleSize(sb::int32 size) override {
        // 32-bit blocks are accepted for every effect.
        if (size == sv::kSample32) return sb::kResultOk;
        // 64-bit blocks only when T has the 64-bit hook.
        if (size == sv::kSample64 && kHas64) return sb::kResultOk;
        return sb::kResultFalse;
    }

    sb::uint32 PLUGIN_API getLatencySamples() override {
        // Latency is stored signed; negative values are reported as 0.
        return static_cast<sb::uint32>(std::max(latency.load(std::memory_order_relaxed), 0));
    }

    // Rejecting a sample size here mirrors canProcessSampleSize, so a host never reaches run_block
    // with a size it was refused.
    sb::tresult PLUGIN_API setupProcessing(sv::ProcessSetup& setup) override {
        if (canProcessSampleSize(setup.symbolicSampleSize) != sb::kResultOk) return sb::kResultFalse;
        const double rate = setup.sampleRate;
        // The rate must be finite, at least 1000 Hz, and below 2^31 so that the int32 cast below
        // stays in range.
        if (!std::isfinite(rate) || rate < kMinSampleRate || rate >= 2147483648.0) return sb::kResultFalse;
        try {
            // The spare memory is sized for the host's largest block before any block arrives.
            if constexpr (kOutputBuses == 3) reserve_spare(setup.symbolicSampleSize, setup.maxSamplesPerBlock);
            // For example, 44100.7 Hz becomes 44100.
            effect.set_sample_rate(static_cast<std::int32_t>(rate));  // truncated toward zero
        } catch (...) {
            return sb::kResultFalse;
        }
        return sb::kResultOk;
    }

    // Start and stop of processing are not tracked.
    sb::tresult PLUGIN_API setProcessing(sb::TBool) override { return sb::kNotImplemented; }

    sb::tresult PLUGIN_API process(sv::ProcessData& data) override {
        try {
            // No exception leaves process into the host. An exception thrown part-way through a
            // block may leave the outputs partly written.
            return run_block(data);
        } catch (...) {
            return sb::kResultFalse;
        }
    }

    // Infinite, as the CLAP side always asks to continue: a host that suspends a plug-in whose
    // input has fallen silent must not cut a reverb tail, the last echoes or a held delay.
    sb::uint32 PLUGIN_API getTailSamples() override { return sv::kInfiniteTail; }

    sb::uint32 PLUGIN_API getProcessContextRequirements() override {
        using R = sv::IProcessContextRequirements;
        // These flags ask for the process-context fields read_transport reads: play state, project
        // time in samples and in music, and tempo.
        return R::kNeedContinousTimeSamples | R::kNeedProjectTimeMusic | R::kNeedTempo | R::kNeedTransportState;
    }

    // ---- hux::IHost ---------------------------------------------------------------------

    // May come from the audio thread (a hook of the block); the host reads it on its main thread.
    void set_latency(std::int32_t samples) override {
        // The compare and the store are separate relaxed operations. The restart request is sent
        // only when the value actually differs.
        if (samples == latency.load(std::memory_order_relaxed)) return;
        latency.store(samples, std::memory_order_relaxed);
        // Only when a handler is set, so a latency change before setComponentHandler is stored but
        // not announced.
        if (component_handler) component_handler->restartComponent(sv::kLatencyChanged);
    }

    // ---- Presonus::IGainReductionInfo ----------------------------------------------------

    double PLUGIN_API getGainReductionValueInDb() override {
        // Answered only when T provides read_gain_reduction. queryInterface hides this interface
        // otherwise.
        if constexpr (HasGainReduction<T>) {
            try {
                // Any exception from the effect reads as 0 dB.
                return static_cast<double>(effect.read_gain_reduction());
            } catch (...) {
                // Exceptions are not passed on to the host.
                return 0.0;
            }
        } else {
            // Without the hook, 0 dB is reported.
            return 0.0;
        }
    }

    // Nothing is sent when the host has not set a handler.
    void notify_edit(const Parameter& parameter) override {
        if (!component_handler) return;
        // beginEdit, performEdit and endEdit are sent as one gesture. The value is normalised from
        // the parameter's current internal value.
        component_handler->beginEdit(parameter.id);
        component_handler->performEdit(parameter.id, normalized(parameter, parameter.value));
        component_handler->endEdit(parameter.id);
    }

    // Only hosts whose handler also supports IComponentHandler2 get the dirty flag.
    void mark_dirty() override {
        if (component_handler2) component_handler2->setDirty(true);
    }

    // Returns a copy of what read_transport stored for the current block. It is reset to defaults
    // when the block carries no process context.
    TransportInfo transport() override { return transport_info; }

    // A begin/end pair with no performEdit: the host sees an edit gesture but no value change.
    void touch(std::uint32_t id) override {
        if (!component_handler) return;
        component_handler->beginEdit(id);
        component_handler->endEdit(id);
    }

    // A text message from a connected peer; nothing is done with it.
    virtual sb::tresult on_text_message(const char* /*text*/) { return sb::kResultOk; }

    // ---- IConnectionPoint (implemented, never handed out) --------------------------------

    sb::tresult PLUGIN_API connect(sv::IConnectionPoint* other) override {
        // A null peer is refused.
        if (!other) return sb::kInvalidArgument;
        // Only one peer at a time. A second connect is refused and keeps the first.
        if (peer) return sb::kResultFalse;
        peer = other;
        return sb::kResultOk;
    }

    // Only the peer currently held can be disconnected.
    sb::tresult PLUGIN_API disconnect(sv::IConnectionPoint* other) override {
        if (!peer || peer.get() != other) return sb::kResultFalse;
        peer = nullptr;
        return sb::kResultOk;
    }

    // A null message is refused.
    sb::tresult PLUGIN_API notify(sv::IMessage* message) override {
        if (!message) return sb::kInvalidArgument;
        try {
            const char* id = message->getMessageID();
            // Only messages whose id is "TextMessage" are handled. The comparison stops after 64
            // characters.
            if (!id || std::strncmp(id, "TextMessage", 64) != 0) return sb::kResultFalse;
            sv::IAttributeList* attributes = message->getAttributes();
            if (!attributes) return sb::kResultFalse;
            sb::char16 text[256] = {};
            // getString's size argument is in bytes: sizeof(text) is 512 bytes, i.e. 256 UTF-16
            // units.
            if (attributes->getString("Text", text, sizeof(text)) != sb::kResultOk) return sb::kResultFalse;
            // The last unit is forced to zero, so the text stays terminated even when the host
            // filled the whole buffer.
            text[255] = 0;
            sb::String utf(text);
            // The text is converted to UTF-8 before being handed on, and the hook's result becomes
            // the reply.
            utf.toMultiByte(sb::kCP_Utf8);
            return on_text_message(utf.text8());
        } catch (...) {
            return sb::kResultFalse;
        }
    }

    // ---- IEditController ----------------------------------------------------------------

    sb::tresult PLUGIN_API setComponentState(sb::IBStream*) override { return sb::kNotImplemented; }

    // The count of effect.param_list. Indices in getParameterInfo follow that same list order.
    sb::int32 PLUGIN_API getParameterCount() override { return static_cast<sb::int32>(effect.param_list.size()); }

    sb::tresult PLUGIN_API getParameterInfo(sb::int32 index, sv::ParameterInfo& info) override {
        // Indices outside 0..count-1 are refused.
        if (index < 0 || index >= getParameterCount()) return sb::kResultFalse;
        const Parameter& p = *effect.param_list[static_cast<std::size_t>(index)];
        // Zeroed first, so unset fields such as stepCount for continuous parameters start at zero.
        std::memset(&info, 0, sizeof(info));
        info.id = p.id;
        // A null name becomes an empty title. The short title repeats the full name.
        widen(p.name ? p.name : "", info.title, 127);
        widen(p.name ? p.name : "", info.shortTitle, 127);
        widen(p.unit ? p.unit : "", info.units, 127);
        // For stepped or list parameters, stepCount is the span. For example, a list with min 0
        // and max 4 reports 4 steps, i.e. five entries. Continuous parameters report 0.
        info.stepCount = (p.step_kind == kIntegerSteps || p.step_kind == kList) ? static_cast<sb::int32>(p.max - p.min) : 0;
        // normalized() maps min to 0 and max to 1. For example, min -60, max 0 and default -15
        // give 0.75.
        info.defaultNormalizedValue = normalized(p, p.default_value);
        info.unitId = 0;
        // Every parameter can be automated. List parameters are additionally flagged as lists.
        info.flags = sv::ParameterInfo::kCanAutomate | (p.step_kind == kList ? sv::ParameterInfo::kIsList : 0);
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API getParamStringByValue(sv::ParamID id, sv::ParamValue n, sv::String128 string) override {
        // A null output buffer is refused.
        if (!string) return sb::kInvalidArgument;
        const Parameter* p = find(id);
        if (!p) return sb::kResultFalse;
        try {
            // from_normalized clamps first, so out-of-range host values are shown as min or max.
            const float v = from_normalized(*p, n);
            // The text is capped at 63 characters plus the terminator.
            widen(p->value_text(v), string, 63);
        } catch (...) {
            return sb::kResultFalse;
        }
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API getParamValueByString(sv::ParamID id, sv::TChar* string, sv::ParamValue& n) override {
        // A null input string is refused.
        if (!string) return sb::kInvalidArgument;
        const Parameter* p = find(id);
        if (!p) return sb::kResultFalse;
        char buffer[64];
        try {
            // narrow copies at most 63 characters into the 64-byte buffer. The view it returns is
            // what text_to_internal parses.
            const float v = p->text_to_internal(narrow(string, buffer, 63));
            // A NaN result is refused, and `n` is left untouched.
            if (std::isnan(v)) return sb::kResultFalse;
            // The result is not clamped, so a text outside the range gives a normalised value
            // outside 0..1.
            n = normalized(*p, v);
        } catch (...) {
            return sb::kResultFalse;
        }
        return sb::kResultOk;
    }

    // Unknown ids return their input unchanged.
    sv::ParamValue PLUGIN_API normalizedParamToPlain(sv::ParamID id, sv::ParamValue n) override {
        const Parameter* p = find(id);
        if (!p) return n;
        // Normalised to internal (clamped), then to the plain value shown to the host.
        return static_cast<double>(p->to_plain(from_normalized(*p, n)));
    }

    // Unknown ids are echoed back here too.
    sv::ParamValue PLUGIN_API plainParamToNormalized(sv::ParamID id, sv::ParamValue plain) override {
        const Parameter* p = find(id);
        if (!p) return plain;
        // The plain value is first brought safely into float range by to_float, then mapped to
        // internal and then to normalised.
        return normalized(*p, p->from_plain(to_float(plain)));
    }

    // Unknown ids read as 0.
    sv::ParamValue PLUGIN_API getParamNormalized(sv::ParamID id) override {
        const Parameter* p = find(id);
        if (!p) return 0.0;
        return normalized(*p, p->value);
    }

    // Unlike from_normalized, scaling here happens before the clamp, so the clamp applies to the
    // internal value.
    sb::tresult PLUGIN_API setParamNormalized(sv::ParamID id, sv::ParamValue n) override {
        Parameter* p = find(id);
        if (!p) return sb::kResultFalse;
        // A NaN value is refused and nothing is marked changed.
        if (std::isnan(n)) return sb::kResultFalse;  // ignored: the value stays
        // For example, with min -60 and max 0: n = 0.5 gives -30, and n = 1.5 gives 30, which is
        // clamped to 0.
        const float v = clamp(p->min + (p->max - p->min) * to_float(n), p->min, p->max);
        // An unchanged value returns before mark_changed, so the effect does no redundant work.
        if (v == p->value) return sb::kResultOk;
        p->value = v;
        try {
            // An exception here leaves the new value stored but reports kResultFalse.
            effect.mark_changed(id);
        } catch (...) {
            return sb::kResultFalse;
        }
        return sb::kResultOk;
    }

    sb::tresult PLUGIN_API setComponentHandler(sv::IComponentHandler* handler) override {
        // Setting the same handler again does nothing.
        if (handler == component_handler.get()) return sb::kResultOk;
        component_handler = handler;
        // Cleared first, so a handler without IComponentHandler2 leaves no stale second handler
        // from before.
        component_handler2 = nullptr;
        if (handler) {
            void* obj = nullptr;
            // queryInterface adds a reference. owned() adopts that reference instead of adding
            // another one.
            if (handler->queryInterface(sv::IComponentHandler2::iid.data, &obj) == sb::kResultOk && obj)
                component_handler2 = sb::owned(static_cast<sv::IComponentHandler2*>(obj));
        }
        return sb::kResultOk;
    }

    // There is no editor view; hosts fall back to their own parameter controls.
    sb::IPlugView* PLUGIN_API createView(sb::FIDString) override { return nullptr; }

    // ---- IEditController2 and IMidiMapping ---------------------------------------------

    sb::tresult PLUGIN_API setKnobMode(sv::KnobMode) override { return sb::kResultOk; }
    // No help is offered.
    sb::tresult PLUGIN_API openHelp(sb::TBool) override { return sb::kResultFalse; }
    // No about box is offered.
    sb::tresult PLUGIN_API openAboutBox(sb::TBool) override { return sb::kResultFalse; }

    // No controller is mapped: MIDI controllers arrive through the reserved MidiParamId ids
    // instead.
    sb::tresult PLUGIN_API getMidiControllerAssignment(sb::int32, sb::int16, sv::CtrlNumber, sv::ParamID&) override {
        return sb::kResultFalse;
    }

    // ---- fields --------------------------------------------------------------------------

    boost::container::static_vector<BusEntry, 1> input_buses;
    // Capacity equals kOutputBuses, so setup() cannot push more buses than the form has.
    boost::container::static_vector<BusEntry, kOutputBuses> output_buses;
    // Set once by initialize and cleared by terminate.
    sb::IPtr<sb::FUnknown> host_context;
    // Set by connect and cleared by disconnect or terminate.
    sb::IPtr<sv::IConnectionPoint> peer;
    // Maps a parameter id to a pointer into effect.param_list. This is how every by-id lookup
    // finds its parameter.
    boost::container::flat_map<std::uint32_t, Parameter*> param_map;
    // Reset to null by terminate, which stops notify_edit, touch and latency restarts.
    sb::IPtr<sv::IComponentHandler> component_handler;
    // Null unless the handler also supports IComponentHandler2.
    sb::IPtr<sv::IComponentHandler2> component_handler2;
    // Atomic because set_latency may run on the audio thread while the host reads it on its main
    // thread.
    std::atomic<std::int32_t> latency{0};
    // Rewritten at the start of every block that renders.
    TransportInfo transport_info{};
    // Declared after the fields it may reach through IHost, but before the spare vectors.
    T effect;
    // Three-output form: room for the bands of the two extra buses when the host does not give
    // them, a quarter of each vector per channel; sized at setupProcessing for the host's
    // largest block (a small default before).
    std::vector<float> spare32;
    // Only sized when T has three outputs. Otherwise it stays empty.
    std::vector<double> spare64;

private:
    // Buses, parameter map and the initial program (every parameter marked changed).
    void setup() {
        // Exactly one stereo input, active from the start.
        input_buses.push_back({"Main In", true});
        if constexpr (kOutputBuses == 3) {
            // Bus order is low, mid, high; render_bands writes band b to output bus b.
            output_buses.push_back({"Low Out", true});
            output_buses.push_back({"Mid Out", true});
            output_buses.push_back({"High Out", true});
        } else {
            output_buses.push_back({"Main Out", true});
        }
        // Default spare memory, 256 frames (1024 samples), so render_bands has room even before
        // setupProcessing.
        if constexpr (kOutputBuses == 3) {
            reserve_spare(sv::kSample32, 0);
            // 64-bit memory is only reserved when a 64-bit path exists.
            if constexpr (kHas64) reserve_spare(sv::kSample64, 0);
        }
        // Reserving first means the inserts below do not reallocate.
        param_map.reserve(effect.param_list.size());
        // emplace keeps the first entry when two parameters share an id; the later one cannot be
        // reached by id.
        for (Parameter* p : effect.param_list) param_map.emplace(p->id, p);
        // Room for every id, so the block exchange does not allocate.
        effect.pending.reserve(param_map.size() + 8);
        // Reserved up front so the audio thread's inserts do not allocate.
        effect.changed.reserve(param_map.size() + 8);
        // The initial program comes from the effect's current parameter values and is loaded back,
        // so every parameter counts as changed at the first block.
        const Program initial = current_program(effect, T::identity.program_number);
        hux::load_program(effect, initial);
    }

    // Lookup in the sorted flat_map; unknown ids give null.
    Parameter* find(sv::ParamID id) {
        const auto it = param_map.find(id);
        return it == param_map.end() ? nullptr : it->second;
    }

    static double normalized(const Parameter& p, float internal) {
        // Computed in float and not clamped. For example, min 20, max 20000 and internal 10010
        // give 0.5.
        return static_cast<double>((internal - p.min) / (p.max - p.min));
    }

    // Internal value of a normalised value, clamped to 0..1 first (in single precision).
    static float from_normalized(const Parameter& p, double n) {
        // For example, n = 1.2 becomes 1, which gives max.
        const float n01 = clamp(to_float(n), 0.0f, 1.0f);
        return p.min + (p.max - p.min) * n01;
    }

    sb::tresult find_bus(sv::MediaType type, sv::BusDirection dir, sb::int32 index, BusEntry*& entry) {
        // Event buses are refused as an invalid argument. Other non-audio types get kResultFalse.
        if (type == sv::kEvent) return sb::kInvalidArgument;
        if (type != sv::kAudio) return sb::kResultFalse;
        // Directions other than input and output are invalid.
        if (dir != sv::kInput && dir != sv::kOutput) return sb::kInvalidArgument;
        if (dir == sv::kInput) {
            // Indices outside the input list are refused.
            if (index < 0 || index >= static_cast<sb::int32>(input_buses.size())) return sb::kInvalidArgument;
            entry = &input_buses[static_cast<std::size_t>(index)];
        } else {
            // Indices outside the output list are refused.
            if (index < 0 || index >= static_cast<sb::int32>(output_buses.size())) return sb::kInvalidArgument;
            entry = &output_buses[static_cast<std::size_t>(index)];
        }
        // On success, `entry` points into the bus list, which does not reallocate because it is a
        // static_vector.
        return sb::kResultOk;
    }

    // In the SDK, channelBuffers32 and channelBuffers64 share a union, so testing the 32-bit
    // pointers also covers 64-bit blocks.
    static bool has_stereo_buffers(const sv::AudioBusBuffers& bus) {
        return bus.numChannels >= 2 && bus.channelBuffers32 && bus.channelBuffers32[0] && bus.channelBuffers32[1];
    }

    // Parameter changes of the block: only the last point of each queue counts.
    void apply_parameter_changes(sv::IParameterChanges* changes) {
        // Each queue is handled on its own; queues with no points, or whose last point cannot be
        // read, are skipped.
        for (sb::int32 i = 0; i < changes->getParameterCount(); ++i) {
            sv::IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue) continue;
            const sb::int32 count = queue->getPointCount();
            if (count <= 0) continue;
            sb::int32 offset = 0;
            sv::ParamValue n = 0.0;
            // Only the last point is read, so earlier automation points within the block are
            // dropped.
            if (queue->getPoint(count - 1, offset, n) != sb::kResultOk) continue;
            if (std::isnan(n)) continue;
            const sv::ParamID id = queue->getParameterId();
            // Negative offsets become 0 for the event time.
            const auto time = static_cast<std::uint32_t>(std::max(offset, 0));
            switch (id) {
                case PitchWheel:
                    // Maps 0..1 to -1..1. For example, n = 0.75 gives 0.5.
                    effect.event_queue.push(amount_event(time, EventType::PitchBend, to_float(2.0 * n - 1.0)));
                    continue;
                case ModWheel:
                    effect.event_queue.push(amount_event(time, EventType::ModWheel, to_float(n)));
                    continue;
                case ChannelPressure:
                    effect.event_queue.push(amount_event(time, EventType::ChannelPressure, to_float(n)));
                    continue;
                case Sustain:
                    // Values of 0.5 or more turn sustain on.
                    effect.event_queue.push(switch_event(time, EventType::Sustain, n >= 0.5));
                    continue;
                case AllNotesOff:
                    // Only the id and the time matter here; the value is ignored.
                    effect.event_queue.push(make_event(time, EventType::AllNotesOff));
                    continue;
                default:
                    break;
            }
            // Unknown ids are skipped without error.
            Parameter* p = find(id);
            if (!p) continue;
            // For example, min 0, max 10 and n = 0.35 give 3.5.
            const float v = clamp(p->min + (p->max - p->min) * to_float(n), p->min, p->max);
            const float previous = p->value;
            p->value = v;
            // Only real changes are recorded. apply_changed in run_block then passes them to the
            // effect.
            if (v != previous) effect.changed.insert(id);
        }
    }

    // Key (low byte of the pitch, at most 127) and a 0..1 amount as 0..127: the product is
    // taken in single precision and rounded half away from zero.
    static std::uint16_t note_payload(sb::int16 pitch, float amount) {
        // Pitch -1 gives low byte 255, which is capped to 127. Pitch 60 stays 60.
        const auto key = static_cast<std::uint16_t>(std::min<unsigned>(static_cast<std::uint8_t>(pitch & 0xFF), 127u));
        const float scaled = amount * 127.0f;
        long second = 0;
        // Amounts of 1 or more give 127. Zero, negative and NaN amounts fail both tests and give
        // 0.
        if (scaled >= 127.0f)
            second = 127;
        else if (scaled > 0.0f)
            second = std::lroundf(scaled);
        // Key in the low byte, amount in the high byte. For example, pitch 60 and velocity 0.5
        // give 63.5, rounded to 64, so the payload is 60 + 64×256 = 16444.
        return static_cast<std::uint16_t>(key | (static_cast<std::uint16_t>(second) << 8));
    }

    void read_events(sv::IEventList* events) {
        // Events that cannot be read are skipped one by one.
        const sb::int32 count = events->getEventCount();
        for (sb::int32 i = 0; i < count; ++i) {
            sv::Event e{};
            if (events->getEvent(i, e) != sb::kResultOk) continue;
            // Negative offsets become 0.
            const auto time = static_cast<std::uint32_t>(std::max(e.sampleOffset, 0));
            switch (e.type) {
                case sv::Event::kNoteOnEvent:
                    effect.event_queue.push(
                        key_event(time, EventType::NoteOn, note_payload(e.noteOn.pitch, e.noteOn.velocity)));
                    break;
                case sv::Event::kNoteOffEvent:
                    effect.event_queue.push(
                        key_event(time, EventType::NoteOff, note_payload(e.noteOff.pitch, e.noteOff.velocity)));
                    break;
                case sv::Event::kPolyPressureEvent:
                    effect.event_queue.push(key_event(time, EventType::PolyPressure,
                                                      note_payload(e.polyPressure.pitch, e.polyPressure.pressure)));
                    break;
                // Every other event type is dropped.
                default:
                    break;
            }
        }
    }

    void read_transport(const sv::ProcessContext* context) {
        // Reset first so that flags from the previous block do not persist.
        transport_info = TransportInfo{};
        // Without a context, the effect sees defaults: not playing, position 0, no beats, no
        // tempo.
        if (!context) return;
        using C = sv::ProcessContext;
        transport_info.playing = (context->state & C::kPlaying) != 0;
        // Keeps the low 32 bits, read as signed. For example, 4294967301 (2^32 + 5) gives 5, and
        // 3000000000 gives a negative value.
        transport_info.position =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(context->projectTimeSamples)));
        // Beats and tempo are reported only when the host marks them valid.
        if (context->state & C::kProjectTimeMusicValid) {
            transport_info.has_beats = true;
            transport_info.beats = context->projectTimeMusic;
        }
        if (context->state & C::kTempoValid) {
            transport_info.has_tempo = true;
            transport_info.tempo = to_float(context->tempo);
        }
    }

    // Chooses the member of the buffer union that matches the block's sample type.
    template <typename S>
    static S** buffers_of(const sv::AudioBusBuffers& bus) {
        if constexpr (std::is_same_v<S, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    template <typename S>
    void render(sv::ProcessData& data, std::uint32_t frames) {
        AudioBus<S> in;
        // The input is flagged as silent when the host set any silence bit on it.
        in.flag = data.inputs[0].silenceFlags != 0 ? 1 : 0;
        in.channels = buffers_of<S>(data.inputs[0]);
        // Two channels, as renderable() made sure of.
        in.channel_count = 2;
        if constexpr (kOutputBuses == 3) {
            render_bands(data, in, frames);
        } else {
            AudioBus<S> out;
            out.flag = 0;
            out.channels = buffers_of<S>(data.outputs[0]);
            out.channel_count = 2;
            effect.process(in, out, frames);
            // A flag of 1 from the effect means silence: both channels are zeroed, and silence
            // bits 0 and 1 (value 3) are set.
            if (out.flag == 1) {
                std::fill_n(out.channels[0], frames, S(0));
                std::fill_n(out.channels[1], frames, S(0));
                data.outputs[0].silenceFlags = 3;
            }
        }
    }

    // Frames of the spare memory: the host's maximum block, within these bounds (longer blocks
    // are rendered in parts).
    static constexpr std::int32_t kMinSpareFrames = 256;
    // 65536 frames at most; longer host blocks are rendered in parts.
    static constexpr std::int32_t kMaxSpareFrames = 1 << 16;

    // Picks the spare vector that matches the sample type of the block.
    template <typename S>
    std::vector<S>& spare_of() {
        if constexpr (std::is_same_v<S, float>)
            return spare32;
        else
            return spare64;
    }

    // Sizes the spare memory of one sample size for blocks of `max_block` frames; never below
    // the default, so a later setup for the other size keeps working.
    void reserve_spare(sb::int32 sample_size, sb::int32 max_block) {
        // For example, max_block 512 gives vectors of 2048; 0 gives 256 frames (1024); 100000
        // gives 65536.
        const auto frames = static_cast<std::size_t>(std::clamp(max_block, kMinSpareFrames, kMaxSpareFrames));
        if (sample_size == sv::kSample64)
            spare64.resize(4 * frames);
        else
            spare32.resize(4 * frames);
    }

    // The three bands, each written to its output bus when the host gave that bus with two
    // channel buffers. A bus the host left out (numOutputs below 3) or gave without buffers
    // gets its band rendered into the spare memory and dropped, so that the buses given carry
    // exactly what they carry with all three. Bus 0 is given here. Blocks longer than the
    // spare memory are rendered in parts; the silence rule runs per bus given, and a bus is
    // flagged silent only when every part of it was.
    template <typename S>
    void render_bands(sv::ProcessData& data, const AudioBus<S>& in, std::uint32_t frames) {
        // A null entry means the band goes to the spare memory. Bus 0 is always given, because
        // renderable() checked it.
        S* const* given[3] = {};
        for (int b = 0; b < 3; ++b)
            if (b < data.numOutputs && has_stereo_buffers(data.outputs[b])) given[b] = buffers_of<S>(data.outputs[b]);
        // Four channels' worth: two extra buses, two channels each. spare.size() / 4 is therefore
        // the longest part in frames.
        std::vector<S>& spare = spare_of<S>();
        // A bus starts as silent and loses that status at the first part the effect did not flag.
        bool silent[3] = {true, true, true};
        const bool rendered = process_given_outputs(
            effect, in, given, spare.data(), spare.size() / 4, frames,
            [&](AudioBus<S>* outs, std::uint32_t at, std::uint32_t n) {
                for (int b = 0; b < 3; ++b) {
                    if (!given[b]) continue;
                    // Only the part's own stretch is zeroed, so earlier parts are kept.
                    if (outs[b].flag == 1) {
                        std::fill_n(given[b][0] + at, n, S(0));
                        std::fill_n(given[b][1] + at, n, S(0));
                    } else {
                        silent[b] = false;
                    }
                }
            });
        // A false result is handled by silencing every output that has buffers.
        if (!rendered) {  // no spare memory for this sample size
            silence_outputs(data);
            return;
        }
        // The silence bits are set only after every part, and only on buses given.
        for (int b = 0; b < 3; ++b)
            if (given[b] && silent[b]) data.outputs[b].silenceFlags = 3;
    }

    // The main input and the main output with two channel buffers each (the three-output form
    // renders also when the extra buses are missing).
    static bool renderable(const sv::ProcessData& data) {
        // Missing bus arrays or counts below 1 leave nothing to render into.
        if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) return false;
        // A zero-length block passes and renders with frames = 0. Negative lengths are refused.
        if (data.numSamples < 0 || !has_stereo_buffers(data.inputs[0])) return false;
        return has_stereo_buffers(data.outputs[0]);
    }

    // Nothing is done for a missing output array or an empty block.
    static void silence_outputs(sv::ProcessData& data) {
        if (!data.outputs || data.numSamples <= 0) return;
        const bool wide = data.symbolicSampleSize == sv::kSample64;
        // Unknown sample sizes are left alone, since the union member to write would be unknown.
        if (!wide && data.symbolicSampleSize != sv::kSample32) return;
        const auto frames = static_cast<std::size_t>(data.numSamples);
        for (int b = 0; b < data.numOutputs; ++b) {
            sv::AudioBusBuffers& bus = data.outputs[b];
            // Buses without two buffers are skipped.
            if (!has_stereo_buffers(bus)) continue;
            for (int c = 0; c < 2; ++c) {
                if (wide)
                    std::fill_n(bus.channelBuffers64[c], frames, 0.0);
                else
                    std::fill_n(bus.channelBuffers32[c], frames, 0.0f);
            }
            // 3 marks both channels silent.
            bus.silenceFlags = 3;
        }
    }

    sb::tresult run_block(sv::ProcessData& data) {
        // Pending values are taken and old events cleared before the host's changes are applied,
        // so this block starts from the values already exchanged and has no stale events.
        effect.take_pending();
        effect.clear_events();
        if (data.inputParameterChanges) apply_parameter_changes(data.inputParameterChanges);
        // Runs even in a flush block, so parameter changes reach the effect without audio.
        apply_changed(effect);

        // A parameter flush, or no main input or main output to render with: no audio. The
        // three-output form then silences the output buses that do have buffers, so that none is
        // left holding whatever the host had in it.
        if (!renderable(data)) {
            // The single-output form leaves its output untouched here.
            if constexpr (kOutputBuses == 3) silence_outputs(data);
            return sb::kResultOk;
        }

        // Events and transport are read only for blocks that render; a flush drops its events.
        if (data.inputEvents) read_events(data.inputEvents);
        read_transport(data.processContext);

        // Safe because renderable() refused negative lengths.
        const auto frames = static_cast<std::uint32_t>(data.numSamples);
        if (data.symbolicSampleSize == sv::kSample32) {
            render<float>(data, frames);
            return sb::kResultOk;
        }
        // The 64-bit branch is compiled only when T has the hook.
        if constexpr (kHas64) {
            if (data.symbolicSampleSize == sv::kSample64) {
                render<double>(data, frames);
                return sb::kResultOk;
            }
        }
        // Reached for 64-bit blocks without the hook, or for unknown sample sizes.
        return sb::kResultFalse;  // a sample size this effect has no path for
    }
};

}  // namespace hux::vst3
