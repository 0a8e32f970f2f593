#pragma once

// Two-lane 64-bit multiplicative congruential generator: per lane state *= 48267 (mod 2^64),
// and the low 52 bits of the new state become the mantissa of a double in [2, 4); the
// output is that value minus 3, in [-1, 1). Both lanes advance on every call.

#include <array>
#include <bit>
#include <cstdint>

#include "hux/dsp/stereo.h"

namespace hux {

struct NoiseSource {
    static constexpr std::uint64_t seed_left = 0xa3c4dea366f5c3a1ULL;
    static constexpr std::uint64_t seed_right = 0x237a9e9bdc00f421ULL;

    // Generator state per lane (left, right).
    std::array<std::uint64_t, 2> state{seed_left, seed_right};

    NoiseSource() = default;
    NoiseSource(std::uint64_t left, std::uint64_t right) noexcept : state{left, right} {}

    StereoPair<double> next() noexcept {
        StereoPair<double> out;
        for (int c = 0; c < 2; ++c) {
            state[c] *= 48267u;
            const std::uint64_t bits = (state[c] & 0x000fffffffffffffULL) | 0x4000000000000000ULL;
            out[c] = std::bit_cast<double>(bits) - 3.0;
        }
        return out;
    }
};

}  // namespace hux
