// The frequency splitter: one stereo input, three stereo outputs (Low, Mid, High) from a
// Linkwitz-Riley crossover of order 2 or 4 at two split frequencies.
//
// Split 2 is off while "Split Freq 2" sits at the top of its range (the default): then Low and
// Mid are the two halves of split 1 and High is silent.
//
// What the bindings must guarantee when they call process: `outs` points at three output
// views (Low, Mid, High in this order) and the input and every output view carry two valid
// channel buffers of at least `frames` samples. A host that passes fewer output ports or
// buses, or a bus without channel buffers, must be handled by the binding (skip the call or
// point the missing bus at scratch memory); the effect checks neither. Output 0 may share
// its buffers with the input: every frame is read before any of its outputs is written.
#pragma once

#include <cstdint>

#include "FreqSplitter/crossover.h"
#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace FreqSplitter {

enum ParamId : std::uint32_t {
    kSplitFreq1 = 0,
    kSplitFreq2 = 1,
    kFilterOrder = 2,
};

inline constexpr const char* kOrderNames[] = {"2", "4"};

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity{
        .name = "qhFreqSplitter",
        .clap_id = "qhFreqSplitter",
        .vst3_cid = {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x09, 'q', 'h', 'f', 'r', 'e', 'q', 's', 'p', 'l'},
        .chunk_id = 0xB493FA09,
        .program_number = 0,
    };
    static constexpr int output_bus_count = 3;

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t hz);
    void reset();
    void on_parameter_change(std::uint32_t id);
    // outs[0] Low, outs[1] Mid, outs[2] High; see the header comment for what the caller owes.
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>* outs, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>* outs, std::uint32_t frames);

    // Parameters, in display order.
    hux::ParameterEnum order_param{kFilterOrder, "Filter Order", kOrderNames, 0.0f};
    hux::ParameterLog split1_param{kSplitFreq1, "Split Freq 1", "Hz", 20.0f, 22000.0f, 300.0f, 1};
    hux::ParameterLog split2_param{kSplitFreq2, "Split Freq 2", "Hz", 20.0f, 22000.0f, 22000.0f, 1};

    // Signal state.
    Lr2 lr2;
    Lr4 lr4;
    bool fourth_order = false;
    bool split_active = false;
    double inv_rate = 1.0 / 44100.0;

    // g = tan(pi f/fs) of a split parameter, with f kept below half the rate.
    double split_g(const hux::Parameter& p) const;

private:
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>* outs, std::uint32_t frames);
};

}  // namespace FreqSplitter
