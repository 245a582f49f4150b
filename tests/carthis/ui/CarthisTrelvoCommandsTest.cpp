// The main window's drawing-service commands against the CAD host: the five items are enabled and
// each click reaches its feature (the height window, flattening, map cutting, the text-moving
// dialog, the arcs window made once); a main window made again gets a new service.
#include "AppIniFile.h"
#include "ArcsToPolylinesForm.h"
#include "CarthisHostWindowTestSupport.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "TextAutoMoveSetup.h"
#include "TransH.h"
#include "TrelvoService.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>

#include <gtest/gtest.h>

using namespace cadhosttest;
using uitest::OnNextModal;

namespace {

class CarthisTrelvoCommandsTest : public carthistest::TCarthisHostWindowTest
{
protected:
    void TearDown() override
    {
        delete Form;
        Form = nullptr;
        SetTransHExecuteHook({});
        TCarthisHostWindowTest::TearDown();
    }
    void Click(const char *aItem)
    {
        QAction *item = Form->MenuItem(QLatin1String(aItem));
        ASSERT_TRUE(item) << aItem;
        item->trigger();
    }
    QString Trace() const { return Host->Trace().join(QLatin1Char('\n')); }

};

} // namespace

TEST_F(CarthisTrelvoCommandsTest, ItemsEnabledAndEachClickReachesItsFeature)
{
    UseColumn(THostColumn::Acad);
    MakeForm();
    for (const char *name : {"MenuItemMapProcessingTranslation", "MenuItemMapProcessingFlatten3DDrawing",
                             "MenuItemMapProcessingTextExpansion", "MenuItemMapProcessingCurvesToPolyLine",
                             "MenuItemMapProcessingMapCutting"}) {
        QAction *item = Form->MenuItem(QLatin1String(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }

    // The height window gets the window's one service.
    int runs = 0;
    SetTransHExecuteHook([&](const std::shared_ptr<IFormOwner> &, TTrelvoService &aService) {
        ++runs;
        EXPECT_EQ(&aService, TTrelvoService::Instance());
        EXPECT_DOUBLE_EQ(aService.MaxPointDistance(), 1.0);
        EXPECT_NE(aService.PointTable(), nullptr);
    });
    Click("MenuItemMapProcessingTranslation");
    EXPECT_EQ(runs, 1);

    Click("MenuItemMapProcessingFlatten3DDrawing");
    EXPECT_TRUE(Trace().contains(QStringLiteral("_.MOVE"))) << qPrintable(Trace());
    Host->ClearTrace();
    Click("MenuItemMapProcessingMapCutting");
    EXPECT_TRUE(Trace().contains(QStringLiteral("CookieCutter2"))) << qPrintable(Trace());

    // The text-moving dialog, modal, with its two boxes ticked.
    bool sawSetup = false;
    OnNextModal([&](QWidget *aWindow) {
        auto *dialog = dynamic_cast<TTextAutoMoveSetupFrm *>(aWindow);
        sawSetup = dialog && dialog->CheckBoxOnlySelected->isChecked() && dialog->CheckBoxLeaders->isChecked();
        static_cast<QDialog *>(aWindow)->reject();
    });
    Click("MenuItemMapProcessingTextExpansion");
    EXPECT_TRUE(sawSetup);

    // The arcs window: made once, shown modally each time.
    QWidget *firstArcs = nullptr;
    for (int i = 0; i < 2; ++i) {
        QWidget *shown = nullptr;
        OnNextModal([&](QWidget *aWindow) {
            shown = aWindow;
            static_cast<QDialog *>(aWindow)->reject();
        });
        Click("MenuItemMapProcessingCurvesToPolyLine");
        ASSERT_TRUE(dynamic_cast<TArcsToPolylinesFrm *>(shown));
        if (i == 0)
            firstArcs = shown;
        EXPECT_EQ(shown, firstArcs);
    }
    EXPECT_EQ(TArcsToPolylinesFrm::Instance(), firstArcs);
}

TEST_F(CarthisTrelvoCommandsTest, MainWindowMadeAgainGetsANewService)
{
    MakeForm();
    const TTrelvoService *first = TTrelvoService::Instance();
    ASSERT_NE(first, nullptr);
    delete Form;
    Form = nullptr;
    EXPECT_EQ(TTrelvoService::Instance(), nullptr);
    EXPECT_EQ(TArcsToPolylinesFrm::Instance(), nullptr);
    EXPECT_NO_THROW(MakeForm());
    EXPECT_NE(TTrelvoService::Instance(), nullptr);
}
