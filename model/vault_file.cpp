#include "vault_file.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"
#include "secure_memory.h"

namespace kelmora {
namespace {

// Scrambling arithmetic is defined on the low bits of 32-bit two's
// complement results; unsigned arithmetic gives exactly that without
// relying on signed overflow, which a damaged file could provoke.
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    int32_t Get32() {
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += 4;
        return static_cast<int32_t>(LoadLE32(p));
    }
    std::size_t Position() const { return pos_; }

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
// scrambled byte. Both are the password in another form, so the block lives
// in locked memory and is wiped as soon as a read or a save is done with it.
struct KeyBlock {
    int32_t K[kMaxPasswordLength];
    uint8_t Bytes[kMaxPasswordLength + kMaxValueLength];
    int32_t L;

    void Spread() {
        if (L == 0) return;
        for (int32_t i = 0; i < L; ++i) Bytes[i] = static_cast<uint8_t>(U(K[i]));
        for (std::size_t i = static_cast<std::size_t>(L); i < sizeof(Bytes); ++i)
            Bytes[i] = Bytes[i - U(L)];
    }
};

// The start of each value's keys, (1 + E) mod L, and the low byte of -E,
// carried from one value to the next: E grows by a fixed step, so neither
// needs a division per value. Without a password block the keys start at the
// block's beginning: a reader then lets only empty values pass and uses
// none of them, and every save has a password of at least one character.
class TKeyWalk {
public:
    explicit TKeyWalk(const KeyBlock& key)
        : bytes_(key.Bytes),
          L_(U(key.L)),
          step_(L_ == 0 ? 0 : U(kOffsetStep) % L_),
          at_(L_ == 0 ? 0 : 1 % L_) {}
    // On to the next value (the first call reaches the first one).
    void Next() {
        at_ += step_;
        if (at_ >= L_) at_ -= L_;
        bias_ = static_cast<uint8_t>(bias_ - static_cast<uint8_t>(kOffsetStep));
    }
    const uint8_t* Keys() const { return bytes_ + at_; }
    uint8_t Bias() const { return bias_; }

private:
    const uint8_t* bytes_;
    uint32_t L_;
    uint32_t step_;
    uint32_t at_;
    uint8_t bias_ = 0;
};

void Store32(uint8_t* p, int32_t v) { StoreLE32(p, U(v)); }

// Writes the file's bytes to out, which has room for kMaxVaultFileSize;
// returns how many.
std::size_t EncodeVaultInto(const TVaultStore& store, std::string_view password, KeyBlock& key,
                            uint8_t* out) {
    key.L = static_cast<int32_t>(BlockLength(password));
    for (int32_t i = 1; i <= key.L; ++i)
        key.K[i - 1] = PasswordFactor(i) * static_cast<unsigned char>(password[i - 1]);
    key.Spread();

    uint8_t* p = out;
    Store32(p, kVaultMagic);
    Store32(p + 4, key.L * kLengthMarkerFactor);
    p += 8;
    for (int32_t i = 0; i < key.L; ++i, p += 4) Store32(p, key.K[i]);
    const TStoredValue* slot = &store.Values[0][0][0];
    TKeyWalk walk(key);
    int32_t E = 0;
    for (int32_t n = 0; n < kValueCount; ++n, ++slot) {
        E += kOffsetStep;
        walk.Next();
        const std::size_t len = slot->Length;
        Store32(p, static_cast<int32_t>(len) + E);
        p += 4;
        if (len == 0) continue;
        MixBytes<true>(p, reinterpret_cast<const uint8_t*>(slot->Chars), walk.Keys(),
                       static_cast<uint8_t>(-walk.Bias()), len);
        p += len;
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

std::vector<uint8_t> EncodeVault(const TVaultStore& store, std::string_view password) {
    std::vector<uint8_t> out(kMaxVaultFileSize);
    const auto key = MakeSecure<KeyBlock>();
    out.resize(EncodeVaultInto(store, password, *key, out.data()));
    return out;
}

TSecret EncodeVaultLocked(const TVaultStore& store, std::string_view password) {
    // The scrambled values are as good as the values themselves to anyone
    // who knows the format, so they are built in locked memory, of exactly
    // the file's size.
    std::size_t size = 8 + 4 * BlockLength(password);
    for (int32_t n = 0; n < kValueCount; ++n) size += 4 + store.GetByIndex(n).size();
    TSecret bytes;
    char* out = bytes.Reset(size);
    const auto key = MakeSecure<KeyBlock>();
    EncodeVaultInto(store, password, *key, reinterpret_cast<uint8_t*>(out));
    return bytes;
}

namespace {

void (*g_beforeDecodeHook)() = nullptr;

}  // namespace

TReadResult ReadVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                           TVaultStore& store) {
    const auto keyBlock = MakeSecure<KeyBlock>();
    KeyBlock& key = *keyBlock;
    Reader in(bytes);
    if (!in.Has(4) || in.Get32() != kVaultMagic) return TReadResult::NotAVaultFile;

    // Comparing only what a file can hold lets a password longer than the
    // block open the file it was saved with.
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

    // Every record is checked before the store is touched, so a refused
    // file leaves it exactly as it was and decoding cannot fail half-way.
    const uint8_t* const base = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t firstRecord = in.Position();
    std::size_t at = firstRecord;
    int32_t E = 0;
    for (int32_t n = 0; n < kValueCount; ++n) {
        E += kOffsetStep;
        if (size - at < 4) return TReadResult::Damaged;
        const int64_t len = int64_t{static_cast<int32_t>(LoadLE32(base + at))} - E;
        if (len < 0 || len > static_cast<int64_t>(kMaxValueLength)) return TReadResult::Damaged;
        // Without a password block there is no key stream to unscramble with.
        if (len > 0 && L == 0) return TReadResult::Damaged;
        at += 4;
        if (size - at < static_cast<std::size_t>(len)) return TReadResult::Damaged;
        at += static_cast<std::size_t>(len);
    }

    if (g_beforeDecodeHook != nullptr) g_beforeDecodeHook();
    at = firstRecord;
    E = 0;
    TStoredValue* slot = &store.Values[0][0][0];
    TKeyWalk walk(key);
    for (int32_t n = 0; n < kValueCount; ++n, ++slot) {
        E += kOffsetStep;
        walk.Next();
        const auto len = static_cast<std::size_t>(static_cast<int32_t>(LoadLE32(base + at)) - E);
        at += 4;
        slot->Length = static_cast<uint8_t>(len);
        auto* chars = reinterpret_cast<uint8_t*>(slot->Chars);
        MixBytes<false>(chars, base + at, walk.Keys(), walk.Bias(), len);
        std::memset(chars + len, 0, kMaxValueLength - len);
        at += len;
    }
    return TReadResult::Loaded;
}

TWriteResult WriteVaultFile(const std::string& path, const TVaultStore& store,
                            std::string_view password, const TFileOps& ops,
                            TFileState* written) {
    const TSecret locked = EncodeVaultLocked(store, password);
    const std::span<const uint8_t> bytes = BytesOf(locked);
    TFileIdentity identity;
    if (!SaveFileAtomically(path, bytes, ops, &identity)) return TWriteResult::CannotCreate;
    if (written != nullptr) *written = {identity, HashOfBytes(bytes)};
    return TWriteResult::Created;
}

void SetBeforeDecodeHookForTesting(void (*hook)()) { g_beforeDecodeHook = hook; }

}  // namespace kelmora
