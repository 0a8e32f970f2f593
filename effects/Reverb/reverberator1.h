// Reverberator type I: up to four stereo Schroeder allpass diffusers feeding a closed loop
// of eight stages, each stage one ring of two stereo lines read with modulated fractional
// delays, damped by a per-line shelf and mixed by a sum/difference pair into the next
// stage. Left and right never mix: two identical networks, one per channel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Reverb/blocks.h"
#include "Reverb/reverberator.h"

namespace Reverb {

class Reverberator1 final : public IReverberator {
public:
    struct AllpassDiffuser {
        float coefficient = 0.5f;
        std::vector<Frame> buffer;  // N frames
        std::uint32_t index = 0;
    };

    // One ring of four-float frames: line A left, line A right, line B left, line B right.
    struct LinePair {
        FrameRing ring;
        std::uint32_t index = 0;  // the frame written last
        Vec4 y_prev = _mm_setzero_ps();
    };

    Reverberator1() noexcept = default;
    Reverberator1(Reverberator1&&) noexcept = default;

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
    std::uint32_t diffusion = 4;
    float depth = 0.0f;  // modulation depth in samples
    std::array<DecayShelf, 8> shelves{};
    std::array<AllpassDiffuser, 4> diffusers{};
    std::array<LinePair, 8> stages{};
    // Line lengths in samples (not rounded); stage s uses 2s (line A) and 2s + 1 (line B).
    alignas(16) std::array<float, 16> lengths{};
    TankLfo lfo;
    // True while no block has run since the rings and diffuser buffers were last cleared: all
    // of them are zero.
    bool untouched = true;

private:
    // Frames of diffuser j at `size` (metres / 1000), at least one.
    std::uint32_t diffuser_frames(int j, float size) const;
    void clear_diffusers();
    // Clears the rings and diffusers unless they are untouched.
    void clear_written();
};

}  // namespace Reverb
