// Polylines added to an entity list in a batch: for every kind of list the result equals the
// list's own creators (class, vertices, flags, active properties, owner, order, what listeners
// hear), the handle index sees the entities once the batch is told or has ended, and what was
// added before an exception stays.
#include "CadModelImplBatch.h"

#include "CadModelImpl.h"
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using entitytest::P;

// One row of the table the first test runs over. The name is more than a label for failures: the
// test also picks the expected owner by it.
struct TBatchListKind {
    const char *Name;
    // Called twice per row, once for each of the two documents. The string list is passed by
    // reference and one row keeps that reference in a callback, so it must live as long as
    // entities are being added.
    std::function<std::shared_ptr<ICadModelEntities>(const std::shared_ptr<CmDocument> &, QStringList &)> Make;
};

// Both sides of a comparison start from the same active properties, so a difference between the
// entities can come only from the way they were added.
std::shared_ptr<CmDocument> BatchDocument()
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("Teren"));
    doc->Set_ActiveColor(3);
    doc->SetActiveLinetype(QStringLiteral("DASHED"));
    doc->Set_ActiveLineweight(35);
    return doc;
}

// The heights 1, 2 and 3 differ, so a lost or swapped Z shows in the vertex comparison.
const TCadPoint3DArray BatchTriangle{P(0, 0, 1), P(1, 0, 2), P(0, 1, 3)};
const TCadPoint3DArray BatchSquare{P(5, 5), P(6, 5), P(6, 7), P(5, 7)};

// The same entities once through the list's creators, once through a batch.
void BatchAddByCreators(ICadModelEntities &aList, ICadModelDocument &aDoc)
{
    auto a = aList.Add3DPoly(BatchTriangle);
    a->Set_Closed(true);
    a->Set_PolyType(6);
    // Switched after the first polyline, so that active properties read once for a whole batch
    // would show up as a wrong layer on the later three.
    aDoc.SetActiveLayer(QStringLiteral("Druga"));
    auto b = aList.AddPolyline(BatchSquare);
    b->Set_Closed(true);
    auto c = aList.Add3DPoly(BatchSquare);
    c->Set_Closed(false);
    c->Set_PolyType(0);
    // Closed is left as the creator sets it, while the batch passes false for the same polyline,
    // so the comparison also pins the creator's default.
    aList.AddPolyline(BatchTriangle);
}

void BatchAddInOne(const std::shared_ptr<ICadModelEntities> &aList, ICadModelDocument &aDoc)
{
    TCmEntityBatch batch(aList, 4);
    batch.Add3DPoly(BatchTriangle, true, 6);
    // Must stand at the same place in the sequence as in BatchAddByCreators, or the layers would
    // differ for no fault of the batch.
    aDoc.SetActiveLayer(QStringLiteral("Druga"));
    batch.AddPolyline(BatchSquare, true);
    batch.Add3DPoly(BatchSquare, false, 0);
    batch.AddPolyline(BatchTriangle, false);
    batch.Done();
}

// A failed ASSERT here returns from this helper alone; the caller's loop goes on with the next
// entity.
void BatchExpectSameEntity(ICadModelEntity &aWant, ICadModelEntity &aGot, bool aOwned, ICadModelEntities &aList)
{
    EXPECT_EQ(aGot.Get_EntityType(), aWant.Get_EntityType());
    EXPECT_EQ(aGot.Get_LayerName(), aWant.Get_LayerName());
    EXPECT_EQ(aGot.Get_Color(), aWant.Get_Color());
    EXPECT_EQ(aGot.Get_DisplayColor(), aWant.Get_DisplayColor());
    EXPECT_EQ(aGot.Get_Linetype(), aWant.Get_Linetype());
    EXPECT_EQ(aGot.Get_Lineweight(), aWant.Get_Lineweight());
    // Each document has its own layer objects, so only their presence can be compared, not the
    // pointers.
    EXPECT_EQ(aGot.GetLayer() != nullptr, aWant.GetLayer() != nullptr);
    auto *want = dynamic_cast<ICadModelPolylineEntity *>(&aWant);
    auto *got = dynamic_cast<ICadModelPolylineEntity *>(&aGot);
    ASSERT_TRUE(want && got);
    EXPECT_EQ(got->Get_Closed(), want->Get_Closed());
    EXPECT_EQ(got->Get_PolyType(), want->Get_PolyType());
    // Has to stop here on a mismatch, because the loops below index both polylines by the count of
    // the wanted one.
    ASSERT_EQ(got->Get_VertexCount(), want->Get_VertexCount());
    for (int i = 0; i < want->Get_VertexCount(); ++i)
        EXPECT_TRUE(got->Get_Vertex(i).IsEqual(want->Get_Vertex(i))) << i;
    // Entities without bulges skip this check; where they exist they must be zero, as only points
    // were given.
    if (auto *arcs = dynamic_cast<ICadModelPolyarcEntity *>(got)) {
        for (int i = 0; i < want->Get_VertexCount(); ++i)
            EXPECT_EQ(arcs->GetBulge(i), 0.0);
    }
    const auto owner = aGot.Get_Owner();
    if (aOwned) {
        EXPECT_EQ(owner.get(), static_cast<ICadModelInterface *>(&aList));
    } else {
        EXPECT_EQ(owner, nullptr);
    }
}

} // namespace

TEST(CadModelEntityBatch, GivesWhatTheCreatorsGiveOnEveryKindOfList)
{
    const TBatchListKind kinds[] = {
        {"model space", [](const std::shared_ptr<CmDocument> &d, QStringList &) { return d->Get_ModelSpace(); }},
        {"block",
         [](const std::shared_ptr<CmDocument> &d, QStringList &) {
             return std::dynamic_pointer_cast<ICadModelEntities>(d->Get_Blocks()->Add(QStringLiteral("B")));
         }},
        {"selection set",
         [](const std::shared_ptr<CmDocument> &d, QStringList &) {
             return std::dynamic_pointer_cast<ICadModelEntities>(d->Get_SelectionSets()->Add(QStringLiteral("S")));
         }},
        {"list that hears of each object",
         [](const std::shared_ptr<CmDocument> &d, QStringList &heard) {
             auto ms = d->Get_ModelSpace();
             auto *list = ms->QueryCmCollection();
             // The callback belongs to the list, so it captures a plain pointer; a shared one
             // would make the list keep itself alive.
             list->SetOnAddObject([&heard, list](const std::shared_ptr<ICadModelBaseObject> &obj) {
                 // What a listener sees when it hears: the count so far and the entity's layer.
                 auto e = std::dynamic_pointer_cast<ICadModelEntity>(obj);
                 // The count ties each message to its moment: if a batch announced all four
                 // polylines at the end, each would report 5 (the point and four polylines)
                 // instead of a rising number.
                 heard << QStringLiteral("%1:%2").arg(list->Get_Count()).arg(e ? e->Get_LayerName() : QString());
             });
             return ms;
         }},
        {"free list",
         [](const std::shared_ptr<CmDocument> &, QStringList &) {
             return std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>());
         }},
    };
    for (const TBatchListKind &kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const auto wantDoc = BatchDocument(), gotDoc = BatchDocument();
        QStringList wantHeard, gotHeard;
        const auto want = kind.Make(wantDoc, wantHeard);
        const auto got = kind.Make(gotDoc, gotHeard);
        ASSERT_TRUE(want && got);
        // Something there before, so that the batch appends.
        want->AddPoint(P(9, 9));
        got->AddPoint(P(9, 9));
        BatchAddByCreators(*want, *wantDoc);
        BatchAddInOne(got, *gotDoc);
        ASSERT_EQ(got->Get_Count(), want->Get_Count());
        // Compared as string_view, since == on the char pointers would compare addresses. Renaming
        // the row changes the expected owner.
        const bool owned = std::string_view(kind.Name) != "selection set";
        // Starts at 1 because item 0 is the point, which would fail the polyline cast in the
        // helper.
        for (int i = 1; i < want->Get_Count(); ++i) {
            SCOPED_TRACE(i);
            BatchExpectSameEntity(*want->Item(i), *got->Item(i), owned, *got);
        }
        // Both lists stay empty for the rows that set no listener.
        EXPECT_EQ(gotHeard, wantHeard);
    }
}

TEST(CadModelEntityBatch, HandleIndexSeesTheEntitiesAndAnExceptionKeepsThem)
{
    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    auto first = ms->AddPoint(P(0, 0));
    first->Set_Handle(QStringLiteral("1A"));
    // The index is built now, before the batch appends.
    ASSERT_EQ(ms->HandleToObject(QStringLiteral("1A")).get(), static_cast<ICadModelBaseObject *>(first.get()));

    try {
        TCmEntityBatch batch(ms, 0);
        // The handle is set after the entity is already in the list, so the index cannot learn it
        // at the moment of adding.
        batch.Add3DPoly(BatchTriangle, true, 6).Set_Handle(QStringLiteral("2B"));
        batch.Done();
        // Added after Done, with no second call, so this entity depends on the end of the batch to
        // reach the index.
        batch.AddPolyline(BatchSquare, false).Set_Handle(QStringLiteral("3C"));
        // Leaving the block destroys the batch during unwinding, before the lookups below.
        throw std::runtime_error("the reading stops");
    } catch (const std::runtime_error &) {
    }
    // The point and both polylines: the exception takes nothing back.
    ASSERT_EQ(ms->Get_Count(), 3);
    const auto second = ms->HandleToObject(QStringLiteral("2B"));
    const auto third = ms->HandleToObject(QStringLiteral("3C"));
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second.get(), static_cast<ICadModelBaseObject *>(ms->Item(1).get()));
    EXPECT_EQ(third.get(), static_cast<ICadModelBaseObject *>(ms->Item(2).get()));
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelEntity>(third)->Get_EntityType(), cmePolyarc);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelEntity>(third)->Get_Document(), doc);
}
