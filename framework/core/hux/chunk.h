// State chunk format: a header naming the plug-in, then program records of parameter
// ids with plain values, then an end byte. Little-endian throughout.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "hux/effect.h"
#include "hux/stream.h"

namespace hux::chunk {

inline constexpr std::uint32_t kMagic = 0x2A436062;
inline constexpr std::uint32_t kLegacyMagic = 0x2A436061;

class FormatError : public std::runtime_error {
public:
    FormatError() : std::runtime_error("HUX chunk: malformed") {}
};

class Builder {
public:
    Builder(OutputStream& out, std::uint64_t chunk_id);
    ~Builder();  // writes the end-of-chunk byte
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void build_program(const Program& program);

    OutputStream& out;
};

class Parser {
public:
    // Reads and validates the header; throws FormatError.
    Parser(InputStream& in, std::uint64_t expected_chunk_id);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Reads the next program into `program` (pass an empty one) and answers true, or
    // reads the end-of-chunk byte and answers false; throws FormatError. Values are kept
    // as read, NaN included (apply_program skips those). A blob is read in bounded pieces,
    // so its announced length takes no memory the stream does not deliver.
    bool parse_next_program(Program& program);

    InputStream& in;
    bool legacy = false;
    std::uint32_t legacy_number = 0;
};

// What both bindings save: header, one program of every parameter's plain value
// (numbered by the effect's identity), end byte.
void save_state(const EffectBase& effect, std::uint64_t chunk_id, std::uint32_t program_number, OutputStream& out);

// What both bindings load: the first program of the chunk, fully parsed before anything
// is applied. Throws FormatError (nothing applied). `apply` receives the program.
template <typename Apply>
void load_state(InputStream& in, std::uint64_t chunk_id, Apply&& apply) {
    Parser parser(in, chunk_id);
    Program program;
    parser.parse_next_program(program);  // none: the empty program, which changes nothing
    apply(program);
}

}  // namespace hux::chunk
