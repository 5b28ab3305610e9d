// A downloaded list of known passwords, as the Pwned Passwords downloader
// writes it (SHA-1 of the password's UTF-8 form, ordered by hash): lines
// "HASH:COUNT", HASH forty hexadecimal digits (capitals, or small letters
// throughout). Some 35 GB: never read whole, but found into with a few
// positioned reads per password, by interpolation (the hashes are spread
// evenly), halving where that does not narrow it. Nothing about the
// passwords leaves the process, and nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

enum class TBreachListOpen { Ok, CannotOpen, NotAList, Unsorted };

class TBreachList {
public:
    TBreachList();
    ~TBreachList();
    TBreachList(const TBreachList&) = delete;
    TBreachList& operator=(const TBreachList&) = delete;

    // Checks the form of its first and last lines and the order of lines
    // taken from all through it.
    TBreachListOpen Open(const std::string& path);
    // How often the password (its UTF-8 bytes) was seen, at most the
    // largest 64-bit number; 0 when it is not in the list; nothing when it
    // cannot be told (the list turns out malformed or out of order on the
    // way).
    std::optional<uint64_t> TimesSeen(std::string_view password);
    // Positioned reads made by TimesSeen so far.
    uint64_t Reads() const { return reads_; }

private:
    struct TBlock;
    bool ReadBlock(uint64_t at, uint64_t end);

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t reads_ = 0;
    bool lowerCase_ = false;
    TBlock* block_;
};

}  // namespace kelmora
