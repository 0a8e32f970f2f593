// The limiter's window minimum: the same results as Comp::SlidingMinimum configured with
// window W and a ring of exactly W entries, without its data-dependent pop loop.
//
// That queue returns the smallest of the current value and the W before it (W + 1 values,
// fewer right after a clear), except when its ring is full: that happens exactly when the
// W + 1 values of the window never fall (a non-decreasing run), and then the append drops
// the oldest of them, so the push returns the value W - 1 pushes back instead.
//
// Here the minimum of L = W + 1 values comes from fixed chunks of L pushes: the suffix
// minima of the previous complete chunk (computed once when it completes) and the running
// minimum of the current one, two comparisons per push. The non-decreasing run is counted
// to catch the full-ring case. Values must not be NaN (the limiter's required gains never
// are); with distinct NaN-free values the minimum is the same whichever way it is taken.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace Limiter {

class WindowMinimum {
public:
    // The last 2L pushes: the current chunk and the one before, alternating halves.
    std::vector<float> values = std::vector<float>(4, 0.0f);
    // suffix[k]: smallest of positions k to L - 1 of the previous complete chunk; suffix[L]
    // is +inf (no value).
    std::vector<float> suffix = std::vector<float>(3, kNone);
    std::uint32_t window = 1;     // W
    std::uint32_t length = 2;     // L = W + 1
    std::uint32_t position = 0;   // next position in the current chunk, 0 to L - 1
    std::uint32_t half = 0;       // start of the current chunk in values: 0 or L
    float prefix = kNone;         // smallest of the current chunk so far
    float last = -kNone;          // the previous push (-inf after a clear)
    std::uint32_t run = 0;        // non-decreasing run ending at the last push, at most L

    // Window W >= 1 (0 is taken as 1); allocates; empties the history.
    void configure(std::uint32_t w) {
        window = w < 1 ? 1 : w;
        length = window + 1;
        values.assign(2 * static_cast<std::size_t>(length), 0.0f);
        suffix.assign(static_cast<std::size_t>(length) + 1, kNone);
        clear();
    }

    // Forgets every push: the next one returns its own value.
    void clear() noexcept {
        for (float& s : suffix) s = kNone;
        position = 0;
        half = 0;
        prefix = kNone;
        last = -kNone;
        run = 0;
    }

    float push(float x) noexcept {
        float* const v = values.data();
        v[half + position] = x;
        prefix = x < prefix ? x : prefix;
        run = x >= last ? run + 1 : 1;
        if (run > length) run = length;
        last = x;
        const float older = suffix[position + 1];
        float m = older < prefix ? older : prefix;
        if (run == length) {
            // Full ring: the value W - 1 pushes back.
            std::uint32_t k = half + position + 2 * length - (length - 2);
            if (k >= 2 * length) k -= 2 * length;
            m = v[k];
        }
        if (++position == length) complete_chunk();
        return m;
    }

private:
    static constexpr float kNone = std::numeric_limits<float>::infinity();

    void complete_chunk() noexcept {
        const float* const v = values.data() + half;
        float* const s = suffix.data();
        float acc = kNone;
        for (std::uint32_t k = length; k-- > 0;) {
            acc = v[k] < acc ? v[k] : acc;
            s[k] = acc;
        }
        position = 0;
        half = half == 0 ? length : 0;
        prefix = kNone;
    }
};

}  // namespace Limiter
