// Small effects that select the binding's variants: gain reduction with 32-bit samples only
// and a program-load hook; one input with three outputs; and one whose hooks throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace variants {

// Reports a reduction of -Depth dB, processes 32-bit samples only, applies programs itself
// and numbers them 1. Output = input; Mute reports silent output.
class Meter : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "vtMeter",
        .clap_id = "vtMeter",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'v', 't', 'm', 'e', 't', 'e', 'r', 0, 0},
        .chunk_id = 0xB493FA70,
        .program_number = 1,
    };
    explicit Meter(hux::IHost& host) : hux::EffectBase(host) { param_list = {&depth, &mute}; }

    hux::ParameterLinear depth{0, "Depth", "dB", 0.0f, 24.0f, 6.0f, 1};
    hux::ParameterSwitch mute{1, "Mute", 0.0f};

    std::vector<std::uint32_t> loaded_numbers;  // number of every program given to load_program
    std::vector<std::uint32_t> hooks;
    int reads = 0;
    std::uint8_t last_input_flag = 0;

    void set_sample_rate(std::int32_t) {}
    void reset() {}
    void on_parameter_change(std::uint32_t id) { hooks.push_back(id); }
    void load_program(const hux::Program& program) {
        loaded_numbers.push_back(program.number);
        apply_program(program);
    }
    double read_gain_reduction() {
        ++reads;
        return -static_cast<double>(depth.value);
    }
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames) {
        hux::FtzDazGuard guard;
        last_input_flag = in.flag;
        for (std::uint32_t i = 0; i < frames; ++i) {
            out.channels[0][i] = in.channels[0][i];
            out.channels[1][i] = in.channels[1][i];
        }
        if (mute.value >= 0.5f) out.flag = 1;
    }
};

// One input, three outputs: Low = input, Mid = 2 x input, High = 3 x input; Mute Mid
// reports the middle output silent.
class Split : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "vtSplit",
        .clap_id = "vtSplit",
        .vst3_cid = {0x56, 0x53, 0x54, 0xB4, 0x93, 0xFA, 0x71, 'v', 't', 's', 'p', 'l', 'i', 't', 0, 0},
        .chunk_id = 0xB493FA71,
        .program_number = 0,
    };
    static constexpr int output_bus_count = 3;
    explicit Split(hux::IHost& host) : hux::EffectBase(host) { param_list = {&mute_mid}; }

    hux::ParameterSwitch mute_mid{0, "Mute Mid", 0.0f};
    int process_calls = 0;

    void set_sample_rate(std::int32_t) {}
    void reset() {}
    void on_parameter_change(std::uint32_t) {}

    template <typename S>
    void process(const hux::AudioBus<S>& in, hux::AudioBus<S>* outs, std::uint32_t frames) {
        hux::FtzDazGuard guard;
        ++process_calls;
        for (int b = 0; b < 3; ++b)
            for (std::uint32_t i = 0; i < frames; ++i) {
                outs[b].channels[0][i] = in.channels[0][i] * S(b + 1);
                outs[b].channels[1][i] = in.channels[1][i] * S(b + 1);
            }
        if (mute_mid.value >= 0.5f) outs[1].flag = 1;
    }
};

// Every hook throws once Fail is on (set_sample_rate and reset always throw).
class Thrower : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "vtThrower",
        .clap_id = "vtThrower",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'v', 't', 't', 'h', 'r', 'o', 'w', 'e', 'r'},
        .chunk_id = 0xB493FA72,
        .program_number = 0,
    };
    explicit Thrower(hux::IHost& host) : hux::EffectBase(host) { param_list = {&fail}; }

    hux::ParameterSwitch fail{0, "Fail", 0.0f};

    void set_sample_rate(std::int32_t) { throw std::runtime_error("rate"); }
    void reset() { throw std::runtime_error("reset"); }
    void on_parameter_change(std::uint32_t) {
        if (fail.value >= 0.5f) throw std::runtime_error("hook");
    }
    void load_program(const hux::Program& program) {
        if (!program.values.empty() && program.values.begin()->second >= 0.5f) throw std::runtime_error("program");
        apply_program(program);
    }
    void process(const hux::AudioBus<float>&, hux::AudioBus<float>&, std::uint32_t) {}
};

// A text of N copies of one character, as static data.
template <std::size_t N, char C>
struct Repeated {
    char text[N + 1];
    constexpr Repeated() : text{} {
        for (std::size_t i = 0; i < N; ++i) text[i] = C;
    }
};
inline constexpr Repeated<200, 'n'> kLongName{};
inline constexpr Repeated<200, 'u'> kLongUnit{};
inline constexpr Repeated<100, 'i'> kLongItem{};
inline constexpr const char* kLongItems[] = {kLongItem.text, "Sh\xE9rt"};  // Latin-1 e acute

// Names, units and value texts longer than the host's fields, and single bytes above 127.
class LongTexts : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "vtLongTexts",
        .clap_id = "vtLongTexts",
        .vst3_cid = {0, 0, 0, 0, 0, 0, 0, 'v', 't', 'l', 'o', 'n', 'g', 't', 'e', 'x'},
        .chunk_id = 0xB493FA73,
        .program_number = 0,
    };
    explicit LongTexts(hux::IHost& host) : hux::EffectBase(host) { param_list = {&level, &choice, &angle}; }

    hux::ParameterLinear level{0, kLongName.text, kLongUnit.text, 0.0f, 1.0f, 0.5f, 2};
    hux::ParameterEnum choice{1, "Choice", kLongItems, 0.0f};
    hux::ParameterLinear angle{2, "Angle", "\xB0", 0.0f, 360.0f, 0.0f, 1};  // Latin-1 degree sign

    void set_sample_rate(std::int32_t) {}
    void reset() {}
    void on_parameter_change(std::uint32_t) {}
    void process(const hux::AudioBus<float>&, hux::AudioBus<float>&, std::uint32_t) {}
};

}  // namespace variants
