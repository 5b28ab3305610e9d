/*
 * Runs a search dialog: each change of the text reruns SearchVault over the store and rebuilds the
 * result list, and Enter or activating a row picks the current hit for Chosen. Start must set the
 * store first, because Refresh shows nothing while store_ is null. A single-shot timer is
 * restarted by each edit the person makes and, after a pause, announces the count. Up, Down,
 * PageUp and PageDown typed in the field are passed on to the list. done wipes the typed text and
 * drops the store.
 */
#include "search_dialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "accessible_views.h"
#include "announcer.h"
#include "input_guard.h"
#include "text_codec.h"
#include "vault_catalogue.h"
#include "widgets.h"

namespace kelmora::ui {

TSearchForm::TSearchForm(QWidget* parent) : QDialog(parent) {
    SetUpDialog(this, QStringLiteral("SearchForm"), QStringLiteral("Suchen"));
    resize(460, 340);
    auto* column = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Suchen nach (Eintrag, Feld oder Wert):"), this);
    column->addWidget(caption);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setAccessibleName(QStringLiteral("Suchtext"));
    new TInputGuard(SearchEdit);
    caption->setBuddy(SearchEdit);
    column->addWidget(SearchEdit);
    SearchResults = new QListWidget(this);
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    MakeAccessibleSheet(SearchResults);
    SearchResults->setAccessibleName(QStringLiteral("Fundstellen"));
    column->addWidget(SearchResults, 1);
    // textChanged also fires on programmatic changes such as clear(), so the list follows those
    // too. textEdited fires only when the person types, so only typing restarts the pause.
    connect(SearchEdit, &QLineEdit::textChanged, this, &TSearchForm::Refresh);
    pause_.setSingleShot(true);
    pause_.setInterval(700);
    // Restarting the single-shot timer on every edit means SayCount runs only once 700 ms pass
    // without typing.
    connect(SearchEdit, &QLineEdit::textEdited, &pause_, qOverload<>(&QTimer::start));
    connect(&pause_, &QTimer::timeout, this, &TSearchForm::SayCount);
    connect(SearchEdit, &QLineEdit::returnPressed, this, &TSearchForm::Choose);
    connect(SearchResults, &QListWidget::itemActivated, this, &TSearchForm::Choose);
    // The arrow keys in the field move through the list.
    SearchEdit->installEventFilter(this);
}

void TSearchForm::Start(const TVaultStore& store) {
    store_ = &store;
    chosen_.reset();
    SearchEdit->clear();
    // If the field was already empty, clear() changes nothing and emits no textChanged, so this
    // explicit Refresh still empties the list.
    Refresh();
    SearchEdit->setFocus();
}

std::optional<TSearchHit> TSearchForm::Chosen() const { return chosen_; }

void TSearchForm::Refresh() {
    SearchResults->clear();
    hits_.clear();
    if (store_ == nullptr || SearchEdit->text().isEmpty()) return;
    // The text is converted with ToWindows1252Lossy, and the names shown below are turned back
    // with FromWindows1252.
    hits_ = SearchVault(*store_, ToWindows1252Lossy(SearchEdit->text()));
    if (hits_.empty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Nichts gefunden."), SearchResults);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    // Row i shows hits_[i], which Choose relies on. h.entry and h.field index into that category's
    // EntryNames and FieldLabels.
    for (const TSearchHit& h : hits_) {
        const TCategoryRecord& rec = CategoryRecord(h.category);
        SearchResults->addItem(FromWindows1252(CategoryName(h.category)) + QStringLiteral(" › ") +
                               FromWindows1252(rec.EntryNames[h.entry]) + QStringLiteral(" › ") +
                               FromWindows1252(rec.FieldLabels[h.field]));
    }
    SearchResults->setCurrentRow(0);
}

void TSearchForm::SayCount() {
    // The timer can fire after the field has been emptied or the dialog hidden, and then nothing
    // is said.
    if (!isVisible() || SearchEdit->text().isEmpty()) return;
    const auto n = hits_.size();
    if (n == 0) {
        Announce(this, QStringLiteral("Nichts gefunden."));
        return;
    }
    // With the count, the place Enter goes to: the one shown as current,
    // which the focus in the search field leaves unsaid.
    const QListWidgetItem* current = SearchResults->currentItem();
    const QString place = current != nullptr ? current->text() : QString();
    Announce(this, n == 1 ? QStringLiteral("Eine Fundstelle: %1.").arg(place)
                          : QStringLiteral("%1 Fundstellen, die erste: %2.").arg(n).arg(place));
}

void TSearchForm::Choose() {
    const int row = SearchResults->currentRow();
    // The "Nichts gefunden." row exists only when hits_ is empty, so it fails this check.
    if (row < 0 || row >= static_cast<int>(hits_.size())) return;
    chosen_ = hits_[static_cast<std::size_t>(row)];
    accept();
}

bool TSearchForm::eventFilter(QObject* object, QEvent* event) {
    if (object == SearchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown ||
            key == Qt::Key_PageUp) {
            // The same key event is delivered to the list. Returning true then keeps the field
            // from handling it as well.
            QCoreApplication::sendEvent(SearchResults, event);
            // The keys stay in the field, so the list cannot say which
            // place is current now.
            if (const QListWidgetItem* current = SearchResults->currentItem())
                Announce(this, current->text());
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

void TSearchForm::showEvent(QShowEvent* event) {
    // Only a show triggered by the program, not a spontaneous one from the window system, puts the
    // focus back in the field.
    if (!event->spontaneous()) SearchEdit->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void TSearchForm::done(int result) {
    // What was looked for may be a value: not kept for the next time.
    WipeText(SearchEdit->text());
    SearchEdit->clear();
    SearchResults->clear();
    hits_.clear();
    // With store_ null, the textChanged caused by clear() above, and any later one, lists nothing
    // until Start runs again. chosen_ is kept for Chosen().
    store_ = nullptr;
    // Stopping pause_ keeps a pending count from being announced after the dialog closes.
    pause_.stop();
    QDialog::done(result);
}

}  // namespace kelmora::ui
