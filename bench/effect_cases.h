// The effect classes that the benchmarks and the render digest drive, each with its named
// settings besides the defaults, and what both need to drive an effect class the way a
// binding does: a playing transport, the input noise and settings applied as a state load.
#pragma once

#include <cmath>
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

namespace qh_bench {

constexpr double kTempo = 120.0;

// One parameter by its display name, set to a plain (shown) value; list items by index.
struct Setting {
    const char* name;
    float plain;
};

// Named settings of one effect besides its defaults; the first is its heaviest.
struct Variant {
    const char* label;
    std::vector<Setting> settings;
};

// A playing transport that moves on with every block.
struct BenchHost final : hux::IHost {
    explicit BenchHost(double rate, double tempo = kTempo)
        : rate(rate), info{true, true, true, static_cast<float>(tempo), 0, 0.0} {}
    double rate;
    hux::TransportInfo info;
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return info; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
    void advance(std::uint32_t frames) {
        info.position += static_cast<std::int32_t>(frames);
        info.beats += frames / rate * info.tempo / 60.0;
    }
};

// Four seconds (at 48 kHz) of independent noise per channel at about -6 dBFS, read in a loop.
struct Noise {
    std::vector<float> left, right;
    Noise() : left(4 * 48000), right(4 * 48000) {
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

inline const Noise& noise() {
    static const Noise n;
    return n;
}

// The program of the given settings, or the name of the first one the effect lacks.
inline bool settings_program(const hux::EffectBase& effect, std::uint32_t number, const std::vector<Setting>& settings,
                             hux::Program& program, std::string& missing) {
    program = hux::Program{};
    program.number = number;
    for (const Setting& s : settings) {
        const hux::Parameter* found = nullptr;
        for (const hux::Parameter* p : effect.param_list)
            if (std::string(p->name) == s.name) found = p;
        if (!found) {
            missing = s.name;
            return false;
        }
        program.values[found->id] = s.plain;
    }
    return true;
}

// As a binding does at creation, then the settings as a state load would apply them. False,
// with the name of the first setting the effect lacks, when one is missing.
template <typename T>
bool load_settings(T& effect, const std::vector<Setting>& settings, std::string& missing) {
    hux::load_program(effect, hux::current_program(effect, T::identity.program_number));
    hux::Program program;
    if (!settings_program(effect, T::identity.program_number, settings, program, missing)) return false;
    hux::load_program(effect, program);
    return true;
}

// The output buses of effect T over storage of their own: one stereo bus, or the splitter's
// three, of `frames` samples per channel.
template <typename T, typename S>
struct OutputBuses {
    static constexpr int kCount = hux::HasThreeOutputs<T> ? 3 : 1;
    std::vector<S> samples;
    S* channels[3][2]{};
    hux::AudioBus<S> buses[3]{};

    explicit OutputBuses(std::size_t frames) : samples(2 * kCount * frames) {
        for (int b = 0; b < kCount; ++b) {
            channels[b][0] = &samples[(2 * b) * frames];
            channels[b][1] = &samples[(2 * b + 1) * frames];
            buses[b] = hux::AudioBus<S>{0, channels[b], 2};
        }
    }
    OutputBuses(const OutputBuses&) = delete;
    OutputBuses& operator=(const OutputBuses&) = delete;

    // One process call of the effect into these buses.
    void process(T& effect, const hux::AudioBus<S>& in, std::uint32_t frames) {
        if constexpr (kCount == 3)
            effect.process(in, buses, frames);
        else
            effect.process(in, buses[0], frames);
    }
};

// A small deterministic generator for block sizes and automation.
struct Random {
    std::uint64_t s;
    std::uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(s >> 33);
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

// Sets random values of three random parameters and marks them changed; with `modulation`,
// also a random modulation offset of one in four modulatable ones.
inline void automate(hux::EffectBase& effect, Random& random, bool modulation) {
    const std::size_t n = effect.param_list.size();
    for (int k = 0; k < 3; ++k) {
        hux::Parameter& p = *effect.param_list[random.next() % n];
        float v = p.min + random.unit() * (p.max - p.min);
        if (p.step_kind != hux::kContinuous) v = std::round(v);
        p.value = hux::clamp(v, p.min, p.max);
        if (modulation && p.modulatable && random.next() % 4 == 0)
            p.modulation = (random.unit() - 0.5f) * (p.max - p.min) * 0.5f;
        effect.changed.insert(p.id);
    }
}

// Calls visit.template operator()<EffectClass>(deliverable, variants) for every effect built.
template <typename Visit>
void for_each_effect(Visit&& visit) {
#ifdef QH_HAVE_ModFilter
    // Both filters four-pole (low-pass, band-pass) and resonant in series, oversampled (below
    // 88 kHz), deep cutoff and amplitude modulation by a stereo sine LFO, half wet. Serial
    // four-pole types measured the most expensive of the twelve types and three routings.
    visit.template operator()<ModFilter::Plugin>("qhDualFilter", std::vector<Variant>{
        {"heaviest",
         {{"Filter Type 1", 2}, {"Filter Type 2", 6}, {"Filter Routing", 0}, {"Filter Balance", 50},
          {"Filter Cutoff", 2000}, {"Filter Offset", 12}, {"Filter Q", 100}, {"Filter Mod", 8}, {"Amp Mod", 100},
          {"LFO Rate", 5}, {"LFO Wave", 1}, {"LFO Stereo", 1}, {"Mix", 50}}},
        // Both slots four-pole low-pass in series, half resonance, cutoff 1 kHz.
        {"lp4-q50-1k", {{"Filter Type 1", 2}, {"Filter Type 2", 2}, {"Filter Q", 50}, {"Filter Cutoff", 1000}}},
    });
#endif
#ifdef QH_HAVE_Reverb
    // The largest size and longest time, full diffusion, modulation, damping, both cut filters
    // and pre-delay: type I (which measures the more expensive of the two) and type II.
    visit.template operator()<Reverb::Plugin>("qhReverb", std::vector<Variant>{
        {"heaviest",
         {{"Type", 0}, {"Size", 160}, {"Time", 40000}, {"Diffusion", 4}, {"Mod", 100}, {"Damp", 50},
          {"Low Cut", 200}, {"High Cut", 8000}, {"Mix", 50}, {"Pre Delay", 100}}},
        {"type2-largest",
         {{"Type", 1}, {"Size", 160}, {"Time", 40000}, {"Diffusion", 4}, {"Mod", 100}, {"Damp", 50},
          {"Low Cut", 200}, {"High Cut", 8000}, {"Mix", 50}, {"Pre Delay", 100}}},
    });
#endif
#ifdef QH_HAVE_Delay
    // The longest delays (1/8 note times 8 and 7, unlinked), high feedback through both cut
    // filters, stereo sine modulation, ping-pong and the tape character.
    visit.template operator()<Delay::Plugin>("qhDelay", std::vector<Variant>{
        {"heaviest",
         {{"Delay Base", 1}, {"Delay Factor L", 8}, {"Delay Factor R", 7}, {"Delay Link", 0}, {"Feedback", 90},
          {"Low Cut", 200}, {"High Cut", 5000}, {"Mod Depth", 100}, {"Mod Wave", 1}, {"Mod Rate", 5},
          {"Mod Stereo", 1}, {"Ping Pong", 3}, {"Character", 1}, {"Width", 150}, {"Mix", 50}}},
        {"fb25-cuts", {{"Feedback", 25}, {"Low Cut", 200}, {"High Cut", 5000}}},
        {"tape-tri-mono-ping",
         {{"Character", 1}, {"Mod Wave", 0}, {"Mod Depth", 60}, {"Mod Stereo", 1}, {"Input", 2}, {"Ping Pong", 1},
          {"Feedback", 60}}},
        {"inverted-ping-lr", {{"Input", 1}, {"Ping Pong", 3}, {"Mod Depth", 30}, {"Feedback", 40}}},
    });
#endif
#ifdef QH_HAVE_Comp
    // Downward and upward compression at once, with the longest look-ahead limiter.
    visit.template operator()<Comp::Plugin>("qhComp", std::vector<Variant>{
        {"heaviest",
         {{"Thresh Down", -24}, {"Thresh Up", -12}, {"Ratio", 8}, {"Attack", 10}, {"Release", 100},
          {"Limiter Attack", 5}, {"Output", -3}}},
    });
#endif
#ifdef QH_HAVE_Limiter
    // Limiting all the time.
    visit.template operator()<Limiter::Plugin>("qhLimiter", std::vector<Variant>{
        {"heaviest",
         {{"Threshold", -18}, {"Output", -1}}},
        {"thresh-12", {{"Threshold", -12}}},
    });
#endif
#ifdef QH_HAVE_Chorus
    // Ensemble: three voices from two quadrature oscillators, long sweep, inverted, wide.
    visit.template operator()<Chorus::Plugin>("qhChorus", std::vector<Variant>{
        {"heaviest",
         {{"Type", 2}, {"Offset", 20}, {"Depth", 40}, {"Rate", 5}, {"Width", 150}, {"Invert", 1}}},
    });
#endif
#ifdef QH_HAVE_FreqSplitter
    // Fourth-order crossovers with both splits inside the band.
    visit.template operator()<FreqSplitter::Plugin>("qhFreqSplitter", std::vector<Variant>{
        {"heaviest",
         {{"Filter Order", 1}, {"Split Freq 1", 300}, {"Split Freq 2", 3000}}},
    });
#endif
#ifdef QH_HAVE_FixedFilter
    // 24 dB per octave with the sharp edge.
    visit.template operator()<FixedFilter::Plugin>("qhFixedFilter", std::vector<Variant>{
        {"heaviest",
         {{"Order", 2}, {"Edge", 1}, {"Cutoff", 1000}}},
    });
#endif
#ifdef QH_HAVE_Clipper
    // The sine folder driven hard, asymmetric.
    visit.template operator()<Clipper::Plugin>("qhClipper", std::vector<Variant>{
        {"heaviest",
         {{"Type", 1}, {"Gain", 24}, {"Knee", 100}, {"Asymmetry", 50}, {"Output", -6}}},
        {"fold24", {{"Type", 1}, {"Gain", 24}}},
    });
#endif
#ifdef QH_HAVE_Erosion
    // Normal mode with the band-passed noise source, wide, resonant, full depth.
    visit.template operator()<Erosion::Plugin>("qhErosion", std::vector<Variant>{
        {"heaviest",
         {{"Mode", 0}, {"Source", 0}, {"Wide", 1}, {"Frequency", 4000}, {"Q", 100}, {"Depth", 100}}},
    });
#endif
#ifdef QH_HAVE_Glitch
    // The shortest random windows, full overlap, detune, scatter, repeat and reverse.
    visit.template operator()<Glitch::Plugin>("qhGlitch", std::vector<Variant>{
        {"heaviest",
         {{"Detune", 7}, {"Window Size", 4}, {"Overlap", 100}, {"Window Mode", 1}, {"Scatter", 1000},
          {"Repeat", 50}, {"Reverse", 50}}},
    });
#endif
#ifdef QH_HAVE_Crusher
    // Quantising to few bits, with the hold rate at its top (a new sample almost every frame).
    visit.template operator()<Crusher::Plugin>("qhCrusher", std::vector<Variant>{
        {"heaviest",
         {{"Resolution", 4}, {"Decimate", 40000}}},
    });
#endif
#ifdef QH_HAVE_ChannelTool
    // Unlinked delays, one negative (latency), polarity, flip, width, pan and gain.
    visit.template operator()<ChannelTool::Plugin>("qhChannelTool", std::vector<Variant>{
        {"heaviest",
         {{"Delay L", 100}, {"Delay R", -50}, {"Delay Link", 0}, {"Invert L", 1}, {"Flip L-R", 1}, {"Width", 150},
          {"Pan", 30}, {"Gain", -6}}},
    });
#endif
}

}  // namespace qh_bench
