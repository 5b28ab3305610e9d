// Creates the four windows as start-up does, with every prompt answered
// from a script instead of being shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableWidgetItem>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "AboutBoxUnit.h"
#include "CodeInUnit.h"
#include "DecodePassFUnit.h"
#include "MainUnit.h"
#include "prompts.h"
#include "string_grid.h"
#include "text_codec.h"

namespace kelmora::ui::testing {

class WindowsTest : public ::testing::Test {
public:
    void SetUp() override {
        MainForm = new TMainForm();
        AboutBox = new TAboutBox();
        CodeInForm = new TCodeInForm();
        DecodePassForm = new TDecodePassForm();
        form = MainForm;
        grid = form->StringGrid1;
        tree = form->TreeView1;
    }
    void TearDown() override {
        EXPECT_EQ(prompts.script.unexpected, 0) << "a prompt came without a prepared answer";
        delete DecodePassForm;
        delete CodeInForm;
        delete AboutBox;
        delete MainForm;
        DecodePassForm = nullptr;
        CodeInForm = nullptr;
        AboutBox = nullptr;
        MainForm = nullptr;
    }

    void ShowAndActivate() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    // Saves the vault as path under password through the scripted dialogs,
    // so that it has a current password.
    void SaveWithPassword(const QString& path, const QString& password) {
        script.fileAnswers.push_back(path);
        script.modalAnswers.push_back([password](QDialog& d) {
            auto& f = dynamic_cast<TCodeInForm&>(d);
            f.CodeEdit1->setText(password);
            f.CodeEdit2->setText(password);
            return int(QDialog::Accepted);
        });
        form->Speichernunter1->trigger();
        ASSERT_TRUE(script.messages.empty());
    }

    QTreeWidgetItem* Node(int c, int e) { return tree->topLevelItem(c)->child(e); }
    void Select(int c, int e) { tree->setCurrentItem(Node(c, e)); }

    // Types text as key presses; QTest's own helper only knows ASCII.
    static void TypeText(QWidget* target, const QString& text) {
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            const auto key = (u >= u'a' && u <= u'z') ? Qt::Key(Qt::Key_A + (u - u'a'))
                           : (u >= u'A' && u <= u'Z') ? Qt::Key(Qt::Key_A + (u - u'A'))
                           : (u >= u'0' && u <= u'9') ? Qt::Key(Qt::Key_0 + (u - u'0'))
                                                     : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, target, key, QString(ch), Qt::NoModifier);
        }
    }

    // Puts the grid's current cell on a value row and types into it, the
    // way a person does, without finishing the edit.
    void TypeIntoRow(int row, const QString& text) {
        grid->setFocus();
        grid->SetCurrentValueRow(row);
        TypeText(grid, text.left(1));
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid) << "typing did not open the cell editor";
        TypeText(editor, text.mid(1));
    }

    // Opens the editor of a value row with Enter, the text kept.
    void EditRow(int row) {
        grid->setFocus();
        grid->SetCurrentValueRow(row);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    // Lets queued events run until the condition holds or time is up.
    static bool WaitUntil(const std::function<bool()>& condition, int ms = 2000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QString Cell(int col, int row) const { return grid->CellText(col, row); }

    ScopedPromptScript prompts;
    TPromptScript& script = prompts.script;
    TMainForm* form = nullptr;
    TStringGrid* grid = nullptr;
    QTreeWidget* tree = nullptr;
};

// Keys go to whatever has the focus, as a keyboard's do.
inline QWidget* Focus() { return QApplication::focusWidget(); }

inline void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = Focus();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, key, mods);
}

inline void Type(const QString& text) {
    for (QChar ch : text) WindowsTest::TypeText(Focus(), QString(ch));
}

// Shows the dialog for real; once it is active, `keys` is run. A dialog that
// is still open afterwards is closed and reported as kStayedOpen.
inline constexpr int kStayedOpen = -1;
inline int ExecWithKeys(QDialog& dialog, const std::function<void()>& keys) {
    bool stayedOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowActive(&dialog)) ADD_FAILURE() << "dialog not active";
        // The focus follows the activation a moment later on a first showing.
        WindowsTest::WaitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus == &dialog || dialog.isAncestorOf(focus);
        }, 1000);
        keys();
        QCoreApplication::processEvents();
        if (dialog.isVisible()) {
            stayedOpen = true;
            dialog.done(QDialog::Rejected);
        }
    });
    const int result = dialog.exec();
    return stayedOpen ? kStayedOpen : result;
}

}  // namespace kelmora::ui::testing
