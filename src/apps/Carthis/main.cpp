// Program block of Carthis, the GIS-to-CAD program: its windows, or its batch command line.
#include "CarthisCommandLine.h"
#include "CarthisProgram.h"
#include "CarthisStartup.h"
#include "ConsoleProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

void NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));
}

// A window needs a display; without one the program answers as its batch command line.
bool DisplayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (IsCarthisWindowCommandLine(arguments) && CarthisMainFormFactory() && DisplayAvailable()) {
        QApplication app(argc, argv);
        NameApplication();
        TCarthisStartup startup;
        AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmWindows);
        AddCarthisWindowStartupSteps(startup);
        return RunCarthisWindowProgram(app, startup, CarthisMainFormFactory());
    }

    QCoreApplication app(argc, argv);
    NameApplication();
    TCarthisStartup startup;
    AddCarthisCoreStartupSteps(startup, TCarthisRunMode::rmBatch);
    startup.Initialise();
    int status = 0;
    {
        QTextStream out(stdout);
        QTextStream err(stderr);
        TConsoleProgress progress(stderr, TConsoleProgress::IsTerminal(stderr));
        status = RunCarthisCommandLine(QCoreApplication::arguments().mid(1), out, err, &progress);
    }
    startup.Finalise();
    return status;
}
