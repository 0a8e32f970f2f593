#include "Reverb/plugin.h"

#include <cmath>
#include <new>

namespace Reverb {

Plugin::Plugin(hux::IHost& host) : hux::EffectBase(host) {
    reverberator.select<rev2::Reverberator>();
    set_sample_rate(44100);
    param_list = {&pre_delay_ms, &type, &size_m, &time_ms, &diffusion, &mod, &damp, &low_cut_hz, &high_cut_hz, &mix};
}

// ---- Derived values ----------------------------------------------------------------------

float Plugin::size() const {
    const float metres = std::exp2(size_m.modulated());
    return static_cast<float>(static_cast<double>(metres) * 0.001);
}

float Plugin::time() const {
    const float ms = std::exp2(time_ms.modulated());
    return static_cast<float>(static_cast<double>(ms) * 0.001);
}

float Plugin::damp_amount() const { return damp.position(); }

void Plugin::update_input_gain() {
    input_gain = std::sqrt(std::exp2(size_m.modulated()) / std::exp2(time_ms.modulated())) * 4.0f;
}

void Plugin::update_low_cut() {
    // At or past half the rate the prewarping tangent crosses its pole and the high-pass turns
    // unstable (from "Low Cut" 2 kHz at rates below 4 kHz); lower frequencies are used as set.
    const float r = std::exp2(low_cut_hz.modulated()) / static_cast<float>(sample_rate);
    hux::OnePoleHighpass(low_cut, hux::below_half_rate(r));
}

// The matched pole exp(-2 pi fc/fs) of the low-pass lies inside the unit circle at every
// frequency, so "High Cut" needs no limit: above half the rate it passes nearly everything.
// The decay shelves (bilinear, not prewarped) are stable at every rate as well.
void Plugin::update_high_cut() {
    hux::OnePoleLowpass(high_cut, std::exp2(high_cut_hz.modulated()), static_cast<float>(sample_rate));
}

void Plugin::update_mix() {
    const float p = mix.position();
    dry_gain = 1.0f - p * p;
    wet_gain = 1.0f - (p - 1.0f) * (p - 1.0f);
}

void Plugin::update_pre_delay() {
    // Never allocates: set_sample_rate reserved room for the longest ring (100 ms).
    const float n = pre_delay_ms.modulated() * static_cast<float>(sample_rate) * 0.001f + 1.0f;
    pre_delay.resize(static_cast<std::uint32_t>(n));
}

// ---- The reverberator ----------------------------------------------------------------------

void Plugin::select_reverberator() noexcept {
    if (std::lround(type.value) == 0)
        reverberator.select<Reverberator1>();
    else
        reverberator.select<rev2::Reverberator>();
}

void Plugin::configure_reverberator() {
    IReverberator& rev = *reverberator;
    rev.set_modulation(mod.position());
    rev.set_size(static_cast<std::uint32_t>(std::lround(diffusion.value)), size());
    rev.set_decay(time(), damp_amount());
}

bool Plugin::prepare_reverberators() noexcept {
    // The largest room that size() can answer.
    const float largest = static_cast<float>(static_cast<double>(std::exp2(size_m.max)) * 0.001);
    try {
        reverberator.for_each([&](IReverberator& rev) {
            rev.set_sample_rate(sample_rate);
            rev.reserve(largest);
        });
        configure_reverberator();
    } catch (const std::bad_alloc&) {
        // Give back whatever was allocated and keep the reverberator out of the chain.
        reverberator.renew();
        reverberator_ready = false;
        return false;
    }
    reverberator_ready = true;
    return true;
}

// ---- Hooks -------------------------------------------------------------------------------

void Plugin::set_sample_rate(std::int32_t hz) {
    const auto rate = static_cast<std::uint32_t>(hz);
    // Room for the longest pre-delay ring, so that "Pre Delay" changes never allocate.
    pre_delay.frames.reserve(rate / 10u + 2u);
    sample_rate = rate;
    update_pre_delay();
    const bool ready = prepare_reverberators();
    update_input_gain();
    update_low_cut();
    update_high_cut();
    if (!ready) throw std::bad_alloc();
}

void Plugin::reset() {
    pre_delay.clear();
    reverberator->reset();
    low_cut.reset();
    high_cut.reset();
}

void Plugin::on_parameter_change(std::uint32_t id) {
    switch (id) {
    case kSize:
    case kDiffusion:
        // Within the memory set_sample_rate reserved: never allocates.
        if (reverberator_ready) {
            reverberator->set_size(static_cast<std::uint32_t>(std::lround(diffusion.value)), size());
            reverberator->set_decay(time(), damp_amount());
        }
        update_input_gain();
        break;
    case kTime:
    case kDamp:
        reverberator->set_decay(time(), damp_amount());
        update_input_gain();
        break;
    case kMod:
        reverberator->set_modulation(mod.position());
        break;
    case kLowCut:
        update_low_cut();
        break;
    case kHighCut:
        update_high_cut();
        break;
    case kMix:
        update_mix();
        break;
    case kPreDelay:
        update_pre_delay();
        break;
    case kType:
        // Always a reverberator that starts over, even for the same type: the tail is dropped.
        // Its memory is already there; only what was written since its last clear is cleared.
        select_reverberator();
        if (reverberator_ready) {
            reverberator->restart();
            configure_reverberator();
        }
        update_input_gain();
        break;
    default:
        break;
    }
}

float Plugin::convert_old_mix(float x) {
    // The old law at x has the wet/dry ratio sqrt(8/3) times that of the current law at the
    // result. It tends to 1 as x approaches 1, where the formula itself divides by zero.
    if (!(x < 1.0f)) return 1.0f;
    const float r = ((x - 2.0f) * x) / (1.0f - x * x);
    const float s = r + 1.6329932f;
    return (1.6329932f - std::sqrt(r * s + 2.6666667f)) / s;
}

void Plugin::load_program(const hux::Program& program) {
    const auto record = program.values.find(kMix);
    if (program.number != 0 || record == program.values.end() || std::isnan(record->second)) {
        apply_program(program);
        return;
    }
    // Convert the program's own Mix record before anything is applied, so the value that
    // gets marked is already the converted one.
    hux::Program converted = program;
    const float v = hux::clamp(mix.from_plain(record->second), mix.min, mix.max);
    const float y = convert_old_mix((v - mix.min) / (mix.max - mix.min));
    converted.values[kMix] = mix.to_plain(hux::clamp(y * (mix.max - mix.min) + mix.min, mix.min, mix.max));
    apply_program(converted);
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    hux::FtzDazGuard guard;
    IReverberator& rev = *reverberator;
    rev.begin_block();
    if (frames == 0) return;
    const Sample* in_l = in.channels[0];
    const Sample* in_r = in.channels[1];
    Sample* out_l = out.channels[0];
    Sample* out_r = out.channels[1];
    const bool wet = reverberator_ready;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float l = static_cast<float>(in_l[i]);
        const float r = static_cast<float>(in_r[i]);
        const float dry_l = dry_gain * l;
        const float dry_r = dry_gain * r;
        // Cross-feed: 0.65 of each channel plus 0.35 of the other.
        const float cl = l + 0.35f * (r - l);
        const float cr = r + 0.35f * (l - r);
        const Frame y = wet ? rev.process(Frame{input_gain * cl, input_gain * cr}) : Frame{};
        const Frame h = high_cut.process(y);
        const Frame c = low_cut.process(h);
        const Frame d = pre_delay.process(c);
        out_l[i] = static_cast<Sample>(dry_l + wet_gain * d.left);
        out_r[i] = static_cast<Sample>(dry_r + wet_gain * d.right);
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Reverb
