// Arcs to polylines on the editor's drawing: chords within the sagitta, the three fates of the
// source entities, handle links in other entities' extended data following a replaced entity, and
// the confirmation whose No undoes everything back to the mark.
#include "ArcsToPolylines.h"
#include "CadClientApplicationIntf.h"
#include "CadHostTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "Corvane.h"
#include "StdDialogs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cadhosttest;

namespace {

// An editor whose imports, changes and deletions act at once on the model space of its own
// document, so a test can check the drawing as soon as the conversion returns. Changes and
// deletions are also logged in Calls.
class TArcsRecordingEditor : public cadlinktest::TRecordingEditor
{
public:
    // The drawing gives every imported entity a handle of its own.
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations, qint64 aStartHandle) override
    {
        // The count taken before the import marks where the new entities start, which relies on
        // the import appending them. Entities already there, such as A1, keep the handles the test
        // gave them.
        const auto space = App->Document->Get_ModelSpace();
        const int before = space->Get_Count();
        cadlinktest::TRecordingEditor::ImportEntities(aEntities, aUpdateRelations, aStartHandle);
        for (int i = before; i < space->Get_Count(); ++i)
            space->Item(i)->Set_Handle(QStringLiteral("F%1").arg(++NextHandle));
    }
    // Counts on over all imports of one editor, so the handles run F1, F2 and so on without
    // repeating, even after the space is cleared.
    int NextHandle = 0;
    // The change runs inside the call and success is reported, so the caller finds it applied on
    // return; the entity list is ignored.
    bool ChangeEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &, const std::function<void()> &aChange) override
    {
        Calls << QStringLiteral("change");
        aChange();
        return true;
    }
    // Logs the number of entities passed, for example "delete 1", before removing them from the
    // space.
    bool DeleteEditorEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities) override
    {
        Calls << QStringLiteral("delete %1").arg(aEntities.size());
        const auto space = App->Document->Get_ModelSpace();
        for (const auto &entity : aEntities)
            space->DeleteObj(entity);
        return true;
    }
};

class ArcsToPolylinesTest : public CadHostTest
{
protected:
    // The editor must be registered and the platform set before a test converts anything. Space
    // comes from that same editor's document, so the tests look at the entities its imports and
    // deletions touch.
    void SetUp() override
    {
        CadHostTest::SetUp();
        InitCorvaneUnit();
        Editor = std::make_shared<TArcsRecordingEditor>();
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
        Space = Editor->App->Document->Get_ModelSpace();
    }
    // The editor is unregistered before the base fixture is torn down.
    void TearDown() override
    {
        SetCadLinkEditor(nullptr);
        CadHostTest::TearDown();
    }
    // Gives an empty pointer when the object found is not a model entity, which lets the tests use
    // it as a check for existence.
    std::shared_ptr<ICadModelEntity> ByHandle(const QString &aHandle)
    {
        return std::dynamic_pointer_cast<ICadModelEntity>(Space->HandleToObject(aHandle));
    }
    std::vector<std::shared_ptr<ICadModelPolylineEntity>> Polylines()
    {
        std::vector<std::shared_ptr<ICadModelPolylineEntity>> result;
        for (int i = 0; i < Space->Get_Count(); ++i)
            if (Space->Item(i)->Get_EntityType() == cmePolyline)
                if (auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Space->Item(i)))
                    result.push_back(p);
        return result;
    }

    std::shared_ptr<TArcsRecordingEditor> Editor;
    std::shared_ptr<ICadModelEntities> Space;
};

} // namespace

TEST_F(ArcsToPolylinesTest, ChordsStayWithinTheSagittaAndLinksFollowTheReplacedEntity)
{
    const auto circle = Space->AddCircle(TCadPoint3D{0, 0, 0}, 10.0);
    circle->Set_Handle(QStringLiteral("A1"));
    circle->Set_LayerName(QStringLiteral("granice"));
    const auto label = Space->AddText(QStringLiteral("opis"), TCadPoint3D{0, 0, 0}, 1.0);
    label->Set_Handle(QStringLiteral("A2"));
    // The label names the circle by its handle, so replacing A1 has to rewrite this text to the
    // new polyline's handle.
    label->Set_XDataString(QStringLiteral("LINK=A1"));
    const auto straight = Space->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{5, 0, 0}});
    straight->Set_Handle(QStringLiteral("A3"));

    EXPECT_EQ(ConvertArcsToPolylines(false, false, atpReplace, 0.05), 1);
    EXPECT_FALSE(ByHandle(QStringLiteral("A1"))); // the circle is gone
    EXPECT_TRUE(ByHandle(QStringLiteral("A3")));  // no arcs, nothing done
    std::shared_ptr<ICadModelPolylineEntity> ring;
    // The new polyline's handle is assigned during the import, so it is found as the one that is
    // not A3.
    for (const auto &p : Polylines())
        if (p->Get_Handle() != QLatin1String("A3"))
            ring = p;
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->Get_LayerName(), QStringLiteral("granice"));
    // Every vertex on the circle, every chord's sagitta within 0.05.
    const int n = ring->Get_VertexCount();
    // With radius 10 and sagitta 0.05 a chord may span about 0.2 rad, so a full ring needs at
    // least 32 of them; the check also keeps the loop below from passing on an empty ring.
    ASSERT_GT(n, 10);
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D a = ring->Get_Vertex(i);
        // The modulo pairs the last vertex with the first, so the closing chord is measured too.
        const TCadPoint3D b = ring->Get_Vertex((i + 1) % n);
        EXPECT_NEAR(std::hypot(a.X, a.Y), 10.0, 1e-9);
        // The sagitta is r - sqrt(r² - half²). For 32 equal chords half is about 0.980, which
        // gives about 0.048.
        const double half = std::hypot(b.X - a.X, b.Y - a.Y) / 2;
        EXPECT_LE(10.0 - std::sqrt(100.0 - half * half), 0.05 + 1e-9);
    }
    EXPECT_EQ(label->Get_XDataString(), QStringLiteral("LINK=") + ring->Get_Handle());
}

TEST_F(ArcsToPolylinesTest, DeleteAndKeepAndOnlySelected)
{
    struct Case {
        int Mode;
        bool OnlySelected;
        bool Select;
        int Converted;
        bool SourceStays;
    };
    const Case cases[] = {
        {atpDelete, false, false, 1, false},
        {atpKeep, false, false, 1, true},
        {atpReplace, true, false, 0, true}, // nothing selected converts nothing
        {atpKeep, true, true, 1, true},
    };
    for (const Case &c : cases) {
        // The tens hold the mode and the units the selection flag, which tells the two atpKeep
        // cases apart.
        SCOPED_TRACE(c.Mode * 10 + c.OnlySelected);
        Space->Clear();
        const auto arc = Space->AddPolyline({TCadPoint3D{0, 0, 0}, TCadPoint3D{10, 0, 0}});
        // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180°; set on vertex
        // 0, it bends the segment to vertex 1.
        arc->SetBulge(0, 1.0); // a half circle
        arc->Set_Handle(QStringLiteral("B1"));
        arc->Set_Selected(c.Select);
        EXPECT_EQ(ConvertArcsToPolylines(c.OnlySelected, false, c.Mode, 0.1), c.Converted);
        EXPECT_EQ(bool(ByHandle(QStringLiteral("B1"))), c.SourceStays);
        // The source plus the new polylines, less a removed source: 1 + 1 - 1 = 1 for atpDelete, 1
        // + 1 - 0 = 2 for atpKeep.
        EXPECT_EQ(Space->Get_Count(), 1 + c.Converted - (c.SourceStays ? 0 : 1));
    }
    // B1 is still in the drawing from the last case, so the zero comes from the sagitta and not
    // from a lack of arcs.
    EXPECT_EQ(ConvertArcsToPolylines(false, false, atpKeep, 0), 0); // no sagitta, nothing done
    // NaN needs its own check because every ordered comparison with it is false, so a plain "not
    // above zero" test written as <= 0 would let it through.
    EXPECT_EQ(ConvertArcsToPolylines(false, false, atpKeep, std::nan("")), 0);
}

TEST_F(ArcsToPolylinesTest, NoUndoesBackToTheMarkAndZeroAsksNothing)
{
    Client->Answer = mrNo;
    // A reference to the client's own log, so clearing it later also resets what the client has
    // recorded.
    auto &questions = Client->Messages;
    Space->AddCircle(TCadPoint3D{0, 0, 0}, 5.0)->Set_Handle(QStringLiteral("C1"));
    // The result is the number converted, and it stays 1 although the answer No takes the change
    // back.
    EXPECT_EQ(RunArcsToPolylines(false, true, atpReplace, 0.1), 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].Msg, QStringLiteral("Przetworzono 1 elementów.\rKliknij TAK aby zachować wykonane zmiany.\r\nKliknij NIE aby cofnąć."));
    EXPECT_EQ(questions[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(questions[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    // The mark has to come before any change, or going back to it would leave part of the
    // conversion in place.
    EXPECT_EQ(Editor->Calls.first(), QStringLiteral("mark"));
    EXPECT_TRUE(Editor->Calls.contains(QStringLiteral("back")));
    EXPECT_TRUE(Editor->StatusPrompts.contains(QStringLiteral("|Przetworzono 1 elementów.")));

    // Without the confirmation: no mark, no question; with nothing to convert: no question.
    Editor->Calls.clear();
    // Both logs are emptied so that the checks for a missing mark and question see only the next
    // run.
    questions.clear();
    Space->Clear();
    Space->AddCircle(TCadPoint3D{0, 0, 0}, 5.0)->Set_Handle(QStringLiteral("C2"));
    EXPECT_EQ(RunArcsToPolylines(false, false, atpKeep, 0.1), 1);
    EXPECT_FALSE(Editor->Calls.contains(QStringLiteral("mark")));
    EXPECT_TRUE(questions.empty());
    Space->Clear();
    // Confirmation is on here, so the missing question is due to the count of 0 alone; the status
    // line still reports it.
    EXPECT_EQ(RunArcsToPolylines(false, true, atpKeep, 0.1), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(Editor->StatusPrompts.contains(QStringLiteral("|Przetworzono 0 elementów.")));
}
