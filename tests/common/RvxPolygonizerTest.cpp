// Polygon building from segments: faces of small networks, nesting, clean-up of dangling and
// near-coincident pieces, joining, and the grid search checked against the all-pairs scan.
#include "common/PointListImpl.h"
#include "common/RvxPolygonizer.h"
#include "common/RvxPolygonizer_p.h"
#include "common/SysErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

struct Seg
{
    double x1, y1, x2, y2;
};

// Adds the points as a closed ring: the true flag adds the segment from the last point back to the
// first, so callers do not repeat the first point. The height of 7 is there to show that results
// lose it.
void AddRing(TRvxPolygonizer &P, std::vector<std::pair<double, double>> pts)
{
    auto list = std::make_shared<TInterfacedPointList>();
    for (auto [x, y] : pts)
        list->AddPoint(x, y, 7.0);
    P.AddVectors(list, true);
}

// Takes two opposite corners and works for rectangles as well. With x0 < x1 and y0 < y1 the ring
// runs counter-clockwise.
void AddSquare(TRvxPolygonizer &P, double x0, double y0, double x1, double y1)
{
    AddRing(P, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Shoelace area, positive counter-clockwise.
double CcwArea(const TPolygonWithHoles &p)
{
    const TPointList &o = p.Outline;
    double a = 0;
    // j trails i by one point and starts at the last, so the closing edge is included. For the
    // unit square the terms are 0, 0, 1 and 1, giving 2 / 2 = 1. Holes are not subtracted.
    for (int i = 0, j = o.Count() - 1; i < o.Count(); j = i++)
        a += (o.GetX(j) * o.GetY(i) - o.GetX(i) * o.GetY(j));
    return a / 2;
}

// Sorting makes the comparison independent of the start point and direction of the outline. The
// order of the corners is lost, so this says nothing about how they are joined.
std::vector<std::pair<double, double>> Corners(const TPolygonWithHoles &p)
{
    std::vector<std::pair<double, double>> c;
    for (int i = 0; i < p.Outline.Count(); ++i)
        c.emplace_back(p.Outline.GetX(i), p.Outline.GetY(i));
    std::sort(c.begin(), c.end());
    return c;
}

// The list pointer is null when no polygon was found, which counts as zero here.
int PolygonCount(const TRvxPolygonizer &P)
{
    return P.ResultPolygonsList ? static_cast<int>(P.ResultPolygonsList->size()) : 0;
}

// The result polygon whose outline has the given area (within 1e-6), or nullptr.
const TPolygonWithHoles *ByArea(const TRvxPolygonizer &P, double area)
{
    if (!P.ResultPolygonsList)
        return nullptr;
    // Returns the first match, so with several polygons of equal area the order of the result list
    // decides. The area is that of the outline, holes included.
    for (const auto &p : *P.ResultPolygonsList)
        if (std::fabs(CcwArea(*p) - area) < 1e-6)
            return p.get();
    return nullptr;
}

} // namespace

TEST(RvxPolygonizer, OneSquareGivesItsCornersCounterClockwiseAtZeroHeight)
{
    TRvxPolygonizer P;
    // Given clockwise; the face comes out counter-clockwise all the same.
    AddRing(P, {{0, 0}, {0, 2}, {3, 2}, {3, 0}});
    P.CreatePolygons();
    // Fatal, because the next line reads the list and its first element.
    ASSERT_EQ(PolygonCount(P), 1);
    const TPolygonWithHoles &p = *(*P.ResultPolygonsList)[0];
    EXPECT_EQ(p.Outline.Count(), 4);
    // 3 by 2 gives 6; the positive sign is what proves that the clockwise input was turned round.
    EXPECT_DOUBLE_EQ(CcwArea(p), 6.0);
    EXPECT_EQ(Corners(p), (std::vector<std::pair<double, double>>{{0, 0}, {0, 2}, {3, 0}, {3, 2}}));
    // The points went in at height 7 through AddRing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.Outline.GetZ(i), 0.0);
    EXPECT_TRUE(p.Holes.empty());
}

TEST(RvxPolygonizer, FewerThanThreeUsableSegmentsOrNoClosedAreaLeaveNoResult)
{
    TRvxPolygonizer two;
    two.AddVector(0, 0, 1, 0);
    two.AddVector(1, 0, 0, 1);
    two.CreatePolygons();
    // Two segments cannot enclose an area, and the result is a null pointer rather than an empty
    // list.
    EXPECT_EQ(two.ResultPolygonsList, nullptr);

    // Segments shorter than 0.0001 after rounding are dropped before counting.
    TRvxPolygonizer shortOnes;
    shortOnes.AddVector(0, 0, 1, 0);
    shortOnes.AddVector(1, 0, 0, 1);
    // 5.00004 rounds to 5.0000, which leaves a segment of zero length. Without it just two
    // segments remain.
    shortOnes.AddVector(5, 5, 5.00004, 5);
    shortOnes.CreatePolygons();
    EXPECT_EQ(shortOnes.ResultPolygonsList, nullptr);

    // Three segments are enough to pass the count, but the ends (0, 0) and (0, 1) meet nothing.
    // Removing the end segments exposes the middle one, until the list is empty.
    TRvxPolygonizer open;
    open.AddVector(0, 0, 1, 0);
    open.AddVector(1, 0, 1, 1);
    open.AddVector(1, 1, 0, 1);
    open.CreatePolygons();
    EXPECT_EQ(open.ResultPolygonsList, nullptr);
    EXPECT_TRUE(open.SrcVectorList.empty()); // the whole open chain dangles
}

TEST(RvxPolygonizer, GridOfCrossingLinesGivesItsCellsAndNestedSquaresAsHoles)
{
    TRvxPolygonizer P;
    // Four lines each way, overhanging the grid: the crossings split them, the overhangs dangle.
    for (int k = 0; k <= 3; ++k)
    {
        // Lines at 0, 10, 20 and 30 enclose 3 by 3 cells of area 100, and each line sticks out by
        // 5 at both ends.
        P.AddVector(-5, 10.0 * k, 35, 10.0 * k);
        P.AddVector(10.0 * k, -5, 10.0 * k, 35);
    }
    AddSquare(P, 12, 12, 18, 18); // in the middle cell
    AddSquare(P, 14, 14, 16, 16); // in that square
    P.CreatePolygons();
    // Nine cells plus the two nested squares.
    ASSERT_EQ(PolygonCount(P), 11);
    int cells = 0;
    for (const auto &p : *P.ResultPolygonsList)
        if (std::fabs(CcwArea(*p) - 100) < 1e-9)
            ++cells;
    EXPECT_EQ(cells, 9);

    const TPolygonWithHoles *middle = nullptr;
    // The corners are sorted, so the front one is the lowest in x and then y. That is (10, 10) for
    // the middle cell; the area test demands a full cell as well.
    for (const auto &p : *P.ResultPolygonsList)
        if (Corners(*p).front() == std::make_pair(10.0, 10.0) && CcwArea(*p) > 99)
            middle = p.get();
    const TPolygonWithHoles *inner = ByArea(P, 36), *innermost = ByArea(P, 4);
    ASSERT_TRUE(middle && inner && innermost);
    // The middle cell lists just the square directly inside it; the innermost one belongs to that
    // square. Holes are plain pointers to polygons of the same result list, and the cast is needed
    // because ByArea returns a const pointer.
    EXPECT_EQ(middle->Holes, std::vector<TPolygonWithHoles *>{const_cast<TPolygonWithHoles *>(inner)});
    EXPECT_EQ(inner->Holes,
              std::vector<TPolygonWithHoles *>{const_cast<TPolygonWithHoles *>(innermost)});
    EXPECT_TRUE(innermost->Holes.empty());
    for (const auto &p : *P.ResultPolygonsList)
        if (p.get() != middle && p.get() != inner)
        {
            EXPECT_TRUE(p->Holes.empty());
        }

    struct Case
    {
        double x, y;
        // The expected answers with the holes taken into account and with the outline alone. (13,
        // 13) lies in the middle cell's outline but inside its hole, so the two differ.
        bool withHoles, outlineOnly;
    } cases[] = {{11, 11, true, true}, {13, 13, false, true}, {15, 15, false, true},
                 {25, 25, false, false}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(IsPointInPolygonWithHoles(*middle, true, c.x, c.y), c.withHoles) << c.x;
        EXPECT_EQ(IsPointInPolygonWithHoles(*middle, false, c.x, c.y), c.outlineOnly) << c.x;
    }
    // A hole's own holes are not looked at: the innermost square lies in the middle cell.
    EXPECT_TRUE(IsPointInPolygonWithHoles(*inner, true, 13, 13));
    // The square from 12 to 18 has a hole from 14 to 16, so (13, 13) above is inside it and (15,
    // 15) is not.
    EXPECT_FALSE(IsPointInPolygonWithHoles(*inner, true, 15, 15));
}

TEST(RvxPolygonizer, DanglingSegmentsAndTreesAreRemoved)
{
    TRvxPolygonizer P;
    AddSquare(P, 0, 0, 10, 10);
    P.AddVector(10, 5, 15, 5);   // a spur off the square
    P.AddVector(15, 5, 15, 8);   // continuing it
    P.AddVector(15, 5, 18, 3);   // a branch: the spur is a tree
    P.AddVector(3, 3, 6, 3);     // a loose chain inside
    P.AddVector(6, 3, 6, 6);
    P.CreatePolygons();
    // Removal has to work inwards: once the ends at (15, 8) and (18, 3) are gone, the spur from
    // (10, 5) to (15, 5) has a free end too and goes as well.
    ASSERT_EQ(PolygonCount(P), 1);
    EXPECT_DOUBLE_EQ(CcwArea(*(*P.ResultPolygonsList)[0]), 100.0);
    // The square's right edge was split at the spur; nothing of the tree or chain is left.
    EXPECT_EQ(P.SrcVectorList.size(), 5u);
    for (const TRvxVector &v : P.SrcVectorList)
        EXPECT_TRUE(v.x1 <= 10 && v.x2 <= 10 && !(v.y1 == 3 && v.y2 == 3));
}

TEST(RvxPolygonizer, EndsWithinTheToleranceAreSnappedTogether)
{
    struct Case
    {
        // Coordinates are rounded to four decimals on entry, so 0.00006 becomes 0.0001 and still
        // snaps. With 0.0002 the ring stays open and no polygon results.
        double gap;
        int polygons;
    } cases[] = {{0.00005, 1}, {0.00006, 1}, {0.0002, 0}, {0.001, 0}};
    for (const Case &c : cases)
    {
        TRvxPolygonizer P;
        P.AddVector(0, 0, 10, 0);
        P.AddVector(10, 0, 10, 10);
        P.AddVector(10, 10, 0, 10);
        P.AddVector(0, 10, -c.gap, 0); // nearly back at the start, off the first edge
        P.CreatePolygons();
        EXPECT_EQ(PolygonCount(P), c.polygons) << c.gap;
        if (c.polygons)
        {
            // The bound is loose because snapping may move a corner. A shift of 0.0001 over a
            // height of 10 changes the area by 0.0005.
            EXPECT_NEAR(CcwArea(*(*P.ResultPolygonsList)[0]), 100.0, 0.01);
        }
    }
}

TEST(RvxPolygonizer, EndTouchingASegmentWithinTheToleranceSplitsIt)
{
    // A T: the stem's first end lies 0.00005 off the bar's interior; the bar is split there and
    // the stem's far end closes two faces with the other edges.
    TRvxPolygonizer P;
    P.AddVector(0, 0, 10, 0);
    P.AddVector(10, 0, 10, 10);
    P.AddVector(10, 10, 0, 10);
    P.AddVector(0, 10, 0, 0);
    P.AddVector(4, 0.00005, 4, 10);
    P.CreatePolygons();
    ASSERT_EQ(PolygonCount(P), 2);
    // The stem at x = 4 leaves 4 by 10 on the left and 6 by 10 on the right. A joint left 0.0001
    // above the bar would take 0.0002 off the left area and miss the 1e-6 limit of ByArea.
    EXPECT_NE(ByArea(P, 40), nullptr);
    EXPECT_NE(ByArea(P, 60), nullptr);
}

TEST(RvxPolygonizer, AngleSumKeepsBoundedFacesAndDropsOuterBoundaries)
{
    // Each case: segments forming a network whose outer boundary must not become a polygon.
    struct Case
    {
        const char *name;
        std::vector<Seg> segs;
        // Has to be listed in ascending order, because the areas found are sorted before the two
        // lists are compared by position.
        std::vector<double> areas;
    } cases[] = {
        {"square with a diagonal", {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}, {0, 0, 2, 2}}, {2, 2}},
        {"squares sharing an edge",
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}},
         {1, 1}},
        {"two lines crossing in a square",
         {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}, {2, 0, 2, 4}, {0, 2, 4, 2}},
         {4, 4, 4, 4}},
        {"concave L", {{0, 0, 2, 0}, {2, 0, 2, 1}, {2, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 0, 2}, {0, 2, 0, 0}}, {3}},
        {"two separate triangles", {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {5, 5, 6, 5}, {6, 5, 5, 6}, {5, 6, 5, 5}},
         {0.5, 0.5}},
    };
    for (const Case &c : cases)
    {
        TRvxPolygonizer P;
        for (const Seg &s : c.segs)
            P.AddVector(s.x1, s.y1, s.x2, s.y2);
        P.CreatePolygons();
        // An outer boundary kept by mistake would raise this count. The check is fatal because the
        // lists are indexed side by side below.
        ASSERT_EQ(PolygonCount(P), static_cast<int>(c.areas.size())) << c.name;
        std::vector<double> got;
        for (const auto &p : *P.ResultPolygonsList)
            got.push_back(CcwArea(*p)); // all positive: every face is counter-clockwise
        std::sort(got.begin(), got.end());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.areas[i], 1e-9) << c.name;
    }
}

TEST(RvxPolygonizer, JoiningMergesNeighboursAndKeepsTheSharedEdgesEnds)
{
    TRvxPolygonizer P;
    AddSquare(P, 0, 0, 1, 1);
    AddSquare(P, 1, 0, 2, 1);
    P.CreateJoinPolygons();
    ASSERT_EQ(PolygonCount(P), 1);
    const TPolygonWithHoles &p = *(*P.ResultPolygonsList)[0];
    // The four outer corners plus (1, 0) and (1, 1), the ends of the removed edge. They lie on
    // straight sides but are not simplified away.
    EXPECT_EQ(p.Outline.Count(), 6);
    EXPECT_DOUBLE_EQ(CcwArea(p), 2.0);

    TRvxPolygonizer D;
    AddSquare(D, 0, 0, 2, 2);
    // The diagonal cuts the square into two triangles that share it. Its ends are corners already,
    // so joining adds no extra points and the outline keeps four.
    D.AddVector(0, 0, 2, 2);
    D.CreateJoinPolygons();
    ASSERT_EQ(PolygonCount(D), 1);
    EXPECT_EQ((*D.ResultPolygonsList)[0]->Outline.Count(), 4);
    EXPECT_DOUBLE_EQ(CcwArea(*(*D.ResultPolygonsList)[0]), 4.0);
}

TEST(RvxPolygonizer, OppositeEdgesCancelWhenAddedWithSubtraction)
{
    TRvxPolygonizer P;
    P.AddVector(1, 0, 1, 1);
    auto ring = std::make_shared<TInterfacedPointList>();
    // The first element is spelled out as std::pair to fix the type of the list; the bare braces
    // after it are converted to that type.
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.00004, 1.0}, {0.0, 1.0}})
        ring->AddPoint(x, y, 0.0);
    // The ring's edge from (1, 0) to (1.00004, 1) matches the segment already present. Neither is
    // kept, which leaves 1 + 4 - 2 = 3.
    P.AddVectorsOrSubstarctIfExists(ring);
    // Four ring edges, the one matching (1,0)-(1,1) within the tolerance cancelled both ways.
    ASSERT_EQ(P.SrcVectorList.size(), 3u);
    // None of the segments left may run along x = 1, which is where both cancelled ones were.
    for (const TRvxVector &v : P.SrcVectorList)
        EXPECT_FALSE(v.x1 >= 1 && v.x2 >= 1);
}

TEST(RvxPolygonizer, DeletingAPolygonDropsItFromTheHolesOfOthers)
{
    TRvxPolygonizer P;
    AddSquare(P, 0, 0, 10, 10);
    AddSquare(P, 2, 2, 4, 4);
    AddSquare(P, 6, 6, 8, 8);
    P.CreatePolygons();
    ASSERT_EQ(PolygonCount(P), 3);
    // Kept across the deletion below. The list holds polygons by pointer, so removing one element
    // does not move the others in memory.
    TPolygonWithHoles *outer = const_cast<TPolygonWithHoles *>(ByArea(P, 100));
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->Holes.size(), 2u);
    const TPolygonWithHoles *small = ByArea(P, 4);
    int index = 0;
    // DeletePolygon works by position, so the pointer is first turned into an index. It was taken
    // from this same list, so the search ends at it.
    while ((*P.ResultPolygonsList)[static_cast<std::size_t>(index)].get() != small)
        ++index;
    P.DeletePolygon(index);
    EXPECT_EQ(PolygonCount(P), 2);
    // Holes are plain pointers, so an entry left behind would point at a deleted polygon.
    EXPECT_EQ(outer->Holes.size(), 1u);
    // Two polygons remain at positions 0 and 1, which makes 2 the first index out of range.
    EXPECT_THROW(P.DeletePolygon(2), EListError);
}

TEST(RvxPolygonizer, ASecondRunOnTheSameSegmentsGivesTheSamePolygons)
{
    TRvxPolygonizer P;
    AddSquare(P, 0, 0, 4, 4);
    // Runs past the square at both ends and cuts it into two halves of 2 by 4.
    P.AddVector(2, -1, 2, 5);
    P.CreatePolygons();
    ASSERT_EQ(PolygonCount(P), 2);
    // Starts from the segment list as the first run left it and must replace the old result:
    // appending would give four polygons.
    P.CreatePolygons();
    EXPECT_EQ(PolygonCount(P), 2);
}

TEST(RvxPolygonizer, AddingRoundsCoordinatesAndDropsHeights)
{
    TRvxPolygonizer P;
    // 2.00005 scales to 20000.5 and goes down to the even 20000, while 3.00015 scales to 30001.5
    // and goes up to the even 30002. The height of 9 is dropped.
    P.AddVector(TCadPoint3D{1.23456, 2.00005, 9}, TCadPoint3D{-3.00015, 4.99994, 9});
    auto one = std::make_shared<TInterfacedPointList>();
    one->AddPoint(7, 8, 9);
    P.AddVectors(one, false); // nothing
    P.AddVectors(one, true);  // the closing segment alone
    P.AddVectors(nullptr, true);
    // The first vector and the closing segment of the one-point ring; the open one-point list and
    // the null list add nothing.
    ASSERT_EQ(P.SrcVectorList.size(), 2u);
    const TRvxVector &v = P.SrcVectorList[0];
    EXPECT_DOUBLE_EQ(v.x1, 1.2346);
    EXPECT_DOUBLE_EQ(v.y1, 2.0000); // ties to even
    EXPECT_DOUBLE_EQ(v.x2, -3.0002);
    EXPECT_DOUBLE_EQ(v.y2, 4.9999);
    // The closing segment runs from the single point to itself. Adding accepts zero length; such
    // segments are dropped later, when polygons are built.
    EXPECT_EQ(P.SrcVectorList[1].x1, 7.0);
    EXPECT_EQ(P.SrcVectorList[1].x2, 7.0);
}

// ---------------------------------------------------------------------------------------------
// Grid search against the all-pairs scan
// ---------------------------------------------------------------------------------------------

namespace
{

// Stricter than ==, which treats 0.0 and -0.0 as equal. The two searches must give identical
// results, not merely close ones.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

::testing::AssertionResult SameLists(const TRvxVectorList &a, const TRvxVectorList &b)
{
    // Unequal lengths are reported first, since the loop indexes both lists by the size of one.
    // Order and marks count as well as coordinates.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i].x1, b[i].x1) || !SameBits(a[i].y1, b[i].y1) ||
            !SameBits(a[i].x2, b[i].x2) || !SameBits(a[i].y2, b[i].y2) ||
            a[i].ForwardMark != b[i].ForwardMark || a[i].BackwardMark != b[i].BackwardMark)
            return ::testing::AssertionFailure() << "segment " << i << " differs";
    return ::testing::AssertionSuccess();
}

// Segments between points of a coarse lattice whose positions are jittered by amounts around the
// tolerance, plus long segments across the field: crossings, T junctions, near misses, overlaps.
TRvxVectorList RandomSegments(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    // Three of the ten entries are zero, so exact meetings stay frequent among the near misses.
    const double jitters[] = {0, 0, 0, 0.00005, -0.00005, 0.0001, -0.0001, 0.00015, 0.0002, 0.0003};
    auto coord = [&](int range) {
        return std::uniform_int_distribution<int>(0, range)(rng) +
               jitters[std::uniform_int_distribution<int>(0, 9)(rng)];
    };
    // Serves to pass the segments through AddVector, so that they get the same rounding as real
    // input.
    TRvxPolygonizer P;
    for (int i = 0; i < count; ++i)
    {
        // Takes i = 6, 13, 20 and so on, which makes 4 long segments out of 30.
        if (i % 7 == 6) // long
            P.AddVector(coord(8), coord(8), coord(8), coord(8));
        else
        {
            const double x = coord(8), y = coord(8);
            const int dir = std::uniform_int_distribution<int>(0, 3)(rng);
            // Directions 0 to 3 stand for the steps (1, 0), (0, 1), (1, 1) and (-1, 1): along the
            // lattice lines and on both diagonals.
            const double dx = dir == 0 ? 1 : dir == 1 ? 0 : dir == 2 ? 1 : -1;
            const double dy = dir == 1 ? 1 : dir == 0 ? 0 : 1;
            P.AddVector(x, y, x + dx + jitters[std::uniform_int_distribution<int>(0, 9)(rng)],
                        y + dy + jitters[std::uniform_int_distribution<int>(0, 9)(rng)]);
        }
    }
    return P.SrcVectorList;
}

} // namespace

TEST(RvxPolygonizer, GridSearchGivesTheSameStepsAsTheAllPairsScan)
{
    using namespace rvxpoly;
    int polygons = 0, splits = 0;
    for (unsigned seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE(seed);
        // The size cycles through 45, 60, 75, 90 and 30 segments as the seed grows.
        TRvxVectorList a = RandomSegments(seed, 30 + static_cast<int>(seed % 5) * 15);
        RemoveShortSegments(a);
        // Copied after the short segments are gone, so both runs start alike. From here a takes
        // the all-pairs scan and b the grid; comparing after each step shows the first one that
        // differs.
        TRvxVectorList b = a;
        RemoveDuplicateSegments(a, TSearch::AllPairs);
        RemoveDuplicateSegments(b, TSearch::Grid);
        ASSERT_TRUE(SameLists(a, b));
        const std::size_t before = a.size();
        // The return values have to agree too, not just the lists the calls change.
        EXPECT_EQ(SnapAndSplitAtEnds(a, TSearch::AllPairs), SnapAndSplitAtEnds(b, TSearch::Grid));
        ASSERT_TRUE(SameLists(a, b));
        EXPECT_EQ(SplitAtCrossings(a, TSearch::AllPairs), SplitAtCrossings(b, TSearch::Grid));
        ASSERT_TRUE(SameLists(a, b));
        // Counts how much the list grew through both splitting steps, measured after the
        // duplicates were removed.
        splits += static_cast<int>(a.size() - before);
        // Snapping and splitting can create new short or duplicate segments, so both clean-ups run
        // again before dangling ends are looked for.
        RemoveShortSegments(a);
        RemoveShortSegments(b);
        RemoveDuplicateSegments(a, TSearch::AllPairs);
        RemoveDuplicateSegments(b, TSearch::Grid);
        ASSERT_TRUE(SameLists(a, b));
        RemoveDanglingSegments(a, TSearch::AllPairs);
        RemoveDanglingSegments(b, TSearch::Grid);
        ASSERT_TRUE(SameLists(a, b));
        TPolygonWithHolesList pa = TraceRings(a, TSearch::AllPairs);
        TPolygonWithHolesList pb = TraceRings(b, TSearch::Grid);
        // Compared once more after tracing, with the marks included.
        ASSERT_TRUE(SameLists(a, b));
        // Fatal, because the loop below uses the size of pa to index pb.
        ASSERT_EQ(pa.size(), pb.size());
        AssignHoles(pa, TSearch::AllPairs);
        AssignHoles(pb, TSearch::Grid);
        for (std::size_t i = 0; i < pa.size(); ++i)
        {
            ASSERT_EQ(pa[i]->Outline.Count(), pb[i]->Outline.Count());
            for (int k = 0; k < pa[i]->Outline.Count(); ++k)
            {
                // Comparing point by point also demands the same start point and direction, which
                // equal shapes alone would not give.
                EXPECT_TRUE(SameBits(pa[i]->Outline.GetX(k), pb[i]->Outline.GetX(k)));
                EXPECT_TRUE(SameBits(pa[i]->Outline.GetY(k), pb[i]->Outline.GetY(k)));
            }
            ASSERT_EQ(pa[i]->Holes.size(), pb[i]->Holes.size());
            for (std::size_t h = 0; h < pa[i]->Holes.size(); ++h)
            {
                // The holes of pa and pb point into two different lists, so the pointers
                // themselves never match. Their positions in the own list are compared; a pointer
                // not found gives the list size.
                auto index = [](const TPolygonWithHolesList &l, const TPolygonWithHoles *p) {
                    return std::find_if(l.begin(), l.end(), [&](const auto &q) { return q.get() == p; }) -
                           l.begin();
                };
                EXPECT_EQ(index(pa, pa[i]->Holes[h]), index(pb, pb[i]->Holes[h]));
            }
        }
        polygons += static_cast<int>(pa.size());
    }
    // The inputs must actually exercise the steps.
    EXPECT_GT(polygons, 100);
    EXPECT_GT(splits, 200);
}

TEST(RvxPolygonizer, GridSearchGivesTheSamePolygonsAsTheAllPairsScanForNestedRings)
{
    // Rings inside rings inside cells: the hole assignment over many candidates.
    std::mt19937 rng(7);
    TRvxPolygonizer A, B;
    // Six lines each way at 0 to 50 enclose 25 cells. Both polygonizers get the same segments in
    // the same order, since order matters to the comparison of the lists.
    for (int i = 0; i < 6; ++i)
        for (TRvxPolygonizer *P : {&A, &B})
        {
            P->AddVector(-1, 10.0 * i, 61, 10.0 * i);
            P->AddVector(10.0 * i, -1, 10.0 * i, 61);
        }
    for (int k = 0; k < 40; ++k)
    {
        const double x = std::uniform_int_distribution<int>(0, 50)(rng) + 1,
                     y = std::uniform_int_distribution<int>(0, 50)(rng) + 1;
        // Sides run from 0.5 to 4 in half steps. The numbers are drawn before the inner loop, so A
        // and B receive the same square.
        const double s = std::uniform_int_distribution<int>(1, 8)(rng) * 0.5;
        for (TRvxPolygonizer *P : {&A, &B})
            AddSquare(*P, x, y, x + s, y + s);
    }
    // The free function takes the search as an argument, so the whole run can be compared and not
    // just its single steps.
    rvxpoly::CreatePolygons(A, rvxpoly::TSearch::AllPairs);
    rvxpoly::CreatePolygons(B, rvxpoly::TSearch::Grid);
    // Both pointers are null when nothing was found, and they are dereferenced from here on.
    ASSERT_TRUE(A.ResultPolygonsList && B.ResultPolygonsList);
    ASSERT_TRUE(SameLists(A.SrcVectorList, B.SrcVectorList));
    ASSERT_EQ(A.ResultPolygonsList->size(), B.ResultPolygonsList->size());
    int holes = 0;
    for (std::size_t i = 0; i < A.ResultPolygonsList->size(); ++i)
    {
        ASSERT_EQ(Corners(*(*A.ResultPolygonsList)[i]), Corners(*(*B.ResultPolygonsList)[i]));
        ASSERT_EQ((*A.ResultPolygonsList)[i]->Holes.size(), (*B.ResultPolygonsList)[i]->Holes.size());
        // Holes are compared by their corners, because each polygonizer points to polygons of its
        // own.
        for (std::size_t h = 0; h < (*A.ResultPolygonsList)[i]->Holes.size(); ++h)
            EXPECT_EQ(Corners(*(*A.ResultPolygonsList)[i]->Holes[h]),
                      Corners(*(*B.ResultPolygonsList)[i]->Holes[h]));
        holes += static_cast<int>((*A.ResultPolygonsList)[i]->Holes.size());
    }
    // Without enough nested rings the comparison of holes above would pass without having tested
    // anything.
    EXPECT_GT(holes, 5);
}
