// Byte source and byte sink over which the state chunk is read and written; each
// binding implements them over its host's stream.
#pragma once

#include <cstddef>

namespace hux {

class InputStream {
public:
    // Fills the buffer with exactly `size` bytes and answers true, or answers false.
    virtual bool read(void* buffer, std::size_t size) = 0;

protected:
    ~InputStream() = default;
};

class OutputStream {
public:
    // Hands `size` bytes to the sink. A sink that fails remembers it (see the bindings).
    virtual void write(const void* buffer, std::size_t size) = 0;

protected:
    ~OutputStream() = default;
};

}  // namespace hux
