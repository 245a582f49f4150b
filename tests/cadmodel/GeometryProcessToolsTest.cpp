// Curves to straight segments and the division of entities at a boundary polygon: a concave
// boundary with known inside and outside lengths, curves whose pieces add up to the whole,
// heights carried to the cuts, the boundary entity skipped, and the indexed edge search against
// the plain one.
#include "EntityTestSupport.h"

#include "cadmodel/CadModelGeometryProcessTools.h"
#include "cadmodel/CadModelGeometryProcessTools_p.h"
#include "common/RvxGeometry.h"

#include <gtest/gtest.h>

#include <numbers>
#include <random>

using namespace entitytest;

namespace
{

using entitytest::Pi;

// A "C" opening to the right: the notch x 10..30, y 10..20 is outside.
std::shared_ptr<CmPolylineEntity> CBoundary()
{
    // Counter-clockwise ring with eight vertices and no repeated first point: the edge along x = 0
    // from (0,30) back to (0,0) exists only through the closed flag. The area is 30 * 30 less the
    // notch of 20 * 10, so 700.
    auto b = std::make_shared<CmPolylineEntity>();
    for (const TCadPoint3D &p : {P(0, 0), P(30, 0), P(30, 10), P(10, 10), P(10, 20), P(30, 20),
                                 P(30, 30), P(0, 30)})
        b->AppendVertex(p);
    b->Set_Closed(true);
    return b;
}

std::shared_ptr<CmPolylineEntity> Line(const std::vector<TCadPoint3D> &pts, bool closed = false)
{
    auto e = std::make_shared<CmPolylineEntity>();
    for (const TCadPoint3D &p : pts)
        e->AppendVertex(p);
    e->Set_Closed(closed);
    return e;
}

// Source and Piece are shared pointers, so tests can compare identity. Piece equal to Source means
// that the entity came back uncut rather than as a copy.
struct TPiece
{
    std::shared_ptr<ICadModelEntity> Source, Piece;
    bool Inside;
};

// Records every piece handed out.
class TRecorder : public TEntitiesDivideInsideOutside::ICallback
{
public:
    TRecorder(std::shared_ptr<ICadModelEntities> src, std::shared_ptr<ICadModelPolylineEntity> buffer)
        : Src(std::move(src)), Buffer(std::move(buffer))
    {
    }
    std::shared_ptr<ICadModelEntities> GetSourceEntities() override { return Src; }
    std::shared_ptr<ICadModelPolylineEntity> GetBuffer() override { return Buffer; }
    void ProcessEntity(const std::shared_ptr<ICadModelEntity> &source,
                       const std::shared_ptr<ICadModelEntity> &piece, bool inside) override
    {
        // Pieces are kept in the order they arrive. The tests rely on this when they match pieces
        // by index with expected sides and heights.
        Pieces.push_back({source, piece, inside});
    }
    // Null means that this callback offers no list for dropped entities. The tests see results
    // solely through ProcessEntity.
    std::shared_ptr<ICadModelEntities> GetDroppedEntities() override { return nullptr; }

    std::shared_ptr<ICadModelEntities> Src;
    std::shared_ptr<ICadModelPolylineEntity> Buffer;
    std::vector<TPiece> Pieces;
};

// Each call builds its own source list and recorder, so results of separate calls never mix. The
// returned vector holds shared pointers, which keep the pieces alive after the recorder is gone.
// Grid is the default; Plain is asked for where the two searches are compared.
std::vector<TPiece> Divide(const std::vector<std::shared_ptr<ICadModelEntity>> &entities,
                           const std::shared_ptr<ICadModelPolylineEntity> &boundary,
                           cmdivide::TEdgeSearch search = cmdivide::TEdgeSearch::Grid)
{
    auto src = std::make_shared<CmEntities>();
    for (const auto &e : entities)
        src->AddObj(e, true);
    auto recorder = std::make_shared<TRecorder>(src, boundary);
    cmdivide::Run(recorder, search);
    return recorder->Pieces;
}

// Precondition: e is a vertex list entity, such as a polyline or a piece of one. The cast result
// is used without a null check.
double LengthOf(const std::shared_ptr<ICadModelEntity> &e)
{
    return std::dynamic_pointer_cast<ICadModelVertexListEntity>(e)->Length();
}

void SideLengths(const std::vector<TPiece> &pieces, double &inside, double &outside)
{
    // Both sums are reset here, so callers may pass uninitialised variables.
    inside = outside = 0;
    for (const TPiece &p : pieces)
        (p.Inside ? inside : outside) += LengthOf(p.Piece);
}

} // namespace

TEST(ConvertArcsToLines, CircleBecomesClosedPolylineWithItsPropertiesAndChordsWithinArrow)
{
    auto circle = std::make_shared<CmCircleEntity>();
    circle->Set_InsertionPoint(P(100, 200, 7));
    circle->Set_Radius(10);
    circle->Set_LayerName("Rowy");
    circle->Set_Color(3);
    // The second argument is the arrow: the largest distance allowed between a chord and the arc
    // it replaces.
    auto line = TCadModelGeometryProcessTools::ConvertArcsToLines(circle, 0.1);
    ASSERT_TRUE(line);
    TDynDoubleArray x, y;
    // The expected count comes from ArcToPoints with the same centre, radius, full sweep and
    // arrow, so the test does not fix a number of its own. x and y just receive the points.
    EXPECT_EQ(line->Get_VertexCount(), ArcToPoints(100, 200, 10, 0, 2 * Pi, 0.1, x, y));
    EXPECT_TRUE(line->Get_Closed());
    EXPECT_EQ(line->Get_EntityType(), cmePolyline);
    EXPECT_EQ(line->Get_LayerName(), "Rowy");
    EXPECT_EQ(line->Get_Color(), 3);
    // The start point is repeated at the end even though the polyline is also flagged closed. Code
    // that counts distinct corners has to allow for that.
    const TCadPoint3D first = line->Get_Vertex(0), last = line->Get_Vertex(line->Get_VertexCount() - 1);
    EXPECT_NEAR(first.X, last.X, 1e-9);
    EXPECT_NEAR(first.Y, last.Y, 1e-9);
    for (int i = 0; i < line->Get_VertexCount(); ++i)
    {
        const TCadPoint3D v = line->Get_Vertex(i);
        // Vertices lie on the circle itself, so the chords are inscribed and the polyline is never
        // outside the true curve. The centre's height 7 goes to every vertex.
        EXPECT_NEAR(std::hypot(v.X - 100, v.Y - 200), 10, 1e-9);
        EXPECT_EQ(v.Z, 7);
    }
    // Chord midpoints stay within the arrow of the circle.
    for (int i = 1; i < line->Get_VertexCount(); ++i)
    {
        const TCadPoint3D a = line->Get_Vertex(i - 1), b = line->Get_Vertex(i);
        // The distance from the centre to a chord midpoint is 10 minus the sagitta, so the
        // difference is the sagitta itself. The 1e-12 leaves room for rounding.
        EXPECT_LE(10 - std::hypot((a.X + b.X) / 2 - 100, (a.Y + b.Y) / 2 - 200), 0.1 + 1e-12);
    }
}

TEST(ConvertArcsToLines, GivesNothingForShortArcsStraightPolyarcsAndOtherKinds)
{
    auto arc = std::make_shared<CmArcEntity>();
    arc->Set_Radius(10);
    arc->Set_StartAngle(0);
    // On radius 10 a chord with sagitta 0.1 spans 2 * acos(0.99), about 0.283 rad, so 0.01 rad is
    // far less than one step and there is nothing to subdivide.
    arc->Set_SweepAngle(0.01); // below one step at 0.1
    EXPECT_FALSE(TCadModelGeometryProcessTools::ConvertArcsToLines(arc, 0.1));

    // With bulge 0 on every vertex there is no arc to replace. The result is then an empty pointer
    // and not a copy, so callers must be ready to go on with the original entity.
    auto straight = std::make_shared<CmPolyarcEntity>();
    straight->AddVertexB(0, 0, 0, 0);
    straight->AddVertexB(10, 0, 0, 0);
    straight->AddVertexB(10, 10, 0, 0);
    EXPECT_FALSE(TCadModelGeometryProcessTools::ConvertArcsToLines(straight, 0.1));
    EXPECT_FALSE(TCadModelGeometryProcessTools::ConvertArcsToLines(Line({P(0, 0), P(1, 1)}), 0.1));
    // A null entity is accepted and gives an empty pointer as well.
    EXPECT_FALSE(TCadModelGeometryProcessTools::ConvertArcsToLines(nullptr, 0.1));
}

TEST(ConvertArcsToLines, PolyarcArcsGetInnerPointsWithHeightsRisingEvenly)
{
    // Open: one half circle from (0,0,0) to (10,0,10).
    auto open = std::make_shared<CmPolyarcEntity>();
    // The bulge is the tangent of a quarter of the sweep, so 1 means 180 degrees. On the chord
    // from (0,0) to (10,0) this gives centre (5,0) and radius 5, which the loop below checks.
    open->AddVertexB(0, 0, 0, 1);
    open->AddVertexB(10, 0, 10, 0);
    auto line = TCadModelGeometryProcessTools::ConvertArcsToLines(open, 0.01);
    ASSERT_TRUE(line);
    const int n = line->Get_VertexCount();
    ASSERT_GT(n, 3);
    EXPECT_FALSE(line->Get_Closed());
    for (int i = 0; i < n; ++i)
    {
        const TCadPoint3D v = line->Get_Vertex(i);
        // Height grows by the same amount from vertex to vertex: with n vertices, vertex i has 10
        // * i / (n - 1), so the first has 0 and the last exactly 10.
        EXPECT_NEAR(v.Z, 10.0 * i / (n - 1), 1e-9) << i;
        EXPECT_NEAR(std::hypot(v.X - 5, v.Y), 5, 1e-9) << i;
    }
    EXPECT_NEAR(line->Length(), open->Length(), 0.01 * 5);

    // Closed: the arc of the last vertex back to the first comes after the last vertex.
    auto closed = std::make_shared<CmPolyarcEntity>();
    closed->AddVertexB(0, 0, 0, 0);
    closed->AddVertexB(10, 0, 0, 0);
    // The bulge belongs to the segment that starts at its vertex. Here that is the closing segment
    // from (10,10) to (0,0), which exists only because the polyarc is closed.
    closed->AddVertexB(10, 10, 0, 0.5);
    closed->Set_Closed(true);
    auto ring = TCadModelGeometryProcessTools::ConvertArcsToLines(closed, 0.1);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->Get_Closed());
    // The two straight segments get no inner points, so the third source vertex is still at index
    // 2 and the points of the arc follow it.
    ExpectPoint(ring->Get_Vertex(2), 10, 10);
    EXPECT_GT(ring->Get_VertexCount(), 4);
    // Each chord cuts off a sliver at most 0.1 thick, and the arc is about 16.4 long. The area
    // lost is near 2/3 * 0.1 * 16.4, or 1.1, which is under the 1.5 allowed.
    EXPECT_NEAR(std::fabs(ring->Area()), std::fabs(closed->Area()), 0.1 * 15);
}

TEST(ConvertArcsToLines, WholeEllipseGivesEveryFourDegreesAndItsEndPoint)
{
    auto ellipse = std::make_shared<CmEllipseEntity>();
    ellipse->Set_InsertionPoint(P(5, 5, 2));
    ellipse->Set_MajorRadius(20);
    ellipse->Set_MinorRadius(10);
    ellipse->Set_Rotation(Pi / 2); // major axis along +X
    auto line = TCadModelGeometryProcessTools::ConvertArcsToLines(ellipse, 0.1);
    ASSERT_TRUE(line);
    // 360 / 4 = 90 steps and the repeated end point make 91 vertices.
    ASSERT_EQ(line->Get_VertexCount(), 91);
    EXPECT_TRUE(line->Get_Closed());
    ExpectPoint(line->Get_Vertex(0), 25, 5);
    ExpectPoint(line->Get_Vertex(90), 25, 5);
    // Index 45 is 45 * 4 = 180 degrees, the far end of the major axis: (5 - 20, 5) = (-15, 5).
    ExpectPoint(line->Get_Vertex(45), 5 + 20 * std::cos(Pi), 5 + 10 * std::sin(Pi), 1e-9);
    EXPECT_EQ(line->Get_Vertex(10).Z, 2);

    // The creators store a whole ellipse with sweep 0: it converts the same way.
    auto created = std::dynamic_pointer_cast<ICadModelEntity>(
        std::make_shared<CmEntities>()->AddEllipse(P(5, 5, 2), P(20, 10, Pi / 2), P(0, 2 * Pi, 1), 0, 0));
    auto same = TCadModelGeometryProcessTools::ConvertArcsToLines(created, 0.1);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->Get_VertexCount(), 91);
}

TEST(DivideInsideOutside, LinesAcrossConcaveBoundaryGiveKnownLengthsPerSide)
{
    struct Case
    {
        const char *name;
        std::vector<TCadPoint3D> line;
        // Expected lengths are summed by side. The first line runs at y = 15 from x = -5 to 35: 5
        // outside, 10 inside between x = 0 and 10, then 25 outside through the notch and beyond,
        // which gives 10 and 30. The second, at x = 20, crosses both arms of height 10, so 20
        // inside, and leaves 5 + 10 + 5 outside.
        double inside, outside;
        std::vector<bool> sides; // the pieces in order; one entry: the entity itself
    } cases[] = {
        {"through the back and the notch", {P(-5, 15), P(35, 15)}, 10, 30, {false, true, false}},
        {"down through both arms", {P(20, -5), P(20, 35)}, 20, 20, {false, true, false, true, false}},
        {"bent, vertices on both sides", {P(5, -5), P(5, 5), P(20, 5), P(20, 15), P(40, 15)}, 25, 30,
         {false, true, false}},
        {"wholly inside", {P(1, 1), P(29, 1), P(29, 9)}, 36, 0, {true}},
        {"wholly in the notch", {P(12, 15), P(40, 15)}, 0, 28, {false}},
        // Touches the corner (30,10) only: no cut, the entity stays whole.
        {"touching a corner", {P(35, 5), P(25, 15)}, 0, std::hypot(10, 10), {false}},
        // Runs through the corner (10,10) from the back into the notch.
        {"through a corner", {P(5, 5), P(15, 15)}, std::hypot(5, 5), std::hypot(5, 5), {true, false}},
    };
    // The bent line has five vertices but gives three pieces, because a piece ends at a crossing
    // and not at a vertex. Its inside part runs from (5,0) over (5,5) and (20,5) to (20,10): 5 +
    // 15 + 5 = 25.
    for (const Case &c : cases)
    {
        auto e = Line(c.line);
        const auto pieces = Divide({e}, CBoundary());
        // The sizes must agree before the loop indexes c.sides, so this has to stop the test
        // rather than merely record a failure.
        ASSERT_EQ(pieces.size(), c.sides.size()) << c.name;
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            EXPECT_EQ(pieces[i].Inside, c.sides[i]) << c.name << " " << i;
            EXPECT_EQ(pieces[i].Source, e);
        }
        if (c.sides.size() == 1)
        {
            // An entity that is not cut is handed out as the same object, not as a copy.
            EXPECT_EQ(pieces[0].Piece, e) << c.name;
        }
        double in, out;
        SideLengths(pieces, in, out);
        EXPECT_NEAR(in, c.inside, 1e-9) << c.name;
        EXPECT_NEAR(out, c.outside, 1e-9) << c.name;
    }
}

TEST(DivideInsideOutside, PiecesKeepHeightsInterpolatedAtTheCuts)
{
    // Height rises by 40 over a length of 40, so z = x + 5. The cuts at x = 0 and x = 10 must
    // therefore have heights 5 and 15.
    auto e = Line({P(-5, 15, 0), P(35, 15, 40)});
    e->Set_Handle("2A");
    e->Set_XDataString("NAME=rów");
    e->Set_LayerName("Woda");
    const auto pieces = Divide({e}, CBoundary());
    ASSERT_EQ(pieces.size(), 3u);
    // Start and end height of each piece. The end of one piece equals the start of the next, so no
    // step appears at a cut.
    const double expected[][2] = {{0, 5}, {5, 15}, {15, 40}};
    for (size_t i = 0; i < 3; ++i)
    {
        auto piece = std::dynamic_pointer_cast<ICadModelVertexListEntity>(pieces[i].Piece);
        EXPECT_NEAR(piece->Get_Vertex(0).Z, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(piece->Get_Vertex(piece->Get_VertexCount() - 1).Z, expected[i][1], 1e-9) << i;
        // Every piece takes over handle, extended data and layer. Three entities now share the
        // handle "2A", so a handle alone does not identify a piece.
        EXPECT_EQ(piece->Get_Handle(), "2A");
        EXPECT_EQ(piece->Get_XDataString(), "NAME=rów");
        EXPECT_EQ(piece->Get_LayerName(), "Woda");
    }
    ExpectPoint(std::dynamic_pointer_cast<ICadModelVertexListEntity>(pieces[1].Piece)->Get_Vertex(0), 0, 15);
}

TEST(DivideInsideOutside, CurvesAndBulgedLinesSplitIntoPiecesThatAddUpToTheWhole)
{
    auto boundary = Line({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    // An arc from (13,5) over (10,8) to (7,5) across the right edge, a partial ellipse across the bottom, an open
    // polyarc across the left edge.
    auto arc = std::make_shared<CmArcEntity>();
    arc->Set_InsertionPoint(P(10, 5, 3));
    arc->Set_Radius(3);
    arc->Set_StartAngle(0);
    arc->Set_SweepAngle(Pi);
    auto ellipse = std::make_shared<CmEllipseEntity>();
    ellipse->Set_InsertionPoint(P(5, 0));
    ellipse->Set_MajorRadius(4);
    ellipse->Set_MinorRadius(2);
    ellipse->Set_Rotation(Pi / 2);
    ellipse->Set_StartAngle(0.3);
    // The sweep ends at 0.3 + 3.0 = 3.3, a little past Pi. As the centre lies on the bottom edge,
    // the curve crosses y = 0 shortly before its end and has a part on each side.
    ellipse->Set_SweepAngle(3.0);
    auto polyarc = std::make_shared<CmPolyarcEntity>();
    // The polyarc starts at x = -3 and ends at x = -2, both outside, with two vertices at x = 3
    // inside, so it has to enter and leave again. Bulges of opposite sign test arcs turning both
    // ways.
    polyarc->AddVertexB(-3, 2, 0, 0.8);
    polyarc->AddVertexB(3, 2, 6, -0.6);
    polyarc->AddVertexB(3, 8, 0, 0);
    polyarc->AddVertexB(-2, 8, 0, 0);
    polyarc->Set_Handle("PA");
    const std::vector<std::shared_ptr<ICadModelEntity>> curves{arc, ellipse, polyarc};
    for (const auto &curve : curves)
    {
        const auto pieces = Divide({curve}, boundary);
        ASSERT_GE(pieces.size(), 2u) << curve->Get_EntityType();
        // The arrow 0.1 has to be the one the division itself converts with. Otherwise the lengths
        // would not agree to 1e-9 below.
        const auto converted = TCadModelGeometryProcessTools::ConvertArcsToLines(curve, 0.1);
        double in, out;
        SideLengths(pieces, in, out);
        EXPECT_GT(in, 0);
        EXPECT_GT(out, 0);
        // The pieces follow the converted line exactly and the curve within the conversion.
        EXPECT_NEAR(in + out, converted->Length(), 1e-9) << curve->Get_EntityType();
        // Runs just for a curve that is itself a vertex list and so has its own Length to compare
        // with. The 1 % covers what chords lose against arcs.
        if (auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(curve))
        {
            EXPECT_NEAR(in + out, vertices->Length(), 0.01 * vertices->Length());
        }
        for (const TPiece &p : pieces)
        {
            // Pieces of a polyarc stay polyarcs, while an arc or an ellipse comes back as
            // polylines.
            EXPECT_EQ(p.Piece->Get_EntityType(), curve->Get_EntityType() == cmePolyarc ? cmePolyarc : cmePolyline);
            EXPECT_EQ(p.Piece->Get_Handle(), curve->Get_Handle());
        }
    }
    // The half circle of radius 3 about (10,5): the part left of x = 10 lies inside.
    double in, out;
    // The centre (10,5) lies on the right edge, so the boundary halves the half circle into two
    // quarters of length 3 * Pi / 2, about 4.71 each.
    SideLengths(Divide({arc}, boundary), in, out);
    // Chords of sagitta 0.1 on radius 3 fall short of the arc by under 1 %.
    EXPECT_NEAR(in, 1.5 * Pi, 0.01 * 1.5 * Pi);
    // The figure is symmetric about x = 10, so this can be far stricter than the comparison with
    // the true arc.
    EXPECT_NEAR(out, in, 1e-9);
    // A flat arc at height 3 must give pieces at exactly that height, the cut points included.
    for (const TPiece &p : Divide({arc}, boundary))
        for (int i = 0; i < std::dynamic_pointer_cast<ICadModelVertexListEntity>(p.Piece)->Get_VertexCount(); ++i)
            EXPECT_EQ(std::dynamic_pointer_cast<ICadModelVertexListEntity>(p.Piece)->Get_Vertex(i).Z, 3);
    // Pieces of the polyarc have straight segments only.
    for (const TPiece &p : Divide({polyarc}, boundary))
    {
        auto piece = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(p.Piece);
        ASSERT_TRUE(piece);
        for (int i = 0; i < piece->Get_VertexCount(); ++i)
            EXPECT_EQ(piece->GetBulge(i), 0.0);
    }
}

TEST(DivideInsideOutside, ClosedEntitiesAreOverlaidWithTheBoundaryArea)
{
    auto boundary = Line({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    // A square over the right edge, heights 4 on the left and 8 on the right.
    auto square = Line({P(5, 2, 4), P(15, 2, 8), P(15, 8, 8), P(5, 8, 4)}, true);
    const auto pieces = Divide({square}, boundary);
    ASSERT_EQ(pieces.size(), 2u);
    double areaIn = 0, areaOut = 0;
    for (const TPiece &p : pieces)
    {
        auto piece = std::dynamic_pointer_cast<ICadModelPolylineEntity>(p.Piece);
        // Closed entities are divided by area. Each piece is a closed ring that runs partly along
        // the boundary, not an open stretch of the outline.
        EXPECT_TRUE(piece->Get_Closed());
        (p.Inside ? areaIn : areaOut) += std::fabs(piece->Area());
        for (int i = 0; i < piece->Get_VertexCount(); ++i)
        {
            const TCadPoint3D v = piece->Get_Vertex(i);
            EXPECT_NEAR(v.Z, 4 + 0.4 * (v.X - 5), 1e-6) << i;
        }
    }
    // The edge x = 10 splits the 10 by 6 square into two parts of 5 by 6, 30 each.
    EXPECT_NEAR(areaIn, 30, 1e-6);
    EXPECT_NEAR(areaOut, 30, 1e-6);

    // A circle across the corner: the quarter inside, three quarters outside.
    auto circle = std::make_shared<CmCircleEntity>();
    circle->Set_InsertionPoint(P(10, 10));
    circle->Set_Radius(3);
    double in = 0, out = 0;
    for (const TPiece &p : Divide({circle}, boundary))
        (p.Inside ? in : out) += std::fabs(std::dynamic_pointer_cast<ICadModelPolylineEntity>(p.Piece)->Area());
    // The areas are compared with the converted polygon and not with 9 * Pi, because the chords
    // have already taken some area away.
    const double whole = std::fabs(TCadModelGeometryProcessTools::ConvertArcsToLines(circle, 0.1)->Area());
    EXPECT_NEAR(in + out, whole, 1e-3);
    EXPECT_NEAR(in, whole / 4, 1e-3);

    // One that surrounds the whole boundary stays whole and counts as outside.
    auto around = Line({P(-5, -5), P(15, -5), P(15, 15), P(-5, 15)}, true);
    const auto whole2 = Divide({around}, boundary);
    ASSERT_EQ(whole2.size(), 1u);
    // No edge of the outer ring meets the boundary, so it is handed back uncut. The side is judged
    // for the ring as a whole, although the boundary's area lies within it.
    EXPECT_EQ(whole2[0].Piece, around);
    EXPECT_FALSE(whole2[0].Inside);
}

TEST(DivideInsideOutside, FaceInAHoleOfTheEntityIsNoPieceOfIt)
{
    auto boundary = Line({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    auto polygon = Line({P(5, 2), P(15, 2), P(15, 8), P(5, 8)}, true);
    // The hole, x 8 to 12 and y 4 to 6, lies across the boundary edge x = 10, so each side loses 2
    // * 2 = 4 of its 30.
    polygon->Interiors()->Add3DPoly(TCadPoint3DArray{P(8, 4), P(12, 4), P(12, 6), P(8, 6)})->Set_Closed(true);
    double in = 0, out = 0;
    for (const TPiece &p : Divide({polygon}, boundary))
    {
        auto piece = std::dynamic_pointer_cast<ICadModelPolylineEntity>(p.Piece);
        double area = std::fabs(piece->Area());
        // Holes still attached to a piece are subtracted, so the sum is the net area whether the
        // cut hole ends up in the outline or in Interiors. If the faces in the hole were handed
        // out as pieces, the sums would be 30 and not 26.
        for (int i = 0; i < piece->Interiors()->Get_Count(); ++i)
            area -= std::fabs(std::dynamic_pointer_cast<ICadModelPolylineEntity>(piece->Interiors()->Item(i))->Area());
        (p.Inside ? in : out) += area;
    }
    EXPECT_NEAR(in, 30 - 4, 1e-6);
    EXPECT_NEAR(out, 30 - 4, 1e-6);
}

TEST(DropEntitiesByPolygon, PointListClipsEntitiesWithoutHandles)
{
    auto src = std::make_shared<CmEntities>();
    src->AddObj(Line({P(-5, 15), P(35, 15)}), true); // no handle
    src->AddObj(Line({P(1, 1), P(2, 2)}), true);     // no handle, inside
    src->AddPoint(P(5, 5));
    auto ring = Points({P(0, 0), P(30, 0), P(30, 10), P(10, 10), P(10, 20), P(30, 20), P(30, 30), P(0, 30)});
    // Starts null; the call creates the list.
    std::shared_ptr<ICadModelEntities> dropped;
    TCadModelGeometryProcessTools::DropEntitiesByPolygon(src, ring, dropped, true);
    ASSERT_TRUE(dropped);
    // Two entries: the 10 long middle piece of the first line and the whole second line, sqrt(2)
    // long. The point at (5,5) lies inside too but is not in the list.
    ASSERT_EQ(dropped->Get_Count(), 2);
    EXPECT_NEAR(LengthOf(dropped->Item(0)), 10, 1e-9);
    EXPECT_NEAR(LengthOf(dropped->Item(1)), std::sqrt(2.0), 1e-9);

    // Across the closing edge (x = 0) of a list that does not repeat its first point.
    auto src2 = std::make_shared<CmEntities>();
    // Enters through x = 0 and stops at x = 5, so 5 of its 10 are inside. If the list were not
    // closed implicitly, this crossing would be missed.
    src2->AddObj(Line({P(-5, 25), P(5, 25)}), true);
    TCadModelGeometryProcessTools::DropEntitiesByPolygon(src2, ring, dropped, false);
    // The same dropped variable is passed again and holds one entry afterwards: results of the
    // earlier call do not pile up.
    ASSERT_EQ(dropped->Get_Count(), 1);
    EXPECT_NEAR(LengthOf(dropped->Item(0)), 5, 1e-9);
}

TEST(DropEntitiesByPolygon, SkipsOnlyTheBoundaryEntityAndLeavesItUnchanged)
{
    auto src = std::make_shared<CmEntities>();
    auto boundary = CBoundary();
    boundary->Set_Handle("B1");
    // A different object with the same handle as the boundary, which separates skipping by
    // identity from skipping by handle.
    auto copyOfBoundaryHandle = Line({P(1, 1), P(2, 1)});
    copyOfBoundaryHandle->Set_Handle("B1");
    auto noHandle = Line({P(1, 5), P(2, 5)});
    src->AddObj(boundary, true);
    src->AddObj(copyOfBoundaryHandle, true);
    src->AddObj(noHandle, true);

    // Inside pieces without removal: the boundary (by identity) and its handle are skipped.
    std::shared_ptr<ICadModelEntities> dropped;
    TCadModelGeometryProcessTools::DropEntitiesByPolygon(src, boundary, dropped, false, true);
    ASSERT_EQ(dropped->Get_Count(), 1);
    // GetObject is compared so that the check is about the object itself: an uncut entity comes
    // back as it is.
    EXPECT_EQ(dropped->Item(0)->GetObject(), noHandle->GetObject());
    EXPECT_EQ(src->Get_Count(), 3);
    EXPECT_EQ(boundary->Get_VertexCount(), 8);

    // A boundary without a handle still skips only itself.
    boundary->Set_Handle("");
    auto src2 = std::make_shared<CmEntities>();
    src2->AddObj(boundary, true);
    src2->AddObj(Line({P(1, 5), P(2, 5)}), true);
    TCadModelGeometryProcessTools::DropEntitiesByPolygon(src2, boundary, dropped, true, true);
    ASSERT_EQ(dropped->Get_Count(), 1);
    EXPECT_NE(dropped->Item(0)->GetObject(), boundary->GetObject());

    // With removal by handle the last source entity with the boundary's handle goes.
    boundary->Set_Handle("B1");
    TCadModelGeometryProcessTools::DropEntitiesByPolygon(src, boundary, dropped, true, false);
    // This step needs src as the first call left it, with three entities. Two of them have the
    // handle "B1", at index 0 and 1; the later one is removed and the boundary itself stays.
    EXPECT_EQ(src->Get_Count(), 2);
    EXPECT_EQ(src->IndexOf(copyOfBoundaryHandle), -1);
}

TEST(DivideInsideOutside, GridSearchGivesTheSameResultAsThePlainOne)
{
    // A star-shaped boundary of 200 vertices and random lines and squares around it.
    std::mt19937 rng(12345);
    // The boundary reaches out to between 30 and 50, while coordinates go to 60. Entities
    // therefore fall inside, outside and across it.
    std::uniform_real_distribution<double> radius(30, 50), coord(-60, 60), size(1, 25);
    auto boundary = std::make_shared<CmPolylineEntity>();
    for (int i = 0; i < 200; ++i)
    {
        // Angles grow in equal steps of 1.8 degrees and only the radius varies, so the outline
        // cannot cross itself.
        const double a = 2 * Pi * i / 200, r = radius(rng);
        boundary->AppendVertex(r * std::cos(a), r * std::sin(a), 0);
    }
    boundary->Set_Closed(true);
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    for (int i = 0; i < 300; ++i)
    {
        const double x = coord(rng), y = coord(rng), s = size(rng);
        // Every third entity is a closed square, 100 of the 300; the others are open lines with
        // three vertices. Heights differ from vertex to vertex, so a wrong interpolation would
        // show as well.
        if (i % 3 == 0)
            entities.push_back(Line({P(x, y, 1), P(x + s, y, 2), P(x + s, y + s, 3), P(x, y + s, 4)}, true));
        else
            entities.push_back(Line({P(x, y, 0), P(x + s, y - s / 2, 5), P(x + 2 * s, y + s, 9)}));
    }
    // Both runs get the same entity objects. The comparison of sources by pointer depends on that,
    // and on the first run leaving the entities unchanged.
    const auto plain = Divide(entities, boundary, cmdivide::TEdgeSearch::Plain);
    const auto grid = Divide(entities, boundary, cmdivide::TEdgeSearch::Grid);
    ASSERT_EQ(plain.size(), grid.size());
    int cut = 0, overlaid = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        EXPECT_EQ(plain[i].Source, grid[i].Source);
        EXPECT_EQ(plain[i].Inside, grid[i].Inside) << i;
        auto a = std::dynamic_pointer_cast<ICadModelVertexListEntity>(plain[i].Piece);
        auto b = std::dynamic_pointer_cast<ICadModelVertexListEntity>(grid[i].Piece);
        ASSERT_EQ(a->Get_VertexCount(), b->Get_VertexCount()) << i;
        for (int k = 0; k < a->Get_VertexCount(); ++k)
            EXPECT_TRUE(a->Get_Vertex(k).IsEqual(b->Get_Vertex(k))) << i << " " << k;
        // Counts pieces, not entities: a line cut once adds two. Closed pieces are counted here
        // too, so overlaid is a part of cut.
        cut += plain[i].Piece != plain[i].Source;
        overlaid += plain[i].Piece != plain[i].Source && a->Get_Closed();
    }
    // The sample does cut open lines and overlay closed ones (the plain search gives the builder
    // the whole boundary, the grid only the edges near the entity).
    EXPECT_GT(cut, 50);
    EXPECT_GT(overlaid, 20);
}

TEST(GeometryProcessTools, ExtractsInsertionPointsVerticesAndMemberPointsThroughTheFilter)
{
    auto src = std::make_shared<CmEntities>();
    src->AddPoint(P(1, 1, 5));
    src->AddObj(Line({P(2, 2, -1), P(3, 3, 4)}), true);
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Get_Members()->AddObj(Line({P(7, 7, -2), P(8, 8, 9)}), true);
    src->AddObj(complex, true);
    src->AddCircle(P(4, 4, 6), 1);

    // With no filter every point is taken. The order is that of the source, with the members'
    // vertices at the place of their complex entity; a circle gives its centre.
    const auto all = TCadModelGeometryProcessTools::ExtractPointsFromEntities(src, nullptr);
    const std::vector<TCadPoint3D> expected{P(1, 1, 5), P(2, 2, -1), P(3, 3, 4), P(7, 7, -2), P(8, 8, 9), P(4, 4, 6)};
    ASSERT_EQ(all->Count(), int(expected.size()));
    for (int i = 0; i < all->Count(); ++i)
        EXPECT_TRUE(all->Get_Item(i).IsEqual(expected[size_t(i)])) << i;

    std::vector<int> kinds;
    const auto aboveZero = TCadModelGeometryProcessTools::ExtractPointsFromEntities(
        src, [&](const std::shared_ptr<ICadModelEntity> &e, const TCadPoint3D &p, bool &accept) {
            // accept arrives as true, so a filter that does nothing keeps the point and one that
            // rejects must set it to false.
            EXPECT_TRUE(accept);
            kinds.push_back(e->Get_EntityType());
            accept = p.Z >= 0;
        });
    // Of the six heights 5, -1, 4, -2, 9 and 6, two are negative, which leaves four. The last one
    // left is the circle's 6.
    ASSERT_EQ(aboveZero->Count(), 4);
    EXPECT_EQ(aboveZero->GetZ(3), 6);
    // Members come to the filter as themselves, not as the complex entity.
    EXPECT_EQ(kinds, (std::vector<int>{cmePoint, cmePolyline, cmePolyline, cmePolyline, cmePolyline, cmeCircle}));
}

TEST(GeometryProcessTools, NestedMemberBecomesAHoleOnlyWhenItComesAfterItsOutline)
{
    auto square = [](double a, double b) {
        return Line({P(a, a), P(b, a), P(b, b), P(a, b)}, true);
    };
    auto entities = std::make_shared<CmEntities>();
    auto outerFirst = std::make_shared<CmComplexEntity>();
    outerFirst->Set_Handle("C1");
    outerFirst->Set_XDataString("ID=1");
    auto outer = square(0, 10), inner = square(2, 4);
    outerFirst->Get_Members()->AddObj(outer, true);
    outerFirst->Get_Members()->AddObj(inner, true);
    auto innerFirst = std::make_shared<CmComplexEntity>();
    innerFirst->Get_Members()->AddObj(square(2, 4), true);
    innerFirst->Get_Members()->AddObj(square(0, 10), true);
    entities->AddObj(outerFirst, true);
    entities->AddObj(innerFirst, true);

    // Changes the list in place: a complex entity that reduces to an outline with a hole is
    // replaced at its own index by that outline.
    TCadModelGeometryProcessTools::DetectInteriorsInComplexes(entities);
    ASSERT_EQ(entities->Get_Count(), 2);
    auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entities->Item(0));
    ASSERT_TRUE(polygon);
    // The outline is the very member object, not a copy. It takes over the handle and extended
    // data of the complex entity, which is no longer in the list.
    EXPECT_EQ(polygon->GetObject(), outer->GetObject());
    EXPECT_EQ(polygon->Get_Handle(), "C1");
    EXPECT_EQ(polygon->Get_XDataString(), "ID=1");
    ASSERT_EQ(polygon->Interiors()->Get_Count(), 1);
    EXPECT_EQ(polygon->Interiors()->Item(0)->GetObject(), inner->GetObject());
    // Here the small square comes before the large one, so it is not recognised as a hole and the
    // complex entity keeps both members.
    EXPECT_EQ(entities->Item(1)->Get_EntityType(), cmeComplex);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelComplexEntity>(entities->Item(1))->Get_Members()->Get_Count(), 2);
}

TEST(GeometryProcessTools, PolygonContainingAPointComesBackWithItsHoles)
{
    // A frame: the outer square and an inner square drawn as a complex entity, plus a bar.
    TRvxPolygonizer builder;
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Get_Members()->AddObj(Line({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true), true);
    complex->Get_Members()->AddObj(Line({P(3, 3), P(6, 3), P(6, 6), P(3, 6)}, true), true);
    complex->Get_Members()->AddPoint(P(1, 1)); // adds nothing
    TCadModelGeometryProcessTools::AddEntityToPolygonizer(builder, complex);
    // Two closed squares give 4 + 4 edges, the closing ones included.
    EXPECT_EQ(builder.SrcVectorList.size(), 8u);
    TCadModelGeometryProcessTools::AddEntityToPolygonizer(builder, std::make_shared<CmCircleEntity>());
    // A circle adds no edges, so the count stays at 8.
    EXPECT_EQ(builder.SrcVectorList.size(), 8u);
    // The polygons are built from the edges collected so far, so this comes after the last entity
    // is added and before the first search by point.
    builder.CreatePolygons();

    auto frame = TCadModelGeometryProcessTools::GetPolylineInPointFromPolygonizer(builder, 1, 1);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->Get_Closed());
    EXPECT_EQ(frame->Get_VertexCount(), 4);
    // The outline is the full outer square of 100. The hole is kept apart in Interiors with its
    // area of 9 and is not deducted here.
    EXPECT_NEAR(std::fabs(frame->Area()), 100, 1e-9);
    ASSERT_EQ(frame->Interiors()->Get_Count(), 1);
    auto hole = std::dynamic_pointer_cast<ICadModelPolylineEntity>(frame->Interiors()->Item(0));
    EXPECT_TRUE(hole->Get_Closed());
    EXPECT_NEAR(std::fabs(hole->Area()), 9, 1e-9);

    // (4,4) lies in the hole of the frame, so the search gives the inner square as a polygon of
    // its own and not the frame around it.
    auto middle = TCadModelGeometryProcessTools::GetPolylineInPointFromPolygonizer(builder, 4, 4);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(std::fabs(middle->Area()), 9, 1e-9);
    EXPECT_FALSE(TCadModelGeometryProcessTools::GetPolylineInPointFromPolygonizer(builder, 20, 20));
    TRvxPolygonizer empty;
    // A builder without any polygons gives an empty pointer, just like a point outside all of
    // them.
    EXPECT_FALSE(TCadModelGeometryProcessTools::GetPolylineInPointFromPolygonizer(empty, 1, 1));
}
