// Parameter model: one object per host-visible control, with its value domains
// (internal, plain, text) and the number formatting used for display text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hux {

// A value and how many fraction digits to print it with (0 to 9).
struct Fixed {
    float value;
    unsigned decimals;
};

// Text builder for parameter display text.
class stringstream {
public:
    std::string text;

    stringstream& operator<<(unsigned int v);
    stringstream& operator<<(int v);
    stringstream& operator<<(Fixed v);
    stringstream& operator<<(const char* s);  // appends the bytes of s
    stringstream& operator<<(std::string_view s);
};

// The number at the start of the text, or NaN when there is none: optional white
// space, one optional sign, digits with an optional fraction; no exponent, no locale.
float parse_decimal(std::string_view text);

// Text helpers for parameter classes that read back texts of their own.
// The text without leading and trailing white space.
std::string_view trimmed(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
// True when the text is `shown` as a host hands it back: blanks around it ignored, and
// optionally followed by a blank and the unit ("<off> bits").
bool shows_text(std::string_view text, std::string_view shown);

// clamp(v, lo, hi): lo when v < lo, else hi when v > hi, else v (NaN passes through).
constexpr float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Stepping kinds.
enum StepKind : std::int32_t { kContinuous = 0, kIntegerSteps = 1, kList = 2 };

class Parameter {
public:
    Parameter(std::uint32_t id, const char* name, const char* unit, bool modulatable, std::int32_t step_kind,
              float min, float max, float default_value);

    std::uint32_t id;
    const char* name;
    const char* unit;
    bool modulatable;
    std::int32_t step_kind;
    float min;
    float max;
    float value;
    float modulation = 0.0f;
    // The constructor's value, kept so hosts can reset to it (internal domain).
    float default_value;

    virtual float to_plain(float internal) const;
    virtual float from_plain(float plain) const;
    virtual void format(stringstream& out, float plain) const = 0;
    // Reads a text back into a plain value, NaN when it is not one. Each class reads
    // its own display texts (list items, "On"/"Off", special texts) before numbers.
    virtual float parse(std::string_view text) const;

    // The value effects use: clamp(value + modulation, min, max).
    float modulated() const { return clamp(value + modulation, min, max); }
    // Position of the stored value in its range, (value - min) / (max - min).
    float position() const { return (value - min) / (max - min); }

    // Text to internal value: from_plain(parse(text)); NaN means failure. Not clamped.
    // A text that is no number, or whose internal value is not finite (log2 of zero or
    // of a negative number, a number too long for a float), fails: NaN.
    float text_to_internal(std::string_view text) const;
    // Display text of an internal value, without unit.
    std::string value_text(float internal) const;

protected:
    ~Parameter() = default;
};

class ParameterLinear : public Parameter {
public:
    ParameterLinear(std::uint32_t id, const char* name, const char* unit, float min, float max, float default_value,
                    unsigned decimals);
    unsigned decimals;
    void format(stringstream& out, float plain) const override;
};

class ParameterPercent : public ParameterLinear {
public:
    ParameterPercent(std::uint32_t id, const char* name, float default_value);
};

// Stores min, max and value as the base-2 logarithm of the shown value.
class ParameterLog : public Parameter {
public:
    ParameterLog(std::uint32_t id, const char* name, const char* unit, float min, float max, float default_value,
                 unsigned decimals);
    unsigned decimals;
    float to_plain(float internal) const override;
    float from_plain(float plain) const override;
    void format(stringstream& out, float plain) const override;
};

class ParameterEnum : public Parameter {
public:
    ParameterEnum(std::uint32_t id, const char* name, const char* const* names, std::size_t count,
                  float default_value);
    template <std::size_t N>
    ParameterEnum(std::uint32_t id, const char* name, const char* const (&items)[N], float default_value)
        : ParameterEnum(id, name, items, N, default_value) {}

    const char* const* names;
    std::size_t count;
    void format(stringstream& out, float plain) const override;
    float parse(std::string_view text) const override;
};

class ParameterSwitch : public Parameter {
public:
    ParameterSwitch(std::uint32_t id, const char* name, float default_value);
    float to_plain(float internal) const override;
    float from_plain(float plain) const override;
    void format(stringstream& out, float plain) const override;
    float parse(std::string_view text) const override;
};

class ParameterInt : public Parameter {
public:
    ParameterInt(std::uint32_t id, const char* name, const char* unit, float min, float max, float default_value);
    void format(stringstream& out, float plain) const override;
};

}  // namespace hux
