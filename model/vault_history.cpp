/*
 * Keeps, for each value that has changed, a packed record of its version ids and its earlier
 * texts, and uses these records to log edits, decide merges and read or write the history.
 * TVaultHistory stores every record in one locked arena. slot_ maps a value number to the record's
 * offset in that arena. Put appends a new record after Forget has wiped the old one, and Reserve
 * packs the live records into a larger block when space runs out. RecordChanges and
 * ApplyHistoryMerge build each new record in a zeroed TValueVersions scratch buffer before Put
 * stores it. Version ids are keyed libsodium generic hashes, so two histories can only be compared
 * when they share a key. DecodeHistory checks every record into a temporary history and moves it
 * into place only after all of them pass.
 */
#include "vault_history.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "little_endian.h"

namespace kelmora {
namespace {

// Linear search. The lists searched here hold at most kMaxCurrentVersions + kVersionChainLength
// ids.
bool Contains(std::span<const TVersionId> ids, const TVersionId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The merge uses this to ask whether one side's current version appears in the other side's chain.
bool AnyIn(std::span<const TVersionId> ids, std::span<const TVersionId> in) {
    return std::any_of(ids.begin(), ids.end(), [&](const TVersionId& id) { return Contains(in, id); });
}

// Adds ids not there yet, up to the limit.
void AddIds(TVersionId* to, uint8_t& count, std::size_t limit, std::span<const TVersionId> ids) {
    // Ids keep their input order, so a newest-first input stays newest first after the entries
    // already in to. Duplicates are skipped, and ids past the limit are dropped without notice.
    // Example: to holds {a}, limit 2, ids {a,b,c}: a is skipped, b is added, c is dropped.
    for (const TVersionId& id : ids) {
        if (count >= limit) return;
        if (!Contains({to, count}, id)) to[count++] = id;
    }
}

void AddKept(TValueVersions& v, std::string_view text) {
    // Empty texts, texts already kept and anything past kKeptValues are ignored. Entries already
    // present are newer, so a repeated older text never pushes them out.
    if (text.empty() || v.keptCount >= kKeptValues) return;
    for (std::size_t i = 0; i < v.keptCount; ++i)
        if (v.Kept(i) == text) return;
    TStoredValue& slot = v.kept[v.keptCount++];
    // The text is clipped to kMaxValueLength, and the rest of the slot is zeroed so bytes past
    // Length stay zero.
    slot.Length = static_cast<uint8_t>(std::min(text.size(), kMaxValueLength));
    std::memcpy(slot.Chars, text.data(), slot.Length);
    std::memset(slot.Chars + slot.Length, 0, kMaxValueLength - slot.Length);
}

// Scratch records in locked memory, for building a value's new record from
// its old one.
SecurePtr<TValueVersions> Scratch() { return MakeSecure<TValueVersions>(); }

}  // namespace

std::string_view TVersionsView::Kept(std::size_t i) const {
    // A record holds three count bytes, then p_[0]+p_[1] ids of 16 bytes each, then the kept
    // texts, each a length byte followed by its bytes. Example: counts 1,2,1 put the first kept
    // length byte at offset 3+3*16 = 51, and text i is reached by skipping i such texts.
    const uint8_t* k = p_ + 3 + (std::size_t{p_[0]} + p_[1]) * kVersionIdSize;
    for (std::size_t j = 0; j < i; ++j) k += 1 + k[0];
    return {reinterpret_cast<const char*>(k + 1), k[0]};
}

std::size_t TVersionsView::Size() const {
    std::size_t size = 3 + (std::size_t{p_[0]} + p_[1]) * kVersionIdSize;
    // Before each step, size is the offset of the next kept text's length byte, so p_[size] is
    // that length.
    for (std::size_t j = 0; j < p_[2]; ++j) size += 1 + p_[size];
    return size;
}

// No value has a record yet. The arena is allocated on the first Reserve.
TVaultHistory::TVaultHistory() : key_(MakeSecure<std::array<uint8_t, kHistoryKeySize>>()) { slot_.fill(-1); }

TVaultHistory::~TVaultHistory() { SecureFree(arena_, capacity_, used_); }

TVaultHistory::TVaultHistory(TVaultHistory&& other) noexcept
    : key_(std::move(other.key_)),
      hasKey_(other.hasKey_),
      slot_(other.slot_),
      arena_(other.arena_),
      capacity_(other.capacity_),
      used_(other.used_),
      live_(other.live_) {
    // The moved-from history holds no arena and reports no key, so its destructor frees nothing.
    other.arena_ = nullptr;
    other.capacity_ = other.used_ = other.live_ = 0;
    other.hasKey_ = false;
    other.slot_.fill(-1);
}

TVaultHistory& TVaultHistory::operator=(TVaultHistory&& other) noexcept {
    if (this != &other) {
        // This history's own arena is released before it takes over the other's.
        SecureFree(arena_, capacity_, used_);
        key_ = std::move(other.key_);
        hasKey_ = other.hasKey_;
        slot_ = other.slot_;
        arena_ = other.arena_;
        capacity_ = other.capacity_;
        used_ = other.used_;
        live_ = other.live_;
        other.arena_ = nullptr;
        other.capacity_ = other.used_ = other.live_ = 0;
        other.hasKey_ = false;
        other.slot_.fill(-1);
    }
    return *this;
}

void TVaultHistory::CopyFrom(const TVaultHistory& other) {
    if (this == &other) return;
    if (!key_) key_ = MakeSecure<std::array<uint8_t, kHistoryKeySize>>();
    if (other.key_) *key_ = *other.key_;
    hasKey_ = other.hasKey_;
    // Old records are wiped but the block is kept. Since no slot is live any more, Reserve either
    // reuses it or replaces it without copying anything.
    SecureWipe(arena_, used_);
    used_ = live_ = 0;
    slot_.fill(-1);
    // Packed as it is copied: only the records that count.
    Reserve(other.live_);
    // Records are copied in value order through Put, which copies the bytes out of other's arena.
    for (int32_t n = 0; n < kValueCount; ++n)
        if (const auto record = other.Find(n)) Put(n, *record);
}

void TVaultHistory::MakeKey() {
    // sodium_init must succeed before randombytes_buf is used. On failure the exception leaves the
    // key unchanged.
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

// key_ is allocated by the constructor and by MakeKey, SetKey and CopyFrom.
std::span<const uint8_t, kHistoryKeySize> TVaultHistory::Key() const {
    return std::span<const uint8_t, kHistoryKeySize>(key_->data(), kHistoryKeySize);
}

bool TVaultHistory::SharesKeyWith(const TVaultHistory& other) const {
    // sodium_memcmp compares the keys in constant time. A keyless history shares a key with no
    // history, not even another keyless one.
    return hasKey_ && other.hasKey_ && sodium_memcmp(key_->data(), other.key_->data(), kHistoryKeySize) == 0;
}

std::optional<TVersionsView> TVaultHistory::Find(int32_t n) const {
    // n must lie in 0..kValueCount-1. The returned view points into the arena and lasts only until
    // the next Put, Forget or Reserve that moves records.
    const int32_t at = slot_[static_cast<std::size_t>(n)];
    if (at < 0) return std::nullopt;
    return TVersionsView(arena_ + at);
}

void TVaultHistory::Reserve(std::size_t bytes) {
    if (used_ + bytes <= capacity_) return;
    // Packed into a new block: records that were replaced stay behind,
    // wiped with the old block.
    const std::size_t capacity = std::max(live_ + bytes, capacity_ * 2);
    auto* arena = static_cast<uint8_t*>(SecureAllocate(capacity));
    std::size_t at = 0;
    // Records are copied in value order, not in the order they were written, and each slot_ entry
    // is rewritten to the record's new offset.
    for (int32_t& slot : slot_) {
        if (slot < 0) continue;
        const std::size_t size = TVersionsView(arena_ + slot).Size();
        std::memcpy(arena + at, arena_ + slot, size);
        slot = static_cast<int32_t>(at);
        at += size;
    }
    SecureFree(arena_, capacity_, used_);
    arena_ = arena;
    capacity_ = capacity;
    // Right after packing no dead bytes remain, so used_ equals live_.
    used_ = live_ = at;
}

uint8_t* TVaultHistory::Append(std::size_t bytes) {
    // Reserve may move the arena, so the write position is read only after it returns.
    Reserve(bytes);
    uint8_t* at = arena_ + used_;
    used_ += bytes;
    // Both Put overloads fill these bytes straight away and point slot_ at them.
    live_ += bytes;
    return at;
}

void TVaultHistory::Put(int32_t n, TVersionsView record) {
    const std::size_t size = record.Size();
    // A record of this very history moves when the arena is packed, and
    // value n's own is wiped when it is replaced: taken aside first.
    TSecret aside;
    const uint8_t* from = record.Data();
    if (from >= arena_ && from < arena_ + used_) {
        std::memcpy(aside.Reset(size), from, size);
        from = reinterpret_cast<const uint8_t*>(aside.View().data());
    }
    Forget(n);
    uint8_t* to = Append(size);
    std::memcpy(to, from, size);
    // Offsets are stored rather than pointers because packing moves the records.
    slot_[static_cast<std::size_t>(n)] = static_cast<int32_t>(to - arena_);
}

void TVaultHistory::Put(int32_t n, const TValueVersions& v) {
    // Example: one current id, two chain ids and one kept text of 5 bytes give 3 + 3*16 + 6 = 57
    // bytes.
    std::size_t size = 3 + (std::size_t{v.currentCount} + v.chainCount) * kVersionIdSize;
    for (std::size_t i = 0; i < v.keptCount; ++i) size += 1 + v.kept[i].Length;
    // Forget runs before Append, so the old record already counts as dead and a repack leaves it
    // behind.
    Forget(n);
    uint8_t* p = Append(size);
    slot_[static_cast<std::size_t>(n)] = static_cast<int32_t>(p - arena_);
    *p++ = v.currentCount;
    *p++ = v.chainCount;
    *p++ = v.keptCount;
    for (const auto ids : {v.Current(), v.Chain()})
        for (const TVersionId& id : ids) p = std::copy(id.begin(), id.end(), p);
    for (std::size_t i = 0; i < v.keptCount; ++i) {
        *p++ = v.kept[i].Length;
        p = std::copy(v.kept[i].Chars, v.kept[i].Chars + v.kept[i].Length, p);
    }
}

void TVaultHistory::Forget(int32_t n) {
    int32_t& slot = slot_[static_cast<std::size_t>(n)];
    if (slot < 0) return;
    // The size is read before the record is wiped. The wiped bytes stay inside used_ until the
    // next repack; only live_ goes down.
    const std::size_t size = TVersionsView(arena_ + slot).Size();
    SecureWipe(arena_ + slot, size);
    live_ -= size;
    slot = -1;
}

void TVaultHistory::ForgetAll() {
    // The key stays, and the arena is kept for reuse.
    SecureWipe(arena_, used_);
    used_ = live_ = 0;
    slot_.fill(-1);
}

int32_t TVaultHistory::RecordCount() const {
    return static_cast<int32_t>(std::count_if(slot_.begin(), slot_.end(), [](int32_t s) { return s >= 0; }));
}

TVersionId TVaultHistory::NextVersion(char kind, int32_t n, std::string_view text,
                                      std::span<const TVersionId> parents,
                                      std::span<const TVersionId> moreParents) const {
    crypto_generichash_state state;
    // The last argument sets the digest length to kVersionIdSize, so the hash fills a TVersionId
    // exactly.
    crypto_generichash_init(&state, key_->data(), kHistoryKeySize, kVersionIdSize);
    // The head binds the kind, the low 16 bits of n and the low 8 bits of the text length. The
    // text and then the parents, in the order given, follow it, so swapping parents and
    // moreParents changes the id.
    uint8_t head[4] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(text.size())};
    crypto_generichash_update(&state, head, sizeof(head));
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (const auto ids : {parents, moreParents})
        for (const TVersionId& id : ids) crypto_generichash_update(&state, id.data(), id.size());
    TVersionId id;
    crypto_generichash_final(&state, id.data(), id.size());
    // The state has absorbed both the key and the text.
    SecureWipe(&state, sizeof(state));
    return id;
}

TVersionId TVaultHistory::FirstVersion(int32_t n, std::string_view text) const {
    // Kind 'g' with no parents: under one key, the same value number and text give the same id on
    // every copy. Copies of a value that never changed therefore agree without any record.
    return NextVersion('g', n, text, {});
}

std::span<const TVersionId> TVaultHistory::CurrentOf(int32_t n, std::string_view text,
                                                      TVersionId& scratch) const {
    // Without a record, the id is derived from the text into scratch, which must outlive the
    // returned span.
    if (const auto v = Find(n)) return v->Current();
    scratch = FirstVersion(n, text);
    return {&scratch, 1};
}

void RecordChanges(TVaultHistory& history, const TVaultStore& was, const TVaultStore& now) {
    // NextVersion hashes with the key, so a key must exist first.
    if (!history.HasKey()) history.MakeKey();
    auto next = Scratch();
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view before = was.GetByIndex(n);
        const std::string_view after = now.GetByIndex(n);
        if (before == after) continue;
        TVersionId first;
        // old points either into the history's arena or into first. It and record are both used up
        // before Put replaces the record.
        const std::span<const TVersionId> old = history.CurrentOf(n, before, first);
        const std::optional<TVersionsView> record = history.Find(n);
        // Zeroing sets every count to zero and leaves unused slots all zero.
        std::memset(static_cast<void*>(next.get()), 0, sizeof(TValueVersions));
        next->current[0] = history.NextVersion('v', n, after, old);
        next->currentCount = 1;
        // The chain becomes the old current ids followed by the old chain, and the kept texts
        // become before followed by the old kept texts. Example: a→b gives current v(b), chain
        // {g(a)}, kept {"a"}; then b→c gives current v(c), chain {v(b), g(a)}, kept {"b","a"}.
        AddIds(next->chain, next->chainCount, kVersionChainLength, old);
        AddKept(*next, before);
        if (record) {
            AddIds(next->chain, next->chainCount, kVersionChainLength, record->Chain());
            for (std::size_t i = 0; i < record->KeptCount(); ++i) AddKept(*next, record->Kept(i));
        }
        history.Put(n, *next);
    }
}

THistoryMerge DecideByHistory(const TVaultStore& hereTexts, const TVaultHistory& here,
                              const TVaultStore& thereTexts, const TVaultHistory& there) {
    THistoryMerge merge;
    merge.decision.resize(kValueCount, TValueMerge::Same);
    for (int32_t n = 0; n < kValueCount; ++n) {
        const std::string_view h = hereTexts.GetByIndex(n);
        const std::string_view t = thereTexts.GetByIndex(n);
        const std::optional<TVersionsView> hv = here.Find(n);
        const std::optional<TVersionsView> tv = there.Find(n);
        TValueMerge& d = merge.decision[static_cast<std::size_t>(n)];
        // Values neither side ever changed need no hashing: equal texts
        // agree, different ones have no common version.
        if (!hv && !tv) {
            // With no record on either side, both current ids are first versions of the texts, so
            // comparing the texts decides.
            d = h == t ? TValueMerge::Same : TValueMerge::Conflict;
        } else {
            TVersionId hFirst, tFirst;
            const std::span<const TVersionId> hIds = here.CurrentOf(n, h, hFirst);
            const std::span<const TVersionId> tIds = there.CurrentOf(n, t, tFirst);
            const std::span<const TVersionId> hChain = hv ? hv->Chain() : std::span<const TVersionId>();
            const std::span<const TVersionId> tChain = tv ? tv->Chain() : std::span<const TVersionId>();
            if (h == t) {
                // Same only when every id there is already current or in the chain here. Otherwise
                // Join, so that both sets of ids are kept.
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
        // Both lists fill in increasing value order. ApplyHistoryMerge's binary_search needs
        // chosenThere sorted the same way.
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
        // Same and Here need nothing, because here already holds the text and the record.
        if (d == TValueMerge::Same || d == TValueMerge::Here) continue;
        const std::string_view h = hereTexts.GetByIndex(n);
        const std::string_view t = thereTexts.GetByIndex(n);
        const std::optional<TVersionsView> hv = here.Find(n);
        const std::optional<TVersionsView> tv = there.Find(n);
        // There's text and record are taken whole. When there has no record, here's record is
        // dropped, so CurrentOf falls back to the text's first version just as it does on the
        // other side.
        if (d == TValueMerge::There) {
            hereTexts.SetByIndex(n, t);
            if (tv) {
                here.Put(n, *tv);
            } else {
                here.Forget(n);
            }
            continue;
        }
        TVersionId hFirst, tFirst;
        const std::span<const TVersionId> hIds = here.CurrentOf(n, h, hFirst);
        const std::span<const TVersionId> tIds = there.CurrentOf(n, t, tFirst);
        std::memset(static_cast<void*>(next.get()), 0, sizeof(TValueVersions));
        // chosenThere must be sorted ascending. A Join never takes there's text.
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
        const std::span<const TVersionId> hChain = hv ? hv->Chain() : std::span<const TVersionId>();
        const std::span<const TVersionId> tChain = tv ? tv->Chain() : std::span<const TVersionId>();
        // The chains are interleaved as hChain[0], tChain[0], hChain[1] and so on. Ids already
        // current or already chained are skipped, and the loop stops adding at
        // kVersionChainLength.
        for (std::size_t i = 0; i < std::max(hChain.size(), tChain.size()); ++i) {
            for (const auto chain : {hChain, tChain}) {
                if (i >= chain.size()) continue;
                const TVersionId& id = chain[i];
                if (next->chainCount < kVersionChainLength && !Contains(next->Current(), id) &&
                    !Contains(next->Chain(), id))
                    next->chain[next->chainCount++] = id;
            }
        }
        // Here's kept texts come before there's. AddKept drops duplicates and stops at
        // kKeptValues.
        for (const auto& v : {hv, tv})
            if (v)
                for (std::size_t i = 0; i < v->KeptCount(); ++i) AddKept(*next, v->Kept(i));
        if (theirs) hereTexts.SetByIndex(n, t);
        here.Put(n, *next);
    }
}

// Layout: key, record count, then per record its value number and the
// record as it is kept (three counts, ids, kept texts).
std::size_t EncodedHistorySize(const TVaultHistory& history) {
    // Must match EncodeHistory byte for byte: key and a 4-byte count, then for each record a
    // 2-byte value number and the record.
    std::size_t size = kHistoryKeySize + 4;
    for (int32_t n = 0; n < kValueCount; ++n)
        if (const auto v = history.Find(n)) size += 2 + v->Size();
    return size;
}

void EncodeHistory(const TVaultHistory& history, uint8_t* out) {
    std::memcpy(out, history.Key().data(), kHistoryKeySize);
    // The count is little-endian 32-bit. Value numbers are written as little-endian 16-bit, in
    // increasing order.
    StoreLE32(out + kHistoryKeySize, static_cast<uint32_t>(history.RecordCount()));
    uint8_t* p = out + kHistoryKeySize + 4;
    for (int32_t n = 0; n < kValueCount; ++n) {
        const auto v = history.Find(n);
        if (!v) continue;
        *p++ = static_cast<uint8_t>(n);
        *p++ = static_cast<uint8_t>(n >> 8);
        p = std::copy(v->Data(), v->Data() + v->Size(), p);
    }
}

bool DecodeHistory(std::span<const uint8_t> bytes, TVaultHistory& history, std::size_t* used) {
    if (bytes.size() < kHistoryKeySize + 4) return false;
    // Built into a fresh history so that history changes only when decoding succeeds.
    TVaultHistory read;
    read.SetKey(bytes.first<kHistoryKeySize>());
    const uint32_t count = LoadLE32(bytes.data() + kHistoryKeySize);
    if (count > static_cast<uint32_t>(kValueCount)) return false;
    // Every record takes at least five bytes: a count the bytes cannot hold
    // allocates nothing.
    if (count > (bytes.size() - kHistoryKeySize - 4) / 5) return false;
    std::size_t at = kHistoryKeySize + 4;
    const auto left = [&] { return bytes.size() - at; };
    // The records of a well-formed history take no more than this.
    read.Reserve(std::min(bytes.size(), std::size_t{kValueCount} * 1870));
    int32_t last = -1;
    for (uint32_t r = 0; r < count; ++r) {
        if (left() < 5) return false;
        const int32_t n = bytes[at] | (bytes[at + 1] << 8);
        at += 2;
        const std::size_t start = at;
        const uint8_t currents = bytes[at], chain = bytes[at + 1], kept = bytes[at + 2];
        at += 3;
        // Strictly increasing numbers reject both repeated and out-of-order records, neither of
        // which EncodeHistory writes.
        if (n <= last || n >= kValueCount) return false;
        last = n;
        // Every record needs at least one current version, as Put expects.
        if (currents < 1 || currents > kMaxCurrentVersions || chain > kVersionChainLength ||
            kept > kKeptValues)
            return false;
        const std::size_t idCount = std::size_t{currents} + chain;
        if (left() < idCount * kVersionIdSize) return false;
        // A version met twice within one value would make it its own
        // ancestor. Sorted by their first eight bytes, which decide almost
        // always; equal ones are compared whole.
        std::pair<uint64_t, const uint8_t*> ids[kMaxCurrentVersions + kVersionChainLength];
        for (std::size_t i = 0; i < idCount; ++i) {
            const uint8_t* id = bytes.data() + at + i * kVersionIdSize;
            // The first 8 bytes form the sort key, high word first. Ids with equal keys are then
            // compared in full with memcmp.
            ids[i] = {uint64_t{LoadLE32(id)} << 32 | LoadLE32(id + 4), id};
        }
        at += idCount * kVersionIdSize;
        std::sort(ids, ids + idCount, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 1; i < idCount; ++i)
            if (ids[i].first == ids[i - 1].first &&
                std::memcmp(ids[i].second, ids[i - 1].second, kVersionIdSize) == 0)
                return false;
        for (std::size_t i = 0; i < kept; ++i) {
            if (left() < 1) return false;
            const uint8_t length = bytes[at++];
            // Kept texts must be non-empty, as AddKept never stores an empty one, and must fit in
            // the bytes left.
            if (length == 0 || left() < length) return false;
            at += length;
        }
        // The checked bytes are copied from the input into read's arena.
        read.Put(n, TVersionsView(bytes.data() + start));
    }
    // With used, trailing bytes are allowed and reported. Without it, the records must end exactly
    // at the end of bytes.
    if (used != nullptr) {
        *used = at;
    } else if (at != bytes.size()) {
        return false;
    }
    // Moved in only after every record has passed.
    history = std::move(read);
    return true;
}

}  // namespace kelmora
