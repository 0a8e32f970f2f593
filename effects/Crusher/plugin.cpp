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

// Nearest integer, halves to even, by the rounding mode given in the instruction itself.
double round_half_even(double v) {
    return _mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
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
    for (std::uint32_t i = 0; i < frames; ++i) {
        double x[2] = {static_cast<double>(in.channels[0][i]), static_cast<double>(in.channels[1][i])};
        if (quantiser_on)
            for (int c = 0; c < 2; ++c) x[c] = round_half_even(x[c] * step[c]) * inv_step[c];
        if (phase == 0)
            for (int c = 0; c < 2; ++c) held[c] = previous[c];
        phase = (phase + 1) % period;
        if (phase == 0)
            for (int c = 0; c < 2; ++c) held[c] = (previous[c] + x[c]) * 0.5;
        phase = (phase + 1) % period;
        for (int c = 0; c < 2; ++c) {
            previous[c] = x[c];
            out.channels[c][i] = static_cast<Sample>(held[c]);
        }
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Crusher
