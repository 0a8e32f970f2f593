// Peak-hold gain-reduction meter, written by the audio thread every frame and read (and
// restarted) by whatever thread the host reads its meter from. One 32-bit float, relaxed
// atomics: no lock, nothing else is shared.
#pragma once

#include <atomic>
#include <cmath>

namespace Comp {

// 20 log10(2): dB per log2 unit.
inline constexpr float kDbPerLog2 = 6.0205998f;

class GainReductionMeter {
public:
    explicit GainReductionMeter(float restart) noexcept : value(restart) {}

    // Audio thread: keep the larger (hold_max) or the smaller (hold_min) of the held value
    // and x. A NaN x is ignored.
    void hold_max(float x) noexcept {
        if (x > value.load(std::memory_order_relaxed)) value.store(x, std::memory_order_relaxed);
    }
    void hold_min(float x) noexcept {
        if (x < value.load(std::memory_order_relaxed)) value.store(x, std::memory_order_relaxed);
    }

    float peek() const noexcept { return value.load(std::memory_order_relaxed); }
    void restart(float x) noexcept { value.store(x, std::memory_order_relaxed); }
    // Reads the held value and restarts the meter in one step.
    float take(float restart_value) noexcept { return value.exchange(restart_value, std::memory_order_relaxed); }

private:
    std::atomic<float> value;
};
static_assert(std::atomic<float>::is_always_lock_free);

// Compressor: reduction of the static curve in log2 units (0 or more) -> dB, 0 or negative.
inline double reduction_log2_to_db(float reduction) noexcept {
    const float db = reduction * -kDbPerLog2;
    return static_cast<double>(db + 0.0f);  // no reduction reads +0 dB, not -0 dB
}

// Limiter: smallest applied gain (linear, at most 1) -> dB. A gain of 0 (an infinite input
// sample asks for it), a negative gain or NaN would read as -inf or NaN through log2f; they
// read as the floor of 2^-40 (about -240.8 dB) instead.
inline constexpr float kMeterFloorGain = 0x1p-40f;
inline double gain_to_db(float gain) noexcept {
    if (!(gain >= kMeterFloorGain)) gain = kMeterFloorGain;
    return static_cast<double>(std::log2f(gain) * kDbPerLog2);
}

}  // namespace Comp
