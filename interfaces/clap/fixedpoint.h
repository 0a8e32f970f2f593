// Fixed-point song positions: 31 fraction bits. Facts from the published CLAP 1.2.3 header
// clap/fixedpoint.h.
#pragma once

#include "private/macros.h"
#include "private/std.h"

// Positions in beats and in seconds are signed 64-bit numbers scaled by 2^31.
static const CLAP_CONSTEXPR int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const CLAP_CONSTEXPR int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
