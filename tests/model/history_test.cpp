// Every value's history: which of two copies changed a value is told by
// the versions each remembers, without clocks; the history travels inside
// the encrypted file and a damaged one is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sodium.h>
#include <string>
#include <vector>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "little_endian.h"
#include "vault_history.h"
#include "vault_io.h"

namespace kelmora {
namespace {

constexpr int32_t kP = ValueIndex(1, 2, 1);  // T-Online, Paßwort
constexpr int32_t kU = ValueIndex(1, 2, 0);  // T-Online, Benutzername

// One copy of the vault on one machine: what it shows, what it last saved,
// and its history.
struct Machine {
    SecurePtr<TVaultStore> texts = MakeSecure<TVaultStore>();
    SecurePtr<TVaultStore> saved = MakeSecure<TVaultStore>();
    TVaultHistory history;

    void Set(int32_t n, std::string_view v) { texts->SetByIndex(n, v); }
    void Save() {
        RecordChanges(history, *saved, *texts);
        *saved = *texts;
    }
    void SetAndSave(int32_t n, std::string_view v) {
        Set(n, v);
        Save();
    }
    // The same file on another machine, brought by a sync tool.
    void CopyTo(Machine& other) const {
        *other.texts = *texts;
        *other.saved = *saved;
        other.history.CopyFrom(history);
    }
    // Merges the other copy in, "dort" chosen for the conflicts in theirs.
    THistoryMerge Merge(const Machine& other, std::vector<int32_t> theirs = {}) {
        THistoryMerge m = DecideByHistory(*texts, history, *other.texts, other.history);
        ApplyHistoryMerge(*texts, history, *other.texts, other.history, m, theirs);
        *saved = *texts;
        return m;
    }
};

struct Case {
    const char* what;
    std::function<void(Machine& a, Machine& b)> edits;  // from a common vault
    TValueMerge decision;                                // of b merged into a
    const char* merged;
};

TEST(History, TheNewerSideWinsAndOnlyTrueConflictsAreAsked) {
    const auto changes = [](Machine& m, int count) {
        for (int i = 0; i < count; ++i) m.SetAndSave(kP, "b" + std::to_string(i));
    };
    const Case cases[] = {
        {"nobody changed it", [](Machine&, Machine&) {}, TValueMerge::Same, "alt"},
        {"changed there only", [](Machine&, Machine& b) { b.SetAndSave(kP, "neu"); }, TValueMerge::There, "neu"},
        {"changed here only", [](Machine& a, Machine&) { a.SetAndSave(kP, "neu"); }, TValueMerge::Here, "neu"},
        {"changed there twice", [](Machine&, Machine& b) { b.SetAndSave(kP, "x"), b.SetAndSave(kP, "y"); },
         TValueMerge::There, "y"},
        {"both changed it", [](Machine& a, Machine& b) { a.SetAndSave(kP, "hier"), b.SetAndSave(kP, "dort"); },
         TValueMerge::Conflict, "hier"},
        // The same change from the same version is the same version.
        {"both changed it to the same text",
         [](Machine& a, Machine& b) { a.SetAndSave(kP, "gleich"), b.SetAndSave(kP, "gleich"); },
         TValueMerge::Same, "gleich"},
        {"both reached the same text on other ways",
         [](Machine& a, Machine& b) { a.SetAndSave(kP, "gleich"), b.SetAndSave(kP, "x"), b.SetAndSave(kP, "gleich"); },
         TValueMerge::Join, "gleich"},
        {"emptied there", [](Machine&, Machine& b) { b.SetAndSave(kP, ""); }, TValueMerge::There, ""},
        {"emptied here, changed there", [](Machine& a, Machine& b) { a.SetAndSave(kP, ""), b.SetAndSave(kP, "neu"); },
         TValueMerge::Conflict, ""},
        {"an old value restored there", [](Machine&, Machine& b) { b.SetAndSave(kP, "zwischen"), b.SetAndSave(kP, "alt"); },
         TValueMerge::Join, "alt"},
        {"restored there, changed here",
         [](Machine& a, Machine& b) { b.SetAndSave(kP, "zwischen"), b.SetAndSave(kP, "alt"), a.SetAndSave(kP, "hier"); },
         TValueMerge::Conflict, "hier"},
        {"changed there as often as the chain is long", [&](Machine&, Machine& b) { changes(b, 32); },
         TValueMerge::There, "b31"},
        {"changed there once more than that", [&](Machine&, Machine& b) { changes(b, 33); },
         TValueMerge::Conflict, "alt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine a, b;
        a.SetAndSave(kP, "alt");
        a.SetAndSave(kU, "kunde");
        a.CopyTo(b);
        c.edits(a, b);
        const THistoryMerge m = a.Merge(b);
        EXPECT_EQ(m.decision[kP], c.decision);
        EXPECT_EQ(m.decision[kU], TValueMerge::Same);
        EXPECT_EQ(a.texts->GetByIndex(kP), c.merged);
        EXPECT_EQ(m.conflicts, c.decision == TValueMerge::Conflict ? std::vector<int32_t>{kP} : std::vector<int32_t>{});
        EXPECT_EQ(m.fromThere, c.decision == TValueMerge::There ? std::vector<int32_t>{kP} : std::vector<int32_t>{});

        // Once merged (a conflict settled as "hier"), the other copy takes
        // the result without a question: the two agree from then on.
        const THistoryMerge back = b.Merge(a);
        EXPECT_TRUE(back.conflicts.empty());
        EXPECT_EQ(b.texts->GetByIndex(kP), c.merged);
        EXPECT_TRUE(b.Merge(a).fromThere.empty());
        EXPECT_TRUE(a.Merge(b).fromThere.empty());
    }
}

// The shape a sync tool leaves: one machine changed a user name and
// emptied a value, the other, offline, changed a password. Every change
// arrives on either side, nothing is asked, and a value settled one way is
// then changed further on one machine without a question.
TEST(History, TwoMachinesChangesArriveWithoutAQuestion) {
    constexpr int32_t kPin = ValueIndex(5, 0, 0);
    Machine a, b;
    a.SetAndSave(kU, "kunde");
    a.SetAndSave(kP, "alt");
    a.SetAndSave(kPin, "1234");
    a.CopyTo(b);
    a.Set(kU, "anna");
    a.Set(kPin, "");
    a.Save();
    b.SetAndSave(kP, "neu");
    const THistoryMerge m = a.Merge(b);
    EXPECT_TRUE(m.conflicts.empty());
    EXPECT_EQ(m.fromThere, std::vector<int32_t>{kP});
    EXPECT_EQ(a.texts->GetByIndex(kU), "anna");
    EXPECT_EQ(a.texts->GetByIndex(kP), "neu");
    EXPECT_EQ(a.texts->GetByIndex(kPin), "");
    EXPECT_TRUE(b.Merge(a).conflicts.empty());
    EXPECT_TRUE(*a.texts == *b.texts);

    // A conflict settled on a, "dort"; the sync tool brings that to b,
    // which takes it without a question and changes the value again.
    a.SetAndSave(kP, "a2");
    b.SetAndSave(kP, "b2");
    EXPECT_EQ(a.Merge(b, {kP}).conflicts, std::vector<int32_t>{kP});
    EXPECT_EQ(a.texts->GetByIndex(kP), "b2");
    EXPECT_TRUE(b.Merge(a).conflicts.empty());
    b.SetAndSave(kP, "b3");
    const THistoryMerge later = a.Merge(b);
    EXPECT_TRUE(later.conflicts.empty());
    EXPECT_EQ(a.texts->GetByIndex(kP), "b3");
}

// Earlier texts: newest first, at most five, no empty one, and forgetting
// one value's history or all of it leaves nothing of it behind.
TEST(History, EarlierTextsAreKeptAndCanBeForgotten) {
    Machine a;
    for (const char* v : {"eins", "", "zwei", "drei", "vier", "fünf", "sechs", "sieben"}) a.SetAndSave(kP, v);
    const std::optional<TVersionsView> v = a.history.Find(kP);
    ASSERT_TRUE(v);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < v->KeptCount(); ++i) kept.emplace_back(v->Kept(i));
    EXPECT_EQ(kept, (std::vector<std::string>{"sechs", "fünf", "vier", "drei", "zwei"}));
    EXPECT_EQ(v->Chain().size(), 8u);
    a.SetAndSave(kU, "kunde");
    a.history.Forget(kP);
    EXPECT_FALSE(a.history.Find(kP));
    EXPECT_TRUE(a.history.Find(kU));
    a.history.ForgetAll();
    EXPECT_EQ(a.history.RecordCount(), 0);
    EXPECT_TRUE(a.history.HasKey());
}

// A file carrying every kind of record: written and read back exactly.
TEST(History, AVersion3FileRoundTripsItsHistory) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    Machine a;
    for (int32_t n = 0; n < kValueCount; n += 7) a.SetAndSave(n, "w" + std::to_string(n));
    a.SetAndSave(kP, std::string(255, '\xDF'));
    a.SetAndSave(kP, "kurz");
    Machine b;
    a.CopyTo(b);
    a.SetAndSave(kU, "gleich");
    b.SetAndSave(kU, "anders");
    b.SetAndSave(kU, "gleich");
    a.Merge(b);  // two current versions
    const std::vector<uint8_t> file = TKelxSealer("pw", SaveKdfParams()).Seal(*a.texts, &a.history);
    EXPECT_EQ(file[4], 3);
    EXPECT_EQ((file.size() - kKelxHeaderSize - kKelxTagSize) % kKelxBlock, 0u);

    auto store = MakeSecure<TVaultStore>();
    TVaultHistory read;
    ASSERT_EQ(ReadEncryptedVaultBytes(file, "pw", *store, &read), TReadResult::Loaded);
    EXPECT_TRUE(*store == *a.texts);
    ASSERT_TRUE(read.SharesKeyWith(a.history));
    EXPECT_EQ(read.RecordCount(), a.history.RecordCount());
    std::vector<uint8_t> want(EncodedHistorySize(a.history)), got(EncodedHistorySize(read));
    EncodeHistory(a.history, want.data());
    EncodeHistory(read, got.data());
    EXPECT_EQ(got, want);
    EXPECT_EQ(read.Find(kU)->Current().size(), 2u);
}

// The content of a version 3 file, sealed as Kelmora seals it, so that
// damage inside it passes the tag and must be found by the reader.
Bytes SealContent(const Bytes& content) {
    const TKdfParams p = SaveKdfParams();
    Bytes file(kKelxHeaderSize + content.size() + kKelxTagSize);
    std::memcpy(file.data(), "KELX", 4);
    file[4] = 3, file[5] = 1, file[6] = 1, file[7] = 0;
    StoreLE32(file.data() + 8, p.ops);
    StoreLE32(file.data() + 12, p.memKiB);
    randombytes_buf(file.data() + 16, 40);
    StoreLE32(file.data() + 56, static_cast<uint32_t>(content.size() + kKelxTagSize));
    uint8_t key[32];
    EXPECT_EQ(crypto_pwhash(key, 32, "pw", 2, file.data() + 16, p.ops, std::size_t{p.memKiB} * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    crypto_generichash(file.data() + 60, 32, reinterpret_cast<const uint8_t*>("Kelmora key check"), 17, key, 32);
    crypto_aead_xchacha20poly1305_ietf_encrypt(file.data() + kKelxHeaderSize, nullptr, content.data(),
                                               content.size(), file.data(), kKelxHeaderSize, nullptr,
                                               file.data() + 32, key);
    return file;
}

// A record: value number, counts, ids (each all one byte), kept texts.
Bytes Record(int32_t n, std::vector<uint8_t> current, std::vector<uint8_t> chain,
             std::vector<std::string> kept) {
    Bytes r = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(current.size()),
               static_cast<uint8_t>(chain.size()), static_cast<uint8_t>(kept.size())};
    for (const auto* ids : {&current, &chain})
        for (const uint8_t id : *ids) r.insert(r.end(), kVersionIdSize, id);
    for (const std::string& k : kept) {
        r.push_back(static_cast<uint8_t>(k.size()));
        r.insert(r.end(), k.begin(), k.end());
    }
    return r;
}

Bytes Content(std::vector<Bytes> records, uint32_t count, uint8_t padding = 0) {
    Bytes c(kKelxPayloadSize, 0);
    c[0] = 3, c[1] = 'a', c[2] = 'b', c[3] = 'c';  // the first value: "abc"
    c.insert(c.end(), kHistoryKeySize, 0x42);
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(count >> (8 * i)));
    for (const Bytes& r : records) c.insert(c.end(), r.begin(), r.end());
    const std::size_t whole = (c.size() + kKelxBlock - 1) / kKelxBlock * kKelxBlock;
    c.resize(whole, 0);
    if (padding != 0) c.back() = padding;
    return c;
}

TEST(History, ADamagedHistoryIsRefusedAndChangesNothing) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    const Bytes good = Record(10, {1}, {2, 3}, {"alt"});
    struct Damage {
        const char* what;
        Bytes content;
        TReadResult expected;
    } cases[] = {
        {"well-formed", Content({good, Record(11, {1, 2}, {}, {})}, 2), TReadResult::Loaded},
        {"no records", Content({}, 0), TReadResult::Loaded},
        {"a chain longer than 32", Content({Record(10, {1}, [] {
                                                 std::vector<uint8_t> ids;
                                                 for (uint8_t i = 0; i < 33; ++i) ids.push_back(10 + i);
                                                 return ids;
                                             }(), {})}, 1),
         TReadResult::Damaged},
        {"a loop: the current version in its own chain", Content({Record(10, {1}, {2, 1}, {})}, 1),
         TReadResult::Damaged},
        {"a version twice in the chain", Content({Record(10, {1}, {2, 3, 2}, {})}, 1), TReadResult::Damaged},
        {"no current version", Content({Record(10, {}, {2}, {})}, 1), TReadResult::Damaged},
        {"five current versions", Content({Record(10, {1, 2, 3, 4, 5}, {}, {})}, 1), TReadResult::Damaged},
        {"six kept texts", Content({Record(10, {1}, {}, {"a", "b", "c", "d", "e", "f"})}, 1), TReadResult::Damaged},
        {"an empty kept text", Content({Record(10, {1}, {}, {""})}, 1), TReadResult::Damaged},
        {"records out of order", Content({good, Record(9, {4}, {}, {})}, 2), TReadResult::Damaged},
        {"a value twice", Content({good, good}, 2), TReadResult::Damaged},
        {"a value that does not exist", Content({Record(kValueCount, {1}, {}, {})}, 1), TReadResult::Damaged},
        {"more records counted than there are", Content({good}, 2), TReadResult::Damaged},
        {"a count beyond every value", Content({}, kValueCount + 1), TReadResult::Damaged},
        {"something in the padding", Content({good}, 1, 0x01), TReadResult::Damaged},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        auto store = PatternStore();
        TVaultHistory history;
        history.MakeKey();
        auto one = MakeSecure<TValueVersions>();
        one->currentCount = 1;
        history.Put(kP, *one);
        EXPECT_EQ(ReadEncryptedVaultBytes(SealContent(d.content), "pw", *store, &history), d.expected);
        if (d.expected == TReadResult::Loaded) {
            EXPECT_EQ(store->GetByIndex(0), "abc");
            EXPECT_FALSE(history.Find(kP));
            continue;
        }
        EXPECT_TRUE(*store == *PatternStore()) << "the values changed although refused";
        EXPECT_TRUE(history.Find(kP)) << "the history changed although refused";
    }
}

}  // namespace
}  // namespace kelmora
