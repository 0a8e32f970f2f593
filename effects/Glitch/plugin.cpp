#include "Glitch/plugin.h"

#include <algorithm>
#include <cmath>

namespace Glitch {

namespace {

constexpr std::int32_t kDefaultRate = 44100;
constexpr float kSemitone = 0.0833333358168602f;  // 1/12
constexpr std::uint32_t kStepSquared = 0x8ADC7379u;  // 48267^2 mod 2^32
constexpr std::uint64_t kLargestRing = 0x80000000u;

}  // namespace

Plugin::Plugin(hux::IHost& host) : hux::EffectBase(host) {
    param_list = {&detune_param,  &window_param, &overlap_param, &window_mode_param,
                  &scatter_param, &repeat_param, &reverse_param};
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&random));
    random.state = static_cast<std::uint32_t>(((address >> 3) | 1u) * 3839711413u);
    // Valid from construction: the memory and every derived value as at 44100 Hz with the
    // default settings, so a block before the host's first set_sample_rate is defined.
    set_sample_rate(kDefaultRate);
    for (std::uint32_t id = kDetune; id <= kReverse; ++id) on_parameter_change(id);
    reset();
}

void Plugin::set_sample_rate(std::int32_t hz) {
    sample_rate = static_cast<std::uint32_t>(std::max(hz, 1));
    const std::uint64_t frames = std::min<std::uint64_t>(5ull * sample_rate, kLargestRing);
    ring.resize(hux::next_pow2(static_cast<std::uint32_t>(frames)));
    update_lengths();
    on_parameter_change(kScatter);
}

void Plugin::reset() {
    ring.clear();
    grain_time = 0.0f;
    grain_length = grain_fade = 1.0f;
    next_length = next_fade = 1.0f;
    prev_offset = prev_rate = 0.0f;
    grain_offset = grain_rate = 0.0f;
    restarted = true;
}

void Plugin::update_lengths() {
    const float fs = static_cast<float>(sample_rate);
    window_samples = roundf(fs * (exp2f(window_param.modulated()) * 0.001f));
    fade_samples = roundf(overlap_param.position() * window_samples);
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kDetune: {
            const float st = detune_param.modulated();
            ratio = std::fabs(st) < 0.001f ? 1.0f : exp2f(st * kSemitone);
            break;
        }
        case kWindowSize:
        case kOverlap:
            update_lengths();
            break;
        case kScatter:
            scatter_samples = static_cast<float>(sample_rate) * (scatter_param.modulated() * 0.001f);
            break;
        case kRepeat:
            repeat_chance = repeat_param.position();
            break;
        case kReverse:
            reverse_chance = reverse_param.position();
            break;
        default:
            break;  // Window Mode is read at each new grain
    }
}

// Ends the current grain: it repeats, or a new grain with its own length, direction and
// start point follows.
void Plugin::start_next_grain() {
    grain_time = 0.0f;
    prev_rate = grain_rate;
    prev_offset = grain_offset + grain_rate * grain_length;

    if (restarted) {
        // Nothing to repeat yet; the first grain takes its lengths from the settings.
        restarted = false;
        next_length = window_samples;
        next_fade = fade_samples;
    } else if (grain_offset < static_cast<float>(3ull * sample_rate)) {
        // Repeats accumulate for at most three seconds of offset.
        if (repeat_chance >= GrainRandom::unit(random.next())) {
            grain_offset = grain_offset + grain_length;  // the same stretch, moved further back
            return;
        }
    }

    grain_length = next_length;
    grain_fade = next_fade;
    next_length = window_samples;
    next_fade = fade_samples;
    if (lroundf(window_mode_param.value) == 1) {
        const float y = hux::fast_exp2(GrainRandom::signed_unit(random.next()));  // 0.5 .. 2
        next_length = roundf(window_samples * y);
        next_fade = roundf(fade_samples * y);
    }
    // Direction and start point from two consecutive states.
    const std::uint32_t s2 = random.state * 48267u;
    const bool reversed = GrainRandom::unit(s2) <= reverse_chance;
    grain_rate = reversed ? 1.0f + ratio : 1.0f - ratio;
    random.state *= kStepSquared;
    grain_offset = roundf(GrainRandom::unit(random.state) * scatter_samples);
    // Faster than real time: start further back by as much as the delay shrinks over the
    // grain and the crossfade that continues it, so the read never overtakes the input.
    if (grain_rate < 0.0f) grain_offset = grain_offset - (grain_length + next_fade) * grain_rate;
}

hux::StereoPair<float> Plugin::read(float delay) const noexcept {
    // A delay below zero would wrap around the ring onto its oldest audio; the newest frame
    // is as far ahead as a read may go.
    const float d = delay > 0.0f ? delay : 0.0f;
    return ring.read(d, d);
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    const float* in_l = in.channels[0];
    const float* in_r = in.channels[1];
    float* out_l = out.channels[0];
    float* out_r = out.channels[1];

    for (std::uint32_t i = 0; i < frames; ++i) {
        ring.push(in_l[i], in_r[i]);
        grain_time = grain_time + 1.0f;
        float t = grain_time;
        if (grain_time >= grain_length) {
            start_next_grain();
            t = 0.0f;
        }
        hux::StereoPair<float> v = read(grain_rate * t + grain_offset);
        if (grain_fade > t) {
            const hux::StereoPair<float> p = read(prev_rate * t + prev_offset);
            const float g = 1.0f - t / grain_fade;
            v.left = v.left + (p.left - v.left) * g;
            v.right = v.right + (p.right - v.right) * g;
        }
        out_l[i] = v.left;
        out_r[i] = v.right;
    }
}

}  // namespace Glitch
