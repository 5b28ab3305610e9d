// Keyboard paths through the grid and what a screen reader finds in each
// window. Every key goes to whatever has the focus.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <map>
#include <thread>

#include "busy.h"
#include "conflict_dialog.h"
#include "earlier_values.h"
#include "merge_report.h"
#include "generator_dialog.h"
#include "report_dialog.h"
#include "vault_sync.h"
#include "search_dialog.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

using Keyboard = WindowsTest;

// Tab and Shift+Tab from each place in the grid: with an editor open they
// take the edit and move to the next or previous value cell, and leave the
// grid past the last or before the first; without one they leave it at once.
TEST_F(Keyboard, TabAndShiftTabInTheGridNeverWrap) {
    enum class Then { EditorInRow, TreeHasFocus, NextControlHasFocus };
    struct Case {
        int category, entry;  // 1 row: category 0; 2 rows: 1; 7 rows: 8
        int row;              // the value row the key is pressed in
        bool editing;
        bool shift;
        Then then;
        int toRow;  // with EditorInRow: where the editor is afterwards
    } cases[] = {
        {8, 0, 1, true, false, Then::EditorInRow, 2},
        {8, 0, 4, true, false, Then::EditorInRow, 5},
        {8, 0, 7, true, false, Then::NextControlHasFocus, 0},
        {8, 0, 4, true, true, Then::EditorInRow, 3},
        {8, 0, 1, true, true, Then::TreeHasFocus, 0},
        {0, 0, 1, true, false, Then::NextControlHasFocus, 0},  // the only row
        {0, 0, 1, true, true, Then::TreeHasFocus, 0},
        {1, 2, 2, true, false, Then::NextControlHasFocus, 0},
        {1, 2, 1, false, false, Then::NextControlHasFocus, 0},
        {1, 2, 1, false, true, Then::TreeHasFocus, 0},
    };
    ShowAndActivate();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "entry " << c.category << "/" << c.entry << " row "
                                          << c.row << (c.editing ? " editing" : "")
                                          << (c.shift ? " Shift+Tab" : " Tab"));
        Select(c.category, c.entry);
        grid->setFocus();
        grid->SetCurrentValueRow(c.row);
        if (c.editing) {
            Key(Qt::Key_Return);
            Type(QStringLiteral("neu"));
        }
        Key(c.shift ? Qt::Key_Backtab : Qt::Key_Tab, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (c.editing) {
            EXPECT_TRUE(Cell(1, c.row).endsWith("neu")) << "the edit was lost";
        }
        switch (c.then) {
            case Then::EditorInRow:
                EXPECT_TRUE(grid->IsEditing());
                EXPECT_EQ(grid->CurrentValueRow(), c.toRow);
                EXPECT_TRUE(grid->isAncestorOf(Focus()));
                break;
            case Then::TreeHasFocus:
                EXPECT_FALSE(grid->IsEditing());
                EXPECT_EQ(Focus(), tree);
                break;
            case Then::NextControlHasFocus:
                EXPECT_FALSE(grid->IsEditing());
                EXPECT_FALSE(grid->isAncestorOf(Focus()) || Focus() == grid);
                EXPECT_NE(Focus(), tree);
                break;
        }
        for (int r = 1; r < grid->SheetRowCount(); ++r) grid->SetCellText(1, r, QString());
    }
}

TEST_F(Keyboard, ShiftF10OpensTheGridsMenuAtTheCurrentCell) {
    ShowAndActivate();
    Select(1, 2);
    grid->setFocus();
    grid->SetCurrentValueRow(2);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = grid->findChild<QMenu*>(QStringLiteral("GridMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    EXPECT_TRUE(QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size())
                    .contains(menu->pos()));
    auto* copy = menu->findChild<QAction*>(QStringLiteral("WertKopieren"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
    menu->close();
}

// The current cell is highlighted in full only while the grid has the
// focus; without it, a grey mark that still stands out from the cells.
TEST_F(Keyboard, TheCurrentCellShowsWhetherTheGridHasTheFocus) {
    ShowAndActivate();
    grid->setFocus();
    const QPalette p = grid->palette();
    const QColor active = p.color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = p.color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_NE(active, inactive);
    EXPECT_NE(inactive, p.color(QPalette::Inactive, QPalette::Base)) << "no mark at all";
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::HighlightedText),
              p.color(QPalette::Active, QPalette::Text));
}

// Closing the window while a file is read or written is not dropped: the
// confirmation comes once the work is done.
TEST_F(Keyboard, ACloseDuringAReadOrWriteIsAskedAfterIt) {
    ShowAndActivate();
    script.messageAnswers.push_back(QMessageBox::Cancel);
    RunBusy([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    EXPECT_TRUE(script.messages.empty());
    QTimer::singleShot(20, form, [this] { form->close(); });
    RunBusy([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    EXPECT_TRUE(script.messages.empty()) << "asked while the work ran";
    ASSERT_TRUE(WaitUntil([&] { return !script.messages.empty(); }));
    EXPECT_EQ(script.messages[0].title, "Programm beenden");
    EXPECT_TRUE(form->isVisible()) << "closed although the answer was Cancel";
}

// One walk over what a screen reader can reach in each window: every
// object has a German name and a role that says what it is, or is hidden.
TEST_F(Keyboard, EverythingAScreenReaderReachesIsNamed) {
    ShowAndActivate();
    // An editor open, as a screen reader meets it while a value is typed.
    Select(8, 1);
    EditRow(3);
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(Focus());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), "Super-Pin");
    EXPECT_EQ(editor->text(QAccessible::Description), "Mobiltelefon 2");
    EXPECT_EQ(editor->parent(), QAccessible::queryAccessibleInterface(grid));

    std::vector<QString> unnamed;
    std::function<void(QAccessibleInterface*, const QString&)> walk =
        [&](QAccessibleInterface* a, const QString& path) {
            if (a == nullptr || a->state().invisible) return;
            const QString here = path + "/" + QString::number(int(a->role())) + ":" +
                                 a->text(QAccessible::Name);
            const QAccessible::Role role = a->role();
            // Items are named by their texts, which may be empty.
            const bool needsName = role != QAccessible::Separator && role != QAccessible::Cell &&
                                   role != QAccessible::TreeItem && role != QAccessible::ListItem;
            if (role == QAccessible::Client || role == QAccessible::Border ||
                role == QAccessible::Grip || role == QAccessible::NoRole || role == QAccessible::Pane ||
                (needsName && a->text(QAccessible::Name).trimmed().isEmpty()))
                unnamed.push_back(here);
            for (int i = 0; i < a->childCount(); ++i) walk(a->child(i), here);
        };
    for (QWidget* window : {static_cast<QWidget*>(form), static_cast<QWidget*>(AboutBox),
                            static_cast<QWidget*>(CodeInForm), static_cast<QWidget*>(DecodePassForm)}) {
        window->show();
        walk(QAccessible::queryAccessibleInterface(window), QString());
        if (window != form) window->hide();
    }
    for (const QString& u : unnamed) ADD_FAILURE() << "unnamed or without a fitting role: " << u.toStdString();
}

// The letter after a single "&" in a caption, lower case; none for none.
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// Each letter once among the captions; the doubles, as "letter: captions".
QStringList Doubles(const QStringList& captions) {
    std::map<QChar, QStringList> byLetter;
    for (const QString& caption : captions)
        if (const QChar letter = MnemonicOf(caption); !letter.isNull()) byLetter[letter] << caption;
    QStringList doubles;
    for (const auto& [letter, owners] : byLetter)
        if (owners.size() > 1) doubles << QString(letter) + QStringLiteral(": ") + owners.join(QStringLiteral(", "));
    return doubles;
}

// What Alt and a letter can reach in a window: its buttons, check boxes and
// the captions of its fields.
QStringList CaptionsIn(QWidget* window) {
    QStringList captions;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) captions << b->text();
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() != nullptr) captions << l->text();
    return captions;
}

QStringList CaptionsOf(const QMenu* menu) {
    QStringList captions;
    for (const QAction* a : menu->actions()) captions << a->text();
    return captions;
}

// No letter leads to two places: in the menu bar, in each menu, in each
// dialog and in the grid's context menu (a letter used twice lands on the
// first, and the other can never be reached by it).
TEST_F(Keyboard, NoMenuOrDialogUsesALetterTwice) {
    ShowAndActivate();
    std::vector<std::pair<QString, QStringList>> places;
    QStringList bar;
    for (QAction* a : form->menuBar()->actions()) {
        bar << a->text();
        if (a->menu() != nullptr) places.emplace_back(a->text(), CaptionsOf(a->menu()));
    }
    places.emplace_back(QStringLiteral("Menüleiste"), bar);
    EXPECT_EQ(places.size(), 4u);
    for (QWidget* dialog : std::initializer_list<QWidget*>{
             AboutBox, CodeInForm, DecodePassForm, &form->SearchForm(), &form->PasswordGenForm(),
             &form->ReportForm(), &form->Sync().ConflictForm(), &form->Sync().MergeReportForm(),
             &form->EarlierValuesForm()})
        places.emplace_back(dialog->objectName(), CaptionsIn(dialog));
    Select(1, 8);
    grid->setFocus();
    grid->SetCurrentValueRow(2);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    QStringList gridMenu;
    if (auto* menu = grid->findChild<QMenu*>(QStringLiteral("GridMenu"))) {
        gridMenu = CaptionsOf(menu);
        menu->close();
    }
    EXPECT_FALSE(gridMenu.isEmpty()) << "the grid's menu did not open";
    places.emplace_back(QStringLiteral("Kontextmenü der Tabelle"), gridMenu);
    for (const auto& [where, captions] : places)
        EXPECT_TRUE(Doubles(captions).isEmpty())
            << where.toStdString() << ": " << Doubles(captions).join(QStringLiteral("; ")).toStdString();
    // The check itself sees a double.
    EXPECT_FALSE(Doubles({QStringLiteral("&Suchen..."), QStringLiteral("&Sperren")}).isEmpty());
    EXPECT_TRUE(Doubles({QStringLiteral("R&&D"), QStringLiteral("&Daten")}).isEmpty());
}

}  // namespace
}  // namespace kelmora::ui::testing
