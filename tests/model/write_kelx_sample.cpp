// Writes a small-cost .kelx file with known values, for the independent
// reader in tests/kelx_independent_reader.py.
// Run: write_kelx_sample <file>
#include <cstdio>
#include <string>

#include "encrypted_vault.h"
#include "secure_memory.h"

using namespace kelmora;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    SetKdfParamsForTesting(TKdfParams{2, 256});
    auto store = MakeSecure<TVaultStore>();
    store->Set(0, 0, 0, "Bildschirm \xE4\xF6\xFC\xDF");
    store->Set(1, 2, 1, std::string(255, 'x'));
    store->Set(17, 30, 6, "letzter Platz");
    const bool ok = WriteEncryptedVaultFile(argv[1], *store, "Pa\xDFwort \x80") ==
                    TWriteResult::Created;
    return ok ? 0 : 1;
}
