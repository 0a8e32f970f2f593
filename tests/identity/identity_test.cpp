// What saved projects and hosts hold on to, for all thirteen deliverables, through the built
// libraries: plug-in name, CLAP id and features, VST3 class record and id bytes, the state
// chunk's chunk_id and program number, and every parameter's place, id, name, unit, range,
// default, stepping, modulation flag, list items and value texts, in both plug-in interfaces.
// The tables are written from the design of each effect, not read back from its code.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// How a parameter stores and shows its value.
enum class Kind {
    // Kinds decide only how the expected host-facing values and texts in the tables below are
    // derived; the plug-ins themselves are reached solely through their built libraries.
    Linear,   // identity, fixed-point text with its decimals
    Percent,  // Linear with unit "%", 0..100, one decimal
    Log,      // stores log2f of the shown value
    Enum,     // item index, item text
    Switch,   // 0/1, "Off"/"On"
    Int,      // nearest integer
    Cubic,    // compressor: stores cbrtf of the shown value
    // Worked through internal(): shown 50 gives 7500 / 100 - 50 = 25, shown 75 gives 50, shown 90
    // gives 75, and shown 0 and 100 map to 0 and 100, which is what the delay's Feedback texts
    // expect.
    Hyper,    // delay feedback: hyperbolic taper 150 - 7500 / (x + 50)
    Locut,    // delay low cut: Log with "<off>" at the bottom
    Hicut,    // delay high cut: Log with "<off>" at the top
    Reso,     // crusher resolution: Linear with "<off>" above 16
};

// The two delay cut kinds also store log2f of the shown value, so internal() and every range
// derived from it treat them exactly like Log.
bool is_log(Kind k) { return k == Kind::Log || k == Kind::Locut || k == Kind::Hicut; }

// One parameter in display order. min, max and def are shown (plain) values.
struct Param {
    // Host-facing parameter id, independent of display position: the reverb lists ids 8 and 9
    // before 0.
    std::uint32_t id;
    const char* name;
    Kind kind;
    const char* unit;
    // For Enum and Switch max is the last index, and ClapParameters requires items to hold exactly
    // max + 1 entries.
    double min, max, def;
    // Any nonzero value adds the CLAP stepped flag and gives VST3 a step count of max - min; only
    // 2 also selects the VST3 list flag, so Int parameters stay plain automatable there.
    int step_kind;  // 0 continuous, 1 integer steps, 2 list
    // Adds the CLAP modulatable flag; every list or switch parameter in the table leaves it false.
    bool modulatable;
    // Compared bare with the VST3 text, and with a blank and the unit appended (in UTF-8) with the
    // CLAP text.
    const char* default_text;  // without unit
    // Filled only for Enum rows; Switch texts are checked against fixed "Off" and "On" instead.
    std::vector<const char*> items = {};

    // The internal (host-facing) value of a shown value, in single precision.
    double internal(double plain) const {
        // Narrowing to float first makes the expectations match single-precision arithmetic, so
        // ranges can be compared exactly.
        const float p = static_cast<float>(plain);
        // Example: shown 20000 gives log2f(20000.0f), about 14.287712, the stored maximum listed
        // for the reverb's High Cut.
        if (is_log(kind)) return static_cast<double>(log2f(p));
        // Example: shown 20 gives about 2.7144177 and shown 1 gives 1, the compressor Attack
        // bounds in the stored table.
        if (kind == Kind::Cubic) return static_cast<double>(cbrtf(p));
        if (kind == Kind::Hyper) return static_cast<double>(7500.0f / (150.0f - p) - 50.0f);
        // Linear, Percent, Enum, Switch, Int and Reso store the shown value unchanged.
        return static_cast<double>(p);
    }
};

// A value text: the internal value and the text without unit.
struct Text {
    std::uint32_t id;
    // Host-facing (internal) value, not normalised; Vst3Parameters converts it with the row's
    // internal range.
    double internal;
    const char* text;
};

// A typed text and the internal value it reads as.
struct Parse {
    std::uint32_t id;
    const char* text;
    // Compared in single precision, since the plug-ins report float values widened to double.
    double internal;
};

// One built plug-in; its position in deliverables() is the test parameter and its name picks the
// library files.
struct Deliverable {
    const char* name;
    const char* clap_id;  // exact, or the ending of a reverse-domain id when `clap_suffix`
    // True switches ClapDescriptor from an exact id comparison to an ending match plus domain
    // checks.
    bool clap_suffix;
    // Sixteen bytes compared with the VST3 class id; ThirteenDistinctDeliverables enforces the
    // length and uniqueness.
    std::vector<std::uint8_t> cid;
    // Compared with the 64-bit id read little-endian from bytes 4 to 11 of a saved chunk.
    std::uint64_t chunk_id;
    std::uint32_t program_number;
    // Display order, which both interfaces must report index for index.
    std::vector<Param> params;
    // Checked through both interfaces; VST3 skips entries its float mapping cannot reach exactly.
    std::vector<Text> texts = {};
    // Parsing is checked through CLAP only.
    std::vector<Parse> parses = {};
};

// Three letters, then the four bytes of chunk_id high byte first, then nine name bytes: 3 + 4 + 9
// = 16. Example: 0x11223344 contributes 11 22 33 44.
std::vector<std::uint8_t> vst_form(std::uint32_t chunk_id, const char* lower) {
    std::vector<std::uint8_t> cid = {'V', 'S', 'T', static_cast<std::uint8_t>(chunk_id >> 24),
                                     static_cast<std::uint8_t>(chunk_id >> 16), static_cast<std::uint8_t>(chunk_id >> 8),
                                     static_cast<std::uint8_t>(chunk_id)};
    // Reads all nine bytes even past a terminator, so the argument must hold nine readable bytes;
    // NAME9 pads it.
    for (int i = 0; i < 9; ++i) cid.push_back(lower[i] ? static_cast<std::uint8_t>(lower[i]) : 0);
    return cid;
}

// Seven zero bytes stand where vst_form puts letters and chunk id, followed by the same nine name
// bytes.
std::vector<std::uint8_t> zero_form(const char* lower) {
    std::vector<std::uint8_t> cid(7, 0);
    for (int i = 0; i < 9; ++i) cid.push_back(lower[i] ? static_cast<std::uint8_t>(lower[i]) : 0);
    return cid;
}

// Nine bytes of the lower-case name, zero-padded (the arrays above read at most nine).
#define NAME9(s) s "\0\0\0\0\0\0\0\0\0"

// Short names keep table rows on one line; rarer kinds are spelled out as Kind::... in the rows.
constexpr Kind L = Kind::Linear, PC = Kind::Percent, LG = Kind::Log, E = Kind::Enum, SW = Kind::Switch;

// Twenty-eight entries, matching the 0..27 range of qhDualFilter's LFO Sync.
const char* const kSync[] = {"Off",   "1/32",  "1/16",  "1/8",   "1/4",   "1/2",   "1/1",   "2/1",   "4/1",   "8/1",
                             "1/32T", "1/16T", "1/8T",  "1/4T",  "1/2T",  "1/1T",  "2/1T",  "4/1T",  "8/1T",  "1/32.",
                             "1/16.", "1/8.",  "1/4.",  "1/2.",  "1/1.",  "2/1.",  "4/1.",  "8/1."};
// Twelve entries, matching the 0..11 range of both filter type parameters.
const std::vector<const char*> kFilterTypes = {"Off", "LP2", "LP4", "HP2", "HP4", "BP2",
                                               "BP4", "Notch2", "AP4+", "AP4-", "Comb+", "Comb-"};

const std::vector<Deliverable>& deliverables() {
    // Built once on first call and shared by every test. In each entry the texts and parses follow
    // from internal(): the crusher's 16.05 reads "<off>" because Reso turns off above 16, and the
    // channel tool's switch shows "Off" at 0.49 and "On" at 0.5.
    static const std::vector<Deliverable> all = {
        {"qhDualFilter", "qhDualFilter", false, zero_form(NAME9("qhdualfil")), 0xB493FA0C, 0,
         {
             {0, "Filter Type 1", E, "", 0, 11, 0, 2, false, "Off", kFilterTypes},
             {1, "Filter Type 2", E, "", 0, 11, 0, 2, false, "Off", kFilterTypes},
             {2, "Filter Routing", E, "", 0, 2, 0, 2, false, "Serial", {"Serial", "Parallel", "Diff"}},
             {3, "Filter Balance", PC, "%", 0, 100, 100, 0, true, "100.0"},
             {4, "Filter Cutoff", LG, "Hz", 10, 22000, 22000, 0, true, "22000.0"},
             {5, "Filter Offset", L, "st", -36, 36, 0, 0, true, "0.0"},
             {6, "Filter Q", L, "%", 0, 100, 0, 0, true, "0.0"},
             {7, "Filter Mod", L, "oct", 0, 8, 0, 0, true, "0.00"},
             {8, "Amp Mod", L, "%", 0, 100, 0, 0, true, "0.0"},
             {9, "LFO Rate", LG, "Hz", 0.02, 20, 1, 0, true, "1.00"},
             {10, "LFO Phase", L, "\xB0", 0, 360, 0, 0, true, "0.0"},
             {11, "LFO Sync", E, "", 0, 27, 0, 2, false, "Off", std::vector<const char*>(std::begin(kSync), std::end(kSync))},
             {12, "LFO Wave", E, "", 0, 4, 0, 2, false, "Triangle", {"Triangle", "Sine", "Square", "Ramp Up", "Ramp Dn"}},
             {13, "LFO Stereo", SW, "", 0, 1, 0, 2, false, "Off"},
             {14, "Pan Law", L, "dB", -9, -3, -6, 0, true, "-6.0"},
             {15, "Mix", PC, "%", 0, 100, 100, 0, true, "100.0"},
             {16, "Output", L, "dB", -12, 12, 0, 0, true, "0.0"},
         },
         {{4, static_cast<double>(log2f(10.0f)), "10.0"}, {7, 2.345, "2.35"}, {9, static_cast<double>(log2f(0.02f)), "0.02"},
          {10, 90.0, "90.0"}, {14, -3.0, "-3.0"}, {5, -36.0, "-36.0"}},
         {{4, "1000", static_cast<double>(log2f(1000.0f))}, {10, "180", 180.0}}},

        {"qhReverb", "qhReverb", false, vst_form(0xB493FA08, NAME9("qhreverb")), 0xB493FA08, 1,
         {
             {8, "Pre Delay", L, "ms", 0, 100, 0, 0, true, "0.0"},
             {9, "Type", E, "", 0, 1, 0, 2, false, "I", {"I", "II"}},
             {0, "Size", LG, "m", 10, 160, 40, 0, true, "40.0"},
             {1, "Time", LG, "ms", 100, 40000, 2000, 0, true, "2000.0"},
             {7, "Diffusion", Kind::Int, "", 0, 4, 4, 1, true, "4"},
             {2, "Mod", L, "%", 0, 100, 0, 0, true, "0.0"},
             {3, "Damp", L, "%", 0, 100, 0, 0, true, "0.0"},
             {4, "Low Cut", LG, "Hz", 20, 2000, 20, 0, true, "20.0"},
             {5, "High Cut", LG, "Hz", 200, 20000, 20000, 0, true, "20000.0"},
             {6, "Mix", L, "%", 0, 100, 30, 0, true, "30.0"},
         },
         {{7, 2.5, "3"}, {7, 1.49, "1"}, {1, static_cast<double>(log2f(40000.0f)), "40000.0"}, {0, 3.321928, "10.0"}},
         {{1, "500", static_cast<double>(log2f(500.0f))}, {7, "3", 3.0}}},

        {"qhDelay", "qhDelay", false, vst_form(0xB493FA03, NAME9("qhdelay")), 0xB493FA03, 0,
         {
             {1, "Delay Base", E, "", 0, 1, 0, 2, false, "100ms", {"100ms", "1/8 note"}},
             {0, "Delay Factor L", LG, "x", 0.01, 8, 1, 0, true, "1.000"},
             {2, "Delay Factor R", LG, "x", 0.01, 8, 1, 0, true, "1.000"},
             {4, "Delay Link", SW, "", 0, 1, 0, 2, false, "Off"},
             {5, "Feedback", Kind::Hyper, "%", 0, 100, 0, 0, true, "0.0"},
             {6, "Low Cut", Kind::Locut, "Hz", 20, 2000, 20, 0, true, "<off>"},
             {7, "High Cut", Kind::Hicut, "Hz", 200, 20000, 20000, 0, true, "<off>"},
             {8, "Mod Depth", L, "%", 0, 100, 0, 0, true, "0.0"},
             {9, "Mod Wave", E, "", 0, 1, 0, 2, false, "Triangle", {"Triangle", "Sine"}},
             {10, "Mod Rate", LG, "Hz", 0.1, 10, 1, 0, true, "1.00"},
             {11, "Mod Stereo", SW, "", 0, 1, 0, 2, false, "Off"},
             {16, "Input", E, "", 0, 2, 0, 2, false, "Stereo", {"Stereo", "Stereo Inv", "Mono"}},
             {12, "Ping Pong", E, "", 0, 3, 0, 2, false, "Off", {"Off", "Left In", "Right In", "L+R In"}},
             {19, "Character", E, "", 0, 1, 0, 2, false, "Clean", {"Clean", "Tape"}},
             {13, "Width", L, "%", 0, 200, 100, 0, true, "100.0"},
             {17, "Mix", PC, "%", 0, 100, 50, 0, true, "50.0"},
             {18, "Output", L, "dB", -12, 12, 0, 0, true, "0.0"},
         },
         {{5, 25.0, "50.0"}, {5, 50.0, "75.0"}, {5, 75.0, "90.0"}, {5, 100.0, "100.0"},
          {6, static_cast<double>(log2f(20.09f)), "<off>"}, {6, static_cast<double>(log2f(20.1f)), "20.1"},
          {6, static_cast<double>(log2f(1000.0f)), "1000.0"}, {7, static_cast<double>(log2f(19950.0f)), "<off>"},
          {7, static_cast<double>(log2f(19900.0f)), "19900.0"}, {0, static_cast<double>(log2f(0.01f)), "0.010"},
          {0, 3.0, "8.000"}},
         {{5, "90", 75.0}, {5, "0", 0.0}, {6, "1000", static_cast<double>(log2f(1000.0f))},
          {6, "<off>", static_cast<double>(log2f(20.0f))}, {7, "<off>", static_cast<double>(log2f(20000.0f))}}},

        {"qhComp", ".comp", true, zero_form(NAME9("qhcomp")), 0xC493FA0F, 0,
         {
             {0, "Thresh Down", L, "dB", -36, 0, 0, 0, true, "0.0"},
             {1, "Thresh Up", L, "dB", -36, -6, -36, 0, true, "-36.0"},
             {2, "Ratio", LG, "", 1, 20, 1, 0, true, "1.0"},
             {3, "Attack", Kind::Cubic, "ms", 0, 20, 1, 0, true, "1.00"},
             {4, "Release", LG, "ms", 40, 1000, 200, 0, true, "200.0"},
             {7, "Limiter Attack", E, "", 0, 5, 0, 2, false, "Off", {"Off", "0 ms", "1 ms", "2 ms", "4 ms", "8 ms"}},
             {5, "Output", L, "dB", -24, 0, 0, 0, true, "0.0"},
         },
         {{3, static_cast<double>(cbrtf(20.0f)), "20.00"}, {3, 0.5, "0.13"}, {2, static_cast<double>(log2f(20.0f)), "20.0"},
          {4, static_cast<double>(log2f(40.0f)), "40.0"}},
         {{3, "8", 2.0}, {2, "4", 2.0}}},

        {"qhLimiter", ".limiter", true, vst_form(0xC493FA12, NAME9("qhlimiter")), 0xC493FA12, 0,
         {
             {0, "Threshold", L, "dB", -24, 0, 0, 0, true, "0.0"},
             {1, "Output", L, "dB", -12, 0, 0, 0, true, "0.0"},
         },
         {{0, -12.0, "-12.0"}, {1, -0.05, "-0.1"}},
         {{0, "-6.5 dB", -6.5}}},

        {"qhChorus", "qhChorus", false, vst_form(0xB493FA0E, NAME9("qhchorus")), 0xB493FA0E, 0,
         {
             {0, "Type", E, "", 0, 5, 0, 2, false, "Chorus", {"Chorus", "Chorus+", "Ensemble", "Dim", "Dim+", "Wobble"}},
             {1, "Offset", L, "ms", 0, 40, 0, 0, true, "0.0"},
             {2, "Depth", LG, "ms", 1, 40, 4, 0, true, "4.0"},
             {3, "Rate", LG, "Hz", 0.1, 10, 1, 0, true, "1.0"},
             {4, "Width", L, "%", 0, 200, 100, 0, true, "100.0"},
             {6, "Invert", SW, "", 0, 1, 0, 2, false, "Off"},
             {5, "Mix", L, "%", 0, 100, 50, 0, true, "50.0"},
         },
         {{2, 5.321928024291992, "40.0"}, {3, -3.321928024291992, "0.1"}},
         {{3, "2", 1.0}}},

        {"qhFreqSplitter", "qhFreqSplitter", false, vst_form(0xB493FA09, NAME9("qhfreqspl")), 0xB493FA09, 0,
         {
             {2, "Filter Order", E, "", 0, 1, 0, 2, false, "2", {"2", "4"}},
             {0, "Split Freq 1", LG, "Hz", 20, 22000, 300, 0, true, "300.0"},
             {1, "Split Freq 2", LG, "Hz", 20, 22000, 22000, 0, true, "22000.0"},
         },
         {{0, 4.321928024291992, "20.0"}, {1, 14.425215721130371, "22000.0"}},
         {{0, "1000", static_cast<double>(log2f(1000.0f))}}},

        {"qhFixedFilter", "qhFixedFilter", false, vst_form(0xB493FA01, NAME9("qhfixedfi")), 0xB493FA01, 0,
         {
             {0, "Type", E, "", 0, 1, 0, 2, false, "LP", {"LP", "HP"}},
             {1, "Order", E, "", 0, 2, 0, 2, false, "6dB", {"6dB", "12dB", "24dB"}},
             {3, "Edge", E, "", 0, 1, 0, 2, false, "Soft", {"Soft", "Sharp"}},
             {2, "Cutoff", LG, "Hz", 20, 20000, 20000, 0, true, "20000.0"},
         },
         {{2, static_cast<double>(log2f(20.0f)), "20.0"}},
         {{2, "440", static_cast<double>(log2f(440.0f))}}},

        {"qhClipper", "qhClipper", false, zero_form(NAME9("qhclipper")), 0xB493FA0A, 0,
         {
             {4, "Type", E, "", 0, 1, 0, 2, false, "Clip", {"Clip", "Fold"}},
             {0, "Gain", L, "dB", -12, 24, 0, 0, true, "0.0"},
             {1, "Knee", L, "%", 0, 100, 50, 0, true, "50.0"},
             {2, "Asymmetry", L, "%", -100, 100, 0, 0, true, "0.0"},
             {3, "Output", L, "dB", -12, 12, 0, 0, true, "0.0"},
         },
         {{2, -100.0, "-100.0"}, {0, 0.35, "0.4"}},
         {{2, "-25", -25.0}}},

        {"qhErosion", "qhErosion", false, zero_form(NAME9("qherosion")), 0xB493FA0D, 1,
         {
             {0, "Mode", E, "", 0, 1, 0, 2, false, "Normal", {"Normal", "Ring Mod"}},
             {1, "Source", E, "", 0, 1, 0, 2, false, "Noise", {"Noise", "Sine"}},
             {5, "Wide", SW, "", 0, 1, 0, 2, false, "Off"},
             {2, "Frequency", LG, "Hz", 40, 16000, 800, 0, true, "800.0"},
             {3, "Q", L, "%", 0, 100, 0, 0, true, "0.0"},
             {4, "Depth", L, "%", 0, 100, 50, 0, true, "50.0"},
         },
         {{2, 5.321928024291992, "40.0"}, {2, 13.965784072875977, "16000.0"}},
         {{2, "800", 9.643856048583984}}},

        {"qhGlitch", ".glitch", true, vst_form(0xB493FA07, NAME9("qhglitch")), 0xB493FA07, 0,
         {
             {0, "Detune", L, "st", -12, 12, 0, 0, true, "0.00"},
             {1, "Window Size", LG, "ms", 4, 400, 40, 0, true, "40.0"},
             {2, "Overlap", PC, "%", 0, 100, 50, 0, true, "50.0"},
             {3, "Window Mode", E, "", 0, 1, 0, 2, false, "Fixed", {"Fixed", "Random"}},
             {4, "Scatter", L, "ms", 0, 1000, 0, 0, true, "0.0"},
             {5, "Repeat", PC, "%", 0, 100, 0, 0, true, "0.0"},
             {6, "Reverse", PC, "%", 0, 100, 0, 0, true, "0.0"},
         },
         {{0, 0.0004, "0.00"}, {0, -12.0, "-12.00"}, {1, 2.0, "4.0"}, {1, 8.643856048583984, "400.0"}},
         {{1, "40", 5.321928024291992}}},

        {"qhCrusher", "qhCrusher", false, zero_form(NAME9("qhcrusher")), 0xB493FA02, 0,
         {
             {0, "Resolution", Kind::Reso, "bits", 1, 17, 17, 0, true, "<off>"},
             {1, "Decimate", LG, "Hz", 100, 40000, 40000, 0, true, "40000.0"},
         },
         {{0, 16.0, "16.0"}, {0, 16.05, "<off>"}, {0, 1.0, "1.0"}, {1, static_cast<double>(log2f(100.0f)), "100.0"}},
         {{0, "4.5", 4.5}, {0, "<off>", 17.0}}},

        {"qhChannelTool", "qhChannelTool", false, vst_form(0xB493FA0B, NAME9("qhchannel")), 0xB493FA0B, 0,
         {
             {0, "Delay L", L, "ms", -100, 100, 0, 0, true, "0.0"},
             {1, "Delay R", L, "ms", -100, 100, 0, 0, true, "0.0"},
             {2, "Delay Link", SW, "", 0, 1, 1, 2, false, "On"},
             {3, "Invert L", SW, "", 0, 1, 0, 2, false, "Off"},
             {4, "Invert R", SW, "", 0, 1, 0, 2, false, "Off"},
             {5, "Flip L-R", SW, "", 0, 1, 0, 2, false, "Off"},
             {6, "Width", L, "%", 0, 200, 100, 0, true, "100.0"},
             {7, "Pan", L, "%", -100, 100, 0, 0, true, "0.0"},
             {8, "Gain", L, "dB", -36, 24, 0, 0, true, "0.0"},
         },
         {{0, -5.0, "-5.0"}, {7, -50.0, "-50.0"}, {2, 0.49, "Off"}, {2, 0.5, "On"}},
         {{8, "-36", -36.0}}},
    };
    // Its thirteen entries are what the Range(0, 13) instantiation indexes.
    return all;
}

// Names each instantiated test after the deliverable instead of its index.
std::string name_of(const ::testing::TestParamInfo<std::size_t>& info) { return deliverables()[info.param].name; }

class Identity : public ::testing::TestWithParam<std::size_t> {
protected:
    // Reference into the static table, valid for the whole run.
    const Deliverable& d() const { return deliverables()[GetParam()]; }
};

// ---- CLAP ----

TEST_P(Identity, ClapDescriptor) {
    hux_test::ClapHost host(hux_test::clap_path(d().name));
    // Each library must expose exactly one plug-in.
    EXPECT_EQ(host.factory().get_plugin_count(&host.factory()), 1u);
    const clap_plugin_descriptor_t& desc = host.descriptor();
    if (d().clap_suffix) {
        // A reverse-domain id: at least two domain labels in front of the ending.
        const std::string id = desc.id;
        const std::string end = d().clap_id;
        // Asserted rather than expected: with an equal size the domain would be empty and front()
        // and back() below would be undefined.
        ASSERT_GT(id.size(), end.size());
        EXPECT_EQ(id.substr(id.size() - end.size()), end) << id;
        const std::string domain = id.substr(0, id.size() - end.size());
        // Example: "a.b.comp" with ending ".comp" leaves domain "a.b", which has a dot, none of
        // blank, slash or colon, and no dot at either end; the end check also rejects "a..comp".
        EXPECT_NE(domain.find('.'), std::string::npos) << id;
        EXPECT_EQ(domain.find_first_of(" /:"), std::string::npos) << id;
        EXPECT_NE(domain.front(), '.');
        EXPECT_NE(domain.back(), '.');
        // Passes the id read back, since only its ending is fixed by the table.
        test_support::expect_clap_descriptor(host, desc.id, d().name, "0.11.0");
    } else {
        test_support::expect_clap_descriptor(host, d().clap_id, d().name, "0.11.0");
    }
    // Vendor is fixed while manual, support and description stay empty.
    EXPECT_STREQ(desc.vendor, "Quarnholt Engineering");
    // The CLAP version must be both compatible and exactly 1.2.3.
    EXPECT_TRUE(clap_version_is_compatible(desc.clap_version));
    EXPECT_EQ(desc.clap_version.major, 1u);
    EXPECT_EQ(desc.clap_version.minor, 2u);
    EXPECT_EQ(desc.clap_version.revision, 3u);
    EXPECT_STREQ(desc.manual_url, "");
    EXPECT_STREQ(desc.support_url, "");
    EXPECT_STREQ(desc.description, "");
}

// Every parameter is automatable. Example: an Enum row with step_kind 2 and modulatable false
// gives AUTOMATABLE | STEPPED.
std::uint32_t clap_flags(const Param& p) {
    std::uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (p.step_kind != 0) flags |= CLAP_PARAM_IS_STEPPED;
    if (p.modulatable) flags |= CLAP_PARAM_IS_MODULATABLE;
    return flags;
}

// Latin-1 bytes as UTF-8, as the CLAP binding hands texts to hosts.
std::string utf8(std::string_view latin1) {
    // Bytes below 0x80 pass through; others become two bytes. Example: the \xB0 unit of LFO Phase
    // gives 0xC0 | 2 = 0xC2, then 0x80 | 0x30 = 0xB0.
    std::string out;
    for (const unsigned char b : latin1) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// A value text as a CLAP host reads it: text, blank, unit, in UTF-8 (the tables hold Latin-1).
std::string with_unit(const char* text, const char* unit) { return utf8(std::string(text) + " " + unit); }

TEST_P(Identity, ClapParameters) {
    hux_test::ClapHost host(hux_test::clap_path(d().name));
    auto plugin = host.create();
    std::vector<test_support::ClapParamRow> rows;
    for (const Param& p : d().params) {
        // default_text starts as nullptr and is filled below once texts has stopped growing.
        rows.push_back({p.id, p.name, p.internal(p.min), p.internal(p.max), p.internal(p.def), clap_flags(p), nullptr});
    }
    // Exact doubles: ranges and defaults are single-precision values handed on unchanged.
    std::vector<std::string> texts;
    // All texts are pushed before any c_str() is taken, because a reallocation during push_back
    // would leave earlier pointers dangling.
    for (const Param& p : d().params) texts.push_back(with_unit(p.default_text, p.unit));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].default_text = texts[i].c_str();
    // Exact match works because internal() narrows to float just as the plug-in does.
    test_support::expect_clap_params(plugin, rows, test_support::Match::Exact);

    for (const Param& p : d().params) {
        SCOPED_TRACE(p.name);
        if (p.kind == Kind::Enum) {
            // The Enum's internal value is the item index, so items must cover 0..max with no
            // gaps.
            ASSERT_EQ(p.items.size(), static_cast<std::size_t>(p.max) + 1);
            for (std::size_t i = 0; i < p.items.size(); ++i) {
                EXPECT_EQ(plugin.text(p.id, static_cast<double>(i)), with_unit(p.items[i], ""));
            }
            // Beyond either end: the nearest item.
            EXPECT_EQ(plugin.text(p.id, -3.0), with_unit(p.items.front(), ""));
            EXPECT_EQ(plugin.text(p.id, p.max + 5.0), with_unit(p.items.back(), ""));
        } else if (p.kind == Kind::Switch) {
            // An empty unit still leaves the separating blank, hence the trailing space.
            EXPECT_EQ(plugin.text(p.id, 0.0), "Off ");
            EXPECT_EQ(plugin.text(p.id, 1.0), "On ");
        }
    }
}

TEST_P(Identity, ClapValueTexts) {
    hux_test::ClapHost host(hux_test::clap_path(d().name));
    auto plugin = host.create();
    std::map<std::uint32_t, const char*> units;
    // Texts refer to parameters by id, not position, so units are looked up by id; at() throws for
    // an id missing from the table.
    for (const Param& p : d().params) units[p.id] = p.unit;
    for (const Text& t : d().texts) {
        SCOPED_TRACE(testing::Message() << "id " << t.id << " value " << t.internal);
        EXPECT_EQ(plugin.text(t.id, t.internal), with_unit(t.text, units.at(t.id)));
    }
    for (const Parse& t : d().parses) {
        SCOPED_TRACE(testing::Message() << "id " << t.id << " text " << t.text);
        // An empty optional means the plug-in refused the text; ASSERT stops the test there.
        const std::optional<double> v = plugin.parse(t.id, t.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_FLOAT_EQ(static_cast<float>(*v), static_cast<float>(t.internal));
    }
}

// ---- VST3 ----

TEST_P(Identity, Vst3Class) {
    vst3host::Module module(vst3host::vst3_path(d().name));
    // One class per module, as for CLAP.
    ASSERT_EQ(module.factory()->countClasses(), 1);
    test_support::expect_vst3_class(module, d().name, d().cid, "Audio Module Class", "Fx");
    const sb::PClassInfo2 info = module.class_info2();
    // Many instances and no class flags.
    EXPECT_EQ(info.cardinality, sb::PClassInfo::kManyInstances);
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_STREQ(info.version, "0.11.0");
    EXPECT_STREQ(info.sdkVersion, "VST 3.8.0");
    EXPECT_STREQ(info.vendor, "");
    const sb::PClassInfo plain = module.class_info();
    // Compares 16 bytes, which relies on cid having that length.
    EXPECT_EQ(std::memcmp(plain.cid, d().cid.data(), 16), 0);
    EXPECT_STREQ(plain.name, d().name);
}

// Unit bytes reach the host as Latin-1 code points.
std::string utf8_unit(const char* unit) { return utf8(unit); }

// Linear in the internal domain. Example: reverb Size 10..160 default 40 gives (5.321928 -
// 3.321928) / (7.321928 - 3.321928) = 0.5.
double normalized(const Param& p, double plain) {
    return (p.internal(plain) - p.internal(p.min)) / (p.internal(p.max) - p.internal(p.min));
}

TEST_P(Identity, Vst3Parameters) {
    vst3host::Module module(vst3host::vst3_path(d().name));
    vst3host::Instance fx(module);
    std::vector<std::string> units;
    // units is filled completely first so the c_str() pointers stored in rows stay valid.
    for (const Param& p : d().params) units.push_back(utf8_unit(p.unit));
    std::vector<test_support::Vst3ParamRow> rows;
    for (std::size_t i = 0; i < d().params.size(); ++i) {
        const Param& p = d().params[i];
        // Example: a twelve-item list 0..11 gets 11 steps; Diffusion 0..4 gets 4.
        const sb::int32 steps = p.step_kind == 0 ? 0 : static_cast<sb::int32>(p.max - p.min);
        rows.push_back({p.id, p.name, units[i].c_str(), steps,
                        p.step_kind == 2 ? test_support::kVst3List : test_support::kVst3Automate});
    }
    test_support::expect_vst3_params(fx, rows);

    const std::vector<sv::ParameterInfo> infos = fx.parameters();
    ASSERT_EQ(infos.size(), d().params.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const Param& p = d().params[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(vst3host::to_utf8(infos[i].shortTitle), p.name);
        // Every parameter belongs to the root unit 0.
        EXPECT_EQ(infos[i].unitId, 0);
        const double n = normalized(p, p.def);
        EXPECT_NEAR(infos[i].defaultNormalizedValue, n, 1e-7);
        // A fresh instance must sit at its default.
        EXPECT_NEAR(fx.get_param(p.id), n, 1e-7);
        // VST3 texts carry no unit, so default_text is compared bare.
        EXPECT_EQ(fx.value_text(p.id, n), p.default_text);
        // Shown range and default through the controller's plain-value conversions.
        const auto tolerance = [](double v) { return 1e-5 * std::max(1.0, std::fabs(v)); };
        // to_plain returns shown values, not internal ones, so log ranges come back as Hz or ms.
        EXPECT_NEAR(fx.to_plain(p.id, 0.0), p.min, tolerance(p.min));
        EXPECT_NEAR(fx.to_plain(p.id, 1.0), p.max, tolerance(p.max));
        EXPECT_NEAR(fx.to_normalized(p.id, p.def), n, 1e-6);
        if (p.kind == Kind::Enum) {
            for (std::size_t k = 0; k < p.items.size(); ++k) {
                // Item k sits at k / max; three items give 0, 0.5 and 1.
                EXPECT_EQ(fx.value_text(p.id, static_cast<double>(k) / p.max), p.items[k]);
            }
        } else if (p.kind == Kind::Switch) {
            EXPECT_EQ(fx.value_text(p.id, 0.0), "Off");
            EXPECT_EQ(fx.value_text(p.id, 1.0), "On");
        }
    }
    for (const Text& t : d().texts) {
        const auto it = std::find_if(d().params.begin(), d().params.end(), [&](const Param& p) { return p.id == t.id; });
        ASSERT_NE(it, d().params.end());
        // Same normalisation as normalized(), but starting from an internal value already given by
        // the table.
        const double n = (t.internal - it->internal(it->min)) / (it->internal(it->max) - it->internal(it->min));
        // The controller maps a normalised value back in single precision; keep to values it
        // reaches exactly.
        const float lo = static_cast<float>(it->internal(it->min));
        const float hi = static_cast<float>(it->internal(it->max));
        // Texts whose normalised value does not come back to the same float are left to
        // ClapValueTexts, which takes internal values directly.
        if (lo + (hi - lo) * static_cast<float>(n) != static_cast<float>(t.internal)) continue;
        EXPECT_EQ(fx.value_text(t.id, n), t.text) << "id " << t.id << " value " << t.internal;
    }
}

// ---- saved state ----

// The program of a saved chunk: header checked, records collected.
struct SavedProgram {
    std::uint64_t chunk_id = 0;
    std::uint32_t number = 0;
    std::string name;
    // Compared with the ascending id list, so records must be written in ascending id order, once
    // each.
    std::vector<std::uint32_t> ids;  // in record order
    // A repeated id keeps its last value here while ids keeps every occurrence.
    std::map<std::uint32_t, float> values;
    // Set only when the whole chunk is consumed and ends correctly.
    bool ok = false;
};

// Minimal little-endian reader for a chunk holding one program; any mismatch returns with ok false
// and whatever was read so far.
SavedProgram read_chunk(const std::vector<std::uint8_t>& c) {
    SavedProgram out;
    std::size_t at = 0;
    // Checks that n more bytes remain before reading; u32 itself does not check.
    auto need = [&](std::size_t n) { return at + n <= c.size(); };
    auto u32 = [&] {
        std::uint32_t v = 0;
        // Little-endian: bytes 01 00 00 00 give 1.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(c[at++]) << (8 * i);
        return v;
    };
    // The leading magic must match; need(12) covers magic and chunk id together.
    if (!need(12) || u32() != 0x2A436062u) return out;
    // Low half of the chunk id comes first.
    out.chunk_id = u32();
    out.chunk_id |= static_cast<std::uint64_t>(u32()) << 32;
    // need(5) covers the one byte that must be 3 and the four-byte program number after it.
    if (!need(5) || c[at++] != 3) return out;
    out.number = u32();
    while (need(1) && c[at] != 0) out.name += static_cast<char>(c[at++]);
    if (!need(1)) return out;
    // Skips the name terminator.
    ++at;
    while (need(1)) {
        const std::uint8_t tag = c[at++];
        // A zero tag ends the records.
        if (tag == 0) break;
        std::uint32_t id = 0;
        // Example: tag 0x88 has the high bit set, so a one-byte id with kind 8 follows; tag 0x14
        // takes a four-byte id with kind 20.
        if (tag & 0x80) {
            if (!need(1)) return out;
            id = c[at++];
        } else {
            if (!need(4)) return out;
            id = u32();
        }
        const int kind = tag & 0x7F;
        float v = 0.0f;
        if (kind == 8) {
            if (!need(1)) return out;
            // A signed byte: 0x80 reads as -128.
            v = static_cast<float>(static_cast<std::int8_t>(c[at++]));
        } else if (kind == 20) {
            if (!need(4)) return out;
            const std::uint32_t bits = u32();
            // Four bytes copied as the float's bit pattern.
            std::memcpy(&v, &bits, 4);
        } else {
            // Any other kind fails the read, so saved defaults must use only these two forms.
            return out;
        }
        out.ids.push_back(id);
        out.values[id] = v;
    }
    // After the zero tag one more zero byte must follow and be the last byte, so a chunk with a
    // second program fails.
    out.ok = need(1) && c[at] == 0 && at + 1 == c.size();
    return out;
}

TEST_P(Identity, SavedStateNamesThePlugInAndHoldsTheDefaults) {
    hux_test::ClapHost host(hux_test::clap_path(d().name));
    auto plugin = host.create();
    const std::optional<std::vector<std::uint8_t>> chunk = plugin.save();
    ASSERT_TRUE(chunk.has_value());
    const SavedProgram prog = read_chunk(*chunk);
    ASSERT_TRUE(prog.ok);
    EXPECT_EQ(prog.chunk_id, d().chunk_id);
    EXPECT_EQ(prog.number, d().program_number);
    // The saved program carries an empty name.
    EXPECT_EQ(prog.name, "");
    std::vector<std::uint32_t> ids;
    for (const Param& p : d().params) ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    // Equality with the sorted ids forbids missing, extra, repeated or out-of-order records.
    EXPECT_EQ(prog.ids, ids);
    for (const Param& p : d().params) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(prog.values.count(p.id));
        // The chunk holds shown values, so the plain default is expected even for log and cubic
        // parameters.
        EXPECT_NEAR(prog.values.at(p.id), p.def, 1e-6 * std::max(1.0, std::fabs(p.def)));
    }

    // The VST3 face writes the very same bytes, and refuses a chunk of another plug-in.
    vst3host::Module module(vst3host::vst3_path(d().name));
    vst3host::Instance fx(module);
    // Both interfaces must write byte-identical chunks.
    EXPECT_EQ(fx.save_state(), *chunk);
    std::vector<std::uint8_t> foreign = *chunk;
    // Flipping one bit of the first chunk id byte makes the chunk belong to another plug-in.
    foreign[4] ^= 0x01;
    EXPECT_EQ(fx.load_state(foreign), sb::kResultFalse);
    EXPECT_FALSE(plugin.load(foreign));
    // The unaltered chunk must still load in both, so the refusal above comes from the id alone.
    EXPECT_EQ(fx.load_state(*chunk), sb::kResultOk);
    EXPECT_TRUE(plugin.load(*chunk));
}

// Stored bounds and defaults of the logarithmic and cubic parameters, as the design states
// them in single precision.
TEST(IdentityTable, StoredBoundsAreTheStatedConstants) {
    struct Stored {
        const char* deliverable;
        std::uint32_t id;
        double min, max, def;
    };
    // Internal values. Example: reverb Time 100..40000 default 2000 gives log2 values 6.643856,
    // 15.287712 and 10.965784.
    const Stored stored[] = {
        {"qhReverb", 0, 3.321928, 7.321928, 5.321928},
        {"qhReverb", 1, 6.643856, 15.287712, 10.965784},
        {"qhReverb", 4, 4.321928, 10.965784, 4.321928},
        {"qhReverb", 5, 7.643856, 14.287712, 14.287712},
        {"qhDelay", 0, -6.643856, 3.0, 0.0},
        {"qhComp", 2, 0.0, 4.321928, 0.0},
        {"qhComp", 3, 0.0, 2.7144177, 1.0},
        {"qhComp", 4, 5.321928, 9.965784, 7.643856},
        {"qhChorus", 2, 0.0, 5.321928024291992, 2.0},
        {"qhChorus", 3, -3.321928024291992, 3.321928024291992, 0.0},
        {"qhFreqSplitter", 0, 4.321928024291992, 14.425215721130371, 8.228818893432617},
        {"qhFreqSplitter", 1, 4.321928024291992, 14.425215721130371, 14.425215721130371},
        {"qhErosion", 2, 5.321928024291992, 13.965784072875977, 9.643856048583984},
        {"qhGlitch", 1, 2.0, 8.643856048583984, 5.321928024291992},
        {"qhCrusher", 1, 6.643856, 15.287712, 15.287712},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(testing::Message() << s.deliverable << " id " << s.id);
        hux_test::ClapHost host(hux_test::clap_path(s.deliverable));
        auto plugin = host.create();
        // Looked up by id, not display position.
        const clap_param_info_t info = plugin.param(s.id);
        EXPECT_NEAR(info.min_value, s.min, 1e-6);
        EXPECT_NEAR(info.max_value, s.max, 1e-6);
        // A fresh instance's current value is the stored default.
        EXPECT_NEAR(plugin.value(s.id), s.def, 1e-6);
    }
}

// Range is half-open, giving indices 0 to 12, which must match the table size checked below.
INSTANTIATE_TEST_SUITE_P(AllDeliverables, Identity, ::testing::Range<std::size_t>(0, 13), name_of);

TEST(IdentityTable, ThirteenDistinctDeliverables) {
    ASSERT_EQ(deliverables().size(), 13u);
    std::vector<std::uint64_t> chunk_ids;
    std::set<std::string> cids;
    for (const Deliverable& d : deliverables()) {
        chunk_ids.push_back(d.chunk_id);
        cids.emplace(d.cid.begin(), d.cid.end());
        EXPECT_EQ(d.cid.size(), 16u) << d.name;
    }
    std::sort(chunk_ids.begin(), chunk_ids.end());
    // After sorting, adjacent_find finds the end only when no two chunk ids are equal.
    EXPECT_EQ(std::adjacent_find(chunk_ids.begin(), chunk_ids.end()), chunk_ids.end());
    // The set drops equal byte strings, so thirteen entries mean thirteen distinct class ids.
    EXPECT_EQ(cids.size(), 13u);
}

}  // namespace
