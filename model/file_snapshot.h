// A file's bytes as they were at one moment, read into locked memory.
//
// Other programs may write the file while it is read: a copy tool or a sync
// tool rewriting it in place, or a save renaming a new file over it. A
// snapshot never mixes two of those states, and never takes a whole file
// that merely had its times or links touched for a changing one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelmora {

// Tells one state of a file from another: which file it is, how long, and
// when its content last changed. The change time is left out on purpose:
// chmod, touch, a new hard link move it without changing a byte.
struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

// A file as this run last saw it: which one, and a BLAKE2b hash of its
// bytes, so that a later look tells whether anything in it changed.
inline constexpr std::size_t kFileHashSize = 32;
struct TFileState {
    TFileIdentity identity;
    std::array<uint8_t, kFileHashSize> hash{};
    friend bool operator==(const TFileState&, const TFileState&) = default;
};

std::array<uint8_t, kFileHashSize> HashOfBytes(std::span<const uint8_t> bytes);

enum class TSnapshotResult {
    Taken,
    // Not there, not a regular file, not readable.
    CannotOpen,
    // Another program kept writing it for longer than a read waits.
    KeptChanging,
};

// How long a read keeps trying to see the file at rest.
inline constexpr int kSnapshotPatienceMs = 1000;
// How long a read waits for another program that has the file open for
// writing (a copy or sync tool in the middle of it, one that stalled) to
// close it; after that the file counts as being written.
inline constexpr int kWriterPatienceMs = 10000;
// A reader holding a lease reads in pieces of this size and gives the
// lease up, starting over, as soon as another program wants to write: a
// writer waits for at most one piece, not for the system's lease-break
// time (45 s by default).
inline constexpr std::size_t kLeasedReadPiece = 64 * 1024;

class TFileSnapshot {
public:
    // Bytes beyond maxBytes matter to no reader and are not read.
    explicit TFileSnapshot(std::size_t maxBytes);
    ~TFileSnapshot();
    TFileSnapshot(const TFileSnapshot&) = delete;
    TFileSnapshot& operator=(const TFileSnapshot&) = delete;

    // Reads the regular file at path (following links; opening never
    // blocks). Where a read lease can be had, the system holds back every
    // other program that wants to write until the read is done; a program
    // that has the file open for writing already is waited for (up to
    // kWriterPatienceMs), never read past. Only where no lease can be had
    // at all (another owner, a file system without leases) are the bytes
    // read twice, the second time once the last change lies a moment back,
    // and must agree. A file renamed over the path meanwhile is read
    // instead of the one that was opened. Bytes() and Identity() are valid
    // after Taken.
    TSnapshotResult Take(const std::string& path);

    // Whether the file at path still is exactly what was taken: read again
    // and compared. Used before calling a file damaged, since a mixture of
    // two states may look damaged.
    bool StillCurrent(const std::string& path);

    std::span<const uint8_t> Bytes() const { return {data_, size_}; }
    const TFileIdentity& Identity() const { return identity_; }
    TFileState State() const { return {identity_, HashOfBytes(Bytes())}; }

private:
    uint8_t* Check();

    std::size_t max_;
    uint8_t* data_;
    uint8_t* check_ = nullptr;
    std::size_t size_ = 0;
    // How much of each buffer was ever written, so that only that is wiped.
    std::size_t written_ = 0;
    std::size_t checked_ = 0;
    TFileIdentity identity_;
};

// The identity of the file open as fd.
TFileIdentity IdentityOfDescriptor(int fd);
// The identity of the file at path (following links); empty when there is none.
std::optional<TFileIdentity> IdentityOfPath(const std::string& path);

// For tests only: runs each time the file is open, before its bytes are read.
void SetAfterOpenHookForTesting(void (*hook)(const std::string& path));

// For tests only: whether reads may ask for a read lease (on by default),
// so that the path without one can be tried where leases work.
void SetReadLeasesForTesting(bool allowed);

// For tests only: runs after each piece read under a lease (a slow disk).
void SetAfterLeasedPieceHookForTesting(void (*hook)());

}  // namespace kelmora
