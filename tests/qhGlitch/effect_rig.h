// Drives an effect class directly the way a binding does: creation program, sample rate,
// reset, then blocks of (change exchange, hooks, process).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "hux/effect.h"

namespace glitch_test {

// Every host callback is a no-op and transport() returns a value-initialized TransportInfo, so an
// effect driven by the rig gets no answer from its host beyond defaults.
struct SilentHost final : hux::IHost {
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

template <typename Sample>
struct Stereo {
    std::vector<Sample> left;
    std::vector<Sample> right;
    // The size comes from the left lane only, so left and right must be kept the same length.
    std::size_t size() const { return left.size(); }
};

// Uniform noise in [-amplitude, amplitude), left and right independent.
template <typename Sample = float>
Stereo<Sample> noise(std::size_t frames, double amplitude = 1.0, std::uint64_t seed = 0x9E3779B97F4A7C15ull) {
    Stereo<Sample> s{std::vector<Sample>(frames), std::vector<Sample>(frames)};
    // next captures seed by reference, so each call advances the generator; left and right draw in
    // turn, which makes the two lanes independent.
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    for (std::size_t n = 0; n < frames; ++n) {
        s.left[n] = static_cast<Sample>(amplitude * next());
        s.right[n] = static_cast<Sample>(amplitude * next());
    }
    return s;
}

template <typename Effect>
class Rig {
public:
    // Steps run in the order a binding uses: load the identity's current program, set the rate,
    // then reset. `host` is declared before `effect`, so it is built first and can be handed to
    // the effect's constructor.
    explicit Rig(std::int32_t rate = 48000) : effect(host) {
        hux::load_program(effect, hux::current_program(effect, Effect::identity.program_number));
        effect.set_sample_rate(rate);
        effect.reset();
    }

    // Sets a parameter to a plain value, as a state load or a host edit does.
    void set(std::uint32_t id, float plain) {
        // Builds a program holding only this one value and applies it, the same path a state load
        // takes.
        hux::Program p;
        p.values.emplace(id, plain);
        effect.apply_program(p);
    }

    template <typename Sample>
    void block(const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r, std::uint32_t frames) {
        // The pending-change exchange and the hooks run before process, so anything changed with
        // set since the last block takes effect from the first frame of this one.
        effect.take_pending();
        effect.clear_events();
        hux::apply_changed(effect);
        // AudioBus holds non-const channel pointers, so the input pointers are cast to fit.
        Sample* in_ch[2] = {const_cast<Sample*>(in_l), const_cast<Sample*>(in_r)};
        Sample* out_ch[2] = {out_l, out_r};
        hux::AudioBus<Sample> in{0, in_ch, 2};
        hux::AudioBus<Sample> out{0, out_ch, 2};
        effect.process(in, out, frames);
    }

    template <typename Sample>
    Stereo<Sample> render(const Stereo<Sample>& in, std::uint32_t block_size = 256) {
        Stereo<Sample> out{std::vector<Sample>(in.size()), std::vector<Sample>(in.size())};
        // The last block takes whatever is left; for example, 1000 frames with block_size 256 run
        // as blocks of 256, 256, 256 and 232.
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.left[at], &in.right[at], &out.left[at], &out.right[at], n);
        }
        return out;
    }

    SilentHost host;
    Effect effect;
};

}  // namespace glitch_test
