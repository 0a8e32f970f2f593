// The plug-in factory. Facts from the published CLAP 1.2.3 header clap/factory/plugin-factory.h.
#pragma once

#include "../plugin.h"

static const CLAP_CONSTEXPR char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_factory {
    // Number of plug-ins in the library. [thread-safe]
    uint32_t(CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    // Descriptor of the plug-in at `index`. [thread-safe]
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                                      uint32_t index);
    // A new plug-in object of the given id, or null. [thread-safe]
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                                  const char* plugin_id);
} clap_plugin_factory_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_plugin_factory_t) == 24, "clap_plugin_factory_t layout");
static_assert(offsetof(clap_plugin_factory_t, get_plugin_count) == 0 &&
                  offsetof(clap_plugin_factory_t, get_plugin_descriptor) == 8 &&
                  offsetof(clap_plugin_factory_t, create_plugin) == 16,
              "clap_plugin_factory_t layout");
#endif
