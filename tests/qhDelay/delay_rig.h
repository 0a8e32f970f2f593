// A small rig that drives Delay::Plugin directly, the way a binding does: a stub host with
// a settable transport, programs applied through the pending set, blocks of float audio.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Delay/plugin.h"

namespace delay_test {

struct StubHost final : hux::IHost {
    hux::TransportInfo info{};
    int transport_calls = 0;
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override {
        ++transport_calls;
        return info;
    }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

struct Rig {
    StubHost host;
    Delay::Plugin fx{host};
    std::uint32_t block = 256;

    // Creation and activation as a binding does them: the default program, the rate, reset.
    explicit Rig(std::int32_t rate = 48000) {
        fx.apply_program(hux::current_program(fx, 0));
        fx.set_sample_rate(rate);
        fx.reset();
        exchange();
    }

    void exchange() {
        fx.take_pending();
        hux::apply_changed(fx);
    }

    // Sets plain values (as a state load does) and runs their hooks.
    void set(std::initializer_list<std::pair<std::uint32_t, float>> values) {
        hux::Program p;
        for (auto [id, v] : values) p.values[id] = v;
        fx.apply_program(p);
        exchange();
    }

    // Runs the input through in blocks; hooks run before every block as in a binding.
    Stereo run(const Stereo& in) {
        Stereo out(in.size());
        for (std::size_t pos = 0; pos < in.size(); pos += block) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.size() - pos));
            float* ic[2] = {const_cast<float*>(in.left.data() + pos), const_cast<float*>(in.right.data() + pos)};
            float* oc[2] = {out.left.data() + pos, out.right.data() + pos};
            hux::AudioBus<float> ib{0, ic, 2}, ob{0, oc, 2};
            exchange();
            fx.process(ib, ob, n);
        }
        return out;
    }
    Stereo silence(std::size_t n) { return run(Stereo(n)); }

    // Lets the time smoother reach the set times: one block to take the targets, then a
    // reset, which snaps the glide.
    void settle() {
        silence(block);
        fx.reset();
    }
};

inline Stereo impulse(std::size_t n, float left, float right, std::size_t at = 0) {
    Stereo s(n);
    s.left[at] = left;
    s.right[at] = right;
    return s;
}

// Indices of samples whose magnitude exceeds the threshold.
inline std::vector<std::size_t> peaks(const std::vector<float>& x, float threshold = 1e-6f) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) at.push_back(i);
    return at;
}

inline bool all_finite(const Stereo& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

inline float max_abs(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float m = 0.0f;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) m = std::max(m, std::fabs(x[i]));
    return m;
}

}  // namespace delay_test
