// A scratch folder per test, and small helpers for files and stores.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "secure_memory.h"
#include "vault_store.h"

namespace kelmora {

using Bytes = std::vector<uint8_t>;

// How many rounds a long test runs: the named environment variable (at
// least 1) where it is set, else the fallback.
inline int RoundsFromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::max(1, std::atoi(value)) : fallback;
}

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes with a 32-bit integer, little-endian, in place of the four at pos.
inline Bytes WithInt32(Bytes b, std::size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// The bytes with the bits of mask flipped in the byte at pos.
inline Bytes WithBit(Bytes b, std::size_t pos, uint8_t mask) {
    b[pos] ^= mask;
    return b;
}

// A store with a recognisable value in every slot, so that "unchanged"
// after a refused read means something.
inline SecurePtr<TVaultStore> PatternStore() {
    auto s = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) s->SetByIndex(n, "alt " + std::to_string(n));
    return s;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kelmora-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::set<std::string> Listing() const { return ListingOf(dir); }

    static std::set<std::string> ListingOf(const std::string& folder) {
        std::set<std::string> names;
        DIR* d = opendir(folder.c_str());
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
        return names;
    }

    std::string dir;
};

}  // namespace kelmora
