// Drives an effect class directly the way a binding does: the creation program, the sample
// rate and reset at activation, then blocks of (change exchange, hooks, process). Works for
// effects with one stereo output and for those with three (hux::HasThreeOutputs), in 32- and
// 64-bit samples, with a host whose transport a test scripts and whose latency it reads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "hux/effect.h"
#include "support/signals.h"

namespace test_support {

// The host side of an effect: answers the scripted transport `info` and records what the
// effect reports. Records without allocating, so allocation-counting tests may use it.
struct ScriptedHost final : hux::IHost {
    // How many latency reports the host keeps in order (it counts all of them).
    static constexpr int kLatencyLog = 32;

    hux::TransportInfo info{};
    int transport_calls = 0;
    std::int32_t latency = 0;
    int latency_calls = 0;
    std::array<std::int32_t, kLatencyLog> latency_log{};
    int edits = 0;
    int dirty_marks = 0;

    void set_latency(std::int32_t samples) override {
        latency = samples;
        if (latency_calls < kLatencyLog) latency_log[static_cast<std::size_t>(latency_calls)] = samples;
        ++latency_calls;
    }
    // The latest latency reported, or -1 before the first report.
    std::int32_t last_latency() const { return latency_calls > 0 ? latency : -1; }
    // The first kLatencyLog latencies reported, in order.
    std::vector<std::int32_t> latencies() const {
        return {latency_log.begin(), latency_log.begin() + std::min(latency_calls, kLatencyLog)};
    }
    void notify_edit(const hux::Parameter&) override { ++edits; }
    hux::TransportInfo transport() override {
        ++transport_calls;
        return info;
    }
    void touch(std::uint32_t) override {}
    void mark_dirty() override { ++dirty_marks; }
};

// Low, Mid, High of an effect with three outputs.
template <typename S>
using Bands = std::array<Signal<S>, 3>;

// Asks EffectRig for an effect that was created but never activated.
struct Unprepared {};
inline constexpr Unprepared unprepared{};

template <class Effect>
class EffectRig {
public:
    static constexpr bool kThreeOutputs = hux::HasThreeOutputs<Effect>;

    // Created with its initial program applied, then activated at `rate` (passed on as it
    // is, also 0 or less). `block_frames` is the block length render() uses by default.
    explicit EffectRig(std::int32_t rate = 48000, std::uint32_t block_frames = 256) : EffectRig(unprepared, block_frames) {
        activate(rate);
    }

    // Created with its initial program applied but with no sample rate and no reset, as
    // before the first activation (activate() may follow).
    explicit EffectRig(Unprepared, std::uint32_t block_frames = 256) : effect(host), block_frames(block_frames) {
        hux::load_program(effect, hux::current_program(effect, Effect::identity.program_number));
    }

    // Activation: the sample rate, then reset.
    void activate(std::int32_t rate) {
        effect.set_sample_rate(rate);
        effect.reset();
    }

    // Sets a parameter to a plain value, as a state load or a host edit does (its hook runs
    // at the next exchange).
    void set(std::uint32_t id, float plain) {
        hux::Program p;
        p.values.emplace(id, plain);
        effect.apply_program(p);
    }

    void set(std::initializer_list<std::pair<std::uint32_t, float>> values) {
        hux::Program p;
        for (auto [id, v] : values) p.values[id] = v;
        effect.apply_program(p);
    }

    // The start of a block: the change exchange, then the hooks of the changed ids.
    void exchange() {
        effect.take_pending();
        effect.clear_events();
        hux::apply_changed(effect);
    }

    // One block of a one-output effect.
    template <typename S>
    void block(const S* in_l, const S* in_r, S* out_l, S* out_r, std::uint32_t frames)
        requires(!kThreeOutputs)
    {
        exchange();
        S* in_ch[2] = {const_cast<S*>(in_l), const_cast<S*>(in_r)};
        S* out_ch[2] = {out_l, out_r};
        hux::AudioBus<S> in{0, in_ch, 2};
        hux::AudioBus<S> out{0, out_ch, 2};
        effect.process(in, out, frames);
    }

    // In 32-bit samples also for null buffers (a block of no frames).
    void block(const float* in_l, const float* in_r, float* out_l, float* out_r, std::uint32_t frames)
        requires(!kThreeOutputs)
    {
        block<float>(in_l, in_r, out_l, out_r, frames);
    }

    // One block of a three-output effect (outs: Low L, Low R, Mid L, Mid R, High L, High R).
    template <typename S>
    void block(const S* in_l, const S* in_r, std::array<S*, 6> outs, std::uint32_t frames)
        requires kThreeOutputs
    {
        exchange();
        S* in_ch[2] = {const_cast<S*>(in_l), const_cast<S*>(in_r)};
        S* out_ch[3][2] = {{outs[0], outs[1]}, {outs[2], outs[3]}, {outs[4], outs[5]}};
        hux::AudioBus<S> in{0, in_ch, 2};
        hux::AudioBus<S> out[3] = {{0, out_ch[0], 2}, {0, out_ch[1], 2}, {0, out_ch[2], 2}};
        effect.process(in, out, frames);
    }

    // The whole signal in blocks of `block_size` frames (the last one shorter).
    template <typename S>
    Signal<S> render(const Signal<S>& in, std::uint32_t block_size)
        requires(!kThreeOutputs)
    {
        Signal<S> out(in.size());
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.l[at], &in.r[at], &out.l[at], &out.r[at], n);
        }
        return out;
    }

    template <typename S>
    Bands<S> render(const Signal<S>& in, std::uint32_t block_size)
        requires kThreeOutputs
    {
        Bands<S> out{Signal<S>(in.size()), Signal<S>(in.size()), Signal<S>(in.size())};
        for (std::size_t at = 0; at < in.size(); at += block_size) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, in.size() - at));
            block(&in.l[at], &in.r[at],
                  {&out[0].l[at], &out[0].r[at], &out[1].l[at], &out[1].r[at], &out[2].l[at], &out[2].r[at]}, n);
        }
        return out;
    }

    template <typename S>
    auto render(const Signal<S>& in) {
        return render(in, block_frames);
    }

    // `frames` of silence through the effect.
    auto silence(std::size_t frames) { return render(Stereo(frames)); }

    ScriptedHost host;
    Effect effect;
    std::uint32_t block_frames;
};

// One process call over the whole of `in`, with no exchange and no hooks: what a binding
// does with an effect it has not prepared yet.
template <class Effect, typename S>
void process_once(Effect& effect, const Signal<S>& in, Signal<S>& out) {
    S* in_ch[2] = {const_cast<S*>(in.l.data()), const_cast<S*>(in.r.data())};
    S* out_ch[2] = {out.l.data(), out.r.data()};
    hux::AudioBus<S> bin{0, in_ch, 2}, bout{0, out_ch, 2};
    effect.process(bin, bout, static_cast<std::uint32_t>(in.size()));
}

template <class Effect, typename S>
void process_once(Effect& effect, const Signal<S>& in, Bands<S>& out) {
    S* in_ch[2] = {const_cast<S*>(in.l.data()), const_cast<S*>(in.r.data())};
    S* out_ch[3][2] = {{out[0].l.data(), out[0].r.data()},
                       {out[1].l.data(), out[1].r.data()},
                       {out[2].l.data(), out[2].r.data()}};
    hux::AudioBus<S> bin{0, in_ch, 2};
    hux::AudioBus<S> bouts[3] = {{0, out_ch[0], 2}, {0, out_ch[1], 2}, {0, out_ch[2], 2}};
    effect.process(bin, bouts, static_cast<std::uint32_t>(in.size()));
}

}  // namespace test_support
