// qhFixedFilter as hosts see it: loaded from the built library through its CLAP entry and its
// VST3 factory, with its identity, parameters, state and filtered audio.
#include <gtest/gtest.h>

#include <clap/clap.h>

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

using test_support::gain_at;

// |1/(s^2 + k s + 1)| at u = f/fc.
double analog_section(double u, double k) { return 1.0 / std::sqrt((1 - u * u) * (1 - u * u) + (k * u) * (k * u)); }

class FixedFilterClap : public ::testing::Test {
protected:
    FixedFilterClap() : host(hux_test::clap_path("qhFixedFilter")) {}
    hux_test::ClapHost host;
};

class FixedFilterVst3 : public ::testing::Test {
protected:
    FixedFilterVst3() : module(vst3host::vst3_path("qhFixedFilter")) {}
    vst3host::Module module;
};

TEST_F(FixedFilterClap, Identity) {
    test_support::expect_clap_descriptor(host, "qhFixedFilter", "qhFixedFilter");
    auto p = host.create();
    EXPECT_EQ(p.latency(), 0u);
}

TEST_F(FixedFilterVst3, Identity) {
    test_support::expect_vst3_class(
        module, "qhFixedFilter",
        {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x01, 'q', 'h', 'f', 'i', 'x', 'e', 'd', 'f', 'i'}, nullptr, "Fx");
}

// Display order Type, Order, Edge, Cutoff (ids 0, 1, 3, 2).
TEST_F(FixedFilterClap, Parameters) {
    auto p = host.create();
    const auto params = p.params();
    ASSERT_EQ(params.size(), 4u);
    const struct {
        clap_id id;
        const char* name;
        double min, max, def;
        bool list;
    } rows[] = {{0, "Type", 0, 1, 0, true},
                {1, "Order", 0, 2, 0, true},
                {3, "Edge", 0, 1, 0, true},
                {2, "Cutoff", std::log2(20.0), std::log2(20000.0), std::log2(20000.0), false}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(params[i].id, rows[i].id);
        EXPECT_STREQ(params[i].name, rows[i].name);
        EXPECT_NEAR(params[i].min_value, rows[i].min, 1e-6);
        EXPECT_NEAR(params[i].max_value, rows[i].max, 1e-6);
        EXPECT_NEAR(params[i].default_value, rows[i].def, 1e-6);
        EXPECT_EQ((params[i].flags & CLAP_PARAM_IS_STEPPED) != 0, rows[i].list);
        EXPECT_EQ((params[i].flags & CLAP_PARAM_IS_MODULATABLE) != 0, !rows[i].list);
    }
    EXPECT_EQ(p.text(0, 1.0), "HP ");  // a blank, then the empty unit
    EXPECT_EQ(p.text(1, 2.0), "24dB ");
    EXPECT_EQ(p.text(3, 1.0), "Sharp ");
    EXPECT_EQ(p.text(2, std::log2(20000.0)), "20000.0 Hz");
    EXPECT_EQ(p.parse(1, "12dB"), 1.0);
}

TEST_F(FixedFilterVst3, ParametersAndState) {
    vst3host::Instance fx(module);
    const auto params = fx.parameters();
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[2].id, 3u);
    EXPECT_EQ(vst3host::to_utf8(params[2].title), "Edge");
    EXPECT_EQ(params[1].stepCount, 2);
    EXPECT_EQ(vst3host::to_utf8(params[3].units), "Hz");
    EXPECT_EQ(fx.value_text(0, 0.0), "LP");
    // The default program: Type 0, Order 0, Cutoff 20000 in single precision, Edge 0.
    const std::vector<std::uint8_t> chunk = fx.save_state();
    const std::vector<std::uint8_t> head = {0x62, 0x60, 0x43, 0x2A, 0x01, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    ASSERT_GE(chunk.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + head.size()), head);
    EXPECT_EQ(chunk.size(), 18u + 3 + 3 + 6 + 3 + 2);
}

// The matched low-pass through the real entry point: at fs/6 and fs/3 the 24 dB "Sharp"
// filter has the analog fourth-order Butterworth magnitude.
TEST_F(FixedFilterClap, LowpassMatchesAnalog) {
    const float cutoff = std::log2(3000.0f);
    const double fc = static_cast<double>(exp2f(cutoff));  // the cutoff the effect runs at
    for (double f : {8000.0, 16000.0}) {
        auto p = host.create();
        p.activate(48000);
        p.set_param(1, 2.0);  // 24dB
        p.set_param(3, 1.0);  // Sharp
        p.set_param(2, cutoff);
        const hux_test::Stereo in = test_support::sine<hux_test::Stereo>(f, 48000.0, 9600, 1.0);
        const hux_test::Stereo out = p.render(in, 480);
        const double u = f / fc;
        const double expected = analog_section(u, 0.7654) * analog_section(u, 1.8478);
        EXPECT_NEAR(gain_at(in.l, out.l, f, 48000.0, 4800) / expected, 1.0, 1e-4) << f;
        EXPECT_EQ(out.l, out.r);
    }
}

// 64-bit samples: the high-pass of every order blocks DC.
TEST_F(FixedFilterVst3, HighpassBlocksDcInDoubles) {
    for (double order : {0.0, 0.5, 1.0}) {
        vst3host::Instance fx(module);
        fx.setup(48000, 480, sv::kSample64);
        fx.set_param(0, 1.0);  // HP
        fx.set_param(1, order);
        fx.set_param(2, 0.5);
        std::vector<double> in(480, 0.25), l(480), r(480);
        for (int block = 0; block < 100; ++block) fx.process(in.data(), in.data(), l.data(), r.data(), 480);
        EXPECT_NEAR(l.back(), 0.0, 1e-12) << order;
        EXPECT_EQ(l, r);
    }
}

// The high-pass blocks DC and the low-pass passes it, in 32-bit samples through CLAP.
TEST_F(FixedFilterClap, DcThroughLowAndHighPass) {
    for (double type : {0.0, 1.0})
        for (double order : {0.0, 1.0, 2.0}) {
            auto p = host.create();
            p.activate(44100);
            p.set_param(0, type);
            p.set_param(1, order);
            p.set_param(2, std::log2(200.0));
            const hux_test::Stereo out = p.render(hux_test::Stereo(44100, 0.5f), 512);
            EXPECT_NEAR(out.l.back(), type == 0.0 ? 0.5f : 0.0f, 1e-6) << type << " " << order;
            EXPECT_EQ(out.l, out.r);
        }
}

// At 32 kHz the top of the Cutoff range lies above half the rate: the high-pass stays stable
// and a loud noise comes out bounded.
TEST_F(FixedFilterClap, CutoffAboveNyquistStaysStable) {
    for (double order : {0.0, 1.0, 2.0})
        for (double edge : {0.0, 1.0}) {
            auto p = host.create();
            p.activate(32000);
            p.set_param(0, 1.0);
            p.set_param(1, order);
            p.set_param(3, edge);
            const hux_test::Stereo noise = test_support::lcg24_noise<hux_test::Stereo>(32000, 1.0f, 12345u, /*mono=*/true);
            const hux_test::Stereo out = p.render(noise, 256);
            float peak = 0.0f;
            for (float v : out.l) {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_LT(peak, 8.0f) << order << " " << edge;
        }
}

}  // namespace
