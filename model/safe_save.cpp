#include "safe_save.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {
namespace {

// Temporary names are short and fixed in shape, so they fit beside any name
// the file system accepts and a later save can recognise them.
constexpr char kTempPrefix[] = ".kelmora-";
constexpr char kTempSuffix[] = ".tmp";
constexpr std::size_t kTempRandom = 8;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// What a vault file of either kind starts with; a stray temporary file is
// removed only when its content starts like one.
constexpr std::array<std::array<uint8_t, 4>, 2> kVaultStarts = {{
    {0xDA, 0xCC, 0x00, 0x00},  // .kel
    {'K', 'E', 'L', 'X'},      // .kelx
}};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string RandomTempName() {
    std::random_device rd;
    std::string name = kTempPrefix;
    for (std::size_t i = 0; i < kTempRandom; ++i)
        name.push_back(kAlphabet[rd() % (sizeof(kAlphabet) - 1)]);
    return name + kTempSuffix;
}

int PosixOpen(const char* path, int flags, unsigned mode) {
    return ::open(path, flags, static_cast<mode_t>(mode));
}
long PosixWrite(int fd, const void* buf, std::size_t count) { return ::write(fd, buf, count); }
int PosixFsync(int fd) { return ::fsync(fd); }
int PosixClose(int fd) { return ::close(fd); }
int PosixRename(const char* from, const char* to) { return ::rename(from, to); }
int PosixUnlink(const char* path) { return ::unlink(path); }
int PosixLink(int fd, const char* path) {
    // Directly where the process may (it needs CAP_DAC_READ_SEARCH), else
    // the documented way without privileges, through /proc.
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

bool WriteAll(const TFileOps& ops, int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const long n = ops.write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A short write that makes no progress means the disk is full or a
        // file size limit was reached; either way the file is incomplete.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A write past the file size limit raises SIGXFSZ, which ends the process
// by default. Blocked while saving, it only makes the write fail; the
// pending signal is then taken off so it never arrives.
class SizeLimitSignalBlock {
public:
    SizeLimitSignalBlock() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGXFSZ);
        active_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0 && !sigismember(&old_, SIGXFSZ);
    }
    ~SizeLimitSignalBlock() {
        if (!active_) return;
        const timespec now{0, 0};
        while (sigtimedwait(&set_, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SizeLimitSignalBlock(const SizeLimitSignalBlock&) = delete;
    SizeLimitSignalBlock& operator=(const SizeLimitSignalBlock&) = delete;

private:
    sigset_t set_{};
    sigset_t old_{};
    bool active_ = false;
};

// A save creates its temporary file and locks it in the next call, before
// anything is written to it, and holds the lock until the file is renamed
// into place. So a file that has content and is not locked is a leftover.
// An empty one may belong to a save that has not reached its lock yet;
// only when it has stood empty for a while is it a leftover too.
constexpr time_t kEmptyLeftoverAge = 60;

bool LooksLikeALeftover(int fd, const struct stat& st) {
    if (st.st_size == 0) return ::time(nullptr) - st.st_mtim.tv_sec > kEmptyLeftoverAge;
    uint8_t head[4] = {};
    if (::pread(fd, head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head))) return false;
    for (const auto& start : kVaultStarts)
        if (std::memcmp(head, start.data(), sizeof(head)) == 0) return true;
    return false;
}

// Removes what a crashed save left: only regular files of this user with a
// temporary name of this program, and only when no live save holds them.
void RemoveStrayTemporaryFiles(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!IsTemporaryName(name)) continue;
        const int fd = ::openat(dfd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        struct stat named {};
        // Checked while holding the lock, so no save can take the file up
        // between the check and the removal.
        const bool stray = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
                           S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                           st.st_nlink == 1 && LooksLikeALeftover(fd, st) &&
                           ::fstatat(dfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           named.st_ino == st.st_ino && named.st_dev == st.st_dev;
        if (stray) (void)::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

void SyncDirectory(const std::string& dir) {
    // Best effort: the new file is already in place, and some file systems
    // refuse to sync a directory; failing the save now would misreport a
    // file that was in fact written completely.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    (void)::close(fd);
}

// Locks the new file before anything is written to it. The lock belongs to
// the open file, so the duplicate descriptor the caller keeps holds it
// until the file is renamed into place or gone: a save in another process
// never takes a file that is still being written or named for a leftover.
// The clean-up of another save may hold it for an instant, so this waits.
bool WriteContent(const TFileOps& ops, int fd, std::span<const uint8_t> bytes) {
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 && WriteAll(ops, fd, bytes.data(), bytes.size()) && ops.fsync(fd) == 0;
}

// close can report a deferred write error (NFS, quotas), so it counts.
bool CloseChecked(const TFileOps& ops, int fd) { return ops.close(fd) == 0; }

enum class Outcome { Saved, Failed, NoUnnamedFiles, TargetChanged };

using TCheck = std::function<bool(const std::string&)>;

// The content goes into an unnamed file, which gets a name only once it is
// complete and synced, immediately before it is renamed over the target: a
// crash can leave a named temporary file only in between those two calls.
Outcome SaveUnnamed(const TFileOps& ops, const std::string& dir, const std::string& target,
                    TFileIdentity* written, std::span<const uint8_t> bytes, const TCheck& check) {
    const int fd = ops.open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return Outcome::NoUnnamedFiles;
    // A second descriptor names the file after the first one was closed
    // and checked, so nothing else happens between naming and renaming.
    const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const bool wrote = WriteContent(ops, fd, bytes);
    const bool closed = CloseChecked(ops, fd);
    if (keep < 0) return Outcome::NoUnnamedFiles;
    // A rename keeps the file's identity and time of change.
    if (wrote && written != nullptr) *written = IdentityOfDescriptor(keep);
    if (!wrote || !closed) {
        ::close(keep);
        return Outcome::Failed;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = dir + "/" + RandomTempName();
        if (ops.link(keep, temp.c_str()) != 0) {
            if (errno == EEXIST) continue;
            break;  // no /proc, say: the named way starts afresh
        }
        if (check && !check(target)) {
            ops.unlink(temp.c_str());
            ::close(keep);
            return Outcome::TargetChanged;
        }
        const bool renamed = ops.rename(temp.c_str(), target.c_str()) == 0;
        if (!renamed) ops.unlink(temp.c_str());
        ::close(keep);
        return renamed ? Outcome::Saved : Outcome::Failed;
    }
    ::close(keep);
    return Outcome::NoUnnamedFiles;
}

// Where the file system has no unnamed files: a named temporary file.
Outcome SaveNamed(const TFileOps& ops, const std::string& dir, const std::string& target,
                  TFileIdentity* identity, std::span<const uint8_t> bytes, const TCheck& check) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = dir + "/" + RandomTempName();
        const int fd = ops.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Outcome::Failed;
        }
        // Keeps the lock from before the first byte until after the rename.
        const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        const bool written = keep >= 0 && WriteContent(ops, fd, bytes);
        if (written && identity != nullptr) *identity = IdentityOfDescriptor(keep);
        const bool closed = CloseChecked(ops, fd);
        const bool changed = written && closed && check && !check(target);
        const bool renamed =
            written && closed && !changed && ops.rename(temp.c_str(), target.c_str()) == 0;
        if (!renamed) ops.unlink(temp.c_str());
        if (keep >= 0) ::close(keep);
        return renamed ? Outcome::Saved : changed ? Outcome::TargetChanged : Outcome::Failed;
    }
    return Outcome::Failed;
}

// A file its owner made read-only (or that this user may not write) is one
// they did not want changed, even where the folder would allow replacing it.
bool MayReplace(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

const TFileOps& PosixFileOps() {
    static const TFileOps ops{PosixOpen,   PosixWrite,  PosixFsync, PosixClose,
                              PosixRename, PosixUnlink, PosixLink};
    return ops;
}

bool IsTemporaryName(const std::string& name) {
    const std::size_t prefix = sizeof(kTempPrefix) - 1;
    const std::size_t suffix = sizeof(kTempSuffix) - 1;
    if (name.size() != prefix + kTempRandom + suffix) return false;
    if (name.compare(0, prefix, kTempPrefix) != 0) return false;
    if (name.compare(prefix + kTempRandom, suffix, kTempSuffix) != 0) return false;
    for (std::size_t i = prefix; i < prefix + kTempRandom; ++i)
        if (std::strchr(kAlphabet, name[i]) == nullptr || name[i] == '\0') return false;
    return true;
}

std::optional<std::string> ResolveSaveTarget(const std::string& path) {
    // A vault reached through a symbolic link (say, into a synchronised
    // folder) is saved where the link points: renaming over the link itself
    // would leave the real file stale behind a link that is gone.
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : DirectoryOf(current) + "/" + target;
    }
    return std::nullopt;  // a loop, or a chain no system would follow
}

TSaveOutcome SaveFileAtomicallyIf(const std::string& requestedPath, std::span<const uint8_t> bytes,
                                  const TCheck& stillExpected, const TFileOps& ops,
                                  TFileIdentity* written) {
    const std::optional<std::string> path = ResolveSaveTarget(requestedPath);
    if (!path) return TSaveOutcome::Failed;
    if (!MayReplace(*path)) return TSaveOutcome::Failed;
    const std::string dir = DirectoryOf(*path);
    RemoveStrayTemporaryFiles(dir);

    const SizeLimitSignalBlock noSizeLimitSignal;
    Outcome outcome = SaveUnnamed(ops, dir, *path, written, bytes, stillExpected);
    if (outcome == Outcome::NoUnnamedFiles)
        outcome = SaveNamed(ops, dir, *path, written, bytes, stillExpected);
    switch (outcome) {
        case Outcome::Saved: break;
        case Outcome::TargetChanged: return TSaveOutcome::TargetChanged;
        default: return TSaveOutcome::Failed;
    }
    SyncDirectory(dir);
    return TSaveOutcome::Saved;
}

bool SaveFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                        const TFileOps& ops, TFileIdentity* written) {
    return SaveFileAtomicallyIf(path, bytes, nullptr, ops, written) == TSaveOutcome::Saved;
}

}  // namespace kelmora
