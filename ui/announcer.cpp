#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <QWidget>

namespace kelmora::ui {
namespace {

const char* const kAnnouncementName = "Announcement";

// Invisible to the eye (one pixel, not painted, no clicks), a notification
// to screen readers while it is shown.
class TAnnouncement : public QWidget {
public:
    explicit TAnnouncement(QWidget* window) : QWidget(window) {
        setObjectName(QString::fromLatin1(kAnnouncementName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
        gone_.setSingleShot(true);
        gone_.setInterval(5000);
        connect(&gone_, &QTimer::timeout, this, [this] {
            hide();
            setAccessibleName(QString());
        });
    }
    void Say(const QString& text) {
        // A notification is read as it appears: hidden first, so that the
        // same words said twice are read twice.
        hide();
        setAccessibleName(text);
        show();
        gone_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    QTimer gone_;
};

class TAnnouncementAccessible : public QAccessibleWidget {
public:
    explicit TAnnouncementAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

QAccessibleInterface* AnnouncementFactory(const QString&, QObject* object) {
    if (object != nullptr && object->objectName() == QLatin1String(kAnnouncementName))
        if (auto* widget = dynamic_cast<TAnnouncement*>(object)) return new TAnnouncementAccessible(widget);
    return nullptr;
}

}  // namespace

void Announce(QWidget* widget, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(AnnouncementFactory);
        return true;
    }();
    (void)installed;
    QWidget* window = widget->window();
    auto* announcement = window->findChild<TAnnouncement*>(QString::fromLatin1(kAnnouncementName),
                                                           Qt::FindDirectChildrenOnly);
    if (announcement == nullptr) announcement = new TAnnouncement(window);
    announcement->raise();
    announcement->Say(text);
}

}  // namespace kelmora::ui
