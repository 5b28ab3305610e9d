/*
 * Stores each value in a fixed 256-byte slot of one flat block and moves values between that block
 * and a two-column grid. A value is addressed either by category, entry and field or by its value
 * number; Get and Set convert the first into the second with ValueIndex, so every read and write
 * goes through the number. The editor keeps a current category and entry. ReadInGridData writes
 * the grid back into those slots, and FillInGridData and RenderGridNew show them, so a change of
 * selection must read the grid in before it moves, as SelectEntryByCaptions does.
 */
#include "vault_store.h"

#include <algorithm>
#include <cstring>

namespace kelmora {

std::string_view TVaultStore::Get(int32_t c, int32_t e, int32_t f) const {
    return GetByIndex(ValueIndex(c, e, f));
}

void TVaultStore::Set(int32_t c, int32_t e, int32_t f, std::string_view text) {
    SetByIndex(ValueIndex(c, e, f), text);
}

std::string_view TVaultStore::GetByIndex(int32_t n) const {
    // The three-dimensional array is read as one flat run of 3,906 slots. For example, category 1,
    // entry 0, field 2 is slot (1 × 31 + 0) × 7 + 2 = 219.
    const TStoredValue& v = (&Values[0][0][0])[n];
    return {v.Chars, v.Length};
}

void TVaultStore::SetByIndex(int32_t n, std::string_view text) {
    TStoredValue& v = (&Values[0][0][0])[n];
    // Longer text is cut, so a 300-byte value keeps its first 255 bytes, and that length still
    // fits the Length byte.
    const std::size_t len = std::min(text.size(), kMaxValueLength);
    if (len != 0) std::memcpy(v.Chars, text.data(), len);  // an empty view may point nowhere
    // Leftover bytes of a longer old value must not linger in the block.
    std::memset(v.Chars + len, 0, kMaxValueLength - len);
    v.Length = static_cast<uint8_t>(len);
}

std::string PlaceOfValue(int32_t n) {
    // Slots beyond a category's named entries or fields get a generic name numbered from 1, so
    // entry index 4 past the names shows as number 5.
    const auto [c, e, f] = PlaceOfIndex(n);
    const TCategoryRecord& rec = CategoryRecord(c);
    const std::string sep = " \x9B ";  // "›" in Windows-1252
    const std::string entry = e < rec.EntryCount ? rec.EntryNames[e] : "Eintrag " + std::to_string(e + 1);
    const std::string field = f < rec.FieldCount ? rec.FieldLabels[f] : "Feld " + std::to_string(f + 1);
    return CategoryName(c) + sep + entry + sep + field;
}

// One fill zeroes every Length and every character. This works because the store is a single plain
// block with only the Values array as data.
void TVaultStore::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

// Only the first Length bytes of each slot are compared, so bytes past a value's length never make
// two stores differ.
bool operator==(const TVaultStore& a, const TVaultStore& b) {
    for (int32_t n = 0; n < kValueCount; ++n) {
        if (a.GetByIndex(n) != b.GetByIndex(n)) return false;
    }
    return true;
}

void TVaultEditor::SetSelection(int32_t category, int32_t entry) {
    currentCategory_ = category;
    currentEntry_ = entry;
}

int32_t TVaultEditor::FieldCountOfCurrent() const {
    return CategoryRecord(currentCategory_).FieldCount;
}

void TVaultEditor::RefitColumns() {
    // A window narrower than the margin would give column 1 a negative width.
    sheet_.SetColWidths(kLabelColumnWidth,
                        std::max(0, sheet_.OuterWidth() - kValueColumnMargin));
}

// Field f sits on row f + 1. Row 0 holds the entry's name in column 1, and column 0 of rows 1 to
// FieldCount holds the field labels.
void TVaultEditor::RenderGridNew() {
    if (!IsValidCategory(currentCategory_)) return;
    RefitColumns();
    const TCategoryRecord& rec = CategoryRecord(currentCategory_);
    sheet_.SetRowCount(rec.FieldCount + 1);
    sheet_.SetColCount(2);
    sheet_.SetCell(0, 0, "");
    sheet_.SetCell(1, 0, rec.EntryNames[currentEntry_]);
    for (int r = 1; r <= rec.FieldCount; ++r) sheet_.SetCell(0, r, rec.FieldLabels[r - 1]);
    FillInGridData();
}

void TVaultEditor::FillInGridData() {
    if (!IsValidCategory(currentCategory_)) return;
    const int32_t n = FieldCountOfCurrent();
    for (int32_t f = 0; f < n; ++f)
        sheet_.SetCell(1, f + 1, store_.Get(currentCategory_, currentEntry_, f));
}

// Set cuts each cell to 255 bytes. This must run while the selection still names the entry the
// grid shows, or the edits are written into another entry.
void TVaultEditor::ReadInGridData() {
    if (!IsValidCategory(currentCategory_)) return;
    const int32_t n = FieldCountOfCurrent();
    for (int32_t f = 0; f < n; ++f)
        store_.Set(currentCategory_, currentEntry_, f, sheet_.Cell(1, f + 1));
}

void TVaultEditor::SelectEntryByCaptions(const std::string* parentCaption,
                                         const std::string& caption) {
    // A category node selects nothing and leaves the grid as it is.
    if (parentCaption == nullptr) return;
    for (int32_t c = 0; c < kCategoryCount; ++c) {
        if (CategoryName(c) != *parentCaption) continue;
        const TCategoryRecord& rec = CategoryRecord(c);
        // Every match commits and switches, so a caption that occurs twice in
        // one category ends on its last entry; stored files rely on that.
        for (int32_t k = 0; k < rec.EntryCount; ++k) {
            if (rec.EntryNames[k] != caption) continue;
            ReadInGridData();
            currentCategory_ = c;
            currentEntry_ = k;
            RenderGridNew();
        }
        // Only the first category whose name matches the parent caption is searched.
        return;
    }
}

void TVaultEditor::ClearStore() {
    // Every slot is zeroed, so the grid then shows category 0, entry 0 with empty values.
    store_.Clear();
    currentCategory_ = 0;
    currentEntry_ = 0;
    FillInGridData();
    RenderGridNew();
}

}  // namespace kelmora
