// The command line: `kelmora [DATEI]`, `--help`, `--version`.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmora::app {

struct TCommandLine {
    // Set when the program ends right away (help, version, a usage error).
    bool exitNow = false;
    int exitCode = 0;
    // What was printed, to standard output (help, version) or standard
    // error (a usage error).
    QString out;
    QString err;
    // The vault to open once the window is up; empty for none.
    QString file;
};

// arguments[0] is the program's name. Needs no application object, so
// --help and --version work without a display.
TCommandLine ParseCommandLine(const QStringList& arguments);

// What to say, in German, when there is no screen to show the window on
// (neither DISPLAY nor WAYLAND_DISPLAY set, and no platform chosen through
// QT_QPA_PLATFORM); empty when there is one. Asked before the toolkit
// starts, which would otherwise end the process with its own English words.
QString MissingDisplayMessage();

// The line said when the toolkit finds no platform plugin that can serve
// the session (a Wayland session without qt6-wayland, a display that cannot
// be reached).
QString NoPlatformMessage();

}  // namespace kelmora::app
