// Points, rotated placements, texts with their text box, and block references.
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace entitytest;

namespace {
using entitytest::Pi;
}

TEST(CmInsertionPointEntity, PointAtTheOriginIsARealPoint)
{
    for (const TCadPoint3D &at : {P(0, 0, 0), P(0, 0, 0.001), P(3, 4, 0)}) {
        auto e = Point(at);
        TCadPoint3D lo, hi;
        ASSERT_TRUE(e->GetBoundingBox(lo, hi));
        EXPECT_TRUE(lo.IsEqual(at) && hi.IsEqual(at));
        EXPECT_TRUE(e->IsInsideRect(P(-1, -1), P(5, 5)));
        EXPECT_TRUE(e->IsCrossingRect(P(-1, -1), P(5, 5)));
        EXPECT_FALSE(e->IsInsideRect(P(10, 10), P(20, 20)));
    }
    // Selected through an entity list by window and by crossing.
    auto doc = TestDocument::Create();
    doc->ModelSpace->AddObj(Point(P(0, 0, 0)), true);
    for (int mode : {cmsmWindow, cmsmCrossing}) {
        auto set = doc->AddSelectionSet(QStringLiteral("S%1").arg(mode));
        set->Select(mode, P(-1, -1), P(1, 1));
        EXPECT_EQ(set->Get_Count(), 1) << mode;
    }
}

TEST(CmInsertionPointEntity, MovesRotatesAndScalesItsPoint)
{
    auto e = Point(P(2, 0, 1));
    e->Rotate(P(1, 0), Pi / 2);
    ExpectPoint(e->Get_InsertionPoint(), 1, 1, 1e-12);
    e->ScaleEntity(P(1, 0, 0), 3);
    ExpectPoint(e->Get_InsertionPoint(), 1, 3, 1e-12);
    EXPECT_DOUBLE_EQ(e->Get_InsertionPoint().Z, 3.0);
    e->Move(P(1, 1, 1), P(2, 3, 1));
    ExpectPoint(e->Get_InsertionPoint(), 2, 5, 1e-12);
    PCadPoint3D key = nullptr;
    ASSERT_TRUE(e->GetClosestKeyPoint(P(100, 100), key));
    key->X = 7; // the key point is the entity's own point
    EXPECT_EQ(e->Get_InsertionPoint().X, 7.0);
    auto copy = e->Copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_EntityType(), cmePoint);
    EXPECT_EQ(std::make_shared<CmRotatedEntity>()->Get_EntityType(), cmePoint);
}

TEST(CmRotatedEntity, RotationIsKeptWithinAFullTurn)
{
    auto e = std::make_shared<CmRotatedEntity>();
    e->Set_Rotation(-Pi / 2);
    EXPECT_NEAR(e->Get_Rotation(), 1.5 * Pi, 1e-12);
    e->Rotate(P(0, 0), Pi);
    EXPECT_NEAR(e->Get_Rotation(), Pi / 2, 1e-12);
    auto scaled = std::make_shared<CmRotatedScaledEntity>();
    scaled->Set_XScale(2);
    scaled->ScaleEntity(P(0, 0), 3);
    EXPECT_EQ(scaled->Get_XScale(), 6.0);
    EXPECT_EQ(scaled->Get_YScale(), 3.0);
    EXPECT_EQ(scaled->Get_ZScale(), 3.0);
}

// ----- texts -----

TEST(CmTextEntity, TextBoxForEveryJustification)
{
    // Four characters of height 2 at (10, 20): the box is 6 wide (0.75 h per character) and
    // 2.4 tall (1.2 h). Each row: where the insertion point lies in the box, as fractions of
    // its width (from the left) and height (from the bottom).
    struct Case
    {
        int Alignment;
        double AlongWidth, AlongHeight;
    };
    const Case cases[] = {
        {0, 0, 0.2},    {1, 0.5, 0.2}, {2, 1, 0.2},    // baseline: a fifth of the box above its bottom
        {6, 0, 1},      {7, 0.5, 1},   {8, 1, 1},      // top
        {9, 0, 0.5},    {10, 0.5, 0.5}, {11, 1, 0.5},  // middle
        {12, 0, 0},     {13, 0.5, 0},  {14, 1, 0},     // bottom
        {3, 0, 0.2},    {5, 0, 0.2},                   // aligned, fitted: from the baseline's start
        {4, 0.5, 0.5},  {99, 0.5, 0.5},                // others: centred
    };
    const double width = 4 * 0.75 * 2, height = 1.2 * 2;
    for (const Case &c : cases) {
        for (double rotation : {0.0, Pi / 6, 2.0}) {
            auto t = Text(QStringLiteral("ABCD"), P(10, 20, 5), 2, c.Alignment, rotation);
            TCadPoint3D bl, tl, tr, br;
            t->GetTextBox(bl, tl, tr, br);
            // The unrotated corners, turned about the insertion point.
            const double x0 = 10 - c.AlongWidth * width, y0 = 20 - c.AlongHeight * height;
            auto turned = [&](double x, double y) {
                TCadPoint3D p = P(x, y, 5);
                p.RotateAround(P(10, 20), rotation);
                return p;
            };
            const TCadPoint3D ebl = turned(x0, y0), etl = turned(x0, y0 + height);
            const TCadPoint3D etr = turned(x0 + width, y0 + height), ebr = turned(x0 + width, y0);
            const std::string what = "alignment " + std::to_string(c.Alignment) + " rotation "
                                     + std::to_string(rotation);
            ExpectPoint(bl, ebl.X, ebl.Y, 1e-9, what.c_str());
            ExpectPoint(tl, etl.X, etl.Y, 1e-9, what.c_str());
            ExpectPoint(tr, etr.X, etr.Y, 1e-9, what.c_str());
            ExpectPoint(br, ebr.X, ebr.Y, 1e-9, what.c_str());
            EXPECT_EQ(bl.Z, 5.0);
            // The box is that of the four corners.
            TCadPoint3D lo, hi;
            ASSERT_TRUE(t->GetBoundingBox(lo, hi));
            EXPECT_NEAR(lo.X, std::min({bl.X, tl.X, tr.X, br.X}), 1e-12);
            EXPECT_NEAR(hi.Y, std::max({bl.Y, tl.Y, tr.Y, br.Y}), 1e-12);
        }
    }
    // Spelled out for the baseline-left text: its bottom lies 0.24 h below the insertion point.
    TCadPoint3D bl, tl, tr, br;
    Text(QStringLiteral("ABCD"), P(10, 20), 2, 0)->GetTextBox(bl, tl, tr, br);
    ExpectPoint(bl, 10, 19.52, 1e-12);
    ExpectPoint(tr, 16, 21.92, 1e-12);
}

TEST(CmTextEntity, TextBoxFollowsEveryChange)
{
    auto t = Text(QStringLiteral("AB"), P(0, 0), 1, 12);
    TCadPoint3D bl, tl, tr, br, lo, hi;
    t->GetBoundingBox(lo, hi);
    EXPECT_NEAR(hi.X, 1.5, 1e-12);
    t->Set_TextString(QStringLiteral("ABCD"));
    t->GetBoundingBox(lo, hi);
    EXPECT_NEAR(hi.X, 3.0, 1e-12);
    t->Set_ScaleFactor(2);
    t->GetBoundingBox(lo, hi);
    EXPECT_NEAR(hi.X, 6.0, 1e-12);
    t->Move(P(1, 1));
    t->GetBoundingBox(lo, hi);
    ExpectPoint(lo, 1, 1);
    // Rotated by a quarter turn about its own point: the top-left corner moves to the left.
    t->Rotate(P(1, 1), Pi / 2);
    t->GetTextBox(bl, tl, tr, br);
    ExpectPoint(bl, 1, 1, 1e-12);
    ExpectPoint(tl, 1 - 1.2, 1, 1e-12);
    t->Set_TextString(QString());
    t->GetTextBox(bl, tl, tr, br);
    EXPECT_NEAR(bl.Distance2D(br), 0.0, 1e-12) << "an empty text has a box of no width";
}

TEST(CmTextEntity, CrossingAndInsideRectangles)
{
    // Box (0, 0) - (6, 2.4).
    auto t = Text(QStringLiteral("ABCD"), P(0, 0), 2, 12);
    EXPECT_TRUE(t->IsCrossingRect(P(-1, 1), P(1, 2))) << "across its left side";
    EXPECT_TRUE(t->IsCrossingRect(P(2, 1), P(3, 2))) << "a rectangle within the text box";
    EXPECT_FALSE(t->IsCrossingRect(P(-1, -1), P(10, 10))) << "wholly inside the rectangle";
    EXPECT_TRUE(t->IsInsideRect(P(-1, -1), P(10, 10)));
    EXPECT_FALSE(t->IsCrossingRect(P(7, 0), P(8, 1)));
}

TEST(CmTextEntity, CopyKeepsTextMaskAndGeometry)
{
    auto doc = TestDocument::Create();
    auto t = Text(QStringLiteral("Łódź"), P(3, 4, 1), 2.5, 10, 0.5);
    t->Set_Mask(true);
    t->Set_ScaleFactor(0.8);
    t->Set_Handle(QStringLiteral("A1"));
    doc->ModelSpace->AddObj(t, true);
    auto leader = Polyline({P(0, 0), P(1, 1), P(2, 5)}, false);
    t->Set_Leader(leader);
    double dx = 0, dy = 0;
    t->GetDestinationPoint(dx, dy);
    EXPECT_EQ(dx, 2.0);
    EXPECT_EQ(dy, 5.0);
    EXPECT_EQ(leader->Get_Owner().get(), static_cast<ICadModelInterface *>(t.get()));

    auto copy = std::dynamic_pointer_cast<CmTextEntity>(t->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_TextString(), QStringLiteral("Łódź"));
    EXPECT_TRUE(copy->Get_Mask());
    EXPECT_EQ(copy->Get_Height(), 2.5);
    EXPECT_EQ(copy->Get_Alignment(), 10);
    EXPECT_EQ(copy->Get_Rotation(), 0.5);
    EXPECT_EQ(copy->Get_ScaleFactor(), 0.8);
    EXPECT_TRUE(copy->Get_InsertionPoint().IsEqual(P(3, 4, 1)));
    EXPECT_TRUE(copy->Get_Handle().isEmpty());
    EXPECT_FALSE(copy->Get_Leader());
    EXPECT_EQ(doc->ModelSpace->Get_Count(), 1);
    copy->GetDestinationPoint(dx, dy);
    EXPECT_EQ(dx, 3.0);
}

// ----- block references -----

namespace {

// A document with block "B" holding the square (0, 0) - (2, 1).
std::shared_ptr<TestDocument> DocumentWithBlock()
{
    auto doc = TestDocument::Create();
    auto block = doc->AddBlock(QStringLiteral("B"));
    block->AddObj(Polyline({P(0, 0), P(2, 0), P(2, 1), P(0, 1)}, true), true);
    return doc;
}

std::shared_ptr<CmSymbolEntity> Reference(const std::shared_ptr<TestDocument> &doc, const QString &name,
                                          TCadPoint3D at, double scale = 1, double rotation = 0)
{
    auto s = std::make_shared<CmSymbolEntity>();
    if (doc)
        doc->ModelSpace->AddObj(s, true);
    s->Set_Name(name);
    s->Set_InsertionPoint(at);
    s->Set_XScale(scale);
    s->Set_YScale(scale);
    s->Set_Rotation(rotation);
    return s;
}

} // namespace

TEST(CmSymbolEntity, BoxIsTheBlockPlacedOrASmallSquare)
{
    auto doc = DocumentWithBlock();
    struct Case
    {
        const char *Name;
        QString Block;
        double Scale, Rotation;
        TCadPoint3D Lo, Hi;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("B"), 1, 0, P(10, 20), P(12, 21)},
        {"scaled", QStringLiteral("B"), 3, 0, P(10, 20), P(16, 23)},
        {"quarter turn", QStringLiteral("B"), 1, Pi / 2, P(9, 20), P(10, 22)},
        {"unknown block", QStringLiteral("X"), 5, 1, P(9.8, 19.8), P(10.2, 20.2)},
    };
    for (const Case &c : cases) {
        auto s = Reference(doc, c.Block, P(10, 20), c.Scale, c.Rotation);
        TCadPoint3D lo, hi;
        ASSERT_TRUE(s->GetBoundingBox(lo, hi)) << c.Name;
        ExpectPoint(lo, c.Lo.X, c.Lo.Y, 1e-12, c.Name);
        ExpectPoint(hi, c.Hi.X, c.Hi.Y, 1e-12, c.Name);
    }
    // Renaming looks the new block up.
    auto s = Reference(doc, QStringLiteral("X"), P(0, 0));
    EXPECT_FALSE(s->GetBlock());
    s->Set_Name(QStringLiteral("B"));
    ASSERT_TRUE(s->GetBlock());
    EXPECT_EQ(s->GetBlock()->Get_Name(), QStringLiteral("B"));
    auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(s);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->Get_Name(), QStringLiteral("B"));
}

TEST(CmSymbolEntity, BlocksThatHoldThemselvesHaveAFiniteBox)
{
    // A drawing may hold a block that refers to itself, directly or through another block; the
    // box counts what the blocks draw and stops at the reference it is already measuring.
    auto doc = CmDocument::Create();
    auto self = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("SELF")));
    auto a = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("A")));
    auto b = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("B")));
    ASSERT_TRUE(self && a && b);
    self->AddCircle(P(0, 0), 1);
    self->InsertBlock(P(1, 1), QStringLiteral("SELF"), 1, 1, 1, 0);
    a->AddCircle(P(0, 0), 1);
    a->InsertBlock(P(5, 0), QStringLiteral("B"), 1, 1, 1, 0);
    b->InsertBlock(P(0, 5), QStringLiteral("A"), 1, 1, 1, 0);
    struct Case
    {
        const char *Name;
        QString Block;
        TCadPoint3D Lo, Hi;
    };
    const Case cases[] = {
        // The circle, and the circle of the inner reference one unit up and right.
        {"itself", QStringLiteral("SELF"), P(-1, -1), P(2, 2)},
        // A's circle, and through B the circle of A once more at (5, 5).
        {"through another block", QStringLiteral("A"), P(-1, -1), P(6, 6)},
    };
    for (const Case &c : cases) {
        auto reference = doc->Get_ModelSpace()->InsertBlock(P(0, 0), c.Block, 1, 1, 1, 0);
        TCadPoint3D lo, hi;
        ASSERT_TRUE(reference->GetBoundingBox(lo, hi)) << c.Name;
        ExpectPoint(lo, c.Lo.X, c.Lo.Y, 1e-12, c.Name);
        ExpectPoint(hi, c.Hi.X, c.Hi.Y, 1e-12, c.Name);
    }
}

TEST(CmSymbolEntity, CrossingLooksIntoTheBlockAndTheAttributes)
{
    auto doc = DocumentWithBlock();
    auto s = Reference(doc, QStringLiteral("B"), P(10, 20), 2);
    // Placed outline: (10, 20) - (14, 22). A rectangle inside the outline meets no line.
    EXPECT_FALSE(s->IsCrossingRect(P(11, 20.5), P(12, 21)));
    EXPECT_TRUE(s->IsCrossingRect(P(13, 21), P(15, 23)));
    // An attribute far away counts.
    s->GetAttributes()->AddObj(Text(QStringLiteral("12"), P(30, 30), 1), true);
    EXPECT_TRUE(s->IsCrossingRect(P(29, 29), P(31, 31)));
    EXPECT_FALSE(s->IsCrossingRect(P(50, 50), P(51, 51)));
}

TEST(CmSymbolEntity, AttributeStringJoinsTagsAndTexts)
{
    auto s = Reference(nullptr, QStringLiteral("B"), P(0, 0));
    EXPECT_FALSE(s->HasAttributes());
    EXPECT_EQ(s->GetAttrString(false), QString());
    EXPECT_FALSE(s->HasAttributes()) << "asking does not create the list";
    const char *tags[] = {"NR", "OPIS", "H"};
    const char *texts[] = {"12", "", "101.5"};
    for (int i = 0; i < 3; ++i) {
        auto t = Text(QString::fromLatin1(texts[i]), P(i, 0), 1);
        t->Set_XDataString(QString::fromLatin1(tags[i]));
        s->GetAttributes()->AddObj(t, true);
    }
    EXPECT_TRUE(s->HasAttributes());
    EXPECT_EQ(s->GetAttrString(true), QStringLiteral("NR=12;H=101.5"));
    EXPECT_EQ(s->GetAttrString(false), QStringLiteral("NR=12;OPIS=;H=101.5"));
    // A copy carries name and placement, but no attributes.
    auto copy = std::dynamic_pointer_cast<CmSymbolEntity>(s->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_Name(), QStringLiteral("B"));
    EXPECT_FALSE(copy->HasAttributes());
}

TEST(CmSymbolEntity, ExplodePlacesTheBlockAndReplacesTheReference)
{
    auto doc = DocumentWithBlock();
    auto s = Reference(doc, QStringLiteral("B"), P(10, 20), 2, Pi / 2);
    auto attr = Text(QStringLiteral("7"), P(12, 25), 1);
    s->GetAttributes()->AddObj(attr, true);

    auto parts = s->Explode(true);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->Get_Count(), 2);
    auto square = std::dynamic_pointer_cast<ICadModelPolylineEntity>(parts->Item(0));
    ASSERT_TRUE(square);
    // (2, 1) scaled by 2 is (4, 2), turned a quarter is (-2, 4), moved to (8, 24).
    ExpectPoint(square->Get_Vertex(2), 8, 24, 1e-12);
    // The attribute keeps its place in the drawing.
    auto attrCopy = std::dynamic_pointer_cast<ICadModelTextEntity>(parts->Item(1));
    ASSERT_TRUE(attrCopy);
    ExpectPoint(attrCopy->Get_InsertionPoint(), 12, 25, 1e-12);
    // The owner now lists the parts instead of the reference.
    ASSERT_EQ(doc->ModelSpace->Get_Count(), 2);
    EXPECT_EQ(doc->ModelSpace->IndexOf(s), -1);
    EXPECT_EQ(doc->ModelSpace->Item(0)->Get_EntityType(), cmePolyline);

    // Without a document or with a missing block: nothing.
    EXPECT_FALSE(Reference(nullptr, QStringLiteral("B"), P(0, 0))->Explode(true));
    auto missing = Reference(doc, QStringLiteral("X"), P(0, 0));
    EXPECT_FALSE(missing->Explode(true));
    EXPECT_EQ(doc->ModelSpace->Get_Count(), 3);
}
