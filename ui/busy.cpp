#include "busy.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <thread>

namespace kelmora::ui {
namespace {

class TInputSwallower : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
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
            case QEvent::Close:
            case QEvent::ContextMenu:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

void RunBusy(const std::function<void()>& work) {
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
    qApp->removeEventFilter(&swallower);
    QApplication::restoreOverrideCursor();
}

}  // namespace kelmora::ui
