/*
 * Tests EffectBase's hand-over of parameter changes between threads. apply_program and
 * mark_changed add ids to pending, which is guarded by pending_lock. In each block, take_pending
 * moves them into changed, clear_events empties the event queue, and apply_changed calls
 * on_parameter_change once per changed id; Crusher records those calls in hooks. Further tests
 * cover the event queue's ordering, a block path that must not allocate, and current_program's
 * snapshot of plain values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core_support.h"

namespace {

using core_test::Crusher;
using Ids = std::vector<std::uint32_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Exchange : public ::testing::Test {
protected:
    // One block's exchange as the bindings run it: take pending, drop old events, hooks.
    Ids block() {
        // Clearing hooks first means the returned ids are only the hook calls made in this block.
        fx.hooks.clear();
        fx.take_pending();
        fx.clear_events();
        // apply_changed runs after take_pending, so ids marked before the block reach their hooks
        // in this same block.
        hux::apply_changed(fx);
        return fx.hooks;
    }
    // Copies pending under pending_lock, the same lock the busy-lock test holds to keep
    // take_pending out.
    Ids pending() {
        std::lock_guard<std::mutex> guard(fx.pending_lock);
        return Ids(fx.pending.begin(), fx.pending.end());
    }
    hux::Program program(std::initializer_list<std::pair<const std::uint32_t, float>> values) {
        hux::Program p;
        for (const auto& [id, v] : values) p.values.emplace(id, v);
        return p;
    }

    core_test::NullHost host;
    Crusher fx{host};
};

TEST_F(Exchange, StartsEmptyWithTheBinding) {
    EXPECT_EQ(fx.binding, &host);
    EXPECT_TRUE(fx.pending.empty());
    EXPECT_TRUE(fx.changed.empty());
    EXPECT_TRUE(fx.event_queue.empty());
    EXPECT_TRUE(block().empty());
}

// Out-of-range values are clamped: 50 Hz goes up to decimate's minimum, and 99 goes down to
// resolution's maximum of 17. Id 9 matches no parameter and is ignored. An id is marked even when
// its value does not change, and an empty program marks nothing.
TEST_F(Exchange, ApplyProgramSetsClampsAndMarksEveryNamedId) {
    fx.apply_program(program({{0, 5.0f}, {1, 50.0f}, {9, 3.0f}}));
    EXPECT_EQ(fx.resolution.value, 5.0f);
    EXPECT_EQ(fx.decimate.value, fx.decimate.min);  // 50 Hz is below 100 Hz
    EXPECT_EQ(pending(), (Ids{0, 1}));              // id 9 belongs to no parameter
    EXPECT_EQ(block(), (Ids{0, 1}));

    fx.apply_program(program({{0, 5.0f}}));  // unchanged, still marked
    fx.apply_program(program({{0, 99.0f}}));
    EXPECT_EQ(fx.resolution.value, 17.0f);
    EXPECT_EQ(block(), (Ids{0}));

    fx.apply_program(hux::Program{});
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(block().empty());
}

// A NaN value must be skipped before it is converted. The switch's from_plain turns NaN into 0, so
// converting first would have changed it. Here it keeps 1 and nothing is pending.
TEST_F(Exchange, ApplyProgramSkipsNaN) {
    fx.apply_program(program({{0, kNaN}, {1, 1000.0f}}));
    EXPECT_EQ(fx.resolution.value, 17.0f);
    EXPECT_EQ(fx.decimate.value, std::log2(1000.0f));
    EXPECT_EQ(pending(), (Ids{1}));

    // a class whose from_plain turns NaN into a number skips it too
    struct WithSwitch : hux::EffectBase {
        explicit WithSwitch(hux::IHost& h) : hux::EffectBase(h) { param_list = {&on}; }
        hux::ParameterSwitch on{2, "On", 1.0f};
    } sw(host);
    sw.apply_program(program({{2, kNaN}}));
    EXPECT_EQ(sw.on.value, 1.0f);
    EXPECT_TRUE(sw.pending.empty());
}

// Marking 5, 1, 3, 1, 5 gives hooks 1, 3, 5, each once and in ascending order. The following
// blocks find changed emptied and call nothing.
TEST_F(Exchange, HooksRunOnceAscendingThenNotAgain) {
    for (std::uint32_t id : {5u, 1u, 3u, 1u, 5u}) fx.mark_changed(id);
    EXPECT_EQ(block(), (Ids{1, 3, 5}));
    EXPECT_TRUE(block().empty());
    EXPECT_TRUE(block().empty());
}

// While another thread holds pending_lock, block() must not wait. Id 0 stays in pending, and
// changed, which still held 1 from the previous block, must be emptied rather than run again.
// After the lock is released, the next block delivers 0.
TEST_F(Exchange, BusyLockLeavesIdsPendingAndChangedEmpty) {
    fx.mark_changed(1);
    EXPECT_EQ(block(), (Ids{1}));  // changed now holds {1}
    fx.mark_changed(0);

    std::atomic<bool> locked{false}, release{false};
    // The thread holds pending_lock until release is set. The spin on locked makes sure the lock
    // is held before block() runs.
    std::thread main_thread([&] {
        std::lock_guard<std::mutex> guard(fx.pending_lock);
        locked = true;
        while (!release) std::this_thread::yield();
    });
    while (!locked) std::this_thread::yield();
    const Ids busy = block();
    release = true;
    main_thread.join();

    EXPECT_TRUE(busy.empty()) << "the previous block's ids ran again";
    EXPECT_TRUE(fx.changed.empty());
    EXPECT_EQ(pending(), (Ids{0}));
    EXPECT_EQ(block(), (Ids{0}));
}

// Events pushed with times 5, 2, 9 must come out 2, 5, 9, smallest time first. clear_events must
// empty the queue.
TEST_F(Exchange, EventsComeOutEarliestFirst) {
    hux::Event e{};
    e.type = hux::EventType::NoteOn;
    for (std::uint32_t t : {5u, 2u, 9u}) {
        e.time = t;
        fx.event_queue.push(e);
    }
    Ids times;
    while (!fx.event_queue.empty()) {
        times.push_back(fx.event_queue.top().time);
        fx.event_queue.pop();
    }
    EXPECT_EQ(times, (Ids{2, 5, 9}));

    fx.event_queue.push(e);
    fx.clear_events();
    EXPECT_TRUE(fx.event_queue.empty());
}

// hooks has room reserved and 200 ids are marked before the counters are reset. Three full rounds
// of the block path, each pushing 300 events, must make no call to global operator new. Because
// clear_events starts each round, at most 300 events are queued at once. Only the first round
// delivers ids, so hooks ends at 200.
TEST_F(Exchange, BlockPathDoesNotAllocate) {
    fx.hooks.reserve(256);
    for (std::uint32_t id = 0; id < 200; ++id) fx.mark_changed(id * 7);
    hux::Event e{};
    core_test::reset_allocation_stats();
    for (int round = 0; round < 3; ++round) {
        fx.take_pending();
        fx.clear_events();
        hux::apply_changed(fx);
        for (std::uint32_t t = 0; t < 300; ++t) {
            // (t * 37) % 128 pushes the times out of order, so the queue actually has to reorder
            // them.
            e.time = (t * 37) % 128;
            fx.event_queue.push(e);
        }
    }
    EXPECT_EQ(core_test::allocation_count(), 0u);
    EXPECT_EQ(fx.hooks.size(), 200u);
}

// Two parameters share id 7. Only the first in param_list, a with 1, is recorded, so the snapshot
// holds two values. Freq goes to log2 and back through to_plain, which is why 518 expects
// exp2(log2(1000)) rather than 1000. The program number is the one passed in, and the name is
// empty.
TEST(CurrentProgram, PlainValuesFirstEntryOfAnIdWins) {
    core_test::NullHost host;
    struct Twice : hux::EffectBase {
        explicit Twice(hux::IHost& h) : hux::EffectBase(h) { param_list = {&freq, &a, &b}; }
        hux::ParameterLog freq{3, "Freq", "Hz", 20.0f, 20000.0f, 1000.0f, 0};
        hux::ParameterLinear a{7, "A", "", 0.0f, 10.0f, 1.0f, 1};
        hux::ParameterLinear b{7, "B", "", 0.0f, 10.0f, 2.0f, 1};
    } fx(host);
    const hux::Program p = hux::current_program(fx, 1);
    EXPECT_EQ(p.number, 1u);
    EXPECT_TRUE(p.name.empty());
    ASSERT_EQ(p.values.size(), 2u);
    EXPECT_EQ(p.values.at(3), std::exp2(std::log2(1000.0f)));
    EXPECT_EQ(p.values.at(7), 1.0f);
}

}  // namespace
