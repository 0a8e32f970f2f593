// qhFreqSplitter as a CLAP host sees it: one input port and three output ports, the
// parameter table, the saved state, and three bands through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "clap_host.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;

constexpr double kRate = 48000.0;

class SplitterClap : public ::testing::Test {
protected:
    SplitterClap() : host(hux_test::clap_path("qhFreqSplitter")) {}
    ClapHost host;
};

std::complex<double> response_at(const std::vector<float>& h, double freq) {
    const double w = 6.283185307179586 * freq / kRate;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, -w * n);
    return sum;
}

double db(double magnitude) { return 20.0 * std::log10(magnitude); }

TEST_F(SplitterClap, Descriptor) {
    const clap_plugin_descriptor_t& d = host.descriptor();
    EXPECT_STREQ(d.id, "qhFreqSplitter");
    EXPECT_STREQ(d.name, "qhFreqSplitter");
    std::vector<std::string> features;
    for (const char* const* f = d.features; f && *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
}

struct PortRow {
    bool is_input;
    std::uint32_t index;
    const char* name;
    std::uint32_t flags;
    clap_id in_place_pair;
};

// Port 0 of each direction forms the in-place pair; the two extra outputs are "Aux".
const PortRow kPorts[] = {
    {true, 0, "Main", CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, 0},
    {false, 0, "Main", CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, 0},
    {false, 1, "Aux", CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, CLAP_INVALID_ID},
    {false, 2, "Aux", CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, CLAP_INVALID_ID},
};

TEST_F(SplitterClap, OneInputPortThreeOutputPorts) {
    ClapPlugin p = host.create();
    EXPECT_EQ(p.port_count(true), 1u);
    EXPECT_EQ(p.port_count(false), 3u);
    for (const PortRow& row : kPorts) {
        SCOPED_TRACE(std::string(row.is_input ? "in " : "out ") + std::to_string(row.index));
        const auto info = p.port(row.index, row.is_input);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->id, row.index);
        EXPECT_STREQ(info->name, row.name);
        EXPECT_EQ(info->flags, row.flags);
        EXPECT_EQ(info->channel_count, 2u);
        ASSERT_NE(info->port_type, nullptr);
        EXPECT_STREQ(info->port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info->in_place_pair, row.in_place_pair);
    }
    EXPECT_FALSE(p.port(3, false).has_value());
    EXPECT_FALSE(p.port(1, true).has_value());
    EXPECT_EQ(p.latency(), 0u);
}

TEST_F(SplitterClap, ParameterTable) {
    ClapPlugin p = host.create();
    ASSERT_EQ(p.param_count(), 3u);
    const clap_param_info_t order = p.param_info(0), split1 = p.param_info(1), split2 = p.param_info(2);
    EXPECT_EQ(order.id, 2u);
    EXPECT_STREQ(order.name, "Filter Order");
    EXPECT_EQ(order.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ(order.max_value, 1.0);
    EXPECT_EQ(split1.id, 0u);
    EXPECT_STREQ(split1.name, "Split Freq 1");
    EXPECT_EQ(split2.id, 1u);
    EXPECT_STREQ(split2.name, "Split Freq 2");
    for (const clap_param_info_t& s : {split1, split2}) {
        EXPECT_EQ(s.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE);
        EXPECT_FLOAT_EQ(s.min_value, 4.321928024291992);
        EXPECT_FLOAT_EQ(s.max_value, 14.425215721130371);
    }
    EXPECT_FLOAT_EQ(p.value(0), 8.228818893432617);
    EXPECT_FLOAT_EQ(p.value(1), 14.425215721130371);
    EXPECT_EQ(p.text(2, 0), std::string("2 "));
    EXPECT_EQ(p.text(2, 1), std::string("4 "));
    EXPECT_EQ(p.text(0, p.value(0)), std::string("300.0 Hz"));
    EXPECT_EQ(p.text(1, p.value(1)), std::string("22000.0 Hz"));
}

// One program numbered 0: Split Freq 1 and 2 as f32 records in Hz, Filter Order as a byte.
TEST_F(SplitterClap, SavedStateOfTheDefaults) {
    ClapPlugin p = host.create();
    const auto chunk = p.save();
    ASSERT_TRUE(chunk.has_value());
    ASSERT_EQ(chunk->size(), 35u);
    const std::vector<std::uint8_t> head(chunk->begin(), chunk->begin() + 18);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x62, 0x60, 0x43, 0x2A, 0x09, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0x03, 0,
                                               0, 0, 0, 0}));
    float split1 = 0.0f, split2 = 0.0f;
    EXPECT_EQ((*chunk)[18], 0x94);
    EXPECT_EQ((*chunk)[19], 0x00);
    std::memcpy(&split1, chunk->data() + 20, 4);
    EXPECT_EQ((*chunk)[24], 0x94);
    EXPECT_EQ((*chunk)[25], 0x01);
    std::memcpy(&split2, chunk->data() + 26, 4);
    EXPECT_NEAR(split1, 300.0f, 1e-3f);
    EXPECT_NEAR(split2, 22000.0f, 1e-2f);
    EXPECT_EQ(std::vector<std::uint8_t>(chunk->begin() + 30, chunk->end()),
              (std::vector<std::uint8_t>{0x88, 0x02, 0x00, 0x00, 0x00}));
}

// Three stereo outputs reach the host: each band at its own split is half the input, and
// the three add up to an allpass.
TEST_F(SplitterClap, ThreeBandsReachTheHost) {
    for (double order : {0.0, 1.0}) {
        ClapPlugin p = host.create();
        ASSERT_TRUE(p.activate(kRate));
        p.set_param(2, order);
        p.set_param(0, std::log2(200.0));
        p.set_param(1, std::log2(4000.0));
        Stereo in(8192);
        in.l[0] = in.r[0] = 1.0f;
        const std::vector<Stereo> out = p.render_outputs(in, 256);
        ASSERT_EQ(out.size(), 3u);
        std::vector<float> sum(in.size());
        for (std::size_t n = 0; n < sum.size(); ++n) sum[n] = out[0].r[n] + out[1].r[n] + out[2].r[n];
        for (double f : {30.0, 200.0, 1000.0, 4000.0, 15000.0})
            EXPECT_NEAR(db(std::abs(response_at(sum, f))), 0.0, 0.01) << order << " " << f;
        EXPECT_NEAR(db(std::abs(response_at(out[0].l, 200.0))), -6.02, 0.05) << order;
        EXPECT_NEAR(db(std::abs(response_at(out[2].l, 4000.0))), -6.02, 0.05) << order;
        EXPECT_GT(db(std::abs(response_at(out[1].l, 1000.0))), -1.0) << order;  // Mid carries the middle
    }
}

TEST_F(SplitterClap, DefaultsLeaveTheHighPortSilent) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(44100));
    Stereo in(4096);
    for (std::size_t n = 0; n < in.size(); ++n) in.l[n] = in.r[n] = static_cast<float>(std::sin(0.3 * n));
    const std::vector<Stereo> out = p.render_outputs(in, 512);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_EQ(out[2].l[n], 0.0f) << n;
    double mid = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n) mid += std::fabs(out[1].l[n]);
    EXPECT_GT(mid, 100.0);
}

// A host that passes fewer output ports than declared, or a port without channel buffers:
// the call returns and nothing outside the buffers given is touched (ASan checks the rest).
TEST_F(SplitterClap, FewerOrBrokenOutputPortsDoNotCrash) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    constexpr std::uint32_t kFrames = 64;
    std::vector<float> in_l(kFrames, 0.5f), in_r(kFrames, 0.5f);
    float* in_ch[2] = {in_l.data(), in_r.data()};
    clap_audio_buffer_t input{};
    input.data32 = in_ch;
    input.channel_count = 2;
    std::vector<std::vector<float>> buf(6, std::vector<float>(kFrames, 0.0f));
    float* ch[3][2] = {{buf[0].data(), buf[1].data()}, {buf[2].data(), buf[3].data()}, {buf[4].data(), buf[5].data()}};
    clap_audio_buffer_t outputs[3] = {};
    for (int i = 0; i < 3; ++i) {
        outputs[i].data32 = ch[i];
        outputs[i].channel_count = 2;
    }
    for (std::uint32_t count : {0u, 1u, 2u}) {
        const clap_process_status status = p.process_buffers(&input, 1, outputs, count, kFrames);
        EXPECT_NE(status, CLAP_PROCESS_ERROR) << count;
    }
    outputs[2].data32 = nullptr;
    EXPECT_NE(p.process_buffers(&input, 1, outputs, 3, kFrames), CLAP_PROCESS_ERROR);
    outputs[2].data32 = ch[2];
    outputs[1].channel_count = 1;
    EXPECT_NE(p.process_buffers(&input, 1, outputs, 3, kFrames), CLAP_PROCESS_ERROR);
}

}  // namespace
