// qhReverb as a CLAP host sees it: identity, the ten parameters with their texts, saved
// state and older programs, and rendered audio through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

constexpr const char* kName = "qhReverb";

// The fixture loads the CLAP bundle once per test; each test creates its own instances from it.
class ReverbClap : public ::testing::Test {
protected:
    ReverbClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

// Checks the descriptor against the two names and the version string given here.
TEST_F(ReverbClap, Descriptor) { expect_clap_descriptor(host, "qhReverb", "qhReverb", "0.11.0"); }

TEST_F(ReverbClap, PortsAndLatency) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    expect_clap_stereo_effect_ports(p);
}

// Display order: plain ranges and defaults, flags, the text of the default.
const std::vector<ClapParamRow> kParams = {
    {8, "Pre Delay", 0, 100, 0, kClapContinuous, "0.0 ms"},
    {9, "Type", 0, 1, 0, kClapList, "I "},
    {0, "Size", 10, 160, 40, kClapContinuous, "40.0 m", Scale::Log2},
    {1, "Time", 100, 40000, 2000, kClapContinuous, "2000.0 ms", Scale::Log2},
    {7, "Diffusion", 0, 4, 4, kClapSteppedModulatable, "4 "},
    {2, "Mod", 0, 100, 0, kClapContinuous, "0.0 %"},
    {3, "Damp", 0, 100, 0, kClapContinuous, "0.0 %"},
    {4, "Low Cut", 20, 2000, 20, kClapContinuous, "20.0 Hz", Scale::Log2},
    {5, "High Cut", 200, 20000, 20000, kClapContinuous, "20000.0 Hz", Scale::Log2},
    {6, "Mix", 0, 100, 30, kClapContinuous, "30.0 %"},
};

TEST_F(ReverbClap, ParameterTable) {
    ClapPlugin p = host.create();
    // Exactly ten parameters, checked row by row against kParams in display order.
    ASSERT_EQ(p.param_count(), 10u);
    expect_clap_params(p, kParams);
}

TEST_F(ReverbClap, ValueTextsReadBack) {
    ClapPlugin p = host.create();
    // The list value 1 displays as "II " with a trailing space, where the unit is empty.
    EXPECT_EQ(p.text(9, 1.0), std::string("II "));
    // A stepped value displays rounded to the nearest step: 2.6 shows as "3".
    EXPECT_EQ(p.text(7, 2.6), std::string("3 "));
    // "Size" and "Time" hold log2 of the plain value, so log2(160) displays as "160.0 m".
    EXPECT_EQ(p.text(0, std::log2(160.0)), std::string("160.0 m"));
    EXPECT_EQ(p.text(1, std::log2(40000.0)), std::string("40000.0 ms"));
    // Continuous values show one decimal: 12.34 ms gives "12.3 ms".
    EXPECT_EQ(p.text(8, 12.34), std::string("12.3 ms"));
    EXPECT_FLOAT_EQ(*p.parse(9, "II"), 1.0f);
    EXPECT_FLOAT_EQ(*p.parse(7, "3"), 3.0f);
    // Parsing inverts the log2 scale, and the unit text is optional.
    EXPECT_FLOAT_EQ(*p.parse(0, "80 m"), log2f(80.0f));
    EXPECT_FLOAT_EQ(*p.parse(6, "55.5"), 55.5f);
    // Text that is not a number is refused rather than parsed as 0.
    EXPECT_FALSE(p.parse(6, "wet").has_value());
}

// ---- State ------------------------------------------------------------------------------------

// A chunk of this plug-in holding one program with the given number and value records.
std::vector<std::uint8_t> chunk_with(std::uint32_t number, const std::vector<std::pair<std::uint8_t, float>>& values) {
    // Chunk header: the eight bytes also seen in a saved chunk, four zero bytes, then the program
    // tag 0x03.
    std::vector<std::uint8_t> c = {0x62, 0x60, 0x43, 0x2A, 0x08, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0x03};
    // Program number, four bytes, low byte first.
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    c.push_back(0);  // empty name
    for (const auto& [id, v] : values) {
        // Tag 0x94 starts a float record: id byte plus four raw float bytes, six bytes in all.
        c.push_back(0x94);
        c.push_back(id);
        std::uint8_t b[4];
        // Copies the float in host byte order, which must match the plug-in's reader.
        std::memcpy(b, &v, 4);
        c.insert(c.end(), b, b + 4);
    }
    c.push_back(0);  // end of program
    c.push_back(0);  // end of chunk
    return c;
}

TEST_F(ReverbClap, SavedStateOfNewInstance) {
    ClapPlugin p = host.create();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk.has_value());
    // The first 18 bytes of a saved chunk are fixed; taking them assumes the chunk is at least
    // that long.
    const std::vector<std::uint8_t> head(chunk->begin(), chunk->begin() + 18);
    // magic, chunk_id 0xB493FA08, program tag, program number 1, empty name
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x62, 0x60, 0x43, 0x2A, 0x08, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0x03, 0x01,
                                               0, 0, 0, 0}));
    std::vector<std::uint32_t> ids;
    std::size_t at = 18;
    // Walks the records until the 0 that ends the program. A 0x88 record takes 3 bytes and a 0x94
    // record takes 6.
    while (at < chunk->size() && (*chunk)[at] != 0) {
        const std::uint8_t tag = (*chunk)[at];
        ASSERT_TRUE(tag == 0x88 || tag == 0x94) << int(tag);
        ids.push_back((*chunk)[at + 1]);
        at += tag == 0x88 ? 3 : 6;
    }
    // Every parameter id from 0 to 9 is saved once, in ascending order.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Two zero bytes close the chunk: the end of the program and the end of the chunk.
    EXPECT_EQ(chunk->size(), at + 2);
}

// Programs numbered 0 were written by older versions with another Mix law; their Mix
// record is converted, programs numbered 1 load unchanged.
TEST_F(ReverbClap, OlderProgramsConvertMix) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.load(chunk_with(0, {{6, 30.0f}})));
    // A number-0 program's Mix of 30 loads as about 18.254. The same record in a number-1 program
    // loads as 30.
    EXPECT_NEAR(p.value(6), 18.25418, 1e-4);
    ASSERT_TRUE(p.load(chunk_with(1, {{6, 30.0f}})));
    EXPECT_NEAR(p.value(6), 30.0, 1e-6);
    ASSERT_TRUE(p.load(chunk_with(0, {{6, 100.0f}, {1, 500.0f}})));
    // A Mix of 100 converts to 100 unchanged. A plain "Time" record of 500 ms loads as log2(500).
    EXPECT_NEAR(p.value(6), 100.0, 1e-6);
    EXPECT_NEAR(p.value(1), std::log2(500.0), 1e-5);
}

TEST_F(ReverbClap, OlderProgramWithoutMixConvertsNothing) {
    ClapPlugin p = host.create();
    p.set_param_now(6, 42.0);
    // With no Mix record in the program, Mix keeps its current 42.
    ASSERT_TRUE(p.load(chunk_with(0, {})));
    EXPECT_NEAR(p.value(6), 42.0, 1e-6);
    ASSERT_TRUE(p.load(chunk_with(0, {{3, 50.0f}})));
    EXPECT_NEAR(p.value(6), 42.0, 1e-6);
    EXPECT_NEAR(p.value(3), 50.0, 1e-6);
    // A chunk without any program.
    ASSERT_TRUE(p.load({0x62, 0x60, 0x43, 0x2A, 0x08, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0}));
    EXPECT_NEAR(p.value(6), 42.0, 1e-6);
}

TEST_F(ReverbClap, StateRoundTripsAndRefusesOtherPlugins) {
    ClapPlugin a = host.create();
    a.set_param(9, 1.0);
    a.set_param(0, std::log2(95.0));
    a.set_param(6, 64.0);
    a.set_param(7, 2.0);
    a.flush();
    const auto chunk = a.save();
    ASSERT_TRUE(chunk.has_value());
    ClapPlugin b = host.create();
    ASSERT_TRUE(b.load(*chunk));
    // Every one of the ten values must survive save and load to float precision.
    for (std::uint32_t id = 0; id < 10; ++id) EXPECT_FLOAT_EQ(b.value(id), a.value(id)) << id;
    std::vector<std::uint8_t> foreign = *chunk;
    // Byte 4 is the first byte of the chunk id. Changing it marks the chunk as another plug-in's,
    // and the load must fail.
    foreign[4] = 0x02;
    EXPECT_FALSE(b.load(foreign));
    // A refused load leaves the earlier values in place.
    EXPECT_FLOAT_EQ(b.value(6), 64.0f);
}

// ---- Audio ------------------------------------------------------------------------------------

// Noise in [-0.5, 0.5).
Stereo noise(std::size_t frames) { return lcg_noise<Stereo>(frames, 4294967296.0f); }

struct FirstOutputCase {
    double type;
    // Expected first non-zero frame of each output channel for one "Type".
    std::ptrdiff_t left, right;
};

class ReverbClapFirstOutput : public ReverbClap, public ::testing::WithParamInterface<FirstOutputCase> {};

// An impulse on both inputs at 48 kHz, 40 m, "Diffusion" 0, "Mod" 0, "Mix" 100 %.
TEST_P(ReverbClapFirstOutput, OfImpulse) {
    const FirstOutputCase c = GetParam();
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(9, c.type);
    p.set_param(7, 0.0);
    p.set_param(6, 100.0);
    // The impulse is rendered in blocks of 256. Left and right start at different frames, and
    // "Type" II starts later on both.
    const Stereo out = p.render(impulse<Stereo>(3000), 256);
    EXPECT_EQ(first_nonzero(out.l), c.left);
    EXPECT_EQ(first_nonzero(out.r), c.right);
}

INSTANTIATE_TEST_SUITE_P(Types, ReverbClapFirstOutput,
                         ::testing::Values(FirstOutputCase{0.0, 679, 874}, FirstOutputCase{1.0, 748, 880}));

TEST_F(ReverbClap, MixZeroPassesTheInputBitExact) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    // At Mix 0 every output sample must equal its input exactly, with no filtering or rounding.
    p.set_param(6, 0.0);
    const Stereo in = noise(5000);
    const Stereo out = p.render(in, 128);
    for (std::size_t n = 0; n < in.size(); ++n) {
        ASSERT_EQ(out.l[n], in.l[n]) << n;
        ASSERT_EQ(out.r[n], in.r[n]) << n;
    }
}

TEST_F(ReverbClap, PreDelayOfTenMillisecondsIs480Samples) {
    // A fresh instance per run, so both renders start from the same state with the same noise.
    auto render = [&](double pre) {
        ClapPlugin p = host.create();
        EXPECT_TRUE(p.activate(48000));
        p.set_param(6, 100.0);
        p.set_param(8, pre);
        return p.render(noise(6000), 512);
    };
    const Stereo plain = render(0.0);
    const Stereo delayed = render(10.0);
    // 10 ms at 48 kHz is 480 frames. The wet output stays silent for exactly that long.
    for (std::size_t n = 0; n < 480; ++n) ASSERT_EQ(delayed.l[n], 0.0f) << n;
    for (std::size_t n = 0; n + 480 < plain.size(); ++n) {
        // After the pre-delay, the output must equal the undelayed render shifted by 480 frames,
        // bit for bit.
        ASSERT_EQ(delayed.l[n + 480], plain.l[n]) << n;
        ASSERT_EQ(delayed.r[n + 480], plain.r[n]) << n;
    }
}

// Loading a state (which always carries "Type") starts a new reverberator: the tail stops.
TEST_F(ReverbClap, LoadingStateDropsTheTail) {
    // Fills the reverb with 0.2 s of noise, optionally reloads its own state, then measures the
    // energy of silence rendered afterwards.
    auto tail = [&](bool reload) {
        ClapPlugin p = host.create();
        EXPECT_TRUE(p.activate(48000));
        p.set_param(6, 100.0);
        p.render(noise(9600), 256);
        if (reload) {
            const auto chunk = p.save();
            EXPECT_TRUE(chunk.has_value() && p.load(*chunk));
        }
        const Stereo out = p.render(Stereo(9600), 256);
        double e = 0.0;
        // Sum of squares over both channels from frame 2400 on, accumulated in double.
        for (std::size_t n = 2400; n < out.size(); ++n) e += double(out.l[n]) * out.l[n] + double(out.r[n]) * out.r[n];
        return e;
    };
    const double kept = tail(false);
    ASSERT_GT(kept, 0.01);
    // Reloading must cut the tail energy to under 1e-4 of the kept tail.
    EXPECT_LT(tail(true), kept * 1e-4);
}

// ---- Low rates -------------------------------------------------------------------------------

struct LowRateCase {
    // Sample rate, "Type" value, and the cut frequencies in Hz.
    double rate;
    double type;
    double low_cut_hz, high_cut_hz;
};

class ReverbClapLowRate : public ReverbClap, public ::testing::WithParamInterface<LowRateCase> {};

// Cut frequencies at or above half the sample rate (rates below 4 kHz) keep the output finite:
// two seconds of loud noise (+-4 full scale), every sample finite and bounded.
TEST_P(ReverbClapLowRate, CutsAboveHalfTheRateStayFinite) {
    const LowRateCase c = GetParam();
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(c.rate));
    p.set_param(9, c.type);
    // The cut parameters take log2 of the frequency in Hz.
    p.set_param(4, std::log2(c.low_cut_hz));
    p.set_param(5, std::log2(c.high_cut_hz));
    p.set_param(6, 100.0);
    // Two seconds of frames at the case's rate.
    Stereo in = noise(static_cast<std::size_t>(2.0 * c.rate));
    for (std::size_t n = 0; n < in.size(); ++n) {
        // Scales the noise from [-0.5, 0.5) to [-4, 4).
        in.l[n] *= 8.0f;
        in.r[n] *= 8.0f;
    }
    const Stereo out = p.render(in, 64);
    std::size_t first_bad = out.size();
    for (std::size_t n = 0; n < out.size() && first_bad == out.size(); ++n)
        if (!(std::fabs(out.l[n]) < 1e3f) || !(std::fabs(out.r[n]) < 1e3f)) first_bad = n;
    EXPECT_EQ(first_bad, out.size()) << "first sample out of bounds";
}

// Each rate is below 4 kHz, so at least one cut lies at or above half the rate. For example,
// 2531.32 Hz gives 1265.66 Hz, under the 1395 Hz low cut.
INSTANTIATE_TEST_SUITE_P(Cuts, ReverbClapLowRate,
                         ::testing::Values(LowRateCase{2531.32, 0.0, 1395.0, 20000.0},
                                           LowRateCase{2531.32, 1.0, 1395.0, 20000.0},
                                           LowRateCase{1000.0, 0.0, 2000.0, 20000.0},
                                           LowRateCase{1000.0, 1.0, 2000.0, 200.0},
                                           LowRateCase{3000.0, 1.0, 1600.0, 20000.0},
                                           LowRateCase{3999.0, 0.0, 2000.0, 2000.0}),
                         [](const auto& info) {
                             const LowRateCase& c = info.param;
                             // Test names come from the rounded values, for example
                             // Rate2531TypeILow1395High20000.
                             return "Rate" + std::to_string(std::lround(c.rate)) + (c.type == 0.0 ? "TypeI" : "TypeII") +
                                    "Low" + std::to_string(std::lround(c.low_cut_hz)) + "High" +
                                    std::to_string(std::lround(c.high_cut_hz));
                         });

}  // namespace
