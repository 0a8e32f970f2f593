// Erosion: roughens a stereo signal with a modulator, band-passed noise or a sine. In Normal
// mode the modulator sweeps the read position of a short delay (up to 6 ms); in Ring Mod mode
// it multiplies the signal, mixed with the dry signal by Depth.
//
// Normal mode per sample and lane: the input is integrated (leak 0.9999), pushed into the
// ring, read back at the modulated delay with linear interpolation and differentiated against
// the previous read, divided by how far the read position moved. That is the mean of the input
// over the stretch the read position crossed; with a constant delay it is the input delayed
// and passed through (1 - z^-1)/(1 - 0.9999 z^-1). Where the read position stands still the
// stretch has no length and the output is the local slope of the integral instead.
#pragma once

#include <cstdint>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Erosion {

enum ParamId : std::uint32_t {
    kMode = 0,
    kSource = 1,
    kFrequency = 2,
    kQ = 3,
    kDepth = 4,
    kWide = 5,
};

inline constexpr const char* kModeNames[] = {"Normal", "Ring Mod"};
inline constexpr const char* kSourceNames[] = {"Noise", "Sine"};

// Trapezoidal state-variable band-pass, two lanes: g = pi f/fs (not prewarped), damping k
// from 2 (Q 0 %) to 0.05 (Q 100 %), peak gain 1/k; band_gain sqrt(k/2) levels it.
struct BandpassSvf {
    double damping = 2.0;
    double band_gain = 1.0;
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};

    void reset() noexcept {
        s1[0] = s1[1] = 0.0;
        s2[0] = s2[1] = 0.0;
    }

    // One step of lane `lane` on input v; returns the band-pass output bp.
    double step(int lane, double v, double g) noexcept {
        const double a1 = 1.0 / (1.0 + g * (g + damping));
        const double a2 = g * a1;
        const double bp = a1 * s1[lane] + a2 * (v - s2[lane]);
        const double lp = s2[lane] + g * bp;
        s1[lane] = 2.0 * bp - s1[lane];
        s2[lane] = 2.0 * lp - s2[lane];
        return bp;
    }
};

// Smallest advance of the read position (in samples) that the differentiator divides by;
// closer to zero the quotient is taken as the local slope instead.
inline constexpr double kMinReadAdvance = 1e-6;

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhErosion",
        .clap_id = "qhErosion",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'e', 'r', 'o', 's', 'i', 'o', 'n'},
        .chunk_id = 0xB493FA0D,
        .program_number = 1,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    // Applies the program; a program numbered 0 comes from an older version, whose Source
    // (0 Noise, 1 Noise wide, 2 Sine) is mapped onto Source and Wide.
    void load_program(const hux::Program& program);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Parameters, in display order.
    hux::ParameterEnum mode_param{kMode, "Mode", kModeNames, 0.0f};
    hux::ParameterEnum source_param{kSource, "Source", kSourceNames, 0.0f};
    hux::ParameterSwitch wide_param{kWide, "Wide", 0.0f};
    hux::ParameterLog frequency_param{kFrequency, "Frequency", "Hz", 40.0f, 16000.0f, 800.0f, 1};
    hux::ParameterLinear q_param{kQ, "Q", "%", 0.0f, 100.0f, 0.0f, 1};
    hux::ParameterLinear depth_param{kDepth, "Depth", "%", 0.0f, 100.0f, 50.0f, 1};

    // Signal state.
    hux::StereoDelayLine<double> ring;  // integrated input, at least 100 ms
    hux::QuadratureOscillator osc;      // sine modulator, radius 1
    hux::NoiseSource noise;             // noise modulator, one generator per lane
    BandpassSvf bandpass;               // shapes the noise
    double prev_delay[2] = {0.0, 0.0};  // delay of the previous read, samples
    double integrator[2] = {0.0, 0.0};
    double prev_read[2] = {0.0, 0.0};   // previous interpolated read of the integral

    // Settings derived from the parameters.
    std::int32_t mode = 0;    // 0 Normal, else Ring Mod
    std::int32_t source = 0;  // 1 Sine, else Noise
    bool mono = true;         // both lanes take the same modulator
    float svf_g = 0.1f;       // pi f/fs
    float depth_term = 0.0f;  // Normal: full delay excursion in samples; Ring Mod: mix 0..1
    double noise_gain = 1.0;  // 80/sqrt(f)
    std::uint32_t sample_rate = 44100;

private:
    void update_depth();
    void update_frequency();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
    template <bool Normal, bool Sine, bool Mono, typename Sample>
    void run(const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r, std::uint32_t frames);
};

}  // namespace Erosion
