// The fixed filter: a static stereo low-pass or high-pass of 6, 12 or 24 dB per octave,
// with a soft or a sharp knee for the steeper slopes. No modulation source, no smoothing.
//
// Signal path per channel, in double precision with shared coefficients:
//   6 dB:  one first-order section     (matched low-pass, or bilinear high-pass)
//   12 dB: one second-order section    (matched low-pass, or bilinear high-pass)
//   24 dB: two second-order sections in series
// The low-passes match the analog magnitude at DC and at fs/4 (first order), or at DC,
// fs/6 and fs/3 (second order). The design frequency is kept at or below 0.49 fs, so a
// cutoff at or above half the sample rate (20 kHz at 32 or 40 kHz) still gives stable
// sections.
#pragma once

#include <cstdint>

#include "hux/dsp.h"
#include "hux/effect.h"
#include "hux/parameter.h"

namespace FixedFilter {

inline constexpr hux::Identity kIdentity{
    "qhFixedFilter",
    "qhFixedFilter",
    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x01, 'q', 'h', 'f', 'i', 'x', 'e', 'd', 'f', 'i'},
    0xB493FA01ull,
    0,
};

// Host-visible parameter ids; "Edge" (3) is shown before "Cutoff" (2).
enum ParamId : std::uint32_t { kType = 0, kOrder = 1, kCutoff = 2, kEdge = 3 };

enum Type : std::uint32_t { kLowpass = 0, kHighpass = 1 };
enum Order : std::uint32_t { k6dB = 0, k12dB = 1, k24dB = 2 };
enum Edge : std::uint32_t { kSoft = 0, kSharp = 1 };

inline constexpr const char* kTypeNames[] = {"LP", "HP"};
inline constexpr const char* kOrderNames[] = {"6dB", "12dB", "24dB"};
inline constexpr const char* kEdgeNames[] = {"Soft", "Sharp"};

// Highest design frequency as a fraction of the sample rate.
inline constexpr double kMaxRelativeCutoff = 0.49;

// Damping k = 1/Q of the second-order sections.
inline constexpr double kDamping12[2] = {2.0, 1.4142135623730951};  // by edge
inline constexpr double kDamping24Soft[2] = {2.0, 2.0};
inline constexpr double kDamping24Sharp[2] = {0.7654, 1.8478};  // fourth-order Butterworth, 4 decimals

// Bilinear high-pass of 1/(s^2 + k s + 1) at r = fc/fs: t = tan(pi r), unity gain at fs/2.
void design_highpass2(hux::Biquad& f, double r, double k);

class Plugin : public hux::EffectBase {
public:
    static constexpr hux::Identity identity = kIdentity;

    explicit Plugin(hux::IHost& host);

    void set_sample_rate(std::int32_t rate);
    void reset();
    void on_parameter_change(std::uint32_t id);
    void process(const hux::AudioBus<float>& in, hux::AudioBus<float>& out, std::uint32_t frames);
    void process(const hux::AudioBus<double>& in, hux::AudioBus<double>& out, std::uint32_t frames);

    // Computes the coefficients of the sections the current order uses.
    void design();

    // Every field holds what the defaults give ("LP", "6dB", "Soft", 20000 Hz at 44100 Hz),
    // and the constructor designs the sections, so processing is defined from construction.
    std::uint32_t sample_rate = 44100;
    double cutoff = 20000.0;  // Hz; the constructor takes it from the parameter's default
    std::uint32_t order = k6dB;
    std::uint32_t edge = kSoft;
    std::uint32_t type = kLowpass;

    hux::ParameterEnum type_param{kType, "Type", kTypeNames, 0.0f};
    hux::ParameterEnum order_param{kOrder, "Order", kOrderNames, 0.0f};
    hux::ParameterEnum edge_param{kEdge, "Edge", kEdgeNames, 0.0f};
    hux::ParameterLog cutoff_param{kCutoff, "Cutoff", "Hz", 20.0f, 20000.0f, 20000.0f, 1};

    hux::Biquad biquad1;  // the 12 dB section, and the first 24 dB section
    hux::Biquad biquad2;  // the second 24 dB section
    hux::OnePole<double> one_pole;  // the 6 dB section

private:
    void clear_states();
    template <typename Sample>
    void render(const hux::AudioBus<Sample>& in, hux::AudioBus<Sample>& out, std::uint32_t frames);
};

}  // namespace FixedFilter
