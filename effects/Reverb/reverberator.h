// The interface both reverberation algorithms implement, and the in-place holder of both
// with the one in use.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>

#include "hux/dsp/stereo.h"

namespace Reverb {

using Frame = hux::StereoPair<float>;

// One stereo reverberation algorithm. Configuration order: set_sample_rate, then
// set_modulation and set_size, then set_decay (which uses the lengths set_size chose).
class IReverberator {
public:
    virtual ~IReverberator() = default;
    // Clears all delay memory and filter states (memory that no block has written since it
    // was last cleared is left as it is); positions, parameters and the modulation phase stay.
    virtual void reset() = 0;
    virtual void set_sample_rate(std::uint32_t rate) = 0;
    // amount 0..1: modulation depth of amount x 1 ms.
    virtual void set_modulation(float amount) = 0;
    // Reserves, at the current rate, all the delay memory that set_size needs for every
    // diffusion count and every size up to `largest_size`, and touches it once. Content in use
    // stays. May allocate (std::bad_alloc).
    virtual void reserve(float largest_size) = 0;
    // Starts over as a reverberator newly built and given the current rate: delay memory and
    // filter states zero (memory that no block has written since it was last cleared is left
    // as it is), write positions at the start, the modulation phase at its origin. The caller
    // follows with set_modulation, set_size and set_decay. Never allocates.
    virtual void restart() = 0;
    // diffusion: number of diffusion stages 0..4; size: room size in metres / 1000.
    // Allocates only beyond what reserve has set aside at this rate.
    virtual void set_size(std::uint32_t diffusion, float size) = 0;
    // time: decay time in seconds (60 dB at low frequencies with damp 0); damp 0..1.
    virtual void set_decay(float time, float damp) = 0;
    // Once per audio block, before the block's first process (every process follows one:
    // from here on the delay memory counts as written).
    virtual void begin_block() = 0;
    // One frame in, the reverberated signal only out.
    virtual Frame process(Frame x) = 0;

protected:
    IReverberator() = default;
    IReverberator(const IReverberator&) = default;
    IReverberator(IReverberator&&) = default;
    IReverberator& operator=(const IReverberator&) = delete;
    IReverberator& operator=(IReverberator&&) = delete;
};

// Holds one reverberator of each kind in place (no heap block for the objects themselves)
// and selects the one in use. Each keeps its own delay memory, so selecting another kind
// never allocates.
template <typename... Kinds>
class ReverberatorSlot {
public:
    ReverberatorSlot() noexcept : held(&std::get<0>(kinds)) {}
    ReverberatorSlot(const ReverberatorSlot&) = delete;
    ReverberatorSlot& operator=(const ReverberatorSlot&) = delete;

    // Makes the reverberator of kind T the one in use; it keeps its state and memory.
    template <typename T>
    void select() noexcept {
        held = &std::get<T>(kinds);
    }
    // Calls `f` with every reverberator, in the order of the kinds.
    template <typename F>
    void for_each(F&& f) {
        std::apply([&f](Kinds&... k) { (f(k), ...); }, kinds);
    }
    // Ends every reverberator and builds each anew, without delay memory; the selection stays.
    void renew() noexcept {
        std::apply([](Kinds&... k) { (renew_one(k), ...); }, kinds);
    }

    IReverberator& operator*() noexcept { return *held; }
    IReverberator* operator->() noexcept { return held; }

private:
    template <typename T>
    static void renew_one(T& k) noexcept {
        static_assert(std::is_nothrow_default_constructible_v<T>);
        std::destroy_at(&k);
        std::construct_at(&k);
    }

    std::tuple<Kinds...> kinds;
    IReverberator* held;
};

}  // namespace Reverb
