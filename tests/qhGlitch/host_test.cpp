// qhGlitch through its real entry points: identity, parameters, saved state, 32-bit-only
// processing in VST3, and audio through both interfaces.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "clap_host.h"
#include "vst3_host.h"

namespace {

namespace sb = Steinberg;
namespace sv = Steinberg::Vst;
using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

constexpr const char* kName = "qhGlitch";

Stereo noise(std::size_t frames) {
    Stereo s(frames);
    std::uint32_t state = 777;
    for (std::size_t n = 0; n < frames; ++n) {
        state = state * 1664525u + 1013904223u;
        s.l[n] = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        state = state * 1664525u + 1013904223u;
        s.r[n] = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}

class GlitchClap : public ::testing::Test {
protected:
    GlitchClap() : host(hux_test::clap_path(kName)) {}
    ClapHost host;
};

TEST_F(GlitchClap, Descriptor) {
    const clap_plugin_descriptor_t& d = host.descriptor();
    EXPECT_STREQ(d.id, "audio.qh.glitch");
    EXPECT_STREQ(d.name, "qhGlitch");
    std::vector<std::string> features;
    for (const char* const* f = d.features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
}

struct ParamRow {
    std::uint32_t id;
    const char* name;
    double min, max, default_value;  // internal
    std::uint32_t flags;
    const char* default_text;
};

constexpr std::uint32_t kList = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
constexpr std::uint32_t kContinuous = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE;

TEST_F(GlitchClap, Parameters) {
    const ParamRow rows[] = {
        {0, "Detune", -12, 12, 0, kContinuous, "0.00 st"},
        {1, "Window Size", 2.0, 8.643856048583984, 5.321928024291992, kContinuous, "40.0 ms"},
        {2, "Overlap", 0, 100, 50, kContinuous, "50.0 %"},
        {3, "Window Mode", 0, 1, 0, kList, "Fixed "},
        {4, "Scatter", 0, 1000, 0, kContinuous, "0.0 ms"},
        {5, "Repeat", 0, 100, 0, kContinuous, "0.0 %"},
        {6, "Reverse", 0, 100, 0, kContinuous, "0.0 %"},
    };
    ClapPlugin p = host.create();
    ASSERT_EQ(p.param_count(), 7u);
    for (std::uint32_t i = 0; i < 7; ++i) {
        const ParamRow& row = rows[i];
        SCOPED_TRACE(row.name);
        const clap_param_info_t info = p.param_info(i);
        EXPECT_EQ(info.id, row.id);
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.flags, row.flags);
        EXPECT_FLOAT_EQ(info.min_value, row.min);
        EXPECT_FLOAT_EQ(info.max_value, row.max);
        EXPECT_FLOAT_EQ(p.value(row.id), row.default_value);
        EXPECT_EQ(p.text(row.id, p.value(row.id)), std::string(row.default_text));
    }
    EXPECT_EQ(p.text(3, 1.0), std::string("Random "));
}

// One program numbered 0 with a record for each of the seven ids.
TEST_F(GlitchClap, SavedState) {
    ClapPlugin p = host.create();
    const auto saved = p.save();
    ASSERT_TRUE(saved.has_value());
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
    p.set_param(5, 100.0);
    p.set_param(2, 0.0);
    p.set_param(1, std::log2(10.0));
    p.render(noise(1000), 250);
    p.reset();
    const Stereo in = noise(4800);
    const Stereo out = p.render(in, 64);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(out.l[n], in.l[n % 480]) << n;
}

TEST(GlitchVst3, ClassId) {
    vst3host::Module module(vst3host::vst3_path(kName));
    const sb::PClassInfo2 info = module.class_info2();
    EXPECT_STREQ(info.name, "qhGlitch");
    EXPECT_EQ(module.class_id(), (std::vector<std::uint8_t>{'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x07, 'q', 'h', 'g', 'l',
                                                            'i', 't', 'c', 'h', 0}));
}

TEST(GlitchVst3, RefusesSixtyFourBit) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample32), sb::kResultTrue);
    EXPECT_EQ(fx.processor->canProcessSampleSize(sv::kSample64), sb::kResultFalse);
    EXPECT_EQ(fx.setup_processing(48000, 256, sv::kSample64), sb::kResultFalse);
    fx.setup(48000, 256);
    std::vector<double> l(256, 0.5), r(256, 0.5), ol(256, 7.0), orr(256, 7.0);
    EXPECT_EQ(fx.process(l.data(), r.data(), ol.data(), orr.data(), 256), sb::kResultFalse);
    // 32-bit processing goes on.
    const Stereo in = noise(256);
    std::vector<float> fl(256), fr(256);
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), fl.data(), fr.data(), 256), sb::kResultOk);
    EXPECT_EQ(fl, in.l);
    EXPECT_EQ(fr, in.r);
}

// "Reverse" 100 % set through automation: the grains of 10 ms play backward.
TEST(GlitchVst3, ReverseThroughAutomation) {
    vst3host::Module module(vst3host::vst3_path(kName));
    vst3host::Instance fx(module);
    fx.setup(48000, 4800);
    fx.set_param(6, 1.0);
    fx.set_param(2, 0.0);
    fx.set_param(1, (std::log2(10.0) - 2.0) / (8.643856048583984 - 2.0));
    const Stereo in = noise(4800);
    std::vector<float> l(4800), r(4800);
    ASSERT_EQ(fx.process(in.l.data(), in.r.data(), l.data(), r.data(), 4800), sb::kResultOk);
    for (std::size_t start = 480; start < 4800; start += 480)
        for (std::size_t t = 0; t < 480; ++t) ASSERT_EQ(l[start + t], in.l[start - t]) << start << " + " << t;
}

}  // namespace
