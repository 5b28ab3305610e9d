// The one conversion between the store's Windows-1252 bytes and Unicode.
//
// All 256 byte values map to distinct characters and back, the five codes
// Windows-1252 leaves undefined included (to the C1 controls of the same
// number), so showing a value and reading it back never changes a byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

char32_t UnicodeOfWindows1252(unsigned char code);
// Empty for a character Windows-1252 has no code for.
std::optional<unsigned char> Windows1252OfUnicode(char32_t c);

std::string Utf8OfWindows1252(std::string_view text);
// The same into out, which has room for three bytes per character (for a
// secret, whose copy must stay in locked memory); how many were written.
std::size_t Utf8OfWindows1252Into(std::string_view text, char* out);
// Empty when utf8 is not well-formed or holds a character without a code.
std::optional<std::string> Windows1252OfUtf8(std::string_view utf8);

}  // namespace kelmora
