#include "vault_search.h"

#include <algorithm>

#include "secure_memory.h"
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

// Lower case, and the German spellings without umlauts alike: ä ae,
// ö oe, ü ue, ß ss. out has room for two bytes per character; how many
// were written.
std::size_t Fold(std::string_view text, char* out) {
    std::size_t n = 0;
    for (const char ch : text) {
        const unsigned char c = Lower(static_cast<unsigned char>(ch));
        const char* twice = c == 0xE4 ? "ae" : c == 0xF6 ? "oe" : c == 0xFC ? "ue" : c == 0xDF ? "ss" : nullptr;
        if (twice != nullptr) {
            out[n++] = twice[0];
            out[n++] = twice[1];
        } else {
            out[n++] = static_cast<char>(c);
        }
    }
    return n;
}

// A value folded for comparing is as secret as the value: folded into
// locked memory.
struct TFolded {
    char text[2 * kMaxValueLength];
};

bool ContainsFolded(std::string_view haystack, std::string_view foldedNeedle, TFolded& scratch) {
    const std::size_t n = Fold(haystack.substr(0, kMaxValueLength), scratch.text);
    const std::string_view folded(scratch.text, n);
    const bool found = folded.find(foldedNeedle) != std::string_view::npos;
    SecureWipe(scratch.text, n);
    return found;
}

}  // namespace

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
    TSecret foldedNeedle;
    const std::size_t n = Fold(needle, foldedNeedle.Reset(2 * needle.size()));
    const auto scratch = MakeSecure<TFolded>();
    return ContainsFolded(haystack, std::string_view(foldedNeedle.View().data(), n), *scratch);
}

std::vector<TSearchHit> SearchVault(const TVaultStore& store, std::string_view needle) {
    std::vector<TSearchHit> hits;
    if (needle.empty()) return hits;
    TSecret foldedNeedle;
    char* to = foldedNeedle.Reset(2 * needle.size());
    const std::string_view folded(to, Fold(needle, to));
    const auto scratch = MakeSecure<TFolded>();
    const auto contains = [&](std::string_view text) { return ContainsFolded(text, folded, *scratch); };
    for (int32_t c = 0; c < CategoryCount(); ++c) {
        const TCategoryRecord& rec = CategoryRecord(c);
        for (int32_t e = 0; e < rec.EntryCount; ++e) {
            // Only what the tree can show: a place no node leads to would
            // take the user to values they can never find again.
            if (EntryShownFor(c, e) != e) continue;
            const bool inName = contains(rec.EntryNames[e]);
            for (int32_t f = 0; f < rec.FieldCount; ++f)
                if (inName || contains(rec.FieldLabels[f]) || contains(store.Get(c, e, f)))
                    hits.push_back({c, e, f});
        }
    }
    return hits;
}

}  // namespace kelmora
