// The in-memory vault: every value of every entry slot and field slot, and
// the entry sheet logic that moves values between the store and a grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vault_catalogue.h"

namespace kelmora {

inline constexpr std::size_t kMaxValueLength = 255;
inline constexpr int32_t kValueCount = kCategoryCount * kMaxEntries * kMaxFields;  // 3,906

// The number of a value (0 to 3,905), in category, entry, field order, and
// back.
constexpr int32_t ValueIndex(int32_t c, int32_t e, int32_t f) { return (c * kMaxEntries + e) * kMaxFields + f; }
struct TValuePlace {
    int32_t category, entry, field;
};
constexpr TValuePlace PlaceOfIndex(int32_t n) {
    return {n / (kMaxEntries * kMaxFields), n / kMaxFields % kMaxEntries, n % kMaxFields};
}
// "Kategorie › Eintrag › Feld" of a value number (Windows-1252), for a
// slot the catalogue does not show its numbers.
std::string PlaceOfValue(int32_t n);

// One value: a length byte followed by room for 255 Windows-1252 bytes.
struct TStoredValue {
    uint8_t Length;
    char Chars[kMaxValueLength];
};

// 18 × 31 × 7 values in category, entry, field order: one contiguous block,
// so that clearing is a single fill and the block can be locked and wiped.
struct TVaultStore {
    TStoredValue Values[kCategoryCount][kMaxEntries][kMaxFields];

    std::string_view Get(int32_t c, int32_t e, int32_t f) const;
    // Keeps at most the first 255 bytes of text.
    void Set(int32_t c, int32_t e, int32_t f, std::string_view text);
    // Value number n (0 to 3,905) in store order.
    std::string_view GetByIndex(int32_t n) const;
    void SetByIndex(int32_t n, std::string_view text);
    void Clear();
};

static_assert(sizeof(TVaultStore) == 999936, "the store is 3,906 values of 256 bytes");

bool operator==(const TVaultStore& a, const TVaultStore& b);

// A table of text cells, at least two columns, as the main window's grid
// offers it. Cell texts are Windows-1252 bytes.
class ISheet {
public:
    virtual ~ISheet() = default;
    virtual int OuterWidth() const = 0;
    virtual void SetColWidths(int col0, int col1) = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual void SetColCount(int cols) = 0;
    virtual std::string Cell(int col, int row) const = 0;
    virtual void SetCell(int col, int row, std::string_view text) = 0;
};

inline constexpr int kLabelColumnWidth = 150;
inline constexpr int kValueColumnMargin = 160;

// The current selection and the operations of the entry sheet. The store
// and the sheet belong to the caller and must outlive the editor.
class TVaultEditor {
public:
    TVaultEditor(TVaultStore& store, ISheet& sheet) : store_(store), sheet_(sheet) {}

    int32_t CurrentCategory() const { return currentCategory_; }
    int32_t CurrentEntry() const { return currentEntry_; }
    void SetSelection(int32_t category, int32_t entry);

    void RenderGridNew();
    void FillInGridData();
    void ReadInGridData();
    // Column 0 keeps its width, column 1 takes the rest; cell texts stay.
    void RefitColumns();
    // parentCaption is null when a top-level (category) node is selected.
    void SelectEntryByCaptions(const std::string* parentCaption, const std::string& caption);
    // Empties every value (also unused slots) and shows the first entry.
    void ClearStore();

private:
    int32_t FieldCountOfCurrent() const;

    TVaultStore& store_;
    ISheet& sheet_;
    int32_t currentCategory_ = 0;
    int32_t currentEntry_ = 0;
};

}  // namespace kelmora
