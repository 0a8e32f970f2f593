/*
 * Implements the twelve filter types as templated frame runs that process one or two frames per
 * call, on both stereo lanes at once in SSE2 registers. frame_run picks a run by type and pass
 * count, and tick is a single pass of that run, so per-sample and block processing share the same
 * arithmetic and leave the same states. Each run loads its states from the MultiFilter, updates
 * them in registers across the passes and stores them back after the loop. set_coefficients fills
 * the resonance-dependent gains the runs read; reset and resize clear the states and the comb
 * ring.
 */
#include "ModFilter/multi_filter.h"

#include <cmath>

namespace ModFilter {

namespace {

constexpr double kPi = 3.1415927410125732;  // pi rounded to single precision

// Saturating resonance factors on both lanes: sat2 of the two-pole types (sat2(0) is about
// 0.96875); sat4 of the four-pole types, falling as 1/|u| beyond |u| = 3 (about 0.3297 there),
// the branch a per-lane selection of numerator, denominator and offset.
inline Lanes sat2(Lanes u) { return 1.0 / (0.5329686235104 * (u * u) + 1.1605589854) + 0.1071000671; }

inline Lanes sat4(Lanes u) {
    // Clearing the sign bit gives |u|. The far branch drops the 0.1071 offset; at |u| = 3 the near
    // branch gives 1 / 4.4912 + 0.1071 ≈ 0.3298, so the two branches meet within rounding.
    const Lanes a = _mm_andnot_pd(_mm_set1_pd(-0.0), u);
    const Lanes far = _mm_cmpgt_pd(a, _mm_set1_pd(3.0));
    const Lanes den = _mm_blendv_pd(0.37011709809303284 * (u * u) + 1.1605589389801025, a, far);
    const Lanes q = _mm_blendv_pd(_mm_set1_pd(1.0), _mm_set1_pd(0.9892117240840131), far) / den;
    return _mm_blendv_pd(q + 0.10710006952285767, q, far);
}

// Frame runs: the formulas of tick on both lanes at once, the states held in registers
// across the passes of one output sample.

// The four states of a fourth-order section in registers, and back.
struct FourLanes {
    Lanes s1, s2, s3, s4;
};
inline FourLanes to_lanes(const std::array<Pair, 4>& s) {
    return {to_lanes(s[0]), to_lanes(s[1]), to_lanes(s[2]), to_lanes(s[3])};
}
inline std::array<Pair, 4> to_pairs(const FourLanes& s) {
    return {to_pair(s.s1), to_pair(s.s2), to_pair(s.s3), to_pair(s.s4)};
}

template <std::uint32_t kType, int kPasses>
void run_two_pole(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    // d = 1 / (1 + g) and e = g / (1 + g) are the trapezoidal one-pole weights; they depend on g
    // alone, so they are computed once for all passes.
    const Lanes d = 1.0 / (g + 1.0);
    const Lanes e = g * d;
    const Lanes e2 = e * e;
    // Notch2 takes notch_k, which set_coefficients spreads from -1.99 to 1.99 as q goes from 0 to
    // 1; the other two-pole types use k2 = 2.4 q.
    const Lanes kq = to_lanes(kType == kNotch2 ? f.notch_k : f.k2);
    Lanes s1 = to_lanes(f.state2[0]);
    Lanes s2 = to_lanes(f.state2[1]);
    for (int p = 0; p < kPasses; ++p) {
        const Lanes xc = x[p];
        const Lanes tail = d * (e * s1 + s2);
        // The resonance is saturated by the second state from before this pass, so out can be
        // solved in closed form without iteration.
        const Lanes k = kq * sat2(s2 + 0.08);
        Lanes out;
        if constexpr (kType == kLP2) {
            out = (e2 * xc + tail) / (1.0 + k * (e2 - e));
            const Lanes l = d * (g * (xc - k * out) + s1);
            // Trapezoidal state update: each new state is twice the stage output minus the old
            // state.
            s1 = 2.0 * l - s1;
            s2 = 2.0 * out - s2;
        } else if constexpr (kType == kHP2) {
            out = (d * d * xc + tail) / (1.0 + k * (e2 - e));
            const Lanes l = d * (g * (xc - k * out) + s1);
            s1 = 2.0 * l - s1;
            s2 = 2.0 * (out - xc) - s2;
        } else if constexpr (kType == kBP2) {
            out = ((e - e2) * xc + tail) / (1.0 - k * (e - e2));
            const Lanes l = d * (s1 - g * (xc + k * out));
            s1 = 2.0 * l - s1;
            s2 = 2.0 * out - s2;
        } else {
            out = ((1.0 - 2.0 * (e - e2)) * xc + tail) / (1.0 - k * (e - e2));
            const Lanes l = d * (g * (2.0 * xc - k * out) + s1);
            s1 = 2.0 * l - s1;
            s2 = 2.0 * (out - xc) - s2;
        }
        y[p] = out;
    }
    f.state2[0] = to_pair(s1);
    f.state2[1] = to_pair(s2);
}

template <int kPasses>
void run_lp4(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    const Lanes d = 1.0 / (g + 1.0);
    const Lanes e = g * d;
    const Lanes e4 = (e * e) * (e * e);
    const Lanes k = to_lanes(f.k4);
    const Lanes gain = to_lanes(f.gain4);
    // The four stage states stay in registers for every pass and are written back once, after the
    // loop.
    auto [s1, s2, s3, s4] = to_lanes(f.state4);
    for (int p = 0; p < kPasses; ++p) {
        const Lanes xc = x[p];
        // LP4 saturates the input corrected by the last stage's previous state, x - k s4, plus the
        // 0.08 bias.
        const Lanes sat = sat4(xc - k * s4 + 0.08);
        const Lanes out = (e4 * sat * xc + d * (e * (e * (e * s1 + s2) + s3) + s4)) / (1.0 + k * e4 * sat);
        const Lanes l1 = d * (g * sat * (xc - k * out) + s1);
        const Lanes l2 = d * (g * l1 + s2);
        const Lanes l3 = d * (g * l2 + s3);
        s1 = 2.0 * l1 - s1;
        s2 = 2.0 * l2 - s2;
        s3 = 2.0 * l3 - s3;
        s4 = 2.0 * out - s4;
        // gain4 = 1 + k4 / 2 grows with resonance; for example, q = 0.5 gives k4 = 2.2 and a gain
        // of 2.1.
        y[p] = gain * out;
    }
    f.state4 = to_pairs({s1, s2, s3, s4});
}

template <int kPasses>
void run_hp4(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    const Lanes d = 1.0 / (g + 1.0);
    const Lanes d4 = (d * d) * (d * d);
    const Lanes g2 = 2.0 * g;
    const Lanes k = to_lanes(f.k4);
    const Lanes gain = to_lanes(f.gain4);
    // The previous tick's factor (1 after reset) scales the estimate of the corrected input, (x +
    // k (s1 + s2 + s3 + s4)) / (1 + k estimate). Each new factor becomes the next estimate and is
    // stored in sat_estimate.
    Lanes estimate = to_lanes(f.sat_estimate);
    auto [s1, s2, s3, s4] = to_lanes(f.state4);
    for (int p = 0; p < kPasses; ++p) {
        const Lanes xc = x[p];
        const Lanes sat = sat4((xc + k * (s1 + s2 + s3 + s4)) / (1.0 + k * estimate) + 0.08);
        estimate = sat;
        const Lanes out = (d4 * sat * xc - d * (d * (d * (d * s1 + s2) + s3) + s4)) / (1.0 + k * d4 * sat);
        const Lanes h1 = d * (sat * (xc - k * out) - s1);
        const Lanes h2 = d * (h1 - s2);
        const Lanes h3 = d * (h2 - s3);
        s1 = s1 + g2 * h1;
        s2 = s2 + g2 * h2;
        s3 = s3 + g2 * h3;
        s4 = s4 + g2 * out;
        y[p] = gain * out;
    }
    f.sat_estimate = to_pair(estimate);
    f.state4 = to_pairs({s1, s2, s3, s4});
}

template <int kPasses>
void run_bp4(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    const Lanes d = 1.0 / (g + 1.0);
    const Lanes e = g * d;
    const Lanes d2 = d * d;
    const Lanes e2 = e * e;
    const Lanes de2 = d2 * e2;
    const Lanes g2 = 2.0 * g;
    const Lanes k = to_lanes(f.k4);
    const Lanes gain = to_lanes(f.gain4);
    auto [s1, s2, s3, s4] = to_lanes(f.state4);
    for (int p = 0; p < kPasses; ++p) {
        const Lanes xc = x[p];
        // BP4 feeds back with a plus sign, so its closed-form denominator is 1 - k d^2 e^2 sat.
        const Lanes sat = sat4(xc + k * (s3 - s4) + 0.08);
        const Lanes out = (de2 * sat * xc + d * (d * (e * (d * s1 - s2) + s3) - s4)) / (1.0 - k * d2 * e2 * sat);
        const Lanes l1 = d * (g * sat * (xc + k * out) + s1);
        const Lanes h2 = d * (l1 - s2);
        const Lanes l3 = d * (g * h2 + s3);
        s1 = 2.0 * l1 - s1;
        s2 = s2 + g2 * h2;
        s3 = 2.0 * l3 - s3;
        s4 = s4 + g2 * out;
        y[p] = gain * out;
    }
    f.state4 = to_pairs({s1, s2, s3, s4});
}

template <int kPasses>
void run_allpass(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    // k = (g - 2) / (g + 2) is the coefficient of each first-order all-pass; k^4 is the direct
    // term of the four stages, and it solves the feedback loop in closed form.
    const Lanes k = (g - 2.0) / (g + 2.0);
    const Lanes k4v = (k * k) * (k * k);
    const double feedback = f.allpass_k;
    const double gain = f.allpass_gain;
    auto [a1, a2, a3, a4] = to_lanes(f.allpass_state);
    for (int p = 0; p < kPasses; ++p) {
        const Lanes xc = x[p];
        const Lanes out = (k4v * xc + (((k * a1 + a2) * k + a3) * k + a4)) / (1.0 - feedback * k4v);
        const Lanes u = xc + feedback * out;
        const Lanes o1 = k * u + a1;
        a1 = u - k * o1;
        const Lanes o2 = k * o1 + a2;
        a2 = o1 - k * o2;
        const Lanes o3 = k * o2 + a3;
        a3 = o2 - k * o3;
        a4 = o3 - k * out;
        y[p] = gain * out;
    }
    f.allpass_state = to_pairs({a1, a2, a3, a4});
}

template <std::uint32_t kType, int kPasses>
void run_comb(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y) {
    // The read position of tick, clamped the same way for "Comb-".
    Lanes behind = kPi / g - 1.0;
    if constexpr (kType == kCombMinus) behind = _mm_max_pd(_mm_setzero_pd(), behind);
    // The read position per lane is fs / fc - 1 frames. For example, fc = 441 Hz at 44100 Hz gives
    // g ≈ 0.0314, pi / g = 100, and a read 99 frames back.
    const Pair at = to_pair(behind);
    const double feedback = f.comb_feedback;
    for (int p = 0; p < kPasses; ++p) {
        // Each pass reads before it pushes, so the frame written in a pass is never seen by its
        // own read.
        const Lanes r = to_lanes(f.comb.read(at[0], at[1]));
        const Pair z = to_pair(kType == kCombPlus ? x[p] + feedback * r : -x[p] - feedback * r);
        // The output is the delayed value scaled by 1 + feedback; Comb- negates both the input and
        // the fed-back value written into the ring.
        y[p] = r + feedback * r;
        f.comb.push(z[0], z[1]);
    }
}

// AP4+ and AP4- share a run because their sign is carried by allpass_k and allpass_gain.
template <int kPasses>
MultiFilter::FrameRun frame_run_of(std::uint32_t type) {
    switch (type) {
        case kLP2: return &run_two_pole<kLP2, kPasses>;
        case kHP2: return &run_two_pole<kHP2, kPasses>;
        case kBP2: return &run_two_pole<kBP2, kPasses>;
        case kNotch2: return &run_two_pole<kNotch2, kPasses>;
        case kLP4: return &run_lp4<kPasses>;
        case kHP4: return &run_hp4<kPasses>;
        case kBP4: return &run_bp4<kPasses>;
        case kAP4Plus:
        case kAP4Minus: return &run_allpass<kPasses>;
        case kCombPlus: return &run_comb<kCombPlus, kPasses>;
        case kCombMinus: return &run_comb<kCombMinus, kPasses>;
        default: return nullptr;  // "Off" and unknown types pass the input through
    }
}

}  // namespace

MultiFilter::FrameRun MultiFilter::frame_run(int passes) const {
    // Any pass count other than 2 is taken as 1.
    return passes == 2 ? frame_run_of<2>(type) : frame_run_of<1>(type);
}

void MultiFilter::set_coefficients(double q) {
    const double k4v = 4.4 * q;
    const double gain4v = k4v * 0.5 + 1.0;
    const double k2v = 2.4 * q;
    const double notch = 3.98 * q - 1.99;
    const double qm = q - 1.0;
    // a = 0.99 (1 - (q - 1)^2) rises from 0 at q = 0 to 0.99 at q = 1; for example, q = 0.5 gives
    // 0.7425.
    const double a = (1.0 - qm * qm) * 0.99;
    k4 = {k4v, k4v};
    gain4 = {gain4v, gain4v};
    k2 = {k2v, k2v};
    notch_k = {notch, notch};
    // AP4- negates both the loop gain and the output gain of AP4+.
    if (type == kAP4Plus) {
        allpass_k = a;
        allpass_gain = a + 1.0;
    } else {
        allpass_k = -a;
        allpass_gain = -1.0 - a;
    }
    // Comb feedback follows the square root of q; for example, q = 0.25 gives 0.495.
    comb_feedback = 0.99 * std::sqrt(q);
}

void MultiFilter::set_type(std::uint32_t t, double q) {
    type = t;
    // Only the all-pass coefficients depend on the type, so a change to any other type keeps the
    // current coefficients.
    if (t == kAP4Plus || t == kAP4Minus) set_coefficients(q);
}

void MultiFilter::reset() {
    allpass_state = {};
    state4 = {};
    state2 = {};
    // The HP4 estimate restarts at 1, so the first HP4 tick after a reset divides by 1 + k.
    sat_estimate = {1.0, 1.0};
    comb.clear();
}

void MultiFilter::resize(std::uint32_t frames) {
    comb.resize(frames);
    reset();
}

Pair MultiFilter::tick(const Pair& x, const Pair& g) {
    const FrameRun run = frame_run(1);
    // A null run means "Off" or an unknown type: the frame comes back unchanged and no state
    // moves.
    if (!run) return x;  // "Off" and unknown types pass the input through
    const Lanes in = to_lanes(x);
    Lanes out;
    run(*this, to_lanes(g), &in, &out);
    return to_pair(out);
}

}  // namespace ModFilter
