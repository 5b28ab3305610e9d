// The file-level reader: the input's bytes as a file on disk, read through
// ReadVaultFile with a fixed password, so the path from open to store is
// fuzzed as a whole (short reads, sizes past the largest vault).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "encrypted_vault.h"
#include "secure_memory.h"
#include "vault_file.h"

using namespace kelmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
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
    for (const char* typed : {"Sesam", "pw"}) {
        const TReadResult r = ReadVaultFile(path, typed, *store);
        if (r == TReadResult::CannotOpen) std::abort();  // the file is there
        if (r != TReadResult::Loaded && !(*store == *before)) std::abort();
        if (r == TReadResult::Loaded) return 0;
    }
    return 0;
}
