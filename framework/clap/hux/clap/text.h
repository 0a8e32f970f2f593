// Texts between the effects and a CLAP host. The effects' texts are single-byte Latin-1 (the
// one byte above ASCII in use is the degree sign 0xB0); CLAP hosts read and write UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hux::clap {

// True when every byte of the zero-terminated text is ASCII (compile-time checks of the
// descriptor texts, which go to the host as they are).
constexpr bool is_ascii(const char* text) {
    if (!text) return true;
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// Copies a Latin-1 text into a host buffer of `size` bytes as UTF-8: bytes below 0x80 as they
// are, the others as their two-byte sequence. A sequence that does not fit whole before the
// last byte is left out with everything after it; the rest of the buffer is filled with 0, so
// the text is always terminated.
inline void copy_utf8(char* out, std::size_t size, const char* text) noexcept {
    if (size == 0) return;
    std::size_t at = 0;
    if (text) {
        for (; *text; ++text) {
            const auto b = static_cast<unsigned char>(*text);
            if (b < 0x80) {
                if (at + 1 >= size) break;
                out[at++] = static_cast<char>(b);
            } else {
                if (at + 2 >= size) break;
                out[at++] = static_cast<char>(0xC0 | (b >> 6));
                out[at++] = static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    for (; at < size; ++at) out[at] = 0;
}

// The Latin-1 text of a text from a host. Valid UTF-8 is decoded, each character to its byte
// (a character above U+00FF, which no effect text holds, to '?'); a text that is not valid
// UTF-8 is Latin-1 already, as older hosts stored it, and comes back unchanged.
inline std::string to_latin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length and smallest code point of the sequence that this lead byte opens.
        std::size_t length = 0;
        char32_t cp = 0, least = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, cp = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, cp = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, cp = b & 0x07, least = 0x10000;
        } else {
            return std::string(text);  // a continuation byte or an invalid lead byte
        }
        if (text.size() - i < length) return std::string(text);
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::string(text);
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::string(text);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += length;
    }
    return out;
}

}  // namespace hux::clap
