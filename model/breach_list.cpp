#include "breach_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <nettle/sha1.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secure_memory.h"

namespace kelmora {

namespace {

constexpr std::size_t kHashDigits = 40;
constexpr std::size_t kBlockSize = 4096;
// Enough for a line (40 digits, a colon, a count, a line end) at either
// end of a block.
constexpr std::size_t kSlack = 128;
constexpr int kSamples = 16;

// One line of a block: where it starts and ends in the file, its hash
// digits (a view into the block) and its count.
struct TLine {
    uint64_t start = 0, next = 0;
    std::string_view hash;
    uint64_t count = 0;
};

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "HASH:COUNT", the line end already taken off (a carriage return too); the
// digits of a list in capitals, or of one in small letters.
bool ParseLine(std::string_view text, TLine& line, bool lowerCase) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() < kHashDigits + 2 || text.size() > kHashDigits + 21 || text[kHashDigits] != ':')
        return false;
    if (!std::all_of(text.begin(), text.begin() + kHashDigits, lowerCase ? IsLowerHex : IsUpperHex))
        return false;
    uint64_t count = 0;
    for (const char c : text.substr(kHashDigits + 1)) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        // A count beyond what 64 bits hold is taken as the largest.
        count = count > (UINT64_MAX - digit) / 10 ? UINT64_MAX : count * 10 + digit;
    }
    line.hash = text.substr(0, kHashDigits);
    line.count = count;
    return true;
}

// The first sixteen hex digits as a number, for interpolating.
uint64_t Lead(std::string_view hash) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = hash[i];
        v = v << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    }
    return v;
}

// nettle's SHA-1, loaded when a list is first looked into: the program
// does not pay for it at start.
struct TSha1 {
    decltype(&nettle_sha1_init) init;
    decltype(&nettle_sha1_update) update;
    decltype(&nettle_sha1_digest) digest;
};

const TSha1* Sha1() {
    static const TSha1 sha1 = [] {
        void* lib = ::dlopen("libnettle.so.8", RTLD_NOW | RTLD_LOCAL);
        TSha1 s{};
        if (lib == nullptr) return s;
        s.init = reinterpret_cast<decltype(s.init)>(::dlsym(lib, "nettle_sha1_init"));
        s.update = reinterpret_cast<decltype(s.update)>(::dlsym(lib, "nettle_sha1_update"));
        s.digest = reinterpret_cast<decltype(s.digest)>(::dlsym(lib, "nettle_sha1_digest"));
        return s;
    }();
    return sha1.init && sha1.update && sha1.digest ? &sha1 : nullptr;
}

// The password's SHA-1 in upper-case hex, made and kept in locked memory.
struct THashed {
    sha1_ctx ctx;
    uint8_t digest[SHA1_DIGEST_SIZE];
    char hex[kHashDigits];
};

}  // namespace

// What one read brought, in locked memory: it holds the hash looked for
// once it is found.
struct TBreachList::TBlock {
    char bytes[kBlockSize + 2 * kSlack];
    uint64_t at;
    std::size_t size;
};

TBreachList::TBreachList() : block_(static_cast<TBlock*>(SecureAllocate(sizeof(TBlock)))) {}

TBreachList::~TBreachList() {
    if (fd_ >= 0) ::close(fd_);
    SecureFree(block_, sizeof(TBlock));
}

bool TBreachList::ReadBlock(uint64_t at, uint64_t end) {
    end = std::min({end, size_, at + sizeof(block_->bytes)});
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(end - at);
    ++reads_;
    while (got < want) {
        const ssize_t n = ::pread(fd_, block_->bytes + got, want - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    block_->at = at;
    block_->size = got;
    return true;
}

namespace {

// The complete lines of a block; `fromLineStart` when the block begins at
// the start of a line (else its first, partial line is skipped). False for
// a line of another form.
template <typename Visit>
bool Lines(const char* bytes, std::size_t size, uint64_t at, bool fromLineStart, bool toEnd, bool lowerCase,
           Visit visit) {
    std::size_t i = 0;
    if (!fromLineStart) {
        const void* nl = std::memchr(bytes, '\n', size);
        if (nl == nullptr) return true;
        i = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes) + 1;
    }
    while (i < size) {
        const void* nl = std::memchr(bytes + i, '\n', size - i);
        const std::size_t end = nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes)
                                              : (toEnd ? size : std::size_t(-1));
        if (end == std::size_t(-1)) break;  // cut by the block's end
        TLine line;
        if (!ParseLine(std::string_view(bytes + i, end - i), line, lowerCase)) return false;
        line.start = at + i;
        line.next = at + std::min(end + 1, size);
        if (!visit(line)) return true;
        i = end + 1;
    }
    return true;
}

}  // namespace

TBreachListOpen TBreachList::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return TBreachListOpen::CannotOpen;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return TBreachListOpen::CannotOpen;
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ < kHashDigits + 2) return TBreachListOpen::NotAList;
    // Written in capitals by the downloader; in small letters by some
    // other tools. Told by the first line, and then every line must agree.
    if (!ReadBlock(0, kHashDigits)) return TBreachListOpen::CannotOpen;
    lowerCase_ = std::any_of(block_->bytes, block_->bytes + kHashDigits,
                             [](char c) { return c >= 'a' && c <= 'f'; });
    // Lines taken from all through the file: each a line of the form, each
    // after the one before.
    std::string previous;
    for (int s = 0; s <= kSamples; ++s) {
        const uint64_t at = s == kSamples ? (size_ > kBlockSize ? size_ - kBlockSize : 0)
                                          : size_ / kSamples * static_cast<uint64_t>(s);
        if (!ReadBlock(at, at + kBlockSize)) return TBreachListOpen::CannotOpen;
        // The first whole line of each sample; of the last block, its last.
        std::string first;
        const bool formed = Lines(block_->bytes, block_->size, at, at == 0, at + block_->size == size_,
                                  lowerCase_, [&](const TLine& line) {
                                      if (first.empty() || s == kSamples) first.assign(line.hash);
                                      return s == kSamples;
                                  });
        if (!formed || (first.empty() && size_ > kBlockSize)) return TBreachListOpen::NotAList;
        if (!first.empty()) {
            if (!previous.empty() && first < previous) return TBreachListOpen::Unsorted;
            previous = first;
        }
    }
    reads_ = 0;
    return TBreachListOpen::Ok;
}

std::optional<uint64_t> TBreachList::TimesSeen(std::string_view password) {
    const TSha1* sha1 = Sha1();
    if (fd_ < 0 || sha1 == nullptr) return std::nullopt;
    const auto hashed = MakeSecure<THashed>();
    sha1->init(&hashed->ctx);
    sha1->update(&hashed->ctx, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    sha1->digest(&hashed->ctx, SHA1_DIGEST_SIZE, hashed->digest);
    const char* const kHex = lowerCase_ ? "0123456789abcdef" : "0123456789ABCDEF";
    for (std::size_t i = 0; i < SHA1_DIGEST_SIZE; ++i) {
        hashed->hex[2 * i] = kHex[hashed->digest[i] >> 4];
        hashed->hex[2 * i + 1] = kHex[hashed->digest[i] & 15];
    }
    const std::string_view target(hashed->hex, kHashDigits);
    const uint64_t lead = Lead(target);

    // Every line before lo hashes below the target, every line from hi on
    // above it; lo is always the start of a line. Interpolation finds a
    // hash in a few reads where the hashes are spread evenly; a round that
    // did not halve the range is followed by one that halves it, so that
    // an uneven list is searched as fast as by halving alone.
    uint64_t lo = 0, hi = size_;
    long double loKey = 0, hiKey = 18446744073709551616.0L;
    bool halve = false;
    for (int round = 0; round < 256 && lo < hi; ++round) {
        const uint64_t width = hi - lo;
        uint64_t at = lo;
        if (halve && hi - lo > kBlockSize) {
            at = lo + (hi - lo) / 2 - kBlockSize / 2;
        } else if (hi - lo > kBlockSize) {
            const long double share = (static_cast<long double>(lead) - loKey) / (hiKey - loKey);
            const auto guess = lo + static_cast<uint64_t>(std::clamp(share, 0.0L, 1.0L) *
                                                          static_cast<long double>(hi - lo));
            at = std::max(lo, std::min(guess, hi - 1) > kBlockSize / 2 ? std::min(guess, hi - 1) - kBlockSize / 2 : 0);
        }
        if (!ReadBlock(at, std::min(hi + kSlack, at + kBlockSize + kSlack))) return std::nullopt;
        TLine first, last, found;
        bool any = false, ordered = true, hit = false;
        const bool formed = Lines(block_->bytes, block_->size, at, at == lo, at + block_->size == size_,
                                  lowerCase_, [&](const TLine& line) {
                                      if (line.start >= hi) return false;
                                      if (any && line.hash < last.hash) ordered = false;
                                      if (!any) first = line;
                                      any = true;
                                      last = line;
                                      if (line.hash == target) {
                                          found = line;
                                          hit = true;
                                      }
                                      return true;
                                  });
        if (!formed) return std::nullopt;
        if (!ordered) return std::nullopt;
        if (hit) return found.count;
        if (!any) {
            // Nothing but a part of one line between lo and hi: not there.
            if (at == lo) return 0;
            hi = at;
            continue;
        }
        if (Lead(first.hash) < loKey || Lead(last.hash) > hiKey) return std::nullopt;  // out of order
        if (target < first.hash) {
            if (at == lo) return 0;  // it would stand before the first line of the range
            hi = first.start;
            hiKey = Lead(first.hash);
        } else if (target > last.hash) {
            lo = last.next;
            loKey = Lead(last.hash);
        } else {
            return 0;  // between two neighbouring lines
        }
        halve = !halve && hi - lo > width / 2;
    }
    // Not decided within the rounds a list of any size needs: it cannot be
    // told, which is never "not there".
    if (lo >= hi) return 0;
    return std::nullopt;
}

}  // namespace kelmora
