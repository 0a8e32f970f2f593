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

// Both channels run side by side in the lanes of one register; the curve is chosen once
// per block (it changes only between blocks).
template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    if (frames > 0) playing_since_reset = true;
    const Sample* inL = in.channels[0];
    const Sample* inR = in.channels[1];
    Sample* outL = out.channels[0];
    Sample* outR = out.channels[1];
    const __m128d gain_in = _mm_set1_pd(in_gain);
    const __m128d gain_out = _mm_set1_pd(out_gain);
    const __m128d offset = _mm_set1_pd(bias);
    const __m128d min_step = _mm_set1_pd(kMinStep);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d coeff = _mm_set1_pd(dc_blocker.c);
    __m128d dc = _mm_loadu_pd(dc_blocker.s);

    // One-pole DC blocker of both lanes, then the output gain.
    auto block_dc = [&](__m128d y) {
        const __m128d next = _mm_add_pd(dc, _mm_mul_pd(_mm_sub_pd(y, dc), coeff));
        dc = lanes::select(_mm_cmpeq_pd(next, dc), y, next);
        return _mm_mul_pd(_mm_sub_pd(y, dc), gain_out);
    };

    if (curve == kClip) {
        const lanes::Knee pos(knee_pos);
        const lanes::Knee neg(knee_neg);
        __m128d prev_x = _mm_loadu_pd(clip_prev_x);
        __m128d prev_f = _mm_loadu_pd(clip_prev_integral);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const __m128d v = _mm_add_pd(_mm_mul_pd(hux::load_frame(inL, inR, i), gain_in), offset);
            const lanes::KneeLanes kn(v, pos, neg);
            const __m128d f = lanes::soft_clip_integral(v, kn);
            const __m128d d = _mm_sub_pd(v, prev_x);
            // Lanes with too small a step take the curve itself; they divide by 1 instead
            // of by a step that may be 0.
            const __m128d small = _mm_cmplt_pd(lanes::abs(d), min_step);
            __m128d y = _mm_div_pd(_mm_sub_pd(f, prev_f), lanes::select(small, one, d));
            if (_mm_movemask_pd(small) != 0) y = lanes::select(small, lanes::soft_clip(v, kn), y);
            prev_x = v;
            prev_f = f;
            hux::store_frame(block_dc(y), outL, outR, i);
        }
        _mm_storeu_pd(clip_prev_x, prev_x);
        _mm_storeu_pd(clip_prev_integral, prev_f);
    } else {
        __m128d prev_x = _mm_loadu_pd(fold_prev_x);
        __m128d prev_c = _mm_loadu_pd(fold_prev_cos);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const __m128d v = _mm_add_pd(_mm_mul_pd(hux::load_frame(inL, inR, i), gain_in), offset);
            const __m128d cv = lanes::poly_cos(v);
            const __m128d d = _mm_sub_pd(v, prev_x);
            // Lanes with too small a step take the curve itself; they divide by 1 instead
            // of by a step that may be 0.
            const __m128d small = _mm_cmplt_pd(lanes::abs(d), min_step);
            __m128d y = _mm_div_pd(_mm_sub_pd(prev_c, cv), lanes::select(small, one, d));
            if (_mm_movemask_pd(small) != 0) y = lanes::select(small, lanes::poly_sin(v), y);
            prev_x = v;
            prev_c = cv;
            hux::store_frame(block_dc(y), outL, outR, i);
        }
        _mm_storeu_pd(fold_prev_x, prev_x);
        _mm_storeu_pd(fold_prev_cos, prev_c);
    }
    _mm_storeu_pd(dc_blocker.s, dc);
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Clipper
