// Byte streams of the state extension. Facts from the published CLAP 1.2.3 header clap/stream.h.
#pragma once

#include "private/macros.h"
#include "private/std.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_istream {
    void* ctx;
    // Reads up to `size` bytes into `buffer`: the number read, 0 at the end of the stream,
    // -1 on error.
    int64_t(CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    // Writes up to `size` bytes from `buffer`: the number written, -1 on error.
    int64_t(CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

#ifdef __cplusplus
}

static_assert(sizeof(clap_istream_t) == 16, "clap_istream_t layout");
static_assert(offsetof(clap_istream_t, ctx) == 0 && offsetof(clap_istream_t, read) == 8, "clap_istream_t layout");
static_assert(sizeof(clap_ostream_t) == 16, "clap_ostream_t layout");
static_assert(offsetof(clap_ostream_t, ctx) == 0 && offsetof(clap_ostream_t, write) == 8, "clap_ostream_t layout");
#endif
