// The main window as the user meets it: each showing sets distances in text reports to two
// decimals, and the help items, where no help file is installed, say so and name where the
// program looks for the file.
#include "CarthisWindowsTestSupport.h"
#include "AppIniFile.h"
#include "UiTestSupport.h"

#include "CarthisMain.h"
#include "ReportNumbers.h"
#include "StdMessageDialog.h"
#include "VelmoraApplication.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

class CarthisMainShowingAndHelpTest : public carthistest::TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        fDecimals = DistanceDecimals;
        DistanceDecimals = 3; // as the reports start before the main window shows
        TCarthisWindowsTest::SetUp();
    }
    void TearDown() override
    {
        TCarthisWindowsTest::TearDown();
        DistanceDecimals = fDecimals;
    }
    // Runs aAction and gives the text of the message box it shows (answered with OK); empty when
    // none is shown.
    QString MessageOf(const std::function<void()> &aAction)
    {
        QString text;
        bool shown = false;
        uitest::OnNextModal(
            [&](QWidget *aModal) {
                auto *box = qobject_cast<TVmMessageDialog *>(aModal);
                ASSERT_TRUE(box);
                shown = true;
                text = box->Message()->text();
                box->Button(mbOK)->click();
            },
            nullptr, [](QWidget *aModal) { return qobject_cast<TVmMessageDialog *>(aModal) != nullptr; }, 3000);
        aAction();
        QApplication::processEvents();
        return shown ? text : QString();
    }

private:
    int fDecimals = 3;
};

} // namespace

TEST_F(CarthisMainShowingAndHelpTest, EveryShowingSetsTwoDecimalsOfDistances)
{
    EXPECT_EQ(DistanceDecimals, 2);
    EXPECT_EQ(FormatDistance(12.3456), QStringLiteral("12.35"));
    // A later showing (after the window came back from the tray) sets it again.
    DistanceDecimals = 4;
    Form->hide();
    Form->show();
    QApplication::processEvents();
    EXPECT_EQ(DistanceDecimals, 2);
}

TEST_F(CarthisMainShowingAndHelpTest, HelpItemsSayWhereTheMissingHelpFileIsSought)
{
    const QString sought = HelpFileSoughtPath();
    ASSERT_FALSE(sought.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(sought)) << "the tests run without an installed help file";
    // The program's folder, with the file of the language.
    EXPECT_EQ(QFileInfo(sought).absolutePath(), QFileInfo(GetAppProgramPath()).absolutePath());
    EXPECT_EQ(QFileInfo(sought).fileName(), QStringLiteral("Carthis_PL.chm"));
    EXPECT_TRUE(HelpFilePath().isEmpty());

    struct Case
    {
        const char *What;
        std::function<void()> Ask;
    } cases[] = {
        {"menu Pomoc / Pomoc", [this] { Trigger("MenuItemHelp1"); }},
        {"a ribbon command's help topic", [this] { TRibbonForm(Form, TMainMenuStyle::mmMenu).ExecuteHelp(TExecuteHelpType::ehTopic, 923); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString text = MessageOf(c.Ask);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Plik pomocy nie jest zainstalowany. Program szuka go tutaj:")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(sought))) << text.toStdString();
    }
}
