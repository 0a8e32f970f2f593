// One audio port's buffers for one process call. Facts from the published CLAP 1.2.3 header
// clap/audio-buffer.h.
#pragma once

#include "private/macros.h"
#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_audio_buffer {
    // Either data32 or data64 is set, with channel_count channel pointers.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;        // latency from or to the audio interface
    uint64_t constant_mask;  // bit i set: channel i holds one value over the whole block
} clap_audio_buffer_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_audio_buffer_t) == 32, "clap_audio_buffer_t layout");
static_assert(offsetof(clap_audio_buffer_t, data32) == 0, "clap_audio_buffer_t layout");
static_assert(offsetof(clap_audio_buffer_t, data64) == 8, "clap_audio_buffer_t layout");
static_assert(offsetof(clap_audio_buffer_t, channel_count) == 16, "clap_audio_buffer_t layout");
static_assert(offsetof(clap_audio_buffer_t, latency) == 20, "clap_audio_buffer_t layout");
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == 24, "clap_audio_buffer_t layout");
#endif
