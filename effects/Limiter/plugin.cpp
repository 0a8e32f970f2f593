#include "Limiter/plugin.h"

#include <cmath>

#include <emmintrin.h>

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
    gain_window.configure(h);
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

namespace {

constexpr std::uint32_t kChunk = 256;

// Required gain of each frame: threshold / (peak + 0.001), at most 1 (also for a NaN), four
// frames at a time; the same IEEE operations as one frame at a time.
void required_gains(const float* inL, const float* inR, std::uint32_t n, float threshold, float* r) {
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 offset = _mm_set1_ps(kPeakOffset);
    const __m128 t = _mm_set1_ps(threshold);
    const __m128 one = _mm_set1_ps(1.0f);
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 aL = _mm_and_ps(_mm_loadu_ps(inL + i), abs_mask);
        const __m128 aR = _mm_and_ps(_mm_loadu_ps(inR + i), abs_mask);
        const __m128 p = _mm_max_ps(aR, aL);  // aR > aL ? aR : aL
        const __m128 q = _mm_div_ps(t, _mm_add_ps(p, offset));
        _mm_storeu_ps(r + i, _mm_min_ps(q, one));  // q < 1 ? q : 1
    }
    for (; i < n; ++i) {
        const float aL = std::fabs(inL[i]);
        const float aR = std::fabs(inR[i]);
        const float p = aR > aL ? aR : aL;
        const float q = threshold / (p + kPeakOffset);
        r[i] = q < 1.0f ? q : 1.0f;
    }
}

}  // namespace

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    gain_average.renormalise();
    const float* inL = in.channels[0];
    const float* inR = in.channels[1];
    float* outL = out.channels[0];
    float* outR = out.channels[1];

    hux::StereoPair<float>* const delay = frame_delay.frames.data();
    const std::uint32_t delay_size = static_cast<std::uint32_t>(frame_delay.frames.size());
    std::uint32_t delay_index = frame_delay.index;
    double* const sums = gain_average.sums.data();
    const std::uint32_t sums_size = gain_average.size();
    std::uint32_t sum_index = gain_average.index;
    const double inv_n = static_cast<double>(gain_average.inv_n);
    float held = held_gain;
    float step_max = release_step;
    float lowest = 1.0f;  // smallest averaged gain of this block, for the meter
    // Within one block (one release length) a release that went on from the previous frame
    // never needs a larger step: the held gain has only risen since, so (1 - held) / length
    // can only have shrunk. Only the first release frame after an attack (or at block
    // start) computes it.
    bool releasing = false;
    WindowMinimum::Cursor window = gain_window.cursor;
    float* const makeups = makeup_delay.gains.data();
    const std::uint32_t makeups_size = static_cast<std::uint32_t>(makeup_delay.gains.size());
    std::uint32_t makeup_index = makeup_delay.index;
    const float makeup = makeup_gain;

    alignas(16) float required[kChunk];
    for (std::uint32_t start = 0; start < frames; start += kChunk) {
        const std::uint32_t n = frames - start < kChunk ? frames - start : kChunk;
        required_gains(inL + start, inR + start, n, threshold_gain, required);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = start + k;
            // Look-ahead delay: store this frame, take the one h - 1 frames back.
            delay[delay_index] = hux::StereoPair<float>{inL[i], inR[i]};
            if (++delay_index >= delay_size) delay_index = 0;
            const hux::StereoPair<float> y = delay[delay_index];

            const float m = gain_window.push_at(window, required[k]);
            if (held >= m) {
                held = m;
                step_max = 0.0f;
                releasing = false;
            } else {
                // Straight line back to unity over the release length, never slower than the
                // step this release started with, never above the window minimum.
                if (!releasing) {
                    const float step = (1.0f - held) / release_length;
                    if (step > step_max) step_max = step;
                    releasing = true;
                }
                const float next = held + step_max;
                held = m < next ? m : next;
            }

            // Mean of the last h held gains, from the running sums.
            std::uint32_t j = sum_index + 1u;
            if (j == sums_size) j = 0;
            const double s = static_cast<double>(held) + sums[sum_index];
            const float a = static_cast<float>((s - sums[j]) * inv_n);
            sums[j] = s;
            sum_index = j;
            if (a < lowest) lowest = a;

            // The make-up gain travels with the audio through the delay.
            makeups[makeup_index] = makeup;
            if (++makeup_index >= makeups_size) makeup_index = 0;
            const float g = a * makeups[makeup_index];
            outL[i] = g * y.left;
            outR[i] = g * y.right;
        }
    }
    frame_delay.index = delay_index;
    makeup_delay.index = makeup_index;
    gain_window.cursor = window;
    gain_average.index = sum_index;
    held_gain = held;
    release_step = step_max;
    gain_reduction_meter.hold_min(lowest);
}

}  // namespace Limiter
