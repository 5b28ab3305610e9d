#include "busy.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <thread>

namespace kelmora::ui {
namespace {

int g_busy = 0;

// The top-level widget a close is meant for: the widget itself, or the
// widget of the platform window that the request came to.
QWidget* WindowOf(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isWindow() ? widget : nullptr;
    if (auto* window = qobject_cast<QWindow*>(object)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    }
    return nullptr;
}

class TInputSwallower : public QObject {
public:
    // A window someone asked to close meanwhile (Alt+F4, the frame's close
    // button): asked again, with its confirmation, once the work is done.
    QList<QPointer<QWidget>> closeRequests;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            QWidget* window = WindowOf(object);
            if (window != nullptr && !closeRequests.contains(window)) closeRequests.append(window);
            // Not accepted: a close event eaten as it is would still close.
            event->ignore();
            return true;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

bool IsBusy() { return g_busy > 0; }

void RunBusy(const std::function<void()>& work) {
    ++g_busy;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TInputSwallower swallower;
    qApp->installEventFilter(&swallower);
    QEventLoop loop;
    bool done = false;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, [&] {
            done = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    // Input that arrives meanwhile is dropped, not held back for later.
    while (!done) loop.exec();
    worker.join();
    --g_busy;
    qApp->removeEventFilter(&swallower);
    QApplication::restoreOverrideCursor();
    // After the command that ran the work has finished.
    for (const QPointer<QWidget>& window : swallower.closeRequests)
        QTimer::singleShot(0, window, [window] {
            if (window != nullptr) window->close();
        });
}

}  // namespace kelmora::ui
