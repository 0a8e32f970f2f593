// The host as a plug-in sees it. Facts from the published CLAP 1.2.3 header clap/host.h.
#pragma once

#include "version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;  // reserved for the host
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // An extension interface of the host, or null. [thread-safe]
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    // Asks the host to deactivate and reactivate the plug-in. [thread-safe]
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    // Asks the host to activate and start processing. [thread-safe]
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    // Asks the host to call on_main_thread. [thread-safe]
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_host_t) == 88, "clap_host_t layout");
static_assert(offsetof(clap_host_t, clap_version) == 0 && offsetof(clap_host_t, host_data) == 16 &&
                  offsetof(clap_host_t, name) == 24 && offsetof(clap_host_t, vendor) == 32 &&
                  offsetof(clap_host_t, url) == 40 && offsetof(clap_host_t, version) == 48 &&
                  offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_restart) == 64 &&
                  offsetof(clap_host_t, request_process) == 72 && offsetof(clap_host_t, request_callback) == 80,
              "clap_host_t layout");
#endif
