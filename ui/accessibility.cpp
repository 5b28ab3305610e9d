#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace kelmora::ui {
namespace {

const char* const kGroupProperty = "kelmoraGroup";

QAccessibleInterface* GroupFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kGroupProperty).toBool()) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Grouping);
}

}  // namespace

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
