// Lists of known passwords in the downloader's form, made for tests and
// the benchmark: hashes spread evenly, in order, with given passwords'
// hashes among them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <nettle/sha1.h>
#include <random>
#include <string>

namespace kelmora {

inline std::string Sha1Hex(const std::string& password) {
    sha1_ctx ctx;
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_init(&ctx);
    sha1_update(&ctx, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, digest);
    char hex[41];
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    return std::string(hex, 40);
}

// `lines` hashes and the given passwords' hashes, lines ending in CR LF;
// false when the file cannot be written.
inline bool WriteList(const std::string& path, uint64_t lines, const std::map<std::string, uint64_t>& known) {
    std::map<std::string, uint64_t> inserted;
    for (const auto& [password, count] : known) inserted[Sha1Hex(password)] = count;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    std::mt19937_64 random(42);
    const unsigned __int128 step = (static_cast<unsigned __int128>(1) << 64) / lines;
    unsigned __int128 lead = 0;
    auto next = inserted.begin();
    char line[80];
    for (uint64_t i = 0; i < lines; ++i) {
        lead += 1 + random() % static_cast<uint64_t>(2 * step);
        if (lead >> 64) break;
        const int n = std::snprintf(line, sizeof line, "%016llX%08llX%016llX:%llu\r\n",
                                    static_cast<unsigned long long>(lead), static_cast<unsigned long long>(random() >> 32),
                                    static_cast<unsigned long long>(random()),
                                    static_cast<unsigned long long>(1 + random() % 50));
        const std::string hash(line, 40);
        while (next != inserted.end() && next->first < hash) {
            std::fprintf(out, "%s:%llu\r\n", next->first.c_str(), static_cast<unsigned long long>(next->second));
            ++next;
        }
        std::fwrite(line, 1, static_cast<std::size_t>(n), out);
    }
    for (; next != inserted.end(); ++next)
        std::fprintf(out, "%s:%llu\r\n", next->first.c_str(), static_cast<unsigned long long>(next->second));
    return std::fclose(out) == 0;
}

}  // namespace kelmora
