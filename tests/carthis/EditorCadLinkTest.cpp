// The CAD link with the real editor window registered as its drawing target (platform 50), off
// screen: the application and document the features get, the closed-polygon pick driven by
// clicks into the window, the drawing's sample point and the questions about the drawing.
#include "CadDrawingQueries.h"
#include "CadLinkServicesImpl.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "TalvaneCadLinkEditor.h"
#include "TalvaneMain.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class EditorCadLink : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        Frm = std::make_unique<TTalvaneFrm>();
        Frm->resize(900, 650);
        Frm->show();
        QApplication::processEvents();
        // One drawing unit a pixel, so that the snap radius is 8 units.
        Frm->View().SetScale(1.0);
        Frm->View().SetCenter({450, 300, 0});
        Frm->Redraw(false);
        RegisterTalvaneCadLinkEditor(Frm.get());
    }

    void TearDown() override
    {
        CadLinkTest::TearDown();
        Frm.reset();
    }

    std::shared_ptr<ICadModelPolylineEntity> AddPolyline(const TCadPoint3DArray &aPoints, bool aClosed)
    {
        const auto polyline = Frm->CadDoc->Get_ModelSpace()->Add3DPoly(aPoints);
        polyline->Set_Closed(aClosed);
        return polyline;
    }

    /// A click into the window at a world point, as the paint box delivers it: a press with no
    /// move before it, so that the pick snaps where it is pressed, not where an earlier pick did.
    void ClickAt(double x, double y, Qt::MouseButton aButton = Qt::LeftButton)
    {
        int px = 0, py = 0;
        Frm->View().WorldToScreen(x, y, px, py);
        QTest::mouseClick(Frm->Img, aButton, Qt::NoModifier, QPoint(px, py));
    }

    /// Plays the steps 30 ms apart while aPick waits; aSeen gets the status bar before each.
    bool PlayDuring(const std::vector<std::function<void()>> &aSteps, const std::function<bool()> &aPick,
                    QStringList *aSeen = nullptr)
    {
        QObject steps;
        int when = 30;
        for (const auto &step : aSteps) {
            QTimer::singleShot(when, &steps, [this, step, aSeen] {
                if (aSeen)
                    *aSeen << Frm->StatusPrompt->text();
                step();
            });
            when += 30;
        }
        bool stuck = false;
        QTimer::singleShot(when + 3000, &steps, [this, &stuck] {
            stuck = true;
            QTest::keyClick(Frm->Img, Qt::Key_Escape);
        });
        const bool result = aPick();
        EXPECT_FALSE(stuck) << "the pick went on waiting after the last step";
        return result;
    }

    std::unique_ptr<TTalvaneFrm> Frm;
};

TEST_F(EditorCadLink, ModelApplicationIsTheEditorsWithTheSameDocument)
{
    std::shared_ptr<ICadModelApplication> first, second;
    ASSERT_TRUE(GetCadModelApplication(first, capAutomatic));
    EXPECT_EQ(CadPlatform, cadRvxCad);
    EXPECT_EQ(first, Frm->CadApplication);
    EXPECT_FALSE(CadConnected) << "no connection stays open on the editor";
    EXPECT_TRUE(NotRunningTexts.isEmpty()) << "the editor is taken without looking for a CAD program";
    ASSERT_TRUE(GetCadModelApplication(second, capEntitiesCreating));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->Get_ActiveDocument(), second->Get_ActiveDocument());
    EXPECT_EQ(first->Get_ActiveDocument(), Frm->CadDoc);

    // What a feature adds to that document is the editor's drawing.
    first->Get_ActiveDocument()->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 10, 0}});
    EXPECT_EQ(Frm->CadDoc->Get_ModelSpace()->Get_Count(), 1);

    // The window gone, the link has no application to give.
    Frm.reset();
    std::shared_ptr<ICadModelApplication> none;
    EXPECT_FALSE(GetCadModelApplication(none, capAutomatic));
    EXPECT_FALSE(none);
}

TEST_F(EditorCadLink, ClosedPolygonPickAsksAgainOnAnOpenPolyline)
{
    const auto open = AddPolyline({{100, 100, 0}, {200, 100, 0}, {200, 200, 0}}, false);
    const auto closed = AddPolyline({{400, 100, 0}, {500, 100, 0}, {500, 200, 0}, {400, 200, 0}}, true);
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(GetCadModelApplication(application, capAutomatic));
    const QString again = QStringLiteral("Nieprawidłowy element. Wymagana polilinia zamknięta (poligon).");
    const QString prompt = QStringLiteral("Wskaż obszar");

    struct Case
    {
        const char *Name;
        std::vector<std::function<void()>> Steps;
        std::shared_ptr<ICadModelEntity> Expected;
        QStringList Seen; // the status bar before each step
    };
    const std::vector<Case> cases = {
        {"closed at once", {[&] { ClickAt(402, 103); }}, closed, {prompt}},
        {"open, then closed", {[&] { ClickAt(150, 101); }, [&] { ClickAt(500, 150); }}, closed, {prompt, again + QLatin1Char(' ') + prompt}},
        {"open, then Escape", {[&] { ClickAt(150, 101); }, [&] { QTest::keyClick(Frm->Img, Qt::Key_Escape); }}, nullptr,
         {prompt, again + QLatin1Char(' ') + prompt}},
        {"right click", {[&] { ClickAt(402, 103, Qt::RightButton); }}, nullptr, {prompt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<ICadModelEntity> entity = open;
        QStringList seen;
        const bool answer =
            PlayDuring(c.Steps, [&] { return GetClosedPolygonEntity(application, prompt, entity); }, &seen);
        EXPECT_EQ(answer, c.Expected != nullptr);
        EXPECT_EQ(entity, c.Expected);
        EXPECT_EQ(seen, c.Seen);
        EXPECT_EQ(Frm->CadWorkingMode, 0);
    }
}

TEST_F(EditorCadLink, DrawingQuestionsAnsweredByTheEditorsDrawing)
{
    double northing = -1, easting = -1;
    EXPECT_FALSE(GetDrawingSamplePoint(northing, easting)) << "an empty drawing has no sample point";
    EXPECT_EQ(CadPlatform, cadRvxCad);

    AddPolyline({{1000, 2000, 0}, {1400, 2000, 0}, {1400, 2600, 0}}, false);
    AddPolyline({{1100, 2100, 0}, {1200, 2200, 0}}, false);
    ASSERT_TRUE(GetDrawingSamplePoint(northing, easting));
    EXPECT_DOUBLE_EQ(northing, 2300) << "northing first: the centre of the extents in Y";
    EXPECT_DOUBLE_EQ(easting, 1200);

    EXPECT_TRUE(IsCadDrawing3D());
    EXPECT_EQ(GetCadDrawingFileName(), QString()) << "a drawing never saved has no file";

    const auto services = CreateCadLinkServices();
    services->ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("wczytuję działki"));
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Import GML: wczytuję działki"));
    EXPECT_FALSE(CadConnected);
}

} // namespace
