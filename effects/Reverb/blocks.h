// Modulation and damping blocks shared by the two reverberators. Everything works on
// four-lane single-precision vectors; every formula is lane by lane unless it says otherwise.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

namespace Reverb {

using Vec4 = __m128;

// One four-lane frame as stored in a ring.
struct alignas(16) Lanes4 {
    float v[4];
};
// A ring of four-lane frames.
using FrameRing = std::vector<Lanes4>;

// Every frame of a ring zero, by one memset (which streams large rings past the cache).
inline void clear_ring(FrameRing& ring) noexcept {
    static_assert(std::is_trivially_copyable_v<Lanes4>);
    if (!ring.empty()) std::memset(ring.data(), 0, ring.size() * sizeof(Lanes4));
}

// Room for `frames` elements in `v`, every page touched once now rather than later on the
// audio thread; the content in use stays.
template <typename T>
void reserve_touched(std::vector<T>& v, std::size_t frames) {
    const std::size_t in_use = v.size();
    v.reserve(frames);
    v.resize(v.capacity());
    v.resize(in_use);
}

inline Vec4 load(const Lanes4& f) noexcept { return _mm_load_ps(f.v); }
inline void store(Lanes4& f, Vec4 x) noexcept { _mm_store_ps(f.v, x); }

// Swaps the lanes of each pair: (a0, a1, a2, a3) -> (a1, a0, a3, a2).
inline Vec4 swap_pairs(Vec4 v) noexcept { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }

inline float lane(Vec4 v, int q) noexcept {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[q];
}

// Approximately 2^x: 2^(i - 64) from the exponent field times a quartic in the fraction.
//   i = trunc(x + 64), f = x - (i - 64), e = 2^(i - 64),
//   result = ((((f 0.01355377 + 0.05203004) f + 0.24138653) f + 0.69302964) e) f + e.
// Relative error about 1e-6 for -125 <= x <= 127; exact at whole x. Below about -126 the
// result leaves the normal range (subnormal, then 0, then garbage): callers keep x above.
inline Vec4 fast_exp2_quartic(Vec4 x) noexcept {
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(64.0f)));
    const Vec4 f = _mm_sub_ps(x, _mm_cvtepi32_ps(_mm_sub_epi32(i, _mm_set1_epi32(64))));
    const Vec4 e = _mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(i, 23), _mm_set1_epi32(0x1F800000)));
    Vec4 p = _mm_add_ps(_mm_mul_ps(f, _mm_set1_ps(0.01355377f)), _mm_set1_ps(0.05203004f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(0.24138653f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(0.69302964f));
    p = _mm_mul_ps(p, e);
    return _mm_add_ps(_mm_mul_ps(p, f), e);
}

// The processor's reciprocal-square-root estimate (relative error <= 1.5 * 2^-12) refined by
// one Newton step: r0 (-0.5) (x r0 r0 - 3).
inline Vec4 rsqrt_refined(Vec4 x) noexcept {
    const Vec4 r0 = _mm_rsqrt_ps(x);
    const Vec4 t = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(x, r0), r0), _mm_set1_ps(3.0f));
    return _mm_mul_ps(_mm_mul_ps(r0, _mm_set1_ps(-0.5f)), t);
}

// Two unit phasors turning by -w1 and -w2 per sample, held as (c1, s1, c2, s2).
struct TankLfo {
    Vec4 phasor = _mm_setr_ps(1.0f, 0.0f, 1.0f, 0.0f);
    Vec4 rot_cos = _mm_setzero_ps();  // (cos w1, cos w1, cos w2, cos w2)
    Vec4 rot_sin = _mm_setzero_ps();  // (sin w1, -sin w1, sin w2, -sin w2)

    // Sets the rotation from the two per-sample steps (radians); the phase stays.
    void set_steps(float w1, float w2) noexcept {
        float s1, c1, s2, c2;
        ::sincosf(w1, &s1, &c1);
        ::sincosf(w2, &s2, &c2);
        rot_cos = _mm_setr_ps(c1, c1, c2, c2);
        rot_sin = _mm_setr_ps(s1, -s1, s2, -s2);
    }

    // c' = c cos w + s sin w, s' = s cos w - c sin w, both phasors at once.
    Vec4 step() noexcept {
        phasor = _mm_add_ps(_mm_mul_ps(phasor, rot_cos), _mm_mul_ps(swap_pairs(phasor), rot_sin));
        return phasor;
    }

    // Pulls both phasors back to unit length with the unrefined estimate (radius within
    // about 0.0004 of 1 afterwards).
    void renormalise() noexcept {
        const Vec4 sq = _mm_mul_ps(phasor, phasor);
        phasor = _mm_mul_ps(phasor, _mm_rsqrt_ps(_mm_add_ps(sq, swap_pairs(sq))));
    }
};

// First-order shelf, four lanes with their own coefficients, transposed form:
//   out = b0 y + state;  state = b1 y - a1 out.
struct DecayShelf {
    Vec4 a1 = _mm_setzero_ps();
    Vec4 b0 = _mm_setzero_ps();
    Vec4 b1 = _mm_setzero_ps();
    Vec4 state = _mm_setzero_ps();

    Vec4 process(Vec4 y) noexcept {
        const Vec4 out = _mm_add_ps(_mm_mul_ps(b0, y), state);
        state = _mm_sub_ps(_mm_mul_ps(b1, y), _mm_mul_ps(a1, out));
        return out;
    }
    void reset() noexcept { state = _mm_setzero_ps(); }
};

// Lowest exponent handed to the exponential approximations: 2^-126 is the smallest normal
// float, and below it the approximations stop being meaningful. Only very short decay times
// with very long lines (and high damping) reach it; there the decay is complete after one
// pass anyway.
inline constexpr float kMinExponent = -126.0f;

// Decay shelf for lines of lengths L (samples): each pass multiplies the level by
// G1 = 2^((a/c) L) at low and by G1 G2, G2 = 2^((a c) L), at high frequencies, with the
// shelf centred at 1 kHz (bilinear mapping, no prewarping), and the scale sigma that cancels
// the mixing matrix. a = log2(0.001) / (time fs), c = 2^(2 damp). The state is untouched.
inline void design_decay_shelf(DecayShelf& shelf, Vec4 lengths, float a, float c, float fs, float sigma) noexcept {
    const Vec4 floor = _mm_set1_ps(kMinExponent);
    const Vec4 g1 = fast_exp2_quartic(_mm_max_ps(_mm_mul_ps(_mm_set1_ps(a / c), lengths), floor));
    const Vec4 g2 = fast_exp2_quartic(_mm_max_ps(_mm_mul_ps(_mm_set1_ps(a * c), lengths), floor));
    const Vec4 r = rsqrt_refined(g2);
    const float inv = 1.0f / ((1000.0f / fs) * 6.2831855f);
    const Vec4 k = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), r), _mm_set1_ps(inv));
    const Vec4 one = _mm_set1_ps(1.0f);
    const Vec4 m = _mm_div_ps(one, _mm_add_ps(k, one));
    const Vec4 sg1 = _mm_mul_ps(_mm_set1_ps(sigma), g1);
    const Vec4 kg2 = _mm_mul_ps(k, g2);
    shelf.a1 = _mm_mul_ps(_mm_sub_ps(one, k), m);
    shelf.b0 = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(kg2, one), sg1), m);
    shelf.b1 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, kg2), sg1), m);
}

// First-order allpass interpolated read, per lane q at d_q >= 0 samples behind the reference
// frame: i = trunc(d), frac = d - i, newer/older the frames i and i + 1 behind the
// reference, eta = (0.9 - frac) / (frac + 1.1), y = (newer - y_prev) eta + older.
// The low-frequency delay is d + 0.1 samples. `ring` is a power of two long (mask = size - 1).
inline Vec4 allpass_read(const Lanes4* ring, std::uint32_t mask, std::uint32_t reference, Vec4 d,
                         Vec4& y_prev) noexcept {
    const __m128i whole = _mm_cvttps_epi32(d);
    const Vec4 frac = _mm_sub_ps(d, _mm_cvtepi32_ps(whole));
    const Vec4 eta = _mm_div_ps(_mm_sub_ps(_mm_set1_ps(0.9f), frac), _mm_add_ps(frac, _mm_set1_ps(1.1f)));
    alignas(16) std::uint32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), whole);
    alignas(16) float newer[4];
    alignas(16) float older[4];
    for (int q = 0; q < 4; ++q) {
        const std::uint32_t p = (reference - i[q]) & mask;
        newer[q] = ring[p].v[q];
        older[q] = ring[(p - 1u) & mask].v[q];
    }
    const Vec4 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_load_ps(newer), y_prev), eta), _mm_load_ps(older));
    y_prev = y;
    return y;
}


}  // namespace Reverb
