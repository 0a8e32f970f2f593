// The chorus: six modulated-delay voices over one stereo ring, a band-limited wet path and
// a power-normalised dry/wet mix.
//
// Signal flow per sample:
//   input -> push into the ring -> voice (one or two fractional reads, modulated) -> wet
//   low-pass 8 kHz -> wet high-pass 120 Hz -> dry x input + width matrix x wet -> output.
//
// The gains satisfy dry^2 + m (direct^2 + cross^2) = 1, where m counts the delayed copies
// per channel of the voice (two for "Chorus+", "Ensemble" and "Dim+"), so changing voice
// or mix keeps the loudness of uncorrelated material.
#pragma once

#include <array>
#include <cstdint>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Chorus {

// Host-visible parameter ids. Display order: 0, 1, 2, 3, 4, 6, 5.
enum ParamId : std::uint32_t {
    kType = 0,
    kOffset = 1,
    kDepth = 2,
    kRate = 3,
    kWidth = 4,
    kMix = 5,
    kInvert = 6,
};

enum VoiceType : std::int32_t {
    kChorus = 0,
    kChorusPlus = 1,
    kEnsemble = 2,
    kDim = 3,
    kDimPlus = 4,
    kWobble = 5,
};

inline constexpr const char* kTypeNames[] = {"Chorus", "Chorus+", "Ensemble", "Dim", "Dim+", "Wobble"};

// Delayed copies per channel of each voice: the weight of the wet power in the gain law.
inline constexpr std::array<float, 6> kTypeWeight = {1.0f, 2.0f, 2.0f, 1.0f, 2.0f, 1.0f};

// Two quadrature oscillators (slow A, fast B) of radius 0.5, each read as three sines
// 120 degrees apart: P0 = x, Pm = x c + y s, Pp = -(P0 + Pm), with (c, s) the cosine and
// sine of 120 degrees in single precision.
struct ThreePhaseLfo {
    static constexpr double c = -0.5000000596046448;
    static constexpr double s = 0.8660253882408142;

    struct Phases {
        double p0;
        double pm;
        double pp;
    };

    hux::QuadratureOscillator a{0.5};
    hux::QuadratureOscillator b{0.5};

    static Phases phases(const hux::QuadratureOscillator& o) noexcept {
        const double p0 = o.x;
        const double pm = o.x * c + o.y * s;
        return {p0, pm, -(p0 + pm)};
    }
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhChorus",
        .clap_id = "qhChorus",
        .vst3_cid = {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x0E, 'q', 'h', 'c', 'h', 'o', 'r', 'u', 's', 0},
        .chunk_id = 0xB493FA0E,
        .program_number = 0,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Parameters, in display order.
    hux::ParameterEnum type_param{kType, "Type", kTypeNames, 0.0f};
    hux::ParameterLinear offset_param{kOffset, "Offset", "ms", 0.0f, 40.0f, 0.0f, 1};
    hux::ParameterLog depth_param{kDepth, "Depth", "ms", 1.0f, 40.0f, 4.0f, 1};
    hux::ParameterLog rate_param{kRate, "Rate", "Hz", 0.1f, 10.0f, 1.0f, 1};
    hux::ParameterLinear width_param{kWidth, "Width", "%", 0.0f, 200.0f, 100.0f, 1};
    hux::ParameterSwitch invert_param{kInvert, "Invert", 0.0f};
    hux::ParameterLinear mix_param{kMix, "Mix", "%", 0.0f, 100.0f, 50.0f, 1};

    // Signal state.
    hux::StereoDelayLine<double> ring;  // the input, newest frame at write_index
    hux::TriangleLfo triangle;          // "Chorus" and "Chorus+"
    ThreePhaseLfo ensemble;             // "Ensemble"
    hux::QuadratureOscillator osc_c{1.0};  // "Dim", "Dim+" and "Wobble"
    hux::OnePole<double> lowpass;       // 8 kHz on the wet signal
    hux::OnePole<double> highpass;      // 120 Hz after the low-pass
    std::int32_t voice_type = kChorus;
    float offset_samples = 0.0f;
    float depth_samples = 0.0f;
    float direct_gain = 0.0f;
    float cross_gain = 0.0f;
    float dry_gain = 0.0f;
    std::uint32_t sample_rate = 44100;

private:
    void update_rates();
    void update_gains();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace Chorus
