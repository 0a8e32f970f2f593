// The audio thread allocates nothing: every deliverable, through both bindings, processes
// blocks under automation of every parameter (new values every block, CLAP modulation too)
// without a single heap allocation or free after its first block. This executable replaces
// malloc, free and the operator new/delete family, and counts calls made while a block runs.
//
// Every parameter is automated, also those whose changes reshape delay memory: the reverb's
// "Type", "Size" and "Diffusion" work within the memory of the largest room that both of its
// reverberators set aside when the sample rate is set, and the compressor's "Limiter Attack"
// within look-ahead memory sized for the longest setting.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <random>

#include "drivers.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_allocs{0};
std::atomic<std::uint64_t> g_frees{0};

inline void note_alloc() {
    if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
}
inline void note_free() {
    if (g_counting.load(std::memory_order_relaxed)) g_frees.fetch_add(1, std::memory_order_relaxed);
}

// Counts heap calls for its lifetime.
struct Counting {
    Counting() {
        g_allocs = 0;
        g_frees = 0;
        g_counting = true;
    }
    ~Counting() { g_counting = false; }
};
}  // namespace

#ifndef QH_SANITIZED
// The sanitizers bring their own allocator; replacing it there is not possible.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) {
    note_alloc();
    return __libc_malloc(n);
}
void free(void* p) {
    if (p) note_free();
    __libc_free(p);
}
void* calloc(std::size_t a, std::size_t b) {
    note_alloc();
    return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
    note_alloc();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    note_alloc();
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    note_alloc();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    note_alloc();
    void* p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {
void* checked(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return checked(malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return checked(malloc(n ? n : 1)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) { return checked(aligned_alloc(std::size_t(a), n ? n : 1)); }
void* operator new[](std::size_t n, std::align_val_t a) { return checked(aligned_alloc(std::size_t(a), n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned_alloc(std::size_t(a), n ? n : 1);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return aligned_alloc(std::size_t(a), n ? n : 1);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { free(p); }
#endif

using namespace robust;

namespace {

class NoAllocation : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#ifdef QH_SANITIZED
        GTEST_SKIP() << "heap calls cannot be counted under a sanitizer's allocator";
#endif
        if (!built(GetParam().binding, GetParam().name)) GTEST_SKIP() << GetParam().name << " is not built";
    }
};

}  // namespace

// The counter sees calls made through a loaded library: a state save allocates.
TEST(NoAllocationCounter, SeesCallsInsideTheLibrary) {
#ifdef QH_SANITIZED
    GTEST_SKIP() << "heap calls cannot be counted under a sanitizer's allocator";
#endif
    for (Binding b : {Binding::Clap, Binding::Vst3}) {
        std::string name;
        for (const auto& n : deliverables())
            if (built(b, n)) {
                name = n;
                break;
            }
        if (name.empty()) GTEST_SKIP() << "no deliverable is built";
        auto d = make_driver(b, name);
        std::uint64_t allocs = 0;
        {
            Counting c;
            d->save();
            allocs = g_allocs;
        }
        EXPECT_GT(allocs, 0u) << binding_name(b);
    }
}

// And in activation, where the reverb sets aside the memory of both its reverberators.
TEST(NoAllocationCounter, SeesTheReverbReserveInActivation) {
#ifdef QH_SANITIZED
    GTEST_SKIP() << "heap calls cannot be counted under a sanitizer's allocator";
#endif
    for (Binding b : {Binding::Clap, Binding::Vst3}) {
        if (!built(b, "qhReverb")) GTEST_SKIP() << "qhReverb is not built";
        auto d = make_driver(b, "qhReverb");
        std::uint64_t allocs = 0;
        {
            Counting counting;
            d->activate(48000, 64);
            allocs = g_allocs;
        }
        EXPECT_GT(allocs, 0u) << binding_name(b);
    }
}

TEST_P(NoAllocation, UnderAutomationOfEveryParameter) {
    const Case c = GetParam();
    auto d = make_driver(c.binding, c.name);
    if (!d->supported()) GTEST_SKIP() << c.name << " has no 64-bit processing";
    const NameSet skip;  // none: every parameter is automated
    const std::uint32_t max_block = 512;
    d->activate(48000, max_block);

    std::mt19937 rng(1234);
    std::normal_distribution<float> noise(0.0f, 0.25f);
    std::vector<float> in_l(max_block), in_r(max_block);
    for (std::uint32_t i = 0; i < max_block; ++i) {
        in_l[i] = noise(rng);
        in_r[i] = noise(rng);
    }

    // First block: every parameter's hook runs for the initial program.
    d->randomize(rng, skip);
    ASSERT_TRUE(d->process(in_l.data(), in_r.data(), max_block));

    const std::uint32_t sizes[] = {256, 1, 64, 512, 17, 128, 333};
    std::uint64_t total_allocs = 0, total_frees = 0;
    int first_bad = -1;
    for (int block = 0; block < 300; ++block) {
        const std::uint32_t frames = sizes[block % 7];
        d->randomize(rng, skip);
        bool ok = false;
        {
            Counting counting;
            ok = d->process(in_l.data(), in_r.data(), frames);
            total_allocs += g_allocs;
            total_frees += g_frees;
            if (first_bad < 0 && (g_allocs || g_frees)) first_bad = block;
        }
        ASSERT_TRUE(ok) << "block " << block;
    }
    EXPECT_EQ(d->unapplied(skip), "") << "the automation did not reach the plug-in";
    EXPECT_EQ(total_allocs, 0u) << "first at block " << first_bad;
    EXPECT_EQ(total_frees, 0u) << "first at block " << first_bad;

    // Reset between blocks (CLAP reset on the audio thread) and blocks without changes
    // allocate nothing either.
    if (c.binding == Binding::Clap) {
        Counting counting;
        d->reset();
        for (int block = 0; block < 20; ++block) d->process(in_l.data(), in_r.data(), 64);
        EXPECT_EQ(g_allocs.load(), 0u) << "after reset";
        EXPECT_EQ(g_frees.load(), 0u) << "after reset";
    }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, NoAllocation, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });
