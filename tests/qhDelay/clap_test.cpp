// qhDelay as a CLAP host sees it: identity, the parameter table with its value texts and
// their read-back, saved state, and echoes rendered through the real entry point, with the
// host's transport setting the tempo.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/measure.h"
#include "support/param_table.h"
#include "support/signals.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;
using namespace test_support;

// Library base name given to clap_path and to the descriptor check.
constexpr const char* kName = "qhDelay";
// At 48 kHz the 100 ms base is 4800 samples, and echoes land at 4800 · factor + 1.
constexpr double kRate = 48000.0;

// Parameter ids.
enum : clap_id {
    kFactorL = 0, kBase = 1, kFactorR = 2, kLink = 4, kFeedback = 5, kLowCut = 6, kHighCut = 7,
    kModDepth = 8, kModWave = 9, kModRate = 10, kModStereo = 11, kPingPong = 12, kWidth = 13,
    kInput = 16, kMix = 17, kOutput = 18, kCharacter = 19,
};

// Takes log2 in float and widens the result, so expectations equal the float-precision internal
// values rather than a double log2.
double log2_of(double v) { return static_cast<double>(std::log2(static_cast<float>(v))); }

class DelayClap : public ::testing::Test {
protected:
    DelayClap() : host(hux_test::clap_path(kName)) {}

    // An activated instance with the given internal values applied, its time glide settled.
    ClapPlugin settled(std::initializer_list<std::pair<clap_id, double>> values) {
        ClapPlugin p = host.create();
        EXPECT_TRUE(p.activate(kRate));
        for (auto [id, v] : values) p.set_param(id, v);
        // One block of silence lets the instance take the values just set before the reset.
        p.render(Stereo(64));
        p.reset();  // the smoothed times jump to their targets
        return p;
    }

    // Impulse at sample 0 of the given left and right heights, followed by silence.
    static Stereo impulse(std::size_t n, float l, float r) { return test_support::impulse<Stereo>(n, l, r); }

    ClapHost host;
};

TEST_F(DelayClap, DescriptorPortsAndLatency) {
    // The expected version string is part of the descriptor check.
    expect_clap_descriptor(host, "qhDelay", "qhDelay", "0.11.0");
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    expect_clap_stereo_effect_ports(p);
}

// Plain ranges and defaults, in display order.
const std::vector<ClapParamRow> kParams = {
    {kBase, "Delay Base", 0, 1, 0, kClapList, "100ms "},
    {kFactorL, "Delay Factor L", 0.01, 8, 1, kClapContinuous, "1.000 x", Scale::Log2},
    {kFactorR, "Delay Factor R", 0.01, 8, 1, kClapContinuous, "1.000 x", Scale::Log2},
    {kLink, "Delay Link", 0, 1, 0, kClapList, "Off "},
    {kFeedback, "Feedback", 0, 100, 0, kClapContinuous, "0.0 %"},
    {kLowCut, "Low Cut", 20, 2000, 20, kClapContinuous, "<off> Hz", Scale::Log2},
    {kHighCut, "High Cut", 200, 20000, 20000, kClapContinuous, "<off> Hz", Scale::Log2},
    {kModDepth, "Mod Depth", 0, 100, 0, kClapContinuous, "0.0 %"},
    {kModWave, "Mod Wave", 0, 1, 0, kClapList, "Triangle "},
    {kModRate, "Mod Rate", 0.1, 10, 1, kClapContinuous, "1.00 Hz", Scale::Log2},
    {kModStereo, "Mod Stereo", 0, 1, 0, kClapList, "Off "},
    {kInput, "Input", 0, 2, 0, kClapList, "Stereo "},
    {kPingPong, "Ping Pong", 0, 3, 0, kClapList, "Off "},
    {kCharacter, "Character", 0, 1, 0, kClapList, "Clean "},
    {kWidth, "Width", 0, 200, 100, kClapContinuous, "100.0 %"},
    {kMix, "Mix", 0, 100, 50, kClapContinuous, "50.0 %"},
    {kOutput, "Output", -12, 12, 0, kClapContinuous, "0.0 dB"},
};

TEST_F(DelayClap, ParameterTable) {
    ClapPlugin p = host.create();
    // Checks every row of kParams: ranges, defaults, flags and the default's text.
    expect_clap_params(p, kParams);
}

struct TextCase {
    clap_id id;
    // Text typed by the user.
    const char* typed;
    double value;  // internal value read from the text
    const char* shown;  // text of that value
};

class DelayClapTexts : public DelayClap, public ::testing::WithParamInterface<TextCase> {};

// Each typed text must parse, land on the internal value and then format back to the shown text.
TEST_P(DelayClapTexts, ReadBack) {
    const TextCase c = GetParam();
    ClapPlugin p = host.create();
    const auto v = p.parse(c.id, c.typed);
    ASSERT_TRUE(v.has_value()) << c.typed;
    EXPECT_NEAR(*v, c.value, 1e-5) << c.typed;
    EXPECT_EQ(p.text(c.id, *v), std::string(c.shown)) << c.typed;
}

// The internal feedback value is not the percent shown: "90" % is 75 and "75.0 %" is 50. The
// factor is log2, so "0.5" is -1. Low cut 20.09 Hz shows as "<off>" while 20.1 shows as itself;
// high cut 19950 Hz shows "<off>" while 19900 shows a number.
INSTANTIATE_TEST_SUITE_P(
    Texts, DelayClapTexts,
    ::testing::Values(TextCase{kFeedback, "90", 75.0, "90.0 %"}, TextCase{kFeedback, "75.0 %", 50.0, "75.0 %"},
                      // Beyond the range: the end of the range, not the far side of the taper.
                      TextCase{kFeedback, "200", 100.0, "100.0 %"}, TextCase{kFeedback, "-3", 0.0, "0.0 %"},
                      TextCase{kLowCut, "<off>", log2_of(20.0), "<off> Hz"},
                      TextCase{kLowCut, "<off> Hz", log2_of(20.0), "<off> Hz"},
                      TextCase{kLowCut, "20.1", log2_of(20.1), "20.1 Hz"},
                      TextCase{kLowCut, "20.09", log2_of(20.09), "<off> Hz"},
                      TextCase{kHighCut, "<off>", log2_of(20000.0), "<off> Hz"},
                      TextCase{kHighCut, "19900", log2_of(19900.0), "19900.0 Hz"},
                      TextCase{kHighCut, "19950", log2_of(19950.0), "<off> Hz"},
                      TextCase{kBase, "1/8 note", 1.0, "1/8 note "}, TextCase{kPingPong, "L+R In", 3.0, "L+R In "},
                      TextCase{kFactorL, "0.5", -1.0, "0.500 x"}));

TEST_F(DelayClap, UnreadableTextIsRefused) {
    ClapPlugin p = host.create();
    // A word that is neither a number nor a known label, or an empty text, gives no value.
    EXPECT_FALSE(p.parse(kFeedback, "much").has_value());
    EXPECT_FALSE(p.parse(kLowCut, "").has_value());
}

TEST_F(DelayClap, StateRoundTrip) {
    ClapPlugin a = host.create();
    // Values are applied immediately, so the save below contains them.
    a.set_param_now(kFeedback, 50.0);
    a.set_param_now(kHighCut, log2_of(3000.0));
    a.set_param_now(kCharacter, 1.0);
    const auto chunk = a.save();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_GE(chunk->size(), 12u);
    std::uint64_t chunk_id = 0;
    // Compares the 8 bytes after the first four of the chunk with the expected chunk id.
    std::memcpy(&chunk_id, chunk->data() + 4, 8);
    EXPECT_EQ(chunk_id, 0xB493FA03u);

    ClapPlugin b = host.create();
    ASSERT_TRUE(b.load(*chunk));
    // Every parameter in the table loads back to the value it was saved with.
    for (const ClapParamRow& row : kParams) EXPECT_FLOAT_EQ(b.value(row.id), a.value(row.id)) << row.name;
    EXPECT_EQ(b.text(kHighCut, b.value(kHighCut)), std::string("3000.0 Hz"));
}

// ---- Audio ------------------------------------------------------------------------------

TEST_F(DelayClap, ImpulseArrivesOneSampleAfterTheSetTime) {
    // Factor log2 0 is ×1 (4800 samples) and -1 is ×0.5 (2400), so the echoes arrive at 4801 and
    // 2401.
    ClapPlugin p = settled({{kMix, 100.0}, {kFactorL, 0.0}, {kFactorR, -1.0}});
    const Stereo out = p.render(impulse(6000, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{4801});
    EXPECT_EQ(peaks(out.r), std::vector<std::size_t>{2401});
    EXPECT_FLOAT_EQ(out.l[4801], 1.0f);
}

struct TempoCase {
    const char* what;
    double tempo;
    // Transport tempo in BPM; zero, negative, NaN and infinity count as no tempo.
    double factor_log2;
    // Delay factor as log2, so 1.0 means ×2 and 3.0 means ×8.
    std::size_t expect;  // echo sample at 48 kHz
};

class DelayClapTempo : public DelayClap, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(DelayClapTempo, EighthNoteFollowsTheTransport) {
    const TempoCase c = GetParam();
    hux_test::Transport t;
    t.tempo = c.tempo;
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    p.set_transport(t);
    p.set_param(kMix, 100.0);
    // Base 1 is the 1/8 note.
    p.set_param(kBase, 1.0);
    p.set_param(kFeedback, 50.0);
    p.set_param(kFactorL, c.factor_log2);
    p.render(Stereo(64));
    p.reset();
    // Long enough for the first echo plus 64 samples; with 50 internal feedback, later repeats
    // follow it.
    const Stereo out = p.render(impulse(c.expect + 64, 1.0f, 0.0f));
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
    const auto at = peaks(out.l);
    ASSERT_FALSE(at.empty()) << c.what;
    // Only the first peak is checked; it is the echo the delay time produces.
    EXPECT_EQ(at.front(), c.expect) << c.what;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 120 BPM: an eighth is 0.25 s = 12000 + 1. 150 BPM × 2: 0.4 s = 19200 + 1. 30 BPM × 8: 8 s,
// capped at 4 s = 192000 + 1. Without a tempo: 100 ms × 2 = 9600 + 1.
INSTANTIATE_TEST_SUITE_P(Tempos, DelayClapTempo,
                         ::testing::Values(TempoCase{"120 BPM", 120.0, 0.0, 12001},
                                           TempoCase{"150 BPM x2", 150.0, 1.0, 19201},
                                           TempoCase{"30 BPM x8, capped at 4 s", 30.0, 3.0, 192001},
                                           // Not a tempo: the 100 ms base.
                                           TempoCase{"zero", 0.0, 1.0, 9601}, TempoCase{"negative", -90.0, 1.0, 9601},
                                           TempoCase{"NaN", kNaN, 1.0, 9601}, TempoCase{"infinite", kInf, 1.0, 9601}));

TEST_F(DelayClap, WithoutTransportTheBaseIs100ms) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    // With no transport the 1/8 note base falls back to 100 ms: 4800 + 1.
    p.clear_transport();
    p.set_param(kMix, 100.0);
    p.set_param(kBase, 1.0);
    p.render(Stereo(64));
    p.reset();
    const Stereo out = p.render(impulse(5000, 1.0f, 0.0f));
    EXPECT_EQ(peaks(out.l), std::vector<std::size_t>{4801});
}

TEST_F(DelayClap, PingPongLeftInAlternates) {
    // Factor -3 is ×1/8: 600 samples, so repeats come every 601. Link makes the right side use the
    // left time.
    ClapPlugin p = settled({{kMix, 100.0}, {kPingPong, 1.0}, {kFeedback, 50.0}, {kFactorL, -3.0}, {kLink, 1.0}});
    // Input on the right only, in ping-pong mode 1.
    const Stereo out = p.render(impulse(4 * 601 + 10, 0.0f, 1.0f));
    EXPECT_EQ(peaks(out.l), (std::vector<std::size_t>{601, 3 * 601}));
    EXPECT_EQ(peaks(out.r), (std::vector<std::size_t>{2 * 601, 4 * 601}));
    // The right echo at 4·601 has made two more passes than the left one at 601, each at 0.75
    // (internal 50), so the ratio is 0.75².
    EXPECT_NEAR(out.r[4 * 601] / out.l[601], 0.75 * 0.75, 1e-6);
}

TEST_F(DelayClap, FeedbackRepeatsDecay) {
    // Internal 75 is 90 % on the display, so each repeat is 0.9 of the one before.
    ClapPlugin p = settled({{kMix, 100.0}, {kFeedback, 75.0}, {kFactorL, -3.0}, {kLink, 1.0}});  // 90 %
    const Stereo out = p.render(impulse(3 * 601 + 10, 1.0f, 1.0f));
    EXPECT_EQ(peaks(out.r), (std::vector<std::size_t>{601, 2 * 601, 3 * 601}));
    EXPECT_NEAR(out.r[2 * 601] / out.r[601], 0.9, 1e-6);
    EXPECT_NEAR(out.r[3 * 601] / out.r[2 * 601], 0.9, 1e-6);
}

// Cut frequencies above half a low rate: the filters are designed just under half the rate,
// so the loop stays finite whatever reaches it, and after the cut comes back down too.
struct LowRateCase {
    const char* what;
    // Activation rate in Hz, low enough that the cut frequencies set lie above half of it.
    double rate;
    std::vector<std::pair<clap_id, double>> values;
};

// Lets gtest label each case by its description instead of its bytes.
void PrintTo(const LowRateCase& c, std::ostream* os) { *os << c.what; }

class DelayClapLowRate : public DelayClap, public ::testing::WithParamInterface<LowRateCase> {};

TEST_P(DelayClapLowRate, EverySampleIsFinite) {
    const LowRateCase& c = GetParam();
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(c.rate));
    for (auto [id, v] : c.values) p.set_param(id, v);
    // One second of samples at this rate.
    const std::size_t second = static_cast<std::size_t>(c.rate);
    const Stereo out = p.render(noise<Stereo>(2 * second, 0.5));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << c.what << ", sample " << i;
    // Lowers both cuts after the loud run; the loop must stay finite across the change of filter
    // design.
    p.set_param(kLowCut, log2_of(100.0));
    p.set_param(kHighCut, log2_of(300.0));
    const Stereo after = p.render(noise<Stereo>(second, 0.5));
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << c.what << ", cut lowered, sample " << i;
}

// 2531.32 / 2 = 1265.66 Hz, below the 1395 Hz low cut; at 1000 Hz and 3000 Hz both tops lie above
// half the rate.
INSTANTIATE_TEST_SUITE_P(
    Cuts, DelayClapLowRate,
    ::testing::Values(
        LowRateCase{"low cut 1395 Hz at 2531.32 Hz", 2531.32, {{kLowCut, log2_of(1395.0)}}},
        LowRateCase{"the same, feedback 0 and mix 0", 2531.32,
                    {{kLowCut, log2_of(1395.0)}, {kFeedback, 0.0}, {kMix, 0.0}}},
        LowRateCase{"both cuts at their tops at 1000 Hz, full feedback",
                    1000.0,
                    {{kLowCut, log2_of(2000.0)}, {kHighCut, log2_of(19900.0)}, {kFeedback, 100.0}, {kMix, 100.0}}},
        LowRateCase{"both cuts at their tops at 3000 Hz, tape, modulated",
                    3000.0,
                    {{kLowCut, log2_of(2000.0)}, {kHighCut, log2_of(19900.0)}, {kFeedback, 50.0}, {kCharacter, 1.0},
                     {kModDepth, 100.0}, {kModStereo, 1.0}, {kPingPong, 3.0}, {kFactorL, -3.0}}}));

// The glide: an automated time change bends the echo's pitch but never jumps.
TEST_F(DelayClap, TimeChangeGlides) {
    // Default times, already settled; the sine runs through once so the loop is full before the
    // change.
    ClapPlugin p = settled({{kMix, 100.0}});
    Stereo in(24000);
    for (std::size_t i = 0; i < in.size(); ++i) in.l[i] = in.r[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f);
    p.render(in);
    // Factor log2 of 0.55 shortens the 4800-sample delay to 2640 samples.
    p.set_param(kFactorL, log2_of(0.55));
    p.set_param(kFactorR, log2_of(0.55));
    const Stereo out = p.render(in);
    float step = 0;
    // Largest step between neighbouring output samples.
    for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, std::fabs(out.l[i] - out.l[i - 1]));
    // A 0.5 sine at 440 Hz moves by at most 0.5 · 2π · 440 / 48000 ≈ 0.029 per sample; a hard
    // switch of the delay time would move by more than 0.07.
    EXPECT_LT(step, 0.07f);
}

}  // namespace
