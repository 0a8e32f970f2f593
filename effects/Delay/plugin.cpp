#include "Delay/plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace Delay {

namespace {

// sqrt(3.5): the input at which v (1.05 - 0.1 v^2) peaks (at about 1.3096).
constexpr double kSaturationPeak = 1.8708286933869707;

long list_index(const hux::Parameter& p) { return std::lroundf(p.value); }
bool is_on(const hux::Parameter& p) { return p.value >= 0.5f; }

double apply_mask(double v, std::uint64_t mask) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & mask);
}

// Frames of the ring: the longest delay (4 s) plus room for the tape's flutter (about 1 ms,
// kept under 10 ms) and the read-then-write sample, rounded up to a power of two. At the
// common rates this is the power of two above 4 s; only at rates whose 4 s fill a power of
// two exactly (65536 Hz) does the room double the ring, so that 4 s never wraps onto the
// newest frames.
std::uint32_t ring_frames(std::int32_t rate) {
    const std::uint64_t r = static_cast<std::uint64_t>(rate);
    return hux::next_pow2(static_cast<std::uint32_t>(std::min<std::uint64_t>(4 * r + r / 100 + 2, 0x80000000u)));
}

// f/fs of the low cut, f = exp2f of its modulated value, kept below kHighestRatio: at or past
// half the rate the bilinear high-pass pole leaves the unit circle and the loop overflows.
double design_ratio(const hux::ParameterLog& p, double rate) {
    const double r = static_cast<double>(std::exp2f(p.modulated())) / rate;
    return r < kHighestRatio ? r : kHighestRatio;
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

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];

    const long input_mode = list_index(input);
    const bool sine_wave = list_index(mod_wave) != kTriangle;
    const bool stereo_mod = is_on(mod_stereo);
    const bool tape = list_index(character) != kClean;
    const bool swap = list_index(ping_pong) != kPingOff;

    for (std::uint32_t i = 0; i < frames; ++i) {
        const Pair x{static_cast<double>(in_l[i]), static_cast<double>(in_r[i])};

        time.step();

        // Modulation: a value 0..1 per lane from the selected oscillator.
        Pair lfo;
        if (sine_wave) {
            const auto p = sine.step();
            lfo = {p.x + 0.5, p.x + 0.5};
        } else {
            lfo = triangle.step();
        }
        if (stereo_mod) lfo.right = 1.0 - lfo.left;
        else lfo.right = lfo.left;

        // Tape flutter: low-passed noise around 1 ms added to the read delay.
        Pair wow{};
        if (tape) {
            const Pair draw = noise.next();
            const Pair f = flutter.process(draw.left + 1.0, draw.right + 1.0);
            wow = {f.left * sample_rate * 0.0010000000474974513, f.right * sample_rate * 0.0010000000474974513};
            if (!stereo_mod) wow.right = wow.left;
        }

        const Pair y = ring.read(time.stage2.left * (1.0 - mod_depth * lfo.left) + wow.left,
                                 time.stage2.right * (1.0 - mod_depth * lfo.right) + wow.right);

        Pair r;
        if (input_mode == kStereoInv) r = {x.right, x.left};
        else if (input_mode == kMono) r.left = r.right = 0.7071 * (x.left + x.right);
        else r = x;
        r = {apply_mask(r.left, ping_mask.lane[0]), apply_mask(r.right, ping_mask.lane[1])};

        Pair v{r.left + feedback_gain.left * y.left, r.right + feedback_gain.right * y.right};

        if (tape) {
            // Saturation, held at the curve's peak so that a loud loop cannot turn over and
            // run away; then hiss.
            auto saturate = [](double s) {
                s = std::clamp(s, -kSaturationPeak, kSaturationPeak);
                return ((-0.1 * s) * s + 1.05) * s;
            };
            v = {saturate(v.left), saturate(v.right)};
            const Pair hiss = noise.next();
            v = {v.left + hiss.left * 0.0004, v.right + hiss.right * 0.0004};
        }

        if (high_cut_on) v = high_cut.process(v);
        if (low_cut_on) v = low_cut.process(v);
        if (swap) v = {v.right, v.left};
        ring.push(v);

        out_l[i] = static_cast<Sample>(dry_gain * x.left + direct_gain * y.left + cross_gain * y.right);
        out_r[i] = static_cast<Sample>(dry_gain * x.right + direct_gain * y.right + cross_gain * y.left);
    }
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
