// CAD-model content through the coordinate transformer: every entity kind checked against its
// defining points transformed one by one, failures leaving entities unchanged, and the wrapper.
#include "CadModelProjectionsTools.h"

#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CoordinateTransformer.h"
#include "ManagerTestSupport.h"
#include "PointListImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

TCadPoint3D P(double x, double y, double z = 0)
{
    return TCadPoint3D{x, y, z};
}

// "2000/6" to "1992": a meridian convergence of most of a degree and a scale that changes over
// the drawing, so copied angles, radii and bulges would show.
std::shared_ptr<TCoordinateTransformer> Transformer()
{
    // EXPECT_TRUE is used because the ASSERT_ macros need a function returning void; a failure is
    // recorded but the transformer is still returned.
    auto t = std::make_shared<TCoordinateTransformer>();
    EXPECT_TRUE(t->SetProjections("2000/6", "1992"));
    return t;
}

// Gives the expected position of a point. A transformation that fails is reported here too, so a
// wrong expected value does not go unnoticed.
TCadPoint3D T(ICoordinate3DTransformer &t, const TCadPoint3D &p)
{
    TCadPoint3D r;
    EXPECT_TRUE(t.Transform3D(p.X, p.Y, p.Z, r.X, r.Y, r.Z));
    return r;
}

// Compares all three coordinates. A tolerance of 0 demands equal values, which is how the tests
// prove that a failed entity was not touched.
void ExpectPoint(const TCadPoint3D &a, const TCadPoint3D &b, double tol, const char *what)
{
    EXPECT_NEAR(a.X, b.X, tol) << what;
    EXPECT_NEAR(a.Y, b.Y, tol) << what;
    EXPECT_NEAR(a.Z, b.Z, tol) << what;
}

// Distance in plan: Z is left out, so radii and chords of entities with a height compare
// correctly.
double Dist(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// The middle of a bulged segment, through its centre: the centre lies h = c(1 − b²)/(4b) to the
// left of the chord's middle, the radius is c(1 + b²)/(4|b|), and a counter-clockwise arc
// (b > 0) has its middle on the far side of the chord from the centre.
TCadPoint3D ArcMiddle(const TCadPoint3D &a, const TCadPoint3D &b, double bulge, TCadPoint3D *aCentre = nullptr,
                      double *aRadius = nullptr)
{
    // The chord must have a length and the bulge must not be 0, since both are divisors below. For
    // (0, 0) to (10, 0) with bulge 0.5: c = 10, h = 3.75, radius = 6.25, the centre is (5, 3.75)
    // and the middle (5, −2.5). With bulge −0.5 the centre is (5, −3.75) and the middle (5, 2.5).
    const double c = Dist(a, b);
    const double lx = -(b.Y - a.Y) / c, ly = (b.X - a.X) / c; // left normal
    const double h = c * (1 - bulge * bulge) / (4 * bulge), radius = c * (1 + bulge * bulge) / (4 * std::abs(bulge));
    const double cx = (a.X + b.X) / 2 + h * lx, cy = (a.Y + b.Y) / 2 + h * ly;
    const double side = bulge > 0 ? -1 : 1;
    if (aCentre)
        *aCentre = TCadPoint3D{cx, cy, 0};
    if (aRadius)
        *aRadius = radius;
    // Z is the mean of the two ends, while the centre handed out above has Z = 0, as it serves
    // plan distances.
    return TCadPoint3D{cx + side * radius * lx, cy + side * radius * ly, (a.Z + b.Z) / 2};
}

// Fails every point east of a line, passing the rest to a real transformer.
class TFailingEast : public IConfigurableCoordinateTransformer
{
public:
    explicit TFailingEast(double aLimit) : FLimit(aLimit), FInner(Transformer()) {}
    bool Transform(double e, double n, double &e2, double &n2) override
    {
        // The limit is tested first, so for a point at or beyond it the inner transformer is not
        // called and the outputs stay as the caller left them.
        return e < FLimit && FInner->Transform(e, n, e2, n2);
    }
    bool Transform3D(double e, double n, double z, double &e2, double &n2, double &z2) override
    {
        return e < FLimit && FInner->Transform3D(e, n, z, e2, n2, z2);
    }
    std::shared_ptr<ICoordinate3DTransformer> Get_InvertedTransformer() override { return nullptr; }
    bool SetProjections(const QString &, const QString &) override { return true; }
    QString Get_SourceProjectionMame() const override { return "2000/6"; }
    QString Get_TargetProjectionMame() const override { return "1992"; }

private:
    double FLimit;
    std::shared_ptr<TCoordinateTransformer> FInner;
};

// X is the easting and Y the northing, in the order in which the transformers take them.
const TCadPoint3D Base{6512345.6, 5800123.4, 0};

TCadPoint3D B(double dx, double dy, double z = 0)
{
    return TCadPoint3D{Base.X + dx, Base.Y + dy, z};
}

} // namespace

TEST(CadModelTransform, EveryKindFollowsItsDefiningPoints)
{
    auto t = Transformer();
    auto doc = CmDocument::Create();
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    block->AddCircle(P(0, 0), 0.5);
    auto ms = doc->Get_ModelSpace();

    auto point = ms->AddPoint(B(1, 2, 7.5));
    auto poly = ms->Add3DPoly(TCadPoint3DArray{B(0, 0, 1), B(300, 0, 2), B(300, 400, 3)});
    // The ring belongs to the polygon and is not added to the model space itself, so it can change
    // only if the transformation goes down into the interiors.
    auto hole = poly->Interiors()->Add3DPoly(TCadPoint3DArray{B(10, 10), B(20, 10), B(20, 20)});
    auto polyarc = ms->AddPolyline(TCadPoint3DArray{B(0, 0), B(400, 0), B(400, 300)});
    polyarc->SetBulge(0, 0.8);
    polyarc->SetBulge(1, -0.3);
    polyarc->Set_Closed(true);
    // Bulge i belongs to the segment from vertex i to the next one. Bulge 2 is the closing segment
    // from vertex 2 back to vertex 0, which is there once the polyline is closed.
    polyarc->SetBulge(2, 0.5);
    auto circle = ms->AddCircle(B(100, 200, 5), 75);
    auto arc = ms->AddArc(B(-50, 50, 2), 500, Pi / 3, 7 * Pi / 4);
    auto ellipse = ms->AddEllipse(B(-20, 5), P(80, 30, 0.4), P(0.3, 2.0, 1), 0, 0);
    auto text = ms->AddText(QStringLiteral("Łódź"), B(10, 20, 1), 2.5);
    text->Set_Rotation(0.3);
    auto leader = std::make_shared<CmPolylineEntity>();
    leader->AppendVertex(B(0, 0));
    leader->AppendVertex(B(5, 5));
    text->Set_Leader(leader);
    auto symbol = ms->InsertBlock(B(30, 40), QStringLiteral("ZNAK"), 2, 2, 1, Pi / 2);
    // The attribute is placed in drawing coordinates, not relative to the block's insertion point,
    // so it is later expected to move as a point of its own.
    auto attribute = symbol->GetAttributes()->AddText(QStringLiteral("12"), B(31, 41), 1.5);
    // The members are kept in local pointers so that they can be examined after the complex entity
    // is transformed as a whole.
    auto complex = std::make_shared<CmComplexEntity>();
    auto member = complex->Get_Members()->Add3DPoly(TCadPoint3DArray{B(-5, -5), B(-6, -8)});
    auto memberCircle = complex->Get_Members()->AddCircle(B(-100, -100), 3);
    ms->AddObj(complex, true);

    // The defining points before.
    const TCadPoint3D pointAt = point->Get_InsertionPoint();
    std::vector<TCadPoint3D> polyV, holeV, arcsV, memberV;
    for (int i = 0; i < poly->Get_VertexCount(); ++i)
        polyV.push_back(poly->Get_Vertex(i));
    for (int i = 0; i < hole->Get_VertexCount(); ++i)
        holeV.push_back(hole->Get_Vertex(i));
    for (int i = 0; i < member->Get_VertexCount(); ++i)
        memberV.push_back(member->Get_Vertex(i));
    std::vector<TCadPoint3D> middles;
    for (int i = 0; i < 3; ++i) {
        arcsV.push_back(polyarc->Get_Vertex(i));
    }
    // A separate loop, because the arc of segment i also needs vertex i + 1, and the remainder
    // leads segment 2 back to vertex 0.
    for (int i = 0; i < 3; ++i)
        middles.push_back(ArcMiddle(arcsV[size_t(i)], arcsV[size_t((i + 1) % 3)], polyarc->GetBulge(i)));
    const TCadPoint3D arcS = arc->GetStartPoint(), arcM = arc->GetMidPoint(), arcE = arc->GetEndPoint();
    const TCadPoint3D circleC = circle->Get_InsertionPoint();
    const double r = circle->Get_Radius();
    const TCadPoint3D ellC = ellipse->Get_InsertionPoint();
    const double ellA = ellipse->Get_MajorRadius(), ellB = ellipse->Get_MinorRadius(), ellR = ellipse->Get_Rotation();
    // The ellipse's rotation runs clockwise from the Y axis: at 0 the major axis points along +Y
    // and the minor end used below along −X.
    const TCadPoint3D ellMajor{ellC.X + ellA * std::sin(ellR), ellC.Y + ellA * std::cos(ellR), 0};
    const TCadPoint3D ellMinor{ellC.X - ellB * std::cos(ellR), ellC.Y + ellB * std::sin(ellR), 0};
    const double ellStart = ellipse->Get_StartAngle(), ellSweep = ellipse->Get_SweepAngle();
    const TCadPoint3D textP = text->Get_InsertionPoint();
    // A point one text height along the baseline. Transformed together with the insertion point,
    // it gives both the expected rotation (direction) and the expected height (distance).
    const TCadPoint3D textQ{textP.X + 2.5 * std::cos(0.3), textP.Y + 2.5 * std::sin(0.3), textP.Z};
    const TCadPoint3D leader1 = leader->Get_Vertex(1);
    const TCadPoint3D symP = symbol->Get_InsertionPoint();
    // The same construction for the symbol, here 2 units along its rotated X axis. Just the
    // direction is used, as the scales must stay.
    const TCadPoint3D symQ{symP.X + 2 * std::cos(Pi / 2), symP.Y + 2 * std::sin(Pi / 2), 0};
    const TCadPoint3D attrP = attribute->Get_InsertionPoint();
    const TCadPoint3D memberCircleC = memberCircle->Get_InsertionPoint();

    TCadModelCoordinateTransformer wrapper(t);
    // The result counts the entities that failed, so 0 means that all of them were transformed.
    EXPECT_EQ(wrapper.TransformEntities(ms), 0);

    ExpectPoint(point->Get_InsertionPoint(), T(*t, pointAt), 1e-9, "point");
    EXPECT_EQ(point->Get_InsertionPoint().Z, 7.5);
    for (size_t i = 0; i < polyV.size(); ++i)
        ExpectPoint(poly->Get_Vertex(int(i)), T(*t, polyV[i]), 1e-9, "polyline vertex");
    for (size_t i = 0; i < holeV.size(); ++i)
        ExpectPoint(hole->Get_Vertex(int(i)), T(*t, holeV[i]), 1e-9, "interior ring vertex");
    for (int i = 0; i < 3; ++i) {
        ExpectPoint(polyarc->Get_Vertex(i), T(*t, arcsV[size_t(i)]), 1e-9, "polyarc vertex");
        // The new bulge's arc passes through the old arc's middle, transformed, close to its own middle.
        TCadPoint3D centre;
        double radius = 0;
        const TCadPoint3D mid = ArcMiddle(polyarc->Get_Vertex(i), polyarc->Get_Vertex((i + 1) % 3),
                                          polyarc->GetBulge(i), &centre, &radius);
        // The old middle must lie on the new arc within 1e-6, yet may be up to 1e-3 away from its
        // middle: a scale that varies along the segment shifts the halfway point along the arc.
        const TCadPoint3D oldMid = T(*t, middles[size_t(i)]);
        EXPECT_NEAR(Dist(oldMid, centre), radius, 1e-6) << "bulged segment " << i;
        EXPECT_LT(Dist(oldMid, mid), 1e-3) << "bulged segment " << i;
    }
    // A uniform scale with a rotation would keep the bulge, since it depends on the arc's angle
    // alone. It changes here because the scale varies over the segment.
    EXPECT_NE(polyarc->GetBulge(0), 0.8) << "the bulge is recomputed, not copied";

    ExpectPoint(arc->GetStartPoint(), T(*t, arcS), 1e-6, "arc start");
    ExpectPoint(arc->GetEndPoint(), T(*t, arcE), 1e-6, "arc end");
    // Start, end and old middle fix the new circle, so the middle is held tightly to the radius;
    // its place along the arc is compared more loosely on the next line.
    EXPECT_NEAR(Dist(T(*t, arcM), arc->Get_InsertionPoint()), arc->Get_Radius(), 1e-6) << "arc middle on the arc";
    EXPECT_NEAR(Dist(T(*t, arcM), arc->GetMidPoint()), 0, 0.01);
    EXPECT_NE(arc->Get_Radius(), 500.0);
    EXPECT_EQ(arc->Get_InsertionPoint().Z, 2);

    ExpectPoint(circle->Get_InsertionPoint(), T(*t, circleC), 1e-9, "circle centre");
    // A circle has one radius, so the distances to its transformed eastern and southern points
    // must both agree with it. The tolerance leaves room for the slight difference between the
    // directions.
    EXPECT_NEAR(circle->Get_Radius(), Dist(T(*t, circleC), T(*t, P(circleC.X + r, circleC.Y, circleC.Z))), 1e-5);
    EXPECT_NEAR(circle->Get_Radius(), Dist(T(*t, circleC), T(*t, P(circleC.X, circleC.Y - r, circleC.Z))), 1e-5);
    EXPECT_GT(std::abs(circle->Get_Radius() - 75), 1e-3);

    ExpectPoint(ellipse->Get_InsertionPoint(), T(*t, ellC), 1e-9, "ellipse centre");
    const double a2 = ellipse->Get_MajorRadius(), b2 = ellipse->Get_MinorRadius(), r2 = ellipse->Get_Rotation();
    const TCadPoint3D c2 = ellipse->Get_InsertionPoint();
    ExpectPoint(P(c2.X + a2 * std::sin(r2), c2.Y + a2 * std::cos(r2)), T(*t, ellMajor), 1e-6, "ellipse major axis");
    // The point is built at a right angle to the major axis from the same rotation, whereas the
    // transformed axes need not be exactly perpendicular, hence the wider tolerance than for the
    // major end.
    ExpectPoint(P(c2.X - b2 * std::cos(r2), c2.Y + b2 * std::sin(r2)), T(*t, ellMinor), 1e-4, "ellipse minor axis");
    // The angles are counted from the ellipse's own axes, so the turn is carried by the rotation
    // and they stay as they were.
    EXPECT_EQ(ellipse->Get_StartAngle(), ellStart);
    EXPECT_EQ(ellipse->Get_SweepAngle(), ellSweep);

    const TCadPoint3D tp = T(*t, textP), tq = T(*t, textQ);
    ExpectPoint(text->Get_InsertionPoint(), tp, 1e-9, "text");
    EXPECT_NEAR(text->Get_Rotation(), std::atan2(tq.Y - tp.Y, tq.X - tp.X), 1e-9);
    EXPECT_GT(std::abs(text->Get_Rotation() - 0.3), 1e-3) << "the rotation follows the convergence";
    // Text grows with the local scale, unlike the block reference below.
    EXPECT_NEAR(text->Get_Height(), Dist(tp, tq), 1e-9);
    ExpectPoint(text->Get_Leader()->Get_Vertex(1), T(*t, leader1), 1e-9, "leader");

    const TCadPoint3D sp = T(*t, symP), sq = T(*t, symQ);
    ExpectPoint(symbol->Get_InsertionPoint(), sp, 1e-9, "block reference");
    EXPECT_NEAR(symbol->Get_Rotation(), std::atan2(sq.Y - sp.Y, sq.X - sp.X), 1e-9);
    // A symbol keeps its size in drawing units: a transformation never scales it.
    EXPECT_EQ(symbol->Get_XScale(), 2);
    EXPECT_EQ(symbol->Get_YScale(), 2);
    EXPECT_EQ(symbol->Get_ZScale(), 1);
    ExpectPoint(attribute->Get_InsertionPoint(), T(*t, attrP), 1e-9, "block attribute");

    for (size_t i = 0; i < memberV.size(); ++i)
        ExpectPoint(member->Get_Vertex(int(i)), T(*t, memberV[i]), 1e-9, "complex member");
    ExpectPoint(memberCircle->Get_InsertionPoint(), T(*t, memberCircleC), 1e-9, "complex member circle");
}

TEST(CadModelTransform, AnEntityThatFailsIsLeftUnchangedAndCounted)
{
    // Points less than 100 east of the base succeed, so the offsets below tell which entity fails.
    auto failing = std::make_shared<TFailingEast>(Base.X + 100);
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();
    auto good = ms->Add3DPoly(TCadPoint3DArray{B(0, 0), B(50, 0)});
    auto bad = ms->Add3DPoly(TCadPoint3DArray{B(0, 0), B(150, 0)});
    auto badArc = ms->AddPolyline(TCadPoint3DArray{B(95, -10), B(95, 10)});
    // With a chord of 20 and bulge 1 the radius is 10 and the centre lies on the chord, so the
    // middle is at offset 95 + 10 = 105, beyond the limit of 100, although both vertices pass.
    badArc->SetBulge(0, 1); // the arc's middle lies east of the limit
    auto complex = std::make_shared<CmComplexEntity>();
    auto first = complex->Get_Members()->AddPoint(B(1, 1));
    // The second member fails after the first could already have been transformed, so the first
    // shows whether partial work is kept out of the entity.
    complex->Get_Members()->AddPoint(B(101, 1));
    ms->AddObj(complex, true);
    // The centre at offset 50 passes, but the circle reaches 50 + 60 = 110, so the radius cannot
    // be determined from its eastern point.
    auto bigCircle = ms->AddCircle(B(50, 0), 60);
    // Parts of an entity change with it or not at all: a block reference whose second attribute
    // fails, a polygon whose second hole fails.
    doc->Get_Blocks()->Add(QStringLiteral("ZNAK"));
    auto symbol = ms->InsertBlock(B(0, 0), QStringLiteral("ZNAK"), 1, 1, 1, 0);
    auto attr1 = symbol->GetAttributes()->AddText(QStringLiteral("1"), B(1, 1), 1);
    symbol->GetAttributes()->AddText(QStringLiteral("2"), B(150, 1), 1);
    auto polygon = ms->Add3DPoly(TCadPoint3DArray{B(0, 0), B(50, 0), B(50, 50)});
    auto hole1 = polygon->Interiors()->Add3DPoly(TCadPoint3DArray{B(1, 1), B(2, 1), B(2, 2)});
    polygon->Interiors()->Add3DPoly(TCadPoint3DArray{B(1, 1), B(200, 1), B(2, 2)});

    TCadModelCoordinateTransformer wrapper(failing);
    // The six are the polyline, the polyarc, the complex entity, the circle, the block reference
    // and the polygon. A failing part counts once, through the entity that owns it.
    EXPECT_EQ(wrapper.TransformEntities(ms), 6);
    ExpectPoint(symbol->Get_InsertionPoint(), B(0, 0), 0, "block reference with a failing attribute");
    ExpectPoint(attr1->Get_InsertionPoint(), B(1, 1), 0, "its other attribute");
    ExpectPoint(polygon->Get_Vertex(1), B(50, 0), 0, "polygon with a failing hole");
    ExpectPoint(hole1->Get_Vertex(0), B(1, 1), 0, "its other hole");
    EXPECT_NE(good->Get_Vertex(0).X, Base.X) << "the good one is transformed";
    ExpectPoint(bad->Get_Vertex(0), B(0, 0), 0, "failed polyline untouched");
    ExpectPoint(badArc->Get_Vertex(0), B(95, -10), 0, "failed polyarc untouched");
    EXPECT_EQ(badArc->GetBulge(0), 1);
    ExpectPoint(first->Get_InsertionPoint(), B(1, 1), 0, "a complex entity changes whole or not at all");
    EXPECT_EQ(bigCircle->Get_Radius(), 60);
    // A single entity reports its failure as false instead of a count.
    EXPECT_FALSE(wrapper.TransformEntity(bad));

    auto list = std::make_shared<TInterfacedPointList>();
    list->AddPointList(TCadPoint3DArray{B(1, 2, 3), B(200, 0, 4), B(3, 4, 5)});
    // A point list is not all or nothing: each point stands for itself. The middle one fails and
    // keeps its place and values, while the one after it is still transformed.
    EXPECT_EQ(wrapper.TransformPointList(list), 1);
    ExpectPoint(list->Get_Item(1), B(200, 0, 4), 0, "failed point untouched");
    EXPECT_NE(list->Get_Item(2).X, Base.X + 3);
    EXPECT_EQ(list->Count(), 3);
}

TEST(CadModelTransform, WrapperPassesThroughAndCreatesOnlyForDistinctNames)
{
    auto inner = std::make_shared<TCoordinateTransformer>();
    std::shared_ptr<ICadModelCoordinateTransformer> wrapper;
    // Equal names are refused before the inner transformer is given any projections, and the
    // output pointer stays empty.
    EXPECT_FALSE(TCadModelCoordinateTransformer::TryCreate(inner, "1992", "1992", wrapper));
    EXPECT_FALSE(wrapper);
    EXPECT_EQ(inner->Get_SourceProjectionMame(), QString()) << "untouched";
    // A name that is not known is refused as well, so a false result does not always mean equal
    // names.
    EXPECT_FALSE(TCadModelCoordinateTransformer::TryCreate(inner, "1992", "Atlantyda", wrapper));
    ASSERT_TRUE(TCadModelCoordinateTransformer::TryCreate(inner, "1992", "2000/7", wrapper));
    EXPECT_EQ(wrapper->Get_SourceProjectionMame(), QStringLiteral("1992"));
    EXPECT_EQ(wrapper->Get_TargetProjectionMame(), QStringLiteral("2000/7"));

    TCadPoint3D p{500000, 500000, 42};
    ASSERT_TRUE(wrapper->TransformPoint(p));
    EXPECT_EQ(p.Z, 42);
    double e = 0, n = 0;
    // The wrapper must hand the point to this same inner transformer, so the results are compared
    // for equality without a tolerance.
    ASSERT_TRUE(inner->Transform(500000, 500000, e, n));
    EXPECT_EQ(p.X, e);
    EXPECT_EQ(p.Y, n);

    // The method returns the general transformer interface; the cast shows that the inverse is
    // itself a wrapper able to transform CAD points.
    const auto inv1 = std::dynamic_pointer_cast<ICadModelCoordinateTransformer>(wrapper->Get_InvertedTransformer());
    const auto inv2 = wrapper->Get_InvertedTransformer();
    ASSERT_TRUE(inv1);
    EXPECT_NE(inv1, inv2) << "a new wrapper at every call";
    EXPECT_EQ(inv1->Get_SourceProjectionMame(), QStringLiteral("2000/7"));
    EXPECT_EQ(inv1->Get_TargetProjectionMame(), QStringLiteral("1992"));
    // By now p holds "2000/7" coordinates from the forward call, so the inverse has to bring it
    // back to 500000, 500000.
    ASSERT_TRUE(inv1->TransformPoint(p));
    EXPECT_NEAR(p.X, 500000, 1e-6);
    EXPECT_NEAR(p.Y, 500000, 1e-6);

    auto empty = std::make_shared<TInterfacedPointList>();
    // An empty list has nothing that can fail: the count is 0 and the list stays empty.
    EXPECT_EQ(wrapper->TransformPointList(empty), 0);
    EXPECT_EQ(empty->Count(), 0);
}

TEST(CadModelTransform, SystemOfADrawingPointIsLookedUpEastingAsX)
{
    cataloguetest::TScratchCatalogue catalogue;
    EXPECT_EQ(GetProjectionNameByPoint(P(500000, 5800000, 99)), QStringLiteral("WGS 84 / UTM zone 33N"));
    // The same values with the axes exchanged give no name, so a swap of easting and northing
    // inside the lookup would fail both checks.
    EXPECT_EQ(GetProjectionNameByPoint(P(5800000, 500000)), QString());
}

namespace {

// A mirror about the Y axis with a scale of 2: orientation turns over.
class TMirror : public ICoordinate3DTransformer
{
public:
    // For example (3, 4) becomes (−6, 8): lengths double and counter-clockwise turns into
    // clockwise.
    bool Transform(double e, double n, double &e2, double &n2) override
    {
        e2 = -2 * e;
        n2 = 2 * n;
        return true;
    }
    bool Transform3D(double e, double n, double z, double &e2, double &n2, double &z2) override
    {
        z2 = z;
        // The plan goes through the method above so that both give the same result, and the height
        // is passed on unscaled.
        return Transform(e, n, e2, n2);
    }
};

} // namespace

TEST(CadModelTransform, MirroringTransformationsKeepCurvesOnTheirPoints)
{
    TMirror t;
    auto doc = CmDocument::Create();
    doc->Get_Blocks()->Add(QStringLiteral("ZNAK"));
    auto ms = doc->Get_ModelSpace();
    auto arc = ms->AddArc(P(10, 20), 5, 0.2, 1.5);
    auto polyarc = ms->AddPolyline(TCadPoint3DArray{P(0, 0), P(10, 0)});
    polyarc->SetBulge(0, 0.5);
    auto ellipse = ms->AddEllipse(P(3, 4), P(6, 2, 0.3), P(0.5, 2.5, 1), 0, 0);
    auto symbol = ms->InsertBlock(P(1, 1), QStringLiteral("ZNAK"), 1, 1, 1, 0.25);

    // All expected points are taken before the call below, which rewrites the entities in place.
    const TCadPoint3D s = arc->GetStartPoint(), e = arc->GetEndPoint(), m = arc->GetMidPoint();
    const TCadPoint3D mid = ArcMiddle(P(0, 0), P(10, 0), 0.5);
    const TCadPoint3D es = ellipse->GetStartPoint(), ee = ellipse->GetEndPoint();
    // The mirror implements just the plain transformer interface, so it is passed to the free
    // function directly instead of through the wrapper.
    ASSERT_EQ(TransformCadEntities(ms, t), 0);

    // The arc runs the other way round: the transformed end is its start.
    ExpectPoint(arc->GetStartPoint(), T(t, e), 1e-9, "mirrored arc start");
    ExpectPoint(arc->GetEndPoint(), T(t, s), 1e-9, "mirrored arc end");
    // The mirror has the same scale everywhere, so middle goes to middle exactly and the tolerance
    // can be far tighter than for the real projection.
    ExpectPoint(arc->GetMidPoint(), T(t, m), 1e-9, "mirrored arc middle");
    // The radius of 5 is doubled by the scale of 2.
    EXPECT_NEAR(arc->Get_Radius(), 10, 1e-9);
    EXPECT_NEAR(polyarc->GetBulge(0), -0.5, 1e-12) << "the bulge turns with the mirror";
    // The old middle (5, −2.5) goes to (−10, −5). The new chord from (0, 0) to (−20, 0) with bulge
    // −0.5 has its middle at the same point; with +0.5 it would lie at (−10, 5).
    ExpectPoint(ArcMiddle(polyarc->Get_Vertex(0), polyarc->Get_Vertex(1), polyarc->GetBulge(0)), T(t, mid), 1e-9,
                "mirrored bulge middle");
    // Unlike the arc, the ellipse keeps its start as start and its end as end.
    ExpectPoint(ellipse->GetStartPoint(), T(t, es), 1e-9, "mirrored ellipse start");
    ExpectPoint(ellipse->GetEndPoint(), T(t, ee), 1e-9, "mirrored ellipse end");
    EXPECT_EQ(symbol->Get_XScale(), 1) << "a block reference keeps its size";
    // No rotation can express a mirror, so the Y scale changes its sign; its size stays 1 although
    // the drawing doubles.
    EXPECT_EQ(symbol->Get_YScale(), -1) << "a mirrored block reference";
    // The X axis direction (cos 0.25, sin 0.25) becomes (−2 cos 0.25, 2 sin 0.25), whose angle is
    // Pi − 0.25.
    EXPECT_NEAR(symbol->Get_Rotation(), Pi - 0.25, 1e-12);
}
