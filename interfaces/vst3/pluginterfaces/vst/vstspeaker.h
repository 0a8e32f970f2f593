// Speakers and the arrangements used here (published in pluginterfaces/vst/vstspeaker.h).
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst {

constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerC = 1 << 2;
constexpr Speaker kSpeakerLfe = 1 << 3;
constexpr Speaker kSpeakerLs = 1 << 4;
constexpr Speaker kSpeakerRs = 1 << 5;
constexpr Speaker kSpeakerM = 1ull << 19;

namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
constexpr SpeakerArrangement kStereoSurround = kSpeakerLs | kSpeakerRs;
constexpr SpeakerArrangement k30Cine = kSpeakerL | kSpeakerR | kSpeakerC;

// Number of speakers of an arrangement.
inline int32 getChannelCount(SpeakerArrangement arr) {
    int32 count = 0;
    while (arr) {
        if (arr & 1ull) ++count;
        arr >>= 1;
    }
    return count;
}
}  // namespace SpeakerArr

}  // namespace Steinberg::Vst
