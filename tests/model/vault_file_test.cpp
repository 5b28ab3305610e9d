/*
 * Tests the .kel byte format and the file operations around it. EncodeVault writes a four-byte
 * magic, 134 times the number of password characters used, and one integer per password character.
 * It then writes one record per value: a little-endian int32 of the length plus 8668 times the
 * record's one-based number, followed by the scrambled characters. ReadVaultBytes reverses this
 * and reports Loaded, WrongPassword, Damaged or NotAVaultFile, and the refusal tests check that
 * the store is left as it was. ReadVaultFile and WriteVaultFile add the file system: links, modes,
 * races with other programs and injected I/O faults. Test hooks and setters act process-wide, and
 * the tests that set one reset it at their end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "secure_memory.h"
#include "vault_file.h"
#include "vault_io.h"

namespace kelmora {
namespace {



// Reads a little-endian int32 at pos; the caller must keep pos + 3 inside b.
int32_t Int32At(const Bytes& b, std::size_t pos) {
    return static_cast<int32_t>(uint32_t{b[pos]} | uint32_t{b[pos + 1]} << 8 |
                                uint32_t{b[pos + 2]} << 16 | uint32_t{b[pos + 3]} << 24);
}

void AppendInt32(Bytes& b, int32_t v) {
    // Appends v low byte first, the order Int32At reads back.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// The expected scrambled byte, worked out with wide integers and an
// explicit floor modulo rather than the reader's and writer's wrapping.
uint8_t Scramble(int64_t code, int64_t k, int64_t e) {
    const int64_t x = code - k + e;
    // C++ % keeps the sign of x, so adding 256 and taking % again gives 0..255 for negative x as
    // well.
    return static_cast<uint8_t>(((x % 256) + 256) % 256);
}

TEST(VaultBytes, SmallStoreGivesExactlyTheFormulaBytes) {
    auto store = MakeSecure<TVaultStore>();
    // Value number 0 (E = 8668) is longer than the password, so the key
    // index wraps; "ä" is code 228.
    store->Set(0, 0, 0, "a\xE4Zq");
    // (17 × 31 + 30) × 7 + 6 = 3905, the last of the 3906 value numbers.
    store->Set(17, 30, 6, "\xFF");  // the very last value, in an unused slot
    const std::string password = "abc";
    const Bytes bytes = EncodeVault(*store, password);

    // Header: magic DA CC 00 00, marker 3 × 134, then the password block.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xDA, 0xCC, 0x00, 0x00}));
    // 3 × 134 = 402 for the three-character password.
    EXPECT_EQ(Int32At(bytes, 4), 402);
    // Each password character is stored times a multiplier fixed by its position: 601833 × 97 =
    // 58377801, 601830 × 98 = 58979340, 601825 × 99 = 59580675.
    const int64_t K[3] = {601833LL * 'a', 601830LL * 'b', 601825LL * 'c'};
    EXPECT_EQ(Int32At(bytes, 8), 58377801);
    EXPECT_EQ(Int32At(bytes, 12), 58979340);
    EXPECT_EQ(Int32At(bytes, 16), 59580675);
    std::size_t pos = 20;

    // First record: length 4 + 8668, then four scrambled characters.
    const int64_t E1 = 8668;
    EXPECT_EQ(Int32At(bytes, pos), 4 + E1);
    pos += 4;
    const int64_t codes[4] = {'a', 0xE4, 'Z', 'q'};
    for (int64_t j = 1; j <= 4; ++j) {
        // Character j of record E uses password character (j + E) mod 3. Since 8668 mod 3 is 1, j
        // = 1 picks K[2] and j = 2 picks K[0].
        const int64_t k = K[(j + E1) % 3];
        ASSERT_LT(codes[j - 1] - k + E1, 0) << "the intermediate must be negative";
        // For j = 1: 97 − 59580675 + 8668 = −59571910. Its floor remainder mod 256 is 58, while
        // plain C++ % would give −198.
        EXPECT_EQ(bytes[pos++], Scramble(codes[j - 1], k, E1)) << j;
    }
    // An empty record is just its offset.
    EXPECT_EQ(Int32At(bytes, pos), 2 * 8668);

    // The last record.
    const std::size_t lastRecord = bytes.size() - 5;
    // 8668 × 3906 = 33857208, which still fits in an int32.
    const int64_t E = 8668LL * 3906;
    EXPECT_EQ(Int32At(bytes, lastRecord), 1 + E);
    EXPECT_EQ(bytes.back(), Scramble(0xFF, K[(1 + E) % 3], E));
    // 8 header bytes, three block integers, 3906 length fields, four characters in record 1 and
    // one in the last record.
    EXPECT_EQ(bytes.size(), 8 + 4 * 3 + 4 * 3906 + 4 + 1u);
}

TEST(VaultBytes, EmptyStoreIsAllOffsets) {
    auto store = MakeSecure<TVaultStore>();
    const Bytes bytes = EncodeVault(*store, "kennwort");
    // "kennwort" has eight characters, giving eight block integers. With every value empty, record
    // n is only its field 8668 × n.
    ASSERT_EQ(bytes.size(), 8 + 4 * 8 + 4 * 3906u);
    for (int32_t n = 1; n <= 3906; ++n)
        ASSERT_EQ(Int32At(bytes, 8 + 4 * 8 + 4 * (n - 1)), 8668 * n) << n;
}

TEST(VaultBytes, RoundTripKeepsEveryByteValueAndUnusedSlots) {
    auto store = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        std::string v;
        // (n × 37) mod 256 spreads lengths over 0 to 255, and the bytes depend on n so that values
        // differ.
        const std::size_t len = static_cast<std::size_t>((n * 37) % 256);
        for (std::size_t i = 0; i < len; ++i) v.push_back(static_cast<char>((n + i * 7) % 256));
        store->SetByIndex(n, v);
    }
    std::string all;
    for (int i = 0; i < 255; ++i) all.push_back(static_cast<char>(i + 1));
    store->Set(2, 0, 0, all);                           // 255 characters, codes 1..255
    // The length 3 must be passed, since a string built from a char pointer alone stops at the
    // leading zero byte.
    store->Set(2, 0, 1, std::string("\0\x80\xFF", 3));  // zero and the high codes
    // Entry 7 of category 8 lies outside what the editor shows, yet the file must still carry it.
    store->Set(8, 7, 0, "nicht im Katalog");
    for (const std::string& password :
         {std::string("x"), std::string("Gehe1m!"), std::string(256, '\xDF')}) {
        SCOPED_TRACE(password.size());
        auto back = MakeSecure<TVaultStore>();
        ASSERT_EQ(ReadVaultBytes(EncodeVault(*store, password), password, *back),
                  TReadResult::Loaded);
        EXPECT_TRUE(*back == *store);
        EXPECT_EQ(back->Get(2, 0, 0), all);
        EXPECT_EQ(back->Get(8, 7, 0), "nicht im Katalog");
    }
}

// A file with an empty password block, as no writer of ours makes it.
Bytes NoKeyFile(bool withValue) {
    Bytes b;
    AppendInt32(b, kVaultMagic);
    // A marker of 0 declares a password with no characters, so no block integers follow.
    AppendInt32(b, 0);
    for (int32_t n = 1; n <= kValueCount; ++n) {
        // Only record 5 gets a character when asked, and with no password characters there is
        // nothing to unscramble it with.
        const int32_t len = (withValue && n == 5) ? 1 : 0;
        AppendInt32(b, len + 8668 * n);
        if (len) b.push_back('x');
    }
    return b;
}

TEST(VaultBytes, RefusalsLeaveTheStoreUnchanged) {
    auto written = MakeSecure<TVaultStore>();
    written->Set(1, 2, 1, "T-Online-Kennwort");
    const Bytes good = EncodeVault(*written, "Sesam");
    // 8 header bytes plus one block integer for each of the five characters of "Sesam".
    const std::size_t firstRecord = 8 + 4 * 5;
    // A field of 8667 reads as length −1 and 256 + 8668 as length 256, both outside 0..255. Block
    // integers that rebuild another valid password count as a wrong password, while ones that
    // rebuild no character count as damage.
    struct Case {
        const char* name;
        Bytes file;
        std::string typed;
        TReadResult expected;
    } cases[] = {
        {"magic wrong", WithInt32(good, 0, 52443), "Sesam", TReadResult::NotAVaultFile},
        {"too short for a magic", Bytes{0xDA, 0xCC}, "Sesam", TReadResult::NotAVaultFile},
        {"empty file", Bytes{}, "Sesam", TReadResult::NotAVaultFile},
        {"letter case", good, "sesam", TReadResult::WrongPassword},
        {"shorter", good, "Sesa", TReadResult::WrongPassword},
        {"longer", good, "Sesam!", TReadResult::WrongPassword},
        {"same length, other text", good, "Sezam", TReadResult::WrongPassword},
        {"empty typed password", good, "", TReadResult::WrongPassword},
        {"block rebuilds another password", WithInt32(good, 8, 601833 * 'T'), "Sesam",
         TReadResult::WrongPassword},
        {"length above 255", WithInt32(good, firstRecord, 256 + 8668), "Sesam",
         TReadResult::Damaged},
        {"negative length", WithInt32(good, firstRecord, 8667), "Sesam", TReadResult::Damaged},
        {"length far out of range", WithInt32(good, firstRecord, INT32_MIN), "Sesam",
         TReadResult::Damaged},
        {"ends inside a record", Bytes(good.begin(), good.end() - 3), "Sesam",
         TReadResult::Damaged},
        {"ends inside the block", Bytes(good.begin(), good.begin() + 14), "Sesam",
         TReadResult::Damaged},
        {"no key stream for a value", NoKeyFile(true), "", TReadResult::Damaged},
        // A flipped low bit in the block keeps the quotient; it must not load
        // as "abcèß" where "abcäß" was saved.
        {"block integer off a multiple", WithBit(good, 8, 0x04), "Sesam", TReadResult::Damaged},
        {"block integer off by one", WithInt32(good, 12, (601834 - 4) * 'e' + 1), "Sesam",
         TReadResult::Damaged},
        {"block integer negative", WithInt32(good, 8, -601833), "Sesam", TReadResult::Damaged},
        {"block code above 255", WithInt32(good, 8, 601833 * 256), "Sesam",
         TReadResult::Damaged},
    };
    // Each case reads into one PatternStore and compares it with another, so a partial write
    // before the refusal would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PatternStore();
        auto before = PatternStore();
        EXPECT_EQ(ReadVaultBytes(c.file, c.typed, *store), c.expected);
        EXPECT_TRUE(*store == *before);
    }
}

TEST(VaultBytes, EmptyBlockWithOnlyEmptyValuesOpensWithAnEmptyPassword) {
    auto store = PatternStore();
    EXPECT_EQ(ReadVaultBytes(NoKeyFile(false), "", *store), TReadResult::Loaded);
    EXPECT_EQ(store->Get(0, 0, 0), "");
    // "a" is one character, but the block declares none, so it does not match.
    EXPECT_EQ(ReadVaultBytes(NoKeyFile(false), "a", *store), TReadResult::WrongPassword);
}

TEST(VaultBytes, BytesAfterTheLastRecordAreIgnored) {
    auto written = MakeSecure<TVaultStore>();
    written->Set(5, 0, 0, "1234");
    Bytes file = EncodeVault(*written, "pin");
    // Five extra bytes after the last record.
    file.insert(file.end(), {1, 2, 3, 4, 5});
    auto store = MakeSecure<TVaultStore>();
    EXPECT_EQ(ReadVaultBytes(file, "pin", *store), TReadResult::Loaded);
    EXPECT_EQ(store->Get(5, 0, 0), "1234");
}

TEST(VaultBytes, EveryTruncationIsRefusedAndOnlyTheWholeFileLoads) {
    auto written = MakeSecure<TVaultStore>();
    written->Set(0, 0, 0, "abc");
    written->Set(9, 4, 3, "110");
    const Bytes good = EncodeVault(*written, "pw");
    auto store = PatternStore();
    const auto before = PatternStore();
    for (std::size_t size = 0; size < good.size(); ++size) {
        const TReadResult r =
            ReadVaultBytes(std::span<const uint8_t>(good.data(), size), "pw", *store);
        // Fewer than 4 bytes cannot hold the magic, and every longer prefix ends somewhere inside
        // the block or a record.
        ASSERT_EQ(r, size < 4 ? TReadResult::NotAVaultFile : TReadResult::Damaged) << size;
    }
    // The same store went through every refused prefix and still matches the pattern.
    EXPECT_TRUE(*store == *before);
    EXPECT_EQ(ReadVaultBytes(good, "pw", *store), TReadResult::Loaded);
    EXPECT_TRUE(*store == *written);
}

TEST(VaultBytes, LongPasswordsUseTheFirst256Characters) {
    std::string password;
    for (int i = 0; i < 300; ++i) password.push_back(static_cast<char>('A' + i % 26));
    auto written = MakeSecure<TVaultStore>();
    written->Set(3, 0, 1, "eft");
    const Bytes file = EncodeVault(*written, password);
    // The marker counts 256 characters, not 300: 256 × 134 = 34304.
    EXPECT_EQ(Int32At(file, 4), 256 * 134);
    // A block of 256 integers and the three characters of "eft".
    EXPECT_EQ(file.size(), 8 + 4 * 256 + 4 * 3906 + 3u);
    struct {
        std::string typed;
        TReadResult expected;
    } cases[] = {
        {password, TReadResult::Loaded},  // what the owner typed when saving
        {password.substr(0, 256), TReadResult::Loaded},
        {password.substr(0, 255), TReadResult::WrongPassword},
        {"x" + password.substr(1), TReadResult::WrongPassword},
    };
    // Only the first 256 characters count: the full 300 and their 256 prefix both load, while 255
    // characters or a changed first character do not.
    for (const auto& c : cases) {
        auto store = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadVaultBytes(file, c.typed, *store), c.expected) << c.typed.size();
    }
}

// Stores whose files have runs of records of one length, broken at places
// around the decoder's width, among them a full value that ends the file;
// each read as written and with bytes after it.
TEST(VaultBytes, RunsOfEqualLengthsLoadExactly) {
    const auto lengthOf = [](int32_t n, int pattern) -> std::size_t {
        switch (pattern) {
            case 0: return 0;
            case 1: return 255;
            case 2: return n % 9 == 8 ? 3 : 255;  // runs of eight, then one other
            case 3: return n % 17 < 7 ? 12 : 0;   // runs of seven and of ten
            case 4: return n >= kValueCount - 9 ? 255 : 1;  // a run that ends the file
            default: return static_cast<std::size_t>(n / 300);  // runs of 300
        }
    };
    for (int pattern = 0; pattern < 6; ++pattern) {
        auto written = MakeSecure<TVaultStore>();
        for (int32_t n = 0; n < kValueCount; ++n) {
            std::string v(lengthOf(n, pattern), '\0');
            // The bytes depend on n and i, so records of equal length still differ in content.
            for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(n * 31 + i * 7);
            written->SetByIndex(n, v);
        }
        // A copy holds exactly the file, so that a read past its end is seen
        // by the address sanitizer.
        const Bytes encoded = EncodeVault(*written, "Lauf");
        const Bytes exact(encoded.begin(), encoded.end());
        Bytes longer = exact;
        // 300 bytes of 0xEE after the last record must be ignored.
        longer.insert(longer.end(), 300, 0xEE);
        for (const Bytes* file : {&exact, static_cast<const Bytes*>(&longer)}) {
            SCOPED_TRACE(testing::Message() << "pattern " << pattern
                                            << (file == &longer ? " longer" : ""));
            auto back = PatternStore();
            ASSERT_EQ(ReadVaultBytes(*file, "Lauf", *back), TReadResult::Loaded);
            EXPECT_TRUE(*back == *written);
        }
    }
}

// A length field inside a run of full values that is off by one, or a file
// that ends in the middle of such a run, is damage and leaves the store as
// it was.
TEST(VaultBytes, DamageInsideARunIsFound) {
    auto written = MakeSecure<TVaultStore>();
    // Every value at 255 characters makes one unbroken run of records, each 259 bytes long: a
    // 4-byte field and 255 characters.
    for (int32_t n = 0; n < kValueCount; ++n) written->SetByIndex(n, std::string(255, 'x'));
    const Bytes good = EncodeVault(*written, "Lauf");
    // 8 header bytes plus four block integers for "Lauf".
    const std::size_t firstRecord = 8 + 4 * 4;
    // Offset of the zero-based record n. Its field holds 255 + 8668 × (n + 1), so the cases below
    // write 254 or 256 to be one off.
    const auto recordAt = [&](int32_t n) { return firstRecord + 259 * static_cast<std::size_t>(n); };
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"one record shorter", WithInt32(good, recordAt(100), 254 + 8668 * 101)},
        {"the last but one record shorter", WithInt32(good, recordAt(3904), 254 + 8668 * 3905)},
        {"one record longer than it is", WithInt32(good, recordAt(2000), 256 + 8668 * 2001)},
        {"ends in a run", Bytes(good.begin(), good.begin() + recordAt(3000) + 100)},
        {"ends after a length", Bytes(good.begin(), good.begin() + recordAt(3901) + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PatternStore();
        const auto before = PatternStore();
        EXPECT_EQ(ReadVaultBytes(c.file, "Lauf", *store), TReadResult::Damaged);
        EXPECT_TRUE(*store == *before);
    }
}

using VaultFile = TempDir;

TEST_F(VaultFile, WriteThenReadThroughTheFileSystem) {
    const std::string path = dir + "/tresor.kel";
    auto written = PatternStore();
    ASSERT_EQ(WriteVaultFile(path, *written, "Kennwort"), TWriteResult::Created);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file is created with mode 0600, and the listing below shows no other file left beside
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(path), EncodeVault(*written, "Kennwort"));
    auto back = MakeSecure<TVaultStore>();
    EXPECT_EQ(ReadVaultFile(path, "Kennwort", *back), TReadResult::Loaded);
    EXPECT_TRUE(*back == *written);
    EXPECT_EQ(Listing(), std::set<std::string>{"tresor.kel"});

    // Saving again replaces the file whole.
    auto second = MakeSecure<TVaultStore>();
    ASSERT_EQ(WriteVaultFile(path, *second, "neu"), TWriteResult::Created);
    EXPECT_EQ(ReadAll(path), EncodeVault(*second, "neu"));
}

TEST_F(VaultFile, SavingThroughALinkWritesTheFileItPointsTo) {
    ASSERT_EQ(mkdir((dir + "/sync").c_str(), 0700), 0);
    const std::string real = dir + "/sync/tresor.kel";
    const std::string link = dir + "/tresor.kel";
    auto old = MakeSecure<TVaultStore>();
    ASSERT_EQ(WriteVaultFile(real, *old, "alt"), TWriteResult::Created);
    // The link is relative, so it resolves against dir to sync/tresor.kel.
    ASSERT_EQ(symlink("sync/tresor.kel", link.c_str()), 0);
    auto fresh = PatternStore();
    // The save goes through the link and replaces sync/tresor.kel's contents, while the link
    // itself stays.
    ASSERT_EQ(WriteVaultFile(link, *fresh, "neu"), TWriteResult::Created);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadAll(real), EncodeVault(*fresh, "neu"));
}

TEST_F(VaultFile, PathsThatAreNoRegularFileCannotBeOpened) {
    const std::string fifo = dir + "/fifo.kel";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/ordner.kel";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A FIFO, a directory, a device and a missing path all give CannotOpen.
    for (const std::string& path : {fifo, folder, std::string("/dev/null"), dir + "/fehlt.kel"}) {
        SCOPED_TRACE(path);
        auto store = PatternStore();
        EXPECT_EQ(ReadVaultFile(path, "x", *store), TReadResult::CannotOpen);
        // "alt 0" is what PatternStore puts in the first slot, so it shows the store was not
        // touched.
        EXPECT_EQ(store->Get(0, 0, 0), "alt 0");
    }
}

TEST_F(VaultFile, ADamagedFileOnDiskIsRefused) {
    auto written = MakeSecure<TVaultStore>();
    written->Set(0, 0, 0, "abc");
    const Bytes good = EncodeVault(*written, "pw");
    const std::string path = dir + "/kaputt.kel";
    // One byte short of the whole file.
    WriteBytes(path, Bytes(good.begin(), good.end() - 1));
    auto store = PatternStore();
    EXPECT_EQ(ReadVaultFile(path, "pw", *store), TReadResult::Damaged);
    EXPECT_EQ(store->Get(0, 0, 0), "alt 0");
}

// Another program changes the file once, right after it was opened: the
// read gives the file as it is afterwards, never a mixture, and a whole
// file whose times or links were touched is not called damaged. A cut to
// nothing, to a page boundary or within the last page leaves a file that
// is damaged at rest, and only then is it refused as such.
TEST_F(VaultFile, AFileChangedOnceOpenIsReadAsItIsAfterwards) {
    // The hook lambda captures nothing, so the per-case change and the once-only flag live in
    // statics it can reach.
    static std::function<void(const std::string&)> change;
    static bool changed;
    SetAfterOpenHookForTesting([](const std::string& p) {
        // Only the first open is disturbed, so a read that opens again sees the file at rest.
        if (!changed) change(p);
        changed = true;
    });
    // Key derivation parameters {1, 64} hold for this scope only and serve the encrypted variant.
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    auto a = PatternStore();
    // The last value is full, so a's file ends in a 255-character record.
    a->Set(17, 30, 6, std::string(255, 'z'));
    auto b = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) b->SetByIndex(n, "neu " + std::to_string(n));
    const std::string path = dir + "/tresor";
    for (const bool encrypted : {false, true}) {
        const auto write = [&](const std::string& to, const TVaultStore& s) {
            ASSERT_EQ(encrypted ? WriteEncryptedVaultFile(to, s, "pw") : WriteVaultFile(to, s, "pw"),
                      TWriteResult::Created);
        };
        // b gets its own file first, so the rename and rewrite cases have its bytes to swap in.
        write(dir + "/b", *b);
        const Bytes bytesB = ReadAll(dir + "/b");
        write(path, *a);
        const Bytes bytesA = ReadAll(path);
        const auto size = static_cast<off_t>(bytesA.size());

        struct Case {
            std::string what;
            std::function<void(const std::string&)> change;
            const TVaultStore* loads;  // null: refused with `refused`
            TReadResult refused;
        };
        // Mode, link and time changes leave a's bytes, so a loads. A rename over the file or a
        // rewrite with b's bytes makes b load.
        std::vector<Case> cases = {
            {"nothing", [](const std::string&) {}, a.get(), {}},
            {"chmod to the same mode", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0600), 0); },
             a.get(), {}},
            {"a new hard link",
             [this](const std::string& p) { ASSERT_EQ(link(p.c_str(), (dir + "/link").c_str()), 0); },
             a.get(), {}},
            {"touched", [](const std::string& p) { ASSERT_EQ(utimes(p.c_str(), nullptr), 0); },
             a.get(), {}},
            {"renamed over", [this](const std::string& p) {
                 ASSERT_EQ(rename((dir + "/b").c_str(), p.c_str()), 0);
             }, b.get(), {}},
            {"rewritten in place", [&bytesB](const std::string& p) {
                 // The rewrite keeps the same file and writes b's bytes from offset 0.
                 const int fd = open(p.c_str(), O_WRONLY);
                 ASSERT_EQ(pwrite(fd, bytesB.data(), bytesB.size(), 0),
                           static_cast<ssize_t>(bytesB.size()));
                 close(fd);
             }, b.get(), {}},
        };
        // Cuts to nothing, below the magic, right after it, one byte short, 255 bytes short, and
        // one byte past the last page boundary. Every page boundary below the size is added next.
        std::vector<off_t> cuts = {0, 3, 4, size - 1, size - 255, (size / 4096) * 4096 + 1};
        for (off_t page = 4096; page < size; page += 4096) cuts.push_back(page);
        for (const off_t cut : cuts)
            cases.push_back({"cut to " + std::to_string(cut),
                             [cut](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), cut), 0); },
                             nullptr,
                             cut < 4 ? TReadResult::NotAVaultFile : TReadResult::Damaged});
        for (const Case& c : cases) {
            SCOPED_TRACE((encrypted ? ".kelx, " : ".kel, ") + c.what);
            // Each case restores a and b and removes any link left by an earlier case, since
            // earlier changes altered them.
            WriteBytes(path, bytesA);
            WriteBytes(dir + "/b", bytesB);
            (void)unlink((dir + "/link").c_str());
            change = c.change;
            changed = false;
            auto store = PatternStore();
            const TReadResult r = ReadVaultFile(path, "pw", *store);
            // The hook must have run, or the case tested nothing.
            EXPECT_TRUE(changed);
            if (c.loads != nullptr) {
                EXPECT_EQ(r, TReadResult::Loaded);
                EXPECT_TRUE(*store == *c.loads);
            } else {
                EXPECT_EQ(r, c.refused);
                // A refused read leaves the pattern in place.
                EXPECT_TRUE(*store == *PatternStore());
            }
        }
    }
    // The hook is process-wide, and leaving it set would disturb later tests.
    SetAfterOpenHookForTesting(nullptr);
}

// A file that another program changes every time it is opened is never
// seen at rest: the read says so, instead of calling it damaged, and the
// store stays as it was. With and without the read lease.
TEST_F(VaultFile, AFileThatKeepsChangingIsReportedAsChanging) {
    // Statics for the same reason as above: the hook lambda captures nothing.
    static std::string path;
    static int opens;
    path = dir + "/tresor.kel";
    auto written = PatternStore();
    ASSERT_EQ(WriteVaultFile(path, *written, "pw"), TWriteResult::Created);
    SetAfterOpenHookForTesting([](const std::string& p) {
        ++opens;
        const int fd = open(p.c_str(), O_WRONLY);
        const char byte = static_cast<char>(opens);
        // Each open writes a different byte at offset 100, so consecutive opens see different
        // contents.
        ASSERT_EQ(pwrite(fd, &byte, 1, 100), 1);
        close(fd);
    });
    for (const bool leases : {true, false}) {
        SCOPED_TRACE(leases ? "with a lease" : "without a lease");
        // The result must be Changing with read leases and without them.
        SetReadLeasesForTesting(leases);
        opens = 0;
        auto store = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadVaultFile(path, "pw", *store), TReadResult::Changing);
        // More than three opens shows the read retried before reporting.
        EXPECT_GT(opens, 3) << "the read gave up without trying again";
        // The store still equals a fresh empty one.
        EXPECT_TRUE(*store == *MakeSecure<TVaultStore>());
    }
    // Leases back on and hook removed, so later tests run undisturbed.
    SetReadLeasesForTesting(true);
    SetAfterOpenHookForTesting(nullptr);
}

// Once the bytes are read, nothing another program does to the file
// reaches the values: they are decoded from the copy, exactly as written.
TEST_F(VaultFile, AFileShortenedAfterItWasReadLoadsAsItWas) {
    static std::string path;
    path = dir + "/tresor.kel";
    auto written = PatternStore();
    written->Set(17, 30, 6, std::string(255, 'z'));
    // Three sizes below the file's length: nothing at all, and two cuts further in.
    for (const off_t cut : {off_t{0}, off_t{100}, off_t{1000}}) {
        SCOPED_TRACE(cut);
        static off_t cutTo;
        cutTo = cut;
        ASSERT_EQ(WriteVaultFile(path, *written, "pw"), TWriteResult::Created);
        // The truncation falls after the read and before decoding, and the whole store must still
        // load.
        SetBeforeDecodeHookForTesting([] { ASSERT_EQ(truncate(path.c_str(), cutTo), 0); });
        auto store = MakeSecure<TVaultStore>();
        const TReadResult result = ReadVaultFile(path, "pw", *store);
        SetBeforeDecodeHookForTesting(nullptr);
        EXPECT_EQ(result, TReadResult::Loaded);
        EXPECT_TRUE(*store == *written);
    }
}

TEST_F(VaultFile, TargetsThatCannotBeCreated) {
    auto store = PatternStore();
    const std::string folder = dir + "/ordner.kel";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A missing parent folder and an existing directory at the path both give CannotCreate. The
    // listing shows nothing else was created.
    EXPECT_EQ(WriteVaultFile(dir + "/fehlt/tresor.kel", *store, "x"), TWriteResult::CannotCreate);
    EXPECT_EQ(WriteVaultFile(folder, *store, "x"), TWriteResult::CannotCreate);
    EXPECT_EQ(Listing(), std::set<std::string>{"ordner.kel"});
}

// Which step of a save fails, and how.
enum class Fault { Open, FirstWrite, ShortThenFail, Sync, Close, Rename };

// Shared by the captureless lambdas of FaultyOps. Inline statics need no separate definition.
struct FaultState {
    static inline Fault fault;
    static inline int writes;
};

// The table is built on the first call only. Later calls just reset fault and writes, which its
// lambdas read on every call, so one table serves each fault.
const TFileOps& FaultyOps(Fault f) {
    FaultState::fault = f;
    FaultState::writes = 0;
    static const TFileOps ops{
        [](const char* p, int flags, unsigned mode) {
            // The comma expression sets errno, then returns −1 as a failed open.
            if (FaultState::fault == Fault::Open) return errno = ENOSPC, -1;
            return PosixFileOps().open(p, flags, mode);
        },
        [](int fd, const void* b, std::size_t n) -> long {
            // Counts calls so that ShortThenFail can tell the first write from later ones.
            const int call = FaultState::writes++;
            if (FaultState::fault == Fault::FirstWrite) return errno = ENOSPC, -1L;
            if (FaultState::fault == Fault::ShortThenFail) {
                // Half the bytes go out, then every later call reports 0 bytes written.
                if (call == 0) return PosixFileOps().write(fd, b, n / 2);
                return 0L;  // a full disk: no progress
            }
            return PosixFileOps().write(fd, b, n);
        },
        [](int fd) {
            if (FaultState::fault == Fault::Sync) return errno = EIO, -1;
            return PosixFileOps().fsync(fd);
        },
        [](int fd) {
            // The descriptor is closed for real before the failure is reported.
            const int r = PosixFileOps().close(fd);
            if (FaultState::fault == Fault::Close) return errno = EIO, -1;
            return r;
        },
        [](const char* a, const char* b) {
            // EXDEV is the error rename gives across file systems.
            if (FaultState::fault == Fault::Rename) return errno = EXDEV, -1;
            return PosixFileOps().rename(a, b);
        },
        [](const char* p) { return PosixFileOps().unlink(p); },
        [](int fd, const char* p) { return PosixFileOps().link(fd, p); },
    };
    return ops;
}

TEST_F(VaultFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const std::string path = dir + "/tresor.kel";
    auto old = PatternStore();
    ASSERT_EQ(WriteVaultFile(path, *old, "alt"), TWriteResult::Created);
    const Bytes oldBytes = ReadAll(path);
    auto fresh = MakeSecure<TVaultStore>();
    fresh->Set(0, 0, 0, std::string(255, 'n'));
    for (Fault f : {Fault::Open, Fault::FirstWrite, Fault::ShortThenFail, Fault::Sync, Fault::Close,
                    Fault::Rename}) {
        SCOPED_TRACE(static_cast<int>(f));
        // Each fault must fail the save, keep the old bytes, and leave only tresor.kel in the
        // folder.
        EXPECT_EQ(WriteVaultFile(path, *fresh, "neu", FaultyOps(f)), TWriteResult::CannotCreate);
        EXPECT_EQ(ReadAll(path), oldBytes);
        EXPECT_EQ(Listing(), std::set<std::string>{"tresor.kel"});
    }
}

}  // namespace
}  // namespace kelmora
