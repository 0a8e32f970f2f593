#pragma once

// Delay lines.
//
// next_pow2(x): the smallest power of two not below x, for 1 <= x <= 2^31. Note that
// next_pow2(0) is 0 (and so is next_pow2 of anything above 2^31): check sizes before
// handing them to resize.
//
// StereoDelayLine<T>: ring of n interleaved stereo frames (n a power of two); frame j is
// samples 2j (left) and 2j + 1 (right). push advances write_index and stores the newest
// frame there. read(dL, dR) returns, per lane, the value dL (dR) frames behind the newest
// frame, linearly interpolated toward the older neighbour: with k = trunc(d), f = d - k,
// A the frame k behind and B the frame k + 1 behind, the value is A + (B - A) f. All index
// arithmetic is 32-bit and masked, so any delay stays inside the buffer; delays of n frames
// or more wrap onto newer audio.
//   push, then read: a delay of 0 returns the frame pushed in the same period.
//   read, then push: a delay of d returns the input of d + 1 periods ago.
//
// FrameDelay: n stereo float frames; process stores the input and returns the frame stored
// n - 1 calls earlier (delay n - 1 samples; n = 1 passes the input straight through).
//
// Both lines hold one zero frame from construction, so a line that was never resized is
// valid (a ring of one frame, mask 0; a frame delay of one frame). resize is the only
// operation that allocates.

#include <cassert>
#include <cstdint>
#include <vector>

#include <immintrin.h>

#include "hux/dsp/stereo.h"

namespace hux {

constexpr std::uint32_t next_pow2(std::uint32_t x) noexcept {
    std::uint64_t v = static_cast<std::uint64_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<std::uint32_t>(v + 1u);
}

namespace detail {
// Truncation toward zero to a signed 32-bit integer; out-of-range and NaN give INT32_MIN
// (the processor's answer) instead of undefined behaviour.
inline std::int32_t trunc_i32(double d) noexcept { return _mm_cvttsd_si32(_mm_set_sd(d)); }
inline std::int32_t trunc_i32(float d) noexcept { return _mm_cvtt_ss2si(_mm_set_ss(d)); }
}  // namespace detail

template <typename T>
struct StereoDelayLine {
    // Interleaved frames, 2n samples.
    std::vector<T> frames = std::vector<T>(2);
    // Index of the newest frame, 0 <= write_index <= mask.
    std::uint32_t write_index = 0;
    // n - 1.
    std::uint32_t mask = 0;

    // n zero frames, write_index 0, mask n - 1. n must be a power of two >= 1; anything
    // else is rounded up to one (and 0 becomes 1) so the ring is always usable.
    void resize(std::uint32_t n) {
        assert(n >= 1 && (n & (n - 1)) == 0 && "StereoDelayLine::resize needs a power of two >= 1");
        if (n == 0) n = 1;
        if (n > 0x80000000u) n = 0x80000000u;
        if ((n & (n - 1)) != 0) n = next_pow2(n);
        frames.assign(2 * static_cast<std::size_t>(n), T(0));
        write_index = 0;
        mask = n - 1;
    }

    // Every sample zero; write_index and mask stay.
    void clear() noexcept {
        for (T& s : frames) s = T(0);
    }

    void push(T left, T right) noexcept {
        write_index = (write_index + 1u) & mask;
        frames[2 * static_cast<std::size_t>(write_index)] = left;
        frames[2 * static_cast<std::size_t>(write_index) + 1] = right;
    }
    void push(StereoPair<T> x) noexcept { push(x.left, x.right); }

    // Fractional read, dL frames behind the newest frame on the left lane, dR on the right.
    StereoPair<T> read(T dL, T dR) const noexcept { return {read_lane(0, dL), read_lane(1, dR)}; }

    // Whole-frame read: frame (write_index - d) AND mask, per lane.
    StereoPair<T> read_whole(std::uint32_t dL, std::uint32_t dR) const noexcept {
        return {frames[2 * static_cast<std::size_t>((write_index - dL) & mask)],
                frames[2 * static_cast<std::size_t>((write_index - dR) & mask) + 1]};
    }

    T read_lane(int lane, T d) const noexcept {
        const std::int32_t k = detail::trunc_i32(d);
        const T f = d - static_cast<T>(k);
        const std::uint32_t i0 = (write_index - static_cast<std::uint32_t>(k)) & mask;
        const std::uint32_t i1 = (i0 - 1u) & mask;
        const T a = frames[2 * static_cast<std::size_t>(i0) + static_cast<std::size_t>(lane)];
        const T b = frames[2 * static_cast<std::size_t>(i1) + static_cast<std::size_t>(lane)];
        return a + (b - a) * f;
    }
};

struct FrameDelay {
    // n stereo frames, n >= 1.
    std::vector<StereoPair<float>> frames = std::vector<StereoPair<float>>(1);
    // Position of the next write, 0 <= index < n.
    std::uint32_t index = 0;

    // n zero frames, index 0. n must be at least 1; 0 is treated as 1.
    void resize(std::uint32_t n) {
        assert(n >= 1 && "FrameDelay::resize needs at least one frame");
        if (n == 0) n = 1;
        frames.assign(n, StereoPair<float>{});
        index = 0;
    }

    // Every frame zero; index stays.
    void clear() noexcept {
        for (auto& fr : frames) fr = StereoPair<float>{};
    }

    StereoPair<float> process(StereoPair<float> x) noexcept {
        frames[index] = x;
        ++index;
        if (index >= frames.size()) index = 0;
        return frames[index];
    }
    StereoPair<float> process(float left, float right) noexcept {
        return process(StereoPair<float>{left, right});
    }
};

}  // namespace hux
