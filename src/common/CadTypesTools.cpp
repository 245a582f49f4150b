// Free point functions and the point-list geometry that needs no segment intersections.
#include "CadTypesTools.h"

#include "PointListImpl.h"
#include "RvxGeometry.h"
#include "SysErrors.h"

#include <algorithm>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Free point functions

TCadPoint3D CadPoint3D(double X, double Y, double Z)
{
    return TCadPoint3D{X, Y, Z};
}

TCadPoint3D CadPoint3DZero()
{
    return TCadPoint3D{0.0, 0.0, 0.0};
}

// The comparison is strict and a NaN is the same as nothing. It is not transitive: A may match B
// and B match C while A and C lie too far apart.
bool SameCoord(double A, double B)
{
    return std::fabs(A - B) < CadSameCoordTolerance;
}

bool SameXY(double X1, double Y1, double X2, double Y2)
{
    return SameCoord(X1, X2) && SameCoord(Y1, Y2);
}

bool SameXYZ(double X1, double Y1, double Z1, double X2, double Y2, double Z2)
{
    return SameCoord(X1, X2) && SameCoord(Y1, Y2) && SameCoord(Z1, Z2);
}

bool SameCadPoint3D(const TCadPoint3D &P1, const TCadPoint3D &P2)
{
    return SameXYZ(P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z);
}

std::unique_ptr<TCadPoint3D> NewCadPoint3D(const TCadPoint3D &P)
{
    return std::make_unique<TCadPoint3D>(P);
}

// Takes ownership of aLDf and deletes it on return, so the caller's pointer is dead afterwards. A
// null pointer deletes nothing.
void FreeLDf(PLDf aLDf)
{
    // The pattern elements are owned by the record's vector and go with it.
    std::unique_ptr<TLDf> owned(aLDf);
}

// ---------------------------------------------------------------------------------------------
// TPointListTools

namespace {

template <class L>
void BoundingBoxOf(const L &points, double &minX, double &minY, double &minZ, double &maxX,
                   double &maxY, double &maxZ)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out, so the first point sets both its sides. An empty list leaves it
    // that way, with minX at +infinity and maxX at -infinity, which a caller can recognise by minX
    // > maxX.
    minX = minY = minZ = inf;
    maxX = maxY = maxZ = -inf;
    const int n = points.Count();
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = points.Get_Item(i);
        // The running value stands first in min and max on purpose: a NaN coordinate then compares
        // false and leaves the box as it was.
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        minZ = std::min(minZ, p.Z);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
        maxZ = std::max(maxZ, p.Z);
    }
}

template <class L>
double AreaOf(const L &points)
{
    // Starts from the closing edge; an empty list fails on its index -1 like any bad index.
    // The corners are taken about the last one: with zone coordinates (millions of metres) the
    // products of the plain formula keep only about a hundredth of a square metre.
    const int n = points.Count();
    const double x0 = points.GetX(n - 1);
    const double y0 = points.GetY(n - 1);
    // The previous corner starts as the last one, which is (0, 0) once taken relative to itself.
    double xj = 0.0;
    double yj = 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double xi = points.GetX(i) - x0;
        const double yi = points.GetY(i) - y0;
        // The sign tells the direction: with Y upwards, clockwise rings come out positive and
        // counterclockwise ones negative. For (0,0), (1,0), (1,1), (0,1) the terms are 0, -1, -1
        // and 0, so the area is -1.
        sum += xi * yj - xj * yi;
        xj = xi;
        yj = yi;
    }
    return sum / 2.0;
}

template <class L>
bool PointInPolygonOf(const L &points, double Px, double Py)
{
    // The even-odd rule of the plane geometry unit, walked over the list itself so that
    // large rings need no copy into arrays; the closing edge is implied.
    const int n = points.Count();
    if (n == 0)
        return false;
    bool inside = false;
    double xj = points.GetX(n - 1);
    double yj = points.GetY(n - 1);
    for (int i = 0; i < n; ++i) {
        const double xi = points.GetX(i);
        const double yi = points.GetY(i);
        // An edge counts when Py lies in its half-open height range, lower end included and upper
        // end excluded. A vertex at height Py is thus not counted twice where the ring passes
        // through it, and a horizontal edge fails both tests, so yj - yi is never zero in the
        // division. In the square (0,0), (4,0), (4,4), (0,4) the point (1, 2) has only the edge at
        // x = 4 to its right: one toggle, inside.
        if (((yi <= Py && Py < yj) || (yj <= Py && Py < yi)) &&
            Px < xi + (xj - xi) * (Py - yi) / (yj - yi))
            inside = !inside;
        xj = xi;
        yj = yi;
    }
    return inside;
}

// Finds the first point whose three coordinates are exactly equal, or -1. No tolerance applies,
// and a NaN in the search values never matches.
template <class L>
int PointIndex3DOf(const L &points, double aX, double aY, double aZ)
{
    const int n = points.Count();
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = points.Get_Item(i);
        if (p.X == aX && p.Y == aY && p.Z == aZ)
            return i;
    }
    return -1;
}

// Changes a local copy of each point and stores it back with Set_Item, so aChange needs to know
// only about a single point. The count is read once, as the number of points does not change here.
template <class L, class F>
void ForEachPoint(L &points, F &&aChange)
{
    const int n = points.Count();
    for (int i = 0; i < n; ++i) {
        TCadPoint3D p = points.Get_Item(i);
        aChange(p);
        points.Set_Item(i, p);
    }
}

} // namespace

// The result is the plain mean of the points, not the centroid of the enclosed area, so a ring
// that repeats its first point at the end counts that corner twice. For (0,0,0), (3,0,0), (0,3,6)
// it is (1, 1, 2). A null or empty list gives zeros.
void TPointListTools::CenterOfMass(const std::shared_ptr<IPoint3DList> &points, double &aX,
                                   double &aY, double &Az)
{
    aX = aY = Az = 0.0;
    const int n = points ? points->Count() : 0;
    if (n == 0)
        return;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = points->Get_Item(i);
        sx += p.X;
        sy += p.Y;
        sz += p.Z;
    }
    aX = sx / n;
    aY = sy / n;
    Az = sz / n;
}

void TPointListTools::GetBoundingBox(const std::shared_ptr<IPoint3DList> &points, double &minX,
                                     double &minY, double &minZ, double &maxX, double &maxY,
                                     double &maxZ)
{
    if (points) {
        BoundingBoxOf(*points, minX, minY, minZ, maxX, maxY, maxZ);
    } else {
        // A null list is treated as an empty one and yields the same inside-out infinite box.
        TPointList empty;
        BoundingBoxOf(empty, minX, minY, minZ, maxX, maxY, maxZ);
    }
}

void TPointListTools::GetBoundingBox(const TSimplePointList &points, double &minX, double &minY,
                                     double &minZ, double &maxX, double &maxY, double &maxZ)
{
    BoundingBoxOf(points, minX, minY, minZ, maxX, maxY, maxZ);
}

double TPointListTools::Area(const TSimplePointList &points)
{
    return AreaOf(points);
}

double TPointListTools::Area(const std::shared_ptr<IPoint2DList> &points)
{
    // A null list fails with the same index -1 that AreaOf asks for on an empty list.
    if (!points)
        throw EListError(-1);
    return AreaOf(*points);
}

// Sums the segment lengths in the plane and ignores Z. The closing edge is added only on request
// and from two points on, so two points 5 apart measure 5 open and 10 closed, there and back.
double TPointListTools::LengthHorizontal(const std::shared_ptr<IPoint3DList> &points,
                                         bool Is_Closed)
{
    const int n = points ? points->Count() : 0;
    double len = 0.0;
    for (int i = 1; i < n; ++i)
        len += Distance2D(points->GetX(i - 1), points->GetY(i - 1), points->GetX(i), points->GetY(i));
    if (Is_Closed && n >= 2)
        len += Distance2D(points->GetX(n - 1), points->GetY(n - 1), points->GetX(0), points->GetY(0));
    return len;
}

double TPointListTools::SegmentLengthHorizontal(const std::shared_ptr<IPoint2DList> &points,
                                                int segmentIndexOneBased)
{
    if (!points)
        throw EListError(segmentIndexOneBased);
    // Segment k joins the points k - 1 and k, so valid numbers run from 1 to Count - 1. The
    // closing edge of a ring has no number here.
    const int k = segmentIndexOneBased;
    return Distance2D(points->GetX(k - 1), points->GetY(k - 1), points->GetX(k), points->GetY(k));
}

void TPointListTools::Translate(const std::shared_ptr<IPoint3DList> &points,
                                const TCadPoint3D &pt)
{
    if (points)
        ForEachPoint(*points, [&](TCadPoint3D &p) { p.Add(pt); });
}

void TPointListTools::Translate(TSimplePointList &points, const TCadPoint3D &pt)
{
    // Through the values, so that a list of points in the plane stays one while it can.
    for (int i = 0; i < points.Count(); ++i) {
        TCadPoint3D p = points.Get_Item(i);
        p.Add(pt);
        points.Set_Item(i, p);
    }
}

// Multiplies component by component about the origin. An axis that should stay as it is needs the
// factor 1; a factor of 0 flattens it.
void TPointListTools::Multiply(const std::shared_ptr<IPoint3DList> &points,
                               const TCadPoint3D &pt)
{
    if (points)
        ForEachPoint(*points, [&](TCadPoint3D &p) { p.Multiply(pt); });
}

// Rotation is in radians, from +X towards +Y. Each point goes through RotateAround as a local
// copy, so writing the list does not disturb the point being turned.
void TPointListTools::Rotate(const std::shared_ptr<IPoint3DList> &points,
                             const TCadPoint3D &BasePoint, double Rotation)
{
    if (points)
        ForEachPoint(*points, [&](TCadPoint3D &p) { p.RotateAround(BasePoint, Rotation); });
}

void TPointListTools::Rotate(TSimplePointList &points, const TCadPoint3D &BasePoint,
                             double Rotation)
{
    // Through the values, so that a list of points in the plane stays one while it can.
    for (int i = 0; i < points.Count(); ++i) {
        TCadPoint3D p = points.Get_Item(i);
        p.RotateAround(BasePoint, Rotation);
        points.Set_Item(i, p);
    }
}

// Z is scaled about BasePoint as well: (4, 2, 6) about (2, 2, 2) with the factor 2 becomes (6, 2,
// 10).
void TPointListTools::Scale(const std::shared_ptr<IPoint3DList> &points,
                            const TCadPoint3D &BasePoint, double ScaleFactor)
{
    if (points)
        ForEachPoint(*points, [&](TCadPoint3D &p) { p.ScaleAround(BasePoint, ScaleFactor); });
}

void TPointListTools::Scale(TSimplePointList &points, const TCadPoint3D &BasePoint,
                            double ScaleFactor)
{
    // Through the values, so that a list of points in the plane stays one while it can.
    for (int i = 0; i < points.Count(); ++i) {
        TCadPoint3D p = points.Get_Item(i);
        p.ScaleAround(BasePoint, ScaleFactor);
        points.Set_Item(i, p);
    }
}

void TPointListTools::Reverse(TSimplePointList &points)
{
    points.Reverse();
}

void TPointListTools::SwapXY(const std::shared_ptr<IPoint2DEditableList> &points)
{
    if (!points)
        return;
    for (int i = 0; i < points->Count(); ++i) {
        // X is saved first because SetX overwrites it before it is needed for Y.
        const double x = points->GetX(i);
        points->SetX(i, points->GetY(i));
        points->SetY(i, x);
    }
}

// Pushes the chosen end points outwards by aDistance in the plane; their Z values stay. For (0, 0)
// and (3, 4) with the distance 5, the start goes to (-3, -4) and the end to (6, 8). Fewer than two
// points, or a null list, are left alone.
void TPointListTools::LengthenPolyline(const std::shared_ptr<IPoint3DList> &Polyline,
                                       double aDistance, bool atStart, bool atEnd)
{
    const int n = Polyline ? Polyline->Count() : 0;
    if (n < 2)
        return;
    // Moves point `end` along the line from `from`, away from it; a degenerate end segment
    // has no direction and stays.
    auto moveAway = [&](int end, int from) {
        const double ex = Polyline->GetX(end), ey = Polyline->GetY(end);
        const double fx = Polyline->GetX(from), fy = Polyline->GetY(from);
        const double len = Distance2D(fx, fy, ex, ey);
        if (len < 0.00001)
            return;
        // Uses the coordinates read at the top of the lambda, so the new X does not influence the
        // new Y.
        Polyline->SetX(end, ex + (ex - fx) / len * aDistance);
        Polyline->SetY(end, ey + (ey - fy) / len * aDistance);
    };
    if (atStart)
        moveAway(0, 1);
    // With just two points this works from the start point that may have moved already. A positive
    // distance moves it along the same line, so the direction is unchanged.
    if (atEnd)
        moveAway(n - 1, n - 2);
}

int TPointListTools::PointIndex(const std::shared_ptr<IPoint3DList> &points, double aX,
                                double aY, double Az)
{
    return points ? PointIndex3DOf(*points, aX, aY, Az) : -1;
}

int TPointListTools::PointIndex(const TSimplePointList &points, double aX, double aY, double Az)
{
    return PointIndex3DOf(points, aX, aY, Az);
}

// Compares X and Y exactly and returns the first match or -1. The polygon tests below use it to
// accept points that are vertices of the polygon.
int TPointListTools::PointIndex(const std::shared_ptr<IPoint2DList> &points, double aX,
                                double aY)
{
    const int n = points ? points->Count() : 0;
    for (int i = 0; i < n; ++i)
        if (points->GetX(i) == aX && points->GetY(i) == aY)
            return i;
    return -1;
}

// Returns the one-based number of the segment with the given end points, in either direction: a
// match between the points i - 1 and i gives i. Each coordinate must differ by less than
// Tolerance, so a Tolerance of 0 finds nothing.
int TPointListTools::VectorIndex(const std::shared_ptr<IPoint2DList> &Polyline, bool Is_Closed,
                                 double x1, double y1, double x2, double y2, double Tolerance)
{
    const int n = Polyline ? Polyline->Count() : 0;
    auto near = [Tolerance](double a, double b) { return std::fabs(a - b) < Tolerance; };
    auto matches = [&](int a, int b) {
        const double ax = Polyline->GetX(a), ay = Polyline->GetY(a);
        const double bx = Polyline->GetX(b), by = Polyline->GetY(b);
        return (near(ax, x1) && near(ay, y1) && near(bx, x2) && near(by, y2)) ||
               (near(ax, x2) && near(ay, y2) && near(bx, x1) && near(by, y1));
    };
    // The closing segment is tried first and reports 0, the same as no match.
    if (Is_Closed && n >= 2 && matches(n - 1, 0))
        return 0;
    for (int i = 1; i < n; ++i)
        if (matches(i - 1, i))
            return i;
    return 0;
}

// Compares point by point with the tolerance of SameCadPoint3D; a null list equals an empty one.
// With IgnoreDirection the second list is also tried backwards. Rings that merely start at a
// different corner are not equal.
bool TPointListTools::Equals(const std::shared_ptr<IPoint3DList> &PointList1,
                             const std::shared_ptr<IPoint3DList> &PointList2,
                             bool IgnoreDirection)
{
    const int n = PointList1 ? PointList1->Count() : 0;
    if (n != (PointList2 ? PointList2->Count() : 0))
        return false;
    bool same = true;
    for (int i = 0; i < n && same; ++i)
        same = SameCadPoint3D(PointList1->Get_Item(i), PointList2->Get_Item(i));
    // The reversed pass is needed only if the forward one failed and direction may be ignored.
    if (same || !IgnoreDirection)
        return same;
    for (int i = 0; i < n; ++i)
        if (!SameCadPoint3D(PointList1->Get_Item(i), PointList2->Get_Item(n - 1 - i)))
            return false;
    return true;
}

bool TPointListTools::HasUniformZ(const std::shared_ptr<IPoint3DList> &points)
{
    // May stay unset for an empty list, which does no harm as it is discarded here.
    double z;
    return HasUniformZ(points, z);
}

// Tells whether all Z values are exactly equal. Az receives the Z of the first point even if the
// result is false, but an empty or null list returns true without touching Az, so the caller
// should set it beforehand.
bool TPointListTools::HasUniformZ(const std::shared_ptr<IPoint3DList> &points, double &Az)
{
    const int n = points ? points->Count() : 0;
    if (n == 0)
        return true;
    Az = points->GetZ(0);
    for (int i = 1; i < n; ++i)
        if (points->GetZ(i) != Az)
            return false;
    return true;
}

// Closed means that the first and last points agree exactly in X, Y and Z. A null list throws.
bool TPointListTools::IsClosed(const std::shared_ptr<IPoint3DList> &points)
{
    if (!points)
        throw EListError(0);
    return points->FirstPoint().IsEqual(points->LastPoint());
}

// Range is applied to each axis separately and strictly, as SameAs does, so a Range of 0 never
// reports closed.
bool TPointListTools::IsClosed(const std::shared_ptr<IPoint3DList> &points, double Range)
{
    if (!points)
        throw EListError(0);
    return points->FirstPoint().SameAs(points->LastPoint(), Range);
}

// Returns the middle of the segment whose midpoint lies nearest to RefPoint in the plane, which
// need not be the segment nearest to it. Z is averaged into the result but plays no part in the
// choice. Without any segment the result is the zero point.
TCadPoint3D TPointListTools::GetHorizontalClosestCenterPoint(
    const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed)
{
    TCadPoint3D result = CadPoint3DZero();
    const int n = points ? points->Count() : 0;
    double best = std::numeric_limits<double>::infinity();
    auto consider = [&](int a, int b) {
        const TCadPoint3D pa = points->Get_Item(a);
        const TCadPoint3D pb = points->Get_Item(b);
        const TCadPoint3D mid{(pa.X + pb.X) / 2.0, (pa.Y + pb.Y) / 2.0, (pa.Z + pb.Z) / 2.0};
        const double d = mid.Distance2D(RefPoint);
        // The strict comparison keeps the earlier segment when two midpoints are equally far. The
        // closing edge is considered last, so it loses ties.
        if (d < best) {
            best = d;
            result = mid;
        }
    };
    for (int i = 1; i < n; ++i)
        consider(i - 1, i);
    if (Is_Closed && n >= 2)
        consider(n - 1, 0);
    return result;
}

TCadPoint3D TPointListTools::GetHorizontalProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, double DistanceFromBegin, bool Is_Closed)
{
    int segment;
    return GetHorizontalProjectedPoint(points, DistanceFromBegin, Is_Closed, segment);
}

// Walks the line and interpolates X, Y and Z at the given horizontal distance. For (0,0), (10,0),
// (10,10) and the distance 15, the first segment ends at 10, the second gives t = 0.5, and the
// result is (10, 5) with SegmentIndex 1. SegmentIndex is zero-based, unlike the numbers from
// VectorIndex. If no segment holds the distance it stays -1 and the point is zero, so check the
// index rather than the point.
TCadPoint3D TPointListTools::GetHorizontalProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, double DistanceFromBegin, bool Is_Closed,
    int &SegmentIndex)
{
    SegmentIndex = -1;
    const int n = points ? points->Count() : 0;
    // An empty list gives -1 and a single point gives 0, so the loop does not run and the modulo
    // by n is never reached with n = 0.
    const int segments = (Is_Closed && n >= 2) ? n : n - 1;
    double c = 0.0;
    for (int s = 0; s < segments; ++s) {
        const TCadPoint3D a = points->Get_Item(s);
        // The modulo leads the closing segment from the last point back to the first.
        const TCadPoint3D b = points->Get_Item((s + 1) % n);
        const double len = a.Distance2D(b);
        // The interval is open at its start and closed at its end, so a distance that falls on a
        // vertex belongs to the segment arriving there.
        if (c < DistanceFromBegin && DistanceFromBegin <= c + len) {
            // len > 0 here, as the distance lies strictly beyond c.
            const double t = (DistanceFromBegin - c) / len;
            SegmentIndex = s;
            return TCadPoint3D{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t,
                               a.Z + (b.Z - a.Z) * t};
        }
        c += len;
    }
    return CadPoint3DZero();
}

bool TPointListTools::IsPointInPolygon(const std::shared_ptr<IPoint2DList> &points, double aX,
                                       double aY)
{
    return points ? PointInPolygonOf(*points, aX, aY) : false;
}

bool TPointListTools::IsPointInPolygon(const TSimplePointList &points, double aX, double aY)
{
    return PointInPolygonOf(points, aX, aY);
}

// True if every point is inside the polygon or exactly on one of its vertices. The vertices are
// looked up separately because the even-odd rule accepts some of them and rejects others. An empty
// or null points list gives true.
bool TPointListTools::IsPointsInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                        const std::shared_ptr<IPoint2DList> &points)
{
    const int n = points ? points->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const double x = points->GetX(i), y = points->GetY(i);
        if (!IsPointInPolygon(polygon, x, y) && PointIndex(polygon, x, y) < 0)
            return false;
    }
    return true;
}

// True as soon as one point is inside or on a vertex, and false for an empty list. Only the given
// points are tested, so two outlines that cross without such a point give false.
bool TPointListTools::IsSomePointsInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                            const std::shared_ptr<IPoint2DList> &points)
{
    const int n = points ? points->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const double x = points->GetX(i), y = points->GetY(i);
        if (IsPointInPolygon(polygon, x, y) || PointIndex(polygon, x, y) >= 0)
            return true;
    }
    return false;
}

// Intersects the line, or the ray, through (x, y) with each segment of srcLine. Crossings come in
// segment order, not by distance from (x, y). rsltPoints is replaced by a new list, while
// rsltSegmentIndexes is only appended to: pass it empty so that its entries pair with the points.
void TPointListTools::PointAzPlineIntersections(const std::shared_ptr<IPoint2DList> &srcLine,
                                                double x, double y, double Az, bool IsClosed,
                                                bool isRay,
                                                std::shared_ptr<IPointList> &rsltPoints,
                                                std::vector<int> &rsltSegmentIndexes)
{
    rsltPoints = std::make_shared<TInterfacedPointList>();
    const int n = srcLine ? srcLine->Count() : 0;
    // The line through (x, y) in the azimuth Az (from +Y towards +X) has the direction
    // (sin Az, cos Az). Worked with that vector rather than the slope cot(Az), so that due
    // north and due south (a zero or infinite slope) are lines like any other. The ray runs
    // the other way, towards the azimuth Az + pi: its crossings lie at t <= 0.
    const double dx = std::sin(Az);
    const double dy = std::cos(Az);
    const int segments = (IsClosed && n >= 2) ? n : n - 1;
    for (int s = 0; s < segments; ++s) {
        const double ax = srcLine->GetX(s), ay = srcLine->GetY(s);
        const double bx = srcLine->GetX((s + 1) % n), by = srcLine->GetY((s + 1) % n);
        const double ex = bx - ax, ey = by - ay;
        // The vector from (x, y) to the start of the segment, from which both u and t are derived.
        const double wx = ax - x, wy = ay - y;
        double px, py, t;
        const double len = std::sqrt(ex * ex + ey * ey);
        if (len == 0.0) {
            // A zero-length segment counts when it lies on the line (its direction from
            // (x, y) within 0.00001 rad of the line's).
            const double w = std::sqrt(wx * wx + wy * wy);
            // The cross product divided by w is the sine of the angle to the line; multiplying the
            // limit by w instead avoids the division. The absolute value accepts both directions
            // of the line, and w = 0 means that the segment sits on (x, y) itself.
            if (w != 0.0 && std::fabs(dx * wy - dy * wx) >= std::sin(0.00001) * w)
                continue;
            px = ax;
            py = ay;
            // The projection onto the unit direction gives the signed distance, so the ray test
            // below works for this case too.
            t = wx * dx + wy * dy;
        } else {
            // As (dx, dy) has unit length, this is len times the sine of the angle between line
            // and segment. The limit below is scaled by len for that reason, to mean the same
            // angle for short and long segments.
            const double denom = dx * ey - dy * ex;
            // Parallel or nearly parallel (within 0.0001 rad): no single crossing.
            if (std::fabs(denom) < 0.0001 * len)
                continue;
            // Follows from setting (x, y) + t * d equal to a + u * e. From (0, 0) with Az = 0 and
            // the segment (-1, 2) to (3, 2), denom is -4, u is 0.25 and t is 2, so the crossing is
            // (0, 2).
            double u = (wx * dy - wy * dx) / denom; // along the segment, 0 .. 1 on it
            // A crossing through a vertex must not slip off both segments by rounding.
            constexpr double eps = 1e-12;
            if (u < -eps || u > 1.0 + eps)
                continue;
            // Pulls values accepted within eps back onto the segment, so that the exact tests for
            // 0 and 1 below catch them.
            u = std::clamp(u, 0.0, 1.0);
            t = (wx * ey - wy * ex) / denom; // along the line's direction from (x, y)
            px = ax + u * ex;
            py = ay + u * ey;
            // At an end the vertex itself is copied, since ax + ex may differ from bx by rounding.
            // Where the line passes through a shared vertex, both segments then report identical
            // coordinates, and the vertex appears twice in the result.
            if (u == 0.0) {
                px = ax;
                py = ay;
            } else if (u == 1.0) {
                px = bx;
                py = by;
            }
        }
        // The ray keeps t <= 0, so the crossing at t = 2 in the example above is dropped. A
        // crossing at (x, y) itself is kept even if rounding makes its t slightly positive.
        if (isRay && t > 0.0 && !(px == x && py == y))
            continue;
        rsltPoints->AddPoint(px, py, 0.0);
        // Segment numbers are one-based; the closing segment has the number n.
        rsltSegmentIndexes.push_back(s + 1);
    }
}

// Removes every later point exactly equal to an earlier one, wherever it stands, and keeps the
// first. A ring that repeats its first point at the end therefore loses that closing point.
// Returns whether anything was deleted; the time grows with the square of the count.
bool TPointListTools::RemoveDuplicates(const std::shared_ptr<IPoint3DList> &points)
{
    if (!points)
        return false;
    bool deleted = false;
    for (int i = 0; i < points->Count(); ++i) {
        const TCadPoint3D p = points->Get_Item(i);
        // Runs backwards so that a deletion shifts only points already checked.
        for (int j = points->Count() - 1; j > i; --j)
            if (points->Get_Item(j).IsEqual(p)) {
                points->DeletePoint(j);
                deleted = true;
            }
    }
    return deleted;
}

// Removes only neighbouring duplicates, but with the tolerance of SameCadPoint3D instead of exact
// equality. The earlier point of a pair stays. Each point is compared with its direct predecessor,
// so a run of closely spaced points shrinks to its first one even if its ends are further apart
// than the tolerance.
bool TPointListTools::RemoveNestDuplicates(const std::shared_ptr<IPoint3DList> &points)
{
    if (!points)
        return false;
    bool deleted = false;
    for (int i = points->Count() - 1; i >= 1; --i)
        if (SameCadPoint3D(points->Get_Item(i), points->Get_Item(i - 1))) {
            points->DeletePoint(i);
            deleted = true;
        }
    return deleted;
}

void TPointListTools::ToArray(const std::shared_ptr<IPoint3DList> &points, TCadPoint3DArray &a)
{
    const int n = points ? points->Count() : 0;
    // The array ends up exactly as long as the list, so a null list empties it.
    a.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        a[static_cast<size_t>(i)] = points->Get_Item(i);
}

void TPointListTools::ToArray(const TSimplePointList &points, TCadPoint3DArray &a)
{
    const int n = points.Count();
    a.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        a[static_cast<size_t>(i)] = points.Get_Item(i);
}

// Copies as many points as fit into the shortest of the three spans and drops the rest silently.
// Elements beyond the copied ones keep their old values.
void TPointListTools::ToArrays(const std::shared_ptr<IPoint3DList> &points, std::span<double> xa,
                               std::span<double> ya, std::span<double> za)
{
    const size_t n = std::min({static_cast<size_t>(points ? points->Count() : 0), xa.size(),
                               ya.size(), za.size()});
    for (size_t i = 0; i < n; ++i) {
        const TCadPoint3D p = points->Get_Item(static_cast<int>(i));
        xa[i] = p.X;
        ya[i] = p.Y;
        za[i] = p.Z;
    }
}

void TPointListTools::ToArrays(const std::shared_ptr<IPoint2DList> &points, std::span<double> xa,
                               std::span<double> ya)
{
    const size_t n =
        std::min({static_cast<size_t>(points ? points->Count() : 0), xa.size(), ya.size()});
    for (size_t i = 0; i < n; ++i) {
        xa[i] = points->GetX(static_cast<int>(i));
        ya[i] = points->GetY(static_cast<int>(i));
    }
}

// Grows the arrays where needed but never shrinks them. A longer array keeps its old tail, so take
// the number of points from the list and not from the array size.
void TPointListTools::ToDynArrays(const std::shared_ptr<IPoint2DList> &points,
                                  TDynDoubleArray &xa, TDynDoubleArray &ya)
{
    const size_t n = static_cast<size_t>(points ? points->Count() : 0);
    if (xa.size() < n)
        xa.resize(n);
    if (ya.size() < n)
        ya.resize(n);
    // Must follow the resizing: the spans made for this call point into the arrays' storage, which
    // resize may move.
    ToArrays(points, xa, ya);
}

void TPointListTools::ToDynArrays(const std::shared_ptr<IPoint3DList> &points,
                                  TDynDoubleArray &xa, TDynDoubleArray &ya, TDynDoubleArray &za)
{
    const size_t n = static_cast<size_t>(points ? points->Count() : 0);
    if (xa.size() < n)
        xa.resize(n);
    if (ya.size() < n)
        ya.resize(n);
    if (za.size() < n)
        za.resize(n);
    ToArrays(points, xa, ya, za);
}

// Unlike ToArrays this refuses arrays that are too short, and does so before writing anything. The
// error carries the first index that does not fit: 5 points with arrays of 3 and 4 elements give
// 3.
void TPointListTools::PointsListToXYArray(const TSimplePointList &points, std::span<double> xa,
                                          std::span<double> ya)
{
    const size_t n = static_cast<size_t>(points.Count());
    // Arrays shorter than the list would be written past their end.
    if (xa.size() < n || ya.size() < n)
        throw EListError(static_cast<int>(std::min(xa.size(), ya.size())));
    for (size_t i = 0; i < n; ++i) {
        xa[i] = points.GetX(static_cast<int>(i));
        ya[i] = points.GetY(static_cast<int>(i));
    }
}
