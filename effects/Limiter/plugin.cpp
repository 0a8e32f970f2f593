#include "Limiter/plugin.h"

#include <cmath>

#include "Comp/compressor.h"
#include "hux/dsp/ftz_daz.h"

namespace Limiter {

namespace {
constexpr float kPeakOffset = 0.001f;
}

Plugin::Plugin(hux::IHost& host)
    : hux::EffectBase(host),
      threshold(kThreshold, "Threshold", "dB", -24.0f, 0.0f, 0.0f, 1),
      output(kOutput, "Output", "dB", -12.0f, 0.0f, 0.0f, 1) {
    param_list = {&threshold, &output};
    // Valid from construction: everything sized for 44100 Hz, the average a history of
    // unity gains (as after a reset).
    size_for_rate(sample_rate);
    gain_average.restart();
}

std::uint32_t Plugin::lookahead_length(std::uint32_t rate) {
    const std::uint32_t h = (2u * rate) / 1000u;
    // Below 500 Hz the look-ahead would be empty; keep one frame (no delay).
    return h < 1u ? 1u : h;
}

void Plugin::size_for_rate(std::uint32_t rate) {
    const std::uint32_t h = lookahead_length(rate);
    frame_delay.resize(h);
    makeup_delay.resize(h, makeup_gain);
    gain_window.configure(h, h);
    gain_average.resize(h);
    const float frames = static_cast<float>((rate * 100u) / 1000u);
    release_length = frames < 1.0f ? 1.0f : frames;
}

void Plugin::update_gains() {
    const float t = threshold.modulated();
    const float o = output.modulated();
    threshold_gain = std::exp2(t * Comp::kLog2PerDb);
    makeup_gain = std::exp2((o - t) * Comp::kLog2PerDb);
}

void Plugin::set_sample_rate(std::int32_t rate) {
    if (rate < 1) rate = 1;
    sample_rate = static_cast<std::uint32_t>(rate);
    update_gains();
    size_for_rate(sample_rate);
    binding->set_latency(static_cast<std::int32_t>(lookahead_length(sample_rate) - 1u));
}

void Plugin::reset() {
    frame_delay.clear();
    makeup_delay.fill(makeup_gain);
    gain_average.restart();
    gain_window.clear();
    held_gain = 1.0f;
    gain_reduction_meter.restart(1.0f);
}

void Plugin::on_parameter_change(std::uint32_t id) {
    if (id == kThreshold || id == kOutput) update_gains();
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    gain_average.renormalise();
    const float* inL = in.channels[0];
    const float* inR = in.channels[1];
    float* outL = out.channels[0];
    float* outR = out.channels[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float xL = inL[i];
        const float xR = inR[i];
        const hux::StereoPair<float> y = frame_delay.process(xL, xR);

        const float aL = std::fabs(xL);
        const float aR = std::fabs(xR);
        const float p = aR > aL ? aR : aL;
        float r = threshold_gain / (p + kPeakOffset);
        if (!(r < 1.0f)) r = 1.0f;

        const float m = gain_window.push(r);
        if (held_gain >= m) {
            held_gain = m;
            release_step = 0.0f;
        } else {
            // Straight line back to unity over the release length, never slower than the
            // step this release started with, never above the window minimum.
            const float step = (1.0f - held_gain) / release_length;
            if (step > release_step) release_step = step;
            const float next = held_gain + release_step;
            held_gain = m < next ? m : next;
        }

        const float a = gain_average.push(held_gain);
        gain_reduction_meter.hold_min(a);

        const float g = a * makeup_delay.process(makeup_gain);
        outL[i] = g * y.left;
        outR[i] = g * y.right;
    }
}

}  // namespace Limiter
