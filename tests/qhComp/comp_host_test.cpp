// qhComp loaded through its real entry points by the CLAP and the VST3 test hosts: identity,
// parameters, latency reporting for every look-ahead setting and rate, the gain-reduction
// meter, 64-bit processing and state reloads without a gap.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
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

// Used both to locate the CLAP and VST3 binaries and as the display name each format must report.
constexpr const char* kName = "qhComp";
// The VST3 restart flag for a latency change; the VST3 tests count how often this value appears in
// the handler's recorded restarts.
constexpr sb::int32 kLatencyChanged = 8;
// Indexed by the "Limiter Attack" setting 0 to 5; the -1 of setting 0 is treated like 0, so the
// first two settings add no delay.
const int kLookaheadMs[] = {-1, 0, 1, 2, 4, 8};

// Rounds rate times milliseconds to the nearest frame: 8 ms is 352.8, so 353 frames at 44100 Hz,
// and exactly 384 at 48000 Hz; non-positive entries give 0.
std::int32_t expected_latency(double rate, int setting) {
    return kLookaheadMs[setting] <= 0 ? 0 : static_cast<std::int32_t>(std::lround(rate * kLookaheadMs[setting] / 1000.0));
}

using test_support::first_nonzero;

// `value` on the left channel at frame `at`.
Stereo impulse(std::size_t frames, std::size_t at, float value = 0.1f) {
    // The right channel stays silent, so the first non-zero frame is always the delayed left
    // impulse.
    return test_support::impulse<Stereo>(frames, value, 0.0f, at);
}

// A sine on both channels, its amplitude applied in single precision.
Stereo sine(std::size_t frames, double freq, double rate, float amplitude) {
    // Generated at unit amplitude and then scaled in float, so the 32-bit and 64-bit tests, which
    // widen these same floats, start from identical samples.
    Stereo s = test_support::sine<Stereo>(freq, rate, frames, 1.0);
    for (float& x : s.l) x *= amplitude;
    // Both channels carry the same signal, so a stereo-linked detector sees the same level on
    // each.
    s.r = s.l;
    return s;
}

// ---------------------------------------------------------------- CLAP

TEST(CompClap, DescriptorAndParameters) {
    ClapHost host(hux_test::clap_path(kName));
    const clap_plugin_descriptor_t& d = host.descriptor();
    EXPECT_STREQ(d.name, "qhComp");
    const std::string id = d.id;
    // Only the suffix of the id is pinned; the prefix before it is left free.
    EXPECT_EQ(id.substr(id.size() - 5), ".comp");
    ClapPlugin p = host.create();
    const auto params = p.params();
    ASSERT_EQ(params.size(), 7u);
    // Display order differs from id order: "Limiter Attack" (id 7) comes before "Output" (id 5),
    // so the list is checked position by position.
    const std::vector<std::pair<clap_id, std::string>> want = {{0, "Thresh Down"}, {1, "Thresh Up"}, {2, "Ratio"},
                                                               {3, "Attack"},      {4, "Release"},   {7, "Limiter Attack"},
                                                               {5, "Output"}};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(params[i].id, want[i].first);
        EXPECT_EQ(params[i].name, want[i].second);
    }
    // Values are plain, not normalised: attack 1.0 reads "1.00 ms", setting 5 of id 7 reads "8 ms
    // " with its trailing space, and release is held as log2 of milliseconds, so log2(200) reads
    // "200.0 ms".
    EXPECT_EQ(p.text(3, 1.0), "1.00 ms");
    EXPECT_EQ(p.text(7, 5.0), "8 ms ");
    EXPECT_EQ(p.text(4, std::log2(200.0)), "200.0 ms");
    // The look-ahead is a stepped choice that must not be modulated.
    EXPECT_TRUE(p.param(7).flags & CLAP_PARAM_IS_STEPPED);
    EXPECT_FALSE(p.param(7).flags & CLAP_PARAM_IS_MODULATABLE);
}

class CompClapLatency : public ::testing::TestWithParam<std::tuple<double, int>> {};

// The latency change reaches the host through request_restart; after the restart the
// reported latency equals the delay an impulse undergoes.
TEST_P(CompClapLatency, ReportedLatencyIsImpulseDelay) {
    const auto [rate, setting] = GetParam();
    const std::int32_t latency = expected_latency(rate, setting);
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(rate));
    // Right after activation the default look-ahead reports no latency.
    EXPECT_EQ(p.latency(), 0u);
    p.set_param(7, setting);
    // The new delay applies to audio at once, before any restart, so the impulse at frame 5
    // already emerges late.
    Stereo out = p.render(impulse(2000, 5), 128);
    EXPECT_EQ(first_nonzero(out), 5 + latency);
    // Settings 0 and 1 leave the latency at 0 and must request no restart at all.
    EXPECT_EQ(p.record().restart_requests, latency != 0 ? 1 : 0);
    p.deactivate();
    ASSERT_TRUE(p.activate(rate));
    // The host only sees the new latency after the deactivate and activate cycle that a restart
    // stands for.
    EXPECT_EQ(p.latency(), static_cast<std::uint32_t>(latency));
    // A different impulse frame and block size check the delay does not depend on block layout.
    out = p.render(impulse(2000, 11), 256);
    EXPECT_EQ(first_nonzero(out), 11 + latency);
    EXPECT_TRUE(p.record().errors.empty());
}

// Four rates times six settings give 24 cases.
INSTANTIATE_TEST_SUITE_P(RatesAndSettings, CompClapLatency,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 88200.0, 96000.0),
                                            ::testing::Range(0, 6)));

TEST(CompClap, RateChangeReportsNewLatency) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    p.set_param(7, 5);
    // Rendering one block is what applies the parameter change before deactivation.
    p.render(Stereo(64));
    p.deactivate();
    ASSERT_TRUE(p.activate(44100));
    EXPECT_EQ(p.latency(), 353u);
    p.deactivate();
    // Reactivating at a new rate with no parameter change must still rescale the same 8 ms setting
    // to 384 frames.
    ASSERT_TRUE(p.activate(48000));
    EXPECT_EQ(p.latency(), 384u);
    const Stereo out = p.render(impulse(1000, 0), 100);
    EXPECT_EQ(first_nonzero(out), 384);
}

TEST(CompClap, GainReductionMeter) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    ASSERT_TRUE(p.gain_adjustment().has_value());
    EXPECT_EQ(*p.gain_adjustment(), 0.0);
    p.set_param(0, -24.0);
    // Ratio is given as log2 of the ratio, so 2.0 means 4.
    p.set_param(2, 2.0);  // ratio 4
    p.set_param(3, 0.0);  // attack 0
    // A full-scale DC level at T -24 dB and ratio 4 yields about 18.06 dB of reduction.
    p.render(Stereo(1000, 1.0f));
    EXPECT_NEAR(*p.gain_adjustment(), -18.06, 0.03);
    // The immediate second read returning 0 shows a read restarts the held value.
    EXPECT_EQ(*p.gain_adjustment(), 0.0);
}

// A state load re-applies every parameter, "Limiter Attack" included: the audio runs on.
TEST(CompClap, StateReloadKeepsTheLookaheadRunning) {
    ClapHost host(hux_test::clap_path(kName));
    ClapPlugin a = host.create(), b = host.create();
    for (ClapPlugin* p : {&a, &b}) {
        ASSERT_TRUE(p->activate(48000));
        p->set_param(7, 4);
        p->set_param(0, -12.0);
    }
    const Stereo in = sine(24000, 440.0, 48000.0, 0.7f);
    const Stereo ref = a.render(in, 480);
    Stereo first(12000), second(12000);
    Stereo in1(0), in2(0);
    in1.l.assign(in.l.begin(), in.l.begin() + 12000);
    in1.r.assign(in.r.begin(), in.r.begin() + 12000);
    in2.l.assign(in.l.begin() + 12000, in.l.end());
    in2.r.assign(in.r.begin() + 12000, in.r.end());
    first = b.render(in1, 480);
    const auto chunk = b.save();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_TRUE(b.load(*chunk));
    second = b.render(in2, 480);
    // Only the left channel is compared, where the signal is identical to the right.
    for (std::size_t i = 0; i < 12000; ++i) {
        ASSERT_EQ(first.l[i], ref.l[i]) << i;
        ASSERT_EQ(second.l[i], ref.l[12000 + i]) << 12000 + i;
    }
}

// Only the compressor and the limiter answer the metering extension and interface.
TEST(Metering, OnlyCompressorAndLimiterReport) {
    // Restricts the check to these plugins, so other .clap files in the directory are skipped.
    const std::set<std::string> deliverables = {
        "qhDualFilter", "qhReverb",  "qhDelay", "qhComp",   "qhLimiter", "qhChorus",     "qhFreqSplitter",
        "qhFixedFilter", "qhClipper", "qhErosion", "qhGlitch", "qhCrusher", "qhChannelTool"};
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QH_PLUGIN_DIR)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".clap" || !deliverables.count(name)) continue;
        SCOPED_TRACE(name);
        // The expectation for each plugin: qhComp and qhLimiter must expose metering in both
        // formats, all others must not.
        const bool reports = name == "qhComp" || name == "qhLimiter";
        ClapHost host(entry.path().string());
        ClapPlugin p = host.create();
        EXPECT_EQ(p.extension(CLAP_EXT_GAIN_ADJUSTMENT_METERING) != nullptr, reports);
        vst3host::Module module(vst3host::vst3_path(name));
        vst3host::Instance fx(module);
        EXPECT_EQ(fx.gain_reduction().has_value(), reports);
        ++seen;
    }
    // Guards against the loop passing vacuously on an empty or mismatched plugin directory.
    EXPECT_GE(seen, 2);
}

// ---------------------------------------------------------------- VST3

TEST(CompVst3, ClassId) {
    vst3host::Module module(vst3host::vst3_path(kName));
    EXPECT_STREQ(module.class_info2().name, "qhComp");
    EXPECT_EQ(module.class_id(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'c', 'o', 'm', 'p', 0, 0, 0}));
}

class CompVst3Latency : public ::testing::TestWithParam<std::tuple<double, int>> {};

// The latency change reaches the host through restartComponent(kLatencyChanged), and
// getLatencySamples then equals the delay an impulse undergoes.
TEST_P(CompVst3Latency, ReportedLatencyIsImpulseDelay) {
    const auto [rate, setting] = GetParam();
    const std::int32_t latency = expected_latency(rate, setting);
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(rate, 512);
    // Normalised value: dividing by 5 maps settings 0 to 5 onto 0 to 1, so 1.0 is "8 ms".
    fx.set_param(7, setting / 5.0);
    const Stereo in = impulse(2048, 9);
    Stereo out(2048);
    // Four blocks of 512 match the maximum block size given to setup.
    for (int at = 0; at < 2048; at += 512)
        ASSERT_EQ(fx.process(&in.l[at], &in.r[at], &out.l[at], &out.r[at], 512), sb::kResultOk);
    const auto restarts = std::count(fx.handler.restarts.begin(), fx.handler.restarts.end(), kLatencyChanged);
    // As with CLAP, a restart is requested only when the latency becomes non-zero.
    EXPECT_EQ(restarts, latency != 0 ? 1 : 0);
    EXPECT_EQ(fx.processor->getLatencySamples(), static_cast<sb::uint32>(latency));
    EXPECT_EQ(first_nonzero(out), 9 + latency);
}

INSTANTIATE_TEST_SUITE_P(RatesAndSettings, CompVst3Latency,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 88200.0, 96000.0),
                                            ::testing::Range(0, 6)));

TEST(CompVst3, RateChangeRestartsWithNewLatency) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(44100, 256);
    fx.set_param(7, 1.0);  // "8 ms"
    Stereo buf(256);
    fx.process(buf.l.data(), buf.r.data(), buf.l.data(), buf.r.data(), 256);
    EXPECT_EQ(fx.processor->getLatencySamples(), 353u);
    fx.component->setActive(false);
    // Cleared so the check below sees only restarts caused by the new setup.
    fx.handler.restarts.clear();
    fx.setup(48000, 256);
    // Exactly one latency restart at the new rate, even though no parameter changed.
    EXPECT_EQ(fx.handler.restarts, (std::vector<sb::int32>{kLatencyChanged}));
    EXPECT_EQ(fx.processor->getLatencySamples(), 384u);
}

// A host may process before setupProcessing: the effect runs as sized for 44100 Hz.
TEST(CompVst3, ProcessBeforeSetup) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.set_param(7, 1.0);  // "8 ms"
    // Output is prefilled with 9.0 so frames the effect failed to write would show as non-zero
    // before the delayed impulse.
    Stereo in = impulse(1000, 4), out(1000, 9.0f);
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 1000), sb::kResultOk);
    EXPECT_EQ(first_nonzero(out), 4 + 353);
    EXPECT_EQ(fx.processor->getLatencySamples(), 353u);
}

TEST(CompVst3, GainReductionInterface) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(44100, 500);
    // The test normalises -24 dB as (-24 + 36) / 36 = 1/3.
    fx.set_param(0, (-24.0 + 36.0) / 36.0);
    // Ratio 4 is log2 value 2.0, normalised over a span of log2(20).
    fx.set_param(2, 2.0 / std::log2(20.0f));
    fx.set_param(3, 0.0);
    Stereo in(500, 1.0f), out(500);
    fx.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 500);
    const auto db = fx.gain_reduction();
    ASSERT_TRUE(db.has_value());
    EXPECT_NEAR(*db, -18.06, 0.03);
    // As with CLAP, reading the interface restarts the held value.
    EXPECT_EQ(*fx.gain_reduction(), 0.0);
}

// The 64-bit path runs the same single-precision compressor.
TEST(CompVst3, SixtyFourBitMatchesThirtyTwo) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance f32(module), f64(module);
    f32.setup(48000, 1024);
    f64.setup(48000, 1024, sv::kSample64);
    for (vst3host::Instance* fx : {&f32, &f64}) {
        // 0.6 times 5 is setting 3.
        fx->set_param(7, 0.6);  // "2 ms"
        // 0.5 normalised gives 0.5 x 36 - 36 = -18 dB.
        fx->set_param(0, 0.5);  // -18 dB
    }
    const Stereo in = sine(1024, 300.0, 48000.0, 0.9f);
    Stereo out(1024);
    ASSERT_EQ(f32.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 1024), sb::kResultOk);
    std::vector<double> dl(in.l.begin(), in.l.end()), dr(in.r.begin(), in.r.end()), ol(1024), orr(1024);
    ASSERT_EQ(f64.process(dl.data(), dr.data(), ol.data(), orr.data(), 1024), sb::kResultOk);
    // Exact equality after narrowing: the 64-bit path must not compute in higher precision.
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(static_cast<float>(ol[i]), out.l[i]) << i;
    EXPECT_GT(first_nonzero(out), 0);
}

}  // namespace
