#include "Clipper/plugin.h"

#include <algorithm>
#include <cmath>

namespace Clipper {

namespace {

// Below this input step the antiderivative difference is replaced by the curve itself.
constexpr double kMinStep = 1e-4;

double decibels_to_gain(const hux::Parameter& p) {
    return static_cast<double>(exp2f(p.modulated() * 0.16609640419483185f));
}

}  // namespace

Plugin::Plugin(hux::IHost& host) : EffectBase(host) {
    param_list = {&type, &gain, &knee, &asymmetry, &output};
    reset();
}

// A rate of 0 or less (a broken host) keeps the previous corner instead of an infinite one.
void Plugin::set_sample_rate(std::int32_t rate) {
    if (rate > 0) dc_blocker.c = 20.0 / static_cast<double>(rate);
}

void Plugin::reset() {
    playing_since_reset = false;
    for (int c = 0; c < 2; ++c) {
        if (curve == kClip) {
            clip_prev_x[c] = bias;
            clip_prev_integral[c] = clip_integral(bias);
            dc_blocker.s[c] = clip(bias);
        } else {
            fold_prev_x[c] = bias;
            fold_prev_cos[c] = poly_cos(bias);
            dc_blocker.s[c] = poly_sin(bias);
        }
    }
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kGain:
            in_gain = decibels_to_gain(gain);
            break;
        case kOutput:
            out_gain = decibels_to_gain(output);
            break;
        case kKnee:
        case kAsymmetry:
            update_curve();
            break;
        case kType: {
            const std::int32_t m = std::lroundf(type.value) != 0 ? kFold : kClip;
            if (m == curve) break;
            curve = m;
            // Before any audio since the last reset (a setting loaded with the plug-in, or
            // changed while stopped) the new curve takes the reset's seed at the bias, so
            // playback starts without a step; during playback it restarts from a zero input
            // and the DC blocker runs on.
            if (!playing_since_reset) {
                reset();
                break;
            }
            for (int c = 0; c < 2; ++c) {
                clip_prev_x[c] = 0.0;
                clip_prev_integral[c] = 0.0;
                fold_prev_x[c] = 0.0;
                fold_prev_cos[c] = 1.0;
            }
            break;
        }
        default:
            break;
    }
}

// Knees and bias from the current Knee and Asymmetry. The running curve is re-seeded at the
// new bias only when the curve it shapes with really changed: the hook also runs when a
// value was sent again, for a Knee modulation (which the knee does not follow), for the
// second of the two ids in one block, and for a knee change while folding (the fold has no
// knee). Re-seeding there would throw away the anti-aliasing and DC blocker states in the
// middle of the audio and leave a step.
void Plugin::update_curve() {
    const float b = static_cast<float>(static_cast<double>(asymmetry.modulated()) * 0.01);
    const float k = knee.position() * 0.9f + 0.05f;
    double pos, neg;
    if (b >= 0.0f) {
        pos = k;
        neg = std::min(0.95f, k + b);
    } else {
        pos = std::min(0.95f, k - b);
        neg = k;
    }
    const bool bias_changed = static_cast<double>(b) != bias;
    const bool knees_changed = pos != knee_pos || neg != knee_neg;
    knee_pos = pos;
    knee_neg = neg;
    bias = b;
    if (bias_changed || (knees_changed && curve == kClip)) reset();
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    if (frames > 0) playing_since_reset = true;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double x[2] = {static_cast<double>(in.channels[0][i]), static_cast<double>(in.channels[1][i])};
        for (int c = 0; c < 2; ++c) {
            const double v = x[c] * in_gain + bias;
            double y;
            if (curve == kClip) {
                const double f = clip_integral(v);
                const double d = v - clip_prev_x[c];
                y = std::fabs(d) < kMinStep ? clip(v) : (f - clip_prev_integral[c]) / d;
                clip_prev_x[c] = v;
                clip_prev_integral[c] = f;
            } else {
                const double cv = poly_cos(v);
                const double d = v - fold_prev_x[c];
                y = std::fabs(d) < kMinStep ? poly_sin(v) : (fold_prev_cos[c] - cv) / d;
                fold_prev_x[c] = v;
                fold_prev_cos[c] = cv;
            }
            x[c] = dc_blocker.process(c, y) * out_gain;
        }
        out.channels[0][i] = static_cast<Sample>(x[0]);
        out.channels[1][i] = static_cast<Sample>(x[1]);
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Clipper
