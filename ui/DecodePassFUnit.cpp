#include "DecodePassFUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "widgets.h"

kelmora::ui::TDecodePassForm* DecodePassForm = nullptr;

namespace kelmora::ui {

TDecodePassForm::TDecodePassForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DecodePassForm"));
    setWindowTitle(QStringLiteral("Zugriffsberechtigung"));
    setFont(DialogFont());
    setModal(true);
    // 283 × 146 is the outer size; the frame is the window manager's.
    resize(283, 146);
    move(189, 149);

    RxLabel1 = new TRxLabel(QStringLiteral("Paßwort eingeben:"), this);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->move(16, 16);
    RxLabel1->adjustSize();
    CodeEdit = MakePasswordEdit(this, QStringLiteral("CodeEdit"), QStringLiteral("Paßwort"));
    CodeEdit->setGeometry(24, 40, 225, 21);
    RxLabel1->setBuddy(CodeEdit);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(37, 80, 97, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(141, 80, 97, 25);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace kelmora::ui
