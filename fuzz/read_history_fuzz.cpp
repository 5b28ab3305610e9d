// Feeds arbitrary bytes to the reader of a version 3 file's history, the
// part behind the authentication that a damaged or crafted file could still
// carry from a program with the right key. What is accepted must write back
// to exactly the bytes read, and merge with itself without a conflict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "secure_memory.h"
#include "vault_history.h"

using namespace kelmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TVaultHistory history;
    std::size_t used = 0;
    if (!DecodeHistory(std::span<const uint8_t>(data, size), history, &used)) return 0;
    if (used > size) std::abort();
    std::vector<uint8_t> again(EncodedHistorySize(history));
    EncodeHistory(history, again.data());
    if (again.size() != used || std::memcmp(again.data(), data, used) != 0) std::abort();
    auto texts = MakeSecure<TVaultStore>();
    TVaultHistory copy;
    copy.CopyFrom(history);
    const THistoryMerge m = DecideByHistory(*texts, history, *texts, copy);
    if (!m.conflicts.empty() || !m.fromThere.empty()) std::abort();
    ApplyHistoryMerge(*texts, history, *texts, copy, m, {});
    return 0;
}
