#include "ModFilter/plugin.h"

#include <algorithm>
#include <cmath>

#include "hux/dsp.h"

namespace ModFilter {

namespace {

constexpr double kPi = 3.1415927410125732;     // pi rounded to single precision
constexpr float kDbToLog2 = 0.16609640419483185f;  // log2(10) / 20
constexpr float kSemitoneToOctave = 0.0833333358168602f;
constexpr std::int32_t kDefaultRate = 44100;

inline std::uint32_t list_index(const hux::Parameter& p) { return static_cast<std::uint32_t>(lroundf(p.value)); }

}  // namespace

Plugin::Plugin(hux::IHost& host)
    : hux::EffectBase(host),
      filter_type1(kFilterType1, "Filter Type 1", kFilterTypeNames, 0.0f),
      filter_type2(kFilterType2, "Filter Type 2", kFilterTypeNames, 0.0f),
      filter_routing(kFilterRouting, "Filter Routing", kRoutingNames, 0.0f),
      filter_balance(kFilterBalance, "Filter Balance", 100.0f),
      filter_cutoff(kFilterCutoff, "Filter Cutoff", "Hz", 10.0f, 22000.0f, 22000.0f, 1),
      filter_offset(kFilterOffset, "Filter Offset", "st", -36.0f, 36.0f, 0.0f, 1),
      filter_q(kFilterQ, "Filter Q", "%", 0.0f, 100.0f, 0.0f, 1),
      filter_mod(kFilterMod, "Filter Mod", "oct", 0.0f, 8.0f, 0.0f, 2),
      amp_mod(kAmpMod, "Amp Mod", "%", 0.0f, 100.0f, 0.0f, 1),
      lfo_rate(kLfoRate, "LFO Rate", "Hz", 0.02f, 20.0f, 1.0f, 2),
      lfo_phase(kLfoPhase, "LFO Phase", kDegreeUnit, 0.0f, 360.0f, 0.0f, 1),
      lfo_sync(kLfoSync, "LFO Sync", kLfoSyncNames, 0.0f),
      lfo_wave(kLfoWave, "LFO Wave", kLfoWaveNames, 0.0f),
      lfo_stereo(kLfoStereo, "LFO Stereo", 0.0f),
      pan_law(kPanLaw, "Pan Law", "dB", -9.0f, -3.0f, -6.0f, 1),
      mix(kMix, "Mix", 100.0f),
      output(kOutput, "Output", "dB", -12.0f, 12.0f, 0.0f, 1) {
    param_list = {&filter_type1, &filter_type2, &filter_routing, &filter_balance, &filter_cutoff, &filter_offset,
                  &filter_q,     &filter_mod,   &amp_mod,        &lfo_rate,       &lfo_phase,     &lfo_sync,
                  &lfo_wave,     &lfo_stereo,   &pan_law,        &mix,            &output};
    // Valid from construction: the state of the default rate and the default values, comb
    // rings included, so a block that comes before the host's first set_sample_rate or
    // before the first parameter hooks is defined (the input passes through).
    set_sample_rate(kDefaultRate);
    for (std::uint32_t id = 0; id < kParamCount; ++id) on_parameter_change(id);
}

void Plugin::update_weights() {
    const double bal = filter_balance.position();
    const double wet = mix.position();
    const double out = static_cast<double>(exp2f(output.modulated() * kDbToLog2));
    const double h = wet * out;
    filter1.weight = (1.0 - bal) * h;
    filter2.weight = bal * h;
    dry_gain = {out - h, out - h};
}

void Plugin::update_cutoff_targets() {
    const float c = filter_cutoff.modulated();
    const double t = static_cast<double>(hux::fast_log2(exp2f(c))) + rate_offset;
    const double o = static_cast<double>(filter_offset.modulated() * kSemitoneToOctave);
    filter1.cutoff_target = {t - o, t - o};
    filter2.cutoff_target = {t + o, t + o};
}

void Plugin::update_lfo_rate() {
    lfo.set_rate(static_cast<std::int32_t>(lroundf(lfo_sync.value)), static_cast<double>(exp2f(lfo_rate.modulated())),
                 sample_rate);
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
        case kFilterType1:
            filter1.set_type(list_index(filter_type1), filter_q.position());
            break;
        case kFilterType2:
            filter2.set_type(list_index(filter_type2), filter_q.position());
            break;
        case kFilterRouting:
            routing = list_index(filter_routing);
            break;
        case kFilterBalance:
        case kMix:
        case kOutput:
            update_weights();
            break;
        case kFilterCutoff:
        case kFilterOffset:
            update_cutoff_targets();
            break;
        case kFilterQ: {
            const double q = filter_q.position();
            filter1.set_coefficients(q);
            filter2.set_coefficients(q);
            break;
        }
        case kFilterMod: {
            const double depth = filter_mod.modulated();
            cutoff_depth = {depth, depth};
            break;
        }
        case kAmpMod: {
            const double depth = static_cast<double>(amp_mod.position()) * 0.9999;
            amp_depth = {depth, depth};
            break;
        }
        case kLfoRate:
        case kLfoSync:
            update_lfo_rate();
            break;
        case kLfoPhase:
            lfo.phase_offset = lfo_phase.position();
            break;
        case kLfoWave:
            lfo.wave = list_index(lfo_wave);
            break;
        case kLfoStereo:
            lfo.stereo = lfo_stereo.value >= 0.5f;
            break;
        case kPanLaw: {
            const double d = static_cast<double>(exp2f(pan_law.modulated() * kDbToLog2));
            const double inv = 1.0 / d;
            const double a = (2.0 - 4.0 * d) * 0.5 * inv;
            const double b = (4.0 * d - 3.0) * 0.5 * inv;
            const double c = inv * 0.5;
            pan_a = {a, a};
            pan_b = {b, b};
            pan_c = {c, c};
            update_weights();
            break;
        }
        default:
            break;  // not ours
    }
}

void Plugin::set_sample_rate(std::int32_t rate) {
    sample_rate = rate;
    oversample = rate < 88000;
    const std::int32_t fs_int = oversample ? 2 * rate : rate;
    internal_rate = fs_int;
    // Keeps the comb delay pi/g at most 0.1 fs_int - 2 samples (about 10 Hz and up).
    cutoff_floor = kPi / (internal_rate * 0.1 - 2.0);
    rate_offset = static_cast<double>(hux::fast_log2(static_cast<float>(kPi / internal_rate)));
    update_cutoff_targets();
    update_lfo_rate();
    lfo.set_slew(sample_rate);
    // The longest comb delay the floor allows, 0.1 fs_int - 1 frames, fits the ring.
    const std::uint32_t frames = hux::next_pow2(static_cast<std::uint32_t>(std::max(fs_int / 10, 1)));
    filter1.resize(frames);
    filter2.resize(frames);
}

void Plugin::reset() {
    filter1.reset();
    filter2.reset();
    resync = true;
}

void Plugin::sync_lfo(const hux::TransportInfo& t) {
    if (lfo.synced) {
        // A tempo that is not a positive number is no tempo.
        if (t.has_tempo && t.tempo > 0.0f && std::isfinite(t.tempo))
            lfo.set_tempo(static_cast<double>(t.tempo), sample_rate);
        if (t.playing && t.has_beats) lfo.set_phase(wrap_phase(t.beats * lfo.beat_rate + lfo.phase_offset));
    } else if (resync) {
        lfo.set_phase(wrap_phase(static_cast<double>(t.position) * lfo.free_rate + lfo.phase_offset));
    }
    resync = false;
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    sync_lfo(binding->transport());
    lfo.renormalise();

    if (frames == 0) {
        filter1.cutoff_step = {0.0, 0.0};
        filter2.cutoff_step = {0.0, 0.0};
        return;
    }
    const double per_frame = 1.0 / static_cast<double>(frames);
    for (MultiFilter* f : {&filter1, &filter2})
        for (int c = 0; c < 2; ++c) f->cutoff_step[c] = (f->cutoff_target[c] - f->cutoff_now[c]) * per_frame;

    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];

    // Chosen for the block: each slot's frame run (one or two passes by the oversampling),
    // the second slot's input by the routing, and the sign of its weight ("Diff" adds
    // -w2·y2, which is w1·y1 - w2·y2 bit for bit).
    const int passes = oversample ? 2 : 1;
    const MultiFilter::FrameRun run1 = filter1.frame_run(passes);
    const MultiFilter::FrameRun run2 = filter2.frame_run(passes);
    const bool serial = routing != kParallel && routing != kDiff;
    const double w1 = filter1.weight;
    const double w2 = routing == kDiff ? -filter2.weight : filter2.weight;

    const Lanes step1 = to_lanes(filter1.cutoff_step);
    const Lanes step2 = to_lanes(filter2.cutoff_step);
    Lanes now1 = to_lanes(filter1.cutoff_now);
    Lanes now2 = to_lanes(filter2.cutoff_now);
    const Lanes depth = to_lanes(cutoff_depth);
    const Lanes lowest = _mm_set1_pd(cutoff_floor);
    const Lanes amp = to_lanes(amp_depth);
    const Lanes pa = to_lanes(pan_a);
    const Lanes pb = to_lanes(pan_b);
    const Lanes pc = to_lanes(pan_c);
    const Lanes dry = to_lanes(dry_gain);

    // Tremolo (LFO Stereo off: r = 0.5 in both lanes) or auto-pan (on: S constant) of the
    // amplitudes a = 1 - depth·m.
    auto pan_gain = [&](Lanes a) {
        const double s = a[0] + a[1];
        const double inv_s = 1.0 / s;
        const Lanes r = a * inv_s;
        return ((pa * r + pb) * r + pc) * s;
    };
    // With no amplitude modulation a = 1 - 0·m = 1 for every (finite) LFO value, so the gain
    // is the same for every frame of the block.
    const bool steady = amp_depth[0] == 0.0 && amp_depth[1] == 0.0;
    const Lanes steady_gain = pan_gain(_mm_set1_pd(1.0));

    // The block in stretches: LFO values, inputs and cutoff terms first; then the slots; then
    // the weights, the dry path and the amplitude and pan gain.
    constexpr std::uint32_t kChunk = 64;
    Pair lfo_values[kChunk];
    Lanes x[kChunk][2];  // the input, once per pass
    Lanes g1[kChunk], g2[kChunk];
    Lanes y1[kChunk][2], y2[kChunk][2];
    // A slot that passes its input through (no frame run) has the input as its output.
    Lanes(*const out1)[2] = run1 ? y1 : x;
    Lanes(*const in2)[2] = serial ? out1 : x;
    Lanes(*const out2)[2] = run2 ? y2 : in2;
    for (std::uint32_t start = 0; start < frames; start += kChunk) {
        const std::uint32_t count = std::min(kChunk, frames - start);
        lfo.fill(lfo_values, count);
        for (std::uint32_t i = 0; i < count; ++i)
            x[i][0] = x[i][1] = _mm_set_pd(static_cast<double>(in_r[start + i]), static_cast<double>(in_l[start + i]));

        // Cutoff terms g = pi fc / fs_int of both slots, glided and swept by the LFO (the
        // glide also runs for a slot that passes through; its g is not needed).
        auto cutoffs = [&](Lanes& now, Lanes step, Lanes* g, bool needed) {
            if (needed) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    now = now + step;
                    g[i] = _mm_max_pd(lowest, hux::fast_exp2(now - depth * to_lanes(lfo_values[i])));
                }
            } else {
                for (std::uint32_t i = 0; i < count; ++i) now = now + step;
            }
        };
        cutoffs(now1, step1, g1, run1 != nullptr);
        cutoffs(now2, step2, g2, run2 != nullptr);

        if (run1 && run2) {
            // Slot 1 runs one frame ahead of slot 2: the two slots' chains of states are
            // independent there and proceed side by side.
            run1(filter1, g1[0], x[0], y1[0]);
            for (std::uint32_t i = 0; i < count; ++i) {
                if (i + 1 < count) run1(filter1, g1[i + 1], x[i + 1], y1[i + 1]);
                run2(filter2, g2[i], in2[i], y2[i]);
            }
        } else if (run1) {
            for (std::uint32_t i = 0; i < count; ++i) run1(filter1, g1[i], x[i], y1[i]);
        } else if (run2) {
            for (std::uint32_t i = 0; i < count; ++i) run2(filter2, g2[i], in2[i], y2[i]);
        }

        for (std::uint32_t i = 0; i < count; ++i) {
            Lanes acc = w1 * out1[i][0] + w2 * out2[i][0];
            if (oversample) acc = (acc + (w1 * out1[i][1] + w2 * out2[i][1])) * 0.5;

            const Lanes gain = steady ? steady_gain : pan_gain(1.0 - amp * to_lanes(lfo_values[i]));

            const Lanes y = (x[i][0] * dry + acc) * gain;
            out_l[start + i] = static_cast<Sample>(y[0]);
            out_r[start + i] = static_cast<Sample>(y[1]);
        }
    }
    filter1.cutoff_now = to_pair(now1);
    filter2.cutoff_now = to_pair(now2);
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace ModFilter
