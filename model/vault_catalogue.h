// The built-in catalogue of categories, entries and field labels.
//
// Every text here is Windows-1252 bytes, because that is what the vault
// file and the store hold; the user interface converts at its edge.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelmora {

inline constexpr int32_t kCategoryCount = 18;
inline constexpr int32_t kMaxEntries = 31;
inline constexpr int32_t kMaxFields = 7;
inline constexpr std::size_t kMaxEntryNameLength = 50;
inline constexpr std::size_t kMaxFieldLabelLength = 31;

struct TCategoryRecord {
    int32_t EntryCount = 0;
    std::array<std::string, kMaxEntries> EntryNames;
    int32_t FieldCount = 0;
    std::array<std::string, kMaxFields> FieldLabels;
};

// Number of categories: always kCategoryCount.
int32_t CategoryCount();

// Name of category c (0 to 17), Windows-1252.
const std::string& CategoryName(int32_t c);

// Record of category c (0 to 17).
const TCategoryRecord& CategoryRecord(int32_t c);

// The entry the tree shows for entry e of category c: a caption that
// occurs twice in a category resolves to its last entry, so both of its
// nodes show that one and the earlier entry is never shown.
int32_t EntryShownFor(int32_t c, int32_t e);

// True when c names one of the catalogue's categories.
constexpr bool IsValidCategory(int32_t c) { return c >= 0 && c < kCategoryCount; }

}  // namespace kelmora
