// Three-band Linkwitz-Riley crossover: two split points in series.
//
// Split 1 divides the input into low and high; split 2 divides that high part into Mid and
// High; the low part goes through an allpass with split 2's coefficients so that its phase
// matches. The three bands then add up to AP1 AP2 x (an allpass: flat magnitude).
//
// Order 2 (first-order form, bilinear one-pole LP = c (1 + z^-1) / (1 + a z^-1), HP = 1 - LP):
//   low = LP^2 x, high = -HP^2 x, low + high = (a + z^-1) / (1 + a z^-1) x.
// Order 4 (two trapezoidal state-variable sections in Butterworth tuning, D = s^2 + sqrt2 s + 1
// in the prewarped analogue domain): low = 1/D^2, high = s^4/D^2, low + high = (s^2 - sqrt2 s + 1)/D.
// Each band is -6.02 dB at its own split frequency in both orders.
//
// A design takes g = tan(pi f/fs) and writes coefficients only; states are cleared only by
// reset. All arithmetic is double; each state is held per channel (left, right).
#pragma once

#include <array>

#include "hux/dsp/stereo.h"

namespace FreqSplitter {

using Pair = hux::StereoPair<double>;
using Lanes = std::array<double, 2>;

inline constexpr double kSqrt2 = 1.4142135623730951;

struct Bands {
    Pair low;
    Pair high;
};

// ---- order 2 -----------------------------------------------------------------------------

struct FirstOrderCrossover {
    double a = 0.0;
    double c = 0.0;
    double c2 = 0.0;
    double two_over_c = 0.0;
    Lanes s1{};
    Lanes s2{};

    void design(double g) noexcept {
        const double r = 1.0 / (2.0 * g + 2.0);
        const double c_new = 2.0 * g * r;
        // s1 holds the first section's memory scaled by c, and the high part multiplies it
        // by 2/c: a jump of the split (20 Hz gives c near 0.001) would otherwise turn the old
        // memory into a spike hundreds of times the input. Rescaling keeps the section's own
        // state; with an unchanged design the ratio is exactly 1 and nothing moves.
        if (c != 0.0 && c_new != c) {
            const double ratio = c_new / c;
            for (double& s : s1) s *= ratio;
        }
        c = c_new;
        c2 = c * c;
        two_over_c = 2.0 / c;
        a = (2.0 * g - 2.0) * r;
    }

    void reset() noexcept { s1 = s2 = Lanes{}; }

    Bands step(Pair x) noexcept {
        Bands out;
        for (int ch = 0; ch < 2; ++ch) {
            const double u = c2 * x[ch] + s1[ch];
            s1[ch] = c2 * x[ch] - a * u;
            const double low = u + s2[ch];
            s2[ch] = u - a * low;
            out.low[ch] = low;
            out.high[ch] = two_over_c * u - low - x[ch];
        }
        return out;
    }
};

struct FirstOrderAllpass {
    double a = 0.0;
    Lanes s{};

    void reset() noexcept { s = Lanes{}; }

    Pair step(Pair v) noexcept {
        Pair y;
        for (int ch = 0; ch < 2; ++ch) {
            y[ch] = a * v[ch] + s[ch];
            s[ch] = v[ch] - a * y[ch];
        }
        return y;
    }
};

// ---- order 4 -----------------------------------------------------------------------------

// Coefficients shared by the sections of one split point.
struct SvfCoefficients {
    double g = 0.0;
    double h = 0.0;  // g + sqrt2
    double d = 0.0;  // 1 / (g h + 1)

    void design(double g_) noexcept {
        g = g_;
        h = g_ + kSqrt2;
        d = 1.0 / (g_ * h + 1.0);
    }
};

struct SvfOutputs {
    Pair hp;
    Pair bp;
    Pair lp;
};

struct SvfSection {
    Lanes s1{};
    Lanes s2{};

    void reset() noexcept { s1 = s2 = Lanes{}; }

    SvfOutputs step(const SvfCoefficients& k, Pair v) noexcept {
        SvfOutputs o;
        for (int ch = 0; ch < 2; ++ch) {
            const double hp = (v[ch] - k.h * s1[ch] - s2[ch]) * k.d;
            const double bp = s1[ch] + k.g * hp;
            s1[ch] = bp + k.g * hp;
            const double lp = s2[ch] + k.g * bp;
            s2[ch] = lp + k.g * bp;
            o.hp[ch] = hp;
            o.bp[ch] = bp;
            o.lp[ch] = lp;
        }
        return o;
    }
};

struct SvfCrossover {
    SvfCoefficients k;
    SvfSection a;
    SvfSection b;

    void design(double g) noexcept { k.design(g); }
    void reset() noexcept {
        a.reset();
        b.reset();
    }

    Bands step(Pair x) noexcept {
        const SvfOutputs oa = a.step(k, x);
        const SvfOutputs ob = b.step(k, oa.bp);
        Bands out;
        for (int ch = 0; ch < 2; ++ch) {
            out.low[ch] = oa.lp[ch] - kSqrt2 * ob.lp[ch] - ob.bp[ch];
            out.high[ch] = oa.hp[ch] - kSqrt2 * ob.hp[ch] - ob.bp[ch];
        }
        return out;
    }
};

struct SvfAllpass {
    SvfCoefficients k;
    SvfSection c;
    SvfSection d;

    void reset() noexcept {
        c.reset();
        d.reset();
    }

    Pair step(Pair v) noexcept {
        const SvfOutputs oc = c.step(k, v);
        const SvfOutputs od = d.step(k, oc.bp);
        Pair y;
        for (int ch = 0; ch < 2; ++ch)
            y[ch] = oc.hp[ch] + oc.lp[ch] - kSqrt2 * (od.hp[ch] + od.lp[ch]) - 2.0 * od.bp[ch];
        return y;
    }
};

// ---- band sets ---------------------------------------------------------------------------

template <typename Split, typename Allpass>
struct BandSet {
    Split split1;
    Split split2;
    Allpass low_allpass;

    void reset() noexcept {
        split1.reset();
        split2.reset();
        low_allpass.reset();
    }
};

struct Lr2 : BandSet<FirstOrderCrossover, FirstOrderAllpass> {
    void design_split1(double g) noexcept { split1.design(g); }
    void design_split2(double g) noexcept {
        split2.design(g);
        low_allpass.a = split2.a;
    }
};

struct Lr4 : BandSet<SvfCrossover, SvfAllpass> {
    void design_split1(double g) noexcept { split1.design(g); }
    void design_split2(double g) noexcept {
        split2.design(g);
        low_allpass.k = split2.k;
    }
};

}  // namespace FreqSplitter
