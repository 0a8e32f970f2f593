/*
 * Implements the delay's parameter classes. The feedback taper maps a stored 0..100 to a shown
 * 0..100 along a hyperbola. The two cut frequencies print "<off>" when their position in the
 * stored log range falls in the switched-off end, and they parse off text back to that end.
 */
#include "Delay/parameters.h"

#include <cmath>

namespace Delay {

namespace {

constexpr std::string_view kOff = "<off>";

// "<off>" (also with the unit after it, as a host shows it), or "off" typed by hand.
bool is_off_text(std::string_view text) {
    return hux::shows_text(text, kOff) || hux::equals_ignoring_case(hux::trimmed(text), "off");
}

// Place of a plain frequency within the stored log2 range, single precision.
float position_of(const hux::ParameterLog& p, float plain) { return (p.from_plain(plain) - p.min) / (p.max - p.min); }

}  // namespace

ParameterHyper::ParameterHyper(std::uint32_t id, const char* name, const char* unit, float default_value)
    : hux::Parameter(id, name, unit, true, hux::kContinuous, 0.0f, 100.0f, default_value) {}

// Internal 0 gives 150 - 150 = 0, 50 gives 150 - 75 = 75, and 100 gives 150 - 50 = 100.
float ParameterHyper::to_plain(float internal) const { return 150.0f - 7500.0f / (internal + 50.0f); }

float ParameterHyper::from_plain(float plain) const {
    const float p = hux::clamp(plain, 0.0f, 100.0f);
    // Inverts to_plain: plain 75 gives 7500 / 75 - 50 = 50.
    return 7500.0f / (150.0f - p) - 50.0f;
}

void ParameterHyper::format(hux::stringstream& out, float plain) const { out << hux::Fixed{plain, 1}; }

void ParameterLocut::format(hux::stringstream& out, float plain) const {
    if (is_on(position_of(*this, plain)))
        out << hux::Fixed{plain, decimals};
    else
        out << kOff;
}

float ParameterLocut::parse(std::string_view text) const {
    // Off text returns the plain value at the bottom of the stored range, the end that formats as
    // "<off>".
    if (is_off_text(text)) return to_plain(min);
    return hux::Parameter::parse(text);
}

void ParameterHicut::format(hux::stringstream& out, float plain) const {
    if (is_on(position_of(*this, plain)))
        out << hux::Fixed{plain, decimals};
    else
        out << kOff;
}

float ParameterHicut::parse(std::string_view text) const {
    if (is_off_text(text)) return to_plain(max);
    return hux::Parameter::parse(text);
}

}  // namespace Delay
