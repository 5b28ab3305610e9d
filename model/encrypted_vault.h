// The encrypted vault type (.kelx): the same 3,906 values as a .kel file,
// encrypted and authenticated with a key derived from the password. The
// layout is described byte for byte in docs/kelx-format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "safe_save.h"
#include "secure_memory.h"
#include "vault_history.h"
#include "vault_store.h"
#include "vault_types.h"

namespace kelmora {

inline constexpr uint8_t kKelxMagic[4] = {'K', 'E', 'L', 'X'};
// Saves write version 3, which carries each value's history after the
// values; version 2 added a check of the key to the header, so that a wrong
// password and a damaged file are told apart. Versions 1 and 2 open.
inline constexpr uint8_t kKelxVersion = 3;
inline constexpr uint8_t kKelxKdfArgon2id = 1;
inline constexpr uint8_t kKelxAeadXChaCha20Poly1305 = 1;
inline constexpr std::size_t kKelxKeyCheckSize = 32;
inline constexpr std::size_t kKelxHeaderSizeV1 = 60;
inline constexpr std::size_t kKelxHeaderSize = kKelxHeaderSizeV1 + kKelxKeyCheckSize;
inline constexpr std::size_t kKelxTagSize = 16;
// Every value takes 256 bytes whatever its length, so a file's size tells
// nothing about what it holds; versions 1 and 2 hold nothing else.
inline constexpr std::size_t kKelxPayloadSize = sizeof(TVaultStore);
inline constexpr std::size_t kKelxFileSize = kKelxHeaderSize + kKelxPayloadSize + kKelxTagSize;
// Version 3's content (values, then history) is padded to whole blocks of
// this size, so that its size tells only roughly how much history it has.
inline constexpr std::size_t kKelxBlock = 65536;
inline constexpr std::size_t kKelxMaxContentV3 =
    (kKelxPayloadSize + kHistoryKeySize + 4 +
     kValueCount * (5 + (kMaxCurrentVersions + kVersionChainLength) * kVersionIdSize +
                    kKeptValues * (1 + kMaxValueLength)) +
     kKelxBlock - 1) /
    kKelxBlock * kKelxBlock;
inline constexpr std::size_t kKelxMaxFileSize = kKelxHeaderSize + kKelxMaxContentV3 + kKelxTagSize;
// A version 3 file whose history is small: every vault of a few changes
// has this size.
inline constexpr std::size_t kKelxSmallFileSize = kKelxHeaderSize + 16 * kKelxBlock + kKelxTagSize;

// Argon2id's cost: passes over memKiB kibibytes.
struct TKdfParams {
    uint32_t ops;
    uint32_t memKiB;
};

// What a reader accepts before it derives anything; larger values come
// only from a crafted or damaged file.
inline constexpr TKdfParams kKdfMax{32, 1024 * 1024};       // 32 passes, 1 GiB
inline constexpr uint64_t kKdfMaxWorkKiB = 4ull * 1024 * 1024;  // ops × memKiB
inline constexpr uint32_t kKdfMinMemKiB = 8;

// The memory a save uses, and the fewest passes it makes over it.
inline constexpr uint32_t kSaveMemKiB = 64 * 1024;
inline constexpr uint32_t kSaveMinOps = 3;

// Whether the bytes start like an encrypted vault.
bool LooksEncrypted(std::span<const uint8_t> bytes);

// The parameters of a save: 64 MiB and as many passes as take about 0.7 s
// of the deriving thread's processor time on this machine (measured once
// per run), never fewer than kSaveMinOps and at most kKdfMax.ops.
TKdfParams SaveKdfParams();

// The passes that take about 0.7 s, from the processor time a probe of
// probePasses took, within kSaveMinOps and kKdfMax.ops.
uint32_t PassesForProbe(uint32_t probePasses, double probeCpuSeconds);

// Seams for tests and the fuzz build only; the program never calls them.
void SetKdfParamsForTesting(std::optional<TKdfParams> params);
void SetKdfLimitsForTesting(std::optional<TKdfParams> limits);
// Replaces the clock that measures the deriving thread's processor time.
void SetThreadCpuClockForTesting(double (*clock)());

// Small parameters for the life of a test.
class ScopedKdfParamsForTesting {
public:
    explicit ScopedKdfParamsForTesting(TKdfParams params) { SetKdfParamsForTesting(params); }
    ~ScopedKdfParamsForTesting() { SetKdfParamsForTesting(std::nullopt); }
    ScopedKdfParamsForTesting(const ScopedKdfParamsForTesting&) = delete;
    ScopedKdfParamsForTesting& operator=(const ScopedKdfParamsForTesting&) = delete;
};

// A key derived once from a password with a fresh random salt, which
// encrypts a vault as often as needed, each time with a fresh nonce: a save
// that must merge once more before it writes derives no second key.
class TKelxSealer {
public:
    TKelxSealer(std::string_view password, TKdfParams params);
    TKelxSealer(const TKelxSealer&) = delete;
    TKelxSealer& operator=(const TKelxSealer&) = delete;
    // False when the key could not be derived (no memory).
    bool Ready() const { return ready_; }
    // The file's bytes; empty when not Ready. Version 3 carries history,
    // an empty one where none is given.
    std::vector<uint8_t> Seal(const TVaultStore& store, const TVaultHistory* history = nullptr,
                              uint8_t version = kKelxVersion) const;

private:
    uint8_t salt_[16];
    TKdfParams params_;
    TSecret key_;
    bool ready_ = false;
};

// The file's bytes; empty when the key could not be derived (no memory).
// A fresh random salt and nonce each time. Version 1 is written only by
// tests, to check that such files still open.
std::vector<uint8_t> EncodeEncryptedVault(const TVaultStore& store, std::string_view password,
                                          TKdfParams params, uint8_t version = kKelxVersion);

// NotAVaultFile without the magic; Damaged for an unknown version or
// algorithm, parameters out of bounds, or a wrong size. Versions 2 and 3:
// WrongPassword when the key check fails, Damaged when the content does not
// authenticate after it passed, or its history is not well-formed. Version
// 1 has no key check, so content that does not authenticate is reported as
// WrongPassword. The store and history change only on Loaded; a file before
// version 3 gives an empty history without a key.
TReadResult ReadEncryptedVaultBytes(std::span<const uint8_t> bytes,
                                    std::string_view typedPassword, TVaultStore& store,
                                    TVaultHistory* history = nullptr);

// written (if given) receives the new file's identity and hash.
TWriteResult WriteEncryptedVaultFile(const std::string& path, const TVaultStore& store,
                                     std::string_view password,
                                     const TFileOps& ops = PosixFileOps(),
                                     TFileState* written = nullptr,
                                     const TVaultHistory* history = nullptr);

// How many keys were derived in this process (the probe that sizes the
// cost included), so that a test can count what a command costs.
uint64_t KeyDerivationsForTesting();

}  // namespace kelmora
