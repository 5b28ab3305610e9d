#include "secure_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string.h>
#include <sys/mman.h>
#include <vector>

namespace kelmora {
namespace {

struct Region {
    const char* begin;
    std::size_t bytes;
};

std::mutex& RegionsMutex() {
    static std::mutex m;
    return m;
}

std::vector<Region>& Regions() {
    static std::vector<Region> regions;
    return regions;
}

}  // namespace

bool IsSecureMemory(const void* p) {
    const auto* c = static_cast<const char*>(p);
    const std::lock_guard<std::mutex> lock(RegionsMutex());
    return std::any_of(Regions().begin(), Regions().end(),
                       [c](const Region& r) { return c >= r.begin && c < r.begin + r.bytes; });
}

void* SecureAllocate(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Both are best effort: an unprivileged process may have a small
    // RLIMIT_MEMLOCK, and the data must stay usable either way. Each page
    // is locked as it is first touched, before anything is written to it,
    // so a large block that is still empty (the store at start) costs
    // neither clearing nor resident memory up front.
#ifdef MLOCK_ONFAULT
    if (mlock2(p, bytes, MLOCK_ONFAULT) != 0) (void)mlock(p, bytes);
#else
    (void)mlock(p, bytes);
#endif
#ifdef MADV_DONTDUMP
    (void)madvise(p, bytes, MADV_DONTDUMP);
#endif
    const std::lock_guard<std::mutex> lock(RegionsMutex());
    Regions().push_back({static_cast<const char*>(p), bytes});
    return p;
}

void SecureWipe(void* p, std::size_t bytes) noexcept {
    if (p != nullptr && bytes != 0) explicit_bzero(p, bytes);
}

void SecureFree(void* p, std::size_t bytes) noexcept { SecureFree(p, bytes, bytes); }

void SecureFree(void* p, std::size_t bytes, std::size_t written) noexcept {
    if (p == nullptr) return;
    SecureWipe(p, std::min(written, bytes));
    {
        const std::lock_guard<std::mutex> lock(RegionsMutex());
        auto& regions = Regions();
        regions.erase(std::remove_if(regions.begin(), regions.end(),
                                     [p](const Region& r) { return r.begin == p; }),
                      regions.end());
    }
    (void)munlock(p, bytes);
    (void)munmap(p, bytes);
}

TSecret::TSecret(TSecret&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

TSecret& TSecret::operator=(TSecret&& other) noexcept {
    if (this != &other) {
        Release();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

void TSecret::Release() noexcept {
    SecureFree(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

char* TSecret::Reset(std::size_t n) {
    Wipe();
    if (n > SIZE_MAX - 2 * 4096) throw std::bad_alloc();
    if (n + 1 > capacity_) {
        Release();
        const std::size_t page = 4096;
        const std::size_t capacity = (n + 1 + page - 1) / page * page;
        // Only memory that was had counts: a failed allocation leaves the
        // secret empty and usable.
        data_ = static_cast<char*>(SecureAllocate(capacity));
        capacity_ = capacity;
    }
    size_ = n;
    return data_;
}

void TSecret::Assign(std::string_view bytes) {
    char* to = Reset(bytes.size());
    // An empty view may point nowhere.
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
}

void TSecret::Wipe() {
    SecureWipe(data_, capacity_);
    size_ = 0;
}

}  // namespace kelmora
