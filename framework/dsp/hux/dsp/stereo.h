#pragma once

// One stereo pair: the left and the right lane of one sample period.

namespace hux {

template <typename T>
struct StereoPair {
    T left{};
    T right{};

    // Lane access by index: 0 is left, 1 is right.
    constexpr T& operator[](int lane) noexcept { return lane == 0 ? left : right; }
    constexpr const T& operator[](int lane) const noexcept { return lane == 0 ? left : right; }
};

}  // namespace hux
