#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "vault_file.h"
#include "vault_io.h"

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
        // Without history, one size for every vault: the values and the
        // history's key in sixteen blocks.
        EXPECT_EQ(file.size(), kKelxSmallFileSize);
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
// the real limits in force. Damage after the header is told from a wrong
// password where the file has a key check (version 2), and cannot be in
// version 1 files.
TEST_F(EncryptedVault, HostileFilesAreRefusedAndChangeNothing) {
    auto written = EveryByteStore();
    const auto D = TReadResult::Damaged;
    const auto W = TReadResult::WrongPassword;
    for (const uint8_t version : {uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
        const Bytes good = EncodeEncryptedVault(*written, "pw", SaveKdfParams(), version);
        const std::size_t header = version == 1 ? kKelxHeaderSizeV1 : kKelxHeaderSize;
        const std::size_t content = version == 3 ? 16 * kKelxBlock : kKelxPayloadSize;
        ASSERT_EQ(good.size(), header + content + kKelxTagSize);
        const bool v2 = version >= 2;
        struct Case {
            const char* name;
            Bytes file;
            const char* typed;
            TReadResult expected;
            bool quick;  // refused without deriving a key
        } cases[] = {
            {"magic", WithByte(good, 0, 'k'), "pw", TReadResult::NotAVaultFile, true},
            {"version 4", WithByte(good, 4, 4), "pw", D, true},
            {"version 0", WithByte(good, 4, 0), "pw", D, true},
            {"another version's size", WithByte(good, 4, version == 1 ? 2 : version - 1), "pw", D, true},
            {"content not in whole blocks", WithInt32(WithByte(good, 4, 3), 56, 17 * 65536 + 15), "pw", D,
             true},
            {"unknown key derivation", WithByte(good, 5, 2), "pw", D, true},
            {"unknown cipher", WithByte(good, 6, 2), "pw", D, true},
            {"reserved byte", WithByte(good, 7, 1), "pw", D, true},
            {"no passes", WithInt32(good, 8, 0), "pw", D, true},
            {"absurd passes", WithInt32(good, 8, 0xFFFFFFFF), "pw", D, true},
            {"33 passes", WithInt32(good, 8, 33), "pw", D, true},
            {"memory below the minimum", WithInt32(good, 12, 7), "pw", D, true},
            {"memory above 1 GiB", WithInt32(good, 12, 1024 * 1024 + 1), "pw", D, true},
            {"4 GiB of memory", WithInt32(good, 12, 0xFFFFFFFF), "pw", D, true},
            {"too much work in all", WithInt32(WithInt32(good, 12, 1024 * 1024), 8, 5), "pw", D,
             true},
            {"length field", WithInt32(good, 56, 100), "pw", D, true},
            {"one byte more", [&] { Bytes b = good; b.push_back(0); return b; }(), "pw", D, true},
            // What the key is derived from: a changed salt gives another key,
            // which no check can tell from another password.
            {"salt changed", WithBit(good, 20, 0x01), "pw", W, false},
            {"nonce changed", WithBit(good, 40, 0x01), "pw", v2 ? D : W, false},
            {"ciphertext bit", WithBit(good, header + 5000, 0x01), "pw", v2 ? D : W, false},
            {"last ciphertext byte", WithBit(good, good.size() - 17, 0x80), "pw", v2 ? D : W,
             false},
            {"tag bit", WithBit(good, good.size() - 3, 0x01), "pw", v2 ? D : W, false},
            {"wrong password", good, "PW", W, false},
            {"empty password", good, "", W, false},
        };
        // With the real limits, a header that passes them could cost a full
        // derivation; the quick cases must not get that far.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "version " << int{version} << ": " << c.name);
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
        for (std::size_t cut : {std::size_t{4}, std::size_t{5}, std::size_t{8}, std::size_t{12},
                                std::size_t{16}, std::size_t{32}, std::size_t{56}, std::size_t{60},
                                std::size_t{61}, std::size_t{91}, header, header + 1,
                                header + 500000, header + 1000000, good.size() - 16, good.size() - 1}) {
            if (cut >= good.size()) continue;  // past the end of a smaller version's file
            SCOPED_TRACE(testing::Message() << "version " << int{version} << " cut at " << cut);
            auto store = PatternStore();
            auto before = PatternStore();
            EXPECT_EQ(ReadEncryptedVaultBytes(Bytes(good.begin(), good.begin() + cut), "pw", *store),
                      D);
            EXPECT_TRUE(*store == *before);
        }
        auto back = PatternStore();
        EXPECT_EQ(ReadEncryptedVaultBytes(good, "pw", *back), TReadResult::Loaded);
        EXPECT_TRUE(*back == *written);
    }
}

// Only a digest of the key, made with the key, stands in the header: not
// the key, and nothing that the same password gives twice.
TEST_F(EncryptedVault, TheKeyCheckIsNeitherTheKeyNorRepeated) {
    auto store = MakeSecure<TVaultStore>();
    const Bytes a = EncodeEncryptedVault(*store, "pw", SaveKdfParams());
    const Bytes b = EncodeEncryptedVault(*store, "pw", SaveKdfParams());
    const Bytes checkA(a.begin() + 60, a.begin() + 92);
    const Bytes checkB(b.begin() + 60, b.begin() + 92);
    EXPECT_NE(checkA, checkB);
    EXPECT_NE(checkA, Bytes(32, 0));
    uint8_t key[32];
    ASSERT_EQ(crypto_pwhash(key, sizeof(key), "pw", 2, a.data() + 16, SaveKdfParams().ops,
                            std::size_t{SaveKdfParams().memKiB} * 1024,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    EXPECT_NE(checkA, Bytes(key, key + 32));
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

// The passes follow the processor time the probe took, within the floor
// and the ceiling; a probe that took no time or could not be measured
// gives the floor.
TEST(EncryptedVaultParameters, PassesFollowTheProbeWithinAFloor) {
    struct Case {
        double probeSeconds;
        uint32_t passes;
    } cases[] = {
        {0.4, 7},  {0.2, 14}, {0.07, 32}, {0.001, 32}, {0.9, 3},
        {5.0, 3},  {0.0, 3},  {-1.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probeSeconds);
        EXPECT_EQ(PassesForProbe(4, c.probeSeconds), c.passes);
    }
}

// A deriving thread that gets little of the processor (a busy machine, a
// low priority) takes long on the wall clock; its processor time, which is
// what is measured, is what the derivation costs anyone. Measured in a
// child, since the passes are measured once per run; there, the clock
// makes the probe look ten times slower, and still at least three passes
// are chosen.
TEST(EncryptedVaultParameters, ASlowProbeStillGetsAtLeastThreePasses) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SetThreadCpuClockForTesting([] {
            static double fake = 0;
            return fake += 10.0;
        });
        const TKdfParams p = SaveKdfParams();
        _exit(p.ops >= kSaveMinOps && p.ops == 3 && p.memKiB == 64 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(EncryptedVaultParameters, SavesUseAtLeast64MiBAndThreePasses) {
    const TKdfParams p = SaveKdfParams();
    EXPECT_GE(p.memKiB, 64u * 1024);
    EXPECT_GE(p.ops, kSaveMinOps);
    EXPECT_LE(p.ops, kKdfMax.ops);
}

}  // namespace
}  // namespace kelmora
