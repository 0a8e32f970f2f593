/*
 * Implements the qhComp plugin around Comp::Compressor. The constructor runs apply_parameter on
 * every parameter so the compressor follows the defaults at once. Host edits then arrive through
 * on_parameter_change, and a sample-rate change reconfigures the compressor. Both of these
 * re-report latency where the look-ahead can change. Each block renders frame by frame in single
 * precision, whatever the host's sample type.
 */
#include "Comp/plugin.h"

#include <algorithm>
#include <cmath>

#include "hux/dsp/ftz_daz.h"

namespace Comp {

namespace {
constexpr float kMilli = 0.001f;  // ms to s
}

// The bounds and default are stored as cube roots, the default clamped between them; for Attack (0
// to 20 ms, default 1) that is 0 to about 2.714, default 1.
ParameterCubic::ParameterCubic(std::uint32_t id, const char* name, const char* unit, float shown_min,
                               float shown_max, float shown_default, unsigned decimals_)
    : hux::Parameter(id, name, unit, true, hux::kContinuous, std::cbrt(shown_min), std::cbrt(shown_max),
                     hux::clamp(std::cbrt(shown_default), std::cbrt(shown_min), std::cbrt(shown_max))),
      decimals(decimals_) {}

float ParameterCubic::to_plain(float internal) const { return internal * (internal * internal); }
float ParameterCubic::from_plain(float plain) const { return std::cbrt(plain); }
void ParameterCubic::format(hux::stringstream& out, float plain) const { out << hux::Fixed{plain, decimals}; }

Plugin::Plugin(hux::IHost& host)
    : hux::EffectBase(host),
      thresh_down(kThreshDown, "Thresh Down", "dB", -36.0f, 0.0f, 0.0f, 1),
      thresh_up(kThreshUp, "Thresh Up", "dB", -36.0f, -6.0f, -36.0f, 1),
      ratio(kRatio, "Ratio", "", 1.0f, 20.0f, 1.0f, 1),
      attack(kAttack, "Attack", "ms", 0.0f, 20.0f, 1.0f, 2),
      release(kRelease, "Release", "ms", 40.0f, 1000.0f, 200.0f, 1),
      limiter_attack(kLimiterAttack, "Limiter Attack", kLimiterAttackNames, 0.0f),
      output(kOutput, "Output", "dB", -24.0f, 0.0f, 0.0f, 1) {
    param_list = {&thresh_down, &thresh_up, &ratio, &attack, &release, &limiter_attack, &output};
    // Valid from construction: the compressor already follows the parameter defaults, so
    // audio processed before the first hooks run is shaped as after them. No host call.
    for (const hux::Parameter* parameter : param_list) apply_parameter(parameter->id);
}

// Index 1 gives (2 >> 2) = 0 s, a limiter with no delay; 2 to 5 give 1, 2, 4 and 8 ms; larger
// indices act as 5; 0 or below returns -1, which turns the limiter off.
float Plugin::lookahead_seconds(std::int32_t index) {
    if (index <= 0) return -1.0f;
    index = std::min(index, 5);
    return static_cast<float>((1 << index) >> 2) * kMilli;
}

std::int32_t Plugin::latency() const {
    // A negative look-ahead means off and counts as 0 frames; 8 ms at 48000 Hz gives 384.
    const float t = std::max(0.0f, compressor.lookahead_time);
    return static_cast<std::int32_t>(std::lround(static_cast<float>(sample_rate) * t));
}

void Plugin::set_sample_rate(std::int32_t rate) {
    if (rate < 1) rate = 1;
    // The compressor must be resized for the new rate, and sample_rate stored, before latency()
    // reads them below.
    compressor.set_sample_rate(rate);
    sample_rate = static_cast<std::uint32_t>(rate);
    binding->set_latency(latency());
}

void Plugin::reset() { compressor.reset(); }

void Plugin::on_parameter_change(std::uint32_t id) {
    apply_parameter(id);
    if (id == kLimiterAttack) binding->set_latency(latency());
}

void Plugin::apply_parameter(std::uint32_t id) {
    switch (id) {
        case kThreshDown:
            compressor.set_threshold_down(thresh_down.modulated());
            break;
        case kThreshUp:
            compressor.set_threshold_up(thresh_up.modulated());
            break;
        case kRatio:
            // Ratio is stored as a log2, so exp2 returns the ratio itself; set_ratio still raises
            // anything below 1.1 to 1.1.
            compressor.set_ratio(std::exp2(ratio.modulated()));
            break;
        case kAttack:
            // The stored value alone: modulation does not reach the attack time.
            compressor.set_attack(attack.to_plain(attack.value) * kMilli);
            break;
        case kRelease:
            compressor.set_release(std::exp2(release.modulated()) * kMilli);
            break;
        case kOutput:
            compressor.set_output(output.modulated());
            break;
        case kLimiterAttack: {
            // The enum's stored value is rounded to an index and is not modulated.
            const float t = lookahead_seconds(static_cast<std::int32_t>(std::lround(limiter_attack.value)));
            // Re-applying the same setting (every state load does) keeps the delay and the
            // average running: resizing them would cut a gap of silence into the audio.
            if (t != compressor.lookahead_time || (t >= 0.0f) != compressor.limiter_on) compressor.set_lookahead(t);
            break;
        }
        default:
            break;
    }
}

template <typename Sample>
void Plugin::render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames) {
    // The guard covers the whole block.
    hux::FtzDazGuard guard;
    // This must run before the first frame, even when frames is 0.
    compressor.begin_block();
    const Sample* inL = in.channels[0];
    const Sample* inR = in.channels[1];
    Sample* outL = out.channels[0];
    Sample* outR = out.channels[1];
    for (std::uint32_t i = 0; i < frames; ++i) {
        float l, r;
        // Double input is rounded to float here, and the result is widened back on output.
        compressor.process_frame(static_cast<float>(inL[i]), static_cast<float>(inR[i]), l, r);
        outL[i] = static_cast<Sample>(l);
        outR[i] = static_cast<Sample>(r);
    }
}

void Plugin::process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
    render(in, out, frames);
}

void Plugin::process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames) {
    render(in, out, frames);
}

}  // namespace Comp
