/*
 * Tests hux DSP building blocks. The one-pole and matched second-order low-pass designs are
 * checked against their frequency responses, and their process methods against the difference
 * equations they follow. It also covers next_pow2 and the two ring-buffer delay lines, the width
 * and pan laws, and the triangle and quadrature oscillators. The fast exp2, log2 and inverse
 * square root are checked against their accuracy bounds, the noise source against its fixed
 * sequence, and the FTZ/DAZ guard against the SSE control word.
 */
#include <hux/dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// |H(e^{j 2 pi f/fs})| of a first-order section.
template <typename T>
double one_pole_gain(const hux::OnePole<T>& p, double f, double fs) {
    // Evaluates the response on the unit circle with z^-1 = e^{-j2πf/fs}. The denominator 1 + a1
    // z^-1 matches process(), which subtracts a1 times the output.
    const cplx z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    return std::abs((double(p.b0) + double(p.b1) * z1) / (1.0 + double(p.a1) * z1));
}

// The same evaluation for a second-order section, with z^-2 as the square of z^-1.
double biquad_gain(const hux::Biquad& q, double f, double fs) {
    const cplx z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const cplx z2 = z1 * z1;
    return std::abs((q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2));
}

// ---- OnePole designs --------------------------------------------------------------------

struct OnePoleCase {
    double fc;
    double fs;
};

class OnePoleDesign : public ::testing::TestWithParam<OnePoleCase> {};

TEST_P(OnePoleDesign, HighpassAndLowpassHitTheirTargetGains) {
    const double fc = GetParam().fc, fs = GetParam().fs;
    // The prewarping uses single-precision pi, which moves the -3 dB point of the high-pass
    // to fc pi_s/pi; in the low-pass's fs/4 target it cancels except for the rounding of
    // pi_s^2 to 9.86960506439209 (a relative 1.2e-8).
    const double pi_s = 3.1415927410125732;
    // pi_s is pi rounded to float, and 6.2831854820251465 used below is twice pi_s. pi2_ratio
    // measures how far the float rounding of pi_s squared drifts from its exact square.
    const double pi2_ratio = 9.86960506439209 / (pi_s * pi_s);
    // The gain the low-pass must reach at fs/4: 1/sqrt(1 + (fs/(4 fc))² · pi2_ratio).
    const double analog_lp_quarter = 1.0 / std::sqrt(1.0 + std::pow(fs / (4.0 * fc), 2) * pi2_ratio);
    EXPECT_NEAR(pi2_ratio, 1.0, 2e-8);

    hux::OnePole<double> hp, lp;
    hux::OnePoleHighpass(hp, fc, fs);
    hux::OnePoleLowpass(lp, fc, fs);
    // The high-pass has zero gain at DC, unity at Nyquist and sqrt(0.5) at the shifted corner. The
    // low-pass has unity at DC. Its pole a1 must equal exactly -exp(-2π·fc/fs), computed with
    // float 2π.
    EXPECT_NEAR(one_pole_gain(hp, 0.0, fs), 0.0, 1e-12);
    EXPECT_NEAR(one_pole_gain(hp, fs / 2, fs), 1.0, 1e-12);
    EXPECT_NEAR(one_pole_gain(hp, fc * pi_s / kPi, fs), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(one_pole_gain(lp, 0.0, fs), 1.0, 1e-12);
    EXPECT_NEAR(one_pole_gain(lp, fs / 4, fs), analog_lp_quarter, 1e-12);
    EXPECT_DOUBLE_EQ(lp.a1, -std::exp(-6.2831854820251465 * (fc / fs)));

    // The single-precision designs must hit the same targets, with tolerances widened for float
    // rounding.
    hux::OnePole<float> hpf, lpf;
    hux::OnePoleHighpass(hpf, float(fc), float(fs));
    hux::OnePoleLowpass(lpf, float(fc), float(fs));
    EXPECT_NEAR(one_pole_gain(hpf, 0.0, fs), 0.0, 1e-6);
    EXPECT_NEAR(one_pole_gain(hpf, fs / 2, fs), 1.0, 1e-6);
    EXPECT_NEAR(one_pole_gain(lpf, 0.0, fs), 1.0, 1e-5);
    EXPECT_NEAR(one_pole_gain(lpf, fs / 4, fs), analog_lp_quarter, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, OnePoleDesign,
                         ::testing::Values(OnePoleCase{120, 44100}, OnePoleCase{1000, 48000},
                                           OnePoleCase{8000, 44100}, OnePoleCase{20000, 48000},
                                           OnePoleCase{20, 96000}));

// process follows y = b0·x + s, then s = b1·x − a1·y, with its own state per channel. Feeding -x
// on the right must give exactly -y. reset clears only the state, and a new design leaves the
// state untouched.
TEST(OnePole, ProcessFollowsTheDifferenceEquationAndResetKeepsCoefficients) {
    hux::OnePole<double> f;
    hux::OnePoleLowpass(f, 1000.0, 48000.0);
    const double a1 = f.a1, b0 = f.b0, b1 = f.b1;
    double s = 0.0;
    for (int i = 0; i < 16; ++i) {
        const double x = i == 0 ? 1.0 : 0.25;
        const double want = b0 * x + s;
        s = b1 * x - a1 * want;
        const auto y = f.process({x, -x});
        EXPECT_EQ(y.left, want);
        EXPECT_EQ(y.right, -want);
    }
    f.reset();
    EXPECT_EQ(f.state[0], 0.0);
    EXPECT_EQ(f.state[1], 0.0);
    EXPECT_EQ(f.b0, b0);
    // A design does not touch the state.
    f.process({1.0, 1.0});
    const auto st = f.state;
    hux::OnePoleHighpass(f, 300.0, 48000.0);
    EXPECT_EQ(f.state, st);
}

// ---- matched_lowpass2 --------------------------------------------------------------------

struct LowpassCase {
    double fc;
    double fs;
    double k;
};

class MatchedLowpass : public ::testing::TestWithParam<LowpassCase> {};

TEST_P(MatchedLowpass, EqualsTheAnalogResponseAtDcSixthAndThird) {
    const double fc = GetParam().fc, fs = GetParam().fs, k = GetParam().k;
    hux::Biquad q;
    // The magnitude must match the analog second-order low-pass 1/sqrt((1−o²)² + (k·o)²) exactly
    // at DC, fs/6 and fs/3. a2 must equal exp(-k·ω) with ω = 2π·fc/fs in float 2π.
    hux::matched_lowpass2(q, fc, fs, k);
    auto analog = [&](double f) {
        const double o = f / fc;
        return 1.0 / std::sqrt((1.0 - o * o) * (1.0 - o * o) + (k * o) * (k * o));
    };
    EXPECT_NEAR(biquad_gain(q, 0.0, fs), 1.0, 1e-8);
    EXPECT_NEAR(biquad_gain(q, fs / 6, fs), analog(fs / 6), 1e-8);
    EXPECT_NEAR(biquad_gain(q, fs / 3, fs), analog(fs / 3), 1e-8);
    EXPECT_NEAR(q.a2, std::exp(-k * 6.2831854820251465 * (fc / fs)), 1e-15);
}

// The cases vary damping k, cutoff and sample rate, down to a 43 Hz cutoff.
INSTANTIATE_TEST_SUITE_P(Dampings, MatchedLowpass,
                         ::testing::Values(LowpassCase{1000, 48000, 1.4142135623730951},
                                           LowpassCase{1000, 48000, 2.0}, LowpassCase{1000, 48000, 0.7654},
                                           LowpassCase{1000, 48000, 1.8478}, LowpassCase{43, 44100, 1.8478},
                                           LowpassCase{5000, 44100, 1.4142135623730951},
                                           LowpassCase{200, 96000, 2.0}));

TEST(MatchedLowpass, KnownGainsAtOneKilohertz) {
    hux::Biquad q;
    // The two-argument overload takes the normalized cutoff fc/fs. The pinned gains are close to
    // 1/64 at 8 kHz and 1/256 at 16 kHz, three and four octaves above the cutoff.
    hux::matched_lowpass2(q, 1000.0 / 48000.0, 1.4142135623730951);
    EXPECT_NEAR(biquad_gain(q, 8000, 48000), 0.0156231, 1e-7);
    EXPECT_NEAR(biquad_gain(q, 16000, 48000), 0.0039062, 1e-7);
    // k = 2: coincident poles, a1 = -2 exp(-w).
    hux::matched_lowpass2(q, 1000.0 / 48000.0, 2.0);
    // a1 is minus the sum of the two poles, so two equal poles e^{-ω} give -2e^{-ω}.
    EXPECT_EQ(q.a1, -2.0 * std::exp(-6.2831854820251465 * (1000.0 / 48000.0)));
}

// process follows transposed direct form II: y = b0·x + s1, s1 = b1·x − a1·y + s2, s2 = b2·x −
// a2·y. A right input of 2x must give 2y. reset zeroes s1 and s2 and keeps the coefficients.
TEST(Biquad, ProcessFollowsTransposedDirectFormAndResetClearsState) {
    hux::Biquad q;
    hux::matched_lowpass2(q, 1000.0, 48000.0, 1.4142135623730951);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < 16; ++i) {
        const double x = i == 0 ? 1.0 : -0.5;
        const double y = q.b0 * x + s1;
        s1 = q.b1 * x - q.a1 * y + s2;
        s2 = q.b2 * x - q.a2 * y;
        const auto out = q.process(x, 2 * x);
        EXPECT_EQ(out.left, y);
        EXPECT_EQ(out.right, 2 * y);
    }
    const double b0 = q.b0;
    q.reset();
    EXPECT_EQ(q.s1, (std::array<double, 2>{}));
    EXPECT_EQ(q.s2, (std::array<double, 2>{}));
    EXPECT_EQ(q.b0, b0);
}

// ---- next_pow2 and delay lines -------------------------------------------------------------

TEST(NextPow2, Table) {
    // next_pow2 returns the smallest power of two at or above x. Both 0 and anything above 2^31
    // give 0. The static_assert shows it can be evaluated at compile time.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1, 1},         {2, 2},         {3, 4},         {8192, 8192}, {8193, 16384},
        {8820, 16384},  {9600, 16384},  {19200, 32768}, {0, 0},       {0x80000000u, 0x80000000u},
        {0x80000001u, 0}};
    for (auto [x, want] : cases) EXPECT_EQ(hux::next_pow2(x), want) << x;
    static_assert(hux::next_pow2(8192 + 1) == 16384);
}

TEST(StereoDelayLine, PushThenRead) {
    hux::StereoDelayLine<double> d;
    d.resize(8);
    // Eight stereo frames make 16 values, and mask is 7, so indexes wrap modulo 8.
    EXPECT_EQ(d.frames.size(), 16u);
    EXPECT_EQ(d.mask, 7u);
    for (int i = 1; i <= 11; ++i) {
        d.push(i, -10.0 * i);
        const auto same = d.read(0.0, 0.0);
        EXPECT_EQ(same.left, i);
        EXPECT_EQ(same.right, -10.0 * i);
    }
    // Newest frame is 11; 3 behind is 8; 1.25 behind lies between 10 and 9.
    const auto r = d.read(3.0, 1.25);
    EXPECT_EQ(r.left, 8.0);
    EXPECT_EQ(r.right, -97.5);
    const auto half = d.read(0.5, 0.5);
    EXPECT_EQ(half.left, 10.5);
    EXPECT_EQ(half.right, -105.0);
    // A delay of n frames wraps onto the newest frame.
    const auto wrap = d.read(8.0, 8.0);
    EXPECT_EQ(wrap.left, 11.0);
    EXPECT_EQ(wrap.right, -110.0);
    // read_whole takes integer delays: 2 behind 11 is 9, and 7 behind is 4, which reads as -40 on
    // the right.
    const auto whole = d.read_whole(2, 7);
    EXPECT_EQ(whole.left, 9.0);
    EXPECT_EQ(whole.right, -40.0);
    // Out-of-range and NaN delays stay inside the buffer.
    (void)d.read(1e12, -1e12);
    (void)d.read(std::numeric_limits<double>::quiet_NaN(), 1e300);
}

TEST(StereoDelayLine, ReadThenPush) {
    hux::StereoDelayLine<double> d;
    d.resize(16);
    std::vector<double> in;
    for (int i = 1; i <= 20; ++i) {
        // When reading before the push, delay 0 returns the previous input and delay 2 returns the
        // input three periods old.
        const auto prev = d.read(0.0, 0.0);
        const auto two = d.read(2.0, 2.0);
        EXPECT_EQ(prev.left, i > 1 ? i - 1.0 : 0.0);
        EXPECT_EQ(two.right, i > 3 ? -(i - 3.0) : 0.0);  // d = 2 returns the input 3 periods old
        d.push({double(i), -double(i)});
    }
}

TEST(StereoDelayLine, ClearKeepsIndexResizeResets) {
    hux::StereoDelayLine<float> d;  // float frames, as the glitch uses
    d.resize(4);
    for (int i = 1; i <= 3; ++i) d.push(float(i), float(i));
    // clear zeroes the frames but keeps write_index at 3 and mask at 3. After pushing 5 and 6,
    // left at 0.25 gives 0.75·5 = 3.75 and right at 0.5 gives 0.5·6 = 3, because the older frame
    // is now zero.
    d.clear();
    EXPECT_EQ(d.write_index, 3u);
    EXPECT_EQ(d.mask, 3u);
    for (float s : d.frames) EXPECT_EQ(s, 0.0f);
    d.push(5.0f, 6.0f);
    EXPECT_EQ(d.read(0.25f, 0.5f).left, 3.75f);
    EXPECT_EQ(d.read(0.25f, 0.5f).right, 3.0f);
    // Resizing, even to the same length, resets write_index to 0 and zeroes every frame.
    d.resize(4);
    EXPECT_EQ(d.write_index, 0u);
    for (float s : d.frames) EXPECT_EQ(s, 0.0f);
}

TEST(StereoDelayLine, NeverUnusable) {
    // Before any resize the ring is one zero frame.
    hux::StereoDelayLine<double> d;
    EXPECT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.mask, 0u);
    d.push(1.0, 2.0);
    // With mask 0, every delay reads the one frame, so a delay of 5.5 still returns the last value
    // pushed.
    EXPECT_EQ(d.read(5.5, 0.0).right, 2.0);
#ifdef NDEBUG
    d.resize(0);  // next_pow2(0) is 0: becomes a one-frame ring
    EXPECT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.mask, 0u);
    d.resize(5);  // not a power of two: rounded up
    EXPECT_EQ(d.mask, 7u);
    EXPECT_EQ(d.frames.size(), 16u);
#else
    // In debug builds, resize(0) must stop on an assertion whose message contains "power of two".
    EXPECT_DEATH(d.resize(0), "power of two");
#endif
}

// A FrameDelay of length n returns the input from n−1 calls earlier, so length 1 passes straight
// through and length 3 returns input i−2. clear zeroes the buffer but keeps the index. In release
// builds, resize(0) behaves like a pass-through.
TEST(FrameDelay, DelaysByOneLessThanItsLength) {
    hux::FrameDelay one;  // one frame from construction: passes straight through
    EXPECT_EQ(one.process(1.5f, -2.5f).left, 1.5f);
    one.resize(1);
    EXPECT_EQ(one.process(3.0f, 4.0f).right, 4.0f);

    hux::FrameDelay three;
    three.resize(3);
    for (int i = 1; i <= 8; ++i) {
        const auto y = three.process(float(i), float(-i));
        EXPECT_EQ(y.left, i > 2 ? float(i - 2) : 0.0f);
        EXPECT_EQ(y.right, i > 2 ? float(2 - i) : 0.0f);
    }
    const auto idx = three.index;
    three.clear();
    EXPECT_EQ(three.index, idx);
    EXPECT_EQ(three.process(9.0f, 9.0f).left, 0.0f);
#ifdef NDEBUG
    three.resize(0);
    EXPECT_EQ(three.process(7.0f, 8.0f).left, 7.0f);
#endif
}

// ---- stereo laws --------------------------------------------------------------------------

TEST(StereoLaws, WidthMatrix) {
    // Width 1 is the identity. Width 0 mixes both channels at 0.7, and width 2 puts 0.7 direct
    // against -0.7 cross. Below 1, direct is 0.3w + 0.7; above 1, it is 1.3 − 0.3w.
    EXPECT_EQ(hux::width_matrix(1.0).direct, 1.0);
    EXPECT_EQ(hux::width_matrix(1.0).cross, 0.0);
    EXPECT_EQ(hux::width_matrix(0.0).direct, 0.7);
    EXPECT_EQ(hux::width_matrix(0.0).cross, 0.7);
    EXPECT_DOUBLE_EQ(hux::width_matrix(2.0).direct, 0.7);  // 1.3 - 0.6 rounds one unit above 0.7
    EXPECT_EQ(hux::width_matrix(2.0).cross, -0.7);
    EXPECT_EQ(hux::width_matrix(0.5).direct, 0.3 * 0.5 + 0.7);
    EXPECT_EQ(hux::width_matrix(1.5).direct, 1.3 - 0.3 * 1.5);
}

TEST(StereoLaws, PanLaw) {
    // pan_law is pinned exactly at 0, is 1 at 0.5 and 0 at 1, and must fall strictly at each
    // eighth.
    EXPECT_EQ(hux::pan_law(0.0), 1.4144271570014144);
    EXPECT_NEAR(hux::pan_law(0.5), 1.0, 1e-15);
    EXPECT_NEAR(hux::pan_law(1.0), 0.0, 1e-15);
    for (double v = 0.0; v < 1.0; v += 0.125) EXPECT_GT(hux::pan_law(v), hux::pan_law(v + 0.125));
}

// ---- oscillators ------------------------------------------------------------------------

TEST(TriangleLfo, QuarterIncrement) {
    hux::TriangleLfo t;
    // Each channel has its own increment. A step returns the current triangle value and then
    // advances, so the left channel repeats every 4 steps and the right every 8.
    t.increment = {0.25, 0.125};
    const double left[] = {0, 0.5, 1, 0.5, 0, 0.5, 1, 0.5, 0};
    const double right[] = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0};
    for (int i = 0; i < 9; ++i) {
        const auto v = t.step();
        EXPECT_EQ(v.left, left[i]) << i;
        EXPECT_EQ(v.right, right[i]) << i;
    }
}

TEST(QuadratureOscillator, QuarterTurns) {
    // The constructor argument is the radius, and set_frequency takes cycles per sample. At 0.25
    // the point moves a quarter turn per step, with x leading y.
    hux::QuadratureOscillator o(0.5);
    o.set_frequency(0.25);
    const double want[4][2] = {{0, 0.5}, {0.5, 0}, {0, -0.5}, {-0.5, 0}};
    for (auto& w : want) {
        const auto p = o.step();
        EXPECT_NEAR(p.x, w[0], 1e-7);
        EXPECT_NEAR(p.y, w[1], 1e-7);
    }
    // x leads y by 90 degrees and the radius holds.
    hux::QuadratureOscillator a(1.0);
    a.set_frequency(440.0 / 48000.0);
    // 48000 steps without renormalise must keep the radius within 1e-9.
    for (int i = 0; i < 48000; ++i) a.step();
    EXPECT_NEAR(std::hypot(a.x, a.y), 1.0, 1e-9);
}

TEST(QuadratureOscillator, RenormaliseRestoresRadius) {
    hux::QuadratureOscillator o(0.5);
    o.x *= 1.01;
    o.y = 0.3;
    // renormalise scales by fast_inv_sqrt(x² + y²) times the radius. The radius is therefore
    // restored only to fast_inv_sqrt's accuracy of 0.18 percent.
    o.renormalise();
    EXPECT_NEAR(std::hypot(o.x, o.y), 0.5, 0.5 * 0.0018);
    // Radius 0.5, x = 0: n = 0.25, scale by fast_inv_sqrt(0.25) * 0.5.
    hux::QuadratureOscillator p(0.5);
    p.renormalise();
    EXPECT_EQ(p.y, 0.5 * hux::fast_inv_sqrt(0.25) * 0.5);
}

// ---- fast maths --------------------------------------------------------------------------

TEST(FastMath, InvSqrt) {
    // Pins exact outputs at 1 and 4, then checks relative error within 0.18 percent over 1e-6 to
    // 1e6 in steps of 1.37 percent.
    EXPECT_EQ(hux::fast_inv_sqrt(1.0), 0.9983227945440889);
    EXPECT_EQ(hux::fast_inv_sqrt(4.0), 0.49916139727204445);
    for (double r = 1e-6; r < 1e6; r *= 1.0137) {
        const double rel = hux::fast_inv_sqrt(r) * std::sqrt(r) - 1.0;
        ASSERT_LE(std::abs(rel), 0.0018) << r;
    }
}

TEST(FastMath, Exp2) {
    const float fv[] = {0.0f, 1.0f, -1.0f, 10.0f, -20.0f, 100.0f};
    // Both the float and double fast_exp2 must be exact at integers. Between integers they are
    // approximate: 0.5 gives 1.41525, against 1.41421 for √2.
    for (float v : fv) EXPECT_EQ(hux::fast_exp2(v), std::exp2(v)) << v;
    for (double v : {0.0, 1.0, -1.0, 10.0, -20.0, 100.0}) EXPECT_EQ(hux::fast_exp2(v), std::exp2(v)) << v;
    EXPECT_NEAR(hux::fast_exp2(0.5f), 1.41525f, 1e-6f);
    EXPECT_NEAR(hux::fast_exp2(0.5), 1.41525, 1e-15);
    // Over -63 to 127 the relative error must stay within 0.3 percent, for both the double and the
    // float version.
    for (double v = -63.0; v < 127.0; v += 0.01) {
        ASSERT_LE(std::abs(hux::fast_exp2(v) / std::exp2(v) - 1.0), 0.003) << v;
        ASSERT_LE(std::abs(double(hux::fast_exp2(float(v))) / std::exp2(double(float(v))) - 1.0), 0.003) << v;
    }
    // Below -64 the fraction is negative: coarser but still near.
    EXPECT_EQ(hux::fast_exp2(-100.0f), std::exp2(-100.0f));
    // -127.5 gives exactly 0.
    EXPECT_EQ(hux::fast_exp2(-127.5f), 0.0f);
    // Far out of range or NaN: meaningless but defined.
    (void)hux::fast_exp2(std::numeric_limits<float>::quiet_NaN());
    (void)hux::fast_exp2(std::numeric_limits<double>::quiet_NaN());
    (void)hux::fast_exp2(3e9);
}

TEST(FastMath, Log2) {
    EXPECT_NEAR(hux::fast_log2(1.0f), 0.0f, 0.001f);
    EXPECT_NEAR(hux::fast_log2(8.0f), 3.0f, 0.001f);
    EXPECT_EQ(hux::fast_log2(0.0f), -127.0f);
    // Must stay within 0.01 of log2 across 1e-30 to 1e30. Zero gives -127 instead of minus
    // infinity.
    for (float x = 1e-30f; x < 1e30f; x *= 1.37f) ASSERT_NEAR(hux::fast_log2(x), std::log2(x), 0.01f) << x;
}

// ---- noise -------------------------------------------------------------------------------

TEST(NoiseSource, FirstOutputs) {
    // The default-constructed source must give this exact sequence. Constructing with the two
    // words shown gives the same first output. Over 10000 outputs, left must stay at or above -1
    // and right below 1.
    hux::NoiseSource n;
    auto a = n.next();
    EXPECT_EQ(a.left, -0.38948557445969323);
    EXPECT_EQ(a.right, 0.8223593816157879);
    a = n.next();
    EXPECT_EQ(a.left, 0.6997775539869164);
    EXPECT_EQ(a.right, 0.8202724492355853);
    hux::NoiseSource m(0xA3C4DEA366F5C3A1ULL, 0x237A9E9BDC00F421ULL);
    EXPECT_EQ(m.next().left, -0.38948557445969323);
    for (int i = 0; i < 10000; ++i) {
        const auto v = m.next();
        ASSERT_GE(v.left, -1.0);
        ASSERT_LT(v.right, 1.0);
    }
}

// ---- floating-point mode guard --------------------------------------------------------------

double process_block(const double* in, std::size_t n) {
    // The guard is a local, so the flush modes last for the loop and are restored on every return,
    // including when n is 0.
    hux::FtzDazGuard guard;
    double acc = 0.0;
    for (std::size_t i = 0; i < n; ++i) acc += in[i] * 0.5;
    return acc;
}

TEST(FtzDazGuard, SetsFlushModesAndRestoresTheWordExactly) {
    // _mm_getcsr reads the SSE control word MXCSR. Bits 0x6000 are its rounding control, and
    // setting both selects round toward zero.
    const std::uint32_t before = _mm_getcsr();
    // Start from an unusual word (round toward zero) so that restoring is not restoring defaults.
    _mm_setcsr((before & ~0x6000u) | 0x6000u);
    const std::uint32_t custom = _mm_getcsr();
    {
        hux::FtzDazGuard g;
        EXPECT_EQ(g.saved, custom);
        // 0x8040 covers the flush-to-zero bit (15) and the denormals-are-zero bit (6). Both must
        // be set inside the guard.
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
        // volatile keeps each multiply at run time. A subnormal input must read as zero, and a
        // product that would be subnormal must come out zero.
        volatile double tiny = 1e-310;  // subnormal input
        volatile double r = tiny * 1.0;
        EXPECT_EQ(r, 0.0);
        volatile double small = 1e-300;
        volatile double s = small * 1e-10;  // subnormal result
        EXPECT_EQ(s, 0.0);
    }
    // Leaving the scope must restore the saved word bit for bit, including the unusual rounding
    // mode.
    EXPECT_EQ(_mm_getcsr(), custom);
    const double data[4] = {1e-310, 2.0, 3.0, 4.0};
    (void)process_block(data, 4);
    (void)process_block(data, 0);  // zero frames
    EXPECT_EQ(_mm_getcsr(), custom);
    // Puts back the word the test started with, so later tests run in the usual mode.
    _mm_setcsr(before);
}

}  // namespace
