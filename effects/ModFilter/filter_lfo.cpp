#include "ModFilter/filter_lfo.h"

#include <cmath>

#include <immintrin.h>

namespace ModFilter {

namespace {
constexpr double kTwoPi = 6.2831854820251465;  // 2 pi rounded to single precision
constexpr double kHighestIncrement = 0.25;      // cycles per sample
}

double sync_cycles_per_beat(std::int32_t s) {
    double b = std::exp2(static_cast<double>(3 - (s - 1) % 9));
    if (s >= 10 && s <= 18) b = b * 1.5;
    if (s >= 19) b = b * 0.6666666666666666;
    return b;
}

double wrap_phase(double cycles) {
    double p = cycles - std::floor(cycles);
    // A tiny negative phase rounds up to exactly 1: that is the start of the cycle.
    return p < 1.0 ? p : 0.0;
}

void FilterLfo::set_increment(double inc) {
    // At most a quarter cycle per sample. The phases wrap by one cycle per step, so a synced
    // rate beyond a cycle per sample (a host tempo of thousands of BPM) would grow them without
    // bound and sweep the cutoff out of range; and a comb whose delay is swung between its
    // extremes at every sample can grow without bound as well. The fastest sync at 999 BPM is
    // 0.2 cycles per sample at the lowest rate, 1000 Hz: every rate up to that is exact.
    if (!(inc <= kHighestIncrement)) inc = kHighestIncrement;
    increment = {inc, inc};
    triangle.set_increment(inc);
    sine.set_frequency(inc);
}

void FilterLfo::set_rate(std::int32_t s, double rate_hz, double fs) {
    if (s != 0) {
        const double b = sync_cycles_per_beat(s);
        synced = true;
        free_rate = beat_rate = b;
        set_tempo(tempo, fs);
    } else {
        const double inc = rate_hz / fs;
        synced = false;
        free_rate = beat_rate = inc;
        set_increment(inc);
    }
}

void FilterLfo::set_tempo(double bpm, double fs) {
    tempo = bpm;
    set_increment((bpm * beat_rate) / (fs * 60.0));
}

void FilterLfo::set_slew(double fs) { slew_k = 1.0 / (fs * 0.0005 + 0.52); }

void FilterLfo::set_phase(double p) {
    triangle.phase = {2.0 * p, 2.0 * p};
    square_phase = {p, p};
    ramp_phase = {p, p};
    const double theta = (p + 0.5) * kTwoPi;
    sine.x = 0.5 * std::sin(theta);
    sine.y = 0.5 * std::cos(theta);
}

void FilterLfo::renormalise() {
    if (wave == kSine) sine.renormalise();
}

template <std::uint32_t W>
Pair FilterLfo::value() {
    Pair v{};
    if constexpr (W == kTriangle) {
        v = triangle.step();
    } else if constexpr (W == kSine) {
        const double x = sine.step().x;
        v = {x + 0.5, x + 0.5};
    } else if constexpr (W == kSquare) {
        for (int c = 0; c < 2; ++c) {
            const double ph = square_phase[c];
            const double target = ph <= 0.5 ? 1.0 : 0.0;
            double q = ph + increment[c];
            if (q >= 1.0) q -= 1.0;
            square_phase[c] = q;
            slew[c] = slew[c] + slew_k * (target - slew[c]);
            v[c] = slew[c];
        }
    } else {
        for (int c = 0; c < 2; ++c) {
            double q = ramp_phase[c] + increment[c];
            if (q >= 1.0) q -= 1.0;
            ramp_phase[c] = q;
            const double target = W == kRampUp ? 1.0 - q : q;
            slew[c] = slew[c] + slew_k * (target - slew[c]);
            v[c] = slew[c];
        }
    }
    return v;
}

Pair FilterLfo::next() {
    Pair v{};
    switch (wave) {
        case kTriangle: v = value<kTriangle>(); break;
        case kSine: v = value<kSine>(); break;
        case kSquare: v = value<kSquare>(); break;
        case kRampUp: v = value<kRampUp>(); break;
        case kRampDown: v = value<kRampDown>(); break;
        default: break;
    }
    if (stereo) v[1] = 1.0 - v[1];
    return v;
}

void FilterLfo::fill(Pair* values, std::uint32_t n) {
    auto run = [&]<std::uint32_t W>() {
        for (std::uint32_t i = 0; i < n; ++i) {
            Pair v = value<W>();
            if (stereo) v[1] = 1.0 - v[1];
            values[i] = v;
        }
    };
    switch (wave) {
        case kTriangle: {
            // Both lanes in one register.
            __m128d p = _mm_set_pd(triangle.phase[1], triangle.phase[0]);
            const __m128d step = 2.0 * _mm_set_pd(triangle.increment[1], triangle.increment[0]);
            for (std::uint32_t i = 0; i < n; ++i) {
                const __m128d v = hux::triangle_step(p, step);
                values[i] = {v[0], stereo ? 1.0 - v[1] : v[1]};
            }
            triangle.phase = {p[0], p[1]};
            break;
        }
        case kSine: run.template operator()<kSine>(); break;
        case kSquare: run.template operator()<kSquare>(); break;
        case kRampUp: run.template operator()<kRampUp>(); break;
        case kRampDown: run.template operator()<kRampDown>(); break;
        default:
            for (std::uint32_t i = 0; i < n; ++i) values[i] = next();
            break;
    }
}

}  // namespace ModFilter
