// Drives FreqSplitter::Plugin directly the way a binding does (creation program, sample
// rate, reset, then blocks of change exchange, hooks and process), and measures responses.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "FreqSplitter/plugin.h"
#include "hux/effect.h"

namespace splitter_test {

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

// Low, Mid, High.
template <typename S>
using Bands = std::array<Signal<S>, 3>;

template <typename S = double>
Signal<S> impulse(std::size_t frames) {
    Signal<S> s(frames);
    s.left[0] = s.right[0] = S(1);
    return s;
}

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

// The response of an impulse response at `freq`: sum of h[n] e^(-j w n).
template <typename S>
std::complex<double> response_at(const std::vector<S>& h, double freq, double rate) {
    const double w = 6.283185307179586 * freq / rate;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> rot = 1.0, sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        if (n % 1024 == 0) rot = std::polar(1.0, -w * static_cast<double>(n));  // no drift
        sum += static_cast<double>(h[n]) * rot;
        rot *= step;
    }
    return sum;
}

inline double db(double magnitude) { return 20.0 * std::log10(magnitude); }

// n frequencies spaced evenly in log frequency from lo to hi.
inline std::vector<double> log_spaced(double lo, double hi, int n) {
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = lo * std::pow(hi / lo, i / (n - 1.0));
    return f;
}

class Rig {
public:
    // Created, initial program applied, activated at `rate`.
    explicit Rig(std::int32_t rate = 48000) : effect(host) {
        hux::load_program(effect, hux::current_program(effect, FreqSplitter::Plugin::identity.program_number));
        effect.set_sample_rate(rate);
        effect.reset();
    }

    void set(std::uint32_t id, float plain) {
        hux::Program p;
        p.values.emplace(id, plain);
        effect.apply_program(p);
    }

    // One block into the given buffers (outs: Low L, Low R, Mid L, Mid R, High L, High R).
    template <typename S>
    void block(S* in_l, S* in_r, std::array<S*, 6> outs, std::uint32_t frames) {
        effect.take_pending();
        hux::apply_changed(effect);
        S* in_ch[2] = {in_l, in_r};
        S* out_ch[3][2] = {{outs[0], outs[1]}, {outs[2], outs[3]}, {outs[4], outs[5]}};
        hux::AudioBus<S> bin{0, in_ch, 2};
        hux::AudioBus<S> bouts[3] = {{0, out_ch[0], 2}, {0, out_ch[1], 2}, {0, out_ch[2], 2}};
        effect.process(bin, bouts, frames);
    }

    template <typename S>
    Bands<S> render(const Signal<S>& in, std::uint32_t block_size = 512) {
        Bands<S> out{Signal<S>(in.size()), Signal<S>(in.size()), Signal<S>(in.size())};
        Signal<S> copy = in;
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&copy.left[at], &copy.right[at],
                  {&out[0].left[at], &out[0].right[at], &out[1].left[at], &out[1].right[at], &out[2].left[at],
                   &out[2].right[at]},
                  n);
        }
        return out;
    }

    QuietHost host;
    FreqSplitter::Plugin effect;
};

}  // namespace splitter_test
