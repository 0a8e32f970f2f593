/*
 * Holds text in one of two forms, 8-bit or UTF-16, and converts between them in place. Each
 * conversion builds the other form, clears the old one, flips wide and returns true, or returns
 * true at once when the form already matches. The code page arguments are ignored and the 8-bit
 * form is treated as UTF-8.
 */
#include "base/source/fstring.h"

namespace Steinberg {

// A null text becomes an empty string.
String::String(const char8* text) : wide(false), narrow_text(text ? text : "") {}
String::String(const char16* text) : wide(true), wide_text(text ? text : u"") {}

bool String::toMultiByte(uint32 /*destCodePage*/) {
    if (!wide) return true;
    std::string out;
    out.reserve(wide_text.size());
    const std::size_t n = wide_text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = wide_text[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the four-byte branch writes as F0 9F 98
        // 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wide_text[i + 1] >= 0xDC00 && wide_text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide_text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    narrow_text = std::move(out);
    wide_text.clear();
    wide = false;
    return true;
}

bool String::toWideString(uint32 /*sourceCodePage*/) {
    if (wide) return true;
    std::u16string out;
    out.reserve(narrow_text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(narrow_text.data());
    const std::size_t n = narrow_text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= n;
            // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three
            // and 0x07 for four, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            char32_t v = b & (0x7F >> len);
            for (std::size_t k = 1; ok && k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                v = (v << 6) | (s[i + k] & 0x3F);
            }
            if (ok) {
                c = v;
            } else {
                // A truncated sequence or a bad continuation byte yields one U+FFFD for the lead
                // byte alone, and decoding resumes at the next byte; stray continuation bytes and
                // F8–FF keep the initial 0xFFFD the same way.
                len = 1;
            }
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            // Four-byte sequences that decode above 0x10FFFF become U+FFFD.
            out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
        }
        i += len;
    }
    wide_text = std::move(out);
    narrow_text.clear();
    wide = true;
    return true;
}

}  // namespace Steinberg
