#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "secure_memory.h"
#include "vault_store.h"

namespace kelmora {
namespace {

// The "Rss:" or "Locked:" figure of the mapping that starts at p.
long MappingKiB(const void* p, const std::string& field) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(p));
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find('-') != std::string::npos && line.find(' ') > line.find('-'))
            inside = line.rfind(start, 0) == 0;
        else if (inside && line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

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

// A new store costs no memory until it is used, and every page of it is
// locked from the moment it is first touched, before a secret is in it.
TEST(SecureMemory, StorePagesAreLockedAsTheyAreFirstTouched) {
    if (!kLockingIsReal) GTEST_SKIP() << "memory locking is not real under AddressSanitizer";
    auto store = MakeSecure<TVaultStore>();
    ASSERT_GE(MappingKiB(store.get(), "Rss"), 0) << "the store is not a mapping of its own";
    EXPECT_LT(MappingKiB(store.get(), "Rss"), 64);
    store->SetByIndex(0, "PIN 1234");
    store->SetByIndex(kValueCount - 1, "PUK 87654321");
    const long resident = MappingKiB(store.get(), "Rss");
    EXPECT_GE(resident, 8);
    EXPECT_EQ(MappingKiB(store.get(), "Locked"), resident);
    store->Clear();
    EXPECT_EQ(MappingKiB(store.get(), "Locked"), MappingKiB(store.get(), "Rss"));
}

// A reset that cannot have its memory (here more than the address space)
// leaves the secret empty, and the next reset gives usable room.
TEST(SecureMemory, ASecretStaysUsableAfterAFailedReset) {
    TSecret secret;
    std::memcpy(secret.Reset(5), "Sesam", 5);
    for (const std::size_t impossible : {std::size_t{1} << 50, SIZE_MAX, SIZE_MAX - 4096}) {
        SCOPED_TRACE(impossible);
        EXPECT_THROW(secret.Reset(impossible), std::bad_alloc);
        EXPECT_TRUE(secret.Empty());
        char* room = secret.Reset(16);
        ASSERT_NE(room, nullptr);
        std::memcpy(room, "0123456789abcdef", 16);
        EXPECT_EQ(secret.View(), "0123456789abcdef");
        EXPECT_TRUE(IsSecureMemory(room));
    }
}

}  // namespace
}  // namespace kelmora
