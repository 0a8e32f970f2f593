// A small rig that drives Reverb::Plugin directly, the way a binding does: initial program,
// rate, reset, then per block the change exchange, the hooks and process.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Reverb/plugin.h"
#include "hux/effect.h"

namespace reverb_test {

// Every hook ignores its arguments, and transport() returns a value-initialised TransportInfo.
struct StubHost final : hux::IHost {
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    // Both channels start at n zeros; size() reads only the left one, so callers keep the two the
    // same length.
    explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

// A single sample at frame 0 on each side; with n of 0 the result is empty.
inline Stereo impulse(std::size_t n, float l = 1.0f, float r = 1.0f) {
    Stereo s(n);
    if (n > 0) {
        s.left[0] = l;
        s.right[0] = r;
    }
    return s;
}

class Rig {
public:
    // host is declared before fx, so it is built first and fx can take it here; the program, rate
    // and reset then run in the order a binding uses.
    explicit Rig(std::int32_t rate = 48000) : fx(host) {
        fx.load_program(hux::current_program(fx, Reverb::Plugin::identity.program_number));
        fx.set_sample_rate(rate);
        fx.reset();
    }

    // Sets plain values the way a host edit does (applied at the next block).
    void set(std::uint32_t id, float plain) {
        // Program number 1 loads the value as it stands, and the program carries only this one id,
        // so only it is marked as changed.
        hux::Program p;
        p.number = 1;
        p.values[id] = plain;
        fx.load_program(p);
    }

    // take_pending collects the marks left by load_program, and apply_changed then applies those
    // values before the next process call.
    void exchange() {
        fx.take_pending();
        hux::apply_changed(fx);
    }

    // Renders the input in blocks of `block` frames (exchange before every block).
    Stereo render(const Stereo& input, std::size_t block = 256) {
        Stereo out(input.size());
        std::size_t pos = 0;
        // Blocks of 256 over 600 frames give 256, 256 and 88; an empty input still makes one
        // exchange and one process call with 0 frames.
        do {
            const auto n = static_cast<std::uint32_t>(std::min(block, input.size() - pos));
            exchange();
            float* in_ch[2] = {const_cast<float*>(input.left.data() + pos), const_cast<float*>(input.right.data() + pos)};
            float* out_ch[2] = {out.left.data() + pos, out.right.data() + pos};
            hux::AudioBus<float> in_bus{0, in_ch, 2};
            hux::AudioBus<float> out_bus{0, out_ch, 2};
            fx.process(in_bus, out_bus, n);
            pos += n;
        } while (pos < input.size());
        return out;
    }

    // The input is all zeros, so the output holds only the tail left in the reverb.
    Stereo silence_then(std::size_t n) { return render(Stereo(n)); }

    StubHost host;
    Reverb::Plugin fx;
};

inline std::ptrdiff_t first_nonzero(const std::vector<float>& v, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] != 0.0f) return static_cast<std::ptrdiff_t>(i);
    // -1 means no non-zero sample at or after from.
    return -1;
}

inline double energy(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double e = 0.0;
    // The range stops at v.size(), and a to of from or less gives 0.
    for (std::size_t i = from; i < to && i < v.size(); ++i) e += double(v[i]) * double(v[i]);
    return e;
}

inline float peak(const std::vector<float>& v) {
    float p = 0.0f;
    // A NaN never compares greater, so it does not become the peak.
    for (float x : v) p = std::fabs(x) > p ? std::fabs(x) : p;
    return p;
}

inline bool all_finite(const Stereo& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

// Deterministic white noise in [-a, a).
inline Stereo noise(std::size_t n, float a = 0.5f, std::uint32_t seed = 12345u) {
    Stereo s(n);
    std::uint32_t x = seed;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits of x, divided by 2^24, fall in [0, 1); doubling and subtracting 1 gives
        // [-1, 1), scaled by a.
        return (static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f) * a;
    };
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = next();
        s.right[i] = next();
    }
    return s;
}

}  // namespace reverb_test
