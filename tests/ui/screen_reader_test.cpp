// The tree, the grid and a result list as a screen reader's bridge sees
// them: the bridge turns a child's number into a row and column by
// dividing by the column count and then uses the cell it asks for
// unchecked. The real bridge is asked in screen_reader_bridge_test.cpp.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QListWidget>
#include <vector>

#include "accessibility_warnings.h"
#include "accessible_views.h"
#include "ui_fixture.h"

namespace kelmora::ui::testing {
namespace {

using ScreenReader = WindowsTest;

// Asks every question the bridge asks about every child of the view.
void CheckSheet(QWidget* view, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(sheet, nullptr);
    QAccessibleTableInterface* table = sheet->tableInterface();
    ASSERT_NE(table, nullptr);
    const int rows = table->rowCount();
    const int columns = table->columnCount();
    const int children = sheet->childCount();
    ASSERT_GE(children, rows * columns);
    for (int i = 0; i < children; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* child = sheet->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(sheet->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), sheet);
        if (i < rows * columns) {
            // GetRowColumnExtentsAtIndex, GetRowAtIndex, GetIndexAt.
            EXPECT_EQ(table->cellAt(i / columns, i % columns), child);
            ASSERT_NE(child->tableCellInterface(), nullptr);
            EXPECT_EQ(child->tableCellInterface()->rowIndex(), i / columns);
            EXPECT_EQ(child->tableCellInterface()->columnIndex(), i % columns);
            EXPECT_EQ(child->tableCellInterface()->table(), sheet);
        } else {
            EXPECT_EQ(child->role(), QAccessible::EditableText) << "only an open editor follows the cells";
            EXPECT_NE(child->textInterface(), nullptr);
        }
    }
    // Numbers a screen reader may send that lie outside: a cell that is
    // nowhere, never no cell.
    const std::pair<int, int> outside[] = {{-1, -1}, {rows, 0}, {0, columns}, {rows * columns, 0}, {1000, 1000}};
    for (const auto& [row, column] : outside) {
        QAccessibleInterface* nowhere = table->cellAt(row, column);
        ASSERT_NE(nowhere, nullptr) << row << "," << column;
        ASSERT_NE(nowhere->tableCellInterface(), nullptr);
        EXPECT_EQ(nowhere->tableCellInterface()->rowIndex(), -1);
        EXPECT_EQ(nowhere->tableCellInterface()->columnIndex(), -1);
        EXPECT_FALSE(nowhere->tableCellInterface()->isSelected());
        EXPECT_EQ(sheet->indexOfChild(nowhere), -1);
    }
}

TEST_F(ScreenReader, EveryChildNumberIsTheBridgesRowAndColumn) {
    TAccessibilityWarnings warnings;
    ShowAndActivate();
    // The tree with a second node open, the grid of an entry of 7 fields
    // with an editor open in its last row.
    Node(8, 0)->parent()->setExpanded(true);
    Select(8, 0);
    EditRow(7);
    ASSERT_TRUE(grid->IsEditing());
    CheckSheet(tree, QStringLiteral("tree"));
    CheckSheet(grid, QStringLiteral("grid"));

    QAccessibleInterface* sheet = QAccessible::queryAccessibleInterface(grid);
    QAccessibleTableInterface* table = sheet->tableInterface();
    EXPECT_EQ(table->rowCount(), 8) << "caption row and 7 fields";
    EXPECT_EQ(table->columnCount(), 2) << "labels and values";
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name).toStdString(), "Feld");
    EXPECT_EQ(table->cellAt(0, 1)->text(QAccessible::Name).toStdString(), Cell(1, 0).toStdString());
    EXPECT_EQ(table->cellAt(7, 0)->text(QAccessible::Name).toStdString(), Cell(0, 7).toStdString());
    // The editor is the grid's last child, and a screen reader that asks
    // the grid for the focus finds it there.
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(Focus());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent(), sheet);
    EXPECT_EQ(sheet->indexOfChild(editor), sheet->childCount() - 1);
    EXPECT_EQ(sheet->focusChild(), editor);
    Key(Qt::Key_Escape);
    EXPECT_EQ(sheet->childCount(), 16) << "the closed editor is still listed";
    EXPECT_EQ(sheet->focusChild(), table->cellAt(7, 1));

    // Qt's widgets behind the sheets are hidden from a screen reader; what
    // is left inside them (the editor, the scroll bars) is named.
    for (QWidget* view : {static_cast<QWidget*>(grid), static_cast<QWidget*>(tree)}) {
        const QList<QWidget*> parts = view->findChildren<QWidget*>();
        ASSERT_GE(parts.size(), 5) << "viewport, headers, scroll bars and their frames";
        for (QWidget* part : parts) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(part);
            ASSERT_NE(iface, nullptr);
            EXPECT_TRUE(iface->state().invisible || !iface->text(QAccessible::Name).isEmpty())
                << part->metaObject()->className() << " in " << view->objectName().toStdString();
        }
    }

    // A tree row in a closed node is not among the children; closing a
    // node renumbers the rows below it.
    tree->collapseItem(Node(8, 0)->parent());
    CheckSheet(tree, QStringLiteral("tree, node closed"));

    // A view Qt had made its own interface for (a name asks for one).
    QListWidget list;
    list.setAccessibleName(QStringLiteral("Fundstellen"));
    ASSERT_NE(QAccessible::queryAccessibleInterface(&list), nullptr);
    MakeAccessibleSheet(&list);
    list.addItems({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
    list.show();
    CheckSheet(&list, QStringLiteral("list"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&list)->tableInterface()->cellAt(2, 0)->text(QAccessible::Name),
              QStringLiteral("Drei"));

    for (const QString& w : warnings.Messages()) ADD_FAILURE() << "Qt said: " << w.toStdString();
}

// A screen reader may change the text of an open editor: the field's own
// input check and length limit apply as to typing.
TEST_F(ScreenReader, TextChangedThroughTheEditorsInterfaceIsChecked) {
    ShowAndActivate();
    Select(5, 0);
    grid->SetCellText(1, 1, QStringLiteral("1234"));
    EditRow(1);
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(Focus());
    ASSERT_NE(editor, nullptr);
    QAccessibleEditableTextInterface* editable = editor->editableTextInterface();
    QAccessibleTextInterface* text = editor->textInterface();
    ASSERT_NE(editable, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), "1234");
    EXPECT_EQ(text->text(1, 3), "23");

    editable->insertText(4, QStringLiteral("5"));
    EXPECT_EQ(Cell(1, 1), "12345");
    editable->insertText(0, QStringLiteral("Ł"));
    EXPECT_EQ(Cell(1, 1), "12345") << "a character the vault cannot store";
    editable->replaceText(0, 2, QStringLiteral("ab\ncd"));
    EXPECT_EQ(Cell(1, 1), "ab345") << "a line break ends an insertion";
    editable->deleteText(2, 2);
    EXPECT_EQ(Cell(1, 1), "ab345") << "an empty range deletes nothing";
    editable->deleteText(3, 99);
    EXPECT_EQ(Cell(1, 1), "ab3");
    editable->insertText(3, QString(300, QChar(u'x')));
    EXPECT_EQ(Cell(1, 1).size(), 255);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Cell(1, 1), "1234") << "Escape puts back what the cell had";
}

}  // namespace
}  // namespace kelmora::ui::testing
