// Selection mode, snapping, dragging and rotating, the zoom mode, the wheel, the view history
// and the background drawing of the editor window, with a picture of the window in each main
// mode.
#include "TalvaneTestSupport.h"

#include "AppIniFile.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using talvanetest::TalvaneFixture;

namespace {

using TalvaneSelectMode = TalvaneFixture;

// Presses reach the handler as world coordinates in doubles, so 107.9 tests the edge of the radius
// without being rounded to a pixel. (105, 104) is about 6.4 from the line's start and (100, 107.9)
// is 7.9 from it, so both snap. (109, 100) lies on the line but is 9 from its start, so it does
// not.
TEST_F(TalvaneSelectMode, ClickWithinSnapRadiusTakesTheKeyPoint)
{
    AddLine({{100, 100, 0}, {300, 100, 0}});
    struct Case
    {
        double X, Y;
        bool Snaps;
    };
    // The radius is 8 pixels (one unit a pixel here).
    const Case cases[] = {{105, 104, true}, {100, 107.9, true}, {109, 100, false}, {200, 130, false}};
    for (const Case &c : cases) {
        Move(c.X, c.Y);
        Frm->onMouseDown(Qt::LeftButton, Held(Qt::LeftButton), c.X, c.Y);
        EXPECT_EQ(Frm->SnapResult == TSnapResult::srPoint, c.Snaps) << c.X << " " << c.Y;
        if (c.Snaps) {
            EXPECT_DOUBLE_EQ(Frm->xac, 100);
            EXPECT_DOUBLE_EQ(Frm->yac, 100);
            EXPECT_TRUE(Frm->SnpPV);
        } else {
            // Without a key point in reach the press keeps its own coordinate: 109 stays 109, even
            // though the line runs through that point.
            EXPECT_DOUBLE_EQ(Frm->xac, c.X);
        }
        // The button is released in every round, so the next case starts from a fresh press.
        Frm->onMouseUp(Qt::LeftButton, Held(Qt::NoButton), c.X, c.Y);
    }
}

// Snap reports in two parts: SnapResult says whether a key point was found, SnpDrw which entity
// lies under the point. The second can be set while the first is srNone, so a caller has to check
// both.
TEST_F(TalvaneSelectMode, SnapPrefersTheLastEntityAndSkipsTheRubberBand)
{
    const auto first = AddLine({{100, 100, 0}, {300, 100, 0}});
    const auto second = AddLine({{102, 100, 0}, {102, 300, 0}});
    // Both start points, (100, 100) and (102, 100), are the same distance from (101, 101), about
    // 1.41. Distance cannot decide, and the entity added later wins.
    Frm->Snap(101, 101);
    ASSERT_EQ(Frm->SnapResult, TSnapResult::srPoint);
    EXPECT_EQ(Frm->SnpDrw->GetObject(), second->GetObject());
    EXPECT_DOUBLE_EQ(Frm->xasnap, 102);
    // A far point finds nothing; a point on a segment finds the entity without a key point.
    Frm->Snap(500, 500);
    EXPECT_EQ(Frm->SnapResult, TSnapResult::srNone);
    EXPECT_FALSE(Frm->SnpDrw);
    // Two units above the first line, but 100 or so from its ends: near enough to find the entity,
    // too far for a key point.
    Frm->Snap(200, 102);
    EXPECT_EQ(Frm->SnapResult, TSnapResult::srNone);
    ASSERT_TRUE(Frm->SnpDrw);
    EXPECT_EQ(Frm->SnpDrw->GetObject(), first->GetObject());
}

TEST_F(TalvaneSelectMode, DelayedSnapRunsWhenTheMouseRests)
{
    AddLine({{100, 100, 0}, {300, 100, 0}});
    Move(103, 103);
    EXPECT_FALSE(Frm->SnpPV);
    // The test calls the timer's handler itself instead of waiting for real time, so the result
    // does not depend on the machine's speed. Three ticks without a move between them must be
    // enough.
    for (int i = 0; i < 3; ++i)
        Frm->SnapTimerTick();
    EXPECT_TRUE(Frm->SnpPV);
    EXPECT_DOUBLE_EQ(Frm->SnpP.X, 100);
    // A move clears it.
    Move(150, 150);
    // A result left over from the earlier resting place would let a later press use a point the
    // cursor has already left.
    EXPECT_FALSE(Frm->SnpPV);
    EXPECT_FALSE(Frm->SnpDrw);
}

// The clicks land one unit off a line and 100 from its ends, so selection here works through the
// segment and not through a key point.
TEST_F(TalvaneSelectMode, ClickSelectsAndCtrlTogglesOneEntity)
{
    const auto a = AddLine({{100, 100, 0}, {300, 100, 0}});
    const auto b = AddLine({{100, 200, 0}, {300, 200, 0}});
    Click(200, 101);
    EXPECT_TRUE(a->Get_Selected());
    EXPECT_EQ(Frm->DrwOnlyOneSelected->GetObject(), a->GetObject());
    Click(200, 201, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(a->Get_Selected());
    EXPECT_TRUE(b->Get_Selected());
    Click(200, 101, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(a->Get_Selected());
    EXPECT_TRUE(b->Get_Selected());
    // Ctrl puts the first line back, so both are selected and the plain click that follows has
    // something to clear.
    Click(200, 101, Qt::LeftButton, Qt::ControlModifier);
    // Without Ctrl the rest is cleared first.
    Click(200, 201);
    EXPECT_FALSE(a->Get_Selected());
    EXPECT_TRUE(b->Get_Selected());
    Click(500, 500);
    EXPECT_FALSE(b->Get_Selected());
    // Neither selecting nor clearing leaves an undo record; the lines added by the fixture's
    // helper leave none either.
    EXPECT_EQ(Frm->Undo.Count(), 0);
}

TEST_F(TalvaneSelectMode, WindowDirectionDecidesCrossingOrInside)
{
    // The window spans 120 to 250 on both axes. This line fits in it, the next one starts inside
    // at x = 180 but ends at 400, and the third begins at 500, beyond it in both directions.
    const auto inside = AddLine({{150, 150, 0}, {200, 180, 0}});
    const auto crossing = AddLine({{180, 160, 0}, {400, 160, 0}});
    const auto outside = AddLine({{500, 500, 0}, {520, 520, 0}});
    // Left to right: only entities wholly inside.
    DragWorld(120, 120, 250, 250);
    EXPECT_TRUE(inside->Get_Selected());
    EXPECT_FALSE(crossing->Get_Selected());
    EXPECT_FALSE(outside->Get_Selected());
    // DrwOnlyOneSelected is filled by a window too when it catches exactly one entity, as it is by
    // a click.
    EXPECT_EQ(Frm->DrwOnlyOneSelected->GetObject(), inside->GetObject());
    // Right to left: entities crossing it too.
    DragWorld(250, 250, 120, 120);
    EXPECT_TRUE(inside->Get_Selected());
    EXPECT_TRUE(crossing->Get_Selected());
    EXPECT_FALSE(outside->Get_Selected());
    EXPECT_FALSE(Frm->SelWin);
    EXPECT_EQ(Frm->Undo.Count(), 0);
}

TEST_F(TalvaneSelectMode, NoDragWithinFourPixels)
{
    const auto line = AddLine({{100, 100, 0}, {300, 100, 0}});
    // Saving the line leaves one undo record, the base for the counts of 1 and 2 below.
    Frm->SaveEntity(line, true); // as if drawn in the window
    QApplication::processEvents();
    const QPoint p = Pix(100, 100);
    QTest::mouseMove(Frm->Img, p);
    QTest::mousePress(Frm->Img, Qt::LeftButton, Qt::NoModifier, p);
    // The event is built by hand because it must carry the left button as held; QTest::mouseMove
    // has no argument for that.
    QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(4, 4)), Frm->Img->mapToGlobal(QPointF(p + QPoint(4, 4))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frm->Img, &move);
    EXPECT_FALSE(Frm->Drag);
    QTest::mouseRelease(Frm->Img, Qt::LeftButton, Qt::NoModifier, p + QPoint(4, 4));
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).X, 100);
    // A press and release without a drag count as a click, so the line is selected, its vertex
    // stays put and no undo record is added.
    EXPECT_TRUE(line->Get_Selected());
    EXPECT_EQ(Frm->Undo.Count(), 1);

    // Five pixels start a drag of the vertex under the press.
    QTest::mousePress(Frm->Img, Qt::LeftButton, Qt::NoModifier, p);
    QMouseEvent far(QEvent::MouseMove, QPointF(p + QPoint(5, 0)), Frm->Img->mapToGlobal(QPointF(p + QPoint(5, 0))),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frm->Img, &far);
    EXPECT_TRUE(Frm->Drag);
    QMouseEvent further(QEvent::MouseMove, QPointF(p + QPoint(30, -20)),
                        Frm->Img->mapToGlobal(QPointF(p + QPoint(30, -20))), Qt::NoButton, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Frm->Img, &further);
    QTest::mouseRelease(Frm->Img, Qt::LeftButton, Qt::NoModifier, p + QPoint(30, -20));
    EXPECT_FALSE(Frm->Drag);
    // At one unit a pixel, 30 pixels right and 20 up take the vertex from (100, 100) to (130,
    // 120). The pixel offset is -20 because screen y grows downwards.
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).X, 130);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 120);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(1).X, 300);
    EXPECT_TRUE(line->Get_Visible());
    // The whole drag makes one record, however many moves it had, so a single undo brings the
    // vertex back to 100.
    ASSERT_EQ(Frm->Undo.Count(), 2);
    EXPECT_EQ(UndoKind(1), umModified);
    Frm->DoUndo();
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).X, 100);
}

TEST_F(TalvaneSelectMode, DragAwayFromKeyPointsMovesTheSelectionTogether)
{
    const auto a = AddLine({{100, 100, 0}, {300, 100, 0}});
    const auto b = AddLine({{100, 200, 0}, {300, 200, 0}});
    Frm->SendCommand(QStringLiteral("select all"));
    // The press is on the first line but 100 from its ends, so no vertex is caught and the whole
    // selection moves by (50, 50).
    DragWorld(200, 101, 250, 151);
    EXPECT_DOUBLE_EQ(a->Get_Vertex(0).X, 150);
    EXPECT_DOUBLE_EQ(a->Get_Vertex(0).Y, 150);
    EXPECT_DOUBLE_EQ(b->Get_Vertex(1).Y, 250);
    EXPECT_TRUE(a->Get_Selected() && b->Get_Selected());
    EXPECT_TRUE(a->Get_Visible() && b->Get_Visible());
    // One record for each moved entity, not one for the drag.
    ASSERT_EQ(Frm->Undo.Count(), 2);
    EXPECT_EQ(UndoKind(0), umModified);
    EXPECT_EQ(UndoKind(1), umModified);
}

TEST_F(TalvaneSelectMode, RightDragRotatesTheOnlySelectedSymbol)
{
    // The block must be defined first, since InsertBlock refers to it by name.
    AddCrossBlock();
    const auto symbol = Space()->InsertBlock({200, 200, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0);
    Click(200, 200);
    ASSERT_TRUE(symbol->Get_Selected());
    // From pixel (x, y) to (x + 10, y): 10 * 7 * 0.2 * pi / 360 radians.
    Move(205, 203);
    Frm->onMouseDown(Qt::RightButton, Held(Qt::RightButton), 205, 203);
    Frm->onMouseMove(Held(Qt::RightButton), 210, 203);
    EXPECT_TRUE(Frm->MMRotate);
    Frm->onMouseMove(Held(Qt::RightButton), 215, 203);
    Frm->onMouseUp(Qt::RightButton, Held(Qt::NoButton), 215, 203);
    EXPECT_FALSE(Frm->MMRotate);
    // Both moves count: 205 to 215 is 10 pixels, which gives 14 * pi / 360, about 0.122 radians or
    // 7 degrees. The last step alone would give half of that.
    EXPECT_NEAR(symbol->Get_Rotation(), 10 * 7 * 0.2 * M_PI / 360, 1e-9);
    // The symbol turns about its insertion point, which therefore must not move.
    EXPECT_DOUBLE_EQ(symbol->Get_InsertionPoint().X, 200);
    EXPECT_TRUE(symbol->Get_Visible());
    ASSERT_EQ(Frm->Undo.Count(), 1);
    EXPECT_EQ(UndoKind(0), umModified);
}

TEST_F(TalvaneSelectMode, RightDragOutsideTheSymbolDoesNotRotate)
{
    AddCrossBlock();
    const auto symbol = Space()->InsertBlock({200, 200, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0);
    AddLine({{150, 150, 0}, {150, 400, 0}});
    Click(200, 200);
    Move(150, 300);
    // The symbol is still the selected entity, but the press falls on the other line, 100 units
    // above the symbol's insertion point. A 20 pixel drag there must change nothing and record
    // nothing.
    Frm->onMouseDown(Qt::RightButton, Held(Qt::RightButton), 150, 300);
    Frm->onMouseMove(Held(Qt::RightButton), 170, 300);
    Frm->onMouseUp(Qt::RightButton, Held(Qt::NoButton), 170, 300);
    EXPECT_DOUBLE_EQ(symbol->Get_Rotation(), 0);
    EXPECT_EQ(Frm->Undo.Count(), 0);
}

using TalvaneZoomMode = TalvaneFixture;

TEST_F(TalvaneZoomMode, ZoomPressesAndWindow)
{
    const double scale = Frm->View().Scale();
    Frm->ZoomMode = TZoomMode::zoomin;
    Frm->SetCadWorkingMode(100);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt powiększenia"));
    Click(200, 150);
    // Scale is world units per pixel, so zooming in makes it smaller.
    EXPECT_NEAR(Frm->View().Scale(), scale * 0.6, 1e-12);
    int px, py;
    Frm->View().WorldToScreen(200, 150, px, py);
    EXPECT_EQ(QPoint(px, py), QPoint(200, H - 150));

    Frm->ZoomMode = TZoomMode::zoomwin;
    // t205p is the step within the zoom window: 0 waits for the first corner, 1 for the second,
    // and it returns to 0 once the window is applied.
    Frm->t205p = 0;
    Frm->SetCadWorkingMode(100);
    Click(100, 100);
    EXPECT_EQ(Frm->t205p, 1);
    Click(300, 200);
    EXPECT_EQ(Frm->t205p, 0);
    EXPECT_DOUBLE_EQ(Frm->View().Center().X, 200);
    EXPECT_DOUBLE_EQ(Frm->View().Center().Y, 150);
    // The larger ratio wins so that the whole 200 x 100 window fits in both directions; the
    // smaller one would cut off a side.
    EXPECT_NEAR(Frm->View().Scale(), std::max(200.0 / W, 100.0 / H), 1e-12);
    // Mode 100 was set twice in a row, so the previous mode is 100 as well and the right click
    // leaves the mode as it is.
    Click(0, 0, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 100);
    EXPECT_EQ(Frm->PrevCadWorkingMode, 100);
}

TEST_F(TalvaneZoomMode, ZoomAllShowsADrawingOfOnePlace)
{
    // One surveyed point far from the view (or several at one place): the view centres on it and
    // keeps its scale.
    const double scale = Frm->View().Scale();
    Space()->AddPoint({7452310.5, 5571040.25, 0});
    // With both points at one place the extent is 0 wide and 0 high. Fitted like a zoom window it
    // would give 0 / W and 0 / H, a scale of 0, which is why the old scale has to stay.
    Space()->AddPoint({7452310.5, 5571040.25, 0});
    Frm->ZoomAll();
    EXPECT_DOUBLE_EQ(Frm->View().Center().X, 7452310.5);
    EXPECT_DOUBLE_EQ(Frm->View().Center().Y, 5571040.25);
    EXPECT_DOUBLE_EQ(Frm->View().Scale(), scale);
}

TEST_F(TalvaneZoomMode, WheelNotchZoomsAboutTheCursor)
{
    const double scale = Frm->View().Scale();
    const QPointF at(123, 77);
    double wx, wy;
    Frm->View().ScreenToWorld(at.x(), at.y(), wx, wy);
    // An angle delta of 120 is one wheel notch in Qt; a forward notch multiplies the scale by 0.6.
    QWheelEvent forward(at, Frm->Img->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(Frm->Img, &forward);
    EXPECT_NEAR(Frm->View().Scale(), scale * 0.6, 1e-12);
    double wx2, wy2;
    Frm->View().ScreenToWorld(at.x(), at.y(), wx2, wy2);
    EXPECT_NEAR(wx2, wx, 1e-9);
    EXPECT_NEAR(wy2, wy, 1e-9);
    QWheelEvent back(at, Frm->Img->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(Frm->Img, &back);
    // Two notches back divide by 0.6 twice, that is by 0.36, so the view ends at about 1.67 times
    // the starting scale.
    EXPECT_NEAR(Frm->View().Scale(), scale * 0.6 / 0.36, 1e-12);
}

TEST_F(TalvaneZoomMode, ViewHistoryKeepsAHundredViews)
{
    // These three values describe an empty history: no current slot, and a newest slot below the
    // oldest.
    Frm->ViewArrayIndex = 0;
    Frm->ViewArrayIMin = 1;
    Frm->ViewArrayIMax = 0;
    for (int i = 1; i <= 101; ++i) {
        Frm->View().SetScale(i);
        Frm->Redraw(false);
    }
    // The history is a ring of slots 1 to 100, and each redraw with a changed view fills the next
    // one. View 101 wraps round into slot 1 over the first view, so slot 2 now holds the oldest.
    EXPECT_EQ(Frm->ViewArrayIndex, 1);
    EXPECT_DOUBLE_EQ(Frm->ViewArrayScale[1], 101);
    EXPECT_DOUBLE_EQ(Frm->ViewArrayScale[2], 2);
    EXPECT_EQ(Frm->ViewArrayIMax, 1);
    EXPECT_EQ(Frm->ViewArrayIMin, 2);
    Frm->PreviousView();
    EXPECT_DOUBLE_EQ(Frm->View().Scale(), 100);
    // Going back from slot 1 wraps to slot 100, which holds the view before the newest.
    EXPECT_EQ(Frm->ViewArrayIndex, 100);
    Frm->NextView();
    EXPECT_DOUBLE_EQ(Frm->View().Scale(), 101);
    Frm->NextView(); // at the newest view
    EXPECT_EQ(Frm->ViewArrayIndex, 1);
    // Back to the oldest view kept, and no further.
    for (int i = 0; i < 120; ++i)
        Frm->PreviousView();
    // From slot 1 it takes 99 steps back to reach slot 2; the other 21 must do nothing, or they
    // would wrap onto the newest view.
    EXPECT_EQ(Frm->ViewArrayIndex, 2);
    EXPECT_DOUBLE_EQ(Frm->View().Scale(), 2);
}

using TalvaneRedraw = TalvaneFixture;

TEST_F(TalvaneRedraw, ShowsTheFinishedImageAndOverlays)
{
    Frm->SetBlackBackground(false);
    const auto line = AddLine({{100, 100, 0}, {300, 100, 0}});
    // The colour keeps red in its lowest byte, the reverse of QRgb's order.
    line->Set_DisplayColor(0xFF); // red
    const int before = Frm->FramesFinished();
    ASSERT_TRUE(WaitForFrame(before));
    const QImage shown = Frm->GrabView();
    EXPECT_EQ(shown.pixelColor(Pix(200, 100)), QColor(Qt::red));
    EXPECT_EQ(Frm->ShownFrame().Image.pixelColor(Pix(200, 100)), QColor(Qt::red));
    // Deleting shows the erased image at once, before the next image is finished.
    Frm->StopRedraw();
    // Selecting has to come before mode 9, which deletes what is selected. The drawing was stopped
    // first, so the change seen next cannot come from a frame that happened to finish.
    Frm->SelectDrw(line);
    Frm->SetCadWorkingMode(9);
    EXPECT_NE(Frm->GrabView().pixelColor(Pix(200, 100)), QColor(Qt::red));
    ASSERT_TRUE(WaitForFrame(Frm->FramesFinished()));
    EXPECT_EQ(Frm->ShownFrame().Image.pixelColor(Pix(200, 100)), QColor(Qt::white));
}

TEST_F(TalvaneRedraw, ChangesStopARunningDrawing)
{
    // Enough entities that the drawing is still running when the change comes.
    for (int i = 0; i < 200000; ++i)
        Space()->Add3DPoly(TCadPoint3DArray{{double(i % 700), double(i % 500), 0}, {double(i % 300), 400, 0}});
    Frm->Redraw();
    // This checks the test's own premise: had the drawing already finished, the check after the
    // change would pass without proving anything.
    ASSERT_TRUE(Frm->IsRedrawing());
    AddLine({{0, 0, 0}, {5, 5, 0}});
    EXPECT_FALSE(Frm->IsRedrawing());
    Frm->Redraw();
    ASSERT_TRUE(Frm->IsRedrawing());
    Frm->WheelZoom(120, 100, 100);
    EXPECT_FALSE(Frm->IsRedrawing());
    // The next drawing starts once the main thread is idle, and finishes.
    ASSERT_TRUE(WaitForFrame(Frm->FramesFinished(), 60000));
    // The finished frame has the scale set by the wheel, so it belongs to the new view and not to
    // a drawing that was stopped.
    EXPECT_DOUBLE_EQ(Frm->ShownFrame().Scale, Frm->View().Scale());
}

// The pictures are meant to be looked at; the one check is the final mode. The steps build on each
// other, so changing one alters the pictures after it.
TEST_F(TalvaneRedraw, PicturesOfTheMainModes)
{
    AddCrossBlock();
    Frm->SetBlackBackground(false);
    AddLine({{60, 60, 0}, {300, 80, 0}, {420, 260, 0}});
    Space()->AddText(QStringLiteral("Działka 12/3"), {120, 300, 0}, 16);
    Space()->InsertBlock({500, 200, 0}, QStringLiteral("KRZYZ"), 1, 1, 1, 0);
    ASSERT_TRUE(WaitForFrame(Frm->FramesFinished()));
    Click(300, 80);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-select"));
    Frm->SetCadWorkingMode(1);
    Click(100, 400);
    Click(250, 450);
    Move(350, 380);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-polyline"));
    Frm->SetCadWorkingMode(2);
    Move(600, 300);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-symbol"));
    Frm->SetCadWorkingMode(4);
    Frm->TextMemo->setPlainText(QStringLiteral("Nowy tekst"));
    Move(450, 420);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-text"));
    // Back to selection, because the copy mode needs selected entities. The window from (40, 40)
    // to (460, 320) holds the whole polyline, while the symbol inserted at x = 500 stays out.
    Frm->SetCadWorkingMode(0);
    DragWorld(40, 40, 460, 320);
    Frm->SetCadWorkingMode(5);
    Click(60, 60);
    Move(200, 20);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-copy"));
    Frm->ZoomMode = TZoomMode::zoomwin;
    Frm->SetCadWorkingMode(100);
    Click(50, 50);
    Move(300, 250);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneFrm-zoomwindow"));
    EXPECT_EQ(Frm->CadWorkingMode, 100);
}

TEST(TalvaneSettings, BackgroundComesFromTheStartupSectionAndIsWrittenBack)
{
    // 255 stands for the light background and 0 for the black one. The form reads the value while
    // it is constructed, so it must be written before that.
    AppIniWriteInteger(QStringLiteral("STARTUP"), QStringLiteral("background"), 255);
    {
        TTalvaneFrm frm;
        EXPECT_FALSE(frm.BlackBackground());
        EXPECT_EQ(frm.ConfigName, QStringLiteral("standard.cfg"));
        frm.show();
        frm.SetBlackBackground(true);
        frm.close();
    }
    // The block has ended and the form is gone before the value is read. The default of -1 tells a
    // missing entry from a stored 0.
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("STARTUP"), QStringLiteral("background"), -1), 0);
    {
        TTalvaneFrm frm;
        EXPECT_TRUE(frm.BlackBackground());
        frm.show();
        frm.SetBlackBackground(false);
        frm.close();
    }
    EXPECT_EQ(AppIniReadInteger(QStringLiteral("STARTUP"), QStringLiteral("background"), -1), 255);
}

} // namespace
