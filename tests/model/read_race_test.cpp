// Reading a vault while another process keeps cutting it short and writing
// it back. Beside the crash test, run with nothing else: how often a read
// meets a cut depends on how busy the machine is.
#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "vault_file.h"
#include "vault_io.h"

namespace kelmora {
namespace {

using ReadRace = TempDir;

// Each read runs in a child of its own, so a crash is counted instead of
// ending the test. A read must give exactly the file as written, or a
// refusal that leaves the store alone; never a crash, never other values.
TEST_F(ReadRace, AFileCutAndRewrittenWhileReadIsReadWholeOrRefused) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    auto written = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n)
        written->SetByIndex(n, std::string(static_cast<std::size_t>(n % 256), char('a' + n % 26)));
    const std::string path = dir + "/tresor";
    const int kReads = RoundsFromEnvironment("KELMORA_READ_RACE_ROUNDS", 1000);

    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? ".kelx" : ".kel");
        ASSERT_EQ(encrypted ? WriteEncryptedVaultFile(path, *written, "pw")
                            : WriteVaultFile(path, *written, "pw"),
                  TWriteResult::Created);
        const Bytes good = ReadAll(path);
        const auto size = static_cast<off_t>(good.size());

        const pid_t rewriter = fork();
        ASSERT_GE(rewriter, 0);
        if (rewriter == 0) {
            // Cut to nothing, to a page boundary or within the last page,
            // then the whole file written back in place; the file is kept
            // open for writing throughout in every other round.
            std::mt19937 random(7);
            int held = -1;
            for (;;) {
                off_t cut = 0;
                switch (random() % 3) {
                    case 0: cut = 0; break;
                    case 1: cut = static_cast<off_t>(random() % (size / 4096 + 1)) * 4096; break;
                    default: cut = size - 1 - static_cast<off_t>(random() % 4000); break;
                }
                const int fd = held >= 0 ? held : open(path.c_str(), O_WRONLY);
                if (ftruncate(fd, cut) != 0 || pwrite(fd, good.data(), good.size(), 0) != size)
                    _exit(1);
                if (held >= 0 || random() % 2 == 0) {
                    if (held >= 0) held = -1;
                    close(fd);
                } else {
                    held = fd;
                }
                // A pause now and then lets some reads see the file whole.
                usleep(static_cast<useconds_t>(random() % 1500));
            }
        }

        int whole = 0, refused = 0, crashed = 0, altered = 0;
        for (int i = 0; i < kReads; ++i) {
            const pid_t reader = fork();
            ASSERT_GE(reader, 0);
            if (reader == 0) {
                auto store = PatternStore();
                const TReadResult r = ReadVaultFile(path, "pw", *store);
                if (r == TReadResult::Loaded) _exit(*store == *written ? 0 : 2);
                _exit(*store == *PatternStore() ? 1 : 3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(reader, &status, 0), reader);
            if (WIFSIGNALED(status)) {
                ++crashed;
                continue;
            }
            switch (WEXITSTATUS(status)) {
                case 0: ++whole; break;
                case 1: ++refused; break;
                default: ++altered; break;
            }
        }
        kill(rewriter, SIGKILL);
        waitpid(rewriter, nullptr, 0);
        std::printf("%s: %d reads, %d whole, %d refused, %d crashed, %d altered\n",
                    encrypted ? ".kelx" : ".kel", kReads, whole, refused, crashed, altered);
        EXPECT_EQ(crashed, 0);
        EXPECT_EQ(altered, 0);
        EXPECT_EQ(whole + refused, kReads);
        EXPECT_GT(whole, 0) << "no read saw the file whole";
    }
}


// Where the read race runs: the test's folder on disk, and a RAM file
// system, whose times move only once per clock tick so that a whole write
// can leave them as they were. ramfs is mounted where the test may (as
// root); else the system's tmpfs, else that part is skipped, saying so.
struct TRaceFolder {
    std::string path;
    std::string kind;
    bool mounted = false;
};

std::vector<TRaceFolder> RaceFolders(const std::string& diskDir) {
    std::vector<TRaceFolder> folders{{diskDir, "disk"}};
    const std::string ram = diskDir + "/ram";
    if (mkdir(ram.c_str(), 0700) == 0 && mount("kelmora-test", ram.c_str(), "ramfs", 0, nullptr) == 0) {
        folders.push_back({ram, "ramfs", true});
        return folders;
    }
    char shm[] = "/dev/shm/kelmora-race-XXXXXX";
    if (mkdtemp(shm) != nullptr) {
        folders.push_back({shm, "tmpfs"});
        return folders;
    }
    std::printf("no RAM file system could be had here: that part is skipped\n");
    return folders;
}

// Unmounts a RAM file system the test mounted, or removes the tmpfs folder
// it made; the disk folder goes with the test's own.
void ReleaseRaceFolder(const TRaceFolder& folder) {
    if (folder.mounted) {
        EXPECT_EQ(umount(folder.path.c_str()), 0);
    } else if (folder.kind == "tmpfs") {
        std::system(("rm -rf '" + folder.path + "'").c_str());
    }
}

enum class TWriter { InPlace, InPlaceInPieces, Renamed };

// Another program writes vault b over vault a and back again, for ever:
// in place with one write or in pieces, as copy and sync tools do, or as a
// new file renamed over the path, as saves do.
[[noreturn]] void WriteInTurns(const std::string& path, TWriter how, const Bytes& a, const Bytes& b,
                               unsigned maxPauseUs) {
    std::mt19937 random(11);
    const std::string temporary = path + ".neu";
    for (unsigned round = 0;; ++round) {
        const Bytes& bytes = round % 2 == 0 ? b : a;
        const auto size = static_cast<ssize_t>(bytes.size());
        if (how == TWriter::Renamed) {
            const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || write(fd, bytes.data(), bytes.size()) != size) _exit(1);
            close(fd);
            if (rename(temporary.c_str(), path.c_str()) != 0) _exit(1);
        } else {
            const int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) _exit(1);
            const std::size_t piece = how == TWriter::InPlace ? bytes.size() : 64 * 1024;
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                const std::size_t n = std::min(piece, bytes.size() - at);
                if (pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
                    _exit(1);
            }
            close(fd);
        }
        usleep(static_cast<useconds_t>(random() % maxPauseUs));
    }
}

// A read gives vault a or vault b, whole, or says the file kept changing;
// never a mixture of the two, never "damaged" for a file that was one of
// them at every moment (the renames), or that only ever held parts of both
// (the writes in place), with the read lease and without it.
TEST_F(ReadRace, AVaultRewrittenOrReplacedWhileReadIsNeverMixedNorDamaged) {
    const int reads = RoundsFromEnvironment("KELMORA_READ_RACE_ROUNDS", 1000);
    auto a = MakeSecure<TVaultStore>();
    auto b = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::size_t length = 20 + static_cast<std::size_t>(n % 200);
        a->SetByIndex(n, std::string(length, char('a' + n % 26)));
        b->SetByIndex(n, std::string(length, char('A' + n % 26)));
    }
    const Bytes bytesA = EncodeVault(*a, "pw");
    const Bytes bytesB = EncodeVault(*b, "pw");
    ASSERT_EQ(bytesA.size(), bytesB.size());

    for (const TRaceFolder& folder : RaceFolders(dir)) {
        const std::string path = folder.path + "/tresor.kel";
        for (const TWriter how : {TWriter::InPlace, TWriter::InPlaceInPieces, TWriter::Renamed}) {
            for (const bool leases : {true, false}) {
                const char* const writer = how == TWriter::InPlace ? "in place"
                                           : how == TWriter::InPlaceInPieces ? "in pieces"
                                                                             : "renamed";
                SCOPED_TRACE(testing::Message() << folder.kind << ", " << writer << ", "
                                                << (leases ? "lease" : "no lease"));
                WriteBytes(path, bytesA);
                SetReadLeasesForTesting(leases);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                // Without a lease a read waits for the file to be quiet a
                // moment, so that writer pauses longer and is met less often.
                if (child == 0) WriteInTurns(path, how, bytesA, bytesB, leases ? 1000 : 100000);
                const int tries = leases ? reads : std::max(reads / 10, 1);

                int whole = 0, changing = 0, mixed = 0, damaged = 0;
                auto store = MakeSecure<TVaultStore>();
                for (int i = 0; i < tries; ++i) {
                    switch (ReadVaultFile(path, "pw", *store)) {
                        case TReadResult::Loaded:
                            ++(*store == *a || *store == *b ? whole : mixed);
                            break;
                        case TReadResult::Changing: ++changing; break;
                        default: ++damaged; break;
                    }
                }
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                SetReadLeasesForTesting(true);
                std::printf("%s, %s, %s: %d reads, %d whole, %d changing, %d mixed, %d damaged\n",
                            folder.kind.c_str(), writer, leases ? "lease" : "no lease", tries,
                            whole, changing, mixed, damaged);
                EXPECT_EQ(mixed, 0);
                EXPECT_EQ(damaged, 0);
                EXPECT_GT(whole, 0);
            }
        }
        ReleaseRaceFolder(folder);
    }
}

// Another program opens the vault for writing, writes half of another
// vault and stops with the file open (a slow source, a stopped process, a
// busy machine), then writes the rest. A read meanwhile waits for it and
// gives the new vault whole: never a mixture taken for a vault, never
// "damaged". Both types, on disk and in RAM.
TEST_F(ReadRace, AWriterThatStallsHalfWayWithTheFileOpenIsWaitedFor) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    auto a = MakeSecure<TVaultStore>();
    auto b = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        a->SetByIndex(n, "alt " + std::to_string(n));
        b->SetByIndex(n, "neu " + std::to_string(n * 3));
    }
    const int stallMs = RoundsFromEnvironment("KELMORA_STALL_MS", 2000);
    for (const TRaceFolder& folder : RaceFolders(dir)) {
        for (const bool encrypted : {false, true}) {
            SCOPED_TRACE(testing::Message() << folder.kind << (encrypted ? ", .kelx" : ", .kel"));
            const std::string path = folder.path + (encrypted ? "/tresor.kelx" : "/tresor.kel");
            const Bytes bytesA = encrypted ? EncodeEncryptedVault(*a, "pw", SaveKdfParams()) : EncodeVault(*a, "pw");
            const Bytes bytesB = encrypted ? EncodeEncryptedVault(*b, "pw", SaveKdfParams()) : EncodeVault(*b, "pw");
            WriteBytes(path, bytesA);
            int halfWritten[2];
            ASSERT_EQ(pipe(halfWritten), 0);
            const pid_t writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                const int fd = open(path.c_str(), O_WRONLY);
                const std::size_t half = bytesB.size() / 2;
                if (fd < 0 || pwrite(fd, bytesB.data(), half, 0) != static_cast<ssize_t>(half)) _exit(1);
                if (write(halfWritten[1], "h", 1) != 1) _exit(1);
                usleep(static_cast<useconds_t>(stallMs) * 1000);
                const std::size_t rest = bytesB.size() - half;
                if (pwrite(fd, bytesB.data() + half, rest, static_cast<off_t>(half)) != static_cast<ssize_t>(rest) ||
                    ftruncate(fd, static_cast<off_t>(bytesB.size())) != 0)
                    _exit(1);
                close(fd);
                _exit(0);
            }
            char c = 0;
            ASSERT_EQ(read(halfWritten[0], &c, 1), 1);
            close(halfWritten[0]);
            close(halfWritten[1]);
            auto store = PatternStore();
            const TReadResult read = ReadVaultFile(path, "pw", *store);
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(read, TReadResult::Loaded);
            EXPECT_TRUE(*store == *b) << "not the vault the writer left";
        }
        ReleaseRaceFolder(folder);
    }
}

// A writer that never pauses between its writes, in place or renamed, both
// types, on disk and in RAM: a read may have to give up ("being written"),
// but never takes a mixture or calls the file damaged.
TEST_F(ReadRace, AWriterThatNeverPausesGivesNoMixtureAndNoDamage) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    const int reads = std::max(RoundsFromEnvironment("KELMORA_READ_RACE_ROUNDS", 1000) / 10, 3);
    auto a = MakeSecure<TVaultStore>();
    auto b = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        a->SetByIndex(n, std::string(30, char('a' + n % 26)));
        b->SetByIndex(n, std::string(30, char('A' + n % 26)));
    }
    for (const TRaceFolder& folder : RaceFolders(dir)) {
        for (const bool encrypted : {false, true}) {
            const Bytes bytesA = encrypted ? EncodeEncryptedVault(*a, "pw", SaveKdfParams()) : EncodeVault(*a, "pw");
            const Bytes bytesB = encrypted ? EncodeEncryptedVault(*b, "pw", SaveKdfParams()) : EncodeVault(*b, "pw");
            const std::string path = folder.path + (encrypted ? "/tresor.kelx" : "/tresor.kel");
            for (const TWriter how : {TWriter::InPlaceInPieces, TWriter::Renamed}) {
                SCOPED_TRACE(testing::Message() << folder.kind << (encrypted ? ", .kelx, " : ", .kel, ")
                                                << (how == TWriter::Renamed ? "renamed" : "in pieces"));
                WriteBytes(path, bytesA);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) WriteInTurns(path, how, bytesA, bytesB, 1);
                int whole = 0, changing = 0, mixed = 0, damaged = 0;
                auto store = MakeSecure<TVaultStore>();
                // A read may wait for the writer up to its patience each
                // time; on a slow machine (a sanitizer build) the count is
                // cut by time, never below three reads.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                for (int i = 0; i < reads && (i < 3 || std::chrono::steady_clock::now() < until); ++i) {
                    switch (ReadVaultFile(path, "pw", *store)) {
                        case TReadResult::Loaded: ++(*store == *a || *store == *b ? whole : mixed); break;
                        case TReadResult::Changing: ++changing; break;
                        default: ++damaged; break;
                    }
                }
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                std::printf("%s, %s, never pausing: %d reads, %d whole, %d changing, %d mixed, %d damaged\n",
                            folder.kind.c_str(), encrypted ? ".kelx" : ".kel", whole + changing + mixed + damaged,
                            whole, changing, mixed, damaged);
                EXPECT_EQ(mixed, 0);
                EXPECT_EQ(damaged, 0);
            }
        }
        ReleaseRaceFolder(folder);
    }
}

// A reader that holds the lease and is slow (a stalled disk, here 200 ms
// for each piece it reads) holds a program that wants to write back for no
// longer than one piece, not for the system's lease-break time; the read
// then starts over once the writer is done.
TEST_F(ReadRace, AStalledReaderGivesWayToAWriterAtOnce) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    auto a = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) a->SetByIndex(n, std::string(200, char('a' + n % 26)));
    const std::string path = dir + "/tresor.kelx";
    const Bytes bytes = EncodeEncryptedVault(*a, "pw", SaveKdfParams());
    WriteBytes(path, bytes);
    int waitedMs[2];
    ASSERT_EQ(pipe(waitedMs), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Once the reader is under way, open for writing and tell how long
        // the open took; then rewrite the file with the same bytes.
        usleep(300 * 1000);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_MONOTONIC, &t0);
        const int fd = open(path.c_str(), O_WRONLY);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
        if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) _exit(1);
        close(fd);
        if (write(waitedMs[1], &ms, sizeof(ms)) != sizeof(ms)) _exit(1);
        _exit(0);
    }
    SetAfterLeasedPieceHookForTesting([] { usleep(200 * 1000); });
    auto store = MakeSecure<TVaultStore>();
    const TReadResult read = ReadVaultFile(path, "pw", *store);
    SetAfterLeasedPieceHookForTesting(nullptr);
    long ms = -1;
    ASSERT_EQ(::read(waitedMs[0], &ms, sizeof(ms)), static_cast<ssize_t>(sizeof(ms)));
    close(waitedMs[0]);
    close(waitedMs[1]);
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    EXPECT_LT(ms, 2000) << "the writer waited for the whole slow read";
    EXPECT_TRUE(read == TReadResult::Loaded || read == TReadResult::Changing);
    if (read == TReadResult::Loaded) {
        EXPECT_TRUE(*store == *a);
    }
}

}  // namespace
}  // namespace kelmora
