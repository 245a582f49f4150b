// Data folders of the coordinate library; see CoordsData.h.
#include "CoordsData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList CoordsDataFolders()
{
    QStringList folders;
    const QString fromEnv = qEnvironmentVariable("CARTHIS_COORDS_DATA");
    if (!fromEnv.isEmpty())
        folders << fromEnv;
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << QDir(appDir).filePath(QStringLiteral("data/coords"))
                << QDir(appDir).filePath(QStringLiteral("../share/carthis/coords"));
    }
#ifdef CARTHIS_SOURCE_DATA_DIR
    folders << QStringLiteral(CARTHIS_SOURCE_DATA_DIR "/coords");
#endif
    return folders;
}

QString CoordsDataFile(const QString &aFileName)
{
    for (const QString &folder : CoordsDataFolders()) {
        const QFileInfo info(QDir(folder).filePath(aFileName));
        if (info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}
