// Plane geometry on plain coordinates: angles and their normalisation, arcs by three points or by
// a bulge, arc approximation, distances, stations and offsets along lines and polylines,
// intersections of lines, segments, circles and rectangles, points in polygons and label points.
//
// Conventions shared by every routine here:
// - Angles are radians counter-clockwise from +X; a direction between two points is ArcTan2 in
//   -pi .. pi and is reduced to [0, 2pi) only where a routine says so. Sweeps are signed, positive
//   counter-clockwise. A bulge is tan(sweep / 4), positive for a counter-clockwise arc.
// - The offset of a point from a directed line A->B is positive to its left; the station runs from
//   A along A->B and may be negative or exceed the length.
// - Polylines are parallel arrays X[], Y[] (and Z[]) passed as TDoubleSpan (std::span<const
//   double>), so a std::vector<double>, a plain array or a pointer + count all fit. Where a routine
//   takes a Count, it uses the first Count vertices (clamped to the shorter array); where it takes
//   none, the vertex count is the length of the shorter of X and Y. Output arrays are
//   TDynDoubleArray (std::vector<double>) that the routine resizes and fills.
// - Segment s (s = 1 .. n - 1) runs from vertex s - 1 to vertex s (zero-based arrays); routines
//   that return a segment number return this one-based s. A closed ring repeats its first vertex;
//   nothing here adds a closing segment unless a routine says so (PointInPolygonXY implies it).
// - 1e20 marks a distance or coordinate that has no value (RvxNoValue).
// - Degenerate lengths and touching tests use the absolute tolerance 0.00001 (RvxGeomTolerance).
// - Intermediate results are computed in long double and stored as doubles; the *Ext twins take and
//   give long double.
// - Floating-point traps are off: where a routine divides by something its callers must not give as
//   zero (BulgeToArc with bulge 0, ArcToPoints with deviation 0, PlaneHeightAt over a vertical
//   plane) it throws EZeroDivide / EInvalidOp (SysErrors.h) instead of returning inf or NaN.
#pragma once

#include <numbers>
#include <span>
#include <vector>

/// \brief A dynamic array of doubles that a routine resizes and fills.
using TDynDoubleArray = std::vector<double>;
/// \brief A read-only view of one coordinate array of a polyline.
using TDoubleSpan = std::span<const double>;

/// \brief Tolerance for degenerate lengths and touching tests.
inline constexpr double RvxGeomTolerance = 0.00001;
/// \brief The value that marks a missing distance or coordinate.
inline constexpr double RvxNoValue = 1e20;
/// \brief A full turn in radians.
inline constexpr double RvxTwoPi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Angles, distances, arcs
// ---------------------------------------------------------------------------------------------

/// \brief ArcTan2(Y, X) over the full circle, in -pi .. pi (0 for (0, 0)).
double Atan2(double Y, double X);

/// \brief Value reduced modulo Period: into [0, Period) when Positive, else (-Period/2, Period/2].
/// Throws EZeroDivide for Period 0.
double FloatMod(double Value, double Period, bool Positive);

/// \brief Plane distance between two points.
double Distance2D(double X1, double Y1, double X2, double Y2);
long double Distance2DExt(long double X1, long double Y1, long double X2, long double Y2);

/// \brief X = cos(Angle) * Length, Y = sin(Angle) * Length.
void PolarToXY(double Angle, double Length, double &X, double &Y);

/// \brief Counter-clockwise angle about (Xc, Yc) from the direction of point 1 to that of point 2,
/// in [0, 2pi); exactly 2pi when point 1 or point 2 equals the centre (exact comparison).
double SweepAngle(double X1, double Y1, double X2, double Y2, double Xc, double Yc);
long double SweepAngleExt(long double X1, long double Y1, long double X2, long double Y2,
                          long double Xc, long double Yc);

/// \brief True when Angle lies on the arc that starts at Start and turns by the signed Sweep,
/// both ends included (to 1e-12 rad of rounding); a sweep of 2pi or more covers every angle.
bool AngleInSweep(double Angle, double Start, double Sweep);

/// \brief The arc from point 1 through point 2 to point 3. StartAngle and Sweep are set to 0 on
/// entry; false (centre untouched) for coincident or collinear points. Points 1 and 3 equal give a
/// full circle (Sweep 2pi) with points 1 and 2 as a diameter. StartAngle is in -pi .. pi, Sweep is
/// negative for a clockwise arc. A vertical chord is taken with the finite slope 1e6.
bool ArcFromThreePoints(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                        double &Xc, double &Yc, double &StartAngle, double &Sweep);

/// \brief The arc between two points with a (non-zero) bulge: centre, radius, signed sweep and the
/// start angle (direction from the centre to point 1, in [0, 2pi)). Bulge 0 throws EZeroDivide
/// (EInvalidOp when the points also coincide).
void BulgeToArc(double X1, double Y1, double X2, double Y2, double Bulge, double &Xc, double &Yc,
                double &Radius, double &Sweep, double &StartAngle);

/// \brief The point halfway along the bulge arc (the chord's midpoint for bulge 0).
void BulgeArcMidPoint(double X1, double Y1, double X2, double Y2, double Bulge, double &Xm,
                      double &Ym);

/// \brief The smallest axis-parallel box that contains the arc.
void ArcBoundingBox(double Xc, double Yc, double Radius, double StartAngle, double Sweep,
                    double &MinX, double &MinY, double &MaxX, double &MaxY);

/// \brief Vertices approximating the arc within Deviation (Sweep 0 means a full circle); resizes X
/// and Y to the vertex count and returns it. The first vertex lies at StartAngle, the last at
/// StartAngle + Sweep. Deviation 0 throws EZeroDivide, a negative one EInvalidOp (when smaller
/// than the radius); a vertex count beyond int throws EOverflow.
int ArcToPoints(double Xc, double Yc, double Radius, double StartAngle, double Sweep,
                double Deviation, TDynDoubleArray &X, TDynDoubleArray &Y);

/// \brief BulgeToArc, then ArcToPoints from the start angle through the sweep.
int BulgeToPoints(double X1, double Y1, double X2, double Y2, double Bulge, double Deviation,
                  TDynDoubleArray &X, TDynDoubleArray &Y);

// ---------------------------------------------------------------------------------------------
// Stations, offsets and heights
// ---------------------------------------------------------------------------------------------

/// \brief Station and offset (positive to the left) of P relative to the directed line A->B;
/// for A = B the station is 0 and the offset |AP|.
void LineStationOffset(double Ax, double Ay, double Bx, double By, double Px, double Py,
                       double &Station, double &Offset);
void LineStationOffsetExt(long double Ax, long double Ay, long double Bx, long double By,
                          long double Px, long double Py, long double &Station,
                          long double &Offset);

/// \brief The point at Station along A->B and Offset to its left; outputs untouched when A = B.
void StationOffsetToPoint(double Ax, double Ay, double Bx, double By, double Station,
                          double Offset, double &Px, double &Py);
void StationOffsetToPointExt(long double Ax, long double Ay, long double Bx, long double By,
                             long double Station, long double Offset, long double &Px,
                             long double &Py);

/// \brief A + Distance * (B - A)/|AB|; A itself when |AB| < 0.00001.
void PointAlongSegment(double Ax, double Ay, double Bx, double By, double Distance, double &Px,
                       double &Py);
void PointAlongSegmentExt(long double Ax, long double Ay, long double Bx, long double By,
                          long double Distance, long double &Px, long double &Py);

/// \brief Point 3 lies on the segment from point 1 to point 2 (| |P1P2| - |P1P3| - |P3P2| | <
/// 0.00001).
bool IsPointBetween(double X1, double Y1, double X2, double Y2, double X3, double Y3);

/// \brief Height at the projection of P on the line AB, interpolated (and extrapolated) linearly
/// between Az and Bz; (Az + Bz)/2 when A = B.
double SegmentHeightAt(double Ax, double Ay, double Az, double Bx, double By, double Bz,
                       double Px, double Py);

/// \brief Height at (X, Y) on the plane through three points. Three points in one vertical plane
/// throw EZeroDivide (EInvalidOp when the numerator is 0 as well).
double PlaneHeightAt(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3,
                     double Y3, double Z3, double X, double Y);

// ---------------------------------------------------------------------------------------------
// Polylines
// ---------------------------------------------------------------------------------------------

/// \brief Sum of the lengths of segments 1 .. Count - 1.
double PolylineLength(TDoubleSpan X, TDoubleSpan Y, int Count);

/// \brief The point (and its interpolated height) at Distance along the polyline. The result is
/// the ZERO-based index i of the segment from vertex i to vertex i + 1 that holds the point; a
/// Distance outside [0, total length) gives the last vertex and -1 (-1 with outputs untouched
/// when Count < 1).
int PolylinePointAtDistance(TDoubleSpan X, TDoubleSpan Y, TDoubleSpan Z, int Count,
                            double Distance, double &Px, double &Py, double &Pz);

/// \brief One-based index of the vertex nearest to P (first of equally near ones); -1 when empty.
int NearestVertexIndex(TDoubleSpan X, TDoubleSpan Y, double Px, double Py);

/// \brief The segment (one-based) with the nearest perpendicular foot of P; Side 0 any side,
/// -1 P right of or on the segment, 1 left of or on it; -1 when no segment has a foot.
int NearestFootSegmentSide(TDoubleSpan X, TDoubleSpan Y, double Px, double Py, int Side);
int NearestFootSegment(TDoubleSpan X, TDoubleSpan Y, double Px, double Py);

/// \brief The nearest point F of the polyline to P (a foot or a vertex), with the side filter of
/// NearestFootSegmentSide; returns a valid one-based segment number or -1 (Count < 2, or nothing
/// passes the filter; F untouched then).
int ClosestPointOnPolylineSide(double Px, double Py, TDoubleSpan X, TDoubleSpan Y, int Count,
                               int Side, double &Fx, double &Fy);
int ClosestPointOnPolyline(double Px, double Py, TDoubleSpan X, TDoubleSpan Y, int Count,
                           double &Fx, double &Fy);

/// \brief Station along the whole polyline and offset (positive to the left) of P. Returns the
/// segment of the foot, or - when a vertex is nearer - 1 for the first vertex, Count for the last
/// and the one-based vertex index for an interior vertex (station at the vertex, offset the
/// signed distance to it). -1 with outputs untouched when Count < 2.
int PolylineStationOffset(TDoubleSpan X, TDoubleSpan Y, int Count, double Px, double Py,
                          double &Station, double &Offset);

/// \brief Distance along the polyline to P when P lies on it (within 0.00001), else 1e20.
/// Vertices with X = 1e20 break the polyline: segments touching them are skipped and not counted.
double StationOfPointOnPolyline(TDoubleSpan X, TDoubleSpan Y, double Px, double Py);

/// \brief The polyline X, Y runs the same way as the reference polyline RX, RY.
bool IsSameDirection(TDoubleSpan X, TDoubleSpan Y, TDoubleSpan RX, TDoubleSpan RY);

/// \brief Reverses the first Count elements of A in place (clamped to its length).
void ReverseDoubleArray(std::span<double> A, int Count);

// ---------------------------------------------------------------------------------------------
// Intersections
// ---------------------------------------------------------------------------------------------

/// Status codes of LinesIntersectionExt.
inline constexpr int RvxLinesMeet = 1;          ///< on both segments, or a shared end point
inline constexpr int RvxLinesMeetOutside = 0;   ///< the lines meet outside both segments
inline constexpr int RvxLinesMeetOnFirst = -1;  ///< on segment 1 only
inline constexpr int RvxLinesMeetOnSecond = -2; ///< on segment 2 only
inline constexpr int RvxLinesParallel = -3;     ///< parallel, both vertical or nearly parallel; X = Y = 0

/// \brief Intersection of the line through points 1 and 2 with the line through points 3 and 4,
/// with Status 1, 0, -1, -2 or -3 (see the constants above).
void LinesIntersectionExt(long double X1, long double Y1, long double X2, long double Y2,
                          long double X3, long double Y3, long double X4, long double Y4,
                          long double &X, long double &Y, int &Status);
void LinesIntersection(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                       double X4, double Y4, double &X, double &Y, int &Status);
void LinesIntersection(long double X1, long double Y1, long double X2, long double Y2,
                       long double X3, long double Y3, long double X4, long double Y4, double &X,
                       double &Y, int &Status);

/// \brief The segments 1-2 and 3-4 intersect (extent and side tests against 0.00001; collinear
/// overlapping segments intersect; whether an end-point touch counts depends on orientation).
bool SegmentsIntersect(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                       double X4, double Y4);

/// \brief The two segments have the same end points, in either direction (exact).
bool SameSegment(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                 double Y4);

/// \brief SegmentsIntersect with the rectangle's left (BL->TL), top (TL->TR), right (TR->BR) and
/// bottom (BR->BL) side in this order; a segment wholly inside does not count.
bool SegmentIntersectsRect(double X1, double Y1, double X2, double Y2, double xBL, double yBL,
                           double xTR, double yTR);

/// \brief Points where the infinite line through points 1 and 2 meets the circle: 0, 1 (tangent)
/// or 2. Coincident points 1 and 2 define no line and give 0.
int CircleLineIntersections(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                            double R, double &Xa, double &Ya, double &Xb, double &Yb);
/// \brief As CircleLineIntersections, keeping the points on the segment; a single kept point is
/// always delivered in (Xa, Ya).
int CircleSegmentIntersections(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                               double R, double &Xa, double &Ya, double &Xb, double &Yb);

/// \brief Some intersection point of the segment with the circle lies on the arc.
bool ArcIntersectsSegment(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                          double R, double StartAngle, double Sweep);
/// \brief ArcIntersectsSegment with each side of the rectangle; an arc wholly inside does not count.
bool ArcIntersectsRect(double Xc, double Yc, double R, double StartAngle, double Sweep,
                       double xBL, double yBL, double xTR, double yTR);

// ---------------------------------------------------------------------------------------------
// Polygons
// ---------------------------------------------------------------------------------------------

/// \brief Even-odd rule with the closing edge implied; false for an empty polygon.
bool PointInPolygonXY(TDoubleSpan X, TDoubleSpan Y, double Px, double Py);

/// \brief A vertex of either polygon lies inside the other, or an edge of the first crosses an edge
/// of the second (LinesIntersectionExt status 1); no closing edge is implied.
bool PolygonsOverlap(TDoubleSpan X1, TDoubleSpan Y1, TDoubleSpan X2, TDoubleSpan Y2);

/// \brief The label centre: area-weighted mean of the fan triangles from vertex 0 (unsigned areas);
/// false, outputs untouched, for an empty polygon.
bool PolygonCentroid(TDoubleSpan X, TDoubleSpan Y, double &Cx, double &Cy);

/// \brief A point inside the polygon for a label: the centroid when it lies inside, else the middle
/// of the strip that a ray from the centroid (towards the nearest boundary point, then turned by
/// pi/4 steps) crosses first; the nearest boundary point when no ray crosses two edges. The result
/// is that of PolygonCentroid.
bool PolygonInteriorPoint(TDoubleSpan X, TDoubleSpan Y, double &Cx, double &Cy);
