// Exact conversion between the store's Windows-1252 bytes and Qt's text.
//
// All 256 byte values map to distinct characters and back, the five codes
// Windows-1252 leaves undefined included (to the C1 controls of the same
// number), so showing a value and reading it back never changes a byte.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora::ui {

QString FromWindows1252(std::string_view bytes);
// One character.
QChar FromWindows1252Code(unsigned char code);

// Empty when a character has no Windows-1252 code.
std::optional<std::string> ToWindows1252(const QString& text);

// For text that went through a validator already: a character without a
// code (which the editors do not let in) becomes '?'.
std::string ToWindows1252Lossy(const QString& text);

bool IsWindows1252(QChar c);

// A file name as the bytes the system's calls take.
std::string PathBytes(const QString& path);

// The character's code, '?' for one without.
unsigned char Windows1252Code(QChar c);


}  // namespace kelmora::ui
