// Vertex lists, polylines and polylines with bulges: lengths, areas, boxes, nearest points,
// reversal, rectangle tests and offsets, checked against geometry worked out independently
// (dense outlines of the arcs).
#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace entitytest;

namespace {

using entitytest::Pi;

std::vector<TBulgedVertex> Vertices(const CmPolyarcEntity &e)
{
    auto &self = const_cast<CmPolyarcEntity &>(e);
    std::vector<TBulgedVertex> out;
    for (int i = 0; i < self.Get_VertexCount(); ++i)
        out.push_back({self.Get_Vertex(i).X, self.Get_Vertex(i).Y, self.GetBulge(i)});
    return out;
}

// The middle of every segment (of the arc for a bulged one): away from the corners, where a
// mitre lies farther out than the distance.
std::vector<TCadPoint3D> SegmentMiddles(const std::vector<TBulgedVertex> &aRing)
{
    std::vector<TCadPoint3D> out;
    for (size_t i = 0; i < aRing.size(); ++i) {
        const TBulgedVertex &a = aRing[i], &b = aRing[(i + 1) % aRing.size()];
        if (a.Bulge == 0.0)
            out.push_back(P((a.X + b.X) / 2, (a.Y + b.Y) / 2));
        else
            out.push_back(DenseOutline({a, b}, false, 2)[1]);
    }
    return out;
}

} // namespace

TEST(CmVertexListEntity, EmptyListHasNoGeometry)
{
    for (const std::shared_ptr<CmVertexListEntity> &e :
         {std::shared_ptr<CmVertexListEntity>(std::make_shared<CmPolylineEntity>()),
          std::shared_ptr<CmVertexListEntity>(std::make_shared<CmPolyarcEntity>())}) {
        TCadPoint3D lo, hi, result;
        double a = 0, b = 0, c = 0;
        int segment = 0;
        EXPECT_FALSE(e->GetBoundingBox(lo, hi));
        EXPECT_FALSE(e->GetClosestPointEx(P(1, 1), result, a, b, c, segment));
        EXPECT_EQ(e->Length(), 0.0);
        EXPECT_EQ(std::dynamic_pointer_cast<ICadModelArea>(e)->Area(), 0.0);
    }
    EXPECT_EQ(std::make_shared<CmVertexListEntity>()->Get_EntityType(), cmeNone);
}

TEST(CmPolylineEntity, SquareLengthAreaAndEdits)
{
    auto ccw = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    EXPECT_EQ(ccw->Length(), 30.0) << "no closing segment";
    EXPECT_EQ(ccw->Area(), -100.0) << "counter-clockwise is negative";
    ccw->Reverse();
    EXPECT_EQ(ccw->Area(), 100.0);

    auto e = Polyline({P(0, 0), P(10, 0)}, false);
    e->InsertVertex(1, P(5, 5));
    e->AppendVertex(20, 0, 3);
    EXPECT_EQ(e->Get_VertexCount(), 4);
    TCadPoint3D lo, hi;
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    EXPECT_EQ(hi.Y, 5.0);
    EXPECT_EQ(hi.Z, 3.0);
    e->DeleteVertex(1);
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    EXPECT_EQ(hi.Y, 0.0) << "the box follows a removed vertex";
    EXPECT_THROW(e->DeleteVertex(7), EListError);
    EXPECT_THROW(e->Get_Vertex(-1), EListError);
    EXPECT_EQ(e->Get_VertexCount(), 3);

    // The live vertex list edits the entity.
    auto coords = e->Get_Coordinates();
    coords->AddPoint(30, 0, 0);
    EXPECT_EQ(e->Get_VertexCount(), 4);
}

TEST(CmPolylineEntity, CopyCarriesHolesAndKindCode)
{
    auto outer = Polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    outer->Set_PolyType(4);
    outer->Interiors()->AddObj(Polyline({P(2, 2), P(4, 2), P(4, 4)}, true), true);
    auto copy = std::dynamic_pointer_cast<CmPolylineEntity>(outer->Copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_PolyType(), 4);
    ASSERT_EQ(copy->Interiors()->Get_Count(), 1);
    EXPECT_NE(copy->Interiors()->ItemObj(0).get(), outer->Interiors()->ItemObj(0).get());
    EXPECT_EQ(copy->Interiors()->ItemObj(0)->Get_Owner().get(),
              static_cast<ICadModelInterface *>(copy->Interiors().get()));
    EXPECT_TRUE(copy->Get_Closed());
    EXPECT_EQ(copy->Get_VertexCount(), 4);
}

TEST(CmPolyarcEntity, AreaIncludesTheArcs)
{
    struct Case
    {
        const char *Name;
        std::vector<TBulgedVertex> Ring;
    };
    const Case cases[] = {
        {"square, bottom edge bulging out", {{0, 0, 0.5}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"square, bottom edge bulging in", {{0, 0, -0.5}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"full circle of two half circles", {{0, 0, 1}, {2, 0, 1}}},
        {"full circle, clockwise", {{0, 0, -1}, {2, 0, -1}}},
        {"major arc outside", {{0, 0, 2}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}},
        {"clockwise ring with a concave major arc", {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, -1.5}}},
        {"stadium", {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}},
        {"lens of two arcs", {{0, 0, 0.3}, {5, 0, 0.3}}},
    };
    for (const Case &c : cases) {
        auto e = Polyarc(c.Ring, true);
        // The system's sign: positive for clockwise rings.
        const double expected = -CcwArea(DenseOutline(c.Ring, true));
        EXPECT_NEAR(e->Area(), expected, 1e-5) << c.Name;
        // Open or closed, the closing segment counts.
        e->Set_Closed(false);
        EXPECT_NEAR(e->Area(), expected, 1e-5) << c.Name;
    }
    // Spelled out: the square with a bulge of 0.5 on one edge gains 0.6989 (r = 1.25).
    EXPECT_NEAR(std::fabs(Polyarc(cases[0].Ring, true)->Area()), 4.6989, 1e-4);
    EXPECT_NEAR(std::fabs(Polyarc(cases[2].Ring, true)->Area()), Pi, 1e-12);
}

TEST(CmPolyarcEntity, LengthBoxAndReversal)
{
    // A half circle from (0, 0) to (2, 0) over the top (clockwise), then a straight leg.
    auto e = Polyarc({{0, 0, -1}, {2, 0, 0}, {2, -3, 0}}, false);
    EXPECT_NEAR(e->Length(), Pi + 3, 1e-12);
    TCadPoint3D lo, hi;
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    ExpectPoint(lo, 0, -3, 1e-12);
    ExpectPoint(hi, 2, 1, 1e-12);
    // The box follows a changed bulge.
    e->SetBulge(0, 1);
    ASSERT_TRUE(e->GetBoundingBox(lo, hi));
    EXPECT_NEAR(hi.Y, 0.0, 1e-12);
    EXPECT_NEAR(lo.Y, -3.0, 1e-12);
    // A bulge under 1e-5 is drawn as its chord in the box.
    auto flat = Polyarc({{0, 0, 1e-6}, {10, 0, 0}}, false);
    ASSERT_TRUE(flat->GetBoundingBox(lo, hi));
    EXPECT_EQ(hi.Y, 0.0);

    auto ring = Polyarc({{0, 0, 0.1}, {4, 0, 0.2}, {4, 4, 0.3}, {0, 4, 0.4}}, true);
    const double area = ring->Area();
    ring->Reverse();
    EXPECT_EQ(ring->GetBulge(0), -0.3);
    EXPECT_EQ(ring->GetBulge(1), -0.2);
    EXPECT_EQ(ring->GetBulge(2), -0.1);
    EXPECT_EQ(ring->GetBulge(3), -0.4);
    EXPECT_NEAR(ring->Area(), -area, 1e-12) << "the same outline run the other way";
    EXPECT_THROW(ring->GetBulge(4), EListError);
    EXPECT_THROW(ring->InsertVertex(9, P(0, 0)), EListError);
    EXPECT_EQ(ring->Get_VertexCount(), 4);
    ring->InsertVertex(1, P(2, -1));
    EXPECT_EQ(ring->GetBulge(1), 0.0);
    EXPECT_EQ(ring->GetBulge(2), -0.2);
}

// Short lists work their box out when asked, long ones keep it: either way the box follows
// every edit made through the entity, also across the length at which a list starts keeping it.
TEST(CmVertexListEntity, BoxFollowsEditsOfShortAndLongLists)
{
    for (const int count : {5, 16, 17, 40}) {
        for (const bool arcs : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (arcs ? " vertices with bulges" : " vertices"));
            // A zigzag along X between 0 and 1; with bulges, its first segment a half circle
            // to the right of the chord from (0, 0) to (1, 1), dipping below Y 0.
            std::vector<TCadPoint3D> points;
            std::vector<TBulgedVertex> bulged;
            for (int i = 0; i < count; ++i) {
                points.push_back(P(i, i % 2));
                bulged.push_back({double(i), double(i % 2), i == 0 ? 1.0 : 0.0});
            }
            const std::shared_ptr<CmVertexListEntity> e =
                arcs ? std::shared_ptr<CmVertexListEntity>(Polyarc(bulged, false)) : Polyline(points, false);
            const double below = arcs ? 0.5 - std::sqrt(0.5) : 0.0; // lowest point of the half circle
            const double left = 0.0;
            TCadPoint3D lo, hi;
            ASSERT_TRUE(e->GetBoundingBox(lo, hi));
            ExpectPoint(lo, left, below, 1e-12);
            ExpectPoint(hi, count - 1, 1, 1e-12);

            e->AppendVertex(P(count + 5, -7));
            ASSERT_TRUE(e->GetBoundingBox(lo, hi));
            ExpectPoint(lo, left, -7, 1e-12);
            ExpectPoint(hi, count + 5, 1, 1e-12);

            e->Move(P(10, 20));
            ASSERT_TRUE(e->GetBoundingBox(lo, hi));
            ExpectPoint(lo, left + 10, 13, 1e-12);
            ExpectPoint(hi, count + 15, 21, 1e-12);

            e->DeleteVertex(e->Get_VertexCount() - 1);
            ASSERT_TRUE(e->GetBoundingBox(lo, hi));
            ExpectPoint(lo, left + 10, below + 20, 1e-12);
            ExpectPoint(hi, count + 9, 21, 1e-12);

            e->Set_Vertex(1, P(10.5, 50));
            ASSERT_TRUE(e->GetBoundingBox(lo, hi));
            EXPECT_EQ(hi.Y, 50.0);

            while (e->Get_VertexCount() > 0)
                e->DeleteVertex(0);
            EXPECT_FALSE(e->GetBoundingBox(lo, hi));
        }
    }
}

TEST(CmPolyarcEntity, NearestPointsOnBulgedSegments)
{
    const std::vector<TBulgedVertex> line = {{0, 0, -1}, {2, 0, 0.4}, {6, 0, 0}, {6, 4, 0}};
    auto e = Polyarc(line, false);
    const auto dense = DenseOutline(line, false, 20000);
    const TCadPoint3D refs[] = {P(1, 3), P(1, 0.5), P(0.2, 0.9), P(4, -3), P(4, 0.2), P(7, 2),
                                P(6, 9), P(-3, -1), P(3, -0.5)};
    for (const TCadPoint3D &ref : refs) {
        TCadPoint3D result;
        double fromBegin = 0, fromSegment = 0, fromRef = 0;
        int segment = -1;
        ASSERT_TRUE(e->GetClosestPointEx(ref, result, fromBegin, fromSegment, fromRef, segment));
        const double expected = DistanceToOutline(dense, false, ref.X, ref.Y);
        const std::string what = std::to_string(ref.X) + ", " + std::to_string(ref.Y);
        EXPECT_NEAR(std::fabs(fromRef), expected, 1e-6) << what;
        EXPECT_NEAR(result.Distance2D(ref), expected, 1e-6) << what;
        EXPECT_NEAR(DistanceToOutline(dense, false, result.X, result.Y), 0.0, 1e-6) << what;
    }
    // Above the half circle (clockwise over the top): the point on top, to the left of travel,
    // a quarter of the way round.
    TCadPoint3D result;
    double fromBegin = 0, fromSegment = 0, fromRef = 0;
    int segment = -1;
    e->GetClosestPointEx(P(1, 3), result, fromBegin, fromSegment, fromRef, segment);
    ExpectPoint(result, 1, 1, 1e-12);
    EXPECT_NEAR(fromRef, 2.0, 1e-12);
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(fromSegment, Pi / 2, 1e-12);
    e->GetClosestPointEx(P(1, 0.5), result, fromBegin, fromSegment, fromRef, segment);
    EXPECT_NEAR(fromRef, -0.5, 1e-12) << "inside the half circle: right of travel";
    // Stations run along the arcs.
    e->GetClosestPointEx(P(6.5, 2), result, fromBegin, fromSegment, fromRef, segment);
    EXPECT_EQ(segment, 3);
    EXPECT_NEAR(fromBegin, Pi + Polyarc({{2, 0, 0.4}, {6, 0, 0}}, false)->Length() + 2, 1e-12);
    // Beyond the end of the open line: the last vertex.
    e->GetClosestPointEx(P(6, 9), result, fromBegin, fromSegment, fromRef, segment);
    EXPECT_EQ(segment, 4);
    EXPECT_GT(fromRef, 0.0);
    ExpectPoint(result, 6, 4);
}

TEST(CmPolyarcEntity, CrossingTestsFollowTheArc)
{
    // The half circle over the top of (0, 0) - (2, 0) reaches y = 1; its chord does not.
    auto arc = Polyarc({{0, 0, -1}, {2, 0, 0}}, false);
    auto chord = Polyline({P(0, 0), P(2, 0)}, false);
    EXPECT_TRUE(arc->IsCrossingRect(P(0.5, 0.8), P(1.5, 2)));
    EXPECT_FALSE(chord->IsCrossingRect(P(0.5, 0.8), P(1.5, 2)));
    EXPECT_FALSE(arc->IsCrossingRect(P(0.5, 0.2), P(1.5, 0.5))) << "under the arc, above the chord";
    EXPECT_FALSE(arc->IsCrossingRect(P(-1, -1), P(3, 3))) << "wholly inside the rectangle";
    EXPECT_TRUE(arc->IsInsideRect(P(-1, -1), P(3, 3)));
    EXPECT_FALSE(arc->IsInsideRect(P(-1, -1), P(3, 0.9)));
}

TEST(CmPolylineEntity, OffsetOfStraightRings)
{
    struct Case
    {
        const char *Name;
        std::vector<TCadPoint3D> Ring;
        double Distance;
        std::vector<TCadPoint3D> Expected;
    };
    const Case cases[] = {
        {"convex square grows", {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 1,
         {P(-1, -1), P(11, -1), P(11, 11), P(-1, 11)}},
        {"convex square shrinks", {P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, -1,
         {P(1, 1), P(9, 1), P(9, 9), P(1, 9)}},
        {"concave L grows",
         {P(0, 0), P(10, 0), P(10, 4), P(4, 4), P(4, 10), P(0, 10)}, 1,
         {P(-1, -1), P(11, -1), P(11, 5), P(5, 5), P(5, 11), P(-1, 11)}},
        {"concave L shrinks",
         {P(0, 0), P(10, 0), P(10, 4), P(4, 4), P(4, 10), P(0, 10)}, -1,
         {P(1, 1), P(9, 1), P(9, 3), P(3, 3), P(3, 9), P(1, 9)}},
    };
    for (const Case &c : cases) {
        for (bool arcKind : {false, true}) {
            std::shared_ptr<CmPolylineEntity> e;
            if (arcKind) {
                std::vector<TBulgedVertex> v;
                for (const TCadPoint3D &p : c.Ring)
                    v.push_back({p.X, p.Y, 0});
                e = Polyarc(v, true);
            } else {
                e = Polyline(c.Ring, true);
            }
            auto offset = std::dynamic_pointer_cast<CmPolylineEntity>(e->Offset(c.Distance));
            ASSERT_TRUE(offset) << c.Name;
            EXPECT_EQ(offset->Get_EntityType(), e->Get_EntityType());
            ASSERT_EQ(offset->Get_VertexCount(), int(c.Expected.size())) << c.Name;
            for (size_t i = 0; i < c.Expected.size(); ++i)
                ExpectPoint(offset->Get_Vertex(int(i)), c.Expected[i].X, c.Expected[i].Y, 1e-9, c.Name);
        }
    }
}

TEST(CmPolyarcEntity, OffsetMovesArcsRadially)
{
    struct Case
    {
        const char *Name;
        std::vector<TBulgedVertex> Ring;
        double Distance;
        std::vector<TBulgedVertex> Expected; // empty: the offset fails
    };
    // The concave top after shrinking: a chord of 8 on the circle of radius 7.25, clockwise.
    const double topY = 13.75 - std::sqrt(7.25 * 7.25 - 16);
    const double topBulge = -std::tan(std::asin(4 / 7.25) / 2);
    const Case cases[] = {
        // Counter-clockwise stadium: half circles of radius 2 about (10, 2) and (0, 2).
        {"stadium grows", {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}, 1,
         {{0, -1, 0}, {10, -1, 1}, {10, 5, 0}, {0, 5, 1}}},
        {"stadium shrinks", {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}, -1.5,
         {{0, 1.5, 0}, {10, 1.5, 1}, {10, 2.5, 0}, {0, 2.5, 1}}},
        {"stadium shrinks past its width", {{0, 0, 0}, {10, 0, 1}, {10, 4, 0}, {0, 4, 1}}, -2.5, {}},
        {"circle of two halves", {{0, 0, 1}, {2, 0, 1}}, 0.5, {{-0.5, 0, 1}, {2.5, 0, 1}}},
        {"clockwise circle shrinks to the right", {{0, 0, -1}, {2, 0, -1}}, 0.5, {{0.5, 0, -1}, {1.5, 0, -1}}},
        // Square whose top edge bulges inwards (centre (5, 13.75), r 6.25): the corners are cut
        // where the side lines meet the circle of radius 6.25 -/+ 1.
        {"concave arc, shrinking", {{0, 0, 0}, {10, 0, 0}, {10, 10, -0.5}, {0, 10, 0}}, -1,
         {{1, 1, 0}, {9, 1, 0}, {9, topY, topBulge}, {1, topY, 0}}},
    };
    for (const Case &c : cases) {
        auto e = Polyarc(c.Ring, true);
        auto offset = std::dynamic_pointer_cast<CmPolyarcEntity>(e->Offset(c.Distance));
        if (c.Expected.empty()) {
            EXPECT_FALSE(offset) << c.Name;
            continue;
        }
        ASSERT_TRUE(offset) << c.Name;
        ASSERT_EQ(offset->Get_VertexCount(), int(c.Expected.size())) << c.Name;
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            ExpectPoint(offset->Get_Vertex(int(i)), c.Expected[i].X, c.Expected[i].Y, 1e-9, c.Name);
            EXPECT_NEAR(offset->GetBulge(int(i)), c.Expected[i].Bulge, 1e-9) << c.Name;
        }
        // The new outline runs at |Distance| from the old one.
        const auto oldDense = DenseOutline(c.Ring, true, 20000);
        for (const TCadPoint3D &m : SegmentMiddles(Vertices(*offset)))
            EXPECT_NEAR(DistanceToOutline(oldDense, true, m.X, m.Y), std::fabs(c.Distance), 1e-6)
                << c.Name << " at " << m.X << ", " << m.Y;
    }
}

TEST(CmPolyarcEntity, OffsetJoinsPartedCurvesRound)
{
    // The same concave-topped square grown outwards: the side x = 11 never meets the arc's
    // circle of radius 5.25, so each upper corner is rounded about the old corner.
    const std::vector<TBulgedVertex> ring = {{0, 0, 0}, {10, 0, 0}, {10, 10, -0.5}, {0, 10, 0}};
    auto offset = std::dynamic_pointer_cast<CmPolyarcEntity>(Polyarc(ring, true)->Offset(1));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->Get_VertexCount(), 6);
    const auto oldDense = DenseOutline(ring, true, 20000);
    for (const TCadPoint3D &m : SegmentMiddles(Vertices(*offset)))
        EXPECT_NEAR(DistanceToOutline(oldDense, true, m.X, m.Y), 1.0, 1e-6) << m.X << ", " << m.Y;
    // The round joins turn about the old corners (10, 10) and (0, 10).
    EXPECT_GT(offset->GetBulge(2), 0.0);
    ExpectPoint(offset->Get_Vertex(2), 11, 10, 1e-9);
    ExpectPoint(offset->Get_Vertex(5), -1, 10, 1e-9);
    // The grown ring encloses the old one: its area is larger by about the perimeter.
    EXPECT_LT(offset->Area(), Polyarc(ring, true)->Area() - 30);
}

TEST(CmPolyarcEntity, OffsetThatDropsAVertexGivesNothing)
{
    // A short chamfer vanishes when the ring shrinks by 1: the plain polyline loses a vertex,
    // the polyline with bulges may not.
    const std::vector<TCadPoint3D> ring = {P(0, 0), P(10, 0), P(10, 9.8), P(9.8, 10), P(0, 10)};
    auto plain = Polyline(ring, true);
    auto offset = std::dynamic_pointer_cast<CmPolylineEntity>(plain->Offset(-1));
    ASSERT_TRUE(offset);
    EXPECT_LT(offset->Get_VertexCount(), int(ring.size()));
    std::vector<TBulgedVertex> v;
    for (const TCadPoint3D &p : ring)
        v.push_back({p.X, p.Y, 0});
    EXPECT_FALSE(Polyarc(v, true)->Offset(-1));
}

// ----- selections over entity lists with the real kinds -----

TEST(CmEntities, WindowAndCrossingSelectTheRealKinds)
{
    auto doc = TestDocument::Create();
    auto add = [&](const char *handle, const std::shared_ptr<CmEntity> &e) {
        e->Set_Handle(QString::fromLatin1(handle));
        doc->ModelSpace->AddObj(e, true);
    };
    // Rectangle of interest (0, 0) - (10, 10).
    add("origin", Point(P(0, 0, 0)));
    add("point", Point(P(5, 5)));
    add("far", Point(P(20, 20)));
    add("line", Polyline({P(-5, 5), P(3, 5)}, false));
    add("ring", Polyline({P(1, 1), P(3, 1), P(3, 3)}, true));
    add("arc", Polyarc({{4, 9, -1}, {6, 9, 0}}, false)); // reaches y = 10: inside, touching
    add("bulge out", Polyarc({{7, 9.5, -1}, {9, 9.5, 0}}, false)); // reaches y = 10.5: crossing
    add("text", Text(QStringLiteral("AB"), P(6, 2), 1));
    add("long text", Text(QStringLiteral("ABCDEFGHIJKLMNOP"), P(6, 6), 1));
    add("symbol", std::make_shared<CmSymbolEntity>());
    std::dynamic_pointer_cast<CmSymbolEntity>(doc->ModelSpace->Item(9))->Set_InsertionPoint(P(8, 8));
    add("none", std::make_shared<CmEntity>());

    auto window = doc->AddSelectionSet(QStringLiteral("W"));
    window->Select(cmsmWindow, P(0, 0), P(10, 10));
    EXPECT_EQ(Handles(*window),
              QStringList({"origin", "point", "ring", "arc", "text", "symbol"}));
    auto crossing = doc->AddSelectionSet(QStringLiteral("C"));
    crossing->Select(cmsmCrossing, P(0, 0), P(10, 10));
    EXPECT_EQ(Handles(*crossing), QStringList({"origin", "point", "line", "ring", "arc", "bulge out",
                                               "text", "long text", "symbol"}));
    auto texts = doc->AddSelectionSet(QStringLiteral("T"));
    texts->Select(cmsmCrossing, P(0, 0), P(10, 10), false, true, false);
    EXPECT_EQ(Handles(*texts), QStringList({"text", "long text"}));

    // The list's own box spans every kind that has one.
    TCadPoint3D lo, hi;
    ASSERT_TRUE(doc->ModelSpace->GetBoundingBox(lo, hi));
    ExpectPoint(lo, -5, 0);
    ExpectPoint(hi, 20, 20);
    // The nearest entity through the arcs (the entity of no kind has no nearest point).
    doc->ModelSpace->DeleteItem(doc->ModelSpace->Get_Count() - 1);
    std::shared_ptr<ICadModelEntity> nearest;
    ASSERT_TRUE(doc->ModelSpace->GetClosestEntity(P(5, 11), false, nearest));
    EXPECT_EQ(nearest->Get_Handle(), QStringLiteral("arc"));
}
