// Measurements on rendered audio: peaks, energy, first outputs, finiteness, the amplitude
// and complex response at one frequency.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/signals.h"

namespace test_support {

// Largest magnitude in x[from, to).
template <typename S>
S peak(const std::vector<S>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    S m = S(0);
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

// Largest magnitude over both channels of frames [from, to).
template <class St>
    requires requires(const St& s) { s.l, s.r; }
SampleOf<St> peak(const St& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    return std::max(peak(s.l, from, to), peak(s.r, from, to));
}

// Indices of the samples whose magnitude exceeds `threshold`.
template <typename S, typename T = float>
std::vector<std::size_t> peaks(const std::vector<S>& x, T threshold = T(1e-6f)) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) at.push_back(i);
    return at;
}

// Index of the first sample at or after `from` that is not zero; -1 when there is none.
template <typename S>
std::ptrdiff_t first_nonzero(const std::vector<S>& x, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i] != S(0)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Index of the first frame at which either channel is not zero; -1 when there is none.
template <class St>
    requires requires(const St& s) { s.l, s.r; }
std::ptrdiff_t first_nonzero(const St& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.l[i] != 0 || s.r[i] != 0) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Sum of squares of x[from, to).
template <typename S>
double energy(const std::vector<S>& x, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) e += double(x[i]) * double(x[i]);
    return e;
}

// Every sample of both channels is finite.
template <class St>
bool all_finite(const St& s) {
    for (std::size_t n = 0; n < s.size(); ++n)
        if (!std::isfinite(s.l[n]) || !std::isfinite(s.r[n])) return false;
    return true;
}

// Every sample of both channels is smaller in magnitude than `bound` (so also finite).
template <class St>
bool all_finite_below(const St& s, double bound) {
    for (std::size_t n = 0; n < s.size(); ++n)
        if (!(std::fabs(s.l[n]) < bound) || !(std::fabs(s.r[n]) < bound)) return false;
    return true;
}

// Amplitude of the component at `freq` in x[start..], by projection on sine and cosine.
inline double amplitude_at(const std::vector<float>& x, double freq, double rate, std::size_t start) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = start; n < x.size(); ++n) {
        const double phase = kTwoPi * freq * n / rate;
        re += x[n] * std::cos(phase);
        im += x[n] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size() - start);
}

// Gain from `in` to `out` at `freq`: the ratio of the magnitudes of their projections on a
// cosine and a sine over the samples from `from` on.
template <typename S>
double gain_at(const std::vector<S>& in, const std::vector<S>& out, double freq, double rate, std::size_t from) {
    double re_o = 0, im_o = 0, re_i = 0, im_i = 0;
    for (std::size_t n = from; n < in.size(); ++n) {
        const double c = std::cos(kTwoPi * freq * n / rate), s = std::sin(kTwoPi * freq * n / rate);
        re_o += out[n] * c;
        im_o += out[n] * s;
        re_i += in[n] * c;
        im_i += in[n] * s;
    }
    return std::sqrt((re_o * re_o + im_o * im_o) / (re_i * re_i + im_i * im_i));
}

// Amplitude of a sine at a known frequency in x[from, to), by a least-squares fit of a sine
// and a cosine.
inline double sine_amplitude(const std::vector<float>& x, std::size_t from, std::size_t to, double freq,
                             double rate) {
    double s = 0, c = 0, ss = 0, cc = 0, sc = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate;
        const double si = std::sin(ph), co = std::cos(ph);
        s += x[i] * si;
        c += x[i] * co;
        ss += si * si;
        cc += co * co;
        sc += si * co;
    }
    const double det = ss * cc - sc * sc;
    const double a = (s * cc - c * sc) / det, b = (c * ss - s * sc) / det;
    return std::hypot(a, b);
}

// The response of an impulse response at `freq`: sum of h[n] e^(-j w n), by a rotating
// phasor that is set afresh every 1024 samples so that it does not drift.
template <typename S>
std::complex<double> response_at(const std::vector<S>& h, double freq, double rate) {
    const double w = kTwoPi * freq / rate;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> rot = 1.0, sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % 1024 == 0) rot = std::polar(1.0, -w * static_cast<double>(n));
        sum += static_cast<double>(h[n]) * rot;
        rot *= step;
    }
    return sum;
}

// The same sum with the phasor of every sample computed on its own.
template <typename S>
std::complex<double> response_at_direct(const std::vector<S>& h, double freq, double rate) {
    const double w = kTwoPi * freq / rate;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, -w * n);
    return sum;
}

inline double db(double magnitude) { return 20.0 * std::log10(magnitude); }

// The gain of `decibels` dB, rounded to single precision.
inline float from_db(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

// n frequencies spaced evenly in log frequency from lo to hi.
inline std::vector<double> log_spaced(double lo, double hi, int n) {
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = lo * std::pow(hi / lo, i / (n - 1.0));
    return f;
}

}  // namespace test_support
