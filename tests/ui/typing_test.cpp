// Where a person's keys and clicks land: every key goes to whatever has the
// focus (QApplication::focusWidget()), as it does on a desktop, and clicks
// and keys follow each other with no pause.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include "input_guard.h"
#include "ui_fixture.h"
#include "vault_file.h"
#include "vault_io.h"

namespace kelmora::ui::testing {
namespace {

using Typing = WindowsTest;

// Enter and Space press the button that has the focus; Enter in a field
// presses OK; Escape cancels.
TEST_F(Typing, KeysInThePasswordDialogsPressTheFocusedButton) {
    // Each case names the dialog, counts Tab presses from the first field, and gives the key to
    // press and the result it must produce; in CodeInForm two tabs pass both fields and reach OK,
    // in DecodePassForm one tab is enough.
    struct Case {
        const char* dialog;
        int tabs;  // from the first field
        Qt::Key key;
        int expected;
    } cases[] = {
        {"CodeInForm", 0, Qt::Key_Return, QDialog::Accepted},   // field → OK
        {"CodeInForm", 1, Qt::Key_Enter, QDialog::Accepted},    // second field → OK
        {"CodeInForm", 2, Qt::Key_Return, QDialog::Accepted},   // OK
        {"CodeInForm", 2, Qt::Key_Space, QDialog::Accepted},
        {"CodeInForm", 3, Qt::Key_Return, QDialog::Rejected},   // Abbrechen
        {"CodeInForm", 3, Qt::Key_Enter, QDialog::Rejected},
        {"CodeInForm", 3, Qt::Key_Space, QDialog::Rejected},
        {"CodeInForm", 1, Qt::Key_Escape, QDialog::Rejected},
        {"DecodePassForm", 0, Qt::Key_Return, QDialog::Accepted},
        {"DecodePassForm", 1, Qt::Key_Return, QDialog::Accepted},  // OK
        {"DecodePassForm", 1, Qt::Key_Space, QDialog::Accepted},
        {"DecodePassForm", 2, Qt::Key_Return, QDialog::Rejected},  // Abbrechen
        {"DecodePassForm", 2, Qt::Key_Enter, QDialog::Rejected},
        {"DecodePassForm", 2, Qt::Key_Space, QDialog::Rejected},
        {"DecodePassForm", 0, Qt::Key_Escape, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dialog << " tabs " << c.tabs << " key " << c.key);
        // Any name other than CodeInForm runs DecodePassForm, so the case table must spell the
        // first name exactly.
        const bool setForm = std::string(c.dialog) == "CodeInForm";
        QDialog& dialog = setForm ? static_cast<QDialog&>(*CodeInForm)
                                  : static_cast<QDialog&>(*DecodePassForm);
        const int result = ExecWithKeys(dialog, [&] {
            // CodeInForm has two fields, so both are filled and Backtab returns the focus to the
            // first, keeping every tab count measured from the first field in both dialogs.
            Type(QStringLiteral("abc"));
            if (setForm) {
                Key(Qt::Key_Tab);
                Type(QStringLiteral("abc"));
                Key(Qt::Key_Backtab);
            }
            for (int i = 0; i < c.tabs; ++i) Key(Qt::Key_Tab);
            Key(c.key);
        });
        EXPECT_EQ(result, c.expected);
    }
    // The streamed text is only evaluated when the expectation fails, so front() is reached only
    // when a message was recorded.
    EXPECT_TRUE(script.messages.empty()) << script.messages.front().text.toStdString();
}

TEST_F(Typing, KeysInTheInformationDialog) {
    // Enter on the link button opens the home page and leaves the dialog open.
    int result = ExecWithKeys(*AboutBox, [&] {
        AboutBox->BitBtnXP1->setFocus();
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(result, kStayedOpen);
    EXPECT_EQ(script.openedUrls.size(), 1u);
    result = ExecWithKeys(*AboutBox, [&] {
        AboutBox->BitBtnXP1->setFocus();
        Key(Qt::Key_Space);
    });
    EXPECT_EQ(result, kStayedOpen);
    EXPECT_EQ(script.openedUrls.size(), 2u);
    // Without moving the focus anywhere, Enter accepts the dialog and Escape rejects it.
    result = ExecWithKeys(*AboutBox, [&] { Key(Qt::Key_Return); });
    EXPECT_EQ(result, QDialog::Accepted);
    result = ExecWithKeys(*AboutBox, [&] { Key(Qt::Key_Escape); });
    EXPECT_EQ(result, QDialog::Rejected);
}

// Gives each test a fresh temporary directory for vault files; Bytes turns a Qt path into the
// local 8-bit file name the vault functions take.
class ReusedDialogs : public WindowsTest {
protected:
    QTemporaryDir dir;
    std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
};

// However a dialog was left, the next showing starts in its first field.
TEST_F(ReusedDialogs, OpenAfterOkWasClickedWithTheMouse) {
    auto store = MakeSecure<TVaultStore>();
    store->Set(0, 0, 0, "geladen");
    const QString path = dir.filePath("v.kel");
    // The file is written with the password Sesam, which both rounds then type to open it.
    ASSERT_EQ(WriteVaultFile(Bytes(path), *store, "Sesam"), TWriteResult::Created);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each round queues one file name and one dialog reaction for the open triggered below.
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back([&](QDialog& d) {
            return ExecWithKeys(d, [&] {
                Type(QStringLiteral("Sesam"));
                // Round 0 leaves the dialog with a mouse click on BitBtn1 and round 1 with Enter,
                // so the second showing checks that the dialog comes back ready for keys after a
                // mouse exit.
                if (round == 0)
                    QTest::mouseClick(DecodePassForm->BitBtn1, Qt::LeftButton);
                else
                    Key(Qt::Key_Return);
            });
        });
        form->ffnen1->trigger();
        EXPECT_TRUE(script.messages.empty());
        EXPECT_EQ(form->CurrentPassword(), "Sesam");
        // Resetting the value and the recorded messages makes the second round start from the same
        // state as the first.
        form->Store().Set(0, 0, 0, "");
        script.messages.clear();
    }
}

TEST_F(ReusedDialogs, SaveAfterAMismatchStartsInTheFirstField) {
    const QString path = dir.filePath("neu.kel");
    // First attempt: two different entries, then Escape out of the dialog.
    script.fileAnswers.push_back(path);
    // Return with unequal entries must give exactly one mismatch message, and Escape then cancels,
    // so no password may be set afterwards.
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            Type(QStringLiteral("eins"));
            Key(Qt::Key_Tab);
            Type(QStringLiteral("zwei"));
            Key(Qt::Key_Return);
            Key(Qt::Key_Escape);
        });
    });
    form->Speichernunter1->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Paßwörter verschieden");
    script.messages.clear();
    EXPECT_TRUE(form->CurrentPassword().empty());
    // Second attempt: the same typing must land in the right fields.
    script.fileAnswers.push_back(path);
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            // These checks run in the reopened dialog before any typing; if the focus stayed where
            // the first attempt left it, the two entries would land in the wrong fields and differ
            // again.
            EXPECT_EQ(Focus(), CodeInForm->CodeEdit1);
            EXPECT_TRUE(CodeInForm->BitBtn1->isDefault());
            Type(QStringLiteral("gut"));
            Key(Qt::Key_Tab);
            Type(QStringLiteral("gut"));
            Key(Qt::Key_Return);
        });
    });
    form->Speichernunter1->trigger();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(form->CurrentPassword(), "gut");
    auto back = MakeSecure<TVaultStore>();
    // Reading the file back with gut proves the save used the password typed in the second
    // attempt.
    EXPECT_EQ(ReadVaultFile(Bytes(path), "gut", *back), TReadResult::Loaded);
}

TEST_F(ReusedDialogs, EveryShowingStartsEmptyInTheFirstField) {
    // Stale text and focus on a button are left in both dialogs before they are shown, as an
    // earlier use might leave them.
    DecodePassForm->CodeEdit->setText(QStringLiteral("alt"));
    DecodePassForm->BitBtn2->setFocus();
    CodeInForm->CodeEdit2->setText(QStringLiteral("alt"));
    CodeInForm->BitBtn2->setFocus();
    // The lambdas only inspect the state at showing and press no key; the dialog results are not
    // checked.
    ExecWithKeys(*DecodePassForm, [&] {
        EXPECT_EQ(Focus(), DecodePassForm->CodeEdit);
        EXPECT_TRUE(DecodePassForm->CodeEdit->text().isEmpty());
    });
    ExecWithKeys(*CodeInForm, [&] {
        EXPECT_EQ(Focus(), CodeInForm->CodeEdit1);
        EXPECT_TRUE(CodeInForm->CodeEdit1->text().isEmpty());
        EXPECT_TRUE(CodeInForm->CodeEdit2->text().isEmpty());
    });
}

// A click on the current cell, then typing at once: every key reaches the cell.
TEST_F(Typing, FastTypingAfterAClickOnTheCurrentCellKeepsEveryKey) {
    ShowAndActivate();
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("vorher"));
    grid->setFocus();
    // The click below aims at the centre of the cell that is current after this call, so it lands
    // on the already current cell.
    grid->SetCurrentValueRow(1);
    const QPoint centre = grid->visualRect(grid->currentIndex()).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // The keys follow the click with no wait, well inside the double-click interval.
    Type(QStringLiteral("abcdefghijklmnop"));
    // Past the double-click interval nothing may replace what was typed.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(Cell(1, 1), "abcdefghijklmnop");
    Type(QStringLiteral("q"));
    EXPECT_EQ(Cell(1, 1), "abcdefghijklmnopq");
}

TEST_F(Typing, FastTypingAfterChoosingAnEntryAndTab) {
    ShowAndActivate();
    tree->scrollToItem(Node(1, 3));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(Node(1, 3)).center());
    // After the click on the tree item entry 3 is current; the text typed after Tab must end up in
    // Cell(1, 1).
    ASSERT_EQ(form->CurrentEntry(), 3);
    Key(Qt::Key_Tab);
    Type(QStringLiteral("benutzer"));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(1, 1), "benutzer");
    // Selecting another entry must commit the typed value, which is read back from the store at
    // the indices the tree node was picked with.
    Select(0, 0);
    EXPECT_EQ(form->Store().Get(1, 3, 0), "benutzer");
}

TEST_F(Typing, TheCaptionRowAndLabelColumnStayInPlace) {
    ShowAndActivate();
    form->resize(form->width(), 200);  // low enough for the 7 rows to scroll
    Select(8, 0);
    QScrollBar* bar = grid->verticalScrollBar();
    // WaitUntil polls until the layout has given the scroll bar a range; with a zero maximum
    // nothing would scroll and the header checks would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0; })) << "the grid does not scroll";
    bar->setValue(bar->maximum());
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    EXPECT_TRUE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->horizontalHeader()->height(), 24);
    EXPECT_EQ(grid->verticalHeader()->width(), 150);
    // Scrolled to the end, the caption row must still sit directly inside the frame, and the label
    // level with row 6's centre must be row 6's own label.
    EXPECT_EQ(grid->horizontalHeader()->mapTo(grid, QPoint(0, 0)).y(), grid->frameWidth());
    // The label beside the last value is the last label.
    const int y = grid->visualRect(grid->model()->index(6, 0)).center().y();
    EXPECT_EQ(grid->verticalHeader()->logicalIndexAt(y), 6);

    // A screen reader names each value cell by its row's label and the
    // entry's caption; the sheet's row 0 and column 0 are caption and labels.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    // The value cell at 5, 1 must report exactly one row header, named IMEI, and one column header
    // whose name is the grid's text at row 1, column 0.
    QAccessibleInterface* cell = table->tableInterface()->cellAt(5, 1);
    ASSERT_NE(cell, nullptr);
    const auto labels = cell->tableCellInterface()->rowHeaderCells();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(QAccessible::Name), "IMEI");
    const auto captions = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0]->text(QAccessible::Name), grid->CellText(1, 0));
}

TEST_F(Typing, EscapeDuringACellEditPutsBackTheText) {
    ShowAndActivate();
    Select(5, 0);
    // The cell starts at 1234, so Escape must restore exactly that text, and the store must keep
    // it after the entry is left.
    grid->SetCellText(1, 1, QStringLiteral("1234"));
    TypeIntoRow(1, QStringLiteral("99"));
    EXPECT_EQ(Cell(1, 1), "99");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(Cell(1, 1), "1234");
    Select(0, 0);
    EXPECT_EQ(form->Store().Get(5, 0, 0), "1234");
}

// What a paste or a key may put into a value cell.
TEST_F(Typing, PastingIntoAValueCell) {
    ShowAndActivate();
    struct Case {
        const char* name;
        QString clipboard;
        QString expected;
    } cases[] = {
        {"too long", QString(300, QChar(u'x')), QString(255, QChar(u'x'))},
        {"trailing newline", QStringLiteral("geheim\n"), QStringLiteral("geheim")},
        {"two lines", QStringLiteral("erste\r\nzweite"), QStringLiteral("erste")},
        {"controls", QStringLiteral("a\tb\x01" "c\x7F"), QStringLiteral("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(0, 1);
        grid->SetCellText(1, 1, QString());
        EditRow(1);
        QApplication::clipboard()->setText(c.clipboard);
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Cell(1, 1), c.expected);
        Key(Qt::Key_Return);
        Select(0, 0);
        // The store holds the Windows-1252 bytes of the shown text, and value() also requires that
        // every expected string is encodable.
        EXPECT_EQ(form->Store().Get(0, 1, 0), ToWindows1252(c.expected).value());
    }
}

TEST_F(Typing, ValuesFromAFileKeepTheirControlCharacters) {
    ShowAndActivate();
    // Control characters already in a stored value are not filtered; only inserted text is, so
    // appending d keeps the newline and the tab.
    form->Store().Set(0, 1, 0, "a\nb\tc");
    Select(0, 1);
    EditRow(1);
    Key(Qt::Key_End);
    Type(QStringLiteral("d"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("a\nb\tcd"));
    Key(Qt::Key_Return);
    Select(0, 0);
    EXPECT_EQ(form->Store().Get(0, 1, 0), "a\nb\tcd");
}

// A character the vault cannot store is refused, and the person is told.
TEST_F(Typing, UnstorableCharactersAreRefusedWithANotice) {
    ShowAndActivate();
    struct Case {
        const char* where;
        std::function<void()> focus;
    } places[] = {
        {"value cell",
         [&] {
             Select(0, 1);
             grid->SetCellText(1, 1, QStringLiteral("ab"));
             EditRow(1);
             Key(Qt::Key_End);
         }},
        {"password field",
         [&] {
             DecodePassForm->show();
             ASSERT_TRUE(QTest::qWaitForWindowActive(DecodePassForm));
             Type(QStringLiteral("ab"));
         }},
    };
    for (const Case& place : places) {
        SCOPED_TRACE(place.where);
        for (const QString& ch : {QStringLiteral("Ł"), QStringLiteral("ź"),
                                  QString::fromUtf16(u"\U0001F512")}) {
            place.focus();
            auto* edit = qobject_cast<QLineEdit*>(Focus());
            ASSERT_NE(edit, nullptr);
            // A key event with Key_unknown carries the character only as text, as typed input with
            // no key code.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, ch, Qt::NoModifier);
            EXPECT_EQ(edit->text(), "ab");
            // A field that hides its text does not show the character.
            EXPECT_EQ(edit->property("refusal").toString(),
                      edit->echoMode() == QLineEdit::Normal
                          ? QStringLiteral("Das Zeichen „%1“ kann nicht gespeichert werden.").arg(ch)
                          : QStringLiteral("Dieses Zeichen kann in einem Kelmora-Paßwort nicht "
                                           "vorkommen."));
            // The refusal must not open a modal box; DecodePassForm itself is allowed because the
            // second place shows it.
            EXPECT_TRUE(QApplication::activeModalWidget() == nullptr ||
                        QApplication::activeModalWidget() == DecodePassForm)
                << "no modal box";
            // Clearing the property keeps each character's check to its own refusal; Escape ends
            // the edit or closes the dialog before the next round sets the focus again.
            edit->setProperty("refusal", QVariant());
            Key(Qt::Key_Escape);
        }
        DecodePassForm->hide();
    }
    // No message was recorded either, so the notice lives only in the refusal property.
    EXPECT_TRUE(script.messages.empty());
}

// Of every insertion: the first line, no control characters, and nothing
// at all when a character has no Windows-1252 code. Text already in the
// field stays as it is.
TEST(InputGuard, FiltersOnlyWhatIsInserted) {
    struct Case {
        const char* name;
        QString before;
        int cursor;
        QString inserted;
        QString after;
        bool refused;
    } cases[] = {
        {"plain", "", 0, QStringLiteral("Schlüssel €5"), QStringLiteral("Schlüssel €5"), false},
        {"trailing newline", "", 0, "geheim\n", "geheim", false},
        {"into the middle", "ab", 1, "X\r\nY", "aXb", false},
        {"controls", "", 0, QStringLiteral("a\tb\x7F" "c"), "abc", false},
        {"unstorable", "ab", 2, QStringLiteral("xŁ"), "ab", true},
        {"emoji", "ab", 0, QString::fromUtf16(u"\U0001F512"), "ab", true},
        {"too long", "", 0, QString(300, QChar(u'x')), QString(255, QChar(u'x')), false},
        {"kept controls", "a\nb", 3, "c", "a\nbc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit;
        // The same 255 limit applies here as in the pasting test, so the 300 x case ends at 255.
        edit.setMaxLength(255);
        auto* guard = new TInputGuard(&edit);
        // SetTextExactly puts the starting text in without filtering, which is why a newline in
        // kept controls survives while a later insert is still filtered.
        guard->SetTextExactly(c.before);
        edit.setCursorPosition(c.cursor);
        // Inserting at the cursor keeps the text around it; into the middle puts X between a and b
        // and drops everything after the first line break.
        edit.insert(c.inserted);
        EXPECT_EQ(edit.text(), c.after);
        // The refusal property is set only when an insertion is dropped for a character without a
        // code; truncation and removed controls leave it unset.
        EXPECT_EQ(edit.property("refusal").isValid(), c.refused);
    }
}

TEST_F(Typing, PasswordFieldsUseTheProgramsStyle) {
    for (QLineEdit* edit :
         {CodeInForm->CodeEdit1, CodeInForm->CodeEdit2, DecodePassForm->CodeEdit}) {
        // Each password field has a proxy style over a base style with the application style's
        // name, and the proxy must make the masking character an asterisk.
        auto* proxy = qobject_cast<QProxyStyle*>(edit->style());
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->baseStyle()->name(), QApplication::style()->name());
        EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                  '*');
    }
}

TEST_F(Typing, FixedPlacesOfTheLinkButtonAndTheComments) {
    ShowAndActivate();
    // Exact pixel rectangles pin the link button and the comments label in place after the window
    // is shown.
    EXPECT_EQ(form->wwwBtn->geometry(), QRect(5, 5, 137, 33));
    EXPECT_EQ(AboutBox->Comments->pos(), QPoint(336, 56));
}

}  // namespace
}  // namespace kelmora::ui::testing
