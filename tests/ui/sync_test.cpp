// A vault that a sync tool keeps on two machines: saving onto a file that
// another machine changed meanwhile merges value by value; another vault
// or a sync tool's conflict copy is merged in on request.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "conflict_dialog.h"
#include "encrypted_vault.h"
#include "merge_report.h"
#include "ui_fixture.h"
#include "vault_file.h"
#include "vault_history.h"
#include "vault_io.h"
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
    // The other machine keeps the vault's history, as Kelmora does; its
    // save goes to target (the vault itself, or a sync tool's copy).
    void ChangeInAnotherProcess(const std::string& with, const std::string& as,
                                const std::function<void(TVaultStore&)>& change, QString target = {}) {
        const std::string to = PathBytes(target.isEmpty() ? path : target);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto store = MakeSecure<TVaultStore>();
            auto before = MakeSecure<TVaultStore>();
            TVaultHistory history;
            if (ReadVaultFile(PathBytes(path), with, *store, nullptr, nullptr, &history) != TReadResult::Loaded)
                _exit(1);
            *before = *store;
            change(*store);
            RecordChanges(history, *before, *store);
            _exit(WriteEncryptedVaultFile(to, *store, as, PosixFileOps(), nullptr, &history) ==
                          TWriteResult::Created
                      ? 0
                      : 2);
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
                    shown->push_back(own(mine->accessibleDescription()));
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

    // The "Zusammengeführt" window: its text and the places it lists are
    // kept, and it is closed with Enter.
    struct TTaken {
        QString text;
        std::vector<QString> places;
        QWidget* focus = nullptr;
    };
    static Answer Taken(TTaken* taken) {
        return [taken](QDialog& d) {
            auto& form = dynamic_cast<TMergeReportForm&>(d);
            return ExecWithKeys(d, [&] {
                taken->text = form.Text->text();
                taken->focus = QApplication::focusWidget();
                for (int i = 0; i < form.Places->count(); ++i)
                    taken->places.push_back(form.Places->item(i)->text());
                Key(Qt::Key_Return);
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
// other's too, and the place taken is listed in a window of its own. A save
// onto a file nobody changed costs no key derivation beyond the write's
// own; a changed one costs one more.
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
    TTaken taken;
    SaveAgain("pw", "pw", {Taken(&taken)});
    EXPECT_EQ(KeyDerivationsForTesting() - merging, 2u) << "reading the changed file, and the write";
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(taken.text, "Ein Wert aus der inzwischen geänderten Datei übernommen und mit gespeichert:");
    EXPECT_EQ(taken.places, std::vector<QString>{"Electronic Cash › Kreditkarte 1 › PIN-Code"});
    EXPECT_EQ(taken.focus, form->Sync().MergeReportForm().Places) << "a screen reader starts elsewhere";
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.Get(5, 0, 0), "1111");
    EXPECT_EQ(saved.Get(5, 1, 0), "2222");
    EXPECT_EQ(saved.Get(1, 2, 1), "geheim");
    EXPECT_TRUE(form->Store() == saved);
    Select(5, 1);
    EXPECT_EQ(Cell(1, 1), "2222");
}

// The other machine's save lands while this one derives its key, after
// "Paßwort festlegen" and after the file was first looked at: it is seen
// at the moment of writing, merged, and nothing of it is lost.
TEST_F(Sync, AFileReplacedWhileTheKeyIsDerivedIsMergedNotOverwritten) {
    Select(5, 0);
    grid->SetCellText(1, 1, QStringLiteral("1111"));
    SaveWithPassword(path, QStringLiteral("pw"));
    grid->SetCellText(1, 2, QStringLiteral("12/27"));
    bool replaced = false;
    form->Session().SetBeforeWriteHookForTesting([&] {
        if (replaced) return;
        replaced = true;
        ChangeInAnotherProcess("pw", "pw", [](TVaultStore& s) { s.Set(1, 2, 0, "von dort"); });
    });
    TTaken taken;
    SaveAgain("pw", "pw", {Taken(&taken)});
    form->Session().SetBeforeWriteHookForTesting(nullptr);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(taken.places, std::vector<QString>{"Online-Paßwörter › T-Online › Benutzername"});
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.Get(1, 2, 0), "von dort") << "the other machine's value was overwritten";
    EXPECT_EQ(saved.Get(5, 0, 1), "12/27");
    EXPECT_EQ(saved.Get(5, 0, 0), "1111");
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
    TTaken taken;
    SaveAgain("pw", "neu", {ChooseByKeys({1}, Qt::Key_Return, &shown), Taken(&taken)});
    const TVaultStore saved = Read("neu");
    EXPECT_EQ(saved.Get(5, 0, 0), "3333");   // "hier"
    EXPECT_EQ(saved.Get(5, 0, 1), "01/30");  // "dort"
    EXPECT_EQ(taken.places, std::vector<QString>{"Electronic Cash › EC-Karte › Ablaufdatum"});
    EXPECT_EQ(Cell(1, 2), "01/30");
    EXPECT_EQ(form->CurrentPassword(), "neu");
}

// A value with "&" is shown and said as it is, never as the mark of an Alt
// key: "a&b" here and "ab" there are two different choices. Each conflict
// is one stop for Tab, and nothing else in the list is.
TEST_F(Sync, TheConflictDialogShowsValuesLiterallyWithOneTabStopEach) {
    auto here = MakeSecure<TVaultStore>();
    auto there = MakeSecure<TVaultStore>();
    here->Set(1, 2, 1, "a&b");
    there->Set(1, 2, 1, "ab");
    here->Set(5, 0, 0, "&&x&");
    there->Set(5, 0, 0, "x");
    TConflictForm& dialog = form->Sync().ConflictForm();
    dialog.Start(*here, *there, {ValueIndex(1, 2, 1), ValueIndex(5, 0, 0)}, QStringLiteral("Grund"));
    ASSERT_EQ(dialog.Choices.size(), 2u);
    const auto said = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    const auto shownText = [](QRadioButton* b) {
        // What the button paints: its text less the doubled "&".
        return QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    };
    struct Expected {
        QRadioButton* button;
        QString text;
    } expected[] = {
        {dialog.Choices[0].first, "hier: „a&b“"},
        {dialog.Choices[0].second, "dort: „ab“"},
        {dialog.Choices[1].first, "hier: „&&x&“"},
        {dialog.Choices[1].second, "dort: „x“"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_EQ(shownText(e.button), e.text);
        EXPECT_EQ(said(e.button), e.text);
        EXPECT_TRUE(QKeySequence::mnemonic(e.button->text()).isEmpty()) << "an Alt key of its own";
    }
    EXPECT_EQ(dialog.Choices[0].first->accessibleDescription(), "Online-Paßwörter › T-Online › Paßwort");

    std::vector<QWidget*> stops;
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            dialog.Choices[0].first->setFocus();
            for (int i = 0; i < 4; ++i) {
                stops.push_back(QApplication::focusWidget());
                Key(Qt::Key_Tab);
            }
            Key(Qt::Key_Escape);
        });
    });
    Prompts::ExecModal(dialog);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(stops[0]));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(stops[1]));
    EXPECT_NE(stops[0]->parentWidget(), stops[1]->parentWidget()) << "two stops in one conflict";
    EXPECT_TRUE(qobject_cast<QPushButton*>(stops[2])) << "a stop that is neither a choice nor a button";
    EXPECT_TRUE(qobject_cast<QPushButton*>(stops[3]));
    dialog.Forget();
}

// The other machine saved with another password: asked for it, with a
// sentence why; Cancel writes nothing. Given, one question decides which
// password the saved vault keeps. A file that is no vault any more is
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

    // "Nein": the other machine's password stays.
    script.messageAnswers.push_back(QMessageBox::Ok);
    script.messageAnswers.push_back(QMessageBox::No);
    TTaken taken;
    SaveAgain("pw", "pw", {Typed("anders"), Taken(&taken)});
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1].title, "Paßwort des Tresors");
    EXPECT_EQ(script.messages[1].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(taken.text.startsWith("Der Tresor behält das Paßwort, mit dem er an anderer Stelle "
                                      "gespeichert wurde."));
    EXPECT_EQ(taken.places, std::vector<QString>{"Allgemeine Computer-Paßwörter › Datensicherungspaßwort › Paßwort"});
    const TVaultStore saved = Read("anders");
    EXPECT_EQ(saved.Get(0, 0, 0), "bildschirm");
    EXPECT_EQ(saved.Get(0, 1, 0), "sicherung");
    EXPECT_EQ(form->CurrentPassword(), "anders");
    script.messages.clear();

    {
        std::ofstream garbage(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
        garbage << "kein Tresor mehr";
    }
    SaveAgain("anders", "anders");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Bytes(path), "kein Tresor mehr");
}

// "Zusammenführen": a .kel with the same password and a .kelx with another
// one; values missing here are taken and listed, differing ones are asked
// for, and nothing is written until the user saves.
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
        if (o.encrypted) {
            script.messageAnswers.push_back(QMessageBox::Ok);
            script.modalAnswers.push_back(Typed("x"));
        }
        TTaken taken;
        script.modalAnswers.push_back(Taken(&taken));
        form->Zusammenfuehren1->trigger();
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(taken.text,
                  QStringLiteral("2 Werte aus „%1“ übernommen; gespeichert wird mit „Speichern unter“:")
                      .arg(o.name));
        EXPECT_EQ(taken.places.size(), 2u);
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
    TTaken taken;
    script.fileAnswers.push_back(file);
    script.modalAnswers.push_back(ChooseByKeys({0}, Qt::Key_Return, &shown));
    script.modalAnswers.push_back(Taken(&taken));
    form->Zusammenfuehren1->trigger();
    EXPECT_EQ(form->Store().Get(1, 2, 0), "anders");
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(taken.places, std::vector<QString>{"Online-Paßwörter › T-Online › Benutzername"});
}

// Three sync tools' conflict copies beside the vault: each is offered once
// when the vault is opened; once their values are saved with the vault,
// one question offers all of them for the trash, which is made in the home
// folder where ~/.local/share is missing, never in the working folder.
TEST_F(Sync, ThreeConflictCopiesAreMergedSavedAndTrashedTogether) {
    const QString home = dir.filePath("home");
    const QString work = dir.filePath("arbeit");
    QDir().mkpath(home);
    QDir().mkpath(work);
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString oldWork = QDir::currentPath();
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_DATA_HOME");
    QDir::setCurrent(work);

    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    SaveWithPassword(path, QStringLiteral("pw"));
    const QString names[] = {
        "tresor (Anna's conflicted copy 2026-12-13).kelx",
        "tresor (conflicted copy 2026-12-13 101112).kelx",
        "tresor.sync-conflict-20261213-101010-ABCDEFG.kelx",
    };
    int field = 0;
    for (const QString& name : names) {
        const std::string value = "aus " + std::to_string(field);
        const int entry = 3 + field++;
        ChangeInAnotherProcess("pw", "pw", [&](TVaultStore& s) { s.Set(1, entry, 1, value); }, dir.filePath(name));
    }

    // Opened: each offered and merged.
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(Typed("pw"));
    std::vector<TTaken> taken(3);
    for (TTaken& t : taken) {
        script.messageAnswers.push_back(QMessageBox::Yes);
        script.modalAnswers.push_back(Taken(&t));
    }
    form->ffnen1->trigger();
    ASSERT_EQ(script.messages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(script.messages[i].text.contains(names[i]));
        EXPECT_EQ(form->Store().Get(1, 3 + i, 1), "aus " + std::to_string(i));
    }
    script.messages.clear();

    // Saved: one question for all three, and with a yes they go.
    script.messageAnswers.push_back(QMessageBox::Yes);
    SaveAgain("pw", "pw");
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Konfliktkopie");
    EXPECT_EQ(script.messages[0].text,
              "Die Konfliktkopien „" + names[0] + "“, „" + names[1] + "“ und „" + names[2] +
                  "“ sind zusammengeführt und gespeichert. Sollen sie in den Papierkorb verschoben werden?");
    const QString trash = home + "/.local/share/Trash";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << "left beside the vault";
        EXPECT_TRUE(QFile::exists(trash + "/files/" + name));
        EXPECT_TRUE(QFile::exists(trash + "/info/" + name + ".trashinfo"));
    }
    EXPECT_TRUE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the trash went into the working folder";
    const TVaultStore saved = Read("pw");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(saved.Get(1, 3 + i, 1), "aus " + std::to_string(i));

    // Not offered again, neither for merging nor for the trash.
    script.messages.clear();
    SaveAgain("pw", "pw");
    EXPECT_TRUE(script.messages.empty());

    QDir::setCurrent(oldWork);
    qputenv("HOME", oldHome);
    if (!oldData.isEmpty()) qputenv("XDG_DATA_HOME", oldData);
}

// Two machines and a sync tool: this one changed a user name and emptied a
// PIN; the other, offline, changed a password, and its save was kept as a
// conflict copy. Opening the vault offers the copy, and merging it gives
// every change without a single question.
TEST_F(Sync, AConflictCopyOfTheSameVaultGivesEveryChangeAndAsksNothing) {
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    grid->SetCellText(1, 2, QStringLiteral("alt"));
    Select(5, 0);
    grid->SetCellText(1, 1, QStringLiteral("1234"));
    SaveWithPassword(path, QStringLiteral("pw"));
    // The other machine, from the same file, before this one's next save.
    const QString copy = dir.filePath("tresor.sync-conflict-20261213-101010-ABCDEFG.kelx");
    const QString before = dir.filePath("vorher.kelx");
    ASSERT_TRUE(QFile::copy(path, before));
    grid->SetCellText(1, 1, QString());
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("anna"));
    SaveAgain("pw", "pw");
    const QString mine = path;
    path = before;
    ChangeInAnotherProcess("pw", "pw", [](TVaultStore& s) { s.Set(1, 2, 1, "neu"); }, copy);
    path = mine;

    script.messages.clear();
    script.modalDialogs.clear();
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(Typed("pw"));
    script.messageAnswers.push_back(QMessageBox::Yes);
    TTaken taken;
    script.modalAnswers.push_back(Taken(&taken));
    form->ffnen1->trigger();
    EXPECT_EQ(script.modalDialogs, (std::vector<QString>{"DecodePassForm", "MergeReportForm"}))
        << "asked about something";
    EXPECT_EQ(taken.places, std::vector<QString>{"Online-Paßwörter › T-Online › Paßwort"});
    EXPECT_EQ(form->Store().Get(1, 2, 0), "anna");
    EXPECT_EQ(form->Store().Get(1, 2, 1), "neu");
    EXPECT_EQ(form->Store().Get(5, 0, 0), "");
    script.messageAnswers.push_back(QMessageBox::No);
    SaveAgain("pw", "pw");
    const TVaultStore saved = Read("pw");
    EXPECT_EQ(saved.Get(1, 2, 0), "anna");
    EXPECT_EQ(saved.Get(1, 2, 1), "neu");
    EXPECT_EQ(saved.Get(5, 0, 0), "");
}

// Declined, a copy stays where it is and is not offered again.
TEST_F(Sync, ADeclinedCopyStays) {
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    SaveWithPassword(path, QStringLiteral("pw"));
    const QString copy = dir.filePath("tresor.sync-conflict-20261213-094512-D4LGQYW.kelx");
    ChangeInAnotherProcess("pw", "pw", [](TVaultStore& s) { s.Set(1, 2, 1, "aus Syncthing"); }, copy);
    script.messageAnswers.push_back(QMessageBox::Yes);  // merge it
    TTaken taken;
    script.messageAnswers.push_back(QMessageBox::No);   // but keep the copy
    SaveAgain("pw", "pw", {Taken(&taken)});
    // Found after this save: merged now, offered for the trash after the next.
    EXPECT_EQ(form->Store().Get(1, 2, 1), "aus Syncthing");
    SaveAgain("pw", "pw");
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1].title, "Konfliktkopie");
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(Read("pw").Get(1, 2, 1), "aus Syncthing");
}

}  // namespace
}  // namespace kelmora::ui::testing
