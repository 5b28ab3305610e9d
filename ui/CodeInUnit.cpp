#include "CodeInUnit.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "prompts.h"
#include "widgets.h"

kelmora::ui::TCodeInForm* CodeInForm = nullptr;

namespace kelmora::ui {

TCodeInForm::TCodeInForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("CodeInForm"));
    setWindowTitle(QStringLiteral("Paßwort festlegen"));
    setFont(DialogFont());
    setFixedSize(271, 176);
    setModal(true);

    RxLabel1 = new TRxLabel(QStringLiteral("Paßwort eingeben:"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->move(16, 16);
    RxLabel1->adjustSize();
    CodeEdit1 = MakePasswordEdit(this, QStringLiteral("CodeEdit1"), QStringLiteral("Paßwort"));
    CodeEdit1->setGeometry(24, 40, 225, 21);
    RxLabel1->setBuddy(CodeEdit1);

    RxLabel2 = new TRxLabel(QStringLiteral("Paßwort nochmal eingeben:"), this);
    RxLabel2->setObjectName(QStringLiteral("RxLabel2"));
    RxLabel2->move(16, 72);
    RxLabel2->adjustSize();
    CodeEdit2 = MakePasswordEdit(this, QStringLiteral("CodeEdit2"),
                                 QStringLiteral("Paßwort wiederholen"));
    CodeEdit2->setGeometry(24, 96, 225, 21);
    RxLabel2->setBuddy(CodeEdit2);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(35, 144, 97, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TCodeInForm::BitBtn1Click);

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(139, 144, 97, 25);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(CodeEdit1, CodeEdit2);
    setTabOrder(CodeEdit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TCodeInForm::BitBtn1Click() {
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
    accept();
}

}  // namespace kelmora::ui
