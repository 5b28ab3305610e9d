#include "encrypted_vault.h"

#include <atomic>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "little_endian.h"
#include "secure_memory.h"

namespace kelmora {
namespace {

constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
static_assert(kSaltSize == 16 && kNonceSize == 24 && kKeySize == 32);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kKelxTagSize);

// Header offsets.
constexpr std::size_t kOffVersion = 4, kOffKdf = 5, kOffAead = 6, kOffReserved = 7;
constexpr std::size_t kOffOps = 8, kOffMem = 12, kOffSalt = 16, kOffNonce = 32, kOffLength = 56;
constexpr std::size_t kOffKeyCheck = 60;  // version 2 on
static_assert(kOffLength + 4 == kKelxHeaderSizeV1);
static_assert(kOffKeyCheck + kKelxKeyCheckSize == kKelxHeaderSize);

// What the key check is computed over, with the key as BLAKE2b's key.
constexpr char kKeyCheckMessage[] = "Kelmora key check";

std::optional<TKdfParams> g_testParams;
std::optional<TKdfParams> g_testLimits;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double (*g_threadCpuClock)() = ThreadCpuSeconds;

std::size_t HeaderSize(uint8_t version) {
    return version >= 2 ? kKelxHeaderSize : kKelxHeaderSizeV1;
}

std::size_t ContentSizeV3(std::size_t historySize) {
    return (kKelxPayloadSize + historySize + kKelxBlock - 1) / kKelxBlock * kKelxBlock;
}

// Whether the header's content length fits the version.
bool ContentSizeFits(uint8_t version, std::size_t content) {
    if (version < 3) return content == kKelxPayloadSize;
    return content % kKelxBlock == 0 && content >= ContentSizeV3(kHistoryKeySize + 4) &&
           content <= kKelxMaxContentV3;
}

void KeyCheck(const uint8_t* key, uint8_t* check) {
    crypto_generichash(check, kKelxKeyCheckSize,
                       reinterpret_cast<const uint8_t*>(kKeyCheckMessage),
                       sizeof(kKeyCheckMessage) - 1, key, kKeySize);
}

void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// The derived key, in locked memory that is wiped when freed.
uint8_t* KeyIn(TSecret& key) { return reinterpret_cast<uint8_t*>(key.Reset(kKeySize)); }

std::atomic<uint64_t> g_derivations{0};

bool DeriveKey(std::string_view password, const uint8_t* salt, TKdfParams params, uint8_t* key) {
    ++g_derivations;
    return crypto_pwhash(key, kKeySize, password.data(), password.size(), salt, params.ops,
                         std::size_t{params.memKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool WithinLimits(TKdfParams p) {
    const TKdfParams max = g_testLimits.value_or(kKdfMax);
    return p.ops >= 1 && p.ops <= max.ops && p.memKiB >= kKdfMinMemKiB &&
           p.memKiB <= max.memKiB && uint64_t{p.ops} * p.memKiB <= kKdfMaxWorkKiB;
}

// Each value as its length byte and characters, the rest of its 256 bytes
// zero: only what the value holds is kept.
void Canonicalise(TVaultStore& store) {
    TStoredValue* v = &store.Values[0][0][0];
    for (int32_t n = 0; n < kValueCount; ++n, ++v)
        std::memset(v->Chars + v->Length, 0, kMaxValueLength - v->Length);
}

}  // namespace

bool LooksEncrypted(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kKelxMagic, 4) == 0;
}

void SetKdfParamsForTesting(std::optional<TKdfParams> params) { g_testParams = params; }
void SetKdfLimitsForTesting(std::optional<TKdfParams> limits) { g_testLimits = limits; }
void SetThreadCpuClockForTesting(double (*clock)()) {
    g_threadCpuClock = clock != nullptr ? clock : ThreadCpuSeconds;
}

uint32_t PassesForProbe(uint32_t probePasses, double probeCpuSeconds) {
    constexpr double kTarget = 0.7;  // seconds of processor time per derivation
    if (!(probeCpuSeconds > 0)) return kSaveMinOps;
    const double passes = std::round(kTarget * probePasses / probeCpuSeconds);
    return static_cast<uint32_t>(
        std::clamp(passes, static_cast<double>(kSaveMinOps), static_cast<double>(kKdfMax.ops)));
}

TKdfParams SaveKdfParams() {
    if (g_testParams) return *g_testParams;
    static const TKdfParams measured = [] {
        EnsureSodium();
        uint8_t salt[kSaltSize] = {};
        uint8_t key[kKeySize];  // of a made-up password: nothing to protect
        // Several passes, so that setting up the memory, which a single pass
        // would be dominated by, weighs as it does in a real derivation.
        // Measured in this thread's processor time, not on the wall clock:
        // a busy machine or a low priority makes the probe take longer
        // without making the derivation any cheaper for an attacker, and
        // must not lower the cost of every save of the run.
        constexpr uint32_t kProbePasses = 4;
        const double start = g_threadCpuClock();
        const bool ok = DeriveKey("kalibrieren", salt, {kProbePasses, kSaveMemKiB}, key);
        const double probe = g_threadCpuClock() - start;
        return TKdfParams{ok ? PassesForProbe(kProbePasses, probe) : kSaveMinOps, kSaveMemKiB};
    }();
    return measured;
}

TKelxSealer::TKelxSealer(std::string_view password, TKdfParams params) : params_(params) {
    EnsureSodium();
    randombytes_buf(salt_, kSaltSize);
    ready_ = DeriveKey(password, salt_, params, KeyIn(key_));
}

std::vector<uint8_t> TKelxSealer::Seal(const TVaultStore& store, const TVaultHistory* history,
                                       uint8_t version) const {
    if (!ready_) return {};
    const auto* key = reinterpret_cast<const uint8_t*>(key_.View().data());
    const std::size_t headerSize = HeaderSize(version);
    // A vault that never changed a value yet gets a key for its history all
    // the same, so that its copies share one.
    TVaultHistory keyed;
    if (version >= 3 && (history == nullptr || !history->HasKey())) {
        keyed.MakeKey();
        history = &keyed;
    }
    // The content is built whole in locked memory: the values, then (from
    // version 3) the history, padded with zeros.
    const std::size_t contentSize =
        version >= 3 ? ContentSizeV3(EncodedHistorySize(*history)) : kKelxPayloadSize;
    TSecret content;
    auto* plain = reinterpret_cast<uint8_t*>(content.Reset(contentSize));
    std::memcpy(plain, &store, sizeof(TVaultStore));
    Canonicalise(*reinterpret_cast<TVaultStore*>(plain));
    if (version >= 3) EncodeHistory(*history, plain + kKelxPayloadSize);

    std::vector<uint8_t> file(headerSize + contentSize + kKelxTagSize);
    uint8_t* hd = file.data();
    std::memcpy(hd, kKelxMagic, 4);
    hd[kOffVersion] = version;
    hd[kOffKdf] = kKelxKdfArgon2id;
    hd[kOffAead] = kKelxAeadXChaCha20Poly1305;
    hd[kOffReserved] = 0;
    StoreLE32(hd + kOffOps, params_.ops);
    StoreLE32(hd + kOffMem, params_.memKiB);
    std::memcpy(hd + kOffSalt, salt_, kSaltSize);
    randombytes_buf(hd + kOffNonce, kNonceSize);
    StoreLE32(hd + kOffLength, static_cast<uint32_t>(contentSize + kKelxTagSize));
    if (version >= 2) KeyCheck(key, hd + kOffKeyCheck);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(hd + headerSize, &written, plain, contentSize, hd,
                                               headerSize, nullptr, hd + kOffNonce, key);
    return file;
}

std::vector<uint8_t> EncodeEncryptedVault(const TVaultStore& store, std::string_view password,
                                          TKdfParams params, uint8_t version) {
    return TKelxSealer(password, params).Seal(store, nullptr, version);
}

TReadResult ReadEncryptedVaultBytes(std::span<const uint8_t> bytes,
                                    std::string_view typedPassword, TVaultStore& store,
                                    TVaultHistory* history) {
    if (!LooksEncrypted(bytes)) return TReadResult::NotAVaultFile;
    // Everything about the header is checked before any work is done, so a
    // crafted file can make the program neither allocate nor compute much.
    if (bytes.size() < kKelxHeaderSizeV1) return TReadResult::Damaged;
    const uint8_t* h = bytes.data();
    const uint8_t version = h[kOffVersion];
    const std::size_t headerSize = HeaderSize(version);
    const TKdfParams params{LoadLE32(h + kOffOps), LoadLE32(h + kOffMem)};
    const uint32_t sealed = LoadLE32(h + kOffLength);
    if (version < 1 || version > 3 || h[kOffKdf] != kKelxKdfArgon2id ||
        h[kOffAead] != kKelxAeadXChaCha20Poly1305 || h[kOffReserved] != 0 ||
        !WithinLimits(params) || sealed < kKelxTagSize ||
        !ContentSizeFits(version, sealed - kKelxTagSize) || bytes.size() != headerSize + sealed)
        return TReadResult::Damaged;
    const std::size_t contentSize = sealed - kKelxTagSize;

    EnsureSodium();
    TSecret secret;
    uint8_t* const key = KeyIn(secret);
    if (!DeriveKey(typedPassword, h + kOffSalt, params, key)) return TReadResult::Damaged;
    if (version >= 2) {
        uint8_t check[kKelxKeyCheckSize];
        KeyCheck(key, check);
        const bool keyMatches = sodium_memcmp(check, h + kOffKeyCheck, kKelxKeyCheckSize) == 0;
        SecureWipe(check, sizeof(check));
        if (!keyMatches) return TReadResult::WrongPassword;
    }
    TSecret content;
    auto* plain = reinterpret_cast<uint8_t*>(content.Reset(contentSize));
    unsigned long long got = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &got, nullptr, h + headerSize, sealed, h,
                                                   headerSize, h + kOffNonce, key) != 0 ||
        got != contentSize)
        // Once the key check has passed, the password is right: what does
        // not authenticate was changed after it was written.
        return version >= 2 ? TReadResult::Damaged : TReadResult::WrongPassword;
    TVaultHistory read;
    if (version >= 3) {
        // The history, then nothing but the zeros that pad it.
        const std::span<const uint8_t> rest(plain + kKelxPayloadSize, contentSize - kKelxPayloadSize);
        std::size_t used = 0;
        if (!DecodeHistory(rest, read, &used) ||
            std::any_of(rest.begin() + static_cast<std::ptrdiff_t>(used), rest.end(),
                        [](uint8_t b) { return b != 0; }))
            return TReadResult::Damaged;
    }
    auto* values = reinterpret_cast<TVaultStore*>(plain);
    Canonicalise(*values);
    std::memcpy(static_cast<void*>(&store), values, sizeof(TVaultStore));
    if (history != nullptr) *history = std::move(read);
    return TReadResult::Loaded;
}

TWriteResult WriteEncryptedVaultFile(const std::string& path, const TVaultStore& store,
                                     std::string_view password, const TFileOps& ops,
                                     TFileState* written, const TVaultHistory* history) {
    const std::vector<uint8_t> bytes = TKelxSealer(password, SaveKdfParams()).Seal(store, history);
    if (bytes.empty()) return TWriteResult::CannotCreate;
    TFileIdentity identity;
    if (!SaveFileAtomically(path, bytes, ops, &identity)) return TWriteResult::CannotCreate;
    if (written != nullptr) *written = {identity, HashOfBytes(bytes)};
    return TWriteResult::Created;
}

uint64_t KeyDerivationsForTesting() { return g_derivations.load(); }

}  // namespace kelmora
