// CLAP version triple. Facts from the published CLAP 1.2.3 header clap/version.h.
#pragma once

#include "private/macros.h"
#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#ifdef __cplusplus
}
#endif

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 3

#define CLAP_VERSION_INIT {(uint32_t)CLAP_VERSION_MAJOR, (uint32_t)CLAP_VERSION_MINOR, (uint32_t)CLAP_VERSION_REVISION}

#ifdef __cplusplus
static_assert(sizeof(clap_version_t) == 12, "clap_version_t layout");
static_assert(offsetof(clap_version_t, major) == 0 && offsetof(clap_version_t, minor) == 4 &&
                  offsetof(clap_version_t, revision) == 8,
              "clap_version_t layout");

// A plug-in or host of version `v` can talk to this ABI when its major version is 1.
constexpr bool clap_version_is_compatible(const clap_version_t v) { return v.major >= 1; }
#endif
