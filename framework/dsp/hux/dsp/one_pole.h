#pragma once

// First-order section in transposed form and its two designs.
//
//   y = b0 x + state[c];  state[c] = b1 x - a1 y      (per channel c, shared coefficients)
//
// OnePoleHighpass: bilinear transform of the analog one-pole high-pass, prewarped:
//   t = tan(pi r), b0 = 1/(t + 1), a1 = (t - 1) b0, b1 = -b0, with r = fc/fs and pi the
//   single-precision value 3.1415927410125732. Gain 0 at DC, 1/sqrt(2) at fc, 1 at fs/2.
// OnePoleLowpass: pole matched as exp(-w), w = 2 pi r (2 pi = 6.2831854820251465),
//   numerator fitted so that the gain is 1 at DC and equals the analog low-pass
//   1/(1 + s/(2 pi fc)) at fs/4. Valid for 0 < fc < fs/2.
//
// Precision: the float overloads work entirely in single precision except the last square
// root of the low-pass (double). The double overloads work entirely in double. The
// two-argument overloads take the normalised frequency r = fc/fs formed by the caller
// (for example in single precision and widened); the three-argument ones form r = fc/fs in
// the section's own precision.

#include <array>
#include <cmath>
#include <concepts>

#include "hux/dsp/stereo.h"

namespace hux {

template <typename T>
struct OnePole {
    // Coefficients (written by the designs only).
    T a1 = T(0);
    T b0 = T(1);
    T b1 = T(0);
    // State, one value per channel (left, right).
    std::array<T, 2> state{};

    StereoPair<T> process(StereoPair<T> x) noexcept {
        StereoPair<T> y;
        y.left = b0 * x.left + state[0];
        state[0] = b1 * x.left - a1 * y.left;
        y.right = b0 * x.right + state[1];
        state[1] = b1 * x.right - a1 * y.right;
        return y;
    }
    StereoPair<T> process(T left, T right) noexcept { return process(StereoPair<T>{left, right}); }

    // Clears the state; the coefficients stay.
    void reset() noexcept { state = {}; }
};

// ---- High-pass design ------------------------------------------------------------------

// Highest normalised design frequency fc/fs of a prewarped design: just under half the rate,
// where tan(pi fc/fs) has its pole. At or past it a bilinear section turns unstable.
inline constexpr double kHighestDesignRatio = 0.4999;

// r kept below half the rate (NaN gives the highest ratio); lower ratios are used as they are.
template <std::floating_point F>
constexpr F below_half_rate(F r) noexcept {
    constexpr F highest = static_cast<F>(kHighestDesignRatio);
    return r < highest ? r : highest;
}

// r = fc/fs, double throughout.
inline void OnePoleHighpass(OnePole<double>& f, double r) noexcept {
    const double t = std::tan(r * 3.1415927410125732);
    f.b0 = 1.0 / (t + 1.0);
    f.a1 = (t - 1.0) * f.b0;
    f.b1 = -f.b0;
}
inline void OnePoleHighpass(OnePole<double>& f, double fc, double fs) noexcept {
    OnePoleHighpass(f, fc / fs);
}

// r = fc/fs, single precision throughout.
inline void OnePoleHighpass(OnePole<float>& f, float r) noexcept {
    const float t = std::tan(r * 3.14159274f);
    f.b0 = 1.0f / (t + 1.0f);
    f.a1 = (t - 1.0f) * f.b0;
    f.b1 = -f.b0;
}
inline void OnePoleHighpass(OnePole<float>& f, float fc, float fs) noexcept {
    OnePoleHighpass(f, fc / fs);
}

// ---- Low-pass design -------------------------------------------------------------------

// r = fc/fs, double throughout.
inline void OnePoleLowpass(OnePole<double>& f, double r) noexcept {
    const double w = r * 6.2831854820251465;
    const double p = std::exp(-w);
    const double m = 1.0 - p;
    // Magnitude the numerator needs at fs/4; 9.86960506439209 is pi*pi in single precision.
    const double l = std::sqrt((std::exp(-2.0 * w) + 1.0) / (9.86960506439209 / (4.0 * w * w) + 1.0));
    f.a1 = -p;
    f.b0 = (m + std::sqrt(2.0 * l * l - m * m)) / 2.0;
    f.b1 = m - f.b0;
}
inline void OnePoleLowpass(OnePole<double>& f, double fc, double fs) noexcept {
    OnePoleLowpass(f, fc / fs);
}

// r = fc/fs, single precision; only the last square root, its sum and the halving in double.
inline void OnePoleLowpass(OnePole<float>& f, float r) noexcept {
    const float w = r * 6.28318548f;
    const float p = std::exp(-w);
    const float m = 1.0f - p;
    const float l = std::sqrt((std::exp(-2.0f * w) + 1.0f) / (9.869605f / (4.0f * w * w) + 1.0f));
    const float arg = 2.0f * l * l - m * m;
    f.a1 = -p;
    f.b0 = static_cast<float>((static_cast<double>(m) + std::sqrt(static_cast<double>(arg))) * 0.5);
    f.b1 = m - f.b0;
}
inline void OnePoleLowpass(OnePole<float>& f, float fc, float fs) noexcept {
    OnePoleLowpass(f, fc / fs);
}

}  // namespace hux
