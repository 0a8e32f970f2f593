#include "Reverb/reverberator2.h"

#include <cmath>

#include "hux/dsp/delay_line.h"
#include "hux/dsp/fast_math.h"

namespace Reverb::rev2 {

namespace {

constexpr float kSigma = 0.5f;  // cancels the gain 2 of the butterfly

// Resizes a ring to `frames` (a power of two), keeping the content that remains.
void resize_ring(FrameRing& ring, std::uint32_t& index, std::uint32_t& mask, std::uint32_t frames) {
    ring.resize(frames, Lanes4{});
    mask = frames - 1u;
    index &= mask;
}

// The four taps of a diffuser whose tap unit is c samples.
std::array<std::uint32_t, 4> diffuser_taps(float c) {
    return {static_cast<std::uint32_t>(std::lround(c * 0.01f)), static_cast<std::uint32_t>(std::lround(c * 1.0371068f)),
            static_cast<std::uint32_t>(std::lround(c * 1.916713f)),
            static_cast<std::uint32_t>(std::lround(c * 3.0710819f))};
}

// The smallest power of two greater than the largest tap.
std::uint32_t diffuser_ring_frames(const std::array<std::uint32_t, 4>& taps) {
    std::uint32_t largest = 0;
    for (std::uint32_t t : taps) largest = t > largest ? t : largest;
    return hux::next_pow2(largest + 1u);
}

// Whole-sample line lengths of the four groups at `size` (metres / 1000).
void group_lengths(float sample_rate, float size, float (&len)[4][4]) {
    const float lk = std::log2(size * 100.0f);
    const float fr = lk * 0.32f;
    const float g = lk * 0.9f + 1.941f;
    const float unit = sample_rate * 0.01f;
    for (int j = 0; j < 4; ++j)
        for (int q = 0; q < 4; ++q) {
            const int k = (7 * (4 * j + q)) % 16;
            const float x = std::exp2(static_cast<float>(k) * g * 0.0625f + fr) * unit;
            len[j][q] = static_cast<float>(static_cast<std::uint32_t>(std::lround(x)));
        }
}

// The smallest power of two not below 1.1 times the longest of four lengths, plus one.
std::uint32_t group_ring_frames(const float (&len)[4]) {
    float longest = 0.0f;
    for (float l : len) longest = l > longest ? l : longest;
    return hux::next_pow2(static_cast<std::uint32_t>(longest * 1.1f + 1.0f));
}

}  // namespace

void Reverberator::clear_written() {
    if (untouched) return;
    for (std::uint32_t j = 0; j < diffuser_count; ++j) clear_ring(diffusers[j].ring);
    for (auto& g : groups) clear_ring(g.ring);
    untouched = true;
}

void Reverberator::reset() {
    clear_written();
    for (auto& g : groups) {
        g.y_prev = _mm_setzero_ps();
        g.shelf.reset();
    }
    loop_return = _mm_setzero_ps();
}

void Reverberator::set_sample_rate(std::uint32_t rate) {
    sample_rate = static_cast<float>(rate);
    const float inv = 1.0f / static_cast<float>(rate);
    lfo.set_steps((0.663f * inv) * 6.2831855f, (inv * 0.84f) * 6.2831855f);
}

void Reverberator::set_modulation(float amount) { depth = amount * 0.001f * sample_rate; }

void Reverberator::reserve(float largest_size) {
    float c = sample_rate * largest_size * 0.17f;
    for (auto& d : diffusers) {
        reserve_touched(d.ring, diffuser_ring_frames(diffuser_taps(c)));
        c = c * 1.93f;
    }
    float len[4][4];
    group_lengths(sample_rate, largest_size, len);
    for (int j = 0; j < 4; ++j) reserve_touched(groups[j].ring, group_ring_frames(len[j]));
}

void Reverberator::restart() {
    clear_written();
    for (auto& d : diffusers) d.index = 0;
    for (auto& g : groups) {
        g.index = 0;
        g.y_prev = _mm_setzero_ps();
        g.shelf.reset();
    }
    loop_return = _mm_setzero_ps();
    lfo.phasor = TankLfo{}.phasor;
}

void Reverberator::set_size(std::uint32_t n, float size) {
    diffusion_gain = 1.4142135f / std::exp2(static_cast<float>(n));
    // Diffusers taken into use start silent; those that stay keep their content.
    for (std::uint32_t j = diffuser_count; j < n; ++j) {
        Diffuser& d = diffusers[j];
        d.ring.clear();
        d.index = 0;
        d.mask = 0;
        d.taps = {};
    }
    diffuser_count = n;

    float c = sample_rate * size * 0.17f;
    for (std::uint32_t j = 0; j < n; ++j) {
        Diffuser& d = diffusers[j];
        d.taps = diffuser_taps(c);
        resize_ring(d.ring, d.index, d.mask, diffuser_ring_frames(d.taps));
        c = c * 1.93f;
    }

    alignas(16) float len[4][4];
    group_lengths(sample_rate, size, len);
    for (int j = 0; j < 4; ++j) {
        auto& grp = groups[j];
        grp.lengths = _mm_load_ps(len[j]);
        resize_ring(grp.ring, grp.index, grp.mask, group_ring_frames(len[j]));
    }
}

void Reverberator::set_decay(float time, float damp) {
    const float c = std::exp2(2.0f * damp);
    const float a = -9.965784f / (time * sample_rate);
    for (auto& grp : groups) design_decay_shelf(grp.shelf, grp.lengths, a, c, sample_rate, kSigma);

    // Output normalisation: the energy each line keeps per pass with damp 0, summed per side.
    // Exponents below the approximation's range count as the smallest normal energy.
    const float a2 = a + a;
    float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (const auto& grp : groups) {
        for (int q = 0; q < 4; ++q) {
            float v = a2 * lane(grp.lengths, q);
            if (!(v >= kMinExponent)) v = kMinExponent;
            s[q] += hux::fast_exp2(v);
        }
    }
    const float sl = s[0] + s[2];
    const float sr = s[1] + s[3];
    const float e = sl + sr;
    output_gain = {std::sqrt(e * 0.5f / sl), std::sqrt(e * 0.5f / sr)};
}

void Reverberator::begin_block() {
    lfo.renormalise();
    untouched = false;
}

Frame Reverberator::process(Frame x) {
    Vec4 v = _mm_setr_ps(x.left, x.left, x.right, x.right);
    for (std::uint32_t j = 0; j < diffuser_count; ++j) {
        Diffuser& d = diffusers[j];
        d.index = d.index == d.mask ? 0u : d.index + 1u;
        store(d.ring[d.index], v);  // write first: a tap of 0 reads this frame
        alignas(16) float t[4];
        for (int q = 0; q < 4; ++q)
            t[q] = d.ring[(d.index - d.taps[q]) & d.mask].v[q];
        v = butterfly4(_mm_load_ps(t));
    }
    const Vec4 u = _mm_mul_ps(_mm_set1_ps(diffusion_gain), v);

    // m = depth (c1, s1, c2, s2). Before each group the offsets are permuted to
    // (o1, o3, o0, o2) and subtracted from the lengths; after the group they are negated.
    Vec4 o = _mm_mul_ps(_mm_set1_ps(depth), lfo.step());
    Vec4 f = loop_return;
    Vec4 acc = _mm_setzero_ps();
    for (int j = 0; j < 4; ++j) {
        auto& grp = groups[j];
        const Vec4 mixed = butterfly4(f);
        const Vec4 w = (j & 1) == 0 ? _mm_add_ps(mixed, u) : _mm_sub_ps(mixed, u);
        grp.index = (grp.index + 1u) & grp.mask;
        store(grp.ring[grp.index], w);
        o = _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 0, 3, 1));
        const Vec4 d = _mm_sub_ps(grp.lengths, o);
        const Vec4 y = allpass_read(grp.ring.data(), grp.mask, grp.index, d, grp.y_prev);
        const Vec4 out = grp.shelf.process(y);
        acc = _mm_add_ps(acc, out);
        f = out;
        o = _mm_sub_ps(_mm_setzero_ps(), o);
    }
    loop_return = f;
    return Frame{output_gain[0] * (lane(acc, 0) + lane(acc, 2)), output_gain[1] * (lane(acc, 1) + lane(acc, 3))};
}

}  // namespace Reverb::rev2
