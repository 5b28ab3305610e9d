#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace kelmora::ui {
namespace {

const char* const kGroupProperty = "kelmoraGroup";
const char* const kSecretProperty = "kelmoraSecretText";

QAccessibleInterface* GroupFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kGroupProperty).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

QAccessible::UpdateHandler g_passOn = nullptr;

void FilterEvent(QAccessibleEvent* event);

// Hands an event on to whatever handled events before (the desktop bridge).
void PassOn(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(g_passOn);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(FilterEvent);
}

QString Mask(const QLineEdit* edit, qsizetype length) {
    if (edit->echoMode() != QLineEdit::Password && edit->echoMode() != QLineEdit::PasswordEchoOnEdit)
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit));
    return QString(length, mask);
}

// Changes of a window not yet shown (a file dialog set to its folder,
// type and name before it opens) interest no screen reader, but each costs
// it time it takes from answering the keys; what is there is told when the
// window appears. Structure (objects made, gone, shown) is still told.
bool IsChangeOfHiddenWidget(const QAccessibleEvent* event) {
    const auto* widget = qobject_cast<const QWidget*>(event->object());
    if (widget == nullptr || widget->isVisible()) return false;
    switch (event->type()) {
        case QAccessible::Focus:
        case QAccessible::Selection:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
        case QAccessible::SelectionWithin:
        case QAccessible::StateChanged:
        case QAccessible::ValueChanged:
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
            return true;
        default:
            return false;
    }
}

void FilterEvent(QAccessibleEvent* event) {
    if (IsChangeOfHiddenWidget(event)) return;
    if (event->type() == QAccessible::Focus && event->child() >= 0)
        if (const auto* view = qobject_cast<const QAbstractItemView*>(event->object());
            view != nullptr && !view->hasFocus())
            return;
    const auto* edit = qobject_cast<const QLineEdit*>(event->object());
    // A field being set up before it takes the focus (a cell's editor)
    // moves its caret and gets its name: told first, that would be taken
    // for the focus change itself, and the real one would go unsaid.
    if (edit != nullptr && !edit->hasFocus()) {
        switch (event->type()) {
            case QAccessible::TextCaretMoved:
            case QAccessible::TextSelectionChanged:
            case QAccessible::NameChanged:
            case QAccessible::DescriptionChanged:
                return;
            default:
                break;
        }
    }
    if (edit == nullptr ||
        (edit->echoMode() == QLineEdit::Normal && !edit->property(kSecretProperty).toBool())) {
        PassOn(event);
        return;
    }
    switch (event->type()) {
        case QAccessible::TextInserted: {
            const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent masked(event->object(), e->changePosition(),
                                              Mask(edit, e->textInserted().size()));
            PassOn(&masked);
            return;
        }
        case QAccessible::TextRemoved: {
            const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent masked(event->object(), e->changePosition(),
                                              Mask(edit, e->textRemoved().size()));
            PassOn(&masked);
            return;
        }
        case QAccessible::TextUpdated: {
            const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent masked(event->object(), e->changePosition(),
                                              Mask(edit, e->textRemoved().size()),
                                              Mask(edit, e->textInserted().size()));
            PassOn(&masked);
            return;
        }
        case QAccessible::ValueChanged:
            // Nothing of the text may travel in another kind of event either.
            return;
        default:
            // Caret and selection events carry positions only.
            PassOn(event);
            return;
    }
}

}  // namespace

void FilterEventsForScreenReaders() {
    static const bool installed = [] {
        g_passOn = QAccessible::installUpdateHandler(FilterEvent);
        return true;
    }();
    (void)installed;
}

void MarkAsSecretText(QLineEdit* field) {
    FilterEventsForScreenReaders();
    field->setProperty(kSecretProperty, true);
}

void MarkAsGroup(QWidget* container, const char16_t* name) {
    static const bool installed = [] {
        QAccessible::installFactory(GroupFactory);
        return true;
    }();
    (void)installed;
    container->setProperty(kGroupProperty, true);
    container->setAccessibleName(QString::fromUtf16(name));
}

}  // namespace kelmora::ui
