#include "hux/chunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hux::chunk {

namespace {

constexpr std::uint8_t kTagEnd = 0;
constexpr std::uint8_t kTagProgram = 3;
constexpr std::uint8_t kTagBlob = 5;
constexpr std::uint8_t kShortId = 0x80;
constexpr std::uint8_t kKindF64 = 1;
constexpr std::uint8_t kKindI8 = 8;
constexpr std::uint8_t kKindI32 = 16;
constexpr std::uint8_t kKindF32 = 20;

// A blob is read in pieces of this size, so its announced length never decides how
// much memory is taken before the bytes have arrived.
constexpr std::size_t kBlobPiece = 64 * 1024;

template <typename U>
void write_le(OutputStream& out, U v) {
    std::uint8_t bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    out.write(bytes, sizeof(U));
}

void write_u8(OutputStream& out, std::uint8_t v) { out.write(&v, 1); }

void write_f32(OutputStream& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_le(out, bits);
}

void read_exact(InputStream& in, void* buffer, std::size_t size) {
    if (!in.read(buffer, size)) throw FormatError();
}

template <typename U>
U read_le(InputStream& in) {
    std::uint8_t bytes[sizeof(U)];
    read_exact(in, bytes, sizeof(U));
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return v;
}

std::uint8_t read_u8(InputStream& in) {
    std::uint8_t v;
    read_exact(in, &v, 1);
    return v;
}

// f64 to f32, rounding to nearest; beyond the f32 range the result is infinite (which
// clamps to the range when applied); NaN stays NaN.
float narrow(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kLimit = static_cast<double>(std::numeric_limits<float>::max());
    if (v > kLimit || v < -kLimit) {
        const float f = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        // Values that round down to the largest float still do; the rest overflow.
        const double halfway = kLimit + std::ldexp(1.0, 103);
        if (std::fabs(v) < halfway) return f;
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

}  // namespace

// ---- Builder ----

Builder::Builder(OutputStream& out, std::uint64_t chunk_id) : out(out) {
    write_le<std::uint32_t>(out, kMagic);
    write_le<std::uint64_t>(out, chunk_id);
}

Builder::~Builder() {
    try {
        write_u8(out, kTagEnd);
    } catch (...) {
        // A destructor does not throw; a failing sink remembers its failure itself.
    }
}

void Builder::build_program(const Program& program) {
    write_u8(out, kTagProgram);
    write_le<std::uint32_t>(out, program.number);
    // The name ends at its first 0 byte, if it holds one, so the chunk stays readable.
    out.write(program.name.data(), std::min(program.name.size(), program.name.find('\0')));
    write_u8(out, 0);

    for (const auto& [id, value] : program.values) {
        // Whole values from -128 to 127 take one byte (-0.0 is 0); all others, NaN
        // included, are written as f32.
        const bool small = value >= -128.0f && value <= 127.0f && value == std::trunc(value);
        const std::uint8_t kind = small ? kKindI8 : kKindF32;
        if (id <= 0xFF) {
            write_u8(out, static_cast<std::uint8_t>(kind | kShortId));
            write_u8(out, static_cast<std::uint8_t>(id));
        } else {
            write_u8(out, kind);
            write_le<std::uint32_t>(out, id);
        }
        if (small)
            write_u8(out, static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
        else
            write_f32(out, value);
    }

    if (!program.data.empty()) {
        write_u8(out, kTagBlob);
        write_le<std::uint32_t>(out, static_cast<std::uint32_t>(program.data.size()));
        out.write(program.data.data(), program.data.size());
    }
    write_u8(out, kTagEnd);
}

// ---- Parser ----

Parser::Parser(InputStream& in, std::uint64_t expected_chunk_id) : in(in) {
    const std::uint32_t magic = read_le<std::uint32_t>(in);
    if (magic != kMagic && magic != kLegacyMagic) throw FormatError();
    if (read_le<std::uint64_t>(in) != expected_chunk_id) throw FormatError();
    if (magic == kLegacyMagic) {
        legacy = true;
        legacy_number = read_le<std::uint32_t>(in);
    }
}

bool Parser::parse_next_program(Program& program) {
    const std::uint8_t tag = read_u8(in);
    if (tag == kTagEnd) return false;
    if (tag != kTagProgram) throw FormatError();

    const std::uint32_t number = legacy ? legacy_number : read_le<std::uint32_t>(in);
    std::string name;
    for (std::uint8_t c = read_u8(in); c != 0; c = read_u8(in)) name.push_back(static_cast<char>(c));
    program.number = number;
    program.name = std::move(name);

    for (;;) {
        const std::uint8_t record = read_u8(in);
        if (record == kTagEnd) return true;
        if (record == kTagBlob) {
            const std::uint32_t length = read_le<std::uint32_t>(in);
            std::vector<std::uint8_t> data;
            std::size_t have = 0;
            while (have < length) {
                const std::size_t piece = std::min<std::size_t>(kBlobPiece, length - have);
                data.resize(have + piece);
                read_exact(in, data.data() + have, piece);
                have += piece;
            }
            program.data = std::move(data);
            continue;
        }
        const std::uint32_t id = (record & kShortId) ? read_u8(in) : read_le<std::uint32_t>(in);
        float value;
        switch (record & 0x7F) {
            case kKindF64: {
                const std::uint64_t bits = read_le<std::uint64_t>(in);
                double d;
                std::memcpy(&d, &bits, 8);
                value = narrow(d);
                break;
            }
            case kKindI8:
                value = static_cast<float>(static_cast<std::int8_t>(read_u8(in)));
                break;
            case kKindI32:
                value = static_cast<float>(static_cast<std::int32_t>(read_le<std::uint32_t>(in)));
                break;
            case kKindF32: {
                const std::uint32_t bits = read_le<std::uint32_t>(in);
                std::memcpy(&value, &bits, 4);
                break;
            }
            default:
                throw FormatError();
        }
        // Within a program the first record of an id wins. NaN values are kept as read;
        // applying a program skips them.
        program.values.emplace(id, value);
    }
}

// ---- save ----

void save_state(const EffectBase& effect, std::uint64_t chunk_id, std::uint32_t program_number, OutputStream& out) {
    const Program program = current_program(effect, program_number);
    Builder builder(out, chunk_id);
    builder.build_program(program);
}

}  // namespace hux::chunk
