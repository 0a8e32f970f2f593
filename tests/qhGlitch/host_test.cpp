// qhGlitch through its real entry points: identity, parameters, saved state, 32-bit-only
// processing in VST3, and audio through both interfaces.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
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

// The same name locates both the CLAP and the VST3 module and is the class name the VST3 test
// expects.
constexpr const char* kName = "qhGlitch";

// A fixed seed makes the noise reproducible, so an output can be compared sample for sample with
// the input it came from.
Stereo noise(std::size_t frames) { return test_support::lcg24_noise<Stereo>(frames, 1.0f, 777u); }

class GlitchClap : public ::testing::Test {
protected:
    // Each test loads the CLAP module into a fresh host.
    GlitchClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(GlitchClap, Descriptor) { test_support::expect_clap_descriptor(host, "com.quarnholt.glitch", "qhGlitch"); }

TEST_F(GlitchClap, Parameters) {
    using test_support::kClapContinuous, test_support::kClapList;
    ClapPlugin p = host.create();
    // Ranges and defaults as the host reads them.
    test_support::expect_clap_params(p, {
                                            {0, "Detune", -12, 12, 0, kClapContinuous, "0.00 st"},
                                            {1, "Window Size", 2.0, 8.643856048583984, 5.321928024291992,
                                             kClapContinuous, "40.0 ms"},
                                            {2, "Overlap", 0, 100, 50, kClapContinuous, "50.0 %"},
                                            {3, "Window Mode", 0, 1, 0, kClapList, "Fixed "},
                                            {4, "Scatter", 0, 1000, 0, kClapContinuous, "0.0 ms"},
                                            {5, "Repeat", 0, 100, 0, kClapContinuous, "0.0 %"},
                                            {6, "Reverse", 0, 100, 0, kClapContinuous, "0.0 %"},
                                        });
    // List entries show with a trailing space, as the default "Fixed " does.
    EXPECT_EQ(p.text(3, 1.0), std::string("Random "));
}

// One program numbered 0 with a record for each of the seven ids.
TEST_F(GlitchClap, SavedState) {
    ClapPlugin p = host.create();
    const auto saved = p.save();
    ASSERT_TRUE(saved.has_value());
    // The size check keeps both slices below inside the saved data.
    ASSERT_GE(saved->size(), 18u);
    EXPECT_EQ(std::vector<std::uint8_t>(saved->begin(), saved->begin() + 18),
              (std::vector<std::uint8_t>{0x62, 0x60, 0x43, 0x2A, 0x07, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0}));
    // Records: Detune 0, Window Size 40 as exp2(log2 40) in single precision (39.999996), Overlap 50, Window Mode 0, Scatter 0, Repeat 0, Reverse 0.
    const std::vector<std::uint8_t> records(saved->begin() + 18, saved->end());
    EXPECT_EQ(records, (std::vector<std::uint8_t>{0x88, 0, 0, 0x94, 1, 0xFF, 0xFF, 0x1F, 0x42, 0x88, 2, 50, 0x88, 3, 0,
                                                  0x88, 4, 0, 0x88, 5, 0, 0x88, 6, 0, 0, 0}));
}

TEST_F(GlitchClap, DefaultsPassTheInputAcrossActivations) {
    ClapPlugin p = host.create();
    // One instance runs at two rates in turn, deactivated in between, so the defaults must still
    // pass the input untouched after being activated again at a new rate.
    for (double rate : {44100.0, 96000.0}) {
        ASSERT_TRUE(p.activate(rate));
        const Stereo in = noise(20000);
        const Stereo out = p.render(in, 256);
        EXPECT_EQ(out.l, in.l);
        EXPECT_EQ(out.r, in.r);
        p.deactivate();
    }
}

// After a reset from the host, "Repeat" 100 % loops the first window of 10 ms.
TEST_F(GlitchClap, RepeatAfterHostReset) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    // CLAP values are plain: Repeat 100 %, Overlap 0 for hard cuts, and log2(10) for a 10 ms
    // window, which is 480 frames at 48 kHz.
    p.set_param(5, 100.0);
    p.set_param(2, 0.0);
    p.set_param(1, std::log2(10.0));
    // Audio rendered before the reset must not come back: after it, output frame n equals input
    // frame n % 480.
    p.render(noise(1000), 250);
    p.reset();
    const Stereo in = noise(4800);
    const Stereo out = p.render(in, 64);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(out.l[n], in.l[n % 480]) << n;
}

TEST(GlitchVst3, ClassId) {
    vst3host::Module module(vst3host::vst3_path(kName));
    test_support::expect_vst3_class(module, "qhGlitch",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x07, 'q', 'h', 'g', 'l', 'i', 't', 'c', 'h', 0});
}

TEST(GlitchVst3, RefusesSixtyFourBit) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample32), sb::kResultTrue);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
    // A 64-bit setup is refused, and a block of doubles then returns kResultFalse.
    EXPECT_EQ(fx.setup_processing(48000, 256, sv::kSample64), sb::kResultFalse);
    fx.setup(48000, 256);
    std::vector<double> l(256, 0.5), r(256, 0.5), ol(256, 7.0), orr(256, 7.0);
    EXPECT_EQ(fx.process(l.data(), r.data(), ol.data(), orr.data(), 256), sb::kResultFalse);
    // 32-bit processing goes on.
    const Stereo in = noise(256);
    std::vector<float> fl(256), fr(256);
    // The refused 64-bit call leaves 32-bit processing working: with the default settings the
    // input comes out unchanged.
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), fl.data(), fr.data(), 256), sb::kResultOk);
    EXPECT_EQ(fl, in.l);
    EXPECT_EQ(fr, in.r);
}

// "Reverse" 100 % set through automation: the grains of 10 ms play backward.
TEST(GlitchVst3, ReverseThroughAutomation) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(48000, 4800);
    // VST3 takes normalized values: 1.0 is Reverse 100 %, and the window value maps log2(10) onto
    // the 2 to 8.64 range, giving (3.32 - 2) / 6.64, about 0.199.
    fx.set_param(6, 1.0);
    fx.set_param(2, 0.0);
    fx.set_param(1, (std::log2(10.0) - 2.0) / (8.643856048583984 - 2.0));
    const Stereo in = noise(4800);
    std::vector<float> l(4800), r(4800);
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), l.data(), r.data(), 4800), sb::kResultOk);
    // Checking starts at the second grain: with start at least 480 and t at most 479, start - t
    // never falls below 1, so every read is of audio that has already come in.
    for (std::size_t start = 480; start < 4800; start += 480)
        for (std::size_t t = 0; t < 480; ++t) ASSERT_EQ(l[start + t], in.l[start - t]) << start << " + " << t;
}

}  // namespace
