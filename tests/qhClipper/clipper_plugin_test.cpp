// qhClipper as hosts see it: loaded from the built library through its CLAP entry and its
// VST3 factory, with its identity, parameters, state and shaped audio.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clap_host.h"
#include "support/measure.h"
#include "support/param_table.h"
#include "support/signals.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

enum : std::uint32_t { kGain = 0, kKnee = 1, kAsymmetry = 2, kOutput = 3, kType = 4 };

using test_support::first_nonzero;
using test_support::peak;

hux_test::Stereo sine(double freq, double rate, std::size_t n, double amplitude) {
    return test_support::sine<hux_test::Stereo>(freq, rate, n, amplitude);
}

bool silent(const std::vector<float>& x) { return first_nonzero(x) < 0; }

class ClipperClap : public ::testing::Test {
protected:
    ClipperClap() : host(hux_test::clap_path("qhClipper")) {}
    hux_test::ClapHost host;
};

class ClipperVst3 : public ::testing::Test {
protected:
    ClipperVst3() : module(vst3host::vst3_path("qhClipper")) {}
    vst3host::Module module;
};

TEST_F(ClipperClap, Identity) {
    test_support::expect_clap_descriptor(host, "qhClipper", "qhClipper");
    auto p = host.create();
    EXPECT_EQ(p.latency(), 0u);
    EXPECT_FALSE(p.gain_adjustment().has_value());
}

TEST_F(ClipperVst3, Identity) {
    test_support::expect_vst3_class(module, "qhClipper", {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'l', 'i', 'p', 'p', 'e', 'r'});
}

// Display order Type, Gain, Knee, Asymmetry, Output (ids 4, 0, 1, 2, 3).
TEST_F(ClipperClap, Parameters) {
    using test_support::kClapContinuous, test_support::kClapList;
    auto p = host.create();
    test_support::expect_clap_params(p,
                                     {{kType, "Type", 0, 1, 0, kClapList, "Clip "},
                                      {kGain, "Gain", -12, 24, 0, kClapContinuous, "0.0 dB"},
                                      {kKnee, "Knee", 0, 100, 50, kClapContinuous, "50.0 %"},
                                      {kAsymmetry, "Asymmetry", -100, 100, 0, kClapContinuous, "0.0 %"},
                                      {kOutput, "Output", -12, 12, 0, kClapContinuous, "0.0 dB"}},
                                     test_support::Match::Exact);
    EXPECT_EQ(p.text(kType, 0.0), "Clip ");  // a blank, then the empty unit
    EXPECT_EQ(p.text(kType, 1.0), "Fold ");
    EXPECT_EQ(p.text(kGain, 6.25), "6.3 dB");
    EXPECT_EQ(p.text(kKnee, 50.0), "50.0 %");
    EXPECT_EQ(p.parse(kType, "Fold"), 1.0);
    EXPECT_EQ(p.parse(kAsymmetry, "-35.5"), -35.5);
}

TEST_F(ClipperVst3, ParametersAndState) {
    vst3host::Instance fx(module);
    const auto params = fx.parameters();
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0].id, kType);
    EXPECT_EQ(vst3host::to_utf8(params[0].title), "Type");
    EXPECT_EQ(vst3host::to_utf8(params[3].title), "Asymmetry");
    EXPECT_EQ(vst3host::to_utf8(params[3].units), "%");
    EXPECT_EQ(params[2].defaultNormalizedValue, 0.5);
    // Defaults: Gain 0, Knee 50, Asymmetry 0, Output 0, Type 0, all whole numbers.
    const std::vector<std::uint8_t> expected = {0x62, 0x60, 0x43, 0x2A, 0x0A, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 0, 0, 0,
                                                0,    0,    0x88, 0,    0,    0x88, 1,    50,   0x88, 2, 0, 0x88, 3, 0,
                                                0x88, 4,    0,    0,    0};
    EXPECT_EQ(fx.save_state(), expected);
}

// A loud sine comes out under the curve's ceiling (1, times Output), both in 32 bits through
// CLAP and in 64 bits through VST3.
TEST_F(ClipperClap, LoudSineBoundedByTheCeiling) {
    for (double out_db : {0.0, -6.0}) {
        auto p = host.create();
        p.activate(48000);
        p.set_param(kGain, 24.0);
        p.set_param(kOutput, out_db);
        const hux_test::Stereo out = p.render(sine(1000.0, 48000.0, 24000, 1.0), 256);
        const double ceiling = std::exp2(out_db * 0.16609640419483185);
        EXPECT_LE(peak(out.l, 4800), ceiling * 1.01) << out_db;
        EXPECT_GE(peak(out.l, 4800), ceiling * 0.9) << out_db;
    }
}

TEST_F(ClipperVst3, LoudSineBoundedInDoubles) {
    vst3host::Instance fx(module);
    fx.setup(48000, 480, sv::kSample64);
    fx.set_param(kGain, 1.0);  // +24 dB
    const std::vector<double> in = test_support::sine<test_support::Stereo64>(1000.0, 48000.0, 24000, 1.0).l;
    std::vector<double> l(in.size()), r(in.size());
    for (std::size_t at = 0; at < in.size(); at += 480)
        fx.process(in.data() + at, in.data() + at, l.data() + at, r.data() + at, 480);
    const double m = peak(l, 4800);
    EXPECT_LE(m, 1.01);
    EXPECT_GE(m, 0.9);
}

// With a bias set (through a loaded state or automation), silence plays as exact silence,
// in both curves and through both interfaces.
TEST_F(ClipperClap, SilenceWithAsymmetryIsExact) {
    for (double type : {0.0, 1.0}) {
        auto p = host.create();
        p.set_param(kType, type);
        p.set_param(kAsymmetry, 65.0);
        p.set_param(kGain, 12.0);
        p.flush();
        p.activate(44100);
        const hux_test::Stereo out = p.render(hux_test::Stereo(4096), 128);
        EXPECT_TRUE(silent(out.l)) << type;
        EXPECT_TRUE(silent(out.r)) << type;
    }
}

TEST_F(ClipperVst3, SilenceWithAsymmetryIsExact) {
    for (double type : {0.0, 1.0}) {
        vst3host::Instance fx(module);
        fx.setup(48000, 256);
        fx.set_param(kType, type);
        fx.set_param(kAsymmetry, 0.1);  // -80 %
        std::vector<float> in(256, 0.0f), l(256, 1.0f), r(256, 1.0f);
        for (int block = 0; block < 8; ++block) {
            fx.process(in.data(), in.data(), l.data(), r.data(), 256);
            EXPECT_TRUE(silent(l)) << type << " block " << block;
            EXPECT_TRUE(silent(r)) << type << " block " << block;
        }
    }
}

// A CLAP modulation of Knee, which the knee does not follow, leaves a loud sine exactly as
// it sounds without it: no re-seeding steps block after block.
TEST_F(ClipperClap, KneeModulationLeavesAudioAlone) {
    auto render = [&](bool modulate) {
        auto p = host.create();
        p.activate(48000);
        p.set_param(kGain, 18.0);
        p.set_param(kAsymmetry, 30.0);
        const hux_test::Stereo in = sine(441.0, 48000.0, 64 * 150, 0.9);
        hux_test::Stereo out(in.size());
        std::vector<float> il(64), ir(64), ol(64), orr(64);
        for (std::size_t at = 0; at < in.size(); at += 64) {
            if (modulate) p.mod_param(kKnee, static_cast<double>((at / 64) % 5) * 10.0);
            std::copy_n(in.l.begin() + at, 64, il.begin());
            std::copy_n(in.r.begin() + at, 64, ir.begin());
            p.process(il.data(), ir.data(), ol.data(), orr.data(), 64);
            std::copy_n(ol.begin(), 64, out.l.begin() + at);
        }
        return out.l;
    };
    EXPECT_EQ(render(false), render(true));
}

// Folding: past pi/2 the wave turns over, so at the crest of a 50 Hz sine driven by +12 dB
// the output has the sign of sin(3.98), not that of the input.
TEST_F(ClipperClap, FoldTurnsTheCrestOver) {
    auto p = host.create();
    p.activate(48000);
    p.set_param(kType, 1.0);
    p.set_param(kGain, 12.0);
    const hux_test::Stereo out = p.render(sine(50.0, 48000.0, 48000, 1.0), 480);
    const double drive = std::exp2(12.0 * 0.16609640419483185);
    for (std::size_t crest = 240 + 960 * 10; crest < out.size(); crest += 960)
        EXPECT_NEAR(out.l[crest], std::sin(drive), 0.02) << crest;
}

}  // namespace
