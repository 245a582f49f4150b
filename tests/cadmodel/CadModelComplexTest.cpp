// Complex entities: their geometry is that of their members (box, nearest points, rectangle
// tests, edits), copies are deep and keep the members' order, and the members stay reachable
// by handle through the list that holds the complex entity.
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace entitytest;

namespace {

using entitytest::Pi;

ICadModelInterface *ObjectOf(const std::shared_ptr<ICadModelInterface> &aOwner)
{
    auto object = std::dynamic_pointer_cast<ICadModelBaseObject>(aOwner);
    return object ? object->GetObject() : nullptr;
}

} // namespace

TEST(CmComplexEntity, EmptyHasNoGeometry)
{
    auto c = std::make_shared<CmComplexEntity>();
    TCadPoint3D lo, hi, result;
    PCadPoint3D key = nullptr;
    EXPECT_FALSE(c->GetBoundingBox(lo, hi));
    EXPECT_FALSE(c->IsInsideRect(P(-100, -100), P(100, 100)));
    EXPECT_FALSE(c->IsCrossingRect(P(-100, -100), P(100, 100)));
    EXPECT_FALSE(c->GetClosestPoint(P(0, 0), result));
    EXPECT_FALSE(c->GetClosestKeyPoint(P(0, 0), key));
    c->Move(P(1, 1, 0)); // nothing to move, no error
    // The member list is owned by the complex entity.
    const std::shared_ptr<ICadModelEntities> members = c->Get_Members();
    ASSERT_TRUE(members);
    EXPECT_EQ(members->Get_Count(), 0);
    EXPECT_EQ(ObjectOf(members->Get_Owner()), c->GetObject());
    EXPECT_EQ(c->Get_Members(), members);
}

TEST(CmComplexEntity, BoxIsTheUnionOfMembersAndFollowsEdits)
{
    auto circle = Circle(P(0, 0, 1), 1);
    auto line = Polyline({P(5, 5, 2), P(8, 6, 2)}, false);
    auto ellipse = Ellipse(P(-5, 2), 2, 1, 0); // x -6 .. -4, y 0 .. 4
    auto c = Complex({circle, line, ellipse});
    TCadPoint3D lo, hi;
    ASSERT_TRUE(c->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -6, -1);
    ExpectPoint(hi, 8, 6);
    double size = 0;
    ASSERT_TRUE(c->GetBoundingBoxAndMaxSize(lo, hi, size));
    EXPECT_DOUBLE_EQ(size, 14);

    // A member changed on its own shows in the next box (the box is not cached).
    line->Set_Vertex(1, P(9, 7, 2));
    ASSERT_TRUE(c->GetBoundingBox(lo, hi));
    ExpectPoint(hi, 9, 7);

    c->Move(P(1, 2, 0));
    ExpectPoint(circle->Get_InsertionPoint(), 1, 2);
    ExpectPoint(line->Get_Vertex(0), 6, 7);
    ExpectPoint(ellipse->Get_InsertionPoint(), -4, 4);
    ASSERT_TRUE(c->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -5, 1);
    ExpectPoint(hi, 10, 9);
    c->Move(P(1, 2, 0), P(0, 0, 0)); // back by the other form of Move
    ExpectPoint(circle->Get_InsertionPoint(), 0, 0);

    c->Rotate(P(0, 0), Pi / 2);
    ExpectPoint(line->Get_Vertex(0), -5, 5, 1e-12);
    ExpectPoint(ellipse->Get_InsertionPoint(), -2, -5, 1e-12);
    EXPECT_NEAR(ellipse->Get_Rotation(), 3 * Pi / 2, 1e-12); // its major axis now along X
    ASSERT_TRUE(c->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -7, -6, 1e-12);

    c->ScaleEntity(P(0, 0), 2);
    EXPECT_DOUBLE_EQ(circle->Get_Radius(), 2);
    EXPECT_DOUBLE_EQ(ellipse->Get_MajorRadius(), 4);
    ExpectPoint(line->Get_Vertex(0), -10, 10, 1e-12);
}

TEST(CmComplexEntity, NearestAndKeyPointsComeFromTheMembers)
{
    auto circle = Circle(P(0, 0), 1);
    auto line = Polyline({P(5, 5), P(8, 5)}, false);
    auto ellipse = Ellipse(P(-6, 0), 3, 1, 0); // major axis along Y, top at (-6, 3)
    auto c = Complex({circle, line, ellipse});

    PCadPoint3D key = nullptr;
    ASSERT_TRUE(c->GetClosestKeyPoint(P(7.5, 6), key));
    ExpectPoint(*key, 8, 5);
    ASSERT_TRUE(c->GetClosestKeyPoint(P(-4, 0), key));
    ExpectPoint(*key, -6, 0); // the ellipse's centre, nearer than the circle's

    TCadPoint3D result;
    ASSERT_TRUE(c->GetClosestPoint(P(6, 7), result));
    ExpectPoint(result, 6, 5);
    ASSERT_TRUE(c->GetClosestPoint(P(-6, 3.5), result));
    ExpectPoint(result, -6, 3, 1e-9); // on the ellipse, not at its centre
    ASSERT_TRUE(c->GetClosestPoint(P(0, -3), result));
    ExpectPoint(result, 0, -1, 1e-12);

    // Hidden members count too: the members are searched without the visibility test.
    circle->Set_Visible(false);
    ASSERT_TRUE(c->GetClosestPoint(P(0, -3), result));
    ExpectPoint(result, 0, -1, 1e-12);
}

TEST(CmComplexEntity, RectangleTestsGoByTheMembers)
{
    auto c = Complex({Circle(P(0, 0), 1), Circle(P(10, 0), 1)});
    struct Case { TCadPoint3D Lo, Hi; bool Inside, Crossing; const char *What; };
    const Case cases[] = {
        {P(4, -1), P(6, 1), false, false, "between the members, inside their box"},
        {P(0.5, -0.2), P(2, 0.2), false, true, "across the first member"},
        {P(8, -2), P(12, 2), false, true, "around the second member only"},
        {P(-2, -2), P(12, 2), true, true, "around both"},
        {P(20, 20), P(30, 30), false, false, "far away"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(c->IsInsideRect(k.Lo, k.Hi), k.Inside) << k.What;
        EXPECT_EQ(c->IsCrossingRect(k.Lo, k.Hi), k.Crossing) << k.What;
    }
    // An ellipse member that crosses the rectangle makes the complex entity cross it.
    auto withEllipse = Complex({Circle(P(0, 0), 1), Ellipse(P(10, 0), 3, 1, Pi / 2)});
    EXPECT_TRUE(withEllipse->IsCrossingRect(P(12.5, -0.5), P(14, 0.5)));
    EXPECT_FALSE(withEllipse->IsCrossingRect(P(9.5, -0.5), P(10.5, 0.5)));

    // Polygon tests use the box of the members.
    EXPECT_TRUE(c->IsInsidePolygon(Points({P(-2, -2), P(12, -2), P(12, 2), P(-2, 2)})));
    EXPECT_FALSE(c->IsInsidePolygon(Points({P(-2, -2), P(5, -2), P(5, 2), P(-2, 2)})));
    EXPECT_TRUE(c->IsIntersectPolyline(Points({P(5, -5), P(5, 5)}), false));

    // Selections through an entity list see the complex entity as one object.
    auto doc = TestDocument::Create();
    c->Set_Handle(QStringLiteral("C1"));
    doc->ModelSpace->AddObj(c, true);
    auto window = doc->AddSelectionSet(QStringLiteral("W"));
    window->Select(cmsmWindow, P(-2, -2), P(12, 2));
    ASSERT_EQ(window->Get_Count(), 1);
    EXPECT_EQ(window->ItemObj(0)->Get_Handle(), QStringLiteral("C1"));
    auto none = doc->AddSelectionSet(QStringLiteral("N"));
    none->Select(cmsmCrossing, P(4, -1), P(6, 1));
    EXPECT_EQ(none->Get_Count(), 0);
    auto crossing = doc->AddSelectionSet(QStringLiteral("X"));
    crossing->Select(cmsmCrossing, P(8, -2), P(12, 2));
    EXPECT_EQ(crossing->Get_Count(), 1);
}

TEST(CmComplexEntity, CopyIsDeepAndKeepsTheMembersOrder)
{
    auto polygon = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    polygon->Interiors()->AddObj(Polyline({P(2, 2), P(4, 2), P(4, 4)}, true), true);
    auto inner = Complex({Circle(P(20, 0), 1)});
    auto c = Complex({polygon, Circle(P(-5, 0), 2), inner, Ellipse(P(0, -8), 2, 1, 0.3)});
    c->Set_Handle(QStringLiteral("C1"));
    c->Get_Members()->Item(1)->Set_Handle(QStringLiteral("M2"));
    c->Set_XDataString(QStringLiteral("ID=7"));

    auto copy = std::dynamic_pointer_cast<CmComplexEntity>(c->Copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Get_Handle().isEmpty());
    EXPECT_EQ(copy->Get_XDataString(), QStringLiteral("ID=7"));
    const std::shared_ptr<ICadModelEntities> members = copy->Get_Members();
    ASSERT_EQ(members->Get_Count(), 4);
    const int kinds[] = {cmePolyline, cmeCircle, cmeComplex, cmeEllipse};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(members->Item(i)->Get_EntityType(), kinds[i]) << i;
        EXPECT_NE(members->Item(i).get(), c->Get_Members()->Item(i).get()) << i;
        EXPECT_EQ(ObjectOf(members->Item(i)->Get_Owner()), members->GetObject()) << i;
    }
    EXPECT_TRUE(members->Item(1)->Get_Handle().isEmpty());

    // Holes and nested members are new objects too.
    auto copiedPolygon = std::dynamic_pointer_cast<CmPolylineEntity>(members->Item(0));
    ASSERT_EQ(copiedPolygon->Interiors()->Get_Count(), 1);
    auto copiedHole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(copiedPolygon->Interiors()->Item(0));
    copiedHole->Set_Vertex(0, P(3, 3));
    auto sourceHole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(polygon->Interiors()->Item(0));
    ExpectPoint(sourceHole->Get_Vertex(0), 2, 2);
    auto copiedInner = std::dynamic_pointer_cast<CmComplexEntity>(members->Item(2));
    copiedInner->Move(P(1, 0, 0));
    ExpectPoint(std::dynamic_pointer_cast<CmCircleEntity>(inner->Get_Members()->Item(0))->Get_InsertionPoint(), 20, 0);

    TCadPoint3D lo, hi, clo, chi;
    ASSERT_TRUE(c->GetBoundingBox(lo, hi));
    c->Move(P(0, 100, 0));
    ASSERT_TRUE(copy->GetBoundingBox(clo, chi));
    ExpectPoint(clo, lo.X, lo.Y);
    ExpectPoint(chi, hi.X + 1, hi.Y); // the moved nested member reaches farthest right

    // The members are copied in the source's enumeration order.
    c->Get_Members()->SetDefaultReverseEnumerator();
    auto reversed = std::dynamic_pointer_cast<CmComplexEntity>(c->Copy());
    ASSERT_EQ(reversed->Get_Members()->Get_Count(), 4);
    EXPECT_EQ(reversed->Get_Members()->Item(0)->Get_EntityType(), cmeEllipse);
    EXPECT_EQ(reversed->Get_Members()->Item(3)->Get_EntityType(), cmePolyline);

    // Copying its own geometry onto itself keeps the members.
    c->CopyGeometryFromEntity(c);
    EXPECT_EQ(c->Get_Members()->Get_Count(), 4);
    EXPECT_THROW(c->CopyGeometryFromEntity(Circle(P(0, 0), 1)), EInvalidCast);
}

// The complex entity's handle stands for its first member, which therefore needs none of its
// own; the other members keep theirs and are found through the list that holds the complex.
TEST(CmComplexEntity, HandleStandsForTheFirstMember)
{
    auto doc = TestDocument::Create();
    auto first = Circle(P(0, 0), 1);
    auto second = Ellipse(P(5, 0), 2, 1, 0);
    second->Set_Handle(QStringLiteral("M2"));
    auto c = Complex({first, second});
    c->Set_Handle(QStringLiteral("C1"));
    doc->ModelSpace->AddObj(c, true);

    EXPECT_EQ(doc->HandleToObject(QStringLiteral("C1"))->GetObject(), c->GetObject());
    const std::shared_ptr<ICadModelBaseObject> found = doc->HandleToObject(QStringLiteral("M2"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetObject(), second->GetObject());
    EXPECT_EQ(c->Get_Members()->Item(0).get(), static_cast<ICadModelEntity *>(first.get()));
    // Members reach the document through the complex entity.
    EXPECT_EQ(first->Get_Document().get(), static_cast<ICadModelDocument *>(doc.get()));

    // A member inserted in front becomes the first member, the one the handle stands for.
    auto front = Circle(P(-5, 0), 1);
    c->Get_Members()->Insert(0, front);
    EXPECT_EQ(c->Get_Members()->Item(0).get(), static_cast<ICadModelEntity *>(front.get()));
    // A member deletes itself from the members, and its handle is gone from the index.
    second->Delete();
    EXPECT_EQ(c->Get_Members()->Get_Count(), 2);
    EXPECT_FALSE(doc->HandleToObject(QStringLiteral("M2")));
}
