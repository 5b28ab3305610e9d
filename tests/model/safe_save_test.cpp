// Saving where it is hard: odd targets, size limits, file systems without
// unnamed files, leftovers of crashed saves, and crashes themselves.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_fixture.h"
#include "safe_save.h"
#include "vault_file.h"

namespace kelmora {
namespace {

// Uses lstat so the link itself is examined rather than its target; a save that replaced the link
// with a regular file makes this false.
bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SafeSave : public TempDir {
protected:
    // Runs f in a child process and returns its exit code, or -signal.
    static int InChild(const std::function<int()>& f) {
        // The child ends through _exit with f's result, so it skips exit handlers and never
        // returns into the test runner's own flow.
        const pid_t pid = fork();
        if (pid == 0) _exit(f());
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal exit gives f's code; a child killed by a signal gives the negated signal
        // number, so callers can tell "returned 1" from "ended by a signal" with one int.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

// Each hostile target: how it is set up, where the save goes, what results.
TEST_F(SafeSave, HostileTargets) {
    auto store = PatternStore();
    // Encoded once; each case that should succeed compares the written file byte for byte against
    // this.
    const Bytes fresh = EncodeVault(*store, "neu");
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> setUp;  // returns the path saved to
        bool created;
        std::function<void(const std::string& dir)> check;
    } cases[] = {
        {"name of 255 bytes",
         [](const std::string& d) { return d + "/" + std::string(251, 'n') + ".kel"; }, true,
         [&](const std::string& d) {
             // 251 letters plus ".kel" make 255 bytes, the usual limit for one name on Linux file
             // systems, so the save must still succeed.
             EXPECT_EQ(ReadAll(d + "/" + std::string(251, 'n') + ".kel"), fresh);
         }},
        {"name of 242 bytes",
         [](const std::string& d) { return d + "/" + std::string(238, 'm') + ".kel"; }, true,
         [&](const std::string& d) {
             // 238 plus ".kel" is 242 bytes.
             EXPECT_EQ(ReadAll(d + "/" + std::string(238, 'm') + ".kel"), fresh);
         }},
        {"name of 256 bytes",
         [](const std::string& d) { return d + "/" + std::string(252, 'z') + ".kel"; }, false,
         [](const std::string&) {}},
        {"dangling link",
         [](const std::string& d) {
             // The link points into sync, which exists but holds no neu.kel; the save must create
             // the file there and leave the link standing.
             EXPECT_EQ(mkdir((d + "/sync").c_str(), 0700), 0);
             EXPECT_EQ(symlink("sync/neu.kel", (d + "/link.kel").c_str()), 0);
             return d + "/link.kel";
         },
         true,
         [&](const std::string& d) {
             EXPECT_TRUE(IsLink(d + "/link.kel")) << "the link was replaced";
             EXPECT_EQ(ReadAll(d + "/sync/neu.kel"), fresh);
         }},
        {"chain of relative links",
         [](const std::string& d) {
             // Relative targets resolve against the folder of the link that holds them: link.kel
             // leads to a/c.kel, whose "b.kel" means a/b.kel, not b.kel beside link.kel.
             EXPECT_EQ(mkdir((d + "/a").c_str(), 0700), 0);
             EXPECT_EQ(symlink("b.kel", (d + "/a/c.kel").c_str()), 0);
             EXPECT_EQ(symlink("a/c.kel", (d + "/link.kel").c_str()), 0);
             return d + "/link.kel";
         },
         true,
         [&](const std::string& d) {
             EXPECT_TRUE(IsLink(d + "/link.kel") && IsLink(d + "/a/c.kel"));
             EXPECT_EQ(ReadAll(d + "/a/b.kel"), fresh);
         }},
        {"dangling link into a missing folder",
         [](const std::string& d) {
             // The folder fehlt does not exist, so the target cannot be created and the save must
             // fail without touching the link.
             EXPECT_EQ(symlink("fehlt/neu.kel", (d + "/link.kel").c_str()), 0);
             return d + "/link.kel";
         },
         false, [](const std::string& d) { EXPECT_TRUE(IsLink(d + "/link.kel")); }},
        {"loop of links",
         [](const std::string& d) {
             // a.kel and b.kel point at each other, so resolving never ends and the save must
             // fail.
             EXPECT_EQ(symlink("b.kel", (d + "/a.kel").c_str()), 0);
             EXPECT_EQ(symlink("a.kel", (d + "/b.kel").c_str()), 0);
             return d + "/a.kel";
         },
         false,
         [](const std::string& d) {
             EXPECT_TRUE(IsLink(d + "/a.kel") && IsLink(d + "/b.kel"));
         }},
        {"file its owner made read-only",
         [&](const std::string& d) {
             // Mode 0400 leaves the owner read access only; the save must refuse and keep the old
             // three bytes.
             WriteBytes(d + "/nur-lesen.kel", {'a', 'l', 't'});
             EXPECT_EQ(chmod((d + "/nur-lesen.kel").c_str(), 0400), 0);
             return d + "/nur-lesen.kel";
         },
         false,
         [](const std::string& d) { EXPECT_EQ(ReadAll(d + "/nur-lesen.kel"), (Bytes{'a', 'l', 't'})); }},
        {"link to a read-only file",
         [&](const std::string& d) {
             // Here the read-only file is reached through a link, so refusing must not depend on
             // the path saved to being the file itself.
             WriteBytes(d + "/echt.kel", {'a', 'l', 't'});
             EXPECT_EQ(chmod((d + "/echt.kel").c_str(), 0444), 0);
             EXPECT_EQ(symlink("echt.kel", (d + "/link.kel").c_str()), 0);
             return d + "/link.kel";
         },
         false,
         [](const std::string& d) { EXPECT_EQ(ReadAll(d + "/echt.kel"), (Bytes{'a', 'l', 't'})); }},
        {"link to itself",
         [](const std::string& d) {
             EXPECT_EQ(symlink("selbst.kel", (d + "/selbst.kel").c_str()), 0);
             return d + "/selbst.kel";
         },
         false, [](const std::string& d) { EXPECT_TRUE(IsLink(d + "/selbst.kel")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named by its index in cases, so one case's files cannot
        // satisfy or spoil another case's checks.
        const std::string sub = dir + "/" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        const std::string path = c.setUp(sub);
        EXPECT_EQ(WriteVaultFile(path, *store, "neu") == TWriteResult::Created, c.created);
        c.check(sub);
        // Whether the save succeeded or failed, no temporary file may remain in the case's folder.
        for (const std::string& name : ListingOf(sub))
            EXPECT_FALSE(IsTemporaryName(name)) << "left behind: " << name;
    }
}

// A file size limit: in a child process, as it ends the process by default.
TEST_F(SafeSave, FileSizeLimitsFailTheSaveAndNothingElse) {
    const std::string path = dir + "/tresor.kel";
    auto old = MakeSecure<TVaultStore>();
    // The old vault is written before any limit is set; every later check compares against these
    // bytes.
    ASSERT_EQ(WriteVaultFile(path, *old, "alt"), TWriteResult::Created);
    const Bytes oldBytes = ReadAll(path);
    // Limits of zero, two page sizes, and one byte more than the old file.
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{8192}, rlim_t{oldBytes.size() + 1}}) {
        SCOPED_TRACE(limit);
        const int code = InChild([&] {
            // Soft and hard limits are set alike, so the child cannot raise the soft one again.
            rlimit lim{limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            auto store = PatternStore();
            // Any result but CannotCreate, including a success, exits with 1.
            if (WriteVaultFile(path, *store, "neu") != TWriteResult::CannotCreate) return 1;
            // The program goes on, and a signal held back would arrive now.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            return 0;
        });
        EXPECT_EQ(code, 0) << (code < 0 ? "ended by a signal" : "reported as a success");
        // Back in the parent: the failed save must have left the old file untouched and no
        // temporary file beside it.
        EXPECT_EQ(ReadAll(path), oldBytes);
        EXPECT_EQ(Listing(), std::set<std::string>{"tresor.kel"});
    }
}

// Ops that make the file system look as if it had no unnamed files, or as
// if an unnamed file could not be given a name.
enum class Lacks { UnnamedFiles, Naming };
struct LackState {
    // Kept in a static because the lambdas in OpsLacking capture nothing; they read this each time
    // they run.
    static inline Lacks lacks;
};
const TFileOps& OpsLacking(Lacks what) {
    LackState::lacks = what;
    // Built once on the first call; later calls only change LackState::lacks, which every copy of
    // these ops then follows.
    static const TFileOps ops{
        [](const char* p, int flags, unsigned mode) {
            // O_TMPFILE includes the O_DIRECTORY bits, so the full mask is compared; a plain
            // nonzero test would also refuse ordinary directory opens.
            if (LackState::lacks == Lacks::UnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE)
                return errno = EOPNOTSUPP, -1;
            return PosixFileOps().open(p, flags, mode);
        },
        PosixFileOps().write, PosixFileOps().fsync, PosixFileOps().close,
        PosixFileOps().rename, PosixFileOps().unlink,
        [](int fd, const char* p) {
            // The comma expression sets errno and returns -1, the way a failing system call
            // reports.
            if (LackState::lacks == Lacks::Naming) return errno = ENOENT, -1;
            return PosixFileOps().link(fd, p);
        },
    };
    return ops;
}

TEST_F(SafeSave, WithoutUnnamedFilesANamedTemporaryFileIsUsed) {
    const std::string path = dir + "/tresor.kel";
    auto store = PatternStore();
    // Both modes save to the same path; the second run replaces the first run's file and must
    // still leave no temporary file.
    for (Lacks what : {Lacks::UnnamedFiles, Lacks::Naming}) {
        SCOPED_TRACE(static_cast<int>(what));
        ASSERT_EQ(WriteVaultFile(path, *store, "pw", OpsLacking(what)), TWriteResult::Created);
        EXPECT_EQ(ReadAll(path), EncodeVault(*store, "pw"));
        EXPECT_EQ(Listing(), std::set<std::string>{"tresor.kel"});
    }
}

// What a crashed save left is removed by the next save to that folder; what
// is not the program's, or is still being written, is left alone.
TEST_F(SafeSave, LeftoversOfCrashedSavesAreRemovedAndNothingElse) {
    auto store = MakeSecure<TVaultStore>();
    const Bytes vault = EncodeVault(*store, "pw");
    const Bytes kelx = {'K', 'E', 'L', 'X', 1, 0, 0, 0};
    WriteBytes(dir + "/.kelmora-abcd1234.tmp", vault);                 // ours: removed
    WriteBytes(dir + "/.kelmora-kelx0000.tmp", kelx);                  // ours: removed
    // Empty and, after the utimensat below, an hour old, so it counts as a crashed save's
    // leftover.
    WriteBytes(dir + "/.kelmora-empty000.tmp", {});                    // empty for long: removed
    const timespec longAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/.kelmora-empty000.tmp").c_str(), longAgo, 0), 0);
    // Empty but with the current time, so it is taken as the start of a save still under way.
    WriteBytes(dir + "/.kelmora-fresh000.tmp", {});  // just made by a save not locked yet
    WriteBytes(dir + "/.kelmora-fremd000.tmp", {'h', 'a', 'l', 'l', 'o'});  // not a vault
    WriteBytes(dir + "/.kelmora-ABCD1234.tmp", vault);                 // not our name shape
    WriteBytes(dir + "/.tresor.kel.abcd1234.tmp", vault);              // not our name shape
    WriteBytes(dir + "/ziel.kel", vault);
    // A link named like a leftover must be kept, and so must its target, checked at the end.
    ASSERT_EQ(symlink("ziel.kel", (dir + "/.kelmora-link0000.tmp").c_str()), 0);  // a link
    WriteBytes(dir + "/.kelmora-busy0000.tmp", vault);                 // a live save holds it
    const int busy = open((dir + "/.kelmora-busy0000.tmp").c_str(), O_RDONLY);
    // The exclusive lock stands for a save in progress; the cleanup must leave a locked file
    // alone.
    ASSERT_EQ(flock(busy, LOCK_EX), 0);

    ASSERT_EQ(WriteVaultFile(dir + "/tresor.kel", *store, "pw"), TWriteResult::Created);
    close(busy);
    // Of the files made above, only abcd1234, kelx0000 and empty000 are gone; the new tresor.kel
    // is added.
    EXPECT_EQ(Listing(), (std::set<std::string>{
                             ".kelmora-fremd000.tmp", ".kelmora-ABCD1234.tmp",
                             ".tresor.kel.abcd1234.tmp", ".kelmora-link0000.tmp",
                             ".kelmora-busy0000.tmp", ".kelmora-fresh000.tmp", "ziel.kel",
                             "tresor.kel"}));
    EXPECT_EQ(ReadAll(dir + "/ziel.kel"), vault);
}

}  // namespace
}  // namespace kelmora
