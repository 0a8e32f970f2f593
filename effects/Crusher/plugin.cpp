#include "Crusher/plugin.h"

#include <cmath>

#include <smmintrin.h>

namespace Crusher {

namespace {

// Round-to-nearest in the SSE control word (MXCSR bits 13 and 14 cleared) for the guard's
// lifetime, so products, sums and the period's thresholds come out the same whatever
// rounding mode the host left set.
class NearestRounding {
public:
    NearestRounding() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved & ~0x6000u); }
    ~NearestRounding() { _mm_setcsr(saved); }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    const unsigned saved;
};

// Four samples of one channel, frames i to i + 3, as two registers of two doubles.
struct Quad {
    __m128d lo, hi;
};
Quad load_quad(const float* p, std::uint32_t i) {
    const __m128 v = _mm_loadu_ps(p + i);
    return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
Quad load_quad(const double* p, std::uint32_t i) { return {_mm_loadu_pd(p + i), _mm_loadu_pd(p + i + 2)}; }
void store_quad(Quad q, float* p, std::uint32_t i) {
    _mm_storeu_ps(p + i, _mm_movelh_ps(_mm_cvtpd_ps(q.lo), _mm_cvtpd_ps(q.hi)));
}
void store_quad(Quad q, double* p, std::uint32_t i) {
    _mm_storeu_pd(p + i, q.lo);
    _mm_storeu_pd(p + i + 2, q.hi);
}

// rint(x step) / step per lane, as the quantiser defines it (the product in nearest
// rounding, then the nearest integer with halves to even, then the product with inv_step).
template <bool Quantise>
inline __m128d quantise(__m128d x, __m128d step, __m128d inv_step) {
    if constexpr (Quantise)
        return _mm_mul_pd(_mm_round_pd(_mm_mul_pd(x, step), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), inv_step);
    else
        return x;
}

// Both channels go through one register, left in the low lane. The hold counter moves on by
// comparison instead of a modulo; a phase left beyond a shorter period by a period change is
// wrapped in the first frame by the modulo itself. Period 2 with an even phase, the top of the
// Decimate range at 44.1 and 48 kHz, captures the previous sample in every frame: the block is
// then the quantised input one frame late, computed four frames at a time per channel.
template <bool Quantise, typename Sample>
void crush(Plugin& p, const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r,
                  std::uint32_t frames) {
    const __m128d step = _mm_loadu_pd(p.step);
    const __m128d inv_step = _mm_loadu_pd(p.inv_step);
    __m128d held = _mm_loadu_pd(p.held);
    __m128d previous = _mm_loadu_pd(p.previous);
    const std::int32_t period = p.period;
    std::int32_t phase = p.phase;
    std::uint32_t i = 0;

    if (frames > 0 && phase >= period) {
        const __m128d x = quantise<Quantise>(hux::load_frame(in_l, in_r, 0), step, inv_step);
        phase = (phase + 1) % period;
        if (phase == 0) held = _mm_mul_pd(_mm_add_pd(previous, x), _mm_set1_pd(0.5));
        phase = (phase + 1) % period;
        previous = x;
        hux::store_frame(held, out_l, out_r, 0);
        i = 1;
    }

    if (period == 2 && phase == 0 && frames - i >= 2) {
        // out[j] = previous for j = i, quantised in[j - 1] after it; backwards, so that the
        // output may overwrite the input it follows.
        const __m128d last = quantise<Quantise>(hux::load_frame(in_l, in_r, frames - 1), step, inv_step);
        held = quantise<Quantise>(hux::load_frame(in_l, in_r, frames - 2), step, inv_step);
        std::uint32_t j = frames;
        while (j >= i + 5) {
            j -= 4;
            const Quad l = load_quad(in_l, j - 1);
            const Quad r = load_quad(in_r, j - 1);
            store_quad({quantise<Quantise>(l.lo, step, inv_step), quantise<Quantise>(l.hi, step, inv_step)}, out_l, j);
            store_quad({quantise<Quantise>(r.lo, step, inv_step), quantise<Quantise>(r.hi, step, inv_step)}, out_r, j);
        }
        while (j > i + 1) {
            --j;
            hux::store_frame(quantise<Quantise>(hux::load_frame(in_l, in_r, j - 1), step, inv_step), out_l, out_r, j);
        }
        hux::store_frame(previous, out_l, out_r, i);
        previous = last;
    } else {
        const __m128d half = _mm_set1_pd(0.5);
        for (; i < frames; ++i) {
            const __m128d x = quantise<Quantise>(hux::load_frame(in_l, in_r, i), step, inv_step);
            if (phase == 0) held = previous;
            if (++phase == period) {
                phase = 0;
                held = _mm_mul_pd(_mm_add_pd(previous, x), half);
            }
            if (++phase == period) phase = 0;
            previous = x;
            hux::store_frame(held, out_l, out_r, i);
        }
    }

    _mm_storeu_pd(p.held, held);
    _mm_storeu_pd(p.previous, previous);
    p.phase = phase;
}

}  // namespace

void ResoParameter::format(hux::stringstream& out, float plain) const {
    if (plain > 16.0f)
        out << "<off>";
    else
        ParameterLinear::format(out, plain);
}

float ResoParameter::parse(std::string_view text) const {
    if (hux::shows_text(text, "<off>")) return max;
    return ParameterLinear::parse(text);
}

Plugin::Plugin(hux::IHost& host) : EffectBase(host) {
    param_list = {&resolution, &decimate};
    update_quantiser();
    update_period();
}

void Plugin::set_sample_rate(std::int32_t hz) {
    sample_rate = hz;
    update_period();
    phase &= ~1;
}

void Plugin::reset() {
    previous[0] = previous[1] = 0.0;
    phase = 0;
}

void Plugin::on_parameter_change(std::uint32_t id) {
    if (id == 0) {
        update_quantiser();
    } else if (id == 1) {
        update_period();
        phase &= ~1;
    }
}

void Plugin::update_quantiser() {
    NearestRounding rounding;
    const float bits = resolution.modulated();
    step[0] = step[1] = std::exp2(static_cast<double>(bits));
    inv_step[0] = inv_step[1] = 1.0 / step[0];
    quantiser_on = bits <= 16.0f;
}

// The hold interval in half samples, rounded to the nearer integer on a logarithmic
// scale (the geometric mean of n and n + 1 is the threshold), at least 2.
void Plugin::update_period() {
    NearestRounding rounding;
    const float hold_rate = exp2f(decimate.modulated());
    const double x = 2.0 * sample_rate / hold_rate;
    const double n = std::trunc(x);
    double g = x > std::sqrt(n * (n + 1.0)) ? n + 1.0 : n;
    // Keep the period a sane integer for any rate (a zero or absurd rate gives 2).
    if (!(g >= 3.0)) g = 2.0;
    if (g > 1e9) g = 1e9;
    period = static_cast<std::int32_t>(g);
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    NearestRounding rounding;
    if (quantiser_on)
        crush<true>(*this, in.channels[0], in.channels[1], out.channels[0], out.channels[1], frames);
    else
        crush<false>(*this, in.channels[0], in.channels[1], out.channels[0], out.channels[1], frames);
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Crusher
