/*
 * Starts programs and opens documents or URLs as detached processes, so the callers get a result
 * as soon as the start succeeds or fails and learn nothing of how the process ends. One entry
 * point sorts its input into URL, executable or other file and leaves all but executables to
 * xdg-open; the other runs one given program and refuses anything else.
 */
#include "ShellExecute.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// "http://...", "mailto:..." and the like; a one-letter scheme is a Windows drive ("C:\...").
bool LooksLikeUrl(const QString &aText)
{
    const QUrl url(aText, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !aText.startsWith(QLatin1Char('/'));
}

} // namespace

int PlatformShellExecute(const QString &aFile, const QString &aParameters, const QString &aWorkFolder,
                         int /*aShowCommand*/)
{
    if (aFile.isEmpty())
        return SHELL_ERROR_FILE_NOT_FOUND;
    const QString work = aWorkFolder.isEmpty() ? QDir::currentPath() : aWorkFolder;

    if (LooksLikeUrl(aFile))
        return QProcess::startDetached(QStringLiteral("xdg-open"), {aFile}, work) ? SHELL_SUCCESS
                                                                                 : SHELL_ERROR_NO_ASSOCIATION;

    // A relative name is looked up in the work folder, an absolute one ignores it: "a.txt" with
    // "/tmp" gives "/tmp/a.txt".
    const QFileInfo info(QDir(work), aFile);
    if (!info.exists())
        return SHELL_ERROR_FILE_NOT_FOUND;
    const QString path = info.absoluteFilePath();
    // A folder can carry the execute bit too, so isFile() sends it on to xdg-open.
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(path, QProcess::splitCommand(aParameters), work)
                   ? SHELL_SUCCESS
                   : SHELL_ERROR_NO_ASSOCIATION;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path}, work) ? SHELL_SUCCESS
                                                                           : SHELL_ERROR_NO_ASSOCIATION;
}

bool PlatformStartProgram(const QString &aProgram, const QStringList &aArguments, const QString &aWorkFolder,
                          qint64 *aProcessId)
{
    const QFileInfo info(aProgram);
    if (aProgram.isEmpty() || !info.isFile() || !info.isExecutable())
        return false;
    // Without a work folder the program runs in its own folder, not in the current one as
    // PlatformShellExecute has it.
    const QString work = aWorkFolder.isEmpty() ? info.absolutePath() : aWorkFolder;
    return QProcess::startDetached(info.absoluteFilePath(), aArguments, work, aProcessId);
}
