// The copies sync tools make of a file when two machines changed it at
// once, found by their names beside the vault.
#pragma once

#include <string>
#include <vector>

namespace kelmora {

// Whether name is a copy a sync tool made of the file vaultName when two
// machines changed it at once (names only, no folder): Syncthing's
// NAME.sync-conflict-YYYYMMDD-HHMMSS[-DEVICE].EXT, the Nextcloud and
// ownCloud clients' NAME (conflicted copy [USER ]YYYY-MM-DD HHMMSS).EXT,
// Dropbox's NAME (WHO's conflicted copy YYYY-MM-DD[ (N)]).EXT.
bool IsConflictCopyName(const std::string& name, const std::string& vaultName);

// The paths of the conflict copies of the vault at vaultPath, in the order
// of their names; only names are read, no file is opened.
std::vector<std::string> ConflictCopiesOf(const std::string& vaultPath);

}  // namespace kelmora
