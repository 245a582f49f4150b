/*
 * Runs programs, opens the file manager, finds windows and reads file times on a Linux desktop.
 * Both forms of RunBatchAndWait end in the one taking an argument list, which resolves the program
 * to a full path first and blocks its thread while the program runs. SelectFileInExplorer asks the
 * file manager over D-Bus and falls back to OpenFolderInExplorer, which goes through
 * ShellExecuteFile. The window functions pass their work to the Platform functions.
 */
#include "RvxWinUtils.h"

#include "RvxUtils.h"
#include "ShellExecute.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

// Uses the zone's offset without daylight saving, even for a summer date: in a zone one hour ahead
// of UTC, 10:00 UTC in July becomes 11:00, not 12:00. Nanoseconds are cut to whole milliseconds.
QDateTime StandardLocalTime(qint64 aSeconds, qint64 aNanoseconds)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(aSeconds * 1000 + aNanoseconds / 1000000, Qt::UTC);
    const int bias = QTimeZone::systemTimeZone().standardTimeOffset(utc);
    return utc.toOffsetFromUtc(bias);
}

// The program as the shell would find it: a path (relative to the working folder) or a name
// looked up in PATH.
QString ResolveProgram(const QString &aProgram, const QString &aWorkFolder)
{
    if (aProgram.isEmpty())
        return QString();
    if (aProgram.contains(QLatin1Char('/')))
    {
        // An absolute aProgram ignores the folder given here. The path is returned absolute, so it
        // does not depend on the folder the program is later started in.
        const QFileInfo info(QDir(aWorkFolder), aProgram);
        return info.isFile() ? info.absoluteFilePath() : QString();
    }
    // A bare name is looked up in PATH only, not in the working folder; a program there has to be
    // given as "./name".
    return QStandardPaths::findExecutable(aProgram);
}

} // namespace

QString GetShortPath(const QString &aPath)
{
    const QFileInfo info(aPath);
    return !aPath.isEmpty() && info.exists() ? info.absoluteFilePath() : QString();
}

bool IsWow64(QString &aMessage)
{
    bool wow = false;
    // The pointer size is fixed when the program is built, so a 64-bit build skips the system
    // query and reports false.
    if constexpr (sizeof(void *) == 4)
    {
        struct utsname name {};
        // uname gives the machine type of the kernel, which may be 64-bit although this process is
        // not.
        if (::uname(&name) == 0)
        {
            const QByteArray machine(name.machine);
            wow = machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x";
        }
    }
    aMessage = wow ? QStringLiteral("Process is running on Wow64") : QStringLiteral("Process is NOT running on Wow64");
    return wow;
}

int RunBatchAndWait(const QString &aProgram, const QStringList &aArguments, const QString &aWorkFolder,
                    int /*aShowCommand*/)
{
    const QString work = aWorkFolder.isEmpty() ? QDir::currentPath() : aWorkFolder;
    const QString program = ResolveProgram(aProgram, work);
    // Resolving first lets a missing program be told apart from one that exists but does not
    // start, which is reported further down.
    if (program.isEmpty())
        return SHELL_ERROR_FILE_NOT_FOUND;

    QProcess process;
    process.setProgram(program);
    process.setArguments(aArguments);
    process.setWorkingDirectory(work);
    // The program ran in a hidden console: nothing reads its output.
    process.setStandardInputFile(QProcess::nullDevice());
    // With the null device as input and output, a program that reads gets end of file at once, and
    // its output needs no reader here.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return SHELL_ERROR_NO_ASSOCIATION;
    // waitForFinished returns false after 200 ms if the program still runs, and the body then
    // checks whether the application is closing.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(200))
    {
        // The program is stopped with the application: a QProcess does not outlive its owner.
        if (QCoreApplication::closingDown())
            break;
    }
    // Tells that the program was started, not how it ended: its exit code is not passed on, and
    // leaving the loop early gives the same result.
    return SHELL_SUCCESS;
}

int RunBatchAndWait(const QString &aProgram, const QString &aParameters, const QString &aWorkFolder,
                    int aShowCommand)
{
    // splitCommand returns a QStringList, so this picks the other overload and does not call
    // itself.
    return RunBatchAndWait(aProgram, QProcess::splitCommand(aParameters), aWorkFolder, aShowCommand);
}

bool OpenFolderInExplorer(const QString &aFolder)
{
    // Checked first because ShellExecuteFile would also start a program or open a document; only a
    // folder may get through.
    if (aFolder.isEmpty() || !QFileInfo(aFolder).isDir())
        return false;
    return ShellExecuteFile(QFileInfo(aFolder).absoluteFilePath(), QString(), QString(), 1) > 32;
}

bool SelectFileInExplorer(const QString &aFile)
{
    const QFileInfo info(aFile);
    if (aFile.isEmpty() || !info.exists())
        return false;
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (!dbusSend.isEmpty())
    {
        // dbus-send separates array items at ",": a comma in the name must stay encoded.
        QString uri = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
        uri.replace(QLatin1Char(','), QStringLiteral("%2C"));
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // With --print-reply dbus-send waits for the answer, so its exit code shows whether a file
        // manager accepted the call.
        process.start(dbusSend, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                 QStringLiteral("--dest=org.freedesktop.FileManager1"),
                                 QStringLiteral("--type=method_call"), QStringLiteral("/org/freedesktop/FileManager1"),
                                 QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                                 QStringLiteral("array:string:") + uri, QStringLiteral("string:")});
        if (process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        // Still running after five seconds: the process is killed and waited for, so that the
        // QProcess is not destroyed while its program runs.
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished();
        }
    }
    return OpenFolderInExplorer(info.absolutePath());
}

TWindowHandle FindWindowByTitle(const QString &aText, int aMode)
{
    for (const TTopLevelWindow &window : PlatformTopLevelWindows())
    {
        const QString title = window.Title.left(255);
        // Any mode other than 1 means "contains". A search text longer than 255 characters cannot
        // match the shortened title.
        if (aMode == 1 ? title.startsWith(aText, Qt::CaseSensitive) : title.contains(aText, Qt::CaseSensitive))
            return window.Handle;
    }
    return 0;
}

QString GetWindowExeName(TWindowHandle aWindow)
{
    const qint64 pid = PlatformWindowProcessId(aWindow);
    // A process id of 0 or less is treated as unknown and gives an empty name.
    return pid > 0 ? PlatformProcessExeName(pid) : QString();
}

void SetWindowTopMost(TWindowHandle aWindow, bool aTopMost)
{
    PlatformSetWindowTopMost(aWindow, aTopMost);
}

bool GetFileTimes(const QString &aFileName, QDateTime &aCreated, QDateTime &aAccessed, QDateTime &aWritten)
{
    const int fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (aFileName.isEmpty() || fd < 0)
        return false;
    struct statx st {};
    // AT_EMPTY_PATH makes statx read the open descriptor itself, so the times belong to the file
    // that was opened even if its name changes meanwhile. On failure the three output values stay
    // as they were.
    const bool ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
    ::close(fd);
    if (!ok)
        return false;
    aAccessed = StandardLocalTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    aWritten = StandardLocalTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    // The mask tells whether the file system supplied a creation time; the field must not be used
    // without that bit.
    if (st.stx_mask & STATX_BTIME)
        aCreated = StandardLocalTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    else
    {
        // Takes the earlier of last status change and last write, compared in whole seconds: a
        // write at 100 and a change at 250 give 100.
        const auto &earliest = st.stx_ctime.tv_sec < st.stx_mtime.tv_sec ? st.stx_ctime : st.stx_mtime;
        aCreated = StandardLocalTime(earliest.tv_sec, earliest.tv_nsec);
    }
    return true;
}

void EnableMenuItems(const QList<QObject *> &aItems, bool aEnabled)
{
    for (QObject *item : aItems)
    {
        if (!item)
            continue;
        // Finds the property by name through the meta-object, so actions and widgets are handled
        // alike without a cast; -1 means the object has none.
        const int index = item->metaObject()->indexOfProperty("enabled");
        if (index >= 0)
            item->metaObject()->property(index).write(item, aEnabled);
    }
}
