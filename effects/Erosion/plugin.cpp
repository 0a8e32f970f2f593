#include "Erosion/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <immintrin.h>

namespace Erosion {

namespace {

constexpr std::int32_t kDefaultRate = 44100;
constexpr double kLeak = 0.9999;

// Truncation toward zero; NaN and values outside the int range give INT32_MIN, which no
// old Source value maps from.
inline std::int32_t truncate(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }

// 1/sqrt(f): the processor's estimate refined by one Newton step, single precision.
inline float inv_sqrt(float f) {
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(f)));
    return r * (1.5f - ((0.5f * f) * r) * r);
}

}  // namespace

Plugin::Plugin(hux::IHost& host) : hux::EffectBase(host) {
    param_list = {&mode_param, &source_param, &wide_param, &frequency_param, &q_param, &depth_param};
    // Valid from construction: the ring and every derived value as at 44100 Hz with the
    // default settings, so a block before the host's first set_sample_rate is defined.
    set_sample_rate(kDefaultRate);
    for (std::uint32_t id = kMode; id <= kWide; ++id) on_parameter_change(id);
}

void Plugin::set_sample_rate(std::int32_t hz) {
    const std::int32_t fs = std::max(hz, 1);
    // At least 100 ms, and at least one frame.
    ring.resize(hux::next_pow2(static_cast<std::uint32_t>(std::max(fs / 10, 1))));
    ring.clear();
    sample_rate = static_cast<std::uint32_t>(fs);
    update_depth();
    update_frequency();
}

void Plugin::reset() {
    ring.clear();
    bandpass.reset();
    for (int c = 0; c < 2; ++c) {
        prev_delay[c] = 0.0;
        integrator[c] = 0.0;
        prev_read[c] = 0.0;
    }
}

void Plugin::update_depth() {
    const float d = depth_param.position();
    if (mode == 0)
        depth_term = ((0.006f * d) * d) * static_cast<float>(sample_rate);
    else
        depth_term = d;
}

void Plugin::update_frequency() {
    const float f = exp2f(frequency_param.modulated());
    const double w = static_cast<double>(f / static_cast<float>(sample_rate));
    osc.set_frequency(w);
    svf_g = static_cast<float>(w * 3.141592653589793);
    noise_gain = static_cast<double>(80.0f * inv_sqrt(f));
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kMode:
            mode = static_cast<std::int32_t>(lroundf(mode_param.value));
            update_depth();
            break;
        case kSource:
            source = static_cast<std::int32_t>(lroundf(source_param.value));
            break;
        case kFrequency:
            update_frequency();
            break;
        case kQ: {
            const float q = q_param.position();
            bandpass.damping = 2.0 - 1.95 * static_cast<double>(q);
            bandpass.band_gain = std::sqrt(0.5 * bandpass.damping);
            break;
        }
        case kDepth:
            update_depth();
            break;
        case kWide:
            mono = !(wide_param.value >= 0.5f);
            break;
        default:
            break;
    }
}

void Plugin::load_program(const hux::Program& program) {
    apply_program(program);
    if (program.number != 0) return;
    const auto it = program.values.find(kSource);
    if (it == program.values.end()) return;
    const std::int32_t s = truncate(it->second);
    std::printf("SourceV0 %i\n", s);
    switch (s) {
        case 0:
            source_param.value = hux::clamp(source_param.from_plain(0.0f), source_param.min, source_param.max);
            break;
        case 1:
            source_param.value = hux::clamp(source_param.from_plain(0.0f), source_param.min, source_param.max);
            wide_param.value = hux::clamp(wide_param.from_plain(1.0f), wide_param.min, wide_param.max);
            break;
        case 2:
            source_param.value = hux::clamp(source_param.from_plain(1.0f), source_param.min, source_param.max);
            break;
        default:
            break;
    }
    // Mark both again after the conversion: the audio thread may already have taken the marks
    // apply_program made, and run Source's hook with the unconverted value. Wide's hook runs
    // also when the old program had no Wide value.
    mark_changed(kSource);
    mark_changed(kWide);
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    osc.renormalise();

    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];

    const bool sine = source == 1;
    const double g = static_cast<double>(svf_g);

    // The modulator of both lanes for one sample: the oscillator (x left, y right) or the
    // band-passed noise; with `mono` both lanes take the left one.
    auto modulator = [&](double amplitude, double m[2]) {
        if (sine) {
            const hux::QuadratureOscillator::Point p = osc.step();
            m[0] = p.x;
            m[1] = mono ? p.x : p.y;
        } else {
            const hux::StereoPair<double> u = noise.next();
            const double b0 = bandpass.band_gain * bandpass.step(0, u.left * amplitude, g);
            const double b1 = bandpass.band_gain * bandpass.step(1, u.right * amplitude, g);
            m[0] = b0;
            m[1] = mono ? b0 : b1;
        }
    };

    if (mode == 0) {
        const double half_depth = static_cast<double>(depth_term) * 0.5;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double x[2] = {static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
            integrator[0] = kLeak * integrator[0] + x[0];
            integrator[1] = kLeak * integrator[1] + x[1];
            ring.push(integrator[0], integrator[1]);

            double m[2];
            modulator(noise_gain, m);
            double y_out[2];
            for (int c = 0; c < 2; ++c) {
                const double mc = sine ? 1.0 + m[c] : std::max(m[c], -2.0) + 2.0;
                const double delay = half_depth * mc;
                const std::int32_t n = hux::detail::trunc_i32(delay);
                const double frac = delay - static_cast<double>(n);
                const std::uint32_t i0 = (ring.write_index - static_cast<std::uint32_t>(n)) & ring.mask;
                const std::uint32_t i1 = (i0 - 1u) & ring.mask;
                const double a = ring.frames[2 * static_cast<std::size_t>(i0) + static_cast<std::size_t>(c)];
                const double b = ring.frames[2 * static_cast<std::size_t>(i1) + static_cast<std::size_t>(c)];
                const double y = a + frac * (b - a);
                // The read position moved by 1 - (delay - prev_delay) samples.
                const double divisor = (delay - prev_delay[c]) - 1.0;
                y_out[c] = std::fabs(divisor) < kMinReadAdvance ? a - b : (prev_read[c] - y) / divisor;
                prev_read[c] = y;
                prev_delay[c] = delay;
            }
            out_l[i] = static_cast<Sample>(y_out[0]);
            out_r[i] = static_cast<Sample>(y_out[1]);
        }
    } else {
        const double depth = static_cast<double>(depth_term);
        const double amplitude = 2.0 * noise_gain;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double x[2] = {static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
            double m[2];
            modulator(amplitude, m);
            out_l[i] = static_cast<Sample>(x[0] + depth * (x[0] * m[0] - x[0]));
            out_r[i] = static_cast<Sample>(x[1] + depth * (x[1] * m[1] - x[1]));
        }
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Erosion
