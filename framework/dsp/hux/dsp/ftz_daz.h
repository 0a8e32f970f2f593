#pragma once

// Sets flush-to-zero (MXCSR bit 15) and denormals-are-zero (bit 6) on the calling thread
// for the guard's lifetime, then writes the saved MXCSR word back unchanged.

#include <cstdint>

#include <immintrin.h>

namespace hux {

class FtzDazGuard {
public:
    static constexpr std::uint32_t flush_bits = 0x8040u;

    FtzDazGuard() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | flush_bits); }
    ~FtzDazGuard() { _mm_setcsr(saved); }

    FtzDazGuard(const FtzDazGuard&) = delete;
    FtzDazGuard& operator=(const FtzDazGuard&) = delete;

    // The thread's MXCSR word before the guard.
    const std::uint32_t saved;
};

}  // namespace hux
