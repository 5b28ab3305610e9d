#include "vault_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "encrypted_vault.h"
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
    // Lets a slot-wide load of keys start one byte before the first.
    uint8_t Lead;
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

// A locked key block made once and lent to one read, or one save, at a time;
// wiped when it is given back. Locking and unlocking a fresh page for every
// call cost as much as checking a whole file.
struct TSharedKey {
    std::mutex busy;
    KeyBlock* const block = MakeSecure<KeyBlock>().release();
};

class TBorrowedKey {
public:
    explicit TBorrowedKey(TSharedKey& shared) : lock_(shared.busy), key_(*shared.block) {}
    ~TBorrowedKey() { SecureWipe(&key_, sizeof(KeyBlock)); }
    TBorrowedKey(const TBorrowedKey&) = delete;
    TBorrowedKey& operator=(const TBorrowedKey&) = delete;
    KeyBlock& operator*() const { return key_; }

private:
    const std::lock_guard<std::mutex> lock_;
    KeyBlock& key_;
};

TSharedKey& ReadingKey() {
    static TSharedKey key;
    return key;
}

TSharedKey& SavingKey() {
    static TSharedKey key;
    return key;
}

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
    const TBorrowedKey key(SavingKey());
    out.resize(EncodeVaultInto(store, password, *key, out.data()));
    return out;
}

namespace {

struct TRecordPlaces {
    uint32_t start[kValueCount];
    uint8_t length[kValueCount];
};

// Unscrambles every value into its slot, the characters past its length
// zeroed, a whole slot at a time where 255 bytes can be read from the file
// (past the value they belong to the next record and are masked off).
inline __attribute__((always_inline)) void DecodeValuesPortable(
    const uint8_t* base, std::size_t size, const TRecordPlaces& places, const KeyBlock& key,
    TVaultStore& store) {
    using Bytes32 = uint8_t __attribute__((vector_size(32)));
    Bytes32 index;
    for (int i = 0; i < 32; ++i) index[i] = static_cast<uint8_t>(i);
    constexpr std::size_t kSteps[] = {0, 32, 64, 96, 128, 160, 192, kMaxValueLength - 32};
    TStoredValue* slot = &store.Values[0][0][0];
    TKeyWalk walk(key);
    for (int32_t n = 0; n < kValueCount; ++n, ++slot) {
        walk.Next();
        const std::size_t len = places.length[n];
        const uint8_t* src = base + places.start[n];
        auto* dst = reinterpret_cast<uint8_t*>(slot->Chars);
        slot->Length = static_cast<uint8_t>(len);
        const uint8_t bias = walk.Bias();
        if (len == 0) {
            std::memset(dst, 0, kMaxValueLength);
        } else if (size - places.start[n] < kMaxValueLength) {
            MixBytes<false>(dst, src, walk.Keys(), bias, len);
            std::memset(dst + len, 0, kMaxValueLength - len);
        } else {
            const uint8_t* k = walk.Keys();
            const Bytes32 biasVector = Bytes32{} + bias;
            const Bytes32 lenVector = Bytes32{} + static_cast<uint8_t>(len);
            for (std::size_t j : kSteps) {
                Bytes32 s, kv;
                std::memcpy(&s, src + j, 32);
                std::memcpy(&kv, k + j, 32);
                const Bytes32 at = index + static_cast<uint8_t>(j);
                const Bytes32 keep = reinterpret_cast<Bytes32>(at < lenVector);
                const Bytes32 d = (s + kv + biasVector) & keep;
                std::memcpy(dst + j, &d, 32);
            }
        }
    }
}

#if defined(__x86_64__)
// The same with 64-byte vectors: a slot is four whole stores, its length
// byte included.
__attribute__((target("avx512f,avx512bw"))) void DecodeValuesAvx512(
    const uint8_t* base, std::size_t size, const TRecordPlaces& places, const KeyBlock& key,
    TVaultStore& store) {
    static_assert(sizeof(TStoredValue) == 256 && alignof(TVaultStore) >= 64);
    // Byte b of a slot is kept where b <= the value's length.
    alignas(64) uint8_t slotBytes[sizeof(TStoredValue)];
    for (std::size_t b = 0; b < sizeof(slotBytes); ++b) slotBytes[b] = static_cast<uint8_t>(b);
    __m512i at[4];
    _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j) at[j] = _mm512_load_si512(slotBytes + 64 * j);
    auto* slot = reinterpret_cast<uint8_t*>(&store.Values[0][0][0]);
    TKeyWalk walk(key);
    for (int32_t n = 0; n < kValueCount; ++n, slot += sizeof(TStoredValue)) {
        walk.Next();
        const unsigned len = places.length[n];
        // Slot byte b is the length for b = 0 and character b - 1 after it;
        // the lead byte before the keys is read for it and masked off.
        const uint8_t* src = base + places.start[n] - 1;
        const uint8_t* k = walk.Keys() - 1;
        const __m512i lenVector = _mm512_set1_epi8(static_cast<char>(len));
        const __m512i biasVector = _mm512_set1_epi8(static_cast<char>(walk.Bias()));
        __mmask64 keep[4];
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
            keep[j] = _mm512_cmple_epu8_mask(at[j], lenVector);
        keep[0] &= ~1ull;
        // The file's bytes come from the page cache, not from a cache
        // close to the core; asking for them a few records early hides
        // that wait behind the work on the records before. A prefetch
        // never faults, so it needs no bound.
        const auto ahead = reinterpret_cast<std::uintptr_t>(src) + 8192;
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64 * j), 0, 3);
        __m512i s[4];
        if (size - (places.start[n] - 1) >= sizeof(TStoredValue)) [[likely]] {
            _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
                s[j] = _mm512_loadu_si512(src + 64 * j);
        } else {
            // Near the end of the file a slot's width of bytes is not there
            // to read; masked loads stay inside the value.
            _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j)
                s[j] = _mm512_maskz_loadu_epi8(keep[j], src + 64 * j);
        }
        _Pragma("GCC unroll 4") for (int j = 0; j < 4; ++j) {
            const __m512i kv = _mm512_loadu_si512(k + 64 * j);
            __m512i d = _mm512_maskz_add_epi8(keep[j], _mm512_add_epi8(s[j], kv), biasVector);
            if (j == 0) d = _mm512_mask_mov_epi8(d, 1, lenVector);
            // Streamed past the caches: a slot is written whole and not read
            // back here, so fetching its old lines first would only double
            // the traffic and push the file's bytes out of the cache.
            _mm512_stream_si512(reinterpret_cast<__m512i*>(slot + 64 * j), d);
        }
    }
    // Streamed stores are ordered on their own; the store is complete
    // before the read reports it loaded.
    _mm_sfence();
}

__attribute__((target("avx2"))) void DecodeValuesAvx2(const uint8_t* base, std::size_t size,
                                                      const TRecordPlaces& places,
                                                      const KeyBlock& key, TVaultStore& store) {
    DecodeValuesPortable(base, size, places, key, store);
}

enum class TVectorWidth { Plain, Avx2, Avx512 };

// Asked on the first read rather than at start: the compiler's own checks
// set themselves up before main, and every question to the processor is
// slow on a virtual machine.
TVectorWidth ProcessorVectorWidth() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return TVectorWidth::Plain;
    uint32_t xcr0 = 0, high = 0;
    asm("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return TVectorWidth::Plain;
    const bool ymmSaved = (xcr0 & 0x06) == 0x06;
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;
    if (zmmSaved && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0)
        return TVectorWidth::Avx512;
    if (ymmSaved && (b & bit_AVX2) != 0) return TVectorWidth::Avx2;
    return TVectorWidth::Plain;
}
#endif

std::atomic<bool> g_wideAllowed{true};

void DecodeValues(const uint8_t* base, std::size_t size, const TRecordPlaces& places,
                  const KeyBlock& key, TVaultStore& store) {
#if defined(__x86_64__)
    static const TVectorWidth width = ProcessorVectorWidth();
    if (width == TVectorWidth::Avx512 && g_wideAllowed.load(std::memory_order_relaxed))
        return DecodeValuesAvx512(base, size, places, key, store);
    if (width != TVectorWidth::Plain) return DecodeValuesAvx2(base, size, places, key, store);
#endif
    DecodeValuesPortable(base, size, places, key, store);
}

void (*g_beforeUnscrambleHook)() = nullptr;

TReadResult ReadVaultBytesWith(KeyBlock& key, std::span<const uint8_t> bytes,
                               std::string_view typedPassword, TVaultStore& store) {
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

    // Check every record before touching the store, so a refused file
    // leaves it exactly as it was and the decoding pass cannot fail. The
    // check notes where each value starts, so the decoding pass does not
    // have to find its way again, one length after the other.
    const uint8_t* const base = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = in.Position();
    TRecordPlaces places;
    int32_t E = 0;
    for (int32_t n = 0; n < kValueCount;) {
        E += kOffsetStep;
        if (size - at < 4) return TReadResult::Damaged;
        const int64_t len = int64_t{static_cast<int32_t>(LoadLE32(base + at))} - E;
        if (len < 0 || len > static_cast<int64_t>(kMaxValueLength)) return TReadResult::Damaged;
        // Without a password block there is no key stream to unscramble with.
        if (len > 0 && L == 0) return TReadResult::Damaged;
        at += 4;
        if (size - at < static_cast<std::size_t>(len)) return TReadResult::Damaged;
        places.start[n] = static_cast<uint32_t>(at);
        places.length[n] = static_cast<uint8_t>(len);
        at += static_cast<std::size_t>(len);
        ++n;
        // Each record's place depends on the length before it, so walking
        // them one by one waits for every load in turn. Vaults are mostly
        // runs of values of one length (the empty slots of unused entries),
        // so the next few records are first looked for where they would be
        // if they had the same length: those loads do not wait for each
        // other. A run is taken only where every record of it is there and
        // exactly so; anything else is walked one by one as before.
        const std::size_t stride = 4 + static_cast<std::size_t>(len);
        constexpr int32_t kRun = 8;
        while (kValueCount - n >= kRun && size - at >= kRun * stride) {
            bool same = true;
            for (int32_t k = 0; k < kRun; ++k)
                same &= static_cast<int32_t>(LoadLE32(base + at + k * stride)) ==
                        E + (k + 1) * kOffsetStep + static_cast<int32_t>(len);
            if (!same) break;
            for (int32_t k = 0; k < kRun; ++k) {
                places.start[n + k] = static_cast<uint32_t>(at + k * stride + 4);
                places.length[n + k] = static_cast<uint8_t>(len);
            }
            at += kRun * stride;
            n += kRun;
            E += kRun * kOffsetStep;
        }
    }
    if (g_beforeUnscrambleHook != nullptr) g_beforeUnscrambleHook();
    DecodeValues(base, size, places, key, store);
    return TReadResult::Loaded;
}

}  // namespace

TReadResult ReadVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                           TVaultStore& store) {
    const TBorrowedKey key(ReadingKey());
    return ReadVaultBytesWith(*key, bytes, typedPassword, store);
}

TWriteResult WriteVaultFile(const std::string& path, const TVaultStore& store,
                            std::string_view password, const TFileOps& ops) {
    // One locked buffer for every save, made on the first: a fresh megabyte
    // each time would cost its page faults, and the scrambled values it
    // holds stay out of swap and core dumps. Wiped after each save.
    static std::mutex busy;
    static uint8_t* const buffer = static_cast<uint8_t*>(SecureAllocate(kMaxVaultFileSize));
    const std::lock_guard<std::mutex> lock(busy);
    std::size_t size = 0;
    {
        const TBorrowedKey key(SavingKey());
        size = EncodeVaultInto(store, password, *key, buffer);
    }
    const bool saved = SaveFileAtomically(path, std::span<const uint8_t>(buffer, size), ops);
    SecureWipe(buffer, size);
    return saved ? TWriteResult::Created : TWriteResult::CannotCreate;
}

namespace {

void (*g_afterMapHook)(const std::string& path) = nullptr;

// The type is told by the first bytes, whatever the file's name.
TReadResult ReadAnyVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                              TVaultStore& store) {
    if (LooksEncrypted(bytes)) return ReadEncryptedVaultBytes(bytes, typedPassword, store);
    return ReadVaultBytes(bytes, typedPassword, store);
}

// A mapped file that another program shortens while it is read raises
// SIGBUS on the bytes that are gone. While a read is under way, that
// signal, for those bytes only, ends the read as damaged instead of the
// process; any other SIGBUS goes where it went before.
thread_local sigjmp_buf* t_recover = nullptr;
thread_local const uint8_t* t_begin = nullptr;
thread_local std::size_t t_size = 0;
struct sigaction g_previous {};
std::mutex g_guardLock;
int g_guardUsers = 0;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto* at = static_cast<const uint8_t*>(info->si_addr);
    if (t_recover != nullptr && at >= t_begin && at < t_begin + t_size) siglongjmp(*t_recover, 1);
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(signal);
    } else {
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
}

class TBusGuard {
public:
    TBusGuard(std::span<const uint8_t> bytes, sigjmp_buf* recover) {
        const std::lock_guard<std::mutex> lock(g_guardLock);
        if (g_guardUsers++ == 0) {
            struct sigaction action {};
            action.sa_sigaction = OnBusError;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &g_previous);
        }
        t_begin = bytes.data();
        t_size = bytes.size();
        t_recover = recover;
    }
    ~TBusGuard() {
        t_recover = nullptr;
        const std::lock_guard<std::mutex> lock(g_guardLock);
        if (--g_guardUsers == 0) ::sigaction(SIGBUS, &g_previous, nullptr);
    }
    TBusGuard(const TBusGuard&) = delete;
    TBusGuard& operator=(const TBusGuard&) = delete;
};

TReadResult ReadMappedBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                            TVaultStore& store) {
    // An encrypted vault is copied first: its reader holds locked memory
    // that an abandoned read could not give back, and its key derivation
    // takes far longer than any copy.
    if (LooksEncrypted(bytes)) {
        std::vector<uint8_t> copy(bytes.size());
        {
            sigjmp_buf recover;
            const TBusGuard guard(bytes, &recover);
            if (sigsetjmp(recover, 1) != 0) return TReadResult::Damaged;
            std::memcpy(copy.data(), bytes.data(), bytes.size());
        }
        return ReadEncryptedVaultBytes(copy, typedPassword, store);
    }
    // Borrowed out here, so that an abandoned read still gives it back wiped.
    const TBorrowedKey key(ReadingKey());
    sigjmp_buf recover;
    volatile TReadResult result = TReadResult::Damaged;
    {
        const TBusGuard guard(bytes, &recover);
        if (sigsetjmp(recover, 1) == 0)
            result = ReadVaultBytesWith(*key, bytes, typedPassword, store);
    }
    return result;
}

}  // namespace

void SetAfterMapHookForTesting(void (*hook)(const std::string& path)) { g_afterMapHook = hook; }

void SetBeforeUnscrambleHookForTesting(void (*hook)()) { g_beforeUnscrambleHook = hook; }

void AllowWideDecodingForTesting(bool allowed) { g_wideAllowed = allowed; }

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
    const std::size_t size =
        std::min(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), kMaxVaultFileSize);
    // The bytes are used where the file system keeps them, without a copy.
    void* map = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        // Files that cannot be mapped (some network or special file
        // systems) are copied in.
        std::vector<uint8_t> copy(kMaxVaultFileSize);
        std::size_t got = 0;
        while (got < copy.size()) {
            const ssize_t n = ::read(fd, copy.data() + got, copy.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                return TReadResult::CannotOpen;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return ReadAnyVaultBytes(std::span<const uint8_t>(copy.data(), got), typedPassword, store);
    }
    ::close(fd);
    if (g_afterMapHook != nullptr) g_afterMapHook(path);
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(map), size);
    const TReadResult result = ReadMappedBytes(bytes, typedPassword, store);
    if (map != nullptr) ::munmap(map, size);
    return result;
}

}  // namespace kelmora
