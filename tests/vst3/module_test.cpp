// The VST3 module of the test deliverable through its real entry points: exports, factory,
// class information, interface answers and reference counts, and the interface ids' bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <dlfcn.h>

#include "base/source/fobject.h"
#include "local.h"
#include "vst3_host.h"

using namespace vst3host;

namespace {

// Reads a fixed-size char field up to its first zero or n bytes, whichever comes first, so a field
// filled to the end cannot be read past.
std::string text_of(const char* field, std::size_t n) { return std::string(field, ::strnlen(field, n)); }

}  // namespace

// The three module entry points and clap_entry must be visible to dlsym, while the factory's
// global symbol must not be exported.
TEST(Vst3Module, ExportsOnlyTheEntryPoints) {
    Module& m = test_module();
    EXPECT_NE(m.symbol("GetPluginFactory"), nullptr);
    EXPECT_NE(m.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(m.symbol("ModuleExit"), nullptr);
    EXPECT_NE(m.symbol("clap_entry"), nullptr);
    EXPECT_EQ(m.symbol("_ZN9Steinberg14gPluginFactoryE"), nullptr);  // Steinberg::gPluginFactory stays hidden
}

// A second GetPluginFactory returns the same pointer and adds a reference. The addRef/release pair
// shows the count moves by one, and the final release gives back the reference this get() added.
TEST(Vst3Module, SecondGetPluginFactoryAddsAReferenceToTheSameFactory) {
    Module& m = test_module();
    auto get = reinterpret_cast<GetFactoryProc>(m.symbol("GetPluginFactory"));
    sb::IPluginFactory* again = get();
    ASSERT_EQ(again, m.factory());
    const sb::uint32 count = again->addRef();
    EXPECT_EQ(again->release(), count - 1);
    EXPECT_GE(count, 3u);  // the module's reference, this one and the probe
    again->release();
}

// The factory reports one class and the Unicode flag alone. Cardinality 0x7FFFFFFF allows any
// number of instances, and the class vendor field is empty.
TEST(Vst3Module, FactoryAndClassInformation) {
    Module& m = test_module();
    const sb::PFactoryInfo f = m.factory_info();
    EXPECT_EQ(text_of(f.vendor, sizeof(f.vendor)), "Quarnholt Engineering");
    EXPECT_EQ(f.flags, sb::PFactoryInfo::kUnicode);
    EXPECT_EQ(m.factory()->countClasses(), 1);

    const sb::PClassInfo2 c = m.class_info2(0);
    const std::array<std::uint8_t, 16> cid = {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 't', 'e', 's', 't', 'f', 'i', 'x'};
    EXPECT_EQ(std::memcmp(c.cid, cid.data(), 16), 0);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(text_of(c.category, sizeof(c.category)), "Audio Module Class");
    EXPECT_EQ(text_of(c.name, sizeof(c.name)), "qhTestFx");
    EXPECT_EQ(c.classFlags, 0u);
    EXPECT_EQ(text_of(c.subCategories, sizeof(c.subCategories)), "Fx");
    EXPECT_EQ(text_of(c.vendor, sizeof(c.vendor)), "");
    EXPECT_EQ(text_of(c.version, sizeof(c.version)), "0.11.0");
    EXPECT_EQ(text_of(c.sdkVersion, sizeof(c.sdkVersion)), "VST 3.8.0");

    // The first-version record is the head of the second.
    const sb::PClassInfo c1 = m.class_info(0);
    EXPECT_EQ(std::memcmp(c1.cid, cid.data(), 16), 0);
    EXPECT_EQ(c1.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(text_of(c1.category, sizeof(c1.category)), "Audio Module Class");
    EXPECT_EQ(text_of(c1.name, sizeof(c1.name)), "qhTestFx");

    // In the Unicode record, name, version and SDK version are UTF-16, while category and
    // subcategories stay single-byte text.
    const sb::PClassInfoW w = m.class_info_unicode(0);
    EXPECT_EQ(std::memcmp(w.cid, cid.data(), 16), 0);
    EXPECT_EQ(w.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(text_of(w.category, sizeof(w.category)), "Audio Module Class");
    EXPECT_EQ(w.classFlags, 0u);
    EXPECT_EQ(w.vendor[0], 0);
    EXPECT_EQ(to_utf8(w.name), "qhTestFx");
    EXPECT_EQ(to_utf8(w.version), "0.11.0");
    EXPECT_EQ(to_utf8(w.sdkVersion), "VST 3.8.0");
    EXPECT_EQ(text_of(w.subCategories, sizeof(w.subCategories)), "Fx");

    // With one class, index 1 is out of range and must not succeed.
    sb::PClassInfo out_of_range{};
    EXPECT_NE(m.factory()->getClassInfo(1, &out_of_range), sb::kResultOk);
}

// The out pointer is preset to a non-null value, so the test proves the factory writes null on
// refusal. The connection point is refused even for the right class; tests reach it only by
// casting the object.
TEST(Vst3Module, CreateInstanceRefusesOtherClassesAndUnknownInterfaces) {
    Module& m = test_module();
    const sb::PClassInfo info = m.class_info(0);
    void* obj = reinterpret_cast<void*>(1);
    const sb::FUID other(1, 2, 3, 4);
    EXPECT_EQ(m.factory()->createInstance(other.data, sv::IComponent::iid.data, &obj), sb::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(m.factory()->createInstance(info.cid, sv::IConnectionPoint::iid.data, &obj), sb::kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

// Interfaces the object answers, each a face of the same object.
TEST(Vst3Object, QueryInterfaceAnswersAndCounts) {
    // The count is read before each query, so each answered interface must add exactly one
    // reference and each refused one must add none.
    Instance fx(test_module());
    const sb::uint32 base = fx.ref_count();
    struct Case {
        const sb::FUID* iid;
        bool answered;
    };
    const Case cases[] = {
        {&sb::FUnknown::iid, true},
        {&sb::IPluginBase::iid, true},
        {&sv::IComponent::iid, true},
        {&sv::IAudioProcessor::iid, true},
        {&sv::IEditController::iid, true},
        {&sv::IEditController2::iid, true},
        {&sv::IMidiMapping::iid, true},
        {&sv::IProcessContextRequirements::iid, true},
        {&sv::IConnectionPoint::iid, false},
        {&Presonus::IGainReductionInfo::iid, false},
        {&sb::IPluginFactory::iid, false},
        {&sb::IBStream::iid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(iid_name(c.iid->data));
        void* obj = reinterpret_cast<void*>(1);
        const sb::tresult r = fx.component->queryInterface(c.iid->data, &obj);
        if (!c.answered) {
            EXPECT_EQ(r, sb::kNoInterface);
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(fx.ref_count(), base);
            continue;
        }
        ASSERT_EQ(r, sb::kResultOk);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(fx.ref_count(), base + 1);
        // Every face leads back to the same component.
        auto* unknown = static_cast<sb::FUnknown*>(obj);
        void* back = nullptr;
        ASSERT_EQ(unknown->queryInterface(sv::IComponent::iid.data, &back), sb::kResultOk);
        EXPECT_EQ(back, fx.component);
        static_cast<sb::FUnknown*>(back)->release();
        EXPECT_EQ(unknown->release(), base);
        EXPECT_EQ(fx.ref_count(), base);
    }
    // A null out pointer is refused instead of written through.
    EXPECT_EQ(fx.component->queryInterface(sv::IComponent::iid.data, nullptr), sb::kInvalidArgument);
}

// The three host references are the only ones, so closing them drops the count to 0 and destroys
// the object.
TEST(Vst3Object, LastReleaseDestroysTheObject) {
    Instance fx(test_module());
    EXPECT_EQ(fx.ref_count(), 3u);  // component, processor and controller faces held by the host
    EXPECT_EQ(fx.close(), 0u);
}

// The refused second context is not kept, so its count stays at the test's own 1.
TEST(Vst3Object, SecondInitializeIsRefused) {
    Instance fx(test_module());  // initialized with a context
    HostContext other;
    EXPECT_EQ(fx.controller->initialize(&other), sb::kResultFalse);
    EXPECT_EQ(other.refs(), 1u);
}

// A null context does not mark the object as initialized. The controller face can still take a
// context and keeps one reference to it. Because the faces share one object, the component face is
// then refused, and terminate drops the kept reference.
TEST(Vst3Object, InitializeWithoutContextDoesNotBlockALaterOne) {
    Instance fx(test_module(), false);
    EXPECT_EQ(fx.component->initialize(nullptr), sb::kResultOk);
    HostContext context;
    EXPECT_EQ(fx.controller->initialize(&context), sb::kResultOk);
    EXPECT_EQ(context.refs(), 2u);
    EXPECT_EQ(fx.component->initialize(&context), sb::kResultFalse);
    EXPECT_EQ(fx.component->terminate(), sb::kResultOk);
    EXPECT_EQ(context.refs(), 1u);
}

// The handler is held once per handler interface plus the test's own reference, 3 in all. Setting
// the same handler again does not add references. A handler without the second interface is held
// once, and null releases it.
TEST(Vst3Object, ComponentHandlerReferences) {
    Instance fx(test_module());
    ComponentHandler other;
    EXPECT_EQ(fx.handler.refs(), 3u);  // IComponentHandler and IComponentHandler2 held
    EXPECT_EQ(fx.controller->setComponentHandler(&fx.handler), sb::kResultOk);
    EXPECT_EQ(fx.handler.refs(), 3u);
    other.offer_handler2 = false;
    EXPECT_EQ(fx.controller->setComponentHandler(&other), sb::kResultOk);
    EXPECT_EQ(fx.handler.refs(), 1u);
    EXPECT_EQ(other.refs(), 2u);
    EXPECT_EQ(fx.controller->setComponentHandler(nullptr), sb::kResultOk);
    EXPECT_EQ(other.refs(), 1u);
}

// The 16 bytes of each interface id, as Linux hosts compare them.
TEST(Vst3InterfaceIds, BytesAreTheWordsMostSignificantFirst) {
    struct Case {
        const sb::FUID* iid;
        std::array<std::uint8_t, 16> bytes;
    };
    const Case cases[] = {
        {&sb::FUnknown::iid, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {&sb::IPluginBase::iid,
         {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25}},
        {&sb::IPluginFactory::iid,
         {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}},
        {&sb::IPluginFactory2::iid,
         {0x00, 0x07, 0xB6, 0x50, 0xF2, 0x4B, 0x4C, 0x0B, 0xA4, 0x64, 0xED, 0xB9, 0xF0, 0x0B, 0x2A, 0xBB}},
        {&sb::IPluginFactory3::iid,
         {0x45, 0x55, 0xA2, 0xAB, 0xC1, 0x23, 0x4E, 0x57, 0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31}},
        {&sb::IBStream::iid,
         {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}},
        {&sb::IDependent::iid,
         {0xF5, 0x2B, 0x7A, 0xAE, 0xDE, 0x72, 0x41, 0x6D, 0x8A, 0xF1, 0x8A, 0xCE, 0x9D, 0xD7, 0xBD, 0x5E}},
        {&sv::IComponent::iid,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {&sv::IAudioProcessor::iid,
         {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}},
        {&sv::IProcessContextRequirements::iid,
         {0x2A, 0x65, 0x43, 0x03, 0xEF, 0x76, 0x4E, 0x3D, 0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0}},
        {&sv::IEditController::iid,
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
        {&sv::IEditController2::iid,
         {0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67, 0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38}},
        {&sv::IMidiMapping::iid,
         {0xDF, 0x0F, 0xF9, 0xF7, 0x49, 0xB7, 0x46, 0x69, 0xB6, 0x3A, 0xB7, 0x32, 0x7A, 0xDB, 0xF5, 0xE5}},
        {&sv::IComponentHandler::iid,
         {0x93, 0xA0, 0xBE, 0xA3, 0x0B, 0xD0, 0x45, 0xDB, 0x8E, 0x89, 0x0B, 0x0C, 0xC1, 0xE4, 0x6A, 0xC6}},
        {&sv::IComponentHandler2::iid,
         {0xF0, 0x40, 0xB4, 0xB3, 0xA3, 0x60, 0x45, 0xEC, 0xAB, 0xCD, 0xC0, 0x45, 0xB4, 0xD5, 0xA2, 0xCC}},
        {&sv::IConnectionPoint::iid,
         {0x70, 0xA4, 0x15, 0x6F, 0x6E, 0x6E, 0x40, 0x26, 0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1}},
        {&sv::IMessage::iid,
         {0x93, 0x6F, 0x03, 0x3B, 0xC6, 0xC0, 0x47, 0xDB, 0xBB, 0x08, 0x82, 0xF8, 0x13, 0xC1, 0xE6, 0x13}},
        {&sv::IAttributeList::iid,
         {0x1E, 0x5F, 0x0A, 0xEB, 0xCC, 0x7F, 0x45, 0x33, 0xA2, 0x54, 0x40, 0x11, 0x38, 0xAD, 0x5E, 0xE4}},
        {&sv::IParameterChanges::iid,
         {0xA4, 0x77, 0x96, 0x63, 0x0B, 0xB6, 0x4A, 0x56, 0xB4, 0x43, 0x84, 0xA8, 0x46, 0x6F, 0xEB, 0x9D}},
        {&sv::IParamValueQueue::iid,
         {0x01, 0x26, 0x3A, 0x18, 0xED, 0x07, 0x4F, 0x6F, 0x98, 0xC9, 0xD3, 0x56, 0x46, 0x86, 0xF9, 0xBA}},
        {&sv::IEventList::iid,
         {0x3A, 0x2C, 0x42, 0x14, 0x34, 0x63, 0x49, 0xFE, 0xB2, 0xC4, 0xF3, 0x97, 0xB9, 0x69, 0x5A, 0x44}},
        {&Presonus::IGainReductionInfo::iid,
         {0x8E, 0x3C, 0x29, 0x2C, 0x95, 0x92, 0x4F, 0x9D, 0xB2, 0x59, 0x0B, 0x1E, 0x10, 0x0E, 0x41, 0x98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(iid_name(c.iid->data));
        EXPECT_EQ(std::memcmp(c.iid->data, c.bytes.data(), 16), 0);
    }
}
