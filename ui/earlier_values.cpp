/*
 * Shows a field's earlier values, newest first, and lets the person copy one, restore one or drop
 * them all. Start keeps each value in a TSecret of the dialog's own, and Fill builds the list rows
 * from those, masked when the field is secret. Restoring stores the row and accepts, so Chosen is
 * read after the dialog closes. Forget wipes the shown row texts and drops the values; Start and
 * the destructor both call it.
 */
#include "earlier_values.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "accessible_views.h"
#include "input_guard.h"
#include "prompts.h"
#include "text_codec.h"
#include "widgets.h"

namespace kelmora::ui {
namespace {

// A mask of one length for every secret, so the list tells nothing of it.
const QString kMask = QStringLiteral("••••••••");

}  // namespace

TEarlierValuesForm::TEarlierValuesForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("EarlierValuesForm"), QStringLiteral("Frühere Werte"));
    resize(460, 300);
    auto* column = new QVBoxLayout(this);
    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("EarlierValuesCaption"));
    Caption->setWordWrap(true);
    Caption->setTextFormat(Qt::PlainText);
    column->addWidget(Caption);
    Values = new QListWidget(this);
    Values->setObjectName(QStringLiteral("EarlierValues"));
    MakeAccessibleSheet(Values);
    column->addWidget(Values, 1);
    auto* row = new QHBoxLayout();
    CopyBtn = AddRowButton(this, row, "EarlierCopyBtn", QStringLiteral("&Kopieren"));
    RestoreBtn = AddRowButton(this, row, "EarlierRestoreBtn", QStringLiteral("&Wiederherstellen"));
    ForgetBtn = AddRowButton(this, row, "EarlierForgetBtn", QStringLiteral("&Verlauf dieses Werts löschen"));
    row->addStretch(1);
    CloseBtn = AddRowButton(this, row, "EarlierCloseBtn", QStringLiteral("Schließen"));
    column->addLayout(row);
    RestoreBtn->setDefault(true);
    connect(CopyBtn, &QPushButton::clicked, this, [this] {
        // CurrentIndex gives -1 for no row or for the placeholder row, so nothing is copied then.
        const int i = CurrentIndex();
        if (i < 0) return;
        // A copy of its own for the clipboard, which keeps and wipes it.
        emit CopyRequested(FromWindows1252(texts_[static_cast<std::size_t>(i)].View()));
    });
    // Shared by the button and item activation. chosen_ is set before accept so that Chosen
    // already has it once the dialog returns; with -1 the dialog stays open.
    const auto restore = [this] {
        chosen_ = CurrentIndex();
        if (chosen_ >= 0) accept();
    };
    connect(RestoreBtn, &QPushButton::clicked, this, restore);
    connect(Values, &QListWidget::itemActivated, this, restore);
    connect(ForgetBtn, &QPushButton::clicked, this, [this] {
        if (Prompts::Message(this, QMessageBox::Question, QStringLiteral("Frühere Werte"),
                             QStringLiteral("Die früheren Werte dieses Felds werden vergessen; die "
                                            "Datei enthält sie nach dem nächsten Speichern nicht mehr."),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        // The caller's callback drops the history from the store first; the dialog's own copies
        // are wiped next, and Fill then shows the placeholder row and disables the three buttons.
        if (forget_) forget_();
        for (TSecret& t : texts_) t.Wipe();
        texts_.clear();
        Fill();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TEarlierValuesForm::~TEarlierValuesForm() { Forget(); }

void TEarlierValuesForm::Start(const QString& place, const std::vector<std::string_view>& values,
                               bool secret, std::function<void()> forget) {
    // Clears the previous start's rows and callback; chosen_ is reset so that no earlier choice is
    // returned.
    Forget();
    chosen_ = -1;
    secret_ = secret;
    forget_ = std::move(forget);
    Caption->setText(QStringLiteral("Frühere Werte von „%1“, der jüngste zuerst:").arg(place));
    Values->setAccessibleName(QStringLiteral("Frühere Werte von „%1“").arg(place));
    for (const std::string_view v : values) texts_.emplace_back().Assign(v);
    Fill();
}

void TEarlierValuesForm::Fill() {
    // Old row texts may hold plain values, so they are wiped before the items are deleted.
    for (int i = 0; i < Values->count(); ++i) WipeText(Values->item(i)->text());
    Values->clear();
    const bool any = !texts_.empty();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        // Numbered, so that masked ones can be told apart.
        auto* item = new QListWidgetItem(QStringLiteral("%1. ").arg(i + 1) +
                                             (secret_ ? kMask : FromWindows1252(texts_[i].View())),
                                         Values);
        // A screen reader says "verdeckt" rather than the mask's characters.
        if (secret_)
            item->setData(Qt::AccessibleTextRole,
                          QStringLiteral("Früherer Wert %1, verdeckt").arg(i + 1));
    }
    // The placeholder is enabled but not selectable. With no values, row 0 gives CurrentIndex 0 <
    // 0 false, so -1.
    if (!any) {
        auto* none = new QListWidgetItem(QStringLiteral("Keine früheren Werte."), Values);
        none->setFlags(Qt::ItemIsEnabled);
    }
    for (QPushButton* b : {CopyBtn, RestoreBtn, ForgetBtn}) b->setEnabled(any);
    // Row 0 is the newest value.
    Values->setCurrentRow(0);
    Values->setFocus(Qt::OtherFocusReason);
}

int TEarlierValuesForm::CurrentIndex() const {
    const int row = Values->currentRow();
    return row >= 0 && row < static_cast<int>(texts_.size()) ? row : -1;
}

std::optional<std::string_view> TEarlierValuesForm::Chosen() const {
    // Out of range once the history was forgotten or Forget ran, since texts_ is then empty. The
    // view points into texts_ and holds only until the next Start, Forget or the destructor.
    if (chosen_ < 0 || chosen_ >= static_cast<int>(texts_.size())) return std::nullopt;
    return texts_[static_cast<std::size_t>(chosen_)].View();
}

void TEarlierValuesForm::Forget() {
    if (Values != nullptr) {
        for (int i = 0; i < Values->count(); ++i) WipeText(Values->item(i)->text());
        Values->clear();
    }
    texts_.clear();
    forget_ = nullptr;
}

}  // namespace kelmora::ui
