// Work for right after a window's first frame: what is not on screen need
// not hold up the first sight of the window. Header-only and built on Qt
// alone, so that the start-up benchmark's probes measure with the very same
// mechanism.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <utility>

namespace kelmora::ui {

namespace first_frame_detail {

// Carries the work through the event queue behind everything else, the
// exposure's painting included.
class TDeferred : public QObject {
public:
    explicit TDeferred(std::function<void()> work) : work_(std::move(work)) {}
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        work_();
        deleteLater();
        return true;
    }
    void Post() {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

private:
    std::function<void()> work_;
};

class TFirstFrameWatch : public QObject {
public:
    TFirstFrameWatch(QWindow* window, TDeferred* deferred) : QObject(window), deferred_(deferred) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            deferred_->Post();
            deleteLater();
        }
        return false;
    }

private:
    TDeferred* deferred_;
};

}  // namespace first_frame_detail

// Runs work once, after window's first frame has been drawn and whatever
// was already waiting in the event queue has been handled.
inline void AfterFirstFrame(QWidget* window, std::function<void()> work) {
    auto* deferred = new first_frame_detail::TDeferred(std::move(work));
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->isExposed())
        deferred->Post();
    else
        new first_frame_detail::TFirstFrameWatch(handle, deferred);
}

}  // namespace kelmora::ui
