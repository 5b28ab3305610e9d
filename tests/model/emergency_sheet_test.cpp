#include <gtest/gtest.h>

#include "emergency_sheet.h"
#include "secure_memory.h"
#include "vault_catalogue.h"

namespace kelmora {
namespace {

// The plan as (category, entry, [field and * for a secret]) lines.
std::vector<std::string> Lines(const std::vector<TPrintedCategory>& plan) {
    std::vector<std::string> lines;
    for (const TPrintedCategory& category : plan)
        for (const TPrintedEntry& entry : category.entries) {
            EXPECT_EQ(entry.category, category.category);
            std::string line = std::to_string(entry.category) + "/" + std::to_string(entry.entry) + ":";
            for (const TPrintedField& f : entry.fields) line += " " + std::to_string(f.field) + (f.secret ? "*" : "");
            lines.push_back(line);
        }
    return lines;
}

TEST(EmergencySheet, OnlyChosenFilledShownEntriesAreInThePlanInCatalogueOrder) {
    auto store = MakeSecure<TVaultStore>();
    store->Set(1, 0, 0, "anna");          // Online-Paßwörter: user name only
    store->Set(1, 0, 1, "geheim");        // and its password
    store->Set(3, 0, 2, "0711 123");      // Eurofile: the computer's number only
    store->Set(5, 0, 0, "1234");          // Electronic Cash: PIN
    store->Set(8, 1, 2, "99999999");      // Handy: Super-Pin
    store->Set(8, 1, 5, "0800 1");        // and the provider's number
    store->Set(6, 10, 0, "unter Duplikat");  // an entry the tree never shows
    store->Set(6, 12, 0, "0900 123");     // the one shown under that caption: a number
    store->Set(6, 0, 0, "4711");          // the same column holding a code
    store->Set(12, 0, 0, "110");          // filled but not chosen

    const std::vector<TEntryPlace> printable = PrintableEntries(*store);
    EXPECT_EQ(printable, (std::vector<TEntryPlace>{{1, 0}, {3, 0}, {5, 0}, {6, 0}, {6, 12}, {8, 1}, {12, 0}}));

    // Chosen in any order, with places that print nothing among them.
    const std::vector<TEntryPlace> chosen = {{8, 1}, {1, 0}, {6, 10}, {6, 12}, {3, 0}, {5, 0}, {6, 0},
                                             {2, 0}, {-1, 0}, {18, 0}, {1, 99}};
    EXPECT_EQ(Lines(PrintPlan(*store, chosen)),
              (std::vector<std::string>{"1/0: 0 1*", "3/0: 2", "5/0: 0*", "6/0: 0*", "6/12: 0", "8/1: 2* 5"}));
    EXPECT_EQ(PrintPlan(*store, chosen).size(), 5u) << "one block per category";
    EXPECT_TRUE(PrintPlan(*store, {}).empty());
}

TEST(EmergencySheet, SecretsAreWhatTheReportJudgesAsPasswordsAndPins) {
    const struct {
        int32_t c, e, f;
        bool secret;
    } cases[] = {
        {0, 0, 0, true},    // Paßwort
        {1, 0, 0, false},   // Benutzername
        {2, 0, 1, false},   // UIN
        {5, 0, 0, true},    // PIN-Code
        {5, 0, 1, false},   // Ablaufdatum
        {8, 0, 0, true},    // Pin1
        {8, 0, 4, false},   // IMEI
        {11, 0, 0, true},   // Code
        {9, 0, 0, false},   // Scheinnummer
        {17, 0, 3, true},   // Paßwort 3
        {17, 0, 0, false},  // Feldname
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSecretField(c.c, c.e, c.f), c.secret)
            << c.c << "/" << c.e << "/" << c.f << " " << CategoryRecord(c.c).FieldLabels[c.f];
}

}  // namespace
}  // namespace kelmora
