// The look-ahead gain blocks: window maximum/minimum and the moving gain average.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "Comp/lookahead.h"
#include "support/signals.h"

namespace {

using Comp::GainAverager;
using Comp::SlidingMaximum;
using Comp::SlidingMinimum;

template <typename Block>
std::vector<float> push_all(Block& b, std::initializer_list<float> xs) {
    std::vector<float> out;
    for (float x : xs) out.push_back(b.push(x));
    return out;
}

// Every sequence is run with the push counter starting at 0, just below 2^31 and just
// below 2^32, so the window test is checked across both wraps.
class WindowTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    template <typename Block>
    void start(Block& b, std::uint32_t window, std::size_t capacity) {
        b.configure(window, capacity);
        b.counter = GetParam();
    }
};

TEST_P(WindowTest, MaximumHoldsOverWindowAndCapacity) {
    SlidingMaximum wide, narrow;
    start(wide, 2, 4);
    start(narrow, 2, 2);
    EXPECT_EQ(push_all(wide, {5, 1, 1, 1}), (std::vector<float>{5, 5, 5, 1}));
    EXPECT_EQ(push_all(narrow, {5, 1, 1, 1}), (std::vector<float>{5, 5, 1, 1}));
}

TEST_P(WindowTest, MinimumHoldsOverWindow) {
    SlidingMinimum m;
    start(m, 2, 4);
    EXPECT_EQ(push_all(m, {0.3f, 1, 1, 1}), (std::vector<float>{0.3f, 0.3f, 0.3f, 1}));
}

TEST_P(WindowTest, EqualValuesAreKept) {
    SlidingMaximum m;
    start(m, 3, 3);
    EXPECT_EQ(push_all(m, {0.7f, 0.7f, 0.7f, 0.7f, 0.7f}), (std::vector<float>(5, 0.7f)));
}

TEST_P(WindowTest, FullRingOverwritesOldestInFallingRun) {
    SlidingMaximum m;
    start(m, 3, 3);
    EXPECT_EQ(push_all(m, {9, 8, 7, 6}), (std::vector<float>{9, 9, 9, 8}));
}

TEST_P(WindowTest, ClearForgetsHistory) {
    SlidingMaximum m;
    start(m, 4, 4);
    push_all(m, {9, 8});
    m.clear();
    EXPECT_EQ(m.push(1.0f), 1.0f);
    EXPECT_EQ(m.push(0.5f), 1.0f);
}

// Against a brute-force maximum/minimum of the current value and the W before it, over a
// long random stream that runs through the counter's wrap.
TEST_P(WindowTest, MatchesBruteForceAcrossWrap) {
    constexpr std::uint32_t W = 37;
    SlidingMaximum mx;
    SlidingMinimum mn;
    start(mx, W, W + 1);
    start(mn, W, W + 1);
    mx.counter = mn.counter = GetParam() - 500;
    test_support::Lcg64 rnd(7);
    std::deque<float> history;
    for (int i = 0; i < 5000; ++i) {
        // Runs of equal and of falling values as well as noise.
        const float x = i % 300 < 100 ? 0.5f : static_cast<float>(rnd.unit());
        history.push_back(x);
        if (history.size() > W + 1) history.pop_front();
        float want_max = history.front(), want_min = history.front();
        for (float h : history) want_max = std::max(want_max, h), want_min = std::min(want_min, h);
        ASSERT_EQ(mx.push(x), want_max) << "push " << i;
        ASSERT_EQ(mn.push(x), want_min) << "push " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Counters, WindowTest, ::testing::Values(0u, 0x7FFFFFFEu, 0xFFFFFFFEu));

TEST(SlidingWindow, UnconfiguredReturnsItsInput) {
    SlidingMaximum m;  // capacity 0
    EXPECT_EQ(m.push(3.0f), 3.0f);
    EXPECT_EQ(m.push(1.0f), 1.0f);
}

TEST(GainAverager, RestartReadsAsUnityHistory) {
    GainAverager a;
    a.resize(4);
    a.restart();
    a.renormalise();
    std::vector<float> out;
    for (int i = 0; i < 5; ++i) out.push_back(a.push(0.5f));
    EXPECT_EQ(out, (std::vector<float>{0.875f, 0.75f, 0.625f, 0.5f, 0.5f}));
}

TEST(GainAverager, ClearHistoryReadsAsZeroHistory) {
    GainAverager a;
    a.resize(4);
    a.clear_history();
    std::vector<float> out;
    for (int i = 0; i < 5; ++i) out.push_back(a.push(0.5f));
    EXPECT_EQ(out, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.5f}));
}

TEST(GainAverager, SingleSlotPassesTheGain) {
    GainAverager a;
    a.resize(1);
    for (float g : {0.3f, 1.0f, 0.01f}) EXPECT_EQ(a.push(g), g);
}

TEST(GainAverager, RestartMidStreamAndAfterResize) {
    GainAverager a;
    a.resize(3);
    for (int i = 0; i < 7; ++i) a.push(0.2f);  // index somewhere in the ring
    a.restart();
    EXPECT_FLOAT_EQ(a.push(0.4f), (0.4f + 2.0f) / 3.0f);
    a.resize(5);
    a.restart();
    EXPECT_FLOAT_EQ(a.push(0.0f), 4.0f / 5.0f);
}

// The mean must stay accurate however many pushes a block holds and however small the
// gains are: the limiter's ceiling depends on it (deep reduction, blocks of 8192).
TEST(GainAverager, MeanStaysExactOverLongBlocksOfSmallGains) {
    constexpr std::uint32_t n = 88;
    GainAverager a;
    a.resize(n);
    a.restart();
    test_support::Lcg64 rnd(3);
    std::deque<double> window(n - 1, 1.0);
    double worst = 0.0;
    for (int block = 0; block < 6; ++block) {
        a.renormalise();
        for (int i = 0; i < 8192; ++i) {
            // Unity for most of the block, then 40 dB of reduction at its end.
            const float g = i < 8000 ? 1.0f : static_cast<float>(0.01 * (1.0 + 0.05 * rnd.unit()));
            window.push_back(g);
            if (window.size() > n) window.pop_front();
            double mean = 0.0;
            for (double w : window) mean += w;
            mean /= n;
            worst = std::max(worst, std::fabs(a.push(g) - mean) / mean);
        }
    }
    EXPECT_LT(worst, 1e-6);
}

}  // namespace
