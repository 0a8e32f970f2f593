// Every built deliverable loads from its bundle through the VST3 entry points, shows a
// consistent class, processes audio at both sample sizes it claims, reads back every
// value text it shows, and restores its own state byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "support/deliverables.h"
#include "vst3_host.h"

using namespace vst3host;

namespace {

const std::set<std::string> kMetered = {"qhComp", "qhLimiter"};
const std::set<std::string> kOnly32 = {"qhLimiter", "qhGlitch"};

template <typename S>
void run_blocks(Instance& fx, int buses) {
    const int frames = 256;
    std::vector<S> in_l(frames), in_r(frames);
    std::vector<std::vector<S>> out(static_cast<std::size_t>(2 * buses), std::vector<S>(frames, S(0)));
    std::vector<S*> ptrs;
    for (auto& o : out) ptrs.push_back(o.data());
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < frames; ++i) {
            const double t = (block * frames + i) / 48000.0;
            in_l[static_cast<std::size_t>(i)] = S(0.5 * std::sin(2 * M_PI * 1000.0 * t));
            in_r[static_cast<std::size_t>(i)] = S(0.25 * std::sin(2 * M_PI * 220.0 * t));
        }
        const BlockResult r = fx.process_buses(in_l.data(), in_r.data(), ptrs.data(), buses, frames);
        ASSERT_EQ(r.result, sb::kResultOk);
        for (const auto& o : out)
            for (S v : o) ASSERT_TRUE(std::isfinite(static_cast<double>(v)));
    }
}

// A 32-bit-only effect refuses 64-bit samples at set-up and in process; the refused block
// still applies its parameter changes and leaves the output buffers alone.
void expect_64_bit_refused(Instance& fx, int buses) {
    EXPECT_EQ(fx.setup_processing(48000, 256, sv::kSample64), sb::kResultFalse);
    const sv::ParamID id = fx.parameters().at(0).id;
    const double before = fx.get_param(id);
    const double target = before > 0.5 ? 0.25 : 0.75;
    fx.set_param(id, target);
    const int frames = 64;
    std::vector<double> in(frames, 0.5);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(2 * buses), std::vector<double>(frames, 9.0));
    std::vector<double*> ptrs;
    for (auto& o : out) ptrs.push_back(o.data());
    EXPECT_EQ(fx.process_buses(in.data(), in.data(), ptrs.data(), buses, frames).result, sb::kResultFalse);
    EXPECT_NEAR(fx.get_param(id), target, 1e-6);
    for (const auto& o : out)
        for (double v : o) ASSERT_EQ(v, 9.0);
}

}  // namespace

class Vst3Bundle : public ::testing::TestWithParam<std::string> {};

TEST_P(Vst3Bundle, LoadsAndBehaves) {
    const std::string name = GetParam();
    Module module(vst3_path(name));

    // Class: name, category, id bytes 7..15 the lower-case name.
    const sb::PClassInfo2 info = module.class_info2(0);
    EXPECT_EQ(std::string(info.name), name);
    EXPECT_STREQ(info.category, "Audio Module Class");
    const auto* cid = reinterpret_cast<const std::uint8_t*>(info.cid);
    for (std::size_t i = 0; i < 9; ++i) {
        const std::uint8_t expected =
            i < name.size() ? static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(name[i]))) : 0;
        EXPECT_EQ(cid[7 + i], expected) << "class id byte " << 7 + i;
    }

    Instance fx(module);
    EXPECT_EQ(fx.gain_reduction().has_value(), kMetered.count(name) == 1);
    const bool has64 = fx.processor->canProcessSampleSize(sv::kSample64) == sb::kResultOk;
    EXPECT_EQ(has64, kOnly32.count(name) == 0);
    const int buses = fx.component->getBusCount(sv::kAudio, sv::kOutput);
    EXPECT_TRUE(buses == 1 || (buses == 3 && name == "qhFreqSplitter"));

    // Chunk header names the plug-in; a "VST" class id carries the same number.
    const auto chunk = fx.save_state();
    ASSERT_GE(chunk.size(), 13u);
    std::uint64_t chunk_id = 0;
    std::memcpy(&chunk_id, chunk.data() + 4, 8);
    if (cid[0] == 'V' && cid[1] == 'S' && cid[2] == 'T') {
        const std::uint32_t from_cid = (std::uint32_t(cid[3]) << 24) | (cid[4] << 16) | (cid[5] << 8) | cid[6];
        EXPECT_EQ(from_cid, static_cast<std::uint32_t>(chunk_id));
    } else {
        for (int i = 0; i < 7; ++i) EXPECT_EQ(cid[i], 0) << "class id byte " << i;
    }

    // Every text shown reads back to a value that shows the same text.
    for (const sv::ParameterInfo& p : fx.parameters()) {
        for (double n : {0.0, 0.13, 0.5, 0.77, 1.0}) {
            const std::string text = fx.value_text(p.id, n);
            SCOPED_TRACE(to_utf8(p.title) + " '" + text + "'");
            const std::optional<double> back = fx.text_value(p.id, text);
            ASSERT_TRUE(back);
            EXPECT_EQ(fx.value_text(p.id, *back), text);
        }
    }

    // Audio at the sizes it claims.
    fx.setup(48000, 256);
    run_blocks<float>(fx, buses);
    if (has64) {
        fx.setup(48000, 256, sv::kSample64);
        run_blocks<double>(fx, buses);
    } else {
        expect_64_bit_refused(fx, buses);
    }

    // A meter read gives the reduction since the last read; a read at once after it, none.
    if (kMetered.count(name) == 1) {
        const double reduction = *fx.gain_reduction();
        EXPECT_LE(reduction, 0.0);
        EXPECT_TRUE(std::isfinite(reduction));
        EXPECT_EQ(*fx.gain_reduction(), 0.0);
    }

    // Edited state restores another instance byte for byte.
    for (const sv::ParameterInfo& p : fx.parameters()) fx.edit_param(p.id, 0.37);
    const auto edited = fx.save_state();
    Instance other(module);
    ASSERT_EQ(other.load_state(edited), sb::kResultOk);
    EXPECT_EQ(other.save_state(), edited);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, Vst3Bundle, ::testing::ValuesIn(deliverables()),
                         [](const auto& info) { return info.param; });
