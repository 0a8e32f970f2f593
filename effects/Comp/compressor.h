// The compressor's signal path: a stereo-linked peak detector with attack and release, a
// static curve in log2 units (1 unit = 6.02 dB) with a downward threshold T and an upward
// threshold U below it, quadratic knees of +-3 dB, one slope (r - 1) / r for both directions
// and automatic make-up -slope x T, an output gain, and an optional look-ahead limiter that
// raises the detector so the largest peak of the last 10 ms leaves at about full scale.
//
// Per frame: delay the audio by the look-ahead; detector; (limiter: raise the detector to
// the window peak ^ (1 / slope)); level L = log2(envelope + 0.01); over-threshold amount;
// gain 2^(-slope (T + over)); (limiter: average the gain over the look-ahead so it ramps to
// its depth as the peak leaves the delay); out = output_gain x gain x delayed input.
// Single precision throughout.
#pragma once

#include <cmath>
#include <cstdint>

#include "Comp/lookahead.h"
#include "Comp/meter.h"
#include "hux/dsp/delay_line.h"
#include "hux/dsp/fast_math.h"

namespace Comp {

// dB to log2 units: log2(10) / 20.
inline constexpr float kLog2PerDb = 0.16609640419483185f;

class Compressor {
public:
    // Quadratic knee half-width, 3 dB in log2 units, and 1 / (4 K).
    static constexpr float kKnee = 0.49828923f;
    static constexpr float kKneeCurve = 0.50171667f;
    // "Thresh Up" at or below this many dB switches upward compression off.
    static constexpr double kUpOffDb = -35.9;
    // -120 dB in log2 units: puts U far below the lowest level the detector can show.
    static constexpr float kUpOff = -19.931568f;
    // The detector never sees a peak above 2^100 (+602 dBFS): an infinite sample would
    // otherwise leave the envelope at infinity or NaN for good.
    static constexpr float kPeakCeiling = 0x1p100f;
    // fast_exp2 is defined for -127 < v < 128.
    static constexpr float kExpMax = 127.0f;
    static constexpr float kExpMin = -127.0f;
    // The longest look-ahead the plug-in selects, seconds.
    static constexpr float kMaxLookahead = 0.008f;

    Compressor();

    GainReductionMeter gain_reduction_meter{0.0f};  // largest reduction since the last read, log2 units
    float output_gain = 1.0f;
    float threshold_down = 0.0f;  // log2 units
    float threshold_up = 0.0f;    // offset below threshold_down, log2 units
    float slope = 1.0f;
    float attack_time = 0.0f;     // s
    float release_time = 0.1f;    // s
    float lookahead_time = 0.0f;  // s; negative: the built-in limiter is off
    float sample_rate = 44100.0f;
    float envelope = 0.0f;
    float attack_coef = 0.0f;
    float release_coef = 0.0f;
    hux::FrameDelay frame_delay;  // n frames, delay n - 1
    bool limiter_on = false;
    SlidingMaximum peak_window;   // frame peaks over the last 10 ms
    GainAverager gain_average;    // the gain over the last n frames

    void set_threshold_down(float db);
    void set_threshold_up(float db);
    void set_ratio(float r);
    void set_attack(float seconds);
    void set_release(float seconds);
    void set_output(float db);
    void set_lookahead(float seconds);
    void set_sample_rate(std::int32_t rate);
    void reset();
    void reserve_lookahead(std::int32_t rate);

    // Delay of the audio in frames, n - 1.
    std::uint32_t delay_frames() const noexcept { return static_cast<std::uint32_t>(frame_delay.frames.size()) - 1u; }

    // Once per block, before the first frame (also for blocks of no frames).
    void begin_block() noexcept { gain_average.renormalise(); }

    void process_frame(float xL, float xR, float& outL, float& outR) noexcept {
        const hux::StereoPair<float> y = frame_delay.process(xL, xR);

        const float aL = std::fabs(xL);
        const float aR = std::fabs(xR);
        float p = aR > aL ? aR : aL;
        if (!(p <= kPeakCeiling)) p = p > kPeakCeiling ? kPeakCeiling : 0.0f;  // +inf clipped, NaN ignored

        const float c = p > envelope ? attack_coef : release_coef;
        envelope = p + (envelope - p) * c;

        if (limiter_on) {
            const float w = peak_window.push(p);
            float v = hux::fast_log2(w) / slope;
            if (v > kExpMax) v = kExpMax;
            const float raise = v <= kExpMin ? 0.0f : hux::fast_exp2(v);
            if (raise > envelope) envelope = raise;
        }

        const float level = hux::fast_log2(envelope + 0.01f);
        const float t = threshold_down;
        const float u = threshold_up + t;
        float over;
        if (level >= t + kKnee) {
            over = level - t;
        } else if (level > t + (-kKnee)) {
            const float d = level - (t + (-kKnee));
            over = (d * d) * kKneeCurve;
        } else if (u + (-kKnee) > level) {
            over = level - u;
        } else if (u + kKnee > level) {
            const float d = level - (u + kKnee);
            over = (d * d) * (-kKneeCurve);
        } else {
            over = 0.0f;
        }

        gain_reduction_meter.hold_max(over * slope);

        float e = (-slope) * (t + over);
        if (e > kExpMax) e = kExpMax;
        if (e < kExpMin) e = kExpMin;
        float g = hux::fast_exp2(e);
        if (limiter_on) g = gain_average.push(g);

        outL = output_gain * (g * y.left);
        outR = output_gain * (g * y.right);
    }

    // Reads the held reduction in dB (0 or negative) and restarts the meter at 0.
    double read_gain_reduction() noexcept { return reduction_log2_to_db(gain_reduction_meter.take(0.0f)); }
};

}  // namespace Comp
