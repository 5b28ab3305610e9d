/*
 * Converts between single Windows-1252 bytes and Unicode code points through one 32-entry table
 * for codes 0x80 to 0x9F; every other byte stands for the code point of the same number. The UTF-8
 * encoders build on the per-byte lookup. The decoder parses each UTF-8 sequence and looks its code
 * point up in the same table, so the two directions agree byte for byte.
 */
#include "text_1252.h"

#include <array>
#include <cstdint>

namespace kelmora {
namespace {

// Codes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points below 0x800 take one or two bytes and the rest take three; a four-byte form is never
// produced. Example: 0xE9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // every character of the table lies in the first plane
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char32_t UnicodeOfWindows1252(unsigned char code) {
    return code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : char32_t{code};
}

std::optional<unsigned char> Windows1252OfUnicode(char32_t c) {
    // Bytes below 0x80 and from 0xA0 up are identities. Only the 32 table slots need the linear
    // search, and the matching index plus 0x80 is the code.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string Utf8OfWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) AppendUtf8(out, UnicodeOfWindows1252(static_cast<unsigned char>(ch)));
    return out;
}

// Uses the same encoding as AppendUtf8, written straight into the caller's buffer so that no
// std::string copy of the text is ever made. Each input byte writes one to three bytes, and the
// return value is the total.
std::size_t Utf8OfWindows1252Into(std::string_view text, char* out) {
    std::size_t at = 0;
    for (const char ch : text) {
        const char32_t c = UnicodeOfWindows1252(static_cast<unsigned char>(ch));
        if (c < 0x80) {
            out[at++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[at++] = static_cast<char>(0xC0 | (c >> 6));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[at++] = static_cast<char>(0xE0 | (c >> 12));
            out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return at;
}

std::optional<std::string> Windows1252OfUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int more = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1, c = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, c = b & 0x0Fu;
        } else {
            return std::nullopt;  // four-byte forms hold nothing Windows-1252 has
        }
        // The lead byte needs more bytes after it. A lone 0xC3 at the end leaves 1 byte, and since
        // 1 <= 1 the call fails instead of reading past the end.
        if (utf8.size() - i <= static_cast<std::size_t>(more)) return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3Fu);
        }
        // Overlong forms spell a character a second way.
        if ((more == 1 && c < 0x80) || (more == 2 && c < 0x800)) return std::nullopt;
        // Example: 0xC3 0xA9 builds (0x03 << 6) | 0x29 = 0xE9, which is its own code. Three-byte
        // surrogate forms pass the checks above but have no table entry, so they fail here.
        const std::optional<unsigned char> code = Windows1252OfUnicode(c);
        if (!code) return std::nullopt;
        out += static_cast<char>(*code);
        i += static_cast<std::size_t>(more) + 1;
    }
    return out;
}

}  // namespace kelmora
