#include "secure_memory.h"

#include <string.h>
#include <sys/mman.h>

namespace kelmora {

void* SecureAllocate(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Both are best effort: an unprivileged process may have a small
    // RLIMIT_MEMLOCK, and the data must stay usable either way.
    (void)mlock(p, bytes);
#ifdef MADV_DONTDUMP
    (void)madvise(p, bytes, MADV_DONTDUMP);
#endif
    return p;
}

void SecureWipe(void* p, std::size_t bytes) noexcept {
    if (p != nullptr && bytes != 0) explicit_bzero(p, bytes);
}

void SecureFree(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    SecureWipe(p, bytes);
    (void)munlock(p, bytes);
    (void)munmap(p, bytes);
}

}  // namespace kelmora
