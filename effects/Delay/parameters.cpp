#include "Delay/parameters.h"

#include <cmath>

namespace Delay {

namespace {

constexpr std::string_view kOff = "<off>";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
    return t;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "<off>" (also with the unit after it, as a host shows it), or "off" typed by hand.
bool is_off_text(std::string_view text) {
    const std::string_view t = trimmed(text);
    return t.substr(0, kOff.size()) == kOff || equals_ignoring_case(t, "off");
}

// Place of a plain frequency within the stored log2 range, single precision.
float position_of(const hux::ParameterLog& p, float plain) { return (p.from_plain(plain) - p.min) / (p.max - p.min); }

}  // namespace

ParameterHyper::ParameterHyper(std::uint32_t id, const char* name, const char* unit, float default_value)
    : hux::Parameter(id, name, unit, true, hux::kContinuous, 0.0f, 100.0f, default_value) {}

float ParameterHyper::to_plain(float internal) const { return 150.0f - 7500.0f / (internal + 50.0f); }

float ParameterHyper::from_plain(float plain) const {
    const float p = hux::clamp(plain, 0.0f, 100.0f);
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
