#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/resource.h>

#include "secure_memory.h"
#include "vault_store.h"

namespace kelmora {
namespace {

long LockedKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmLck:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLockingIsReal = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLockingIsReal = false;
#else
constexpr bool kLockingIsReal = true;
#endif
#else
constexpr bool kLockingIsReal = true;
#endif

TEST(SecureMemory, TheStoreIsLockedAndEmptyWhenMade) {
    // AddressSanitizer turns mlock into a no-op.
    if (!kLockingIsReal) GTEST_SKIP() << "memory locking is not real under AddressSanitizer";
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &lim), 0);
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 2 * sizeof(TVaultStore))
        GTEST_SKIP() << "the memory lock limit is too small here";
    const long before = LockedKiB();
    {
        auto store = MakeSecure<TVaultStore>();
        EXPECT_GE(LockedKiB() - before, static_cast<long>(sizeof(TVaultStore) / 1024));
        for (int32_t n = 0; n < kValueCount; n += 97) EXPECT_EQ(store->GetByIndex(n), "");
    }
    EXPECT_EQ(LockedKiB(), before) << "the block was not unlocked when freed";
}

}  // namespace
}  // namespace kelmora
