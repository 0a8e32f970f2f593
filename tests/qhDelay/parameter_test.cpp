// The delay's identity and parameters: table, value texts of its own classes and their
// round trips, and the state chunk it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hux/chunk.h"
#include "delay_rig.h"

using namespace delay_test;
using namespace Delay;

namespace {

// One expected parameter as the table test compares it; min, max and def are plain values, so the
// test turns the parameter's stored bounds through to_plain before comparing, and step_kind is 2
// for the rows whose plain range is a few whole steps and 0 for the rest.
struct Row {
    std::uint32_t id;
    const char* name;
    const char* unit;
    std::int32_t step_kind;
    bool modulatable;
    float min, max, def;  // plain
    const char* default_text;
};

// The rows follow the plugin's display order rather than id order (1 comes before 0, 16 before 12,
// 19 before 13), because the table test walks param_list by index.
const Row kRows[] = {
    {1, "Delay Base", "", 2, false, 0, 1, 0, "100ms"},
    {0, "Delay Factor L", "x", 0, true, 0.01f, 8, 1, "1.000"},
    {2, "Delay Factor R", "x", 0, true, 0.01f, 8, 1, "1.000"},
    {4, "Delay Link", "", 2, false, 0, 1, 0, "Off"},
    {5, "Feedback", "%", 0, true, 0, 100, 0, "0.0"},
    {6, "Low Cut", "Hz", 0, true, 20, 2000, 20, "<off>"},
    {7, "High Cut", "Hz", 0, true, 200, 20000, 20000, "<off>"},
    {8, "Mod Depth", "%", 0, true, 0, 100, 0, "0.0"},
    {9, "Mod Wave", "", 2, false, 0, 1, 0, "Triangle"},
    {10, "Mod Rate", "Hz", 0, true, 0.1f, 10, 1, "1.00"},
    {11, "Mod Stereo", "", 2, false, 0, 1, 0, "Off"},
    {16, "Input", "", 2, false, 0, 2, 0, "Stereo"},
    {12, "Ping Pong", "", 2, false, 0, 3, 0, "Off"},
    {19, "Character", "", 2, false, 0, 1, 0, "Clean"},
    {13, "Width", "%", 0, true, 0, 200, 100, "100.0"},
    {17, "Mix", "%", 0, true, 0, 100, 50, "50.0"},
    {18, "Output", "dB", 0, true, -12, 12, 0, "0.0"},
};

// Linear search by id through param_list; an unknown id throws instead of returning a dummy, so a
// wrong id stops the test rather than checking the wrong parameter.
hux::Parameter& param(Delay::Plugin& fx, std::uint32_t id) {
    for (hux::Parameter* p : fx.param_list)
        if (p->id == id) return *p;
    throw std::out_of_range("no such parameter");
}

// value_text takes a stored value, so the plain value goes through from_plain first; for a
// log-stored cut frequency, 1000 Hz becomes log2(1000) before formatting.
std::string text_of_plain(const hux::Parameter& p, float plain) { return p.value_text(p.from_plain(plain)); }

struct VectorSink final : hux::OutputStream {
    std::vector<std::uint8_t> bytes;
    // Appends every byte handed over, so the sink holds the whole chunk in write order.
    void write(const void* b, std::size_t n) override {
        const auto* c = static_cast<const std::uint8_t*>(b);
        bytes.insert(bytes.end(), c, c + n);
    }
};

struct VectorSource final : hux::InputStream {
    const std::vector<std::uint8_t>& bytes;
    std::size_t pos = 0;
    explicit VectorSource(const std::vector<std::uint8_t>& b) : bytes(b) {}
    // Reads all n bytes or none: a short read returns false and leaves pos where it was.
    bool read(void* b, std::size_t n) override {
        // Compares against the remaining count rather than pos + n, so a huge n cannot wrap the
        // sum; pos never passes size because it only advances after a full read.
        if (bytes.size() - pos < n) return false;
        std::memcpy(b, bytes.data() + pos, n);
        pos += n;
        return true;
    }
};

}  // namespace

TEST(Identity, NamesAndIds) {
    EXPECT_STREQ(Delay::Plugin::identity.name, "qhDelay");
    EXPECT_STREQ(Delay::Plugin::identity.clap_id, "qhDelay");
    EXPECT_EQ(Delay::Plugin::identity.chunk_id, 0xB493FA03u);
    EXPECT_EQ(Delay::Plugin::identity.program_number, 0u);
    const std::array<std::uint8_t, 16> cid{'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x03, 'q', 'h', 'd', 'e', 'l', 'a', 'y', 0, 0};
    EXPECT_EQ(Delay::Plugin::identity.vst3_cid, cid);
}

TEST(Parameters, TableInDisplayOrder) {
    ScriptedHost host;
    Delay::Plugin fx(host);
    // Checked first so that indexing param_list by the table's row numbers below stays in range.
    ASSERT_EQ(fx.param_list.size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        const hux::Parameter& p = *fx.param_list[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.id, r.id);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_STREQ(p.unit, r.unit);
        EXPECT_EQ(p.step_kind, r.step_kind);
        EXPECT_EQ(p.modulatable, r.modulatable);
        // The tolerance is relative with a floor of 1, so High Cut's max of 20000 allows 0.02
        // while Mod Rate's min of 0.1 still allows 1e-6.
        EXPECT_NEAR(p.to_plain(p.min), r.min, 1e-6f * std::max(1.0f, std::fabs(r.min)));
        EXPECT_NEAR(p.to_plain(p.max), r.max, 1e-6f * std::max(1.0f, std::fabs(r.max)));
        EXPECT_NEAR(p.to_plain(p.value), r.def, 1e-6f * std::max(1.0f, r.def));
        EXPECT_EQ(p.value_text(p.value), r.default_text);
    }
}

// Delay Factor and the cut frequencies store log2 of the plain value: the plain range 0.01 to 8
// with default 1 becomes log2(0.01) to 3 with default 0.
TEST(Parameters, LogarithmicBoundsAreStoredAsLog2) {
    ScriptedHost host;
    Delay::Plugin fx(host);
    EXPECT_FLOAT_EQ(fx.delay_factor_l.min, std::log2(0.01f));
    EXPECT_FLOAT_EQ(fx.delay_factor_l.max, 3.0f);
    EXPECT_FLOAT_EQ(fx.delay_factor_l.value, 0.0f);
    EXPECT_FLOAT_EQ(fx.high_cut_param.max, std::log2(20000.0f));
}

// ---- Feedback: the hyperbolic taper -----------------------------------------------------

TEST(FeedbackParameter, TaperBothWays) {
    ScriptedHost host;
    Delay::Plugin fx(host);
    const ParameterHyper& p = fx.feedback_param;
    // Stored and plain Feedback values in pairs, checked both ways, for example stored 50 shows as
    // 75 percent, and typed "90" reads back as stored 75.
    const std::pair<float, float> table[] = {{0, 0}, {25, 50}, {50, 75}, {75, 90}, {100, 100}};
    for (auto [stored, plain] : table) {
        EXPECT_FLOAT_EQ(p.to_plain(stored), plain) << stored;
        EXPECT_FLOAT_EQ(p.from_plain(plain), stored) << plain;
    }
    EXPECT_EQ(p.value_text(50.0f), "75.0");
    EXPECT_FLOAT_EQ(p.text_to_internal("90"), 75.0f);
    EXPECT_FLOAT_EQ(p.text_to_internal("90 %"), 75.0f);
    EXPECT_TRUE(std::isnan(p.text_to_internal("lots")));
}

// Above 150 the taper's formula turns negative; a typed value beyond the range means the end.
TEST(FeedbackParameter, TypedValuesBeyondTheRangeClampToItsEnds) {
    ScriptedHost host;
    Delay::Plugin fx(host);
    const ParameterHyper& p = fx.feedback_param;
    // Any typed value from 101 up gives the stored maximum of 100, and any negative one gives 0,
    // rather than a value outside the range.
    for (const char* text : {"101", "150", "151", "200", "100000"}) EXPECT_FLOAT_EQ(p.text_to_internal(text), 100.0f) << text;
    for (const char* text : {"-1", "-500"}) EXPECT_FLOAT_EQ(p.text_to_internal(text), 0.0f) << text;
    // And through a program (a state load).
    Rig rig;
    // The rig's set takes plain values; plain 200 ends at the stored maximum and a derived
    // feedback of exactly 1.
    rig.set({{kFeedback, 200.0f}});
    EXPECT_FLOAT_EQ(fx.feedback_param.max, rig.effect.feedback_param.value);
    EXPECT_EQ(rig.effect.feedback, 1.0);
}

// ---- Cut frequencies: "<off>" at the open end ----------------------------------------------

struct CutText {
    std::uint32_t id;
    float plain;
    const char* text;
    bool filter_on;
};

// Each case pairs a plain frequency with the text it must show and whether the filter must then be
// on.
class CutTexts : public ::testing::TestWithParam<CutText> {};

TEST_P(CutTexts, TextAndFilterAgree) {
    const CutText c = GetParam();
    Rig rig;
    const hux::Parameter& p = param(rig.effect, c.id);
    EXPECT_EQ(text_of_plain(p, c.plain), c.text);
    rig.set({{c.id, c.plain}});
    // Picks the on flag that belongs to the cut being tested.
    EXPECT_EQ(c.id == kLowCut ? rig.effect.low_cut_on : rig.effect.high_cut_on, c.filter_on);
    EXPECT_EQ(p.value_text(p.value), c.text);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, CutTexts,
                         ::testing::Values(CutText{kLowCut, 20.0f, "<off>", false},
                                           CutText{kLowCut, 20.09f, "<off>", false},
                                           CutText{kLowCut, 20.1f, "20.1", true},
                                           CutText{kLowCut, 1000.0f, "1000.0", true},
                                           CutText{kHighCut, 20000.0f, "<off>", false},
                                           CutText{kHighCut, 19950.0f, "<off>", false},
                                           CutText{kHighCut, 19900.0f, "19900.0", true},
                                           CutText{kHighCut, 200.0f, "200.0", true}));

// format works on the value passed in, so a parameter can format any shown value; even NaN on High
// Cut comes out as "<off>".
TEST(CutTexts, FormatDependsOnTheValueShownNotTheCurrentOne) {
    ScriptedHost host;
    Delay::Plugin fx(host);
    hux::stringstream s;
    fx.low_cut_param.format(s, 1000.0f);
    EXPECT_EQ(s.text, "1000.0");
    hux::stringstream n;
    fx.high_cut_param.format(n, std::nanf(""));
    EXPECT_EQ(n.text, "<off>");
}

// "<off>" reads back as a value that is shown "<off>" again and switches the filter off.
TEST(CutTexts, OffReadsBack) {
    for (std::uint32_t id : {kLowCut, kHighCut}) {
        Rig rig;
        hux::Parameter& p = param(rig.effect, id);
        rig.set({{id, 1000.0f}});
        ASSERT_TRUE(id == kLowCut ? rig.effect.low_cut_on : rig.effect.high_cut_on);
        // Spacing and letter case do not matter, and each of these texts must parse to a real
        // value that formats as "<off>" again.
        for (const char* text : {"<off>", " <off> ", "off", "OFF"}) {
            const float v = p.text_to_internal(text);
            ASSERT_FALSE(std::isnan(v)) << text;
            EXPECT_EQ(p.value_text(v), "<off>") << text;
        }
        // The parsed value is clamped to the stored range and turned to plain before the rig sets
        // it, as the rig takes plain values.
        const float v = hux::clamp(p.text_to_internal("<off>"), p.min, p.max);
        rig.set({{id, p.to_plain(v)}});
        EXPECT_FALSE(id == kLowCut ? rig.effect.low_cut_on : rig.effect.high_cut_on);
        // Plain numbers still parse as log2 of the frequency in Hz.
        EXPECT_NEAR(p.text_to_internal("250"), std::log2(250.0f), 1e-6f);
    }
}

// ---- State ---------------------------------------------------------------------------

TEST(State, ChunkCarriesOneProgramOfSeventeenValues) {
    Rig rig;
    rig.set({{kFeedback, 90.0f}, {kLowCut, 300.0f}, {kPingPong, 3.0f}});
    VectorSink sink;
    hux::chunk::save_state(rig.effect, Delay::Plugin::identity.chunk_id, Delay::Plugin::identity.program_number, sink);
    // The check below copies the chunk id from bytes 4 to 11, so at least 12 bytes must exist
    // before memcpy.
    ASSERT_GE(sink.bytes.size(), 12u);
    std::uint64_t chunk_id = 0;
    std::memcpy(&chunk_id, sink.bytes.data() + 4, 8);
    EXPECT_EQ(chunk_id, 0xB493FA03u);

    VectorSource source(sink.bytes);
    hux::chunk::Parser parser(source, 0xB493FA03u);
    hux::Program program;
    ASSERT_TRUE(parser.parse_next_program(program));
    EXPECT_EQ(program.number, 0u);
    std::vector<std::uint32_t> ids;
    for (auto [id, v] : program.values) ids.push_back(id);
    // All seventeen ids appear in ascending order, not the display order of the table above.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19}));
    EXPECT_FLOAT_EQ(program.values.at(kFeedback), 90.0f);
    // Low Cut is stored as log2 and converted back, so a small error is allowed.
    EXPECT_NEAR(program.values.at(kLowCut), 300.0f, 1e-3f);

    // Another instance takes it back with the same derived state.
    Rig other;
    // The program is applied to a fresh rig and exchange() runs before the derived feedback,
    // low-cut coefficient and ping-pong lane are compared with the first rig.
    other.effect.apply_program(program);
    other.exchange();
    EXPECT_EQ(other.effect.feedback, rig.effect.feedback);
    EXPECT_EQ(other.effect.low_cut.b0, rig.effect.low_cut.b0);
    EXPECT_EQ(other.effect.ping_mask.lane, rig.effect.ping_mask.lane);
}
