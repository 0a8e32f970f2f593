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

    // One loop per mode, source and Wide, chosen for the block.
    if (mode == 0) {
        if (sine)
            mono ? run<true, true, true>(in_l, in_r, out_l, out_r, frames)
                 : run<true, true, false>(in_l, in_r, out_l, out_r, frames);
        else
            mono ? run<true, false, true>(in_l, in_r, out_l, out_r, frames)
                 : run<true, false, false>(in_l, in_r, out_l, out_r, frames);
    } else {
        if (sine)
            mono ? run<false, true, true>(in_l, in_r, out_l, out_r, frames)
                 : run<false, true, false>(in_l, in_r, out_l, out_r, frames);
        else
            mono ? run<false, false, true>(in_l, in_r, out_l, out_r, frames)
                 : run<false, false, false>(in_l, in_r, out_l, out_r, frames);
    }
}

// Both lanes of every per-lane quantity share one register, left in the low lane, and the
// state lives in registers for the block. The band-pass coefficients depend only on settings,
// so they are computed once per block.
template <bool Normal, bool Sine, bool Mono, typename Sample>
void Plugin::run(const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r, std::uint32_t frames) {
    const double g = static_cast<double>(svf_g);
    const double a1 = 1.0 / (1.0 + g * (g + bandpass.damping));
    const __m128d g_v = _mm_set1_pd(g);
    const __m128d a1_v = _mm_set1_pd(a1);
    const __m128d a2_v = _mm_set1_pd(g * a1);
    const __m128d band_gain = _mm_set1_pd(bandpass.band_gain);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d amplitude = _mm_set1_pd(Normal ? noise_gain : 2.0 * noise_gain);
    __m128d s1 = _mm_loadu_pd(bandpass.s1);
    __m128d s2 = _mm_loadu_pd(bandpass.s2);
    __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise.state.data()));
    const __m128i multiplier = _mm_set1_epi64x(48267);
    const __m128i mantissa = _mm_set1_epi64x(0x000fffffffffffffLL);
    const __m128i exponent = _mm_set1_epi64x(0x4000000000000000LL);

    __m128d point = _mm_setr_pd(osc.x, osc.y);
    const __m128d rot_x = _mm_setr_pd(osc.c, -osc.s);
    const __m128d rot_y = _mm_setr_pd(osc.s, osc.c);

    double* const frames_data = ring.frames.data();
    const std::uint32_t mask = ring.mask;
    std::uint32_t w = ring.write_index;
    __m128d integ = _mm_loadu_pd(integrator);
    __m128d read_prev = _mm_loadu_pd(prev_read);
    __m128d delay_prev = _mm_loadu_pd(prev_delay);
    const __m128d leak = _mm_set1_pd(kLeak);
    const __m128d half_depth = _mm_set1_pd(static_cast<double>(depth_term) * 0.5);
    const __m128d depth = _mm_set1_pd(static_cast<double>(depth_term));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d floor_m = _mm_set1_pd(-2.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d min_advance = _mm_set1_pd(kMinReadAdvance);

    // The modulator of both lanes for one sample: the oscillator (x left, y right), or the
    // band-passed noise; with Mono both lanes take the left one.
    auto modulator = [&]() -> __m128d {
        if constexpr (Sine) {
            const __m128d m = Mono ? _mm_movedup_pd(point) : point;
            point = _mm_add_pd(_mm_mul_pd(_mm_movedup_pd(point), rot_x), _mm_mul_pd(_mm_unpackhi_pd(point, point), rot_y));
            return m;
        } else {
            // state x 48267 modulo 2^64, from the two 32-bit halves of the state.
            const __m128i low = _mm_mul_epu32(lanes, multiplier);
            const __m128i high = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), multiplier);
            lanes = _mm_add_epi64(low, _mm_slli_epi64(high, 32));
            const __m128d u = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(lanes, mantissa), exponent));
            const __m128d v = _mm_mul_pd(_mm_sub_pd(u, _mm_set1_pd(3.0)), amplitude);
            const __m128d bp = _mm_add_pd(_mm_mul_pd(a1_v, s1), _mm_mul_pd(a2_v, _mm_sub_pd(v, s2)));
            const __m128d lp = _mm_add_pd(s2, _mm_mul_pd(g_v, bp));
            s1 = _mm_sub_pd(_mm_mul_pd(two, bp), s1);
            s2 = _mm_sub_pd(_mm_mul_pd(two, lp), s2);
            const __m128d b = _mm_mul_pd(band_gain, bp);
            return Mono ? _mm_movedup_pd(b) : b;
        }
    };

    // Frame i with its modulator m.
    auto frame = [&](std::uint32_t i, __m128d m) {
        const __m128d x = hux::load_frame(in_l, in_r, i);
        __m128d y_out;
        if constexpr (Normal) {
            integ = _mm_add_pd(_mm_mul_pd(leak, integ), x);
            w = (w + 1u) & mask;
            _mm_storeu_pd(frames_data + 2 * static_cast<std::size_t>(w), integ);

            const __m128d mc = Sine ? _mm_add_pd(one, m) : _mm_add_pd(_mm_max_pd(floor_m, m), two);
            const __m128d delay = _mm_mul_pd(half_depth, mc);
            const __m128i n = _mm_cvttpd_epi32(delay);
            const __m128d frac = _mm_sub_pd(delay, _mm_cvtepi32_pd(n));
            __m128d a, b;
            const std::uint32_t i0 = (w - static_cast<std::uint32_t>(_mm_cvtsi128_si32(n))) & mask;
            const std::uint32_t i1 = (i0 - 1u) & mask;
            if constexpr (Mono) {
                // Both lanes read with the same delay: whole frames.
                a = _mm_loadu_pd(frames_data + 2 * static_cast<std::size_t>(i0));
                b = _mm_loadu_pd(frames_data + 2 * static_cast<std::size_t>(i1));
            } else {
                const std::uint32_t j0 = (w - static_cast<std::uint32_t>(_mm_extract_epi32(n, 1))) & mask;
                const std::uint32_t j1 = (j0 - 1u) & mask;
                a = _mm_loadh_pd(_mm_load_sd(frames_data + 2 * static_cast<std::size_t>(i0)),
                                 frames_data + 2 * static_cast<std::size_t>(j0) + 1);
                b = _mm_loadh_pd(_mm_load_sd(frames_data + 2 * static_cast<std::size_t>(i1)),
                                 frames_data + 2 * static_cast<std::size_t>(j1) + 1);
            }
            const __m128d y = _mm_add_pd(a, _mm_mul_pd(frac, _mm_sub_pd(b, a)));
            // The read position moved by 1 - (delay - prev_delay) samples.
            const __m128d divisor = _mm_sub_pd(_mm_sub_pd(delay, delay_prev), one);
            const __m128d quotient = _mm_div_pd(_mm_sub_pd(read_prev, y), divisor);
            const __m128d still = _mm_cmplt_pd(_mm_andnot_pd(sign, divisor), min_advance);
            y_out = _mm_blendv_pd(quotient, _mm_sub_pd(a, b), still);
            read_prev = y;
            delay_prev = delay;
        } else {
            y_out = _mm_add_pd(x, _mm_mul_pd(depth, _mm_sub_pd(_mm_mul_pd(x, m), x)));
        }
        hux::store_frame(y_out, out_l, out_r, i);
    };

    // The modulator runs one frame ahead of the frame that uses it, so that its recurrence
    // does not wait behind the previous frame's delay read and division.
    if (frames > 0) {
        __m128d m_next = modulator();
        for (std::uint32_t i = 0; i + 1 < frames; ++i) {
            const __m128d m = m_next;
            m_next = modulator();
            frame(i, m);
        }
        frame(frames - 1, m_next);
    }

    _mm_storeu_pd(bandpass.s1, s1);
    _mm_storeu_pd(bandpass.s2, s2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(noise.state.data()), lanes);
    osc.x = _mm_cvtsd_f64(point);
    osc.y = _mm_cvtsd_f64(_mm_unpackhi_pd(point, point));
    ring.write_index = w;
    _mm_storeu_pd(integrator, integ);
    _mm_storeu_pd(prev_read, read_prev);
    _mm_storeu_pd(prev_delay, delay_prev);
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Erosion
