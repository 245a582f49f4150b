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
    const qint64 ended = child.processId();
    child.kill();
    child.waitForFinished();
    EXPECT_TRUE(PlatformProcessExeName(ended).isEmpty());
    EXPECT_TRUE(PlatformProcessExeName(0).isEmpty());
}

TEST(TopLevelWindows, WithoutAGuiApplicationThereAreNoWindows)
{
    EXPECT_TRUE(PlatformTopLevelWindows().isEmpty());
    EXPECT_EQ(PlatformWindowProcessId(0x1234), 0);
    EXPECT_FALSE(PlatformSetWindowTopMost(0x1234, true));
    EXPECT_EQ(PlatformFindWindow(QStringLiteral("MstnTop"), QString()), 0u);
    EXPECT_FALSE(PlatformSetWindowClassName(0x1234, QStringLiteral("MstnTop")));
    EXPECT_FALSE(PlatformShowWindowNormal(0x1234));
    EXPECT_FALSE(PlatformSetForegroundWindow(0x1234));
    PlatformSetMainWindow(0x1234);
    EXPECT_EQ(PlatformMainWindow(), 0u);
}
