#pragma once

// Second-order section, transposed direct form II, double precision:
//
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
//   y = b0 x + s1[c];  s1[c] = b1 x - a1 y + s2[c];  s2[c] = b2 x - a2 y
//
// matched_lowpass2: poles matched (z = exp(s/fs)) to the analog low-pass 1/(s^2 + k s + 1)
// scaled to the cutoff, numerator fitted so that the magnitude equals the analog one
// exactly at DC, fs/6 and fs/3. k = 1/Q, valid for 0 < k <= 2 and 0 < fc < fs/2.
// The two-argument form takes the normalised frequency r = fc/fs formed by the caller; the
// three-argument form forms r = fc/fs in double. w = 2 pi r with 2 pi = 6.2831854820251465.

#include <array>
#include <cassert>
#include <cmath>

#include "hux/dsp/stereo.h"

namespace hux {

struct Biquad {
    // State, one value per channel (left, right).
    std::array<double, 2> s1{};
    std::array<double, 2> s2{};
    // Coefficients (written by the designs only).
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;

    StereoPair<double> process(StereoPair<double> x) noexcept {
        StereoPair<double> y;
        y.left = b0 * x.left + s1[0];
        s1[0] = b1 * x.left - a1 * y.left + s2[0];
        s2[0] = b2 * x.left - a2 * y.left;
        y.right = b0 * x.right + s1[1];
        s1[1] = b1 * x.right - a1 * y.right + s2[1];
        s2[1] = b2 * x.right - a2 * y.right;
        return y;
    }
    StereoPair<double> process(double left, double right) noexcept {
        return process(StereoPair<double>{left, right});
    }

    // Clears all four state values; the coefficients stay.
    void reset() noexcept {
        s1 = {};
        s2 = {};
    }
};

// r = fc/fs; k the damping (1/Q).
inline void matched_lowpass2(Biquad& f, double r, double k) noexcept {
    assert(k > 0.0 && k <= 2.0);
    const double w = r * 6.2831854820251465;
    const double a2 = std::exp(-k * w);
    double a1;
    if (k == 2.0) {
        a1 = -2.0 * std::exp(-w);  // coincident poles
    } else {
        // sqrt(1 - k^2/4): the dampings of the 24 dB sections use their rounded constants.
        double c;
        if (k == 1.8478)
            c = 0.3826340157382769;
        else if (k == 0.7654)
            c = 0.9238726697981708;
        else
            c = std::sqrt(-0.25 * k * k + 1.0);
        a1 = -2.0 * std::sqrt(a2) * std::cos(w * c);
    }
    const double g = 1.0 + a1 + a2;           // numerator sum: unity gain at DC
    const double d = 1.0471975803375244 / w;  // (fs/6) / fc, pi/3 in single precision
    const double e1 = 1.0 - d * d;
    const double m1 = std::sqrt((1.0 + a1 - a2 + a1 * a1 + a1 * a2 + a2 * a2) /
                                (e1 * e1 + (k * d) * (k * d)));
    const double e2 = 1.0 - 4.0 * d * d;
    const double m2 = std::sqrt((1.0 - a1 - a2 + a1 * a1 - a1 * a2 + a2 * a2) /
                                (e2 * e2 + 4.0 * (k * d) * (k * d)));
    const double b1 = (g - std::sqrt(2.0 * m2 * m2 + g * g - 2.0 * m1 * m1)) / 2.0;
    const double b2 =
        (3.0 * (g - b1) - std::sqrt(-3.0 * b1 * b1 - 6.0 * g * b1 - 3.0 * g * g + 12.0 * m1 * m1)) / 6.0;
    f.a1 = a1;
    f.a2 = a2;
    f.b0 = g - b1 - b2;
    f.b1 = b1;
    f.b2 = b2;
}

inline void matched_lowpass2(Biquad& f, double fc, double fs, double k) noexcept {
    matched_lowpass2(f, fc / fs, k);
}

}  // namespace hux
