// Page-backed storage for secrets: kept out of swap and core dumps where the
// system allows it, and wiped before the pages go back to the system.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>

namespace kelmora {

// Maps zeroed pages, locks them (quietly carrying on where the limit forbids
// it) and asks the kernel to leave them out of core dumps. Throws
// std::bad_alloc when no pages can be had at all.
void* SecureAllocate(std::size_t bytes);

// Wipes, unlocks and unmaps what SecureAllocate returned.
void SecureFree(void* p, std::size_t bytes) noexcept;
// The same for a block of which only the first written bytes were ever
// written to: only they are wiped.
void SecureFree(void* p, std::size_t bytes, std::size_t written) noexcept;

// Whether p lies in memory that SecureAllocate handed out and that is not
// freed yet (for checks that secrets stay there).
bool IsSecureMemory(const void* p);

// Overwrites memory in a way the optimiser may not drop.
void SecureWipe(void* p, std::size_t bytes) noexcept;

template <class T>
struct SecureDeleter {
    void operator()(T* p) const noexcept { SecureFree(p, sizeof(T)); }
};

template <class T>
using SecurePtr = std::unique_ptr<T, SecureDeleter<T>>;

// T must be a plain record whose all-zero bytes are a valid, empty value.
template <class T>
SecurePtr<T> MakeSecure() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    return SecurePtr<T>(static_cast<T*>(SecureAllocate(sizeof(T))));
}

// A secret text (a password, a key) in such memory, wiped when it is
// replaced, grows or goes away. Never copied implicitly.
class TSecret {
public:
    TSecret() = default;
    ~TSecret() { Release(); }
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    TSecret(TSecret&& other) noexcept;
    TSecret& operator=(TSecret&& other) noexcept;

    // Room for n bytes, zeroed, to be filled in place. Throws
    // std::bad_alloc when the memory cannot be had; the secret is then
    // empty and still usable.
    char* Reset(std::size_t n);
    // Reset to a copy of bytes; the same guarantees.
    void Assign(std::string_view bytes);
    std::string_view View() const { return {data_, size_}; }
    bool Empty() const { return size_ == 0; }
    void Wipe();
    friend bool operator==(const TSecret& a, const TSecret& b) { return a.View() == b.View(); }

private:
    void Release() noexcept;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A secret's bytes, for writing or hashing them where they are.
inline std::span<const uint8_t> BytesOf(const TSecret& secret) {
    return {reinterpret_cast<const uint8_t*>(secret.View().data()), secret.View().size()};
}

}  // namespace kelmora
