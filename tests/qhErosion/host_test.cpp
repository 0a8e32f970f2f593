// qhErosion through its real entry points: identity, parameters, saved state, the conversion
// of programs saved by older versions (CLAP state and VST3 setState), and audio.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/param_table.h"
#include "support/signals.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

// Both the CLAP and the VST3 fixtures use this base name to find the built plugin library.
constexpr const char* kName = "qhErosion";
// These ids match the ids in the descriptor table in ParametersInDisplayOrder: Mode 0, Source 1,
// Depth 4, Wide 5.
constexpr std::uint32_t kSource = 1, kMode = 0, kDepth = 4, kWide = 5;

// ---- chunks as an older version, or this one, wrote them

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    // Writes the value little-endian, lowest byte first, so 1 becomes 01 00 00 00, the bytes the
    // saved-state tests expect after the byte 3.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One parameter record: the id byte, and the plain value written as the four bytes of its f32
// representation.
struct Value {
    std::uint8_t id;
    float plain;
};

// One program of the given number with f32 records; `legacy` writes the older header form
// that carries the number once, ahead of numberless program records.
std::vector<std::uint8_t> chunk(std::uint32_t number, const std::vector<Value>& values, bool legacy = false) {
    std::vector<std::uint8_t> b;
    // The current header word comes out as 62 60 43 2A, the same first bytes
    // SavedStateIsProgramOne expects from a real save.
    put_u32(b, legacy ? 0x2A436061u : 0x2A436062u);
    put_u32(b, 0xB493FA0Du);
    put_u32(b, 0);
    // The legacy form puts the program number before the byte 3, and the current form puts it
    // after, so the two layouts differ only in that position.
    if (legacy) put_u32(b, number);
    b.push_back(3);
    if (!legacy) put_u32(b, number);
    b.push_back(0);  // empty name
    for (const Value& v : values) {
        // Each record is this tag byte, the id, and the value's bits, repeated once per Value in
        // the order given.
        b.push_back(0x94);
        b.push_back(v.id);
        std::uint32_t bits;
        // memcpy copies the float's bit pattern into an integer without breaking aliasing rules.
        std::memcpy(&bits, &v.plain, 4);
        put_u32(b, bits);
    }
    // Two zero bytes close the chunk after the last record.
    b.push_back(0);
    b.push_back(0);
    return b;
}

// The same noise on both channels.
Stereo noise(std::size_t frames) { return test_support::lcg24_noise<Stereo>(frames, 1.0f, 12345u, true); }

// ---- CLAP

class ErosionClap : public ::testing::Test {
protected:
    ErosionClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(ErosionClap, Descriptor) { test_support::expect_clap_descriptor(host, "qhErosion", "qhErosion", "0.11.0"); }

TEST_F(ErosionClap, ParametersInDisplayOrder) {
    using test_support::kClapContinuous, test_support::kClapList;
    ClapPlugin p = host.create();
    // Ranges and defaults as the host reads them.
    test_support::expect_clap_params(
        p, {
               {0, "Mode", 0, 1, 0, kClapList, "Normal "},
               {1, "Source", 0, 1, 0, kClapList, "Noise "},
               {5, "Wide", 0, 1, 0, kClapList, "Off "},
               {2, "Frequency", 5.321928024291992, 13.965784072875977, 9.643856048583984, kClapContinuous, "800.0 Hz"},
               {3, "Q", 0, 100, 0, kClapContinuous, "0.0 %"},
               {4, "Depth", 0, 100, 50, kClapContinuous, "50.0 %"},
           });
    EXPECT_EQ(p.text(0, 1.0), std::string("Ring Mod "));
    EXPECT_EQ(p.text(1, 1.0), std::string("Sine "));
    EXPECT_EQ(p.text(5, 1.0), std::string("On "));
}

TEST_F(ErosionClap, PortsAndNoLatency) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    test_support::expect_clap_stereo_effect_ports(p);
}

// Saves carry one program numbered 1, and loading one back converts nothing.
TEST_F(ErosionClap, SavedStateIsProgramOne) {
    // Stdout is captured so the test can check that loading a current save prints nothing, which
    // means no conversion ran.
    testing::internal::CaptureStdout();
    ClapPlugin p = host.create();
    p.set_param_now(kSource, 1.0);
    const auto saved = p.save();
    ASSERT_TRUE(saved.has_value());
    // Seventeen bytes cover three header words, the byte 3 and program number 1; the empty-name
    // byte and the records follow and are not compared.
    ASSERT_GE(saved->size(), 17u);
    EXPECT_EQ(std::vector<std::uint8_t>(saved->begin(), saved->begin() + 17),
              (std::vector<std::uint8_t>{0x62, 0x60, 0x43, 0x2A, 0x0D, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 1, 0, 0, 0}));
    ClapPlugin q = host.create();
    ASSERT_TRUE(q.load(*saved));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Source 1.0, set before saving, survives the round trip unchanged.
    EXPECT_EQ(q.value(kSource), 1.0);
}

// Each case is loaded twice, once through CLAP state and once through VST3 setState, and both
// paths must agree.
struct Conversion {
    const char* label;
    std::uint32_t number;
    std::vector<Value> values;
    bool legacy;
    double source, wide;  // after the load, from Source Noise and Wide On before it
    const char* printed;
};

class ErosionConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(ErosionConversion, ThroughClapState) {
    const Conversion& c = GetParam();
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    // Wide is switched On before the load so each case shows whether the load overwrites it;
    // "Noise" has no Wide record and keeps 1.
    p.set_param_now(kWide, 1.0);
    testing::internal::CaptureStdout();
    const bool loaded = p.load(chunk(c.number, c.values, c.legacy));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(p.value(kSource), c.source);
    EXPECT_EQ(p.value(kWide), c.wide);
}

TEST_P(ErosionConversion, ThroughVst3SetState) {
    const Conversion& c = GetParam();
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    // The VST3 path mirrors the CLAP one: Wide On, then the load, then the same expectations.
    ASSERT_EQ(fx.edit_param(kWide, 1.0), sb::kResultOk);
    testing::internal::CaptureStdout();
    const sb::tresult result = fx.load_state(chunk(c.number, c.values, c.legacy));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, sb::kResultOk);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(fx.get_param(kSource), c.source);
    EXPECT_EQ(fx.get_param(kWide), c.wide);
}

// Program 0 prints "SourceV0" and the old Source as an integer. Fractions truncate: 1.75 prints 1,
// and -0.5 prints 0. Old 0 and 1 map to Noise and force Wide 1; 2, 5 and 3e9 map to Sine. Program
// 1 converts nothing and prints nothing.
const Conversion kConversions[] = {
    {"Noise", 0, {{1, 0.0f}}, false, 0, 1, "SourceV0 0\n"},
    {"NoiseWide", 0, {{1, 1.0f}, {5, 0.0f}}, false, 0, 1, "SourceV0 1\n"},
    {"Sine", 0, {{1, 2.0f}}, false, 1, 1, "SourceV0 2\n"},
    {"SineWideOff", 0, {{1, 2.0f}, {5, 0.0f}}, false, 1, 0, "SourceV0 2\n"},
    {"TruncatedFraction", 0, {{1, 1.75f}}, false, 0, 1, "SourceV0 1\n"},
    {"NegativeFraction", 0, {{1, -0.5f}, {5, 0.0f}}, false, 0, 0, "SourceV0 0\n"},
    {"OutOfRange", 0, {{1, 5.0f}, {5, 0.0f}}, false, 1, 0, "SourceV0 5\n"},
    {"HugeValue", 0, {{1, 3e9f}, {5, 0.0f}}, false, 1, 0, "SourceV0 -2147483648\n"},
    {"LegacyHeader", 0, {{1, 2.0f}, {5, 0.0f}}, true, 1, 0, "SourceV0 2\n"},
    {"NoSource", 0, {{5, 0.0f}}, false, 0, 0, ""},
    {"CurrentProgram", 1, {{1, 1.0f}, {5, 0.0f}}, false, 1, 0, ""},
    {"CurrentLegacyHeader", 1, {{1, 2.0f}}, true, 1, 1, ""},
};

// The label becomes the test name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Programs, ErosionConversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.label); });

// A converted Wide takes effect although the old program had no Wide value: Ring Mod at full
// depth with noise multiplies equal channels by independent noise.
TEST_F(ErosionClap, ConvertedWideReachesTheSound) {
    // Old Source 1 becomes Noise with Wide forced On (see "NoiseWide"). Old Source 0 becomes
    // Noise, and a fresh instance's Wide stays at its default Off.
    for (float old_source : {0.0f, 1.0f}) {
        ClapPlugin p = host.create();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(p.load(chunk(0, {{kMode, 1.0f}, {kSource, old_source}, {kDepth, 100.0f}})));
        // The conversion text is read only to end the capture; its content is tested elsewhere.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(p.activate(48000));
        const Stereo out = p.render(noise(2048), 256);
        std::size_t differing = 0;
        // Equal input channels can only differ at the output if each channel got its own noise.
        for (std::size_t n = 0; n < out.size(); ++n) differing += out.l[n] != out.r[n];
        if (old_source == 1.0f)
            EXPECT_GT(differing, 2000u);
        else
            EXPECT_EQ(differing, 0u);
    }
}

TEST_F(ErosionClap, RingModAtDepthZeroPassesTheInput) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    p.set_param(kMode, 1.0);
    // At depth 0 the Ring Mod path must return the input bit for bit, not just close to it.
    p.set_param(kDepth, 0.0);
    const Stereo in = noise(3000);
    const Stereo out = p.render(in, 128);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

// ---- VST3

TEST(ErosionVst3, ClassAndState) {
    vst3host::Module module(vst3host::vst3_path(kName));
    test_support::expect_vst3_class(module, "qhErosion",
                                    {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'e', 'r', 'o', 's', 'i', 'o', 'n'});
    vst3host::Instance fx(module);
    const std::vector<std::uint8_t> saved = fx.save_state();
    ASSERT_GE(saved.size(), 17u);
    // The comparison starts at byte 4, so it skips the first header word and checks the rest,
    // ending at program number 1, as in the CLAP save.
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin() + 4, saved.begin() + 17),
              (std::vector<std::uint8_t>{0x0D, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 1, 0, 0, 0}));
}

// 64-bit processing is offered and computes what 32-bit processing does.
TEST(ErosionVst3, SixtyFourBitMatchesThirtyTwo) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance a(module), b(module);
    EXPECT_EQ(a.processor->canProcessSampleSize(sv::kSample64), sb::kResultTrue);
    a.setup(48000, 512);
    b.setup(48000, 512, sv::kSample64);
    const Stereo in = noise(512);
    std::vector<float> l(512), r(512);
    // The left input is widened to double and fed to both channels, as the 32-bit instance gets
    // its channels from the same noise.
    std::vector<double> in64(in.l.begin(), in.l.end()), l64(512), r64(512);
    // Four consecutive blocks also compare the state each instance carries from one block to the
    // next.
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(a.process(in.l.data(), in.r.data(), l.data(), r.data(), 512), sb::kResultOk);
        ASSERT_EQ(b.process(in64.data(), in64.data(), l64.data(), r64.data(), 512), sb::kResultOk);
        for (std::size_t n = 0; n < 512; ++n) {
            ASSERT_TRUE(std::isfinite(l64[n])) << n;
            // The tolerance is 1e-5 plus a part relative to the sample's size, so louder samples
            // are allowed a proportionally larger difference.
            ASSERT_NEAR(l64[n], l[n], 1e-5 * (1.0 + std::fabs(l64[n]))) << n;
        }
    }
}

}  // namespace
