/*
 * Keeps the on/off switch and the log path as state of the process and writes time-stamped lines
 * to that file. InitDebugLog() must run first, since DebugLog() returns at once while the switch
 * is off. Each line goes through AppendLine(), which opens and closes the file anew, and its
 * result is ignored, so a failed write costs only that line.
 */
#include "DebugLog.h"

#include "AppIniFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

bool LogOn = false;
QString LogFile;

bool AppendLine(const QString &aLine, QIODevice::OpenMode aMode)
{
    QFile file(LogFile);
    if (!file.open(aMode | QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = (aLine + QLatin1Char('\n')).toUtf8();
    return file.write(bytes) == bytes.size();
}

} // namespace

void InitDebugLog(const QString &aAppTitle)
{
    // Reset first, so that an exception below leaves the log off; LogOn is set last for the same
    // reason.
    LogOn = false;
    LogFile.clear();
    try {
        const bool on = AppIniReadBool(QStringLiteral("DEBUG"), QStringLiteral("log"), false);
        const QFileInfo ini(GetAppIniFileName());
        // The path is kept even when logging is off. "a.b.ini" gives "a.b.log", because only the
        // last suffix is cut.
        LogFile = ini.absolutePath() + QLatin1Char('/') + ini.completeBaseName() + QStringLiteral(".log");
        LogOn = on;
    } catch (const std::exception &) {
        // A settings file that cannot be located leaves the log off; the program still starts.
        return;
    }
    if (!LogOn)
        return;
    if (!QFileInfo::exists(LogFile)) {
        QString title = aAppTitle;
        if (title.isEmpty() && QCoreApplication::instance())
            title = QCoreApplication::applicationName();
        if (title.isEmpty())
            title = QFileInfo(GetAppProgramPath()).completeBaseName();
        // NewOnly fails if the file has appeared since the check, so an existing log is not
        // truncated.
        AppendLine(title + QStringLiteral("  logfile"), QIODevice::NewOnly);
    }
    DebugLog(QStringLiteral("*******************"));
    DebugLog(QStringLiteral("Running App ") + GetAppProgramPath());
}

void DoneDebugLog()
{
    LogOn = false;
    LogFile.clear();
}

bool DebugLogEnabled()
{
    return LogOn;
}

QString DebugLogFileName()
{
    return LogFile;
}

void DebugLog(const QString &aText)
{
    if (!LogOn)
        return;
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                          + locale.toString(now.time(), QStringLiteral("HH:mm:ss"));
    AppendLine(stamp + QLatin1Char(' ') + aText, QIODevice::Append);
}
