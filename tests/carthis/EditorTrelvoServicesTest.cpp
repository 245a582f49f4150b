// The drawing services on the real editor window (platform 50), off screen: flattening in one
// undo step, arcs to polylines undone at once after the answer No, and texts moved apart in one
// undo step.
#include "ArcsToPolylines.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "StdDialogs.h"
#include "TalvaneCadLinkEditor.h"
#include "TalvaneMain.h"
#include "TextAutoMove.h"
#include "TrelvoService.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Runs drawing services against the editor's own document and checks the result both in the
// drawing and after undo. The fixture registers the window as the drawing target, and the tests
// add entities to its model space and pass them to SaveEntity before calling a service. The
// callback supplies the settings that the flattening service asks its host for. The answer to a
// confirmation is set beforehand on the base fixture's Client.
class TEditorTrelvoCallback : public TTrelvoService::ITrelvoService
{
public:
    double GetMaxPointDistance() override { return 1.0; }
    TAbstractGeoTable *GetPointTable() override { return nullptr; }
};

class EditorTrelvoServices : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        Frm = std::make_unique<TTalvaneFrm>();
        Frm->resize(900, 650);
        Frm->show();
        QApplication::processEvents();
        RegisterTalvaneCadLinkEditor(Frm.get());
        // Set by hand, since these tests call the services without first asking the link for an
        // application.
        CadPlatform = cadRvxCad;
    }
    void TearDown() override
    {
        // The base is torn down before the window it worked with.
        CadLinkTest::TearDown();
        Frm.reset();
    }
    int Count() { return Frm->CadDoc->Get_ModelSpace()->Get_Count(); }

    std::unique_ptr<TTalvaneFrm> Frm;
};

} // namespace

TEST_F(EditorTrelvoServices, FlatteningIsOneUndoStep)
{
    const auto space = Frm->CadDoc->Get_ModelSpace();
    const auto line = space->Add3DPoly({TCadPoint3D{0, 0, 5}, TCadPoint3D{10, 0, 7}});
    const auto text = space->AddText(QStringLiteral("7.00"), TCadPoint3D{1, 1, 7}, 1.0);
    Frm->SaveEntity(line, true);
    Frm->SaveEntity(text, true);
    TTrelvoService service(std::make_shared<TEditorTrelvoCallback>());
    service.SplaszczRysunek();
    // Read through the pointers obtained earlier, so flattening has to change the entities in
    // place.
    EXPECT_EQ(line->Get_Vertex(0).Z, 0);
    EXPECT_EQ(line->Get_Vertex(1).Z, 0);
    EXPECT_EQ(text->Get_InsertionPoint().Z, 0);
    ASSERT_TRUE(Frm->Undo.CanUndo());
    Frm->DoUndo();
    // One undo brings every height back.
    const auto restoredLine = std::dynamic_pointer_cast<ICadModelVertexListEntity>(space->Item(0));
    const auto restoredText = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(1));
    ASSERT_TRUE(restoredLine && restoredText);
    EXPECT_EQ(restoredLine->Get_Vertex(0).Z, 5);
    EXPECT_EQ(restoredLine->Get_Vertex(1).Z, 7);
    EXPECT_EQ(restoredText->Get_InsertionPoint().Z, 7);
}

TEST_F(EditorTrelvoServices, ArcsToPolylinesAnsweredNoLeavesTheDrawingAsItWas)
{
    const auto space = Frm->CadDoc->Get_ModelSpace();
    const auto circle = space->AddCircle(TCadPoint3D{50, 50, 0}, 20.0);
    circle->Set_Handle(QStringLiteral("2A"));
    Frm->SaveEntity(circle, true);
    Client->Answer = mrNo;
    // The result is 1 although the answer is No: it counts the circle converted before the change
    // was taken back.
    EXPECT_EQ(RunArcsToPolylines(false, true, atpReplace, 0.1), 1);
    ASSERT_EQ(Client->Messages.size(), 1u);
    // A count of 2 would mean that the polyline stayed beside the circle.
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(space->Item(0)->Get_EntityType(), cmeCircle);

    // Answered Yes: the circle is replaced by a polyline.
    Client->Answer = mrYes;
    EXPECT_EQ(RunArcsToPolylines(false, true, atpReplace, 0.1), 1);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(space->Item(0)->Get_EntityType(), cmePolyline);
    // The replacement needs a handle of its own to be found by later.
    EXPECT_FALSE(space->Item(0)->Get_Handle().isEmpty());
}

TEST_F(EditorTrelvoServices, TextsMovedApartInOneUndoStep)
{
    const auto space = Frm->CadDoc->Get_ModelSpace();
    // Same text at the same point, so the two overlap fully and moving one is enough: the call
    // returns 1.
    const auto first = space->AddText(QStringLiteral("AB"), TCadPoint3D{10, 10, 0}, 1.0);
    const auto second = space->AddText(QStringLiteral("AB"), TCadPoint3D{10, 10, 0}, 1.0);
    first->Set_Handle(QStringLiteral("3A"));
    second->Set_Handle(QStringLiteral("3B"));
    Frm->SaveEntity(first, true);
    Frm->SaveEntity(second, true);
    EXPECT_EQ(MoveTextsApart(false, false), 1);
    const TCadPoint3D moved = first->Get_InsertionPoint();
    // Either axis will do; the direction of the move is left open.
    EXPECT_TRUE(moved.X != 10 || moved.Y != 10);
    EXPECT_EQ(second->Get_InsertionPoint().X, 10);
    Frm->DoUndo();
    // Looked up by handle, which therefore has to survive the undo.
    const auto back = std::dynamic_pointer_cast<ICadModelTextEntity>(space->HandleToObject(QStringLiteral("3A")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Get_InsertionPoint().X, 10);
    EXPECT_EQ(back->Get_InsertionPoint().Y, 10);
}
