// The main window's spreadsheet-link item: enabled, and its click starts Brenlow from the
// program's own folder with no parameters of its own (the link adds its switches).
#include "AppIniFile.h"
#include "CadHostTestSupport.h"
#include "CarthisMain.h"
#include "Corvane.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

class CarthisSpreadsheetLinkTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        InitAppIniFile(Folder.filePath(QStringLiteral("Carthis")));
    }
    void TearDown() override
    {
        delete Form;
        Form = nullptr;
        SetCarthisProgramStarter({});
        DoneAppIniFile();
        CadHostTest::TearDown();
    }
    TCarthisFrm *Form = nullptr;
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
    Form = new TCarthisFrm({}, false);
    SetCadClientApplication(Client);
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
