// Program block of Carthis, the GIS-to-CAD program.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QTextStream(stdout) << "Carthis " << QStringLiteral(CARTHIS_VERSION) << Qt::endl;
    return 0;
}
