/*
 * Keeps the interface language name in one lock-guarded string, read from disk on first use or
 * replaced by the setter, and builds all-users document paths.
 */
#include "AppShellServices.h"

#include "AppIniFile.h"
#include "IniFiles.h"
#include "XdgFolders.h"

#include <QFileInfo>

#include <mutex>

namespace {

std::mutex LanguageLock;
QString LanguageName; // empty until read or set

} // namespace

QString CurrentLanguageName()
{
    // Held across the file read too, so threads making the first call together read the file once.
    std::lock_guard<std::mutex> lock(LanguageLock);
    if (LanguageName.isEmpty()) {
        const QString file = QFileInfo(GetAppProgramPath()).absolutePath() + QStringLiteral("/Languages.ini");
        QString name;
        if (QFileInfo::exists(file))
            name = TIniFile(file).ReadString(QStringLiteral("Language"), QStringLiteral("Name"), QString());
        // Never left empty here, so even without the file later calls skip the disk.
        LanguageName = name.isEmpty() ? QStringLiteral("Polski") : name;
    }
    return LanguageName;
}

void SetCurrentLanguageName(const QString &aName)
{
    std::lock_guard<std::mutex> lock(LanguageLock);
    LanguageName = aName;
}

QString GetCommonDocumentsFolder(const QString &aSubFolder)
{
    // GetAppSubFolder() brings its own leading "/", so none is added before it.
    QString folder = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS) + GetAppSubFolder() + QLatin1Char('/');
    if (!aSubFolder.isEmpty())
        folder += aSubFolder + QLatin1Char('/');
    return folder;
}
