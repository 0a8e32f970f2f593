// Drives ModFilter::Plugin directly the way a binding does: creation program, sample rate,
// reset, then blocks of (change exchange, hooks, process), with a scripted transport.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ModFilter/plugin.h"
#include "hux/effect.h"

namespace dual_filter_test {

struct ScriptedHost final : hux::IHost {
    hux::TransportInfo info{};
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return info; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t size() const { return left.size(); }
};

inline constexpr double kTwoPi = 6.283185307179586;

inline Stereo sine(double freq, double rate, std::size_t frames, double amplitude = 0.5) {
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t n = 0; n < frames; ++n)
        s.left[n] = s.right[n] = static_cast<float>(amplitude * std::sin(kTwoPi * freq * n / rate));
    return s;
}

inline Stereo constant(float value, std::size_t frames) {
    return {std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

// Uniform noise in [-amplitude, amplitude), left and right independent.
inline Stereo noise(std::size_t frames, double amplitude = 1.0) {
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    for (std::size_t n = 0; n < frames; ++n) {
        s.left[n] = static_cast<float>(amplitude * next());
        s.right[n] = static_cast<float>(amplitude * next());
    }
    return s;
}

// Amplitude of the component at `freq` in x[start..], by projection on sine and cosine.
inline double amplitude_at(const std::vector<float>& x, double freq, double rate, std::size_t start) {
    double re = 0.0, im = 0.0;
    for (std::size_t n = start; n < x.size(); ++n) {
        const double phase = kTwoPi * freq * n / rate;
        re += x[n] * std::cos(phase);
        im += x[n] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size() - start);
}

class Rig {
public:
    explicit Rig(std::int32_t rate = 48000) : effect(host), rate(rate) {
        // As a binding does at creation and activation.
        hux::load_program(effect, hux::current_program(effect, ModFilter::Plugin::identity.program_number));
        effect.set_sample_rate(rate);
        effect.reset();
    }

    // Sets a parameter to a plain value, as a state load or a host edit does.
    void set(std::uint32_t id, float plain) {
        hux::Program p;
        p.values.emplace(id, plain);
        effect.apply_program(p);
    }

    // One block: the change exchange, the hooks, then process.
    void block(const float* in_l, const float* in_r, float* out_l, float* out_r, std::uint32_t frames) {
        effect.take_pending();
        effect.clear_events();
        hux::apply_changed(effect);
        float* in_ch[2] = {const_cast<float*>(in_l), const_cast<float*>(in_r)};
        float* out_ch[2] = {out_l, out_r};
        hux::AudioBus<float> in{0, in_ch, 2};
        hux::AudioBus<float> out{0, out_ch, 2};
        effect.process(in, out, frames);
    }

    // The whole signal in blocks of `block_size` frames.
    Stereo render(const Stereo& in, std::uint32_t block_size = 256) {
        Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.left[at], &in.right[at], &out.left[at], &out.right[at], n);
        }
        return out;
    }

    ScriptedHost host;
    ModFilter::Plugin effect;
    std::int32_t rate;
};

}  // namespace dual_filter_test
