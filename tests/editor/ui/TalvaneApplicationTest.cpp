// The editor window as a drawing target: each pick against what the user does while it waits
// (left and right clicks, Escape, another tool, a zoom in between, the window closed or deleted,
// the program ending), snapped points, rubber bands, prompts, zooms, the selection as a document
// and the link's editor over the window.
#include "TalvaneTestSupport.h"

#include "TalvaneApplication.h"
#include "TalvaneCadLinkEditor.h"

#include "StdDialogs.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <vector>

using talvanetest::TalvaneFixture;

namespace {

/// What the user does while a pick waits, one step at a time.
enum class TUserAct { Left, Right, Move, Escape, DrawTool, ZoomTool, Close, SendPoint };

// One user action and where it happens. X and Y are drawing coordinates: a left click at (400,
// 300) on empty ground is expected back as the point (400, 300). Escape, the tools and Close
// ignore them, so those steps are written with the action alone and both stay 0.
struct TUserStep
{
    TUserAct Act;
    double X = 0, Y = 0;
};

// Fixture for tests that ask the window for input and play the user at the same time. A pick
// blocks the test body, so the user's actions are planned on Clock beforehand and run from inside
// the pick's own wait. The drawing starts with one entity, Line, which is why the tests below
// expect a count of 1.
class TalvanePicks : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        TalvaneFixture::SetUp();
        // The window holds its application as an interface, while the tests also call Picking,
        // WaitForInput and SendDataPoint. The cast shares ownership, so App keeps the application
        // alive beside the window until it is reset.
        App = std::dynamic_pointer_cast<TTalvaneApplication>(Frm->CadApplication);
        ASSERT_TRUE(App);
        // Key point (100, 100) within the snap radius of (105, 104); (400, 300) is far from it.
        Line = AddLine({{100, 100, 0}, {300, 100, 0}});
        // Saved, the line stays when the user closes the window during a pick (a drawing refused
        // at the close would go with the window); a question would be answered "No".
        ASSERT_TRUE(fDir.isValid());
        ASSERT_TRUE(Frm->SaveDrawingAs(fDir.filePath(QStringLiteral("picks.dxf"))));
        // The hook that was set before is kept, because TearDown has to put it back for the tests
        // that follow.
        fPreviousHook = SetMessageDialogHook([](const QString &, TMsgDlgType, TMsgDlgButtons, qint64) { return mrNo; });
    }

    void TearDown() override
    {
        SetMessageDialogHook(fPreviousHook);
        TalvaneFixture::TearDown();
    }

    // Plays one step into the window through the input the user would use: mouse and key events,
    // the tool actions, or the close of the window. The exception is SendPoint, which hands the
    // point straight to the application.
    void Do(const TUserStep &aStep)
    {
        // Steps run from the clock, possibly after the window object has been deleted; Frm is then
        // null and the step does nothing.
        if (!Frm)
            return;
        switch (aStep.Act) {
        case TUserAct::Left:
            Click(aStep.X, aStep.Y);
            break;
        case TUserAct::Right:
            Click(aStep.X, aStep.Y, Qt::RightButton);
            break;
        case TUserAct::Move:
            Move(aStep.X, aStep.Y);
            break;
        case TUserAct::Escape:
            // The key goes to the drawing area Img, which is also where the time-out in PlayDuring
            // sends its Escape.
            QTest::keyClick(Frm->Img, Qt::Key_Escape);
            break;
        case TUserAct::DrawTool:
            // The action is found by its object name. findChild gives null for a name it does not
            // know, so a renamed action has to be renamed here as well.
            Frm->findChild<QAction *>(QStringLiteral("ButtonDrawLine"))->trigger();
            break;
        case TUserAct::ZoomTool:
            Frm->findChild<QAction *>(QStringLiteral("ButtonZoomIn"))->trigger();
            break;
        case TUserAct::Close:
            // Closing leaves the object behind Frm in place, so later cases can show the same
            // window again.
            Frm->close();
            break;
        case TUserAct::SendPoint:
            // The height 7 is there to be dropped: the tests expect the picked point to come back
            // with Z = 0.
            App->SendDataPoint(aStep.X, aStep.Y, 7);
            break;
        }
    }

    /// Runs aPick while the steps are played into the window, 30 ms apart on the test's clock,
    /// which only the pick's wait moves on: each step lands in a wait of its own. A pick still
    /// waiting 3 s after the last step is ended with Escape and fails the test.
    template <typename TPick>
    bool PlayDuring(const std::vector<TUserStep> &aSteps, TPick &&aPick, const std::function<void(size_t)> &aAfterStep = {})
    {
        // With three steps the times are 30, 60 and 90, the loop leaves when at 120, and the
        // time-out is planned for 3120.
        qint64 when = 30;
        // The index is captured by value because the loop goes on changing it before the step
        // runs. The steps and the callback are captured by reference, which holds because the plan
        // is emptied before this method returns.
        for (size_t i = 0; i < aSteps.size(); ++i, when += 30)
            Clock->After(when, [this, &aSteps, i, &aAfterStep] {
                Do(aSteps[i]);
                // The callback runs straight after its step, while the pick may still be waiting,
                // so it can look at prompts and rubber bands that are gone once the pick ends. It
                // is optional, and an empty function must not be called.
                if (aAfterStep)
                    aAfterStep(i);
            });
        bool stuck = false;
        // Without this time-out a pick that misses its answer would block the test run for good.
        // The Escape lets the pick return, and stuck then turns the case into a failure.
        Clock->After(when + 3000, [this, &stuck] {
            stuck = true;
            if (Frm)
                QTest::keyClick(Frm->Img, Qt::Key_Escape);
        });
        const bool result = aPick();
        EXPECT_FALSE(stuck) << "the pick went on waiting after the user's last step";
        // Played entries leave the plan, so exactly the time-out should remain. A larger count
        // means steps were not played, for example 2 when the pick ended one step early.
        EXPECT_EQ(Clock->Planned.size(), 1u) << "the pick ended before the user's last step";
        // The time-out still in the plan refers to the local variable stuck, so it has to go
        // before this method returns, or a later wait could run it on a dead variable.
        Clock->Planned.clear();
        return result;
    }

    std::shared_ptr<TTalvaneApplication> App;
    // The drawing's own entity, kept so that picks can be compared with it by pointer and not
    // merely by shape.
    std::shared_ptr<ICadModelPolylineEntity> Line;
    TMessageDialogHook fPreviousHook;
    // Holds the saved picks.dxf and removes it together with the folder when the fixture is
    // destroyed.
    QTemporaryDir fDir;
};

// Runs GetPoint once per case on the same window and checks four things: the answer, the point,
// the working mode afterwards, and that no pick handler stays attached to the window.
TEST_F(TalvanePicks, GetPointAnswersOnlyAClickGivenWhileItWaited)
{
    using A = TUserAct;
    struct Case
    {
        const char *Name;
        std::vector<TUserStep> Steps;
        bool Answer;
        TCadPoint3D Point;
        // The working mode expected after the pick. It is 0 except when the user changed to the
        // line tool: that choice ends the pick and stays in force as mode 1.
        int ModeAfter;
    };
    // The snapping case clicks at (105, 104), about 6.4 units from the line's end, and must get
    // (100, 100). The other clicks lie far from any key point and come back unchanged. In the zoom
    // case the right click at (10, 10) only leaves the zoom mode; the same button in mode 0 would
    // end the pick.
    const Case cases[] = {
        {"left click", {{A::Left, 400, 300}}, true, {400, 300, 0}, 0},
        {"left click snaps to the key point", {{A::Left, 105, 104}}, true, {100, 100, 0}, 0},
        {"a moved mouse, then the click", {{A::Move, 50, 50}, {A::Left, 420, 310}}, true, {420, 310, 0}, 0},
        {"a point fed by a feature", {{A::SendPoint, 410, 320}}, true, {410, 320, 0}, 0},
        {"right click", {{A::Right, 400, 300}}, false, {}, 0},
        {"Escape", {{A::Escape}}, false, {}, 0},
        {"another tool", {{A::DrawTool}}, false, {}, 1},
        {"window closed", {{A::Close}}, false, {}, 0},
        // The zoom tools leave the pick waiting; the right button in the zoom mode comes back.
        {"zoom between", {{A::ZoomTool}, {A::Right, 10, 10}, {A::Left, 400, 300}}, true, {400, 300, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The case that closes the window leaves it hidden, and the case after it needs it on
        // screen again.
        Frm->show();
        // The case with another tool leaves mode 1 behind, so each case starts by setting mode 0
        // itself.
        Frm->SetCadWorkingMode(0);
        // An answer left over from an earlier pick does not count.
        Frm->GetPointResult = true;
        // A value that no case can pick, so that a point written without an answer shows up.
        TCadPoint3D point{-1, -1, -1};
        QString shownPrompt;
        const bool answer = PlayDuring(
            c.Steps, [&] { return App->GetPoint(QStringLiteral("wskaż punkt"), point); },
            [&](size_t i) {
                // The prompt is read after the first step. A left click has answered the pick by
                // then and the text is empty, while a mouse move leaves the pick waiting with its
                // prompt on show.
                if (i == 0 && Frm)
                    shownPrompt = Frm->StatusPrompt->text();
            });
        EXPECT_EQ(answer, c.Answer);
        if (c.Answer) {
            EXPECT_DOUBLE_EQ(point.X, c.Point.X);
            EXPECT_DOUBLE_EQ(point.Y, c.Point.Y);
            EXPECT_DOUBLE_EQ(point.Z, 0);
        } else {
            EXPECT_DOUBLE_EQ(point.X, -1) << "a pick without answer leaves the point alone";
        }
        EXPECT_EQ(Frm->CadWorkingMode, c.ModeAfter);
        EXPECT_FALSE(App->Picking());
        // Both handlers must be empty again. One left behind would go on receiving the mouse after
        // the pick that set it had returned.
        EXPECT_FALSE(Frm->OnPickPress);
        EXPECT_FALSE(Frm->OnPickMove);
        if (c.Steps.front().Act == A::Left) {
            EXPECT_EQ(shownPrompt, QString()) << "the answered prompt is cleared";
        } else if (c.Steps.front().Act == A::Move) {
            EXPECT_EQ(shownPrompt, QStringLiteral("wskaż punkt"));
        }
    }
}

// Runs the entity, rectangle and shape picks through one table. What a pick gives is brought into
// a list of points, so the same comparison serves the three kinds.
TEST_F(TalvanePicks, EachPickAgainstTheUsersAnswers)
{
    using A = TUserAct;
    enum class TKind { Entity, Rect, Shape };
    struct Case
    {
        const char *Name;
        TKind Kind;
        std::vector<TUserStep> Steps;
        bool Answer;
        TCadPoint3DArray Points; // the entity's point, the two corners, the shape's vertices
    };
    // Worked cases: a click at (200, 103) gives that very point and is not moved onto the line at
    // y = 100, while (295, 97) snaps to the end (300, 100). Rectangle corners given as (500, 400)
    // and (420, 300) come back sorted, low corner first. A right click ends a shape without adding
    // its own position, and three points are the fewest accepted.
    const Case cases[] = {
        {"entity at its key point", TKind::Entity, {{A::Left, 105, 104}}, true, {{100, 100, 0}}},
        {"entity on its segment", TKind::Entity, {{A::Left, 200, 103}}, true, {{200, 103, 0}}},
        {"a click on nothing asks again", TKind::Entity, {{A::Left, 400, 300}, {A::Left, 295, 97}}, true, {{300, 100, 0}}},
        {"entity: right click", TKind::Entity, {{A::Right, 105, 104}}, false, {}},
        {"entity: Escape", TKind::Entity, {{A::Escape}}, false, {}},
        {"entity: window closed", TKind::Entity, {{A::Close}}, false, {}},
        {"rectangle normalised", TKind::Rect, {{A::Left, 500, 400}, {A::Move, 450, 380}, {A::Left, 420, 300}}, true,
         {{420, 300, 0}, {500, 400, 0}}},
        {"rectangle corner snapped", TKind::Rect, {{A::Left, 104, 96}, {A::Left, 420, 300}}, true,
         {{100, 100, 0}, {420, 300, 0}}},
        {"rectangle: right click on the second corner", TKind::Rect, {{A::Left, 500, 400}, {A::Right, 420, 300}}, false, {}},
        {"rectangle: Escape", TKind::Rect, {{A::Left, 500, 400}, {A::Escape}}, false, {}},
        {"rectangle: another tool", TKind::Rect, {{A::Left, 500, 400}, {A::DrawTool}}, false, {}},
        {"shape of four points", TKind::Shape,
         {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Move, 520, 330}, {A::Left, 500, 400}, {A::Left, 104, 96},
          {A::Right, 0, 0}},
         true, {{400, 300, 0}, {500, 300, 0}, {500, 400, 0}, {100, 100, 0}}},
        {"shape of three points", TKind::Shape, {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Left, 500, 400}, {A::Right, 0, 0}},
         true, {{400, 300, 0}, {500, 300, 0}, {500, 400, 0}}},
        {"shape of two points", TKind::Shape, {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Right, 0, 0}}, false, {}},
        {"shape: Escape", TKind::Shape, {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Left, 500, 400}, {A::Escape}}, false, {}},
        {"shape: window closed", TKind::Shape, {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Left, 500, 400}, {A::Close}}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Frm->show();
        Frm->SetCadWorkingMode(0);
        TCadPoint3DArray points;
        std::shared_ptr<ICadModelEntity> entity = Line; // cleared by a pick that gives nothing
        const bool answer = PlayDuring(c.Steps, [&] {
            switch (c.Kind) {
            case TKind::Entity: {
                TCadPoint3D point{};
                const bool result = App->GetEntity(QStringLiteral("wskaż element"), entity, point);
                // The point is copied on success only, so a refused pick leaves the list empty, as
                // its case expects.
                if (result)
                    points = {point};
                return result;
            }
            case TKind::Rect: {
                TCadPoint3D low{}, high{};
                const bool result = App->GetRect(QStringLiteral("wskaż prostokąt"), low, high);
                if (result)
                    points = {low, high};
                return result;
            }
            case TKind::Shape:
                // The list is passed in directly here, so the empty result expected of a cancelled
                // shape also proves that GetShape does not leave the points clicked so far in it.
                return App->GetShape(QStringLiteral("wskaż kształt"), points);
            }
            return false;
        });
        EXPECT_EQ(answer, c.Answer);
        // The test has to stop on a wrong count, since the loop below indexes both lists by the
        // size of the first.
        ASSERT_EQ(points.size(), c.Points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].X, c.Points[i].X) << i;
            EXPECT_DOUBLE_EQ(points[i].Y, c.Points[i].Y) << i;
            EXPECT_DOUBLE_EQ(points[i].Z, 0) << i;
        }
        if (c.Kind == TKind::Entity) {
            if (c.Answer) {
                EXPECT_EQ(entity, Line) << "the live entity of the drawing";
            } else {
                EXPECT_FALSE(entity);
            }
        }
        EXPECT_TRUE(Frm->DrwEdLst.empty()) << "no rubber band is left behind";
        // The one entity is Line from the set-up, so bands drawn during the pick must not have
        // entered the model space.
        EXPECT_EQ(Space()->Get_Count(), 1) << "a pick adds nothing to the drawing";
    }
}

TEST_F(TalvanePicks, RubberBandsFollowTheMouse)
{
    using A = TUserAct;
    // The rectangle after its first corner, the shape after two points: the band runs through
    // the points taken and the mouse.
    struct Case
    {
        const char *Name;
        bool Rect;
        std::vector<TUserStep> Steps;
        // Zero-based index of the step after which the band is read. For the rectangle it is 1,
        // the mouse move that follows the first corner; the Escape after it takes the band away.
        size_t CheckAfter;
        TCadPoint3DArray Band;
    };
    // With the first corner at (400, 300) and the mouse at (450, 350), the rectangle's band has
    // four vertices starting at the corner taken. The shape's band is the two points clicked plus
    // the mouse, in that order.
    const Case cases[] = {
        {"rectangle", true, {{A::Left, 400, 300}, {A::Move, 450, 350}, {A::Escape}}, 1,
         {{400, 300, 0}, {450, 300, 0}, {450, 350, 0}, {400, 350, 0}}},
        {"shape", false, {{A::Left, 400, 300}, {A::Left, 500, 300}, {A::Move, 520, 330}, {A::Escape}}, 2,
         {{400, 300, 0}, {500, 300, 0}, {520, 330, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TCadPoint3DArray band;
        PlayDuring(
            c.Steps,
            [&] {
                // The results are only places to write to: both picks end with Escape, and the
                // test looks at the band alone.
                TCadPoint3D a, b;
                TCadPoint3DArray shape;
                return c.Rect ? App->GetRect(QStringLiteral("prostokąt"), a, b) : App->GetShape(QStringLiteral("kształt"), shape);
            },
            [&](size_t i) {
                // When the band is missing or there is more than one, nothing is collected, and
                // the size check after the pick reports it.
                if (i != c.CheckAfter || Frm->DrwEdLst.size() != 1)
                    return;
                const auto polyline = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Frm->DrwEdLst.front());
                for (int v = 0; polyline && v < polyline->Get_VertexCount(); ++v)
                    band.push_back(polyline->Get_Vertex(v));
                uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvanePickRubberBand_") + QString::fromLatin1(c.Name));
            });
        ASSERT_EQ(band.size(), c.Band.size());
        for (size_t i = 0; i < band.size(); ++i) {
            EXPECT_DOUBLE_EQ(band[i].X, c.Band[i].X) << i;
            EXPECT_DOUBLE_EQ(band[i].Y, c.Band[i].Y) << i;
        }
    }
}

TEST_F(TalvanePicks, WindowDeletedWhileAPickWaitsIsNeverTouched)
{
    // Nobody but the window holds the application: the pick keeps it alive while it waits.
    std::weak_ptr<TTalvaneApplication> weakApp = App;
    // The weak pointer does not count as an owner, so after this the window's own reference is the
    // one that remains.
    App.reset();
    Clock->After(30, [this] { Frm.reset(); });
    TCadPoint3D point{-1, -1, -1};
    // The raw pointer serves to start the call. The window is destroyed while GetPoint waits, so
    // frm must not be used once the call has returned.
    TTalvaneFrm *frm = Frm.get();
    const bool answer = frm->CadApplication->GetPoint(QStringLiteral("wskaż punkt"), point);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(Frm);
    EXPECT_DOUBLE_EQ(point.X, -1);
    // This must come after the pick has returned, because the running call is what kept the
    // application alive.
    EXPECT_TRUE(weakApp.expired()) << "the application went with its window once the pick ended";
    Frm = std::make_unique<TTalvaneFrm>(); // for the fixture's tear-down
}

// The pick runs inside a timer callback of the program's loop, so two loops are nested. The outer
// exec can return only after the callback has, which requires the pick to notice the exit and give
// up by itself.
TEST_F(TalvanePicks, PickEndsWhenTheProgramEnds)
{
    // The program's own loop runs the pick; ending the program ends the pick's loop too.
    bool answer = true;
    // The starting values are the opposite of what is expected: waiting turns true only if the
    // exit came during a pick, and answer turns false only if the pick returned.
    bool waiting = false;
    TCadPoint3D point{};
    // A zero timer fires once exec is running. Calling GetPoint directly would leave no program
    // loop to end.
    QTimer::singleShot(0, Frm.get(), [&] {
        Clock->After(30, [&] {
            waiting = App->Picking();
            QCoreApplication::exit(0);
        });
        answer = App->GetPoint(QStringLiteral("wskaż punkt"), point);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(App->Picking());
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}

TEST_F(TalvanePicks, OnePickAtATime)
{
    // It starts as true, so the check passes only if the second request ran and was refused.
    bool inner = true;
    PlayDuring({{TUserAct::Left, 400, 300}}, [&] {
        // Planned for 10, before the click at 30, so the second request arrives while the first
        // pick is still waiting. The click then answers the first pick as usual.
        Clock->After(10, [&] {
            TCadPoint3D p;
            inner = App->GetPoint(QStringLiteral("drugi"), p);
        });
        TCadPoint3D point;
        return App->GetPoint(QStringLiteral("pierwszy"), point);
    });
    EXPECT_FALSE(inner) << "a pick asked for while another waits gives nothing";
}

// Tests the single wait for input: it returns one click, right click or cancellation at a time,
// and the caller passes in the points already taken so that the band can be drawn through them.
TEST_F(TalvanePicks, WaitForInputGivesEachAnswerOfTheUserWithItsBand)
{
    using A = TUserAct;
    using TKind = TTalvaneApplication::TUserInput::TKind;
    using TBand = TTalvaneApplication::TBand;
    struct Case
    {
        const char *Name;
        TBand Band;
        // Points the caller says were taken before this wait; they are not clicked in the test.
        TCadPoint3DArray Taken;
        std::vector<TUserStep> Steps;
        TKind Kind;
        TCadPoint3D Point;
        // Whether the click must also give the line as the entity hit. That holds for a snapped
        // end as well as for a point along the line.
        bool OnLine;
        TCadPoint3DArray Shown; // the band after the first step
    };
    // The rectangle case passes two points and a height of 9 on purpose: the band starts at (400,
    // 300), ignores the second point (1, 1) and lies at Z = 0. With nothing taken there is no
    // corner to start from, so no band is expected even though the mouse moves.
    const Case cases[] = {
        {"left click on nothing", TBand::None, {}, {{A::Left, 400, 300}}, TKind::Left, {400, 300, 0}, false, {}},
        {"left click snapped to the line's end", TBand::None, {}, {{A::Left, 105, 104}}, TKind::Left, {100, 100, 0}, true, {}},
        {"left click on the line", TBand::None, {}, {{A::Left, 200, 103}}, TKind::Left, {200, 103, 0}, true, {}},
        {"right click", TBand::None, {}, {{A::Right, 400, 300}}, TKind::Right, {}, false, {}},
        {"Escape", TBand::None, {}, {{A::Escape}}, TKind::Cancel, {}, false, {}},
        {"another tool", TBand::None, {}, {{A::DrawTool}}, TKind::Cancel, {}, false, {}},
        {"window closed", TBand::None, {}, {{A::Close}}, TKind::Cancel, {}, false, {}},
        {"zoom between", TBand::None, {}, {{A::ZoomTool}, {A::Right, 10, 10}, {A::Left, 400, 300}}, TKind::Left,
         {400, 300, 0}, false, {}},
        {"rectangle from the first point taken", TBand::Rectangle, {{400, 300, 9}, {1, 1, 1}},
         {{A::Move, 450, 350}, {A::Left, 450, 350}}, TKind::Left, {450, 350, 0}, false,
         {{400, 300, 0}, {450, 300, 0}, {450, 350, 0}, {400, 350, 0}}},
        {"rectangle with nothing taken", TBand::Rectangle, {}, {{A::Move, 450, 350}, {A::Escape}}, TKind::Cancel, {}, false, {}},
        {"polygon through the points taken", TBand::Polygon, {{400, 300, 0}, {500, 300, 0}},
         {{A::Move, 520, 330}, {A::Right, 520, 330}}, TKind::Right, {}, false, {{400, 300, 0}, {500, 300, 0}, {520, 330, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Frm->show();
        Frm->SetCadWorkingMode(0);
        TTalvaneApplication::TUserInput input;
        TCadPoint3DArray shown;
        QString shownPrompt;
        PlayDuring(
            c.Steps,
            [&] {
                input = App->WaitForInput(QStringLiteral("wskaż"), c.Band, c.Taken);
                // WaitForInput returns a record and PlayDuring expects a bool, so a fixed true is
                // returned and ignored.
                return true;
            },
            [&](size_t i) {
                if (i != 0 || !Frm)
                    return;
                shownPrompt = Frm->StatusPrompt->text();
                // Anything other than exactly one band gives a null pointer, which leaves the
                // shown list empty.
                const auto polyline = Frm->DrwEdLst.size() == 1
                                          ? std::dynamic_pointer_cast<ICadModelVertexListEntity>(Frm->DrwEdLst.front())
                                          : nullptr;
                for (int v = 0; polyline && v < polyline->Get_VertexCount(); ++v)
                    shown.push_back(polyline->Get_Vertex(v));
            });
        EXPECT_EQ(input.Kind, c.Kind);
        // The point is compared for left clicks only; the table gives no meaning to it for a right
        // click or a cancellation.
        if (c.Kind == TKind::Left) {
            EXPECT_DOUBLE_EQ(input.Point.X, c.Point.X);
            EXPECT_DOUBLE_EQ(input.Point.Y, c.Point.Y);
            EXPECT_DOUBLE_EQ(input.Point.Z, 0);
        }
        if (c.OnLine) {
            EXPECT_EQ(input.Entity, Line) << "the live entity of the drawing";
        } else {
            EXPECT_FALSE(input.Entity);
        }
        if (c.Steps.front().Act == A::Move) {
            EXPECT_EQ(shownPrompt, QStringLiteral("wskaż"));
        }
        ASSERT_EQ(shown.size(), c.Shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_DOUBLE_EQ(shown[i].X, c.Shown[i].X) << i;
            EXPECT_DOUBLE_EQ(shown[i].Y, c.Shown[i].Y) << i;
            EXPECT_DOUBLE_EQ(shown[i].Z, 0) << i;
        }
        EXPECT_FALSE(App->Picking());
        EXPECT_TRUE(Frm->DrwEdLst.empty()) << "no rubber band is left behind";
        EXPECT_EQ(Space()->Get_Count(), 1) << "a wait adds nothing to the drawing";
    }

    // One wait at a time: asked for while a pick waits, it gives Cancel at once.
    TTalvaneApplication::TUserInput inner;
    // Set to Left beforehand so that Cancel can only have come from the refused call.
    inner.Kind = TKind::Left;
    PlayDuring({{TUserAct::Left, 400, 300}}, [&] {
        Clock->After(10, [&] { inner = App->WaitForInput(QStringLiteral("drugi")); });
        TCadPoint3D point;
        return App->GetPoint(QStringLiteral("pierwszy"), point);
    });
    EXPECT_EQ(inner.Kind, TKind::Cancel);
}

using TalvaneTarget = TalvanePicks;

TEST_F(TalvaneTarget, ZoomsActOnTheView)
{
    // Together with the line from the set-up the drawing now reaches from (100, 100) to (1400,
    // 2300), so its centre is (750, 1200), the value the extents case expects.
    AddLine({{1000, 2000, 0}, {1400, 2300, 0}});
    struct Case
    {
        const char *Name;
        std::function<void()> Zoom;
        TCadPoint3D Centre;
        // The scale counts drawing units per pixel, so a larger one shows more: factor 2 doubles
        // the width in view. A zero skips the check where the scale depends on the window's size.
        double ScaleRatio; // the scale after / before; 0: the whole drawing shows
    };
    const Case cases[] = {
        {"centre, twice the width", [&] { App->ZoomCenter({500, 600, 0}, 2); }, {500, 600, 0}, 2},
        {"centre, half the width", [&] { App->ZoomCenter({700, 800, 0}, 0.5); }, {700, 800, 0}, 0.5},
        {"centre with no factor only centres", [&] { App->ZoomCenter({10, 20, 0}, 0); }, {10, 20, 0}, 1},
        {"window", [&] { App->ZoomWindow({0, 0, 0}, {200, 100, 0}); }, {100, 50, 0}, 0},
        {"extents", [&] { App->ZoomExtents(); }, {750, 1200, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases run on the same view one after another, so the scale is read anew before each
        // zoom.
        const double before = Frm->View().Scale();
        c.Zoom();
        EXPECT_NEAR(Frm->View().Center().X, c.Centre.X, 1e-6);
        EXPECT_NEAR(Frm->View().Center().Y, c.Centre.Y, 1e-6);
        if (c.ScaleRatio > 0) {
            EXPECT_NEAR(Frm->View().Scale() / before, c.ScaleRatio, 1e-9);
        }
    }
    // The extents show the drawing with a margin of 5 % of its larger side all round, no more
    // than that along one axis.
    App->ZoomExtents();
    // The drawing measures 1300 by 2200. The margin is 5 % of 2200, which is 110 on each side, so
    // the view must cover at least 1520 by 2420.
    const double w = Frm->View().PixelWidth() * Frm->View().Scale(), h = Frm->View().PixelHeight() * Frm->View().Scale();
    EXPECT_GE(w + 1e-6, 1300 + 220);
    EXPECT_GE(h + 1e-6, 2200 + 220);
    // The axis that decides the scale fits exactly, and the other one gets whatever the window's
    // proportions leave over.
    EXPECT_TRUE(std::abs(w - 1520) < 1e-6 || std::abs(h - 2420) < 1e-6);

    // An empty drawing leaves the view alone.
    Frm->NewDrawing();
    // Read after the new drawing is made, so that only the effect of ZoomExtents is compared.
    const TCadPoint3D centre = Frm->View().Center();
    const double scale = Frm->View().Scale();
    App->ZoomExtents();
    EXPECT_EQ(Frm->View().Center().X, centre.X);
    EXPECT_EQ(Frm->View().Scale(), scale);
}

TEST_F(TalvaneTarget, DocumentPromptsAndEmptyObjects)
{
    const auto document = App->Get_ActiveDocument();
    EXPECT_EQ(document, Frm->CadDoc);
    EXPECT_EQ(App->Get_ActiveDocument(), document) << "the same document on every call";
    EXPECT_EQ(document->Get_Application(), Frm->CadApplication);

    const auto other = CmDocument::Create();
    App->Set_ActiveDocument(other);
    // Setting the document through the application must change the window's own document, not a
    // separate copy of the reference.
    EXPECT_EQ(Frm->CadDoc, other);
    EXPECT_EQ(App->Get_ActiveDocument(), other);

    // Title and text are joined by a colon and a space only when both are given; the calls below
    // leave out one and then the other.
    App->Prompt(QStringLiteral("Działki"), QStringLiteral("wskaż punkt"));
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Działki: wskaż punkt"));
    App->Prompt(QString(), QStringLiteral("tylko tekst"));
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("tylko tekst"));
    // A message with nothing to ask ("Nic nie zaimportowano") stands alone.
    App->Prompt(QStringLiteral("Nic nie zaimportowano"), QString());
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Nic nie zaimportowano"));

    // The empty list holds what is added without taking it from its owner.
    const auto entities = App->GetEmptyEntities();
    const auto line = AddLine({{0, 0, 0}, {1, 1, 0}});
    // The owner is noted before the line is added to the second list, to show that adding it there
    // does not change it.
    const auto owner = line->Get_Owner();
    entities->AddObj(line, true);
    EXPECT_EQ(entities->Get_Count(), 1);
    EXPECT_EQ(line->Get_Owner(), owner);
    const auto empty = App->GetEmptyDocument();
    EXPECT_NE(empty, other);
    EXPECT_EQ(empty->Get_ModelSpace()->Get_Count(), 0);
}

// Builds a chain of references by name and by handle: the symbol needs its layer and block, the
// layer needs its linetype, and the symbol's data names the text. The copy is useful only if the
// whole chain arrives in the new document.
TEST_F(TalvaneTarget, SelectionAsADocumentCarriesHandlesXdataAndTables)
{
    EXPECT_FALSE(App->GetSelectedEntitiesDocument()) << "nothing selected";

    const auto doc = Frm->CadDoc;
    const auto dashed = std::dynamic_pointer_cast<CmLinetype>(doc->Get_Linetypes()->Add(QStringLiteral("KRESKI")));
    auto pattern = std::make_unique<TLDf>();
    pattern->ElLLst = {{0, 2.0, 0}, {0, -1.0, 0}};
    dashed->SetDefinition(std::move(pattern));
    const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("Działki ewidencyjne")));
    layer->Set_Color(3);
    layer->Set_Linetype(QStringLiteral("KRESKI"));
    layer->Set_Lineweight(35);
    AddCrossBlock();
    const auto symbol = Space()->InsertBlock({50, 60, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0);
    symbol->Set_LayerName(QStringLiteral("Działki ewidencyjne"));
    symbol->Set_Handle(QStringLiteral("2A"));
    // The data refers to the text by its handle 2B, so the reference survives only if the copies
    // keep their handles.
    symbol->Set_XDataString(QStringLiteral("NR=12/3;$texthandle[2B]"));
    const auto text = Space()->AddText(QStringLiteral("12/3 żółć"), {52, 62, 0}, 2);
    text->Set_Handle(QStringLiteral("2B"));
    // The line gets a handle but is not selected. Looking up 2C in the copy must therefore find
    // nothing.
    Line->Set_Handle(QStringLiteral("2C"));
    Frm->SelectDrw(symbol);
    Frm->SelectDrw(text);

    const auto selection = App->GetSelectedEntitiesDocument();
    ASSERT_TRUE(selection);
    const auto space = selection->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 2) << "the selected entities only";
    EXPECT_NE(space->Item(0), std::shared_ptr<ICadModelEntity>(symbol)) << "copies, not the drawing's entities";
    EXPECT_EQ(space->Item(0)->Get_Handle(), QStringLiteral("2A"));
    EXPECT_EQ(space->Item(0)->Get_XDataString(), QStringLiteral("NR=12/3;$texthandle[2B]"));
    EXPECT_EQ(space->Item(1)->Get_Handle(), QStringLiteral("2B"));
    // The lookup by handle has to lead to the copy in the new document, so the handles must be
    // registered there and not just stored on the entities.
    EXPECT_EQ(selection->HandleToObject(QStringLiteral("2B")), space->Item(1));
    EXPECT_FALSE(selection->HandleToObject(QStringLiteral("2C")));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(1))->Get_TextString(), QStringLiteral("12/3 żółć"));

    const auto copiedLayer =
        std::dynamic_pointer_cast<ICadModelLayer>(selection->Get_Layers()->GetByName(QStringLiteral("Działki ewidencyjne")));
    ASSERT_TRUE(copiedLayer);
    EXPECT_EQ(copiedLayer->Get_Color(), 3);
    EXPECT_EQ(copiedLayer->Get_Linetype(), QStringLiteral("KRESKI"));
    EXPECT_EQ(copiedLayer->Get_Lineweight(), 35);
    // Compared by pointer: a copy still tied to the source drawing's layer would show the same
    // name and colour but fail here.
    EXPECT_EQ(space->Item(0)->GetLayer(), copiedLayer) << "bound to the new document's layer";
    const auto copiedLinetype =
        std::dynamic_pointer_cast<ICadModelLinetype>(selection->Get_Linetypes()->GetByName(QStringLiteral("KRESKI")));
    ASSERT_TRUE(copiedLinetype);
    ASSERT_TRUE(copiedLinetype->GetDefinition());
    EXPECT_EQ(copiedLinetype->GetDefinition()->ElLLst.size(), 2u);
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(selection->Get_Blocks()->GetByName(QStringLiteral("KRZYZ")));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Get_Count(), 2);

    // The drawing keeps its entities and their selection.
    EXPECT_EQ(Space()->Get_Count(), 3);
    EXPECT_TRUE(symbol->Get_Selected());
    EXPECT_FALSE(space->Item(0)->Get_Selected());
}

/// A drawing whose import appends copies, counting the imports (the editor's own document class
/// gives the import its handles and undo step).
class TalvaneImportingDocument : public CmDocument
{
public:
    // Builds the document in two stages. The tables can be given their owner only after
    // make_shared has returned, since no shared pointer to the document exists inside its
    // constructor. The active layer and linetype are set last.
    static std::shared_ptr<TalvaneImportingDocument> Create()
    {
        auto document = std::make_shared<TalvaneImportingDocument>(TCreateKey{});
        for (const std::shared_ptr<ICadModelInterface> &table :
             {std::shared_ptr<ICadModelInterface>(document->fModelSpace), std::shared_ptr<ICadModelInterface>(document->fLayers),
              std::shared_ptr<ICadModelInterface>(document->fLinetypes), std::shared_ptr<ICadModelInterface>(document->fBlocks),
              std::shared_ptr<ICadModelInterface>(document->fTextStyles),
              std::shared_ptr<ICadModelInterface>(document->fSelectionSets)})
            if (auto *object = dynamic_cast<ICadModelBaseObject *>(table.get()))
                object->Set_Owner(document);
        document->SetActiveLayer(QStringLiteral("0"));
        document->SetActiveLinetype(QStringLiteral("BYLAYER"));
        return document;
    }
    // Public because make_shared has to be able to call it; Create is the way to get a document
    // whose tables have their owner.
    explicit TalvaneImportingDocument(TCreateKey aKey) : CmDocument(aKey) {}

    void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                        qint64 aStartDxfHandle) override
    {
        ++Imports;
        UpdateRelations = aUpdateXdataRelations;
        StartHandle = aStartDxfHandle;
        // Adds a layer that the window's layer list cannot have shown before, which lets the test
        // see that the list was refreshed.
        Get_Layers()->GetOrCreate(QStringLiteral("Import"));
        // Copies are added, so the caller's list keeps its own entities and can be passed to a
        // second import.
        for (int i = 0; i < entities->Get_Count(); ++i)
            Get_ModelSpace()->AddObj(entities->Item(i)->Copy(), true);
    }
    QString Get_FullName() override { return QStringLiteral("/rysunki/mapa zasadnicza.dxf"); }

    int Imports = 0;
    bool UpdateRelations = false;
    // Starts at -1, so that a start handle of 0 can be told from an import that never ran.
    qint64 StartHandle = -1;
};

TEST_F(TalvaneTarget, LinkEditorOverTheWindow)
{
    const auto document = TalvaneImportingDocument::Create();
    Frm->SetDocument(document);
    // The editor gets a plain pointer to the window yet is used again after the window is deleted,
    // so it has to notice the deletion by itself.
    const auto editor = std::make_shared<TTalvaneCadLinkEditor>(Frm.get());
    EXPECT_EQ(editor->EditorApplication(), Frm->CadApplication);
    EXPECT_EQ(editor->EditorApplication(), editor->EditorApplication());
    EXPECT_EQ(editor->EditorDrawingFileName(), QStringLiteral("/rysunki/mapa zasadnicza.dxf"));
    editor->ShowEditorPrompt(QStringLiteral("Import"), QStringLiteral("czekaj"));
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Import: czekaj"));

    // Many entities imported at once are drawn by one drawing that starts after the import.
    Settle(200);
    const auto entities = std::make_shared<CmEntities>();
    for (int i = 0; i < 200; ++i)
        entities->Add3DPoly(TCadPoint3DArray{{double(i), 0, 0}, {double(i), 100, 0}});
    // Counted after the window has settled, so frames still due from setting the document are not
    // taken for the import's.
    const int frames = Frm->FramesFinished();
    editor->ImportEntities(entities, true, 77);
    EXPECT_EQ(document->Imports, 1);
    EXPECT_TRUE(document->UpdateRelations);
    EXPECT_EQ(document->StartHandle, 77);
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 200);
    ASSERT_TRUE(WaitForFrame(frames));
    Settle(100);
    // The extra settling before this gives further frames time to arrive; one drawing per entity
    // would push the count well past one.
    EXPECT_EQ(Frm->FramesFinished(), frames + 1);
    // findText gives -1 when the text is not in the list.
    EXPECT_GE(Frm->LayerBox->findText(QStringLiteral("Import")), 0) << "the lists follow the document after the import";

    Frm->hide();
    editor->RaiseEditorWindow();
    EXPECT_TRUE(Frm->isVisible()) << "a hidden editor shows itself";
    Frm.reset();
    EXPECT_FALSE(editor->EditorApplication()) << "no application once the window is gone";
    EXPECT_EQ(editor->EditorDrawingFileName(), QString());
    // With the window gone these calls have nothing to act on; the test requires that they return
    // without touching it.
    editor->ImportEntities(entities, false, 0);
    editor->RaiseEditorWindow();
    // The fixture's tear-down expects a window, so a new one takes the place of the one deleted
    // above.
    Frm = std::make_unique<TTalvaneFrm>();
}

} // namespace
