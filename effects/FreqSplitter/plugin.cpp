#include "FreqSplitter/plugin.h"

#include <cmath>

namespace FreqSplitter {

Plugin::Plugin(hux::IHost& host) : hux::EffectBase(host) {
    param_list = {&order_param, &split1_param, &split2_param};
    // Seed both band sets as for a split at 0.49 fs, then derive everything from the defaults
    // at 44100 Hz, so a block before the first activation or the first hooks is well defined.
    const double g0 = std::tan(1.5393804430961608);
    lr2.design_split1(g0);
    lr2.design_split2(g0);
    lr4.design_split1(g0);
    lr4.design_split2(g0);
    set_sample_rate(44100);
    on_parameter_change(kFilterOrder);
}

void Plugin::set_sample_rate(std::int32_t hz) {
    if (hz <= 0) return;  // not a rate: keep the current one
    inv_rate = 1.0 / static_cast<double>(hz);
    on_parameter_change(kSplitFreq1);
    on_parameter_change(kSplitFreq2);
}

void Plugin::reset() {
    lr2.reset();
    lr4.reset();
}

double Plugin::split_g(const hux::Parameter& p) const {
    const float f = std::exp2f(p.modulated());
    // At or past half the rate the tangent crosses its pole and the sections blow up.
    const double r = hux::below_half_rate(static_cast<double>(f) * inv_rate);
    return std::tan(r * 3.1415927410125732);
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kSplitFreq1: {
            const double g = split_g(split1_param);
            lr2.design_split1(g);
            lr4.design_split1(g);
            break;
        }
        case kSplitFreq2: {
            // Switched by the stored value alone: modulation moves split 2 but never turns it on.
            const double q = static_cast<double>(split2_param.position());
            split_active = q < 0.999;
            const double g = split_g(split2_param);
            lr2.design_split2(g);
            lr4.design_split2(g);
            break;
        }
        case kFilterOrder:
            fourth_order = std::lroundf(order_param.value) != 0;
            break;
        default:
            break;
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>* outs, std::uint32_t frames) {
    render(in, outs, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>* outs, std::uint32_t frames) {
    render(in, outs, frames);
}

namespace {

// One loop per band set and path, so the per-frame work has no branches.
template <typename Sample, typename Set>
void split_frames(Set& set, bool split2, const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>* outs,
                  std::uint32_t frames) {
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* low_l = outs[0].channels[0];
    Sample* low_r = outs[0].channels[1];
    Sample* mid_l = outs[1].channels[0];
    Sample* mid_r = outs[1].channels[1];
    Sample* high_l = outs[2].channels[0];
    Sample* high_r = outs[2].channels[1];
    if (split2) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const Pair x{static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
            const Bands b1 = set.split1.step(x);
            const Pair low = set.low_allpass.step(b1.low);
            const Bands b2 = set.split2.step(b1.high);
            low_l[i] = static_cast<Sample>(low.left);
            low_r[i] = static_cast<Sample>(low.right);
            mid_l[i] = static_cast<Sample>(b2.low.left);
            mid_r[i] = static_cast<Sample>(b2.low.right);
            high_l[i] = static_cast<Sample>(b2.high.left);
            high_r[i] = static_cast<Sample>(b2.high.right);
        }
    } else {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const Pair x{static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};
            const Bands b1 = set.split1.step(x);
            low_l[i] = static_cast<Sample>(b1.low.left);
            low_r[i] = static_cast<Sample>(b1.low.right);
            mid_l[i] = static_cast<Sample>(b1.high.left);
            mid_r[i] = static_cast<Sample>(b1.high.right);
            high_l[i] = Sample(0);
            high_r[i] = Sample(0);
        }
    }
}

}  // namespace

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>* outs, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    if (fourth_order)
        split_frames(lr4, split_active, in, outs, frames);
    else
        split_frames(lr2, split_active, in, outs, frames);
}

}  // namespace FreqSplitter
