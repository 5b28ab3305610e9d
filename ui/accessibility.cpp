#include "accessibility.h"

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

void MaskHiddenText(QAccessibleEvent* event);

// Hands an event on to whatever handled events before (the desktop bridge).
void PassOn(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(g_passOn);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(MaskHiddenText);
}

QString Mask(const QLineEdit* edit, qsizetype length) {
    if (edit->echoMode() != QLineEdit::Password && edit->echoMode() != QLineEdit::PasswordEchoOnEdit)
        return {};
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit));
    return QString(length, mask);
}

void MaskHiddenText(QAccessibleEvent* event) {
    const auto* edit = qobject_cast<const QLineEdit*>(event->object());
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

void KeepHiddenTextFromScreenReaders() {
    static const bool installed = [] {
        g_passOn = QAccessible::installUpdateHandler(MaskHiddenText);
        return true;
    }();
    (void)installed;
}

void MarkAsSecretText(QLineEdit* field) {
    KeepHiddenTextFromScreenReaders();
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
