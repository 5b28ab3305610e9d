// Moving a file to the desktop's trash as the freedesktop.org trash rules
// say, so that the file manager lists it and can put it back.
#pragma once

#include <optional>
#include <string>

namespace kelmora {

// The home trash: $XDG_DATA_HOME/Trash where that is an absolute path,
// ~/.local/share/Trash otherwise; empty without a home folder. Never a
// folder relative to the working folder.
std::optional<std::string> HomeTrash();

// Moves the file at path into the home trash (made with mode 0700 where it
// is missing) or, for a file on another file system, into that file
// system's own trash ($topdir/.Trash/$uid or $topdir/.Trash-$uid), with an
// entry in its info folder saying where it came from and when. Returns
// where the file now is; empty, with the file untouched, when it could not
// be moved.
std::optional<std::string> MoveToTrash(const std::string& path);

}  // namespace kelmora
