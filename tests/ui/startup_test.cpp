/*
 * Hardening is checked in a forked child, so the test runner itself stays dumpable; the child
 * reports by exit status whether it became undumpable with a zero core-file limit.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "startup.h"

namespace {

TEST(Startup, TheProcessCannotBeDumpedNorAttachedTo) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kelmora::app::HardenProcess();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        // _exit leaves the forked copy without running the parent's test-framework teardown or
        // static destructors.
        _exit(prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
