// The delay's own parameter classes: the hyperbolic feedback taper and the two cut
// frequencies that read "<off>" at the open end of their range.
#pragma once

#include <string_view>

#include <hux/parameter.h>

namespace Delay {

// "Feedback": stored 0..100, shown 0..100 % along a hyperbolic taper that spends more of
// the control's travel on the high settings: plain = 150 - 7500 / (x + 50).
class ParameterHyper : public hux::Parameter {
public:
    ParameterHyper(std::uint32_t id, const char* name, const char* unit, float default_value);
    float to_plain(float internal) const override;
    // Plain values outside 0..100 are clamped first, so a typed 200 % means 100 %.
    float from_plain(float plain) const override;
    void format(hux::stringstream& out, float plain) const override;
};

// "Low Cut": a logarithmic frequency whose lowest 0.1 % of travel switches the filter off.
class ParameterLocut : public hux::ParameterLog {
public:
    using hux::ParameterLog::ParameterLog;
    // The filter is on above 0.1 % of the stored range.
    static bool is_on(float position) { return position > 0.001f; }
    void format(hux::stringstream& out, float plain) const override;
    float parse(std::string_view text) const override;
};

// "High Cut": a logarithmic frequency whose highest 0.1 % of travel switches the filter off.
class ParameterHicut : public hux::ParameterLog {
public:
    using hux::ParameterLog::ParameterLog;
    // The filter is on below 99.9 % of the stored range.
    static bool is_on(float position) { return position < 0.999f; }
    void format(hux::stringstream& out, float plain) const override;
    float parse(std::string_view text) const override;
};

}  // namespace Delay
