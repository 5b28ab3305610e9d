/*
 * Checks the category catalogue against a fixed table and against its limits: each category's
 * German name, entry and field counts, first entry name and last field label, and that no slot
 * past a category's counts holds text. Duplicate entry captions and the numbering of user-defined
 * entries are also pinned. The tests only read CategoryCount, CategoryRecord and CategoryName, so
 * they need no setup and can run in any order.
 */
#include <gtest/gtest.h>

#include "vault_catalogue.h"

namespace kelmora {
namespace {

// Expected values for one category, compared field by field in the first test; lastLabel is
// checked against the label at index fields - 1.
struct CategoryRow {
    int32_t c;
    const char* name;  // Windows-1252 bytes
    int32_t entries;
    int32_t fields;
    const char* firstEntry;
    const char* lastLabel;
};

// Umlauts written as their Windows-1252 bytes, so a wrong encoding in the
// catalogue cannot slip through as UTF-8.
const CategoryRow kRows[] = {
    {0, "Allgemeine Computer-Pa\xDFw\xF6rter", 6, 1, "Bildschirmschoner-Pa\xDFwort", "Pa\xDFwort"},
    {1, "Online-Pa\xDFw\xF6rter", 22, 2, "AOL (Alias)", "Pa\xDFwort"},
    {2, "ICQ Pa\xDFwort", 1, 2, "ICQ", "UIN"},
    {3, "Eurofile-Transfer", 1, 3, "Eurofile-Transfer", "Tel.-Nr. des Rechners"},
    {4, "IRC Daten", 5, 6, "IRC 1", "Channel"},
    {5, "Electronic Cash", 6, 2, "EC-Karte", "Ablaufdatum"},
    {6, "Pers\xF6nliche Pa\xDFw\xF6rter", 17, 1, "T\xFCrkombination", "Wert"},
    {7, "Gesch\xE4""ftlich", 4, 1, "Arbeitgeber Tel. gesch", "Wert"},
    {8, "Handy", 3, 7, "Mobiltelefon 1", "Eigene Rufnr."},
    {9, "Versicherungen", 5, 4, "Autoversicherung", "Nottelefon"},
    {10, "Schl\xFCsselnummern", 5, 1, "Auto 1", "Schl\xFCsselnummer"},
    {11, "Kindersicherungen", 3, 1, "Fernseher", "Code"},
    {12, "Wichtige Telefonnummern 1", 10, 1, "Polizei", "Tel. Nr."},
    {13, "Wichtige Telefonnummern 2", 4, 3, "Krankenkasse", "Mitglieds-/Stamm Nr."},
    {14, "Mitgliedschaften", 4, 1, "ADAC", "Mitgliedsnummer"},
    {15, "Benutzerdefiniert 1", 20, 2, "Eintrag 1", "Pa\xDFwort"},
    {16, "Benutzerdefiniert 2", 20, 3, "Eintrag 1", "Pa\xDFwort 2"},
    {17, "Benutzerdefiniert 3", 20, 4, "Eintrag 1", "Pa\xDFwort 3"},
};

TEST(Catalogue, EveryCategoryMatchesTheTable) {
    // Asserted first so that the rows' indices 0 to 17 are known to be in range before any record
    // is read.
    ASSERT_EQ(CategoryCount(), 18);
    for (const CategoryRow& row : kRows) {
        SCOPED_TRACE(row.c);
        const TCategoryRecord& rec = CategoryRecord(row.c);
        EXPECT_EQ(CategoryName(row.c), row.name);
        EXPECT_EQ(rec.EntryCount, row.entries);
        EXPECT_EQ(rec.FieldCount, row.fields);
        EXPECT_EQ(rec.EntryNames[0], row.firstEntry);
        // FieldCount - 1 relies on every count being at least 1, which the next test asserts; with
        // one field, as in category 0, this is index 0, "Paßwort".
        EXPECT_EQ(rec.FieldLabels[rec.FieldCount - 1], row.lastLabel);
    }
}

TEST(Catalogue, LimitsHoldAndUnusedSlotsAreEmpty) {
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        SCOPED_TRACE(c);
        const TCategoryRecord& rec = CategoryRecord(c);
        ASSERT_GE(rec.EntryCount, 1);
        ASSERT_LT(rec.EntryCount, kMaxEntries);  // no category uses all 31
        ASSERT_GE(rec.FieldCount, 1);
        ASSERT_LE(rec.FieldCount, kMaxFields);
        for (int32_t e = 0; e < kMaxEntries; ++e) {
            EXPECT_LE(rec.EntryNames[e].size(), kMaxEntryNameLength);
            // Slots below the count must be named and slots from it on must be empty; category 2
            // has one entry, so only slot 0 holds text.
            EXPECT_EQ(rec.EntryNames[e].empty(), e >= rec.EntryCount);
        }
        for (int32_t f = 0; f < kMaxFields; ++f) {
            EXPECT_LE(rec.FieldLabels[f].size(), kMaxFieldLabelLength);
            EXPECT_EQ(rec.FieldLabels[f].empty(), f >= rec.FieldCount);
        }
    }
}

TEST(Catalogue, DuplicateCaptionsAreKept) {
    // In category 6, entries 10 and 12 share one caption, and category 7's entry 2 repeats its
    // entry 0.
    const TCategoryRecord& personal = CategoryRecord(6);
    EXPECT_EQ(personal.EntryNames[10], "Telnr. f\xFCr Pay-TV");
    EXPECT_EQ(personal.EntryNames[12], "Telnr. f\xFCr Pay-TV");
    EXPECT_EQ(personal.EntryNames[16], "American Express Traveller Cheques Seriennummern");
    EXPECT_EQ(CategoryRecord(7).EntryNames[2], personal.EntryNames[0]);
}

TEST(Catalogue, UserDefinedEntriesAreNumberedWithoutLeadingZeros) {
    for (int32_t c = 15; c <= 17; ++c) {
        const TCategoryRecord& rec = CategoryRecord(c);
        // Indices start at 0, so index 8 is "Eintrag 9", index 9 shows the first two-digit number
        // unpadded, and index 19 is the last of 20.
        EXPECT_EQ(rec.EntryNames[8], "Eintrag 9");
        EXPECT_EQ(rec.EntryNames[9], "Eintrag 10");
        EXPECT_EQ(rec.EntryNames[19], "Eintrag 20");
    }
}

}  // namespace
}  // namespace kelmora
