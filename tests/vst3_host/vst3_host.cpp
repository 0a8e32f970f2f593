/*
 * Loads a VST3 module with dlopen, creates its single class, and wraps the component, processor
 * and controller in Instance. It also supplies the host objects that the plug-in is given: a
 * memory IBStream, parameter-change queues, an event list, an attribute list, a message, a host
 * context, and a component handler that records every call it gets. Instance sends each block
 * through process_raw, which lends its own changes and events when the caller gave none, clears
 * them afterwards, and fails if the plug-in kept a reference. save_state and load_state make the
 * same reference check for their streams. On close the component's last release must return zero,
 * and the host context and handler must be back at a count of one. Module's destructor calls
 * ModuleExit and closes the library, so every Instance made from a Module must be gone before that
 * Module is destroyed.
 */
#include "vst3_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/host_io.h"

namespace vst3host {

using sb::FUnknownPrivate::iidEqual;

namespace {

// Every host-side failure becomes a HostError carrying this prefix, so a misbehaving plug-in shows
// up in a test as an exception, not as a return code the test might ignore.
[[noreturn]] void fail(const std::string& what) { throw HostError("vst3 host: " + what); }

// Anything other than kResultOk fails here, kResultFalse included; the message names the call and
// gives the numeric answer.
void check(sb::tresult result, const char* call) {
    if (result != sb::kResultOk) fail(std::string(call) + " answered " + std::to_string(result));
}

// Compares the raw 16-byte interface id that the plug-in passed against the id of interface I.
template <class I>
bool is(const sb::TUID iid) {
    return iidEqual(iid, I::iid.data);
}

// Appends an event of `type` at `offset` and answers it for its type's fields.
sv::Event& append(std::vector<sv::Event>& events, sb::int32 offset, sb::uint16 type) {
    sv::Event e{};
    e.sampleOffset = offset;
    e.type = type;
    events.push_back(e);
    return events.back();
}

}  // namespace

std::string bundle_library(const std::string& dir, const std::string& name) {
    return test_host::vst3_library(dir, name);
}

// A linear search over the interfaces this host knows by name; any other id gives "unknown".
const char* iid_name(const sb::TUID iid) {
    struct Entry {
        const sb::FUID* id;
        const char* name;
    };
    static const Entry table[] = {
        {&sb::FUnknown::iid, "FUnknown"},
        {&sb::IPluginBase::iid, "IPluginBase"},
        {&sb::IPluginFactory::iid, "IPluginFactory"},
        {&sb::IPluginFactory2::iid, "IPluginFactory2"},
        {&sb::IPluginFactory3::iid, "IPluginFactory3"},
        {&sb::IBStream::iid, "IBStream"},
        {&sv::IComponent::iid, "IComponent"},
        {&sv::IAudioProcessor::iid, "IAudioProcessor"},
        {&sv::IProcessContextRequirements::iid, "IProcessContextRequirements"},
        {&sv::IEditController::iid, "IEditController"},
        {&sv::IEditController2::iid, "IEditController2"},
        {&sv::IMidiMapping::iid, "IMidiMapping"},
        {&sv::IComponentHandler::iid, "IComponentHandler"},
        {&sv::IComponentHandler2::iid, "IComponentHandler2"},
        {&sv::IConnectionPoint::iid, "IConnectionPoint"},
        {&sv::IMessage::iid, "IMessage"},
        {&sv::IAttributeList::iid, "IAttributeList"},
        {&sv::IParameterChanges::iid, "IParameterChanges"},
        {&sv::IParamValueQueue::iid, "IParamValueQueue"},
        {&sv::IEventList::iid, "IEventList"},
        {&Presonus::IGainReductionInfo::iid, "IGainReductionInfo"},
    };
    for (const Entry& e : table)
        if (iidEqual(iid, e.id->data)) return e.name;
    return "unknown";
}

// A null pointer gives an empty string. A high surrogate followed by a low one is combined: 0xD83D
// 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes. A high
// surrogate without a low one after it is encoded on its own as three bytes. 0x00E9 becomes 0xC3
// 0xA9.
std::string to_utf8(const sb::char16* text) {
    std::string out;
    for (std::size_t i = 0; text && text[i]; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The lead byte sets the sequence length and each continuation byte adds its low six bits. For
// example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A lead byte from 0x80 to 0xBF is taken as one
// unit of its own value. A sequence cut off at the end of the string uses only the bytes present.
// Code points above 0xFFFF are split into a surrogate pair.
std::u16string to_utf16(const std::string& utf8) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char b = s[i];
        char32_t c = b;
        std::size_t len = 1;
        if (b >= 0xF0) {
            len = 4;
            c = b & 0x07;
        } else if (b >= 0xE0) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xC0) {
            len = 2;
            c = b & 0x1F;
        }
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

// ---- host objects ----------------------------------------------------------------------

#define VST3HOST_QUERY(Class, ...)                                                    \
    sb::tresult PLUGIN_API Class::queryInterface(const sb::TUID iid, void** obj) {    \
        if (!obj) fail(#Class "::queryInterface: null out pointer");                 \
        *obj = nullptr;                                                               \
        __VA_ARGS__                                                                   \
        return sb::kNoInterface;                                                      \
    }
// Expands inside a queryInterface body and uses its iid and obj. Each match adds a reference,
// which the caller owns and must release.
#define VST3HOST_FACE(I, expr) \
    if (is<I>(iid)) {          \
        ref_add();             \
        *obj = (expr);         \
        return sb::kResultOk;  \
    }

// A null out pointer throws, because it is a plug-in error the test should see. obj is cleared
// first, so a query that matches nothing leaves it null. HostContext answers only FUnknown.
VST3HOST_QUERY(MemoryStream, VST3HOST_FACE(sb::FUnknown, static_cast<sb::IBStream*>(this))
                                 VST3HOST_FACE(sb::IBStream, static_cast<sb::IBStream*>(this)))
VST3HOST_QUERY(ParamValueQueue, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IParamValueQueue*>(this))
                                    VST3HOST_FACE(sv::IParamValueQueue, static_cast<sv::IParamValueQueue*>(this)))
VST3HOST_QUERY(ParameterChanges, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IParameterChanges*>(this))
                                     VST3HOST_FACE(sv::IParameterChanges, static_cast<sv::IParameterChanges*>(this)))
VST3HOST_QUERY(EventList, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IEventList*>(this))
                              VST3HOST_FACE(sv::IEventList, static_cast<sv::IEventList*>(this)))
VST3HOST_QUERY(AttributeList, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IAttributeList*>(this))
                                  VST3HOST_FACE(sv::IAttributeList, static_cast<sv::IAttributeList*>(this)))
VST3HOST_QUERY(Message, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IMessage*>(this))
                            VST3HOST_FACE(sv::IMessage, static_cast<sv::IMessage*>(this)))
VST3HOST_QUERY(HostContext, VST3HOST_FACE(sb::FUnknown, static_cast<sb::FUnknown*>(this)))
VST3HOST_QUERY(ConnectionPoint, VST3HOST_FACE(sb::FUnknown, static_cast<sv::IConnectionPoint*>(this))
                                    VST3HOST_FACE(sv::IConnectionPoint, static_cast<sv::IConnectionPoint*>(this)))

sb::tresult PLUGIN_API ComponentHandler::queryInterface(const sb::TUID iid, void** obj) {
    if (!obj) fail("ComponentHandler::queryInterface: null out pointer");
    *obj = nullptr;
    VST3HOST_FACE(sb::FUnknown, static_cast<sv::IComponentHandler*>(this))
    VST3HOST_FACE(sv::IComponentHandler, static_cast<sv::IComponentHandler*>(this))
    if (offer_handler2) {
        VST3HOST_FACE(sv::IComponentHandler2, static_cast<sv::IComponentHandler2*>(this))
    }
    return sb::kNoInterface;
}

// Hands out at most max_per_call bytes per call, so a caller must loop on numBytesRead. For
// example, a limit of 3 and a request of 8 give 3 bytes. At the end of the data, n is 0 and the
// answer is still kResultOk.
sb::tresult PLUGIN_API MemoryStream::read(void* buffer, sb::int32 numBytes, sb::int32* numBytesRead) {
    ++calls;
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) fail("IBStream::read: bad arguments");
    const auto available = static_cast<sb::int64>(test_host::bytes_left(data, position));
    const sb::int64 n = std::min<sb::int64>({numBytes, available, max_per_call});
    // A read whose end would pass fail_after is refused whole and leaves position where it was.
    // For example, position 10 with n = 3 and fail_after = 12 gives 13 > 12, so the answer is
    // kResultFalse.
    if (fail_after >= 0 && position + n > fail_after) return sb::kResultFalse;
    test_host::read_bytes(data, position, buffer, static_cast<std::uint64_t>(n));
    if (numBytesRead) *numBytesRead = static_cast<sb::int32>(n);
    return sb::kResultOk;
}

// Unlike read, n is limited only by the request and max_per_call. The fail_after rule is the same:
// a refused write moves nothing.
sb::tresult PLUGIN_API MemoryStream::write(void* buffer, sb::int32 numBytes, sb::int32* numBytesWritten) {
    ++calls;
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) fail("IBStream::write: bad arguments");
    const sb::int64 n = std::min<sb::int64>(numBytes, max_per_call);
    if (fail_after >= 0 && position + n > fail_after) return sb::kResultFalse;
    test_host::write_bytes(data, position, buffer, static_cast<std::uint64_t>(n));
    if (numBytesWritten) *numBytesWritten = static_cast<sb::int32>(n);
    return sb::kResultOk;
}

// Any target from zero up is accepted, even one past the end of data; only a negative target is
// refused. An unknown mode answers kInvalidArgument.
sb::tresult PLUGIN_API MemoryStream::seek(sb::int64 pos, sb::int32 mode, sb::int64* result) {
    sb::int64 target = pos;
    if (mode == kIBSeekCur) target = position + pos;
    else if (mode == kIBSeekEnd) target = static_cast<sb::int64>(data.size()) + pos;
    else if (mode != kIBSeekSet) return sb::kInvalidArgument;
    if (target < 0) return sb::kResultFalse;
    position = target;
    if (result) *result = position;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API MemoryStream::tell(sb::int64* pos) {
    if (!pos) return sb::kInvalidArgument;
    *pos = position;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API ParamValueQueue::getPoint(sb::int32 index, sb::int32& sampleOffset, sv::ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return sb::kResultFalse;
    sampleOffset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return sb::kResultOk;
}

// Points are appended in call order without sorting by offset; the index returned is the new
// point's position.
sb::tresult PLUGIN_API ParamValueQueue::addPoint(sb::int32 sampleOffset, sv::ParamValue value, sb::int32& index) {
    points.emplace_back(sampleOffset, value);
    index = getPointCount() - 1;
    return sb::kResultOk;
}

// Keeps one queue per parameter id. A repeated id adds its point to the existing queue, so the
// plug-in sees every value in the order the test gave them.
void ParameterChanges::add(sv::ParamID id, sv::ParamValue value, sb::int32 offset) {
    for (auto& q : queues)
        if (q->id == id) {
            q->points.emplace_back(offset, value);
            return;
        }
    queues.push_back(std::make_unique<ParamValueQueue>(id));
    queues.back()->points.emplace_back(offset, value);
}

// With null_queue_first, slot 0 is an extra entry whose queue is null, so tests can check that a
// plug-in skips a null queue; real queues start at index 1.
sb::int32 PLUGIN_API ParameterChanges::getParameterCount() {
    return static_cast<sb::int32>(queues.size()) + (null_queue_first ? 1 : 0);
}

sv::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(sb::int32 index) {
    if (null_queue_first) {
        if (index == 0) return nullptr;
        --index;
    }
    if (index < 0 || index >= static_cast<sb::int32>(queues.size())) return nullptr;
    return queues[static_cast<std::size_t>(index)].get();
}

// The changes given to process are input only, so a plug-in that tries to add to them fails the
// test. fail never returns, so no value is needed.
sv::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const sv::ParamID&, sb::int32&) {
    fail("IParameterChanges::addParameterData called on the input changes");
}

// noteId -1 marks a note that carries no id of its own.
void EventList::note_on(sb::int32 offset, sb::int16 pitch, float velocity) {
    auto& on = append(events, offset, sv::Event::kNoteOnEvent).noteOn;
    on.pitch = pitch;
    on.velocity = velocity;
    on.noteId = -1;
}

void EventList::note_off(sb::int32 offset, sb::int16 pitch, float velocity) {
    auto& off = append(events, offset, sv::Event::kNoteOffEvent).noteOff;
    off.pitch = pitch;
    off.velocity = velocity;
    off.noteId = -1;
}

void EventList::poly_pressure(sb::int32 offset, sb::int16 pitch, float pressure) {
    auto& pp = append(events, offset, sv::Event::kPolyPressureEvent).polyPressure;
    pp.pitch = pitch;
    pp.pressure = pressure;
    pp.noteId = -1;
}

sb::tresult PLUGIN_API EventList::getEvent(sb::int32 index, sv::Event& e) {
    if (index < 0 || index >= getEventCount()) return sb::kResultFalse;
    e = events[static_cast<std::size_t>(index)];
    return sb::kResultOk;
}

sb::tresult PLUGIN_API EventList::addEvent(sv::Event&) { fail("IEventList::addEvent called on the input events"); }

// Begin and End records carry 0.0 as their value; only Perform records carry the edited value.
sb::tresult PLUGIN_API ComponentHandler::beginEdit(sv::ParamID id) {
    edits.push_back({Edit::Begin, id, 0.0});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API ComponentHandler::performEdit(sv::ParamID id, sv::ParamValue value) {
    edits.push_back({Edit::Perform, id, value});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API ComponentHandler::endEdit(sv::ParamID id) {
    edits.push_back({Edit::End, id, 0.0});
    return sb::kResultOk;
}
sb::tresult PLUGIN_API ComponentHandler::restartComponent(sb::int32 flags) {
    restarts.push_back(flags);
    return sb::kResultOk;
}
sb::tresult PLUGIN_API ComponentHandler::setDirty(sb::TBool state) {
    dirty.push_back(state != 0);
    return sb::kResultOk;
}

// Holds a single key and its text; a later setString replaces both.
sb::tresult PLUGIN_API AttributeList::setString(AttrID id, const sv::TChar* string) {
    if (!id || !string) return sb::kInvalidArgument;
    key = id;
    text = string;
    return sb::kResultOk;
}

// Copies at most one unit fewer than the buffer holds and always ends with a zero. For example, 8
// bytes of two-byte TChar give 4 units, so up to 3 units of text plus the terminator.
sb::tresult PLUGIN_API AttributeList::getString(AttrID id, sv::TChar* string, sb::uint32 sizeInBytes) {
    if (!id || !string || key != id) return sb::kResultFalse;
    const std::size_t units = sizeInBytes / sizeof(sv::TChar);
    if (units == 0) return sb::kResultFalse;
    const std::size_t n = std::min(units - 1, text.size());
    std::memcpy(string, text.data(), n * sizeof(sv::TChar));
    string[n] = 0;
    return sb::kResultOk;
}

// ---- module ------------------------------------------------------------------------------

Module::Module(const std::string& library_path) {
    // RTLD_NOW resolves every import at load, so a missing symbol fails here rather than mid-test.
    // RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle_ = ::dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) fail("dlopen " + library_path + ": " + ::dlerror());
    using EntryProc = bool (*)(void*);
    auto entry = reinterpret_cast<EntryProc>(symbol("ModuleEntry"));
    auto get_factory = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
    // A constructor that throws never runs its destructor, so the library is closed by hand before
    // failing.
    if (!entry || !get_factory || !symbol("ModuleExit")) {
        ::dlclose(handle_);
        fail("module lacks ModuleEntry, ModuleExit or GetPluginFactory");
    }
    if (!entry(handle_)) {
        ::dlclose(handle_);
        fail("ModuleEntry answered false");
    }
    factory_ = get_factory();
    if (!factory_) fail("GetPluginFactory answered null");
    void* obj = nullptr;
    // IPluginFactory3 is optional. When answered, it keeps the reference from this query until the
    // destructor.
    if (factory_->queryInterface(sb::IPluginFactory3::iid.data, &obj) == sb::kResultOk)
        factory3_ = static_cast<sb::IPluginFactory3*>(obj);
}

// Both factory references are released and ModuleExit is called before dlclose, because all three
// run code inside the library.
Module::~Module() {
    if (factory3_) factory3_->release();
    if (factory_) factory_->release();
    using ExitProc = bool (*)();
    if (auto exit = reinterpret_cast<ExitProc>(symbol("ModuleExit"))) exit();
    if (handle_) ::dlclose(handle_);
}

void* Module::symbol(const char* name) const { return ::dlsym(handle_, name); }

sb::PFactoryInfo Module::factory_info() const {
    sb::PFactoryInfo info{};
    check(factory_->getFactoryInfo(&info), "IPluginFactory::getFactoryInfo");
    return info;
}

sb::PClassInfo Module::class_info(sb::int32 index) const {
    sb::PClassInfo info{};
    check(factory_->getClassInfo(index, &info), "IPluginFactory::getClassInfo");
    return info;
}

// The IPluginFactory2 reference is released before the result is checked, so a failing answer does
// not leak it.
sb::PClassInfo2 Module::class_info2(sb::int32 index) const {
    void* obj = nullptr;
    check(factory_->queryInterface(sb::IPluginFactory2::iid.data, &obj), "queryInterface(IPluginFactory2)");
    auto* f2 = static_cast<sb::IPluginFactory2*>(obj);
    sb::PClassInfo2 info{};
    const sb::tresult r = f2->getClassInfo2(index, &info);
    f2->release();
    check(r, "IPluginFactory2::getClassInfo2");
    return info;
}

sb::PClassInfoW Module::class_info_unicode(sb::int32 index) const {
    if (!factory3_) fail("factory does not offer IPluginFactory3");
    sb::PClassInfoW info{};
    check(factory3_->getClassInfoUnicode(index, &info), "IPluginFactory3::getClassInfoUnicode");
    return info;
}

// Copies the 16 raw bytes of the first class's cid.
std::vector<std::uint8_t> Module::class_id() const {
    const sb::PClassInfo info = class_info(0);
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(info.cid),
                                     reinterpret_cast<const std::uint8_t*>(info.cid) + 16);
}

// ---- instance -----------------------------------------------------------------------------

Instance::Instance(Module& module, bool initialize) {
    // Instance only handles a factory that lists exactly one class.
    if (module.factory()->countClasses() != 1) fail("the factory must list exactly one class");
    const sb::PClassInfo info = module.class_info(0);
    void* obj = nullptr;
    check(module.factory()->createInstance(info.cid, sv::IComponent::iid.data, &obj),
          "IPluginFactory::createInstance(IComponent)");
    if (!obj) fail("createInstance gave a null object");
    attach(static_cast<sv::IComponent*>(obj), initialize);
    // attach took its own IComponent reference through queryInterface, so the one createInstance
    // handed over is dropped here.
    static_cast<sv::IComponent*>(obj)->release();
}

// Takes over the caller's reference to object and releases it once attach holds its own.
Instance::Instance(sb::FUnknown* object, bool initialize) {
    if (!object) fail("no plug-in object");
    attach(object, initialize);
    object->release();
}

void Instance::attach(sb::FUnknown* object, bool initialize) {
    void* obj = nullptr;
    check(object->queryInterface(sv::IComponent::iid.data, &obj), "queryInterface(IComponent)");
    component = static_cast<sv::IComponent*>(obj);
    processor = query<sv::IAudioProcessor>();
    controller = query<sv::IEditController>();
    // The processor and controller must be answered by the component object itself, so a plug-in
    // with a separate controller class is refused.
    if (!processor || !controller) fail("the object must answer IAudioProcessor and IEditController");
    if (initialize) {
        // initialized is set only after initialize succeeds, so close calls terminate only for a
        // component that was initialised.
        check(component->initialize(&context), "IComponent::initialize");
        initialized = true;
        check(controller->setComponentHandler(&handler), "IEditController::setComponentHandler");
    }
}

Instance::~Instance() {
    try {
        // close throws on reference-count failures, and an exception must not leave a destructor,
        // so the message is printed and the process aborts.
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
}

sb::uint32 Instance::close() {
    // A second close does nothing and returns 0.
    if (closed) return 0;
    closed = true;
    if (initialized) {
        // The handler is detached and terminate is called before any release, while the component
        // is still fully referenced.
        check(controller->setComponentHandler(nullptr), "IEditController::setComponentHandler(null)");
        check(component->terminate(), "IComponent::terminate");
    }
    processor->release();
    controller->release();
    const sb::uint32 left = component->release();
    // This release must be the last one: a count left above zero means the plug-in kept a
    // reference to itself.
    if (left != 0) fail("the last release left a reference count of " + std::to_string(left));
    // The context and handler start with the host's own reference; any count above one means the
    // plug-in still holds them after terminate.
    if (context.refs() != 1) fail("the host context is still referenced after terminate");
    if (handler.refs() != 1) fail("the component handler is still referenced after terminate");
    // left is 0 whenever this line is reached, since any other count has already thrown.
    return left;
}

// An addRef and release pair reads the current count without changing it.
sb::uint32 Instance::ref_count() {
    component->addRef();
    return component->release();
}

// Returns the processor's answer unchecked, so tests can see a refused setup such as an
// unsupported sample size.
sb::tresult Instance::setup_processing(double sample_rate, sb::int32 max_block, sb::int32 sample_size) {
    sv::ProcessSetup setup{};
    setup.processMode = sv::kRealtime;
    setup.symbolicSampleSize = sample_size;
    setup.maxSamplesPerBlock = max_block;
    setup.sampleRate = sample_rate;
    return processor->setupProcessing(setup);
}

// The order is sample-size query, then setupProcessing, then setActive(true); any refusal throws.
void Instance::setup(double sample_rate, sb::int32 max_block, sb::int32 sample_size) {
    check(processor->canProcessSampleSize(sample_size), "IAudioProcessor::canProcessSampleSize");
    check(setup_processing(sample_rate, max_block, sample_size), "IAudioProcessor::setupProcessing");
    check(component->setActive(true), "IComponent::setActive(true)");
}

// Only queues the change; the processor receives it with the next process call, after which the
// queue is cleared.
void Instance::set_param(sv::ParamID id, double normalized, sb::int32 offset) { changes.add(id, normalized, offset); }

// Goes to the controller directly and returns its answer; nothing reaches the processor.
sb::tresult Instance::edit_param(sv::ParamID id, double normalized) {
    return controller->setParamNormalized(id, normalized);
}

double Instance::get_param(sv::ParamID id) { return controller->getParamNormalized(id); }

// Lists parameters by index, and each info carries its own id, which need not equal its index.
std::vector<sv::ParameterInfo> Instance::parameters() {
    std::vector<sv::ParameterInfo> list;
    const sb::int32 count = controller->getParameterCount();
    for (sb::int32 i = 0; i < count; ++i) {
        sv::ParameterInfo info{};
        check(controller->getParameterInfo(i, info), "IEditController::getParameterInfo");
        list.push_back(info);
    }
    return list;
}

sv::ParameterInfo Instance::param_info(sv::ParamID id) {
    for (const sv::ParameterInfo& info : parameters())
        if (info.id == id) return info;
    fail("no parameter with id " + std::to_string(id));
}

// Returns the first parameter whose title, converted to UTF-8, matches exactly.
sv::ParamID Instance::param_id(const std::string& title) {
    for (const sv::ParameterInfo& info : parameters())
        if (to_utf8(info.title) == title) return info.id;
    fail("no parameter titled " + title);
}

std::string Instance::value_text(sv::ParamID id, double normalized) {
    sv::String128 text{};
    check(controller->getParamStringByValue(id, normalized, text), "IEditController::getParamStringByValue");
    return to_utf8(text);
}

std::optional<double> Instance::text_value(sv::ParamID id, const std::string& text) {
    std::u16string wide = to_utf16(text);
    // Appends one zero unit as the terminator the controller expects.
    wide.resize(std::max<std::size_t>(wide.size(), 0) + 1, 0);
    // The starting -1.0 is only ever returned if the controller answers kResultOk without writing
    // value.
    sv::ParamValue value = -1.0;
    if (controller->getParamValueByString(id, wide.data(), value) != sb::kResultOk) return std::nullopt;
    return value;
}

namespace {

template <typename S>
BlockResult run_buses(Instance& fx, const S* in_l, const S* in_r, S* const* outs, int output_buses, sb::int32 frames) {
    // The input pointers are cast to non-const only because AudioBusBuffers holds mutable channel
    // pointers.
    S* in_channels[2] = {const_cast<S*>(in_l), const_cast<S*>(in_r)};
    sv::AudioBusBuffers input;
    input.numChannels = 2;
    // The test's input silence mask is sent as given; for example, 2 marks only the right channel.
    input.silenceFlags = fx.input_silence;
    std::vector<sv::AudioBusBuffers> outputs(static_cast<std::size_t>(output_buses));
    // outs must hold two pointers per bus: bus b uses outs[2b] and outs[2b + 1]. Null entries are
    // passed on as they are.
    std::vector<S*> out_channels(outs, outs + 2 * output_buses);
    for (int b = 0; b < output_buses; ++b) {
        outputs[static_cast<std::size_t>(b)].numChannels = 2;
        // Output flags start cleared, so output_silence reports only what the plug-in set.
        outputs[static_cast<std::size_t>(b)].silenceFlags = 0;
    }
    if constexpr (std::is_same_v<S, float>) {
        input.channelBuffers32 = in_channels;
        for (int b = 0; b < output_buses; ++b)
            outputs[static_cast<std::size_t>(b)].channelBuffers32 = out_channels.data() + 2 * b;
    } else {
        input.channelBuffers64 = in_channels;
        for (int b = 0; b < output_buses; ++b)
            outputs[static_cast<std::size_t>(b)].channelBuffers64 = out_channels.data() + 2 * b;
    }
    // Parameter changes, events and the process context are left for process_raw to fill in.
    sv::ProcessData data;
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = std::is_same_v<S, float> ? sv::kSample32 : sv::kSample64;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = output_buses;
    data.inputs = &input;
    data.outputs = outputs.data();
    BlockResult result;
    result.result = fx.process_raw(data);
    for (const auto& o : outputs) result.output_silence.push_back(o.silenceFlags);
    return result;
}

}  // namespace

sb::tresult Instance::process_raw(sv::ProcessData& data) {
    // Only lists the host lent itself are cleared afterwards; lists the caller supplied keep their
    // contents.
    const bool own_changes = !data.inputParameterChanges;
    const bool own_events = !data.inputEvents;
    if (own_changes) data.inputParameterChanges = &changes;
    if (own_events) data.inputEvents = &events;
    // A stored process context is attached only when the caller gave none.
    if (!data.processContext && process_context) data.processContext = &*process_context;
    const sb::tresult result = processor->process(data);
    if (own_changes) changes.clear();
    if (own_events) events.clear();
    // This reference check runs whether the lists were lent here or supplied by the caller.
    if (changes.refs() != 1 || events.refs() != 1) fail("process kept a reference to the changes or events");
    return result;
}

BlockResult Instance::process_buses(const float* in_l, const float* in_r, float* const* outs, int output_buses,
                                    sb::int32 frames) {
    // last_block keeps the latest result so tests can read the silence flags after calling
    // process.
    last_block = run_buses(*this, in_l, in_r, outs, output_buses, frames);
    return last_block;
}

BlockResult Instance::process_buses(const double* in_l, const double* in_r, double* const* outs, int output_buses,
                                    sb::int32 frames) {
    last_block = run_buses(*this, in_l, in_r, outs, output_buses, frames);
    return last_block;
}

// One stereo output bus; returns only the process result.
sb::tresult Instance::process(const float* in_l, const float* in_r, float* out_l, float* out_r, sb::int32 frames) {
    float* outs[2] = {out_l, out_r};
    return process_buses(in_l, in_r, outs, 1, frames).result;
}

sb::tresult Instance::process(const double* in_l, const double* in_r, double* out_l, double* out_r,
                              sb::int32 frames) {
    double* outs[2] = {out_l, out_r};
    return process_buses(in_l, in_r, outs, 1, frames).result;
}

namespace {

// Splits the input into blocks of at most block frames. For example, 1000 frames with a block of
// 512 are sent as 512 and then 488. Each block gets pointers offset by at into every output bus. A
// block that does not answer kResultOk throws.
template <typename S>
std::vector<StereoOf<S>> render_all(Instance& fx, const StereoOf<S>& input, sb::int32 block) {
    if (block <= 0) fail("render: block size must be positive");
    if (input.l.size() != input.r.size()) fail("render: channels of different lengths");
    // Output buses are counted from the component, so every bus it reports gets full-length
    // buffers.
    const int buses = fx.component->getBusCount(sv::kAudio, sv::kOutput);
    std::vector<StereoOf<S>> outputs(static_cast<std::size_t>(buses), StereoOf<S>(input.size()));
    std::vector<S*> ptrs(static_cast<std::size_t>(2 * buses));
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
        const auto frames = static_cast<sb::int32>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at));
        for (int b = 0; b < buses; ++b) {
            ptrs[static_cast<std::size_t>(2 * b)] = outputs[static_cast<std::size_t>(b)].l.data() + at;
            ptrs[static_cast<std::size_t>(2 * b + 1)] = outputs[static_cast<std::size_t>(b)].r.data() + at;
        }
        const BlockResult r = fx.process_buses(input.l.data() + at, input.r.data() + at, ptrs.data(), buses, frames);
        check(r.result, "IAudioProcessor::process");
    }
    return outputs;
}

}  // namespace

std::vector<Stereo> Instance::render_outputs(const Stereo& input, sb::int32 block) {
    return render_all(*this, input, block);
}

std::vector<Stereo64> Instance::render_outputs(const Stereo64& input, sb::int32 block) {
    return render_all(*this, input, block);
}

// A ProcessData without buffers or frames; its purpose is to deliver queued parameter changes and
// events.
sb::tresult Instance::flush() {
    sv::ProcessData data;
    data.symbolicSampleSize = sv::kSample32;
    return process_raw(data);
}

// The stream lives on this stack frame, so a reference the plug-in kept past getState would
// dangle; the count is checked before the data is returned.
std::vector<std::uint8_t> Instance::save_state() {
    MemoryStream stream;
    check(component->getState(&stream), "IComponent::getState");
    if (stream.refs() != 1) fail("getState kept a reference to the stream");
    return stream.data;
}

sb::tresult Instance::load_state(const std::vector<std::uint8_t>& chunk) {
    MemoryStream stream(chunk);
    const sb::tresult result = component->setState(&stream);
    if (stream.refs() != 1) fail("setState kept a reference to the stream");
    return result;
}

// The interface reference is released after one read; a plug-in that does not answer the interface
// gives nullopt.
std::optional<double> Instance::gain_reduction() {
    auto* meter = query<Presonus::IGainReductionInfo>();
    if (!meter) return std::nullopt;
    const double value = meter->getGainReductionValueInDb();
    meter->release();
    return value;
}

}  // namespace vst3host
