// The floor for any Qt program that shows text: a main window with a
// one-item menu bar and a label, shown, then gone once its first frame is
// drawn and the event loop is idle. Whatever Kelmora pays above this is its own.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include "idle_signal.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Datei"))->addAction(QStringLiteral("&Beenden"));
    window.setCentralWidget(new QLabel(QStringLiteral("Kelmora"), &window));
    window.resize(579, 430);
    window.show();
    kelmora::bench::QuitWhenShownAndIdle(&window);
    return app.exec();
}
