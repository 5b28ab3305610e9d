// A vault that a sync tool keeps on two machines: saving onto a file that
// another machine changed meanwhile merges value by value; another vault
// or a sync tool's conflict copy is merged in on request.
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "conflict_dialog.h"
#include "encrypted_vault.h"
#include "ui_fixture.h"
#include "vault_file.h"
#include "vault_sync.h"

namespace kelmora::ui::testing {
namespace {

using Answer = std::function<int(QDialog&)>;

Answer Typed(const QString& password) {
    return [password](QDialog& d) {
        dynamic_cast<TDecodePassForm&>(d).CodeEdit->setText(password);
        return int(QDialog::Accepted);
    };
}

Answer NewPassword(const QString& password) {
    return [password](QDialog& d) {
        auto& f = dynamic_cast<TCodeInForm&>(d);
        f.CodeEdit1->setText(password);
        f.CodeEdit2->setText(password);
        return int(QDialog::Accepted);
    };
}

std::string Bytes(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Sync : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        path = dir.filePath(QStringLiteral("tresor.kelx"));
    }
    std::string PathBytes(const QString& p) const { return QFile::encodeName(p).toStdString(); }

    // Another program (another machine's save, brought by a sync tool)
    // reads the vault with its password, changes it and saves it under
    // password `as`, as a new file renamed over the old one.
    void ChangeInAnotherProcess(const std::string& with, const std::string& as,
                                const std::function<void(TVaultStore&)>& change) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = MakeSecure<TVaultStore>();
            if (ReadVaultFile(PathBytes(path), with, *store) != TReadResult::Loaded) _exit(1);
            change(*store);
            _exit(WriteEncryptedVaultFile(PathBytes(path), *store, as) == TWriteResult::Created ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Save As onto the vault's own file: the current password, the file,
    // the new password twice; `between` answers what comes in between.
    void SaveAgain(const QString& current, const QString& next, const std::vector<Answer>& between = {}) {
        script.modalAnswers.push_back(Typed(current));
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back(NewPassword(next));
        for (const Answer& a : between) script.modalAnswers.push_back(a);
        form->Speichernunter1->trigger();
    }

    TVaultStore Read(const std::string& password) {
        auto store = MakeSecure<TVaultStore>();
        EXPECT_EQ(ReadVaultFile(PathBytes(path), password, *store), TReadResult::Loaded);
        return *store;
    }

    // Picks "dort" for the conflicts numbered in `there` by keys (an arrow
    // in each one's pair of choices), then presses Enter or Escape.
    static Answer ChooseByKeys(std::vector<int> there, Qt::Key end, std::vector<QString>* shown) {
        return [there, end, shown](QDialog& d) {
            auto& form = dynamic_cast<TConflictForm&>(d);
            return ExecWithKeys(d, [&] {
                // Copies of their own: the dialog wipes its texts when done.
                const auto own = [](const QString& t) { return QString(t.constData(), t.size()); };
                for (auto& [mine, theirs] : form.Choices) {
                    shown->push_back(own(mine->parentWidget()->accessibleName()));
                    shown->push_back(own(mine->text()));
                    shown->push_back(own(theirs->text()));
                }
                for (std::size_t i = 0; i < form.Choices.size(); ++i) {
                    form.Choices[i].first->setFocus();
                    if (std::find(there.begin(), there.end(), int(i)) != there.end()) Key(Qt::Key_Down);
                }
                Key(end);
            });
        };
    }

    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    QTemporaryDir dir;
    QString path;
};

// One machine opens the vault; the other saves a new PIN meanwhile (another
// process, the file replaced by a rename); the first changes another value
// and saves onto the file: both changes are in it, the grid shows the
// other's too, and it is said once. A save onto a file nobody changed costs
// no key derivation beyond the write's own; a changed one costs one more.
TEST_F(Sync, TwoMachinesChangesAreBothKept) {
    Select(5, 0);  // EC-Karte
    grid->SetCellText(1, 1, QStringLiteral("1111"));
    SaveWithPassword(path, QStringLiteral("pw"));
    const uint64_t before = KeyDerivationsForTesting();
    SaveAgain("pw", "pw");
    EXPECT_EQ(KeyDerivationsForTesting() - before, 1u) << "an unchanged file cost more than the write";
    EXPECT_TRUE(script.messages.empty());

    ChangeInAnotherProcess("pw", "pw", [](TVaultStore& s) { s.Set(5, 1, 0, "2222"); });
    Select(1, 2);  // T-Online
    grid->SetCellText(1, 2, QStringLiteral("geheim"));
    const uint64_t merging = KeyDerivationsForTesting();
    SaveAgain("pw", "pw");
    EXPECT_EQ(KeyDerivationsForTesting() - merging, 2u) << "reading the changed file, and the write";
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text, "Ein Wert aus der inzwischen geänderten Datei übernommen und "
                                       "mit gespeichert.");
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.Get(5, 0, 0), "1111");
    EXPECT_EQ(saved.Get(5, 1, 0), "2222");
    EXPECT_EQ(saved.Get(1, 2, 1), "geheim");
    EXPECT_TRUE(form->Store() == saved);
    Select(5, 1);
    EXPECT_EQ(Cell(1, 1), "2222");
}

// Both changed one value: the dialog lists it with both texts, "hier"
// chosen; chosen by keys, OK writes the choice. Escape writes nothing and
// leaves the store, the grid and the current password as they were.
TEST_F(Sync, ConflictsAreChosenByKeysAndEscapeWritesNothing) {
    Select(5, 0);
    grid->SetCellText(1, 1, QStringLiteral("1111"));
    grid->SetCellText(1, 2, QStringLiteral("12/27"));
    SaveWithPassword(path, QStringLiteral("pw"));
    ChangeInAnotherProcess("pw", "pw", [](TVaultStore& s) {
        s.Set(5, 0, 0, "2222");
        s.Set(5, 0, 1, "01/30");
    });
    grid->SetCellText(1, 1, QStringLiteral("3333"));
    grid->SetCellText(1, 2, QStringLiteral("02/31"));
    const std::string theirs = Bytes(path);

    std::vector<QString> shown;
    SaveAgain("pw", "neu", {ChooseByKeys({}, Qt::Key_Escape, &shown)});
    EXPECT_EQ(shown, (std::vector<QString>{"Electronic Cash › EC-Karte › PIN-Code", "hier: „3333“",
                                           "dort: „2222“", "Electronic Cash › EC-Karte › Ablaufdatum",
                                           "hier: „02/31“", "dort: „01/30“"}));
    EXPECT_EQ(Bytes(path), theirs) << "written although cancelled";
    EXPECT_EQ(form->CurrentPassword(), "pw");
    EXPECT_EQ(form->Store().Get(5, 0, 0), "3333");
    EXPECT_EQ(Cell(1, 1), "3333");
    EXPECT_TRUE(script.messages.empty());

    shown.clear();
    SaveAgain("pw", "neu", {ChooseByKeys({1}, Qt::Key_Return, &shown)});
    const TVaultStore saved = Read("neu");
    EXPECT_EQ(saved.Get(5, 0, 0), "3333");   // "hier"
    EXPECT_EQ(saved.Get(5, 0, 1), "01/30");  // "dort"
    EXPECT_EQ(Cell(1, 2), "01/30");
    EXPECT_EQ(form->CurrentPassword(), "neu");
}

// The other machine saved with another password: asked for it, with a
// sentence why; Cancel writes nothing. A file that is no vault any more is
// refused with an error box, and nothing is written.
TEST_F(Sync, AnotherPasswordIsAskedForAndAFileThatIsNoVaultIsRefused) {
    Select(0, 0);
    grid->SetCellText(1, 1, QStringLiteral("bildschirm"));
    SaveWithPassword(path, QStringLiteral("pw"));
    ChangeInAnotherProcess("pw", "anders", [](TVaultStore& s) { s.Set(0, 1, 0, "sicherung"); });
    const std::string theirs = Bytes(path);

    SaveAgain("pw", "pw", {[](QDialog&) { return int(QDialog::Rejected); }});
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Anderes Paßwort");
    EXPECT_EQ(Bytes(path), theirs);
    script.messages.clear();

    SaveAgain("pw", "pw", {Typed("anders")});
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1].text, "Ein Wert aus der inzwischen geänderten Datei übernommen und "
                                       "mit gespeichert.");
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.Get(0, 0, 0), "bildschirm");
    EXPECT_EQ(saved.Get(0, 1, 0), "sicherung");
    script.messages.clear();

    {
        std::ofstream garbage(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
        garbage << "kein Tresor mehr";
    }
    SaveAgain("pw", "pw");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Bytes(path), "kein Tresor mehr");
}

// "Zusammenführen": a .kel with the same password and a .kelx with another
// one; values missing here are taken, differing ones are asked for, and
// nothing is written until the user saves.
TEST_F(Sync, ZusammenfuehrenTakesWhatIsMissingFromEitherType) {
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    SaveWithPassword(path, QStringLiteral("pw"));
    const std::string mine = Bytes(path);
    struct Other {
        QString name;
        std::string password;
        bool encrypted;
    } others[] = {{"andere.kel", "pw", false}, {"andere.kelx", "x", true}};
    int n = 0;
    for (const Other& o : others) {
        SCOPED_TRACE(o.name.toStdString());
        auto store = MakeSecure<TVaultStore>();
        store->Set(1, 2, 0, "kunde");                             // equal
        store->Set(2, 0, n, o.encrypted ? "uin-x" : "pass-kel");  // missing here
        store->Set(1, 3 + n, 0, "anderer-" + std::to_string(n));  // missing here
        const QString file = dir.filePath(o.name);
        ASSERT_EQ(o.encrypted ? WriteEncryptedVaultFile(PathBytes(file), *store, o.password)
                              : WriteVaultFile(PathBytes(file), *store, o.password),
                  TWriteResult::Created);
        script.fileAnswers.push_back(file);
        if (o.encrypted) script.modalAnswers.push_back(Typed("x"));
        form->Zusammenfuehren1->trigger();
        EXPECT_EQ(script.unexpected, 0);
        ASSERT_FALSE(script.messages.empty());
        EXPECT_EQ(script.messages.back().text,
                  QStringLiteral("2 Werte aus „%1“ übernommen; gespeichert wird mit „Speichern unter“.")
                      .arg(o.name));
        script.messages.clear();
        EXPECT_EQ(form->Store().Get(1, 3 + n, 0), "anderer-" + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(form->Store().Get(2, 0, 0), "pass-kel");
    EXPECT_EQ(form->Store().Get(2, 0, 1), "uin-x");
    EXPECT_EQ(Bytes(path), mine) << "merging wrote something";
    // A value that differs is asked for.
    auto differing = MakeSecure<TVaultStore>();
    differing->Set(1, 2, 0, "anders");
    const QString file = dir.filePath("dritte.kel");
    ASSERT_EQ(WriteVaultFile(PathBytes(file), *differing, "pw"), TWriteResult::Created);
    std::vector<QString> shown;
    script.fileAnswers.push_back(file);
    script.modalAnswers.push_back(ChooseByKeys({0}, Qt::Key_Return, &shown));
    form->Zusammenfuehren1->trigger();
    EXPECT_EQ(form->Store().Get(1, 2, 0), "anders");
    EXPECT_EQ(shown.size(), 3u);
}

// A sync tool's conflict copy beside the vault is offered once, when the
// vault is opened or saved; once its values are saved with the vault, it
// may go to the trash, and only with a yes.
TEST_F(Sync, AConflictCopyIsOfferedMergedAndThenTrashed) {
    const QString data = dir.filePath("daten");
    QDir().mkpath(data);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    SaveWithPassword(path, QStringLiteral("pw"));
    const auto makeCopy = [&](const QString& name, int32_t field, const char* value) {
        auto store = MakeSecure<TVaultStore>();
        store->Set(1, 2, 0, "kunde");
        store->Set(1, 2 + field, 1, value);
        const QString copy = dir.filePath(name);
        EXPECT_EQ(WriteEncryptedVaultFile(PathBytes(copy), *store, "pw"), TWriteResult::Created);
        return copy;
    };
    const QString syncthing =
        makeCopy("tresor.sync-conflict-20261213-094512-D4LGQYW.kelx", 0, "aus Syncthing");

    // Opened: offered, merged.
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(Typed("pw"));
    script.messageAnswers.push_back(QMessageBox::Yes);
    form->ffnen1->trigger();
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_TRUE(script.messages[0].text.contains("tresor.sync-conflict-20261213-094512-D4LGQYW.kelx"));
    EXPECT_EQ(form->Store().Get(1, 2, 1), "aus Syncthing");
    script.messages.clear();

    // Saved: the copy may go now; with a no it stays, and is not offered
    // for merging again.
    script.messageAnswers.push_back(QMessageBox::No);
    SaveAgain("pw", "pw");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Konfliktkopie");
    EXPECT_TRUE(QFile::exists(syncthing));
    EXPECT_EQ(Read("pw").Get(1, 2, 1), "aus Syncthing");
    script.messages.clear();

    // Another tool's copy appears; found when saving, merged, saved, and
    // with a yes it goes to the trash.
    const QString nextcloud = makeCopy("tresor (conflicted copy 2026-12-13 101112).kelx", 1, "aus Nextcloud");
    script.messageAnswers.push_back(QMessageBox::Yes);
    SaveAgain("pw", "pw");
    EXPECT_EQ(form->Store().Get(1, 3, 1), "aus Nextcloud");
    script.messages.clear();
    script.messageAnswers.push_back(QMessageBox::Yes);
    SaveAgain("pw", "pw");
    EXPECT_EQ(Read("pw").Get(1, 3, 1), "aus Nextcloud");
    EXPECT_FALSE(QFile::exists(nextcloud)) << "not moved to the trash";
    EXPECT_TRUE(QFile::exists(data + "/Trash/files/tresor (conflicted copy 2026-12-13 101112).kelx"));
    EXPECT_TRUE(QFile::exists(syncthing));
    qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kelmora::ui::testing
