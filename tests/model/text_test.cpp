#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text_1252.h"

namespace kelmora {
namespace {

// Every byte goes to UTF-8 and back unchanged, the euro sign and the other
// letters of 0x80 to 0x9F as the characters they are on screen.
TEST(Text1252, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Utf8OfWindows1252(all);
    EXPECT_EQ(Windows1252OfUtf8(utf8), all);
    EXPECT_EQ(Utf8OfWindows1252("\x80 Stra\xDF" "e \x9B \x84" "a\x93"), "€ Straße › „a“");
    EXPECT_EQ(Windows1252OfUtf8("Grüße € ‚x‘"), "Gr\xFC\xDF" "e \x80 \x82x\x91");
}

TEST(Text1252, TextWithoutACodeOrNotUtf8IsRefused) {
    const char* refused[] = {
        "\xE2\x82",          // cut short
        "\xC3\x28",          // not a continuation byte
        "\xC0\xA0",          // overlong
        "\xE0\x80\xA0",      // overlong
        "\xF0\x9F\x98\x80",  // beyond the first plane
        "\xE2\x82\xBD",      // ₽: no code
        "\xFF",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_EQ(Windows1252OfUtf8(text), std::nullopt);
    }
}

}  // namespace
}  // namespace kelmora
