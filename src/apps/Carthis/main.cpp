// Program block of Carthis, the GIS-to-CAD program: the batch command line.
#include "CarthisCommandLine.h"
#include "ConsoleProgress.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    TConsoleProgress progress(stderr, TConsoleProgress::IsTerminal(stderr));
    return RunCarthisCommandLine(QCoreApplication::arguments().mid(1), out, err, &progress);
}
