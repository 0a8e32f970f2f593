// Drives ChannelTool::Plugin directly the way a binding does: creation program, sample
// rate, reset, then blocks of (change exchange, hooks, process). The host records every
// latency the effect reports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ChannelTool/plugin.h"
#include "hux/effect.h"

namespace channel_tool_test {

struct RecordingHost final : hux::IHost {
    std::vector<std::int32_t> latencies;
    void set_latency(std::int32_t samples) override { latencies.push_back(samples); }
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(std::size_t frames = 0, float value = 0.0f) : left(frames, value), right(frames, value) {}
    std::size_t size() const { return left.size(); }
};

// Uniform noise in [-1, 1), left and right independent.
inline Stereo noise(std::size_t frames, std::uint64_t seed = 1) {
    Stereo s(frames);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 7;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
    };
    for (std::size_t n = 0; n < frames; ++n) {
        s.left[n] = next();
        s.right[n] = next();
    }
    return s;
}

class Rig {
public:
    // rate 0: no set_sample_rate and no reset, as before the first activation.
    explicit Rig(std::int32_t rate = 48000) : effect(host) {
        hux::load_program(effect, hux::current_program(effect, ChannelTool::Plugin::identity.program_number));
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
        Stereo out(in.size());
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.left[at], &in.right[at], &out.left[at], &out.right[at], n);
        }
        return out;
    }

    // Renders silence once so the gains have reached their targets.
    void settle() { render(Stereo(64)); }

    RecordingHost host;
    ChannelTool::Plugin effect;
};

}  // namespace channel_tool_test
