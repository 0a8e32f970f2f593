/*
 * Adapts the host's IBStream to the state chunk's byte streams. Each transfer is split into host
 * calls of at most INT32_MAX bytes and loops until every byte has moved or a call fails.
 */
#include "hux/vst3/stream.h"

#include <algorithm>
#include <limits>

namespace hux::vst3 {

using Steinberg::int32;
using Steinberg::kResultOk;

namespace {
// Host calls count bytes in int32, so a 3,000,000,000-byte transfer goes as 2,147,483,647 bytes
// and then 852,516,353.
constexpr std::size_t kMaxCall = static_cast<std::size_t>(std::numeric_limits<int32>::max());
}

bool IBStreamInputStream::read(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const auto ask = static_cast<int32>(std::min(size, kMaxCall));
        int32 got = 0;
        if (stream->read(bytes, ask, &got) != kResultOk) return false;
        // No progress would loop forever, and a count above the request would underflow size;
        // bytes read before a failure stay in the buffer.
        if (got <= 0 || got > ask) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void IBStreamOutputStream::write(const void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
    while (size > 0 && !failure) {
        const auto offer = static_cast<int32>(std::min(size, kMaxCall));
        int32 taken = -1;  // a host that leaves the count unset took everything
        if (stream->write(bytes, offer, &taken) != kResultOk) {
            failure = true;
            break;
        }
        if (taken < 0) taken = offer;
        // A zero count would loop forever and one above the offer would underflow size; both make
        // the stream failed for good.
        if (taken == 0 || taken > offer) {
            failure = true;
            break;
        }
        bytes += taken;
        size -= static_cast<std::size_t>(taken);
    }
}

}  // namespace hux::vst3
