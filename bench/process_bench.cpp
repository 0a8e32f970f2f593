// Process cost of every effect class at 48 kHz in 32-bit blocks of 64 and 512 frames, with
// the default settings and with each effect's heaviest settings. Each effect is driven the
// way a binding drives it: creation program, sample rate, reset, then per block the change
// exchange, the change hooks and process, with a playing transport at 120 BPM.
//
// Counters: ns_per_frame is the time per stereo frame; realtime_x is the real-time factor
// (seconds of audio rendered per second of processing time).
//
//   build/<dir>/bench/qh_bench [--benchmark_filter=qhReverb]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hux/effect.h"
#include "hux/parameter.h"

#if defined(QH_BENCH_ModFilter) && __has_include("ModFilter/plugin.h")
#include "ModFilter/plugin.h"
#define QH_HAVE_ModFilter 1
#endif
#if defined(QH_BENCH_Reverb) && __has_include("Reverb/plugin.h")
#include "Reverb/plugin.h"
#define QH_HAVE_Reverb 1
#endif
#if defined(QH_BENCH_Delay) && __has_include("Delay/plugin.h")
#include "Delay/plugin.h"
#define QH_HAVE_Delay 1
#endif
#if defined(QH_BENCH_Comp) && __has_include("Comp/plugin.h")
#include "Comp/plugin.h"
#define QH_HAVE_Comp 1
#endif
#if defined(QH_BENCH_Limiter) && __has_include("Limiter/plugin.h")
#include "Limiter/plugin.h"
#define QH_HAVE_Limiter 1
#endif
#if defined(QH_BENCH_Chorus) && __has_include("Chorus/plugin.h")
#include "Chorus/plugin.h"
#define QH_HAVE_Chorus 1
#endif
#if defined(QH_BENCH_FreqSplitter) && __has_include("FreqSplitter/plugin.h")
#include "FreqSplitter/plugin.h"
#define QH_HAVE_FreqSplitter 1
#endif
#if defined(QH_BENCH_FixedFilter) && __has_include("FixedFilter/plugin.h")
#include "FixedFilter/plugin.h"
#define QH_HAVE_FixedFilter 1
#endif
#if defined(QH_BENCH_Clipper) && __has_include("Clipper/plugin.h")
#include "Clipper/plugin.h"
#define QH_HAVE_Clipper 1
#endif
#if defined(QH_BENCH_Erosion) && __has_include("Erosion/plugin.h")
#include "Erosion/plugin.h"
#define QH_HAVE_Erosion 1
#endif
#if defined(QH_BENCH_Glitch) && __has_include("Glitch/plugin.h")
#include "Glitch/plugin.h"
#define QH_HAVE_Glitch 1
#endif
#if defined(QH_BENCH_Crusher) && __has_include("Crusher/plugin.h")
#include "Crusher/plugin.h"
#define QH_HAVE_Crusher 1
#endif
#if defined(QH_BENCH_ChannelTool) && __has_include("ChannelTool/plugin.h")
#include "ChannelTool/plugin.h"
#define QH_HAVE_ChannelTool 1
#endif

namespace {

constexpr std::int32_t kRate = 48000;
constexpr double kTempo = 120.0;

// One parameter by its display name, set to a plain (shown) value; list items by index.
struct Setting {
    const char* name;
    float plain;
};

// A playing transport that moves on with every block.
struct BenchHost final : hux::IHost {
    hux::TransportInfo info{true, true, true, static_cast<float>(kTempo), 0, 0.0};
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return info; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
    void advance(std::uint32_t frames) {
        info.position += static_cast<std::int32_t>(frames);
        info.beats += frames / static_cast<double>(kRate) * kTempo / 60.0;
    }
};

// Input: four seconds of independent noise per channel at about -6 dBFS, read in a loop.
struct Noise {
    std::vector<float> left, right;
    Noise() : left(4 * kRate), right(4 * kRate) {
        std::uint64_t s = 0x9E3779B97F4A7C15ull;
        auto next = [&s] {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<float>(static_cast<double>(s >> 40) / 16777216.0 - 0.5);
        };
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = next();
            right[i] = next();
        }
    }
};

const Noise& noise() {
    static const Noise n;
    return n;
}

template <typename T>
void run(benchmark::State& state, std::vector<Setting> settings, std::uint32_t frames) {
    BenchHost host;
    T effect(host);
    // As a binding does at creation, then the chosen settings as a state load would apply them.
    hux::load_program(effect, hux::current_program(effect, T::identity.program_number));
    hux::Program program;
    program.number = T::identity.program_number;
    for (const Setting& s : settings) {
        const hux::Parameter* found = nullptr;
        for (const hux::Parameter* p : effect.param_list)
            if (std::string(p->name) == s.name) found = p;
        if (!found) {
            state.SkipWithError((std::string("no parameter named ") + s.name).c_str());
            return;
        }
        program.values[found->id] = s.plain;
    }
    hux::load_program(effect, program);
    effect.set_sample_rate(kRate);
    effect.reset();

    const std::vector<float>& src_l = noise().left;
    const std::vector<float>& src_r = noise().right;
    constexpr int kOuts = hux::HasThreeOutputs<T> ? 3 : 1;
    std::vector<float> out(2 * kOuts * frames);
    float* out_ch[3][2];
    hux::AudioBus<float> outs[3];
    for (int b = 0; b < kOuts; ++b) {
        out_ch[b][0] = &out[(2 * b) * frames];
        out_ch[b][1] = &out[(2 * b + 1) * frames];
        outs[b] = hux::AudioBus<float>{0, out_ch[b], 2};
    }
    float* in_ch[2];
    std::size_t at = 0;
    auto block = [&] {
        if (at + frames > src_l.size()) at = 0;
        in_ch[0] = const_cast<float*>(&src_l[at]);
        in_ch[1] = const_cast<float*>(&src_r[at]);
        const hux::AudioBus<float> in{0, in_ch, 2};
        effect.take_pending();
        effect.clear_events();
        hux::apply_changed(effect);
        if constexpr (hux::HasThreeOutputs<T>)
            effect.process(in, outs, frames);
        else
            effect.process(in, outs[0], frames);
        host.advance(frames);
        at += frames;
    };
    // The first blocks run every change hook and fill the rings' first pages.
    for (int i = 0; i < 64; ++i) block();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double rendered = static_cast<double>(state.iterations()) * frames;
    if (rendered > 0.0 && elapsed.count() > 0.0) {
        state.counters["ns_per_frame"] = elapsed.count() * 1e9 / rendered;
        state.counters["realtime_x"] = rendered / kRate / elapsed.count();
    }
}

// Named settings of one effect besides its defaults; the first is its heaviest.
struct Variant {
    const char* label;
    std::vector<Setting> settings;
};

struct Case {
    const char* deliverable;
    void (*bench)(benchmark::State&, std::vector<Setting>, std::uint32_t);
    std::vector<Variant> variants;
};

std::vector<Case> cases() {
    std::vector<Case> list;
#ifdef QH_HAVE_ModFilter
    // Both filters four-pole (low-pass, band-pass) and resonant in series, oversampled (below
    // 88 kHz), deep cutoff and amplitude modulation by a stereo sine LFO, half wet. Serial
    // four-pole types measured the most expensive of the twelve types and three routings.
    list.push_back({"qhDualFilter", &run<ModFilter::Plugin>, {
        {"heaviest",
         {{"Filter Type 1", 2}, {"Filter Type 2", 6}, {"Filter Routing", 0}, {"Filter Balance", 50},
          {"Filter Cutoff", 2000}, {"Filter Offset", 12}, {"Filter Q", 100}, {"Filter Mod", 8}, {"Amp Mod", 100},
          {"LFO Rate", 5}, {"LFO Wave", 1}, {"LFO Stereo", 1}, {"Mix", 50}}},
    }});
#endif
#ifdef QH_HAVE_Reverb
    // The largest size and longest time, full diffusion, modulation, damping, both cut filters
    // and pre-delay: type I (which measures the more expensive of the two) and type II.
    list.push_back({"qhReverb", &run<Reverb::Plugin>, {
        {"heaviest",
         {{"Type", 0}, {"Size", 160}, {"Time", 40000}, {"Diffusion", 4}, {"Mod", 100}, {"Damp", 50},
          {"Low Cut", 200}, {"High Cut", 8000}, {"Mix", 50}, {"Pre Delay", 100}}},
        {"type2-largest",
         {{"Type", 1}, {"Size", 160}, {"Time", 40000}, {"Diffusion", 4}, {"Mod", 100}, {"Damp", 50},
          {"Low Cut", 200}, {"High Cut", 8000}, {"Mix", 50}, {"Pre Delay", 100}}},
    }});
#endif
#ifdef QH_HAVE_Delay
    // The longest delays (1/8 note times 8 and 7, unlinked), high feedback through both cut
    // filters, stereo sine modulation, ping-pong and the tape character.
    list.push_back({"qhDelay", &run<Delay::Plugin>, {
        {"heaviest",
         {{"Delay Base", 1}, {"Delay Factor L", 8}, {"Delay Factor R", 7}, {"Delay Link", 0}, {"Feedback", 90},
          {"Low Cut", 200}, {"High Cut", 5000}, {"Mod Depth", 100}, {"Mod Wave", 1}, {"Mod Rate", 5},
          {"Mod Stereo", 1}, {"Ping Pong", 3}, {"Character", 1}, {"Width", 150}, {"Mix", 50}}},
    }});
#endif
#ifdef QH_HAVE_Comp
    // Downward and upward compression at once, with the longest look-ahead limiter.
    list.push_back({"qhComp", &run<Comp::Plugin>, {
        {"heaviest",
         {{"Thresh Down", -24}, {"Thresh Up", -12}, {"Ratio", 8}, {"Attack", 10}, {"Release", 100},
          {"Limiter Attack", 5}, {"Output", -3}}},
    }});
#endif
#ifdef QH_HAVE_Limiter
    // Limiting all the time.
    list.push_back({"qhLimiter", &run<Limiter::Plugin>, {
        {"heaviest",
         {{"Threshold", -18}, {"Output", -1}}},
    }});
#endif
#ifdef QH_HAVE_Chorus
    // Ensemble: three voices from two quadrature oscillators, long sweep, inverted, wide.
    list.push_back({"qhChorus", &run<Chorus::Plugin>, {
        {"heaviest",
         {{"Type", 2}, {"Offset", 20}, {"Depth", 40}, {"Rate", 5}, {"Width", 150}, {"Invert", 1}}},
    }});
#endif
#ifdef QH_HAVE_FreqSplitter
    // Fourth-order crossovers with both splits inside the band.
    list.push_back({"qhFreqSplitter", &run<FreqSplitter::Plugin>, {
        {"heaviest",
         {{"Filter Order", 1}, {"Split Freq 1", 300}, {"Split Freq 2", 3000}}},
    }});
#endif
#ifdef QH_HAVE_FixedFilter
    // 24 dB per octave with the sharp edge.
    list.push_back({"qhFixedFilter", &run<FixedFilter::Plugin>, {
        {"heaviest",
         {{"Order", 2}, {"Edge", 1}, {"Cutoff", 1000}}},
    }});
#endif
#ifdef QH_HAVE_Clipper
    // The sine folder driven hard, asymmetric.
    list.push_back({"qhClipper", &run<Clipper::Plugin>, {
        {"heaviest",
         {{"Type", 1}, {"Gain", 24}, {"Knee", 100}, {"Asymmetry", 50}, {"Output", -6}}},
    }});
#endif
#ifdef QH_HAVE_Erosion
    // Normal mode with the band-passed noise source, wide, resonant, full depth.
    list.push_back({"qhErosion", &run<Erosion::Plugin>, {
        {"heaviest",
         {{"Mode", 0}, {"Source", 0}, {"Wide", 1}, {"Frequency", 4000}, {"Q", 100}, {"Depth", 100}}},
    }});
#endif
#ifdef QH_HAVE_Glitch
    // The shortest random windows, full overlap, detune, scatter, repeat and reverse.
    list.push_back({"qhGlitch", &run<Glitch::Plugin>, {
        {"heaviest",
         {{"Detune", 7}, {"Window Size", 4}, {"Overlap", 100}, {"Window Mode", 1}, {"Scatter", 1000},
          {"Repeat", 50}, {"Reverse", 50}}},
    }});
#endif
#ifdef QH_HAVE_Crusher
    // Quantising to few bits, with the hold rate at its top (a new sample almost every frame).
    list.push_back({"qhCrusher", &run<Crusher::Plugin>, {
        {"heaviest",
         {{"Resolution", 4}, {"Decimate", 40000}}},
    }});
#endif
#ifdef QH_HAVE_ChannelTool
    // Unlinked delays, one negative (latency), polarity, flip, width, pan and gain.
    list.push_back({"qhChannelTool", &run<ChannelTool::Plugin>, {
        {"heaviest",
         {{"Delay L", 100}, {"Delay R", -50}, {"Delay Link", 0}, {"Invert L", 1}, {"Flip L-R", 1}, {"Width", 150},
          {"Pan", 30}, {"Gain", -6}}},
    }});
#endif
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : cases()) {
        std::vector<Variant> variants{{"default", {}}};
        variants.insert(variants.end(), c.variants.begin(), c.variants.end());
        for (const Variant& v : variants)
            for (const std::uint32_t frames : {64u, 512u}) {
                const std::string name = std::string(c.deliverable) + "/" + v.label + "/" + std::to_string(frames);
                auto* bench = c.bench;
                const std::vector<Setting> settings = v.settings;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    bench(state, settings, frames);
                });
            }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
