#include "file_snapshot.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include "secure_memory.h"

namespace kelmora {
namespace {

void (*g_afterOpenHook)(const std::string& path) = nullptr;
void (*g_afterLeasedPieceHook)() = nullptr;
bool g_leasesAllowed = true;

TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return id;
}

// Patience is measured on the monotonic clock; the age of a change on the
// real-time clock, which file times are on.
int64_t NowMs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// How long ago a change must lie before two agreeing reads without a lease
// count as one state of the file.
constexpr int64_t kQuietMs = 50;

int64_t ModifiedMs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

void SleepMs(int64_t ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

int OpenForReading(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused after.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Reads from the file's start; how many bytes, or -1.
ssize_t ReadFromStart(int fd, uint8_t* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

enum class TLease { Held, OthersWriting, Unavailable };

// Reads n bytes from the start in pieces while the read lease on fd is
// held; -2 as soon as another program wants to write (the lease is then
// given back at once), -1 on an error.
ssize_t ReadUnderLease(int fd, uint8_t* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::size_t piece = std::min(kLeasedReadPiece, n - got);
        const ssize_t r = ::pread(fd, into + got, piece, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
        if (g_afterLeasedPieceHook != nullptr) g_afterLeasedPieceHook();
        // A lease being broken reports the type it is going to: a writer
        // waits for this read, which gives way instead.
        if (::fcntl(fd, F_GETLEASE) != F_RDLCK) {
            (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
            return -2;
        }
    }
    return static_cast<ssize_t>(got);
}

// While a read lease is held, the system makes every other open for writing
// and every truncation wait until it is given back, so the bytes read
// meanwhile are one state of the file. It is granted only while nobody has
// the file open for writing, and only where the file system and the file's
// owner allow it.
TLease TakeReadLease(int fd) {
    if (!g_leasesAllowed) return TLease::Unavailable;
    // Another program's open breaks the lease and the system tells the
    // holder with SIGIO, whose default action ends the process. SIGURG is
    // ignored unless a program asks for it, which this one never does; the
    // break needs no answer, the lease is given back when the read is done.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return TLease::Unavailable;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return TLease::Held;
    return errno == EAGAIN ? TLease::OthersWriting : TLease::Unavailable;
}

}  // namespace

std::array<uint8_t, kFileHashSize> HashOfBytes(std::span<const uint8_t> bytes) {
    std::array<uint8_t, kFileHashSize> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hash;
}

TFileIdentity IdentityOfDescriptor(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? IdentityOf(st) : TFileIdentity{};
}

std::optional<TFileIdentity> IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

void SetAfterOpenHookForTesting(void (*hook)(const std::string& path)) { g_afterOpenHook = hook; }

void SetReadLeasesForTesting(bool allowed) { g_leasesAllowed = allowed; }

void SetAfterLeasedPieceHookForTesting(void (*hook)()) { g_afterLeasedPieceHook = hook; }

TFileSnapshot::TFileSnapshot(std::size_t maxBytes)
    : max_(maxBytes), data_(static_cast<uint8_t*>(SecureAllocate(maxBytes))) {}

TFileSnapshot::~TFileSnapshot() {
    // The buffers are as large as the largest vault; the pages never
    // written need no wiping, and wiping them would first have to make them.
    SecureFree(data_, max_, written_);
    SecureFree(check_, max_, checked_);
}

uint8_t* TFileSnapshot::Check() {
    // Only a read without a lease, or one asked again, compares; taking
    // and wiping a second megabyte would double the cost of every other.
    if (check_ == nullptr) check_ = static_cast<uint8_t*>(SecureAllocate(max_));
    return check_;
}

TSnapshotResult TFileSnapshot::Take(const std::string& path) {
    size_ = 0;
    const int64_t start = NowMs();
    int64_t pauseMs = 1;
    bool writerSeen = false;
    for (;;) {
        const TFd fd(OpenForReading(path));
        if (fd.Get() < 0) return TSnapshotResult::CannotOpen;
        struct stat before {};
        if (::fstat(fd.Get(), &before) != 0 || !S_ISREG(before.st_mode))
            return TSnapshotResult::CannotOpen;
        if (g_afterOpenHook != nullptr) g_afterOpenHook(path);

        const TLease lease = TakeReadLease(fd.Get());
        // A program with the file open for writing may be anywhere in it,
        // also stopped half-way for seconds: waited for until it closes
        // the file, never read past.
        const bool waitForWriter = lease == TLease::OthersWriting;
        if (waitForWriter) writerSeen = true;

        bool settled = false;
        bool replaced = false;
        if (!waitForWriter) {
            const std::size_t expected =
                std::min(static_cast<std::size_t>(std::max<off_t>(before.st_size, 0)), max_);
            written_ = std::max(written_, expected);
            const ssize_t got = lease == TLease::Held ? ReadUnderLease(fd.Get(), data_, expected)
                                                      : ReadFromStart(fd.Get(), data_, expected);
            if (got == -1) return TSnapshotResult::CannotOpen;
            struct stat after {};
            if (::fstat(fd.Get(), &after) != 0) return TSnapshotResult::CannotOpen;
            settled = static_cast<std::size_t>(got) == expected &&
                      IdentityOf(before) == IdentityOf(after);
            if (settled && lease != TLease::Held) {
                // Without a lease a writer may have stopped half-way (taken
                // off the processor, held back by the disk) and show both
                // reads the same mixture; its write started when the
                // modification time was set, so the second read waits
                // until that lies a while back.
                const int64_t age = NowMs(CLOCK_REALTIME) - ModifiedMs(after);
                if (age < kQuietMs) SleepMs(kQuietMs - std::max<int64_t>(age, 0));
                checked_ = std::max(checked_, expected);
                const ssize_t again = ReadFromStart(fd.Get(), Check(), expected);
                struct stat last {};
                settled = again == got && ::fstat(fd.Get(), &last) == 0 &&
                          IdentityOf(last) == IdentityOf(after) &&
                          std::memcmp(data_, check_, expected) == 0;
            }
            // A save that renamed a new file over the path meanwhile: the
            // file read is whole but no longer the one the path names.
            struct stat named {};
            if (settled && ::stat(path.c_str(), &named) == 0 &&
                (named.st_dev != after.st_dev || named.st_ino != after.st_ino))
                replaced = true;
            if (settled && !replaced) {
                size_ = expected;
                identity_ = IdentityOf(after);
            }
        }
        if (lease == TLease::Held) (void)::fcntl(fd.Get(), F_SETLEASE, F_UNLCK);
        if (settled && !replaced) return TSnapshotResult::Taken;

        const int64_t elapsed = NowMs() - start;
        const int64_t patience = writerSeen ? kWriterPatienceMs : kSnapshotPatienceMs;
        if (elapsed >= patience) return TSnapshotResult::KeptChanging;
        if (!replaced) {
            SleepMs(std::min(pauseMs, patience - elapsed));
            pauseMs = std::min<int64_t>(pauseMs * 2, 64);
        }
    }
}

bool TFileSnapshot::StillCurrent(const std::string& path) {
    const TFd fd(OpenForReading(path));
    if (fd.Get() < 0) return false;
    struct stat now {};
    if (::fstat(fd.Get(), &now) != 0 || !(IdentityOf(now) == identity_)) return false;
    checked_ = std::max(checked_, size_);
    const ssize_t got = ReadFromStart(fd.Get(), Check(), size_);
    return got == static_cast<ssize_t>(size_) && std::memcmp(data_, check_, size_) == 0;
}

}  // namespace kelmora
