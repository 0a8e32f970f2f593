/*
 * Tests text and number handling for hux parameters. It covers the Fixed formatter and integer
 * output of hux::stringstream, parse_decimal, and shows_text. It also covers value_text,
 * text_to_internal, to_plain and from_plain for the enum, switch, log, linear, percent and integer
 * parameter kinds. A text that is no valid value gives NaN throughout.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "hux/parameter.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Formats v with d decimals through hux::Fixed and returns the text collected in the stream.
std::string fixed(float v, unsigned d) {
    hux::stringstream s;
    s << hux::Fixed{v, d};
    return s.text;
}

struct FixedCase {
    float value;
    unsigned decimals;
    const char* text;
};

class FixedText : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedText, Formats) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals << " decimals";
}

// The table pins halves rounding away from zero (2.5 → 3, -2.5 → -3) and a negative value that
// rounds to zero keeping its minus (-0.04 → -0.0). Magnitudes of a million or more, NaN and
// infinity print '?', with a leading '-' when the sign bit is set. 999999.9 still prints, because
// the limit applies to the value before rounding.
INSTANTIATE_TEST_SUITE_P(Table, FixedText,
                         ::testing::Values(FixedCase{2.5f, 1, "2.5"}, FixedCase{0.05f, 2, "0.05"},
                                           FixedCase{-0.04f, 1, "-0.0"}, FixedCase{-0.0f, 1, "-0.0"},
                                           FixedCase{0.0f, 0, "0"}, FixedCase{1234.5678f, 2, "1234.57"},
                                           FixedCase{2.5f, 0, "3"}, FixedCase{-2.5f, 0, "-3"},
                                           FixedCase{0.5f, 0, "1"}, FixedCase{0.35f, 1, "0.4"},
                                           FixedCase{0.001f, 3, "0.001"}, FixedCase{40000.0f, 1, "40000.0"},
                                           FixedCase{999999.9f, 0, "1000000"}, FixedCase{1000000.0f, 1, "?"},
                                           FixedCase{-2000000.0f, 0, "-?"}, FixedCase{kNaN, 1, "?"},
                                           FixedCase{-kNaN, 1, "-?"}, FixedCase{kInf, 2, "?"},
                                           // products beyond 32 bits keep every digit
                                           FixedCase{5.0f, 9, "5.000000000"}));

TEST(StringStream, Integers) {
    hux::stringstream s;
    // INT_MIN must print correctly even though its negation does not fit in an int.
    s << 0u << " " << 4294967295u << " " << 0 << " " << -42 << " " << INT_MIN << " " << INT_MAX;
    EXPECT_EQ(s.text, "0 4294967295 0 -42 -2147483648 2147483647");
}

struct DecimalCase {
    const char* text;
    float value;  // NaN: no number
};

class ParseDecimal : public ::testing::TestWithParam<DecimalCase> {};

// A NaN in the table means no number should be found.
TEST_P(ParseDecimal, Reads) {
    const DecimalCase& c = GetParam();
    const float v = hux::parse_decimal(c.text);
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(v)) << '"' << c.text << "\" gave " << v;
    else
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
}

// By the table, parse_decimal skips leading whitespace, takes at most one sign and one point, and
// stops at the first other character. It returns NaN when no digit was read. It reads no exponent,
// so "1e3" gives 1, and a second sign ("+-3") fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDecimal,
    ::testing::Values(DecimalCase{"", kNaN}, DecimalCase{" \t\n\v\f\r", kNaN}, DecimalCase{"+", kNaN},
                      DecimalCase{"-", kNaN}, DecimalCase{".", kNaN}, DecimalCase{"-.", kNaN},
                      DecimalCase{"abc", kNaN}, DecimalCase{"+-3", kNaN}, DecimalCase{"  +7", 7.0f},
                      DecimalCase{"-.5", -0.5f}, DecimalCase{".5", 0.5f}, DecimalCase{"12.", 12.0f},
                      DecimalCase{"12.x", 12.0f}, DecimalCase{"-0.25 dB", -0.25f}, DecimalCase{"1e3", 1.0f},
                      DecimalCase{"2.5", 2.5f}, DecimalCase{"0.1", 0.1f}, DecimalCase{"0.01", 0.01f},
                      DecimalCase{"40000.0 Hz", 40000.0f}, DecimalCase{"007", 7.0f}));

TEST(ParseDecimalEdges, NegativeZeroKeepsItsSign) {
    const float v = hux::parse_decimal("-0");
    EXPECT_EQ(v, 0.0f);
    // signbit distinguishes -0 from 0, which EXPECT_EQ cannot.
    EXPECT_TRUE(std::signbit(v));
}

// Only the string_view's length is read. "123" cut to 2 gives 12, "4.56" cut to 3 equals "4.5",
// and "-5" cut to 1 is a lone sign and gives NaN.
TEST(ParseDecimalEdges, ReadsOnlyTheGivenCharacters) {
    const char text[] = {'1', '2', '3'};
    EXPECT_EQ(hux::parse_decimal(std::string_view(text, 2)), 12.0f);
    EXPECT_EQ(hux::parse_decimal(std::string_view("4.56", 3)), hux::parse_decimal("4.5"));
    EXPECT_TRUE(std::isnan(hux::parse_decimal(std::string_view("-5", 1))));
}

const char* const kRouting[] = {"Serial", "Parallel", "Split"};

// An enum of three items spans 0 to 2 in list steps, cannot be modulated and has an empty unit.
// value_text rounds to the nearest item, with .5 going up, and clamps to the ends. NaN shows the
// first item.
TEST(ParameterEnum, ItemTextClampsAndRounds) {
    hux::ParameterEnum p(3, "Routing", kRouting, 1.0f);
    EXPECT_EQ(p.min, 0.0f);
    EXPECT_EQ(p.max, 2.0f);
    EXPECT_EQ(p.step_kind, hux::kList);
    EXPECT_FALSE(p.modulatable);
    EXPECT_STREQ(p.unit, "");
    const std::pair<float, const char*> cases[] = {{-3.0f, "Serial"}, {0.49f, "Serial"},  {0.5f, "Parallel"},
                                                   {1.0f, "Parallel"}, {1.5f, "Split"},   {7.0f, "Split"},
                                                   {kNaN, "Serial"},   {-kInf, "Serial"}, {kInf, "Split"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(p.value_text(v), text) << v;
}

// text_to_internal accepts every text value_text gives, ignores case and the trailing blank left
// by an empty unit, and also takes an item's number. An unknown name gives NaN.
TEST(ParameterEnum, ReadsItsOwnTextsBack) {
    hux::ParameterEnum p(3, "Routing", kRouting, 0.0f);
    for (float v : {0.0f, 1.0f, 2.0f}) EXPECT_EQ(p.text_to_internal(p.value_text(v)), v);
    EXPECT_EQ(p.text_to_internal("Split "), 2.0f);  // as shown with an empty unit
    EXPECT_EQ(p.text_to_internal("parallel"), 1.0f);
    EXPECT_EQ(p.text_to_internal("1"), 1.0f);
    EXPECT_TRUE(std::isnan(p.text_to_internal("Diagonal")));
}

// Values of 0.5 and above count as on for the text, for to_plain and for from_plain; NaN shows
// Off. The texts are read in any case, and "1" is also accepted.
TEST(ParameterSwitch, TextsAndValues) {
    hux::ParameterSwitch p(4, "Invert", 0.0f);
    EXPECT_EQ(p.value_text(0.5f), "On");
    EXPECT_EQ(p.value_text(0.49f), "Off");
    EXPECT_EQ(p.value_text(kNaN), "Off");
    for (float v : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        const float expected = v >= 0.5f ? 1.0f : 0.0f;
        EXPECT_EQ(p.to_plain(v), expected);
        EXPECT_EQ(p.from_plain(v), expected);
    }
    EXPECT_EQ(p.text_to_internal("On"), 1.0f);
    EXPECT_EQ(p.text_to_internal("Off"), 0.0f);
    EXPECT_EQ(p.text_to_internal("on "), 1.0f);
    EXPECT_EQ(p.text_to_internal("1"), 1.0f);
    // from_plain(NaN) is 0, but a text that is no value must still fail
    EXPECT_TRUE(std::isnan(p.text_to_internal("maybe")));
}

// The parameter stores log2 of Hz: min is log2(100) and max is log2(40000), with value and default
// at max. to_plain(max) comes back as 39999.992 rather than 40000, yet the one-decimal text still
// shows 40000.0. Text is parsed as a number first and then taken through log2.
TEST(ParameterLog, RangeAndTopValue) {
    hux::ParameterLog p(1, "Decimate", "Hz", 100.0f, 40000.0f, 40000.0f, 1);
    EXPECT_NEAR(p.min, 6.643856f, 1e-6f);
    EXPECT_NEAR(p.max, 15.287712f, 1e-6f);
    EXPECT_EQ(p.value, p.max);
    EXPECT_EQ(p.default_value, p.max);
    EXPECT_EQ(p.to_plain(p.max), 39999.992f);
    EXPECT_EQ(p.value_text(p.max), "40000.0");
    EXPECT_EQ(p.text_to_internal("1000 Hz"), std::log2(1000.0f));
    // log2 of zero or of a negative number has no value
    EXPECT_TRUE(std::isnan(p.text_to_internal("0")));
    EXPECT_TRUE(std::isnan(p.text_to_internal("-5")));
}

// The constructor sets both value and default. Two decimals show -0.004 as "-0.00", and a shown
// value reads back exactly. Fifty nines overflow a float and give NaN. ParameterPercent fixes the
// unit to %, the range to 0..100 and one decimal, so 12.34 shows as 12.3.
TEST(ParameterLinear, TextsAndConstruction) {
    hux::ParameterLinear p(2, "Gain", "dB", -24.0f, 24.0f, -6.0f, 2);
    EXPECT_EQ(p.value, -6.0f);
    EXPECT_EQ(p.default_value, -6.0f);
    EXPECT_EQ(p.step_kind, hux::kContinuous);
    EXPECT_TRUE(p.modulatable);
    EXPECT_EQ(p.value_text(-0.004f), "-0.00");
    EXPECT_EQ(p.text_to_internal(p.value_text(1.25f)), 1.25f);
    // not clamped: the caller decides
    EXPECT_EQ(p.text_to_internal("100"), 100.0f);
    // a number too long for a float is no value
    EXPECT_TRUE(std::isnan(p.text_to_internal(std::string(50, '9'))));

    hux::ParameterPercent mix(5, "Mix", 50.0f);
    EXPECT_STREQ(mix.unit, "%");
    EXPECT_EQ(mix.min, 0.0f);
    EXPECT_EQ(mix.max, 100.0f);
    EXPECT_EQ(mix.value_text(12.34f), "12.3");
}

TEST(ParameterInt, RoundsHalvesAwayFromZero) {
    hux::ParameterInt p(6, "Size", "", 0.0f, 10.0f, 3.0f);
    EXPECT_EQ(p.step_kind, hux::kIntegerSteps);
    // -0.4 shows as "0" with no minus, unlike Fixed, which prints -0.04 as "-0.0" with one
    // decimal.
    const std::pair<float, const char*> cases[] = {{2.5f, "3"}, {-2.5f, "-3"}, {2.49f, "2"}, {0.0f, "0"}, {-0.4f, "0"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(p.value_text(v), text) << v;
}

// modulated() adds modulation to value and clamps at max: 4 + 3 gives 7, and 4 + 30 gives 10.
// position() follows the unmodulated value, so 4 in 0..10 gives 0.4.
TEST(Parameter, ModulatedAndPosition) {
    hux::ParameterLinear p(0, "X", "", 0.0f, 10.0f, 4.0f, 1);
    p.modulation = 3.0f;
    EXPECT_EQ(p.modulated(), 7.0f);
    p.modulation = 30.0f;
    EXPECT_EQ(p.modulated(), 10.0f);
    EXPECT_EQ(p.position(), 0.4f);
}

}  // namespace

namespace {

// A special text such as "<off>" reads back alone, with blanks around it, or with the unit a
// host appends; anything else is not that text.
TEST(ParameterText, ShowsText) {
    struct Case {
        const char* text;
        bool shown;
    };
    // The special text must be followed by the end, a blank or a unit after whitespace. Trailing
    // letters, a cut prefix, the text without its brackets, and an empty string all fail.
    const Case cases[] = {{"<off>", true},   {"  <off> ", true}, {"<off> bits", true}, {"<off>\tHz", true},
                          {"<off>x", false}, {"<of", false},     {"off", false},       {"", false}};
    for (const Case& c : cases) EXPECT_EQ(hux::shows_text(c.text, "<off>"), c.shown) << '"' << c.text << '"';
}

}  // namespace
