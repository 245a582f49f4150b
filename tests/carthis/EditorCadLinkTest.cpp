// The CAD link with the real editor window registered as its drawing target (platform 50), off
// screen: the application and document the features get, the closed-polygon pick driven by
// clicks into the window, the drawing's sample point and the questions about the drawing.
#include "CadDrawingQueries.h"
#include "CadLinkServicesImpl.h"
#include "CadPointInput.h"
#include "CadReadBack.h"
#include "CadShapeInput.h"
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

// Runs the editor window both as the application that features ask for and as the target of mouse
// picks. The fixture builds the window over the base fixture, fixes the view and registers the
// window, so the link functions work on the same CadDoc that the tests fill directly. A pick
// blocks until it gets input, so PlayDuring queues clicks and keys on timers before it starts the
// pick. Tests then compare what the link hands out with the entities put into the drawing, by
// pointer where it matters whether the caller holds the drawing's own object or a copy.
class EditorCadLink : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        Frm = std::make_unique<TTalvaneFrm>();
        Frm->resize(900, 650);
        Frm->show();
        // Lets the show and resize take effect before the view is set and clicks are mapped to
        // pixels.
        QApplication::processEvents();
        // One drawing unit a pixel, so that the snap radius is 8 units.
        Frm->View().SetScale(1.0);
        // With this centre the clicked points fall inside the 900 by 650 window: (10, 10) lies 440
        // units left of the centre and 290 from it in Y.
        Frm->View().SetCenter({450, 300, 0});
        Frm->Redraw(false);
        // The link gets a plain pointer; the fixture keeps ownership and decides when the window
        // goes.
        RegisterTalvaneCadLinkEditor(Frm.get());
    }

    void TearDown() override
    {
        // The base cleans up while the window still exists. A test may already have destroyed the
        // window itself; the second reset then does nothing.
        CadLinkTest::TearDown();
        Frm.reset();
    }

    // Returns the drawing's own entity, so tests can change it later and compare pointers with it.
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
        // Pixels are whole numbers, so a picked point can differ from the world point by a
        // fraction of a unit; the tests compare with a tolerance.
        Frm->View().WorldToScreen(x, y, px, py);
        QTest::mouseClick(Frm->Img, aButton, Qt::NoModifier, QPoint(px, py));
    }

    /// Plays the steps 30 ms apart while aPick waits; aSeen gets the status bar before each.
    bool PlayDuring(const std::vector<std::function<void()>> &aSteps, const std::function<bool()> &aPick,
                    QStringList *aSeen = nullptr)
    {
        // Context object of all the timers: when this method returns, its destruction cancels
        // those not yet fired, so none of them touches the locals captured by reference. If the
        // pick ends early, the later steps are dropped and aSeen comes out shorter.
        QObject steps;
        int when = 30;
        for (const auto &step : aSteps) {
            QTimer::singleShot(when, &steps, [this, step, aSeen] {
                // Read before the step acts, so entry 0 is the prompt the pick opened with and
                // entry 1 is what the first step turned it into.
                if (aSeen)
                    *aSeen << Frm->StatusPrompt->text();
                step();
            });
            when += 30;
        }
        bool stuck = false;
        // Keeps a pick that goes on waiting from hanging the run: Escape ends it and the flag
        // fails the test. With two steps, at 30 and 60 ms, this fires at 3090 ms.
        QTimer::singleShot(when + 3000, &steps, [this, &stuck] {
            stuck = true;
            QTest::keyClick(Frm->Img, Qt::Key_Escape);
        });
        // The timers fire inside this call, while the pick waits for events.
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
    // The polyline was added through the link's application, and the count is read from the
    // window's document.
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
        // Its length also shows how many steps ran before the pick ended.
        QStringList Seen; // the status bar before each step
    };
    // The clicks rely on the snap radius of 8: (402, 103) is 2 units from the closed polyline's
    // left edge, (150, 101) is 1 unit from the open one's first segment, and (500, 150) lies on
    // the closed one's right edge.
    const std::vector<Case> cases = {
        {"closed at once", {[&] { ClickAt(402, 103); }}, closed, {prompt}},
        {"open, then closed", {[&] { ClickAt(150, 101); }, [&] { ClickAt(500, 150); }}, closed, {prompt, again + QLatin1Char(' ') + prompt}},
        {"open, then Escape", {[&] { ClickAt(150, 101); }, [&] { QTest::keyClick(Frm->Img, Qt::Key_Escape); }}, nullptr,
         {prompt, again + QLatin1Char(' ') + prompt}},
        {"right click", {[&] { ClickAt(402, 103, Qt::RightButton); }}, nullptr, {prompt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts as a real entity, so the cases that expect null also prove that a given-up pick
        // clears the caller's variable.
        std::shared_ptr<ICadModelEntity> entity = open;
        QStringList seen;
        const bool answer =
            PlayDuring(c.Steps, [&] { return GetClosedPolygonEntity(application, prompt, entity); }, &seen);
        EXPECT_EQ(answer, c.Expected != nullptr);
        EXPECT_EQ(entity, c.Expected);
        EXPECT_EQ(seen, c.Seen);
        // However the pick ended, the window must be back out of its picking mode.
        EXPECT_EQ(Frm->CadWorkingMode, 0);
    }
}

TEST_F(EditorCadLink, DrawingQuestionsAnsweredByTheEditorsDrawing)
{
    double northing = -1, easting = -1;
    EXPECT_FALSE(GetDrawingSamplePoint(northing, easting)) << "an empty drawing has no sample point";
    // The platform is set even though the question itself got no answer.
    EXPECT_EQ(CadPlatform, cadRvxCad);

    AddPolyline({{1000, 2000, 0}, {1400, 2000, 0}, {1400, 2600, 0}}, false);
    AddPolyline({{1100, 2100, 0}, {1200, 2200, 0}}, false);
    // The extents run from 1000 to 1400 in X and from 2000 to 2600 in Y, so the centre is (1200,
    // 2300). The second polyline lies inside them and must not shift the point, as an average of
    // the vertices would (1220 in X).
    ASSERT_TRUE(GetDrawingSamplePoint(northing, easting));
    EXPECT_DOUBLE_EQ(northing, 2300) << "northing first: the centre of the extents in Y";
    EXPECT_DOUBLE_EQ(easting, 1200);

    // Holds although every vertex has Z 0.
    EXPECT_TRUE(IsCadDrawing3D());
    EXPECT_EQ(GetCadDrawingFileName(), QString()) << "a drawing never saved has no file";

    const auto services = CreateCadLinkServices();
    services->ShowCadPrompt(QStringLiteral("Import GML"), QStringLiteral("wczytuję działki"));
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Import GML: wczytuję działki"));
    EXPECT_FALSE(CadConnected);
}

TEST_F(EditorCadLink, DrawingReadBackGivesCopiesOfTheEditorsEntities)
{
    const auto space = Frm->CadDoc->Get_ModelSpace();
    Frm->CadDoc->Get_Layers()->Add(QStringLiteral("Działki"));
    const auto line = AddPolyline({{100, 100, 5}, {300, 100, 7}}, false);
    line->Set_Handle(QStringLiteral("1A"));
    line->Set_LayerName(QStringLiteral("Działki"));
    line->Set_Color(3);
    line->Set_XDataString(QStringLiteral("NAZWA=Łąka;POW=12,5"));
    const auto circle = space->AddCircle(TCadPoint3D{500, 300, 0}, 20);
    circle->Set_Handle(QStringLiteral("2B"));
    circle->Set_LayerName(QStringLiteral("Studnie"));
    // The selected circle is also the last entity and on another layer than the line, so the
    // selection and the last layer run both give it alone.
    circle->Set_Selected(true);
    std::shared_ptr<ICadModelApplication> application;
    ASSERT_TRUE(GetCadModelApplication(application, capAutomatic));
    ASSERT_EQ(CadPlatform, cadRvxCad);

    // A null list gives an empty result, so a read that finds nothing may return either null or an
    // empty list.
    const auto handles = [](const std::shared_ptr<ICadModelEntities> &aEntities) {
        QStringList list;
        for (int i = 0; aEntities && i < aEntities->Get_Count(); ++i)
            list << aEntities->Item(i)->Get_Handle();
        return list;
    };
    struct Case
    {
        const char *Name;
        int Mode;
        QString Handle;
        QStringList Expected;
        QString Xdata; // of the line, when read
    };
    // Taken back from the line, so the comparison uses the text as the entity stores it.
    const QString xdata = line->Get_XDataString();
    // The handle "1a" must find "1A", so case does not matter. Mode 10 reads the same two entities
    // as mode 0 but leaves the line's extended data empty.
    const std::vector<Case> cases = {
        {"whole drawing", 0, {}, {QStringLiteral("1A"), QStringLiteral("2B")}, xdata},
        {"selection", 1, {}, {QStringLiteral("2B")}, {}},
        {"last layer run", 2, {}, {QStringLiteral("2B")}, {}},
        {"by handle", 4, QStringLiteral("1a"), {QStringLiteral("1A")}, xdata},
        {"by a handle of nothing", 4, QStringLiteral("FFFF"), {}, {}},
        {"whole drawing without extended data", 10, {}, {QStringLiteral("1A"), QStringLiteral("2B")}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<ICadModelEntities> read;
        double n = 0, e = 0, z = 0;
        ReadCadEntities(c.Mode, c.Handle, n, e, z, QString(), read);
        ASSERT_EQ(handles(read), c.Expected);
        for (int i = 0; read && i < read->Get_Count(); ++i) {
            const auto copy = read->Item(i);
            // Chooses the original that the copy stands for; pointers of one type are needed for
            // the comparison.
            EXPECT_NE(copy, c.Expected[i] == QLatin1String("1A") ? std::shared_ptr<ICadModelEntity>(line)
                                                                  : std::shared_ptr<ICadModelEntity>(circle))
                << "the caller gets copies, never the drawing's own entities";
            // Matters for the circle, whose original is selected.
            EXPECT_FALSE(copy->Get_Selected());
            if (copy->Get_Handle() == QLatin1String("1A")) {
                EXPECT_EQ(copy->Get_LayerName(), QStringLiteral("Działki"));
                EXPECT_EQ(copy->Get_Color(), 3);
                EXPECT_EQ(copy->Get_XDataString(), c.Xdata);
                const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(copy);
                ASSERT_TRUE(polyline);
                // The second vertex was drawn at height 7, so the copy keeps Z as well as the plan
                // position.
                EXPECT_EQ(polyline->Get_Vertex(1).Z, 7);
            }
        }
    }
    EXPECT_TRUE(circle->Get_Selected()) << "reading leaves the user's selection as it was";
    // The copies must not end up in the drawing they were read from.
    EXPECT_EQ(space->Get_Count(), 2);

    // A document of the drawing holds every layer, the selection only its entities.
    std::shared_ptr<ICadModelDocument> document;
    // True asks for the selection. The layer checked below belongs to the unselected line, so
    // layers are not cut down to those in use.
    ReadCadDrawingDocument(true, document);
    ASSERT_TRUE(document);
    EXPECT_EQ(handles(document->Get_ModelSpace()), QStringList{QStringLiteral("2B")});
    EXPECT_TRUE(document->Get_Layers()->GetByName(QStringLiteral("Działki")));
    ReadCadDrawingDocument(false, document);
    ASSERT_TRUE(document);
    EXPECT_EQ(handles(document->Get_ModelSpace()), QStringList({QStringLiteral("1A"), QStringLiteral("2B")}));
}

TEST_F(EditorCadLink, PicksInTheEditorTakeTheClickedEntityOrNothing)
{
    const auto line = AddPolyline({{100, 100, 0}, {300, 100, 0}}, false);
    line->Set_Handle(QStringLiteral("1A"));
    const QString prompt = QStringLiteral("Wskaż linię trasy");
    struct Case
    {
        const char *Name;
        std::vector<std::function<void()>> Steps;
        QString Handle; // empty: nothing picked
    };
    // (600, 500) is far beyond the snap radius of the line, so that click must leave the pick
    // waiting for the next one.
    const std::vector<Case> cases = {
        {"on the line", {[&] { ClickAt(200, 101); }}, QStringLiteral("1A")},
        {"on nothing, then on the line", {[&] { ClickAt(600, 500); }, [&] { ClickAt(150, 99); }}, QStringLiteral("1A")},
        {"Escape", {[&] { QTest::keyClick(Frm->Img, Qt::Key_Escape); }}, QString()},
        {"right button", {[&] { ClickAt(200, 101, Qt::RightButton); }}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<ICadModelEntity> picked;
        double x = -1, y = -1, z = -1;
        QStringList seen;
        PlayDuring(c.Steps, [&] {
            PickCadModelEntityEx(prompt, x, y, z, picked);
            return picked != nullptr;
        }, &seen);
        EXPECT_EQ(picked ? picked->Get_Handle() : QString(), c.Handle);
        // value(0) gives an empty string if no step ran, so the check fails instead of reading
        // past the end.
        EXPECT_EQ(seen.value(0), prompt) << "the prompt stands in the editor's status bar";
        if (picked) {
            EXPECT_NE(picked, std::shared_ptr<ICadModelEntity>(line));
            EXPECT_NEAR(x, 100, 2) << "northing first: the clicked point's y";
            // One tolerance serves both clicks: the easting is 200 in the first case and 150 in
            // the second, 50 away.
            EXPECT_NEAR(y, c.Handle.isEmpty() ? 0 : 200, 60);
        }
        EXPECT_EQ(Frm->CadWorkingMode, 0);

        // The handle pick of the same click.
        QString handle = QStringLiteral("stale");
        PlayDuring(c.Steps, [&] {
            PickCadEntity(prompt, handle);
            return !handle.isEmpty();
        });
        EXPECT_EQ(handle, c.Handle);
    }

    // A polygon: three clicks, the right button ends it; Escape gives none.
    std::vector<double> ys, xs;
    // Neither start value is a possible answer, so an output left unset is noticed.
    int count = -1;
    int result = -1;
    // The closing right click at (50, 50) adds no vertex: the count stays 3.
    PlayDuring({[&] { ClickAt(10, 10); }, [&] { ClickAt(110, 10); }, [&] { ClickAt(110, 90); },
                [&] { ClickAt(50, 50, Qt::RightButton); }},
               [&] {
                   result = GetCadShape(QStringLiteral("Wskaż obszar"), ys, xs, count);
                   return result == 1;
               });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(xs.size(), 3u);
    ASSERT_EQ(ys.size(), 3u);
    const double expectedX[] = {10, 110, 110}, expectedY[] = {10, 10, 90};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(xs[i], expectedX[i], 1) << "one pixel is one unit";
        EXPECT_NEAR(ys[i], expectedY[i], 1);
    }
    // The arrays and count still hold the first polygon, so the count of 0 below shows that Escape
    // resets it even after one point was placed.
    PlayDuring({[&] { ClickAt(10, 10); }, [&] { QTest::keyClick(Frm->Img, Qt::Key_Escape); }}, [&] {
        result = GetCadShape(QStringLiteral("Wskaż obszar"), ys, xs, count);
        return result == 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 0);
}

} // namespace
