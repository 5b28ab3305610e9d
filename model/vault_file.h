// The vault file: magic, password block and 3,906 scrambled value records.
//
// The format is fixed by the files people already hold; it scrambles, it
// does not encrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "safe_save.h"
#include "secure_memory.h"
#include "vault_store.h"
#include "vault_types.h"

namespace kelmora {

inline constexpr int32_t kVaultMagic = 52442;
inline constexpr int32_t kLengthMarkerFactor = 134;
inline constexpr int32_t kPasswordBase = 601834;
inline constexpr int32_t kOffsetStep = 8668;
// Only this many characters of a password enter a file.
inline constexpr std::size_t kMaxPasswordLength = 256;
// The largest file whose bytes all matter; anything after it is ignored.
inline constexpr std::size_t kMaxVaultFileSize =
    8 + 4 * kMaxPasswordLength + kValueCount * (4 + kMaxValueLength);

// The file's bytes for a store and a non-empty password.
std::vector<uint8_t> EncodeVault(const TVaultStore& store, std::string_view password);
// The same into locked memory, which the bytes need as much as the values.
TSecret EncodeVaultLocked(const TVaultStore& store, std::string_view password);

// Checks and unscrambles file bytes. The store is replaced only on Loaded;
// every other result leaves it untouched.
TReadResult ReadVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                           TVaultStore& store);

// Saves the vault with SaveFileAtomically: an existing file is either
// replaced whole or left exactly as it was; readable by its owner only.
// written (if given) receives the new file's identity and hash.
TWriteResult WriteVaultFile(const std::string& path, const TVaultStore& store,
                            std::string_view password, const TFileOps& ops = PosixFileOps(),
                            TFileState* written = nullptr);

// For tests only: runs once a file's bytes are read and have passed the
// check, before its values are unscrambled into the store.
void SetBeforeDecodeHookForTesting(void (*hook)());

}  // namespace kelmora
