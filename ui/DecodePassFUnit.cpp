/*
 * Builds the enter-password dialog: one masked edit with its caption, plus OK and Cancel buttons.
 * OK accepts without looking at the text, so any text, empty included, reaches the caller, which
 * judges it. It uses the plain SetUpDialog rather than the fixed-dialog flags, and it is sized and
 * moved to a set position. showEvent resets the edit only on showings started by a command.
 */
#include "DecodePassFUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "widgets.h"

kelmora::ui::TDecodePassForm* DecodePassForm = nullptr;

namespace kelmora::ui {

TDecodePassForm::TDecodePassForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("DecodePassForm"), QStringLiteral("Zugriffsberechtigung"));
    SetOuterSize(this, QSize(283, 146), false);
    // A set position at (189, 149) rather than one chosen by the window manager.
    move(189, 149);

    CodeEdit = MakePasswordEdit(this, QStringLiteral("CodeEdit"), QStringLiteral("Paßwort"));
    CodeEdit->setGeometry(24, 40, 225, 21);
    RxLabel1 = MakeCaption(this, QStringLiteral("RxLabel1"), QStringLiteral("Paßwort eingeben:"),
                           QPoint(16, 16), CodeEdit);

    BitBtn1 = MakeBitBtn(this, QStringLiteral("BitBtn1"), QStyle::SP_DialogOkButton,
                         QStringLiteral("OK"), QRect(37, 80, 97, 25), true);
    // Accepts without any check; the caller decides whether the password fits.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    BitBtn2 = MakeBitBtn(this, QStringLiteral("BitBtn2"), QStyle::SP_DialogCancelButton,
                         QStringLiteral("Abbrechen"), QRect(141, 80, 97, 25), false);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDecodePassForm::showEvent(QShowEvent* event) {
    // Shown by a command: a fresh start. Shown again by the window manager
    // (restored after minimising): what was typed, and the focus, stay.
    if (!event->spontaneous()) StartPasswordEntry({CodeEdit}, BitBtn1);
    QDialog::showEvent(event);
}

}  // namespace kelmora::ui
