// Exports the VST3 module entry points of a deliverable: HUX_VST3_EXPORT(Effect) in one
// source file defines GetPluginFactory, ModuleEntry and ModuleExit.
#pragma once

#include <cstring>
#include <mutex>

#include "hux/vst3/plugin.h"
#include "public.sdk/source/main/pluginfactory.h"

namespace hux::vst3 {

inline constexpr const char* kVendor = "Quarnholt Engineering";
inline constexpr const char* kVendorUrl = "https://www.quarnholt.com";
inline constexpr const char* kVendorEmail = "support@quarnholt.com";
inline constexpr const char* kVersion = "0.11.0";

template <std::size_t N>
void copy_field(char (&dst)[N], const char* src) {
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

// The class information of the module's one class.
template <typename T>
Steinberg::PClassInfo2 class_info() {
    Steinberg::PClassInfo2 info{};
    std::memcpy(info.cid, T::identity.vst3_cid.data(), sizeof(info.cid));
    info.cardinality = Steinberg::PClassInfo::kManyInstances;
    copy_field(info.category, kVstAudioEffectClass);
    copy_field(info.name, T::identity.name);
    info.classFlags = 0;
    copy_field(info.subCategories, Steinberg::Vst::PlugType::kFx);
    copy_field(info.vendor, "");
    copy_field(info.version, kVersion);
    copy_field(info.sdkVersion, kVstVersionString);
    return info;
}

// The module's factory: made and registered on the first call (the caller gets its
// initial reference), one more reference on every later call.
template <typename T>
Steinberg::IPluginFactory* get_plugin_factory() noexcept {
    static std::mutex lock;
    try {
        std::lock_guard guard(lock);
        if (Steinberg::gPluginFactory) {
            Steinberg::gPluginFactory->addRef();
            return Steinberg::gPluginFactory;
        }
        Steinberg::PFactoryInfo info{};
        copy_field(info.vendor, kVendor);
        copy_field(info.url, kVendorUrl);
        copy_field(info.email, kVendorEmail);
        info.flags = Steinberg::PFactoryInfo::kUnicode;
        auto* factory = new Steinberg::CPluginFactory(info);
        const Steinberg::PClassInfo2 cls = class_info<T>();
        bool registered = false;
        try {
            registered = factory->registerClass(&cls, &Plugin<T>::create_instance, nullptr);
        } catch (...) {
        }
        if (!registered) {
            factory->release();  // not kept: a later call tries again
            return nullptr;
        }
        Steinberg::gPluginFactory = factory;
        return factory;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace hux::vst3

#define HUX_VST3_EXPORT(Effect)                                                                           \
    extern "C" __attribute__((visibility("default"))) Steinberg::IPluginFactory* GetPluginFactory() {     \
        return ::hux::vst3::get_plugin_factory<Effect>();                                                 \
    }                                                                                                     \
    extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }            \
    extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
