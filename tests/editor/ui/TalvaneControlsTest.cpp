// The controls a CAD user reaches for first: the two arc tools, panning with the middle button,
// the labelled coordinate boxes showing the point taken, "Cały rysunek" on Home, and texts in
// Polish throughout.
#include "TalvaneTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

using talvanetest::TalvaneFixture;

using TalvaneArcTools = TalvaneFixture;

// Prompt the three-point tool shows after refusing a point. The test of points on one line
// compares against it both for a bad third point and for a start and end that coincide.
const QString TalvaneCollinear =
    QStringLiteral("Punkty leżą na jednej prostej, łuku nie utworzono: wskaż inny punkt na łuku");

// Gives null both when the index is past the last entity and when the entity there is not an arc,
// so one ASSERT_TRUE on the result covers a missing and a wrong entity. A negative index is not
// checked for.
std::shared_ptr<ICadModelArcEntity> TalvaneArcAt(const std::shared_ptr<ICadModelEntities> &aSpace, int aIndex)
{
    return aIndex < aSpace->Get_Count() ? std::dynamic_pointer_cast<ICadModelArcEntity>(aSpace->Item(aIndex)) : nullptr;
}

// Runs both arc tools through their toolbar actions, as a user would. The cases share one drawing,
// so each arc is added after those of the earlier cases and the last one is left for the undo and
// redo at the end.
TEST_F(TalvaneArcTools, EachToolMakesTheArcOfItsPointsAsOneUndoStep)
{
    struct Case
    {
        const char *Name;
        const char *Button;
        // The order depends on the tool: centre, start, end for ButtonArcCenter; start, end, point
        // on the arc for ButtonDrawArc.
        TCadPoint3D Points[3];  // in the order the tool asks for them
        const char *Prompts[3]; // shown before each point
        TCadPoint3D Centre;
        // Angles are in radians, counted from the positive X direction. A positive sweep runs
        // counter-clockwise, a negative one clockwise.
        double Radius, Start, Sweep;
    };
    const char *const byCentre[3] = {"wskaż środek okręgu", "wskaż początek łuku", "wskaż koniec łuku"};
    const char *const byPoints[3] = {"wskaż początek łuku", "wskaż koniec łuku", "wskaż punkt na łuku"};
    // By centre, the second point fixes both radius and start, and the third only a direction:
    // (300, 450) lies 150 from the centre, yet the radius stays 100 and the sweep is a quarter
    // turn. With three points, the side of the third decides the sign: for the chord from (400,
    // 300) to (200, 300), a point above at (300, 400) gives +pi and one below at (300, 200) gives
    // -pi.
    const Case cases[] = {
        {"centre, start, end", "ButtonArcCenter", {{300, 300, 0}, {400, 300, 0}, {300, 450, 0}}, {}, {300, 300, 0}, 100, 0,
         M_PI / 2},
        {"centre: counter-clockwise past zero", "ButtonArcCenter", {{300, 300, 0}, {300, 400, 0}, {400, 300, 0}}, {},
         {300, 300, 0}, 100, M_PI / 2, 1.5 * M_PI},
        {"three points counter-clockwise", "ButtonDrawArc", {{400, 300, 0}, {200, 300, 0}, {300, 400, 0}}, {},
         {300, 300, 0}, 100, 0, M_PI},
        {"three points clockwise", "ButtonDrawArc", {{400, 300, 0}, {200, 300, 0}, {300, 200, 0}}, {}, {300, 300, 0}, 100,
         0, -M_PI},
        // A vertical chord in survey coordinates, clockwise from the bottom through the left.
        {"three points, vertical chord, survey coordinates", "ButtonDrawArc",
         {{5500100, 7400000, 0}, {5500100, 7400200, 0}, {5500000, 7400100, 0}}, {}, {5500100, 7400100, 0}, 100,
         1.5 * M_PI, -M_PI},
    };
    // Entities expected so far; it grows by one per case because nothing is removed between cases.
    int count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool centreTool = QLatin1String(c.Button) == QLatin1String("ButtonArcCenter");
        // The action is found by its object name. The mode it sets tells the tools apart: 7 by
        // centre, 13 by three points.
        Frm->findChild<QAction *>(QLatin1String(c.Button))->trigger();
        EXPECT_EQ(Frm->CadWorkingMode, centreTool ? 7 : 13);
        const int undoBefore = Frm->Undo.Count();
        for (int i = 0; i < 3; ++i) {
            // Checked before the click, since a click moves the tool on to its next prompt. The
            // texts are UTF-8 literals with Polish letters, hence fromUtf8.
            EXPECT_EQ(Frm->StatusPrompt->text(), QString::fromUtf8((centreTool ? byCentre : byPoints)[i])) << i;
            Move(c.Points[i].X, c.Points[i].Y);
            Click(c.Points[i].X, c.Points[i].Y);
        }
        // The macro evaluates its arguments once, so the increment here is safe from being
        // repeated.
        ASSERT_EQ(Space()->Get_Count(), ++count);
        const auto arc = TalvaneArcAt(Space(), count - 1);
        ASSERT_TRUE(arc);
        EXPECT_NEAR(arc->Get_InsertionPoint().X, c.Centre.X, 1e-6);
        EXPECT_NEAR(arc->Get_InsertionPoint().Y, c.Centre.Y, 1e-6);
        EXPECT_NEAR(arc->Get_Radius(), c.Radius, 1e-6);
        EXPECT_NEAR(arc->Get_StartAngle(), c.Start, 1e-9);
        EXPECT_NEAR(arc->Get_SweepAngle(), c.Sweep, 1e-9);
        if (!centreTool) {
            // It runs from the first point to the second, through the third.
            EXPECT_NEAR(arc->GetStartPoint().X, c.Points[0].X, 1e-6);
            EXPECT_NEAR(arc->GetStartPoint().Y, c.Points[0].Y, 1e-6);
            EXPECT_NEAR(arc->GetEndPoint().X, c.Points[1].X, 1e-6);
            EXPECT_NEAR(arc->GetEndPoint().Y, c.Points[1].Y, 1e-6);
            // The middle of the arc equals the third point only because each of these cases is a
            // half circle with that point a quarter turn from both ends. A new case with the third
            // point elsewhere on the arc would need another check.
            EXPECT_NEAR(arc->GetMidPoint().X, c.Points[2].X, 1e-6);
            EXPECT_NEAR(arc->GetMidPoint().Y, c.Points[2].Y, 1e-6);
        }
        EXPECT_EQ(arc->Get_LayerName(), Frm->CadDoc->Get_ActiveLayer()->Get_Name());
        EXPECT_FALSE(arc->Get_Selected());
        ASSERT_EQ(Frm->Undo.Count(), undoBefore + 1);
        // The count before the arc is also the index of the step just added; the ASSERT above
        // makes sure that step exists.
        EXPECT_EQ(UndoKind(undoBefore), umNew);
        // The tool stays for the next arc.
        EXPECT_EQ(Frm->StatusPrompt->text(), QString::fromUtf8((centreTool ? byCentre : byPoints)[0]));
        // The rubber band must go once the arc is in the model space.
        EXPECT_TRUE(Frm->DrwEdLst.empty());
    }
    // One undo takes away just the last case's arc, so the earlier ones have to remain.
    Frm->DoUndo();
    EXPECT_EQ(Space()->Get_Count(), count - 1);
    Frm->DoRedo();
    EXPECT_EQ(Space()->Get_Count(), count);
}

// A refused point must add no entity and no undo step, and must leave the points already taken in
// place.
TEST_F(TalvaneArcTools, PointsOnOneLineMakeNoArc)
{
    Frm->SetCadWorkingMode(13);
    Click(100, 100);
    Click(300, 100);
    // Between the ends, beyond the end, and on the start itself: three ways for the third point to
    // lie on the line.
    for (const TCadPoint3D &p : {TCadPoint3D{200, 100, 0}, TCadPoint3D{500, 100, 0}, TCadPoint3D{100, 100, 0}}) {
        Move(p.X, p.Y);
        Click(p.X, p.Y);
        EXPECT_EQ(Space()->Get_Count(), 0) << p.X;
        EXPECT_EQ(Frm->StatusPrompt->text(), TalvaneCollinear) << p.X;
        EXPECT_EQ(Frm->Undo.Count(), 0);
    }
    // The start and end stay: a point off the line makes the arc.
    Move(200, 200);
    // With the ends (100, 100) and (300, 100) the centre falls on (200, 100), which is 100 from
    // each of the three points.
    Click(200, 200);
    ASSERT_EQ(Space()->Get_Count(), 1);
    EXPECT_NEAR(TalvaneArcAt(Space(), 0)->Get_Radius(), 100, 1e-9);

    // Start and end on one point: no arc either.
    Click(50, 50);
    // The tool is still active after the arc, so these clicks begin another one. With start and
    // end on one point, a third point anywhere lies in line with them.
    Click(50, 50);
    Click(80, 90);
    EXPECT_EQ(Space()->Get_Count(), 1);
    EXPECT_EQ(Frm->StatusPrompt->text(), TalvaneCollinear);

    // By centre: a point on the centre is refused and the step stays.
    Frm->SetCadWorkingMode(7);
    // The second click repeats the centre, which would give a radius of zero, so t7p stays at 1.
    Click(600, 300);
    Click(600, 300);
    EXPECT_EQ(Frm->t7p, 1);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("Punkt leży w środku łuku: wskaż inny punkt"));
    Click(650, 300);
    // Here the end falls on the centre and so gives no direction for the sweep; t7p stays at 2,
    // waiting for another end.
    Click(600, 300);
    EXPECT_EQ(Frm->t7p, 2);
    EXPECT_EQ(Space()->Get_Count(), 1);
}

// The band is a temporary entity in DrwEdLst: a two-vertex line until the start and end, or the
// centre and start, are known, then an arc that follows the mouse.
TEST_F(TalvaneArcTools, RubberBandShowsTheArcToBeAndRightDropsIt)
{
    Frm->SetCadWorkingMode(13);
    Click(400, 300);
    Move(250, 350);
    // Asserted before front() is called, because front() on an empty container is undefined.
    ASSERT_EQ(Frm->DrwEdLst.size(), 1u);
    const auto chord = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Frm->DrwEdLst.front());
    ASSERT_TRUE(chord);
    EXPECT_DOUBLE_EQ(chord->Get_Vertex(1).X, 250);
    EXPECT_DOUBLE_EQ(chord->Get_Vertex(1).Y, 350);
    // With the end taken the band changes type: the mouse at (300, 400) acts as the third point
    // and gives the upper half circle around (300, 300).
    Click(200, 300);
    Move(300, 400);
    ASSERT_EQ(Frm->DrwEdLst.size(), 1u);
    const auto band = std::dynamic_pointer_cast<ICadModelArcEntity>(Frm->DrwEdLst.front());
    ASSERT_TRUE(band);
    EXPECT_NEAR(band->Get_InsertionPoint().X, 300, 1e-9);
    EXPECT_NEAR(band->Get_InsertionPoint().Y, 300, 1e-9);
    EXPECT_NEAR(band->Get_SweepAngle(), M_PI, 1e-9);
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneArcRubberBand"));
    EXPECT_EQ(Space()->Get_Count(), 0) << "the band is not a part of the drawing";

    // Right drops the arc begun and keeps the tool; right again leaves it.
    Click(300, 400, Qt::RightButton);
    // Two points were taken when the button was pressed, so the first right click resets the step
    // to 0 but not the mode. The second finds nothing begun and returns to selection, mode 0.
    EXPECT_EQ(Frm->CadWorkingMode, 13);
    EXPECT_EQ(Frm->t13p, 0);
    EXPECT_TRUE(Frm->DrwEdLst.empty());
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż początek łuku"));
    Click(300, 400, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_EQ(Space()->Get_Count(), 0);

    // By centre: the radius first, then the arc from the start towards the mouse.
    Frm->SetCadWorkingMode(7);
    Click(300, 300);
    Move(380, 300);
    const auto radius = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Frm->DrwEdLst.front());
    ASSERT_TRUE(radius);
    EXPECT_DOUBLE_EQ(radius->Get_Vertex(1).X, 380);
    Click(400, 300);
    // The mouse is 200 from the centre, but the radius was fixed at 100 by the start point; only
    // its direction counts, a quarter turn from the start.
    Move(300, 500);
    const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(Frm->DrwEdLst.front());
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->Get_Radius(), 100, 1e-9);
    EXPECT_NEAR(arc->Get_SweepAngle(), M_PI / 2, 1e-9);
}

// ---------------------------------------------------------------------------------------------

class TalvanePan : public TalvaneFixture
{
protected:
    // Takes paint box pixels, so a step stays the same on screen while the view moves under it.
    // For a move aButton is NoButton and aHeld carries the pressed button; for a release aHeld no
    // longer contains it. sendEvent delivers at once and does not take ownership, so the event can
    // live on the stack.
    void Send(QEvent::Type aType, QPoint aPixel, Qt::MouseButton aButton, Qt::MouseButtons aHeld)
    {
        QMouseEvent event(aType, QPointF(aPixel), Frm->Img->mapToGlobal(QPointF(aPixel)), aButton, aHeld,
                          Qt::NoModifier);
        QApplication::sendEvent(Frm->Img, &event);
    }

    /// The drawing point under a pixel of the paint box.
    TCadPoint3D Under(QPoint aPixel) const
    {
        // Zeroed because ScreenToWorld fills just X and Y.
        TCadPoint3D p{};
        Frm->View().ScreenToWorld(aPixel.x(), aPixel.y(), p.X, p.Y);
        return p;
    }
};

// The rule tested is that the drawing point grabbed at the press stays under the cursor for the
// whole drag, whatever the tool. The selection is made once, before the loop, so it must also
// survive the change of mode.
TEST_F(TalvanePan, MiddleDragMovesTheViewWithTheCursorAndNothingElse)
{
    const auto line = AddLine({{200, 300, 0}, {500, 300, 0}});
    Frm->SelectDrw(line);
    struct Case
    {
        const char *Name;
        int Mode;
    };
    // In selection with the press on a selected line, and while a polyline is being drawn.
    for (const Case c : {Case{"selection", 0}, Case{"polyline", 1}}) {
        SCOPED_TRACE(c.Name);
        Frm->SetCadWorkingMode(c.Mode);
        if (c.Mode == 1) {
            // One click and a move leave a polyline begun, so a vertex added by the pan would show
            // in the count.
            Click(100, 100);
            Move(150, 120);
        }
        const int vertices = Frm->PllEd ? Frm->PllEd->Get_VertexCount() : 0;
        const int undo = Frm->Undo.Count();
        // (300, 300) lies on the selected line, which runs from 200 to 500 at that height.
        const QPoint press = Pix(300, 300);
        const TCadPoint3D grabbed = Under(press);
        Send(QEvent::MouseButtonPress, press, Qt::MiddleButton, Qt::MiddleButton);
        // The offsets are from the press, not from the previous step, and each is compared with
        // the first grabbed point, so an error that builds up from move to move would show.
        for (const QPoint to : {press + QPoint(37, -21), press + QPoint(-120, 64), press + QPoint(3, 250)}) {
            Send(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton);
            EXPECT_NEAR(Under(to).X, grabbed.X, 1e-9) << to.x();
            EXPECT_NEAR(Under(to).Y, grabbed.Y, 1e-9) << to.y();
        }
        // Released where the last move ended, so the release brings no further shift of its own.
        const QPoint end = press + QPoint(3, 250);
        Send(QEvent::MouseButtonRelease, end, Qt::MiddleButton, Qt::NoButton);
        EXPECT_FALSE(Frm->Panning());
        // Released, the view stays where it is.
        const TCadPoint3D centre = Frm->View().Center();
        Send(QEvent::MouseMove, end + QPoint(40, 40), Qt::NoButton, Qt::NoButton);
        // Compared exactly: with no button held the view must not be touched at all, not even by
        // rounding.
        EXPECT_EQ(Frm->View().Center().X, centre.X);
        EXPECT_EQ(Frm->View().Center().Y, centre.Y);

        EXPECT_EQ(Frm->CadWorkingMode, c.Mode);
        EXPECT_TRUE(line->Get_Selected());
        // An unchanged vertex, with no selection window, drag or undo step, shows that the press
        // on the line did not start a move of the entity.
        EXPECT_EQ(line->Get_Vertex(0).X, 200);
        EXPECT_FALSE(Frm->SelWin);
        EXPECT_FALSE(Frm->Drag);
        EXPECT_EQ(Frm->PllEd ? Frm->PllEd->Get_VertexCount() : 0, vertices);
        EXPECT_EQ(Frm->Undo.Count(), undo);
        EXPECT_EQ(Space()->Get_Count(), 1);
        // Back where it started, for the next case.
        Frm->View().SetCenter({W / 2.0, H / 2.0, 0});
        Frm->Redraw(false);
    }
}

// ---------------------------------------------------------------------------------------------

using TalvaneCoordinateBoxes = TalvaneFixture;

TEST_F(TalvaneCoordinateBoxes, LabelledInSurveyOrderAndShowingThePointTaken)
{
    // X the northing, then Y the easting, each label before its box.
    ASSERT_TRUE(Frm->LabelX && Frm->LabelY);
    EXPECT_EQ(Frm->LabelX->text(), QStringLiteral("X:"));
    EXPECT_EQ(Frm->LabelY->text(), QStringLiteral("Y:"));
    EXPECT_EQ(Frm->LabelX->buddy(), Frm->Editx);
    EXPECT_EQ(Frm->LabelY->buddy(), Frm->Edity);
    EXPECT_TRUE(Frm->LabelX->isVisible() && Frm->LabelY->isVisible());
    // Measured in window coordinates, so the comparison holds even if the widgets have different
    // parents.
    const auto left = [](QWidget *w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); };
    EXPECT_LT(left(Frm->LabelX), left(Frm->Editx));
    EXPECT_LT(left(Frm->Editx), left(Frm->LabelY));
    EXPECT_LT(left(Frm->LabelY), left(Frm->Edity));

    // A typed point stays in the boxes after the mouse went back.
    Frm->SetCadWorkingMode(1);
    Move(10, 20);
    // Both decimal separators are accepted, a comma here and a dot below; the boxes then show a
    // comma and three decimals.
    ASSERT_TRUE(Frm->EnterNorthing(QStringLiteral("250,5")));
    ASSERT_TRUE(Frm->EnterEasting(QStringLiteral("120.25")));
    EXPECT_EQ(Frm->Editx->text(), QStringLiteral("250,500"));
    EXPECT_EQ(Frm->Edity->text(), QStringLiteral("120,250"));
    // The mouse position keeps the X of the Move above; typing a point does not overwrite it.
    EXPECT_DOUBLE_EQ(Frm->xamm, 10);

    // A press shows the point it gives, snapped to the key point, with no release after it.
    Frm->SetCadWorkingMode(0);
    AddLine({{100, 100, 0}, {300, 100, 0}});
    Move(105, 104);
    // The X box holds the northing, which is the drawing's Y: hence 104 and not 105. Moving near
    // the line's end does not snap the shown value yet.
    EXPECT_EQ(Frm->Editx->text(), QStringLiteral("104,000"));
    // Called directly instead of through Click, which would bring the release as well; the boxes
    // must change on the press alone.
    Frm->onMouseDown(Qt::LeftButton, Held(Qt::LeftButton), 105, 104);
    EXPECT_EQ(Frm->Editx->text(), QStringLiteral("100,000"));
    EXPECT_EQ(Frm->Edity->text(), QStringLiteral("100,000"));
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneCoordinateBoxes"));
}

// ---------------------------------------------------------------------------------------------

using TalvaneViewMenu = TalvaneFixture;

TEST_F(TalvaneViewMenu, WholeDrawingIsInTheViewMenuOnHome)
{
    // Searched from the menu bar by object name, then the command by its visible text, so renaming
    // either makes the test fail.
    const auto *menu = Frm->menuBar()->findChild<QMenu *>(QStringLiteral("MenuView"));
    ASSERT_TRUE(menu);
    QAction *whole = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Cały rysunek"))
            whole = action;
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->shortcut(), QKeySequence(Qt::Key_Home));
    // No other command of the window takes the same key.
    for (const QAction *other : Frm->findChildren<QAction *>())
        if (other != whole) {
            // Qt triggers neither of two actions whose shortcuts clash in the same context, so a
            // second use of Home would silently disable this one.
            EXPECT_FALSE(other->shortcuts().contains(QKeySequence(Qt::Key_Home))) << qPrintable(other->text());
        }

    AddLine({{50000, 70000, 0}, {50400, 70300, 0}});
    const auto inView = [this](double x, double y) {
        const TCadModelView2D &view = Frm->View();
        return x > view.MinX() && x < view.MaxX() && y > view.MinY() && y < view.MaxY();
    };
    // Needed for the checks below to mean anything: the middle of the line must start outside the
    // view.
    ASSERT_FALSE(inView(50200, 70150));
    // A text field keeps Home for its cursor.
    Frm->activateWindow();
    // setText leaves the cursor at the end, position 3, so finding it at 0 shows that the key
    // reached the field.
    Frm->Editx->setText(QStringLiteral("123"));
    Frm->Editx->setFocus();
    QTest::keyClick(Frm->Editx, Qt::Key_Home);
    EXPECT_EQ(Frm->Editx->cursorPosition(), 0);
    EXPECT_FALSE(inView(50200, 70150));
    Frm->Img->setFocus();
    QTest::keyClick(Frm->Img, Qt::Key_Home);
    // Both ends of the line are tested, as the middle alone could be in view with the drawing cut
    // off.
    EXPECT_TRUE(inView(50000, 70000));
    EXPECT_TRUE(inView(50400, 70300));
}

// ---------------------------------------------------------------------------------------------

using TalvanePolishTexts = TalvaneFixture;

TEST_F(TalvanePolishTexts, NoEnglishWordsInWhatTheWindowShows)
{
    // The lineweight list's first items, as CAD programs name them in Polish.
    ASSERT_GE(Frm->LineweightBox->count(), 3);
    EXPECT_EQ(Frm->LineweightBox->itemText(0), QStringLiteral("Domyślna"));
    EXPECT_EQ(Frm->LineweightBox->itemText(1), QStringLiteral("JakBlok"));
    EXPECT_EQ(Frm->LineweightBox->itemText(2), QStringLiteral("JakWarstwa"));

    // Every prompt, command, tip, label and fixed list item of the window.
    QStringList shown;
    // The prompt label holds the current mode's text only, so it has to be read after each change
    // of mode.
    for (const int mode : {0, 1, 2, 4, 5, 7, 13, 14, 15, 50, 200}) {
        Frm->SetCadWorkingMode(mode);
        shown << Frm->StatusPrompt->text();
    }
    Frm->SetCadWorkingMode(0);
    for (const QAction *action : Frm->findChildren<QAction *>())
        shown << action->text() << action->toolTip();
    for (const QMenu *menu : Frm->findChildren<QMenu *>())
        shown << menu->title();
    for (const QLabel *label : Frm->findChildren<QLabel *>())
        shown << label->text();
    for (const QWidget *w : Frm->findChildren<QWidget *>())
        shown << w->toolTip() << w->windowTitle();
    for (const QComboBox *box : {Frm->LineweightBox, Frm->FontHeightBox, Frm->AlignBox})
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
    // Guards the loop below, which would pass on an empty list: a known prompt must be among the
    // texts gathered.
    EXPECT_TRUE(shown.contains(QStringLiteral("wpisz tekst i wskaż punkt wstawienia")));
    // Whole words only and case-sensitive, which is why "text" is listed in both forms. The Polish
    // "tekst" does not match.
    static const QRegularExpression english(
        QStringLiteral("\\b(text|Text|Default|ByBlock|ByLayer|Help|Country|Cancel|Close|Apply|Layer|Color|Colour)\\b"));
    for (const QString &text : shown)
        EXPECT_FALSE(english.match(text).hasMatch()) << qPrintable(text);
}

} // namespace
