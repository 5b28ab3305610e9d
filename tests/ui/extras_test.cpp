// The Extras menu: locking, the password generator and the search, driven
// by keys to whatever has the focus.
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>

#include "clipboard_copy.h"
#include "generator_dialog.h"
#include "search_dialog.h"
#include "ui_fixture.h"
#include "vault_lock.h"

namespace kelmora::ui::testing {
namespace {

class Extras : public WindowsTest {
protected:
    void SaveWithPassword(const QString& password) {
        WindowsTest::SaveWithPassword(dir.filePath("tresor.kel"), password);
    }
    TVaultLock& Lock() { return form->Lock(); }

    // Every text any widget of the window holds.
    QStringList TextsInWidgets() const {
        QStringList texts;
        for (QLineEdit* e : form->findChildren<QLineEdit*>()) texts << e->text();
        for (QTreeWidgetItem* it = tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr; it;
             it = tree->itemBelow(it))
            texts << it->text(0);
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->item(r, c) != nullptr) texts << grid->item(r, c)->text();
        return texts;
    }

    QTemporaryDir dir;
};

TEST_F(Extras, LockingHidesEverythingAndTheCurrentPasswordUnlocks) {
    ShowAndActivate();
    EXPECT_FALSE(form->Sperren1->isEnabled()) << "before any password";
    EXPECT_FALSE(form->Sperren1->toolTip().isEmpty()) << "without saying why";
    Select(1, 2);
    grid->SetCellText(1, 1, QStringLiteral("kunde-4711"));
    SaveWithPassword(QStringLiteral("Sesam"));
    EXPECT_TRUE(form->Sperren1->isEnabled());

    // An edit still in progress is taken along.
    TypeIntoRow(2, QStringLiteral("Geheim-99"));
    const auto before = MakeSecure<TVaultStore>();
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(Lock().IsLocked());
    std::memcpy(static_cast<void*>(before.get()), &form->Store(), sizeof(TVaultStore));
    EXPECT_EQ(form->Store().Get(1, 2, 1), "Geheim-99");
    EXPECT_FALSE(tree->isVisible());
    EXPECT_FALSE(grid->isVisible());
    for (const QString& t : TextsInWidgets()) {
        EXPECT_FALSE(t.contains("kunde") || t.contains("Geheim") || t.contains("T-Online"))
            << t.toStdString();
    }
    auto* text = form->findChild<QLabel*>(QStringLiteral("LockText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Kelmora ist gesperrt.");
    EXPECT_FALSE(form->ffnen1->isEnabled() || form->Speichernunter1->isEnabled() ||
                 form->Neu1->isEnabled() || form->Suchen1->isEnabled());
    EXPECT_TRUE(form->Beenden1->isEnabled() && form->berdasProgramm1->isEnabled());

    // A wrong password: the described box, still locked; the field wiped.
    EXPECT_EQ(Focus(), Lock().PasswordField());
    Type(QStringLiteral("sesam"));
    Key(Qt::Key_Return);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text,
              "Das Paßwort ist falsch eingegeben wurden. Zugriff verweigert.");
    EXPECT_TRUE(Lock().IsLocked());
    EXPECT_TRUE(Lock().PasswordField()->text().isEmpty());
    script.messages.clear();

    // Enter on the focused "Entsperren" button, as on a dialog's buttons.
    Type(QStringLiteral("Sesam"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(Focus()->objectName(), "UnlockBtn");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Lock().IsLocked());
    EXPECT_TRUE(script.messages.empty());
    EXPECT_TRUE(form->Store() == *before) << "the store changed while locked";
    EXPECT_TRUE(tree->isVisible() && grid->isVisible());
    EXPECT_EQ(form->CurrentCategory(), 1);
    EXPECT_EQ(form->CurrentEntry(), 2);
    EXPECT_EQ(tree->currentItem(), Node(1, 2));
    EXPECT_EQ(grid->CurrentValueRow(), 2);
    EXPECT_EQ(Cell(1, 1), "kunde-4711");
    EXPECT_EQ(Cell(1, 2), "Geheim-99");
    EXPECT_TRUE(Lock().PasswordField()->text().isEmpty());
}

// The automatic locks: five minutes without input (a shorter time here),
// the desktop's signals, each only with a current password; and a lock
// that comes while a dialog is open waits for it.
TEST_F(Extras, AutomaticLocksAndWhenTheyWait) {
    ShowAndActivate();
    EXPECT_EQ(Lock().IdleTimer().interval(), 5 * 60 * 1000);
    form->StartWatchingDesktop();
    EXPECT_TRUE(Lock().IdleTimer().isActive());
    // Without a password nothing locks.
    Lock().OnScreenSaverActiveChanged(true);
    Lock().OnSessionLock();
    Lock().OnPrepareForSleep(true);
    EXPECT_FALSE(Lock().IsLocked());

    SaveWithPassword(QStringLiteral("pw"));
    const auto unlock = [&] {
        Lock().PasswordField()->setFocus();
        Type(QStringLiteral("pw"));
        Key(Qt::Key_Return);
        ASSERT_FALSE(Lock().IsLocked());
    };
    struct Case {
        const char* name;
        std::function<void()> signal;
        bool locks;
    } cases[] = {
        {"screen saver on", [&] { Lock().OnScreenSaverActiveChanged(true); }, true},
        {"screen saver off", [&] { Lock().OnScreenSaverActiveChanged(false); }, false},
        {"session locked", [&] { Lock().OnSessionLock(); }, true},
        {"before sleep", [&] { Lock().OnPrepareForSleep(true); }, true},
        {"after sleep", [&] { Lock().OnPrepareForSleep(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.signal();
        EXPECT_EQ(Lock().IsLocked(), c.locks);
        if (Lock().IsLocked()) unlock();
    }

    // Idle: input keeps it open, quiet locks it.
    Lock().SetIdleIntervalForTesting(300);
    grid->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(120);
        Key(Qt::Key_Down);
    }
    EXPECT_FALSE(Lock().IsLocked()) << "locked although keys were pressed";
    EXPECT_TRUE(WaitUntil([&] { return Lock().IsLocked(); }, 2000));
    unlock();

    // A lock while a modal dialog is open comes once it is closed.
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            Lock().OnSessionLock();
            QTest::qWait(300);
            EXPECT_FALSE(Lock().IsLocked()) << "locked over an open dialog";
            Key(Qt::Key_Return);
        });
    });
    form->berdasProgramm1->trigger();
    EXPECT_TRUE(WaitUntil([&] { return Lock().IsLocked(); }, 2000));
}

TEST_F(Extras, ThePasswordGeneratorProposesAppliesAndCopies) {
    ShowAndActivate();
    Select(1, 8);  // Home-Banking
    grid->setFocus();
    grid->SetCurrentValueRow(2);
    QString first, second;
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& gen = dynamic_cast<TPasswordGenForm&>(d);
        return ExecWithKeys(d, [&] {
            EXPECT_EQ(gen.LengthBox->value(), 20);
            first = QString(gen.Proposal().constData(), gen.Proposal().size());
            EXPECT_EQ(first.size(), 20);
            EXPECT_EQ(gen.StrengthLabel->text(), "Stärke: 131 Bit – sehr stark");
            gen.NewBtn->click();
            second = QString(gen.Proposal().constData(), gen.Proposal().size());
            EXPECT_NE(first, second);
            gen.CopyBtn->click();
            EXPECT_TRUE(form->Clipboard().HoldsOurs());
            EXPECT_EQ(QApplication::clipboard()->text(), second);
            gen.DigitsBox->setChecked(false);
            gen.SymbolsBox->setChecked(false);
            gen.UpperBox->setChecked(false);
            gen.LowerBox->setChecked(false);
            EXPECT_FALSE(gen.ApplyBtn->isEnabled());
            gen.LowerBox->setChecked(true);
            gen.LengthBox->setValue(8);
            second = QString(gen.Proposal().constData(), gen.Proposal().size());
            EXPECT_EQ(second.size(), 8);
            EXPECT_EQ(gen.StrengthLabel->text(), "Stärke: 37 Bit – mittel");
            // The proposal is copied only the protected way: its field takes
            // no focus from Tab and offers no menu of its own.
            for (int i = 0; i < 12; ++i) {
                Key(Qt::Key_Tab);
                EXPECT_NE(Focus(), gen.ProposalEdit);
            }
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                                   gen.ProposalEdit->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(gen.ProposalEdit, &menu);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            gen.ApplyBtn->setFocus();
            Key(Qt::Key_Space);
        });
    });
    form->Passworterzeugen1->trigger();
    EXPECT_EQ(Cell(1, 2), second);
    EXPECT_EQ(grid->CurrentValueRow(), 2);
    EXPECT_TRUE(form->PasswordGenForm().Proposal().isEmpty()) << "kept after closing";
    // Committed like typed text.
    Select(0, 0);
    EXPECT_EQ(form->Store().Get(1, 8, 1), second.toStdString());
    form->Clipboard().ForgetIfStillOurs();
}

TEST_F(Extras, TheSearchFindsAndGoesToTheField) {
    ShowAndActivate();
    Select(5, 1);  // Kreditkarte 1
    grid->SetCellText(1, 1, QStringLiteral("PIN 8833"));  // not yet committed
    struct Case {
        QString typed;
        QStringList results;
    } cases[] = {
        {"8833", {"Electronic Cash › Kreditkarte 1 › PIN-Code"}},
        {"ICQ", {"ICQ Paßwort › ICQ › Paßwort", "ICQ Paßwort › ICQ › UIN"}},
        {"nichts dergleichen", {"Nichts gefunden."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QStringList shown;
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& search = dynamic_cast<TSearchForm&>(d);
            return ExecWithKeys(d, [&] {
                Type(c.typed);
                for (int i = 0; i < search.SearchResults->count(); ++i)
                    shown << search.SearchResults->item(i)->text();
                Key(Qt::Key_Escape);
            });
        });
        form->Suchen1->trigger();
        EXPECT_EQ(shown, c.results);
    }
    // Enter on the result: that entry, that field, no edit.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    grid->setFocus();
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            Type(QStringLiteral("uin"));
            Key(Qt::Key_Return);
        });
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(tree->currentItem(), Node(2, 0));
    EXPECT_TRUE(Node(2, 0)->parent()->isExpanded());
    EXPECT_EQ(grid->CurrentValueRow(), 2);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(form->focusWidget(), grid) << "the grid does not take the keys";
    // The second of two entries of one name is reached exactly.
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& search = dynamic_cast<TSearchForm&>(d);
        return ExecWithKeys(d, [&] {
            Type(QStringLiteral("Pay-TV"));
            search.SearchResults->setCurrentRow(1);
            search.SearchResults->setFocus();
            Key(Qt::Key_Return);
        });
    });
    form->Suchen1->trigger();
    EXPECT_EQ(form->CurrentCategory(), 6);
    EXPECT_EQ(form->CurrentEntry(), 12);
}

}  // namespace
}  // namespace kelmora::ui::testing
