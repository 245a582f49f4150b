#include "TempFiles.h"

#include "AppIniFile.h"
#include "RvxUtils.h"
#include "DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <atomic>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NewSection = QStringLiteral("NewTmpFiles");
const QString OldSection = QStringLiteral("OldTmpFiles");
const QString OtherSection = QStringLiteral("Other");

struct TOwner
{
    qint64 Pid = 0;
    quint64 Start = 0;
};

std::mutex gTempFilesLock; // one bookkeeping pass at a time in this process (downloads register from threads)
std::atomic<int> gCounter{0};
TOwner gSelf;
bool gSelfKnown = false;

TOwner Self()
{
    if (!gSelfKnown)
    {
        gSelf.Pid = ::getpid();
        ProcessStartTime(gSelf.Pid, gSelf.Start);
        gSelfKnown = true;
    }
    return gSelf;
}

// "<pid>-<start>-<number>"; the plain numbers of older versions have no owner.
bool ParseOwner(const QString &aKey, TOwner &aOwner)
{
    const QStringList parts = aKey.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    bool okPid = false, okStart = false, okNumber = false;
    aOwner.Pid = parts[0].toLongLong(&okPid);
    aOwner.Start = parts[1].toULongLong(&okStart);
    parts[2].toInt(&okNumber);
    return okPid && okStart && okNumber && aOwner.Pid > 0;
}

// True when the registering process still runs and is not this one: its files are still in use.
bool OwnedByOtherLiveInstance(const QString &aKey)
{
    TOwner owner;
    if (!ParseOwner(aKey, owner))
        return false;
    const TOwner self = Self();
    if (owner.Pid == self.Pid && owner.Start == self.Start)
        return false;
    quint64 start = 0;
    if (!ProcessStartTime(owner.Pid, start))
        return false;
    // A start time of 0 means it could not be read when the line was written: trust the id alone.
    return owner.Start == 0 || start == 0 || start == owner.Start;
}

// Serialises the bookkeeping of all instances: each pass reads, changes and writes the lists.
class TCrossProcessLock
{
public:
    TCrossProcessLock()
    {
        try
        {
            FLock = std::make_unique<QLockFile>(GetTempDir() + QStringLiteral("TempEx.lock"));
            FLocked = FLock->tryLock(3000);
        }
        catch (...)
        {
        }
    }
    ~TCrossProcessLock()
    {
        if (FLocked)
            FLock->unlock();
    }
    bool Locked() const { return FLocked; }

private:
    std::unique_ptr<QLockFile> FLock;
    bool FLocked = false;
};

enum class TVerdict { Delete, Gone, Outside, Keep };

bool InsideFolder(const QString &aCanonical, const QString &aRoot)
{
    return !aCanonical.isEmpty() && aCanonical.startsWith(aRoot + QLatin1Char('/'));
}

// Decides what to do with a listed path; on Delete aTarget is the path to unlink, built from the
// real (canonical) folder so that no link on the way can lead out of the temporary folder.
TVerdict Judge(const QString &aPath, const QString &aRoot, QString &aTarget)
{
    const QFileInfo info(aPath);
    if (aPath.isEmpty() || !info.isAbsolute())
        return TVerdict::Outside;
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return TVerdict::Outside;
    // A folder that is gone gives no canonical path: nothing of ours can be there either.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder != aRoot && !InsideFolder(folder, aRoot))
        return TVerdict::Outside;
    struct stat st {};
    if (::lstat(QFile::encodeName(aPath).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? TVerdict::Gone : TVerdict::Keep;
    if (S_ISLNK(st.st_mode))
    {
        // The link itself would be removed, but a link that points out is not one of ours.
        QString target = info.canonicalFilePath();
        if (target.isEmpty())
            target = QDir::cleanPath(info.symLinkTarget());
        if (!InsideFolder(target, aRoot))
            return TVerdict::Outside;
    }
    else if (!S_ISREG(st.st_mode))
        return TVerdict::Keep; // folders and devices are never deleted here
    aTarget = folder + QLatin1Char('/') + name;
    return TVerdict::Delete;
}

QString CanonicalTempRoot()
{
    QString root = QFileInfo(GetTempDir()).canonicalFilePath();
    while (root.endsWith(QLatin1Char('/')) && root.size() > 1)
        root.chop(1);
    return root;
}

void DeleteTempFilesLocked(const QString &aSection)
{
    const QString root = CanonicalTempRoot();
    if (root.isEmpty() || root == QLatin1String("/"))
        return;
    TIniFile ini(GetAppIniFileName());
    const QStringList keys = ini.ReadSection(aSection);
    for (const QString &key : keys)
    {
        QString path;
        if (!ini.TryReadString(aSection, key, path) || OwnedByOtherLiveInstance(key))
            continue;
        QString target;
        switch (Judge(path, root, target))
        {
        case TVerdict::Keep:
            break;
        case TVerdict::Gone:
            ini.DeleteKey(aSection, key);
            break;
        case TVerdict::Outside:
            DebugLog(QStringLiteral("TempEx: pominięto plik spoza folderu tymczasowego: ") + path);
            ini.DeleteKey(aSection, key);
            break;
        case TVerdict::Delete:
        {
            struct stat st {};
            const QByteArray native = QFile::encodeName(target);
            // unlink never follows the last link: a listed link goes, not what it points at.
            if (::unlink(native.constData()) == 0 || ::lstat(native.constData(), &st) != 0)
                ini.DeleteKey(aSection, key);
            break;
        }
        }
    }
}

} // namespace

QString TempFilesSection(int aKind)
{
    switch (aKind)
    {
    case TEMP_FILE_THIS_RUN:
        return NewSection;
    case TEMP_FILE_NEXT_RUN:
        return OldSection;
    default:
        return OtherSection;
    }
}

bool AddTempFile(const QString &FileName, int Kind)
{
    try
    {
        const QString root = CanonicalTempRoot();
        QString target;
        if (root.isEmpty() || root == QLatin1String("/") || Judge(FileName, root, target) == TVerdict::Outside)
        {
            DebugLog(QStringLiteral("TempEx: plik spoza folderu tymczasowego nie zostanie zapisany: ") + FileName);
            return false;
        }
        std::lock_guard<std::mutex> guard(gTempFilesLock);
        TCrossProcessLock lock; // recorded even without it: a lost line would leave the file behind
        const TOwner self = Self();
        const int number = ++gCounter;
        const QString key = QString::number(self.Pid) + QLatin1Char('-') + QString::number(self.Start)
                            + QLatin1Char('-') + QString::number(number);
        // Our own object rather than the shared one: this may run on a download's thread.
        TIniFile ini(GetAppIniFileName());
        ini.WriteString(TempFilesSection(Kind), key, FileName);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void DeleteTempFiles(const QString &Section)
{
    try
    {
        std::lock_guard<std::mutex> guard(gTempFilesLock);
        TCrossProcessLock lock;
        if (!lock.Locked())
            return; // another instance is at it; the lines stay for the next pass
        DeleteTempFilesLocked(Section);
    }
    catch (...)
    {
    }
}

void DeleteOldTempFiles()
{
    DeleteTempFiles(OldSection);
    DeleteTempFiles(NewSection);
}

void InitTempEx()
{
    DeleteOldTempFiles();
}

void DoneTempEx()
{
    DeleteTempFiles(NewSection);
}

void BeginTempExRun(qint64 aPid, quint64 aStartTime)
{
    std::lock_guard<std::mutex> guard(gTempFilesLock);
    gCounter = 0;
    if (aPid == 0)
        gSelfKnown = false;
    else
    {
        gSelf.Pid = aPid;
        gSelf.Start = aStartTime;
        gSelfKnown = true;
    }
}

bool ProcessStartTime(qint64 aPid, quint64 &aStartTime)
{
    aStartTime = 0;
    if (aPid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (stat.open(QIODevice::ReadOnly))
    {
        // The name in parentheses may hold blanks and ")": the fields follow the last ")".
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close < 0)
            return true;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // Field 22 of the file is the start time; fields here begin at field 3 (the state).
        if (fields.size() > 19)
        {
            if (fields[0] == "Z" || fields[0] == "X")
                return false; // ended, only not yet reaped
            aStartTime = fields[19].toULongLong();
        }
        return true;
    }
    if (QFileInfo::exists(QStringLiteral("/proc/self/stat")))
        return false;
    // No /proc: the signal test tells at least whether the id is in use.
    return ::kill(static_cast<pid_t>(aPid), 0) == 0 || errno == EPERM;
}
