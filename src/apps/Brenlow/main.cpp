// Program block of Brenlow, the spreadsheet-to-CAD tool.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brenlow"));
    QCoreApplication::setOrganizationName(QStringLiteral("Arvex"));
    QTextStream(stdout) << "Brenlow " << QStringLiteral(CARTHIS_VERSION) << Qt::endl;
    return 0;
}
