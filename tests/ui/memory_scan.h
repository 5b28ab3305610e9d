// Where a secret may still be found in the program's own memory: every
// readable mapping outside locked memory is searched for any few
// characters in a row of it, in every encoding a copy could take. The
// test's own copy of the secret is kept masked (each byte XOR kMask), so
// that the search does not find the test itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "secure_memory.h"

namespace kelmora::ui::testing {

inline constexpr uint8_t kMask = 0x5A;

// The masked text in the encodings a copy could take.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> MaskedEncodings(const std::string& masked) {
    std::vector<uint8_t> latin1, utf16, utf8;
    for (char m : masked) {
        const auto code = static_cast<uint8_t>(m ^ kMask);
        latin1.push_back(code ^ kMask);
        utf16.push_back(code ^ kMask);
        utf16.push_back(0 ^ kMask);
        if (code < 0x80) {
            utf8.push_back(code ^ kMask);
        } else {
            utf8.push_back(static_cast<uint8_t>(0xC0 | code >> 6) ^ kMask);
            utf8.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)) ^ kMask);
        }
    }
    return {{"Windows-1252", latin1}, {"UTF-16", utf16}, {"UTF-8", utf8}};
}

// A password of the given length, masked, from characters every vault
// type stores (Latin-1, so the Windows-1252 byte is the character's code).
inline std::string MaskedPasswordOfLength(std::size_t length, unsigned seed) {
    static const char16_t kChars[] = u"abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ0123456789"
                                     u"!#$%&*+-.:;=?@_ßäöüÄÖÜé";
    std::string masked;
    unsigned x = seed;
    for (std::size_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        const char16_t ch = kChars[(x >> 16) % (std::size(kChars) - 1)];
        masked.push_back(static_cast<char>(static_cast<uint8_t>(ch) ^ kMask));
    }
    return masked;
}

// Every place in readable memory outside locked memory that holds any six
// characters in a row of the masked text, in any of its encodings.
inline std::vector<std::string> FindPiecesInMemory(const std::string& masked, std::size_t piece = 6) {
    struct Needle {
        std::string encoding;
        std::vector<uint8_t> bytes;  // masked
    };
    std::vector<Needle> needles;
    for (std::size_t start = 0; start + piece <= masked.size(); ++start)
        for (auto& [encoding, bytes] : MaskedEncodings(masked.substr(start, piece)))
            needles.push_back({encoding, bytes});
    std::vector<std::vector<std::size_t>> byFirstTwo(1 << 16);
    for (std::size_t n = 0; n < needles.size(); ++n) {
        const auto& b = needles[n].bytes;
        byFirstTwo[(b[0] ^ kMask) | (b[1] ^ kMask) << 8].push_back(n);
    }
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(mem, 0);
    constexpr std::size_t kChunk = 1 << 20;
    constexpr std::size_t kOverlap = 64;
    auto* buffer = static_cast<uint8_t*>(SecureAllocate(kChunk + kOverlap));
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, dev, inode, name;
        in >> range >> perms >> offset >> dev >> inode;
        std::getline(in, name);
        if (perms.empty() || perms[0] != 'r' || name.find("[vvar]") != std::string::npos ||
            name.find("[vsyscall]") != std::string::npos)
            continue;
        const auto dash = range.find('-');
        const uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (IsSecureMemory(reinterpret_cast<const void*>(begin))) continue;
        for (uintptr_t at = begin; at < end; at += kChunk) {
            const std::size_t want = std::min<uintptr_t>(kChunk + kOverlap, end - at);
            const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 1) break;
            for (ssize_t i = 0; i + 1 < got && i < static_cast<ssize_t>(kChunk); ++i) {
                for (std::size_t n : byFirstTwo[buffer[i] | buffer[i + 1] << 8]) {
                    const auto& b = needles[n].bytes;
                    if (i + static_cast<ssize_t>(b.size()) > got) continue;
                    std::size_t k = 2;
                    while (k < b.size() && buffer[i + k] == (b[k] ^ kMask)) ++k;
                    if (k == b.size())
                        found.push_back(needles[n].encoding + " at " + name + " +" +
                                        std::to_string(at + i - begin));
                }
            }
        }
    }
    SecureFree(buffer, kChunk + kOverlap);
    close(mem);
    return found;
}

// Overwrites the stack below the caller's frame: frames of calls that have
// returned, which nothing keeps and the next calls overwrite anyway.
__attribute__((noinline)) inline void ScrubDeadStack() {
    char scratch[256 * 1024];
    SecureWipe(scratch, sizeof(scratch));
}

}  // namespace kelmora::ui::testing
