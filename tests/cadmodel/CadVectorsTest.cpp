// Segment vectors and the owning vector list.
#include "CadVectors.h"

#include "PointListImpl.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks single segments and the list that holds them: building from points, lookup, intersection,
// equality and export to arrays. Pts wraps plain coordinates in the point list that AddVectors
// takes, and V makes flat segments for the intersection cases. Each test builds its own list or
// vectors, so no state passes between tests. Within a test the steps build on each other, as later
// counts and indexes depend on what was added before.
std::shared_ptr<IPointList> Pts(const std::vector<TCadPoint3D> &aPoints)
{
    auto list = std::make_shared<TInterfacedPointList>();
    list->AddPointList(aPoints);
    return list;
}

// Both ends get Z = 0, so this cannot build a side that matches points with height.
TCadVector3D V(double x1, double y1, double x2, double y2)
{
    TCadVector3D v;
    v.WithCoordinates(x1, y1, 0, x2, y2, 0);
    return v;
}

} // namespace

TEST(CadVectors, ClosedTriangleAddedTwiceKeepsOneVectorPerSide)
{
    const TCadPoint3D a{0, 0, 0}, b{4, 0, 1}, c{0, 3, 2};
    TVectorList list;
    list.AddVectors(Pts({a, b, c}), true, true);
    list.AddVectors(Pts({a, b, c}), true, true);
    ASSERT_EQ(list.Count(), 3);
    // The closing side runs from the last vertex to the first.
    EXPECT_TRUE(list.Items(2)->P1.IsEqual(c));
    EXPECT_TRUE(list.Items(2)->P2.IsEqual(a));
    // C-B exists as B-C.
    list.AddVectors(Pts({c, b}), false, true);
    EXPECT_EQ(list.Count(), 3);
    // Without the rule it is added.
    list.AddVectors(Pts({c, b}));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.IndexOf(V(4, 0, 0, 0), false), -1); // Z differs from b's
    TCadVector3D cb;
    cb.WithCoordinates(0, 3, 2, 4, 0, 1);
    // The list now holds A-B, B-C, C-A, C-B. Matching direction finds C-B itself at 3; with
    // reversal allowed, the earlier B-C at 1 is returned first.
    EXPECT_EQ(list.IndexOf(cb, false), 3);
    EXPECT_EQ(list.IndexOf(cb, true), 1);
}

TEST(CadVectors, ClosedSingleVertexGivesZeroLengthVector)
{
    TVectorList list;
    list.AddVectors(Pts({{2, 3, 4}}), true, false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Items(0)->P1.IsEqual(TCadPoint3D{2, 3, 4}));
    EXPECT_TRUE(list.Items(0)->P2.IsEqual(TCadPoint3D{2, 3, 4}));
    // Neither call adds a vector: an empty list has no vertex to close on, and one open vertex has
    // no second end.
    list.AddVectors(Pts({}), true, false);
    list.AddVectors(Pts({{1, 1, 1}}));
    EXPECT_EQ(list.Count(), 1);
}

TEST(CadVectors, IntersectionNeedsBothSegments)
{
    struct Case
    {
        TCadVector3D A, B;
        bool Expected;
        const char *What;
    } cases[] = {
        {V(0, 0, 2, 2), V(0, 2, 2, 0), true, "crossing"},
        {V(0, 0, 1, 0), V(1, 0, 1, 5), true, "shared end point"},
        {V(0, 0, 2, 0), V(1, 0, 3, 0), false, "collinear overlap is parallel"},
        {V(0, 0, 1, 0), V(2, -1, 2, 1), false, "lines meet outside the first"},
        {V(0, 0, 1, 1), V(0, 1, 1, 2), false, "parallel"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.A.IntersectWith(c.B), c.Expected) << c.What;
        // The overload taking two end points must agree with the one taking a vector.
        EXPECT_EQ(c.A.IntersectWith(c.B.P1, c.B.P2), c.Expected) << c.What;
    }
    TVectorList list;
    list.AddVector(0, 0, 0, 1, 0, 0);
    list.AddVector(TCadPoint3D{5, 5, 0}, TCadPoint3D{6, 6, 0});
    // Crosses only the second vector, at (5.5, 5.5), so a miss on the first must not end the
    // search.
    EXPECT_TRUE(list.IntersectWith(V(5, 6, 6, 5)));
    // The line x = 3 meets the two vectors' lines at (3, 0) and (3, 3), both beyond the stored
    // segments.
    EXPECT_FALSE(list.IntersectWith(V(3, 0, 3, 1)));
}

TEST(CadVectors, EqualityWithRangeAndReversal)
{
    TCadVector3D a, b;
    a.WithCoordinates(0, 0, 0, 1, 0, 0);
    b.WithCoordinates(0.0005, 0, 0, 1, 0.0009, 0);
    // The ends differ by 0.0005 in X and 0.0009 in Y, each below 0.001.
    EXPECT_TRUE(a.EqualsWith(b, false, 0.001));
    EXPECT_FALSE(a.EqualsWith(b, false));
    EXPECT_FALSE(a.EqualsWith(b, false, 0.0005)); // strictly less than the range
    TCadVector3D r;
    r.WithCoordinates(1, 0, 0, 0, 0, 0);
    EXPECT_FALSE(a.EqualsWith(r, false));
    EXPECT_TRUE(a.EqualsWith(r, true));
    r.SetToZero();
    EXPECT_TRUE(r.P1.IsZero() && r.P2.IsZero());
}

TEST(CadVectors, ToArraysAndIndexedCoordinates)
{
    TVectorList list;
    list.AddVector(1, 2, 3, 4, 5, 6);
    list.AddVector(7, 8, 9, 10, 11, 12, true);
    // Changes the second vector's end Z from 12 to 13, which the exported z2 must show.
    list.SetZ2(1, 13);
    EXPECT_EQ(list.GetX1(1), 7);
    // The caller sizes all six arrays to the vector count; a single short one makes ToArrays
    // throw.
    std::vector<double> x1(2), y1(2), z1(2), x2(2), y2(2), z2(2);
    list.ToArrays(x1, y1, z1, x2, y2, z2);
    EXPECT_EQ(x1, (std::vector<double>{1, 7}));
    EXPECT_EQ(y2, (std::vector<double>{5, 11}));
    EXPECT_EQ(z2, (std::vector<double>{6, 13}));
    std::vector<double> shortArray(1);
    EXPECT_THROW(list.ToArrays(x1, y1, z1, x2, y2, shortArray), EListError);
    EXPECT_THROW(list.Items(2), EListError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    // Deleting index 0 moves the second vector down to it, so its Y1 of 8 is read there.
    EXPECT_EQ(list.GetY1(0), 8);
}
