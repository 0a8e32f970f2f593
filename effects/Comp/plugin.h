// The compressor effect, qhComp: downward and upward compression with soft knees, automatic
// make-up, an output gain and an optional look-ahead limiter whose delay is reported as
// latency. All signal processing lives in Comp::Compressor; this class holds the
// parameters and forwards each change to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "Comp/compressor.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Comp {

// Keeps min, max and value as cube roots of the shown values.
class ParameterCubic : public hux::Parameter {
public:
    ParameterCubic(std::uint32_t id, const char* name, const char* unit, float shown_min, float shown_max,
                   float shown_default, unsigned decimals);
    unsigned decimals;
    float to_plain(float internal) const override;
    float from_plain(float plain) const override;
    void format(hux::stringstream& out, float plain) const override;
};

enum ParamId : std::uint32_t {
    kThreshDown = 0,
    kThreshUp = 1,
    kRatio = 2,
    kAttack = 3,
    kRelease = 4,
    kOutput = 5,
    kLimiterAttack = 7,
};

inline constexpr const char* kLimiterAttackNames[] = {"Off", "0 ms", "1 ms", "2 ms", "4 ms", "8 ms"};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhComp",
        .clap_id = "com.quarnholt.comp",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'o', 'm', 'p', 0, 0, 0},
        .chunk_id = 0xC493FA0F,
        .program_number = 0,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);
    // Gain reduction in dB since the last read (0 or negative); restarts the meter.
    double read_gain_reduction() { return compressor.read_gain_reduction(); }

    // Look-ahead time in seconds selected by a "Limiter Attack" index (negative: off).
    static float lookahead_seconds(std::int32_t index);
    // Latency of the current look-ahead at the current rate, in frames.
    std::int32_t latency() const;

    // Parameters, in display order.
    hux::ParameterLinear thresh_down;
    hux::ParameterLinear thresh_up;
    hux::ParameterLog ratio;
    ParameterCubic attack;
    hux::ParameterLog release;
    hux::ParameterEnum limiter_attack;
    hux::ParameterLinear output;

    Compressor compressor;
    std::uint32_t sample_rate = 44100;

private:
    // Derives the compressor's state from one parameter, without telling the host.
    void apply_parameter(std::uint32_t id);
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace Comp
