// The limiter's window minimum against the monotonic queue it stands in for
// (Comp::SlidingMinimum with window W and a ring of W entries): the same value at every
// push, bit for bit, over noise, few-level values with many ties, long rising and flat
// runs (where that queue's ring fills and drops its oldest entry), and clears in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Comp/lookahead.h"
#include "Limiter/window_minimum.h"
#include "support/signals.h"

namespace {

using test_support::Lcg64;

// Required gains as the limiter makes them: in [0, 1], often exactly 1, in stretches of
// noise, of a few levels, of slow rises and of constants.
std::vector<float> gains(std::size_t n, std::uint64_t seed) {
    Lcg64 rnd(seed);
    std::vector<float> v(n);
    std::size_t i = 0;
    while (i < n) {
        const int kind = static_cast<int>(rnd.unit() * 4.0);
        const std::size_t len = 1 + static_cast<std::size_t>(rnd.unit() * 400.0);
        float level = static_cast<float>(rnd.unit());
        for (std::size_t k = 0; k < len && i < n; ++k, ++i) {
            switch (kind) {
                case 0: v[i] = static_cast<float>(rnd.unit()); break;
                case 1: v[i] = static_cast<float>(static_cast<int>(rnd.unit() * 3.0)) * 0.5f; break;
                case 2: level = level + static_cast<float>(rnd.unit()) * 0.01f; v[i] = level < 1.0f ? level : 1.0f; break;
                default: v[i] = level; break;
            }
        }
    }
    return v;
}

class WindowMinimumMatchesQueue : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WindowMinimumMatchesQueue, EveryPush) {
    const std::uint32_t w = GetParam();
    Comp::SlidingMinimum queue;
    queue.configure(w, w);
    Limiter::WindowMinimum fast;
    fast.configure(w);
    const std::vector<float> v = gains(200000, 7 + w);
    Lcg64 rnd(w);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (rnd.unit() < 0.0005) {
            queue.clear();
            fast.clear();
        }
        const float a = queue.push(v[i]);
        const float b = fast.push(v[i]);
        ASSERT_EQ(a, b) << "push " << i << " of " << v[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowMinimumMatchesQueue, ::testing::Values(1u, 2u, 3u, 7u, 88u, 96u, 191u));

// The full-ring case in its smallest form: W = C = 2, a strictly rising run returns the
// value one push back, not the oldest of the three in the window.
TEST(WindowMinimum, RisingRunInFullRing) {
    Limiter::WindowMinimum m;
    m.configure(2);
    EXPECT_EQ(m.push(0.1f), 0.1f);
    EXPECT_EQ(m.push(0.2f), 0.1f);
    EXPECT_EQ(m.push(0.3f), 0.2f);
    EXPECT_EQ(m.push(0.05f), 0.05f);
    m.clear();
    EXPECT_EQ(m.push(0.7f), 0.7f);
}

}  // namespace
