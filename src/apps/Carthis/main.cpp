// Program block of Carthis, the GIS-to-CAD program: the batch command line.
#include "CarthisCommandLine.h"
#include "ConsoleProgress.h"
#include "CoordsData.h"
#include "ProjectionsManager.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));

    // The coordinate-system catalogue shipped with the program serves until the user or the
    // installation provides one of their own.
    if (const QString shipped = CoordsDataFile(QStringLiteral("Projections.csv")); !shipped.isEmpty())
        TProjectionsManager::SetShippedCatalogueFolder(QFileInfo(shipped).absolutePath());

    QTextStream out(stdout);
    QTextStream err(stderr);
    TConsoleProgress progress(stderr, TConsoleProgress::IsTerminal(stderr));
    return RunCarthisCommandLine(QCoreApplication::arguments().mid(1), out, err, &progress);
}
