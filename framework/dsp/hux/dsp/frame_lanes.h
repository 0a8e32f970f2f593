#pragma once

// One stereo frame of a bus as the two lanes of an SSE2 register (left in the low lane, right
// in the high lane), widened to double, and back, rounded to the bus's sample type. Widening
// is exact and narrowing rounds as a per-channel conversion does, so lane arithmetic on the
// register gives the per-channel results. Likewise a stereo pair of doubles, exactly.

#include <cstdint>

#include <immintrin.h>

#include "hux/dsp/stereo.h"

namespace hux {

inline __m128d to_lanes(const StereoPair<double>& p) noexcept { return _mm_set_pd(p.right, p.left); }
inline StereoPair<double> to_pair(__m128d v) noexcept {
    StereoPair<double> p;
    _mm_storel_pd(&p.left, v);
    _mm_storeh_pd(&p.right, v);
    return p;
}

inline __m128d load_frame(const float* l, const float* r, std::uint32_t i) noexcept {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(l + i), _mm_load_ss(r + i)));
}
inline __m128d load_frame(const double* l, const double* r, std::uint32_t i) noexcept {
    return _mm_loadh_pd(_mm_load_sd(l + i), r + i);
}

inline void store_frame(__m128d v, float* l, float* r, std::uint32_t i) noexcept {
    const __m128 f = _mm_cvtpd_ps(v);
    _mm_store_ss(l + i, f);
    _mm_store_ss(r + i, _mm_shuffle_ps(f, f, 1));
}
inline void store_frame(__m128d v, double* l, double* r, std::uint32_t i) noexcept {
    _mm_storel_pd(l + i, v);
    _mm_storeh_pd(r + i, v);
}

}  // namespace hux
