// The clipper's two curves and their antiderivatives, in double precision.
//
// Clip, for a knee k (0.05 to 0.95) and t = 1 - k:
//   soft_clip(x) = x                                               for |x| <= t
//                = sign(x) (t + (|x| - t) / sqrt(1 + ((|x| - t)/k)^2))  otherwise,
//   linear up to t and approaching 1 in magnitude;
//   soft_clip_integral(x) = x^2/2 for |x| <= t, else k^2 sqrt(1 + ((|x| - t)/k)^2) + t|x| - t^2/2 - k^2,
//   its antiderivative from 0 (continuous at |x| = t).
// Fold: sin(x), with antiderivative -cos(x), both from poly_cos, a polynomial cosine that
//   agrees with cos(x) to within 6e-5; sin(x) = poly_cos(x - pi/2), pi/2 rounded to single.
#pragma once

#include <cmath>
#include <cstdint>

#include <smmintrin.h>

namespace Clipper {

inline double soft_clip(double x, double k) {
    const double t = 1.0 - k;
    const double m = std::fabs(x);
    if (m <= t) return x;
    const double e = m - t;
    const double q = e / k;
    const double y = t + e / std::sqrt(1.0 + q * q);
    return x < 0.0 ? -y : y;
}

inline double soft_clip_integral(double x, double k) {
    const double t = 1.0 - k;
    const double m = std::fabs(x);
    if (m <= t) return x * x / 2.0;
    const double q = (m - t) / k;
    return k * k * std::sqrt(1.0 + q * q) + t * m - t * t / 2.0 - k * k;
}

inline double poly_cos(double x) {
    const double q = std::fabs(x) * 0.31830987334251404 + 0.5;
    const double tq2 = std::trunc(2.0 * q);
    // Bit 1 of the integer trunc(2q) picks the sign. Inside the 64-bit range take it from the
    // integer; beyond it (inputs of about 1e19 and more, where the result means nothing) from
    // the exact remainder, without an out-of-range conversion.
    bool odd_half;
    if (tq2 < 9.0e18)
        odd_half = (static_cast<std::int64_t>(tq2) & 2) != 0;
    else
        odd_half = std::fmod(tq2, 4.0) >= 2.0;
    const double s = odd_half ? -1.0 : 1.0;
    const double r = q - (std::trunc(q) + 0.5);
    const double z = r * r;
    return s * (((-1.2223176956176758 * z + 4.044788360595703) * z + -4.934802055358887) * z + 1.0);
}

inline double poly_sin(double x) { return poly_cos(x - 1.5707963705062866); }

// Both channels at once, one per lane of an SSE2 register: lane for lane the same IEEE
// operations in the same order as the functions above, so the same bits. The branches
// become selections: both sides are computed and each lane takes its own.
namespace lanes {

inline __m128d select(__m128d mask, __m128d if_set, __m128d if_clear) {
    return _mm_blendv_pd(if_clear, if_set, mask);
}

inline __m128d abs(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }

inline __m128d trunc(__m128d x) { return _mm_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

// One knee per half of the curve, with the terms that depend on the knee alone.
struct Knee {
    __m128d k, t, kk, tt2;  // k, 1 - k, k k, t t / 2
    explicit Knee(double knee)
        : k(_mm_set1_pd(knee)),
          t(_mm_set1_pd(1.0 - knee)),
          kk(_mm_set1_pd(knee * knee)),
          tt2(_mm_set1_pd((1.0 - knee) * (1.0 - knee) / 2.0)) {}
};

// The knee terms for each lane: `pos` for inputs at or above 0, `neg` below (and NaN).
struct KneeLanes {
    __m128d k, t, kk, tt2;
    KneeLanes(__m128d x, const Knee& pos, const Knee& neg) {
        const __m128d at_or_above = _mm_cmpge_pd(x, _mm_setzero_pd());
        k = select(at_or_above, pos.k, neg.k);
        t = select(at_or_above, pos.t, neg.t);
        kk = select(at_or_above, pos.kk, neg.kk);
        tt2 = select(at_or_above, pos.tt2, neg.tt2);
    }
};

// The root sqrt(1 + q q), q = (|x| - t) / k, of the curve beyond the linear part.
inline __m128d clip_root(__m128d m, const KneeLanes& kn) {
    const __m128d q = _mm_div_pd(_mm_sub_pd(m, kn.t), kn.k);
    return _mm_sqrt_pd(_mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(q, q)));
}

// When both lanes lie in the linear part, the division and the root are skipped.
inline __m128d soft_clip_integral(__m128d x, const KneeLanes& kn) {
    const __m128d m = abs(x);
    const __m128d linear = _mm_cmple_pd(m, kn.t);
    const __m128d inner = _mm_mul_pd(_mm_mul_pd(x, x), _mm_set1_pd(0.5));  // x x / 2, exact halving
    if (_mm_movemask_pd(linear) == 3) return inner;
    const __m128d root = clip_root(m, kn);
    const __m128d outer = _mm_sub_pd(
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(kn.kk, root), _mm_mul_pd(kn.t, m)), kn.tt2), kn.kk);
    return select(linear, inner, outer);
}

inline __m128d soft_clip(__m128d x, const KneeLanes& kn) {
    const __m128d m = abs(x);
    const __m128d e = _mm_sub_pd(m, kn.t);
    const __m128d y = _mm_add_pd(kn.t, _mm_div_pd(e, clip_root(m, kn)));
    const __m128d signed_y = select(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_xor_pd(y, _mm_set1_pd(-0.0)), y);
    return select(_mm_cmple_pd(m, kn.t), x, signed_y);
}

inline __m128d poly_cos(__m128d x) {
    const __m128d q = _mm_add_pd(_mm_mul_pd(abs(x), _mm_set1_pd(0.31830987334251404)), _mm_set1_pd(0.5));
    const __m128d tq2 = trunc(_mm_mul_pd(_mm_set1_pd(2.0), q));
    // Bit 1 of the integer tq2 is fmod(tq2, 4) >= 2; tq2 - 4 trunc(tq2 / 4) is that
    // remainder exactly for every tq2 >= 1 (and NaN, giving +1, for an infinite input).
    const __m128d rem = _mm_sub_pd(tq2, _mm_mul_pd(trunc(_mm_mul_pd(tq2, _mm_set1_pd(0.25))), _mm_set1_pd(4.0)));
    const __m128d s = select(_mm_cmpge_pd(rem, _mm_set1_pd(2.0)), _mm_set1_pd(-1.0), _mm_set1_pd(1.0));
    const __m128d r = _mm_sub_pd(q, _mm_add_pd(trunc(q), _mm_set1_pd(0.5)));
    const __m128d z = _mm_mul_pd(r, r);
    __m128d p = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(-1.2223176956176758), z), _mm_set1_pd(4.044788360595703));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(-4.934802055358887));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(1.0));
    return _mm_mul_pd(s, p);
}

inline __m128d poly_sin(__m128d x) { return poly_cos(_mm_sub_pd(x, _mm_set1_pd(1.5707963705062866))); }

}  // namespace lanes

}  // namespace Clipper
