// The Extras menu: locking, the password generator and the search, driven
// by keys to whatever has the focus.
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpinBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>

#include "AboutBoxUnit.h"
#include "DecodePassFUnit.h"
#include "clipboard_copy.h"
#include "generator_dialog.h"
#include "print_dialog.h"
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

    QStringList Listing() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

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
                 form->Neu1->isEnabled() || form->Suchen1->isEnabled() || form->Drucken1->isEnabled());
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

// After unlocking, the tree is as it was: the same categories open, the
// same node current (also the first of two nodes of one name, or a
// category), scrolled as far as before; the grid's cursor on its field.
TEST_F(Extras, UnlockingBringsTheTreeBackAsItWas) {
    ShowAndActivate();
    SaveWithPassword(QStringLiteral("pw"));
    const std::vector<int> open = {0, 1, 5, 6, 8, 12};
    // The tree's nodes are made anew on unlocking: places, not pointers.
    const std::pair<int, int> currents[] = {{6, 10}, {1, 3}, {8, -1}};
    const auto place = [&](QTreeWidgetItem* node) {
        QTreeWidgetItem* parent = node->parent();
        return parent == nullptr ? std::pair(tree->indexOfTopLevelItem(node), -1)
                                 : std::pair(tree->indexOfTopLevelItem(parent), parent->indexOfChild(node));
    };
    for (const auto& [c, e] : currents) {
        SCOPED_TRACE(::testing::Message() << c << "/" << e);
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            tree->topLevelItem(k)->setExpanded(std::find(open.begin(), open.end(), k) != open.end());
        tree->setCurrentItem(e >= 0 ? Node(c, e) : tree->topLevelItem(c));
        grid->setFocus();
        grid->SetCurrentValueRow(1);
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
        const int scroll = tree->verticalScrollBar()->value();
        ASSERT_GT(scroll, 0);
        const int category = form->CurrentCategory(), entry = form->CurrentEntry();
        Key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(Lock().IsLocked());
        Type(QStringLiteral("pw"));
        Key(Qt::Key_Return);
        ASSERT_FALSE(Lock().IsLocked());
        std::vector<int> openNow;
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            if (tree->topLevelItem(k)->isExpanded()) openNow.push_back(k);
        EXPECT_EQ(openNow, open);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(place(tree->currentItem()), std::pair(c, e));
        EXPECT_EQ(tree->verticalScrollBar()->value(), scroll);
        EXPECT_EQ(form->CurrentCategory(), category);
        EXPECT_EQ(form->CurrentEntry(), entry);
        EXPECT_EQ(Focus(), grid);
    }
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

    // A lock while a modal dialog is open closes it at once.
    script.modalAnswers.push_back([&](QDialog& d) {
        return ExecWithKeys(d, [&] {
            Lock().OnSessionLock();
            EXPECT_TRUE(Lock().IsLocked()) << "waited for an open dialog";
            EXPECT_FALSE(d.isVisible());
        });
    });
    form->berdasProgramm1->trigger();
    EXPECT_TRUE(Lock().IsLocked());
}

// Whatever is open when the vault locks (by Ctrl+L pressed there, the idle
// time or a desktop signal) is closed as if Escape had been pressed in it,
// and the command that opened it stops: nothing saved, opened or asked
// afterwards, nothing of the vault left on screen, the store and the
// current password as they were.
TEST_F(Extras, ALockClosesWhateverIsOpen) {
    ShowAndActivate();
    Select(1, 8);
    grid->SetCellText(1, 2, QStringLiteral("Geheimwert-77"));
    SaveWithPassword(QStringLiteral("pw"));
    form->StartWatchingDesktop();
    const auto before = MakeSecure<TVaultStore>();
    std::memcpy(static_cast<void*>(before.get()), &form->Store(), sizeof(TVaultStore));
    // The real dialogs and boxes, as a person meets them.
    Prompts::SetScript(nullptr);
    const auto scripted = qScopeGuard([&] { Prompts::SetScript(&script); });

    const auto pressCtrlL = [] { Key(Qt::Key_L, Qt::ControlModifier); };
    const auto sessionLocks = [&] { Lock().OnSessionLock(); };
    const auto idle = [&] {
        Lock().SetIdleIntervalForTesting(50);
        WaitUntil([&] { return Lock().IsLocked(); }, 3000);
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        // What must be open before the lock comes.
        std::function<bool()> ready;
        std::function<void()> lock;
    } cases[] = {
        {"Suchen", [&] { form->Suchen1->trigger(); },
         [&] { return form->SearchForm().isVisible(); }, pressCtrlL},
        {"Paßwort erzeugen", [&] { form->Passworterzeugen1->trigger(); },
         [&] { return form->PasswordGenForm().isVisible(); }, pressCtrlL},
        {"Info", [&] { form->berdasProgramm1->trigger(); },
         [&] { return AboutBox->isVisible(); }, sessionLocks},
        {"Neues Projekt", [&] { form->Neu1->trigger(); },
         [&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
         pressCtrlL},
        {"Öffnen", [&] { form->ffnen1->trigger(); },
         [&] { return form->OpenDialog1().isVisible(); }, idle},
        {"Speichern unter, Paßwort", [&] { form->Speichernunter1->trigger(); },
         [&] { return DecodePassForm->isVisible(); }, pressCtrlL},
        {"Speichern unter, Dateiwahl",
         [&] {
             QTimer answer;
             answer.setInterval(20);
             QObject::connect(&answer, &QTimer::timeout, [&] {
                 if (!DecodePassForm->isVisible() || Focus() == nullptr) return;
                 answer.stop();
                 Type(QStringLiteral("pw"));
                 Key(Qt::Key_Return);
             });
             answer.start();
             form->Speichernunter1->trigger();
         },
         [&] { return form->SaveDialog1().isVisible(); }, pressCtrlL},
        {"Drucken", [&] { form->Drucken1->trigger(); },
         [&] { return form->PrintForm().isVisible(); }, pressCtrlL},
        {"Drucken, Vorschau",
         [&] {
             QTimer answer;
             answer.setInterval(20);
             QObject::connect(&answer, &QTimer::timeout, [&] {
                 if (!form->PrintForm().isVisible() || Focus() == nullptr) return;
                 answer.stop();
                 form->PrintForm().PreviewBtn->click();
             });
             answer.start();
             form->Drucken1->trigger();
         },
         [&] {
             auto* modal = QApplication::activeModalWidget();
             return modal != nullptr && modal->objectName() == QLatin1String("PrintPreview");
         },
         pressCtrlL},
        {"Kontextmenü",
         [&] {
             form->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(form));
             grid->setFocus();
             Key(Qt::Key_F10, Qt::ShiftModifier);
         },
         [&] { return QApplication::activePopupWidget() != nullptr; }, pressCtrlL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool locked = false;
        bool wasOpen = false;
        // Looks without waiting, so that the commands' own steps go on.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Keys go where the focus is, once the window has it.
            if (!c.ready() || Focus() == nullptr) return;
            poll.stop();
            wasOpen = true;
            c.lock();
            locked = Lock().IsLocked();
        });
        poll.start();
        // Anything still open (or opened after the lock, such as an error
        // box) is a fault; it is closed so that the test goes on.
        bool stayedOpen = false;
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] {
            while (QWidget* w = QApplication::activeModalWidget()) {
                stayedOpen = true;
                w->close();
            }
            if (QWidget* p = QApplication::activePopupWidget()) {
                stayedOpen = true;
                p->close();
            }
        });
        fallback.start(5000);
        c.open();
        fallback.stop();
        EXPECT_FALSE(stayedOpen) << "a dialog or box stayed open, or came after the lock";
        WaitUntil([&] { return locked; }, 5000);
        EXPECT_TRUE(wasOpen) << "it never opened";
        EXPECT_TRUE(locked) << "the lock waited";
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w != form && w->isVisible() && !w->inherits("QTipLabel"))
                << w->objectName().toStdString() << " is still shown";
        EXPECT_FALSE(tree->isVisible() || grid->isVisible());
        for (const QString& t : TextsInWidgets())
            EXPECT_FALSE(t.contains("Geheimwert") || t.contains("Home-Banking")) << t.toStdString();
        EXPECT_TRUE(form->SearchForm().SearchResults->count() == 0);
        EXPECT_TRUE(form->Store() == *before);
        EXPECT_EQ(form->CurrentPassword(), "pw");
        EXPECT_EQ(Listing(), QStringList{QStringLiteral("tresor.kel")}) << "something was written";
        Lock().SetIdleIntervalForTesting(TVaultLock::kIdleMs);
        Lock().PasswordField()->setText(QStringLiteral("pw"));
        Lock().Unlock();
        ASSERT_FALSE(Lock().IsLocked());
    }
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
            // Tab reaches the proposal, where a screen reader reads it out;
            // copied from there only the protected way, and no menu of its own.
            form->Clipboard().ForgetIfStillOurs();
            for (int i = 0; i < 12 && Focus() != gen.ProposalEdit; ++i) Key(Qt::Key_Tab);
            ASSERT_EQ(Focus(), gen.ProposalEdit);
            Key(Qt::Key_A, Qt::ControlModifier);
            Key(Qt::Key_C, Qt::ControlModifier);
            EXPECT_TRUE(form->Clipboard().HoldsOurs()) << "copied unprotected";
            EXPECT_EQ(QApplication::clipboard()->text(), second);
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

// Enter applies exactly the proposal shown, wherever the focus is; it
// never draws a new one (the length box reports its value again on Enter,
// a focused button would take Enter for itself).
TEST_F(Extras, EnterInTheGeneratorAppliesTheProposalShown) {
    ShowAndActivate();
    const char* const places[] = {"LengthBox", "NewBtn", "CopyBtn", "LowerBox", "ProposalEdit"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        Select(1, 8);
        grid->setFocus();
        grid->SetCurrentValueRow(2);
        QString shown;
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& gen = dynamic_cast<TPasswordGenForm&>(d);
            return ExecWithKeys(d, [&] {
                gen.findChild<QWidget*>(QString::fromLatin1(place))->setFocus();
                // A copy of its own: the proposal is wiped when the dialog closes.
                shown = QString(gen.ProposalEdit->text().constData(), gen.ProposalEdit->text().size());
                Key(Qt::Key_Return);
            });
        });
        form->Passworterzeugen1->trigger();
        ASSERT_EQ(shown.size(), 20);
        EXPECT_EQ(Cell(1, 2), shown);
    }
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
    // Two entries of one name: one line, for the entry both nodes show,
    // and Enter goes where the tree goes.
    QStringList payTv;
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& search = dynamic_cast<TSearchForm&>(d);
        return ExecWithKeys(d, [&] {
            Type(QStringLiteral("Pay-TV"));
            for (int i = 0; i < search.SearchResults->count(); ++i)
                payTv << search.SearchResults->item(i)->text();
            Key(Qt::Key_Return);
        });
    });
    form->Suchen1->trigger();
    EXPECT_EQ(payTv, QStringList{"Persönliche Paßwörter › Telnr. für Pay-TV › Wert"});
    EXPECT_EQ(form->CurrentCategory(), 6);
    EXPECT_EQ(form->CurrentEntry(), 12);
    EXPECT_EQ(tree->currentItem(), Node(6, 12));
}

}  // namespace
}  // namespace kelmora::ui::testing
