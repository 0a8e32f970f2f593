// The clipper: a stereo waveshaper with a soft clipper of adjustable knee ("Clip") and a sine
// wavefolder ("Fold"), input drive, asymmetry (a DC bias that also widens the knee of the
// opposite half) and output level. Both curves run with first-order antiderivative
// anti-aliasing; a one-pole DC blocker (corner near 3.2 Hz) removes the offset the bias leaves.
//
// Per sample and channel:
//   x = in * in_gain + bias -> shaper (antiderivative difference, or the curve itself when two
//   inputs are closer than 1e-4) -> DC blocker -> * out_gain
#pragma once

#include <cstdint>

#include "Clipper/shaper.h"
#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Clipper {

inline constexpr hux::Identity kIdentity{
    "qhClipper",
    "qhClipper",
    {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'l', 'i', 'p', 'p', 'e', 'r'},
    0xB493FA0Aull,
    0,
};

enum ParamId : std::uint32_t { kGain = 0, kKnee = 1, kAsymmetry = 2, kOutput = 3, kType = 4 };
enum Curve : std::int32_t { kClip = 0, kFold = 1 };

inline constexpr const char* kTypeNames[] = {"Clip", "Fold"};

// One-pole DC blocker: s += (y - s) c, output y - s. When an update can no longer move s
// (the step (y - s) c is below half a unit in the last place of s), s takes y, so a constant
// input settles to an exact zero instead of a frozen residue of about 1e-13.
struct DcBlocker {
    double s[2] = {0.0, 0.0};
    double c = 1.0 / 4410.0;  // 20/fs; this is the value for 88200 Hz

    double process(int channel, double y) {
        double& state = s[channel];
        const double next = state + (y - state) * c;
        state = next == state ? y : next;
        return y - state;
    }
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity = kIdentity;

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    // Re-seeds the running curve and the DC blocker at the bias point, so silence in gives
    // silence out at once.
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    hux::ParameterEnum type{kType, "Type", kTypeNames, 0.0f};
    hux::ParameterLinear gain{kGain, "Gain", "dB", -12.0f, 24.0f, 0.0f, 1};
    hux::ParameterLinear knee{kKnee, "Knee", "%", 0.0f, 100.0f, 50.0f, 1};
    hux::ParameterLinear asymmetry{kAsymmetry, "Asymmetry", "%", -100.0f, 100.0f, 0.0f, 1};
    hux::ParameterLinear output{kOutput, "Output", "dB", -12.0f, 12.0f, 0.0f, 1};

    // Signal state; every value is what the defaults give, seeded as a reset does.
    std::int32_t curve = kClip;
    double clip_prev_x[2] = {0.0, 0.0};
    double clip_prev_integral[2] = {0.0, 0.0};
    double knee_pos = 0.5;  // knee for shaper inputs at or above 0
    double knee_neg = 0.5;  // knee for shaper inputs below 0
    double fold_prev_x[2] = {0.0, 0.0};
    double fold_prev_cos[2] = {1.0, 1.0};
    double in_gain = 1.0;
    double out_gain = 1.0;
    double bias = 0.0;
    DcBlocker dc_blocker;
    bool playing_since_reset = false;  // audio was processed since the last reset

    double clip(double x) const { return soft_clip(x, x >= 0.0 ? knee_pos : knee_neg); }
    double clip_integral(double x) const { return soft_clip_integral(x, x >= 0.0 ? knee_pos : knee_neg); }

private:
    void update_curve();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace Clipper
