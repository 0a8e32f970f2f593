#pragma once

#include <cstddef>

namespace delay_test {
// Global allocations made so far by this process.
std::size_t allocations();
}  // namespace delay_test
