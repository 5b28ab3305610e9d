/*
 * Tests for the main window's Open, Save, Save As and New commands and for the two password
 * dialogs. Most tests answer every prompt through the fixture's `script`, which takes file paths,
 * filter choices, Answer callbacks and message-box buttons in the order the command asks for them,
 * and records each message, proposal and dialog shown. Helpers write vaults with the model's
 * writer, read files back as bytes, and check that exactly one error was shown. The tests that
 * need real Qt dialogs detach the script with Prompts::SetScript(nullptr), restore it with a scope
 * guard, and drive the dialogs from polling timers while the dialogs run modally.
 */
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "encrypted_vault.h"
#include "ui_fixture.h"
#include "vault_file.h"
#include "vault_io.h"

namespace kelmora::ui::testing {
namespace {

using Answer = std::function<int(QDialog&)>;

// Builds an answer for the enter-password dialog. The dynamic_cast to a reference throws
// std::bad_cast if a different dialog comes up. The answer checks that the field was emptied after
// its previous use, fills it in and reports Accepted without running the dialog.
Answer TypePassword(const QString& text) {
    return [text](QDialog& d) {
        auto& form = dynamic_cast<TDecodePassForm&>(d);
        EXPECT_TRUE(form.CodeEdit->text().isEmpty()) << "the field was not emptied before use";
        form.CodeEdit->setText(text);
        return int(QDialog::Accepted);
    };
}

// The same for the set-password dialog: both fields must start empty, and each gets its own text.
// This lets a test pass two entries that differ.
Answer SetPassword(const QString& first, const QString& second) {
    return [first, second](QDialog& d) {
        auto& form = dynamic_cast<TCodeInForm&>(d);
        EXPECT_TRUE(form.CodeEdit1->text().isEmpty() && form.CodeEdit2->text().isEmpty());
        form.CodeEdit1->setText(first);
        form.CodeEdit2->setText(second);
        return int(QDialog::Accepted);
    };
}

// Rejects whatever dialog it is given and leaves its fields untouched, so one answer serves both
// password dialogs.
Answer CancelDialog() {
    return [](QDialog&) { return int(QDialog::Rejected); };
}

// Returns the whole file as raw bytes. If the file cannot be opened, the stream fails and the
// range is empty, so the result is an empty string rather than an error.
std::string Slurp(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exact text shown for a wrong password. It is expected both from Open and from the password
// check that Save As runs first.
const QString kWrong = QStringLiteral("Das Paßwort ist falsch eingegeben wurden. Zugriff verweigert.");

// Each test gets a fresh temporary directory, which QTemporaryDir removes when the fixture is
// destroyed.
class FileCommands : public WindowsTest {
protected:
    QString PathOf(const QString& name) const { return dir.filePath(name); }

    // A vault on disk, made by the model's writer.
    QString MakeVault(const QString& name, const std::string& password,
                      std::function<void(TVaultStore&)> fill) {
        // The store is filled by the caller's callback. Because EXPECT_EQ does not stop the test,
        // the path is returned even when the write failed, and the later checks show what went
        // wrong.
        auto store = MakeSecure<TVaultStore>();
        fill(*store);
        const QString path = PathOf(name);
        EXPECT_EQ(WriteVaultFile(QFile::encodeName(path).toStdString(), *store, password),
                  TWriteResult::Created);
        return path;
    }

    // Queues the file path and then the password, in the order Open asks for them, and triggers
    // the menu action. By the time this returns, both answers have been used.
    void Open(const QString& path, const QString& password) {
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back(TypePassword(password));
        form->ffnen1->trigger();
    }

    // ASSERT_EQ returns only from this helper, not from the test. Clearing the messages lets the
    // next case in a loop start with none.
    void ExpectOnlyError(const QString& title, const QString& text) {
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].title, title);
        EXPECT_EQ(script.messages[0].text, text);
        EXPECT_EQ(script.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(script.messages[0].buttons, QMessageBox::Ok);
        script.messages.clear();
    }

    QTemporaryDir dir;
};

// The dialogs' titles, filters, suffixes and options, and that the Open dialog is one reused
// object.
TEST_F(FileCommands, FileDialogsAreSetUpAsDescribed) {
    QFileDialog& open = form->OpenDialog1();
    QFileDialog& save = form->SaveDialog1();
    EXPECT_EQ(open.windowTitle(), "Datensatz öffnen");
    EXPECT_EQ(save.windowTitle(), "Datensatz speichern unter");
    // Open lists both types at once; Save As offers the encrypted type second.
    EXPECT_EQ(open.nameFilters(), QStringList{"Kelmora Datei (*.kel *.kelx)"});
    EXPECT_EQ(save.nameFilters(), (QStringList{"Kelmora Datei (*.kel)",
                                               "Kelmora Tresor, verschlüsselt (*.kelx)"}));
    EXPECT_EQ(open.defaultSuffix(), "kel");
    // A new vault is proposed as the encrypted type.
    EXPECT_EQ(save.selectedNameFilter(), "Kelmora Tresor, verschlüsselt (*.kelx)");
    EXPECT_EQ(save.defaultSuffix(), "kelx");
    for (QFileDialog* d : {&open, &save}) EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    // selectNameFilter only sets the box. The signal is emitted by hand, as a user's choice would
    // emit it, so that the dialog's handler switches the default suffix.
    save.selectNameFilter("Kelmora Tresor, verschlüsselt (*.kelx)");
    emit save.filterSelected("Kelmora Tresor, verschlüsselt (*.kelx)");
    EXPECT_EQ(save.defaultSuffix(), "kelx");
    emit save.filterSelected("Kelmora Datei (*.kel)");
    EXPECT_EQ(save.defaultSuffix(), "kel");
    // The overwrite confirmation must stay on, so that saving over an existing file asks first.
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(&open, &form->OpenDialog1()) << "the dialog is made once and reused";
}

// The Open dialog is made once and shown again: a name typed the second
// time is the file opened. Real dialogs, keys to whatever has the focus.
// (On an X server the keyboard's own path through the completion list made
// every second opening fail; synthetic keys do not take that path.)
TEST_F(FileCommands, ANameTypedIntoTheOpenDialogAgainIsTheFileOpened) {
    // Real focus and activation are needed, because keys go to whatever widget has the focus.
    ShowAndActivate();
    // Each vault holds its own base name in slot (0,0,0). Reading that slot after the open shows
    // which of the two files was actually loaded.
    const QString names[] = {dir.filePath("erster.kel"), dir.filePath("zweiter.kel")};
    for (const QString& name : names) {
        auto store = MakeSecure<TVaultStore>();
        store->Set(0, 0, 0, QFileInfo(name).baseName().toStdString());
        ASSERT_EQ(WriteVaultFile(QFile::encodeName(name).toStdString(), *store, "pw"), TWriteResult::Created);
    }
    // With no script, the real file and password dialogs run. The guard restores the script on
    // every exit, including a failed ASSERT.
    Prompts::SetScript(nullptr);
    const auto back = qScopeGuard([&] { Prompts::SetScript(&script); });
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Each dialog is answered once it is the active window.
        bool named = false, unlocked = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* active = QApplication::activeWindow();
            // Waits until the reused Open dialog is the active window and has given some widget
            // the focus; before that, keys would be lost.
            if (!named && active == &form->OpenDialog1() && Focus() != nullptr) {
                named = true;
                // As a keyboard does: to the completion list while Qt shows
                // one below the field, else to the field.
                const auto target = [] {
                    QWidget* popup = QApplication::activePopupWidget();
                    return popup != nullptr ? popup : Focus();
                };
                // One character at a time, and the target is looked up anew for each key, because
                // the completion popup can appear partway through the name.
                for (QChar ch : name) WindowsTest::TypeText(target(), QString(ch));
                QTest::keyClick(target(), Qt::Key_Return);
            } else if (named && !unlocked && active == DecodePassForm && Focus() == DecodePassForm->CodeEdit) {
                unlocked = true;
                Type(QStringLiteral("pw"));
                Key(Qt::Key_Return);
            }
        });
        answer.start(20);
        // Whatever is still open after that is closed, so the test ends.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
        });
        giveUp.start(5000);
        // This call blocks while the dialogs run modally, and the timers fire inside their event
        // loops.
        form->ffnen1->trigger();
        answer.stop();
        EXPECT_TRUE(named && unlocked) << "a dialog was not answered";
        // The slot's value proves that the second round opened the second file, not the first one
        // again.
        EXPECT_EQ(form->Store().Get(0, 0, 0), QFileInfo(name).baseName().toStdString());
    }
}

// The completion list below the name field belongs to the dialog: closed
// with it, and a listing that arrives later (Qt lists a typed folder in the
// background, then opens the list) does not open it over the main window,
// where it took the next click.
TEST_F(FileCommands, TheNameCompletionListNeverOutlivesTheFileDialog) {
    ShowAndActivate();
    // Two files sharing the prefix "erst", so typing that prefix gives the completer entries to
    // list.
    for (const char* name : {"erster.kel", "erstens.kel"}) std::ofstream(PathOf(name).toStdString()) << "x";
    Prompts::SetScript(nullptr);
    const auto back = qScopeGuard([&] { Prompts::SetScript(&script); });
    QFileDialog& open = form->OpenDialog1();
    QAbstractItemView* list = nullptr;
    bool typed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Typed once, into the name field; the list opens when the folder's
        // listing has come (and then is the active window itself).
        if (!typed) {
            // The name field is found by the objectName "fileNameEdit" that Qt's widget-based file
            // dialog gives it. Typing waits until that field has the focus.
            if (QApplication::activeWindow() != &open ||
                Focus() != open.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                return;
            typed = true;
            WindowsTest::TypeText(Focus(), PathOf("erst"));
        }
        // Polled on every tick, because the popup opens only after the folder listing has come in.
        if (QApplication::activePopupWidget() == nullptr) return;
        list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
        answer.stop();
        // The dialog is closed while its completion popup is showing, which is the situation under
        // test.
        open.reject();
    });
    answer.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] { open.reject(); });
    // A long limit, because the listing arrives in the background and can take a while.
    giveUp.start(30000);
    // A rejected dialog gives an empty path.
    EXPECT_TRUE(Prompts::ExecFileDialog(open).isEmpty());
    ASSERT_NE(list, nullptr) << "the completion list never opened";
    EXPECT_FALSE(list->isVisible()) << "left open after the dialog closed";
    // What the late listing does.
    QCompleter* completer = nullptr;
    // Finds the completer whose popup is the list that was seen, so the late completion can be
    // replayed on it.
    for (QCompleter* c : open.findChildren<QCompleter*>())
        if (c->popup() == list) completer = c;
    ASSERT_NE(completer, nullptr);
    // Stands in for the listing that arrives after the dialog has closed. Events are processed
    // twice so that follow-ups queued by the first pass run too.
    completer->complete();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible()) << "opened over the main window";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// With no vault open yet there is no current password, so the save asks only for a new one, and
// the set-password dialog is the only modal shown.
TEST_F(FileCommands, SaveRightAfterStartGoesStraightToTheFileDialog) {
    Select(1, 2);  // T-Online
    grid->SetCellText(1, 1, QStringLiteral("anschluss"));
    grid->SetCellText(1, 2, QStringLiteral("kennwort"));
    const QString path = PathOf("neu.kel");
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(SetPassword("Sesam", "Sesam"));
    form->ToolButton3->click();
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"CodeInForm"});
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(form->CurrentPassword(), "Sesam");
    // After use, both password fields are emptied again.
    EXPECT_TRUE(CodeInForm->CodeEdit1->text().isEmpty() && CodeInForm->CodeEdit2->text().isEmpty());
    auto back = MakeSecure<TVaultStore>();
    ASSERT_EQ(ReadVaultFile(QFile::encodeName(path).toStdString(), "Sesam", *back),
              TReadResult::Loaded);
    EXPECT_EQ(back->Get(1, 2, 0), "anschluss");
    EXPECT_EQ(back->Get(1, 2, 1), "kennwort");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileCommands, AfterOpenSavingAsksForThatPasswordFirst) {
    const QString path = MakeVault("alt.kel", "Tresor", [](TVaultStore& s) { s.Set(0, 0, 0, "x"); });
    Open(path, "Tresor");
    ASSERT_TRUE(script.messages.empty());
    ASSERT_EQ(form->CurrentPassword(), "Tresor");
    // The bytes before any save, used to show below that the successful save changed the file.
    const std::string original = Slurp(path);

    struct {
        const char* name;
        Answer answer;
    } refusals[] = {{"wrong answer", TypePassword("tresor")}, {"cancelled", CancelDialog()}};
    for (auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // Cleared on each pass, so the check below sees only file dialogs from this attempt.
        script.fileDialogs.clear();
        script.modalAnswers.push_back(r.answer);
        form->Speichernunter1->trigger();
        ExpectOnlyError("Fehler", kWrong);
        EXPECT_TRUE(script.fileDialogs.empty()) << "no file dialog after a wrong password";
        EXPECT_EQ(form->CurrentPassword(), "Tresor");
    }

    // The right answer leads on to the file dialog and the new password.
    script.modalAnswers.push_back(TypePassword("Tresor"));
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(SetPassword("Neu", "Neu"));
    form->Speichernunter1->trigger();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(form->CurrentPassword(), "Neu");
    // The save went to the file that was opened, overwriting it.
    EXPECT_NE(Slurp(path), original);
}

TEST_F(FileCommands, SavesThatStopWriteNothingAndKeepThePassword) {
    const QString path = PathOf("ziel.kel");
    struct Flow {
        const char* name;
        // An empty path stands for the file dialog being cancelled.
        QString file;  // empty: the file dialog is cancelled
        Answer setPassword;
        const char* errorTitle;
        const char* errorText;
    } flows[] = {
        {"file dialog cancelled", QString(), nullptr, nullptr, nullptr},
        {"set-password dialog cancelled", path, CancelDialog(), nullptr, nullptr},
        {"passwords differ in case", path, SetPassword("abc", "ABC"), "Paßwörter verschieden",
         "Die Paßwörter müssen übereinstimmen."},
        {"empty password", path, SetPassword("", ""), "Paßwörter verschieden",
         "Die Paßwörter müssen übereinstimmen."},
        {"folder does not exist", PathOf("fehlt/ziel.kel"), SetPassword("abc", "abc"), "Fehler",
         "Konnte Datei nicht erstellen."},
    };
    for (Flow& f : flows) {
        SCOPED_TRACE(f.name);
        script.fileAnswers.push_back(f.file);
        // No password answer is queued when the file dialog is cancelled, because the password
        // dialog never comes.
        if (f.setPassword) script.modalAnswers.push_back(f.setPassword);
        form->Speichernunter1->trigger();
        // The answers bypass the dialog's own checks, so these errors come from the save command
        // itself. There, an empty pair is reported as a mismatch.
        if (f.errorTitle != nullptr)
            ExpectOnlyError(QString::fromUtf8(f.errorTitle), QString::fromUtf8(f.errorText));
        else
            EXPECT_TRUE(script.messages.empty());
        // No password has been set since start, and a stopped save must not set one.
        EXPECT_TRUE(form->CurrentPassword().empty());
        // The folder stays empty, including hidden entries, so no partial or temporary file is
        // left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(FileCommands, OpenRefusalsChangeNothing) {
    const QString good = MakeVault("gut.kel", "pw", [](TVaultStore& s) { s.Set(0, 0, 0, "neu"); });
    std::string bytes = Slurp(good);
    const QString damaged = PathOf("kaputt.kel");
    // A copy of a good vault with its last two bytes cut off.
    std::ofstream(QFile::encodeName(damaged).toStdString(), std::ios::binary)
        << bytes.substr(0, bytes.size() - 2);
    const QString foreign = PathOf("fremd.kel");
    // A file that is not a vault at all.
    std::ofstream(QFile::encodeName(foreign).toStdString(), std::ios::binary) << "GIF89a........";

    // What is shown and stored before: a typed, not yet committed value too.
    form->Store().Set(2, 0, 1, "123456");
    const std::string password = "bisher";
    {
        // Opening an empty vault makes "bisher" the current password and leaves every slot empty.
        script.fileAnswers.push_back(MakeVault("bisher.kel", password, [](TVaultStore&) {}));
        script.modalAnswers.push_back(TypePassword("bisher"));
        form->ffnen1->trigger();
        // Set again after the open, because the open replaced the store.
        form->Store().Set(2, 0, 1, "123456");
    }
    Select(2, 0);
    // Text typed into the grid but not committed, which a failed open must not overwrite.
    grid->SetCellText(1, 1, QStringLiteral("getippt"));

    struct {
        QString file;
        QString typed;
        QString text;
    } cases[] = {
        {good, "PW", kWrong},
        {good, "p", kWrong},
        {PathOf("fehlt.kel"), "pw", "Konnte Datei nicht öffnen."},
        {dir.path(), "pw", "Konnte Datei nicht öffnen."},
        {foreign, "pw", "Die Datei ist kein Quarzel Datensatz."},
        {damaged, "pw", "Die Datei ist beschädigt und kann nicht gelesen werden."},
    };
    // After every refusal, the password, the store, the grid's text and label, and the emptied
    // password field must all be as they were before.
    const auto expectNothingChanged = [&] {
        EXPECT_EQ(form->CurrentPassword(), password);
        EXPECT_EQ(form->Store().Get(2, 0, 1), "123456");
        EXPECT_EQ(form->Store().Get(0, 0, 0), "");
        EXPECT_EQ(Cell(1, 1), "getippt");
        EXPECT_EQ(Cell(1, 0), "ICQ");
        EXPECT_TRUE(DecodePassForm->CodeEdit->text().isEmpty());
    };
    // Wrong password in two forms, a missing file, a folder, a foreign file and a damaged file.
    // Each one shows exactly one error.
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Open(c.file, c.typed);
        ExpectOnlyError("Fehler", c.text);
        expectNothingChanged();
    }
    {
        // Another program writes the file every time it is opened: the
        // read says so, not that the file is damaged, and nothing of what
        // is held changes.
        SCOPED_TRACE("written while read");
        static std::string changing;
        changing = QFile::encodeName(MakeVault("wechselnd.kel", "pw", [](TVaultStore& s) {
                       s.Set(0, 0, 0, "neu");
                       s.Set(2, 0, 1, "fremd");
                   })).toStdString();
        SetAfterOpenHookForTesting([](const std::string& p) {
            // The counter changes on every call, so each open writes a different byte at offset
            // 200 and the file never reads the same twice.
            static char round;
            const int fd = open(p.c_str(), O_WRONLY);
            ++round;
            ASSERT_EQ(pwrite(fd, &round, 1, 200), 1);
            close(fd);
        });
        Open(QString::fromStdString(changing), "pw");
        // Removed right after the open, so that later opens read the file normally.
        SetAfterOpenHookForTesting(nullptr);
        ExpectOnlyError("Fehler",
                        "Die Datei wird gerade von einem anderen Programm geschrieben. Bitte "
                        "versuchen Sie es gleich noch einmal.");
        expectNothingChanged();
    }
    // Cancelling the password dialog stops before the file is read.
    script.fileAnswers.push_back(good);
    script.modalAnswers.push_back(CancelDialog());
    form->ffnen1->trigger();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(form->Store().Get(0, 0, 0), "");
}

TEST_F(FileCommands, NewAsksFirstAndKeepsThePassword) {
    const QString path = MakeVault("v.kel", "pw", [](TVaultStore& s) {
        s.Set(1, 0, 0, "aol");
        // A slot outside the entry shown, to prove that New clears all the stored values and not
        // just the visible ones.
        s.Set(8, 7, 0, "unbenutzt");
    });
    Open(path, "pw");
    Select(1, 0);
    // Cancel first: the question is asked, and the grid still shows the opened value.
    script.messageAnswers.push_back(QMessageBox::Cancel);
    form->Neu1->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Neues Projekt");
    EXPECT_EQ(script.messages[0].text,
              "Hiermit fangen Sie ein neues Projekt an. Nicht gespeicherte Daten gehen verloren.");
    EXPECT_EQ(script.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(Cell(1, 1), "aol");

    script.messageAnswers.push_back(QMessageBox::Ok);
    // The toolbar button runs the same command. With Ok, the values are cleared.
    form->ToolButton1->click();
    EXPECT_EQ(Cell(1, 0), "Bildschirmschoner-Paßwort");
    EXPECT_EQ(grid->SheetRowCount(), 2);
    EXPECT_EQ(form->Store().Get(1, 0, 0), "");
    EXPECT_EQ(form->Store().Get(8, 7, 0), "");
    // New keeps the current password, so a later save does not ask for a new one.
    EXPECT_EQ(form->CurrentPassword(), "pw");
    EXPECT_EQ(tree->currentItem(), Node(1, 0)) << "the tree keeps its selection";
}

TEST_F(FileCommands, ValuesTypedInTheGridAreSavedSlotForSlot) {
    ShowAndActivate();
    struct Typed {
        int c, e, row;
        QString text;
        std::string bytes;
    } typed[] = {
        {0, 0, 1, "Schoner!", "Schoner!"},
        {1, 2, 1, "kunde", "kunde"},
        {1, 2, 2, "Paßwort€", "Pa\xDFwort\x80"},
        {8, 2, 7, "0171 555", "0171 555"},
        {17, 19, 4, "letztes", "letztes"},
    };
    for (const Typed& t : typed) {
        Select(t.c, t.e);
        // Grid rows count from 1 for values, which is why the store's index below is row - 1. For
        // example, row 1 maps to value 0.
        TypeIntoRow(t.row, t.text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    const QString path = PathOf("getippt.kel");
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back(SetPassword("Ä-Schlüssel", "Ä-Schlüssel"));
    // Ctrl+S on the grid saves, and with no vault open it goes straight to the file dialog.
    QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(script.messages.empty());

    auto expected = MakeSecure<TVaultStore>();
    for (const Typed& t : typed) expected->Set(t.c, t.e, t.row - 1, t.bytes);
    auto back = MakeSecure<TVaultStore>();
    // The password, in the same single-byte encoding: Ä is 0xC4 and ü is 0xFC.
    ASSERT_EQ(ReadVaultFile(QFile::encodeName(path).toStdString(), "\xC4-Schl\xFCssel", *back),
              TReadResult::Loaded);
    // Every slot is compared, so a value saved in the wrong place, or a stray value in an
    // untouched slot, also fails.
    for (int32_t n = 0; n < kValueCount; ++n)
        ASSERT_EQ(back->GetByIndex(n), expected->GetByIndex(n)) << "value " << n;
}

TEST_F(FileCommands, AVaultOpenedShowsItsValuesInTheGrid) {
    // A 300-character password, to show that it is typed and used in full.
    const std::string longPassword(300, 'k');
    const QString path = MakeVault("fremd.kel", longPassword, [](TVaultStore& s) {
        // The byte 0xE4 is shown in the grid as "ä".
        s.Set(0, 0, 0, "Bildschirm\xE4");
        s.Set(6, 12, 0, "0190 12");
    });
    Open(path, QString::fromStdString(longPassword));  // typed in full
    ASSERT_TRUE(script.messages.empty());
    EXPECT_EQ(Cell(1, 1), "Bildschirmä");
    EXPECT_EQ(Cell(1, 0), "Bildschirmschoner-Paßwort");
    Select(6, 10);
    EXPECT_EQ(Cell(1, 1), "0190 12");
    EXPECT_EQ(form->CurrentPassword(), longPassword);
}

// The type a save writes: a name with a type's extension gets that type;
// any other name the type in the box, which proposes the type of the vault
// last opened or saved, and the encrypted type before that.
TEST_F(FileCommands, TheTypeSavedIsTheTypeAskedFor) {
    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    const QString kel = QStringLiteral("Kelmora Datei (*.kel)");
    const QString kelx = QStringLiteral("Kelmora Tresor, verschlüsselt (*.kelx)");
    // Which vault was opened before the save. KelxNamedKel is an encrypted vault carrying the
    // plain type's extension.
    enum class Last { None, Kel, Kelx, KelxNamedKel };
    struct Case {
        Last last;
        QString box;  // empty: as proposed
        QString typed;
        QString written;
        bool encrypted;
        QString proposedFilter;
        QString proposedFile;  // empty: none
    } cases[] = {
        {Last::None, "", "konto.dat", "konto.dat", true, kelx, ""},
        {Last::None, kel, "konto.dat", "konto.dat", false, kelx, ""},
        {Last::None, "", "konto", "konto.kelx", true, kelx, ""},
        {Last::None, kel, "konto", "konto.kel", false, kelx, ""},
        {Last::None, kelx, "konto.kel", "konto.kel", false, kelx, ""},
        {Last::None, kel, "konto.KELX", "konto.KELX", true, kelx, ""},
        {Last::Kelx, "", "tresor", "tresor.kelx", true, kelx, "tresor.kelx"},
        {Last::Kel, "", "alt2", "alt2.kel", false, kel, "alt.kel"},
        {Last::Kel, kelx, "alt2", "alt2.kelx", true, kel, "alt.kel"},
        {Last::KelxNamedKel, "", "neu", "neu.kelx", true, kelx, "verschl.kelx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.last) << " "
                                        << c.box.toStdString() << " " << c.typed.toStdString());
        QTemporaryDir folder;
        // A window of its own for each case, as after a new start.
        delete MainForm;
        MainForm = form = new TMainForm();
        grid = form->StringGrid1;
        tree = form->TreeView1;
        script.fileProposals.clear();
        const auto path = [&](const QString& name) { return folder.filePath(name); };
        auto store = MakeSecure<TVaultStore>();
        store->Set(0, 0, 0, "inhalt");
        if (c.last != Last::None) {
            const QString name = c.last == Last::Kel    ? QStringLiteral("alt.kel")
                                 : c.last == Last::Kelx ? QStringLiteral("tresor.kelx")
                                                        : QStringLiteral("verschl.kel");
            const std::string bytes = QFile::encodeName(path(name)).toStdString();
            // Only Kel is written plain. Both other cases are written encrypted, and that includes
            // the one named .kel.
            ASSERT_EQ(c.last == Last::Kel ? WriteVaultFile(bytes, *store, "pw")
                                          : WriteEncryptedVaultFile(bytes, *store, "pw"),
                      TWriteResult::Created);
            Open(path(name), "pw");
            ASSERT_TRUE(script.messages.empty());
            script.fileProposals.clear();
            // After an open, Save As first asks for the opened vault's password.
            script.modalAnswers.push_back(TypePassword("pw"));  // the save guard
        }
        script.fileAnswers.push_back(path(c.typed));
        // An empty filter answer leaves the box as proposed.
        script.filterAnswers.push_back(c.box);
        script.modalAnswers.push_back(SetPassword("neu", "neu"));
        form->Speichernunter1->trigger();
        ASSERT_TRUE(script.messages.empty());
        ASSERT_EQ(script.fileProposals.size(), 1u);
        EXPECT_EQ(script.fileProposals[0].first, c.proposedFilter);
        if (!c.proposedFile.isEmpty()) {
            // The proposed name takes the extension of the type that was read. For example, the
            // encrypted "verschl.kel" is proposed as "verschl.kelx".
            EXPECT_EQ(script.fileProposals[0].second, path(c.proposedFile));
        }
        const std::string bytes = Slurp(path(c.written));
        ASSERT_GE(bytes.size(), 4u) << "nothing written to " << c.written.toStdString();
        // The first four bytes tell the types apart: "KELX" for an encrypted file, otherwise the
        // plain format's fixed header.
        EXPECT_EQ(bytes.substr(0, 4), c.encrypted ? std::string("KELX")
                                                  : std::string("\xDA\xCC\x00\x00", 4));
        auto back = MakeSecure<TVaultStore>();
        // ReadVaultFile reads both types, and the new password opens them.
        EXPECT_EQ(ReadVaultFile(QFile::encodeName(path(c.written)).toStdString(), "neu", *back),
                  TReadResult::Loaded);
    }
}

// The real dialogs, driven by keys while they run modally.
class PasswordDialogs : public WindowsTest {};

TEST_F(PasswordDialogs, SetPasswordChecksEmptyBeforeMismatchAndStaysOpen) {
    // Ok for each of the two error messages the dialog shows.
    script.messageAnswers = {QMessageBox::Ok, QMessageBox::Ok};
    bool stayedOpen = false;
    // Runs once exec() has started its event loop, so that the keys reach a dialog that is
    // showing.
    QTimer::singleShot(0, [&] {
        // Return with both fields empty gives the empty-password error before any comparison of
        // the two fields.
        QTest::keyClick(CodeInForm->CodeEdit1, Qt::Key_Return);  // both empty
        QTest::keyClicks(CodeInForm->CodeEdit1, QStringLiteral("Geheim"));
        QTest::keyClicks(CodeInForm->CodeEdit2, QStringLiteral("geheim"));
        // Enter counts as Return, and a difference in case is a mismatch.
        QTest::keyClick(CodeInForm->CodeEdit2, Qt::Key_Enter);  // differ in case
        // Still showing after both errors, so a rejected entry can be corrected.
        stayedOpen = CodeInForm->isVisible();
        QTest::keyClick(CodeInForm->CodeEdit2, Qt::Key_Escape);
    });
    EXPECT_EQ(CodeInForm->exec(), QDialog::Rejected);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[0].title, "Kein Paßwort eingegeben");
    EXPECT_EQ(script.messages[0].text, "Sie müssen ein Paßwort eingeben.");
    EXPECT_EQ(script.messages[1].title, "Paßwörter verschieden");
    EXPECT_EQ(script.messages[1].text, "Die Paßwörter müssen übereinstimmen.");
    for (const auto& m : script.messages) EXPECT_EQ(m.icon, QMessageBox::Critical);
}

TEST_F(PasswordDialogs, SetPasswordAcceptsTwoEqualEntriesWithEnter) {
    QTimer::singleShot(0, [&] {
        WindowsTest::TypeText(CodeInForm->CodeEdit1, QStringLiteral("Wörter"));
        // The field refuses "ł", so both entries end up as "Wörter" and Return accepts them.
        WindowsTest::TypeText(CodeInForm->CodeEdit2, QStringLiteral("Wörterł"));  // ł is refused
        QTest::keyClick(CodeInForm->CodeEdit2, Qt::Key_Return);
    });
    EXPECT_EQ(CodeInForm->exec(), QDialog::Accepted);
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(CodeInForm->CodeEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(CodeInForm->windowTitle(), "Paßwort festlegen");
    EXPECT_EQ(CodeInForm->size(), QSize(271, 176));
}

// Minimised and restored by the window manager while a password is being
// typed: what was typed stays, and so does the focus.
TEST_F(PasswordDialogs, MinimiseAndRestoreKeepWhatWasTyped) {
    for (QDialog* dialog : {static_cast<QDialog*>(CodeInForm), static_cast<QDialog*>(DecodePassForm)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        QString first, second;
        QWidget* focusAfter = nullptr;
        ExecWithKeys(*dialog, [&] {
            Type(QStringLiteral("Anfang"));
            // The set-password dialog has two fields. Tab moves from the first to the second.
            if (dialog == CodeInForm) {
                Key(Qt::Key_Tab);
                Type(QStringLiteral("zweites"));
            }
            QWidget* focusBefore = Focus();
            dialog->showMinimized();
            QCoreApplication::processEvents();
            dialog->showNormal();
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            // Stays null unless the same widget has the focus after the restore as before it.
            focusAfter = Focus() == focusBefore ? focusBefore : nullptr;
            if (dialog == CodeInForm) {
                first = CodeInForm->CodeEdit1->text();
                second = CodeInForm->CodeEdit2->text();
            } else {
                first = DecodePassForm->CodeEdit->text();
            }
            // Escape rejects the dialog, so that ExecWithKeys returns.
            Key(Qt::Key_Escape);
        });
        EXPECT_EQ(first, "Anfang");
        if (dialog == CodeInForm) {
            EXPECT_EQ(second, "zweites");
        }
        EXPECT_NE(focusAfter, nullptr) << "the focus moved";
    }
}

TEST_F(PasswordDialogs, EnterPasswordReturnsWhatWasTypedOrCancels) {
    // Return with an empty field still accepts: this dialog does not check what was typed, and the
    // text stays empty.
    QTimer::singleShot(0, [&] { QTest::keyClick(DecodePassForm->CodeEdit, Qt::Key_Return); });
    EXPECT_EQ(DecodePassForm->exec(), QDialog::Accepted);
    EXPECT_EQ(DecodePassForm->CodeEdit->text(), "");
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(DecodePassForm->CodeEdit, QStringLiteral("abc"));
        // Escape rejects even when something was typed.
        QTest::keyClick(DecodePassForm->CodeEdit, Qt::Key_Escape);
    });
    EXPECT_EQ(DecodePassForm->exec(), QDialog::Rejected);
    EXPECT_EQ(DecodePassForm->windowTitle(), "Zugriffsberechtigung");
    EXPECT_TRUE(script.messages.empty());
}

}  // namespace
}  // namespace kelmora::ui::testing
