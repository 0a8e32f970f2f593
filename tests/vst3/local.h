// The test deliverable's module, and a binding object made in this process, driven through
// the test host, with direct access to the effect inside it (what its hooks saw).
#pragma once

#include <utility>

#include "hux/vst3/plugin.h"
#include "vst3_host.h"

// The test deliverable's bundle, loaded once per test program.
inline vst3host::Module& test_module() {
    static vst3host::Module module(vst3host::vst3_path("qhTestFx"));
    return module;
}

template <typename T>
struct Local {
    using Object = hux::vst3::Plugin<T>;

    explicit Local(bool initialize = true) : Local(make(), initialize) {}

    Object* plugin;
    vst3host::Instance fx;
    T& effect() { return plugin->effect; }

private:
    static std::pair<Object*, Steinberg::FUnknown*> make() {
        Steinberg::FUnknown* unknown = Object::create_instance(nullptr);
        auto* object = static_cast<Object*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
        return {object, unknown};
    }
    Local(std::pair<Object*, Steinberg::FUnknown*> made, bool initialize)
        : plugin(made.first), fx(made.second, initialize) {}
};
