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

#include "effect_cases.h"

namespace {

using namespace qh_bench;

constexpr std::int32_t kRate = 48000;

template <typename T>
void run(benchmark::State& state, std::vector<Setting> settings, std::uint32_t frames) {
    BenchHost host(kRate);
    T effect(host);
    // As a binding does at creation, then the chosen settings as a state load would apply them.
    std::string missing;
    if (!load_settings(effect, settings, missing)) {
        state.SkipWithError(("no parameter named " + missing).c_str());
        return;
    }
    effect.set_sample_rate(kRate);
    effect.reset();

    const std::vector<float>& src_l = noise().left;
    const std::vector<float>& src_r = noise().right;
    OutputBuses<T, float> out(frames);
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
        out.process(effect, in, frames);
        host.advance(frames);
        at += frames;
    };
    // The first blocks run every change hook and fill the rings' first pages.
    for (int i = 0; i < 64; ++i) block();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.samples.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double rendered = static_cast<double>(state.iterations()) * frames;
    if (rendered > 0.0 && elapsed.count() > 0.0) {
        state.counters["ns_per_frame"] = elapsed.count() * 1e9 / rendered;
        state.counters["realtime_x"] = rendered / kRate / elapsed.count();
    }
}

}  // namespace

int main(int argc, char** argv) {
    for_each_effect([]<typename T>(const char* deliverable, const std::vector<Variant>& extra) {
        std::vector<Variant> variants{{"default", {}}};
        variants.insert(variants.end(), extra.begin(), extra.end());
        for (const Variant& v : variants)
            for (const std::uint32_t frames : {64u, 512u}) {
                const std::string name = std::string(deliverable) + "/" + v.label + "/" + std::to_string(frames);
                const std::vector<Setting> settings = v.settings;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                    run<T>(state, settings, frames);
                });
            }
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
