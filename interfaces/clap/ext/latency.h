// Latency extension. Facts from the published CLAP 1.2.3 header clap/ext/latency.h.
#pragma once

#include "../plugin.h"

static const CLAP_CONSTEXPR char CLAP_EXT_LATENCY[] = "clap.latency";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_latency {
    // The plug-in's latency in samples. [main-thread & (being-activated | active)]
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    // Tells the host that the latency changed; called while the plug-in is being activated.
    // [main-thread & being-activated]
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_plugin_latency_t) == 8 && offsetof(clap_plugin_latency_t, get) == 0,
              "clap_plugin_latency_t layout");
static_assert(sizeof(clap_host_latency_t) == 8 && offsetof(clap_host_latency_t, changed) == 0,
              "clap_host_latency_t layout");
#endif
