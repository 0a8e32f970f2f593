// The limiter effect, qhLimiter: a stereo-linked brick-wall limiter with a 2 ms look-ahead,
// instant attack and a 100 ms linear release; "Output" is the ceiling, reached through
// automatic make-up gain (Output - Threshold dB).
//
// Per frame: delay the audio by h - 1 frames (h = 2 ms); required gain
// threshold / (peak + 0.001), at most 1; minimum of it over this frame and the h before;
// instant attack to that minimum, straight-line release toward 1; average of the held gain
// over h frames, which reaches its depth exactly when the peak leaves the delay;
// out = average x make-up x delayed input. No output sample exceeds the "Output" level.
#pragma once

#include <cstdint>

#include "Comp/lookahead.h"
#include "Comp/meter.h"
#include "hux/dsp/delay_line.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Limiter {

enum ParamId : std::uint32_t { kThreshold = 0, kOutput = 1 };

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhLimiter",
        .clap_id = "audio.qh.limiter",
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
    Comp::SlidingMinimum gain_window;    // required gain over this frame and the h before
    float held_gain = 1.0f;
    float threshold_gain = 1.0f;
    float release_step = 0.0f;           // per-frame rise during a release
    float release_length = 1.0f;         // frames, 100 ms
    Comp::GainReductionMeter gain_reduction_meter{1.0f};  // smallest averaged gain since the last read
    float makeup_gain = 1.0f;
    hux::ParameterLinear threshold;
    hux::ParameterLinear output;
    std::uint32_t sample_rate = 44100;

private:
    void update_gains();
    void size_for_rate(std::uint32_t rate);
};

}  // namespace Limiter
