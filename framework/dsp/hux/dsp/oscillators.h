#pragma once

// Modulation oscillators, double precision.
//
// TriangleLfo: per lane, value = phase for phase < 1, else 2 - phase (0..1); then the phase
//   advances by 2 increment and wraps at 2. increment is f/fs: one cycle takes fs/f samples.
//   Increment 0.25 gives 0, 0.5, 1, 0.5, 0, ...
//
// QuadratureOscillator: a rotating phasor of radius R starting at (0, R). step returns (x, y)
//   and then turns the phasor by -phi, phi = 2 pi f/fs (2 pi = 6.2831854820251465):
//   x' = x c + y s, y' = -x s + y c. renormalise (once per block) scales the state back to R
//   with one fast_inv_sqrt step.

#include <array>
#include <cmath>

#include <immintrin.h>

#include "hux/dsp/fast_math.h"
#include "hux/dsp/stereo.h"

namespace hux {

struct TriangleLfo {
    // Phase per lane (left, right), in [0, 2).
    std::array<double, 2> phase{};
    // Frequency per lane in cycles per sample (f/fs).
    std::array<double, 2> increment{};

    void set_increment(double inc) noexcept { increment = {inc, inc}; }

    StereoPair<double> step() noexcept {
        StereoPair<double> out;
        for (int c = 0; c < 2; ++c) {
            const double p = phase[c];
            out[c] = p >= 1.0 ? 2.0 - p : p;
            double next = p + 2.0 * increment[c];
            if (next >= 2.0) next -= 2.0;
            phase[c] = next;
        }
        return out;
    }
};

// TriangleLfo::step of both lanes in one register (left in the low lane), bit for bit: the
// value at `phase`, then `phase` advanced by `step` (2 increment per lane) and wrapped at 2.
inline __m128d triangle_step(__m128d& phase, __m128d step) noexcept {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d value = _mm_blendv_pd(phase, _mm_sub_pd(two, phase), _mm_cmpge_pd(phase, one));
    __m128d next = _mm_add_pd(phase, step);
    // Wraps are rare: the subtraction only when a lane wraps, and only on that lane (next - 0
    // is next, the phase never being negative).
    const __m128d wrap = _mm_cmpge_pd(next, two);
    if (_mm_movemask_pd(wrap) != 0) next = _mm_sub_pd(next, _mm_and_pd(wrap, two));
    phase = next;
    return value;
}

struct QuadratureOscillator {
    struct Point {
        double x;
        double y;
    };

    // State.
    double x = 0.0;
    double y = 1.0;
    // Rotation rows (c, -s) and (s, c).
    double c = 1.0;
    double s = 0.0;
    // Radius restored by renormalise.
    double radius = 1.0;

    QuadratureOscillator() = default;
    explicit QuadratureOscillator(double r) noexcept : y(r), radius(r) {}

    // f_over_fs = f/fs.
    void set_frequency(double f_over_fs) noexcept {
        const double phi = 6.2831854820251465 * f_over_fs;
        s = std::sin(phi);
        c = std::cos(phi);
    }

    Point step() noexcept {
        const Point out{x, y};
        const double nx = x * c + y * s;
        const double ny = x * -s + y * c;
        x = nx;
        y = ny;
        return out;
    }

    void renormalise() noexcept {
        const double n = x * x + y * y;
        const double g = fast_inv_sqrt(n);
        x = x * g * radius;
        y = y * g * radius;
    }
};

}  // namespace hux
