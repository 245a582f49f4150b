#include "UserTempFolder.h"

#include <QDir>
#include <QFile>

#include <mutex>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gTempFolderLock;
QString gFallback; // a mkdtemp folder, used once the per-user name turned out to be unusable

// Opens aPath as a folder without following a link and makes sure it is ours and private.
bool IsPrivateFolderOfUser(const QByteArray &aPath)
{
    const int fd = ::open(aPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString PlatformUserTempFolder(QString *aError)
{
    std::lock_guard<std::mutex> guard(gTempFolderLock);
    const QString base = QDir::tempPath();
    const QString path = base + QStringLiteral("/carthis-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(path);

    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
    {
        if (IsPrivateFolderOfUser(native))
            return path + QLatin1Char('/');
    }

    // The name is held by another user or is not a folder: never write there.
    if (!gFallback.isEmpty() && IsPrivateFolderOfUser(QFile::encodeName(gFallback)))
        return gFallback + QLatin1Char('/');
    QByteArray templ = QFile::encodeName(path + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(templ.data()) != nullptr && IsPrivateFolderOfUser(templ))
    {
        gFallback = QFile::decodeName(templ);
        return gFallback + QLatin1Char('/');
    }
    if (aError)
        *aError = QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

TScopedTempFolder::TScopedTempFolder(const QString &aTemplate)
    : FFolder(QDir::tempPath() + QLatin1Char('/') + aTemplate), FHadTmp(qEnvironmentVariableIsSet("TMPDIR")),
      FOldTmp(qgetenv("TMPDIR"))
{
    if (FFolder.isValid())
        qputenv("TMPDIR", QFile::encodeName(FFolder.path()));
}

TScopedTempFolder::~TScopedTempFolder()
{
    if (!FFolder.isValid())
        return;
    if (FHadTmp)
        qputenv("TMPDIR", FOldTmp);
    else
        qunsetenv("TMPDIR");
}
