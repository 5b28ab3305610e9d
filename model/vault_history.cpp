#include "vault_history.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "little_endian.h"

namespace kelmora {
namespace {

bool Contains(std::span<const TVersionId> ids, const TVersionId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool AnyIn(std::span<const TVersionId> ids, std::span<const TVersionId> in) {
    return std::any_of(ids.begin(), ids.end(), [&](const TVersionId& id) { return Contains(in, id); });
}

// Adds ids not there yet, up to the limit.
void AddIds(TVersionId* to, uint8_t& count, std::size_t limit, std::span<const TVersionId> ids) {
    for (const TVersionId& id : ids) {
        if (count >= limit) return;
        if (!Contains({to, count}, id)) to[count++] = id;
    }
}

void AddKept(TValueVersions& v, std::string_view text) {
    if (text.empty() || v.keptCount >= kKeptValues) return;
    for (std::size_t i = 0; i < v.keptCount; ++i)
        if (v.Kept(i) == text) return;
    TStoredValue& slot = v.kept[v.keptCount++];
    slot.Length = static_cast<uint8_t>(std::min(text.size(), kMaxValueLength));
    std::memcpy(slot.Chars, text.data(), slot.Length);
    std::memset(slot.Chars + slot.Length, 0, kMaxValueLength - slot.Length);
}

// Scratch records in locked memory, for building a value's new record from
// its old one.
SecurePtr<TValueVersions> Scratch() { return MakeSecure<TValueVersions>(); }

}  // namespace

TVaultHistory::TVaultHistory() : key_(MakeSecure<std::array<uint8_t, kHistoryKeySize>>()) { slot_.fill(-1); }

TVaultHistory::~TVaultHistory() { SecureFree(pool_, capacity_ * sizeof(TValueVersions)); }

TVaultHistory::TVaultHistory(TVaultHistory&& other) noexcept
    : key_(std::move(other.key_)),
      hasKey_(other.hasKey_),
      slot_(other.slot_),
      pool_(other.pool_),
      capacity_(other.capacity_),
      used_(other.used_),
      free_(std::move(other.free_)) {
    other.pool_ = nullptr;
    other.capacity_ = other.used_ = 0;
    other.hasKey_ = false;
    other.slot_.fill(-1);
}

TVaultHistory& TVaultHistory::operator=(TVaultHistory&& other) noexcept {
    if (this != &other) {
        SecureFree(pool_, capacity_ * sizeof(TValueVersions));
        key_ = std::move(other.key_);
        hasKey_ = other.hasKey_;
        slot_ = other.slot_;
        pool_ = other.pool_;
        capacity_ = other.capacity_;
        used_ = other.used_;
        free_ = std::move(other.free_);
        other.pool_ = nullptr;
        other.capacity_ = other.used_ = 0;
        other.hasKey_ = false;
        other.slot_.fill(-1);
    }
    return *this;
}

void TVaultHistory::CopyFrom(const TVaultHistory& other) {
    if (this == &other) return;
    if (!key_) key_ = MakeSecure<std::array<uint8_t, kHistoryKeySize>>();
    *key_ = *other.key_;
    hasKey_ = other.hasKey_;
    if (capacity_ < other.used_) {
        SecureFree(pool_, capacity_ * sizeof(TValueVersions));
        pool_ = nullptr;
        capacity_ = 0;
        pool_ = static_cast<TValueVersions*>(SecureAllocate(other.used_ * sizeof(TValueVersions)));
        capacity_ = other.used_;
    }
    if (other.used_ != 0) std::memcpy(pool_, other.pool_, other.used_ * sizeof(TValueVersions));
    if (used_ > other.used_) SecureWipe(pool_ + other.used_, (used_ - other.used_) * sizeof(TValueVersions));
    used_ = other.used_;
    slot_ = other.slot_;
    free_ = other.free_;
}

void TVaultHistory::MakeKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    if (!key_) key_ = MakeSecure<std::array<uint8_t, kHistoryKeySize>>();
    randombytes_buf(key_->data(), kHistoryKeySize);
    hasKey_ = true;
}

void TVaultHistory::SetKey(std::span<const uint8_t, kHistoryKeySize> key) {
    if (!key_) key_ = MakeSecure<std::array<uint8_t, kHistoryKeySize>>();
    std::memcpy(key_->data(), key.data(), kHistoryKeySize);
    hasKey_ = true;
}

std::span<const uint8_t, kHistoryKeySize> TVaultHistory::Key() const {
    return std::span<const uint8_t, kHistoryKeySize>(key_->data(), kHistoryKeySize);
}

bool TVaultHistory::SharesKeyWith(const TVaultHistory& other) const {
    return hasKey_ && other.hasKey_ && sodium_memcmp(key_->data(), other.key_->data(), kHistoryKeySize) == 0;
}

const TValueVersions* TVaultHistory::Find(int32_t n) const {
    return slot_[static_cast<std::size_t>(n)] < 0 ? nullptr : &pool_[slot_[static_cast<std::size_t>(n)]];
}

TValueVersions& TVaultHistory::Record(int32_t n) {
    int32_t& slot = slot_[static_cast<std::size_t>(n)];
    if (slot >= 0) return pool_[slot];
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        return pool_[slot];
    }
    if (used_ == capacity_) {
        // Grows in steps, all of it in locked memory; the old block is
        // wiped as it is given back.
        const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>(capacity_ * 2, 64), kValueCount);
        auto* pool = static_cast<TValueVersions*>(SecureAllocate(grown * sizeof(TValueVersions)));
        if (used_ != 0) std::memcpy(pool, pool_, used_ * sizeof(TValueVersions));
        SecureFree(pool_, capacity_ * sizeof(TValueVersions));
        pool_ = pool;
        capacity_ = grown;
    }
    slot = static_cast<int32_t>(used_++);
    return pool_[slot];
}

void TVaultHistory::Forget(int32_t n) {
    int32_t& slot = slot_[static_cast<std::size_t>(n)];
    if (slot < 0) return;
    SecureWipe(&pool_[slot], sizeof(TValueVersions));
    free_.push_back(slot);
    slot = -1;
}

void TVaultHistory::ForgetAll() {
    SecureWipe(pool_, used_ * sizeof(TValueVersions));
    used_ = 0;
    free_.clear();
    slot_.fill(-1);
}

int32_t TVaultHistory::RecordCount() const {
    return static_cast<int32_t>(std::count_if(slot_.begin(), slot_.end(), [](int32_t s) { return s >= 0; }));
}

TVersionId TVaultHistory::NextVersion(char kind, int32_t n, std::string_view text,
                                      std::span<const TVersionId> parents,
                                      std::span<const TVersionId> moreParents) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, key_->data(), kHistoryKeySize, kVersionIdSize);
    uint8_t head[4] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(text.size())};
    crypto_generichash_update(&state, head, sizeof(head));
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (const auto ids : {parents, moreParents})
        for (const TVersionId& id : ids) crypto_generichash_update(&state, id.data(), id.size());
    TVersionId id;
    crypto_generichash_final(&state, id.data(), id.size());
    SecureWipe(&state, sizeof(state));
    return id;
}

TVersionId TVaultHistory::FirstVersion(int32_t n, std::string_view text) const {
    return NextVersion('g', n, text, {});
}

std::span<const TVersionId> TVaultHistory::CurrentOf(int32_t n, std::string_view text,
                                                      TVersionId& scratch) const {
    if (const TValueVersions* v = Find(n)) return v->Current();
    scratch = FirstVersion(n, text);
    return {&scratch, 1};
}

void RecordChanges(TVaultHistory& history, const TVaultStore& was, const TVaultStore& now) {
    if (!history.HasKey()) history.MakeKey();
    auto next = Scratch();
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view before = was.GetByIndex(n);
        const std::string_view after = now.GetByIndex(n);
        if (before == after) continue;
        TVersionId first;
        const std::span<const TVersionId> old = history.CurrentOf(n, before, first);
        const TValueVersions* record = history.Find(n);
        std::memset(static_cast<void*>(next.get()), 0, sizeof(TValueVersions));
        next->current[0] = history.NextVersion('v', n, after, old);
        next->currentCount = 1;
        AddIds(next->chain, next->chainCount, kVersionChainLength, old);
        AddKept(*next, before);
        if (record != nullptr) {
            AddIds(next->chain, next->chainCount, kVersionChainLength, record->Chain());
            for (std::size_t i = 0; i < record->keptCount; ++i) AddKept(*next, record->Kept(i));
        }
        std::memcpy(static_cast<void*>(&history.Record(n)), next.get(), sizeof(TValueVersions));
    }
}

THistoryMerge DecideByHistory(const TVaultStore& hereTexts, const TVaultHistory& here,
                              const TVaultStore& thereTexts, const TVaultHistory& there) {
    THistoryMerge merge;
    merge.decision.resize(kValueCount, TValueMerge::Same);
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view h = hereTexts.GetByIndex(n);
        const std::string_view t = thereTexts.GetByIndex(n);
        const TValueVersions* hv = here.Find(n);
        const TValueVersions* tv = there.Find(n);
        TValueMerge& d = merge.decision[static_cast<std::size_t>(n)];
        // Values neither side ever changed need no hashing: equal texts
        // agree, different ones have no common version.
        if (hv == nullptr && tv == nullptr) {
            d = h == t ? TValueMerge::Same : TValueMerge::Conflict;
        } else {
            TVersionId hFirst, tFirst;
            const std::span<const TVersionId> hIds = here.CurrentOf(n, h, hFirst);
            const std::span<const TVersionId> tIds = there.CurrentOf(n, t, tFirst);
            const std::span<const TVersionId> hChain = hv != nullptr ? hv->Chain() : std::span<const TVersionId>();
            const std::span<const TVersionId> tChain = tv != nullptr ? tv->Chain() : std::span<const TVersionId>();
            if (h == t) {
                const bool known = std::all_of(tIds.begin(), tIds.end(), [&](const TVersionId& id) {
                    return Contains(hIds, id) || Contains(hChain, id);
                });
                d = known ? TValueMerge::Same : TValueMerge::Join;
            } else if (AnyIn(hIds, tChain)) {
                d = TValueMerge::There;
            } else if (AnyIn(tIds, hChain)) {
                d = TValueMerge::Here;
            } else {
                d = TValueMerge::Conflict;
            }
        }
        if (d == TValueMerge::There) merge.fromThere.push_back(n);
        if (d == TValueMerge::Conflict) merge.conflicts.push_back(n);
    }
    return merge;
}

void ApplyHistoryMerge(TVaultStore& hereTexts, TVaultHistory& here, const TVaultStore& thereTexts,
                       const TVaultHistory& there, const THistoryMerge& merge,
                       const std::vector<int32_t>& chosenThere) {
    auto next = Scratch();
    for (int32_t n = 0; n < kValueCount; ++n) {
        const TValueMerge d = merge.decision[static_cast<std::size_t>(n)];
        if (d == TValueMerge::Same || d == TValueMerge::Here) continue;
        const std::string_view h = hereTexts.GetByIndex(n);
        const std::string_view t = thereTexts.GetByIndex(n);
        const TValueVersions* hv = here.Find(n);
        const TValueVersions* tv = there.Find(n);
        if (d == TValueMerge::There) {
            hereTexts.SetByIndex(n, t);
            if (tv == nullptr) {
                here.Forget(n);
            } else {
                std::memcpy(static_cast<void*>(&here.Record(n)), tv, sizeof(TValueVersions));
            }
            continue;
        }
        TVersionId hFirst, tFirst;
        const std::span<const TVersionId> hIds = here.CurrentOf(n, h, hFirst);
        const std::span<const TVersionId> tIds = there.CurrentOf(n, t, tFirst);
        std::memset(static_cast<void*>(next.get()), 0, sizeof(TValueVersions));
        const bool theirs = d == TValueMerge::Conflict &&
                            std::binary_search(chosenThere.begin(), chosenThere.end(), n);
        if (d == TValueMerge::Join) {
            // The same text reached twice: both versions stand for it.
            AddIds(next->current, next->currentCount, kMaxCurrentVersions, hIds);
            AddIds(next->current, next->currentCount, kMaxCurrentVersions, tIds);
        } else {
            // Settled: a version that follows both sides.
            next->current[0] = here.NextVersion('m', n, theirs ? t : h, hIds, tIds);
            next->currentCount = 1;
            AddIds(next->chain, next->chainCount, kVersionChainLength, hIds);
            AddIds(next->chain, next->chainCount, kVersionChainLength, tIds);
            AddKept(*next, theirs ? h : t);
        }
        // Both chains, newest first from either side in turn.
        const std::span<const TVersionId> hChain = hv != nullptr ? hv->Chain() : std::span<const TVersionId>();
        const std::span<const TVersionId> tChain = tv != nullptr ? tv->Chain() : std::span<const TVersionId>();
        for (std::size_t i = 0; i < std::max(hChain.size(), tChain.size()); ++i) {
            for (const auto chain : {hChain, tChain}) {
                if (i >= chain.size()) continue;
                const TVersionId& id = chain[i];
                if (next->chainCount < kVersionChainLength && !Contains(next->Current(), id) &&
                    !Contains(next->Chain(), id))
                    next->chain[next->chainCount++] = id;
            }
        }
        for (const TValueVersions* v : {hv, tv})
            if (v != nullptr)
                for (std::size_t i = 0; i < v->keptCount; ++i) AddKept(*next, v->Kept(i));
        if (theirs) hereTexts.SetByIndex(n, t);
        std::memcpy(static_cast<void*>(&here.Record(n)), next.get(), sizeof(TValueVersions));
    }
}

// Layout: key, record count, then per record its value number, its three
// counts, its ids and its kept texts (length byte, characters).
std::size_t EncodedHistorySize(const TVaultHistory& history) {
    std::size_t size = kHistoryKeySize + 4;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const TValueVersions* v = history.Find(n);
        if (v == nullptr) continue;
        size += 5 + (v->currentCount + v->chainCount) * kVersionIdSize;
        for (std::size_t i = 0; i < v->keptCount; ++i) size += 1 + v->kept[i].Length;
    }
    return size;
}

void EncodeHistory(const TVaultHistory& history, uint8_t* out) {
    std::memcpy(out, history.Key().data(), kHistoryKeySize);
    StoreLE32(out + kHistoryKeySize, static_cast<uint32_t>(history.RecordCount()));
    uint8_t* p = out + kHistoryKeySize + 4;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const TValueVersions* v = history.Find(n);
        if (v == nullptr) continue;
        *p++ = static_cast<uint8_t>(n);
        *p++ = static_cast<uint8_t>(n >> 8);
        *p++ = v->currentCount;
        *p++ = v->chainCount;
        *p++ = v->keptCount;
        for (const auto ids : {v->Current(), v->Chain()})
            for (const TVersionId& id : ids) p = std::copy(id.begin(), id.end(), p);
        for (std::size_t i = 0; i < v->keptCount; ++i) {
            *p++ = v->kept[i].Length;
            p = std::copy(v->kept[i].Chars, v->kept[i].Chars + v->kept[i].Length, p);
        }
    }
}

bool DecodeHistory(std::span<const uint8_t> bytes, TVaultHistory& history, std::size_t* used) {
    if (bytes.size() < kHistoryKeySize + 4) return false;
    TVaultHistory read;
    read.SetKey(bytes.first<kHistoryKeySize>());
    const uint32_t count = LoadLE32(bytes.data() + kHistoryKeySize);
    if (count > static_cast<uint32_t>(kValueCount)) return false;
    std::size_t at = kHistoryKeySize + 4;
    int32_t last = -1;
    const auto left = [&] { return bytes.size() - at; };
    for (uint32_t r = 0; r < count; ++r) {
        if (left() < 5) return false;
        const int32_t n = bytes[at] | (bytes[at + 1] << 8);
        const uint8_t currents = bytes[at + 2], chain = bytes[at + 3], kept = bytes[at + 4];
        at += 5;
        if (n <= last || n >= kValueCount) return false;
        last = n;
        if (currents < 1 || currents > kMaxCurrentVersions || chain > kVersionChainLength ||
            kept > kKeptValues)
            return false;
        const std::size_t ids = (std::size_t{currents} + chain) * kVersionIdSize;
        if (left() < ids) return false;
        TValueVersions& v = read.Record(n);
        v.currentCount = currents;
        v.chainCount = chain;
        for (std::size_t i = 0; i < currents; ++i, at += kVersionIdSize)
            std::memcpy(v.current[i].data(), bytes.data() + at, kVersionIdSize);
        for (std::size_t i = 0; i < chain; ++i, at += kVersionIdSize)
            std::memcpy(v.chain[i].data(), bytes.data() + at, kVersionIdSize);
        // A version met twice within one value would make it its own
        // ancestor.
        TVersionId all[kMaxCurrentVersions + kVersionChainLength];
        std::copy(v.current, v.current + currents, all);
        std::copy(v.chain, v.chain + chain, all + currents);
        std::sort(all, all + currents + chain);
        if (std::adjacent_find(all, all + currents + chain) != all + currents + chain) return false;
        for (std::size_t i = 0; i < kept; ++i) {
            if (left() < 1) return false;
            const uint8_t length = bytes[at++];
            if (length == 0 || left() < length) return false;
            v.kept[i].Length = length;
            std::memcpy(v.kept[i].Chars, bytes.data() + at, length);
            at += length;
        }
        v.keptCount = kept;
    }
    if (used != nullptr) {
        *used = at;
    } else if (at != bytes.size()) {
        return false;
    }
    history = std::move(read);
    return true;
}

}  // namespace kelmora
