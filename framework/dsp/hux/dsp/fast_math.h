#pragma once

// Fast approximations.
//
// fast_inv_sqrt(r), r > 0, double: bit-trick estimate plus one Newton step; relative error
//   at most 0.18 %. fast_inv_sqrt(1) = 0.9983227945440889, fast_inv_sqrt(4) = 0.49916139727204445.
// fast_exp2(v): 2^floor(v) (1 + f (0.661 + 0.339 f)), f the fractional part; valid for
//   -127 < v < 128. For v > -64 exact at whole v and within 0.3 % elsewhere; between -127
//   and -64 the fraction is taken toward zero and the result is coarser (up to 36 % high).
//   fast_exp2(0.5) = 1.41525. Float and double variants, and two double lanes in one SSE
//   register (the double variant per lane).
// fast_log2(x), x > 0 normal, float: exponent from the bit pattern plus a rational fit of the
//   mantissa; within 0.001 of log2 at powers of two. fast_log2(0) = -127.

#include <bit>
#include <cstdint>

#include <immintrin.h>

namespace hux {

namespace detail {
// i - 64 with 32-bit wrap-around, so arguments far out of range (or NaN, which truncates to
// INT32_MIN) give a meaningless number instead of undefined behaviour.
constexpr std::int32_t wrap_sub64(std::int32_t i) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) - 64u);
}
}  // namespace detail

inline double fast_inv_sqrt(double r) noexcept {
    const std::uint64_t bits = 0x5fe6ec85e7de30daULL - (std::bit_cast<std::uint64_t>(r) >> 1);
    const double h = std::bit_cast<double>(bits);
    double t = 0.5 * r;
    t = t * h;
    t = t * h;
    return (1.5 - t) * h;
}

inline float fast_exp2(float v) noexcept {
    const std::int32_t i = _mm_cvtt_ss2si(_mm_set_ss(v + 64.0f));
    const float f = v - static_cast<float>(detail::wrap_sub64(i));
    const float p = std::bit_cast<float>((static_cast<std::uint32_t>(i) << 23) + 0x1f800000u);
    return ((f * 0.33899998664855957f + 0.6610000133514404f) * p) * f + p;
}

inline double fast_exp2(double v) noexcept {
    const std::int32_t i = _mm_cvttsd_si32(_mm_set_sd(v + 64.0));
    const double f = v - static_cast<double>(detail::wrap_sub64(i));
    const double p = std::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(i) + 959u) << 52);
    return ((f * 0.339 + 0.661) * p) * f + p;
}

// Both lanes at once (SSE4.1): each lane is the double fast_exp2 of that lane, bit for bit.
inline __m128d fast_exp2(__m128d v) noexcept {
    const __m128i i = _mm_cvttpd_epi32(_mm_add_pd(v, _mm_set1_pd(64.0)));
    const __m128d f = _mm_sub_pd(v, _mm_cvtepi32_pd(_mm_sub_epi32(i, _mm_set1_epi32(64))));
    const __m128d p =
        _mm_castsi128_pd(_mm_slli_epi64(_mm_cvtepu32_epi64(_mm_add_epi32(i, _mm_set1_epi32(959))), 52));
    return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(f, _mm_set1_pd(0.339)), _mm_set1_pd(0.661)), p), f),
                      p);
}

inline float fast_log2(float x) noexcept {
    const std::uint32_t i = std::bit_cast<std::uint32_t>(x);
    const float y = static_cast<float>(i) * 1.1920928955078125e-07f + -124.22551727294922f;
    const float m = std::bit_cast<float>((i & 0x007fffffu) | 0x3f000000u);
    return (y + -1.4980303049087524f * m) + -1.7258800268173218f / (m + 0.35208871960639954f);
}

}  // namespace hux
