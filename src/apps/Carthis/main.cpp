// Program block of Carthis, the GIS-to-CAD program: its windows, or its batch command line.
#include "CarthisCadHostWindow.h"
#include "CarthisCommandLine.h"
#include "CarthisGuiImport.h"
#include "CarthisJobs.h"
#include "CarthisMain.h"
#include "CarthisProgram.h"
#include "CarthisStartup.h"
#include "ConsoleProgress.h"
#include "Lang.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Called right after the application object is made on each path through main().
void NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));
}

// A window needs a display; without one the program answers as its batch command line.
bool DisplayAvailable()
{
    // Looks only at the variables and tries no connection. One non-empty value is enough:
    // QT_QPA_PLATFORM=offscreen counts as a display even when the other two are unset.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

// Chooses one of several paths, each of which makes exactly one application object: QApplication
// where windows may open, QCoreApplication otherwise. The choice has to come first, because
// QApplication ends the process when it cannot load a display platform.
int main(int argc, char *argv[])
{
    // Collected by hand because QCoreApplication::arguments() needs an application object, and
    // which kind to make depends on these words.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Must precede the CarthisMainFormFactory() tests below, which decide whether the window
    // program can start.
    RegisterCarthisMainForm();
    // The batch commands that run the program's windows.
    const bool guiImport = !arguments.isEmpty() && arguments.first() == QLatin1String("gui-import");
    const bool cadHost = !arguments.isEmpty() && arguments.first() == QLatin1String("cad-host");
    if ((guiImport || cadHost) && DisplayAvailable()) {
        QApplication app(argc, argv);
        NameApplication();
        // Steps are added first, then run by Initialise(); Finalise() closes the path after the
        // command has returned.
        TCarthisStartup startup;
        AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmWindows);
        AddCarthisWindowStartupSteps(startup);
        startup.Initialise();
        SetCarthisLanguage(CarthisLanguageFromEnvironment());
        SetCarthisGuiImport(RunCarthisGuiImport);
        SetCarthisCadHost(RunCarthisCadHost);
        int status = 0;
        {
            // The streams live in their own block, so their buffered text is flushed before
            // Finalise() runs.
            QTextStream out(stdout);
            QTextStream err(stderr);
            // mid(1) drops the program name, so the command line begins with the command word,
            // such as gui-import.
            status = RunCarthisCommandLine(QCoreApplication::arguments().mid(1), out, err);
        }
        SetCarthisCadHost(nullptr);
        SetCarthisGuiImport(nullptr);
        startup.Finalise();
        return status;
    }
    if (guiImport) {
        // The message is looked up when the handler runs, not here, because the language is set
        // only further down.
        SetCarthisGuiImport([](const QStringList &, const QString &, TDocumentCadHost *, bool, TCarthisConsole &aConsole) {
            aConsole.Err << TranslateUserMsg(QStringLiteral("msgCliGuiNoDisplay"),
                                             QStringLiteral("Carthis: gui-import: brak ekranu ($DISPLAY i $WAYLAND_DISPLAY "
                                                            "są puste; QT_QPA_PLATFORM=offscreen uruchamia okna poza "
                                                            "ekranem)"))
                         << "\n";
            aConsole.Err.flush();
            return int(cxUnavailable);
        });
    }
    if (cadHost) {
        // The command's arguments and drawing are checked first; only the windows are missing.
        SetCarthisCadHost([](TDocumentCadHost &, TCarthisConsole &aConsole) {
            aConsole.Err << TranslateUserMsg(QStringLiteral("msgCliCadHostNoDisplay"),
                                             QStringLiteral("Carthis: cad-host: brak ekranu ($DISPLAY i $WAYLAND_DISPLAY "
                                                            "są puste; QT_QPA_PLATFORM=offscreen uruchamia okna poza "
                                                            "ekranem); gospodarz CAD nie został zarejestrowany"))
                         << "\n";
            aConsole.Err.flush();
            return int(cxUnavailable);
        });
    }

    if (IsCarthisWindowCommandLine(arguments) && CarthisMainFormFactory() && DisplayAvailable()) {
        QApplication app(argc, argv);
        NameApplication();
        TCarthisStartup startup;
        AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmWindows);
        AddCarthisWindowStartupSteps(startup);
        // The startup is handed over with its steps added but not yet run; unlike the other paths,
        // this one calls neither Initialise() nor Finalise() itself.
        return RunCarthisWindowProgram(app, startup, CarthisMainFormFactory());
    }

    if (IsCarthisWindowCommandLine(arguments) && CarthisMainFormFactory() && !DisplayAvailable()) {
        // Started for its windows where none can be shown: say so, and what still works.
        QCoreApplication app(argc, argv);
        NameApplication();
        // No startup steps run on this path, so the language is set directly, before the message
        // is looked up.
        SetCarthisLanguage(CarthisLanguageFromEnvironment());
        QTextStream err(stderr);
        err << TranslateUserMsg(QStringLiteral("msgCliWindowsNoDisplay"),
                                QStringLiteral("Carthis: brak ekranu ($DISPLAY i $WAYLAND_DISPLAY są puste), więc okna "
                                               "programu nie mogą się uruchomić; QT_QPA_PLATFORM=offscreen uruchamia je "
                                               "poza ekranem. Polecenia wsadowe działają bez ekranu (Carthis --help)."))
            << "\n";
        return int(cxUnavailable);
    }

    QCoreApplication app(argc, argv);
    NameApplication();
    TCarthisStartup startup;
    // Only the core steps are added, in batch mode; the window steps belong to the paths that have
    // a QApplication.
    AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmBatch);
    startup.Initialise();
    // The batch commands speak the language of the user's environment, as other command-line tools do.
    SetCarthisLanguage(CarthisLanguageFromEnvironment());
    int status = 0;
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        // Progress goes to stderr, which keeps it out of results piped from stdout. The object is
        // told whether stderr is a terminal, and it must outlive the command that gets its
        // address.
        TConsoleProgress progress(stderr, TConsoleProgress::IsTerminal(stderr));
        status = RunCarthisCommandLine(QCoreApplication::arguments().mid(1), out, err, &progress);
    }
    // Runs after the block has destroyed the progress object and flushed both streams; the status
    // was declared outside so that it survives.
    startup.Finalise();
    return status;
}
