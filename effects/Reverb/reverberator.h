// The interface both reverberation algorithms implement, and the in-place holder of the
// current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "hux/dsp/stereo.h"

namespace Reverb {

using Frame = hux::StereoPair<float>;

// One stereo reverberation algorithm. Configuration order: set_sample_rate, then
// set_modulation and set_size, then set_decay (which uses the lengths set_size chose).
class IReverberator {
public:
    virtual ~IReverberator() = default;
    // Clears all delay memory and filter states; positions, parameters and the modulation
    // phase stay.
    virtual void reset() = 0;
    virtual void set_sample_rate(std::uint32_t rate) = 0;
    // amount 0..1: modulation depth of amount x 1 ms.
    virtual void set_modulation(float amount) = 0;
    // diffusion: number of diffusion stages 0..4; size: room size in metres / 1000.
    // May allocate.
    virtual void set_size(std::uint32_t diffusion, float size) = 0;
    // time: decay time in seconds (60 dB at low frequencies with damp 0); damp 0..1.
    virtual void set_decay(float time, float damp) = 0;
    // Once per audio block, before the block's first process.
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

// Holds exactly one reverberator object in place (no heap block for the object itself).
// `destroy` ends the held object's life; it is null only for the moment of a replacement.
template <typename... Kinds>
class ReverberatorSlot {
public:
    ReverberatorSlot() = default;
    ReverberatorSlot(const ReverberatorSlot&) = delete;
    ReverberatorSlot& operator=(const ReverberatorSlot&) = delete;
    ~ReverberatorSlot() { clear(); }

    // Ends the held object, then moves `fresh` into the storage (its memory ownership moves
    // with it; `fresh` is left empty).
    template <typename R>
    void replace(R&& fresh) noexcept {
        using T = std::remove_cvref_t<R>;
        static_assert(sizeof(T) <= sizeof(storage) && alignof(T) <= alignof(Storage));
        static_assert(std::is_nothrow_move_constructible_v<T>);
        clear();
        held = ::new (static_cast<void*>(storage.bytes)) T(std::move(fresh));
        destroy = &destroy_held<T>;
    }

    IReverberator& operator*() noexcept { return *held; }
    IReverberator* operator->() noexcept { return held; }

private:
    template <typename T>
    static void destroy_held(void* where) noexcept {
        static_cast<T*>(where)->~T();
    }
    void clear() noexcept {
        if (destroy != nullptr) destroy(storage.bytes);
        destroy = nullptr;
        held = nullptr;
    }

    static constexpr std::size_t max_size() {
        std::size_t s = 0;
        ((s = sizeof(Kinds) > s ? sizeof(Kinds) : s), ...);
        return s;
    }
    static constexpr std::size_t max_align() {
        std::size_t a = 1;
        ((a = alignof(Kinds) > a ? alignof(Kinds) : a), ...);
        return a;
    }
    struct alignas(max_align()) Storage {
        std::byte bytes[max_size()];
    };

    Storage storage;
    void (*destroy)(void*) = nullptr;
    IReverberator* held = nullptr;
};

}  // namespace Reverb
