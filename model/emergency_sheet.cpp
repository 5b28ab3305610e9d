/*
 * Turns a person's choice of entries into a print plan of places. PrintableEntries walks the
 * catalogue in order and keeps each shown entry with a filled field; PrintPlan filters that list
 * by the choice, groups it by category and marks password and PIN fields as secret.
 */
#include "emergency_sheet.h"

#include <algorithm>

#include "field_kinds.h"
#include "vault_catalogue.h"

namespace kelmora {
namespace {

// Skips places outside the catalogue and any entry whose EntryShownFor index is not its own.
bool IsShownAndFilled(const TVaultStore& store, int32_t c, int32_t e) {
    if (!IsValidCategory(c) || e < 0 || e >= CategoryRecord(c).EntryCount || EntryShownFor(c, e) != e)
        return false;
    for (int32_t f = 0; f < CategoryRecord(c).FieldCount; ++f)
        if (!store.Get(c, e, f).empty()) return true;
    return false;
}

}  // namespace

bool IsSecretField(int32_t category, int32_t entry, int32_t field) {
    const TFieldKind kind = KindOfField(category, entry, field);
    return kind == TFieldKind::Password || kind == TFieldKind::Pin;
}

std::vector<TEntryPlace> PrintableEntries(const TVaultStore& store) {
    std::vector<TEntryPlace> places;
    for (int32_t c = 0; c < CategoryCount(); ++c)
        for (int32_t e = 0; e < CategoryRecord(c).EntryCount; ++e)
            if (IsShownAndFilled(store, c, e)) places.emplace_back(c, e);
    return places;
}

std::vector<TPrintedCategory> PrintPlan(const TVaultStore& store, const std::vector<TEntryPlace>& chosen) {
    std::vector<TPrintedCategory> plan;
    for (const TEntryPlace& place : PrintableEntries(store)) {
        // Walking the printable list rather than the choice fixes the order and prints a place
        // chosen twice only once.
        if (std::find(chosen.begin(), chosen.end(), place) == chosen.end()) continue;
        const auto [c, e] = place;
        // The list is in catalogue order, so each category gets one group.
        if (plan.empty() || plan.back().category != c) plan.push_back({c, {}});
        TPrintedEntry entry{c, e, {}};
        for (int32_t f = 0; f < CategoryRecord(c).FieldCount; ++f)
            if (!store.Get(c, e, f).empty()) entry.fields.push_back({f, IsSecretField(c, e, f)});
        plan.back().entries.push_back(std::move(entry));
    }
    return plan;
}

}  // namespace kelmora
