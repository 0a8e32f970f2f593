// The floating-point rounding mode of the calling thread, set for the length of a scope.
#pragma once

#include <cfenv>

namespace test_support {

// Sets `mode` and restores the caller's rounding mode when the scope ends.
struct RoundingMode {
    const int saved = std::fegetround();
    explicit RoundingMode(int mode) { std::fesetround(mode); }
    ~RoundingMode() { std::fesetround(saved); }
    RoundingMode(const RoundingMode&) = delete;
    RoundingMode& operator=(const RoundingMode&) = delete;
};

}  // namespace test_support
