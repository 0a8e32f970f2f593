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
#include "support/measure.h"
#include "support/param_table.h"
#include "support/signals.h"

namespace {

using hux_test::ClapHost;
using hux_test::ClapPlugin;
using hux_test::Stereo;
using namespace test_support;

constexpr double kRate = 48000.0;

class SplitterClap : public ::testing::Test {
protected:
    SplitterClap() : host(hux_test::clap_path("qhFreqSplitter")) {}
    ClapHost host;
};

std::complex<double> response_at(const std::vector<float>& h, double freq) {
    return response_at_direct(h, freq, kRate);
}

TEST_F(SplitterClap, Descriptor) { expect_clap_descriptor(host, "qhFreqSplitter", "qhFreqSplitter"); }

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
    // Split frequencies as log2 of Hz: 20 Hz to 22 kHz, defaults 300 Hz and 22 kHz.
    expect_clap_params(p, {
                              {2, "Filter Order", 0, 1, 0, kClapList, "2 "},
                              {0, "Split Freq 1", 4.321928024291992, 14.425215721130371, 8.228818893432617,
                               kClapContinuous, "300.0 Hz"},
                              {1, "Split Freq 2", 4.321928024291992, 14.425215721130371, 14.425215721130371,
                               kClapContinuous, "22000.0 Hz"},
                          });
    EXPECT_EQ(p.param_info(0).max_value, 1.0);
    EXPECT_EQ(p.text(2, 1), std::string("4 "));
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
        const Stereo in = impulse<Stereo>(8192);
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
// the call returns, the ports that have buffers get silence (not stale memory) and nothing
// outside the buffers given is touched (ASan checks the rest).
TEST_F(SplitterClap, FewerOrBrokenOutputPortsGetSilence) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    constexpr std::uint32_t kFrames = 64;
    std::vector<float> in_l(kFrames, 0.5f), in_r(kFrames, 0.5f);
    float* in_ch[2] = {in_l.data(), in_r.data()};
    clap_audio_buffer_t input{};
    input.data32 = in_ch;
    input.channel_count = 2;
    constexpr float kStale = 7.0f;
    std::vector<std::vector<float>> buf(6, std::vector<float>(kFrames, kStale));
    float* ch[3][2] = {{buf[0].data(), buf[1].data()}, {buf[2].data(), buf[3].data()}, {buf[4].data(), buf[5].data()}};
    clap_audio_buffer_t outputs[3] = {};
    for (int i = 0; i < 3; ++i) {
        outputs[i].data32 = ch[i];
        outputs[i].channel_count = 2;
    }
    for (std::uint32_t count : {0u, 1u, 2u}) {
        const clap_process_status status = p.process_buffers(&input, 1, outputs, count, kFrames);
        EXPECT_NE(status, CLAP_PROCESS_ERROR) << count;
        for (std::uint32_t port = 0; port < 3; ++port) {
            const float expected = port < count ? 0.0f : kStale;
            EXPECT_EQ(buf[2 * port][kFrames - 1], expected) << count << " ports, port " << port;
            EXPECT_EQ(buf[2 * port + 1][0], expected) << count << " ports, port " << port;
            if (port < count) {
                EXPECT_EQ(outputs[port].constant_mask, 3u);
            }
        }
    }
    outputs[2].data32 = nullptr;
    buf[4].assign(kFrames, kStale);
    EXPECT_NE(p.process_buffers(&input, 1, outputs, 3, kFrames), CLAP_PROCESS_ERROR);
    EXPECT_EQ(buf[0][0], 0.0f);
    EXPECT_EQ(buf[4][0], kStale);
    outputs[2].data32 = ch[2];
    outputs[1].channel_count = 1;
    EXPECT_NE(p.process_buffers(&input, 1, outputs, 3, kFrames), CLAP_PROCESS_ERROR);
}

}  // namespace
