// Writes the fuzzer's seed corpus: valid vaults and each kind of damage.
// Run: make_seeds <folder> [--full]
// --full adds full-size vaults (about a megabyte each), for long sessions;
// they are made afresh each time rather than kept in the repository.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encrypted_vault.h"
#include "secure_memory.h"
#include "vault_file.h"

using namespace kelmora;
using Bytes = std::vector<uint8_t>;

static void Save(const std::string& dir, const char* name, const std::string& typed, Bytes file) {
    Bytes seed;
    seed.push_back(static_cast<uint8_t>(typed.size()));
    seed.insert(seed.end(), typed.begin(), typed.end());
    seed.insert(seed.end(), file.begin(), file.end());
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

static void Set32(Bytes& b, std::size_t pos, int32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

int main(int argc, char** argv) {
    const bool full = argc == 3 && std::string(argv[2]) == "--full";
    if (argc != 2 && !full) {
        std::fprintf(stderr, "usage: make_seeds <folder> [--full]\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto store = MakeSecure<TVaultStore>();
    store->Set(0, 0, 0, "abc\xE4\xDF");
    store->Set(8, 7, 0, std::string(255, 'z'));
    const Bytes good = EncodeVault(*store, "pw");
    Save(dir, "valid", "pw", good);
    Save(dir, "wrong-password", "PW", good);
    Bytes magic = good;
    magic[0] = 0xDB;
    Save(dir, "not-a-vault", "pw", magic);
    Save(dir, "truncated", "pw", Bytes(good.begin(), good.end() - 7));
    Bytes badLength = good;
    Set32(badLength, 8 + 8, 300 + 8668);
    Save(dir, "length-out-of-range", "pw", badLength);
    Bytes noKey;
    for (int32_t v : {kVaultMagic, 0, 1 + 8668}) {
        noKey.resize(noKey.size() + 4);
        Set32(noKey, noKey.size() - 4, v);
    }
    noKey.push_back('x');
    Save(dir, "no-key-stream", "", noKey);
    // The header of an encrypted vault with the fuzz build's small cost,
    // cut short: the whole file is a megabyte (see --full).
    const Bytes kelx = EncodeEncryptedVault(*store, "pw", TKdfParams{1, 8});
    Save(dir, "kelx-header", "pw", Bytes(kelx.begin(), kelx.begin() + 200));
    const Bytes kelxV1 = EncodeEncryptedVault(*store, "pw", TKdfParams{1, 8}, 1);
    Save(dir, "kelx-header-v1", "pw", Bytes(kelxV1.begin(), kelxV1.begin() + 200));
    if (full) {
        auto big = MakeSecure<TVaultStore>();
        for (int32_t n = 0; n < kValueCount; ++n)
            big->SetByIndex(n, std::string(255, static_cast<char>(n)));
        const std::string longPassword(256, 'K');
        Save(dir, "full-size", "Sesam", EncodeVault(*big, "Sesam"));
        Bytes fullBlock;
        fullBlock.push_back(255);
        fullBlock.push_back(0);  // the target repeats 64 bytes 8 times: 512 characters
        const std::string typed(64, 'K');
        fullBlock.insert(fullBlock.end(), typed.begin(), typed.end());
        const Bytes file = EncodeVault(*big, longPassword);
        fullBlock.insert(fullBlock.end(), file.begin(), file.end());
        Save(dir, "kelx-full", "pw", kelx);
        std::ofstream(dir + "/full-size-long-password", std::ios::binary)
            .write(reinterpret_cast<const char*>(fullBlock.data()),
                   static_cast<std::streamsize>(fullBlock.size()));
    }
    return 0;
}
