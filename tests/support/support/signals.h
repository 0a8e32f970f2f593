// Test signals: a two-channel buffer and the generators the effect and host tests feed in.
// Every generator is deterministic. The container-generic ones fill any type with members
// `l`, `r` (vectors) and a constructor taking a frame count, such as hux_test::Stereo.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

inline constexpr double kTwoPi = 6.283185307179586;

// Two channels of samples.
template <typename S>
struct Signal {
    std::vector<S> l;
    std::vector<S> r;
    Signal() = default;
    explicit Signal(std::size_t frames, S value = S(0)) : l(frames, value), r(frames, value) {}
    std::size_t size() const { return l.size(); }
};

using Stereo = Signal<float>;
using Stereo64 = Signal<double>;

// The sample type of a two-channel container.
template <class St>
using SampleOf = typename decltype(St::l)::value_type;

// The same value on both channels.
template <class St = Stereo>
St constant(SampleOf<St> value, std::size_t frames) {
    return St(frames, value);
}

// A sine of `amplitude` on both channels, computed in double precision.
template <class St = Stereo>
St sine(double freq, double rate, std::size_t frames, double amplitude = 0.5) {
    St s(frames);
    for (std::size_t n = 0; n < frames; ++n)
        s.l[n] = s.r[n] = static_cast<SampleOf<St>>(amplitude * std::sin(kTwoPi * freq * n / rate));
    return s;
}

// `left` and `right` at frame `at` (when inside), zero elsewhere.
template <class St = Stereo>
St impulse(std::size_t frames, SampleOf<St> left = 1, SampleOf<St> right = 1, std::size_t at = 0) {
    St s(frames);
    if (at < frames) {
        s.l[at] = left;
        s.r[at] = right;
    }
    return s;
}

inline constexpr std::uint64_t kNoiseSeed = 0x9E3779B97F4A7C15ull;

// Uniform noise in [-amplitude, amplitude) from a 64-bit linear congruential generator in
// double precision; left and right independent (left drawn first).
// The 64-bit linear congruential generator of noise(): uniform numbers from its top 53 bits.
struct Lcg64 {
    std::uint64_t state;
    explicit Lcg64(std::uint64_t seed) : state(seed) {}
    // Uniform in [0, 1).
    double unit() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    // Uniform in [-1, 1).
    double symmetric() { return unit() * 2.0 - 1.0; }
};

template <class St = Stereo>
St noise(std::size_t frames, double amplitude = 1.0, std::uint64_t seed = kNoiseSeed) {
    St s(frames);
    Lcg64 g(seed);
    for (std::size_t n = 0; n < frames; ++n) {
        s.l[n] = static_cast<SampleOf<St>>(amplitude * g.symmetric());
        s.r[n] = static_cast<SampleOf<St>>(amplitude * g.symmetric());
    }
    return s;
}

// The 32-bit linear congruential generator of the smaller noise sources.
struct Lcg32 {
    std::uint32_t state;
    std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // The state read as a signed integer over `divisor`: 2^31 gives [-1, 1), 2^32 [-0.5, 0.5).
    float as_signed(float divisor) { return static_cast<float>(static_cast<std::int32_t>(next())) / divisor; }
    // The top 24 bits mapped to [-1, 1) in single precision.
    float as_unit24() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }
};

// Noise of the state read as a signed integer over `divisor`, left then right per frame.
template <class St = Stereo>
St lcg_noise(std::size_t frames, float divisor = 2147483648.0f, std::uint32_t seed = 12345u) {
    St s(frames);
    Lcg32 g{seed};
    for (std::size_t n = 0; n < frames; ++n) {
        s.l[n] = g.as_signed(divisor);
        s.r[n] = g.as_signed(divisor);
    }
    return s;
}

// Noise of the top 24 bits in [-amplitude, amplitude): left then right per frame, or, when
// `mono`, one draw per frame on both channels.
template <class St = Stereo>
St lcg24_noise(std::size_t frames, float amplitude = 1.0f, std::uint32_t seed = 12345u, bool mono = false) {
    St s(frames);
    Lcg32 g{seed};
    for (std::size_t n = 0; n < frames; ++n) {
        s.l[n] = g.as_unit24() * amplitude;
        s.r[n] = mono ? s.l[n] : g.as_unit24() * amplitude;
    }
    return s;
}

}  // namespace test_support
