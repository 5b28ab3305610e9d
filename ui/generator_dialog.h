// "Paßwort erzeugen": a strong password from chosen groups of characters,
// its strength, and the ways to use it. The proposal lives in locked
// memory and is wiped when the dialog closes.
#pragma once

#include <QDialog>

#include "password_generator.h"
#include "secure_memory.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kelmora::ui {

class TPasswordGenForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordGenForm(QWidget* parent = nullptr);

    // A fresh proposal with the choices as they are.
    void Start();
    // The proposal, a view of the locked memory it lives in.
    QString Proposal() const;

    QSpinBox* LengthBox;
    QCheckBox* UpperBox;
    QCheckBox* LowerBox;
    QCheckBox* DigitsBox;
    QCheckBox* SymbolsBox;
    QCheckBox* LookalikesBox;
    QLineEdit* ProposalEdit;
    QLabel* StrengthLabel;
    QPushButton* NewBtn;
    QPushButton* ApplyBtn;
    QPushButton* CopyBtn;
    QPushButton* CloseBtn;

signals:
    // "Übernehmen" (the dialog then closes) and "Kopieren".
    void ApplyRequested(const QString& password);
    void CopyRequested(const QString& password);

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void Generate();
    void Forget();

    // The proposal as UTF-16, in locked memory.
    TSecret proposal_;
    int drawnLength_ = 0;
};

}  // namespace kelmora::ui
