// Whole-list passes over entity lists that hold entities of no kind (objects read without usable
// geometry), and the handle index over polylines that makes no holes lists.
#include "CadModelImpl.h"
#include "EntityTestSupport.h"
#include "CadModelToolsEx.h"

#include <gtest/gtest.h>

namespace {

using entitytest::P;

/// An entity read without usable geometry, with what it must keep.
std::shared_ptr<CmEntity> AddBare(ICadModelEntities &aList, const QString &aHandle)
{
    auto bare = std::make_shared<CmEntity>();
    aList.AddObj(bare, true);
    bare->Set_Handle(aHandle);
    bare->Set_XDataString(QStringLiteral("ID=7;OPIS=bez geometrii"));
    bare->Set_Color(3);
    return bare;
}

void ExpectKeptAsRead(CmEntity &aBare, const QString &aHandle)
{
    EXPECT_EQ(aBare.Get_Handle(), aHandle);
    EXPECT_EQ(aBare.Get_XDataString(), QStringLiteral("ID=7;OPIS=bez geometrii"));
    EXPECT_EQ(aBare.Get_Color(), 3);
    TCadPoint3D lo, hi;
    EXPECT_FALSE(aBare.GetBoundingBox(lo, hi));
}

/// A polyline that tells whether its holes list has been made.
class ProbePolyline : public CmPolylineEntity
{
public:
    bool HolesListMade() const { return fInteriors != nullptr; }
};

} // namespace

TEST(EntityListPasses, BareEntityIsNeverNearest)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    auto bare = AddBare(*space, QStringLiteral("A1"));

    std::shared_ptr<ICadModelEntity> nearest;
    PCadPoint3D keyPoint = nullptr;
    // Only an entity of no kind: nothing is nearest, and nothing fails.
    for (bool checkVisibility : {false, true}) {
        EXPECT_FALSE(space->GetClosestEntity(P(0, 0), checkVisibility, nearest));
        EXPECT_FALSE(nearest);
        EXPECT_FALSE(space->GetClosestKeyPoint(P(0, 0), checkVisibility, keyPoint));
        EXPECT_EQ(keyPoint, nullptr);
    }

    // Before and after real entities, in both orders of the pass.
    auto point = space->AddPoint(P(5, 5));
    AddBare(*space, QStringLiteral("A2"));
    for (bool reverse : {false, true}) {
        if (reverse)
            space->SetDefaultReverseEnumerator();
        ASSERT_TRUE(space->GetClosestEntity(P(0, 0), false, nearest));
        EXPECT_EQ(nearest->GetObject(), point->GetObject());
        ASSERT_TRUE(space->GetClosestKeyPoint(P(0, 0), true, keyPoint));
        EXPECT_EQ(keyPoint->X, 5.0);
    }
    ExpectKeptAsRead(*bare, QStringLiteral("A1"));
}

TEST(EntityListPasses, MoveRotateScaleLeaveBareEntityAsItIs)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    auto point = space->AddPoint(P(1, 0));
    auto bare = AddBare(*space, QStringLiteral("B7"));
    auto line = space->Add3DPoly(TCadPoint3DArray{P(0, 0), P(2, 0)});

    space->Move(P(1, 1));
    space->Rotate(P(0, 0), std::numbers::pi / 2);
    space->Scale(P(0, 0), 2.0);

    // (1, 0) moved to (2, 1), turned to (-1, 2), scaled to (-2, 4).
    EXPECT_NEAR(point->Get_InsertionPoint().X, -2.0, 1e-12);
    EXPECT_NEAR(point->Get_InsertionPoint().Y, 4.0, 1e-12);
    EXPECT_NEAR(line->Get_Vertex(1).X, -2.0, 1e-12);
    EXPECT_NEAR(line->Get_Vertex(1).Y, 6.0, 1e-12);
    ExpectKeptAsRead(*bare, QStringLiteral("B7"));
    EXPECT_EQ(space->Get_Count(), 3);

    // Called on the entity itself, the operations it does not supply still fail.
    EXPECT_THROW(bare->Move(P(1, 1)), EAbstractError);
    EXPECT_THROW(bare->Rotate(P(0, 0), 1.0), EAbstractError);
    EXPECT_THROW(bare->ScaleEntity(P(0, 0), 2.0), EAbstractError);
    PCadPoint3D keyPoint = nullptr;
    TCadPoint3D nearest;
    EXPECT_THROW(bare->GetClosestKeyPoint(P(0, 0), keyPoint), EAbstractError);
    EXPECT_THROW(bare->GetClosestPoint(P(0, 0), nearest), EAbstractError);
}

TEST(EntityListPasses, BareEntityHasNoPartInBoxesAndGeometricSelections)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    AddBare(*space, QStringLiteral("C1"));
    TCadPoint3D lo, hi;
    EXPECT_FALSE(space->GetBoundingBox(lo, hi));
    EXPECT_FALSE(space->IsInsideRect(P(-1e9, -1e9), P(1e9, 1e9)));
    EXPECT_FALSE(space->IsCrossingRect(P(-1e9, -1e9), P(1e9, 1e9)));

    auto point = space->AddPoint(P(3, 4));
    ASSERT_TRUE(space->GetBoundingBox(lo, hi));
    EXPECT_EQ(lo.X, 3.0);
    EXPECT_EQ(hi.Y, 4.0);

    auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(
        doc->Get_SelectionSets()->Add(QStringLiteral("S")));
    ASSERT_TRUE(set);
    // The window and every polygon hold the origin (where a bare entity would be read) and the
    // point: only the point is selected.
    const auto polygon = std::make_shared<TInterfacedPointList>();
    polygon->AddPointList(TCadPoint3DArray{P(-10, -10), P(-10, 10), P(10, 10), P(10, -10)});
    const auto fence = std::make_shared<TInterfacedPointList>();
    fence->AddPointList(TCadPoint3DArray{P(-10, 4), P(10, 4)});
    struct Case
    {
        const char *Name;
        std::function<void()> Select;
    };
    const Case cases[] = {
        {"window", [&] { set->Select(cmsmWindow, P(-10, -10), P(10, 10)); }},
        {"crossing", [&] { set->Select(cmsmCrossing, P(-10, -10), P(10, 10)); }},
        {"fence", [&] { set->SelectByPolygon(cmsmFence, fence); }},
        {"window polygon", [&] { set->SelectByPolygon(cmsmWindowPolygon, polygon); }},
        {"crossing polygon", [&] { set->SelectByPolygon(cmsmCrossingPolygon, polygon); }},
    };
    for (const Case &c : cases) {
        set->Clear();
        c.Select();
        ASSERT_EQ(set->Get_Count(), 1) << c.Name;
        EXPECT_EQ(set->ItemObj(0)->GetObject(), point->GetObject()) << c.Name;
    }
    // Selecting everything takes every entity, as it stands in the drawing.
    set->Clear();
    set->Select(cmsmAll, P(0, 0), P(0, 0));
    EXPECT_EQ(set->Get_Count(), 2);
}

TEST(EntityListPasses, ComplexAndExplodedBlockWithBareMember)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();

    // A complex entity of a point and a member without geometry.
    auto complex = std::make_shared<CmComplexEntity>();
    space->AddObj(complex, true);
    auto members = complex->Get_Members();
    auto member = members->AddPoint(P(1, 1));
    auto bare = AddBare(*members, QStringLiteral("D2"));
    complex->Move(P(1, 0));
    complex->Rotate(P(0, 0), 0.0);
    complex->ScaleEntity(P(0, 0), 1.0);
    EXPECT_EQ(member->Get_InsertionPoint().X, 2.0);
    TCadPoint3D nearest;
    ASSERT_TRUE(complex->GetClosestPoint(P(0, 0), nearest));
    EXPECT_EQ(nearest.X, 2.0);
    ExpectKeptAsRead(*bare, QStringLiteral("D2"));

    // A block whose definition holds an entity without geometry explodes, the copy included.
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    ASSERT_TRUE(block);
    block->AddPoint(P(1, 0));
    AddBare(*block, QStringLiteral("D3"));
    auto reference = space->InsertBlock(P(10, 10), QStringLiteral("ZNAK"), 2, 2, 2, 0.0);
    auto parts = reference->Explode(false);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->Get_Count(), 2);
    auto movedPoint = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(parts->Item(0));
    ASSERT_TRUE(movedPoint);
    EXPECT_EQ(movedPoint->Get_InsertionPoint().X, 12.0);
    EXPECT_EQ(parts->Item(1)->Get_EntityType(), cmeNone);
    EXPECT_EQ(parts->Item(1)->Get_XDataString(), QStringLiteral("ID=7;OPIS=bez geometrii"));
}

TEST(PolylineHoles, HandleIndexMakesNoHolesLists)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    std::vector<std::shared_ptr<ProbePolyline>> lines;
    for (int i = 0; i < 3; ++i) {
        auto line = std::make_shared<ProbePolyline>();
        line->AppendVertex(i, 0, 0);
        line->AppendVertex(i, 1, 0);
        space->AddObj(line, true);
        line->Set_Handle(QStringLiteral("L%1").arg(i));
        lines.push_back(line);
    }
    // The index is built, then follows appends in place; neither makes a list.
    ASSERT_TRUE(space->HandleToObject(QStringLiteral("L1")));
    EXPECT_FALSE(doc->HandleToObject(QStringLiteral("nic")));
    auto later = std::make_shared<ProbePolyline>();
    space->AddObj(later, true);
    later->Set_Handle(QStringLiteral("L9"));
    EXPECT_EQ(space->HandleToObject(QStringLiteral("L9"))->GetObject(), later->GetObject());
    // Tools that compare or test polylines do not make them either.
    auto square = std::make_shared<ProbePolyline>();
    for (const TCadPoint3D &v : {P(0, 0), P(0, 10), P(10, 10), P(10, 0)})
        square->AppendVertex(v);
    square->Set_Closed(true);
    EXPECT_TRUE(IsPointInsideEntity(square, 5, 5));
    EXPECT_FALSE(square->HolesListMade());
    EXPECT_TRUE(SameEntityGeometry(lines[1], lines[1]));
    for (const auto &line : lines)
        EXPECT_FALSE(line->HolesListMade());
    EXPECT_FALSE(later->HolesListMade());
    EXPECT_FALSE(lines[0]->HasInteriors());
    EXPECT_FALSE(lines[0]->HasNestedObjects());

    // A hole put in later is found: the list is made when it is really needed.
    auto hole = std::make_shared<CmPolylineEntity>();
    hole->Set_Handle(QStringLiteral("H1"));
    lines[2]->Interiors()->AddObj(hole, true);
    EXPECT_TRUE(lines[2]->HasInteriors());
    EXPECT_TRUE(lines[2]->HasNestedObjects());
    ASSERT_TRUE(space->HandleToObject(QStringLiteral("H1")));
    EXPECT_EQ(space->HandleToObject(QStringLiteral("H1"))->GetObject(), hole->GetObject());
    // An emptied list counts as no holes.
    lines[2]->Interiors()->Clear();
    EXPECT_FALSE(lines[2]->HasInteriors());
    EXPECT_FALSE(space->HandleToObject(QStringLiteral("H1")));
}

TEST(PolylineHoles, NestedObjectsOfEachKindAreReported)
{
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    auto text = std::make_shared<CmTextEntity>();
    EXPECT_FALSE(text->HasNestedObjects());
    text->Set_Leader(std::make_shared<CmPolylineEntity>());
    EXPECT_TRUE(text->HasNestedObjects());

    auto symbol = std::make_shared<CmSymbolEntity>();
    symbol->GetAttributes(); // an empty list is no attribute
    EXPECT_FALSE(symbol->HasNestedObjects());
    symbol->GetAttributes()->AddText(QStringLiteral("12"), P(0, 0), 1.0);
    EXPECT_TRUE(symbol->HasNestedObjects());

    auto complex = std::make_shared<CmComplexEntity>();
    EXPECT_FALSE(complex->HasNestedObjects());
    complex->Get_Members()->AddPoint(P(0, 0));
    EXPECT_TRUE(complex->HasNestedObjects());

    EXPECT_FALSE(std::make_shared<CmEntity>()->HasNestedObjects());
    EXPECT_FALSE(std::make_shared<CmEntity>()->HasGeometry());
    EXPECT_TRUE(std::make_shared<CmInsertionPointEntity>()->HasGeometry());
    EXPECT_TRUE(std::make_shared<CmPolyarcEntity>()->HasGeometry());
    EXPECT_TRUE(std::make_shared<CmComplexEntity>()->HasGeometry());
}

TEST(CmTextEntity, TextStringsOfEveryLengthSurviveSetAndCopy)
{
    // Up to 11 UTF-16 units a text is held inline, beyond that on the heap: both must read back
    // exactly, Polish letters and surrogate pairs included, and survive a copy and a change.
    const QString texts[] = {
        QString(),
        QStringLiteral("1"),
        QStringLiteral("123/4"),
        QStringLiteral("Łódź-Żółw1"),   // 10
        QStringLiteral("Łódź-Żółw12"),  // 11
        QStringLiteral("Łódź-Żółw123"), // 12
        QStringLiteral("dz. ewid. 1234/56"), // 17, every character Latin-1
        QStringLiteral("dz. ewid. 1234/56 obręb Śródmieście"),
        QString::fromUtf8("\xF0\x9F\x93\x8D 12"), // a pin sign (surrogate pair)
    };
    auto text = std::make_shared<CmTextEntity>();
    for (const QString &value : texts) {
        text->Set_TextString(value);
        EXPECT_EQ(text->Get_TextString(), value);
        auto copy = std::dynamic_pointer_cast<ICadModelTextEntity>(text->Copy());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->Get_TextString(), value);
        // The copy holds its own string.
        copy->Set_TextString(QStringLiteral("x"));
        EXPECT_EQ(text->Get_TextString(), value);
    }
    // Long to short and back: nothing of the earlier string is left over.
    text->Set_TextString(QStringLiteral("dz. ewid. 1234/56"));
    text->Set_TextString(QStringLiteral("7"));
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("7"));

    // The box corners follow the string's length at once (they are not kept stale).
    text->Set_Height(2.0);
    TCadPoint3D bl, tl, tr, br;
    text->GetTextBox(bl, tl, tr, br);
    EXPECT_NEAR(tr.X - tl.X, 1 * 2.0 * 0.75, 1e-12);
    text->Set_TextString(QStringLiteral("123/4"));
    text->GetTextBox(bl, tl, tr, br);
    EXPECT_NEAR(tr.X - tl.X, 5 * 2.0 * 0.75, 1e-12);
}
