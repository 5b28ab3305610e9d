#include "vault_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "encrypted_vault.h"
#include "secure_memory.h"

namespace kelmora {
namespace {

// Scrambling arithmetic is defined on the low bits of 32-bit two's
// complement results; unsigned arithmetic gives exactly that without
// relying on signed overflow, which a damaged file could provoke.
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

void Put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = U(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u >> 16));
    out.push_back(static_cast<uint8_t>(u >> 24));
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    int32_t Get32() {
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += 4;
        return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                    uint32_t{p[3]} << 24);
    }
    std::size_t Position() const { return pos_; }
    const uint8_t* Take(std::size_t n) {
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// dst[j] = src[j] ± key[j] + bias for every j, each byte on its own modulo
// 256, sixteen bytes at a time (GCC and clang vector extensions; SSE2 on
// x86-64, plain code elsewhere).
using Bytes16 = uint8_t __attribute__((vector_size(16)));

template <bool Subtract>
void MixBytes(uint8_t* __restrict dst, const uint8_t* __restrict src,
              const uint8_t* __restrict key, uint8_t bias, std::size_t len) {
    Bytes16 biasVector;
    for (int i = 0; i < 16; ++i) biasVector[i] = bias;
    std::size_t j = 0;
    for (; j + 16 <= len; j += 16) {
        Bytes16 s, k;
        std::memcpy(&s, src + j, 16);
        std::memcpy(&k, key + j, 16);
        const Bytes16 d = (Subtract ? s - k : s + k) + biasVector;
        std::memcpy(dst + j, &d, 16);
    }
    for (; j < len; ++j)
        dst[j] = static_cast<uint8_t>(Subtract ? src[j] - key[j] + bias : src[j] + key[j] + bias);
}

int32_t PasswordFactor(int32_t i) { return kPasswordBase - i * i; }

std::size_t BlockLength(std::string_view password) {
    return std::min(password.size(), kMaxPasswordLength);
}

// The password block, and the low bytes of its integers laid out so that
// the key for character j of a value at offset E is Bytes[(1 + E) mod L + j - 1]
// without a division per character: only the low 8 bits of K enter a
// scrambled byte. Wiped when it goes out of scope.
struct KeyBlock {
    int32_t K[kMaxPasswordLength] = {};
    uint8_t Bytes[kMaxPasswordLength + kMaxValueLength] = {};
    int32_t L = 0;

    void Spread() {
        if (L == 0) return;
        for (std::size_t i = 0; i < sizeof(Bytes); ++i) Bytes[i] = static_cast<uint8_t>(U(K[i % U(L)]));
    }
    // The keys of a value at offset E, from its first character on.
    const uint8_t* For(int32_t E) const { return Bytes + U(1 + E) % U(L); }
    ~KeyBlock() {
        SecureWipe(K, sizeof(K));
        SecureWipe(Bytes, sizeof(Bytes));
    }
};

}  // namespace

std::vector<uint8_t> EncodeVault(const TVaultStore& store, std::string_view password) {
    KeyBlock key;
    key.L = static_cast<int32_t>(BlockLength(password));
    for (int32_t i = 1; i <= key.L; ++i)
        key.K[i - 1] = PasswordFactor(i) * static_cast<unsigned char>(password[i - 1]);
    key.Spread();

    std::size_t size = 8 + 4 * static_cast<std::size_t>(key.L) + 4 * kValueCount;
    for (int32_t n = 0; n < kValueCount; ++n) size += store.GetByIndex(n).size();
    std::vector<uint8_t> out;
    out.reserve(size);
    Put32(out, kVaultMagic);
    Put32(out, key.L * kLengthMarkerFactor);
    for (int32_t i = 0; i < key.L; ++i) Put32(out, key.K[i]);
    int32_t E = 0;
    for (int32_t n = 0; n < kValueCount; ++n) {
        E += kOffsetStep;
        const std::string_view value = store.GetByIndex(n);
        Put32(out, static_cast<int32_t>(value.size()) + E);
        if (value.empty()) continue;
        const uint8_t* k = key.For(E);
        const auto e = static_cast<uint8_t>(U(E));
        const std::size_t at = out.size();
        out.resize(at + value.size());
        uint8_t* dst = out.data() + at;
        MixBytes<true>(dst, reinterpret_cast<const uint8_t*>(value.data()), k, e, value.size());
    }
    return out;
}

TReadResult ReadVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                           TVaultStore& store) {
    Reader in(bytes);
    if (!in.Has(4) || in.Get32() != kVaultMagic) return TReadResult::NotAVaultFile;

    // Comparing only what a file can hold lets a password longer than the
    // block open the file it was saved with.
    KeyBlock key;
    key.L = static_cast<int32_t>(BlockLength(typedPassword));
    const int32_t L = key.L;
    if (!in.Has(4)) return TReadResult::Damaged;
    if (in.Get32() != L * kLengthMarkerFactor) return TReadResult::WrongPassword;

    if (!in.Has(4 * static_cast<std::size_t>(L))) return TReadResult::Damaged;
    for (int32_t i = 0; i < L; ++i) key.K[i] = in.Get32();
    // Every writer of the format writes exact multiples of a character
    // code; anything else is damage, which must not pass as a changed
    // character that happens to divide to the same quotient.
    for (int32_t i = 1; i <= L; ++i) {
        const int32_t k = key.K[i - 1];
        const int32_t factor = PasswordFactor(i);
        if (k < 0 || k % factor != 0 || k / factor > 255) return TReadResult::Damaged;
    }
    for (int32_t i = 1; i <= L; ++i) {
        const int32_t code = key.K[i - 1] / PasswordFactor(i);
        if (code != static_cast<unsigned char>(typedPassword[i - 1]))
            return TReadResult::WrongPassword;
    }
    key.Spread();

    // Check every record before touching the store, so a refused file
    // leaves it exactly as it was and the decoding pass cannot fail.
    const std::size_t valuesStart = in.Position();
    int32_t E = 0;
    for (int32_t n = 0; n < kValueCount; ++n) {
        E += kOffsetStep;
        if (!in.Has(4)) return TReadResult::Damaged;
        const int64_t len = int64_t{in.Get32()} - E;
        if (len < 0 || len > static_cast<int64_t>(kMaxValueLength)) return TReadResult::Damaged;
        // Without a password block there is no key stream to unscramble with.
        if (len > 0 && L == 0) return TReadResult::Damaged;
        if (!in.Has(static_cast<std::size_t>(len))) return TReadResult::Damaged;
        in.Take(static_cast<std::size_t>(len));
    }

    Reader values(bytes.subspan(valuesStart));
    TStoredValue* slot = &store.Values[0][0][0];
    E = 0;
    for (int32_t n = 0; n < kValueCount; ++n, ++slot) {
        E += kOffsetStep;
        const auto len = static_cast<std::size_t>(values.Get32() - E);
        const uint8_t* src = values.Take(len);
        auto* dst = reinterpret_cast<uint8_t*>(slot->Chars);
        if (len > 0) {
            const uint8_t* k = key.For(E);
            const auto e = static_cast<uint8_t>(U(E));
            MixBytes<false>(dst, src, k, static_cast<uint8_t>(-e), len);
        }
        std::memset(dst + len, 0, kMaxValueLength - len);
        slot->Length = static_cast<uint8_t>(len);
    }
    return TReadResult::Loaded;
}

TWriteResult WriteVaultFile(const std::string& path, const TVaultStore& store,
                            std::string_view password, const TFileOps& ops) {
    std::vector<uint8_t> bytes = EncodeVault(store, password);
    const bool saved = SaveFileAtomically(path, bytes, ops);
    SecureWipe(bytes.data(), bytes.size());
    return saved ? TWriteResult::Created : TWriteResult::CannotCreate;
}

TReadResult ReadVaultFile(const std::string& path, std::string_view typedPassword,
                          TVaultStore& store) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return TReadResult::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TReadResult::CannotOpen;
    }
    // Reused between reads: a fresh megabyte per read costs more than the
    // reading. It holds the file's bytes only, which the system's file cache
    // holds anyway, so it is not wiped.
    static thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxVaultFileSize]);
    std::size_t got = 0;
    while (got < kMaxVaultFileSize) {
        const ssize_t n = ::read(fd, buffer.get() + got, kMaxVaultFileSize - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return TReadResult::CannotOpen;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The type is told by the first bytes, whatever the file's name.
    const std::span<const uint8_t> bytes(buffer.get(), got);
    if (LooksEncrypted(bytes)) return ReadEncryptedVaultBytes(bytes, typedPassword, store);
    return ReadVaultBytes(bytes, typedPassword, store);
}

}  // namespace kelmora
