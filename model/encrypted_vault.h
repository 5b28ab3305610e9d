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
#include "vault_file.h"
#include "vault_store.h"

namespace kelmora {

inline constexpr uint8_t kKelxMagic[4] = {'K', 'E', 'L', 'X'};
inline constexpr uint8_t kKelxVersion = 1;
inline constexpr uint8_t kKelxKdfArgon2id = 1;
inline constexpr uint8_t kKelxAeadXChaCha20Poly1305 = 1;
inline constexpr std::size_t kKelxHeaderSize = 60;
inline constexpr std::size_t kKelxTagSize = 16;
// Every value takes 256 bytes whatever its length, so a file's size tells
// nothing about what it holds.
inline constexpr std::size_t kKelxPayloadSize = sizeof(TVaultStore);
inline constexpr std::size_t kKelxFileSize = kKelxHeaderSize + kKelxPayloadSize + kKelxTagSize;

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

// The memory a save uses.
inline constexpr uint32_t kSaveMemKiB = 64 * 1024;

// Whether the bytes start like an encrypted vault.
bool LooksEncrypted(std::span<const uint8_t> bytes);

// The parameters of a save: 64 MiB and as many passes as take about 0.7 s on
// this machine (measured once per run), between 1 and kKdfMax.ops.
TKdfParams SaveKdfParams();

// Seams for tests and the fuzz build only; the program never calls them.
void SetKdfParamsForTesting(std::optional<TKdfParams> params);
void SetKdfLimitsForTesting(std::optional<TKdfParams> limits);

// Small parameters for the life of a test.
class ScopedKdfParamsForTesting {
public:
    explicit ScopedKdfParamsForTesting(TKdfParams params) { SetKdfParamsForTesting(params); }
    ~ScopedKdfParamsForTesting() { SetKdfParamsForTesting(std::nullopt); }
    ScopedKdfParamsForTesting(const ScopedKdfParamsForTesting&) = delete;
    ScopedKdfParamsForTesting& operator=(const ScopedKdfParamsForTesting&) = delete;
};

// The file's bytes; empty when the key could not be derived (no memory).
// A fresh random salt and nonce each time.
std::vector<uint8_t> EncodeEncryptedVault(const TVaultStore& store, std::string_view password,
                                          TKdfParams params);

// NotAVaultFile without the magic; Damaged for an unknown version or
// algorithm, parameters out of bounds, or a wrong size; WrongPassword when
// the content does not authenticate. The store changes only on Loaded.
TReadResult ReadEncryptedVaultBytes(std::span<const uint8_t> bytes,
                                    std::string_view typedPassword, TVaultStore& store);

TWriteResult WriteEncryptedVaultFile(const std::string& path, const TVaultStore& store,
                                     std::string_view password,
                                     const TFileOps& ops = PosixFileOps());

}  // namespace kelmora
