// Brenlow's windows on a 1280 x 800 screen: the tool window with either set of buttons and the
// options dialog lie inside the screen with all their controls (see uitest::FitProblems).
#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "BrenlowButtonsOptions.h"
#include "BrenlowSheetTestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BrenlowWindowsFitOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!uitest::OnFitScreen())
            GTEST_SKIP() << "runs on a 1280 x 800 screen, started by BrenlowWindowsFit";
        ASSERT_TRUE(Folder.isValid());
        // The settings file beside the program is the one used when it exists: the test's own.
        QFile ini(Folder.filePath(QStringLiteral("Brenlow.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        InitAppIniFile(Folder.filePath(QStringLiteral("Brenlow")));
    }
    void TearDown() override
    {
        if (uitest::OnFitScreen())
            DoneAppIniFile();
    }
    QTemporaryDir Folder;
};

} // namespace

TEST_F(BrenlowWindowsFitOnScreen, ToolWindowAndOptionsLieInsideTheScreen)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    const auto expectFits = [&screen](QWidget *aWindow, const char *aName) {
        aWindow->show();
        QApplication::processEvents();
        const QStringList problems = uitest::FitProblems(aWindow, screen);
        EXPECT_TRUE(problems.isEmpty()) << aName << ":\n  " << qPrintable(problems.join(QStringLiteral("\n  ")));
    };
    auto form = std::make_unique<TBrenlowButtonsFrm>();
    form->SetSheet(std::make_shared<brenlowtest::TMemoryBrenlowSheet>());
    // The first showing connects to the sheet in memory, never to an office.
    form->SetSheetConnector([] { return true; });
    expectFits(form.get(), "tool window, three buttons");
    form->MenuItemButtonsAll->trigger();
    expectFits(form.get(), "tool window, five buttons");
    TBrenlowButtonsOptionsFrm options(form.get());
    expectFits(&options, "options");
}

TEST(BrenlowWindowsFit, WindowsFitA1280x800Screen)
{
    uitest::ExpectCasesPassOnFitScreen(QStringLiteral("BrenlowWindowsFitOnScreen.*"));
}
