// Data folders of the coordinate library; see CoordsData.h.
#include "CoordsData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Only builds candidate paths and checks none of them for existence, so a caller must test each
// folder for what it needs.
QStringList ShippedDataFolders(const QString &aSubFolder, const char *aEnvVariable)
{
    QStringList folders;
    const QString fromEnv = qEnvironmentVariable(aEnvVariable);
    if (!fromEnv.isEmpty())
        folders << fromEnv;
    // applicationDirPath() needs an application object; without one, both folders relative to the
    // program are left out.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << QDir(appDir).filePath(QStringLiteral("data/") + aSubFolder)
                << QDir(appDir).filePath(QStringLiteral("../share/carthis/") + aSubFolder);
    }
#ifdef CARTHIS_SOURCE_DATA_DIR
    folders << QStringLiteral(CARTHIS_SOURCE_DATA_DIR "/") + aSubFolder;
#endif
    return folders;
}

QStringList CoordsDataFolders()
{
    return ShippedDataFolders(QStringLiteral("coords"), "CARTHIS_COORDS_DATA");
}

QString CoordsDataFile(const QString &aFileName)
{
    // isFile() passes over a directory of the same name, and the search then goes on to the next
    // folder.
    for (const QString &folder : CoordsDataFolders()) {
        const QFileInfo info(QDir(folder).filePath(aFileName));
        if (info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QString();
}
