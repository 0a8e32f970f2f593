// Drives an effect class directly the way a binding does: creation program, sample rate,
// reset, then blocks of (change exchange, hooks, process). Shared by the compressor and
// limiter tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "hux/effect.h"

namespace lookahead_test {

// Records every latency the effect reports.
struct RecordingHost final : hux::IHost {
    // Every latency in the order reported, the one from activation included; repeats are kept.
    std::vector<std::int32_t> latencies;
    void set_latency(std::int32_t samples) override { latencies.push_back(samples); }
    // The remaining host callbacks do nothing, and transport returns default-constructed info.
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
    // -1 when nothing was ever reported, which tells "never reported" apart from a reported 0.
    std::int32_t last_latency() const { return latencies.empty() ? -1 : latencies.back(); }
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    // Reads the left length only; both channels are built with equal sizes.
    std::size_t size() const { return left.size(); }
};

inline Stereo silence(std::size_t frames) { return {std::vector<float>(frames), std::vector<float>(frames)}; }

inline Stereo constant(float value, std::size_t frames) {
    return {std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

inline Stereo sine(double freq, double rate, std::size_t frames, double amplitude) {
    Stereo s = silence(frames);
    for (std::size_t n = 0; n < frames; ++n)
        s.left[n] = s.right[n] = static_cast<float>(amplitude * std::sin(6.283185307179586 * freq * n / rate));
    return s;
}

// Deterministic uniform numbers in [0, 1).
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed) {}
    double next() {
        // Unsigned arithmetic wraps modulo 2^64, so the same seed always gives the same sequence.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// Covers frames [from, to) of both channels, with `to` clamped to the length; an empty range gives
// 0.
inline float peak(const Stereo& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float m = 0.0f;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to; ++i) m = std::max({m, std::fabs(s.left[i]), std::fabs(s.right[i])});
    return m;
}

// Index of the first frame with a non-zero sample, or -1.
inline long first_nonzero(const Stereo& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f) return static_cast<long>(i);
    return -1;
}

// A gain of 0 gives negative infinity.
inline double to_db(double gain) { return 20.0 * std::log10(gain); }
inline float from_db(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

template <typename Effect>
class Rig {
public:
    // Loads the identity program first; with activate false the rate and reset are skipped,
    // leaving the effect unprepared for lifecycle tests.
    explicit Rig(std::int32_t rate = 44100, bool activate = true) : effect(host) {
        hux::load_program(effect, hux::current_program(effect, Effect::identity.program_number));
        if (activate) {
            effect.set_sample_rate(rate);
            effect.reset();
        }
    }

    // Sets parameters to plain values, as a state load or a host edit does.
    void set(std::initializer_list<std::pair<std::uint32_t, float>> values) {
        hux::Program p;
        for (auto [id, v] : values) p.values.emplace(id, v);
        effect.apply_program(p);
    }

    // Same order as a binding: take pending changes, clear events, run the change hooks, then
    // process.
    void block(const float* in_l, const float* in_r, float* out_l, float* out_r, std::uint32_t frames) {
        effect.take_pending();
        effect.clear_events();
        hux::apply_changed(effect);
        // The bus holds non-const pointers, hence the cast on the inputs.
        float* in_ch[2] = {const_cast<float*>(in_l), const_cast<float*>(in_r)};
        float* out_ch[2] = {out_l, out_r};
        hux::AudioBus<float> in{0, in_ch, 2};
        hux::AudioBus<float> out{0, out_ch, 2};
        effect.process(in, out, frames);
    }

    Stereo render(const Stereo& in, std::uint32_t block_size = 256) {
        Stereo out = silence(in.size());
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            // The last block takes the remainder: 1000 frames at 256 run as 256, 256, 256 and 232.
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.left[at], &in.right[at], &out.left[at], &out.right[at], n);
        }
        // Empty input still runs one zero-frame block, so pending parameter changes and their
        // hooks take effect.
        if (in.size() == 0) block(nullptr, nullptr, nullptr, nullptr, 0);
        return out;
    }

    // Declared before effect, so it is constructed first; effect is built with a reference to it.
    RecordingHost host;
    Effect effect;
};

}  // namespace lookahead_test
