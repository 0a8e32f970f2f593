// MultiFilter: one slot of the dual filter, a stereo multimode filter with twelve types,
// computed in double precision one frame per tick.
//
// The low-, high-, band-pass and notch types are zero-delay-feedback cascades of
// trapezoidal one-pole stages, solved in closed form per tick, with a resonance feedback
// scaled by a saturating factor taken from the previous state (two-pole types) or from an
// estimate of the corrected input (four-pole types). The all-pass types are four
// first-order all-passes in a feedback loop; the comb types a feedback comb whose delay is
// one period of the cutoff. The cutoff arrives as g = pi fc / fs per lane, no prewarping.
#pragma once

#include <array>
#include <cstdint>

#include <immintrin.h>

#include "ModFilter/filter_lfo.h"
#include "hux/dsp/delay_line.h"
#include "hux/dsp/frame_lanes.h"

namespace ModFilter {

enum FilterType : std::uint32_t {
    kOff = 0,
    kLP2 = 1,
    kLP4 = 2,
    kHP2 = 3,
    kHP4 = 4,
    kBP2 = 5,
    kBP4 = 6,
    kNotch2 = 7,
    kAP4Plus = 8,
    kAP4Minus = 9,
    kCombPlus = 10,
    kCombMinus = 11,
};

// Both lanes of a pair in one SSE2 register, left in the low half. The arithmetic on it is
// lane by lane, so each lane gets the per-lane formula's result, operation for operation.
using Lanes = __m128d;
using hux::to_lanes;
using hux::to_pair;

class MultiFilter {
public:
    // Coefficients and states; a pair holds one value per lane (left, right).
    double allpass_k = 0.0;     // feedback gain of the all-pass loop
    double allpass_gain = 1.0;  // output gain of the all-pass types
    std::array<Pair, 4> allpass_state{};
    Pair sat_estimate{1.0, 1.0};  // saturation factor of the previous "HP4" tick
    Pair k4{0.0, 0.0};            // feedback gain, four-pole types
    Pair gain4{1.0, 1.0};         // output gain, four-pole types
    std::array<Pair, 4> state4{};
    Pair k2{0.0, 0.0};             // feedback gain, "LP2", "HP2", "BP2"
    Pair notch_k{-1.99, -1.99};    // feedback gain, "Notch2"
    std::array<Pair, 2> state2{};
    hux::StereoDelayLine<double> comb;  // one cutoff period of the comb types
    std::uint32_t type = kOff;
    // Cutoff glide in log2 g, kept here for the plug-in's block loop.
    Pair cutoff_target{0.0, 0.0};
    Pair cutoff_now{0.0, 0.0};
    Pair cutoff_step{0.0, 0.0};
    double comb_feedback = 0.0;
    double weight = 0.0;  // routing weight of this slot

    // q: normalised resonance in [0, 1]. States are not touched.
    void set_coefficients(double q);
    // A change to an all-pass type recomputes the coefficients with the current q, so the
    // loop's sign follows the type; no state is reset.
    void set_type(std::uint32_t t, double q);
    // Clears every state and the comb ring; coefficients and glide stay.
    void reset();
    // The comb ring becomes `frames` zero frames (a power of two); then reset.
    void resize(std::uint32_t frames);
    // Filters one frame x with per-lane cutoff terms g > 0: one pass of the frame run.
    Pair tick(const Pair& x, const Pair& g);

    // The ticks of one output sample for the plug-in's block loop: the current type runs on
    // x[0] and, with two passes, then on x[1], both times with the cutoff terms g; y[0] (and
    // y[1]) receive the outputs. Results and states are those of as many calls of tick; the
    // terms that depend on g alone are computed once. Chosen per block, by type; none (null)
    // for the types that pass the input through.
    using FrameRun = void (*)(MultiFilter& f, Lanes g, const Lanes* x, Lanes* y);
    FrameRun frame_run(int passes) const;
};

}  // namespace ModFilter
