// How a probe tells the start-up benchmark that its window is shown and
// idle: one byte on descriptor 3, which the benchmark opened as a pipe,
// once the window's first frame is drawn and everything queued until then
// has been handled (the program's own after-first-frame mechanism). The
// probe then leaves; the time from there to the process's end (tearing
// down) is not start-up.
#pragma once

#include <QCoreApplication>
#include <unistd.h>

#include "first_frame.h"
#include "idle_signal_fd.h"

namespace kelmora::bench {

// For a window that has just been shown.
inline void QuitWhenShownAndIdle(QWidget* window) {
    ui::AfterFirstFrame(window, [] {
        const char idle = 'i';
        (void)!::write(kIdleSignalFd, &idle, 1);
        QCoreApplication::exit(0);
    });
}

}  // namespace kelmora::bench
