/*
 * Checks the Windows-1252 conversion both ways. All 256 byte values must survive a round trip as
 * distinct characters. Listed byte and character pairs must match in each direction. Characters
 * without a code must give an empty optional instead of a replacement.
 */
#include <gtest/gtest.h>

#include <set>

#include "text_codec.h"

namespace kelmora::ui {
namespace {

TEST(TextCodec, AllByteValuesSurviveTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const QString text = FromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    // Putting the code units into a set exposes any two bytes that decode to the same character,
    // which the reverse conversion could not tell apart.
    std::set<char16_t> distinct;
    for (QChar c : text) distinct.insert(c.unicode());
    EXPECT_EQ(distinct.size(), 256u) << "two bytes would show as the same character";
    EXPECT_EQ(ToWindows1252(text), all);
}

TEST(TextCodec, KnownCharacters) {
    struct {
        const char* bytes;
        const char16_t* unicode;
    } cases[] = {
        {"Pa\xDFw\xF6rter", u"Paßwörter"},
        {"\x80", u"€"},
        {"\x8A\x9F", u"\u0160\u0178"},
        {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined codes
    };
    for (const auto& c : cases) {
        const QString unicode = QString::fromUtf16(c.unicode);
        EXPECT_EQ(FromWindows1252(c.bytes), unicode) << c.bytes;
        EXPECT_EQ(ToWindows1252(unicode), std::string(c.bytes));
    }
}

TEST(TextCodec, CharactersWithoutACodeAreRefusedNotReplaced) {
    EXPECT_FALSE(ToWindows1252(QStringLiteral("Łódź")).has_value());
    EXPECT_FALSE(ToWindows1252(QString::fromUtf16(u"\U0001F512")).has_value());
}

}  // namespace
}  // namespace kelmora::ui
