// qhChorus as a VST3 host sees it: class information, buses, the state chunk, and 32- and
// 64-bit audio through the real module entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/param_table.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;

// Each test builds a new fixture, so the qhChorus module is loaded again from its built path for
// every test, and its Instances are created from that module.
class ChorusVst3 : public ::testing::Test {
protected:
    ChorusVst3() : module(vst3host::vst3_path("qhChorus")) {}
    vst3host::Module module;
};

TEST_F(ChorusVst3, ClassInformation) {
    test_support::expect_vst3_class(module, "qhChorus",
                                    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x0E, 'q', 'h', 'c', 'h', 'o', 'r', 'u', 's', 0});
}

TEST_F(ChorusVst3, OneStereoBusEachWay) {
    vst3host::Instance fx(module);
    EXPECT_EQ(fx.component->getBusCount(sv::kAudio, sv::kInput), 1);
    EXPECT_EQ(fx.component->getBusCount(sv::kAudio, sv::kOutput), 1);
    EXPECT_EQ(fx.processor->getLatencySamples(), 0u);
}

// The same chunk as through CLAP: one program of the seven default values.
TEST_F(ChorusVst3, SavedStateOfTheDefaults) {
    vst3host::Instance fx(module);
    const std::vector<std::uint8_t> expected = {
        0x62, 0x60, 0x43, 0x2A, 0x0E, 0xFA, 0x93, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x88, 0x01, 0x00, 0x88, 0x02, 0x04, 0x88,
        0x03, 0x01, 0x88, 0x04, 0x64, 0x88, 0x05, 0x32, 0x88, 0x06, 0x00, 0x00, 0x00};
    EXPECT_EQ(fx.save_state(), expected);
}

TEST_F(ChorusVst3, Process64MatchesProcess32) {
    constexpr int kFrames = 2048;
    std::vector<float> in32(kFrames);
    std::vector<double> in64(kFrames);
    // The double input takes the float-rounded values, so both paths start from identical samples.
    for (int n = 0; n < kFrames; ++n) in64[n] = in32[n] = static_cast<float>(std::sin(0.05 * n) * 0.7);
    // Two separate instances keep each precision's internal state apart.
    vst3host::Instance a(module), b(module);
    a.setup(48000, kFrames, sv::kSample32);
    b.setup(48000, kFrames, sv::kSample64);
    for (vst3host::Instance* fx : {&a, &b}) {
        fx->set_param(0, 2.0 / 5.0);  // Ensemble
        fx->set_param(1, 0.25);       // Offset 10 ms
    }
    std::vector<float> l32(kFrames), r32(kFrames);
    std::vector<double> l64(kFrames), r64(kFrames);
    // The whole 2048-frame buffer goes through in one call, the same block size passed to setup;
    // the same mono sine feeds both input channels.
    ASSERT_EQ(a.process(in32.data(), in32.data(), l32.data(), r32.data(), kFrames), sb::kResultOk);
    ASSERT_EQ(b.process(in64.data(), in64.data(), l64.data(), r64.data(), kFrames), sb::kResultOk);
    double energy = 0.0;
    for (int n = 0; n < kFrames; ++n) {
        // The 1e-6 tolerance absorbs float rounding in the 32-bit path, and the streamed n names
        // the first frame that differs.
        ASSERT_NEAR(l64[n], l32[n], 1e-6) << n;
        ASSERT_NEAR(r64[n], r32[n], 1e-6) << n;
        energy += l64[n] * l64[n];
    }
    // Guards against two equally silent outputs passing. The input alone carries about 0.7² / 2 ×
    // 2048 ≈ 502, so a working chorus clears 1 easily.
    EXPECT_GT(energy, 1.0);
}

}  // namespace
