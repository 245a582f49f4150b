// The main window's spreadsheet-link item: enabled, and its click starts Brenlow from the
// program's own folder with no parameters of its own (the link adds its switches).
#include "AppIniFile.h"
#include "CarthisHostWindowTestSupport.h"
#include "CadLinkSettings.h"
#include "CarthisMain.h"
#include "Corvane.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

using namespace cadhosttest;

namespace {

class CarthisSpreadsheetLinkTest : public carthistest::TCarthisHostWindowTest
{
protected:
    void TearDown() override
    {
        delete Form;
        Form = nullptr;
        SetCarthisProgramStarter({});
        SetCorvaneProgramFolder(QString());
        TCarthisHostWindowTest::TearDown();
    }
};

} // namespace

TEST_F(CarthisSpreadsheetLinkTest, BindingsTable)
{
    struct Binding
    {
        const char *Item;
        QString Program;
    };
    const Binding bindings[] = {
        {"MenuItemSpreadsheetLink", QCoreApplication::applicationDirPath() + QStringLiteral("/Brenlow")},
    };
    UseColumn(THostColumn::Acad);
    MakeForm();
    for (const Binding &binding : bindings) {
        QStringList started;
        QStringList parameters{QStringLiteral("untouched")};
        SetCarthisProgramStarter([&](const QString &aProgram, const QStringList &aParameters) {
            started << aProgram;
            parameters = aParameters;
            return true;
        });
        QAction *item = Form->MenuItem(QLatin1String(binding.Item));
        ASSERT_TRUE(item) << binding.Item;
        EXPECT_TRUE(item->isEnabled()) << binding.Item;
        item->trigger();
        EXPECT_EQ(started, QStringList{binding.Program}) << binding.Item;
        EXPECT_TRUE(parameters.isEmpty()) << binding.Item;
    }
}

// The item without a starter hook: the real StartProgramWithCadLink starts "Brenlow" of the
// program's folder (here a temporary one holding a script of that name) in that folder, with
// the link's switches as its only arguments. The program is started detached; the test takes
// it as its own child once it is orphaned, so that it waits for the program's end, not for a
// time, and finds at once that nothing was started.
TEST_F(CarthisSpreadsheetLinkTest, ItemStartsBrenlowOfTheProgramFolderWithTheLinksSwitches)
{
    const QString programFolder = Folder.filePath(QStringLiteral("program folder"));
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString brenlow = programFolder + QStringLiteral("/Brenlow");
    {
        QFile script(brenlow);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "{ pwd; printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.args\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    SetCorvaneProgramFolder(programFolder);

    UseColumn(THostColumn::Acad);
    MakeForm();
    QAction *item = Form->MenuItem(QStringLiteral("MenuItemSpreadsheetLink"));
    ASSERT_TRUE(item);
    {
        // A detached program is orphaned at its start: as a subreaper this process becomes its
        // parent and can wait for it.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        item->trigger();
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        ASSERT_GT(ended, 0) << "no program was started";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    QFile recorded(brenlow + QStringLiteral(".args"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "every line ended";

    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    const QStringList switches = CadLinkCommandLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_TRUE(CadLinkCommandLine().startsWith(QLatin1String("/cad:12"))) << CadLinkCommandLine().toStdString();
    EXPECT_EQ(lines, QStringList({folder, QFileInfo(brenlow).absoluteFilePath()}) + switches);
}
