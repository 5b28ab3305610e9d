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
#include "vault_store.h"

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

enum class TWriteResult { Created, CannotCreate };
enum class TReadResult { Loaded, CannotOpen, NotAVaultFile, WrongPassword, Damaged };

// The file's bytes for a store and a non-empty password.
std::vector<uint8_t> EncodeVault(const TVaultStore& store, std::string_view password);

// Checks and unscrambles file bytes. The store is replaced only on Loaded;
// every other result leaves it untouched.
TReadResult ReadVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                           TVaultStore& store);

// Saves the vault with SaveFileAtomically: an existing file is either
// replaced whole or left exactly as it was; readable by its owner only.
TWriteResult WriteVaultFile(const std::string& path, const TVaultStore& store,
                            std::string_view password, const TFileOps& ops = PosixFileOps());

// Only a regular file is read; opening never blocks. A file that another
// program shortens while it is read is refused as damaged. The file's bytes
// are read where the file system keeps them, so if it is shortened after the
// check, while its values are unscrambled, the store is left partly
// overwritten: a caller whose store holds values that must not be lost
// reads into a fresh one and takes that over on Loaded.
TReadResult ReadVaultFile(const std::string& path, std::string_view typedPassword,
                          TVaultStore& store);

// For tests only: runs after the file is mapped and before it is read.
void SetAfterMapHookForTesting(void (*hook)(const std::string& path));

// For tests only: runs once a file has passed the check, before its values
// are unscrambled into the store.
void SetBeforeUnscrambleHookForTesting(void (*hook)());

// For tests only: whether the widest decoding the processor offers may be
// used (the default), so that the narrower one is tested on such machines too.
void AllowWideDecodingForTesting(bool allowed);

}  // namespace kelmora
