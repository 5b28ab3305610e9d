// The X11 primary selection, which only a real X server has: run on a
// virtual one (xvfb-run). Selecting text in a cell's editor, with the keys
// or the mouse, must not leave the value there for other programs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "MainUnit.h"
#include "string_grid.h"

namespace kelmora::ui {
namespace {

TEST(PrimarySelection, SelectingInACellEditorOffersNothing) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection()) << "not on an X server";
    TMainForm form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(1)->child(2));
    form.StringGrid1->SetCellText(1, 2, QStringLiteral("Kennwort-4711"));
    form.StringGrid1->setFocus();
    form.StringGrid1->SetCurrentValueRow(2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no cell editor";

    // A selection by keys (select all; Shift+Home) and by the mouse.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_TRUE(clipboard->text(QClipboard::Selection).isEmpty());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(clipboard->ownsSelection());
    QTest::mouseDClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(10, editor->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_TRUE(clipboard->text(QClipboard::Selection).isEmpty());
    EXPECT_TRUE(editor->hasSelectedText()) << "nothing was selected";
}

}  // namespace
}  // namespace kelmora::ui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
