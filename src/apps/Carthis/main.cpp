// Program block of Carthis, the GIS-to-CAD program.
#include "CarthisJobs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARTHIS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("GIS-to-CAD toolset for surveyors"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("dxf-roundtrip"),
                      QStringLiteral("Reads a DXF file into a drawing and writes it back as a prepared DXF."),
                      QStringLiteral("input>,<output")});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.isSet(QStringLiteral("dxf-roundtrip"))) {
        const QStringList files = parser.value(QStringLiteral("dxf-roundtrip")).split(QLatin1Char(','));
        if (files.size() != 2) {
            err << "--dxf-roundtrip takes <input>,<output>" << Qt::endl;
            return 64;
        }
        return RunDxfRoundTrip(files.at(0), files.at(1), out, err);
    }
    out << "Carthis " << QCoreApplication::applicationVersion() << Qt::endl;
    return 0;
}
