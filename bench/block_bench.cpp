// The cost of single blocks, not of the average: for every effect class at 48 kHz in 32-bit
// blocks of 512 frames, the first block after activation (which runs every change hook of
// the creation program), then the median, the 99th percentile and the worst block under
// automation of every parameter (random values of three random parameters every block, a
// fixed seed). A block that takes much longer than the median is a drop-out waiting for a
// host that plays: the worst block must stay within the same order as the median.
//
// For the reverb also: its first block after activation per Type and setting, a Type change
// while playing, and next to them the time of clearing the delay memory it holds (all of it,
// and the part the current Type uses), the least a Type change that drops the tail can cost.
//
// Each effect is driven as a binding does: creation program, set_sample_rate(48000), reset,
// then per block the change exchange, the change hooks and process, with a playing transport.
// Times are the thread's CPU time by default (time the thread waits for a shared core is left
// out; page faults and system calls it causes count); --wall measures wall-clock time, for a
// quiet machine. Not part of the test suite; run it pinned to one core:
//
//   taskset -c 7 build/<dir>/bench/qh_block_bench [--wall] [deliverable ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include "effect_cases.h"

namespace {

using namespace qh_bench;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kRate = 48000;
constexpr std::uint32_t kFrames = 512;
constexpr int kBlocks = 2000;  // blocks under automation per effect

bool g_wall = false;

// Now, in microseconds of the chosen clock.
double now() {
    if (g_wall) return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// The q-quantile (0..1) of the values.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[at];
}

// One effect driven the way a binding drives it, with the bench's noise as input.
template <typename T>
struct Driven {
    BenchHost host{kRate};
    T effect{host};
    OutputBuses<T, float> out{kFrames};
    std::size_t at = 0;

    // Created with the creation program, then `settings` as a state load; not yet activated.
    explicit Driven(const std::vector<Setting>& settings) {
        std::string missing;
        if (!load_settings(effect, settings, missing)) {
            std::fprintf(stderr, "no parameter named %s\n", missing.c_str());
            std::exit(1);
        }
    }

    void activate() {
        effect.set_sample_rate(kRate);
        effect.reset();
    }

    // One block; `changes` runs after the exchange (it may mark parameters changed). Answers
    // the time of the hooks and process in microseconds.
    template <typename Changes>
    double block(Changes&& changes) {
        const std::vector<float>& src_l = noise().left;
        const std::vector<float>& src_r = noise().right;
        if (at + kFrames > src_l.size()) at = 0;
        float* in_ch[2] = {const_cast<float*>(&src_l[at]), const_cast<float*>(&src_r[at])};
        const hux::AudioBus<float> in{0, in_ch, 2};
        effect.take_pending();
        effect.clear_events();
        changes();
        const double start = now();
        hux::apply_changed(effect);
        out.process(effect, in, kFrames);
        const double end = now();
        host.advance(kFrames);
        at += kFrames;
        return end - start;
    }
    double block() {
        return block([] {});
    }

    // Sets one parameter by id to a plain value and marks it, as a block's parameter events
    // do (call it inside `changes`).
    void set(std::uint32_t id, float plain) {
        for (hux::Parameter* p : effect.param_list)
            if (p->id == id) {
                p->value = hux::clamp(p->from_plain(plain), p->min, p->max);
                effect.changed.insert(id);
            }
    }
};

template <typename T>
void automation_row(const char* deliverable) {
    Driven<T> d({});
    d.activate();
    const double first = d.block();
    Random random{0x5DEECE66Dull};
    std::vector<double> times;
    times.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) times.push_back(d.block([&] { automate(d.effect, random, false); }));
    const double median = quantile(times, 0.5);
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("%-15s %12.1f %10.1f %10.1f %10.1f %12.1f\n", deliverable, first, median, quantile(times, 0.99), worst,
                median > 0.0 ? worst / median : 0.0);
    std::fflush(stdout);
}

#ifdef QH_HAVE_Reverb

// Bytes of delay memory a reverberator holds (capacity) and uses (size).
struct Memory {
    std::size_t held = 0, used = 0;
};

template <typename V>
void count(Memory& m, const V& v) {
    m.held += v.capacity() * sizeof(typename V::value_type);
    m.used += v.size() * sizeof(typename V::value_type);
}

void count_reverberator(Memory& m, Reverb::IReverberator& rev, bool in_use) {
    Memory own;
    if (auto* r1 = dynamic_cast<Reverb::Reverberator1*>(&rev)) {
        for (auto& st : r1->stages) count(own, st.ring);
        for (auto& d : r1->diffusers) count(own, d.buffer);
    }
    if (auto* r2 = dynamic_cast<Reverb::rev2::Reverberator*>(&rev)) {
        for (auto& g : r2->groups) count(own, g.ring);
        for (auto& d : r2->diffusers) count(own, d.ring);
    }
    m.held += own.held;
    if (in_use) m.used += own.used;
}

// All delay memory the reverb holds, and the part its current reverberator uses.
template <typename E>
Memory reverb_memory(E& effect) {
    Memory m;
    Reverb::IReverberator* current = &*effect.reverberator;
    if constexpr (requires { effect.reverberator.template get<Reverb::Reverberator1>(); }) {
        Reverb::IReverberator& r1 = effect.reverberator.template get<Reverb::Reverberator1>();
        Reverb::IReverberator& r2 = effect.reverberator.template get<Reverb::rev2::Reverberator>();
        count_reverberator(m, r1, &r1 == current);
        count_reverberator(m, r2, &r2 == current);
    } else {
        count_reverberator(m, *current, true);
    }
    return m;
}

// Median time of clearing `bytes` of memory already in use (every page touched before).
double clear_time(std::size_t bytes) {
    std::vector<unsigned char> memory(bytes, 1);
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        memory[i % bytes] = 1;
        const double start = now();
        std::memset(memory.data(), 0, memory.size());
        const double end = now();
        volatile unsigned char sink = memory[bytes / 2];
        (void)sink;
        times.push_back(end - start);
    }
    return quantile(times, 0.5);
}

void reverb_rows(const std::vector<Variant>& extra) {
    std::vector<Variant> variants{{"default", {}}};
    variants.insert(variants.end(), extra.begin(), extra.end());
    constexpr int kRepeats = 15;
    std::printf("\nqhReverb: first block and Type change (us; median and worst of %d), steady block, clearing "
                "its memory\n",
                kRepeats);
    std::printf("%-14s %-4s %9s %9s %9s %9s %9s %9s %9s %8s %10s %8s %10s\n", "setting", "type", "first", "first_max",
                "change", "chg_max", "same", "same_max", "steady", "held_MB", "clear_held", "used_MB", "clear_used");
    for (const Variant& base : variants)
        for (int type : {0, 1}) {
            std::vector<Setting> settings = base.settings;
            settings.push_back({"Type", static_cast<float>(type)});
            std::vector<double> first, change, same, steady;
            Memory memory;
            for (int r = 0; r < kRepeats; ++r) {
                Driven<Reverb::Plugin> d(settings);
                d.activate();
                first.push_back(d.block());
                // Play long enough for the delay memory to be written through.
                for (int i = 0; i < 200; ++i) steady.push_back(d.block());
                // Another Type while playing, then back to this one; then this one again (as
                // a program load that carries Type does).
                change.push_back(d.block([&] { d.set(Reverb::Plugin::kType, static_cast<float>(1 - type)); }));
                for (int i = 0; i < 50; ++i) d.block();
                change.push_back(d.block([&] { d.set(Reverb::Plugin::kType, static_cast<float>(type)); }));
                for (int i = 0; i < 50; ++i) d.block();
                same.push_back(d.block([&] { d.set(Reverb::Plugin::kType, static_cast<float>(type)); }));
                if (r == 0) memory = reverb_memory(d.effect);
            }
            const double mb = 1.0 / (1024.0 * 1024.0);
            std::printf("%-14s %-4s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %8.2f %10.1f %8.2f %10.1f\n",
                        base.label, type == 0 ? "I" : "II", quantile(first, 0.5),
                        *std::max_element(first.begin(), first.end()), quantile(change, 0.5),
                        *std::max_element(change.begin(), change.end()), quantile(same, 0.5),
                        *std::max_element(same.begin(), same.end()), quantile(steady, 0.5),
                        static_cast<double>(memory.held) * mb, clear_time(memory.held),
                        static_cast<double>(memory.used) * mb, clear_time(memory.used));
            std::fflush(stdout);
        }
    std::printf("(first: the first block after activation; change: a block that selects the other Type or comes "
                "back;\n same: a block that re-selects the same Type; steady: a block without changes; held/used: "
                "delay memory\n the reverb holds / its current reverberator uses, with the median time of a memset "
                "of that much)\n");
}

#endif

bool wanted(const char* deliverable, int argc, char** argv) {
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wall") == 0) continue;
        any = true;
        if (std::strcmp(argv[i], deliverable) == 0) return true;
    }
    return !any;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--wall") == 0) g_wall = true;
    std::printf("Blocks of %u frames at %d Hz, default settings, then %d blocks under automation of every parameter "
                "(us of %s)\n",
                kFrames, kRate, kBlocks, g_wall ? "wall-clock time" : "thread CPU time");
    std::printf("%-15s %12s %10s %10s %10s %12s\n", "deliverable", "first_block", "median", "p99", "worst",
                "worst/median");
    for_each_effect([&]<typename T>(const char* deliverable, const std::vector<Variant>&) {
        if (wanted(deliverable, argc, argv)) automation_row<T>(deliverable);
    });
#ifdef QH_HAVE_Reverb
    if (wanted("qhReverb", argc, argv))
        for_each_effect([&]<typename T>(const char* deliverable, const std::vector<Variant>& extra) {
            if constexpr (std::is_same_v<T, Reverb::Plugin>) {
                (void)deliverable;
                reverb_rows(extra);
            }
        });
#endif
    return 0;
}
