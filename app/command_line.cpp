/*
 * Turns the program's arguments into a TCommandLine and words the German messages for a missing or
 * unusable display. ParseCommandLine tries parse errors, help, version and extra files in that
 * order. The first that applies fills out or err, sets exitNow and returns, so help wins over
 * version. Usage errors end with code 2, help and version with 0. The display messages read only
 * environment variables, so they can be asked before the toolkit starts.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

namespace kelmora::app {
namespace {

const QString kUsage = QStringLiteral("Aufruf: kelmora [--help] [--version] [DATEI]\n");

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // In this mode "-help" counts as "--help", while "-h" and "-v" still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Diese Hilfe zeigen."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Die Version zeigen."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("DATEI"),
                                 QStringLiteral("Ein Kelmora-Datensatz (.kel oder .kelx)."));

    TCommandLine result;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Unknown names come back without dashes. A one-letter name gets one dash back and a
        // longer one two, so "x" shows as "-x", and "foo" (from "-foo" or "--foo") as "--foo".
        result.err = unknown.isEmpty()
                         ? QStringLiteral("kelmora: Die Befehlszeile ist ungültig.\n")
                         : QStringLiteral("kelmora: Unbekannte Option „%1“.\n")
                               .arg(unknown.first().size() == 1 ? "-" + unknown.first()
                                                                : "--" + unknown.first());
        result.err += kUsage;
        result.exitNow = true;
        result.exitCode = 2;
        return result;
    }
    if (parser.isSet(help)) {
        result.out = kUsage + QStringLiteral(
            "\n"
            "Kelmora bewahrt Paßwörter, PIN-Codes, Konto- und Telefonnummern in einer\n"
            "einzigen, durch ein Paßwort geschützten Datei auf.\n"
            "\n"
            "  DATEI          diesen Datensatz nach dem Start öffnen (das Paßwort wird\n"
            "                 abgefragt)\n"
            "  -h, --help     diese Hilfe zeigen\n"
            "  -v, --version  die Version zeigen\n");
        result.exitNow = true;
        return result;
    }
    if (parser.isSet(version)) {
        result.out = QStringLiteral("Kelmora " KELMORA_VERSION "\n");
        result.exitNow = true;
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.err = QStringLiteral("kelmora: Es kann nur eine Datei geöffnet werden.\n") + kUsage;
        result.exitNow = true;
        result.exitCode = 2;
        return result;
    }
    // The path is made absolute against the working folder, so "a.kel" started from /home becomes
    // /home/a.kel. Whether the file exists is not checked here.
    if (!files.isEmpty()) result.file = QFileInfo(files.first()).absoluteFilePath();
    return result;
}

QString MissingDisplayMessage() {
    // Any one of these set and non-empty counts as a screen, so QT_QPA_PLATFORM=offscreen passes
    // without one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    return QStringLiteral(
        "kelmora: Keine grafische Oberfläche gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist "
        "gesetzt). Starten Sie Kelmora auf einem Desktop.\n");
}

QString NoPlatformMessage() {
    const QString wanted = qEnvironmentVariable("QT_QPA_PLATFORM");
    // The Wayland wording is used when the chosen platform starts with "wayland", as "wayland-egl"
    // does. It is also used when no platform is chosen and DISPLAY is empty.
    const bool wayland = wanted.startsWith(QStringLiteral("wayland")) ||
                         (wanted.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"));
    return wayland ? QStringLiteral(
                         "kelmora: Die Wayland-Sitzung kann nicht genutzt werden: Die Anzeige "
                         "ist nicht erreichbar oder das Paket qt6-wayland fehlt.\n")
                   : QStringLiteral(
                         "kelmora: Die grafische Oberfläche kann nicht genutzt werden: Die "
                         "Anzeige ist nicht erreichbar oder das passende Qt-Modul fehlt.\n");
}

}  // namespace kelmora::app
