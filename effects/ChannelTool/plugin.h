// The channel tool: a whole-sample delay per channel (negative delays become latency: the
// other channel is delayed by the difference), then an output matrix that folds channel
// flip, polarity, width, pan and gain into four gains ramped linearly over each block.
//
// Signal flow per frame:
//   in -> ring (push, then whole-sample read per lane; bypassed while both delays are 0)
//      -> outL = straight.L aL + swapped.L aR,  outR = straight.R aR + swapped.R aL
#pragma once

#include <cstdint>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace ChannelTool {

// Host-visible parameter ids; display order is id order.
enum ParamId : std::uint32_t {
    kDelayL = 0,
    kDelayR = 1,
    kDelayLink = 2,
    kInvertL = 3,
    kInvertR = 4,
    kFlip = 5,
    kWidth = 6,
    kPan = 7,
    kGain = 8,
    kParamCount = 9,
};

// A pair of gains, left lane then right lane.
struct GainPair {
    double left = 0.0;
    double right = 0.0;
};

// One ramped pair of output gains: `current` moves by `step` per frame toward `target`.
struct GainRamp {
    GainPair target;
    GainPair current;
    GainPair step;
};

// outL = straight.L aL + swapped.L aR, outR = straight.R aR + swapped.R aL.
struct OutputMatrix {
    GainRamp straight;
    GainRamp swapped;
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhChannelTool",
        .clap_id = "qhChannelTool",
        .vst3_cid = {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x0B, 'q', 'h', 'c', 'h', 'a', 'n', 'n', 'e', 'l'},
        .chunk_id = 0xB493FA0B,
        .program_number = 0,
    };

    // The ring's frame count at a rate: the smallest power of two above floor(rate / 5), so
    // two 100 ms delays (one of them made of latency) always fit.
    static std::uint32_t ring_frames(std::int32_t rate);

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    // Forgets the audio in the ring: nothing from before a reset is heard again.
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Parameters, in id order.
    hux::ParameterLinear delay_l{kDelayL, "Delay L", "ms", -100.0f, 100.0f, 0.0f, 1};
    hux::ParameterLinear delay_r{kDelayR, "Delay R", "ms", -100.0f, 100.0f, 0.0f, 1};
    hux::ParameterSwitch delay_link{kDelayLink, "Delay Link", 1.0f};
    hux::ParameterSwitch invert_l{kInvertL, "Invert L", 0.0f};
    hux::ParameterSwitch invert_r{kInvertR, "Invert R", 0.0f};
    hux::ParameterSwitch flip{kFlip, "Flip L-R", 0.0f};
    hux::ParameterLinear width{kWidth, "Width", "%", 0.0f, 200.0f, 100.0f, 1};
    hux::ParameterLinear pan{kPan, "Pan", "%", -100.0f, 100.0f, 0.0f, 1};
    hux::ParameterLinear gain{kGain, "Gain", "dB", -36.0f, 24.0f, 0.0f, 1};

    // Whole-sample delay memory, sized for 44100 Hz until the first set_sample_rate.
    hux::StereoDelayLine<double> ring;
    // Read distance per lane in whole samples, latency included; never negative.
    std::int32_t delay_samples[2] = {0, 0};
    // The latency last computed and reported.
    std::int32_t latency = 0;
    std::uint32_t sample_rate = 44100;
    OutputMatrix matrix;
    // How many frames behind the newest one (distances 0 .. fresh_frames - 1) hold audio of
    // the current run of the ring, or the silence before it. Reads never reach beyond it:
    // the frames a new distance would uncover are cleared first.
    std::uint32_t fresh_frames = 0;

private:
    void update_delays();
    void update_matrix();
    // Clears the frames the current read distances reach that are not fresh.
    void clear_stale_reads() noexcept;
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace ChannelTool
