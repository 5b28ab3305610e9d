// Reading a vault while another process keeps cutting it short and writing
// it back. Beside the crash test, run with nothing else: how often a read
// meets a cut depends on how busy the machine is.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "vault_file.h"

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
    constexpr int kReads = 1000;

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
            // then the whole file written back in place.
            const int fd = open(path.c_str(), O_WRONLY);
            std::mt19937 random(7);
            for (;;) {
                off_t cut = 0;
                switch (random() % 3) {
                    case 0: cut = 0; break;
                    case 1: cut = static_cast<off_t>(random() % (size / 4096 + 1)) * 4096; break;
                    default: cut = size - 1 - static_cast<off_t>(random() % 4000); break;
                }
                if (ftruncate(fd, cut) != 0 || pwrite(fd, good.data(), good.size(), 0) != size)
                    _exit(1);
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

}  // namespace
}  // namespace kelmora
