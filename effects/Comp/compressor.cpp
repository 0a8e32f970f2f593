#include "Comp/compressor.h"

#include <algorithm>
#include <cmath>

namespace Comp {

namespace {
constexpr float kHundredth = 0.01f;  // keeps the attack coefficient defined at 0 ms

// Frames of look-ahead for t seconds at fs: lroundf(t fs), at least 0 (also for NaN).
std::uint32_t lookahead_frames(float t, float fs) {
    const float a = t * fs;
    if (!(a > 0.0f)) return 0;
    return static_cast<std::uint32_t>(std::lround(a));
}
}  // namespace

// Room for the longest look-ahead (8 ms) at a rate, so that switching "Limiter Attack"
// during playback resizes within reserved storage and does not allocate.
void Compressor::reserve_lookahead(std::int32_t rate) {
    const std::size_t n = lookahead_frames(kMaxLookahead, static_cast<float>(rate)) + 1u;
    frame_delay.frames.reserve(n);
    gain_average.sums.reserve(n);
}

Compressor::Compressor() {
    // Valid from construction: rings sized for 44100 Hz, the limiter off, no delay.
    reserve_lookahead(44100);
    frame_delay.resize(1);
    gain_average.resize(1);
    gain_average.clear_history();
    peak_window.configure(44100 / 100, 44100 / 100);
}

void Compressor::set_threshold_down(float db) { threshold_down = db * kLog2PerDb; }

void Compressor::set_threshold_up(float db) {
    threshold_up = static_cast<double>(db) < kUpOffDb ? kUpOff : db * kLog2PerDb;
}

void Compressor::set_ratio(float r) {
    const float rr = 1.1f > r ? 1.1f : r;
    slope = (-1.0f + rr) / rr;
}

void Compressor::set_attack(float seconds) {
    attack_time = seconds;
    attack_coef = std::exp(-1.0f / (seconds * sample_rate + kHundredth));
}

void Compressor::set_release(float seconds) {
    release_time = seconds;
    release_coef = std::exp(-1.0f / (seconds * sample_rate));
}

void Compressor::set_output(float db) { output_gain = std::exp2(db * kLog2PerDb); }

void Compressor::set_lookahead(float seconds) {
    limiter_on = seconds >= 0.0f;
    lookahead_time = seconds;
    const std::uint32_t n = lookahead_frames(seconds, sample_rate) + 1u;
    frame_delay.resize(n);
    gain_average.resize(n);
    gain_average.clear_history();
}

void Compressor::set_sample_rate(std::int32_t rate) {
    if (rate < 1) rate = 1;
    sample_rate = static_cast<float>(rate);
    reserve_lookahead(rate);
    attack_coef = std::exp(-1.0f / (attack_time * sample_rate + kHundredth));
    release_coef = std::exp(-1.0f / (sample_rate * release_time));
    set_lookahead(lookahead_time);
    const std::uint32_t window = static_cast<std::uint32_t>(rate / 100);
    peak_window.configure(window, std::max<std::size_t>(peak_window.capacity(), window));
}

void Compressor::reset() {
    gain_reduction_meter.restart(0.0f);
    envelope = 0.0f;
    frame_delay.clear();
    peak_window.clear();
    gain_average.restart();
}

}  // namespace Comp
