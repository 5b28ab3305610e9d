#include "text_codec.h"

#include <QFile>

#include <array>

namespace kelmora::ui {
namespace {

// Codes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<unsigned char> CodeOf(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == u) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

}  // namespace

QChar FromWindows1252Code(unsigned char code) {
    return QChar(code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : static_cast<char16_t>(code));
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
