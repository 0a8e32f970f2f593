// Glitch: cuts the stereo input into grains and plays each back from a five-second memory,
// at will repeated, reversed, pitched by "Detune", lengthened or shortened at random and
// started from a random point in the past, with a linear crossfade between grains. The output
// is the grain signal alone; with every parameter at its default it equals the input.
//
// A grain is its delay at its start (grain_offset, frames behind the newest) and its delay
// change per sample (grain_rate): at grain time t it reads at grain_offset + grain_rate t.
// Rate 0 plays the past at normal speed, 1 - ratio plays it ratio times as fast, 1 + ratio
// plays it backward. During the first grain_fade samples of a grain the previous grain keeps
// playing and fades out. Reads never go ahead of the newest frame.
//
// 32-bit samples only.
#pragma once

#include <bit>
#include <cstdint>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Glitch {

enum ParamId : std::uint32_t {
    kDetune = 0,
    kWindowSize = 1,
    kOverlap = 2,
    kWindowMode = 3,
    kScatter = 4,
    kRepeat = 5,
    kReverse = 6,
};

inline constexpr const char* kWindowModeNames[] = {"Fixed", "Random"};

// Multiplicative congruential generator, state *= 48267 (mod 2^32). The state is odd, so the
// low mantissa bit of the mappings below is always set: unit() is never 0, signed_unit()
// never -1.
struct GrainRandom {
    std::uint32_t state = 1;

    std::uint32_t next() noexcept {
        state *= 48267u;
        return state;
    }
    // [0, 1) from the 23 low bits.
    static float unit(std::uint32_t s) noexcept {
        return std::bit_cast<float>((s & 0x007fffffu) | 0x3f800000u) - 1.0f;
    }
    // [-1, 1) from the 23 low bits.
    static float signed_unit(std::uint32_t s) noexcept {
        return std::bit_cast<float>((s & 0x007fffffu) | 0x40000000u) - 3.0f;
    }
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhGlitch",
        .clap_id = "com.quarnholt.glitch",
        .vst3_cid = {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x07, 'q', 'h', 'g', 'l', 'i', 't', 'c', 'h', 0},
        .chunk_id = 0xB493FA07,
        .program_number = 0,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);

    // Parameters, in id order.
    hux::ParameterLinear detune_param{kDetune, "Detune", "st", -12.0f, 12.0f, 0.0f, 2};
    hux::ParameterLog window_param{kWindowSize, "Window Size", "ms", 4.0f, 400.0f, 40.0f, 1};
    hux::ParameterPercent overlap_param{kOverlap, "Overlap", 50.0f};
    hux::ParameterEnum window_mode_param{kWindowMode, "Window Mode", kWindowModeNames, 0.0f};
    hux::ParameterLinear scatter_param{kScatter, "Scatter", "ms", 0.0f, 1000.0f, 0.0f, 1};
    hux::ParameterPercent repeat_param{kRepeat, "Repeat", 0.0f};
    hux::ParameterPercent reverse_param{kReverse, "Reverse", 0.0f};

    hux::StereoDelayLine<float> ring;  // the five-second memory
    GrainRandom random;                // seeded from its own address: every instance differs

    // From the parameters.
    float window_samples = 1.0f;   // grain length, whole samples
    float fade_samples = 1.0f;     // crossfade length, whole samples
    float scatter_samples = 0.0f;  // largest random start delay
    float reverse_chance = 0.0f;
    float repeat_chance = 0.0f;
    float ratio = 1.0f;  // playback speed

    // Grain engine.
    float grain_time = 0.0f;  // samples since the current grain began
    float grain_length = 1.0f;
    float grain_fade = 1.0f;
    float next_length = 1.0f;  // length and crossfade chosen for the next new grain
    float next_fade = 1.0f;
    float prev_offset = 0.0f;  // the previous grain, continued during the crossfade
    float prev_rate = 0.0f;
    float grain_offset = 0.0f;
    float grain_rate = 0.0f;
    // Set by reset: the grain in play is a one-sample placeholder, so the next boundary
    // starts a real grain with the lengths of the settings of that moment instead of
    // repeating the placeholder.
    bool restarted = true;
    std::uint32_t sample_rate = 44100;

private:
    void update_lengths();
    void start_next_grain();
    hux::StereoPair<float> read(float delay) const noexcept;
};

}  // namespace Glitch
