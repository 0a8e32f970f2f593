// Calling-convention and export macros of the CLAP ABI for Linux x86-64.
// Facts from the published CLAP 1.2.3 header clap/private/macros.h.
#pragma once

// The C calling convention is the platform default on Linux x86-64.
#define CLAP_ABI

#define CLAP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define CLAP_CONSTEXPR constexpr
#else
#define CLAP_CONSTEXPR
#endif
