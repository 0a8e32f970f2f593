// Reverberator type II: the input spread over four lanes (L, L, R, R), up to four
// diffusers (a ring read at four per-lane taps, then a four-point butterfly), and a loop
// of four delay groups of four lines each. Each group's damped output, mixed by the
// butterfly, feeds the next group together with the input; the last group feeds the first
// at the next sample. Lanes 0 and 2 of all groups sum to the left output, lanes 1 and 3 to
// the right, each side with a gain that balances the two sides' energies.
#pragma once

#include <array>
#include <cstdint>

#include "Reverb/blocks.h"
#include "Reverb/reverberator.h"

namespace Reverb::rev2 {

struct Diffuser {
    FrameRing ring;           // a power of two long
    std::uint32_t index = 0;  // the frame written last
    std::uint32_t mask = 0;   // frames - 1
    std::array<std::uint32_t, 4> taps{};
};

struct DelayGroup {
    FrameRing ring;           // lane q of a frame belongs to line q; a power of two long
    std::uint32_t index = 0;  // the frame written last
    std::uint32_t mask = 0;
    Vec4 y_prev = _mm_setzero_ps();
    Vec4 lengths = _mm_setzero_ps();  // whole-sample line lengths
    DecayShelf shelf;
};

// The unnormalised four-point butterfly (orthogonal rows, gain 2):
// (a0 + a1 + a2 + a3, (a1 - a0) + (a3 - a2), (a2 + a3) - (a0 + a1), (a3 - a2) - (a1 - a0)).
inline Vec4 butterfly4(Vec4 a) noexcept {
    // b = (a0 + a1, a1 - a0, a2 + a3, a3 - a2)
    const Vec4 sw = swap_pairs(a);  // (a1, a0, a3, a2)
    const Vec4 b = _mm_blend_ps(_mm_add_ps(a, sw), _mm_sub_ps(a, sw), 0b1010);
    // (b0 + b2, b1 + b3, b2 - b0, b3 - b1)
    const Vec4 lo = _mm_movelh_ps(b, b);  // (b0, b1, b0, b1)
    const Vec4 hi = _mm_movehl_ps(b, b);  // (b2, b3, b2, b3)
    return _mm_blend_ps(_mm_add_ps(lo, hi), _mm_sub_ps(hi, lo), 0b1100);
}

class Reverberator final : public IReverberator {
public:
    Reverberator() noexcept = default;
    Reverberator(Reverberator&&) noexcept = default;

    void reset() override;
    void set_sample_rate(std::uint32_t rate) override;
    void set_modulation(float amount) override;
    void reserve(float largest_size) override;
    void restart() override;
    void set_size(std::uint32_t diffusion, float size) override;
    void set_decay(float time, float damp) override;
    void begin_block() override;
    Frame process(Frame x) override;

    float sample_rate = 48000.0f;
    float diffusion_gain = 0.0f;  // 1.4142135 / 2^n for n diffusers
    std::array<float, 2> output_gain{1.0f, 1.0f};
    float depth = 0.0f;  // modulation depth in samples
    // The diffusion chain is the first `diffuser_count` diffusers; the others are out of use
    // and keep their memory for later.
    std::array<Diffuser, 4> diffusers{};
    std::uint32_t diffuser_count = 0;
    std::array<DelayGroup, 4> groups{};
    Vec4 loop_return = _mm_setzero_ps();
    TankLfo lfo;
    // True while no block has run since the rings in use were last cleared: all of them are
    // zero.
    bool untouched = true;

private:
    // Clears the rings in use unless they are untouched.
    void clear_written();
};

}  // namespace Reverb::rev2
