#pragma once

// Stateless stereo gain laws, double precision.
//
// width_matrix(w), w the width as a fraction (0..2):
//   direct = 0.3 w + 0.7 for w <= 1, else 1.3 - 0.3 w;  cross = 0.7 - 0.7 w.
//   outL = direct aL + cross aR, outR = direct aR + cross aL.
//   w = 0: (0.7, 0.7) mono sum; w = 1: (1, 0) unchanged; w = 2: (0.7, -0.7) side only.
//
// pan_law(v), v the pan position normalised to 0..1: a quadratic through
//   P(0) = 1/0.707, P(0.5) = 1, P(1) = 0. Left gets P(v), right P(1 - v).

namespace hux {

struct WidthGains {
    double direct;
    double cross;
};

constexpr WidthGains width_matrix(double w) noexcept {
    const double direct = w <= 1.0 ? 0.3 * w + 0.7 : 1.3 - 0.3 * w;
    const double cross = 0.7 - 0.7 * w;
    return {direct, cross};
}

constexpr double pan_law(double v) noexcept {
    return ((-0.8279999999999998 * v - 0.17200000000000015) * v + 1.0) * 1.4144271570014144;
}

}  // namespace hux
