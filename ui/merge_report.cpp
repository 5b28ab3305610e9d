/*
 * Builds a dialog with a text, a list of the places whose values came from the other file, and an
 * OK button. Start fills the dialog for each report.
 */
#include "merge_report.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "accessible_views.h"
#include "text_codec.h"
#include "vault_store.h"
#include "widgets.h"

namespace kelmora::ui {

TMergeReportForm::TMergeReportForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("MergeReportForm"), QStringLiteral("Zusammengeführt"));
    resize(520, 320);
    auto* column = new QVBoxLayout(this);
    Text = new QLabel(this);
    Text->setObjectName(QStringLiteral("MergeReportText"));
    Text->setWordWrap(true);
    column->addWidget(Text);
    Places = new QListWidget(this);
    Places->setObjectName(QStringLiteral("MergedPlaces"));
    MakeAccessibleSheet(Places);
    column->addWidget(Places, 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(Buttons);
}

void TMergeReportForm::Start(const QString& text, const std::vector<int32_t>& places) {
    Text->setText(text);
    // The list takes the focus, so its name is what a screen reader says first.
    Places->setAccessibleName(text);
    Places->clear();
    // Each value number is turned into its place name, which is held in Windows-1252 and converted
    // for display. The list is cleared first, so a reused dialog shows only this merge.
    for (const int32_t n : places) Places->addItem(FromWindows1252(PlaceOfValue(n)));
    // On an empty list this makes nothing current; otherwise the first place is current for the
    // screen reader.
    Places->setCurrentRow(0);
    Places->setFocus(Qt::OtherFocusReason);
}

}  // namespace kelmora::ui
