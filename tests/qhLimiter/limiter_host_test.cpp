// qhLimiter loaded through its real entry points by the CLAP and the VST3 test hosts:
// identity, latency per rate, the output ceiling at every block size, the make-up gain,
// the gain-reduction meter, and the refusal of 64-bit processing in VST3.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "clap_host.h"
#include "support/measure.h"
#include "support/signals.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

// Name used to find the plug-in bundle for both hosts, through clap_path for CLAP and vst3_path
// for VST3.
constexpr const char* kName = "qhLimiter";
// The VST3 restart flag for a latency change; after each setup the test expects it as the only
// restart request.
constexpr sb::int32 kLatencyChanged = 8;
// log2(10) / 20, so exp2(dB * kLog2PerDb) equals 10^(dB / 20). For example, -6 dB gives about
// 0.501 and 0 dB gives exactly 1.
constexpr float kLog2PerDb = 0.16609640419483185f;

using test_support::db;
using test_support::first_nonzero;
using test_support::peak;

// A sine at `level` dB on both channels.
Stereo sine(std::size_t frames, double freq, double rate, double level) {
    // Turns dB into a linear amplitude, so -20 dB gives 0.1 and -4 dB gives about 0.631.
    return test_support::sine<Stereo>(freq, rate, frames, std::pow(10.0, level / 20.0));
}

// Noise whose level jumps every 1000 frames between 20 dB under and 40 dB over the
// threshold, with isolated spikes at +40 dB.
Stereo bursts(std::size_t frames, double threshold_db, std::uint64_t seed) {
    // The seed is mixed before use so that small related seeds, such as block sizes 1, 256 and
    // 8192, give unrelated streams. The +1 keeps seed 0 from starting the generator at 0.
    test_support::Lcg64 rnd(seed * 0x9E3779B97F4A7C15ull + 1);
    Stereo s(frames);
    double a = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Every 1000 frames a new amplitude is drawn, uniform in dB across 60 dB from threshold -
        // 20 to threshold + 40. With threshold -12 that is -32 to +28 dB.
        if (i % 1000 == 0) a = std::pow(10.0, (threshold_db - 20.0 + 60.0 * rnd.unit()) / 20.0);
        // Each channel gets its own uniform noise in [-a, a].
        s.l[i] = static_cast<float>(a * (2.0 * rnd.unit() - 1.0));
        s.r[i] = static_cast<float>(a * (2.0 * rnd.unit() - 1.0));
        // About 0.2 % of frames get a negative spike on the right channel only. It sits at
        // threshold + 40 dB whatever the current burst level is.
        if (rnd.unit() < 0.002) s.r[i] = -static_cast<float>(std::pow(10.0, (threshold_db + 40.0) / 20.0));
    }
    return s;
}

// Latency is two milliseconds of frames, truncated, minus one. 44100 gives 88.2, then 88, then 87;
// 48000 gives 95; 88200 gives 175; 96000 gives 191.
std::int32_t latency_at(double rate) { return static_cast<std::int32_t>(2.0 * rate / 1000.0) - 1; }

// ---------------------------------------------------------------- CLAP

TEST(LimiterClap, DescriptorAndParameters) {
    ClapHost host(hux_test::clap_path(kName));
    EXPECT_STREQ(host.descriptor().name, "qhLimiter");
    const std::string id = host.descriptor().id;
    // Only the suffix of the id is fixed. substr(size - 8) needs an id of at least 8 characters.
    EXPECT_EQ(id.substr(id.size() - 8), ".limiter");
    ClapPlugin p = host.create();
    const auto params = p.params();
    // Exactly two parameters: index 0 is "Threshold" with a floor of -24 dB, and index 1 is
    // "Output" with a floor of -12 dB.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_STREQ(params[0].name, "Threshold");
    EXPECT_EQ(params[0].min_value, -24.0);
    EXPECT_STREQ(params[1].name, "Output");
    EXPECT_EQ(params[1].min_value, -12.0);
    EXPECT_EQ(p.text(1, -1.0), "-1.0 dB");
}

class LimiterClapRate : public ::testing::TestWithParam<double> {};

TEST_P(LimiterClapRate, LatencyIsImpulseDelay) {
    const double rate = GetParam();
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(rate));
    // The latency reported to the host must match the formula at every rate in the suite.
    EXPECT_EQ(p.latency(), static_cast<std::uint32_t>(latency_at(rate)));
    Stereo in(1000);
    in.l[3] = 0.5f;
    // 1000 frames rendered in blocks of 100. Even at 96 kHz the impulse at frame 3 comes out by
    // frame 194, inside the render.
    const Stereo out = p.render(in, 100);
    EXPECT_EQ(first_nonzero(out), 3 + latency_at(rate));
    // The sample comes out unchanged at default settings, so the path is a pure delay of exactly
    // the reported latency.
    EXPECT_EQ(out.l[3 + latency_at(rate)], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterClapRate, ::testing::Values(44100.0, 48000.0, 88200.0, 96000.0));

TEST(LimiterClap, RateChangeReachesTheHost) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    EXPECT_EQ(p.latency(), 87u);
    // Snapshot of the host's latency-changed counter. Reactivating at another rate must raise it
    // by exactly one.
    const int changed = p.record().latency_changed;
    p.deactivate();
    ASSERT_TRUE(p.activate(96000));
    EXPECT_EQ(p.latency(), 191u);
    EXPECT_EQ(p.record().latency_changed, changed + 1);
    EXPECT_TRUE(p.record().errors.empty());
}

// One ceiling case: "Threshold" and "Output" in dB, the block size in frames, and the sample rate
// in Hz.
struct Ceiling {
    double threshold, output;
    std::uint32_t block;
    double rate;
};

class LimiterClapCeiling : public ::testing::TestWithParam<Ceiling> {};

// No output sample above the "Output" level for peaks up to +40 dB over the threshold.
TEST_P(LimiterClapCeiling, NoSampleAboveOutput) {
    const Ceiling c = GetParam();
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(c.rate, 1, 8192));
    p.set_param(0, c.threshold);
    p.set_param(1, c.output);
    // Linear ceiling from the "Output" dB. 0 gives 1.0, -1 about 0.891, -12 about 0.251.
    const float ceiling = std::exp2(static_cast<float>(c.output) * kLog2PerDb);
    // Block size 1 renders 30000 frames and the others 150000. The block size doubles as the noise
    // seed, so each case draws different bursts.
    const Stereo out = p.render(bursts(c.block == 1 ? 30000 : 150000, c.threshold, c.block), c.block);
    // Allows about three float steps above the ceiling near 1.0. On failure it prints the excess
    // in dB.
    EXPECT_LE(peak(out), ceiling * (1.0f + 4e-7f)) << db(peak(out)) - c.output << " dB over";
    // The peak must also come within 10 % of the ceiling, so a plug-in that only turned everything
    // far down would fail.
    EXPECT_GT(peak(out), ceiling * 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Blocks, LimiterClapCeiling,
                         ::testing::Values(Ceiling{0, 0, 1, 44100}, Ceiling{-12, -1, 256, 48000},
                                           Ceiling{0, 0, 8192, 44100}, Ceiling{-24, -12, 8192, 96000},
                                           Ceiling{-24, 0, 1, 88200}));

// Five minutes of audio in blocks of 8192: the ceiling holds over a long render.
TEST(LimiterClap, CeilingHoldsOverLongRender) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000, 1, 8192));
    p.set_param(0, -20.0);
    p.set_param(1, -0.3);
    const float ceiling = std::exp2(-0.3f * kLog2PerDb);
    // Ten seconds of bursts rendered 30 times on the same instance gives five minutes of audio.
    // The limiter state carries across renders.
    const Stereo chunk = bursts(48000 * 10, -20.0, 5);
    float worst = 0.0f;
    for (int i = 0; i < 30; ++i) worst = std::max(worst, peak(p.render(chunk, 8192)));
    EXPECT_LE(worst, ceiling * (1.0f + 4e-7f));
}

// "Threshold" -12 dB, "Output" -1 dB: +11 dB of make-up; -20 dB leaves at -9 dB and peaks
// above -12 dB leave at no more than -1 dB.
TEST(LimiterClap, MakeUpExample) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(48000));
    p.set_param(0, -12.0);
    p.set_param(1, -1.0);
    // -20 dB is below the -12 dB threshold, so it only gets the make-up: -20 + 11 = -9 dB. The
    // peak is read with a 4800-frame offset, 0.1 s at 48 kHz.
    EXPECT_NEAR(db(peak(p.render(sine(9600, 1000, 48000, -20.0)), 4800)), -9.0, 0.01);
    // -4 dB is 8 dB over the threshold. Make-up alone would give +7 dB, so the limiter must hold
    // it to -1 dB.
    const Stereo loud = p.render(sine(9600, 1000, 48000, -4.0));
    EXPECT_LE(db(peak(loud)), -1.0 + 1e-5);
    // After the offset, the limited sine must sit within 0.1 dB of the ceiling.
    EXPECT_GT(db(peak(loud, 4800)), -1.1);
}

TEST(LimiterClap, FullScalePeakAtUnitySettings) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    Stereo in(400);
    // A full-scale sample needs gain 1 / (1 + 0.001), about -0.0087 dB. It comes out at frame 87,
    // the latency at 44100.
    in.l[0] = 1.0f;
    const Stereo out = p.render(in);
    EXPECT_NEAR(db(out.l[87]), -0.0087, 0.0002);
    EXPECT_LE(peak(out), 1.0f);
}

TEST(LimiterClap, GainReductionMeter) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    ASSERT_TRUE(p.gain_adjustment().has_value());
    EXPECT_EQ(*p.gain_adjustment(), 0.0);  // right after activation
    // A peak of 1.999 asks for exactly half the gain: 1 / (1.999 + 0.001).
    Stereo in(400);
    in.l[10] = 1.999f;
    p.render(in);
    // Gain 1 / (1.999 + 0.001) = 0.5, which is 20·log10(0.5) = -6.0206 dB. The expected value is
    // that figure rounded to float, so it must match bit for bit.
    EXPECT_EQ(*p.gain_adjustment(), static_cast<double>(-6.0205998f));
    // A second read with no processing in between gives 0, so each read takes the reported
    // reduction and clears it.
    EXPECT_EQ(*p.gain_adjustment(), 0.0);
}

// ---------------------------------------------------------------- VST3

TEST(LimiterVst3, ClassId) {
    vst3host::Module module(vst3host::vst3_path(kName));
    EXPECT_STREQ(module.class_info2().name, "qhLimiter");
    // The full 16-byte class id, compared byte for byte.
    EXPECT_EQ(module.class_id(), (std::vector<std::uint8_t>{'V', 'S', 'T', 0xC4, 0x93, 0xFA, 0x12, 'q', 'h', 'l', 'i',
                                                            'm', 'i', 't', 'e', 'r'}));
}

TEST(LimiterVst3, LatencyPerRateAndRestart) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        SCOPED_TRACE(rate);
        // Cleared before each setup so only the restart requests of this pass count, including on
        // the first rate.
        fx.handler.restarts.clear();
        fx.setup(rate, 1000);
        EXPECT_EQ(fx.handler.restarts, (std::vector<sb::int32>{kLatencyChanged}));
        EXPECT_EQ(fx.processor->getLatencySamples(), static_cast<sb::uint32>(latency_at(rate)));
        Stereo in(1000), out(1000);
        // A negative impulse on the right channel only; first_nonzero must find it across both
        // channels.
        in.r[2] = -0.25f;
        ASSERT_EQ(fx.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 1000), sb::kResultOk);
        EXPECT_EQ(first_nonzero(out), 2 + latency_at(rate));
        // Deactivates so the next setup applies a new rate and triggers a new latency restart.
        fx.component->setActive(false);
    }
}

// 64-bit processing is refused in canProcessSampleSize, setupProcessing and process.
TEST(LimiterVst3, RefusesSixtyFourBit) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    // 32-bit is accepted and 64-bit refused. The same refusal then shows in setupProcessing and in
    // process with double buffers.
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample32), sb::kResultTrue);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
    EXPECT_EQ(fx.setup_processing(48000, 256, sv::kSample64), sb::kResultFalse);
    fx.setup(48000, 256);
    std::vector<double> l(256, 0.5), r(256, 0.5), ol(256, 7.0), orr(256, 7.0);
    // Even after a valid 32-bit setup, a call with double buffers must return kResultFalse.
    EXPECT_EQ(fx.process(l.data(), r.data(), ol.data(), orr.data(), 256), sb::kResultFalse);
}

TEST(LimiterVst3, CeilingAtLargeBlocks) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(96000, 8192);
    // The normalized value 0 is the bottom of the "Threshold" range, -24 dB.
    fx.set_param(0, 0.0);        // -24 dB
    // 0.5 normalized over the 12 dB "Output" range from -12 to 0 gives -6 dB.
    fx.set_param(1, 6.0 / 12.0);  // -6 dB
    const float ceiling = std::exp2(-6.0f * kLog2PerDb);
    // 24 blocks of 8192 frames, about two seconds at 96 kHz.
    const Stereo in = bursts(8192 * 24, -24.0, 11);
    Stereo out(in.size());
    for (std::size_t at = 0; at < in.size(); at += 8192)
        ASSERT_EQ(fx.process(&in.l[at], &in.r[at], &out.l[at], &out.r[at], 8192), sb::kResultOk);
    EXPECT_LE(peak(out), ceiling * (1.0f + 4e-7f));
    EXPECT_GT(peak(out), ceiling * 0.9f);
}

// A host may process before setupProcessing: the effect runs as sized for 44100 Hz.
TEST(LimiterVst3, ProcessBeforeSetup) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    // Output is prefilled with 9.0, so first_nonzero landing on the impulse proves the plug-in
    // wrote zeros over frames 0 to 87.
    Stereo in(400), out(400, 9.0f);
    in.l[1] = 0.5f;
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 400), sb::kResultOk);
    // With no setup, the delay is 87, the latency computed for 44100 Hz.
    EXPECT_EQ(first_nonzero(out), 1 + 87);
    EXPECT_EQ(out.l[88], 0.5f);
}

TEST(LimiterVst3, GainReductionInterface) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(44100, 400);
    EXPECT_EQ(fx.gain_reduction(), 0.0);
    Stereo in(400), out(400);
    // 1 / (1.999 + 0.001) = 0.5, the same case as in the CLAP meter test.
    in.l[10] = 1.999f;  // half the gain, exactly
    fx.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 400);
    const auto db = fx.gain_reduction();
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(*db, static_cast<double>(-6.0205998f));
    // As in CLAP, reading the reduction clears it.
    EXPECT_EQ(fx.gain_reduction(), 0.0);
}

}  // namespace
