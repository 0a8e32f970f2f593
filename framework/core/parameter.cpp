/*
 * Maps parameter values between three domains and turns them into display text. Each Parameter
 * stores an internal value, and to_plain/from_plain convert it to and from the plain value:
 * unchanged for the base class, exp2/log2 for ParameterLog, snapped to 0 or 1 for ParameterSwitch.
 * value_text formats to_plain(internal) through a hand-written digit builder that ignores the
 * locale. text_to_internal runs parse and then from_plain. Enum and switch parameters match their
 * own item texts before falling back to parse_decimal.
 */
#include "hux/parameter.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace hux {

namespace {

// Indexed by the decimals count: the float table scales the value and the integer table splits the
// scaled integer into whole and fraction digits.
constexpr float kPow10[10] = {1.0f,      10.0f,      100.0f,      1000.0f,      10000.0f,
                              100000.0f, 1000000.0f, 10000000.0f, 100000000.0f, 1000000000.0f};
constexpr std::uint64_t kPow10Int[10] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};

// The same six characters as isspace in the C locale, but the test does not depend on the current
// locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits are collected least significant first and then emitted in reverse. The do-while makes 0
// print as "0", and 24 bytes hold the 20 digits of the largest uint64.
void append_digits(std::string& text, std::uint64_t v) {
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) text.push_back(buffer[--n]);
}

// The failure value returned by every parser here.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// ---- text helpers ----

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only ASCII A-Z, so any other byte must match exactly.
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

// The comparison is case-sensitive. For example, shown "off" matches " off bits" because the
// trimmed text is "off bits" and the byte after the prefix is a blank, but it does not match
// "offset".
bool shows_text(std::string_view text, std::string_view shown) {
    const std::string_view t = trimmed(text);
    if (t.substr(0, shown.size()) != shown) return false;
    return t.size() == shown.size() || is_space(t[shown.size()]);
}

// ---- stringstream ----

stringstream& stringstream::operator<<(unsigned int v) {
    append_digits(text, v);
    return *this;
}

stringstream& stringstream::operator<<(int v) {
    // Negating in unsigned arithmetic gives the correct magnitude even for INT_MIN, where -v would
    // overflow.
    unsigned int magnitude = static_cast<unsigned int>(v);
    if (v < 0) {
        text.push_back('-');
        magnitude = 0u - magnitude;
    }
    append_digits(text, magnitude);
    return *this;
}

stringstream& stringstream::operator<<(Fixed f) {
    float m = f.value;
    // signbit is also set for -0.0 and for a negative NaN, so these print as "-0.0" (with one
    // decimal) and "-?".
    if (std::signbit(m)) {
        text.push_back('-');
        m = std::fabs(m);
    }
    if (!(m < 1000000.0f)) {  // also NaN
        text.push_back('?');
        return *this;
    }
    // Decimals counts above 9 are treated as 9, which keeps indexes within both tables.
    const unsigned d = f.decimals > 9 ? 9 : f.decimals;
    // Single-precision product and rounding offset; the result is below 2^50, so
    // truncating into 64 bits is exact for every decimals count.
    const float scaled = m * kPow10[d] + 0.5f;
    // Example with 1.25 and one decimal: 12.5 + 0.5 = 13.0, n = 13, so the output is "1" "." "3",
    // giving "1.3".
    const std::uint64_t n = static_cast<std::uint64_t>(scaled);
    if (d == 0) {
        append_digits(text, n);
        return *this;
    }
    append_digits(text, n / kPow10Int[d]);
    text.push_back('.');
    std::uint64_t fraction = n % kPow10Int[d];
    // Fraction digits go from the highest power down, so leading zeros survive. For example, n =
    // 1005 with d = 2 prints "10.05".
    for (unsigned i = d; i-- > 0;) text.push_back(static_cast<char>('0' + (fraction / kPow10Int[i]) % 10));
    return *this;
}

stringstream& stringstream::operator<<(const char* s) {
    // A null pointer appends nothing.
    if (s != nullptr) text.append(s);
    return *this;
}

stringstream& stringstream::operator<<(std::string_view s) {
    text.append(s);
    return *this;
}

// ---- parse_decimal ----

float parse_decimal(std::string_view text) {
    // Trailing text is ignored. For example, "  -12.5x" gives -12.5, "5." gives 5, and ".5" gives
    // 0.5.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && is_space(text[i])) ++i;
    if (i == n) return kNaN;
    const char first = text[i];
    if (first == '+' || first == '-') ++i;
    // Empty text, all-blank text, or a lone sign has no number.
    if (i == n) return kNaN;

    float v = 0.0f;
    bool any_digit = false;
    while (i < n && is_digit(text[i])) {
        v = v * 10.0f + static_cast<float>(text[i] - '0');
        any_digit = true;
        ++i;
    }
    // A '.' starts a fraction only when a digit follows it, so "5." stops at the dot.
    if (i + 1 < n && text[i] == '.' && is_digit(text[i + 1])) {
        ++i;
        float weight = 0.1f;
        int position = 0;
        while (i < n && is_digit(text[i])) {
            // The first two weights are the float literals 0.1 and 0.01. Each later weight is the
            // previous one times 0.1, computed in double and rounded back to float.
            if (position == 1)
                weight = 0.01f;
            else if (position > 1)
                weight = static_cast<float>(static_cast<double>(weight) * 0.1);
            v = v + static_cast<float>(text[i] - '0') * weight;
            any_digit = true;
            ++position;
            ++i;
        }
    }
    // Texts such as "abc" or "+x" reach this point with no digit read.
    if (!any_digit) return kNaN;
    return first == '-' ? -v : v;
}

// ---- Parameter ----

Parameter::Parameter(std::uint32_t id, const char* name, const char* unit, bool modulatable, std::int32_t step_kind,
                     float min, float max, float default_value)
    : id(id),
      name(name),
      unit(unit),
      modulatable(modulatable),
      step_kind(step_kind),
      min(min),
      max(max),
      value(default_value),
      default_value(default_value) {}

float Parameter::to_plain(float internal) const { return internal; }
float Parameter::from_plain(float plain) const { return plain; }
float Parameter::parse(std::string_view text) const { return parse_decimal(text); }

// Non-finite results are rejected here, so ParameterLog given "0" or "-3" yields NaN instead of an
// infinite or NaN log2.
float Parameter::text_to_internal(std::string_view text) const {
    const float plain = parse(text);
    if (std::isnan(plain)) return kNaN;
    const float internal = from_plain(plain);
    return std::isfinite(internal) ? internal : kNaN;
}

// format receives the plain value, never the internal one.
std::string Parameter::value_text(float internal) const {
    stringstream out;
    format(out, to_plain(internal));
    return std::move(out.text);
}

// ---- ParameterLinear / ParameterPercent ----

ParameterLinear::ParameterLinear(std::uint32_t id, const char* name, const char* unit, float min, float max,
                                 float default_value, unsigned decimals)
    : Parameter(id, name, unit, true, kContinuous, min, max, default_value), decimals(decimals) {}

void ParameterLinear::format(stringstream& out, float plain) const { out << Fixed{plain, decimals}; }

ParameterPercent::ParameterPercent(std::uint32_t id, const char* name, float default_value)
    : ParameterLinear(id, name, "%", 0.0f, 100.0f, default_value, 1) {}

// ---- ParameterLog ----

ParameterLog::ParameterLog(std::uint32_t id, const char* name, const char* unit, float min, float max,
                           float default_value, unsigned decimals)
    : Parameter(id, name, unit, true, kContinuous, std::log2(min), std::log2(max), std::log2(default_value)),
      decimals(decimals) {}

// min, max and value hold log2 of the shown value, so display and saved state go through exp2.
float ParameterLog::to_plain(float internal) const { return std::exp2(internal); }
float ParameterLog::from_plain(float plain) const { return std::log2(plain); }
void ParameterLog::format(stringstream& out, float plain) const { out << Fixed{plain, decimals}; }

// ---- ParameterEnum ----

ParameterEnum::ParameterEnum(std::uint32_t id, const char* name, const char* const* names, std::size_t count,
                             float default_value)
    : Parameter(id, name, "", false, kList, 0.0f, count > 0 ? static_cast<float>(count - 1) : 0.0f, default_value),
      names(names),
      count(count) {}

// lround rounds halves away from zero, so 1.5 shows item 2. Values at or above the last index show
// the last item.
void ParameterEnum::format(stringstream& out, float plain) const {
    if (count == 0) return;
    const float last = static_cast<float>(count - 1);
    std::size_t i;
    if (!(plain > 0.0f))  // below zero, zero and NaN: the first item
        i = 0;
    else if (plain >= last)
        i = count - 1;
    else
        i = static_cast<std::size_t>(std::lround(plain));
    out << names[i];
}

// An exact match is tried first, so it wins over an item that differs only in case. The number
// fallback gets the untrimmed text because parse_decimal skips leading blanks itself.
float ParameterEnum::parse(std::string_view text) const {
    const std::string_view t = trimmed(text);
    for (std::size_t i = 0; i < count; ++i)
        if (names[i] != nullptr && t == names[i]) return static_cast<float>(i);
    for (std::size_t i = 0; i < count; ++i)
        if (names[i] != nullptr && equals_ignoring_case(t, names[i])) return static_cast<float>(i);
    return parse_decimal(text);
}

// ---- ParameterSwitch ----

ParameterSwitch::ParameterSwitch(std::uint32_t id, const char* name, float default_value)
    : Parameter(id, name, "", false, kList, 0.0f, 1.0f, default_value) {}

// Both directions snap at 0.5, and NaN fails the comparison, which yields 0.
float ParameterSwitch::to_plain(float internal) const { return internal >= 0.5f ? 1.0f : 0.0f; }
float ParameterSwitch::from_plain(float plain) const { return plain >= 0.5f ? 1.0f : 0.0f; }
void ParameterSwitch::format(stringstream& out, float plain) const { out << (plain >= 0.5f ? "On" : "Off"); }

float ParameterSwitch::parse(std::string_view text) const {
    const std::string_view t = trimmed(text);
    // Only the bare words are accepted. "On bits" falls through to parse_decimal and gives NaN.
    if (equals_ignoring_case(t, "On")) return 1.0f;
    if (equals_ignoring_case(t, "Off")) return 0.0f;
    return parse_decimal(text);
}

// ---- ParameterInt ----

ParameterInt::ParameterInt(std::uint32_t id, const char* name, const char* unit, float min, float max,
                           float default_value)
    : Parameter(id, name, unit, true, kIntegerSteps, min, max, default_value) {}

void ParameterInt::format(stringstream& out, float plain) const {
    // Outside the int range (and NaN) there is no integer to show.
    if (!(std::fabs(plain) < 2147483648.0f)) {
        // An out-of-range value shows as "?" or "-?".
        if (std::signbit(plain)) out << "-";
        out << "?";
        return;
    }
    // The range check above guarantees the rounded value fits an int. lround takes halves away
    // from zero: 2.5 shows as 3 and -2.5 as -3.
    out << static_cast<int>(std::lround(plain));
}

}  // namespace hux
