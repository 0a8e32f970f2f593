// Drives Chorus::Plugin directly the way a binding does: creation program, sample rate,
// reset, then blocks of (change exchange, hooks, process).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Chorus/plugin.h"
#include "hux/effect.h"

namespace chorus_test {

struct QuietHost final : hux::IHost {
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

template <typename S>
struct Signal {
    std::vector<S> left;
    std::vector<S> right;
    Signal() = default;
    explicit Signal(std::size_t frames, S value = S(0)) : left(frames, value), right(frames, value) {}
    std::size_t size() const { return left.size(); }
};

// A unit impulse at frame 0 on both channels.
template <typename S = float>
Signal<S> impulse(std::size_t frames) {
    Signal<S> s(frames);
    s.left[0] = s.right[0] = S(1);
    return s;
}

// Uniform noise in [-amplitude, amplitude), left and right independent.
template <typename S = float>
Signal<S> noise(std::size_t frames, double amplitude = 1.0) {
    Signal<S> s(frames);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    for (std::size_t n = 0; n < frames; ++n) {
        s.left[n] = static_cast<S>(amplitude * next());
        s.right[n] = static_cast<S>(amplitude * next());
    }
    return s;
}

class Rig {
public:
    // Created, initial program applied, activated at `rate`; pass 0 to leave it unactivated.
    explicit Rig(std::int32_t rate = 48000) : effect(host) {
        hux::load_program(effect, hux::current_program(effect, Chorus::Plugin::identity.program_number));
        if (rate > 0) {
            effect.set_sample_rate(rate);
            effect.reset();
        }
    }

    // Sets a parameter to a plain value, as a state load or a host edit does.
    void set(std::uint32_t id, float plain) {
        hux::Program p;
        p.values.emplace(id, plain);
        effect.apply_program(p);
    }

    // The whole signal in blocks of `block_size` frames, each after the change exchange.
    template <typename S>
    Signal<S> render(const Signal<S>& in, std::uint32_t block_size = 256) {
        Signal<S> out(in.size());
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            effect.take_pending();
            hux::apply_changed(effect);
            S* in_ch[2] = {const_cast<S*>(&in.left[at]), const_cast<S*>(&in.right[at])};
            S* out_ch[2] = {&out.left[at], &out.right[at]};
            hux::AudioBus<S> bin{0, in_ch, 2};
            hux::AudioBus<S> bout{0, out_ch, 2};
            effect.process(bin, bout, n);
        }
        return out;
    }

    QuietHost host;
    Chorus::Plugin effect;
};

}  // namespace chorus_test
