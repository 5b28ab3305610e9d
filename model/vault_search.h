// Finding where a text occurs in the vault: in an entry's name, a field's
// label or a value, whatever the letter case, and with the German
// spellings without umlauts alike ("strasse" finds "Straße", "Grüße"
// "gruesse", and the other way round).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vault_store.h"

namespace kelmora {

struct TSearchHit {
    int32_t category;
    int32_t entry;
    int32_t field;
};

// Whether needle occurs in haystack, Windows-1252 letters in any case, ä ö
// ü ß and ae oe ue ss alike.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle);

// Every field of every entry the tree shows whose entry name, field label
// or value contains needle (Windows-1252), folded as above, in store order;
// of two entries of one name only the one both nodes show. An empty needle
// finds nothing.
std::vector<TSearchHit> SearchVault(const TVaultStore& store, std::string_view needle);

}  // namespace kelmora
