// How a probe tells the start-up benchmark that its window is shown and
// idle: one byte on descriptor 3, which the benchmark opened as a pipe,
// once the window's first frame is drawn and everything queued until then
// has been handled. The probe then leaves; the time from there to the
// process's end (tearing down) is not start-up.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <unistd.h>

#include "idle_signal_fd.h"

namespace kelmora::bench {

class TShownAndIdle : public QObject {
public:
    explicit TShownAndIdle(QWindow* window) : QObject(window) {
        if (window->isExposed())
            Post();
        else
            window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            Post();
        }
        return false;
    }

    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        const char idle = 'i';
        (void)!::write(kIdleSignalFd, &idle, 1);
        QCoreApplication::exit(0);
        return true;
    }

private:
    // Behind the exposure's painting and everything else already queued.
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority); }
};

// For a window that has just been shown.
inline void QuitWhenShownAndIdle(QWidget* window) { new TShownAndIdle(window->windowHandle()); }

}  // namespace kelmora::bench
