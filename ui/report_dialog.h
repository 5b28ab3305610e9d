// "Paßwort-Bericht": the findings about the vault's passwords and PINs,
// worst first, each one sentence with its place and never the value;
// Enter or a double click goes to that field. The passwords can also be
// looked up in a downloaded list of known passwords, offline.
#pragma once

#include <QDialog>
#include <optional>
#include <string_view>
#include <vector>

#include "password_report.h"

class QFileDialog;
class QListWidget;
class QPushButton;

namespace kelmora::ui {

class TReportForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportForm(QWidget* parent = nullptr);

    // Judges this store and the vault's own password (both must stay while
    // the dialog is open) and lists what was found.
    void Start(const TVaultStore& store, std::string_view vaultPassword);
    // The value number of the finding chosen with Enter or a double click.
    std::optional<int32_t> Chosen() const;
    // Looks the passwords up in the list of known passwords at path (what
    // the button does after its file dialog).
    void CheckKnownPasswords(const QString& path);
    QFileDialog& ListDialog();

    QListWidget* Findings;
    QPushButton* KnownBtn;
    QPushButton* GoBtn;
    QPushButton* CloseBtn;

protected:
    void done(int result) override;

private:
    void Show();
    void Choose();

    const TVaultStore* store_ = nullptr;
    std::string_view password_;
    std::vector<TFinding> findings_;
    std::optional<int32_t> chosen_;
    QFileDialog* listDialog_ = nullptr;
};

}  // namespace kelmora::ui
