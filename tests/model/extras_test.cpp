#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "password_generator.h"
#include "secure_memory.h"
#include "vault_search.h"

namespace kelmora {
namespace {

// Over many draws for each choice of groups and length: every chosen group
// in every password, nothing from outside the alphabet, and every
// character of a group about as often as every other of it.
TEST(PasswordGenerator, EveryChosenGroupUniformlyAndNothingElse) {
    struct Case {
        TGeneratorChoice choice;
        std::size_t alphabet;
    } cases[] = {
        {{true, true, true, true, false}, 26 + 26 + 10 + 32},
        {{true, true, true, true, true}, 24 + 24 + 8 + 31},
        {{false, false, true, false, false}, 10},
        {{false, true, false, true, false}, 26 + 32},
        {{true, false, false, false, true}, 24},
    };
    for (const Case& c : cases) {
        const std::string alphabet = GeneratorAlphabet(c.choice);
        ASSERT_EQ(alphabet.size(), c.alphabet);
        if (c.choice.avoidLookalikes) {
            for (char bad : std::string("0Oo1lI|")) EXPECT_EQ(alphabet.find(bad), std::string::npos);
        }
        for (const int length : {8, 20, 128}) {
            SCOPED_TRACE(::testing::Message() << alphabet << " length " << length);
            std::map<char, int> seen;
            const int draws = 20000 / length + 50;
            for (int d = 0; d < draws; ++d) {
                char out[kGeneratedMaxLength];
                ASSERT_EQ(GeneratePassword(c.choice, length, out), std::size_t(length));
                const std::string pw(out, static_cast<std::size_t>(length));
                for (char ch : pw) {
                    ASSERT_NE(alphabet.find(ch), std::string::npos) << "outside the alphabet";
                    ++seen[ch];
                }
                const auto has = [&](const char* group) {
                    return pw.find_first_of(group) != std::string::npos;
                };
                EXPECT_TRUE(!c.choice.upper || has("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << pw;
                EXPECT_TRUE(!c.choice.lower || has("abcdefghijklmnopqrstuvwxyz")) << pw;
                EXPECT_TRUE(!c.choice.digits || has("0123456789")) << pw;
                EXPECT_TRUE(!c.choice.symbols || has("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")) << pw;
            }
            // Requiring every group makes the small groups a little more
            // frequent in short passwords; within a group, every character
            // is as likely as every other.
            for (const char* group : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                      "0123456789", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"}) {
                std::string chosen;
                for (const char* g = group; *g != '\0'; ++g)
                    if (alphabet.find(*g) != std::string::npos) chosen.push_back(*g);
                if (chosen.empty()) continue;
                double mean = 0;
                for (char ch : chosen) mean += seen[ch];
                mean /= double(chosen.size());
                for (char ch : chosen) {
                    EXPECT_GT(seen[ch], mean * 0.6) << ch;
                    EXPECT_LT(seen[ch], mean * 1.5) << ch;
                }
            }
        }
    }
}

TEST(PasswordGenerator, LengthsAreKeptWithinTheLimitsAndNoGroupGivesNothing) {
    char out[kGeneratedMaxLength];
    EXPECT_EQ(GeneratePassword({}, 3, out), std::size_t(kGeneratedMinLength));
    EXPECT_EQ(GeneratePassword({}, 500, out), std::size_t(kGeneratedMaxLength));
    EXPECT_EQ(GeneratePassword({false, false, false, false, false}, 20, out), 0u);
}

TEST(PasswordGenerator, StrengthInBitsAndWords) {
    struct Case {
        std::size_t length, alphabet;
        double bits;
        const char* word;
    } cases[] = {
        {8, 10, 26.58, "sehr schwach"}, {10, 10, 33.22, "schwach"}, {8, 94, 52.44, "mittel"},
        {20, 94, 131.09, "sehr stark"}, {12, 62, 71.45, "stark"},
    };
    for (const Case& c : cases) {
        const double bits = StrengthBits(c.length, c.alphabet);
        EXPECT_NEAR(bits, c.bits, 0.01);
        EXPECT_STREQ(StrengthWord(bits), c.word);
    }
}

// A small table of searches: names, labels and values, in any letter case
// (ä and Ä included) and with ä/ae, ö/oe, ü/ue, ß/ss alike, only where the
// tree can go, and where nothing is found.
TEST(VaultSearch, FindsNamesLabelsAndValuesInAnyCase) {
    auto store = MakeSecure<TVaultStore>();
    store->Set(5, 0, 0, "4711");                  // EC-Karte, PIN-Code
    store->Set(1, 8, 1, "Gehe\xC4mlich");         // Home-Banking, Paßwort
    store->Set(8, 7, 0, "4711");                  // a slot the catalogue does not use
    store->Set(6, 10, 0, "PT-0815");              // the Pay-TV entry no node shows
    store->Set(6, 12, 0, "PT-0916");              // the one both nodes show
    store->Set(11, 0, 0, "Hauptstra\xDF" "e 5");  // the spellings a German types
    store->Set(11, 1, 0, "Gruesse");
    store->Set(11, 2, 0, "Heiz\xF6l");
    struct Case {
        const char* needle;
        std::vector<std::tuple<int, int, int>> hits;
    } cases[] = {
        {"4711", {{5, 0, 0}}},
        {"\xE4ml", {{1, 8, 1}}},                       // "äml" finds "Äml"
        {"home-bank", {{1, 8, 0}, {1, 8, 1}}},          // an entry's name: all its fields
        {"pin-code", {{5, 0, 0}, {5, 1, 0}, {5, 2, 0}, {5, 3, 0}, {5, 4, 0}, {5, 5, 0}}},
        {"gibt es nicht", {}},
        // One line for the place both "Telnr. für Pay-TV" nodes show.
        {"pay-tv", {{6, 12, 0}}},
        {"PT-0", {{6, 12, 0}}},
        {"PT-08", {}},
        {"", {}},
        // German spellings without umlauts, both ways.
        {"strasse", {{11, 0, 0}}},
        {"STRA\xDF" "E", {{11, 0, 0}}},
        {"gruesse", {{11, 1, 0}}},
        {"Gr\xFC\xDF", {{11, 1, 0}}},
        {"oel", {{11, 2, 0}}},
        {"\xD6l", {{11, 2, 0}}},
        {"ae", {{1, 8, 1}, {12, 5, 0}}},  // GeheÄmlich, Ärztlicher Notdienst
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        std::vector<std::tuple<int, int, int>> got;
        for (const TSearchHit& h : SearchVault(*store, c.needle)) got.emplace_back(h.category, h.entry, h.field);
        EXPECT_EQ(got, c.hits);
    }
}

// The entry the tree shows for each entry: itself, but for a caption that
// occurs twice in one category, whose last entry both nodes show.
TEST(Catalogue, EachEntryIsShownByTheTreeButTheEarlierOfTwoNames) {
    for (int32_t c = 0; c < CategoryCount(); ++c)
        for (int32_t e = 0; e < CategoryRecord(c).EntryCount; ++e) {
            SCOPED_TRACE(testing::Message() << c << "/" << e);
            EXPECT_EQ(EntryShownFor(c, e), c == 6 && e == 10 ? 12 : e);
        }
}

}  // namespace
}  // namespace kelmora
