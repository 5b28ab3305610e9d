/*
 * Checks the main window through the WindowsTest fixture, which supplies the form, its category
 * tree, the entry grid and a script that records and answers dialogs, message boxes and opened
 * addresses. Selecting a tree node moves the grid's values into the form's store and loads the
 * next entry, so most tests select, type into the grid and then read the store, or the other way
 * round. The grid is addressed in sheet coordinates as (column, row): row 0 holds the entry's
 * caption and column 0 the field labels, both header sections, so values sit at column 1 from row
 * 1 on.
 */
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

using MainWindow = WindowsTest;

TEST_F(MainWindow, StartsOnTheFirstEntryWithTheTreeBuilt) {
    EXPECT_EQ(form->windowTitle(), "Brenvik Kelmora 1.0");
    // The tree has one top-level node per category, each with as many children as its category
    // record counts entries.
    ASSERT_EQ(tree->topLevelItemCount(), 18);
    for (int c = 0; c < 18; ++c) {
        QTreeWidgetItem* cat = tree->topLevelItem(c);
        EXPECT_EQ(cat->text(0), FromWindows1252(CategoryName(c)));
        EXPECT_EQ(cat->childCount(), CategoryRecord(c).EntryCount);
        // Only the first category starts expanded.
        EXPECT_EQ(cat->isExpanded(), c == 0) << c;
    }
    // Two nodes carry the same label; BothPayTvNodesShowEntryTwelve shows that both lead to entry
    // 12.
    EXPECT_EQ(tree->topLevelItem(6)->child(10)->text(0), "Telnr. für Pay-TV");
    EXPECT_EQ(tree->topLevelItem(6)->child(12)->text(0), "Telnr. für Pay-TV");
    EXPECT_EQ(tree->currentItem(), Node(0, 0));
    EXPECT_EQ(form->CurrentCategory(), 0);
    EXPECT_EQ(form->CurrentEntry(), 0);
    // Two sheet rows and two sheet columns mean one label and one value under the caption.
    EXPECT_EQ(grid->SheetRowCount(), 2);
    EXPECT_EQ(grid->SheetColCount(), 2);
    EXPECT_EQ(Cell(1, 0), "Bildschirmschoner-Paßwort");
    EXPECT_EQ(Cell(0, 1), "Paßwort");
    EXPECT_EQ(grid->rowHeight(0), 24);
    EXPECT_EQ(grid->SheetColWidth(0), 150);
    EXPECT_TRUE(form->CurrentPassword().empty());
}

TEST_F(MainWindow, ControlsMenusAndShortcutsAreAsLaidOut) {
    EXPECT_EQ(tree->width(), 225);
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form->Panel7->height(), 41);
    EXPECT_EQ(form->Panel8->width(), 214);
    EXPECT_EQ(form->StatusBar1->height(), 19);
    EXPECT_EQ(form->ToolBar1->height(), 25);
    struct {
        QAction* action;
        const char* text;
        QKeySequence shortcut;
    } items[] = {
        {form->Neu1, "&Neu", QKeySequence(QStringLiteral("Ctrl+N"))},
        {form->ffnen1, "&Öffnen...", QKeySequence(QStringLiteral("Ctrl+O"))},
        {form->Speichernunter1, "&Speichern unter...", QKeySequence(QStringLiteral("Ctrl+S"))},
        {form->Beenden1, "&Beenden", QKeySequence()},
        {form->berdasProgramm1, "&Über das Programm...", QKeySequence()},
    };
    for (const auto& item : items) {
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.text;
    }
    EXPECT_EQ(form->Datei1->title(), "&Datei");
    EXPECT_EQ(form->Hilfe1->title(), "Hilfe");
    EXPECT_TRUE(form->N1->isSeparator());
    EXPECT_EQ(form->ToolButton1->toolTip(), "Neues Projekt");
    EXPECT_EQ(form->ToolButton2->toolTip(), "Datei öffnen");
    EXPECT_EQ(form->ToolButton3->toolTip(), "Datei speichern unter");
    EXPECT_EQ(form->wwwBtn->toolTip(), "Auf zur Brenvik Homepage...");
    EXPECT_EQ(form->wwwBtn->size(), QSize(137, 33));
}

// Store values are addressed (category, entry, field), with field = sheet row − 1: row 1 of entry
// (1, 7) is field 0.
TEST_F(MainWindow, SelectingEntriesMovesValuesBetweenGridAndStore) {
    Select(1, 7);  // Internet-Provider 5
    EXPECT_EQ(Cell(1, 0), "Internet-Provider 5");
    EXPECT_EQ(Cell(0, 1), "Benutzername");
    grid->SetCellText(1, 1, QStringLiteral("müller"));
    // Leaving entry (1, 7) writes the typed text into the store before entry (1, 0) is loaded,
    // whose first two value cells are empty.
    Select(1, 0);  // AOL (Alias)
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(Cell(1, 2), "");
    // The store holds Windows-1252 bytes, so the grid's "müller" is kept with ü as the single byte
    // 0xFC.
    EXPECT_EQ(form->Store().Get(1, 7, 0), "m\xFCller");
    Select(1, 7);
    EXPECT_EQ(Cell(1, 1), "müller");
}

// A category node names no entry, so selecting it keeps the current entry and leaves untransferred
// grid text in place.
TEST_F(MainWindow, ACategoryNodeChangesNothing) {
    Select(8, 2);
    grid->SetCellText(1, 3, QStringLiteral("nicht übernommen"));
    tree->setCurrentItem(tree->topLevelItem(4));
    EXPECT_EQ(form->CurrentCategory(), 8);
    EXPECT_EQ(form->CurrentEntry(), 2);
    EXPECT_EQ(Cell(1, 0), "Mobiltelefon 3");
    EXPECT_EQ(Cell(1, 3), "nicht übernommen");
    // Eight sheet rows are the caption row plus seven value rows.
    EXPECT_EQ(grid->SheetRowCount(), 8);
}

TEST_F(MainWindow, BothPayTvNodesShowEntryTwelve) {
    for (int e : {10, 12}) {
        Select(0, 0);
        Select(6, e);
        EXPECT_EQ(form->CurrentCategory(), 6);
        EXPECT_EQ(form->CurrentEntry(), 12) << "node " << e;
    }
}

TEST_F(MainWindow, LookingAtAnEntryNeverChangesAByte) {
    for (int32_t n = 0; n < kValueCount; ++n) {
        std::string v;
        // Value n holds 255 bytes counting up from n modulo 256, so together the values hold every
        // byte value, zero and those above 0x7F included.
        for (int i = 0; i < 255; ++i) v.push_back(static_cast<char>((n + i) % 256));
        form->Store().SetByIndex(n, v);
    }
    form->FillInGridData();  // as a loaded vault is shown
    const auto before = MakeSecure<TVaultStore>();
    // A byte copy of the whole store is taken before any selection, so a selection that rewrote
    // any value shows as a difference below.
    std::memcpy(static_cast<void*>(before.get()), &form->Store(), sizeof(TVaultStore));
    for (int c = 0; c < 18; ++c)
        for (int e = 0; e < CategoryRecord(c).EntryCount; ++e) Select(c, e);
    // Leaving the last entry writes its grid back as well, so that write is checked too.
    Select(0, 0);
    for (int32_t n = 0; n < kValueCount; ++n)
        ASSERT_EQ(form->Store().GetByIndex(n), before->GetByIndex(n)) << "value " << n;
}

// The three ways a commit can come while a cell is still being edited.
TEST_F(MainWindow, AnEditInProgressIsCommittedFromTreeToolbarAndShortcut) {
    ShowAndActivate();
    struct Way {
        const char* name;
        std::function<void(WindowsTest&)> commit;
    } ways[] = {
        {"tree", [](WindowsTest& t) { t.Select(2, 0); }},
        {"toolbar",
         [](WindowsTest& t) {
             // An empty answer cancels the save dialog; the commit must already have happened when
             // the dialog opened.
             t.script.fileAnswers.push_back(QString());  // cancel the save dialog
             QTest::mouseClick(t.form->ToolButton3, Qt::LeftButton);
         }},
        {"shortcut",
         [](WindowsTest& t) {
             t.script.fileAnswers.push_back(QString());
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Select(1, 3);
        // Row 2 is field 1, which the check below reads.
        TypeIntoRow(2, QStringLiteral("Kennwört"));
        ASSERT_TRUE(grid->IsEditing());
        way.commit(*this);
        EXPECT_EQ(form->Store().Get(1, 3, 1), "Kennw\xF6rt");
        // Clearing the field lets the next way show a commit of its own rather than one left from
        // before.
        form->Store().Set(1, 3, 1, "");
        grid->setFocus();
        // Moving off entry (1, 3) makes the next round's Select load it afresh from the store.
        Select(0, 0);
    }
    // Only the toolbar and the shortcut open the save dialog; the tree commits without one.
    EXPECT_EQ(script.fileDialogs.size(), 2u);
}

TEST_F(MainWindow, OnlyValueCellsCanBeEdited) {
    ShowAndActivate();
    Select(4, 0);
    grid->setFocus();
    // The caption and the labels are header sections, out of the cursor's
    // and the editor's reach.
    EXPECT_EQ(grid->columnCount(), 1);
    EXPECT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "IRC 1");
    EXPECT_EQ(grid->verticalHeaderItem(0)->text(), "Username");
    grid->SetCurrentValueRow(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    // Up from the first value row and Left from the only column do not move the cursor onto a
    // header.
    EXPECT_EQ(grid->CurrentValueRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    // Enter on a value cell opens the editor with the text kept.
    grid->SetCellText(1, 2, QStringLiteral("nick"));
    grid->SetCurrentValueRow(2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "nick");
}

TEST_F(MainWindow, ResizingKeepsTypedTextAndWidensTheValueColumn) {
    ShowAndActivate();
    Select(3, 0);
    grid->SetCellText(1, 2, QStringLiteral("getippt"));
    const int before = grid->SheetColWidth(1);
    // The value column takes the grid's width less 160, so a resize changes that column alone and
    // the label column stays at 150.
    EXPECT_EQ(before, grid->width() - 160);
    form->resize(form->width() + 100, form->height());
    EXPECT_TRUE(WaitUntil([&] { return grid->SheetColWidth(1) == before + 100; }))
        << grid->SheetColWidth(1) - before;
    EXPECT_EQ(grid->SheetColWidth(0), 150);
    EXPECT_EQ(Cell(1, 2), "getippt");
}

TEST_F(MainWindow, CloseAsksFirstAndCancelKeepsEverything) {
    ShowAndActivate();
    Select(5, 1);
    grid->SetCellText(1, 1, QStringLiteral("1234"));
    // Cancel keeps the window, its entry and the text typed into the grid.
    script.messageAnswers.push_back(QMessageBox::Cancel);
    form->Beenden1->trigger();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].title, "Programm beenden");
    EXPECT_EQ(script.messages[0].text, "Hiermit beenden Sie das Programm.");
    EXPECT_EQ(script.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(script.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(Cell(1, 1), "1234");

    // Closing the window asks the same question, and Ok lets it close.
    script.messageAnswers.push_back(QMessageBox::Ok);
    form->close();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindow, TheHomePageButtonHandsTheAddressOn) {
    // The fixture's script records the address instead of opening it.
    QTest::mouseClick(form->wwwBtn, Qt::LeftButton);
    ASSERT_EQ(script.openedUrls.size(), 1u);
    EXPECT_EQ(script.openedUrls[0].host(), "www.brenvik.example");
}

}  // namespace
}  // namespace kelmora::ui::testing
