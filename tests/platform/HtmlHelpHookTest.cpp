// The help hook: the viewer gets the help file as one argument in the file's folder, a second
// request ends the viewer started before, and only a process this program started is ended.
#include "HtmlHelpHook.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

void WriteFile(const QString &aPath, const QByteArray &aData, bool aExecutable = false)
{
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
    f.close();
    if (aExecutable)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList WaitForLines(const QString &aPath)
{
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(aPath) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool ProcessAlive(qint64 aPid)
{
    // A finished child of ours is reaped by QProcess; kill(pid, 0) then fails.
    return aPid > 0 && ::kill(static_cast<pid_t>(aPid), 0) == 0;
}

class HtmlHelpHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Viewer = Dir.filePath("viewer.sh");
        // Records its arguments and folder (into the folder it runs in), then stays open.
        WriteFile(Viewer,
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args.tmp; done\n"
                  "pwd >> args.tmp\nmv args.tmp args.txt\nexec sleep 60\n",
                  true);
        TVmHtmlHelpHook::SetViewerProgramForTests(Viewer);
        TVmHtmlHelpHook::Install();
    }
    void TearDown() override
    {
        TVmHtmlHelpHook::Done();
        TVmHtmlHelpHook::SetViewerProgramForTests(QString());
        SetApplicationOnHelp({});
        SetApplicationHelpFile(QString());
    }

    QTemporaryDir Dir;
    QString Viewer;
};

} // namespace

TEST_F(HtmlHelpHookTest, ArgumentsCarryTheFileAsOneAbsoluteArgument)
{
    struct Case {
        QString file;
        qint64 context;
    };
    const QString folder = Dir.filePath("Prog files");
    const Case cases[] = {{folder + "/Carthis_PL.chm", 17}, // a context cannot reach the viewer
                          {folder + "/Carthis_PL.chm", 0},
                          {folder + "/-x; rm -rf ~.chm", 5},
                          {folder + "/ms-its:Carthis.chm", 0}};
    for (const Case &c : cases) {
        const QStringList args = TVmHtmlHelpHook::ViewerArguments(c.file, c.context);
        ASSERT_EQ(args.size(), 1) << qPrintable(c.file);
        EXPECT_EQ(args[0], c.file);
    }
    // A relative name becomes absolute, so it can never read as an option.
    EXPECT_EQ(TVmHtmlHelpHook::ViewerArguments("-help.chm", 0)[0], QDir::current().absoluteFilePath("-help.chm"));
    TVmHtmlHelpHook::SetViewerProgramForTests(QString());
    const QString desktop = TVmHtmlHelpHook::ViewerProgram();
    EXPECT_TRUE(desktop.isEmpty() || QFileInfo(desktop).isAbsolute()) << qPrintable(desktop);
}

TEST_F(HtmlHelpHookTest, HelpContextOpensTheFileInItsFolder)
{
    const QString folder = Dir.filePath("Prog files");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString help = folder + "/Carthis_PL.chm";
    WriteFile(help, "help");
    SetApplicationHelpFile(help);

    EXPECT_TRUE(ApplicationHelpContext(17));
    const QStringList lines = WaitForLines(folder + "/args.txt");
    EXPECT_EQ(lines, QStringList({help, QFileInfo(folder).canonicalFilePath()}));
    EXPECT_TRUE(ProcessAlive(TVmHtmlHelpHook::HelpProcessId()));
}

TEST_F(HtmlHelpHookTest, SecondRequestEndsTheViewerStartedBefore)
{
    const QString help = Dir.filePath("Carthis_PL.chm");
    WriteFile(help, "help");
    SetApplicationHelpFile(help);

    ASSERT_TRUE(ApplicationHelpCommand(HELP_FINDER, 0));
    WaitForLines(Dir.filePath("args.txt"));
    const qint64 first = TVmHtmlHelpHook::HelpProcessId();
    ASSERT_TRUE(ProcessAlive(first));
    QFile::remove(Dir.filePath("args.txt"));

    ASSERT_TRUE(ApplicationHelpCommand(HELP_CONTEXT, 3));
    WaitForLines(Dir.filePath("args.txt"));
    const qint64 second = TVmHtmlHelpHook::HelpProcessId();
    EXPECT_NE(first, second);
    EXPECT_FALSE(ProcessAlive(first));
    EXPECT_TRUE(ProcessAlive(second));

    TVmHtmlHelpHook::CloseHelpWnd();
    EXPECT_FALSE(ProcessAlive(second));
    EXPECT_EQ(TVmHtmlHelpHook::HelpProcessId(), second); // the id stays
}

TEST_F(HtmlHelpHookTest, NothingStartsWithoutAFileOrAViewer)
{
    bool callHelp = true;
    EXPECT_FALSE(TVmHtmlHelpHook::OnHelp(HELP_FINDER, 0, callHelp)); // no help file
    EXPECT_FALSE(callHelp);

    SetApplicationHelpFile(Dir.filePath("missing.chm"));
    EXPECT_FALSE(ApplicationHelpContext(1));

    const QString help = Dir.filePath("Carthis_PL.chm");
    WriteFile(help, "help");
    SetApplicationHelpFile(help);
    TVmHtmlHelpHook::SetViewerProgramForTests(Dir.filePath("no-such-viewer"));
    EXPECT_FALSE(ApplicationHelpContext(1));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("args.txt")));

    // Without a handler a help request shows nothing.
    SetApplicationOnHelp({});
    EXPECT_FALSE(ApplicationHelpContext(1));
}

TEST_F(HtmlHelpHookTest, CloseLeavesOtherProcessesAlone)
{
    // A viewer that hands the file on and ends (as xdg-open does): nothing of ours is left.
    WriteFile(Viewer, "#!/bin/sh\nexit 0\n", true);
    const QString help = Dir.filePath("Carthis_PL.chm");
    WriteFile(help, "help");
    SetApplicationHelpFile(help);
    QProcess other;
    other.start("/bin/sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(ApplicationHelpContext(2));
    QThread::msleep(200);
    TVmHtmlHelpHook::CloseHelpWnd();
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}
