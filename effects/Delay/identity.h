// Identity data of the delay deliverable, qhDelay: names, ids, parameter ids and the item
// texts of its list parameters.
#pragma once

#include <cstdint>

#include "hux/effect.h"

namespace Delay {

inline constexpr hux::Identity kIdentity{
    "qhDelay",
    "qhDelay",
    {'V', 'S', 'T', 0xB4, 0x93, 0xFA, 0x03, 'q', 'h', 'd', 'e', 'l', 'a', 'y', 0, 0},
    0xB493FA03ull,
    0,
};

// Host-visible parameter ids (3, 14 and 15 are unused).
enum ParamId : std::uint32_t {
    kDelayFactorL = 0,
    kDelayBase = 1,
    kDelayFactorR = 2,
    kDelayLink = 4,
    kFeedback = 5,
    kLowCut = 6,
    kHighCut = 7,
    kModDepth = 8,
    kModWave = 9,
    kModRate = 10,
    kModStereo = 11,
    kPingPong = 12,
    kWidth = 13,
    kInput = 16,
    kMix = 17,
    kOutput = 18,
    kCharacter = 19,
};

inline constexpr const char* kDelayBaseNames[] = {"100ms", "1/8 note"};
inline constexpr const char* kModWaveNames[] = {"Triangle", "Sine"};
inline constexpr const char* kInputNames[] = {"Stereo", "Stereo Inv", "Mono"};
inline constexpr const char* kPingPongNames[] = {"Off", "Left In", "Right In", "L+R In"};
inline constexpr const char* kCharacterNames[] = {"Clean", "Tape"};

enum DelayBase : long { kBase100ms = 0, kBaseEighthNote = 1 };
enum ModWave : long { kTriangle = 0, kSine = 1 };
enum Input : long { kStereo = 0, kStereoInv = 1, kMono = 2 };
enum PingPong : long { kPingOff = 0, kLeftIn = 1, kRightIn = 2, kBothIn = 3 };
enum Character : long { kClean = 0, kTape = 1 };

}  // namespace Delay
