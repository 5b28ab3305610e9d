// Replacing a file so that, whatever happens (a full disk, a size limit, a
// crash, a pulled plug), the old file stays whole until the new one is
// complete on disk and takes its place in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "file_snapshot.h"

namespace kelmora {

// The system calls a save makes, so tests can make each step fail.
struct TFileOps {
    int (*open)(const char* path, int flags, unsigned mode);
    long (*write)(int fd, const void* buf, std::size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // Gives the unnamed file open as fd the name path.
    int (*link)(int fd, const char* path);
};

const TFileOps& PosixFileOps();

// Where a save to path writes: through symbolic links (relative ones
// included) to the file they point to, which need not exist yet. Empty for
// a loop of links.
std::optional<std::string> ResolveSaveTarget(const std::string& path);

// Writes bytes as the file at path (after ResolveSaveTarget), readable by
// its owner only. The new content is written to an unnamed file in the same
// folder, synced, then named and renamed over the target; where the file
// system has no unnamed files, a named temporary file is used instead. A
// temporary file that a crashed save of this program left in that folder
// is removed first. A file size limit fails the save instead of ending the
// process. Returns false, with the old file untouched and no temporary file
// left, when any step fails.
// written (if given) receives the identity of the new file.
bool SaveFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                        const TFileOps& ops = PosixFileOps(), TFileIdentity* written = nullptr);

enum class TSaveOutcome {
    Saved,
    Failed,
    // The check before the rename said no: the old file is untouched.
    TargetChanged,
};

// SaveFileAtomically, with a last look at the target: once the new file is
// complete and named, immediately before it is renamed over the target,
// stillExpected is asked with the target's path (after ResolveSaveTarget);
// false removes the new file and leaves the target as it is, so that
// whatever another program put there is never replaced unseen.
TSaveOutcome SaveFileAtomicallyIf(const std::string& path, std::span<const uint8_t> bytes,
                                  const std::function<bool(const std::string& target)>& stillExpected,
                                  const TFileOps& ops = PosixFileOps(),
                                  TFileIdentity* written = nullptr);

// Whether name is one of the temporary names this program uses.
bool IsTemporaryName(const std::string& name);

}  // namespace kelmora
