// What every value was before: for each value that ever changed, the
// versions it had (keyed hashes, enough to tell which of two copies of the
// vault is newer for that value) and its last few earlier texts. Two copies
// of one vault are then merged value by value without clocks, machine ids
// or settings, and only a value both copies changed is asked about.
//
// Everything here lives in locked memory. The layout in the file is in
// docs/kelx-format.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "secure_memory.h"
#include "vault_store.h"

namespace kelmora {

inline constexpr std::size_t kVersionIdSize = 16;
inline constexpr std::size_t kHistoryKeySize = 32;
// Versions a value may be at once: more than one after two copies reached
// the same text each on its own way.
inline constexpr std::size_t kMaxCurrentVersions = 4;
// Earlier versions remembered per value. Two copies are told apart for a
// value as long as neither changed it more often than this since they last
// shared a version; past it, the value is asked about.
inline constexpr std::size_t kVersionChainLength = 32;
// Earlier texts kept per value, to be brought back.
inline constexpr std::size_t kKeptValues = 5;

using TVersionId = std::array<uint8_t, kVersionIdSize>;

// The versions of one value, being built. Plain data, all zero when empty.
struct TValueVersions {
    uint8_t currentCount;
    uint8_t chainCount;
    uint8_t keptCount;
    TVersionId current[kMaxCurrentVersions];
    // Newest first.
    TVersionId chain[kVersionChainLength];
    // Newest first, never empty texts.
    TStoredValue kept[kKeptValues];

    std::span<const TVersionId> Current() const { return {current, currentCount}; }
    std::span<const TVersionId> Chain() const { return {chain, chainCount}; }
    std::string_view Kept(std::size_t i) const { return {kept[i].Chars, kept[i].Length}; }
};

// One value's record as it is kept: its three counts, its ids and its kept
// texts, packed as in the file.
class TVersionsView {
public:
    explicit TVersionsView(const uint8_t* record) : p_(record) {}
    std::span<const TVersionId> Current() const { return {Ids(), p_[0]}; }
    std::span<const TVersionId> Chain() const { return {Ids() + p_[0], p_[1]}; }
    std::size_t KeptCount() const { return p_[2]; }
    std::string_view Kept(std::size_t i) const;
    // The record's bytes.
    std::size_t Size() const;
    const uint8_t* Data() const { return p_; }

private:
    const TVersionId* Ids() const { return reinterpret_cast<const TVersionId*>(p_ + 3); }
    const uint8_t* p_;
};

class TVaultHistory {
public:
    TVaultHistory();
    ~TVaultHistory();
    TVaultHistory(const TVaultHistory&) = delete;
    TVaultHistory& operator=(const TVaultHistory&) = delete;
    TVaultHistory(TVaultHistory&& other) noexcept;
    TVaultHistory& operator=(TVaultHistory&& other) noexcept;

    void CopyFrom(const TVaultHistory& other);

    // The key the version hashes of this vault are made with; copies of one
    // vault share it, so a vault without one has no history to compare.
    bool HasKey() const { return hasKey_; }
    void MakeKey();
    void SetKey(std::span<const uint8_t, kHistoryKeySize> key);
    std::span<const uint8_t, kHistoryKeySize> Key() const;
    bool SharesKeyWith(const TVaultHistory& other) const;

    // The record of value n, or none when it never changed; valid until the
    // history changes.
    std::optional<TVersionsView> Find(int32_t n) const;
    // Value n's record becomes versions (at least one current one).
    void Put(int32_t n, const TValueVersions& versions);
    // Value n's record becomes a copy of another's.
    void Put(int32_t n, TVersionsView record);
    // Forgets what value n was (for a vault that is handed on).
    void Forget(int32_t n);
    // Forgets it for every value; the key stays.
    void ForgetAll();
    int32_t RecordCount() const;
    // Room for this many bytes of records, made at once.
    void Reserve(std::size_t bytes);

    // The version of a value that never changed: a hash of its text alone.
    TVersionId FirstVersion(int32_t n, std::string_view text) const;
    // The ids of value n's current version when its text is text.
    std::span<const TVersionId> CurrentOf(int32_t n, std::string_view text, TVersionId& scratch) const;

    // Hash of a new version: kind, value number, text and the versions it
    // follows.
    TVersionId NextVersion(char kind, int32_t n, std::string_view text,
                           std::span<const TVersionId> parents,
                           std::span<const TVersionId> moreParents = {}) const;

private:
    // Room for bytes more at the end, the records packed anew where that
    // makes room.
    uint8_t* Append(std::size_t bytes);

    SecurePtr<std::array<uint8_t, kHistoryKeySize>> key_;
    bool hasKey_ = false;
    // Where each value's record starts in the arena, -1 for none.
    std::array<int32_t, kValueCount> slot_;
    // The records, in locked memory; records replaced or forgotten leave
    // wiped bytes behind until the arena is packed.
    uint8_t* arena_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t live_ = 0;
};

// Records a new version of every value whose text in now differs from was
// (the texts the history's current versions belong to): its old version
// and text move into its chain and kept texts. Makes a key where there is
// none. A deletion is a new version like any other.
void RecordChanges(TVaultHistory& history, const TVaultStore& was, const TVaultStore& now);

enum class TValueMerge : uint8_t {
    Same,      // equal texts, and the versions already agree
    Join,      // equal texts reached on two ways: both versions kept
    Here,      // here is newer, or only here changed
    There,     // there is newer
    Conflict,  // both changed it since they last agreed, differently
};

struct THistoryMerge {
    std::vector<TValueMerge> decision;  // one per value
    std::vector<int32_t> fromThere;     // value numbers taken, store order
    std::vector<int32_t> conflicts;
};

// Decides value by value which side is newer; nothing is written. Both
// histories must share their key.
THistoryMerge DecideByHistory(const TVaultStore& hereTexts, const TVaultHistory& here,
                              const TVaultStore& thereTexts, const TVaultHistory& there);

// Writes the decisions into here; chosenThere are the conflicts for which
// the other side's text was chosen. A settled conflict becomes a version
// that follows both sides, so that neither copy asks again.
void ApplyHistoryMerge(TVaultStore& hereTexts, TVaultHistory& here, const TVaultStore& thereTexts,
                       const TVaultHistory& there, const THistoryMerge& merge,
                       const std::vector<int32_t>& chosenThere);

// The history's part of an encrypted file's content: its size, and the
// bytes written to out, which has room for them.
std::size_t EncodedHistorySize(const TVaultHistory& history);
void EncodeHistory(const TVaultHistory& history, uint8_t* out);

// Reads it from the start of bytes: false for a record out of order or of
// an unknown value, counts beyond the limits, a version repeated within a
// value (a loop) or an empty kept text. used (if given) receives how many
// bytes it took; without it, anything left over is refused too. history
// changes only on true.
bool DecodeHistory(std::span<const uint8_t> bytes, TVaultHistory& history,
                   std::size_t* used = nullptr);

}  // namespace kelmora
