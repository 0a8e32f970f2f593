// Renders every effect class over a table of settings, sample rates, block sizes and both
// sample sizes, and prints one digest of every output sample per case. Two builds whose
// digests are the same render the same audio bit for bit: optimisations are checked by
// comparing this output before and after.
//
// Each case drives the effect as a binding does (creation program, settings as a state load,
// sample rate, reset, then per block the change exchange, the change hooks and process) with
// noise that goes from about -6 dBFS to +12 dBFS and to silence, and a playing transport.
// The "automation" case sets random values and modulation of random parameters every block,
// resets once and activates once more at another rate.
//
//   build/<dir>/bench/qh_render [deliverable ...] > digests.txt
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect_cases.h"

namespace {

using namespace qh_bench;

constexpr double kSeconds = 1.5;
constexpr std::int32_t kRates[] = {44100, 48000, 96000, 22050, 8000};

// FNV-1a over the bytes of every sample, with a count of samples that are not finite.
struct Digest {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t nonfinite = 0;
    template <typename S>
    void add(S v) {
        unsigned char bytes[sizeof(S)];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
        if (!std::isfinite(v)) ++nonfinite;
    }
};

// Input gain of a block: quiet, nominal, loud (above full scale) and silent stretches.
float block_gain(std::uint64_t frame, std::int32_t rate) {
    switch ((frame / static_cast<std::uint64_t>(rate / 4)) % 6) {
        case 0: return 0.05f;
        case 1: case 2: return 1.0f;
        case 3: return 8.0f;
        default: return 0.0f;
    }
}

template <typename T, typename S>
Digest render(const std::vector<Setting>& settings, bool automation, std::int32_t rate, bool varying_blocks) {
    BenchHost host(rate);
    T effect(host);
    std::string missing;
    if (!load_settings(effect, settings, missing)) {
        std::fprintf(stderr, "no parameter named %s\n", missing.c_str());
        std::exit(1);
    }
    // An effect that seeds its randomness from its own address gets one fixed seed here.
    if constexpr (requires { effect.random.state = 1u; }) effect.random.state = 0x9E3779B9u;
    effect.set_sample_rate(rate);
    effect.reset();

    constexpr std::uint32_t kMaxBlock = 2048;
    std::vector<S> in_buf(2 * kMaxBlock);
    S* in_ch[2] = {&in_buf[0], &in_buf[kMaxBlock]};
    OutputBuses<T, S> out(kMaxBlock);
    const std::vector<float>& src_l = noise().left;
    const std::vector<float>& src_r = noise().right;

    Digest digest;
    Random random{0x5DEECE66Dull ^ static_cast<std::uint64_t>(rate)};
    const std::uint64_t total = static_cast<std::uint64_t>(kSeconds * rate);
    std::uint64_t done = 0;
    int block_index = 0;
    while (done < total) {
        std::uint32_t frames = varying_blocks ? 1 + random.next() % kMaxBlock : 64;
        if (frames > total - done) frames = static_cast<std::uint32_t>(total - done);
        const float gain = block_gain(done, rate);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::size_t at = (done + i) % src_l.size();
            in_ch[0][i] = static_cast<S>(src_l[at] * gain);
            in_ch[1][i] = static_cast<S>(src_r[at] * gain);
        }
        const hux::AudioBus<S> in{0, in_ch, 2};
        effect.take_pending();
        effect.clear_events();
        if (automation) automate(effect, random, true);
        hux::apply_changed(effect);
        for (hux::AudioBus<S>& bus : out.buses) bus.flag = 0;
        out.process(effect, in, frames);
        for (int b = 0; b < out.kCount; ++b)
            for (int c = 0; c < 2; ++c)
                for (std::uint32_t i = 0; i < frames; ++i)
                    digest.add(out.buses[b].flag ? S(0) : out.channels[b][c][i]);
        host.advance(frames);
        done += frames;
        ++block_index;
        if (automation && done >= total / 3 && done - frames < total / 3) effect.reset();
        if (automation && done >= 2 * total / 3 && done - frames < 2 * total / 3) {
            effect.set_sample_rate(rate == 48000 ? 44100 : 48000);
            effect.reset();
        }
    }
    return digest;
}

bool wanted(const char* deliverable, int argc, char** argv) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], deliverable) == 0) return true;
    return false;
}

template <typename T, typename S>
void render_case(const char* deliverable, const Variant& v, bool automation) {
    for (std::int32_t rate : kRates)
        for (bool varying : {false, true}) {
            const Digest d = render<T, S>(v.settings, automation, rate, varying);
            std::printf("%s %s %d %s %s %016llx %llu\n", deliverable, v.label, rate, varying ? "varying" : "b64",
                        sizeof(S) == 4 ? "f32" : "f64", static_cast<unsigned long long>(d.hash),
                        static_cast<unsigned long long>(d.nonfinite));
        }
}

}  // namespace

int main(int argc, char** argv) {
    for_each_effect([&]<typename T>(const char* deliverable, const std::vector<Variant>& extra) {
        if (!wanted(deliverable, argc, argv)) return;
        std::vector<Variant> variants{{"default", {}}};
        variants.insert(variants.end(), extra.begin(), extra.end());
        for (const Variant& v : variants) {
            render_case<T, float>(deliverable, v, false);
            if constexpr (hux::HasProcess64<T>) render_case<T, double>(deliverable, v, false);
        }
        const Variant automation{"automation", {}};
        render_case<T, float>(deliverable, automation, true);
        if constexpr (hux::HasProcess64<T>) render_case<T, double>(deliverable, automation, true);
        std::fflush(stdout);
    });
    return 0;
}
