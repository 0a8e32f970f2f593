// Component state through the host's IBStream: round trips, refused chunks, streams that
// take or give a few bytes per call, failing streams; and the same chunk across CLAP and VST3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "clap_host.h"
#include "fixture/plugin.h"
#include "local.h"
#include "vst3_host.h"

using namespace vst3host;

namespace {

// A few non-default values on every kind of parameter.
void edit_some(Instance& fx) {
    // ASSERT in a void helper returns only from the helper, so the test goes on after a refused
    // edit and fails later.
    ASSERT_EQ(fx.edit_param(Fixture::kGain, 0.3), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kMix, 0.55), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kFreq, 0.8), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kMode, 1.0), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kInvert, 1.0), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kSteps, 0.0), sb::kResultOk);
    ASSERT_EQ(fx.edit_param(Fixture::kDelay, 0.25), sb::kResultOk);
}

// Values come in parameters() order, so comparing two vectors position by position holds only
// between instances of the same module.
std::vector<double> values_of(Instance& fx) {
    std::vector<double> v;
    for (const auto& info : fx.parameters()) v.push_back(fx.get_param(info.id));
    return v;
}

// Takes the chunk by value, so the caller's copy is untouched. Bytes 4 to 7 are overwritten with
// id in the host's byte order.
std::vector<std::uint8_t> with_chunk_id(std::vector<std::uint8_t> chunk, std::uint32_t id) {
    std::memcpy(chunk.data() + 4, &id, 4);
    return chunk;
}

}  // namespace

TEST(Vst3State, SavedStateRestoresAnotherInstance) {
    Instance a(test_module());
    edit_some(a);
    const auto chunk = a.save_state();
    Instance b(test_module());
    // Makes sure the load has something to change, otherwise the comparison below would pass
    // trivially.
    EXPECT_NE(values_of(b), values_of(a));
    ASSERT_EQ(b.load_state(chunk), sb::kResultOk);
    const auto va = values_of(a), vb = values_of(b);
    ASSERT_EQ(va.size(), vb.size());
    for (std::size_t i = 0; i < va.size(); ++i) EXPECT_NEAR(vb[i], va[i], 1e-6) << i;
    // Re-saving the loaded state must give the same bytes, not just the same values.
    EXPECT_EQ(b.save_state(), chunk);
}

TEST(Vst3State, DefaultChunkLayout) {
    Instance fx(test_module());
    const auto c = fx.save_state();
    ASSERT_GE(c.size(), 20u);
    const std::uint8_t head[] = {0x62, 0x60, 0x43, 0x2A, 0xFF, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c.data(), head, sizeof(head)), 0);
    EXPECT_EQ(c[c.size() - 1], 0);
    EXPECT_EQ(c[c.size() - 2], 0);
}

TEST(Vst3State, NullStreamsAreInvalid) {
    Instance fx(test_module());
    EXPECT_EQ(fx.component->getState(nullptr), sb::kInvalidArgument);
    EXPECT_EQ(fx.component->setState(nullptr), sb::kInvalidArgument);
}

TEST(Vst3State, ForeignChunkIsRefusedAndChangesNothing) {
    Instance a(test_module());
    edit_some(a);
    Instance b(test_module());
    const auto before = values_of(b);
    // Only the id in bytes 4 to 7 differs from a valid chunk; the refusal must leave every value
    // as it was.
    EXPECT_EQ(b.load_state(with_chunk_id(a.save_state(), 0xB493FA01)), sb::kResultFalse);
    EXPECT_EQ(values_of(b), before);
    // Arbitrary bytes and an empty chunk both give kResultFalse, not an error code.
    EXPECT_EQ(b.load_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), sb::kResultFalse);
    EXPECT_EQ(b.load_state({}), sb::kResultFalse);
    EXPECT_EQ(values_of(b), before);
}

TEST(Vst3State, ChunkCutBeforeTheProgramEndIsRefused) {
    Instance a(test_module());
    edit_some(a);
    const auto chunk = a.save_state();
    Instance b(test_module());
    const auto before = values_of(b);
    // n runs from 0 to size - 2, so the empty chunk and every cut up to one missing two bytes are
    // tried.
    for (std::size_t n = 0; n + 1 < chunk.size(); ++n) {
        SCOPED_TRACE(n);
        // Cast to the iterator's signed difference type for the arithmetic.
        const std::vector<std::uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<long>(n));
        EXPECT_EQ(b.load_state(cut), sb::kResultFalse);
    }
    EXPECT_EQ(values_of(b), before);
    // Only the final end byte missing: the program was read whole.
    EXPECT_EQ(b.load_state({chunk.begin(), chunk.end() - 1}), sb::kResultOk);
    EXPECT_EQ(values_of(b), values_of(a));
}

TEST(Vst3State, HeaderWithoutProgramLoadsAndChangesNothing) {
    Instance fx(test_module());
    edit_some(fx);
    const auto before = values_of(fx);
    // A 13-byte header with nothing after it.
    const std::vector<std::uint8_t> empty = {0x62, 0x60, 0x43, 0x2A, 0xFF, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 0};
    EXPECT_EQ(fx.load_state(empty), sb::kResultOk);
    EXPECT_EQ(values_of(fx), before);
}

TEST(Vst3State, NaNValuesInAChunkAreIgnored) {
    Instance fx(test_module());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::uint8_t> c = {0x62, 0x60, 0x43, 0x2A, 0xFF, 0xFA, 0x93, 0xB4, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                                   0x94, Fixture::kGain};
    c.resize(c.size() + 4);
    // The NaN's four bytes are copied in host byte order after the gain entry, then a mix entry
    // follows.
    std::memcpy(c.data() + c.size() - 4, &nan, 4);
    c.insert(c.end(), {0x88, Fixture::kMix, 50, 0, 0});
    const double gain_before = fx.get_param(Fixture::kGain);
    ASSERT_EQ(fx.load_state(c), sb::kResultOk);
    // Gain stays as it was, while the mix entry after it still applies, so reading goes on past
    // the ignored value.
    EXPECT_EQ(fx.get_param(Fixture::kGain), gain_before);
    EXPECT_DOUBLE_EQ(fx.get_param(Fixture::kMix), 0.5);
}

class Vst3ShortStreams : public ::testing::TestWithParam<sb::int32> {};

TEST_P(Vst3ShortStreams, WriteAndReadEverythingAFewBytesAtATime) {
    Instance a(test_module());
    edit_some(a);
    const auto whole = a.save_state();
    MemoryStream out;
    out.max_per_call = GetParam();
    ASSERT_EQ(a.get_state(out), sb::kResultOk);
    EXPECT_EQ(out.data, whole);
    // More than one call shows the per-call limit was hit and the plug-in kept writing until done.
    EXPECT_GT(out.calls, 1);

    Instance b(test_module());
    MemoryStream in(whole);
    in.max_per_call = GetParam();
    ASSERT_EQ(b.set_state(in), sb::kResultOk);
    EXPECT_EQ(values_of(b), values_of(a));
}

// Each limit splits the chunk into a different run of short writes and reads.
INSTANTIATE_TEST_SUITE_P(BytesPerCall, Vst3ShortStreams, ::testing::Values(1, 3, 7));

class Vst3FailingStreams : public ::testing::TestWithParam<sb::int64> {};

// Any write that would pass fail_after is refused, and getState must answer kResultFalse rather
// than claim success.
TEST_P(Vst3FailingStreams, SaveAnswersFalse) {
    Instance fx(test_module());
    edit_some(fx);
    MemoryStream out;
    out.fail_after = GetParam();
    EXPECT_EQ(fx.get_state(out), sb::kResultFalse);
}

INSTANTIATE_TEST_SUITE_P(FailAfter, Vst3FailingStreams, ::testing::Values(0, 3, 12, 20, 30));

// ---- across the two bindings --------------------------------------------------------------

// Every parameter holds the same internal value in the VST3 and the CLAP instance.
template <typename ClapPlugin>
void expect_same_values(Instance& fx, ClapPlugin& p) {
    for (const auto& info : fx.parameters()) {
        const clap_param_info_t ci = p.param(info.id);
        // Maps normalized to plain linearly; for example, a 0 to 24 range at 0.25 gives 6.
        const double internal = ci.min_value + (ci.max_value - ci.min_value) * fx.get_param(info.id);
        EXPECT_NEAR(internal, p.value(info.id), 1e-4) << to_utf8(info.title);
    }
}

TEST(Vst3ClapState, ChunkSavedThroughClapLoadsThroughVst3) {
    hux_test::ClapHost clap(hux_test::clap_path("qhTestFx"));
    auto p = clap.create();
    p.set_param_now(Fixture::kGain, -7.5);
    p.set_param_now(Fixture::kMode, 2.0);
    p.set_param_now(Fixture::kFreq, std::log2(440.0f));
    p.set_param_now(Fixture::kDelay, 12.0);
    const auto chunk = p.save();
    ASSERT_TRUE(chunk);

    Instance fx(test_module());
    ASSERT_EQ(fx.load_state(*chunk), sb::kResultOk);
    expect_same_values(fx, p);
    // Re-saving through VST3 gives the very bytes CLAP wrote, so both bindings share one chunk
    // format.
    EXPECT_EQ(fx.save_state(), *chunk);
}

TEST(Vst3ClapState, ChunkSavedThroughVst3LoadsThroughClapWithTheSameBytes) {
    Instance fx(test_module());
    edit_some(fx);
    const auto chunk = fx.save_state();

    hux_test::ClapHost clap(hux_test::clap_path("qhTestFx"));
    auto p = clap.create();
    ASSERT_TRUE(p.load(chunk));
    expect_same_values(fx, p);
    const auto again = p.save();
    ASSERT_TRUE(again);
    // The round trip through CLAP keeps every byte the VST3 side wrote.
    EXPECT_EQ(*again, chunk);
}
