// Process snapshots from /proc, and the window list without a GUI application.
#include "TopLevelWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TopLevelWindows, ProcessExeNameIsTheFileNameOfTheRunningProgram)
{
    EXPECT_EQ(PlatformProcessExeName(::getpid()), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_EQ(PlatformProcessExeName(child.processId()), QStringLiteral("sleep"));
    // QProcess forgets the id once the child has ended, so it is copied before the kill.
    const qint64 ended = child.processId();
    child.kill();
    // Waiting also reaps the child; until then the killed process would keep its entry in /proc.
    child.waitForFinished();
    EXPECT_TRUE(PlatformProcessExeName(ended).isEmpty());
    EXPECT_TRUE(PlatformProcessExeName(0).isEmpty());
}

TEST(TopLevelWindows, WithoutAGuiApplicationThereAreNoWindows)
{
    // Needs an empty window list, so any test that registers entries has to remove them again.
    EXPECT_TRUE(PlatformTopLevelWindows().isEmpty());
    // No window has this handle, and each call answers an unknown handle with 0 or false.
    EXPECT_EQ(PlatformWindowProcessId(0x1234), 0);
    EXPECT_FALSE(PlatformSetWindowTopMost(0x1234, true));
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QString()), 0u);
    EXPECT_FALSE(PlatformSetWindowClassName(0x1234, QStringLiteral("MstnTop")));
    EXPECT_FALSE(PlatformShowWindowNormal(0x1234));
    EXPECT_FALSE(PlatformSetForegroundWindow(0x1234));
    // Returns nothing to check, so the main window is asked for instead: the unknown handle was
    // not taken over.
    PlatformSetMainWindow(0x1234);
    EXPECT_EQ(PlatformMainWindow(), 0u);
}

TEST(TopLevelWindows, WindowEntriesAreFoundByTitleAndClassWithoutAGuiApplication)
{
    const TWindowHandle acad = PlatformRegisterWindowEntry(QStringLiteral("AutoCAD 2014 - [plan.dwg]"),
                                                           QStringLiteral("AfxFrameOrView"));
    const TWindowHandle ustn = PlatformRegisterWindowEntry(QStringLiteral("MicroStation V8i"), QStringLiteral("MstnTop"));
    ASSERT_NE(acad, 0u);
    ASSERT_NE(ustn, 0u);
    EXPECT_NE(acad, ustn);

    const QList<TTopLevelWindow> windows = PlatformTopLevelWindows();
    ASSERT_EQ(windows.size(), 2);
    // Entries are listed in the order they were registered.
    EXPECT_EQ(windows.at(0).Handle, acad);
    EXPECT_EQ(windows.at(0).Title, QStringLiteral("AutoCAD 2014 - [plan.dwg]"));
    // An entry belongs to the process that registered it, so its process id is our own.
    EXPECT_EQ(windows.at(1).ProcessId, qint64(::getpid()));

    // The class comes first and the title second; an empty one is left out of the search.
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QString()), ustn);
    EXPECT_EQ(PlatformFindWindow(QString(), QStringLiteral("AutoCAD 2014 - [plan.dwg]")), acad);
    // When both are given, one window must match both. Here the class belongs to the second window
    // and the title to the first, so nothing is found.
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QStringLiteral("AutoCAD 2014 - [plan.dwg]")), 0u);
    EXPECT_EQ(PlatformWindowProcessId(ustn), qint64(::getpid()));
    EXPECT_TRUE(PlatformIsWindowVisible(ustn));

    // Renamed and reclassed as a window of ours would be.
    EXPECT_TRUE(PlatformSetWindowTitle(ustn, QStringLiteral("MicroStation - plan.dgn")));
    EXPECT_TRUE(PlatformSetWindowClassName(ustn, QStringLiteral("Other")));
    EXPECT_EQ(PlatformWindowTitle(ustn), QStringLiteral("MicroStation - plan.dgn"));
    EXPECT_EQ(PlatformWindowClassName(ustn), QStringLiteral("Other"));
    // The search uses the current class, so the old one no longer leads to the window.
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QString()), 0u);

    EXPECT_TRUE(PlatformUnregisterWindowEntry(acad));
    // The first removal ended the entry, so the second has nothing to remove. From here on the old
    // handle is answered like one that never existed: no title, process id 0, not visible.
    EXPECT_FALSE(PlatformUnregisterWindowEntry(acad));
    EXPECT_EQ(PlatformFindWindow(QString(), QStringLiteral("AutoCAD 2014 - [plan.dwg]")), 0u);
    EXPECT_TRUE(PlatformWindowTitle(acad).isEmpty());
    EXPECT_EQ(PlatformWindowProcessId(acad), 0);
    EXPECT_FALSE(PlatformIsWindowVisible(acad));
    // Removing the last entry leaves the list empty, as the test without windows expects if it
    // runs later in the same process.
    EXPECT_TRUE(PlatformUnregisterWindowEntry(ustn));
    EXPECT_TRUE(PlatformTopLevelWindows().isEmpty());
}
