/*
 * Filters a stereo signal with a fixed low-pass or high-pass at one of three slopes: one one-pole
 * section, one biquad, or two biquads in series. Parameter hooks turn host values into type,
 * order, edge and cutoff, and design() recomputes the coefficients of the sections the current
 * order uses. A change of type, order or edge also clears every filter state, while a cutoff
 * change keeps them. render() runs each sample through the chosen sections in double precision,
 * for either sample format.
 */
#include "FixedFilter/plugin.h"

#include <algorithm>
#include <cmath>

namespace FixedFilter {

// Second-order high-pass from t = tan(pi r), where r is cutoff over sample rate and k is the
// damping. With r = 0.25 and k = 1.414, t is 1, n is about 0.293, a1 is 0 and a2 is about 0.172,
// so the gain at Nyquist is 4n / (1 + a2) = 1.
void design_highpass2(hux::Biquad& f, double r, double k) {
    const double t = std::tan(r * 3.1415927410125732);
    const double t2 = t * t;
    const double n = 1.0 / ((k * t + 1.0) + t2);
    f.a1 = (2.0 * t2 - 2.0) * n;
    f.a2 = ((1.0 - k * t) + t2) * n;
    f.b0 = n;
    f.b1 = -2.0 * n;
    f.b2 = n;
}

Plugin::Plugin(hux::IHost& host) : EffectBase(host) {
    param_list = {&type_param, &order_param, &edge_param, &cutoff_param};
    cutoff = static_cast<double>(exp2f(cutoff_param.modulated()));
    design();
}

void Plugin::set_sample_rate(std::int32_t rate) {
    sample_rate = static_cast<std::uint32_t>(rate);
    // Old states belong to the old rate's coefficients, so they are dropped before the redesign.
    clear_states();
    design();
}

void Plugin::reset() { clear_states(); }

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kType:
            type = static_cast<std::uint32_t>(std::lroundf(type_param.value));
            break;
        case kOrder:
            order = static_cast<std::uint32_t>(std::lroundf(order_param.value));
            break;
        case kEdge:
            edge = static_cast<std::uint32_t>(std::lroundf(edge_param.value));
            break;
        case kCutoff:
            // Moves the coefficients without clearing or smoothing.
            cutoff = static_cast<double>(exp2f(cutoff_param.modulated()));
            design();
            return;
        default:
            return;
    }
    // render() runs only the sections the order selects, so a section that sat idle would
    // otherwise resume from stale state; clearing all three starts the new setup from silence.
    design();
    clear_states();
}

void Plugin::clear_states() {
    biquad1.reset();
    biquad2.reset();
    one_pole.reset();
}

void Plugin::design() {
    const double fs = static_cast<double>(sample_rate);
    // A rate of 0 gives an infinite ratio, which the limit also catches.
    const double r = std::min(cutoff / fs, kMaxRelativeCutoff);
    const bool highpass = type == kHighpass;
    switch (order) {
        case k6dB:
            if (highpass)
                hux::OnePoleHighpass(one_pole, r);
            else
                hux::OnePoleLowpass(one_pole, r);
            break;
        case k12dB: {
            // Sharp takes index 1 and Soft takes index 0.
            const double k = kDamping12[edge == kSharp ? 1 : 0];
            if (highpass)
                design_highpass2(biquad1, r, k);
            else
                hux::matched_lowpass2(biquad1, r, k);
            break;
        }
        default: {
            // Each of the two sections gets its own damping from the table.
            const double* k = edge == kSharp ? kDamping24Sharp : kDamping24Soft;
            if (highpass) {
                design_highpass2(biquad1, r, k[0]);
                design_highpass2(biquad2, r, k[1]);
            } else {
                hux::matched_lowpass2(biquad1, r, k[0]);
                hux::matched_lowpass2(biquad2, r, k[1]);
            }
            break;
        }
    }
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        const hux::StereoPair<double> x{static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
        hux::StereoPair<double> y;
        switch (order) {
            case k6dB:
                y = one_pole.process(x);
                break;
            case k12dB:
                y = biquad1.process(x);
                break;
            // Any order other than 6 and 12 dB takes this two-section path, which matches the
            // default branch in design().
            default:
                y = biquad2.process(biquad1.process(x));
                break;
        }
        out_l[i] = static_cast<Sample>(y.left);
        out_r[i] = static_cast<Sample>(y.right);
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace FixedFilter
