// The floor for any Qt program: an empty main window, shown, then gone once
// its first frame is drawn and the event loop is idle.
#include <QApplication>
#include <QMainWindow>

#include "idle_signal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(579, 430);
    window.show();
    kelmora::bench::QuitWhenShownAndIdle(&window);
    return app.exec();
}
