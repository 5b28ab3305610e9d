/*
 * Finds the conflict copies that file-syncing tools leave beside a vault. IsConflictCopyName turns
 * the vault's name into three anchored patterns, one per naming form, with the stem and extension
 * escaped so they match only literally. ConflictCopiesOf lists the vault's folder and keeps each
 * regular file whose name matches.
 */
#include "conflict_copies.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <regex>
#include <sys/stat.h>

namespace kelmora {
namespace {

// Puts a backslash before every character with a meaning in a pattern, so "my.vault" becomes
// "my\.vault" and a dot in a name matches only a dot.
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

bool IsConflictCopyName(const std::string& name, const std::string& vaultName) {
    // The last dot splits stem from extension: "a.b.kel" gives "a.b" and ".kel"; a dot at position
    // 0, as in ".kel", leaves the whole name as the stem.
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

std::vector<std::string> ConflictCopiesOf(const std::string& vaultPath) {
    const std::size_t slash = vaultPath.rfind('/');
    // "v.kel" lists ".", "/v.kel" lists "/", "/x/v.kel" lists "/x".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : vaultPath.substr(0, slash);
    const std::string vaultName = slash == std::string::npos ? vaultPath : vaultPath.substr(slash + 1);
    std::vector<std::string> copies;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
    if (!folder) return copies;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (!IsConflictCopyName(name, vaultName)) continue;
        const std::string path = (dir == "/" ? "" : dir) + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) copies.push_back(path);
    }
    // readdir gives no set order; sorting makes the result stable from run to run.
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace kelmora
