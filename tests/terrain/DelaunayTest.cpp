/*
 * Checks the triangulation from the adding of points to the writing of faces. AddPoint numbers the
 * kept points from 1 and passes over duplicates, Mesh builds the triangles, and these are then
 * read by number, summed into an area or written as closed polylines, with or without a boundary.
 * Mesh has to run before triangles are read, and points may still be added after it. Large clouds
 * are judged by CheckDelaunay and a triangle count, small inputs by values worked out by hand.
 */
#include "Delaunay.h"

#include "TerrainOracle.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"
#include "common/PointListImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace terrain_oracle;

namespace {

// Copies the mesh out by value. Triangles count from 1, and their vv0 to vv2 are the vertex
// numbers that Vertex takes, so no shift is needed between the two.
std::vector<TTri> DelaunayTrianglesOf(const TDelaunay &d)
{
    std::vector<TTri> out;
    for (int i = 1; i <= d.TriangleCount(); ++i) {
        const dTriangle &t = d.Triangle(i);
        TTri tri;
        const int idx[3] = {t.vv0, t.vv1, t.vv2};
        for (int k = 0; k < 3; ++k) {
            const dVertex &v = d.Vertex(idx[k]);
            tri[static_cast<size_t>(k)] = {v.x, v.y, v.z};
        }
        out.push_back(tri);
    }
    return out;
}

struct TDelaunayCloudCase
{
    const char *name;
    std::vector<TPt> points;
};

std::vector<TDelaunayCloudCase> DelaunayCloudCases()
{
    std::vector<TDelaunayCloudCase> cases;
    // The fixed seed makes a failure repeatable. The uniform and the clustered cloud draw from
    // this one generator in turn, so a change in the number of draws of the first also changes the
    // second.
    std::mt19937_64 rng(20261216);
    // National coordinates (easting 7.5e6, northing 5.5e6) with sub-millimetre detail.
    {
        std::uniform_real_distribution<double> u(0.0, 850.0);
        TDelaunayCloudCase c{"uniform", {}};
        for (int i = 0; i < 2500; ++i)
            c.points.push_back({7500000.0 + u(rng), 5500000.0 + u(rng), 100.0 + u(rng) / 10.0});
        cases.push_back(std::move(c));
    }
    {
        // Twelve tight heaps, well under a metre in spread, lie in a 400 m square, so tiny
        // triangles inside a heap meet long thin ones between heaps.
        std::normal_distribution<double> g(0.0, 0.35);
        std::uniform_real_distribution<double> centre(0.0, 400.0);
        TDelaunayCloudCase c{"clustered", {}};
        for (int k = 0; k < 12; ++k) {
            const double cx = 6500123.0 + centre(rng), cy = 5800456.0 + centre(rng);
            for (int i = 0; i < 180; ++i)
                c.points.push_back({cx + g(rng), cy + g(rng), 210.5});
        }
        cases.push_back(std::move(c));
    }
    {
        // Every square of a grid is cocircular; 0.1 is not a binary fraction.
        TDelaunayCloudCase c{"grid decimal", {}};
        for (int i = 0; i < 45; ++i)
            for (int j = 0; j < 45; ++j)
                c.points.push_back({7412345.3 + 0.1 * i, 5612345.7 + 0.1 * j, 1.0 + i + j});
        cases.push_back(std::move(c));
    }
    {
        TDelaunayCloudCase c{"grid metre", {}};
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 30; ++j)
                c.points.push_back({5500000.0 + i, 7300000.0 + j, 2.0});
        cases.push_back(std::move(c));
    }
    {
        // Points on one circle and its centre: every in-circle test is a tie.
        TDelaunayCloudCase c{"cocircular ring", {}};
        for (int i = 0; i < 64; ++i) {
            const double a = 2.0 * M_PI * i / 64.0;
            c.points.push_back({std::round((7000000.0 + 50.0 * std::cos(a)) * 1024.0) / 1024.0,
                                std::round((6000000.0 + 50.0 * std::sin(a)) * 1024.0) / 1024.0, 5.0});
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

} // namespace

TEST(Delaunay, TriangulatesCloudsAtNationalCoordinatesExactly)
{
    for (const TDelaunayCloudCase &c : DelaunayCloudCases()) {
        SCOPED_TRACE(c.name);
        TDelaunay d;
        for (const TPt &p : c.points)
            d.AddPoint(p.x, p.y, p.z);
        // The checks below count with the input size, so they hold only if no input point was
        // dropped as a duplicate.
        ASSERT_EQ(d.PointCount(), static_cast<int>(c.points.size()));
        d.Mesh();
        const std::vector<TTri> tris = DelaunayTrianglesOf(d);
        EXPECT_EQ(CheckDelaunay(c.points, tris), "");
        const int h = static_cast<int>(HullWithCollinear(c.points).size());
        // Follows from Euler's formula, with h counting points along straight hull edges too. For
        // the 40 by 30 metre grid h = 2 × (39 + 29) = 136, and 2 × 1200 - 136 - 2 = 2262, which is
        // two triangles for each of the 39 × 29 squares.
        EXPECT_EQ(d.TriangleCount(), 2 * d.PointCount() - h - 2);
        // Every point is a vertex, with its own coordinates and height.
        std::set<std::pair<double, double>> used;
        for (const TTri &t : tris)
            for (const TPt &p : t)
                used.insert({p.x, p.y});
        EXPECT_EQ(used.size(), c.points.size());
    }
}

TEST(Delaunay, DuplicatesWithinOneMicrometreKeepTheFirstPoint)
{
    TDelaunay d;
    d.AddPoint(0.0, 0.0, 7.0);
    // The limit holds for X and Y separately. The straight distance here is about 1.41e-6, yet the
    // point counts as the same, and its height 9 is lost.
    d.AddPoint(1e-6, -1e-6, 9.0); // at the distance exactly: the same point
    d.AddPoint(2.5e-6, 0.0, 3.0); // farther in X: another point
    d.AddPoint(10.0, 0.0, 1.0);
    d.AddPoint(0.0, 10.0, 2.0);
    // Merges with (10, 0), the fourth point added but the third kept. Numbers run over kept
    // points, so that one is Vertex(3).
    d.AddPoint(10.0 + 5e-7, 5e-7, 4.0);
    ASSERT_EQ(d.PointCount(), 4);
    EXPECT_EQ(d.Vertex(1).z, 7.0);
    EXPECT_EQ(d.Vertex(2).x, 2.5e-6);
    EXPECT_EQ(d.Vertex(3).z, 1.0);
}

TEST(Delaunay, DuplicatesAreFoundAmongManyPoints)
{
    TDelaunay d;
    d.Reserve(100);
    for (int i = 0; i < 300; ++i)
        d.AddPoint(7500000.0 + (i % 100) * 0.5, 5500000.0 + (i % 100) * 0.25, i);
    EXPECT_EQ(d.PointCount(), 100);
    EXPECT_EQ(d.Vertex(100).z, 99.0);
}

TEST(Delaunay, DuplicatesMatchAPairwiseSearchNearCellBorders)
{
    // Clusters of points a fraction of the duplicate distance apart, at national coordinates and
    // at small ones, so that matches fall across every border of the index's cells.
    std::mt19937_64 rng(5613);
    std::uniform_real_distribution<double> jitter(-2.5e-6, 2.5e-6);
    // Near 7500000 neighbouring doubles are about 9.3e-10 apart, so the duplicate distance is only
    // some thousand steps wide there, against a far finer spacing at the small bases.
    for (const double base : {7500000.0, 12.0, -3.0e-6}) {
        SCOPED_TRACE(base);
        std::vector<TPt> input;
        for (int k = 0; k < 60; ++k) {
            const double cx = base + 0.37 * k, cy = base - 0.21 * k;
            for (int i = 0; i < 12; ++i)
                input.push_back({cx + jitter(rng), cy + jitter(rng), static_cast<double>(input.size())});
            // Exactly the duplicate distance from the cluster's first point, in both axes.
            input.push_back({input[input.size() - 12].x + 1e-6, input[input.size() - 12].y - 1e-6, -1.0});
        }
        // Input points are compared with kept points only, since being a duplicate does not carry
        // over. With X at 0, 0.8e-6 and 1.6e-6 the second is dropped and the third is kept,
        // because it is 1.6e-6 from the first. The order of input therefore decides the result.
        std::vector<TPt> kept;
        for (const TPt &p : input) {
            bool duplicate = false;
            for (const TPt &q : kept)
                duplicate = duplicate || (std::fabs(q.x - p.x) <= TDelaunay::DuplicateDistance &&
                                          std::fabs(q.y - p.y) <= TDelaunay::DuplicateDistance);
            if (!duplicate)
                kept.push_back(p);
        }
        TDelaunay d;
        for (const TPt &p : input)
            d.AddPoint(p.x, p.y, p.z);
        ASSERT_EQ(d.PointCount(), static_cast<int>(kept.size()));
        // Jittered points have their input position as height, so equal heights show that the same
        // points were kept, in the same order.
        for (int i = 1; i <= d.PointCount(); ++i)
            EXPECT_EQ(d.Vertex(i).z, kept[static_cast<size_t>(i - 1)].z);
    }
}

TEST(Delaunay, PointsAddedAfterMeshingAreStillCheckedForDuplicates)
{
    // The second pass calls Reserve between Mesh and the new points, so the duplicate search must
    // survive that call too.
    for (const bool reserve : {false, true}) {
        TDelaunay d;
        for (int i = 0; i < 50; ++i)
            d.AddPoint(7500000.0 + (i % 10), 5500000.0 + i / 10, i);
        d.Mesh();
        ASSERT_GT(d.TriangleCount(), 0);
        if (reserve)
            d.Reserve(5000);
        d.AddPoint(7500000.0 + 3 + 4e-7, 5500000.0 + 2 - 9e-7, -1.0);
        d.AddPoint(7500020.0, 5500000.0, 7.0);
        d.AddPoint(7500020.0 + 1e-7, 5500000.0, 8.0);
        EXPECT_EQ(d.PointCount(), 51) << reserve;
        EXPECT_EQ(d.Vertex(51).z, 7.0);
    }
}

TEST(Delaunay, TooFewOrCollinearPointsGiveNoTriangle)
{
    // The second input has three points but merges into one, and the third has four distinct
    // points on a line. Writing the empty mesh must add no entity.
    const std::vector<std::vector<TPt>> inputs{
        {{1, 1, 1}, {2, 2, 2}},
        {{1, 1, 1}, {1, 1, 2}, {1 + 1e-7, 1, 3}},
        {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}},
    };
    for (const auto &pts : inputs) {
        TDelaunay d;
        for (const TPt &p : pts)
            d.AddPoint(p.x, p.y, p.z);
        d.Mesh();
        EXPECT_EQ(d.TriangleCount(), 0);
        const auto entities = NewCmObject<CmEntities>();
        d.AddTrianglesToEntities(entities, nullptr);
        EXPECT_EQ(entities->Get_Count(), 0);
    }
}

TEST(Delaunay, WritesClosedCounterClockwiseFacesAsGiven)
{
    TDelaunay d;
    // Given clockwise, at national coordinates.
    d.AddPoint(7500000.125, 5500010.5, 101.25);
    d.AddPoint(7500010.75, 5500000.25, 102.5);
    d.AddPoint(7500000.5, 5500000.0, 103.75);
    d.Mesh();
    ASSERT_EQ(d.TriangleCount(), 1);
    const auto entities = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(entities, nullptr);
    ASSERT_EQ(entities->Get_Count(), 1);
    const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entities->Item(0));
    ASSERT_TRUE(poly);
    EXPECT_TRUE(poly->Get_Closed());
    EXPECT_EQ(poly->Get_PolyType(), 6);
    ASSERT_EQ(poly->Get_VertexCount(), 3);
    TTri t;
    std::set<double> heights;
    for (int k = 0; k < 3; ++k) {
        const TCadPoint3D p = poly->Get_Vertex(k);
        t[static_cast<size_t>(k)] = {p.X, p.Y, p.Z};
        heights.insert(p.Z);
        // Coordinates come out exactly as they went in.
        bool found = false;
        for (int i = 1; i <= 3; ++i)
            found = found || (d.Vertex(i).x == p.X && d.Vertex(i).y == p.Y && d.Vertex(i).z == p.Z);
        EXPECT_TRUE(found);
    }
    // In the order given, twice the signed area is about -107.7, so the corners had to be turned
    // round to pass this.
    EXPECT_GT(Orient(t[0], t[1], t[2]), 0);
    // Three different heights show three different corners; the search above would also pass if
    // one corner came out three times.
    EXPECT_EQ(heights.size(), 3u);
}

TEST(Delaunay, BoundaryKeepsTrianglesWhoseCentroidIsInside)
{
    TDelaunay d;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            d.AddPoint(i, j, 1.0);
    d.Mesh();
    // 16 squares of two triangles each. The corners of a square are cocircular, so either diagonal
    // is valid and the test must not depend on which one is used.
    ASSERT_EQ(d.TriangleCount(), 32);
    // The left half: triangles with corners on the line x = 2 but centroids right of it stay out.
    auto boundary = std::make_shared<TInterfacedPointList>();
    boundary->AddPoint(0.0, 0.0, 0.0);
    boundary->AddPoint(2.0, 0.0, 0.0);
    boundary->AddPoint(2.0, 4.0, 0.0);
    boundary->AddPoint(0.0, 4.0, 0.0);
    const auto entities = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(entities, boundary);
    EXPECT_EQ(entities->Get_Count(), 16);
    // With either diagonal a centroid lies a third or two thirds across its square. Left of the
    // line the largest X is 1.67 and right of it the smallest is 2.33, so none falls on the
    // boundary and the count is 8 × 2.
    for (const TTri &t : TrianglesOf(entities))
        EXPECT_LT((t[0].x + t[1].x + t[2].x) / 3.0, 2.0);
}

TEST(Delaunay, AreaSumsHeronAreasIn3D)
{
    TDelaunay flat;
    flat.AddPoint(0, 0, 5);
    flat.AddPoint(3, 0, 5);
    flat.AddPoint(0, 4, 5);
    flat.Mesh();
    EXPECT_NEAR(flat.Area(), 6.0, 1e-12);

    // A slope rising 1 in 1 along X: the area grows by sqrt(2).
    TDelaunay slope;
    slope.AddPoint(0, 0, 0.5);
    slope.AddPoint(2, 0, 2.5);
    slope.AddPoint(2, 2, 2.5);
    slope.AddPoint(0, 2, 0.5);
    slope.Mesh();
    // The ground square measures 2 × 2 = 4, and the four corners lie in one plane, so the choice
    // of diagonal does not change the sum.
    EXPECT_NEAR(slope.Area(), 4.0 * std::sqrt(2.0), 1e-12);
}

TEST(Delaunay, EntityPointsSkipFlatAndMissingHeights)
{
    const auto entities = NewCmObject<CmEntities>();
    entities->AddPoint({1.0, 1.0, 0.0});        // flat: left out
    entities->AddPoint({2.0, 1.0, 1e20});       // no height: left out
    entities->AddPoint({3.0, 1.0, 4.0});        // used
    // Vertices are judged one by one: the middle one has height 0 and is left out, while its two
    // neighbours stay as vertices 2 and 3.
    entities->Add3DPoly(TCadPoint3DArray{{0, 5, 2}, {5, 5, 0}, {5, 0, 3}});
    entities->AddText(QStringLiteral("12.5"), {9, 9, 12.5}, 1.0);
    TDelaunay d;
    AddEntityPointsToDelaunay(entities, d);
    ASSERT_EQ(d.PointCount(), 4);
    EXPECT_EQ(d.Vertex(1).x, 3.0);
    EXPECT_EQ(d.Vertex(2).z, 2.0);
    EXPECT_EQ(d.Vertex(3).z, 3.0);
    EXPECT_EQ(d.Vertex(4).z, 12.5);
}
