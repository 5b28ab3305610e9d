#include "vault_search.h"

#include <algorithm>

#include "vault_catalogue.h"

namespace kelmora {
namespace {

// Windows-1252 lower case: ASCII, the Latin-1 letters, Š Œ Ž Ÿ.
unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

}  // namespace

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char a, char b) {
                           return Lower(static_cast<unsigned char>(a)) ==
                                  Lower(static_cast<unsigned char>(b));
                       }) != haystack.end();
}

std::vector<TSearchHit> SearchVault(const TVaultStore& store, std::string_view needle) {
    std::vector<TSearchHit> hits;
    if (needle.empty()) return hits;
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        const TCategoryRecord& rec = CategoryRecord(c);
        for (int32_t e = 0; e < rec.EntryCount; ++e) {
            // Only what the tree can show: a place no node leads to would
            // take the user to values they can never find again.
            if (EntryShownFor(c, e) != e) continue;
            const bool inName = ContainsIgnoringCase(rec.EntryNames[e], needle);
            for (int32_t f = 0; f < rec.FieldCount; ++f)
                if (inName || ContainsIgnoringCase(rec.FieldLabels[f], needle) ||
                    ContainsIgnoringCase(store.Get(c, e, f), needle))
                    hits.push_back({c, e, f});
        }
    }
    return hits;
}

}  // namespace kelmora
