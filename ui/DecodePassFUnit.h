// The enter-password dialog: the password of a vault, without checks.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kelmora::ui {

class TRxLabel;

class TDecodePassForm : public QDialog {
    Q_OBJECT
public:
    explicit TDecodePassForm(QWidget* parent = nullptr);

    TRxLabel* RxLabel1;
    QLineEdit* CodeEdit;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace kelmora::ui

extern kelmora::ui::TDecodePassForm* DecodePassForm;
