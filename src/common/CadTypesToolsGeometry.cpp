// The point-list geometry built on the plane geometry unit: convexity, nearest points along a
// polyline, segment intersections, simplification and the label centre of a polygon.
#include "CadTypesTools.h"

#include "CadTypesHelpers.h"
#include "PointListImpl.h"
#include "RvxGeometry.h"
#include "SysErrors.h"

#include <cmath>
#include <numbers>

namespace {

// Calls aVisit(a, b) for segment a -> b of every segment of a list of n points, with the
// closing segment (n - 1 -> 0) last when aClosed; stops and returns true at the first visit
// that returns true.
template <class F>
bool AnySegment(int n, bool aClosed, F &&aVisit)
{
    for (int i = 1; i < n; ++i)
        if (aVisit(i - 1, i))
            return true;
    // The n >= 2 test stops a single closed point from being visited as a segment to itself. With
    // n = 4 and aClosed the visits are (0, 1), (1, 2), (2, 3), (3, 0); with n = 2 the closing
    // visit (1, 0) retraces the first segment.
    if (aClosed && n >= 2 && aVisit(n - 1, 0))
        return true;
    return false;
}

// L needs nothing but Count, GetX and GetY, so one body serves both TSimplePointList and the
// IPoint2DList interface. The walk ends at the first segment for which SegmentIntersectsRect
// holds.
template <class L>
bool IsIntersectRectOf(const L &Polyline, double xBL, double yBL, double xTR, double yTR,
                       bool Is_Closed)
{
    const int n = Polyline.Count();
    if (n < 2)
        return false;
    return AnySegment(n, Is_Closed, [&](int a, int b) {
        return SegmentIntersectsRect(Polyline.GetX(a), Polyline.GetY(a), Polyline.GetX(b),
                                     Polyline.GetY(b), xBL, yBL, xTR, yTR);
    });
}

// Also the inner loop of PolylinesIntersectOf, which calls it once for each segment of the second
// polyline.
template <class L>
bool IsIntersectVectorOf(const L &Polyline, double x1, double y1, double x2, double y2,
                         bool Is_Closed)
{
    const int n = Polyline.Count();
    if (n < 2)
        return false;
    return AnySegment(n, Is_Closed, [&](int a, int b) {
        return SegmentsIntersect(Polyline.GetX(a), Polyline.GetY(a), Polyline.GetX(b),
                                 Polyline.GetY(b), x1, y1, x2, y2);
    });
}

// Nested walk: each segment of Polyline2 is tested against the whole of Polyline1, so up to n1 *
// n2 segment pairs are examined when nothing intersects. The first hit ends both loops, because
// the inner result is handed back as the outer visitor's answer.
template <class L1>
bool PolylinesIntersectOf(const L1 &Polyline1, const IPoint2DList &Polyline2,
                          bool Polyline1_Is_Closed, bool Polyline2_Is_Closed)
{
    const int n2 = Polyline2.Count();
    if (Polyline1.Count() < 2 || n2 < 2)
        return false;
    return AnySegment(n2, Polyline2_Is_Closed, [&](int a, int b) {
        return IsIntersectVectorOf(Polyline1, Polyline2.GetX(a), Polyline2.GetY(a),
                                   Polyline2.GetX(b), Polyline2.GetY(b), Polyline1_Is_Closed);
    });
}

// Offset of point p from the line through points a and b, all three being indexes into l. The
// offset is signed by side, so callers compare its absolute value with their tolerance.
double OffsetFromLine(const IPoint2DList &l, int a, int b, int p)
{
    double station, offset;
    LineStationOffset(l.GetX(a), l.GetY(a), l.GetX(b), l.GetY(b), l.GetX(p), l.GetY(p), station,
                      offset);
    return offset;
}

} // namespace

// Each vertex is classed as turning one way (t = 1) or the other (t = -1), and all must agree. The
// square (0,0), (1,0), (1,1), (0,1) gives pi/2 at each vertex, hence 1 throughout; the same square
// reversed gives 3pi/2, hence -1 throughout. Both are convex if MaxVertexAngle is at least pi/2.
// Angles are in radians, and an empty polygon gives true.
bool TPointListTools::IsConvex(const std::shared_ptr<IPoint2DList> &polygon,
                               double MaxVertexAngle)
{
    const int n = polygon ? polygon->Count() : 0;
    constexpr double fullCircle = 2.0 * std::numbers::pi;
    int turn = 0;
    // Cyclic walk starting with the last vertex; every vertex angle is measured clockwise (the
    // sweep with X and Y exchanged) from the direction to its predecessor to that to its
    // successor, so one sense of travel gives small angles and the other large ones.
    for (int k = 0; k < n; ++k) {
        // Adding n before subtracting keeps the operand of % from going negative. With n = 4, k =
        // 0 gives v = 3, p = 2, s = 0.
        const int v = (k + n - 1) % n;
        const int p = (v + n - 1) % n;
        const int s = (v + 1) % n;
        const double a = SweepAngle(polygon->GetY(p), polygon->GetX(p), polygon->GetY(s),
                                    polygon->GetX(s), polygon->GetY(v), polygon->GetX(v));
        int t;
        // Angles strictly between the two limits are too close to straight on and reject the
        // polygon at once. With MaxVertexAngle = 3 the rejected band is about 3 to 3.283.
        if (a <= MaxVertexAngle)
            t = 1;
        else if (a >= fullCircle - MaxVertexAngle)
            t = -1;
        else
            return false;
        // 0 means no vertex has been classed yet; the first one fixes the sense that the others
        // must share.
        if (turn == 0)
            turn = t;
        else if (turn != t)
            return false;
    }
    return true;
}

bool TPointListTools::IsConvex(const TCadPoint3DArray &polygon, double MaxVertexAngle)
{
    return IsConvex(AsIPoint2DList(polygon), MaxVertexAngle);
}

TCadPoint3D TPointListTools::GetHorizontalClosestProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed)
{
    // These locals stay unassigned for an empty list, so they must not be read after the call.
    double fromBegin, fromSegment, fromRef;
    int segment;
    bool projected;
    return GetHorizontalClosestProjectedPoint(points, RefPoint, Is_Closed, fromBegin, fromSegment,
                                              fromRef, segment, projected);
}

TCadPoint3D TPointListTools::GetHorizontalClosestProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
    double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef)
{
    int segment;
    bool projected;
    return GetHorizontalClosestProjectedPoint(points, RefPoint, Is_Closed, DistanceFromBegin,
                                              DistanceFromSegmentBegin, DistanceFromRef, segment,
                                              projected);
}

TCadPoint3D TPointListTools::GetHorizontalClosestProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
    double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef,
    int &SegmentIndex)
{
    bool projected;
    return GetHorizontalClosestProjectedPoint(points, RefPoint, Is_Closed, DistanceFromBegin,
                                              DistanceFromSegmentBegin, DistanceFromRef,
                                              SegmentIndex, projected);
}

// Starts with point 0 as the best answer and improves it segment by segment, using either the
// perpendicular foot or the segment's end point. Comparisons are strict, so the earliest of
// several equally near candidates wins. RefPoint.Z has no influence on the choice.
TCadPoint3D TPointListTools::GetHorizontalClosestProjectedPoint(
    const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
    double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef,
    int &SegmentIndex, bool &Is_Projected)
{
    const int n = points ? points->Count() : 0;
    if (n == 0)
        return CadPoint3DZero();
    TCadPoint3D result = points->Get_Item(0);
    DistanceFromRef = result.Distance2D(RefPoint);
    SegmentIndex = 0;
    DistanceFromSegmentBegin = 0.0;
    DistanceFromBegin = 0.0;
    Is_Projected = false;

    // A closed list of n points has n segments, the last wrapping to point 0 through the % n
    // below. A single point has none, open or closed, so point 0 stays the answer.
    const int segments = (Is_Closed && n >= 2) ? n : n - 1;
    double before = 0.0; // length of the polyline before the current segment
    for (int s = 0; s < segments; ++s) {
        const TCadPoint3D a = points->Get_Item(s);
        const TCadPoint3D b = points->Get_Item((s + 1) % n);
        const double len = a.Distance2D(b);
        const double dA = a.Distance2D(RefPoint);
        const double dB = b.Distance2D(RefPoint);
        // Squared distances allow the right-angle test without computing the foot. For a = (0,0),
        // b = (10,0), RefPoint (4,3) gives 25 and 45, and 45 < 25 + 100, so the foot lies inside,
        // at station 4 with offset 3. RefPoint (12,3) gives 153 and 13, and 153 < 113 fails, so
        // the end point b is considered instead.
        const double dA2 = dA * dA, dB2 = dB * dB;
        // The foot falls within the segment when neither end sees the other beyond a right
        // angle, i.e. the larger squared distance stays below the smaller plus len squared.
        if (len != 0.0 && std::max(dA2, dB2) < std::min(dA2, dB2) + len * len) {
            double station, offset;
            LineStationOffset(a.X, a.Y, b.X, b.Y, RefPoint.X, RefPoint.Y, station, offset);
            if (std::fabs(offset) < DistanceFromRef) {
                PointAlongSegment(a.X, a.Y, b.X, b.Y, station, result.X, result.Y);
                // Z follows the horizontal fraction of the segment: from 10 to 20 over len 10,
                // station 4 gives 14. The condition of this branch rules out len = 0, so the
                // division is defined.
                result.Z = a.Z + (b.Z - a.Z) * station / len;
                Is_Projected = true;
                DistanceFromRef = std::fabs(offset);
                SegmentIndex = s + 1;
                DistanceFromSegmentBegin = station;
                DistanceFromBegin = before + station;
            }
        } else if (dB < DistanceFromRef) {
            // Testing b alone is enough: a is either point 0, the starting answer, or the end of
            // the previous segment, which was compared there or had a foot at least as near.
            result = b;
            Is_Projected = false;
            DistanceFromRef = dB;
            SegmentIndex = s + 2;
            DistanceFromSegmentBegin = len;
            DistanceFromBegin = before + len;
        }
        // Added after both branches, since they need the length up to the start of the current
        // segment.
        before += len;
    }
    return result;
}

bool TPointListTools::IsPolylineInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                          const std::shared_ptr<IPoint3DList> &Polyline)
{
    // Vertices inside are necessary but not sufficient: in a concave polygon a segment between two
    // inside points can leave through a notch, which the edge test below detects. An empty
    // polyline passes both tests and gives true.
    if (!IsPointsInPolygon(polygon, Polyline))
        return false;
    // Null lists count as 0, so the visitors below are not called for them and do not dereference
    // the pointers.
    const int np = polygon ? polygon->Count() : 0;
    const int nl = Polyline ? Polyline->Count() : 0;
    // A touch of a polygon edge (status 1, shared end points included) means the polyline is
    // not strictly inside.
    const bool touches = AnySegment(nl, false, [&](int la, int lb) {
        return AnySegment(np, true, [&](int pa, int pb) {
            long double x, y;
            int status;
            LinesIntersectionExt(Polyline->GetX(la), Polyline->GetY(la), Polyline->GetX(lb),
                                 Polyline->GetY(lb), polygon->GetX(pa), polygon->GetY(pa),
                                 polygon->GetX(pb), polygon->GetY(pb), x, y, status);
            return status == RvxLinesMeet;
        });
    });
    return !touches;
}

bool TPointListTools::IsIntersectRect(const TSimplePointList &Polyline, double xBL, double yBL,
                                      double xTR, double yTR, bool Is_Closed)
{
    return IsIntersectRectOf(Polyline, xBL, yBL, xTR, yTR, Is_Closed);
}

bool TPointListTools::IsIntersectRect(const std::shared_ptr<IPoint2DList> &Polyline, double xBL,
                                      double yBL, double xTR, double yTR, bool Is_Closed)
{
    return Polyline ? IsIntersectRectOf(*Polyline, xBL, yBL, xTR, yTR, Is_Closed) : false;
}

bool TPointListTools::IsIntersectVector(const TSimplePointList &Polyline, double x1, double y1,
                                        double x2, double y2, bool Is_Closed)
{
    return IsIntersectVectorOf(Polyline, x1, y1, x2, y2, Is_Closed);
}

bool TPointListTools::IsIntersectVector(const std::shared_ptr<IPoint2DList> &Polyline, double x1,
                                        double y1, double x2, double y2, bool Is_Closed)
{
    return Polyline ? IsIntersectVectorOf(*Polyline, x1, y1, x2, y2, Is_Closed) : false;
}

bool TPointListTools::PolylinesIntersect(const TSimplePointList &Polyline1,
                                         const std::shared_ptr<IPoint3DList> &Polyline2,
                                         bool Polyline1_Is_Closed, bool Polyline2_Is_Closed)
{
    return Polyline2 ? PolylinesIntersectOf(Polyline1, *Polyline2, Polyline1_Is_Closed,
                                            Polyline2_Is_Closed)
                     : false;
}

bool TPointListTools::PolylinesIntersect(const std::shared_ptr<IPoint2DList> &Polyline1,
                                         const std::shared_ptr<IPoint2DList> &Polyline2,
                                         bool Polyline1_Is_Closed, bool Polyline2_Is_Closed)
{
    return Polyline1 && Polyline2 ? PolylinesIntersectOf(*Polyline1, *Polyline2,
                                                         Polyline1_Is_Closed, Polyline2_Is_Closed)
                                  : false;
}

// The point count of Polyline2 is read again for each segment of Polyline1, so rsltPoints must not
// be the same list as Polyline2. No duplicate check is made: a crossing reported for two
// neighbouring segments is appended twice.
bool TPointListTools::PolylinesIntersections(
    const std::shared_ptr<IPoint2DList> &Polyline1, const std::shared_ptr<IPoint2DList> &Polyline2,
    bool Polyline1_Is_Closed, bool Polyline2_Is_Closed,
    const std::shared_ptr<IPoint2DEditableList> &rsltPoints)
{
    if (!Polyline1 || !Polyline2 || !rsltPoints)
        return false;
    bool found = false;
    AnySegment(Polyline1->Count(), Polyline1_Is_Closed, [&](int a1, int b1) {
        AnySegment(Polyline2->Count(), Polyline2_Is_Closed, [&](int a2, int b2) {
            double x, y;
            int status;
            LinesIntersection(Polyline1->GetX(a1), Polyline1->GetY(a1), Polyline1->GetX(b1),
                              Polyline1->GetY(b1), Polyline2->GetX(a2), Polyline2->GetY(a2),
                              Polyline2->GetX(b2), Polyline2->GetY(b2), x, y, status);
            if (status == RvxLinesMeet) {
                rsltPoints->AddPoint(x, y);
                found = true;
            }
            // Returning false keeps AnySegment going, so that all pairs are examined; the outcome
            // is carried by found instead of by the return values.
            return false;
        });
        return false;
    });
    return found;
}

// The crossing test catches a polyline that passes through the polygon with all its vertices
// outside. A closed polyline that surrounds the polygon without touching it meets neither
// condition and gives false.
bool TPointListTools::IsPolylineIntersectOrInsidePolygon(
    const std::shared_ptr<IPoint2DList> &polygon, const std::shared_ptr<IPoint2DList> &Polyline,
    bool polyline_Is_Closed)
{
    return IsSomePointsInPolygon(polygon, Polyline) ||
           PolylinesIntersect(polygon, Polyline, true, polyline_Is_Closed);
}

bool TPointListTools::Centroid(const std::shared_ptr<IPoint3DList> &polygon, double &resultX,
                               double &resultY)
{
    const int n = polygon ? polygon->Count() : 0;
    if (n == 0)
        return false;
    double cz;
    // The plain mean of the vertices, not weighted by area, so a dense run of vertices pulls it to
    // that side. The mean height is discarded.
    CenterOfMass(polygon, resultX, resultY, cz);
    // The mean of a triangle's corners lies inside the triangle, so the check starts at four
    // points; with fewer, the mean is the result.
    if (n > 3 && !IsPointInPolygon(polygon, resultX, resultY)) {
        const TCadPoint3D nearest = GetHorizontalClosestProjectedPoint(
            polygon, CadPoint3D(resultX, resultY, 0.0), true);
        // A direction angle used as an azimuth: the first ray leaves the centre in the
        // direction (sin phi, cos phi), phi being the direction angle from the centre to N.
        double theta = std::atan2(nearest.Y - resultY, nearest.X - resultX) + std::numbers::pi;
        for (int attempt = 0; attempt < 7; ++attempt) {
            std::shared_ptr<IPointList> crossings;
            std::vector<int> segments;
            PointAzPlineIntersections(polygon, resultX, resultY, theta, true, true, crossings,
                                      segments);
            const int count = crossings->Count();
            // Two crossings are needed because the nearest one is set aside and the next nearest
            // is used. With crossings at distances 2, 5 and 9, the one at 5 is averaged with the
            // nearest boundary point.
            if (count > 1) {
                auto nearestIndex = [&]() {
                    int best = -1;
                    double bestDist = 0.0;
                    for (int i = 0; i < count; ++i) {
                        const double d = std::hypot(crossings->GetX(i) - resultX,
                                                    crossings->GetY(i) - resultY);
                        if (best < 0 || d < bestDist) {
                            best = i;
                            bestDist = d;
                        }
                    }
                    return best;
                };
                const int used = nearestIndex();
                // Overwriting the used crossing makes the second search pass over it. This relies
                // on RvxNoValue lying farther from the centre than the real crossings.
                crossings->SetX(used, RvxNoValue);
                crossings->SetY(used, RvxNoValue);
                const int q = nearestIndex();
                resultX = (nearest.X + crossings->GetX(q)) / 2.0;
                resultY = (nearest.Y + crossings->GetY(q)) / 2.0;
                return true;
            }
            // Steps of 45 degrees: the seven attempts cover offsets from 0 to 270 degrees.
            theta += std::numbers::pi / 4.0;
        }
        // No ray gave two crossings, so the result falls back to the nearest point on the boundary
        // itself.
        resultX = nearest.X;
        resultY = nearest.Y;
    }
    return true;
}

bool TPointListTools::SimplifyPolyline(const std::shared_ptr<IPointList> &Polyline,
                                       bool Is_Closed, double Tolerance)
{
    if (!Polyline)
        return false;
    const int countBefore = Polyline->Count();
    if (countBefore < 2)
        return false;
    if (countBefore == 2 && !Polyline->IsClosed())
        return false;
    if (Is_Closed && countBefore < 4)
        return false;

    // A live view of the list being edited, so its indexes shift with each deletion. deleteBetween
    // therefore works from high to low and removes points strictly between r and q, leaving r and
    // everything before it in place.
    const IPoint2DList &l = *Polyline;
    auto deleteBetween = [&](int r, int q) {
        for (int k = q - 1; k > r; --k)
            Polyline->DeletePoint(k);
    };
    // Sliding window from the end: widen it backwards while every point inside stays within
    // Tolerance of its chord; at the first bad widening keep the last good start.
    int q = Polyline->Count() - 1;
    // Window r .. q starts with one inner point. With tolerance 0.1, take (0,0), (1,0), (2,0),
    // (3,0), (3,5). Window 2..4 fails, as (3,0) is about 0.98 off its chord, so q becomes 3.
    // Windows 1..3 and 0..3 are good, and reaching r = 0 deletes points 2 and 1, leaving (0,0),
    // (3,0), (3,5).
    int r = q - 2;
    while (q > 1) {
        bool good = true;
        // All inner points are measured again at each widening, since moving r changes the chord.
        for (int k = r + 1; k < q && good; ++k)
            good = std::fabs(OffsetFromLine(l, r, q, k)) <= Tolerance;
        if (good) {
            if (r == 0) {
                deleteBetween(0, q);
                break;
            }
            --r;
        } else {
            // Back to the last good start, or to q - 1 if the first window already failed; in that
            // case nothing lies between and nothing is deleted. This point is kept and becomes the
            // end of the next window.
            ++r;
            deleteBetween(r, q);
            q = r;
            r = q - 2;
        }
    }

    // The window keeps the first and last points, so on a ring these two are checked here across
    // the seam. For (5,0), (10,0), (10,10), (0,10), (0,0) the last point stays, being about 4.47
    // off its chord, while point 0 lies on the line from (0,0) to (10,0) and goes. The count tests
    // leave at least three points.
    if (Is_Closed && Polyline->Count() > 3) {
        int last = Polyline->Count() - 1;
        if (std::fabs(OffsetFromLine(l, 0, last - 1, last)) <= Tolerance)
            Polyline->DeletePoint(last);
        // Read again because the deletion above may have moved the end of the list.
        last = Polyline->Count() - 1;
        if (Polyline->Count() > 3 && std::fabs(OffsetFromLine(l, 1, last, 0)) <= Tolerance)
            Polyline->DeletePoint(0);
    }
    return Polyline->Count() != countBefore;
}
