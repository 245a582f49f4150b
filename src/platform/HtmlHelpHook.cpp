/*
 * Passes help requests to an installed handler and supplies one that shows the help file in an
 * external viewer process. A request copies the handler, which closes the viewer still owned from
 * before, checks the file and the program, and starts a new one. Install must come before a
 * request can reach the hook; Done ends the owned viewer.
 */
#include "HtmlHelpHook.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <memory>

namespace {

// The desktop's opener in the places distributions install it; nothing is looked up on PATH.
const char *const kOpeners[] = {"/usr/bin/xdg-open", "/bin/xdg-open", "/usr/local/bin/xdg-open"};

// Guards gHelpFile and gOnHelp.
QMutex gHelpLock;
QString gHelpFile;
TApplicationHelpEvent gOnHelp;

QString gViewerForTests;
std::unique_ptr<QProcess> gViewer; // the viewer started last, while this program owns it
qint64 gHelpProcessId = 0;

} // namespace

void SetApplicationHelpFile(const QString &aFileName)
{
    QMutexLocker lock(&gHelpLock);
    gHelpFile = aFileName;
}

QString ApplicationHelpFile()
{
    QMutexLocker lock(&gHelpLock);
    return gHelpFile;
}

void SetApplicationOnHelp(TApplicationHelpEvent aEvent)
{
    QMutexLocker lock(&gHelpLock);
    gOnHelp = std::move(aEvent);
}

bool ApplicationHelpCommand(quint16 Command, qint64 Data)
{
    TApplicationHelpEvent handler;
    {
        QMutexLocker lock(&gHelpLock);
        // Copied so that the handler runs with the lock released: OnHelp calls
        // ApplicationHelpFile, which takes the same non-recursive mutex and would otherwise
        // deadlock.
        handler = gOnHelp;
    }
    if (!handler)
        return false;
    bool callHelp = true;
    return handler(Command, Data, callHelp);
}

bool ApplicationHelpContext(qint64 aContext)
{
    return ApplicationHelpCommand(HELP_CONTEXT, aContext);
}

QString TVmHtmlHelpHook::ViewerProgram()
{
    // The test program is returned as given, without the checks made on the openers below.
    if (!gViewerForTests.isEmpty())
        return gViewerForTests;
    for (const char *opener : kOpeners) {
        const QFileInfo info(QString::fromLatin1(opener));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

QStringList TVmHtmlHelpHook::ViewerArguments(const QString &aHelpFile, qint64 /*aContext*/)
{
    // An absolute path never starts with "-", so the viewer cannot take it for an option.
    return {QFileInfo(aHelpFile).absoluteFilePath()};
}

bool TVmHtmlHelpHook::OnHelp(quint16 /*Command*/, qint64 Data, bool &CallHelp)
{
    CallHelp = false;
    // Comes before the checks, so a request that then fails has still closed the earlier viewer.
    CloseHelpWnd();
    const QString file = ApplicationHelpFile();
    const QString program = ViewerProgram();
    if (file.isEmpty() || !QFileInfo(file).isFile() || program.isEmpty())
        return false;

    auto viewer = std::make_unique<QProcess>();
    viewer->setProgram(program);
    viewer->setArguments(ViewerArguments(file, Data));
    viewer->setWorkingDirectory(QFileInfo(file).absolutePath());
    viewer->setProcessChannelMode(QProcess::ForwardedChannels);
    // Keeps the viewer from reading this program's standard input.
    viewer->setStandardInputFile(QProcess::nullDevice());
    viewer->start();
    // Blocks the caller for up to 5 seconds; on failure the local pointer destroys the process
    // object.
    if (!viewer->waitForStarted(5000))
        return false;
    // Stored apart because QProcess reports 0 once the process has ended; closing the viewer
    // leaves this value, and Install resets it.
    gHelpProcessId = viewer->processId();
    gViewer = std::move(viewer);
    return true;
}

bool TVmHtmlHelpHook::OpenDocument(const QString &aFileName)
{
    const QString program = ViewerProgram();
    if (aFileName.isEmpty() || !QFileInfo(aFileName).isFile() || program.isEmpty())
        return false;
    // Started detached and not kept in gViewer, so CloseHelpWnd does not end it.
    return QProcess::startDetached(program, ViewerArguments(aFileName, 0), QFileInfo(aFileName).absolutePath());
}

void TVmHtmlHelpHook::CloseHelpWnd()
{
    if (!gViewer)
        return;
    if (gViewer->state() != QProcess::NotRunning) {
        // Asks the viewer to quit and waits 2 seconds, then kills it and waits up to 2 more, so
        // closing can block for about 4 seconds.
        gViewer->terminate();
        if (!gViewer->waitForFinished(2000)) {
            gViewer->kill();
            gViewer->waitForFinished(2000);
        }
    }
    gViewer.reset();
}

qint64 TVmHtmlHelpHook::HelpProcessId()
{
    return gHelpProcessId;
}

void TVmHtmlHelpHook::Install()
{
    gHelpProcessId = 0;
    SetApplicationOnHelp(&TVmHtmlHelpHook::OnHelp);
}

void TVmHtmlHelpHook::Done()
{
    CloseHelpWnd();
}

void TVmHtmlHelpHook::SetViewerProgramForTests(const QString &aProgram)
{
    gViewerForTests = aProgram;
}
