#include "vault_merge.h"

#include <regex>

#include "vault_catalogue.h"

namespace kelmora {
namespace {

void Take(TVaultStore& merged, int32_t n, const TVaultStore& from) {
    if (&merged != &from) merged.SetByIndex(n, from.GetByIndex(n));
}

std::string RegexEscaped(const std::string& text) {
    static const std::string special = R"(\^$.|?*+()[]{}-)";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

TMergeResult MergeVaults(const TVaultStore& base, const TVaultStore& here,
                         const TVaultStore& there, TVaultStore& merged) {
    TMergeResult result;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view b = base.GetByIndex(n);
        const std::string_view h = here.GetByIndex(n);
        const std::string_view t = there.GetByIndex(n);
        if (h == t || t == b) {
            Take(merged, n, here);
        } else if (h == b) {
            Take(merged, n, there);
            ++result.fromThere;
        } else {
            Take(merged, n, here);
            result.conflicts.push_back(n);
        }
    }
    return result;
}

TMergeResult MergeVaultsWithoutBase(const TVaultStore& here, const TVaultStore& there,
                                    TVaultStore& merged) {
    TMergeResult result;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view h = here.GetByIndex(n);
        const std::string_view t = there.GetByIndex(n);
        if (h.empty() && !t.empty()) {
            Take(merged, n, there);
            ++result.fromThere;
        } else {
            Take(merged, n, here);
            if (h != t && !t.empty()) result.conflicts.push_back(n);
        }
    }
    return result;
}

std::string PlaceOfValue(int32_t n) {
    const auto [c, e, f] = PlaceOfIndex(n);
    const TCategoryRecord& rec = CategoryRecord(c);
    const std::string sep = " \x9B ";  // "›" in Windows-1252
    const std::string entry = e < rec.EntryCount ? rec.EntryNames[e] : "Eintrag " + std::to_string(e + 1);
    const std::string field = f < rec.FieldCount ? rec.FieldLabels[f] : "Feld " + std::to_string(f + 1);
    return CategoryName(c) + sep + entry + sep + field;
}

bool IsConflictCopyName(const std::string& name, const std::string& vaultName) {
    const std::size_t dot = vaultName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = RegexEscaped(hasExtension ? vaultName.substr(0, dot) : vaultName);
    const std::string ext = hasExtension ? RegexEscaped(vaultName.substr(dot)) : std::string();
    const std::regex forms[] = {
        // Syncthing; the device's short ID since v0.14.
        std::regex("^" + stem + R"(\.sync-conflict-\d{8}-\d{6}(-[A-Z0-9]{7})?)" + ext + "$"),
        // Nextcloud and ownCloud desktop clients, newer ones with the user.
        std::regex("^" + stem + R"( \(conflicted copy( [^()/]+)? \d{4}-\d{2}-\d{2} \d{6}\))" + ext + "$"),
        // Dropbox, with a number when a day has more than one.
        std::regex("^" + stem + R"( \([^()/]+'s conflicted copy \d{4}-\d{2}-\d{2}( \(\d+\))?\))" + ext + "$"),
    };
    for (const std::regex& form : forms)
        if (std::regex_match(name, form)) return true;
    return false;
}

}  // namespace kelmora
