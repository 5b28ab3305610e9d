// Reading and writing a vault file of either type: the one place that
// tells the scrambled (.kel) and the encrypted (.kelx) type apart.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "encrypted_vault.h"
#include "file_snapshot.h"
#include "secure_memory.h"
#include "vault_file.h"
#include "vault_store.h"
#include "vault_types.h"

namespace kelmora {

// The largest file of either type whose bytes all matter.
inline constexpr std::size_t kMaxAnyVaultFileSize =
    kMaxVaultFileSize > kKelxMaxFileSize ? kMaxVaultFileSize : kKelxMaxFileSize;

// Told by the first bytes, whatever the file's name.
TVaultType TypeOfBytes(std::span<const uint8_t> bytes);

// history (if given) receives the values' history on Loaded: empty, without
// a key, for a type or version that keeps none.
TReadResult ReadAnyVaultBytes(std::span<const uint8_t> bytes, std::string_view typedPassword,
                              TVaultStore& store, TVaultHistory* history = nullptr);

// Only a regular file is read; opening never blocks. The file is read whole
// into locked memory as it was at one moment (TFileSnapshot) and checked
// there; a file another program keeps writing gives Changing, never
// Damaged. The store changes only on Loaded, and then type (if given) says
// which kind of file it was.
// state (if given) receives the identity and hash of the bytes read; on
// every result but CannotOpen and Changing, so that a refused file can be
// told from one that changed since.
TReadResult ReadVaultFile(const std::string& path, std::string_view typedPassword,
                          TVaultStore& store, TVaultType* type = nullptr,
                          TFileState* state = nullptr, TVaultHistory* history = nullptr);

// The bytes of a vault file of one type and password, as often as needed:
// the encrypted type derives its key on the first Encode only.
class TVaultEncoder {
public:
    TVaultEncoder(TVaultType type, std::string_view password);
    ~TVaultEncoder();
    TVaultEncoder(const TVaultEncoder&) = delete;
    TVaultEncoder& operator=(const TVaultEncoder&) = delete;

    // The whole file, in locked memory; false when no key could be derived.
    // The encrypted type carries history (if given).
    bool Encode(const TVaultStore& store, const TVaultHistory* history, TSecret& bytes);

private:
    TVaultType type_;
    TSecret password_;
    std::unique_ptr<TKelxSealer> sealer_;
};

}  // namespace kelmora
