// Point lists: ownership, item pointers and heap points handed in and out, index errors, the
// interface views and the list-level queries.
#include "CadTypesHelpers.h"
#include "CadTypesTools.h"
#include "PointListImpl.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The list is built as the concrete class but handed out as the interface, so the tests go through
// the virtual calls; AsTPointList leads back to the concrete list where one is needed.
std::shared_ptr<IPointList> MakeList(std::initializer_list<TCadPoint3D> aPoints)
{
    auto list = std::make_shared<TInterfacedPointList>();
    for (const TCadPoint3D &p : aPoints)
        list->AddPoint(p);
    return list;
}

} // namespace

TEST(SimplePointList, EditsInPlaceAndNewPlanePointsGetZeroHeight)
{
    TSimplePointList l;
    l.AddPoint(1, 2);
    l.AddPoint(3, 4, 5);
    l.AddPoint(CadPoint3D(6, 7, 8));
    l.InsertPoint(0, 0, 0, 9);
    // Four points are present here, so index 4 appends. The list now reads (0,0,9), (1,2,0),
    // (3,4,5), (6,7,8), (10,11,0).
    l.InsertPoint(4, 10, 11);
    ASSERT_EQ(l.Count(), 5);
    EXPECT_EQ(l.GetZ(1), 0.0);
    EXPECT_EQ(l.GetZ(4), 0.0);
    EXPECT_EQ(l.GetZ(0), 9.0);
    l.SetX(1, -1);
    l.SetY(1, -2);
    l.SetZ(1, -3);
    EXPECT_TRUE(l.Get_Item(1).IsEqual(CadPoint3D(-1, -2, -3)));
    // The ends swap, which puts (10,11,0) first and (0,0,9) last; the Reverse below brings (0,0,9)
    // back to the front and (6,7,8) to index 1.
    l.Exchange(0, 4);
    EXPECT_EQ(l.FirstPoint().X, 10.0);
    EXPECT_EQ(l.LastPoint().Z, 9.0);
    l.Reverse();
    EXPECT_EQ(l.FirstPoint().Z, 9.0);
    EXPECT_EQ(l.GetX(1), 6.0);
    l.DeletePoint(0);
    EXPECT_EQ(l.Count(), 4);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(SimplePointList, ItemPointersWriteThroughAndHeapPointsAreCopied)
{
    TSimplePointList l;
    for (int i = 0; i < 1000; ++i)
        l.AddPoint(i, -i, 2 * i);
    // The pointer is taken after the last AddPoint, because growing the list may move its points.
    // The edits that follow change coordinates only and leave the count alone.
    const PCadPoint3D p = l.Items(500);
    l.SetX(500, 42); // coordinate edits leave item pointers valid
    l.Set_Item(499, CadPoint3D(1, 1, 1));
    EXPECT_EQ(p->X, 42.0);
    // Item 500 began as (500, -500, 1000). X came from SetX and Z comes from this write, so the
    // check below sees both routes meet in one point.
    p->Z = -7;
    EXPECT_TRUE(l.Get_Item(500).IsEqual(CadPoint3D(42, -500, -7)));

    // Points handed in and out on the heap are copies: the list keeps no cell of the caller's.
    auto cell = NewCadPoint3D(CadPoint3D(5, 6, 7));
    // Add answers with the index of the new point, which is the count before the call.
    const int at = l.Add(std::move(cell));
    EXPECT_EQ(at, 1000);
    l.Insert(0, nullptr); // a missing point is the origin
    EXPECT_TRUE(l.Get_Item(0).IsEqual(CadPoint3D(0, 0, 0)));
    // The inserted origin moved everything up by one, so the list holds 1002 points and the last,
    // at 1001, is still (5,6,7).
    std::unique_ptr<TCadPoint3D> last = l.Extract(l.Count() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->IsEqual(CadPoint3D(5, 6, 7)));
    // The extracted point belongs to the caller; changing it must not show in the list, whose last
    // point is now the old number 999.
    last->X = 99;
    EXPECT_EQ(l.Count(), 1001);
    EXPECT_EQ(l.GetX(l.Count() - 1), 999.0);

    // Rotating a ring by one, as the centre-line search does, keeps every point in order.
    l.Insert(0, l.Extract(l.Count() - 1));
    // The rotated ring reads (999,...), the inserted origin, then the original point 0; the former
    // last but one, with X = 998, closes it.
    EXPECT_EQ(l.GetX(0), 999.0);
    EXPECT_TRUE(l.Get_Item(1).IsEqual(CadPoint3D(0, 0, 0)));
    EXPECT_EQ(l.GetY(2), 0.0);
    EXPECT_EQ(l.GetX(l.Count() - 1), 998.0);
    // Extract accepts 0..Count - 1 while Insert accepts 0..Count, so each call here is exactly one
    // past its own limit.
    EXPECT_THROW(l.Extract(l.Count()), EListError);
    EXPECT_THROW(l.Insert(l.Count() + 1, nullptr), EListError);
}

TEST(SimplePointList, IndexErrorsNameTheIndex)
{
    TSimplePointList l;
    // An empty list has no first or last point, and asking for one is an index error rather than a
    // zero point.
    EXPECT_THROW(l.FirstPoint(), EListError);
    EXPECT_THROW(l.LastPoint(), EListError);
    l.AddPoint(1, 2, 3);
    try {
        l.GetX(5);
        // Reached only when GetX returns normally. Another exception type is not caught below and
        // fails the test through gtest.
        FAIL() << "no error";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (5)"));
    }
    EXPECT_THROW(l.SetY(-1, 0), EListError);
    EXPECT_THROW(l.DeletePoint(1), EListError);
    EXPECT_THROW(l.Exchange(0, 1), EListError);
    EXPECT_THROW(l.InsertPoint(2, 0, 0), EListError);
    l.InsertPoint(1, 0, 0); // Count itself appends
    EXPECT_EQ(l.Count(), 2);
}

TEST(SimplePointList, AddPointListFromEverySourceAndRefusesShortArrays)
{
    TPointList src;
    src.AddPoint(1, 2, 3);
    src.AddPoint(4, 5, 6);
    TPointList l;
    l.AddPointList(&src);
    // The cast selects the pointer overload. A null pointer, like the empty shared pointer on the
    // next line, adds nothing and raises no error.
    l.AddPointList(static_cast<const TSimplePointList *>(nullptr));
    l.AddPointList(std::shared_ptr<IPoint3DList>());
    l.AddPointList(src.AsIPointList());
    l.AddPointList(TCadPoint3DArray{CadPoint3D(7, 8, 9)});
    const std::vector<double> xs{10, 11}, ys{12, 13}, zs{14, 15};
    l.AddPointList(xs, ys, zs, 2);
    // The sources gave 2 + 0 + 0 + 2 + 1 + 2 = 7 points.
    EXPECT_EQ(l.Count(), 7);
    EXPECT_TRUE(l.Get_Item(6).IsEqual(CadPoint3D(11, 13, 15)));

    const std::vector<double> shortZ{1};
    // One height for two requested points is refused before anything is added, so the count stays
    // at 7 instead of keeping a half-copied batch.
    EXPECT_THROW(l.AddPointList(xs, ys, shortZ, 2), EListError);
    EXPECT_EQ(l.Count(), 7);

    l.AddPointList(&l); // doubles itself exactly once, copying its own points while it grows
    ASSERT_EQ(l.Count(), 14);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(l.Get_Item(i + 7).IsEqual(l.Get_Item(i))) << i;
}

TEST(PointList, IsClosedExactOrWithinRange)
{
    TPointList l;
    l.AddPoint(0, 0, 0);
    l.AddPoint(1, 0, 0);
    l.AddPoint(0, 0, 0);
    EXPECT_TRUE(l.IsClosed());
    // The ends now differ in height alone, which shows that closing is judged in three dimensions:
    // a gap of 0.001 is within 0.01 but, the comparison being strict, not within 0.001.
    l.SetZ(2, 0.001);
    EXPECT_FALSE(l.IsClosed());
    EXPECT_TRUE(l.IsClosed(0.01));
    EXPECT_FALSE(l.IsClosed(0.001));
    l.SetZ(2, 0);
    EXPECT_FALSE(l.IsClosed(0.0)); // strict comparison: a zero range never closes
}

TEST(PointList, ClosestPointIsTheFirstOfEquallyNearAndPointsIntoTheList)
{
    auto l = MakeList({CadPoint3D(0, 0, 0), CadPoint3D(2, 0, 0), CadPoint3D(1, 5, 100)});
    int index = 99;
    // Heights are ignored: (0,0) and (2,0) both lie 1 m away in the plane and the lower index
    // wins, while (1,5) is 5 m away.
    PCadPoint3D p = l->GetHorizontalClosestPoint(CadPoint3D(1, 0, 50), index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(index, 0);
    p->Y = 7; // writes through to the list
    EXPECT_EQ(l->GetY(0), 7.0);
    // From (1,4) the third point is 1 m away, against about 3.2 m to (0,7) and 4.1 m to (2,0). The
    // comparison is of addresses, so a pointer to a copy would fail.
    EXPECT_EQ(l->GetHorizontalClosestPoint(CadPoint3D(1, 4, 0)), l->AsTPointList()->Items(2));

    auto empty = MakeList({});
    // With no points the result is null and the index is reset to -1, whatever the earlier search
    // left in it.
    EXPECT_EQ(empty->GetHorizontalClosestPoint(CadPoint3D(0, 0, 0), index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST(PointList, BoundingBoxOfEmptyListIsInverted)
{
    TPointList l;
    TCadPoint3D mn, mx;
    // Minimum +infinity and maximum -infinity let a caller merge boxes by plain min and max: the
    // first real point replaces both, and an empty list changes nothing.
    l.GetBoundingBox(mn, mx);
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(mn.X, inf);
    EXPECT_EQ(mn.Z, inf);
    EXPECT_EQ(mx.Y, -inf);

    l.AddPoint(3, -1, 2);
    l.AddPoint(-2, 4, 9);
    double a, b, c, d, e, f;
    // The six outputs are the minimum X, Y, Z followed by the maximum X, Y, Z.
    l.AsIPointList()->GetBoundingBox(a, b, c, d, e, f);
    EXPECT_EQ(a, -2.0);
    EXPECT_EQ(b, -1.0);
    EXPECT_EQ(c, 2.0);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(e, 4.0);
    EXPECT_EQ(f, 9.0);
}

TEST(PointList, WithBoundingBoxAppendsFourCornersUnclosed)
{
    TPointList l;
    // The height goes with the X side: both corners at the minimum X take the minimum Z, both at
    // the maximum X take the maximum Z. The first corner is not repeated at the end.
    l.WithBoundingBox(CadPoint3D(0, 0, 0), CadPoint3D(10, 5, 1));
    ASSERT_EQ(l.Count(), 4);
    EXPECT_TRUE(l.Get_Item(0).IsEqual(CadPoint3D(0, 0, 0)));
    EXPECT_TRUE(l.Get_Item(1).IsEqual(CadPoint3D(0, 5, 0)));
    EXPECT_TRUE(l.Get_Item(2).IsEqual(CadPoint3D(10, 5, 1)));
    EXPECT_TRUE(l.Get_Item(3).IsEqual(CadPoint3D(10, 0, 1)));
}

TEST(PointList, ChainedBuildersFromArraysAndText)
{
    const double xs[] = {1, 2, 3}, ys[] = {4, 5, 6}, zs[] = {7, 8, 9};
    TPointList l;
    // The count 2 leaves the third element of each array unused. The text then appends two more
    // triples, and the doubled space in it makes no empty number.
    l.WithArrays(xs, ys, zs, 2).WithXYZSpaceSeparatedText(QStringLiteral("10 20 30  40 50 60"));
    ASSERT_EQ(l.Count(), 4);
    EXPECT_TRUE(l.Get_Item(1).IsEqual(CadPoint3D(2, 5, 8)));
    EXPECT_TRUE(l.Get_Item(3).IsEqual(CadPoint3D(40, 50, 60)));
}

TEST(PointList, AreaSignPointInPolygonAndEmptyAreaError)
{
    auto cw = MakeList({CadPoint3D(0, 0, 0), CadPoint3D(0, 10, 0), CadPoint3D(10, 10, 0),
                        CadPoint3D(10, 0, 0)});
    // Clockwise order, with X to the right and Y up, gives a positive area; reversing the list
    // changes only the sign.
    EXPECT_DOUBLE_EQ(cw->Area(), 100.0);
    cw->Reverse();
    EXPECT_DOUBLE_EQ(cw->Area(), -100.0);
    EXPECT_TRUE(cw->IsPointInPolygon(5, 5));
    EXPECT_TRUE(cw->IsPointInPolygon(CadPoint3D(0.001, 9.999, 0)));
    EXPECT_FALSE(cw->IsPointInPolygon(15, 5));
    // One point is a valid list of area zero, but an empty list is an error.
    EXPECT_EQ(MakeList({CadPoint3D(3, 4, 5)})->Area(), 0.0);
    EXPECT_THROW(MakeList({})->Area(), EListError);
}

TEST(PointList, IntersectRectCountsOnlySideCrossings)
{
    auto inside = MakeList({CadPoint3D(2, 2, 0), CadPoint3D(8, 2, 0), CadPoint3D(8, 8, 0)});
    // A figure wholly within the rectangle does not count, even when closed, because none of its
    // segments meets a side.
    EXPECT_FALSE(inside->IsIntersectRect(0, 0, 10, 10, true));
    auto crossing = MakeList({CadPoint3D(5, 5, 0), CadPoint3D(15, 5, 0)});
    EXPECT_TRUE(crossing->IsIntersectRect(0, 0, 10, 10, false));
    // Both segments pass outside; only the closing segment crosses the right side.
    auto outside = MakeList({CadPoint3D(5, 12, 0), CadPoint3D(15, 12, 0), CadPoint3D(15, 5, 0)});
    EXPECT_FALSE(outside->IsIntersectRect(0, 0, 10, 10, false));
    // The closing segment from (15,5) to (5,12) meets x = 10 at y = 8.5, between the corners of
    // the right side.
    EXPECT_TRUE(outside->IsIntersectRect(0, 0, 10, 10, true));
    // A single point has no segments, and asking for a closed figure does not create one.
    EXPECT_FALSE(MakeList({CadPoint3D(5, 5, 0)})->IsIntersectRect(0, 0, 10, 10, true));
}

TEST(PointList, IntersectVectorAndPolylineHonourClosingFlags)
{
    // An open U: (0,0) -> (0,10) -> (10,10) -> (10,0); its closing segment lies on y = 0.
    auto u = MakeList({CadPoint3D(0, 0, 0), CadPoint3D(0, 10, 0), CadPoint3D(10, 10, 0),
                       CadPoint3D(10, 0, 0)});
    // The vector crosses y = 0 at x = 5, exactly in the open mouth of the U, so the answer depends
    // on the closing segment alone.
    EXPECT_FALSE(u->IsIntersectVector(5, -1, 5, 1, false));
    EXPECT_TRUE(u->IsIntersectVector(5, -1, 5, 1, true));
    EXPECT_TRUE(u->IsIntersectVector(-5, 5, 5, 5, false));

    auto stick = MakeList({CadPoint3D(5, -1, 0), CadPoint3D(5, 1, 0)});
    EXPECT_FALSE(u->IsIntersectPolyline(stick, false, false));
    // The last flag closes the U itself. Closing the stick could not change the answer, since its
    // closing segment runs back over the same line.
    EXPECT_TRUE(u->IsIntersectPolyline(stick, false, true));
    EXPECT_FALSE(u->IsIntersectPolyline(MakeList({CadPoint3D(5, 5, 0)}), true, true));
}

TEST(PointListViews, AsIPointListIsMadeOnceAndSharesTheList)
{
    TPointList l;
    std::shared_ptr<IPointList> v1 = l.AsIPointList();
    std::shared_ptr<IPointList> v2 = l.AsIPointList();
    // Repeated calls must give the same object, so that holders of the view can compare it and
    // edits through one are seen by the others.
    EXPECT_EQ(v1, v2);
    v1->AddPoint(1, 2, 3);
    EXPECT_EQ(l.Count(), 1);
    ASSERT_TRUE(v1->IsTPointList());
    EXPECT_EQ(v1->AsTPointList(), &l);
}

TEST(PointListViews, InterfaceQueriesReachEveryLevel)
{
    std::shared_ptr<IPoint2DList> base = std::make_shared<TInterfacedPointList>();
    // The query starts from the narrowest interface, so the casts succeed only if the object
    // really implements the wider ones.
    auto editable = std::dynamic_pointer_cast<IPoint2DEditableList>(base);
    ASSERT_TRUE(editable);
    editable->AddPoint(1, 2);
    auto full = std::dynamic_pointer_cast<IPointList>(base);
    ASSERT_TRUE(full);
    // The point was added through the two-coordinate interface, which leaves its height at zero.
    EXPECT_EQ(full->LastPoint().Z, 0.0);
    EXPECT_EQ(base->Count(), 1);

    TCadPoint3DArray arr;
    std::shared_ptr<IPoint2DList> view = AsIPoint2DList(arr);
    // A view over an array offers reading only, so the cast to the editable interface must give
    // null.
    EXPECT_FALSE(std::dynamic_pointer_cast<IPoint2DEditableList>(view));
}

TEST(PointListViews, ArrayViewSeesLaterResizingAndChecksIndexes)
{
    TCadPoint3DArray arr;
    // The view follows the array object, not its storage: growing to 1000 elements may move the
    // storage, and the view must still read the current points. The array has to outlive the view.
    std::shared_ptr<IPoint2DList> view = AsIPoint2DList(arr);
    EXPECT_EQ(view->Count(), 0);
    arr.push_back(CadPoint3D(1, 2, 3));
    arr.push_back(CadPoint3D(4, 5, 6));
    arr.resize(1000);
    EXPECT_EQ(view->Count(), 1000);
    EXPECT_EQ(view->GetX(1), 4.0);
    EXPECT_EQ(view->GetY(0), 2.0);
    EXPECT_THROW(view->GetX(1000), EListError);
}

TEST(PointListViews, OwningViewKeepsItsListAlive)
{
    std::weak_ptr<IPointList> weak;
    {
        auto owning = std::make_shared<TInterfacedPointList>();
        owning->AddPoint(CadPoint3D(1, 1, 1));
        std::shared_ptr<IPointList> copy = owning;
        // The weak pointer does not prolong the list's life, so it tells afterwards whether the
        // last shared pointer released it.
        weak = copy;
        owning.reset();
        EXPECT_EQ(copy->Count(), 1);
        EXPECT_EQ(copy->AsTPointList()->Count(), 1);
    }
    // Both owners are gone. A list still alive here would mean that AsTPointList or the list
    // itself had kept a hidden reference.
    EXPECT_TRUE(weak.expired());

    TPointList outer;
    outer.AddPoint(5, 5, 5);
    {
        // Built from a pointer, the view works on the outer list without owning it: Clear empties
        // that list, but the end of this block must not destroy it.
        auto view = std::make_shared<TInterfacedPointList>(&outer);
        view->Clear();
    }
    EXPECT_EQ(outer.Count(), 0); // the non-owning view freed nothing but itself
    outer.AddPoint(1, 1, 1);
    EXPECT_EQ(outer.Count(), 1);
}

namespace {

// Every point of the list, exactly (bit for bit, so that -0 is not +0).
std::vector<std::array<quint64, 3>> PointListBitsOf(const TSimplePointList &aList)
{
    std::vector<std::array<quint64, 3>> bits;
    for (int i = 0; i < aList.Count(); ++i) {
        // The whole point is recorded and each single-coordinate getter is checked against it, so
        // a getter that reads different storage is caught at its index.
        const TCadPoint3D p = aList.Get_Item(i);
        bits.push_back({std::bit_cast<quint64>(p.X), std::bit_cast<quint64>(p.Y), std::bit_cast<quint64>(p.Z)});
        EXPECT_EQ(std::bit_cast<quint64>(aList.GetX(i)), bits.back()[0]);
        EXPECT_EQ(std::bit_cast<quint64>(aList.GetY(i)), bits.back()[1]);
        EXPECT_EQ(std::bit_cast<quint64>(aList.GetZ(i)), bits.back()[2]);
    }
    return bits;
}

} // namespace

// Points in the plane are kept without their Z until one is not: every edit answers as on a
// list that keeps whole 3-D points (one made to by a pointer asked after each step).
TEST(SimplePointList, PlanePointsAndSpacePointsAnswerAlikeThroughEveryEdit)
{
    // One named edit, kept as a function so that exactly the same change can be applied to two
    // lists.
    struct Step {
        const char *Name;
        std::function<void(TSimplePointList &)> Do;
    };
    // The order matters, as each step works on what the previous one left and uses indexes valid
    // only there. The counts run 2, 4, 5, then 10 after the first self-append, 9, 10, 11, 22 after
    // the second, 21, 1, 3, 2 and finally 3.
    const std::vector<Step> steps = {
        {"plane points", [](TSimplePointList &l) { l.AddPoint(1.5, 2.25); l.AddPoint(CadPoint3D(3, 4, 0)); }},
        {"array of plane points", [](TSimplePointList &l) { l.AddPointList(TCadPoint3DArray{{5, 6, 0}, {7, 8, 0}}); }},
        {"insert in the plane", [](TSimplePointList &l) { l.InsertPoint(1, 9, 10); }},
        {"set X and Y", [](TSimplePointList &l) { l.SetX(0, -1e300); l.SetY(0, 1e-300); }},
        {"set Z to +0", [](TSimplePointList &l) { l.SetZ(2, 0.0); }},
        {"exchange", [](TSimplePointList &l) { l.Exchange(0, 4); }},
        {"reverse", [](TSimplePointList &l) { l.Reverse(); }},
        {"self-append", [](TSimplePointList &l) { l.AddPointList(&l); }},
        {"delete", [](TSimplePointList &l) { l.DeletePoint(3); }},
        {"copy of another list", [](TSimplePointList &l) {
             // This list dies when the step ends, so the target must have copied its point.
             TSimplePointList other;
             other.AddPoint(20, 21);
             l.AddPointList(&other);
         }},
        {"a Z of -0", [](TSimplePointList &l) { l.SetZ(1, -0.0); }},
        {"space point", [](TSimplePointList &l) { l.AddPoint(11, 12, 13); }},
        {"item set back in the plane", [](TSimplePointList &l) { l.Set_Item(0, CadPoint3D(14, 15, 0)); }},
        {"self-append of space points", [](TSimplePointList &l) { l.AddPointList(&l); }},
        {"extract", [](TSimplePointList &l) { l.Extract(2); }},
        {"cleared and refilled in the plane", [](TSimplePointList &l) { l.Clear(); l.AddPoint(16, 17); }},
        {"arrays with one height", [](TSimplePointList &l) {
             // One height of the two is not zero, so the batch as a whole cannot be kept as plane
             // points.
             const double x[] = {1, 2}, y[] = {3, 4}, z[] = {0, 5};
             l.AddPointList(x, y, z, 2);
         }},
        {"emptied and refilled by a plane array", [](TSimplePointList &l) {
             // Emptied point by point, to show that this route also leaves a list that takes plane
             // points correctly, as Clear does in an earlier step.
             while (l.Count() > 0)
                 l.DeletePoint(0);
             l.AddPointList(TCadPoint3DArray{{-1, -2, 0}, {-3, -4, 0}});
         }},
        {"inserted point with -0", [](TSimplePointList &l) { l.InsertPoint(0, 8, 9, -0.0); }},
    };
    // Both lists get the same steps. Only the second is asked for an item pointer after each one,
    // which makes it hold whole points.
    TSimplePointList kept, whole;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do(kept);
        step.Do(whole);
        // A pointer to item 0 needs at least one point to exist.
        if (whole.Count() > 0)
            whole.Items(0);
        EXPECT_EQ(PointListBitsOf(kept), PointListBitsOf(whole));
    }
    // The last list, as it must read.
    ASSERT_EQ(kept.Count(), 3);
    // The sign bit is tested because -0.0 == 0.0 holds, and an ordinary comparison would miss a
    // lost sign.
    EXPECT_TRUE(std::signbit(kept.GetZ(0)));
    EXPECT_EQ(kept.Get_Item(1).X, -1.0);
    EXPECT_FALSE(std::signbit(kept.GetZ(2)));
}

// A pointer into a list of plane points is a pointer into the list: writing a height through it
// changes the list, and the nearest point found is the list's own.
TEST(SimplePointList, PointersIntoPlanePointsWriteThrough)
{
    TSimplePointList l;
    l.AddPointList(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // The points came in without heights, yet the pointer offers a Z; the value written there has
    // to reach GetZ.
    l.Items(1)->Z = 7;
    EXPECT_EQ(l.GetZ(1), 7.0);
    TPointList p;
    p.AddPoint(0, 0);
    p.AddPoint(5, 5);
    int index = -1;
    // (5,5) is about 1.4 m from the query and (0,0) about 5.7 m.
    PCadPoint3D nearest = p.GetHorizontalClosestPoint(CadPoint3D(4, 4, 0), index);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(index, 1);
    nearest->Z = 3;
    EXPECT_EQ(p.GetZ(1), 3.0);
    EXPECT_EQ(p.GetHorizontalClosestPoint(CadPoint3D(4, 4, 0)), p.Items(1));
    TPointList empty;
    EXPECT_EQ(empty.GetHorizontalClosestPoint(CadPoint3D(0, 0, 0), index), nullptr);
    EXPECT_EQ(index, -1);
}
