// Writes a small-cost .kelx file with known values, for the independent
// reader in tests/kelx_independent_reader.py: of the version saves write,
// or of the version given.
// Run: write_kelx_sample <file> [version]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "encrypted_vault.h"
#include "secure_memory.h"

using namespace kelmora;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const auto version = static_cast<uint8_t>(argc == 3 ? std::atoi(argv[2]) : kKelxVersion);
    SetKdfParamsForTesting(TKdfParams{2, 256});
    auto store = MakeSecure<TVaultStore>();
    store->Set(0, 0, 0, "Bildschirm \xE4\xF6\xFC\xDF");
    store->Set(1, 2, 1, std::string(255, 'x'));
    store->Set(17, 30, 6, "letzter Platz");
    const std::vector<uint8_t> file =
        EncodeEncryptedVault(*store, "Pa\xDFwort \x80", SaveKdfParams(), version);
    return !file.empty() && SaveFileAtomically(argv[1], file) ? 0 : 1;
}
