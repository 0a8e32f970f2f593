// Bit crusher and sample-and-hold decimator. The quantiser rounds to the nearest step with
// halves to even, and the block runs in round-to-nearest whatever rounding mode the host
// left set. The hold period is a valid divisor (at least 2) from construction on.
#pragma once

#include <cstdint>
#include <string_view>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace Crusher {

// Resolution in bits; above 16 the quantiser is off and the text reads "<off>".
class ResoParameter : public hux::ParameterLinear {
public:
    ResoParameter(std::uint32_t id, const char* name, const char* unit, float min, float max, float default_value,
                  unsigned decimals)
        : ParameterLinear(id, name, unit, min, max, default_value, decimals) {}
    void format(hux::stringstream& out, float plain) const override;
    float parse(std::string_view text) const override;
};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhCrusher",
        .clap_id = "qhCrusher",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'r', 'u', 's', 'h', 'e', 'r'},
        .chunk_id = 0xB493FA02,
        .program_number = 0,
    };

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    ResoParameter resolution{0, "Resolution", "bits", 1.0f, 17.0f, 17.0f, 1};
    hux::ParameterLog decimate{1, "Decimate", "Hz", 100.0f, 40000.0f, 40000.0f, 1};

    double step[2] = {131072.0, 131072.0};  // quantiser scale 2^bits, per channel
    double inv_step[2] = {1.0 / 131072.0, 1.0 / 131072.0};
    double held[2] = {0.0, 0.0};      // what the sample-and-hold outputs
    double previous[2] = {0.0, 0.0};  // previous frame's input after quantisation
    bool quantiser_on = false;
    std::int32_t phase = 0;   // position on the half-sample grid, modulo period
    std::int32_t period = 2;  // hold period in half samples, at least 2
    double sample_rate = 44100.0;

private:
    void update_quantiser();
    void update_period();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace Crusher
