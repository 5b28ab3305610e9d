// "Konflikte beim Zusammenführen": the values that were changed here and in
// the other file, each differently; for each, "hier" or "dort" is chosen.
#pragma once

#include <QDialog>
#include <vector>

#include "vault_store.h"

class QDialogButtonBox;
class QLabel;
class QRadioButton;

namespace kelmora::ui {

class TConflictForm : public QDialog {
    Q_OBJECT
public:
    explicit TConflictForm(QWidget* parent = nullptr);
    ~TConflictForm() override;

    // Lists the conflicts (value numbers) with both texts, "hier" chosen
    // for each, below the reason they are asked.
    void Start(const TVaultStore& here, const TVaultStore& there, const std::vector<int32_t>& conflicts,
               const QString& reason);
    // The value numbers for which "dort" is chosen.
    std::vector<int32_t> ChosenThere() const;
    // Wipes and drops the texts shown.
    void Forget();

    // One pair of choices per conflict, in the order given to Start.
    std::vector<std::pair<QRadioButton*, QRadioButton*>> Choices;
    QDialogButtonBox* Buttons = nullptr;
    QLabel* Reason = nullptr;

private:
    QWidget* list_ = nullptr;
    std::vector<int32_t> conflicts_;
};

}  // namespace kelmora::ui
