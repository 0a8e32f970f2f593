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

}  // namespace Clipper
