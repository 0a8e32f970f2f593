// What the CLAP and the VST3 test hosts share: where the built files of a deliverable lie,
// and the byte store behind their state streams. Each host keeps its own limits and failure
// rules on top; these helpers only move bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace test_host {

// <dir>/<name>.clap
inline std::string clap_file(const std::string& dir, const std::string& name) { return dir + "/" + name + ".clap"; }

// <dir>/<name>.vst3/Contents/x86_64-linux/<name>.so
inline std::string vst3_library(const std::string& dir, const std::string& name) {
    return dir + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so";
}

// Bytes left to read from `position` (none when the position lies past the end).
template <typename Pos>
std::uint64_t bytes_left(const std::vector<std::uint8_t>& data, Pos position) {
    if constexpr (std::is_signed_v<Pos>)
        if (position < 0) return 0;
    const auto at = static_cast<std::uint64_t>(position);
    return at < data.size() ? data.size() - at : 0;
}

// Copies up to `wanted` bytes from `position` into `to` and advances the position; answers
// how many bytes moved.
template <typename Pos>
std::uint64_t read_bytes(const std::vector<std::uint8_t>& data, Pos& position, void* to, std::uint64_t wanted) {
    const std::uint64_t n = std::min(wanted, bytes_left(data, position));
    if (n > 0) std::memcpy(to, data.data() + position, static_cast<std::size_t>(n));
    position += static_cast<Pos>(n);
    return n;
}

// Writes `n` bytes at `position` (growing the store when they reach past its end) and
// advances the position.
template <typename Pos>
void write_bytes(std::vector<std::uint8_t>& data, Pos& position, const void* from, std::uint64_t n) {
    const auto end = static_cast<std::size_t>(static_cast<std::uint64_t>(position) + n);
    if (data.size() < end) data.resize(end);
    if (n > 0) std::memcpy(data.data() + position, from, static_cast<std::size_t>(n));
    position += static_cast<Pos>(n);
}

}  // namespace test_host
