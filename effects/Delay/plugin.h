// The delay: a stereo echo with free or tempo-synced times, a filtered feedback loop,
// ping-pong routing, delay-time modulation and an optional tape character.
//
// Signal flow per sample:
//   time smoother -> LFO and flutter shorten/lengthen the read delay -> read the ring
//   (before this sample's write) -> routed input, ping-pong mask -> + feedback x echo
//   -> tape saturation and hiss -> high cut -> low cut -> ping-pong swap -> write the ring
//   -> dry x input + width matrix x echo -> out.
#pragma once

#include <array>
#include <cstdint>

#include "Delay/identity.h"
#include "Delay/parameters.h"
#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Delay {

using Pair = hux::StereoPair<double>;

// Two cascaded one-pole glides per lane from the current to the target delay (whole
// samples); each stage has a time constant of about 20 ms.
struct DelayTimeSmoother {
    Pair target{};
    Pair stage1{};
    Pair stage2{};  // the smoothed delay
    double coefficient = 0.0;

    void step() noexcept {
        stage1.left += (target.left - stage1.left) * coefficient;
        stage1.right += (target.right - stage1.right) * coefficient;
        stage2.left += (stage1.left - stage2.left) * coefficient;
        stage2.right += (stage1.right - stage2.right) * coefficient;
    }
    // Both stages at the target at once.
    void settle() noexcept {
        stage1 = target;
        stage2 = target;
    }
};

// Which input lanes feed the loop: all ones passes a lane, zero blocks it.
struct PingPongMask {
    std::array<std::uint64_t, 2> lane{~std::uint64_t{0}, ~std::uint64_t{0}};
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity = kIdentity;

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Per-lane loop gains for delays of left_samples and right_samples.
    Pair feedback_gains(double left_samples, double right_samples) const;

    // Signal state.
    hux::StereoDelayLine<double> ring;  // the loop signal after the cut filters and the swap
    hux::OnePole<double> high_cut;
    hux::OnePole<double> low_cut;
    hux::NoiseSource noise{hux::NoiseSource::seed_left, hux::NoiseSource::seed_right};
    hux::Biquad flutter;  // tape wow: 43 Hz low-pass on the noise
    double mod_depth = 0.0;
    hux::QuadratureOscillator sine{0.5};
    hux::TriangleLfo triangle;
    DelayTimeSmoother time;
    Pair feedback_gain{};
    PingPongMask ping_mask;
    double dry_gain = 1.0;
    double direct_gain = 1.0;
    double cross_gain = 0.0;
    double sample_rate = 44100.0;
    double feedback = 0.0;
    double log2_feedback = 0.0;
    bool high_cut_on = false;
    bool low_cut_on = false;
    // Highest gain of the active cut filters together over all frequencies.
    double cut_peak = 1.0;

    // Parameters, in display order.
    hux::ParameterEnum delay_base;
    hux::ParameterLog delay_factor_l;
    hux::ParameterLog delay_factor_r;
    hux::ParameterSwitch delay_link;
    ParameterHyper feedback_param;
    ParameterLocut low_cut_param;
    ParameterHicut high_cut_param;
    hux::ParameterLinear mod_depth_param;
    hux::ParameterEnum mod_wave;
    hux::ParameterLog mod_rate;
    hux::ParameterSwitch mod_stereo;
    hux::ParameterEnum input;
    hux::ParameterEnum ping_pong;
    hux::ParameterEnum character;
    hux::ParameterLinear width;
    hux::ParameterPercent mix;
    hux::ParameterLinear output;

private:
    void update_low_cut();
    void update_high_cut();
    void update_cut_peak();
    void update_mod_rate();
    void update_output_gains();
    void begin_block();
    // Picks the inner loop for the block's settings and runs it.
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
    // The per-sample loop for one set of block-constant settings: kSteady when the read
    // delay is the same for every sample of the block (time settled, no modulation, no tape).
    template <typename Sample, bool kSteady, bool kTape, bool kHighCut, bool kLowCut>
    void render_loop(const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r, std::uint32_t frames);
    // True when the time smoother's step leaves both stages where they are.
    bool time_settled() const;
};

// Highest magnitude over all frequencies of the active one-pole sections in series
// (1 with none): the exact maximum of the rational function of cos(w).
double peak_gain(const hux::OnePole<double>* a, const hux::OnePole<double>* b);

}  // namespace Delay
