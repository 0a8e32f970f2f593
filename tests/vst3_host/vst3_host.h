// A small, strict VST3 host for tests: opens a built bundle's library with dlopen, calls
// ModuleEntry and GetPluginFactory, reads the class information, creates the plug-in
// object, drives it (initialize, setupProcessing, setActive, process with real parameter
// changes, events and process context, state through a memory stream) and checks every
// answer, throwing std::runtime_error that names the failing call.
//
// Typical use in an effect test:
//     vst3host::Module module(vst3host::vst3_path("qhCrusher"));
//     vst3host::Instance fx(module);          // created and initialized
//     fx.setup(48000, 512);                    // setupProcessing + setActive(true)
//     fx.set_param(0, 0.25);                   // automation point for the next block
//     fx.process(in_l, in_r, out_l, out_r, 512);
//     auto chunk = fx.save_state();
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pslextensions/ipslgainreduction.h"

namespace vst3host {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// A failed check of the host, naming the call.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// <dir>/<name>.vst3/Contents/x86_64-linux/<name>.so
std::string bundle_library(const std::string& dir, const std::string& name);

#ifdef QH_PLUGIN_DIR
// The library inside the built bundle of a deliverable.
inline std::string vst3_path(const std::string& name) { return bundle_library(QH_PLUGIN_DIR, name); }
#endif

// Name of a known interface id, or "unknown" (diagnostics).
const char* iid_name(const sb::TUID iid);

// UTF-16 text to UTF-8 and back.
std::string to_utf8(const sb::char16* text);
std::u16string to_utf16(const std::string& utf8);

// Reference counting of the host's own objects; they live on the host's side and are
// never deleted through release. `refs()` must be back at 1 when the plug-in is done.
class HostObject {
public:
    sb::uint32 refs() const { return count.load(); }

protected:
    sb::uint32 ref_add() { return ++count; }
    sb::uint32 ref_drop() {
        if (count.load() == 0) throw HostError("release: host object released more often than referenced");
        return --count;
    }
    std::atomic<sb::uint32> count{1};
};

#define VST3HOST_UNKNOWN_METHODS                                                   \
    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override; \
    sb::uint32 PLUGIN_API addRef() override { return ref_add(); }                      \
    sb::uint32 PLUGIN_API release() override { return ref_drop(); }

// A memory IBStream. It can hand over at most `max_per_call` bytes per read or write
// call and can fail every call once `fail_after` bytes have passed (a full disk, a cut
// file). `calls` counts read and write calls.
class MemoryStream final : public sb::IBStream, public HostObject {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}

    std::vector<std::uint8_t> data;
    sb::int64 position = 0;
    sb::int32 max_per_call = 0x7FFFFFFF;
    sb::int64 fail_after = -1;  // -1: never fails
    int calls = 0;

    VST3HOST_UNKNOWN_METHODS
    sb::tresult PLUGIN_API read(void* buffer, sb::int32 numBytes, sb::int32* numBytesRead) override;
    sb::tresult PLUGIN_API write(void* buffer, sb::int32 numBytes, sb::int32* numBytesWritten) override;
    sb::tresult PLUGIN_API seek(sb::int64 pos, sb::int32 mode, sb::int64* result) override;
    sb::tresult PLUGIN_API tell(sb::int64* pos) override;
};

class ParamValueQueue final : public sv::IParamValueQueue, public HostObject {
public:
    explicit ParamValueQueue(sv::ParamID id) : id(id) {}
    sv::ParamID id;
    std::vector<std::pair<sb::int32, sv::ParamValue>> points;  // offset, normalised value

    VST3HOST_UNKNOWN_METHODS
    sv::ParamID PLUGIN_API getParameterId() override { return id; }
    sb::int32 PLUGIN_API getPointCount() override { return static_cast<sb::int32>(points.size()); }
    sb::tresult PLUGIN_API getPoint(sb::int32 index, sb::int32& sampleOffset, sv::ParamValue& value) override;
    sb::tresult PLUGIN_API addPoint(sb::int32 sampleOffset, sv::ParamValue value, sb::int32& index) override;
};

class ParameterChanges final : public sv::IParameterChanges, public HostObject {
public:
    // Adds one point for `id` (its queue is made on first use).
    void add(sv::ParamID id, sv::ParamValue value, sb::int32 offset = 0);
    void clear() { queues.clear(); }
    bool empty() const { return queues.empty(); }

    std::vector<std::unique_ptr<ParamValueQueue>> queues;
    bool null_queue_first = false;  // hand out a null queue at index 0 (a broken host)

    VST3HOST_UNKNOWN_METHODS
    sb::int32 PLUGIN_API getParameterCount() override;
    sv::IParamValueQueue* PLUGIN_API getParameterData(sb::int32 index) override;
    sv::IParamValueQueue* PLUGIN_API addParameterData(const sv::ParamID& id, sb::int32& index) override;
};

class EventList final : public sv::IEventList, public HostObject {
public:
    std::vector<sv::Event> events;
    void note_on(sb::int32 offset, sb::int16 pitch, float velocity);
    void note_off(sb::int32 offset, sb::int16 pitch, float velocity);
    void poly_pressure(sb::int32 offset, sb::int16 pitch, float pressure);
    void clear() { events.clear(); }

    VST3HOST_UNKNOWN_METHODS
    sb::int32 PLUGIN_API getEventCount() override { return static_cast<sb::int32>(events.size()); }
    sb::tresult PLUGIN_API getEvent(sb::int32 index, sv::Event& e) override;
    sb::tresult PLUGIN_API addEvent(sv::Event& e) override;
};

// IComponentHandler and IComponentHandler2, recording every call.
class ComponentHandler final : public sv::IComponentHandler, public sv::IComponentHandler2, public HostObject {
public:
    struct Edit {
        enum Kind { Begin, Perform, End } kind;
        sv::ParamID id;
        sv::ParamValue value;
    };
    std::vector<Edit> edits;
    std::vector<sb::int32> restarts;
    std::vector<bool> dirty;
    bool offer_handler2 = true;

    VST3HOST_UNKNOWN_METHODS
    sb::tresult PLUGIN_API beginEdit(sv::ParamID id) override;
    sb::tresult PLUGIN_API performEdit(sv::ParamID id, sv::ParamValue valueNormalized) override;
    sb::tresult PLUGIN_API endEdit(sv::ParamID id) override;
    sb::tresult PLUGIN_API restartComponent(sb::int32 flags) override;
    sb::tresult PLUGIN_API setDirty(sb::TBool state) override;
    sb::tresult PLUGIN_API requestOpenEditor(sb::FIDString) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API startGroupEdit() override { return sb::kResultOk; }
    sb::tresult PLUGIN_API finishGroupEdit() override { return sb::kResultOk; }
};

// An attribute list holding one string attribute, and a message carrying it.
class AttributeList final : public sv::IAttributeList, public HostObject {
public:
    std::string key;
    std::u16string text;

    VST3HOST_UNKNOWN_METHODS
    sb::tresult PLUGIN_API setInt(AttrID, sb::int64) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API getInt(AttrID, sb::int64&) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API setFloat(AttrID, double) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API getFloat(AttrID, double&) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API setString(AttrID id, const sv::TChar* string) override;
    sb::tresult PLUGIN_API getString(AttrID id, sv::TChar* string, sb::uint32 sizeInBytes) override;
    sb::tresult PLUGIN_API setBinary(AttrID, const void*, sb::uint32) override { return sb::kResultFalse; }
    sb::tresult PLUGIN_API getBinary(AttrID, const void*&, sb::uint32&) override { return sb::kResultFalse; }
};

class Message final : public sv::IMessage, public HostObject {
public:
    std::string id;
    AttributeList attributes;

    VST3HOST_UNKNOWN_METHODS
    sb::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID(sb::FIDString s) override { id = s ? s : ""; }
    sv::IAttributeList* PLUGIN_API getAttributes() override { return &attributes; }
};

// A host context object (only FUnknown), to pass to initialize.
class HostContext final : public sb::FUnknown, public HostObject {
public:
    VST3HOST_UNKNOWN_METHODS
};

// A connection point of the host's own (for connect/disconnect tests).
class ConnectionPoint final : public sv::IConnectionPoint, public HostObject {
public:
    int disconnects = 0;
    VST3HOST_UNKNOWN_METHODS
    sb::tresult PLUGIN_API connect(sv::IConnectionPoint*) override { return sb::kResultOk; }
    sb::tresult PLUGIN_API disconnect(sv::IConnectionPoint*) override {
        ++disconnects;
        return sb::kResultOk;
    }
    sb::tresult PLUGIN_API notify(sv::IMessage*) override { return sb::kResultOk; }
};

#undef VST3HOST_UNKNOWN_METHODS

// One loaded module: dlopen, ModuleEntry, GetPluginFactory; the reverse when destroyed.
class Module {
public:
    explicit Module(const std::string& library_path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    sb::IPluginFactory* factory() const { return factory_; }
    sb::IPluginFactory3* factory3() const { return factory3_; }
    // Looks up an exported symbol (nullptr when absent).
    void* symbol(const char* name) const;

    sb::PFactoryInfo factory_info() const;
    sb::PClassInfo class_info(sb::int32 index = 0) const;
    sb::PClassInfo2 class_info2(sb::int32 index = 0) const;
    sb::PClassInfoW class_info_unicode(sb::int32 index = 0) const;
    // The id of the one audio-effect class.
    std::vector<std::uint8_t> class_id() const;

private:
    void* handle_ = nullptr;
    sb::IPluginFactory* factory_ = nullptr;
    sb::IPluginFactory3* factory3_ = nullptr;
};

// Two channels of samples.
template <typename S>
struct StereoOf {
    std::vector<S> l, r;
    StereoOf() = default;
    explicit StereoOf(std::size_t frames, S value = S(0)) : l(frames, value), r(frames, value) {}
    std::size_t size() const { return l.size(); }
};
using Stereo = StereoOf<float>;
using Stereo64 = StereoOf<double>;

// Result of a process call: the plug-in's answer and the output silence flags per bus.
struct BlockResult {
    sb::tresult result = sb::kResultOk;
    std::vector<sb::uint64> output_silence;
};

// One plug-in object with its component, processor and controller faces.
class Instance {
public:
    // Creates the module's class and, unless told otherwise, initializes it with a host
    // context and sets the component handler.
    explicit Instance(Module& module, bool initialize = true);
    // Takes over one reference to a plug-in object made in this process (for example by
    // hux::vst3::Plugin<T>::create_instance) and drives it the same way.
    explicit Instance(sb::FUnknown* object, bool initialize = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
    sv::IEditController* controller = nullptr;

    HostContext context;
    ComponentHandler handler;
    ParameterChanges changes;    // sent with the next process call, then cleared
    EventList events;            // sent with the next process call, then cleared
    std::optional<sv::ProcessContext> process_context;  // sent with every process call when set
    sb::uint64 input_silence = 0;  // silence flags of input bus 0 in every process call

    // Asks for an interface of the object; null when refused. The caller owns the reference.
    template <class I>
    I* query() {
        void* obj = nullptr;
        if (component->queryInterface(I::iid.data, &obj) != sb::kResultOk) return nullptr;
        return static_cast<I*>(obj);
    }
    // The object's reference count as addRef/release report it.
    sb::uint32 ref_count();

    // setupProcessing (kRealtime) then setActive(true); throws when refused.
    void setup(double sample_rate, sb::int32 max_block, sb::int32 sample_size = sv::kSample32);
    sb::tresult setup_processing(double sample_rate, sb::int32 max_block, sb::int32 sample_size = sv::kSample32);

    // Parameters.
    void set_param(sv::ParamID id, double normalized, sb::int32 offset = 0);  // automation of the next block
    sb::tresult edit_param(sv::ParamID id, double normalized);                 // setParamNormalized
    double get_param(sv::ParamID id);                                          // getParamNormalized
    // Automation of the next block in the parameter's plain (shown) value.
    void set_plain(sv::ParamID id, double plain, sb::int32 offset = 0) { set_param(id, to_normalized(id, plain), offset); }
    double get_plain(sv::ParamID id) { return to_plain(id, get_param(id)); }
    std::vector<sv::ParameterInfo> parameters();
    sv::ParamID param_id(const std::string& title);  // by title; throws when absent
    sv::ParameterInfo param_info(sv::ParamID id);  // throws when the id is not listed
    std::string value_text(sv::ParamID id, double normalized);            // getParamStringByValue, UTF-8
    std::optional<double> text_value(sv::ParamID id, const std::string& text);  // getParamValueByString
    double to_plain(sv::ParamID id, double normalized) { return controller->normalizedParamToPlain(id, normalized); }
    double to_normalized(sv::ParamID id, double plain) { return controller->plainParamToNormalized(id, plain); }

    // Audio: one stereo input and one stereo output (or more output buses with
    // process_buses). Queued changes and events go with the call and are cleared.
    sb::tresult process(const float* in_l, const float* in_r, float* out_l, float* out_r, sb::int32 frames);
    sb::tresult process(const double* in_l, const double* in_r, double* out_l, double* out_r, sb::int32 frames);
    // outs: 2 channel pointers per output bus, bus after bus.
    BlockResult process_buses(const float* in_l, const float* in_r, float* const* outs, int output_buses,
                              sb::int32 frames);
    BlockResult process_buses(const double* in_l, const double* in_r, double* const* outs, int output_buses,
                              sb::int32 frames);
    // The whole input in blocks of `block` frames (the last one shorter); queued changes and
    // events go with the first block. Answers every output bus (one, or three for a
    // splitter); throws when a block is refused.
    std::vector<Stereo> render_outputs(const Stereo& input, sb::int32 block = 64);
    std::vector<Stereo64> render_outputs(const Stereo64& input, sb::int32 block = 64);
    Stereo render(const Stereo& input, sb::int32 block = 64) { return render_outputs(input, block).at(0); }
    Stereo64 render(const Stereo64& input, sb::int32 block = 64) { return render_outputs(input, block).at(0); }
    // A block without audio buffers (a parameter flush): numInputs = numOutputs = 0.
    sb::tresult flush();
    // Any ProcessData; the queued changes, events and context are filled in when the
    // given pointers are null.
    sb::tresult process_raw(sv::ProcessData& data);
    BlockResult last_block;

    // State through a MemoryStream.
    std::vector<std::uint8_t> save_state();             // throws unless getState answers kResultOk
    sb::tresult get_state(MemoryStream& stream) { return component->getState(&stream); }
    sb::tresult load_state(const std::vector<std::uint8_t>& chunk);
    sb::tresult set_state(MemoryStream& stream) { return component->setState(&stream); }

    // Gain reduction through Presonus::IGainReductionInfo; nullopt when not offered.
    std::optional<double> gain_reduction();

    // Terminates (when initialized) and releases every face; answers the count left by
    // the last release, 0 when the object was destroyed. Called by the destructor.
    sb::uint32 close();

private:
    void attach(sb::FUnknown* object, bool initialize);
    bool initialized = false;
    bool closed = false;
};

}  // namespace vst3host
