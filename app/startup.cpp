#include "startup.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "AboutBoxUnit.h"
#include "command_line.h"
#include "MainUnit.h"
#include "dialog_frames.h"
#include "dialogs.h"
#include "first_frame.h"
#include "no_settings.h"
#include "pictures.h"
#include "widgets.h"

namespace kelmora::app {

void HardenProcess() {
    const rlimit none{0, 0};
    (void)setrlimit(RLIMIT_CORE, &none);
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

namespace {

void SpeakGerman(QApplication& app) {
    // The toolkit's own buttons and file dialogs speak German whatever the
    // machine's locale; the program's own texts are German anyway.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

// The file dialogs show dates and sizes in the system's locale, which Qt
// reads from the environment; the program speaks German throughout.
void UseGermanDates() {
    qputenv("LC_TIME", "de_DE.UTF-8");
    qputenv("LC_NUMERIC", "de_DE.UTF-8");
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) qputenv("LC_ALL", "de_DE.UTF-8");
}

void UseStandInFonts() {
    // The faces the windows were laid out with, and their nearest
    // relatives on a Linux desktop.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                               {QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("Nimbus Sans Narrow"),
                                QStringLiteral("DejaVu Sans Condensed")});
}

// Where no platform plugin can serve the session (none installed for it,
// or its display cannot be reached), Qt ends the process with an English
// text and an abort. Said in German instead, in one line, with exit code 1;
// the warnings of the plugins tried on the way are kept back until the
// application stands, and dropped if it never does.
QStringList g_startWarnings;
QtMessageHandler g_defaultHandler = nullptr;

void SayWhenNoPlatformServes() {
    g_defaultHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg) {
                std::fputs(NoPlatformMessage().toLocal8Bit().constData(), stderr);
                std::fflush(stderr);
                std::_Exit(1);
            }
            g_startWarnings << text;
        });
}

void PassOnStartWarnings() {
    qInstallMessageHandler(g_defaultHandler);
    for (const QString& text : std::as_const(g_startWarnings)) qWarning("%s", qPrintable(text));
    g_startWarnings.clear();
}

}  // namespace

int Run(int argc, char** argv, const StartupOptions& options) {
    HardenProcess();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine command = ParseCommandLine(arguments);
    if (command.exitNow) {
        std::fputs(command.out.toLocal8Bit().constData(), stdout);
        std::fputs(command.err.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }
    if (const QString missing = MissingDisplayMessage(); !missing.isEmpty()) {
        std::fputs(missing.toLocal8Bit().constData(), stderr);
        return 1;
    }
    UseGermanDates();
    SayWhenNoPlatformServes();
    QApplication app(argc, argv);
    PassOnStartWarnings();
    ui::KeepNoSettings();
    QCoreApplication::setApplicationName(QStringLiteral("Kelmora 1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelmora"));
    // The classic look the windows were drawn for; built into Qt Widgets.
    QApplication::setStyle(QStringLiteral("Windows"));
    SpeakGerman(app);
    UseStandInFonts();
    // Message boxes and file dialogs use the windows' font too.
    QApplication::setFont(ui::DialogFont());
    ui::RememberStartYear(ui::TAboutBox::CurrentYear());

    MainForm = new ui::TMainForm();
    MainForm->show();
    // The window icon is not part of the first frame; the dialogs are made
    // when a command first needs them.
    ui::AfterFirstFrame(MainForm, [] {
        QApplication::setWindowIcon(ui::ProgramIcon());
        MainForm->StartWatchingDesktop();
        ui::FrameQtMessageBoxes();
    });
    if (!command.file.isEmpty())
        QTimer::singleShot(0, MainForm, [file = command.file] { MainForm->OpenFromCommandLine(file); });
    if (options.afterShow != nullptr) options.afterShow(MainForm);
    const int result = app.exec();

    ui::DeleteDialogs();
    delete MainForm;  // wipes the store and the current password
    MainForm = nullptr;
    return result;
}

}  // namespace kelmora::app
