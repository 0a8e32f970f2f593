// State extension. Facts from the published CLAP 1.2.3 header clap/ext/state.h.
#pragma once

#include "../plugin.h"
#include "../stream.h"

static const CLAP_CONSTEXPR char CLAP_EXT_STATE[] = "clap.state";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_state {
    // Writes the plug-in's state; true on success. [main-thread]
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    // Reads a state back; true on success. [main-thread]
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    // Tells the host that the plug-in's state changed and should be saved again. [main-thread]
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_plugin_state_t) == 16 && offsetof(clap_plugin_state_t, save) == 0 &&
                  offsetof(clap_plugin_state_t, load) == 8,
              "clap_plugin_state_t layout");
static_assert(sizeof(clap_host_state_t) == 8 && offsetof(clap_host_state_t, mark_dirty) == 0,
              "clap_host_state_t layout");
#endif
