// qhFreqSplitter as a CLAP host sees it: one input port and three output ports, the
// parameter table, the saved state, and three bands through the real entry point.
#include <gtest/gtest.h>

#include <clap/clap.h>

#include <algorithm>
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

// The bands of a noise burst with both splits on, in blocks of 256 frames, through a fresh
// plug-in that the host gives `ports` output ports (the first ones): the main port, or the
// main and the Mid port, or all three. `broken` names a port given without buffers; `in_place`
// lets the main output share the input's buffers.
struct PortSetup {
    std::uint32_t ports = 3;
    int broken = -1;
    bool in_place = false;
};

std::vector<Stereo> render_ports(ClapHost& host, double order, const PortSetup& setup) {
    constexpr std::uint32_t kBlock = 256;
    ClapPlugin p = host.create();
    EXPECT_TRUE(p.activate(kRate, 1, kBlock));
    p.set_param(2, order);
    p.set_param(0, std::log2(200.0));
    p.set_param(1, std::log2(4000.0));
    const Stereo in = noise<Stereo>(8 * kBlock + 100);
    std::vector<Stereo> out(3, Stereo(in.size(), 7.0f));
    std::vector<float> in_l(kBlock), in_r(kBlock);
    for (std::size_t at = 0; at < in.size(); at += kBlock) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, in.size() - at));
        std::copy_n(in.l.begin() + at, frames, in_l.begin());
        std::copy_n(in.r.begin() + at, frames, in_r.begin());
        float* in_ch[2] = {in_l.data(), in_r.data()};
        float* out_ch[3][2];
        clap_audio_buffer_t outputs[3] = {};
        for (std::uint32_t k = 0; k < 3; ++k) {
            out_ch[k][0] = out[k].l.data() + at;
            out_ch[k][1] = out[k].r.data() + at;
            outputs[k].data32 = static_cast<int>(k) == setup.broken ? nullptr : out_ch[k];
            outputs[k].channel_count = 2;
        }
        if (setup.in_place) outputs[0].data32 = in_ch;
        clap_audio_buffer_t input{};
        input.data32 = in_ch;
        input.channel_count = 2;
        EXPECT_EQ(p.process_buffers(&input, 1, outputs, setup.ports, frames), CLAP_PROCESS_CONTINUE);
        if (setup.in_place) {
            std::copy_n(in_l.begin(), frames, out[0].l.begin() + at);
            std::copy_n(in_r.begin(), frames, out[0].r.begin() + at);
        }
    }
    EXPECT_TRUE(p.record().errors.empty());
    return out;
}

// A host that gives fewer output ports than declared (a DAW that gives only the main one), or a
// port without buffers: every port given carries, sample for sample, what it carries when the
// host gives all three, so the main port has the Low band; the ports not given keep their
// memory untouched.
TEST_F(SplitterClap, PortsGivenCarryTheirBandsWhateverPortsAreMissing) {
    for (double order : {0.0, 1.0}) {
        const std::vector<Stereo> all = render_ports(host, order, {});
        double mid = 0.0;
        for (float v : all[1].l) mid += std::fabs(v);
        ASSERT_GT(mid, 100.0);  // the comparison below is not between silences
        const PortSetup setups[] = {{1, -1, false}, {2, -1, false}, {1, -1, true}, {3, 1, false}, {3, 2, true}};
        for (const PortSetup& setup : setups) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", ports " << setup.ports << ", broken "
                                            << setup.broken << ", in place " << setup.in_place);
            const std::vector<Stereo> got = render_ports(host, order, setup);
            for (std::uint32_t k = 0; k < 3; ++k) {
                const bool given = k < setup.ports && static_cast<int>(k) != setup.broken;
                const std::vector<float> stale(all[k].size(), 7.0f);
                EXPECT_EQ(got[k].l, given ? all[k].l : stale) << "port " << k;
                EXPECT_EQ(got[k].r, given ? all[k].r : stale) << "port " << k;
            }
        }
    }
}

// Without the main input or the main output nothing is rendered: the call returns, and the
// output ports that have buffers get silence, marked constant, not stale memory.
TEST_F(SplitterClap, NoMainInputOrOutputGivesSilence) {
    ClapPlugin p = host.create();
    ASSERT_TRUE(p.activate(kRate));
    constexpr std::uint32_t kFrames = 64;
    std::vector<float> in_l(kFrames, 0.5f), in_r(kFrames, 0.5f);
    float* in_ch[2] = {in_l.data(), in_r.data()};
    std::vector<std::vector<float>> buf(6, std::vector<float>(kFrames, 7.0f));
    float* ch[3][2] = {{buf[0].data(), buf[1].data()}, {buf[2].data(), buf[3].data()}, {buf[4].data(), buf[5].data()}};
    clap_audio_buffer_t input{};
    input.data32 = in_ch;
    input.channel_count = 2;
    clap_audio_buffer_t outputs[3] = {};
    for (int i = 0; i < 3; ++i) {
        outputs[i].data32 = ch[i];
        outputs[i].channel_count = 2;
    }
    outputs[0].channel_count = 1;  // the main output with one channel only
    EXPECT_EQ(p.process_buffers(&input, 1, outputs, 3, kFrames), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(buf[0][0], 7.0f);
    for (int i : {2, 3, 4, 5}) EXPECT_EQ(buf[i][kFrames - 1], 0.0f) << i;
    EXPECT_EQ(outputs[2].constant_mask, 3u);
    for (auto& b : buf) b.assign(kFrames, 7.0f);
    EXPECT_EQ(p.process_buffers(&input, 1, outputs, 0, kFrames), CLAP_PROCESS_CONTINUE);
    outputs[0].channel_count = 2;
    EXPECT_EQ(p.process_buffers(&input, 0, outputs, 3, kFrames), CLAP_PROCESS_CONTINUE);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buf[i][0], 0.0f) << i;
}

}  // namespace
