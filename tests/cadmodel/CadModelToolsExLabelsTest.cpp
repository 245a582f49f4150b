// Entity labels: positions, rotations, justifications, and labels attached to block references.
#include "CadModelToolsEx.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace entitytest;

namespace {

using entitytest::Pi;

// Relies on new labels being appended at the end of model space, which must not be empty. If the
// last entity is not a text the result is null, so call it straight after adding a label that goes
// to model space.
std::shared_ptr<ICadModelTextEntity> LastText(ICadModelDocument &aDoc)
{
    auto ms = aDoc.Get_ModelSpace();
    return std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(ms->Get_Count() - 1));
}

/// The same direction, whatever the number of turns.
void ExpectAngle(double actual, double expected, const char *what = "")
{
    // Cosine and sine are both needed: the cosine alone cannot tell an angle from its negative,
    // nor the sine an angle from Pi minus it.
    EXPECT_NEAR(std::cos(actual), std::cos(expected), 1e-12) << what;
    EXPECT_NEAR(std::sin(actual), std::sin(expected), 1e-12) << what;
}

} // namespace

TEST(ModelToolsLabels, PositionAndUprightRotation)
{
    TCadPoint3D p;
    // A value that no case below expects, so an angle left unset would be noticed.
    double angle = 99;
    ASSERT_TRUE(GetEntityLabelPosition(Polyline({P(0, 0), P(10, 0)}, false), p, angle));
    ExpectPoint(p, 5, 0);
    ExpectAngle(angle, 0, "from B to A is pi, turned upright");
    ASSERT_TRUE(GetEntityLabelPosition(Polyline({P(0, 0), P(0, 10)}, false), p, angle));
    ExpectPoint(p, 0, 5);
    // Compared directly and not through ExpectAngle, so the sign matters here: an upward line
    // gives -Pi / 2, not Pi / 2.
    EXPECT_NEAR(angle, -Pi / 2, 1e-12);
    ASSERT_TRUE(GetEntityLabelPosition(Polyline({P(0, 0), P(4, 0), P(4, 4), P(10, 4)}, false), p, angle));
    // Of the 7 units to the middle, 4 are used up by the first segment, and the other 3 lead up
    // from (4, 0).
    ExpectPoint(p, 4, 3); // half of the length 14 lies on the middle segment
    EXPECT_NEAR(angle, -Pi / 2, 1e-12);

    ASSERT_TRUE(GetEntityLabelPosition(Polyline({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, true), p, angle));
    ExpectPoint(p, 2, 2);
    // A closed outline is labelled at its centroid, without following any of its sides.
    EXPECT_EQ(angle, 0.0);

    auto arc = std::make_shared<CmArcEntity>();
    arc->Set_Radius(2);
    arc->Set_StartAngle(0);
    arc->Set_SweepAngle(Pi);
    ASSERT_TRUE(GetEntityLabelPosition(arc, p, angle));
    // Half of the sweep of Pi points straight up, which at radius 2 is (0, 2). The label sits on
    // the curve, not at the centre.
    ExpectPoint(p, 0, 2);
    ExpectAngle(angle, 0, "tangent at the top of the arc");

    ASSERT_TRUE(GetEntityLabelPoint(Symbol("T", P(3, 4, 5)), p));
    ExpectPoint(p, 3, 4);
    auto complex = std::make_shared<CmComplexEntity>();
    // A complex entity has no position of its own. Without members the call fails, and with the
    // point added below it takes that member's position.
    EXPECT_FALSE(GetEntityLabelPosition(complex, p, angle));
    complex->Get_Members()->AddObj(Point(P(7, 8)), true);
    ASSERT_TRUE(GetEntityLabelPosition(complex, p, angle));
    ExpectPoint(p, 7, 8);
    EXPECT_FALSE(GetEntityLabelPosition(std::make_shared<CmEllipseEntity>(), p, angle));
}

TEST(ModelToolsLabels, JustificationAndPlacementByKind)
{
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();

    // A circle too small for its label puts it beside itself, above right.
    ASSERT_TRUE(AddEntityLabel(doc, Circle(P(10, 20, 3), 1), "ABCDE", false, -1, 1, ""));
    auto t = LastText(*doc);
    ExpectPoint(t->Get_InsertionPoint(), 10.8, 20.8);
    // The circle lies at height 3, but the label is placed at height 0.
    EXPECT_EQ(t->Get_InsertionPoint().Z, 0.0);
    EXPECT_EQ(t->Get_Alignment(), 0);
    EXPECT_EQ(t->Get_Height(), 1.0);
    ASSERT_TRUE(AddEntityLabel(doc, Circle(P(10, 20), 1), "A", false, -1, 1, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 10, 20);
    EXPECT_EQ(LastText(*doc)->Get_Alignment(), 10);
    ASSERT_TRUE(AddEntityLabel(doc, Circle(P(10, 20), 1), "ABCDE", false, 4, 1, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 10, 20); // an explicit justification stays at the centre
    EXPECT_EQ(LastText(*doc)->Get_Alignment(), 4);

    // Points: left by default, moved away by the height on the side of the justification.
    ASSERT_TRUE(AddEntityLabel(doc, Point(P(10, 10)), "7", false, 2, 2, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 8, 10);
    ASSERT_TRUE(AddEntityLabel(doc, Point(P(10, 10)), "7", false, -1, 2, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 12, 10);
    EXPECT_EQ(LastText(*doc)->Get_Alignment(), 0);
    ASSERT_TRUE(AddEntityLabel(doc, Point(P(10, 10)), "7", false, 1, 2, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 10, 10);

    // Lines are labelled along themselves, closed shapes at their centroid without rotation.
    ASSERT_TRUE(AddEntityLabel(doc, Polyline({P(0, 0), P(0, 10)}, false), "Road", false, -1, 1, ""));
    // The same direction as the -Pi / 2 reported by GetEntityLabelPosition, but the text holds it
    // as a positive angle.
    EXPECT_NEAR(LastText(*doc)->Get_Rotation(), 3 * Pi / 2, 1e-12);
    EXPECT_EQ(LastText(*doc)->Get_Alignment(), 10);
    ASSERT_TRUE(AddEntityLabel(doc, Polyline({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, true), "12/3", false, -1, 1, ""));
    ExpectPoint(LastText(*doc)->Get_InsertionPoint(), 2, 2);
    EXPECT_EQ(LastText(*doc)->Get_Rotation(), 0.0);

    // Remembered to show that the two refused calls below leave nothing behind in model space.
    const int count = ms->Get_Count();
    EXPECT_FALSE(AddEntityLabel(doc, std::make_shared<CmEllipseEntity>(), "E", false, -1, 1, ""));
    EXPECT_FALSE(AddEntityLabel(doc, Point(P(1, 1)), "", false, -1, 1, ""));
    EXPECT_EQ(ms->Get_Count(), count);
}

TEST(ModelToolsLabels, LabelAttachedToBlockReference)
{
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();
    auto symbol = Symbol("TREE", P(5, 5));
    ms->AddObj(symbol, true);
    ASSERT_TRUE(AddEntityLabel(doc, symbol, "Dąb", true, -1, 1, ""));
    // With attaching requested, the label goes into the reference's attributes instead of model
    // space, and its owner is that attribute list. LastText would therefore not find it.
    EXPECT_EQ(ms->Get_Count(), 1); // only the reference
    auto attributes = symbol->GetAttributes();
    ASSERT_EQ(attributes->Get_Count(), 1);
    auto label = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(0));
    EXPECT_EQ(label->Get_TextString(), "Dąb");
    EXPECT_EQ(label->Get_XDataString(), "AT=LABEL");
    EXPECT_EQ(label->Get_Owner().get(), static_cast<ICadModelInterface *>(attributes.get()));

    // A second label is added behind the first without replacing it, and its xdata records the
    // name passed as the last argument.
    ASSERT_TRUE(AddEntityLabel(doc, symbol, "12", true, -1, 1, "NR"));
    EXPECT_EQ(attributes->Item(1)->Get_XDataString(), "AT=NR");
    // A point is never attached.
    ASSERT_TRUE(AddEntityLabel(doc, Point(P(1, 1)), "3", true, -1, 1, "NR"));
    // The reference and the point's label. The point itself was never added to model space, so
    // labelling does not need the entity to be there.
    EXPECT_EQ(ms->Get_Count(), 2);
    EXPECT_EQ(LastText(*doc)->Get_XDataString(), "");
}

TEST(ModelToolsLabels, LabelsComeFromAttributeStrings)
{
    auto doc = CmDocument::Create();
    // AddEntityLabels takes no height, so the labels get theirs from this variable.
    doc->SetVariable("TEXTSIZE", 2.5);
    auto ms = doc->Get_ModelSpace();
    auto parcel = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    parcel->Set_XDataString("OBREB=3;NR=12/4");
    auto tree = Symbol("TREE", P(20, 20));
    tree->Set_XDataString("GAT=lipa;NR=7");
    auto unnamed = Point(P(30, 30));
    unnamed->Set_XDataString("ID=5");
    auto member1 = Polyline({P(40, 0), P(50, 0)}, false);
    auto member2 = Symbol("POLE", P(60, 0));
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Get_Members()->AddObj(member1, true);
    complex->Get_Members()->AddObj(member2, true);
    // Only the complex entity carries the attribute; its members have none and are labelled with
    // this value.
    complex->Set_XDataString("NR=K1");
    for (const std::shared_ptr<ICadModelEntity> &e : std::vector<std::shared_ptr<ICadModelEntity>>{parcel, tree, unnamed, complex})
        ms->AddObj(e, true);

    // The labels go into the same model space that is being worked through, behind the entities
    // already there.
    AddEntityLabels(doc, ms, "NR", true);

    // The parcel's label in model space, the tree's among its attributes, the point without
    // the attribute gets none; the complex entity labels each member with its own value.
    ASSERT_EQ(ms->Get_Count(), 6);
    // The four entities occupy places 0 to 3, so the first new label stands at 4. Labels follow
    // the order of the entities they belong to.
    auto parcelLabel = std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(4));
    EXPECT_EQ(parcelLabel->Get_TextString(), "12/4");
    EXPECT_EQ(parcelLabel->Get_Height(), 2.5);
    ExpectPoint(parcelLabel->Get_InsertionPoint(), 5, 5);
    auto memberLabel = std::dynamic_pointer_cast<ICadModelTextEntity>(ms->Item(5));
    EXPECT_EQ(memberLabel->Get_TextString(), "K1");
    // The middle of the member line from x = 40 to x = 50, so each member is labelled at its own
    // position.
    ExpectPoint(memberLabel->Get_InsertionPoint(), 45, 0);
    ASSERT_EQ(tree->GetAttributes()->Get_Count(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelTextEntity>(tree->GetAttributes()->Item(0))->Get_TextString(), "7");
    EXPECT_EQ(tree->GetAttributes()->Item(0)->Get_XDataString(), "AT=NR");
    ASSERT_EQ(member2->GetAttributes()->Get_Count(), 1); // members are attached to their block
    EXPECT_EQ(member2->GetAttributes()->Item(0)->Get_XDataString(), "AT=NR");
}
