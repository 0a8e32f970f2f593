// Replaces the global allocation functions to count what the code under test asks for.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core_support.h"

namespace {
// Number of allocation requests since the last reset. It is atomic because the code under test may
// allocate from more than one thread.
std::atomic<std::size_t> g_count{0};
std::atomic<std::size_t> g_largest{0};

// Counts the request, raises g_largest to size if size is bigger, then takes the memory from
// malloc. A zero-byte request is passed on as one byte so that a usable pointer comes back.
void* allocate(std::size_t size) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = g_largest.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads largest, so the loop ends once g_largest is already
    // at least size.
    while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Both the single and the array form go through allocate, so array allocations are counted as
// well.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Every delete form releases with free, matching the malloc in allocate. The sized forms ignore
// the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace core_test {
void reset_allocation_stats() {
    g_count = 0;
    g_largest = 0;
}
std::size_t allocation_count() { return g_count; }
std::size_t largest_allocation() { return g_largest; }
}  // namespace core_test
