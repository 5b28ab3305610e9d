// "Frühere Werte" through the window: by keys, masked for secrets, copied
// the protected way, brought back as a new change, forgotten.
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "clipboard_copy.h"
#include "earlier_values.h"
#include "encrypted_vault.h"
#include "ui_fixture.h"
#include "vault_io.h"

namespace kelmora::ui::testing {
namespace {

class EarlierValues : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        path = dir.filePath(QStringLiteral("tresor.kelx"));
    }
    // Saves again onto the vault with the same password.
    void SaveAgain() {
        script.messages.clear();
        script.modalAnswers.push_back([](QDialog& d) {
            dynamic_cast<TDecodePassForm&>(d).CodeEdit->setText(QStringLiteral("pw"));
            return int(QDialog::Accepted);
        });
        SaveWithPassword(path, QStringLiteral("pw"));
    }
    struct TSeen {
        QString caption;
        std::vector<QString> shown, said;
        bool copyEnabled = false;
    };
    // Opens the dialog with Ctrl+H from the grid, notes what it shows and
    // then presses keys.
    void OpenWithKeys(TSeen* seen, const std::function<void()>& keys) {
        script.modalAnswers.push_back([seen, keys](QDialog& d) {
            auto& f = dynamic_cast<TEarlierValuesForm&>(d);
            return ExecWithKeys(d, [&] {
                EXPECT_EQ(Focus(), f.Values) << "the list does not have the focus";
                seen->caption = f.Caption->text();
                seen->copyEnabled = f.CopyBtn->isEnabled();
                for (int i = 0; i < f.Values->count(); ++i) {
                    // A copy of its own: the dialog wipes its texts when done.
                    const QString t = f.Values->item(i)->text();
                    seen->shown.push_back(QString(t.constData(), t.size()));
                    seen->said.push_back(QAccessible::queryAccessibleInterface(f.Values)
                                             ->child(i)
                                             ->text(QAccessible::Name));
                }
                keys();
            });
        });
        // Back in the main window after an earlier dialog, as a person is.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        grid->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return Focus() == grid; }, 1000));
        Key(Qt::Key_H, Qt::ControlModifier);
    }

    const ScopedKdfParamsForTesting smallKdf{TKdfParams{1, 64}};
    QTemporaryDir dir;
    QString path;
};

TEST_F(EarlierValues, ListedMaskedCopiedBroughtBackAndForgottenByKeys) {
    ShowAndActivate();
    Select(1, 2);  // T-Online: Benutzername, Paßwort
    grid->SetCellText(1, 1, QStringLiteral("kunde"));
    grid->SetCellText(1, 2, QStringLiteral("erstes"));
    SaveWithPassword(path, QStringLiteral("pw"));
    for (const QString& next : {QStringLiteral("zweites"), QStringLiteral("drittes")}) {
        grid->SetCellText(1, 2, next);
        SaveAgain();
    }
    grid->SetCellText(1, 1, QStringLiteral("anna"));
    grid->SetCellText(1, 2, QStringLiteral("getippt"));  // not saved yet

    // The password: masked, said as such; Down, "Kopieren" by its Alt key.
    grid->SetCurrentValueRow(2);
    TSeen seen;
    OpenWithKeys(&seen, [&] {
        Key(Qt::Key_Down);
        Key(Qt::Key_Tab);  // "Kopieren"
        Key(Qt::Key_Space);
        EXPECT_TRUE(form->Clipboard().HoldsOurs()) << "copied unprotected";
        EXPECT_EQ(QApplication::clipboard()->text(), "zweites");
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(seen.caption, "Frühere Werte von „Online-Paßwörter › T-Online › Paßwort“, der jüngste zuerst:");
    EXPECT_EQ(seen.shown, (std::vector<QString>{"1. ••••••••", "2. ••••••••", "3. ••••••••"}));
    EXPECT_EQ(seen.said, (std::vector<QString>{"Früherer Wert 1, verdeckt", "Früherer Wert 2, verdeckt",
                                                "Früherer Wert 3, verdeckt"}));
    form->Clipboard().ForgetIfStillOurs();
    EXPECT_EQ(Cell(1, 2), "getippt") << "Escape changed the value";

    // Brought back with Enter: the cell holds it as if typed.
    seen = {};
    OpenWithKeys(&seen, [] {
        Key(Qt::Key_Down);
        Key(Qt::Key_Down);
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(Cell(1, 2), "erstes");
    EXPECT_EQ(form->Store().Get(1, 2, 1), "erstes");

    // A user name is no secret: shown as it is.
    grid->SetCurrentValueRow(1);
    seen = {};
    OpenWithKeys(&seen, [] { Key(Qt::Key_Escape); });
    EXPECT_EQ(seen.shown, std::vector<QString>{"1. kunde"});

    // Saved: the restored text is a new version; the one before it is kept.
    SaveAgain();
    grid->SetCurrentValueRow(2);
    seen = {};
    OpenWithKeys(&seen, [] { Key(Qt::Key_Escape); });
    EXPECT_EQ(seen.shown.size(), 3u) << "getippt was never saved, drittes, zweites (erstes is the value)";

    // Forgotten: asked first, then nothing is left, in the window or in
    // the file after the next save.
    script.messageAnswers.push_back(QMessageBox::Ok);
    seen = {};
    std::vector<QString> after;
    OpenWithKeys(&seen, [&] {
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);  // "Verlauf dieses Werts löschen"
        Key(Qt::Key_Space);
        auto* f = &form->EarlierValuesForm();
        for (int i = 0; i < f->Values->count(); ++i) {
            const QString t = f->Values->item(i)->text();
            after.push_back(QString(t.constData(), t.size()));
        }
        EXPECT_FALSE(f->CopyBtn->isEnabled());
        Key(Qt::Key_Escape);
    });
    EXPECT_EQ(after, std::vector<QString>{"Keine früheren Werte."});
    SaveAgain();
    auto store = MakeSecure<TVaultStore>();
    TVaultHistory history;
    ASSERT_EQ(ReadVaultFile(PathBytes(path), "pw", *store, nullptr, nullptr, &history), TReadResult::Loaded);
    EXPECT_FALSE(history.Find(ValueIndex(1, 2, 1)));
    ASSERT_TRUE(history.Find(ValueIndex(1, 2, 0)));

    // The whole vault's, from the Extras menu.
    script.messageAnswers.push_back(QMessageBox::Ok);
    form->VerlaufLoeschen1->trigger();
    SaveAgain();
    ASSERT_EQ(ReadVaultFile(PathBytes(path), "pw", *store, nullptr, nullptr, &history), TReadResult::Loaded);
    EXPECT_EQ(history.RecordCount(), 0);
    EXPECT_EQ(QFileInfo(path).size(), static_cast<qint64>(kKelxSmallFileSize));
}

// A lock closes the dialog as if Escape were pressed: nothing brought back.
TEST_F(EarlierValues, ALockClosesTheDialog) {
    ShowAndActivate();
    Select(1, 2);
    grid->SetCellText(1, 2, QStringLiteral("alt"));
    SaveWithPassword(path, QStringLiteral("pw"));
    grid->SetCellText(1, 2, QStringLiteral("neu"));
    grid->SetCurrentValueRow(2);
    TSeen seen;
    OpenWithKeys(&seen, [&] {
        form->Lock().Lock();
        EXPECT_FALSE(form->EarlierValuesForm().isVisible());
    });
    EXPECT_TRUE(form->Lock().IsLocked());
    EXPECT_EQ(seen.shown, std::vector<QString>{"1. ••••••••"});
    EXPECT_EQ(form->Store().Get(1, 2, 1), "neu");
}

}  // namespace
}  // namespace kelmora::ui::testing
