// The drawing modes of the editor window: polylines, closing, symbols, texts, copies, the text
// commands and typed coordinates, each checked on the model space, the selection and the undo
// history.
#include "TalvaneTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using talvanetest::TalvaneFixture;

namespace {

using TalvanePolylineMode = TalvaneFixture;

// One fixed vertex plus the end that follows the mouse is not enough for an entity, so the right
// click throws the started line away. The drawing mode must survive this, and no trace may stay in
// the model space, in PllEd, in DrwEdLst or in the undo history.
TEST_F(TalvanePolylineMode, RightClickAfterOnePointCreatesNothing)
{
    Frm->SetCadWorkingMode(1);
    Click(100, 100);
    Move(150, 120);
    Click(150, 120, Qt::RightButton);
    EXPECT_EQ(Space()->Get_Count(), 0);
    EXPECT_FALSE(Frm->PllEd);
    EXPECT_TRUE(Frm->DrwEdLst.empty());
    EXPECT_EQ(Frm->Undo.Count(), 0);
    EXPECT_EQ(Frm->CadWorkingMode, 1);
}

// A right click ends the line but adds no vertex of its own: after three left clicks the position
// (260, 260) is dropped and the last vertex stays (200, 200). The finished line is one umNew step
// and is not left selected.
TEST_F(TalvanePolylineMode, RightClickFinishesWithTheFixedPoints)
{
    Frm->SetCadWorkingMode(1);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż pierwszy punkt linii"));
    Click(100, 100);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż kolejny punkt linii"));
    Click(200, 100);
    Click(200, 200);
    Move(260, 260);
    Click(260, 260, Qt::RightButton);
    ASSERT_EQ(Space()->Get_Count(), 1);
    const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(0));
    ASSERT_TRUE(line);
    ASSERT_EQ(line->Get_VertexCount(), 3);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(2).X, 200);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(2).Y, 200);
    EXPECT_FALSE(line->Get_Closed());
    EXPECT_FALSE(line->Get_Selected());
    ASSERT_EQ(Frm->Undo.Count(), 1);
    EXPECT_EQ(UndoKind(0), umNew);
    // A right click with no polyline started goes back to the previous mode.
    Click(300, 300, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}

// Mode 10 is a command given while drawing, not a mode that lasts. Its limit counts the floating
// vertex too: two fixed and one floating make 3 and are refused, three fixed and one floating make
// 4 and are closed.
TEST_F(TalvanePolylineMode, ClosingNeedsMoreThanThreePoints)
{
    Frm->SetCadWorkingMode(1);
    Click(100, 100);
    Click(200, 100);
    Move(200, 200); // two fixed points and the floating one
    Frm->SetCadWorkingMode(10);
    EXPECT_EQ(Space()->Get_Count(), 0);
    // The refused command must leave the started line alive, because the next click goes on with
    // it and adds the third fixed vertex.
    ASSERT_TRUE(Frm->PllEd);

    Click(200, 200);
    Move(150, 250);
    Frm->SetCadWorkingMode(10);
    ASSERT_EQ(Space()->Get_Count(), 1);
    const auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(0));
    ASSERT_TRUE(line);
    // The floating vertex at (150, 250) is left out of the closed line, so 4 vertices while
    // drawing become 3.
    EXPECT_EQ(line->Get_VertexCount(), 3);
    EXPECT_TRUE(line->Get_Closed());
    EXPECT_FALSE(Frm->PllEd);
    // After closing, the window is back in mode 1, ready for the next polyline.
    EXPECT_EQ(Frm->CadWorkingMode, 1);
    EXPECT_EQ(UndoKind(0), umNew);
}

// Both modes take the same clicks as mode 1 and differ in the kind stored in the entity: mode 14
// gives type 1 and mode 15 gives type 4. Two fixed points are enough, as the third press is the
// right click that finishes.
TEST_F(TalvanePolylineMode, CurveAndShapeModesDrawTheirKinds)
{
    for (const int mode : {14, 15}) {
        Frm->SetCadWorkingMode(mode);
        Click(100, 100 + mode);
        Click(200, 100 + mode);
        Click(300, 100 + mode, Qt::RightButton);
    }
    ASSERT_EQ(Space()->Get_Count(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(0))->Get_PolyType(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(1))->Get_PolyType(), 4);
}

// With LockNoSnapIns set, a press counts only when it snaps to existing geometry. (400, 400) is
// far from the line and starts nothing; (103, 102) is 3 and 2 units off the line's end and takes
// that end's exact coordinates.
TEST_F(TalvanePolylineMode, PressesThatDidNotSnapAreRefusedUnderTheLock)
{
    AddLine({{100, 100, 0}, {200, 100, 0}});
    Frm->LockNoSnapIns = true;
    Frm->SetCadWorkingMode(1);
    Click(400, 400);
    EXPECT_FALSE(Frm->PllEd);
    Click(103, 102);
    ASSERT_TRUE(Frm->PllEd);
    EXPECT_DOUBLE_EQ(Frm->PllEd->Get_Vertex(0).X, 100);
}

using TalvaneSymbolMode = TalvaneFixture;

// The symbol under the mouse is a real entity of the model space, so counts include it: 1 before
// the first placing, 2 after it. Only the placed symbol makes an undo step.
TEST_F(TalvaneSymbolMode, PlacesSymbolsAndDropsTheFollowerOnLeaving)
{
    AddCrossBlock();
    Move(50, 50);
    Frm->SetCadWorkingMode(2);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt wstawienia symbolu"));
    ASSERT_TRUE(Frm->CelEd);
    EXPECT_EQ(Space()->Get_Count(), 1); // the symbol that follows the mouse
    Move(300, 300);
    Click(300, 300);
    ASSERT_EQ(Space()->Get_Count(), 2);
    // The follower is the later of the two entities, so the placed symbol is at index 0.
    const auto placed = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Space()->Item(0));
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->Get_Visible());
    EXPECT_DOUBLE_EQ(placed->Get_InsertionPoint().X, 300);
    EXPECT_DOUBLE_EQ(placed->Get_InsertionPoint().Y, 300);
    EXPECT_EQ(placed->Get_Name(), QStringLiteral("KRZYZ"));
    ASSERT_EQ(Frm->Undo.Count(), 1);
    EXPECT_EQ(UndoKind(0), umNew);

    Click(310, 310, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    // Leaving the mode takes the count from 2 back to 1, and the identity check shows that the
    // placed symbol is the one that stayed.
    ASSERT_EQ(Space()->Get_Count(), 1);
    EXPECT_EQ(Space()->Item(0)->GetObject(), placed->GetObject());
    EXPECT_TRUE(placed->Get_Visible());
}

// The angle field and the entity turn in opposite senses: 90 degrees typed gives a rotation of
// -π/2.
TEST_F(TalvaneSymbolMode, SymbolFollowsTheActiveAngle)
{
    AddCrossBlock();
    Frm->AngleEdit->setText(QStringLiteral("90"));
    Frm->SetCadWorkingMode(2);
    ASSERT_TRUE(Frm->CelEd);
    // The remainder makes the check independent of full turns: -π/2 and 3π/2 both give 0, while
    // +π/2 would give a remainder of size π and fail.
    EXPECT_NEAR(std::remainder(Frm->CelEd->Get_Rotation() + M_PI / 2, 2 * M_PI), 0, 1e-12);
}

// Leaving the placing modes removes the entity that followed the mouse, found by identity, even
// when a feature added an entity after it.
TEST_F(TalvaneSymbolMode, LeavingRemovesTheFollowerNotTheLastEntity)
{
    AddCrossBlock();
    Frm->SetCadWorkingMode(2);
    ASSERT_TRUE(Frm->CelEd);
    // Added after the follower, this line is now the last entity, so removing by position would
    // delete it instead.
    const auto added = AddLine({{10, 10, 0}, {90, 90, 0}});
    Frm->SetCadWorkingMode(0);
    ASSERT_EQ(Space()->Get_Count(), 1);
    EXPECT_EQ(Space()->Item(0)->GetObject(), added->GetObject());

    // The same for the text follower, this time left for another drawing mode instead of mode 0.
    Frm->SetCadWorkingMode(4);
    ASSERT_TRUE(Frm->TxtEd);
    const auto added2 = AddLine({{20, 20, 0}, {80, 80, 0}});
    Frm->SetCadWorkingMode(1);
    ASSERT_EQ(Space()->Get_Count(), 2);
    EXPECT_EQ(Space()->Item(0)->GetObject(), added->GetObject());
    EXPECT_EQ(Space()->Item(1)->GetObject(), added2->GetObject());
    // Neither the followers nor entities added straight to the model space are recorded as undo
    // steps.
    EXPECT_EQ(Frm->Undo.Count(), 0);
}

// Entering a placing mode that is already active must replace the old follower. A second one would
// be left behind in the drawing, as leaving the mode has to bring the count to 0.
TEST_F(TalvaneSymbolMode, ChoosingTheModeAgainLeavesOneFollower)
{
    AddCrossBlock();
    Frm->SetCadWorkingMode(2);
    Frm->SetCadWorkingMode(2);
    EXPECT_EQ(Space()->Get_Count(), 1);
    Frm->SetCadWorkingMode(0);
    EXPECT_EQ(Space()->Get_Count(), 0);
}

using TalvaneTextMode = TalvaneFixture;

// In mode 4 the memo drives the follower directly: each placing leaves a text in the drawing and a
// new follower with the same wording, until the memo is cleared.
TEST_F(TalvaneTextMode, PlacesTheMemoText)
{
    Frm->SetCadWorkingMode(4);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wpisz tekst i wskaż punkt wstawienia"));
    EXPECT_TRUE(Frm->TextEditor->isVisible());
    // An empty text is not placed.
    Click(100, 100);
    EXPECT_EQ(Frm->Undo.Count(), 0);
    Frm->TextMemo->setPlainText(QStringLiteral("Działka 12/3"));
    ASSERT_TRUE(Frm->TxtEd);
    // The follower takes the memo's text at once, with no Apply needed, unlike the editing of an
    // existing text.
    EXPECT_EQ(Frm->TxtEd->Get_TextString(), QStringLiteral("Działka 12/3"));
    Move(120, 140);
    Click(120, 140);
    ASSERT_EQ(Space()->Get_Count(), 2); // the placed text and the next one following
    const auto placed = std::dynamic_pointer_cast<ICadModelTextEntity>(Space()->Item(0));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->Get_TextString(), QStringLiteral("Działka 12/3"));
    EXPECT_DOUBLE_EQ(placed->Get_InsertionPoint().X, 120);
    EXPECT_EQ(UndoKind(0), umNew);

    Frm->FontUnderlineAction->setChecked(true);
    EXPECT_TRUE(Frm->actFontUnderline);
    Move(150, 200);
    Click(150, 200);
    // The follower left by the first placing becomes the second text, at index 1; the next
    // follower comes after it.
    const auto underlined = std::dynamic_pointer_cast<ICadModelTextEntity>(Space()->Item(1));
    ASSERT_TRUE(underlined);
    // Underlining is kept in the string itself, as the DXF code %%u before and after the text. The
    // memo holds the plain wording.
    EXPECT_EQ(underlined->Get_TextString(), QStringLiteral("%%uDziałka 12/3%%u"));

    // Right: first clears the memo, then goes back to the previous mode.
    Click(150, 200, Qt::RightButton);
    EXPECT_TRUE(Frm->TextMemo->toPlainText().isEmpty());
    EXPECT_EQ(Frm->CadWorkingMode, 4);
    Click(150, 200, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_FALSE(Frm->TextEditor->isVisible());
    // Both placed texts stay; no follower is left in the count.
    EXPECT_EQ(Space()->Get_Count(), 2);
}

// The double click loads the text into the memo, but the entity keeps its old string until Apply
// is pressed. Apply records the change as umModified.
TEST_F(TalvaneTextMode, DoubleClickOpensATextAndApplyChangesIt)
{
    const auto text = Space()->AddText(QStringLiteral("stary"), {200, 200, 0}, 10);
    Frm->onMouseDown(Qt::LeftButton, Held(Qt::LeftButton), 200, 200);
    Frm->onMouseUp(Qt::LeftButton, Held(Qt::NoButton), 200, 200);
    // A double click arrives as a full press and release followed by a second press with the
    // Double flag, so the test sends all four events in that order.
    TShiftState dbl = Held(Qt::LeftButton);
    dbl.Double = true;
    Frm->onMouseDown(Qt::LeftButton, dbl, 200, 200);
    Frm->onMouseUp(Qt::LeftButton, Held(Qt::NoButton), 200, 200);
    EXPECT_TRUE(Frm->TextEditor->isVisible());
    EXPECT_EQ(Frm->TextMemo->toPlainText(), QStringLiteral("stary"));
    Frm->TextMemo->setPlainText(QStringLiteral("nowy"));
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("stary"));
    Frm->TextEditor->findChild<QPushButton *>(QStringLiteral("ButtonApply"))->click();
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("nowy"));
    // Only the newest record matters here, so the number of earlier ones is left open.
    ASSERT_GE(Frm->Undo.Count(), 1);
    EXPECT_EQ(UndoKind(Frm->Undo.Count() - 1), umModified);
}

using TalvaneCopyMode = TalvaneFixture;

// With nothing selected, copying starts at step 0. The press that picks the entity also serves as
// the reference point, so t5p goes straight from 0 to 2. Each further click places one more copy
// and makes its own undo step.
TEST_F(TalvaneCopyMode, CopiesTheEntityUnderThePressAgainAndAgain)
{
    const auto line = AddLine({{100, 100, 0}, {200, 100, 0}});
    Frm->SetCadWorkingMode(5);
    EXPECT_EQ(Frm->t5p, 0);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż element do skopiowania"));
    Click(100, 100);
    EXPECT_EQ(Frm->t5p, 2);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt wstawienia"));
    ASSERT_EQ(Frm->DrwEdLst.size(), 1u);
    Move(100, 300);
    Click(100, 300);
    Move(100, 400);
    Click(100, 400);
    // The original and two copies: unlike the symbol and text modes, nothing that follows the
    // mouse is counted in the model space, even with the mode still active.
    ASSERT_EQ(Space()->Get_Count(), 3);
    for (int i = 1; i <= 2; ++i) {
        const auto copy = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(i));
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->GetObject(), line->GetObject());
        EXPECT_DOUBLE_EQ(copy->Get_Vertex(1).X, 200);
        // Offsets are measured from the first press at y = 100, not from the previous copy: copy 1
        // lands at 300 and copy 2 at 400.
        EXPECT_DOUBLE_EQ(copy->Get_Vertex(1).Y, 100 + 100 * (i + 1));
        EXPECT_FALSE(copy->Get_Selected());
    }
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Y, 100);
    ASSERT_EQ(Frm->Undo.Count(), 2);
    EXPECT_EQ(UndoKind(1), umNew);
    Click(100, 400, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}

// With a selection the picking step is skipped: t5p starts at 1 and the first press gives only the
// reference point.
TEST_F(TalvaneCopyMode, CopiesTheSelectionFromAReferencePoint)
{
    AddLine({{100, 100, 0}, {200, 100, 0}});
    AddLine({{100, 150, 0}, {200, 150, 0}});
    Frm->SendCommand(QStringLiteral("select all"));
    Frm->SetCadWorkingMode(5);
    EXPECT_EQ(Frm->t5p, 1);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt odniesienia dla kopiowanych elementów"));
    Click(100, 100);
    EXPECT_EQ(Frm->DrwEdLst.size(), 2u);
    Move(400, 100);
    Click(400, 100);
    ASSERT_EQ(Space()->Get_Count(), 4);
    const auto second = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space()->Item(3));
    // The shift from (100, 100) to (400, 100) is (300, 0), so the second line's start (100, 150)
    // goes to (400, 150). Copies keep the order of their originals, which puts this one at index
    // 3.
    EXPECT_DOUBLE_EQ(second->Get_Vertex(0).X, 400);
    EXPECT_DOUBLE_EQ(second->Get_Vertex(0).Y, 150);
}

using TalvaneCommands = TalvaneFixture;

// Command words are matched without regard to case. The rows run in one window, so each starts in
// the mode the row before it left.
TEST_F(TalvaneCommands, SendCommandTable)
{
    AddCrossBlock();
    struct Case
    {
        const char *Command;
        int Mode;
    };
    const Case cases[] = {{"polyline", 1}, {"SYMBOL", 2}, {"Text", 4}, {"spline", 14}, {"select", 0}, {"unknown", 0}};
    for (const Case &c : cases) {
        Frm->SendCommand(QString::fromLatin1(c.Command));
        EXPECT_EQ(Frm->CadWorkingMode, c.Mode) << c.Command;
    }
    AddLine({{0, 0, 0}, {10, 10, 0}});
    AddLine({{20, 0, 0}, {30, 10, 0}});
    Frm->SendCommand(QStringLiteral("select all"));
    EXPECT_EQ(Frm->SelectedEntities().size(), 2u);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}

// Mode 9 acts at once on the selection and does not become the current mode, so drawing can go on
// in mode 1. The deletion is one umDeletedSet step, and undoing it brings the entity back.
TEST_F(TalvaneCommands, DeleteRemovesTheSelectionAndKeepsTheMode)
{
    AddLine({{0, 0, 0}, {10, 10, 0}});
    const auto kept = AddLine({{20, 0, 0}, {30, 10, 0}});
    Frm->SetCadWorkingMode(1);
    Frm->SelectDrw(Space()->Item(0));
    Frm->SetCadWorkingMode(9);
    EXPECT_EQ(Frm->CadWorkingMode, 1);
    ASSERT_EQ(Space()->Get_Count(), 1);
    EXPECT_EQ(Space()->Item(0)->GetObject(), kept->GetObject());
    ASSERT_EQ(Frm->Undo.Count(), 1);
    EXPECT_EQ(UndoKind(0), umDeletedSet);
    Frm->DoUndo();
    EXPECT_EQ(Space()->Get_Count(), 2);
}

TEST_F(TalvaneCommands, ModesWithoutActionPromptOnly)
{
    AddLine({{0, 0, 0}, {10, 10, 0}});
    // Mode 50 must stay the last row: the checks after the loop read the state that its click
    // leaves, with t50p moved on to 1 and the prompt asking for the second point.
    struct Case
    {
        int Mode;
        const char *Prompt;
    };
    const Case cases[] = {{200, "wskaż punkt na rastrze"},
                          {50, "przesuwanie obszaru wydruku: wskaż punkt odniesienia"}};
    for (const Case &c : cases) {
        Frm->SetCadWorkingMode(c.Mode);
        EXPECT_EQ(Frm->StatusPrompt->text(), QString::fromUtf8(c.Prompt)) << c.Mode;
        Click(0, 0);
        EXPECT_EQ(Space()->Get_Count(), 1) << c.Mode;
    }
    EXPECT_EQ(Frm->t50p, 1);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("przesuwanie obszaru wydruku: wskaż punkt wstawienia"));
    // Defining a symbol or a line style needs a selection.
    Frm->SetCadWorkingMode(0);
    // The handler has to be set before the mode is chosen, since the message box is modal and
    // would wait for an answer. After it closes, the window is still in mode 0.
    uitest::OnNextModal([](QWidget *w) { w->close(); });
    Frm->SetCadWorkingMode(6);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}

// Mode 161 lets other code ask for a single point. A left press stores the snapped point in xac
// and yac, here (100, 100) for a press at (104, 97), and sets GetPointResult; a right press clears
// it. Both end the waiting and return to mode 0.
TEST_F(TalvaneCommands, WaitingForAPointEndsOnAnyButton)
{
    AddLine({{100, 100, 0}, {200, 100, 0}});
    Frm->SetCadWorkingMode(161);
    Frm->Mess(QStringLiteral("Wskaż punkt przekroju"));
    Click(104, 97);
    EXPECT_TRUE(Frm->GetPointResult);
    EXPECT_DOUBLE_EQ(Frm->xac, 100);
    EXPECT_DOUBLE_EQ(Frm->yac, 100);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_EQ(Frm->PrevCadWorkingMode, 0);
    EXPECT_TRUE(Frm->StatusPrompt->text().isEmpty());
    // The release of that press did nothing: the line was not selected.
    EXPECT_FALSE(Space()->Item(0)->Get_Selected());

    Frm->SetCadWorkingMode(161);
    Click(300, 300, Qt::RightButton);
    EXPECT_FALSE(Frm->GetPointResult);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_EQ(Space()->Get_Count(), 1);
}

using TalvaneTypedCoordinates = TalvaneFixture;

// Editx shows the drawing's Y and Edity its X, the geodetic order. Values have three decimals and
// a decimal comma, so 123.4567 is rounded to 123,457.
TEST_F(TalvaneTypedCoordinates, NorthingInTheFirstField)
{
    Move(123.4567, 456.5);
    EXPECT_EQ(Frm->Editx->text(), QStringLiteral("456,500"));
    EXPECT_EQ(Frm->Edity->text(), QStringLiteral("123,457"));
}

// The northing alone is only remembered; entering the easting completes the point and acts as the
// press. Both a decimal comma and a decimal point are accepted.
TEST_F(TalvaneTypedCoordinates, TypedPointActsAsAPress)
{
    Frm->SetCadWorkingMode(1);
    Move(10, 10);
    EXPECT_TRUE(Frm->EnterNorthing(QStringLiteral("250,5")));
    EXPECT_TRUE(Frm->EnterEasting(QStringLiteral("120.25")));
    ASSERT_TRUE(Frm->PllEd);
    EXPECT_DOUBLE_EQ(Frm->PllEd->Get_Vertex(0).X, 120.25);
    EXPECT_DOUBLE_EQ(Frm->PllEd->Get_Vertex(0).Y, 250.5);
    // The mouse goes back to where it was.
    EXPECT_DOUBLE_EQ(Frm->xamm, 10);
}

TEST_F(TalvaneTypedCoordinates, TextThatIsNotANumberIsRefused)
{
    Frm->SetCadWorkingMode(1);
    Move(10, 10);
    // Refused are repeated separators, an empty field, a unit after the number and hexadecimal
    // notation, so no part of a text is taken as the number.
    for (const char *bad : {"abc", "12,5,1", "1.2.3", "", "12 m", "0x10"}) {
        EXPECT_FALSE(Frm->EnterNorthing(QString::fromLatin1(bad))) << bad;
        EXPECT_TRUE(Frm->StatusPrompt->text().startsWith(QStringLiteral("Niepoprawna liczba"))) << bad;
    }
    EXPECT_TRUE(Frm->EnterNorthing(QStringLiteral("100")));
    // A good northing followed by a bad easting, here an exponent without digits, must not start a
    // polyline or move the mouse position.
    EXPECT_FALSE(Frm->EnterEasting(QStringLiteral("1e")));
    EXPECT_FALSE(Frm->PllEd);
    EXPECT_DOUBLE_EQ(Frm->xamm, 10);
}

} // namespace
