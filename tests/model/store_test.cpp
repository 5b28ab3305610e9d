/*
 * Tests TVaultEditor, which mirrors one store entry into a MemorySheet grid and back. A selection
 * first writes the shown cells into the store for the current entry, then fills the sheet from the
 * newly chosen one. ReadInGridData commits without moving. Column 0 holds captions, and row r
 * below the header holds field r − 1 in column 1. The fixture renders the grid before every test,
 * so each test starts on category 0, entry 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "memory_sheet.h"
#include "secure_memory.h"
#include "vault_store.h"

namespace kelmora {
namespace {

using testing::MemorySheet;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { editor.RenderGridNew(); }

    // What a click on a tree node does: the node's caption and its parent's.
    void Select(int32_t c, int32_t e) {
        // The parent caption goes by address because a category node has none and passes null, as
        // a test below does.
        const std::string& parent = CategoryName(c);
        editor.SelectEntryByCaptions(&parent, CategoryRecord(c).EntryNames[e]);
    }

    // Members are built in declaration order, so the store and the sheet exist before the editor
    // that is given both.
    SecurePtr<TVaultStore> storePtr = MakeSecure<TVaultStore>();
    TVaultStore& store = *storePtr;
    MemorySheet sheet;
    TVaultEditor editor{store, sheet};
};

TEST_F(EditorTest, FirstSheetShowsFirstEntryOfFirstCategory) {
    EXPECT_EQ(sheet.rowCount, 2);
    EXPECT_EQ(sheet.colCount, 2);
    EXPECT_EQ(sheet.Cell(0, 0), "");
    EXPECT_EQ(sheet.Cell(1, 0), "Bildschirmschoner-Pa\xDFwort");
    EXPECT_EQ(sheet.Cell(0, 1), "Pa\xDFwort");
    EXPECT_EQ(sheet.Cell(1, 1), "");
    EXPECT_EQ(sheet.col0Width, 150);
    // Column 1 gets the outer width less 160, here 400 − 160 = 240, while column 0 stays at 150.
    EXPECT_EQ(sheet.col1Width, 400 - 160);
}

TEST_F(EditorTest, ValuesMoveBetweenSheetAndStoreOnSelection) {
    // Three rows mean a header and two fields, so cells (1,1) and (1,2) map to fields 0 and 1.
    Select(1, 7);  // Internet-Provider 5
    ASSERT_EQ(sheet.rowCount, 3);
    sheet.SetCell(1, 1, "kunde42");
    sheet.SetCell(1, 2, "geheim");
    Select(1, 0);  // AOL (Alias): its own storage, nothing shared
    EXPECT_EQ(sheet.Cell(1, 0), "AOL (Alias)");
    EXPECT_EQ(sheet.Cell(1, 1), "");
    EXPECT_EQ(sheet.Cell(1, 2), "");
    // Moving away committed the typed cells to entry 7 before AOL (Alias) was loaded.
    EXPECT_EQ(store.Get(1, 7, 0), "kunde42");
    EXPECT_EQ(store.Get(1, 7, 1), "geheim");
    Select(1, 7);
    EXPECT_EQ(sheet.Cell(1, 1), "kunde42");
    EXPECT_EQ(sheet.Cell(1, 2), "geheim");
}

TEST_F(EditorTest, LongValueIsCutTo255Characters) {
    std::string text(300, 'x');
    // A at index 254 is the last kept character and B at 255 the first dropped one, so an
    // off-by-one either way changes the result.
    text[254] = 'A';
    text[255] = 'B';
    sheet.SetCell(1, 1, text);
    editor.ReadInGridData();
    EXPECT_EQ(store.Get(0, 0, 0), text.substr(0, 255));
}

TEST_F(EditorTest, CategoryNodeAndUnknownCaptionsChangeNothing) {
    Select(8, 1);
    sheet.SetCell(1, 3, "typed, not committed");
    // None of the three selections below matches an entry, so position, sheet and store stay as
    // they are, and the typed cell is not committed.
    const auto before = sheet.cells;
    const std::string unknown = "Gibt es nicht";
    editor.SelectEntryByCaptions(nullptr, CategoryName(2));  // a category node
    editor.SelectEntryByCaptions(&unknown, "ICQ");
    editor.SelectEntryByCaptions(&CategoryName(2), "icq");  // case matters
    EXPECT_EQ(editor.CurrentCategory(), 8);
    EXPECT_EQ(editor.CurrentEntry(), 1);
    EXPECT_EQ(sheet.cells, before);
    EXPECT_EQ(store.Get(8, 1, 2), "");
}

TEST_F(EditorTest, DuplicateCaptionResolvesToTheLastEntry) {
    Select(6, 10);  // the first "Telnr. für Pay-TV" node
    EXPECT_EQ(editor.CurrentCategory(), 6);
    // The caption lookup lands on entry 12, the last node with that caption, so a click cannot
    // reach entry 10.
    EXPECT_EQ(editor.CurrentEntry(), 12);
    sheet.SetCell(1, 1, "0190-123");
    // This commits the sheet to entry 12, not to the entry 10 the first click named.
    Select(6, 12);
    EXPECT_EQ(store.Get(6, 12, 0), "0190-123");
    EXPECT_EQ(store.Get(6, 10, 0), "");
    EXPECT_EQ(sheet.Cell(1, 1), "0190-123");
}

TEST_F(EditorTest, UnusedSlotsAreNeverShownNorChanged) {
    store.Set(8, 7, 0, "unbenutzter Platz");  // Handy has 3 entries only
    store.Set(0, 0, 5, "unbenutztes Feld");    // category 0 has 1 field only
    // Category 0 shows two rows, so row 6 lies outside what the editor reads.
    sheet.SetCell(1, 6, "row beyond the sheet");
    Select(0, 0);
    Select(8, 2);
    Select(0, 0);
    EXPECT_EQ(store.Get(8, 7, 0), "unbenutzter Platz");
    EXPECT_EQ(store.Get(0, 0, 5), "unbenutztes Feld");
}

TEST_F(EditorTest, ClearingEmptiesEverythingAndShowsTheFirstEntry) {
    for (int32_t n = 0; n < kValueCount; ++n) store.SetByIndex(n, "v" + std::to_string(n));
    Select(4, 3);
    editor.ClearStore();
    EXPECT_EQ(editor.CurrentCategory(), 0);
    EXPECT_EQ(editor.CurrentEntry(), 0);
    EXPECT_EQ(sheet.rowCount, 2);
    EXPECT_EQ(sheet.Cell(1, 0), "Bildschirmschoner-Pa\xDFwort");
    EXPECT_EQ(sheet.Cell(1, 1), "");
    // Checked byte by byte, so every byte of the store object must be zero after ClearStore.
    const auto* raw = reinterpret_cast<const unsigned char*>(&store);
    for (std::size_t i = 0; i < sizeof(TVaultStore); ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST_F(EditorTest, RefitKeepsTypedTextAndFollowsTheWidth) {
    sheet.SetCell(1, 1, "noch nicht gespeichert");
    sheet.outerWidth = 500;
    editor.RefitColumns();
    EXPECT_EQ(sheet.col0Width, 150);
    EXPECT_EQ(sheet.col1Width, 340);
    EXPECT_EQ(sheet.Cell(1, 1), "noch nicht gespeichert");
    sheet.outerWidth = 100;  // narrower than the margin
    editor.RefitColumns();
    // 100 − 160 would be −60. The column width is clamped to 0.
    EXPECT_EQ(sheet.col1Width, 0);
}

TEST(Store, SetOverwritesAShorterValueCompletely) {
    auto store = MakeSecure<TVaultStore>();
    store->Set(3, 0, 2, "langer alter Wert");
    store->Set(3, 0, 2, "kurz");
    EXPECT_EQ(store->Get(3, 0, 2), "kurz");
    const TStoredValue& v = store->Values[3][0][2];
    // Bytes past the new value's end, from index 4 up to kMaxValueLength, must be zero, with
    // nothing left over from the longer text.
    for (std::size_t i = 4; i < kMaxValueLength; ++i) ASSERT_EQ(v.Chars[i], 0);
    // Value number (c × 31 + e) × 7 + f is the same slot.
    EXPECT_EQ(store->GetByIndex((3 * 31 + 0) * 7 + 2), "kurz");
}

}  // namespace
}  // namespace kelmora
