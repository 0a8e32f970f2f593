// The limiter effect, qhLimiter: a stereo-linked brick-wall limiter with a 2 ms look-ahead,
// instant attack and a 100 ms linear release; "Output" is the ceiling, reached through
// automatic make-up gain (Output - Threshold dB).
//
// Per frame: delay the audio by h - 1 frames (h = 2 ms); required gain
// threshold / (peak + 0.001), at most 1; minimum of it over this frame and the h before;
// instant attack to that minimum, straight-line release toward 1; average of the held gain
// over h frames, which reaches its depth exactly when the peak leaves the delay;
// out = average x make-up x delayed input. No output sample exceeds the "Output" level.
// The make-up gain is delayed with the audio: a frame leaves with the make-up that belonged
// to the threshold its required gain was computed with, so the ceiling also holds in the
// 2 ms after "Threshold" or "Output" change.
#pragma once

#include <cstdint>
#include <vector>

#include "Comp/lookahead.h"
#include "Comp/meter.h"
#include "Limiter/window_minimum.h"
#include "hux/dsp/delay_line.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Limiter {

enum ParamId : std::uint32_t { kThreshold = 0, kOutput = 1 };

// One gain per frame of the look-ahead delay, delayed exactly as hux::FrameDelay delays audio.
struct GainDelay {
    std::vector<float> gains = std::vector<float>(1, 1.0f);
    std::uint32_t index = 0;

    // n >= 1 frames, all holding g; index 0.
    void resize(std::uint32_t n, float g) {
        gains.assign(n < 1 ? 1 : n, g);
        index = 0;
    }
    void fill(float g) noexcept {
        for (float& x : gains) x = g;
    }
    // Stores g and returns the gain stored n - 1 calls earlier.
    float process(float g) noexcept {
        gains[index] = g;
        if (++index >= gains.size()) index = 0;
        return gains[index];
    }
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhLimiter",
        .clap_id = "com.quarnholt.limiter",
        .vst3_cid = {'V', 'S', 'T', 0xC4, 0x93, 0xFA, 0x12, 'q', 'h', 'l', 'i', 'm', 'i', 't', 'e', 'r'},
        .chunk_id = 0xC493FA12,
        .program_number = 0,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    void reset();
    void on_parameter_change(std::uint32_t id);
    // 32-bit only: the VST3 binding refuses 64-bit processing for this effect.
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    // Smallest applied gain since the last read, in dB (0 or negative); restarts the meter.
    double read_gain_reduction() { return Comp::gain_to_db(gain_reduction_meter.take(1.0f)); }

    // Look-ahead length in frames for a rate: 2 ms, at least one frame.
    static std::uint32_t lookahead_length(std::uint32_t rate);

    hux::FrameDelay frame_delay;         // h frames, delay h - 1
    Comp::GainAverager gain_average;     // held gain over h frames
    WindowMinimum gain_window;           // required gain over this frame and the h before
    float held_gain = 1.0f;
    float threshold_gain = 1.0f;
    float release_step = 0.0f;           // per-frame rise during a release
    float release_length = 1.0f;         // frames, 100 ms
    Comp::GainReductionMeter gain_reduction_meter{1.0f};  // smallest averaged gain since the last read
    float makeup_gain = 1.0f;
    GainDelay makeup_delay;              // make-up of each frame in the delay
    hux::ParameterLinear threshold;
    hux::ParameterLinear output;
    std::uint32_t sample_rate = 44100;

private:
    void update_gains();
    void size_for_rate(std::uint32_t rate);
};

}  // namespace Limiter
