#include "Delay/plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <immintrin.h>

namespace Delay {

namespace {

// sqrt(3.5): the input at which v (1.05 - 0.1 v^2) peaks (at about 1.3096).
constexpr double kSaturationPeak = 1.8708286933869707;

long list_index(const hux::Parameter& p) { return std::lroundf(p.value); }
bool is_on(const hux::Parameter& p) { return p.value >= 0.5f; }

// Frames of the ring: the longest delay (4 s) plus room for the tape's flutter (about 1 ms,
// kept under 10 ms) and the read-then-write sample, rounded up to a power of two. At the
// common rates this is the power of two above 4 s; only at rates whose 4 s fill a power of
// two exactly (65536 Hz) does the room double the ring, so that 4 s never wraps onto the
// newest frames.
std::uint32_t ring_frames(std::int32_t rate) {
    const std::uint64_t r = static_cast<std::uint64_t>(rate);
    return hux::next_pow2(static_cast<std::uint32_t>(std::min<std::uint64_t>(4 * r + r / 100 + 2, 0x80000000u)));
}

// f/fs of the low cut, f = exp2f of its modulated value, kept below half the rate: at or past
// it the bilinear high-pass pole leaves the unit circle and the loop overflows.
double design_ratio(const hux::ParameterLog& p, double rate) {
    return hux::below_half_rate(static_cast<double>(std::exp2f(p.modulated())) / rate);
}

// Bilinear one-pole high-pass at r = fc/fs.
void design_low_cut(hux::OnePole<double>& f, double r) {
    const double t = std::tan(r * 3.1415927410125732);
    f.b0 = 1.0 / (t + 1.0);
    f.b1 = -f.b0;
    f.a1 = (t - 1.0) / (t + 1.0);
}

// Two-pole low-pass at 43 Hz, damping 1.8478, poles matched and the numerator fitted to
// the analog magnitude at DC, fs/6 and fs/3. The flutter noise is a time in ms around 1.
void design_flutter(hux::Biquad& f, std::int32_t rate) {
    const double w = static_cast<double>(43.0f / static_cast<float>(rate)) * 6.2831854820251465;
    const double a2 = std::exp(-1.8478 * w);
    const double a1 = -2.0 * std::sqrt(a2) * std::cos(0.3826340157382769 * w);
    const double g = 1.0 + a1 + a2;
    const double q = 1.0471975803375244 / w;
    const double e1 = 1.0 - q * q;
    const double kq = 1.8478 * q;
    const double B = std::sqrt((1.0 + a1 - a2 + a1 * a1 + a1 * a2 + a2 * a2) / (e1 * e1 + kq * kq));
    const double e2 = 1.0 - 4.0 * q * q;
    const double A = std::sqrt((1.0 - a1 - a2 + a1 * a1 - a1 * a2 + a2 * a2) / (e2 * e2 + 4.0 * kq * kq));
    const double L = (g - std::sqrt(2.0 * A * A + g * g - 2.0 * B * B)) * 0.5;
    const double F =
        (3.0 * (g - L) - std::sqrt(-3.0 * L * L - 6.0 * g * L - 3.0 * g * g + 12.0 * B * B)) * 0.16666666666666666;
    const double b0 = g - L - F;
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(b0) || !std::isfinite(L) || !std::isfinite(F)) {
        // Only at rates below about 90 Hz, where 43 Hz is past the band edge: pass through.
        f.a1 = f.a2 = f.b1 = f.b2 = 0.0;
        f.b0 = 1.0;
        return;
    }
    f.a1 = a1;
    f.a2 = a2;
    f.b0 = b0;
    f.b1 = L;
    f.b2 = F;
}

// |H(e^jw)|^2 of a one-pole section as (n0 + n1 c) / (d0 + d1 c), c = cos(w).
struct SquaredMagnitude {
    double n0 = 1.0, n1 = 0.0, d0 = 1.0, d1 = 0.0;
};

SquaredMagnitude squared_magnitude(const hux::OnePole<double>* f) {
    if (f == nullptr) return {};
    return {f->b0 * f->b0 + f->b1 * f->b1, 2.0 * f->b0 * f->b1, 1.0 + f->a1 * f->a1, 2.0 * f->a1};
}

}  // namespace

double peak_gain(const hux::OnePole<double>* a, const hux::OnePole<double>* b) {
    const SquaredMagnitude p = squared_magnitude(a), q = squared_magnitude(b);
    auto value = [&](double c) {
        return (p.n0 + p.n1 * c) * (q.n0 + q.n1 * c) / ((p.d0 + p.d1 * c) * (q.d0 + q.d1 * c));
    };
    // Numerator N = N0 + N1 c + N2 c^2, denominator D likewise; the extremes inside
    // -1 < c < 1 are the roots of N' D - N D' = (N1 D0 - N0 D1) + 2 (N2 D0 - N0 D2) c +
    // (N2 D1 - N1 D2) c^2.
    const double N0 = p.n0 * q.n0, N1 = p.n0 * q.n1 + p.n1 * q.n0, N2 = p.n1 * q.n1;
    const double D0 = p.d0 * q.d0, D1 = p.d0 * q.d1 + p.d1 * q.d0, D2 = p.d1 * q.d1;
    double best = std::max(value(-1.0), value(1.0));
    const double k0 = N1 * D0 - N0 * D1, k1 = 2.0 * (N2 * D0 - N0 * D2), k2 = N2 * D1 - N1 * D2;
    auto consider = [&](double c) {
        if (c > -1.0 && c < 1.0) best = std::max(best, value(c));
    };
    if (std::abs(k2) > 1e-300) {
        const double disc = k1 * k1 - 4.0 * k2 * k0;
        if (disc >= 0.0) {
            const double s = std::sqrt(disc);
            consider((-k1 + s) / (2.0 * k2));
            consider((-k1 - s) / (2.0 * k2));
        }
    } else if (std::abs(k1) > 1e-300) {
        consider(-k0 / k1);
    }
    return std::sqrt(best);
}

Plugin::Plugin(hux::IHost& host)
    : hux::EffectBase(host),
      delay_base(kDelayBase, "Delay Base", kDelayBaseNames, kBase100ms),
      delay_factor_l(kDelayFactorL, "Delay Factor L", "x", 0.01f, 8.0f, 1.0f, 3),
      delay_factor_r(kDelayFactorR, "Delay Factor R", "x", 0.01f, 8.0f, 1.0f, 3),
      delay_link(kDelayLink, "Delay Link", 0.0f),
      feedback_param(kFeedback, "Feedback", "%", 0.0f),
      low_cut_param(kLowCut, "Low Cut", "Hz", 20.0f, 2000.0f, 20.0f, 1),
      high_cut_param(kHighCut, "High Cut", "Hz", 200.0f, 20000.0f, 20000.0f, 1),
      mod_depth_param(kModDepth, "Mod Depth", "%", 0.0f, 100.0f, 0.0f, 1),
      mod_wave(kModWave, "Mod Wave", kModWaveNames, kTriangle),
      mod_rate(kModRate, "Mod Rate", "Hz", 0.1f, 10.0f, 1.0f, 2),
      mod_stereo(kModStereo, "Mod Stereo", 0.0f),
      input(kInput, "Input", kInputNames, kStereo),
      ping_pong(kPingPong, "Ping Pong", kPingPongNames, kPingOff),
      character(kCharacter, "Character", kCharacterNames, kClean),
      width(kWidth, "Width", "%", 0.0f, 200.0f, 100.0f, 1),
      mix(kMix, "Mix", 50.0f),
      output(kOutput, "Output", "dB", -12.0f, 12.0f, 0.0f, 1) {
    param_list = {&delay_base, &delay_factor_l, &delay_factor_r, &delay_link, &feedback_param, &low_cut_param,
                  &high_cut_param, &mod_depth_param, &mod_wave, &mod_rate, &mod_stereo, &input,
                  &ping_pong, &character, &width, &mix, &output};
    // Valid from here on: the ring is sized for 44100 Hz and every derived value follows the
    // defaults, so a block before the first activation or the first hooks is well defined.
    set_sample_rate(44100);
    for (const hux::Parameter* p : param_list) on_parameter_change(p->id);
}

void Plugin::set_sample_rate(std::int32_t rate) {
    if (rate <= 0) return;  // not a rate: keep the current one
    sample_rate = static_cast<double>(rate);
    ring.resize(ring_frames(rate));
    time.coefficient = 1.0 / (0.02 * sample_rate + 0.52);
    design_flutter(flutter, rate);
    update_low_cut();
    update_high_cut();
    update_mod_rate();
}

void Plugin::reset() {
    ring.clear();
    high_cut.reset();
    low_cut.reset();
    time.settle();
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kFeedback:
            feedback = static_cast<double>(feedback_param.to_plain(feedback_param.value)) * 0.01;
            if (feedback > 0.0) log2_feedback = std::log2(feedback);
            break;
        case kLowCut:
            update_low_cut();
            break;
        case kHighCut:
            update_high_cut();
            break;
        case kModDepth: {
            const float pos = mod_depth_param.position();
            mod_depth = pos > 0.001f ? std::pow(1000.0, static_cast<double>(pos - 1.0f)) : 0.0;
            break;
        }
        case kModRate:
            update_mod_rate();
            break;
        case kPingPong: {
            const long mode = list_index(ping_pong);
            const std::uint64_t pass = ~std::uint64_t{0};
            ping_mask.lane = {mode == kLeftIn ? 0 : pass, mode == kRightIn ? 0 : pass};
            break;
        }
        case kWidth:
        case kMix:
        case kOutput:
            update_output_gains();
            break;
        default:
            break;  // read at every block, or not ours
    }
}

void Plugin::update_low_cut() {
    low_cut_on = ParameterLocut::is_on(low_cut_param.position());
    if (low_cut_on) design_low_cut(low_cut, design_ratio(low_cut_param, sample_rate));
    update_cut_peak();
}

void Plugin::update_high_cut() {
    high_cut_on = ParameterHicut::is_on(high_cut_param.position());
    // The matched pole exp(-2 pi f/fs) lies inside the unit circle at every ratio, so the
    // low-pass keeps its design above half the rate too.
    if (high_cut_on)
        hux::OnePoleLowpass(high_cut, static_cast<double>(std::exp2f(high_cut_param.modulated())) / sample_rate);
    update_cut_peak();
}

void Plugin::update_cut_peak() {
    cut_peak = peak_gain(low_cut_on ? &low_cut : nullptr, high_cut_on ? &high_cut : nullptr);
}

void Plugin::update_mod_rate() {
    const double inc = static_cast<double>(std::exp2f(mod_rate.modulated())) / sample_rate;
    triangle.set_increment(inc);
    sine.set_frequency(inc);
}

void Plugin::update_output_gains() {
    const double u = static_cast<double>(width.modulated()) * 0.01;
    const double m = static_cast<double>(mix.position());
    const double o = static_cast<double>(std::exp2f(output.modulated() * 0.16609640419483185f));
    dry_gain = (1.0 - m * m) * o;
    const double wet = (1.0 - (m - 1.0) * (m - 1.0)) * o;
    const hux::WidthGains w = hux::width_matrix(u);
    direct_gain = wet * w.direct;
    cross_gain = wet * w.cross;
}

Pair Plugin::feedback_gains(double left_samples, double right_samples) const {
    double comp = 1.0;
    if (ParameterLocut::is_on(low_cut_param.position()) && ParameterHicut::is_on(high_cut_param.position())) {
        const float lo = std::exp2f(low_cut_param.modulated());
        const float hi = std::exp2f(high_cut_param.modulated());
        comp = static_cast<double>((lo + hi) / hi);
    }
    const long mode = list_index(ping_pong);
    const bool pairs = mode == kLeftIn || mode == kRightIn;
    double gl, gr;
    if (is_on(delay_link) || !(feedback > 0.0)) {
        gl = gr = comp * feedback;
        if (pairs) gl = gr = gl * gr;
    } else {
        // Equal decay per second in both lanes: each loses feedback^(1/sqrt(nL nR)) per sample.
        // A delay of zero samples counts as one, so the ratio stays finite.
        const double a = std::sqrt(std::max(left_samples, 1.0) / std::max(right_samples, 1.0));
        gl = std::exp2(a * log2_feedback) * comp;
        gr = std::exp2(log2_feedback / a) * comp;
        if (pairs) gl = gr = gl * gr;
    }

    // The compensation evens out the cut filters' loss at their centre, but the digital
    // sections can then pass slightly more than unity elsewhere (about +0.3 % near the top
    // of both ranges at 44.1 kHz), which makes a clean loop near full feedback grow without
    // bound. Hold each pass (each pair of passes with one-sided input, which goes through
    // the filters twice) at unity there and leave every gain below that point as it is; the
    // tape character limits itself.
    if (list_index(character) == kClean && comp > 1.0) {
        const double most = pairs ? 1.0 / (cut_peak * cut_peak) : 1.0 / cut_peak;
        gl = std::min(gl, most);
        gr = std::min(gr, most);
    }

    if (mode == kLeftIn) return {1.0, gr};
    if (mode == kRightIn) return {gl, 1.0};
    return {gl, gr};
}

void Plugin::begin_block() {
    // Time base: an eighth note at the host tempo, or 100 ms. A tempo that is not a positive
    // finite number counts as none.
    double base = 0.1;
    if (list_index(delay_base) == kBaseEighthNote) {
        const hux::TransportInfo t = binding->transport();
        const double tempo = static_cast<double>(t.tempo);
        if (t.has_tempo && tempo > 0.0 && tempo <= std::numeric_limits<double>::max()) base = 30.0 / tempo;
    }
    auto samples = [&](const hux::ParameterLog& factor) {
        double t = static_cast<double>(std::exp2f(factor.modulated())) * base;
        t = std::min(4.0, t);
        return std::round(t * sample_rate);
    };
    const double nl = samples(delay_factor_l);
    const double nr = is_on(delay_link) ? nl : samples(delay_factor_r);
    time.target = {nl, nr};
    if (std::abs(time.target.left - time.stage2.left) <= 0.5 && std::abs(time.target.right - time.stage2.right) <= 0.5)
        time.settle();
    feedback_gain = feedback_gains(nl, nr);
    if (list_index(mod_wave) == kSine) sine.renormalise();
}

namespace {

// One stereo pair in a vector register: lane 0 left, lane 1 right. Every operation below works
// lane by lane with the same IEEE operation as the per-channel form, so the results are those
// of per-channel arithmetic in the same order.
using Lanes = __m128d;

using hux::to_pair;

Lanes lanes(double left, double right) { return _mm_set_pd(right, left); }
Lanes lanes(const Pair& p) { return hux::to_lanes(p); }
Lanes both(double v) { return _mm_set1_pd(v); }
Lanes swapped(Lanes v) { return _mm_shuffle_pd(v, v, 1); }
Lanes left_in_both(Lanes v) { return _mm_unpacklo_pd(v, v); }
Lanes add(Lanes a, Lanes b) { return _mm_add_pd(a, b); }
Lanes sub(Lanes a, Lanes b) { return _mm_sub_pd(a, b); }
Lanes mul(Lanes a, Lanes b) { return _mm_mul_pd(a, b); }

// NoiseSource::next for both lanes: each state times 48267, its low 52 bits as the mantissa
// of a number in [2, 4), minus 3.
Lanes next_noise(std::uint64_t& left, std::uint64_t& right) {
    left *= 48267u;
    right *= 48267u;
    __m128i bits = _mm_set_epi64x(static_cast<long long>(right), static_cast<long long>(left));
    bits = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL)),
                        _mm_set1_epi64x(0x4000000000000000LL));
    return sub(_mm_castsi128_pd(bits), both(3.0));
}

// The ring position of a read delay: whole frames k (truncated toward zero, as
// StereoDelayLine::read_lane does) and the fraction d - k, per lane.
struct ReadPosition {
    std::uint32_t left, right;
    Lanes fraction;
};

ReadPosition read_position(Lanes d) {
    const __m128i k = _mm_cvttpd_epi32(d);
    return {static_cast<std::uint32_t>(_mm_cvtsi128_si32(k)), static_cast<std::uint32_t>(_mm_extract_epi32(k, 1)),
            sub(d, _mm_cvtepi32_pd(k))};
}

// StereoDelayLine::read for both lanes: a + (b - a) f, a the frame k behind the newest
// frame w, b the one before it.
Lanes read_ring(const double* frames, std::uint32_t w, std::uint32_t mask, const ReadPosition& at) {
    const std::uint32_t l0 = (w - at.left) & mask, r0 = (w - at.right) & mask;
    const std::uint32_t l1 = (l0 - 1u) & mask, r1 = (r0 - 1u) & mask;
    const Lanes a = _mm_loadh_pd(_mm_load_sd(frames + 2 * std::size_t{l0}), frames + 2 * std::size_t{r0} + 1);
    const Lanes b = _mm_loadh_pd(_mm_load_sd(frames + 2 * std::size_t{l1}), frames + 2 * std::size_t{r1} + 1);
    return add(a, mul(sub(b, a), at.fraction));
}

// A one-pole section on both lanes: y = b0 x + s; s = b1 x - a1 y.
struct OnePoleLanes {
    Lanes a1, b0, b1, state;
    explicit OnePoleLanes(const hux::OnePole<double>& f)
        : a1(both(f.a1)), b0(both(f.b0)), b1(both(f.b1)), state(lanes(f.state[0], f.state[1])) {}
    Lanes process(Lanes x) {
        const Lanes y = add(mul(b0, x), state);
        state = sub(mul(b1, x), mul(a1, y));
        return y;
    }
    void store(hux::OnePole<double>& f) const {
        _mm_storel_pd(&f.state[0], state);
        _mm_storeh_pd(&f.state[1], state);
    }
};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

bool Plugin::time_settled() const {
    // Both stages exactly at a finite target that is not -0: target - stage is +0, times the
    // coefficient +0, and stage + 0 is the stage again.
    auto still = [](double target, double s1, double s2) {
        return same_bits(target, s1) && same_bits(target, s2) && std::isfinite(target) && !std::signbit(target);
    };
    return std::isfinite(time.coefficient) && still(time.target.left, time.stage1.left, time.stage2.left) &&
           still(time.target.right, time.stage1.right, time.stage2.right);
}

template <typename Sample, bool kSteady, bool kTape, bool kHighCut, bool kLowCut>
void Plugin::render_loop(const Sample* in_l, const Sample* in_r, Sample* out_l, Sample* out_r, std::uint32_t frames) {
    const long input_mode = list_index(input);
    const bool sine_wave = list_index(mod_wave) != kTriangle;
    const bool stereo_mod = is_on(mod_stereo);
    const bool swap = list_index(ping_pong) != kPingOff;
    const bool gliding = !time_settled();

    double* const frames_data = ring.frames.data();
    const std::uint32_t mask = ring.mask;
    std::uint32_t w = ring.write_index;

    const Lanes one = both(1.0);
    const Lanes target = lanes(time.target), coefficient = both(time.coefficient);
    Lanes stage1 = lanes(time.stage1), stage2 = lanes(time.stage2);
    Lanes phase = lanes(triangle.phase[0], triangle.phase[1]);
    const Lanes phase_step = lanes(2.0 * triangle.increment[0], 2.0 * triangle.increment[1]);
    Lanes sine_xy = lanes(sine.x, sine.y);
    const Lanes sine_row_x = lanes(sine.c, -sine.s), sine_row_y = lanes(sine.s, sine.c);
    const Lanes depth = both(mod_depth);
    std::uint64_t noise_l = noise.state[0], noise_r = noise.state[1];
    Lanes flutter_s1 = lanes(flutter.s1[0], flutter.s1[1]), flutter_s2 = lanes(flutter.s2[0], flutter.s2[1]);
    const Lanes fa1 = both(flutter.a1), fa2 = both(flutter.a2), fb0 = both(flutter.b0), fb1 = both(flutter.b1),
                fb2 = both(flutter.b2);
    const Lanes wow_scale = both(sample_rate), wow_ms = both(0.0010000000474974513);
    const Lanes input_mask = _mm_castsi128_pd(_mm_set_epi64x(static_cast<long long>(ping_mask.lane[1]),
                                                             static_cast<long long>(ping_mask.lane[0])));
    const Lanes gain = lanes(feedback_gain);
    OnePoleLanes hc(high_cut), lc(low_cut);
    const Lanes dry = both(dry_gain), direct = both(direct_gain), cross = both(cross_gain);

    // With the time settled and no modulation or tape the read delay is stage2 x (1 - 0 x lfo)
    // + 0 for every sample: 0 x lfo is 0 for the finite lfo values, so it is stage2 + 0.
    const ReadPosition steady = read_position(add(stage2, _mm_setzero_pd()));

    for (std::uint32_t i = 0; i < frames; ++i) {
        const Lanes x = hux::load_frame(in_l, in_r, i);

        if (!kSteady && gliding) {
            stage1 = add(stage1, mul(sub(target, stage1), coefficient));
            stage2 = add(stage2, mul(sub(stage1, stage2), coefficient));
        }

        // Modulation: a value 0..1 per lane from the selected oscillator, from its state
        // before this sample's step.
        Lanes lfo;
        if (sine_wave) {
            const Lanes sx = left_in_both(sine_xy);
            lfo = add(sx, both(0.5));
            sine_xy = add(mul(sx, sine_row_x), mul(_mm_unpackhi_pd(sine_xy, sine_xy), sine_row_y));
        } else {
            lfo = hux::triangle_step(phase, phase_step);
        }

        ReadPosition at = steady;
        if constexpr (!kSteady) {
            if (stereo_mod) lfo = _mm_move_sd(sub(one, left_in_both(lfo)), lfo);
            else lfo = left_in_both(lfo);

            // Tape flutter: low-passed noise around 1 ms added to the read delay.
            Lanes wow = _mm_setzero_pd();
            if constexpr (kTape) {
                const Lanes f_in = add(next_noise(noise_l, noise_r), one);
                const Lanes f = add(mul(fb0, f_in), flutter_s1);
                flutter_s1 = add(sub(mul(fb1, f_in), mul(fa1, f)), flutter_s2);
                flutter_s2 = sub(mul(fb2, f_in), mul(fa2, f));
                wow = mul(mul(f, wow_scale), wow_ms);
                if (!stereo_mod) wow = left_in_both(wow);
            }
            at = read_position(add(mul(stage2, sub(one, mul(depth, lfo))), wow));
        }
        const Lanes y = read_ring(frames_data, w, mask, at);

        Lanes r = x;
        if (input_mode == kStereoInv) r = swapped(x);
        else if (input_mode == kMono) r = mul(both(0.7071), left_in_both(_mm_add_sd(x, swapped(x))));
        r = _mm_and_pd(r, input_mask);

        Lanes v = add(r, mul(gain, y));

        if constexpr (kTape) {
            // Saturation, held at the curve's peak so that a loud loop cannot turn over and
            // run away; then hiss. max(lo, s) and min(hi, s) keep s where std::clamp does.
            v = _mm_min_pd(both(kSaturationPeak), _mm_max_pd(both(-kSaturationPeak), v));
            v = mul(add(mul(mul(both(-0.1), v), v), both(1.05)), v);
            v = add(v, mul(next_noise(noise_l, noise_r), both(0.0004)));
        }

        if constexpr (kHighCut) v = hc.process(v);
        if constexpr (kLowCut) v = lc.process(v);
        if (swap) v = swapped(v);
        w = (w + 1u) & mask;
        _mm_storeu_pd(frames_data + 2 * std::size_t{w}, v);

        hux::store_frame(add(add(mul(dry, x), mul(direct, y)), mul(cross, swapped(y))), out_l, out_r, i);
    }

    ring.write_index = w;
    time.stage1 = to_pair(stage1);
    time.stage2 = to_pair(stage2);
    _mm_storel_pd(&triangle.phase[0], phase);
    _mm_storeh_pd(&triangle.phase[1], phase);
    _mm_storel_pd(&sine.x, sine_xy);
    _mm_storeh_pd(&sine.y, sine_xy);
    noise.state = {noise_l, noise_r};
    _mm_storel_pd(&flutter.s1[0], flutter_s1);
    _mm_storeh_pd(&flutter.s1[1], flutter_s1);
    _mm_storel_pd(&flutter.s2[0], flutter_s2);
    _mm_storeh_pd(&flutter.s2[1], flutter_s2);
    hc.store(high_cut);
    lc.store(low_cut);
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];
    const bool tape = list_index(character) != kClean;
    const bool steady = !tape && mod_depth == 0.0 && time_settled();

    auto pick = [&]<bool kSteady, bool kTape>() {
        if (high_cut_on && low_cut_on) render_loop<Sample, kSteady, kTape, true, true>(in_l, in_r, out_l, out_r, frames);
        else if (high_cut_on) render_loop<Sample, kSteady, kTape, true, false>(in_l, in_r, out_l, out_r, frames);
        else if (low_cut_on) render_loop<Sample, kSteady, kTape, false, true>(in_l, in_r, out_l, out_r, frames);
        else render_loop<Sample, kSteady, kTape, false, false>(in_l, in_r, out_l, out_r, frames);
    };
    if (steady) pick.template operator()<true, false>();
    else if (tape) pick.template operator()<false, true>();
    else pick.template operator()<false, false>();
}

namespace {
template <typename Sample>
bool is_stereo(const hux::AudioBus<Sample>& bus) {
    return bus.channels != nullptr && bus.channel_count >= 2 && bus.channels[0] != nullptr &&
           bus.channels[1] != nullptr;
}
}  // namespace

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    begin_block();
    if (is_stereo(in) && is_stereo(out)) render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    begin_block();
    if (is_stereo(in) && is_stereo(out)) render(in, out, frames);
}

}  // namespace Delay
