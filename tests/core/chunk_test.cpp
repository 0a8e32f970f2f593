/*
 * Tests the chunk format through hux::chunk::save_state and load_state on memory streams, and the
 * Builder and Parser that write and read one program: its number, name, id-to-float values and
 * data blob. Expected byte strings are assembled by hand from header(), kProgram and single
 * records, then compared with what the Builder emits or fed to the Parser. Refused or cut input
 * must throw FormatError before the load callback runs. Loaded values reach a Crusher only through
 * the callback, here load_program or apply_program, which leave the touched ids pending.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core_support.h"
#include "hux/chunk.h"

namespace {

using core_test::Bytes;
using core_test::Crusher;
using core_test::kCrusherChunkId;
using core_test::kCrusherDefaults;
using core_test::MemoryIn;
using core_test::MemoryOut;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a chunk header: four fixed bytes followed by chunk_id as eight bytes, lowest byte first.
// Passing another id gives a header that the load must refuse.
Bytes header(std::uint64_t chunk_id = kCrusherChunkId) {
    Bytes b = {0x62, 0x60, 0x43, 0x2A};
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(chunk_id >> (8 * i)));
    return b;
}

// Takes a by value, so the left operand is a copy and shared constants such as kProgram stay
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Start of a program numbered 0 with an empty name.
const Bytes kProgram = {0x03, 0, 0, 0, 0, 0x00};

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void. On failure the test is marked failed and a default Program is still returned.
hux::Program parse_one(const Bytes& bytes) {
    MemoryIn in(bytes);
    hux::chunk::Parser parser(in, kCrusherChunkId);
    hux::Program p;
    EXPECT_TRUE(parser.parse_next_program(p));
    return p;
}

// The inner block ends the Builder's lifetime before out.bytes is copied, so anything the Builder
// writes on destruction is included.
Bytes build(const hux::Program& program) {
    MemoryOut out;
    {
        hux::chunk::Builder builder(out, kCrusherChunkId);
        builder.build_program(program);
    }
    return out.bytes;
}

// Saving a fresh Crusher as program 0 must give exactly the 29 bytes of kCrusherDefaults, so any
// change to the layout or to a default shows up here.
TEST(Chunk, CrusherDefaultsAreTwentyNineBytes) {
    core_test::NullHost host;
    Crusher fx(host);
    MemoryOut out;
    hux::chunk::save_state(fx, kCrusherChunkId, 0, out);
    EXPECT_EQ(out.bytes, kCrusherDefaults);
}

// Starts both parameters away from their defaults and loads the default chunk. Decimate stores
// log2 of Hz, and the saved plain value is to_plain(max), 39999.992, not 40000. That is why the
// expected value is log2(39999.992f). Both ids must end up pending.
TEST(Chunk, LoadAppliesAndMarks) {
    core_test::NullHost host;
    Crusher fx(host);
    fx.resolution.value = 4.0f;
    fx.decimate.value = fx.decimate.min;
    MemoryIn in(kCrusherDefaults);
    hux::chunk::load_state(in, kCrusherChunkId, [&](const hux::Program& p) { hux::load_program(fx, p); });
    EXPECT_EQ(fx.resolution.value, 17.0f);
    EXPECT_EQ(fx.decimate.value, std::log2(39999.992f));
    EXPECT_EQ(fx.pending.size(), 2u);
}

// One value written under one id: record is the exact byte sequence the Builder must emit after
// the program start, and read_back is what the Parser must return for it.
struct KindCase {
    std::uint32_t id;
    float value;
    Bytes record;  // what the Builder writes for it
    float read_back;
};

class ValueKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ValueKind, WritesAndReadsBack) {
    const KindCase& c = GetParam();
    hux::Program p;
    p.values.emplace(c.id, c.value);
    // After the single record come two zero bytes. Other tests show a zero closing a program and a
    // zero right after the header closing a chunk.
    const Bytes expected = header() + kProgram + c.record + Bytes{0x00, 0x00};
    const Bytes bytes = build(p);
    EXPECT_EQ(bytes, expected);

    const hux::Program q = parse_one(bytes);
    ASSERT_EQ(q.values.count(c.id), 1u);
    const float v = q.values.at(c.id);
    // NaN never compares equal, so a NaN case only checks that some NaN comes back. Otherwise the
    // sign bit is compared too, because EXPECT_EQ alone treats -0.0f and 0.0f as equal; the -0.0f
    // case must read back positive.
    if (std::isnan(c.read_back)) {
        EXPECT_TRUE(std::isnan(v));
    } else {
        EXPECT_EQ(v, c.read_back);
        EXPECT_EQ(std::signbit(v), std::signbit(c.read_back));
    }
}

// The cases sit on both sides of where the record changes length: 127 and -128 against 128 and
// -129, fractions, NaN, and ids 255 against 256.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueKind,
    ::testing::Values(KindCase{7, 3.0f, {0x88, 7, 0x03}, 3.0f}, KindCase{7, -128.0f, {0x88, 7, 0x80}, -128.0f},
                      KindCase{7, 127.0f, {0x88, 7, 0x7F}, 127.0f}, KindCase{7, -0.0f, {0x88, 7, 0x00}, 0.0f},
                      KindCase{7, 0.5f, {0x94, 7, 0x00, 0x00, 0x00, 0x3F}, 0.5f},
                      KindCase{7, 127.5f, {0x94, 7, 0x00, 0x00, 0xFF, 0x42}, 127.5f},
                      KindCase{7, 128.0f, {0x94, 7, 0x00, 0x00, 0x00, 0x43}, 128.0f},
                      KindCase{7, -129.0f, {0x94, 7, 0x00, 0x00, 0x01, 0xC3}, -129.0f},
                      KindCase{7, kNaN, {0x94, 7, 0x00, 0x00, 0xC0, 0x7F}, kNaN},
                      KindCase{255, 1.0f, {0x88, 0xFF, 0x01}, 1.0f},
                      KindCase{256, 3.0f, {0x08, 0x00, 0x01, 0x00, 0x00, 0x03}, 3.0f},
                      KindCase{256, 0.5f, {0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F}, 0.5f}));

// Reads record kinds that the ValueKind table never has the Builder emit. These are the records
// named f64, i32 and i8_long_id: 0.1 given as a double must arrive as the float nearest 0.1,
// -70000 must arrive exactly, and -5 must arrive under a four-byte id.
TEST(Chunk, ReadsEveryValueKind) {
    std::uint64_t tenth;
    const double d = 0.1;
    // Copies the bit pattern of 0.1 into an integer so it can be split into bytes lowest first,
    // the same way header() splits the chunk id.
    std::memcpy(&tenth, &d, 8);
    Bytes f64 = {0x81, 1};
    for (int i = 0; i < 8; ++i) f64.push_back(static_cast<std::uint8_t>(tenth >> (8 * i)));
    const Bytes i32 = {0x90, 2, 0x90, 0xEE, 0xFE, 0xFF};  // -70000
    const Bytes i8_long_id = {0x08, 0x78, 0x56, 0x34, 0x12, 0xFB};
    const hux::Program p = parse_one(header() + kProgram + f64 + i32 + i8_long_id + Bytes{0x00});
    EXPECT_EQ(p.values.at(1), 0.1f);
    EXPECT_EQ(p.values.at(2), -70000.0f);
    EXPECT_EQ(p.values.at(0x12345678), -5.0f);
}

// Id 0 appears in three value records. Only the first one, 5, is kept. Of the two blob records,
// the second replaces the first. The program number 4 and the name "ab" come from the program
// start record.
TEST(Chunk, FirstRecordOfAnIdWinsAndLastBlobCounts) {
    const Bytes body = {0x88, 0, 5, 0x94, 0, 0, 0, 0x80, 0x3F, 0x88, 0, 9,
                        0x05, 2, 0, 0, 0, 0xAA, 0xBB, 0x05, 1, 0, 0, 0, 0xCC, 0x00};
    const hux::Program p = parse_one(header() + Bytes{0x03, 4, 0, 0, 0, 'a', 'b', 0} + body);
    EXPECT_EQ(p.number, 4u);
    EXPECT_EQ(p.name, "ab");
    EXPECT_EQ(p.values.size(), 1u);
    EXPECT_EQ(p.values.at(0), 5.0f);
    EXPECT_EQ(p.data, (Bytes{0xCC}));
}

// A program with a number, name, value and blob must come back equal field by field after build
// and parse.
TEST(Chunk, BlobAndNameRoundTrip) {
    hux::Program p;
    p.number = 1;
    p.name = "Init";
    p.values.emplace(2, 0.25f);
    p.data = {1, 2, 3};
    const Bytes bytes = build(p);
    const hux::Program q = parse_one(bytes);
    EXPECT_EQ(q.number, 1u);
    EXPECT_EQ(q.name, "Init");
    EXPECT_EQ(q.values, p.values);
    EXPECT_EQ(q.data, p.data);
}

// Changing the first header byte makes the Parser report legacy. A single program number then
// follows the header, and the program start records carry only a name. That one number is given to
// every program, so both programs read as 7, and a third parse returns false at the chunk's end.
TEST(Chunk, LegacyNumberNamesEveryProgram) {
    Bytes legacy = header();
    legacy[0] = 0x61;
    legacy = legacy + Bytes{7, 0, 0, 0};
    legacy = legacy + Bytes{0x03, 'x', 0, 0x88, 0, 5, 0x00, 0x03, 0, 0x00, 0x00};
    MemoryIn in(legacy);
    hux::chunk::Parser parser(in, kCrusherChunkId);
    EXPECT_TRUE(parser.legacy);
    hux::Program first, second, none;
    ASSERT_TRUE(parser.parse_next_program(first));
    ASSERT_TRUE(parser.parse_next_program(second));
    EXPECT_FALSE(parser.parse_next_program(none));
    EXPECT_EQ(first.number, 7u);
    EXPECT_EQ(first.name, "x");
    EXPECT_EQ(first.values.at(0), 5.0f);
    EXPECT_EQ(second.number, 7u);
}

// A chunk that ends right after its header never calls the callback, so nothing becomes pending.
TEST(Chunk, ChunkWithoutProgramChangesNothing) {
    core_test::NullHost host;
    Crusher fx(host);
    MemoryIn in(header() + Bytes{0x00});
    hux::chunk::load_state(in, kCrusherChunkId, [&](const hux::Program& p) { fx.apply_program(p); });
    EXPECT_TRUE(fx.pending.empty());
}

class Refused : public ::testing::TestWithParam<Bytes> {};

// load_state must throw FormatError, and the callback must not have run before the throw.
TEST_P(Refused, ThrowsAndAppliesNothing) {
    core_test::NullHost host;
    Crusher fx(host);
    fx.resolution.value = 4.0f;
    MemoryIn in(GetParam());
    bool applied = false;
    EXPECT_THROW(hux::chunk::load_state(in, kCrusherChunkId, [&](const hux::Program&) { applied = true; }),
                 hux::chunk::FormatError);
    EXPECT_FALSE(applied);
}

// Each case is a well-formed chunk with one change, so the throw can only come from that change.
// The second case keeps every byte of kCrusherDefaults after the first four.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Refused,
    ::testing::Values(header(0xB493FA03) + kProgram + Bytes{0x00, 0x00},                   // another plug-in
                      Bytes{0x63, 0x60, 0x43, 0x2A} + Bytes(kCrusherDefaults.begin() + 4,  // other magic
                                                            kCrusherDefaults.end()),
                      header() + Bytes{0x04, 0x00},                                        // top-level tag
                      header() + kProgram + Bytes{0x82, 0, 1, 0x00, 0x00},                 // value kind 2
                      header() + kProgram + Bytes{0x85, 0, 0, 0, 0, 0x00, 0x00},           // 0x85 is no blob
                      header() + kProgram + Bytes{0x05, 4, 0, 0, 0, 1, 2, 3}));            // short blob

TEST(Chunk, CutBeforeTheFirstProgramEndIsRefusedAfterItLoads) {
    // program_end is the number of bytes before the program's closing zero. For the 29-byte
    // defaults that is 27: every prefix of length 0 to 27 must throw without applying, and lengths
    // 28 and 29 must load. So a chunk cut after its first complete program still loads that
    // program without error.
    const std::size_t program_end = kCrusherDefaults.size() - 2;
    for (std::size_t length = 0; length <= kCrusherDefaults.size(); ++length) {
        MemoryIn in(Bytes(kCrusherDefaults.begin(), kCrusherDefaults.begin() + length));
        bool applied = false;
        auto load = [&] { hux::chunk::load_state(in, kCrusherChunkId, [&](const hux::Program&) { applied = true; }); };
        if (length <= program_end) {
            EXPECT_THROW(load(), hux::chunk::FormatError) << length;
            EXPECT_FALSE(applied);
        } else {
            EXPECT_NO_THROW(load()) << length;
            EXPECT_TRUE(applied);
        }
    }
}

TEST(Chunk, HugeBlobOverShortStreamIsRefusedWithoutHugeAllocation) {
    // The blob record declares a length just under 2^32 bytes, but only 100000 bytes follow. The
    // load must throw without ever allocating, or asking the stream for, a megabyte or more at
    // once. Sizing a buffer from the declared length before reading would therefore fail this
    // test.
    MemoryIn in(header() + kProgram + Bytes{0x05, 0xF0, 0xFF, 0xFF, 0xFF} + Bytes(100000, 0x55));
    // The reset comes after the stream is built, so the 100000-byte input vector is not counted.
    core_test::reset_allocation_stats();
    EXPECT_THROW(hux::chunk::load_state(in, kCrusherChunkId, [](const hux::Program&) {}), hux::chunk::FormatError);
    EXPECT_LT(core_test::largest_allocation(), std::size_t{1} << 20);
    EXPECT_LT(in.largest_request, std::size_t{1} << 20);
}

TEST(Chunk, BigBlobArrivesWhole) {
    hux::Program p;
    p.data.resize(200000);
    // i * 31 wraps modulo 256, so neighbouring bytes differ and a blob joined out of order or with
    // a gap would not compare equal.
    for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<std::uint8_t>(i * 31);
    EXPECT_EQ(parse_one(build(p)).data, p.data);
}

// The NaN record for id 0 must be skipped, so resolution keeps 4. The following record for id 1 is
// still applied: 100 Hz lands on decimate's minimum. Only id 1 becomes pending.
TEST(Chunk, NaNRecordIsNotApplied) {
    core_test::NullHost host;
    Crusher fx(host);
    fx.resolution.value = 4.0f;
    const Bytes bytes = header() + kProgram + Bytes{0x94, 0, 0x00, 0x00, 0xC0, 0x7F, 0x88, 1, 100, 0x00, 0x00};
    MemoryIn in(bytes);
    hux::chunk::load_state(in, kCrusherChunkId, [&](const hux::Program& p) { fx.apply_program(p); });
    EXPECT_EQ(fx.resolution.value, 4.0f);
    EXPECT_EQ(fx.decimate.value, fx.decimate.min);  // 100 Hz
    EXPECT_EQ(fx.pending.size(), 1u);
}

}  // namespace
