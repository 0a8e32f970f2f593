// Byte streams over memory and a small effect for the core tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "hux/effect.h"
#include "hux/stream.h"

namespace core_test {

using Bytes = std::vector<std::uint8_t>;

struct MemoryOut final : hux::OutputStream {
    Bytes bytes;
    void write(const void* buffer, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// Serves a byte vector; a read that asks for more than is left fails.
struct MemoryIn final : hux::InputStream {
    explicit MemoryIn(Bytes b) : bytes(std::move(b)) {}
    Bytes bytes;
    std::size_t position = 0;
    std::size_t largest_request = 0;
    bool read(void* buffer, std::size_t size) override {
        if (size > largest_request) largest_request = size;
        if (size > bytes.size() - position) return false;
        if (size > 0) std::memcpy(buffer, bytes.data() + position, size);
        position += size;
        return true;
    }
};

struct NullHost final : hux::IHost {
    void set_latency(std::int32_t) override {}
    void notify_edit(const hux::Parameter&) override {}
    hux::TransportInfo transport() override { return {}; }
    void touch(std::uint32_t) override {}
    void mark_dirty() override {}
};

inline constexpr std::uint64_t kCrusherChunkId = 0xB493FA02;

// Two parameters shaped like the crusher's: Resolution (linear 1..17) and Decimate
// (logarithmic 100..40000 Hz).
struct Crusher : hux::EffectBase {
    explicit Crusher(hux::IHost& host) : hux::EffectBase(host) {
        param_list = {&resolution, &decimate};
    }
    void on_parameter_change(std::uint32_t id) { hooks.push_back(id); }

    hux::ParameterLinear resolution{0, "Resolution", "bit", 1.0f, 17.0f, 17.0f, 1};
    hux::ParameterLog decimate{1, "Decimate", "Hz", 100.0f, 40000.0f, 40000.0f, 1};
    std::vector<std::uint32_t> hooks;
};

// The crusher's state with its defaults.
inline const Bytes kCrusherDefaults = {0x62, 0x60, 0x43, 0x2A, 0x02, 0xFA, 0x93, 0xB4, 0x00, 0x00,
                                       0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x00,
                                       0x11, 0x94, 0x01, 0xFE, 0x3F, 0x1C, 0x47, 0x00, 0x00};

}  // namespace core_test

namespace core_test {
// Counts of global operator new in this test program (alloc_counter.cpp).
void reset_allocation_stats();
std::size_t allocation_count();
std::size_t largest_allocation();
}  // namespace core_test
