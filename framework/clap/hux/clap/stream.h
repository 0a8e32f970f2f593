// hux byte streams over a CLAP host's state streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include <clap/stream.h>

#include "hux/stream.h"

namespace hux::clap {

// Reads exactly the requested bytes from the host's stream, calling its read again for what a
// short read left missing. End of stream or an error before that gives false.
class InputStream final : public hux::InputStream {
public:
    explicit InputStream(const clap_istream_t* s) : stream(s) {}

    bool read(void* buffer, std::size_t size) override {
        if (!stream || !stream->read) return false;
        auto* at = static_cast<std::uint8_t*>(buffer);
        if (size == 0) {
            stream->read(stream, at, 0);  // passed on like any other request
            return true;
        }
        std::size_t missing = size;
        while (missing > 0) {
            const std::int64_t got = stream->read(stream, at, missing);
            if (got <= 0) return false;
            // A host that claims more than it was asked for has delivered what was asked.
            const std::size_t n = static_cast<std::uint64_t>(got) > missing ? missing : static_cast<std::size_t>(got);
            at += n;
            missing -= n;
        }
        return true;
    }

    const clap_istream_t* stream;
};

// Hands bytes to the host's stream, calling its write again until the stream has taken all of
// them. A write that takes nothing or reports an error marks the stream failed; later writes are
// then dropped.
class OutputStream final : public hux::OutputStream {
public:
    explicit OutputStream(const clap_ostream_t* s) : stream(s), failed(!s || !s->write) {}

    void write(const void* buffer, std::size_t size) override {
        if (failed) return;
        auto* at = static_cast<const std::uint8_t*>(buffer);
        std::size_t left = size;
        while (left > 0) {
            const std::int64_t took = stream->write(stream, at, left);
            if (took <= 0) {
                failed = true;
                return;
            }
            const std::size_t n = static_cast<std::uint64_t>(took) > left ? left : static_cast<std::size_t>(took);
            at += n;
            left -= n;
        }
    }

    const clap_ostream_t* stream;
    bool failed;
};

}  // namespace hux::clap
