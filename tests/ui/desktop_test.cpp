// The desktop conventions: a file named on the command line, and a
// clipboard that forgets what it was given.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include "clipboard_copy.h"
#include "command_line.h"
#include "ui_fixture.h"
#include "vault_file.h"

namespace kelmora::ui::testing {
namespace {

// Each case puts the program name in front of its arguments and checks whether the program should
// end at once, with which exit code, what part of standard output and error it prints, and whether
// a file to open results; "--" ends the options, so "-seltsam.kel" is taken as a file.
TEST(CommandLine, ArgumentsDecideWhatHappens) {
    struct Case {
        QStringList arguments;
        bool exitNow;
        int code;
        const char* out;  // part of what goes to standard output
        const char* err;  // part of what goes to standard error
        bool file;
    } cases[] = {
        {{}, false, 0, "", "", false},
        {{"tresor.kel"}, false, 0, "", "", true},
        {{"--", "-seltsam.kel"}, false, 0, "", "", true},
        {{"--help"}, true, 0, "Aufruf: kelmora", "", false},
        {{"-h"}, true, 0, "diese Hilfe zeigen", "", false},
        {{"--version"}, true, 0, "Kelmora 1.0", "", false},
        {{"-v"}, true, 0, "Kelmora 1.0", "", false},
        {{"--bunt"}, true, 2, "", "Unbekannte Option „--bunt“", false},
        {{"-x"}, true, 2, "", "Aufruf: kelmora", false},
        {{"a.kel", "b.kel"}, true, 2, "", "nur eine Datei", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The list starts with the program name, as argv does, so the cases hold only what follows
        // it.
        const app::TCommandLine r = app::ParseCommandLine(QStringList{"kelmora"} + c.arguments);
        EXPECT_EQ(r.exitNow, c.exitNow);
        EXPECT_EQ(r.exitCode, c.code);
        // An empty expected string is contained in any QString, so cases with "" leave that stream
        // unchecked.
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.out))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_EQ(!r.file.isEmpty(), c.file);
        if (c.file) {
            // Even the bare "tresor.kel" must come back as an absolute path.
            EXPECT_TRUE(QFileInfo(r.file).isAbsolute());
        }
    }
}

using CommandLineFile = WindowsTest;

// Writes a real vault with password "pw", scripts the answer to the password dialog, and opens the
// file as if it were named on the command line.
TEST_F(CommandLineFile, IsOpenedAfterThePasswordWithoutAFileDialog) {
    QTemporaryDir dir;
    auto store = MakeSecure<TVaultStore>();
    store->Set(0, 0, 0, "vom Start");
    const QString path = dir.filePath("tresor.kel");
    ASSERT_EQ(WriteVaultFile(QFile::encodeName(path).toStdString(), *store, "pw"),
              TWriteResult::Created);
    // The answer is queued before the open, so it is ready when the password dialog appears; it
    // types the password and confirms with Return.
    script.modalAnswers.push_back([](QDialog& d) {
        return ExecWithKeys(d, [] {
            Type(QStringLiteral("pw"));
            Key(Qt::Key_Return);
        });
    });
    form->OpenFromCommandLine(path);
    EXPECT_TRUE(script.fileDialogs.empty());
    EXPECT_EQ(script.modalDialogs, std::vector<QString>{"DecodePassForm"});
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(Cell(1, 1), "vom Start");
    EXPECT_EQ(form->CurrentPassword(), "pw");

    // A file that is not there: the error at once, no password asked.
    script.modalDialogs.clear();
    form->OpenFromCommandLine(dir.filePath("fehlt.kel"));
    EXPECT_TRUE(script.modalDialogs.empty());
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text, "Konnte Datei nicht öffnen.");
    EXPECT_EQ(script.messages[0].title, "Fehler");
}

// A clock of the test's own: callbacks run when the test says so.
struct FakeClock {
    // Each pending entry is the delay asked for, in ms, and its callback, in the order they were
    // scheduled; none runs until RunAll.
    std::vector<std::pair<int, std::function<void()>>> pending;
    TClipboardCopy::Scheduler Scheduler() {
        return [this](int ms, std::function<void()> f) { pending.emplace_back(ms, std::move(f)); };
    }
    void RunAll() {
        // The list is moved out and cleared first, so callbacks that schedule again land in a
        // fresh list and do not run in this pass.
        auto due = std::move(pending);
        pending.clear();
        for (auto& [ms, f] : due) f();
    }
};

QString ClipboardText() { return QApplication::clipboard()->text(); }

// Copy must put the text on the clipboard with the x-kde-passwordManagerHint set to "secret", and
// schedule exactly one forget after 20000 ms; running it empties the clipboard.
TEST(Clipboard, ACopiedValueIsMarkedSecretAndForgottenAfter20Seconds) {
    FakeClock clock;
    TClipboardCopy copy(nullptr, clock.Scheduler());
    copy.Copy(QStringLiteral("geheim"));
    EXPECT_EQ(ClipboardText(), "geheim");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
    ASSERT_EQ(clock.pending.size(), 1u);
    EXPECT_EQ(clock.pending[0].first, 20000);
    clock.RunAll();
    EXPECT_EQ(ClipboardText(), "");
}

// The clipboard is replaced by other text before the timer fires, so forgetting must leave it
// alone.
TEST(Clipboard, WhatWasCopiedSinceIsLeftAlone) {
    FakeClock clock;
    TClipboardCopy copy(nullptr, clock.Scheduler());
    copy.Copy(QStringLiteral("geheim"));
    QApplication::clipboard()->setText(QStringLiteral("etwas anderes"));
    clock.RunAll();
    EXPECT_EQ(ClipboardText(), "etwas anderes");
}

// The first copy's callbacks are set aside before the second copy, so they can be run on their
// own: they must not clear "zweiter", while the second copy's timer must.
TEST(Clipboard, OnlyTheLastCopysTimerCounts) {
    FakeClock clock;
    TClipboardCopy copy(nullptr, clock.Scheduler());
    copy.Copy(QStringLiteral("erster"));
    auto first = std::move(clock.pending);
    clock.pending.clear();
    copy.Copy(QStringLiteral("zweiter"));
    for (auto& [ms, f] : first) f();  // the first copy's 20 s are up
    EXPECT_EQ(ClipboardText(), "zweiter");
    clock.RunAll();
    EXPECT_EQ(ClipboardText(), "");
}

// Destroying the copy object clears the clipboard only while it still holds that object's value;
// text set by someone else in the meantime stays.
TEST(Clipboard, EndingTheProgramTakesOurValueBack) {
    FakeClock clock;
    {
        TClipboardCopy copy(nullptr, clock.Scheduler());
        copy.Copy(QStringLiteral("geheim"));
    }
    EXPECT_EQ(ClipboardText(), "");
    {
        TClipboardCopy copy(nullptr, clock.Scheduler());
        copy.Copy(QStringLiteral("geheim"));
        QApplication::clipboard()->setText(QStringLiteral("fremd"));
    }
    EXPECT_EQ(ClipboardText(), "fremd");
    clock.pending.clear();  // the copies are gone; their timers must not matter
}

using ClipboardInTheWindow = WindowsTest;

// The clipboard is cleared first, so the text found afterwards can only come from this Ctrl+C; the
// key must copy the value, not start editing the cell.
TEST_F(ClipboardInTheWindow, CtrlCOnAValueCellCopiesIt) {
    ShowAndActivate();
    Select(1, 2);
    grid->SetCellText(1, 2, QStringLiteral("Kennwört"));
    grid->setFocus();
    grid->SetCurrentValueRow(2);
    QApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardText(), "Kennwört");
    EXPECT_TRUE(form->Clipboard().HoldsOurs());
    EXPECT_FALSE(grid->IsEditing());
    // Forgetting at once empties the clipboard, so no secret is left behind for later tests.
    form->Clipboard().ForgetIfStillOurs();
    EXPECT_EQ(ClipboardText(), "");
}

// The current value row is set to the one holding "Benutzer", yet the menu must copy "Kennwort":
// the cell under the pointer decides, not the current row.
TEST_F(ClipboardInTheWindow, TheContextMenuCopiesTheCellUnderThePointer) {
    ShowAndActivate();
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("Benutzer"));
    grid->SetCellText(1, 2, QStringLiteral("Kennwort"));
    grid->SetCurrentValueRow(1);
    QApplication::clipboard()->clear();
    const QPoint at = grid->visualRect(grid->model()->index(1, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    auto* menu = grid->findChild<QMenu*>(QStringLiteral("GridMenu"));
    ASSERT_NE(menu, nullptr);
    auto* copy = menu->findChild<QAction*>(QStringLiteral("WertKopieren"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Wert kopieren");
    copy->trigger();
    menu->close();
    EXPECT_EQ(ClipboardText(), "Kennwort");
    form->Clipboard().ForgetIfStillOurs();
}

// Inside a cell's editor, copying and cutting (keys, the editor's own
// context menu) go the same protected way as copying a whole value.
TEST_F(ClipboardInTheWindow, CopiesFromACellEditorAreProtectedToo) {
    // Three keys and two editor menu entries; both cuts must leave the cell empty, both copies
    // must leave it unchanged.
    enum class How { CtrlC, CtrlInsert, CtrlX, MenuCopy, MenuCut };
    struct Case {
        How how;
        const char* left;  // what the cell holds afterwards
    } cases[] = {
        {How::CtrlC, "Kennwört"},  {How::CtrlInsert, "Kennwört"}, {How::CtrlX, ""},
        {How::MenuCopy, "Kennwört"}, {How::MenuCut, ""},
    };
    ShowAndActivate();
    Select(1, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        grid->SetCellText(1, 2, QStringLiteral("Kennwört"));
        EditRow(2);
        ASSERT_TRUE(grid->IsEditing());
        QApplication::clipboard()->clear();
        // Ctrl+A selects the whole editor text, so a copy takes all of it and a cut empties the
        // editor.
        Key(Qt::Key_A, Qt::ControlModifier);
        switch (c.how) {
            case How::CtrlC: Key(Qt::Key_C, Qt::ControlModifier); break;
            case How::CtrlInsert: Key(Qt::Key_Insert, Qt::ControlModifier); break;
            case How::CtrlX: Key(Qt::Key_X, Qt::ControlModifier); break;
            case How::MenuCopy:
            case How::MenuCut: {
                // While a cell is being edited, its editor has the focus, so the menu event is
                // sent there.
                QWidget* editor = Focus();
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                        editor->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(editor, &event);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                const QString name = c.how == How::MenuCopy ? "EditorCopy" : "EditorCut";
                QAction* action = nullptr;
                // The action is found by object name, so the test does not depend on the menu's
                // wording.
                for (QAction* a : menu->actions())
                    if (a->objectName() == name) action = a;
                ASSERT_NE(action, nullptr);
                action->trigger();
                menu->close();
                break;
            }
        }
        // After every way, the clipboard must hold the full text carrying the secret mark, as
        // Clipboard().Copy sets it.
        EXPECT_EQ(ClipboardText(), "Kennwört");
        EXPECT_TRUE(form->Clipboard().HoldsOurs()) << "copied without the mark";
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
        // Return ends editing, so the cell shows what the copy or cut left in the editor.
        Key(Qt::Key_Return);
        EXPECT_EQ(Cell(1, 2), c.left);
        // The clipboard is emptied before the next case, which must find no value of ours left
        // over.
        form->Clipboard().ForgetIfStillOurs();
        EXPECT_EQ(ClipboardText(), "");
    }
}

}  // namespace
}  // namespace kelmora::ui::testing
