// Audio ports extension. Facts from the published CLAP 1.2.3 header clap/ext/audio-ports.h.
#pragma once

#include "../plugin.h"
#include "../string-sizes.h"

static const CLAP_CONSTEXPR char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static const CLAP_CONSTEXPR char CLAP_PORT_MONO[] = "mono";
static const CLAP_CONSTEXPR char CLAP_PORT_STEREO[] = "stereo";

#ifdef __cplusplus
extern "C" {
#endif

// Bits of clap_audio_port_info.flags, combined with OR: a main port that supports 64-bit samples
// has flags 1 | 2 = 3.
enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;  // stable within the plug-in and direction
    // The layout checks put name at 4 and flags at 260, so CLAP_NAME_SIZE is 256 bytes here.
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;  // CLAP_PORT_MONO, CLAP_PORT_STEREO, ... or null
    clap_id in_place_pair;  // port of the other direction that may share buffers, or CLAP_INVALID_ID
} clap_audio_port_info_t;

// The host calls count for one direction, then get for each index below that count, with the same
// is_input.
typedef struct clap_plugin_audio_ports {
    // [main-thread]
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    // [main-thread]
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// Bits passed to rescan naming which port details changed; is_rescan_flag_supported tells which of
// them the host accepts.
enum {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1 << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1 << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1 << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1 << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1 << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1 << 5,
};

typedef struct clap_host_audio_ports {
    // [main-thread]
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);
    // [main-thread]
    void(CLAP_ABI* rescan)(const clap_host_t* host, uint32_t flags);
} clap_host_audio_ports_t;

#ifdef __cplusplus
}

// channel_count ends at 268, so four padding bytes put port_type at 272; in_place_pair at 280 plus
// four more padding bytes gives 288.
static_assert(sizeof(clap_audio_port_info_t) == 288, "clap_audio_port_info_t layout");
static_assert(offsetof(clap_audio_port_info_t, id) == 0 && offsetof(clap_audio_port_info_t, name) == 4 &&
                  offsetof(clap_audio_port_info_t, flags) == 260 &&
                  offsetof(clap_audio_port_info_t, channel_count) == 264 &&
                  offsetof(clap_audio_port_info_t, port_type) == 272 &&
                  offsetof(clap_audio_port_info_t, in_place_pair) == 280,
              "clap_audio_port_info_t layout");
// Two 8-byte function pointers each.
static_assert(sizeof(clap_plugin_audio_ports_t) == 16, "clap_plugin_audio_ports_t layout");
static_assert(sizeof(clap_host_audio_ports_t) == 16, "clap_host_audio_ports_t layout");
#endif
