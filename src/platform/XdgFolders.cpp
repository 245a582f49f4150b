/*
 * Translates a shell folder number into a Linux path in two steps: a switch picks the source, then
 * the result is normalised. Data folders come from XDG environment variables with fixed fallbacks,
 * user folders from Qt's standard locations. Nothing is cached, so the environment is read again
 * when a data folder is asked for.
 */
#include "XdgFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// XDG says relative paths in these variables are invalid and must be ignored.
QString AbsoluteEnvPath(const char *aName)
{
    const QString value = qEnvironmentVariable(aName);
    // An unset variable reads as empty text, which is not absolute, so unset and relative values
    // both send the caller to its fallback.
    return QDir::isAbsolutePath(value) ? value : QString();
}

QString XdgDataHome()
{
    const QString env = AbsoluteEnvPath("XDG_DATA_HOME");
    if (!env.isEmpty())
        return env;
    const QString home = QDir::homePath();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QString FirstXdgDataDir()
{
    // With "share::/opt/share:/usr/share" the empty part is skipped, "share" is refused as
    // relative, and "/opt/share" is returned.
    const QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs)
        if (QDir::isAbsolutePath(dir))
            return dir;
    return QStringLiteral("/usr/local/share");
}

QString Standard(QStandardPaths::StandardLocation aLocation)
{
    return QStandardPaths::writableLocation(aLocation);
}

QString Lookup(int CSIDL)
{
    switch (CSIDL) {
    case CSIDL_APPDATA:
    // Both numbers give the same folder, so files stored under either share one set of names.
    case CSIDL_LOCAL_APPDATA:
        return XdgDataHome();
    case CSIDL_COMMON_APPDATA:
    case CSIDL_COMMON_DOCUMENTS:
        return FirstXdgDataDir();
    case CSIDL_PERSONAL:
    case CSIDL_MYDOCUMENTS:
        return Standard(QStandardPaths::DocumentsLocation);
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return Standard(QStandardPaths::DesktopLocation);
    case CSIDL_MYMUSIC:
        return Standard(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return Standard(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return Standard(QStandardPaths::PicturesLocation);
    case CSIDL_FONTS:
        return Standard(QStandardPaths::FontsLocation);
    case CSIDL_INTERNET_CACHE:
        return Standard(QStandardPaths::GenericCacheLocation);
    case CSIDL_PROFILE:
        return QDir::homePath();
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    // Numbers without a case, such as 21 for templates, end here too and give an empty path.
    default:
        return {};
    }
}

} // namespace

QString GetSpecialFolder(int CSIDL)
{
    // "/srv/data/" becomes "/srv/data", while "/" is kept by the size test; an empty path passes
    // through unchanged.
    QString path = QDir::fromNativeSeparators(Lookup(CSIDL));
    // One trailing separator goes, as callers append "/name" themselves; the root stays.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
