/*
 * Builds the set-password dialog: two masked edits with captions, then OK and Cancel buttons. OK
 * runs BitBtn1Click, which accepts only when both texts are equal and not empty; otherwise it
 * shows an error and leaves the dialog open. Cancel rejects at once. On each showing started by a
 * command, showEvent resets both edits through StartPasswordEntry. The caller reads the edits
 * after exec returns and wipes them.
 */
#include "CodeInUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "prompts.h"
#include "widgets.h"

kelmora::ui::TCodeInForm* CodeInForm = nullptr;

namespace kelmora::ui {

// A fixed dialog with a client size of 271 by 176.
TCodeInForm::TCodeInForm(QWidget* parent) : QDialog(parent, kFixedDialogFlags) {
    SetUpFixedDialog(this, QStringLiteral("CodeInForm"), QStringLiteral("Paßwort festlegen"),
                     QSize(271, 176));

    CodeEdit1 = MakePasswordEdit(this, QStringLiteral("CodeEdit1"), QStringLiteral("Paßwort"));
    CodeEdit1->setGeometry(24, 40, 225, 21);
    RxLabel1 = MakeCaption(this, QStringLiteral("RxLabel1"), QStringLiteral("Paßwort eingeben:"),
                           QPoint(16, 16), CodeEdit1);
    CodeEdit2 = MakePasswordEdit(this, QStringLiteral("CodeEdit2"),
                                 QStringLiteral("Paßwort wiederholen"));
    CodeEdit2->setGeometry(24, 96, 225, 21);
    RxLabel2 = MakeCaption(this, QStringLiteral("RxLabel2"),
                           QStringLiteral("Paßwort nochmal eingeben:"), QPoint(16, 72), CodeEdit2);

    BitBtn1 = MakeBitBtn(this, QStringLiteral("BitBtn1"), QStyle::SP_DialogOkButton,
                         QStringLiteral("OK"), QRect(35, 144, 97, 25), true);
    connect(BitBtn1, &QPushButton::clicked, this, &TCodeInForm::BitBtn1Click);
    BitBtn2 = MakeBitBtn(this, QStringLiteral("BitBtn2"), QStyle::SP_DialogCancelButton,
                         QStringLiteral("Abbrechen"), QRect(139, 144, 97, 25), false);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Tab moves from the first edit to the second edit, then to OK, then to Cancel.
    setTabOrder(CodeEdit1, CodeEdit2);
    setTabOrder(CodeEdit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
}

void TCodeInForm::BitBtn1Click() {
    // Equality is checked before emptiness: "abc" against "" gives the mismatch message, and only
    // two empty edits reach the empty check below.
    if (CodeEdit1->text() != CodeEdit2->text()) {
        Prompts::Error(this, QStringLiteral("Paßwörter verschieden"),
                       QStringLiteral("Die Paßwörter müssen übereinstimmen."));
        return;
    }
    if (CodeEdit1->text().isEmpty()) {
        Prompts::Error(this, QStringLiteral("Kein Paßwort eingegeben"),
                       QStringLiteral("Sie müssen ein Paßwort eingeben."));
        return;
    }
    // The only path by which OK closes the dialog with Accepted; every failed check above returns
    // with the dialog still open.
    accept();
}

void TCodeInForm::showEvent(QShowEvent* event) {
    // Shown by a command: a fresh start. Shown again by the window manager
    // (restored after minimising): what was typed, and the focus, stay.
    if (!event->spontaneous()) StartPasswordEntry({CodeEdit1, CodeEdit2}, BitBtn1);
    QDialog::showEvent(event);
}

}  // namespace kelmora::ui
