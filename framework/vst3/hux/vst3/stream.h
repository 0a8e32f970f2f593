// The state chunk's byte streams over a host's IBStream.
#pragma once

#include <cstddef>

#include "hux/stream.h"
#include "pluginterfaces/base/ibstream.h"

namespace hux::vst3 {

// Reads exactly the requested bytes, calling the host stream again while it hands out
// fewer; a call that fails or gives nothing makes the read fail.
class IBStreamInputStream final : public InputStream {
public:
    explicit IBStreamInputStream(Steinberg::IBStream* stream) : stream(stream) {}
    bool read(void* buffer, std::size_t size) override;

private:
    Steinberg::IBStream* stream;  // not counted: lives for one state call
};

// Writes every byte, calling the host stream again while it takes fewer than offered;
// a call that fails or takes nothing marks the stream failed and later writes are dropped.
class IBStreamOutputStream final : public OutputStream {
public:
    explicit IBStreamOutputStream(Steinberg::IBStream* stream) : stream(stream) {}
    void write(const void* buffer, std::size_t size) override;
    bool failed() const { return failure; }

private:
    Steinberg::IBStream* stream;
    bool failure = false;
};

}  // namespace hux::vst3
