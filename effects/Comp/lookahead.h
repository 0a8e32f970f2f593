// Look-ahead gain blocks shared by the compressor and the limiter.
//
// SlidingMaximum / SlidingMinimum: the largest (smallest) of the current value and the W
// values pushed before it, kept as a monotonic queue in a ring of capacity C. Amortised
// O(1) per push. When the ring is full (C == W entries, only in a run that never rises for
// the maximum / never falls for the minimum) the append overwrites the oldest entry, and
// that push covers only the last W values.
//
// GainAverager: the mean of the last n pushed gains, from a ring of running sums. A step
// of the pushed gain from a to b becomes a linear ramp that reaches b at the n-th push of b.
// The sums are kept in double. In float, the sums grow by up to one per push within a block;
// at 8192-frame blocks a gain of 0.01 added to a sum near 8000 is rounded by up to 5 %, and
// the mean came out 2 % (0.2 dB) too high. Even short blocks left errors larger than the
// limiter's margin below its ceiling. In double the mean of gains in [0, 1] is exact to
// about 1e-12 of n for any block length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace Comp {

template <bool kMaximum>
class SlidingExtreme {
public:
    struct Entry {
        std::uint32_t stamp;
        float value;
    };

    // Monotonic queue, front the oldest and the window's extreme, back the newest.
    boost::circular_buffer<Entry> entries;
    // W: a push covers the current value and the W values before it.
    std::uint32_t window = 1;
    // Pushes since the last configure or clear. Unsigned and wrapping: the window test
    // below takes the difference modulo 2^32, so it stays right past 2^31 and 2^32 pushes.
    std::uint32_t counter = 0;

    // Sets the window and the ring's capacity (allocates when the capacity changes);
    // empties the ring.
    void configure(std::uint32_t w, std::size_t capacity) {
        window = w;
        entries.clear();
        entries.set_capacity(capacity);
        counter = 0;
    }

    void clear() noexcept {
        entries.clear();
        counter = 0;
    }

    std::size_t capacity() const noexcept { return entries.capacity(); }

    float push(float x) noexcept {
        counter += 1u;
        while (!entries.empty() && counter - entries.front().stamp > window) entries.pop_front();
        if (entries.empty()) {
            if (entries.capacity() > 0) entries.push_back(Entry{counter, x});
            return x;
        }
        if constexpr (kMaximum) {
            while (!entries.empty() && x > entries.back().value) entries.pop_back();
        } else {
            while (!entries.empty() && entries.back().value > x) entries.pop_back();
        }
        // Overwrites the front when the ring is full.
        entries.push_back(Entry{counter, x});
        return entries.front().value;
    }
};

using SlidingMaximum = SlidingExtreme<true>;
using SlidingMinimum = SlidingExtreme<false>;

template <typename Sum>
class BasicGainAverager {
public:
    // Running sums of the gains pushed so far; the latest at `index`, the one from n pushes
    // ago right after it (with wrap). Only differences between slots matter.
    std::vector<Sum> sums;
    std::uint32_t index = 0;
    float inv_n = 1.0f;

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(sums.size()); }

    // n >= 1 slots; kept slots keep their sums, new ones are 0. Allocates when n grows.
    void resize(std::uint32_t n) {
        if (n < 1) n = 1;
        sums.resize(n, Sum(0));
        index = 0;
        inv_n = 1.0f / static_cast<float>(n);
    }

    // Mean of the last n gains, the n - 1 before this push included.
    float push(float g) noexcept {
        const std::uint32_t n = size();
        std::uint32_t j = index + 1u;
        if (j == n) j = 0;
        const Sum s = static_cast<Sum>(g) + sums[index];
        const float out = static_cast<float>((s - sums[j]) * static_cast<Sum>(inv_n));
        sums[j] = s;
        index = j;
        return out;
    }

    // Brings slot 0 back to 0 (once per block, before the first push) so the sums stay small.
    void renormalise() noexcept {
        if (sums.empty()) return;
        const Sum e = sums[0];
        for (Sum& s : sums) s -= e;
    }

    // The next pushes read as if every earlier gain had been 0.
    void clear_history() noexcept {
        for (Sum& s : sums) s = Sum(0);
    }

    // The next pushes read as if the n - 1 gains before them had been 1.
    void restart() noexcept {
        const std::uint32_t n = size();
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t slot = (index + n - k) % n;
            sums[slot] = -static_cast<Sum>(k);
        }
    }
};

using GainAverager = BasicGainAverager<double>;

}  // namespace Comp
