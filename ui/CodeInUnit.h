// The set-password dialog: a new password, typed twice.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kelmora::ui {

class TRxLabel;

// The dialog's OK accepts only two equal, non-empty passwords; Cancel rejects without any check.
class TCodeInForm : public QDialog {
    Q_OBJECT
public:
    explicit TCodeInForm(QWidget* parent = nullptr);

    TRxLabel* RxLabel1;
    QLineEdit* CodeEdit1;
    TRxLabel* RxLabel2;
    QLineEdit* CodeEdit2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // Handles OK; a failed check shows an error and leaves the dialog open.
    void BitBtn1Click();

protected:
    // Resets entry only on showings that were not spontaneous.
    void showEvent(QShowEvent* event) override;
};

}  // namespace kelmora::ui

extern kelmora::ui::TCodeInForm* CodeInForm;
