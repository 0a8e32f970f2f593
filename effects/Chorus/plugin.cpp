/*
 * Turns the parameters into per-sample working values and runs the chosen voice over a shared
 * stereo ring. on_parameter_change fills the state that render reads: voice_type, offset and depth
 * in samples, oscillator increments, and the three output gains. set_sample_rate resizes the ring,
 * redesigns both filters and reruns the rate-dependent hooks, so it must run before those values
 * mean anything. render pushes each input frame, lets the voice read delayed copies, filters them
 * with the low-pass and then the high-pass, and mixes them with the dry input.
 */
#include "Chorus/plugin.h"

#include <immintrin.h>

#include <cmath>

namespace Chorus {

namespace {

using Pair = hux::StereoPair<double>;

// Normalised design frequency fc * (1/fs) in single precision, kept below half the rate.
double design_ratio(float fc, std::uint32_t fs) {
    return static_cast<double>(hux::below_half_rate(fc * (1.0f / static_cast<float>(fs))));
}

// 1/sqrt(p): the processor's estimate refined by one Newton step.
float inverse_sqrt(float p) {
    const float t = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(p)));
    // One Newton-Raphson step, t (1.5 - 0.5 p t^2), written as t * -0.5 * (p t^2 - 3); it roughly
    // doubles the correct bits of the hardware estimate.
    return t * -0.5f * (p * t * t - 3.0f);
}

}  // namespace

Plugin::Plugin(hux::IHost& host) : hux::EffectBase(host) {
    param_list = {&type_param, &offset_param, &depth_param, &rate_param, &width_param, &invert_param, &mix_param};
    // Valid from here on: the ring is sized for 44100 Hz and every derived value follows the
    // defaults, so a block before the first activation or the first hooks is well defined.
    set_sample_rate(44100);
    // param_list puts kType first and kMix last, so voice_type is set before any gain is computed
    // and the final update_gains sees every parameter.
    for (const hux::Parameter* p : param_list) on_parameter_change(p->id);
}

void Plugin::set_sample_rate(std::int32_t hz) {
    if (hz <= 0) return;  // not a rate: keep the current one
    const auto fs = static_cast<std::uint32_t>(hz);
    // At 44100 Hz, fs / 5 = 8820 gives 16384 frames. The longest read, Dim+ at 2 x (40 + 40) ms
    // with offset and depth at their displayed maxima, is 7056 samples.
    ring.resize(hux::next_pow2(fs / 5u > 0u ? fs / 5u : 1u));
    sample_rate = fs;
    hux::OnePoleHighpass(highpass, design_ratio(120.0f, fs));
    hux::OnePoleLowpass(lowpass, design_ratio(8000.0f, fs));
    // Offset, depth and rate are the only hooks whose results depend on the rate; kRate also
    // reruns update_gains.
    on_parameter_change(kOffset);
    on_parameter_change(kDepth);
    on_parameter_change(kRate);
}

void Plugin::reset() {
    ring.clear();
    lowpass.reset();
    highpass.reset();
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kType:
            voice_type = static_cast<std::int32_t>(std::lroundf(type_param.value));
            // Each kType hook that lands on Chorus restarts both triangle lanes at phase 0,
            // including a repeat of the same value.
            if (voice_type == kChorus) triangle.phase = {0.0, 0.0};
            update_rates();
            update_gains();
            break;
        case kOffset:
            // For example, 10 ms at 44100 Hz is 441 samples.
            offset_samples = static_cast<float>(sample_rate) * (offset_param.modulated() * 0.001f);
            break;
        case kDepth:
            // exp2f turns the modulated value into milliseconds; at the 4 ms default and 44100 Hz
            // this gives 176.4 samples.
            depth_samples = static_cast<float>(sample_rate) * (std::exp2f(depth_param.modulated()) * 0.001f);
            break;
        case kRate:
            update_rates();
            update_gains();
            break;
        case kWidth:
        case kMix:
        case kInvert:
            update_gains();
            break;
        default:
            break;
    }
}

void Plugin::update_rates() {
    const float r = std::exp2f(rate_param.modulated());
    // Cycles per sample: 1 Hz at 44100 Hz is about 2.27e-5.
    const double f = static_cast<double>(r / static_cast<float>(sample_rate));
    // A rate that is not a number would stay in the oscillators for good: keep the last one.
    if (!std::isfinite(f)) return;
    if (voice_type == kChorusPlus)
        triangle.increment = {0.415736 * f, 1.3 * f};
    else
        triangle.increment = {f, f};
    ensemble.a.set_frequency(0.89 * f);
    ensemble.b.set_frequency(5.83 * f);
    osc_c.set_frequency(f);
}

void Plugin::update_gains() {
    const float mix = mix_param.position();
    const double w = static_cast<double>(width_param.modulated()) * 0.01;
    // Invert changes the sign of the wet gains only; the dry path keeps its sign.
    const float s = invert_param.value >= 0.5f ? -mix : mix;
    const hux::WidthGains wm = hux::width_matrix(w);
    const float direct = static_cast<float>(wm.direct * static_cast<double>(s));
    const float cross = static_cast<float>(wm.cross * static_cast<double>(s));
    // A voice_type outside 0..5 falls back to a weight of 1.
    const float m = voice_type >= 0 && voice_type < 6 ? kTypeWeight[static_cast<std::size_t>(voice_type)] : 1.0f;
    const float dry = 1.0f - mix;
    // Suppose m = 1, mix = 0.5, and the width gives direct 0.5 and cross 0. Then p = 0.25 + 0.25 =
    // 0.5, t is about 1.414, and dry and direct both become about 0.707.
    const float p = (cross * cross + direct * direct) * m + dry * dry;
    const float t = inverse_sqrt(p);
    dry_gain = dry * t;
    direct_gain = direct * t;
    cross_gain = cross * t;
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    ensemble.a.renormalise();
    ensemble.b.renormalise();

    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];
    const double o = static_cast<double>(offset_samples);
    const double d = static_cast<double>(depth_samples);
    const double dry = static_cast<double>(dry_gain);
    const double direct = static_cast<double>(direct_gain);
    const double cross = static_cast<double>(cross_gain);

    // The voice is chosen once per block; each loop reads its oscillators before stepping them.
    auto run = [&](auto voice) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const Pair x{static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
            ring.push(x);
            Pair wet = voice();
            wet = lowpass.process(wet);
            wet = highpass.process(wet);
            out_l[i] = static_cast<Sample>((dry * x.left + direct * wet.left) + cross * wet.right);
            out_r[i] = static_cast<Sample>((dry * x.right + direct * wet.right) + cross * wet.left);
        }
    };

    switch (voice_type) {
        case kChorusPlus:
            run([&] {
                const Pair t = triangle.step();
                // ml and its mirror 1.5153846... - ml always sum to 1.5153846..., so the two taps'
                // delays per lane add up to 2o + 1.5153846... d.
                const double ml = ((1.0 + t.left) - t.right) * 0.7576923076923078;
                const double mr = (t.left + t.right) * 0.7576923076923078;
                const Pair first = ring.read(o + d * ml, o + d * mr);
                const Pair second =
                    ring.read(o + d * (1.5153846153846156 - ml), o + d * (1.5153846153846156 - mr));
                return Pair{first.left + second.left, first.right + second.right};
            });
            break;
        case kEnsemble: {
            const double o2 = static_cast<double>(offset_samples * 0.2f);
            const double d2 = static_cast<double>(depth_samples * 0.2f);
            run([&] {
                const ThreePhaseLfo::Phases pa = ThreePhaseLfo::phases(ensemble.a);
                const ThreePhaseLfo::Phases pb = ThreePhaseLfo::phases(ensemble.b);
                ensemble.a.step();
                ensemble.b.step();
                // With radius 0.5 every phase lies in -0.5..0.5, so each delay spans o2 to o2 +
                // 1.5 d2.
                const double dc = o2 + d2 * ((pa.p0 + 0.5) + 0.5 * (pb.p0 + 0.5));
                const double dl = o2 + d2 * ((pa.pp + 0.5) + 0.5 * (pb.pp + 0.5));
                const double dr = o2 + d2 * ((pa.pm + 0.5) + 0.5 * (pb.pm + 0.5));
                const Pair sides = ring.read(dl, dr);
                const Pair centre = ring.read(dc, dc);
                return Pair{sides.left + 0.707 * centre.left, sides.right + 0.707 * centre.right};
            });
            break;
        }
        case kDim: {
            // Dim delays are fixed; its only modulation is the amplitude of osc_c on each lane.
            const double dl = 2.0 * o;
            const double dr = 2.0 * static_cast<double>(offset_samples + depth_samples);
            run([&] {
                const hux::QuadratureOscillator::Point c = osc_c.step();
                const Pair r = ring.read(dl, dr);
                return Pair{r.left * c.x, r.right * c.y};
            });
            break;
        }
        case kDimPlus: {
            const double o2x = static_cast<double>(offset_samples + offset_samples);
            // Dim+ subtracts the later tap from the earlier one in each lane before the quadrature
            // amplitude modulation.
            const double d1l = o2x + 0.3499999940395355 * d, d1r = o2x + 0.800000011920929 * d;
            const double d2l = o2x + 1.350000023841858 * d, d2r = o2x + 2.0 * d;
            run([&] {
                const hux::QuadratureOscillator::Point c = osc_c.step();
                const Pair first = ring.read(d1l, d1r);
                const Pair second = ring.read(d2l, d2r);
                return Pair{(first.left - second.left) * c.x, (first.right - second.right) * c.y};
            });
            break;
        }
        case kWobble: {
            const double dh = static_cast<double>(depth_samples * 0.5f);
            run([&] {
                const hux::QuadratureOscillator::Point c = osc_c.step();
                // osc_c has radius 1, so each delay swings between o and o + depth_samples.
                return ring.read(o + dh * (1.0 + c.x), o + dh * (1.0 + c.y));
            });
            break;
        }
        default:  // "Chorus"
            run([&] {
                const Pair t = triangle.step();
                // The right lane uses 1 - t.right, so at matching phases the two delays move in
                // opposite directions.
                return ring.read(o + d * t.left, o + d * (1.0 - t.right));
            });
            break;
    }
}

}  // namespace Chorus
