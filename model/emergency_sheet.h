// What goes on paper for the family ("Notfallblatt"): the entries a person
// chose, each with its filled fields under its category, and whether each
// value is a secret (a password, a PIN or code) that may be printed masked.
// The plan holds places, never values: the printing reads each value from
// the store as it draws it, so no second copy of the vault is made.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vault_store.h"

namespace kelmora {

struct TPrintedField {
    int32_t field = 0;
    bool secret = false;
};

struct TPrintedEntry {
    int32_t category = 0;
    int32_t entry = 0;
    std::vector<TPrintedField> fields;  // the filled ones, in catalogue order
};

struct TPrintedCategory {
    int32_t category = 0;
    std::vector<TPrintedEntry> entries;
};

using TEntryPlace = std::pair<int32_t, int32_t>;  // category, entry

// The entries that have something to print (any field filled), as the
// tree shows them (of two entries with one caption only the one shown), in
// catalogue order.
std::vector<TEntryPlace> PrintableEntries(const TVaultStore& store);

// The chosen entries that have something to print, grouped by category in
// catalogue order, whatever order they were chosen in; an empty entry, an
// entry the tree does not show and a place outside the catalogue print
// nothing.
std::vector<TPrintedCategory> PrintPlan(const TVaultStore& store, const std::vector<TEntryPlace>& chosen);

// Whether a field holds a secret: what the report judges as a password or
// as a PIN or code.
bool IsSecretField(int32_t category, int32_t entry, int32_t field);

}  // namespace kelmora
