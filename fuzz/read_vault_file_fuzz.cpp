// The file-level reader: the input as a file on disk, read through
// ReadVaultFile, so the path from open to store is fuzzed as a whole (short
// reads, sizes past the largest vault, either type by its first bytes).
// Input layout as for read_vault_fuzz: one byte n, n bytes of typed
// password, then the file's bytes, so both share one seed corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

#include "encrypted_vault.h"
#include "secure_memory.h"
#include "vault_file.h"
#include "vault_io.h"

using namespace kelmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t inputSize) {
    if (inputSize < 1) return 0;
    const std::size_t n = std::min<std::size_t>(input[0], inputSize - 1);
    const std::string typed(reinterpret_cast<const char*>(input + 1), n);
    const uint8_t* data = input + 1 + n;
    const std::size_t size = inputSize - 1 - n;
    static const std::string path = [] {
        char tmpl[] = "/tmp/kelmora-fuzz-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(tmpl);
    }();
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    static const bool limited = [] {
        SetKdfLimitsForTesting(TKdfParams{2, 64});
        return true;
    }();
    (void)limited;
    static auto store = MakeSecure<TVaultStore>();
    static auto before = MakeSecure<TVaultStore>();
    store->Clear();
    store->Set(3, 4, 5, "vorher");
    std::memcpy(static_cast<void*>(before.get()), store.get(), sizeof(TVaultStore));
    const TReadResult r = ReadVaultFile(path, typed, *store);
    // The file is there and nothing else writes it.
    if (r == TReadResult::CannotOpen || r == TReadResult::Changing) std::abort();
    if (r != TReadResult::Loaded && !(*store == *before)) std::abort();
    return 0;
}
