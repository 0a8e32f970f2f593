// The dual filter: two multimode filter slots in one of three routings, whose cutoffs one
// LFO sweeps; the LFO also drives a tremolo or an auto-pan. Then a dry/wet mix and an
// output gain. Below 88000 Hz the filters run at twice the sample rate.
//
// Signal flow per output frame:
//   LFO -> cutoff glide and modulation -> filter 1 -> (filter 2 by routing) -> weights
//   (twice and averaged when oversampling) -> + dry -> amplitude and pan gain -> out.
#pragma once

#include <cstdint>

#include "ModFilter/filter_lfo.h"
#include "ModFilter/identity.h"
#include "ModFilter/multi_filter.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace ModFilter {

enum Routing : std::uint32_t { kSerial = 0, kParallel = 1, kDiff = 2 };

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity = kIdentity;

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Places the LFO for this block from the host transport: a synced LFO follows the
    // host tempo and locks to its beat position while it plays; a free-running LFO is
    // placed from the sample position once after each reset.
    void sync_lfo(const hux::TransportInfo& t);

    // Parameters, in id order.
    hux::ParameterEnum filter_type1;
    hux::ParameterEnum filter_type2;
    hux::ParameterEnum filter_routing;
    hux::ParameterPercent filter_balance;
    hux::ParameterLog filter_cutoff;
    hux::ParameterLinear filter_offset;
    hux::ParameterLinear filter_q;
    hux::ParameterLinear filter_mod;
    hux::ParameterLinear amp_mod;
    hux::ParameterLog lfo_rate;
    hux::ParameterLinear lfo_phase;
    hux::ParameterEnum lfo_sync;
    hux::ParameterEnum lfo_wave;
    hux::ParameterSwitch lfo_stereo;
    hux::ParameterLinear pan_law;
    hux::ParameterPercent mix;
    hux::ParameterLinear output;

    MultiFilter filter1;
    MultiFilter filter2;
    std::uint32_t routing = kSerial;
    double cutoff_floor = 0.0;  // smallest g handed to a slot
    FilterLfo lfo;
    Pair pan_a{}, pan_b{}, pan_c{};  // pan-law quadratic
    Pair amp_depth{};                // 0 .. 0.9999
    Pair cutoff_depth{};             // octaves
    Pair dry_gain{};
    double sample_rate = 44100.0;    // base rate
    double internal_rate = 44100.0;  // the filters' rate
    bool oversample = false;
    double rate_offset = 0.0;  // log2(pi / internal_rate)
    bool resync = false;       // a reset asks the LFO to be placed at the next block

private:
    void update_weights();
    void update_cutoff_targets();
    void update_lfo_rate();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace ModFilter
