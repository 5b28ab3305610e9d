// Crash consistency of saving. Its own executable, run with nothing else
// beside it: how often a kill lands in the instant a temporary file has a
// name depends on how busy the machine is.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "file_fixture.h"
#include "vault_file.h"

namespace kelmora {
namespace {

using SafeSave = TempDir;

// A child saves two different full vaults in turn to one path and is
// killed at random moments. After every kill the file is exactly one of the
// two, and almost never is anything else left, which the next save removes.
TEST_F(SafeSave, KilledDuringSavesTheFileIsAlwaysOldOrNew) {
    const int rounds = RoundsFromEnvironment("KELMORA_CRASH_ROUNDS", 400);
    const std::string path = dir + "/tresor.kel";
    auto a = MakeSecure<TVaultStore>();
    auto b = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        a->SetByIndex(n, std::string(255, char('a' + n % 26)));
        b->SetByIndex(n, std::string(255, char('A' + n % 26)));
    }
    const Bytes bytesA = EncodeVault(*a, "erster");
    const Bytes bytesB = EncodeVault(*b, "zweiter");
    ASSERT_EQ(WriteVaultFile(path, *a, "erster"), TWriteResult::Created);

    std::mt19937 random(12345);
    int strays = 0;
    int bFound = 0;
    for (int round = 0; round < rounds; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i)
                (void)WriteVaultFile(path, i % 2 ? *a : *b, i % 2 ? "erster" : "zweiter");
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const Bytes now = ReadAll(path);
        ASSERT_TRUE(now == bytesA || now == bytesB) << "round " << round << ": " << now.size();
        bFound += now == bytesB;
        const auto names = Listing();
        if (names.size() > 1) {
            ++strays;
            for (const auto& n : names)
                if (n != "tresor.kel")
                    std::printf("stray %s: %zu bytes\n", n.c_str(), ReadAll(dir + "/" + n).size());
        }
        // The next save cleans up.
        ASSERT_EQ(WriteVaultFile(path, *a, "erster"), TWriteResult::Created);
        ASSERT_EQ(Listing(), std::set<std::string>{"tresor.kel"}) << "round " << round;
    }
    // A stray needs a kill inside the one linkat call between naming the
    // finished file and renaming it over the vault: about 20 µs of a 2 ms
    // save on this kind of machine, so around 1 % of random kills, more
    // while the disk's journal is busy. Every one is removed by the next
    // save (checked above); the bound here leaves room for a busy machine.
    EXPECT_LE(strays * 100, 2 * rounds) << strays << " of " << rounds
                                         << " kills left a stray file";
    EXPECT_GT(bFound, 0) << "no kill came after a completed save";
    std::printf("%d kills, %d left a stray file, %d found the second vault\n", rounds, strays,
                bFound);
}

}  // namespace
}  // namespace kelmora
