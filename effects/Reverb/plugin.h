// Stereo algorithmic reverb: cross-feed, one of two reverberation algorithms, high cut,
// low cut and pre-delay on the reverberated signal, and a dry/wet mix.
#pragma once

#include <cstdint>

#include "Reverb/reverberator.h"
#include "Reverb/reverberator1.h"
#include "Reverb/reverberator2.h"
#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Reverb {

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhReverb",
        .clap_id = "qhReverb",
        .vst3_cid = {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x08, 'q', 'h', 'r', 'e', 'v', 'e', 'r', 'b', 0},
        .chunk_id = 0xB493FA08,
        .program_number = 1,
    };

    // Parameter ids.
    enum : std::uint32_t {
        kSize = 0,
        kTime = 1,
        kMod = 2,
        kDamp = 3,
        kLowCut = 4,
        kHighCut = 5,
        kMix = 6,
        kDiffusion = 7,
        kPreDelay = 8,
        kType = 9,
    };

    explicit Plugin(hux::IHost& host);
    ~Plugin() = default;

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);
    // Applies a program; programs numbered 0 come from older versions whose "Mix" law
    // differed, and their Mix record is converted before it is applied.
    void load_program(const hux::Program& program);

    // The Mix position (0..1) of the current law that sounds like `x` under the old law.
    static float convert_old_mix(float x);

    static constexpr const char* kTypeNames[2] = {"I", "II"};

    hux::ParameterLinear pre_delay_ms{kPreDelay, "Pre Delay", "ms", 0.0f, 100.0f, 0.0f, 1};
    hux::ParameterEnum type{kType, "Type", kTypeNames, 0.0f};
    hux::ParameterLog size_m{kSize, "Size", "m", 10.0f, 160.0f, 40.0f, 1};
    hux::ParameterLog time_ms{kTime, "Time", "ms", 100.0f, 40000.0f, 2000.0f, 1};
    hux::ParameterInt diffusion{kDiffusion, "Diffusion", "", 0.0f, 4.0f, 4.0f};
    hux::ParameterLinear mod{kMod, "Mod", "%", 0.0f, 100.0f, 0.0f, 1};
    hux::ParameterLinear damp{kDamp, "Damp", "%", 0.0f, 100.0f, 0.0f, 1};
    hux::ParameterLog low_cut_hz{kLowCut, "Low Cut", "Hz", 20.0f, 2000.0f, 20.0f, 1};
    hux::ParameterLog high_cut_hz{kHighCut, "High Cut", "Hz", 200.0f, 20000.0f, 20000.0f, 1};
    hux::ParameterLinear mix{kMix, "Mix", "%", 0.0f, 100.0f, 30.0f, 1};

    // Both kinds, each with the memory of the largest "Size" at the current rate; "Type"
    // selects the one in use.
    ReverberatorSlot<Reverberator1, rev2::Reverberator> reverberator;
    hux::FrameDelay pre_delay;
    hux::OnePole<float> low_cut;
    hux::OnePole<float> high_cut;
    float dry_gain = 0.0f;
    float wet_gain = 0.0f;
    float input_gain = 1.0f;
    std::uint32_t sample_rate = 44100;
    // False after the reverberators' memory could not be allocated: the reverberator is then
    // left out of the chain (the wet signal is silent) until a later rate change succeeds.
    bool reverberator_ready = false;

private:
    float size() const;        // metres / 1000
    float time() const;        // seconds
    float damp_amount() const; // 0..1
    void update_input_gain();
    void update_low_cut();
    void update_high_cut();
    void update_mix();
    void update_pre_delay();
    // Gives both reverberators the current rate and the memory of the largest "Size", then
    // configures the one in use. Answers false, with memory-free reverberators left out of
    // the chain, when the memory cannot be allocated.
    bool prepare_reverberators() noexcept;
    // Selects the reverberator of the current "Type".
    void select_reverberator() noexcept;
    // Modulation, size and decay of the reverberator in use; never allocates once prepared.
    void configure_reverberator();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace Reverb
