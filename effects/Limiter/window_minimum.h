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
    static constexpr float kNone = std::numeric_limits<float>::infinity();

    // Where the pushes stand; a copy in a local lets a loop keep it in registers (push_at),
    // written back afterwards.
    struct Cursor {
        std::uint32_t position = 0;  // next position in the current chunk, 0 to L - 1
        std::uint32_t half = 0;      // start of the current chunk in values: 0 or L
        float prefix = kNone;        // smallest of the current chunk so far
        float last = -kNone;         // the previous push (-inf after a clear)
        std::uint32_t run = 0;       // non-decreasing run ending at the last push, at most L
    };

    // The last 2L pushes: the current chunk and the one before, alternating halves.
    std::vector<float> values = std::vector<float>(4, 0.0f);
    // suffix[k]: smallest of positions k to L - 1 of the previous complete chunk; suffix[L]
    // is +inf (no value).
    std::vector<float> suffix = std::vector<float>(3, kNone);
    std::uint32_t window = 1;  // W
    std::uint32_t length = 2;  // L = W + 1
    Cursor cursor;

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
        cursor = Cursor{};
    }

    float push(float x) noexcept { return push_at(cursor, x); }

    // push with the cursor held elsewhere.
    float push_at(Cursor& c, float x) noexcept {
        float* const v = values.data();
        const std::uint32_t l = length;
        v[c.half + c.position] = x;
        c.prefix = x < c.prefix ? x : c.prefix;
        c.run = x >= c.last ? c.run + 1 : 1;
        if (c.run > l) c.run = l;
        c.last = x;
        const float older = suffix.data()[c.position + 1];
        float m = older < c.prefix ? older : c.prefix;
        if (c.run == l) {
            // Full ring: the value W - 1 pushes back.
            std::uint32_t k = c.half + c.position + 2 * l - (l - 2);
            if (k >= 2 * l) k -= 2 * l;
            m = v[k];
        }
        if (++c.position == l) complete_chunk(c);
        return m;
    }

private:
    void complete_chunk(Cursor& c) noexcept {
        const float* const v = values.data() + c.half;
        float* const s = suffix.data();
        float acc = kNone;
        for (std::uint32_t k = length; k-- > 0;) {
            acc = v[k] < acc ? v[k] : acc;
            s[k] = acc;
        }
        c.position = 0;
        c.half = c.half == 0 ? length : 0;
        c.prefix = kNone;
    }
};

}  // namespace Limiter
