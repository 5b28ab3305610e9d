// The open vault as one object: opening, merging another file in, and
// saving onto a file that another machine (here: another process, or a
// step run at the moment of writing) changes before or during the save.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "encrypted_vault.h"
#include "file_fixture.h"
#include "vault_file.h"
#include "vault_io.h"
#include "vault_session.h"

namespace kelmora {
namespace {

TSecret SecretOf(std::string_view text) {
    TSecret s;
    char* p = s.Reset(text.size());
    std::copy(text.begin(), text.end(), p);
    return s;
}

// Answers from a table, and a record of what was asked.
class TScriptedQuestions : public ISessionQuestions {
public:
    std::deque<std::optional<std::string>> passwords;        // nullopt: cancelled
    std::deque<std::optional<std::vector<int32_t>>> choices;  // per conflict dialog
    std::deque<std::optional<TPasswordChoice>> passwordChoices;

    std::vector<TOtherFile> askedPasswordFor;
    std::vector<std::vector<int32_t>> askedConflicts;
    std::vector<TConflictReason> reasons;
    int askedPasswordChoice = 0;

    std::optional<TSecret> OtherPassword(TOtherFile file) override {
        askedPasswordFor.push_back(file);
        if (passwords.empty() || !passwords.front()) {
            if (!passwords.empty()) passwords.pop_front();
            return std::nullopt;
        }
        TSecret s = SecretOf(*passwords.front());
        passwords.pop_front();
        return s;
    }
    std::optional<std::vector<int32_t>> ChooseConflicts(const TVaultStore&, const TVaultStore&,
                                                        const std::vector<int32_t>& conflicts, TConflictReason why) override {
        reasons.push_back(why);
        askedConflicts.push_back(conflicts);
        if (choices.empty()) return std::nullopt;
        auto c = choices.front();
        choices.pop_front();
        return c;
    }
    std::optional<TPasswordChoice> ChoosePassword() override {
        ++askedPasswordChoice;
        if (passwordChoices.empty()) return std::nullopt;
        auto c = passwordChoices.front();
        passwordChoices.pop_front();
        return c;
    }
};

constexpr int32_t kPin = ValueIndex(5, 0, 0);     // EC-Karte, PIN-Code
constexpr int32_t kExpiry = ValueIndex(5, 0, 1);  // EC-Karte, Ablaufdatum
constexpr int32_t kUser = ValueIndex(1, 2, 0);    // T-Online, Benutzername
constexpr int32_t kPass = ValueIndex(1, 2, 1);    // T-Online, Paßwort

class Session : public TempDir {
protected:
    void SetUp() override {
        TempDir::SetUp();
        path = dir + "/tresor.kelx";
    }

    // Another machine's save brought by a sync tool: the file read with
    // `with`, changed, and written as a new file renamed over it with `as`,
    // in a process of its own.
    void OtherMachine(const std::string& file, const std::string& with, const std::string& as,
                      const std::function<void(TVaultStore&)>& change) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(SaveChanged(file, file, with, as, change));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // What Kelmora on another machine does: reads the vault with its
    // history, changes it, records the change and saves it as target.
    static int SaveChanged(const std::string& from, const std::string& target, const std::string& with,
                           const std::string& as, const std::function<void(TVaultStore&)>& change) {
        auto store = MakeSecure<TVaultStore>();
        auto before = MakeSecure<TVaultStore>();
        TVaultType type = TVaultType::Encrypted;
        TVaultHistory history;
        if (ReadVaultFile(from, with, *store, &type, nullptr, &history) != TReadResult::Loaded) return 1;
        *before = *store;
        change(*store);
        RecordChanges(history, *before, *store);
        const bool ok = type == TVaultType::Encrypted
                            ? WriteEncryptedVaultFile(target, *store, as, PosixFileOps(), nullptr, &history) ==
                                  TWriteResult::Created
                            : WriteVaultFile(target, *store, as) == TWriteResult::Created;
        return ok ? 0 : 2;
    }

    TVaultStore Read(const std::string& password) {
        auto store = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadVaultFile(path, password, *store), TReadResult::Loaded);
        return *store;
    }

    // A session that saved the vault with password "pw": PIN 1111, the
    // T-Online user "kunde".
    void Start(TVaultSession& session, TVaultType type = TVaultType::Encrypted) {
        session.Store().SetByIndex(kPin, "1111");
        session.Store().SetByIndex(kUser, "kunde");
        TScriptedQuestions none;
        ASSERT_EQ(session.SaveAs(path, type, "pw", none).result, TSessionResult::Done);
    }

    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    std::string path;
};

// Save As onto the vault's own file after another machine saved it: what
// is merged, what is asked, what is written, and with which password.
TEST_F(Session, SaveOntoAChangedFileMergesAsksOnlyWhatItMustAndWritesTheChosenPassword) {
    struct Case {
        const char* what;
        // The other machine's password and change (none: the file stays).
        const char* theirPassword;
        std::function<void(TVaultStore&)> theirChange;
        std::function<void(TVaultStore&)> ourChange;
        const char* newPassword;
        std::deque<std::optional<std::string>> passwords;
        std::deque<std::optional<std::vector<int32_t>>> choices;
        std::deque<std::optional<TPasswordChoice>> passwordChoices;
        TSessionResult result;
        std::vector<int32_t> fromThere;
        // Questions: the other password, conflict dialogs, password choice.
        std::size_t passwordQuestions, conflictQuestions;
        int passwordChoiceQuestions;
        // Afterwards, read with this password (nullptr: the file is theirs, untouched).
        const char* fileOpensWith;
        const char* pin;
        const char* user;
    };
    const auto pin = [](const char* v) { return [v](TVaultStore& s) { s.SetByIndex(kPin, v); }; };
    const auto user = [](const char* v) { return [v](TVaultStore& s) { s.SetByIndex(kUser, v); }; };
    const Case cases[] = {
        {"nobody else saved", nullptr, nullptr, pin("2222"), "pw", {}, {}, {},
         TSessionResult::Done, {}, 0, 0, 0, "pw", "2222", "kunde"},
        {"they changed another value", "pw", user("anna"), pin("2222"), "pw", {}, {}, {},
         TSessionResult::Done, {kUser}, 0, 0, 0, "pw", "2222", "anna"},
        {"both changed the PIN, theirs chosen", "pw", pin("3333"), pin("2222"), "pw", {}, {{{kPin}}}, {},
         TSessionResult::Done, {kPin}, 0, 1, 0, "pw", "3333", "kunde"},
        {"both changed the PIN, conflict cancelled", "pw", pin("3333"), pin("2222"), "pw", {}, {std::nullopt}, {},
         TSessionResult::Cancelled, {}, 0, 1, 0, nullptr, "3333", "kunde"},
        {"they set another password, it is kept", "anders", user("anna"), nullptr, "pw", {"anders"}, {},
         {TPasswordChoice::FromThere}, TSessionResult::Done, {kUser}, 1, 0, 1, "anders", "1111", "anna"},
        {"they set another password, ours is kept", "anders", user("anna"), nullptr, "pw", {"anders"}, {},
         {TPasswordChoice::JustSet}, TSessionResult::Done, {kUser}, 1, 0, 1, "pw", "1111", "anna"},
        {"their password set here too: nothing to choose", "anders", user("anna"), nullptr, "anders",
         {"anders"}, {}, {}, TSessionResult::Done, {kUser}, 1, 0, 0, "anders", "1111", "anna"},
        {"their password typed wrong", "anders", user("anna"), nullptr, "pw", {"falsch"}, {}, {},
         TSessionResult::WrongPassword, {}, 1, 0, 0, nullptr, "1111", "anna"},
        {"their password not given", "anders", user("anna"), nullptr, "pw", {std::nullopt}, {}, {},
         TSessionResult::Cancelled, {}, 1, 0, 0, nullptr, "1111", "anna"},
        {"password choice cancelled", "anders", user("anna"), nullptr, "pw", {"anders"}, {}, {std::nullopt},
         TSessionResult::Cancelled, {}, 1, 0, 1, nullptr, "1111", "anna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVaultSession session;
        Start(session);
        if (c.theirPassword != nullptr) OtherMachine(path, "pw", c.theirPassword, c.theirChange);
        const Bytes theirs = ReadAll(path);
        if (c.ourChange) c.ourChange(session.Store());
        auto before = MakeSecure<TVaultStore>();
        *before = session.Store();

        TScriptedQuestions ask;
        ask.passwords = c.passwords;
        ask.choices = c.choices;
        ask.passwordChoices = c.passwordChoices;
        const TSessionReport report = session.SaveAs(path, TVaultType::Encrypted, c.newPassword, ask);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.fromThere, c.fromThere);
        EXPECT_EQ(ask.askedPasswordFor.size(), c.passwordQuestions);
        EXPECT_EQ(ask.askedConflicts.size(), c.conflictQuestions);
        EXPECT_EQ(ask.askedPasswordChoice, c.passwordChoiceQuestions);
        if (c.fileOpensWith == nullptr) {
            EXPECT_EQ(ReadAll(path), theirs) << "written although refused";
            EXPECT_TRUE(session.Store() == *before) << "the values changed although nothing was saved";
            EXPECT_EQ(session.Password(), "pw");
            continue;
        }
        const TVaultStore saved = Read(c.fileOpensWith);
        EXPECT_EQ(saved.GetByIndex(kPin), c.pin);
        EXPECT_EQ(saved.GetByIndex(kUser), c.user);
        EXPECT_TRUE(session.Store() == saved);
        EXPECT_EQ(session.Password(), c.fileOpensWith);
        EXPECT_EQ(report.keptTheirPassword, std::string(c.fileOpensWith) != c.newPassword);
    }
}

// The file is replaced once more while the save is under way (after the
// key is derived, before the new file takes its place): it is merged
// again, only its new conflict is asked about, and no key for the write is
// derived a second time. A file that never stops changing is not written.
TEST_F(Session, AFileReplacedDuringTheSaveIsMergedAgainNeverOverwritten) {
    TVaultSession session;
    Start(session);
    OtherMachine(path, "pw", "pw", [](TVaultStore& s) { s.SetByIndex(kPin, "3333"); });
    session.Store().SetByIndex(kPin, "2222");  // a conflict, "hier" kept
    session.Store().SetByIndex(kPass, "geheim");

    int writes = 0;
    session.SetBeforeWriteHookForTesting([&] {
        if (++writes != 1) return;
        // Keeps their PIN as it was (no new question about it); a new
        // conflict on the password, and a new value.
        OtherMachine(path, "pw", "pw", [](TVaultStore& s) {
            s.SetByIndex(kPass, "von dort");
            s.SetByIndex(kExpiry, "12/29");
        });
    });
    TScriptedQuestions ask;
    ask.choices = {std::vector<int32_t>{}, std::vector<int32_t>{kPass}};
    const uint64_t keys = KeyDerivationsForTesting();
    const TSessionReport report = session.SaveAs(path, TVaultType::Encrypted, "pw", ask);
    ASSERT_EQ(report.result, TSessionResult::Done);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(ask.askedConflicts, (std::vector<std::vector<int32_t>>{{kPin}, {kPass}}));
    EXPECT_EQ(KeyDerivationsForTesting() - keys, 3u) << "two reads of their files and one write key";
    EXPECT_EQ(report.fromThere, (std::vector<int32_t>{kPass, kExpiry}));
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.GetByIndex(kPin), "2222");
    EXPECT_EQ(saved.GetByIndex(kPass), "von dort");
    EXPECT_EQ(saved.GetByIndex(kExpiry), "12/29");
    EXPECT_EQ(saved.GetByIndex(kUser), "kunde");

    // Changed at every attempt: refused as being written, theirs left.
    session.Store().SetByIndex(kUser, "noch einmal");
    int round = 0;
    session.SetBeforeWriteHookForTesting([&] {
        const std::string value = "runde " + std::to_string(++round);
        OtherMachine(path, "pw", "pw", [&](TVaultStore& s) { s.SetByIndex(kExpiry, value); });
    });
    const TSessionReport busy = session.SaveAs(path, TVaultType::Encrypted, "pw", ask);
    EXPECT_EQ(busy.result, TSessionResult::Changing);
    EXPECT_EQ(Read("pw").GetByIndex(kUser), "kunde");
    EXPECT_EQ(Read("pw").GetByIndex(kExpiry), "runde " + std::to_string(round));
    EXPECT_EQ(session.Store().GetByIndex(kUser), "noch einmal");
}

// A file deleted, or put back after the save found none, is never replaced
// unseen either; a file made where none was is merged.
TEST_F(Session, AFileThatAppearsWhileSavingIsMerged) {
    TVaultSession session;
    Start(session, TVaultType::Scrambled);
    const std::string kept = dir + "/kopie.kel";
    ASSERT_EQ(::rename(path.c_str(), kept.c_str()), 0);
    session.Store().SetByIndex(kPin, "2222");
    session.SetBeforeWriteHookForTesting([&] {
        static bool once = false;
        if (once) return;
        once = true;
        OtherMachine(kept, "pw", "pw", [](TVaultStore& s) { s.SetByIndex(kExpiry, "01/30"); });
        ASSERT_EQ(::rename(kept.c_str(), path.c_str()), 0);
    });
    TScriptedQuestions ask;
    const TSessionReport report = session.SaveAs(path, TVaultType::Scrambled, "pw", ask);
    ASSERT_EQ(report.result, TSessionResult::Done);
    EXPECT_EQ(report.fromThere, std::vector<int32_t>{kExpiry});
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.GetByIndex(kPin), "2222");
    EXPECT_EQ(saved.GetByIndex(kExpiry), "01/30");
}

// Opening and merging another file: what becomes the session's, and what
// stays as it was when a step is refused.
TEST_F(Session, OpenAndMergeFromChangeTheSessionOnlyWhenTheyWork) {
    auto other = MakeSecure<TVaultStore>();
    other->SetByIndex(kPin, "1111");     // equal
    other->SetByIndex(kUser, "anders");  // differs: a conflict
    other->SetByIndex(kPass, "neu");     // missing here
    const std::string kel = dir + "/andere.kel";
    const std::string kelx = dir + "/andere.kelx";
    ASSERT_EQ(WriteVaultFile(kel, *other, "pw"), TWriteResult::Created);
    ASSERT_EQ(WriteEncryptedVaultFile(kelx, *other, "x"), TWriteResult::Created);
    WriteBytes(dir + "/kaputt.kel", Bytes{1, 2, 3});

    struct Case {
        const char* what;
        std::string file;
        std::deque<std::optional<std::string>> passwords;
        std::deque<std::optional<std::vector<int32_t>>> choices;
        TSessionResult result;
        std::vector<int32_t> fromThere;
        const char* user;
    };
    const Case cases[] = {
        {"the vault's password opens it, here kept", kel, {}, {{{}}}, TSessionResult::Done, {kPass}, "kunde"},
        {"its own password asked for, there chosen", kelx, {"x"}, {{{kUser}}}, TSessionResult::Done,
         {kUser, kPass}, "anders"},
        {"conflicts cancelled", kel, {}, {std::nullopt}, TSessionResult::Cancelled, {}, "kunde"},
        {"password typed wrong", kelx, {"y"}, {}, TSessionResult::WrongPassword, {}, "kunde"},
        {"not a vault", dir + "/kaputt.kel", {}, {}, TSessionResult::Unreadable, {}, "kunde"},
        {"not there", dir + "/fehlt.kel", {}, {}, TSessionResult::CannotOpen, {}, "kunde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVaultSession session;
        Start(session);
        auto before = MakeSecure<TVaultStore>();
        *before = session.Store();
        TScriptedQuestions ask;
        ask.passwords = c.passwords;
        ask.choices = c.choices;
        const TSessionReport report = session.MergeFrom(c.file, ask);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.fromThere, c.fromThere);
        EXPECT_EQ(session.Store().GetByIndex(kUser), c.user);
        if (c.result != TSessionResult::Done) {
            EXPECT_TRUE(session.Store() == *before);
        }
        EXPECT_EQ(session.Path(), path) << "merging made another file the vault's";
        EXPECT_EQ(session.Password(), "pw");
    }

    // Merging the same again: nothing new.
    TVaultSession session;
    Start(session);
    TScriptedQuestions ask;
    ask.choices = {std::vector<int32_t>{kUser}};
    ASSERT_EQ(session.MergeFrom(kel, ask).result, TSessionResult::Done);
    EXPECT_EQ(session.MergeFrom(kel, ask).result, TSessionResult::NothingNew);

    // Open: the file's values, password, name and type become the session's.
    TVaultSession fresh;
    fresh.Store().SetByIndex(kPin, "ungespeichert");
    EXPECT_EQ(fresh.Open(kelx, "falsch"), TReadResult::WrongPassword);
    EXPECT_EQ(fresh.Store().GetByIndex(kPin), "ungespeichert");
    EXPECT_FALSE(fresh.HasPassword());
    EXPECT_EQ(fresh.Open(kel, "pw"), TReadResult::Loaded);
    EXPECT_TRUE(fresh.Store() == *other);
    EXPECT_EQ(fresh.Path(), kel);
    EXPECT_EQ(fresh.Type(), TVaultType::Scrambled);
    EXPECT_TRUE(fresh.PasswordMatches("pw"));
    EXPECT_FALSE(fresh.PasswordMatches("pw "));
    EXPECT_TRUE(fresh.IsOwnFile(kel));
    EXPECT_FALSE(fresh.IsOwnFile(kelx));
}

// Three sync tools' copies beside the vault: each offered once, and once
// merged and saved, all three are handed back for the trash together.
TEST_F(Session, EveryMergedConflictCopyIsHandedBackAfterTheSave) {
    TVaultSession session;
    Start(session);
    const std::vector<std::string> names = {
        "tresor (Anna's conflicted copy 2026-12-13).kelx",
        "tresor (conflicted copy 2026-12-13 101112).kelx",
        "tresor.sync-conflict-20261213-101010-ABCDEFG.kelx",
    };
    int32_t field = 2;
    for (const std::string& name : names) {
        const int32_t at = ValueIndex(1, 2 + field++, 0);
        ASSERT_EQ(SaveChanged(path, dir + "/" + name, "pw", "pw", [&](TVaultStore& s) { s.SetByIndex(at, name); }), 0);
    }
    WriteBytes(dir + "/tresor.kelx.bak", Bytes{1});
    std::vector<std::string> offered = session.TakeNewConflictCopies();
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(dir + "/" + name);
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(session.TakeNewConflictCopies().empty()) << "offered twice";

    TScriptedQuestions ask;
    for (const std::string& copy : offered) ASSERT_EQ(session.MergeFrom(copy, ask).result, TSessionResult::Done);
    EXPECT_TRUE(session.TakeSavedCopies().empty()) << "offered for the trash before they were saved";
    ASSERT_EQ(session.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);
    EXPECT_EQ(session.TakeSavedCopies(), expected);
    EXPECT_TRUE(session.TakeSavedCopies().empty());
}

// Two machines and a sync tool's conflict copy: this one changed a user
// name and emptied a value, the other, offline, changed a password and
// its file was kept as a copy. Merging the copy gives every change and
// asks nothing. A .kel copy keeps no history: every value that differs is
// asked about, and why.
TEST_F(Session, AConflictCopyWithTheVaultsHistoryMergesWithoutAQuestion) {
    TVaultSession session;
    session.Store().SetByIndex(kPass, "alt");
    Start(session);
    const std::string copy = dir + "/tresor.sync-conflict-20261213-101010-ABCDEFG.kelx";
    ASSERT_EQ(SaveChanged(path, copy, "pw", "pw", [](TVaultStore& s) { s.SetByIndex(kPass, "neu"); }), 0);
    session.Store().SetByIndex(kUser, "anna");
    session.Store().SetByIndex(kPin, "");
    TScriptedQuestions ask;
    ASSERT_EQ(session.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);

    EXPECT_EQ(session.TakeNewConflictCopies(), std::vector<std::string>{copy});
    const TSessionReport report = session.MergeFrom(copy, ask);
    EXPECT_EQ(report.result, TSessionResult::Done);
    EXPECT_EQ(report.fromThere, std::vector<int32_t>{kPass});
    EXPECT_TRUE(ask.askedConflicts.empty());
    EXPECT_EQ(session.Store().GetByIndex(kPass), "neu");
    EXPECT_EQ(session.Store().GetByIndex(kUser), "anna");
    EXPECT_EQ(session.Store().GetByIndex(kPin), "");
    EXPECT_EQ(session.EarlierValues(kPass), std::vector<std::string_view>{"alt"});

    // The same copy as a .kel file.
    const std::string kel = dir + "/tresor.sync-conflict-20261213-101010-ABCDEFG.kel";
    auto old = MakeSecure<TVaultStore>();
    old->SetByIndex(kPin, "1111");
    old->SetByIndex(kUser, "kunde");
    old->SetByIndex(kPass, "neu");
    ASSERT_EQ(WriteVaultFile(kel, *old, "pw"), TWriteResult::Created);
    TVaultSession kelSession;
    ASSERT_EQ(kelSession.Open(path, "pw"), TReadResult::Loaded);
    ASSERT_EQ(::rename(path.c_str(), (dir + "/tresor.kel").c_str()), 0);
    ASSERT_EQ(kelSession.SaveAs(dir + "/tresor.kel", TVaultType::Scrambled, "pw", ask).result, TSessionResult::Done);
    TScriptedQuestions asked;
    asked.choices = {std::vector<int32_t>{}};
    EXPECT_EQ(kelSession.MergeFrom(kel, asked).result, TSessionResult::Done);
    ASSERT_EQ(asked.askedConflicts.size(), 1u);
    EXPECT_EQ(asked.askedConflicts[0], (std::vector<int32_t>{kUser, kPass, kPin}));
    EXPECT_EQ(asked.reasons, std::vector<TConflictReason>{TConflictReason::NoCommonHistory});
}

// Earlier values: the text as last saved while it is changed, then those
// kept; forgotten for one value or all, they are gone from the next file.
TEST_F(Session, EarlierValuesAreListedAndCanBeForgotten) {
    TVaultSession session;
    Start(session);
    TScriptedQuestions ask;
    for (const char* pin : {"2222", "3333"}) {
        session.Store().SetByIndex(kPin, pin);
        ASSERT_EQ(session.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);
    }
    session.Store().SetByIndex(kPin, "4444");  // typed, not saved
    EXPECT_EQ(session.EarlierValues(kPin), (std::vector<std::string_view>{"3333", "2222", "1111"}));
    session.Store().SetByIndex(kUser, "anna");
    ASSERT_EQ(session.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);
    EXPECT_EQ(session.EarlierValues(kUser), std::vector<std::string_view>{"kunde"});

    session.ForgetHistory(kPin);
    EXPECT_TRUE(session.EarlierValues(kPin).empty());
    EXPECT_EQ(session.EarlierValues(kUser), std::vector<std::string_view>{"kunde"});
    ASSERT_EQ(session.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);
    TVaultSession reopened;
    ASSERT_EQ(reopened.Open(path, "pw"), TReadResult::Loaded);
    EXPECT_TRUE(reopened.EarlierValues(kPin).empty());
    EXPECT_EQ(reopened.EarlierValues(kUser), std::vector<std::string_view>{"kunde"});
    reopened.ForgetAllHistory();
    ASSERT_EQ(reopened.SaveAs(path, TVaultType::Encrypted, "pw", ask).result, TSessionResult::Done);
    const Bytes file = ReadAll(path);
    TVaultSession handedOn;
    ASSERT_EQ(handedOn.Open(path, "pw"), TReadResult::Loaded);
    EXPECT_EQ(handedOn.History().RecordCount(), 0);
    EXPECT_EQ(file.size(), kKelxSmallFileSize);
}

}  // namespace
}  // namespace kelmora
