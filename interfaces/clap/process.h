// The process call's data. Facts from the published CLAP 1.2.3 header clap/process.h.
#pragma once

#include "audio-buffer.h"
#include "events.h"

#ifdef __cplusplus
extern "C" {
#endif

// Results of process: CLAP_PROCESS_ERROR is zero, and the others tell the host whether to keep
// calling.
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
// A fixed 32-bit type rather than the enum, so the returned value has a known size in the ABI.
typedef int32_t clap_process_status;

typedef struct clap_process {
    int64_t steady_time;  // sample counter, -1 when unavailable
    uint32_t frames_count;
    const clap_event_transport_t* transport;  // null for free-running hosts
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // Entry counts of the audio_inputs and audio_outputs arrays; together they fill the 8-byte
    // slot at 40.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

#ifdef __cplusplus
}

// frames_count ends at 12, so four padding bytes put transport at 16; eight 8-byte slots make 64.
static_assert(sizeof(clap_process_t) == 64, "clap_process_t layout");
static_assert(offsetof(clap_process_t, steady_time) == 0 && offsetof(clap_process_t, frames_count) == 8 &&
                  offsetof(clap_process_t, transport) == 16 && offsetof(clap_process_t, audio_inputs) == 24 &&
                  offsetof(clap_process_t, audio_outputs) == 32 && offsetof(clap_process_t, audio_inputs_count) == 40 &&
                  offsetof(clap_process_t, audio_outputs_count) == 44 && offsetof(clap_process_t, in_events) == 48 &&
                  offsetof(clap_process_t, out_events) == 56,
              "clap_process_t layout");
#endif
