// Identity data of the dual filter deliverable, qhDualFilter: names, ids, parameter ids
// and the item texts of its list parameters.
#pragma once

#include <cstdint>

#include "hux/effect.h"

namespace ModFilter {

inline constexpr hux::Identity kIdentity{
    "qhDualFilter",
    "qhDualFilter",
    {0, 0, 0, 0, 0, 0, 0, 'q', 'h', 'd', 'u', 'a', 'l', 'f', 'i', 'l'},
    0xB493FA0Cull,
    0,
};

// Host-visible parameter ids; display order is id order.
enum ParamId : std::uint32_t {
    kFilterType1 = 0,
    kFilterType2 = 1,
    kFilterRouting = 2,
    kFilterBalance = 3,
    kFilterCutoff = 4,
    kFilterOffset = 5,
    kFilterQ = 6,
    kFilterMod = 7,
    kAmpMod = 8,
    kLfoRate = 9,
    kLfoPhase = 10,
    kLfoSync = 11,
    kLfoWave = 12,
    kLfoStereo = 13,
    kPanLaw = 14,
    kMix = 15,
    kOutput = 16,
    kParamCount = 17,
};

// The degree sign as one Latin-1 byte, the unit of "LFO Phase".
inline constexpr const char kDegreeUnit[] = "\xB0";

inline constexpr const char* kFilterTypeNames[] = {
    "Off", "LP2", "LP4", "HP2", "HP4", "BP2", "BP4", "Notch2", "AP4+", "AP4-", "Comb+", "Comb-",
};

inline constexpr const char* kRoutingNames[] = {"Serial", "Parallel", "Diff"};

inline constexpr const char* kLfoWaveNames[] = {"Triangle", "Sine", "Square", "Ramp Up", "Ramp Dn"};

inline constexpr const char* kLfoSyncNames[] = {
    "Off",   "1/32",  "1/16",  "1/8",   "1/4",   "1/2",   "1/1",   "2/1",   "4/1",   "8/1",
    "1/32T", "1/16T", "1/8T",  "1/4T",  "1/2T",  "1/1T",  "2/1T",  "4/1T",  "8/1T",  "1/32.",
    "1/16.", "1/8.",  "1/4.",  "1/2.",  "1/1.",  "2/1.",  "4/1.",  "8/1.",
};

static_assert(sizeof(kFilterTypeNames) / sizeof(kFilterTypeNames[0]) == 12);
static_assert(sizeof(kLfoSyncNames) / sizeof(kLfoSyncNames[0]) == 28);

}  // namespace ModFilter
