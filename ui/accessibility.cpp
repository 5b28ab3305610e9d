#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QWidget>

#include "accessible_line.h"

namespace kelmora::ui {
namespace {

const char* const kGroupProperty = "kelmoraGroup";
const char* const kSecretProperty = "kelmoraSecretText";

QAccessibleInterface* GroupFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kGroupProperty).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

// A secret shown by the program is shown to be read, never typed into.
QAccessibleInterface* SecretTextFactory(const QString&, QObject* object) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit == nullptr || !edit->property(kSecretProperty).toBool()) return nullptr;
    return new TLineAccessible(edit);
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

// A menu opened from the menu bar by its letter: Qt tells of the bar's
// item ("Extras") and, at once, of the menu's first item. A screen reader
// that finds the second already waiting skips the first, so the menu's
// name went unsaid. The first item's word waits a moment; any other change
// of focus meanwhile replaces it.
constexpr int kMenuNameMs = 250;
QPointer<QMenuBar> g_menuBarTold;
QElapsedTimer g_menuBarToldAt;
QPointer<QMenu> g_heldMenu;
int g_heldChild = -1;

// Whether a focus event is a menu's first, right after its bar's item.
bool HoldsForMenuName(const QAccessibleEvent* event) {
    auto* menu = qobject_cast<QMenu*>(event->object());
    if (menu == nullptr || g_menuBarTold == nullptr || !g_menuBarToldAt.isValid() ||
        g_menuBarToldAt.elapsed() > kMenuNameMs)
        return false;
    return g_menuBarTold->actions().contains(menu->menuAction());
}

void TellHeldMenuFocus() {
    QMenu* menu = g_heldMenu;
    const int child = g_heldChild;
    g_heldMenu = nullptr;
    if (menu == nullptr || !menu->isVisible() || child < 0 || child >= menu->actions().size() ||
        menu->activeAction() != menu->actions().at(child))
        return;
    QAccessibleEvent focus(menu, QAccessible::Focus);
    focus.setChild(child);
    PassOn(&focus);
}

void FilterEvent(QAccessibleEvent* event) {
    if (IsChangeOfHiddenWidget(event)) return;
    if (event->type() == QAccessible::Focus) {
        g_heldMenu = nullptr;
        if (HoldsForMenuName(event)) {
            g_menuBarTold = nullptr;
            g_heldMenu = qobject_cast<QMenu*>(event->object());
            g_heldChild = event->child();
            QTimer::singleShot(kMenuNameMs, g_heldMenu, TellHeldMenuFocus);
            return;
        }
        g_menuBarTold = qobject_cast<QMenuBar*>(event->object());
        g_menuBarToldAt.start();
    }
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
    static const bool installed = [] {
        QAccessible::installFactory(SecretTextFactory);
        return true;
    }();
    (void)installed;
    FilterEventsForScreenReaders();
    field->setProperty(kSecretProperty, true);
    // One Qt made before (giving the field a name asks for one) goes.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(field);
    if (existing != nullptr && dynamic_cast<TLineAccessible*>(existing) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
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
