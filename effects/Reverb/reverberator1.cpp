#include "Reverb/reverberator1.h"

#include <cmath>

#include "hux/dsp/delay_line.h"

namespace Reverb {

namespace {

// Length exponents of the sixteen loop lines.
constexpr float kLineRatios[16] = {0.0f,      1.23217f,  1.344885f, 0.204879f, 0.389038f, 1.45229f,
                                   1.554992f, 0.556699f, 0.710931f, 1.6535f,   1.748238f, 0.854028f,
                                   0.987728f, 1.839585f, 1.927859f, 1.113414f};

constexpr float kSigma = 0.70710677f;  // cancels the sqrt(2) gain of the sum/difference pairs

// (A + B, B - A) and (A - B, A + B) of a frame (A.L, A.R, B.L, B.R).
inline Vec4 mix_p(Vec4 y) noexcept {
    const Vec4 a = _mm_movelh_ps(y, y);  // (A.L, A.R, A.L, A.R)
    const Vec4 b = _mm_movehl_ps(y, y);  // (B.L, B.R, B.L, B.R)
    return _mm_blend_ps(_mm_add_ps(a, b), _mm_sub_ps(b, a), 0b1100);
}
inline Vec4 mix_q(Vec4 y) noexcept {
    const Vec4 a = _mm_movelh_ps(y, y);
    const Vec4 b = _mm_movehl_ps(y, y);
    return _mm_blend_ps(_mm_sub_ps(a, b), _mm_add_ps(a, b), 0b1100);
}

}  // namespace

void Reverberator1::clear_diffusers() {
    for (auto& d : diffusers)
        for (auto& f : d.buffer) f = Frame{};
}

void Reverberator1::clear_written() {
    // begin_block clears the flag, so the rings are known to be zero here and clearing them again
    // would only cost time.
    if (untouched) return;
    for (auto& st : stages) clear_ring(st.ring);
    clear_diffusers();
    untouched = true;
}

void Reverberator1::reset() {
    clear_written();
    for (auto& st : stages) st.y_prev = _mm_setzero_ps();
    for (auto& sh : shelves) sh.reset();
}

void Reverberator1::set_sample_rate(std::uint32_t rate) {
    sample_rate = static_cast<float>(rate);
    // A rate of 0 becomes 1, so next_pow2 always gets a positive count. Every ring is a power of
    // two long because the index wraps with size - 1 as a mask.
    const std::uint32_t n = hux::next_pow2(rate < 1u ? 1u : rate);
    for (auto& st : stages) {
        st.ring.assign(n, Lanes4{});  // grows when needed, then every frame zero
        st.y_prev = _mm_setzero_ps();
        st.index = 0;
    }
    // The diffusers too (set_size, which follows, clears them anyway): all memory is zero.
    clear_diffusers();
    untouched = true;
    const double inv = 1.0 / rate;
    // Phase steps in radians per sample for 0.663 and 0.84 cycles per second; at 48000 Hz the
    // first is 2π·0.663/48000, about 8.7e-5.
    lfo.set_steps(static_cast<float>(0.663 * inv) * 6.2831855f, static_cast<float>(inv * 0.84) * 6.2831855f);
}

void Reverberator1::set_modulation(float amount) {
    // Depth in samples: amount 0.5 at 48000 Hz gives 24 samples, that is 0.5 ms.
    depth = static_cast<float>(amount * (static_cast<double>(sample_rate) * 0.001));
}

std::uint32_t Reverberator1::diffuser_frames(int j, float size) const {
    const float n[4] = {
        sample_rate * 0.01672f * 25.0f * size,
        sample_rate * 0.00681f * 25.0f * size,
        sample_rate * 0.01013f * 25.0f * size,
        size * (sample_rate * 0.00476f * 25.0f),
    };
    // At least one frame, so that rates below the supported range stay memory-safe.
    const auto frames = static_cast<std::uint32_t>(n[j]);
    // Example: at 48000 Hz and size 0.04 (40 m), n[0] = 48000·0.01672·25·0.04 = 802.56, truncated
    // to 802 frames.
    return frames < 1u ? 1u : frames;
}

void Reverberator1::reserve(float largest_size) {
    // The rings are sized by set_sample_rate; the diffusers grow with the size.
    for (int j = 0; j < 4; ++j) reserve_touched(diffusers[j].buffer, diffuser_frames(j, largest_size));
}

void Reverberator1::restart() {
    clear_written();
    for (auto& st : stages) {
        st.y_prev = _mm_setzero_ps();
        st.index = 0;
    }
    for (auto& sh : shelves) sh.reset();
    lfo.phasor = TankLfo{}.phasor;
}

void Reverberator1::set_size(std::uint32_t diffusion_count, float size) {
    // Each length is rate·2^(ratio·d + e). At size 0.04, b = 2, d ≈ 1.777 and e ≈ -6.144, so ratio
    // 0 gives about 0.0141·48000 ≈ 679 samples at 48000 Hz.
    const float b = std::log2(100.0f * size);
    const float d = 0.75f * b * 0.5181908f + 1.0f;
    const float e = b * 0.25f + -6.643856f;
    for (int k = 0; k < 16; k += 4) {
        const Vec4 x = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&kLineRatios[k]), _mm_set1_ps(d)), _mm_set1_ps(e));
        _mm_store_ps(&lengths[k], _mm_mul_ps(fast_exp2_quartic(x), _mm_set1_ps(sample_rate)));
    }
    diffusion = diffusion_count;

    for (int j = 0; j < 4; ++j) {
        auto& dif = diffusers[j];
        // Once reserve has set aside the largest size, this resize stays within the buffer's
        // capacity. Resized buffers start from zero at index 0.
        dif.buffer.resize(diffuser_frames(j, size));
        for (auto& f : dif.buffer) f = Frame{};
        dif.index = 0;
    }
}

void Reverberator1::set_decay(float time, float damp) {
    // c runs from 1 at damp 0 to 4 at damp 1. a is the log2 gain per sample for a 60 dB fall (log2
    // 1000 ≈ 9.966) over `time`: at 2 s and 48000 Hz it is about -1.04e-4.
    const float c = std::exp2(2.0f * damp);
    const float a = -9.965784f / (time * sample_rate);
    for (int g = 0; g < 4; ++g) {
        const float* l = &lengths[4 * g];
        const float p = (l[0] + l[3]) * 0.5f;
        const float q = (l[1] + l[2]) * 0.5f;
        design_decay_shelf(shelves[2 * g], _mm_setr_ps(p, p, q, q), a, c, sample_rate, kSigma);
        design_decay_shelf(shelves[2 * g + 1], _mm_setr_ps(q, q, p, p), a, c, sample_rate, kSigma);
    }
}

void Reverberator1::begin_block() {
    // The block's process calls will write the rings and diffusers, so from here on they count as
    // written.
    lfo.renormalise();
    untouched = false;
}

Frame Reverberator1::process(Frame x) {
    // Input diffusion: allpasses of N_j frames.
    for (std::uint32_t j = 0; j < diffusion; ++j) {
        auto& dif = diffusers[j];
        const float g = dif.coefficient;
        const Frame v = dif.buffer[dif.index];
        // Allpass with g = 0.5: w = x - g·v is stored, and v + g·w goes out.
        const Frame w{x.left - g * v.left, x.right - g * v.right};
        dif.buffer[dif.index] = w;
        if (++dif.index == dif.buffer.size()) dif.index = 0;
        x = Frame{v.left + g * w.left, v.right + g * w.right};
    }

    alignas(16) float m[4];
    _mm_store_ps(m, _mm_mul_ps(_mm_set1_ps(depth), lfo.step()));
    // Delay offsets per stage, line A then line B.
    const float offset[8][2] = {
        {+m[0], -m[0]}, {-m[3], +m[3]}, {+m[0], +m[1]}, {+m[1], +m[0]},
        {+m[3], -m[3]}, {-m[2], +m[2]}, {-m[3], -m[2]}, {+m[1], +m[0]},
    };

    // All reads before any write; the reference is the newest frame (last sample's write).
    Vec4 y[8];
    // Stage s is fed from stage s-1's output, and stage 0 from stage 7's. Writing any stage before
    // all are read would let a write reach a read in the same frame.
    for (int s = 0; s < 8; ++s) {
        auto& st = stages[s];
        const float da = lengths[2 * s] + offset[s][0];
        const float db = lengths[2 * s + 1] + offset[s][1];
        const auto mask = static_cast<std::uint32_t>(st.ring.size() - 1);
        const Vec4 r = allpass_read(st.ring.data(), mask, st.index, _mm_setr_ps(da, da, db, db), st.y_prev);
        y[s] = shelves[s].process(r);
    }

    float left = 0.0f;
    float right = 0.0f;
    for (int s = 0; s < 8; ++s) {
        // The left output comes from lane 0 (line A left) and the right output from lane 3 (line B
        // right) of each stage.
        left += lane(y[s], 0);
        right += lane(y[s], 3);
    }

    const Vec4 in = _mm_setr_ps(x.left, x.right, x.left, x.right);
    // mix_q and mix_p alternate around the loop, and the input is added or subtracted with varying
    // sign at each stage.
    const Vec4 feed[8] = {
        _mm_sub_ps(mix_q(y[7]), in), _mm_add_ps(mix_p(y[0]), in), _mm_add_ps(mix_q(y[1]), in),
        _mm_sub_ps(mix_p(y[2]), in), _mm_sub_ps(mix_q(y[3]), in), _mm_add_ps(mix_p(y[4]), in),
        _mm_add_ps(mix_q(y[5]), in), _mm_sub_ps(mix_p(y[6]), in),
    };
    for (int s = 0; s < 8; ++s) {
        auto& st = stages[s];
        // The index advances before the write, so it always names the newest frame, which
        // allpass_read takes as its reference.
        st.index = (st.index + 1u) & static_cast<std::uint32_t>(st.ring.size() - 1);
        store(st.ring[st.index], feed[s]);
    }
    return Frame{left, right};
}

}  // namespace Reverb
