// The point information and county GML items of the main window: enabled, and each click reaches
// its feature (the picked point in the point window, the county window); an arrived county file
// goes to the registered drawer.
#include "AppIniFile.h"
#include "CacheInfo.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CarthisMain.h"
#include "CarthisWfsCommands.h"
#include "Corvane.h"
#include "EGiBWojewodztwoPowiat.h"
#include "KvoGeoportalDownloader.h"
#include "PointInfo.h"
#include "RecordingCadLink.h"
#include "Registry.h"
#include "CarthisTestSettings.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Answers the point pick with a point of the 2000 zone 7 and records the prompt.
class TCarthisWfsPicks : public testsupport::TRecordingCadApplication
{
public:
    QStringList Prompts;
    bool GetPoint(const QString &aPrompt, TCadPoint3D &aPoint) override
    {
        Prompts << aPrompt;
        aPoint = TCadPoint3D{7500000, 5787000, 101.5};
        return true;
    }
    bool GetPoint(const QString &aPrompt, double &x, double &y, double &z) override
    {
        Prompts << aPrompt;
        x = 7500000;
        y = 5787000;
        z = 101.5;
        return true;
    }
};

class CarthisWfsCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        carthistest::StartTestSettings(Dir.path());
        // The county list is asked of a service that does not answer here.
        OldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(QStringLiteral("http://127.0.0.1:9/"));
    }
    void TearDown() override
    {
        delete Form.data();
        delete TPointInfoFrm::Instance();
        TPointInfoFrm::SetPointServices({});
        TfrmEGiBWojewodztwoPowiat::SetDialogRunner({});
        SetCountyGmlDrawer({});
        TKvoGeoportalDownloader::SetServiceBaseUrl(OldBase);
        carthistest::EndTestSettings();
    }

    QTemporaryDir Dir;
    QPointer<TCarthisFrm> Form;
    QString OldBase;
};

} // namespace

TEST_F(CarthisWfsCommandsTest, ItemsEnabledAndEachClickReachesItsFeature)
{
    Form = new TCarthisFrm({}, false);
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    auto picks = std::make_shared<TCarthisWfsPicks>();
    link->Application = picks;
    SetCadLinkServices(link);
    // No geoportal lookup in this test.
    TPointInfoServices services;
    services.PobierzDzialkaInfo = [](double, double, QString &, QString &, QString &, QString &, QString &, QString &,
                                     QString &, QString &, QString &) { return 0; };
    services.PobierzRzednaNMT = [](double, double) { return 1e20; };
    TPointInfoFrm::SetPointServices(services);

    for (const char *name : {"MenuItemPoinIinformation", "MenuItemPobierzGMLGruntyibudynkipowiatu"}) {
        QAction *item = Form->MenuItem(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }

    // 103: the picked point (CAD X easting, Y northing) in the point window.
    QStringList shown;
    uitest::OnNextModal([&](QWidget *aWindow) {
        if (auto *window = dynamic_cast<TPointInfoFrm *>(aWindow)) {
            window->WaitForLookup();
            shown = window->Memo1->PlainLines();
        }
        static_cast<QDialog *>(aWindow)->accept();
    });
    Form->MenuItem(QStringLiteral("MenuItemPoinIinformation"))->trigger();
    EXPECT_EQ(picks->Prompts, QStringList({"Wskaż punkt:"}));
    ASSERT_GE(shown.size(), 3) << qPrintable(shown.join('\n'));
    EXPECT_EQ(shown.mid(0, 3), QStringList({"X:   5787000.00", "Y:   7500000.00", "H:   101.50"}));

    // 345: the county window, with the item's caption as the task's name.
    QStringList modes;
    TfrmEGiBWojewodztwoPowiat::SetDialogRunner([&](TfrmEGiBWojewodztwoPowiat &aForm) {
        modes << (aForm.frmPickWojewodztwoPowiat ? QStringLiteral("county") : QStringLiteral("maps"));
        return int(QDialog::Rejected);
    });
    Form->MenuItem(QStringLiteral("MenuItemPobierzGMLGruntyibudynkipowiatu"))->trigger();
    EXPECT_EQ(modes, QStringList({"county"}));

    // An arrived file goes to the registered drawer.
    QStringList drawn;
    SetCountyGmlDrawer([&](const QString &aPath) { drawn << aPath; });
    DrawCountyGmlFile(QStringLiteral("/tmp/Powiat X Działki.gml"));
    EXPECT_EQ(drawn, QStringList({"/tmp/Powiat X Działki.gml"}));
}
