// Free point functions (construction, the 0.0001 position tolerance, heap copies) and
// TPointListTools, the stateless geometry on point lists that the point-list classes, the CAD
// model's entities and the readers share.
//
// Point lists are passed as std::shared_ptr to their interface (an empty pointer counts as an
// empty list; functions that change a list do nothing with it), or as the list object itself
// where the overload says so. A temporary list passed in lives until the function returns.
#pragma once

#include "CadTypes.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

class TSimplePointList;

/// \brief The tolerance within which two positions are the same (metres, each coordinate).
inline constexpr double CadSameCoordTolerance = 0.0001;

TCadPoint3D CadPoint3D(double X, double Y, double Z);
TCadPoint3D CadPoint3DZero();
/// \brief |A - B| < 0.0001.
bool SameCoord(double A, double B);
bool SameXY(double X1, double Y1, double X2, double Y2);
bool SameXYZ(double X1, double Y1, double Z1, double X2, double Y2, double Z2);
bool SameCadPoint3D(const TCadPoint3D &P1, const TCadPoint3D &P2);
/// \brief A heap copy of P: the item form the point lists store.
std::unique_ptr<TCadPoint3D> NewCadPoint3D(const TCadPoint3D &P);
/// \brief Frees a heap linetype definition with its pattern; nullptr is allowed.
void FreeLDf(PLDf aLDf);

/// \brief Geometry on point lists; class functions only, never instantiated. Segment k
/// (one-based) joins point k - 1 to point k; "horizontal" means measured in X and Y only.
class TPointListTools
{
public:
    TPointListTools() = delete;

    // Measures and transformations

    /// \brief Means of X, Y and Z over all points; 0, 0, 0 for an empty list.
    static void CenterOfMass(const std::shared_ptr<IPoint3DList> &points, double &aX, double &aY,
                             double &Az);
    /// \brief Componentwise extremes; an empty list gives +inf minimums and -inf maximums.
    static void GetBoundingBox(const std::shared_ptr<IPoint3DList> &points, double &minX,
                               double &minY, double &minZ, double &maxX, double &maxY,
                               double &maxZ);
    static void GetBoundingBox(const TSimplePointList &points, double &minX, double &minY,
                               double &minZ, double &maxX, double &maxY, double &maxZ);
    /// \brief Signed shoelace area with the closing edge, positive for clockwise order (X right,
    /// Y up); 0 for one point; an empty list throws EListError.
    static double Area(const TSimplePointList &points);
    static double Area(const std::shared_ptr<IPoint2DList> &points);
    /// \brief Sum of the horizontal segment lengths, plus last -> first when Is_Closed.
    static double LengthHorizontal(const std::shared_ptr<IPoint3DList> &points, bool Is_Closed);
    /// \brief Horizontal length from point k - 1 to point k.
    static double SegmentLengthHorizontal(const std::shared_ptr<IPoint2DList> &points,
                                          int segmentIndexOneBased);
    /// \brief Adds pt to every point.
    static void Translate(const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &pt);
    static void Translate(TSimplePointList &points, const TCadPoint3D &pt);
    /// \brief Multiplies every point componentwise by pt.
    static void Multiply(const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &pt);
    /// \brief TCadPoint3D::RotateAround on every point.
    static void Rotate(const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &BasePoint,
                       double Rotation);
    static void Rotate(TSimplePointList &points, const TCadPoint3D &BasePoint, double Rotation);
    /// \brief TCadPoint3D::ScaleAround on every point (Z scaled about BasePoint.Z too).
    static void Scale(const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &BasePoint,
                      double ScaleFactor);
    static void Scale(TSimplePointList &points, const TCadPoint3D &BasePoint, double ScaleFactor);
    static void Reverse(TSimplePointList &points);
    static void SwapXY(const std::shared_ptr<IPoint2DEditableList> &points);
    /// \brief Moves the first (atStart) and/or last (atEnd) point aDistance further along its
    /// end segment (negative shortens); X and Y only; end segments under 0.00001 stay.
    static void LengthenPolyline(const std::shared_ptr<IPoint3DList> &Polyline, double aDistance,
                                 bool atStart, bool atEnd);

    // Searches and comparisons

    /// \brief Index of the first point exactly equal in X, Y and Z; -1 when none.
    static int PointIndex(const std::shared_ptr<IPoint3DList> &points, double aX, double aY,
                          double Az);
    static int PointIndex(const TSimplePointList &points, double aX, double aY, double Az);
    /// \brief Index of the first point exactly equal in X and Y; -1 when none.
    static int PointIndex(const std::shared_ptr<IPoint2DList> &points, double aX, double aY);
    /// \brief The first segment whose ends match (x1, y1) and (x2, y2) in either direction,
    /// each coordinate within Tolerance (strictly). Open: the index of the segment's end point
    /// (1 .. n - 1). Closed: the closing segment comes first and gives 0. No match gives 0.
    static int VectorIndex(const std::shared_ptr<IPoint2DList> &Polyline, bool Is_Closed,
                           double x1, double y1, double x2, double y2, double Tolerance);
    /// \brief Same count and pairwise SameCadPoint3D, or so against the second list read
    /// backwards when IgnoreDirection.
    static bool Equals(const std::shared_ptr<IPoint3DList> &PointList1,
                       const std::shared_ptr<IPoint3DList> &PointList2, bool IgnoreDirection);
    /// \brief All points have exactly the Z of point 0; true for an empty list.
    static bool HasUniformZ(const std::shared_ptr<IPoint3DList> &points);
    /// \brief The same; Az receives that Z (untouched for an empty list).
    static bool HasUniformZ(const std::shared_ptr<IPoint3DList> &points, double &Az);
    /// \brief FirstPoint exactly equals LastPoint; an empty list throws EListError.
    static bool IsClosed(const std::shared_ptr<IPoint3DList> &points);
    /// \brief FirstPoint and LastPoint within Range (strictly); an empty list throws EListError.
    static bool IsClosed(const std::shared_ptr<IPoint3DList> &points, double Range);
    /// \brief All vertices turn the same way, each by at most MaxVertexAngle from straight
    /// back; the polygon must not repeat its first point.
    static bool IsConvex(const std::shared_ptr<IPoint2DList> &polygon, double MaxVertexAngle);
    static bool IsConvex(const TCadPoint3DArray &polygon, double MaxVertexAngle);
    /// \brief The segment midpoint (X, Y, Z averaged) nearest horizontally to RefPoint;
    /// (0, 0, 0) for an empty list.
    static TCadPoint3D GetHorizontalClosestCenterPoint(const std::shared_ptr<IPoint3DList> &points,
                                                       const TCadPoint3D &RefPoint,
                                                       bool Is_Closed);
    /// \brief The nearest point of the polyline to RefPoint (a perpendicular foot on a segment
    /// or a vertex), Z interpolated along the segment. For an empty list the outputs are left
    /// untouched and (0, 0, 0) is returned. SegmentIndex is one-based (0 for point 0).
    static TCadPoint3D GetHorizontalClosestProjectedPoint(
        const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed);
    static TCadPoint3D GetHorizontalClosestProjectedPoint(
        const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
        double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef);
    static TCadPoint3D GetHorizontalClosestProjectedPoint(
        const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
        double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef,
        int &SegmentIndex);
    static TCadPoint3D GetHorizontalClosestProjectedPoint(
        const std::shared_ptr<IPoint3DList> &points, const TCadPoint3D &RefPoint, bool Is_Closed,
        double &DistanceFromBegin, double &DistanceFromSegmentBegin, double &DistanceFromRef,
        int &SegmentIndex, bool &Is_Projected);
    /// \brief The point at DistanceFromBegin along the polyline, Z interpolated; SegmentIndex is
    /// zero-based, -1 (with the point (0, 0, 0)) when the distance is 0 or beyond the length.
    static TCadPoint3D GetHorizontalProjectedPoint(const std::shared_ptr<IPoint3DList> &points,
                                                   double DistanceFromBegin, bool Is_Closed);
    static TCadPoint3D GetHorizontalProjectedPoint(const std::shared_ptr<IPoint3DList> &points,
                                                   double DistanceFromBegin, bool Is_Closed,
                                                   int &SegmentIndex);

    // Polygons and intersections

    /// \brief Even-odd rule, closing edge implied; an empty list gives false.
    static bool IsPointInPolygon(const std::shared_ptr<IPoint2DList> &points, double aX, double aY);
    static bool IsPointInPolygon(const TSimplePointList &points, double aX, double aY);
    /// \brief Every point is inside the polygon or exactly on one of its vertices; true for
    /// no points.
    static bool IsPointsInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                  const std::shared_ptr<IPoint2DList> &points);
    /// \brief Some point is inside or exactly on a vertex; false for no points.
    static bool IsSomePointsInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                      const std::shared_ptr<IPoint2DList> &points);
    /// \brief IsPointsInPolygon and no polyline segment meets a polygon edge (closing edge
    /// included) with LinesIntersectionExt status 1.
    static bool IsPolylineInPolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                    const std::shared_ptr<IPoint3DList> &Polyline);
    /// \brief Some segment crosses a side of the rectangle; fewer than 2 points or a polyline
    /// wholly inside give false.
    static bool IsIntersectRect(const TSimplePointList &Polyline, double xBL, double yBL,
                                double xTR, double yTR, bool Is_Closed);
    static bool IsIntersectRect(const std::shared_ptr<IPoint2DList> &Polyline, double xBL,
                                double yBL, double xTR, double yTR, bool Is_Closed);
    /// \brief Some segment intersects (x1, y1)-(x2, y2) (SegmentsIntersect); fewer than 2
    /// points give false.
    static bool IsIntersectVector(const TSimplePointList &Polyline, double x1, double y1,
                                  double x2, double y2, bool Is_Closed);
    static bool IsIntersectVector(const std::shared_ptr<IPoint2DList> &Polyline, double x1,
                                  double y1, double x2, double y2, bool Is_Closed);
    /// \brief Some segment of Polyline2 intersects Polyline1; both need at least 2 points.
    static bool PolylinesIntersect(const TSimplePointList &Polyline1,
                                   const std::shared_ptr<IPoint3DList> &Polyline2,
                                   bool Polyline1_Is_Closed, bool Polyline2_Is_Closed);
    static bool PolylinesIntersect(const std::shared_ptr<IPoint2DList> &Polyline1,
                                   const std::shared_ptr<IPoint2DList> &Polyline2,
                                   bool Polyline1_Is_Closed, bool Polyline2_Is_Closed);
    /// \brief Appends to rsltPoints every crossing (LinesIntersection status 1) of a segment of
    /// Polyline1 with a segment of Polyline2, in that nested order; true when any was appended.
    static bool PolylinesIntersections(const std::shared_ptr<IPoint2DList> &Polyline1,
                                       const std::shared_ptr<IPoint2DList> &Polyline2,
                                       bool Polyline1_Is_Closed, bool Polyline2_Is_Closed,
                                       const std::shared_ptr<IPoint2DEditableList> &rsltPoints);
    /// \brief IsSomePointsInPolygon, or else the polyline crosses the (closed) polygon.
    static bool IsPolylineIntersectOrInsidePolygon(const std::shared_ptr<IPoint2DList> &polygon,
                                                   const std::shared_ptr<IPoint2DList> &Polyline,
                                                   bool polyline_Is_Closed);
    /// \brief Crossings of the line through (x, y) with azimuth Az (from +Y towards +X) with
    /// srcLine; with isRay only those on the ray towards azimuth Az + pi. rsltPoints becomes a
    /// new list; one-based segment numbers are appended to rsltSegmentIndexes. An azimuth whose
    /// tangent is exactly 0 throws EZeroDivide.
    static void PointAzPlineIntersections(const std::shared_ptr<IPoint2DList> &srcLine, double x,
                                          double y, double Az, bool IsClosed, bool isRay,
                                          std::shared_ptr<IPointList> &rsltPoints,
                                          std::vector<int> &rsltSegmentIndexes);
    /// \brief A label centre of the polygon; false only for an empty polygon.
    static bool Centroid(const std::shared_ptr<IPoint3DList> &polygon, double &resultX,
                         double &resultY);

    // Editing

    /// \brief Removes vertices within Tolerance of the chord that replaces them; true when the
    /// point count changed.
    static bool SimplifyPolyline(const std::shared_ptr<IPointList> &Polyline, bool Is_Closed,
                                 double Tolerance);
    /// \brief Deletes every later point exactly equal to an earlier one; true when any was.
    static bool RemoveDuplicates(const std::shared_ptr<IPoint3DList> &points);
    /// \brief Deletes each point within 0.0001 of the one before it (runs keep their first
    /// point); true when any was.
    static bool RemoveNestDuplicates(const std::shared_ptr<IPoint3DList> &points);

    // Conversions

    /// \brief a is resized to the point count and filled.
    static void ToArray(const std::shared_ptr<IPoint3DList> &points, TCadPoint3DArray &a);
    static void ToArray(const TSimplePointList &points, TCadPoint3DArray &a);
    /// \brief Copies X, Y, Z of as many leading points as fit in the arrays.
    static void ToArrays(const std::shared_ptr<IPoint3DList> &points, std::span<double> xa,
                         std::span<double> ya, std::span<double> za);
    static void ToArrays(const std::shared_ptr<IPoint2DList> &points, std::span<double> xa,
                         std::span<double> ya);
    /// \brief Grows the arrays to the point count when shorter (never shrinks), then ToArrays.
    static void ToDynArrays(const std::shared_ptr<IPoint2DList> &points, TDynDoubleArray &xa,
                            TDynDoubleArray &ya);
    static void ToDynArrays(const std::shared_ptr<IPoint3DList> &points, TDynDoubleArray &xa,
                            TDynDoubleArray &ya, TDynDoubleArray &za);
    /// \brief X and Y of every point into arrays the caller sized to the count; shorter arrays
    /// throw EListError.
    static void PointsListToXYArray(const TSimplePointList &points, std::span<double> xa,
                                    std::span<double> ya);
    /// \brief Appends points read from space-separated numbers in groups of two (or three with
    /// HasZ); EastNorthOrder: X first, else Y first. A trailing incomplete group is ignored.
    static void AddXYZSpaceSeparatedText(const std::shared_ptr<IPoint3DList> &points,
                                         const QString &xyzText, bool HasZ, bool EastNorthOrder);
    /// \brief "X Y Z X Y Z ..." with 4 decimals each; empty for an empty list.
    static QString ToXYZSpaceSeparatedText(const std::shared_ptr<IPoint3DList> &points);

    // Centre line (CadTypesToolsCenterLine.cpp)

    /// \brief The centre line of an elongated polygon (a road strip, a ditch, a sliver): the
    /// longest acceptable candidate over the cuts of the ring into two sides, searched for at
    /// most 20 s; an empty list when none qualifies. Z of each point is the height of the vertex
    /// whose rung gave it (0 for rungs at crossings of the sides).
    static std::unique_ptr<TPointList> ComputeCenterLine(
        const std::shared_ptr<IPoint3DList> &polygon);
};

/// \brief The candidate centre line between two sides: the midpoints of the rungs joining each
/// vertex to the opposite side (and of the sides' crossings), without duplicate and crossing
/// rungs, ordered along side A. Returns the point count; CX, CY, CZ are resized to it.
int CenterLineOfSides(std::span<const double> AX, std::span<const double> AY,
                      std::span<const double> AZ, int ACount, std::span<const double> BX,
                      std::span<const double> BY, std::span<const double> BZ, int BCount,
                      TDynDoubleArray &CX, TDynDoubleArray &CY, TDynDoubleArray &CZ);
