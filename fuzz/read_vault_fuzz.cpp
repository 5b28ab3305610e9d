// Feeds arbitrary file bytes and typed passwords to the vault readers: the
// .kel reader, and the .kelx reader for bytes that start like one (with
// small key-derivation limits, so a run is not spent deriving keys).
// Input layout: one byte n, then n bytes of typed password (n counts
// 0 to 255, plus a longer password when the top bit of a second byte is
// set), then the file's bytes. A file that loads must survive a save and a
// read with the same password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <span>
#include <string>

#include "encrypted_vault.h"
#include "secure_memory.h"
#include "vault_file.h"
#include "vault_io.h"

using namespace kelmora;

namespace {

TVaultStore& Baseline() {
    static auto store = [] {
        auto s = MakeSecure<TVaultStore>();
        for (int32_t n = 0; n < kValueCount; ++n) s->SetByIndex(n, std::to_string(n * 7919));
        return s;
    }();
    return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t n = data[0];
    std::size_t pos = 1;
    std::string typed;
    if (n == 255 && size >= 2) {
        // Passwords past the 256-character block, built by repetition.
        const std::size_t reps = 1 + data[1] % 4;
        pos = 2;
        n = std::min<std::size_t>(size - pos, 64);
        for (std::size_t r = 0; r < reps * 8; ++r)
            typed.append(reinterpret_cast<const char*>(data + pos), n);
    } else {
        n = std::min(n, size - pos);
        typed.assign(reinterpret_cast<const char*>(data + pos), n);
    }
    pos += n;
    const std::span<const uint8_t> file(data + pos, size - pos);

    static auto store = MakeSecure<TVaultStore>();
    static const bool limited = [] {
        SetKdfLimitsForTesting(TKdfParams{2, 64});
        SetKdfParamsForTesting(TKdfParams{1, 8});
        return true;
    }();
    (void)limited;
    std::memcpy(static_cast<void*>(store.get()), &Baseline(), sizeof(TVaultStore));
    if (LooksEncrypted(file)) {
        const TReadResult r = ReadEncryptedVaultBytes(file, typed, *store);
        if (r != TReadResult::Loaded && !(*store == Baseline())) std::abort();
        return 0;
    }
    const TReadResult r = ReadVaultBytes(file, typed, *store);
    if (r != TReadResult::Loaded && !(*store == Baseline())) std::abort();
    if (r == TReadResult::Loaded) {
        // What was loaded must survive a save and a read with the same password.
        if (typed.empty()) return 0;
        auto again = MakeSecure<TVaultStore>();
        if (ReadVaultBytes(EncodeVault(*store, typed), typed, *again) != TReadResult::Loaded ||
            !(*again == *store))
            std::abort();
    }
    return 0;
}
