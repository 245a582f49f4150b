// The main window without the editor, on the CAD host of a column: settings in the test's own
// folder, messages answered by the recording client, menu items triggered as a click does.
#pragma once

#include "AppIniFile.h"
#include "CadClientApplicationIntf.h"
#include "CadHostTestSupport.h"
#include "CarthisMain.h"

#include <QAction>

#include <gtest/gtest.h>

namespace carthistest {

class TCarthisHostWindowTest : public cadhosttest::CadHostTest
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
        DoneAppIniFile();
        CadHostTest::TearDown();
    }
    /// \brief A new main window (the one before it closed); the CAD client is the recording one.
    void MakeForm()
    {
        delete Form;
        Form = new TCarthisFrm({}, false);
        SetCadClientApplication(Client);
    }
    /// \brief Triggers the main window's menu item, as a click on it does; fails when it is
    /// missing or disabled.
    void Trigger(const char *aName)
    {
        QAction *item = Form ? Form->MenuItem(QLatin1String(aName)) : nullptr;
        ASSERT_TRUE(item) << aName;
        ASSERT_TRUE(item->isEnabled()) << aName;
        item->trigger();
    }

    TCarthisFrm *Form = nullptr;
};

} // namespace carthistest
