// Both reverberators set aside the memory of the largest room when the sample rate is set, so
// nothing on the audio thread allocates: blocks and every change, "Type", "Size" and
// "Diffusion" included, also when every allocation would fail. When the rate change itself
// cannot allocate, nothing escapes into the host: the reverb keeps passing the dry signal,
// and a later rate change that can allocate brings the reverb back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Reverb/plugin.h"
#include "support/effect_rig.h"
#include "support/measure.h"
#include "support/signals.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Allocations of at least this many bytes fail while armed.
std::size_t g_fail_from = SIZE_MAX;
// Every allocation counts here.
std::size_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (n >= g_fail_from) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace test_support;
using Rig = EffectRig<Reverb::Plugin>;

// Uniform noise in [-a, a) from the 32-bit generator.
Stereo noise(std::size_t n, float a = 0.5f, std::uint32_t seed = 12345u) { return lcg24_noise<Stereo>(n, a, seed); }
using P = Reverb::Plugin;

struct FailAllocations {
    explicit FailAllocations(std::size_t from) { g_fail_from = from; }
    ~FailAllocations() { g_fail_from = SIZE_MAX; }
};

// Largest deviation from the dry signal over the second half of a rendered block.
float wet_residue(Rig& rig, const Stereo& in) {
    const Stereo out = rig.render(in);
    float worst = 0.0f;
    for (std::size_t i = in.size() / 2; i < in.size(); ++i) {
        worst = std::max(worst, std::fabs(out.l[i] - rig.effect.dry_gain * in.l[i]));
        worst = std::max(worst, std::fabs(out.r[i] - rig.effect.dry_gain * in.r[i]));
    }
    EXPECT_TRUE(all_finite(out));
    return worst;
}

struct Case {
    int type;
    std::uint32_t id;
    float value;
};

class NoMemoryNeeded : public ::testing::TestWithParam<Case> {};

// With every allocation failing, the change takes effect and the reverb keeps sounding.
TEST_P(NoMemoryNeeded, ChangesWithinTheReservedMemory) {
    const Case c = GetParam();
    Rig rig(48000);
    rig.set(P::kType, float(c.type));
    rig.set(P::kDiffusion, c.id == P::kDiffusion ? 0.0f : 4.0f);
    rig.set(P::kSize, c.id == P::kSize ? 10.0f : 40.0f);
    rig.set(P::kMix, 50.0f);
    const Stereo in = noise(9600);
    EXPECT_GT(wet_residue(rig, in), 0.01f);

    rig.set(c.id, c.value);
    const std::size_t before = g_allocations;
    {
        FailAllocations fail(0);
        EXPECT_NO_THROW(rig.exchange());
    }
    EXPECT_EQ(g_allocations, before);
    EXPECT_TRUE(rig.effect.reverberator_ready);
    EXPECT_GT(wet_residue(rig, in), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Changes, NoMemoryNeeded,
                         ::testing::Values(Case{0, P::kType, 1.0f}, Case{1, P::kType, 0.0f}, Case{0, P::kType, 0.0f},
                                           Case{0, P::kSize, 160.0f}, Case{1, P::kSize, 160.0f},
                                           Case{0, P::kDiffusion, 4.0f}, Case{1, P::kDiffusion, 4.0f}));

// A rate change that cannot allocate reports the failure to its caller (the binding) and
// leaves a reverb that still processes safely; the next rate change restores it.
TEST(AllocationFailure, RateChangeReportsAndStaysSafe) {
    Rig rig(48000);
    rig.set(P::kMix, 50.0f);
    const Stereo in = noise(9600);
    rig.render(in);
    {
        FailAllocations fail(1024 * 1024);
        EXPECT_THROW(rig.effect.set_sample_rate(96000), std::bad_alloc);
    }
    rig.effect.reset();
    EXPECT_LT(wet_residue(rig, in), 1e-3f);
    // Changes meanwhile are kept for later and touch no memory.
    rig.set({{P::kType, 1.0f}, {P::kSize, 160.0f}, {P::kDiffusion, 2.0f}});
    EXPECT_LT(wet_residue(rig, in), 1e-3f);
    rig.effect.set_sample_rate(96000);
    rig.effect.reset();
    EXPECT_GT(wet_residue(rig, in), 0.01f);
}

// Blocks and every change allocate nothing, each change in a block of its own.
TEST(AudioThread, ChangesAndBlocksDoNotAllocate) {
    for (int type : {0, 1}) {
        Rig rig(48000);
        rig.set(P::kType, float(type));
        const Stereo in = noise(4096);
        rig.render(in);
        const std::uint32_t ids[] = {P::kTime, P::kDamp,    P::kMod,  P::kMix,       P::kLowCut, P::kHighCut,
                                     P::kPreDelay, P::kSize, P::kDiffusion, P::kSize, P::kType,   P::kDiffusion,
                                     P::kType};
        const float values[] = {5000.0f, 40.0f, 60.0f, 70.0f, 150.0f, 6000.0f, 100.0f,
                                160.0f,  1.0f,  10.0f, float(1 - type), 4.0f, float(type)};
        Stereo out(256);
        std::size_t allocations = 0;
        for (int i = 0; i < 13; ++i) {
            rig.set(ids[i], values[i]);
            const std::size_t before = g_allocations;
            rig.block(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
            allocations += g_allocations - before;
        }
        EXPECT_EQ(allocations, 0u) << type;
        // A rate change sets the memory aside (and shows that the count sees it).
        const std::size_t before = g_allocations;
        rig.effect.set_sample_rate(96000);
        EXPECT_GT(g_allocations, before) << type;
    }
}

}  // namespace
