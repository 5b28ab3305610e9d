// Merging two versions of a vault value by value. Every value sits at a
// fixed place (3,906 of them), so a value one side changed is taken from
// that side, and only a value both sides changed, each differently, needs
// a person's choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vault_store.h"

namespace kelmora {

struct TMergeResult {
    // Value numbers where both sides changed the value, differently; the
    // merged store holds this side's value there until a person chooses.
    std::vector<int32_t> conflicts;
    // How many values of the merged store came from the other side.
    int32_t fromThere = 0;
};

// Three ways: base B (what both started from), here H, there T. H = T:
// that; H = B: T (changed there only); T = B: H (changed here only); else
// a conflict. merged may be here itself.
TMergeResult MergeVaults(const TVaultStore& base, const TVaultStore& here,
                         const TVaultStore& there, TVaultStore& merged);

// Without a common base (another vault file, a sync tool's copy): equal,
// nothing to do; empty here and filled there, taken; filled here and empty
// there, kept; both filled and different, a conflict.
TMergeResult MergeVaultsWithoutBase(const TVaultStore& here, const TVaultStore& there,
                                    TVaultStore& merged);

// "Kategorie › Eintrag › Feld" of a value number (Windows-1252), for a
// slot the catalogue does not show its numbers.
std::string PlaceOfValue(int32_t n);

// Whether name is a copy a sync tool made of the file vaultName when two
// machines changed it at once (names only, no folder): Syncthing's
// NAME.sync-conflict-YYYYMMDD-HHMMSS[-DEVICE].EXT, the Nextcloud and
// ownCloud clients' NAME (conflicted copy [USER ]YYYY-MM-DD HHMMSS).EXT,
// Dropbox's NAME (WHO's conflicted copy YYYY-MM-DD[ (N)]).EXT.
bool IsConflictCopyName(const std::string& name, const std::string& vaultName);

}  // namespace kelmora
