// Two programs saving into one folder at once, on a file system without
// unnamed temporary files, where each save's temporary file has a name the
// other's clean-up of leftovers sees. Run with nothing beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_fixture.h"
#include "safe_save.h"
#include "vault_file.h"

namespace kelmora {
namespace {

using ConcurrentSave = TempDir;

const TFileOps& OpsWithoutUnnamedFiles() {
    static const TFileOps ops{
        [](const char* p, int flags, unsigned mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
            return PosixFileOps().open(p, flags, mode);
        },
        PosixFileOps().write,  PosixFileOps().fsync,  PosixFileOps().close,
        PosixFileOps().rename, PosixFileOps().unlink, PosixFileOps().link,
    };
    return ops;
}

TEST_F(ConcurrentSave, TwoProgramsSavingIntoOneFolderNeverFailEachOther) {
    const int saves = RoundsFromEnvironment("KELMORA_CONCURRENT_SAVES", 2000);
    const std::string path = dir + "/tresor.kel";
    auto a = MakeSecure<TVaultStore>();
    auto b = MakeSecure<TVaultStore>();
    a->Set(0, 0, 0, "erster");
    b->Set(0, 0, 0, "zweiter");
    const Bytes bytesA = EncodeVault(*a, "a");
    const Bytes bytesB = EncodeVault(*b, "b");

    // Each child saves its own vault again and again and checks after each
    // save that the target is one whole vault, its own or the other's.
    // Its exit code: 0, or 1 for a failed save, 2 for a broken target.
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            const Bytes& mine = c == 0 ? bytesA : bytesB;
            for (int i = 0; i < saves; ++i) {
                if (!SaveFileAtomically(path, mine, OpsWithoutUnnamedFiles())) {
                    std::printf("save %d of program %d failed\n", i, c);
                    _exit(1);
                }
                const Bytes now = ReadAll(path);
                if (now != bytesA && now != bytesB) _exit(2);
            }
            _exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(Listing(), std::set<std::string>{"tresor.kel"});
}

}  // namespace
}  // namespace kelmora
