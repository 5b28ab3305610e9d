#include "generator_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "accessibility.h"
#include "announcer.h"
#include "input_guard.h"
#include "widgets.h"

namespace kelmora::ui {

TPasswordGenForm::TPasswordGenForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("PasswordGenForm"), QStringLiteral("Paßwort erzeugen"));
    auto* column = new QVBoxLayout(this);
    auto* choices = new QGridLayout();
    auto* lengthLabel = new QLabel(QStringLiteral("&Länge:"), this);
    LengthBox = new QSpinBox(this);
    LengthBox->setObjectName(QStringLiteral("LengthBox"));
    LengthBox->setRange(kGeneratedMinLength, kGeneratedMaxLength);
    LengthBox->setValue(kGeneratedDefaultLength);
    lengthLabel->setBuddy(LengthBox);
    choices->addWidget(lengthLabel, 0, 0);
    choices->addWidget(LengthBox, 0, 1, Qt::AlignLeft);
    const auto box = [this, choices](QCheckBox*& slot, const char* name, const QString& text,
                                     bool checked, int row) {
        slot = new QCheckBox(text, this);
        slot->setObjectName(QString::fromLatin1(name));
        slot->setChecked(checked);
        choices->addWidget(slot, row, 0, 1, 2);
        connect(slot, &QCheckBox::toggled, this, &TPasswordGenForm::Generate);
    };
    box(UpperBox, "UpperBox", QStringLiteral("&Großbuchstaben"), true, 1);
    box(LowerBox, "LowerBox", QStringLiteral("&Kleinbuchstaben"), true, 2);
    box(DigitsBox, "DigitsBox", QStringLiteral("&Ziffern"), true, 3);
    box(SymbolsBox, "SymbolsBox", QStringLiteral("S&onderzeichen"), true, 4);
    box(LookalikesBox, "LookalikesBox",
        QStringLiteral("Leicht &verwechselbare Zeichen vermeiden"), false, 5);
    column->addLayout(choices);
    // Enter in the box reports its value again; only a new length draws.
    connect(LengthBox, &QSpinBox::valueChanged, this, [this](int length) {
        if (length != drawnLength_) Generate();
    });

    ProposalEdit = new QLineEdit(this);
    ProposalEdit->setObjectName(QStringLiteral("ProposalEdit"));
    ProposalEdit->setAccessibleName(QStringLiteral("Vorschlag"));
    ProposalEdit->setReadOnly(true);
    // It takes the focus, so that a screen reader reads it out when asked,
    // but tells the proposal to nobody unasked. Its own copy (keys or its
    // menu) would put the password on the clipboard unmarked and for good:
    // the copy keys copy it the protected way, as "Kopieren" does.
    MarkAsSecretText(ProposalEdit);
    ProposalEdit->setContextMenuPolicy(Qt::NoContextMenu);
    ProposalEdit->installEventFilter(this);
    ProposalEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ProposalEdit->setMinimumWidth(360);
    column->addWidget(ProposalEdit);
    StrengthLabel = new QLabel(this);
    StrengthLabel->setObjectName(QStringLiteral("StrengthLabel"));
    column->addWidget(StrengthLabel);

    auto* buttons = new QHBoxLayout();
    // Enter anywhere applies the proposal shown, also from a focused
    // button; Space presses the button that has the focus.
    NewBtn = AddRowButton(this, buttons, "NewBtn", QStringLiteral("&Neu"));
    ApplyBtn = AddRowButton(this, buttons, "ApplyBtn", QStringLiteral("Ü&bernehmen"));
    CopyBtn = AddRowButton(this, buttons, "CopyBtn", QStringLiteral("Ko&pieren"));
    CloseBtn = AddRowButton(this, buttons, "CloseBtn", QStringLiteral("Schließen"));
    ApplyBtn->setDefault(true);
    column->addLayout(buttons);
    connect(NewBtn, &QPushButton::clicked, this, &TPasswordGenForm::Generate);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        emit ApplyRequested(Proposal());
        accept();
    });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { emit CopyRequested(Proposal()); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordGenForm::Start() {
    Generate();
    LengthBox->setFocus();
}

QString TPasswordGenForm::Proposal() const {
    return QString::fromRawData(reinterpret_cast<const QChar*>(proposal_.View().data()),
                                static_cast<qsizetype>(proposal_.View().size() / sizeof(QChar)));
}

void TPasswordGenForm::Generate() {
    const TGeneratorChoice choice{UpperBox->isChecked(), LowerBox->isChecked(),
                                  DigitsBox->isChecked(), SymbolsBox->isChecked(),
                                  LookalikesBox->isChecked()};
    Forget();
    TSecret ascii;
    char* drawn = ascii.Reset(kGeneratedMaxLength);
    drawnLength_ = LengthBox->value();
    const std::size_t n = GeneratePassword(choice, drawnLength_, drawn);
    auto* chars = reinterpret_cast<QChar*>(proposal_.Reset(n * sizeof(QChar)));
    for (std::size_t i = 0; i < n; ++i) chars[i] = QChar(static_cast<char16_t>(drawn[i]));
    // The field shows the locked memory itself rather than a copy of it.
    ProposalEdit->setText(Proposal());
    const bool any = n > 0;
    ApplyBtn->setEnabled(any);
    CopyBtn->setEnabled(any);
    const double bits = StrengthBits(n, GeneratorAlphabet(choice).size());
    StrengthLabel->setText(any ? QStringLiteral("Stärke: %1 Bit – %2")
                                     .arg(static_cast<int>(bits))
                                     .arg(QString::fromUtf8(StrengthWord(bits)))
                               : QStringLiteral("Wählen Sie mindestens eine Zeichengruppe."));
    // Said without the password itself, which the field reads out when
    // asked; not when the dialog opens, whose own words come then.
    if (isVisible())
        Announce(this, any ? QStringLiteral("Neuer Vorschlag. ") + StrengthLabel->text()
                           : StrengthLabel->text());
}

void TPasswordGenForm::Forget() {
    // The field shows a copy of its own, made to lay the text out; it goes
    // wiped, not merely freed.
    WipeText(ProposalEdit->displayText());
    ProposalEdit->clear();
    proposal_.Wipe();
}

bool TPasswordGenForm::eventFilter(QObject* object, QEvent* event) {
    // Reached by Tab, Qt's field selects its whole text, and a screen
    // reader reads the selection out before the field itself: the
    // proposal twice. It takes the focus as after a click instead.
    if (object == ProposalEdit && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason) {
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(ProposalEdit, &plain);
        return true;
    }
    if (object == ProposalEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
            if (CopyBtn->isEnabled()) CopyBtn->click();
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

void TPasswordGenForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) LengthBox->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void TPasswordGenForm::done(int result) {
    Forget();
    QDialog::done(result);
}

}  // namespace kelmora::ui
