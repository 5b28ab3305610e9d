// Writes a small-cost .kelx file with known values, for the independent
// reader in tests/kelx_independent_reader.py: of the version saves write,
// or of the version given. Version 3 carries a history: the first value
// was "erst" and "zweit" before, and the last one is at two versions.
// Run: write_kelx_sample <file> [version]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "encrypted_vault.h"
#include "secure_memory.h"
#include "vault_history.h"

using namespace kelmora;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return 2;
    const auto version = static_cast<uint8_t>(argc == 3 ? std::atoi(argv[2]) : kKelxVersion);
    SetKdfParamsForTesting(TKdfParams{2, 256});
    auto store = MakeSecure<TVaultStore>();
    auto before = MakeSecure<TVaultStore>();
    TVaultHistory history;
    const auto save = [&] {
        RecordChanges(history, *before, *store);
        *before = *store;
    };
    store->Set(0, 0, 0, "erst");
    save();
    store->Set(0, 0, 0, "zweit");
    save();
    store->Set(0, 0, 0, "Bildschirm \xE4\xF6\xFC\xDF");
    store->Set(1, 2, 1, std::string(255, 'x'));
    store->Set(17, 30, 6, "letzter Platz");
    save();
    // Reached twice: a second current version.
    TVaultHistory other;
    other.CopyFrom(history);
    auto there = MakeSecure<TVaultStore>();
    *there = *store;
    auto via = MakeSecure<TVaultStore>();
    *via = *store;
    via->Set(17, 30, 6, "umweg");
    RecordChanges(other, *store, *via);
    RecordChanges(other, *via, *there);
    ApplyHistoryMerge(*store, history, *there, other, DecideByHistory(*store, history, *there, other), {});
    const std::vector<uint8_t> file =
        TKelxSealer("Pa\xDFwort \x80", SaveKdfParams()).Seal(*store, &history, version);
    return !file.empty() && SaveFileAtomically(argv[1], file) ? 0 : 1;
}
