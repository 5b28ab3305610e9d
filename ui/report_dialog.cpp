/*
 * Shows a dialog that rates the vault's passwords and lists each finding as one line, "place:
 * reason", and reports which field the person picked. Start keeps a pointer to the store and a
 * view of the vault password, fills findings_ from PasswordReport and draws the list with Show.
 * The known-passwords button opens a breach list and merges its findings into findings_. Start has
 * to run first: CheckKnownPasswords does nothing while store_ is null. done clears the findings,
 * the store and the password, but keeps chosen_, so Chosen() still answers after the dialog
 * closes.
 */
#include "report_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "accessible_views.h"
#include "announcer.h"
#include "breach_list.h"
#include "busy.h"
#include "prompts.h"
#include "text_codec.h"
#include "widgets.h"

namespace kelmora::ui {

TReportForm::TReportForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("ReportForm"), QStringLiteral("Paßwort-Bericht"));
    resize(640, 380);
    auto* column = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Auffälligkeiten, die wichtigsten zuerst:"), this);
    column->addWidget(caption);
    Findings = new QListWidget(this);
    Findings->setObjectName(QStringLiteral("ReportList"));
    Findings->setWordWrap(true);
    MakeAccessibleSheet(Findings);
    Findings->setAccessibleName(QStringLiteral("Auffälligkeiten"));
    caption->setBuddy(Findings);
    column->addWidget(Findings, 1);
    auto* buttons = new QHBoxLayout();
    KnownBtn = AddRowButton(this, buttons, "KnownBtn",
                            QStringLiteral("Mit Liste &bekannter Paßwörter prüfen..."));
    buttons->addStretch(1);
    GoBtn = AddRowButton(this, buttons, "GoBtn", QStringLiteral("&Gehe zu"));
    CloseBtn = AddRowButton(this, buttons, "CloseBtn", QStringLiteral("Schließen"));
    // Enter and a double click in the list reach Choose through itemActivated, and the Go button
    // reaches it too, so every way of picking runs through the same bounds and sign checks.
    GoBtn->setDefault(true);
    column->addLayout(buttons);
    connect(Findings, &QListWidget::itemActivated, this, &TReportForm::Choose);
    connect(GoBtn, &QPushButton::clicked, this, &TReportForm::Choose);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(KnownBtn, &QPushButton::clicked, this, [this] {
        // An empty path, when no file was picked, leaves the current findings as they are.
        const QString path = Prompts::ExecFileDialog(ListDialog());
        if (!path.isEmpty()) CheckKnownPasswords(path);
    });
}

// The file dialog is created on first use, as a child of this dialog, and the same object is
// returned on every later call.
QFileDialog& TReportForm::ListDialog() {
    if (listDialog_ == nullptr) {
        listDialog_ = new QFileDialog(this, QStringLiteral("Liste bekannter Paßwörter wählen"));
        listDialog_->setObjectName(QStringLiteral("ListDialog"));
        listDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        listDialog_->setFileMode(QFileDialog::ExistingFile);
        listDialog_->setNameFilters({QStringLiteral("Liste bekannter Paßwörter (*.txt)"),
                                     QStringLiteral("Alle Dateien (*)")});
        listDialog_->resize(720, 460);
    }
    return *listDialog_;
}

void TReportForm::Start(const TVaultStore& store, std::string_view vaultPassword) {
    store_ = &store;
    password_ = vaultPassword;
    // Clearing chosen_ makes Chosen() return nothing until a row is picked in this run.
    chosen_.reset();
    findings_ = PasswordReport(store, vaultPassword);
    Show();
    Findings->setFocus();
}

std::optional<int32_t> TReportForm::Chosen() const { return chosen_; }

// Show builds one list item per finding, in findings_ order. When there are no findings it adds a
// single item that cannot be selected and disables Go. Choose compares the row with
// findings_.size(), which is then 0, so that placeholder can never be chosen.
void TReportForm::Show() {
    Findings->clear();
    if (findings_.empty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Keine Auffälligkeiten."), Findings);
        none->setFlags(Qt::NoItemFlags);
        GoBtn->setEnabled(false);
        return;
    }
    // Each line says it all in words, the place first; nothing is told by
    // colour alone.
    for (const TFinding& f : findings_)
        Findings->addItem(QString::fromUtf8(PlaceUtf8(f.value)) + QStringLiteral(": ") +
                          QString::fromUtf8(ReasonOf(f)));
    // Making the first row current lets Enter or Go act at once, without first moving through the
    // list.
    Findings->setCurrentRow(0);
    GoBtn->setEnabled(true);
}

void TReportForm::Choose() {
    const int row = Findings->currentRow();
    // Rows map one to one onto findings_, because Show adds them in the same order.
    if (row < 0 || row >= static_cast<int>(findings_.size())) return;
    // The vault's own password has no field to go to.
    if (findings_[static_cast<std::size_t>(row)].value < 0) return;
    chosen_ = findings_[static_cast<std::size_t>(row)].value;
    // accept ends in done, which clears findings_ but leaves chosen_ set for the caller.
    accept();
}

void TReportForm::CheckKnownPasswords(const QString& path) {
    // With store_ null, before Start or after done, the request is ignored.
    if (store_ == nullptr) return;
    TBreachList list;
    // The value starts as CannotOpen, so if Open never sets it, the file is treated as not opened.
    TBreachListOpen opened = TBreachListOpen::CannotOpen;
    const std::string name = PathBytes(path);
    RunBusy([&] { opened = list.Open(name); });
    switch (opened) {
        case TBreachListOpen::CannotOpen:
            Prompts::CannotOpenFile(this);
            return;
        case TBreachListOpen::NotAList:
            Prompts::Error(this, QStringLiteral("Die Datei ist keine Liste bekannter Paßwörter: erwartet "
                                                "werden Zeilen „SHA-1-Hash:Anzahl“, nach Hash geordnet."));
            return;
        case TBreachListOpen::Unsorted:
            Prompts::Error(this, QStringLiteral("Die Liste ist nicht nach Hash geordnet; nehmen Sie die "
                                                "nach Hash geordnete Fassung."));
            return;
        case TBreachListOpen::Ok: break;
    }
    bool fine = true;
    std::vector<TFinding> known;
    // KnownPasswordFindings receives fine by pointer and can set it to false to report that the
    // list could not be read reliably.
    RunBusy([&] { known = KnownPasswordFindings(*store_, password_, list, &fine); });
    if (!fine) {
        // Never "not listed" when it could not be told.
        Prompts::Error(this, QStringLiteral("Die Liste ist beschädigt oder nicht nach Hash geordnet; ob "
                                            "die Paßwörter darin stehen, ließ sich nicht feststellen."));
        return;
    }
    // Known-password findings from an earlier check are removed first, so checking twice does not
    // list them twice.
    findings_.erase(std::remove_if(findings_.begin(), findings_.end(),
                                   [](const TFinding& f) { return f.kind == TFindingKind::KnownPassword; }),
                    findings_.end());
    // Known ones come first, after a weak vault password.
    const auto at = std::find_if(findings_.begin(), findings_.end(), [](const TFinding& f) {
        // This finds the first finding that is not about a weak vault password. For example, with
        // [VaultPasswordWeak, A, B], at points to A and the known ones go in at index 1. With no
        // findings, or only weak-vault findings, at is end() and they are appended.
        return f.kind != TFindingKind::VaultPasswordWeak;
    });
    findings_.insert(at, known.begin(), known.end());
    // Show rebuilds the whole list, so the current row goes back to the first one.
    Show();
    Announce(this, known.empty() ? QStringLiteral("Keines der Paßwörter steht in der Liste.")
                                 : QStringLiteral("%1 in der Liste gefunden.").arg(known.size()));
}

// done runs for both Close and Go, so the dialog is emptied however it ends.
void TReportForm::done(int result) {
    // Places and reasons only, but nothing of it is kept.
    Findings->clear();
    findings_.clear();
    store_ = nullptr;
    password_ = {};
    QDialog::done(result);
}

}  // namespace kelmora::ui
