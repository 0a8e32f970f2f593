// Steinberg::String: a text that is either 8-bit or UTF-16, with the conversions this
// project needs (UTF-16 <-> UTF-8).
#pragma once

#include <string>

#include "pluginterfaces/base/ftypes.h"

namespace Steinberg {

enum MBCodePage : uint32 { kCP_ANSI = 0, kCP_MAC_ROMAN = 2, kCP_ANSI_WEL = 1252, kCP_MAC_CEE = 10029, kCP_Utf8 = 65001,
                           kCP_ShiftJIS = 932, kCP_US_ASCII = 20127, kCP_Default = kCP_ANSI };

class String {
public:
    String() = default;
    String(const char8* text);   // 8-bit text
    String(const char16* text);  // UTF-16 text

    // Converts a UTF-16 text to 8 bits: UTF-8 for kCP_Utf8 (also the default here).
    // Unpaired surrogates become U+FFFD. True when the text is 8-bit afterwards.
    bool toMultiByte(uint32 destCodePage = kCP_Default);
    // Converts an 8-bit UTF-8 text to UTF-16; invalid bytes become U+FFFD.
    bool toWideString(uint32 sourceCodePage = kCP_Default);

    bool isWideString() const { return wide; }
    const char8* text8() const { return wide ? nullptr : narrow_text.c_str(); }
    const char16* text16() const { return wide ? wide_text.c_str() : nullptr; }
    int32 length() const {
        return static_cast<int32>(wide ? wide_text.size() : narrow_text.size());
    }

private:
    bool wide = false;
    std::string narrow_text;
    std::u16string wide_text;
};

}  // namespace Steinberg
