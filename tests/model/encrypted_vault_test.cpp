#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/stat.h>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "vault_file.h"

namespace kelmora {
namespace {

// Small parameters keep the tests quick; the program never uses them.
class SmallKdf : public TempDir {
protected:
    ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
};

using EncryptedVault = SmallKdf;

SecurePtr<TVaultStore> EveryByteStore() {
    auto s = MakeSecure<TVaultStore>();
    for (int32_t n = 0; n < kValueCount; ++n) {
        std::string v;
        for (int i = 0; i < 255; ++i) v.push_back(static_cast<char>((n + i) % 256));
        s->SetByIndex(n, v.substr(0, static_cast<std::size_t>(n % 256)));
    }
    return s;
}

TEST_F(EncryptedVault, RoundTripsAndHidesHowMuchIsStored) {
    auto full = EveryByteStore();
    auto empty = MakeSecure<TVaultStore>();
    for (TVaultStore* written : {full.get(), empty.get()}) {
        const Bytes file = EncodeEncryptedVault(*written, "Sesam öffne", SaveKdfParams());
        EXPECT_EQ(file.size(), kKelxFileSize);
        auto back = PatternStore();
        ASSERT_EQ(ReadEncryptedVaultBytes(file, "Sesam öffne", *back), TReadResult::Loaded);
        EXPECT_TRUE(*back == *written);
    }
}

TEST_F(EncryptedVault, EverySaveHasItsOwnSaltAndNonce) {
    auto store = EveryByteStore();
    const Bytes a = EncodeEncryptedVault(*store, "pw", SaveKdfParams());
    const Bytes b = EncodeEncryptedVault(*store, "pw", SaveKdfParams());
    EXPECT_NE(Bytes(a.begin() + 16, a.begin() + 56), Bytes(b.begin() + 16, b.begin() + 56));
    EXPECT_NE(a, b);
    for (const Bytes* f : {&a, &b}) {
        auto back = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadEncryptedVaultBytes(*f, "pw", *back), TReadResult::Loaded);
        EXPECT_TRUE(*back == *store);
    }
}

TEST_F(EncryptedVault, TheFileHoldsNoValueAndNoPassword) {
    auto store = MakeSecure<TVaultStore>();
    const std::string secret = "Unverwechselbar-Wert-4711";
    store->Set(1, 2, 1, secret);
    const std::string password = "Kennwort-0815-xyz";
    const Bytes file = EncodeEncryptedVault(*store, password, SaveKdfParams());
    const std::string text(file.begin(), file.end());
    for (const std::string& needle : {secret, password, secret.substr(0, 8), password.substr(0, 8)})
        EXPECT_EQ(text.find(needle), std::string::npos) << needle;
}

Bytes WithByte(Bytes b, std::size_t pos, uint8_t v) {
    b[pos] = v;
    return b;
}

// Crafted headers are refused before any key is derived: quickly, and with
// the real limits in force.
TEST_F(EncryptedVault, HostileFilesAreRefusedAndChangeNothing) {
    auto written = EveryByteStore();
    const Bytes good = EncodeEncryptedVault(*written, "pw", SaveKdfParams());
    const auto E = TReadResult::Damaged;
    struct Case {
        const char* name;
        Bytes file;
        const char* typed;
        TReadResult expected;
        bool quick;  // refused without deriving a key
    } cases[] = {
        {"magic", WithByte(good, 0, 'k'), "pw", TReadResult::NotAVaultFile, true},
        {"version 2", WithByte(good, 4, 2), "pw", E, true},
        {"version 0", WithByte(good, 4, 0), "pw", E, true},
        {"unknown key derivation", WithByte(good, 5, 2), "pw", E, true},
        {"unknown cipher", WithByte(good, 6, 2), "pw", E, true},
        {"reserved byte", WithByte(good, 7, 1), "pw", E, true},
        {"no passes", WithInt32(good, 8, 0), "pw", E, true},
        {"absurd passes", WithInt32(good, 8, 0xFFFFFFFF), "pw", E, true},
        {"33 passes", WithInt32(good, 8, 33), "pw", E, true},
        {"memory below the minimum", WithInt32(good, 12, 7), "pw", E, true},
        {"memory above 1 GiB", WithInt32(good, 12, 1024 * 1024 + 1), "pw", E, true},
        {"4 GiB of memory", WithInt32(good, 12, 0xFFFFFFFF), "pw", E, true},
        {"too much work in all", WithInt32(WithInt32(good, 12, 1024 * 1024), 8, 5), "pw", E, true},
        {"length field", WithInt32(good, 56, 100), "pw", E, true},
        {"one byte more", [&] { Bytes b = good; b.push_back(0); return b; }(), "pw", E, true},
        {"salt changed", WithBit(good, 20, 0x01), "pw", TReadResult::WrongPassword, false},
        {"nonce changed", WithBit(good, 40, 0x01), "pw", TReadResult::WrongPassword, false},
        {"ciphertext bit", WithBit(good, kKelxHeaderSize + 5000, 0x01), "pw",
         TReadResult::WrongPassword, false},
        {"tag bit", WithBit(good, good.size() - 3, 0x01), "pw", TReadResult::WrongPassword, false},
        {"wrong password", good, "PW", TReadResult::WrongPassword, false},
        {"empty password", good, "", TReadResult::WrongPassword, false},
    };
    // With the real limits, a header that passes them could cost a full
    // derivation; the quick cases must not get that far.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PatternStore();
        auto before = PatternStore();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadEncryptedVaultBytes(c.file, c.typed, *store), c.expected);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        if (c.quick) {
            EXPECT_LT(ms, 20);
        }
        EXPECT_TRUE(*store == *before);
    }
    // Cut at every boundary between the header's fields and inside the rest.
    for (std::size_t cut : {4u, 5u, 8u, 12u, 16u, 32u, 56u, 60u, 61u, 60u + 500000u,
                            static_cast<unsigned>(good.size() - 16), static_cast<unsigned>(good.size() - 1)}) {
        SCOPED_TRACE(cut);
        auto store = PatternStore();
        auto before = PatternStore();
        EXPECT_EQ(ReadEncryptedVaultBytes(Bytes(good.begin(), good.begin() + cut), "pw", *store),
                  TReadResult::Damaged);
        EXPECT_TRUE(*store == *before);
    }
}

// The type is told by the first bytes, not by the name.
TEST_F(EncryptedVault, FilesAreReadByWhatTheyAreNotByTheirName) {
    auto store = EveryByteStore();
    const std::string kelxAsKel = dir + "/verschluesselt.kel";
    const std::string kelAsKelx = dir + "/alt.kelx";
    ASSERT_EQ(WriteEncryptedVaultFile(kelxAsKel, *store, "pw"), TWriteResult::Created);
    ASSERT_EQ(WriteVaultFile(kelAsKelx, *store, "pw"), TWriteResult::Created);
    struct stat st {};
    ASSERT_EQ(stat(kelxAsKel.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(LooksEncrypted(ReadAll(kelxAsKel)));
    for (const std::string& path : {kelxAsKel, kelAsKelx}) {
        SCOPED_TRACE(path);
        auto back = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadVaultFile(path, "pw", *back), TReadResult::Loaded);
        EXPECT_TRUE(*back == *store);
        auto untouched = PatternStore();
        EXPECT_EQ(ReadVaultFile(path, "falsch", *untouched), TReadResult::WrongPassword);
        EXPECT_EQ(untouched->Get(0, 0, 0), "alt 0");
    }
}

TEST(EncryptedVaultParameters, SavesUseAtLeast64MiBAndMeasuredPasses) {
    const TKdfParams p = SaveKdfParams();
    EXPECT_GE(p.memKiB, 64u * 1024);
    EXPECT_GE(p.ops, 1u);
    EXPECT_LE(p.ops, kKdfMax.ops);
}

}  // namespace
}  // namespace kelmora
