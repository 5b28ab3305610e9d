#include "conflict_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "input_guard.h"
#include "text_codec.h"
#include "vault_store.h"
#include "widgets.h"

namespace kelmora::ui {
namespace {

// "hier: „text“", without an intermediate copy of the value. A button takes
// "&" for the mark of its Alt key, so each is doubled: the value is shown,
// and said, as it is.
QString Choice(const char16_t* side, std::string_view value) {
    QString text;
    text.reserve(static_cast<qsizetype>(value.size()) * 2 + 10);
    text += QString::fromUtf16(side);
    text += QStringLiteral(": „");
    for (const char byte : value) {
        const QChar c = FromWindows1252Code(static_cast<unsigned char>(byte));
        if (c == u'&') text += c;
        text += c;
    }
    text += QChar(u'“');
    return text;
}

}  // namespace

TConflictForm::TConflictForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("ConflictForm"), QStringLiteral("Zusammenführen: Konflikte"));
    resize(560, 420);
    auto* column = new QVBoxLayout(this);
    Reason = new QLabel(this);
    Reason->setObjectName(QStringLiteral("ConflictReason"));
    Reason->setWordWrap(true);
    column->addWidget(Reason);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // Only the choices take the focus: the area itself would be one more
    // stop on the way, with nothing to do there.
    scroll->setFocusPolicy(Qt::NoFocus);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("ConflictList"));
    new QVBoxLayout(list_);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(Buttons);
}

TConflictForm::~TConflictForm() { Forget(); }

void TConflictForm::Start(const TVaultStore& here, const TVaultStore& there,
                          const std::vector<int32_t>& conflicts, const QString& reason) {
    Forget();
    Reason->setText(reason);
    // Said with the dialog, before its first choice.
    setAccessibleDescription(reason);
    conflicts_ = conflicts;
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    for (const int32_t n : conflicts) {
        const QString place = FromWindows1252(PlaceOfValue(n));
        // The place stands above its pair of choices and is each choice's
        // description: a named group around them would be said once as the
        // group and once more as the choices' group.
        auto* box = new QWidget(list_);
        auto* choices = new QVBoxLayout(box);
        auto* caption = new QLabel(place, box);
        caption->setTextFormat(Qt::PlainText);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        choices->addWidget(caption);
        // The texts are what the person chooses between, so they are shown;
        // each is built in one string of its own, which the button keeps
        // and which is wiped when the choice is made.
        auto* mine = new QRadioButton(Choice(u"hier", here.GetByIndex(n)), box);
        auto* theirs = new QRadioButton(Choice(u"dort", there.GetByIndex(n)), box);
        mine->setAccessibleDescription(place);
        theirs->setAccessibleDescription(place);
        mine->setChecked(true);
        auto* group = new QButtonGroup(box);
        group->addButton(mine);
        group->addButton(theirs);
        choices->addWidget(mine);
        choices->addWidget(theirs);
        rows->addWidget(box);
        Choices.emplace_back(mine, theirs);
    }
    rows->addStretch(1);
    if (!Choices.empty()) Choices.front().first->setFocus(Qt::OtherFocusReason);
}

std::vector<int32_t> TConflictForm::ChosenThere() const {
    std::vector<int32_t> there;
    for (std::size_t i = 0; i < Choices.size(); ++i)
        if (Choices[i].second->isChecked()) there.push_back(conflicts_[i]);
    return there;
}

void TConflictForm::Forget() {
    for (auto& [mine, theirs] : Choices) {
        WipeText(mine->text());
        WipeText(theirs->text());
    }
    Choices.clear();
    conflicts_.clear();
    if (list_ == nullptr) return;
    QLayout* rows = list_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace kelmora::ui
