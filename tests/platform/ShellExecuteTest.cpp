// Starting programs: parameters reach the program as arguments, never through a command interpreter.
#include "ShellExecute.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST(ShellExecute, PassesParametersAsArgumentsWithoutShell)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("args.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script collects its lines in args.tmp and renames it last, so once args.txt exists
        // it is complete.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args.tmp; done\n"
                "pwd >> args.tmp\nmv args.tmp args.txt\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The bare script name is found in the folder given as the third argument. Only spaces and
    // double quotes shape the parameters: "two words" stays together, while $(touch pwned2) splits
    // into two plain arguments.
    const int rc = PlatformShellExecute("args.sh", R"(one "two words" ;touch pwned $(touch pwned2) `id`)",
                                        dir.path(), 1);
    // Follows the ShellExecute convention that results above 32 mean success.
    EXPECT_GT(rc, 32);

    const QString out = dir.filePath("args.txt");
    QDeadlineTimer deadline(10000);
    // The call does not wait for the program, so its output is polled for up to ten seconds.
    while (!QFileInfo::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"one", "two words", ";touch", "pwned", "$(touch", "pwned2)", "`id`",
                                  QFileInfo(dir.path()).canonicalFilePath()}));
    // The script runs in dir, so a command interpreter acting on the parameters would have left
    // these files here.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pwned2")));
}

TEST(ShellExecute, MissingFileIsReportedAsFailure)
{
    QTemporaryDir dir;
    EXPECT_EQ(PlatformShellExecute("nothing-here.exe", "", dir.path(), 1), SHELL_ERROR_FILE_NOT_FOUND);
    // An empty name gives the same error as a missing file instead of starting something in the
    // folder.
    EXPECT_EQ(PlatformShellExecute("", "", dir.path(), 1), SHELL_ERROR_FILE_NOT_FOUND);
}
