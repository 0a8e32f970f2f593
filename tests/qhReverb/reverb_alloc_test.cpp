// The reverberator is rebuilt on the audio thread when "Type", "Size" or "Diffusion" change.
// When its memory cannot be allocated there, nothing escapes into the host: the reverb keeps
// passing the dry signal, and a later change that can allocate brings the reverb back.
// Everything else on the audio thread allocates nothing.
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
    std::uint32_t id;  // the parameter whose change fails to allocate
    float value;
    float recovery;
    std::size_t fail_from;
};

class AllocationFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailure, KeepsTheDrySignalAndRecovers) {
    const Case c = GetParam();
    Rig rig(48000);
    rig.set(P::kType, float(c.type));
    rig.set(P::kDiffusion, c.id == P::kDiffusion ? 0.0f : 4.0f);
    rig.set(P::kMix, 50.0f);
    const Stereo in = noise(9600);
    EXPECT_GT(wet_residue(rig, in), 0.01f);

    rig.set(c.id, c.value);
    {
        FailAllocations fail(c.fail_from);
        EXPECT_NO_THROW(rig.exchange());
    }
    EXPECT_FALSE(rig.effect.reverberator_ready);
    EXPECT_LT(wet_residue(rig, in), 1e-3f);

    rig.set(c.id, c.recovery);
    rig.exchange();
    EXPECT_TRUE(rig.effect.reverberator_ready);
    EXPECT_GT(wet_residue(rig, in), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Changes, AllocationFailure,
                         ::testing::Values(Case{0, P::kType, 1.0f, 1.0f, 64 * 1024},
                                           Case{1, P::kType, 0.0f, 0.0f, 64 * 1024},
                                           Case{0, P::kSize, 160.0f, 40.0f, 16 * 1024},
                                           Case{1, P::kSize, 160.0f, 40.0f, 16 * 1024},
                                           Case{1, P::kDiffusion, 4.0f, 3.0f, 4 * 1024}));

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
    rig.effect.set_sample_rate(96000);
    rig.effect.reset();
    EXPECT_GT(wet_residue(rig, in), 0.01f);
}

// Blocks and every change other than "Type", "Size" and "Diffusion" allocate nothing.
TEST(AudioThread, OtherChangesAndBlocksDoNotAllocate) {
    for (int type : {0, 1}) {
        Rig rig(48000);
        rig.set(P::kType, float(type));
        const Stereo in = noise(4096);
        rig.render(in);
        const std::uint32_t ids[] = {P::kTime, P::kDamp, P::kMod, P::kMix, P::kLowCut, P::kHighCut, P::kPreDelay};
        const float values[] = {5000.0f, 40.0f, 60.0f, 70.0f, 150.0f, 6000.0f, 100.0f};
        for (int i = 0; i < 7; ++i) rig.set(ids[i], values[i]);
        Stereo out(256);
        const std::size_t before = g_allocations;
        for (int block = 0; block < 8; ++block) rig.block(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
        EXPECT_EQ(g_allocations, before) << type;
        // A Type change builds new delay memory (and shows that the count sees it).
        rig.set(P::kType, float(1 - type));
        rig.exchange();
        EXPECT_GT(g_allocations, before) << type;
    }
}

}  // namespace
