// Basic types of the VST3 interfaces (as published in pluginterfaces/base/ftypes.h).
#pragma once

#include <cstdint>

#include "pluginterfaces/base/fplatform.h"

namespace Steinberg {

using int8 = char;
using uint8 = unsigned char;
using uchar = unsigned char;
using int16 = short;
using uint16 = unsigned short;
using int32 = int;
using uint32 = unsigned int;
using int64 = long long;
using uint64 = unsigned long long;
using TSize = int64;
using tresult = int32;
using TPtrInt = uint64;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using tchar = char16;
using CStringA = const char8*;
using CStringW = const char16*;
using FIDString = const char8*;
using UCoord = int32;

// Hosts share the interface structs and calls built from these types, and they depend on these
// exact widths, so a toolchain with other sizes fails to build here.
static_assert(sizeof(int64) == 8 && sizeof(int32) == 4 && sizeof(int16) == 2 && sizeof(char16) == 2);

static constexpr int32 kMaxInt32 = 0x7FFFFFFF;
// Written as -kMaxInt32 - 1 because the literal 0x80000000 does not fit an int and would take an
// unsigned type; the subtraction stays within int32 and gives -2147483648.
static constexpr int32 kMinInt32 = -kMaxInt32 - 1;

}  // namespace Steinberg
