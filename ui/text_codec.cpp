/*
 * Converts between Windows-1252 bytes and Qt text one unit at a time, through the two lookups of
 * text_1252.h. Each byte becomes one QChar, and each QChar maps back to one byte or to nothing.
 * ToWindows1252 fails as a whole on the first character without a code, while ToWindows1252Lossy
 * and Windows1252Code put '?' in its place. PathBytes uses Qt's own file name encoding instead of
 * the code page.
 */
#include "text_codec.h"

#include <QFile>

#include "text_1252.h"

namespace kelmora::ui {
namespace {

std::optional<unsigned char> CodeOf(QChar ch) { return Windows1252OfUnicode(ch.unicode()); }

}  // namespace

QChar FromWindows1252Code(unsigned char code) {
    // Every character of the code page lies in the first plane.
    return QChar(static_cast<char16_t>(UnicodeOfWindows1252(code)));
}

QString FromWindows1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char b : bytes) out.append(FromWindows1252Code(static_cast<unsigned char>(b)));
    return out;
}

std::optional<std::string> ToWindows1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const auto code = CodeOf(ch);
        // A single character without a code discards the whole result, not only that character.
        if (!code) return std::nullopt;
        out.push_back(static_cast<char>(*code));
    }
    return out;
}

std::string ToWindows1252Lossy(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) out.push_back(static_cast<char>(Windows1252Code(ch)));
    return out;
}

bool IsWindows1252(QChar c) { return CodeOf(c).has_value(); }

unsigned char Windows1252Code(QChar c) { return CodeOf(c).value_or('?'); }

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kelmora::ui
