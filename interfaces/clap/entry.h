// The exported entry structure of a CLAP library. Facts from the published CLAP 1.2.3 header
// clap/entry.h.
#pragma once

#include "version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    // Called once after the library is loaded; false aborts loading. [main-thread]
    bool(CLAP_ABI* init)(const char* plugin_path);
    // Called once before the library is unloaded. [main-thread]
    void(CLAP_ABI* deinit)(void);
    // A factory of the library by its id, or null. [thread-safe]
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// The symbol every CLAP library exports.
extern CLAP_EXPORT const clap_plugin_entry_t clap_entry;

#ifdef __cplusplus
}

static_assert(sizeof(clap_plugin_entry_t) == 40, "clap_plugin_entry_t layout");
static_assert(offsetof(clap_plugin_entry_t, clap_version) == 0 && offsetof(clap_plugin_entry_t, init) == 16 &&
                  offsetof(clap_plugin_entry_t, deinit) == 24 && offsetof(clap_plugin_entry_t, get_factory) == 32,
              "clap_plugin_entry_t layout");
#endif
