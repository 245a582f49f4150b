// Plane geometry: angles, arcs, distances, stations and offsets (see RvxGeometry.h for the
// conventions). Intersections and polygons are in RvxGeometryIntersections.cpp.
#include "RvxGeometry.h"

#include "RvxGeometry_p.h"
#include "SysErrors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

using rvxgeom::LD;
using rvxgeom::kPi;
using rvxgeom::kTwoPi;

namespace rvxgeom
{

// Reduces Value by whole periods. For a positive Period the result lies in [0, Period) when
// Positive is set, otherwise in (-Period/2, Period/2]. With Period 360, -90 becomes 270 in the
// first mode, and 270 becomes -90 in the second.
long double FloatModExt(long double Value, long double Period, bool Positive)
{
    // Tested before the period, so 0 with a zero Period gives 0 and does not throw.
    if (Value == 0)
        return 0;
    if (Period == 0)
        throw EZeroDivide();
    const long double q = Value / Period;
    // Frac keeps the sign of its argument.
    long double r = Period * (q - std::trunc(q));
    if (Positive)
    {
        // For a tiny negative remainder the sum can round to Period itself. Callers that need the
        // half-open range test for this and replace it by 0.
        if (r < 0)
            r += Period;
    }
    else
    {
        // The bounds differ on purpose: exactly half a period stays as it is, and minus half a
        // period moves up to plus half, so each direction has one representation.
        if (r > Period / 2)
            r -= Period;
        else if (r <= -Period / 2)
            r += Period;
    }
    return r;
}

// The shorter span decides, so an index below the result is valid in both. The cap at INT_MAX
// keeps the cast to int from overflowing.
int VertexCount(TDoubleSpan X, TDoubleSpan Y)
{
    return static_cast<int>(std::min<std::size_t>({X.size(), Y.size(), std::size_t(INT_MAX)}));
}

// A Count of 10 with 4 X values and 5 Y values gives 4; a negative Count gives 0.
int ClampCount(int Count, TDoubleSpan X, TDoubleSpan Y)
{
    return std::max(0, std::min(Count, VertexCount(X, Y)));
}

} // namespace rvxgeom

using namespace rvxgeom;

// --- angles and distances --------------------------------------------------------------------

double Atan2(double Y, double X)
{
    return static_cast<double>(std::atan2(LD(Y), LD(X)));
}

double FloatMod(double Value, double Period, bool Positive)
{
    double r = static_cast<double>(FloatModExt(Value, Period, Positive));
    // Rounding of r + Period to double may land exactly on Period; keep the half-open range.
    if (Positive && r >= std::fabs(Period))
        r = 0;
    return r;
}

double Distance2D(double X1, double Y1, double X2, double Y2)
{
    return static_cast<double>(Distance2DExt(X1, Y1, X2, Y2));
}

long double Distance2DExt(long double X1, long double Y1, long double X2, long double Y2)
{
    const long double dx = X2 - X1, dy = Y2 - Y1;
    return std::sqrt(dx * dx + dy * dy);
}

void PolarToXY(double Angle, double Length, double &X, double &Y)
{
    // Angle and Length are taken by value, so a caller may pass the same variables again as
    // outputs.
    X = static_cast<double>(std::cos(LD(Angle)) * Length);
    Y = static_cast<double>(std::sin(LD(Angle)) * Length);
}

double SweepAngle(double X1, double Y1, double X2, double Y2, double Xc, double Yc)
{
    return static_cast<double>(SweepAngleExt(X1, Y1, X2, Y2, Xc, Yc));
}

// Counter-clockwise angle about the centre from point 1 to point 2, in [0, 2 pi) for points off
// the centre. From (1, 0) to (0, -1) about the origin the difference -pi/2 becomes 3 pi/2; with
// the points exchanged the result is pi/2.
long double SweepAngleExt(long double X1, long double Y1, long double X2, long double Y2,
                          long double Xc, long double Yc)
{
    // A point on the centre has no direction, and a full turn is returned for it. Two distinct
    // points in the same direction give 0 instead.
    if ((X1 == Xc && Y1 == Yc) || (X2 == Xc && Y2 == Yc))
        return kTwoPi;
    const long double a1 = std::atan2(Y1 - Yc, X1 - Xc);
    const long double a2 = std::atan2(Y2 - Yc, X2 - Xc);
    long double r = FloatModExt(a2 - a1, kTwoPi, true);
    if (r >= kTwoPi)
        r = 0;
    return r;
}

bool AngleInSweep(double Angle, double Start, double Sweep)
{
    // Slack for the rounding of angles computed from coordinates at the ends of the arc.
    constexpr long double eps = 1e-12L;
    // The width is compared without its sign; the sign decides below in which direction the
    // distance from Start is measured.
    const long double w = std::fabs(LD(Sweep));
    if (w >= kTwoPi - eps)
        return true;
    // A negative sweep is measured clockwise by exchanging the operands. With Start 0, Sweep -pi/2
    // and Angle 3 pi/2, Start - Angle is -3 pi/2, which reduces to pi/2 and lies just on the end
    // of the arc.
    long double d = Sweep >= 0 ? FloatModExt(LD(Angle) - Start, kTwoPi, true)
                               : FloatModExt(LD(Start) - Angle, kTwoPi, true);
    if (d > kTwoPi - eps) // just before the start
        d = 0;
    return d <= w + eps;
}

// --- arcs ------------------------------------------------------------------------------------

bool ArcFromThreePoints(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                        double &Xc, double &Yc, double &StartAngle, double &Sweep)
{
    // Set before the first failing return, so on false these two are 0 while Xc and Yc keep the
    // caller's values.
    StartAngle = 0;
    Sweep = 0;
    if (Distance2DExt(X1, Y1, X3, Y3) < RvxGeomTolerance)
    {
        // With all three points together no diameter is left to build a circle on.
        if (Distance2DExt(X1, Y1, X2, Y2) < RvxGeomTolerance)
            return false;
        // First and last point coincide: the full circle over the diameter P1P2.
        const long double xc = (LD(X1) + X2) / 2, yc = (LD(Y1) + Y2) / 2;
        Xc = static_cast<double>(xc);
        Yc = static_cast<double>(yc);
        StartAngle = static_cast<double>(std::atan2(Y1 - yc, X1 - xc));
        Sweep = static_cast<double>(kTwoPi);
        return true;
    }
    if (Distance2DExt(X1, Y1, X2, Y2) < RvxGeomTolerance ||
        Distance2DExt(X2, Y2, X3, Y3) < RvxGeomTolerance)
        return false;
    if (X1 == X2 && X2 == X3)
        return false;
    // A vertical chord gets the large finite slope 1e6, as drawings have always been computed.
    const long double m1 = X1 == X2 ? 1e6L : (LD(Y2) - Y1) / (LD(X2) - X1);
    const long double m2 = X2 == X3 ? 1e6L : (LD(Y3) - Y2) / (LD(X3) - X2);
    // Equal slopes mean that the points lie on one line. The perpendicular bisectors are then
    // parallel and the division by m2 - m1 below would fail.
    if (m1 == m2)
        return false;
    // The centre is where the perpendicular bisectors of P1P2 and P2P3 meet. For (1, 0), (0, 1),
    // (-1, 0) the slopes are -1 and 1, so xc = (0 + 1 - 1) / 4 = 0, and yc follows as -0.5 + 0.5 =
    // 0.
    const long double xc =
        (m1 * m2 * (LD(Y1) - Y3) + m2 * (LD(X1) + X2) - m1 * (LD(X2) + X3)) / (2 * (m2 - m1));
    // yc is read from the first chord's bisector. If that chord is horizontal its slope cannot be
    // a divisor and the second chord is used; m2 is not 0 then, because equal slopes were rejected
    // above.
    const long double yc = m1 != 0 ? -(xc - (LD(X1) + X2) / 2) / m1 + (LD(Y1) + Y2) / 2
                                    : -(xc - (LD(X2) + X3) / 2) / m2 + (LD(Y2) + Y3) / 2;
    Xc = static_cast<double>(xc);
    Yc = static_cast<double>(yc);
    StartAngle = static_cast<double>(std::atan2(Y1 - yc, X1 - xc));
    // This is the counter-clockwise way from P1 to P3, whether or not it passes P2. The side of P2
    // relative to the chord then settles the direction: for (-1, 0), (0, 1), (1, 0) the sweep is
    // pi first, the offset is 1, and the result is -pi.
    long double sweep = SweepAngleExt(X1, Y1, X3, Y3, xc, yc);
    long double station, offset;
    LineStationOffsetExt(X1, Y1, X3, Y3, X2, Y2, station, offset);
    if (offset > 0 && sweep > 0)
        sweep -= kTwoPi; // P2 left of P1->P3: the arc runs clockwise
    Sweep = static_cast<double>(sweep);
    return true;
}

void BulgeToArc(double X1, double Y1, double X2, double Y2, double Bulge, double &Xc, double &Yc,
                double &Radius, double &Sweep, double &StartAngle)
{
    // The bulge is the tangent of a quarter of the sweep, with the same sign. Bulge 1 gives a
    // sweep of pi, and the radius below becomes half the chord.
    const long double sweep = 4 * std::atan(LD(Bulge));
    const long double chord = Distance2DExt(X1, Y1, X2, Y2);
    const long double denom = 2 * std::sin(std::fabs(sweep) / 2);
    // A bulge of 0 is a straight segment without a radius. Two different errors tell 0/0, where
    // the end points coincide as well, from a real chord divided by 0.
    if (denom == 0)
    {
        if (chord == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    const long double radius = chord / denom;
    const long double phi = std::atan2(LD(Y2) - Y1, LD(X2) - X1);
    const long double sign = sweep > 0 ? 1 : -1;
    // Direction from the centre to P1, found from the chord direction alone. For (0, 0) to (2, 0)
    // with bulge 1, phi is 0 and the start is -pi, reduced to pi; the centre comes out at (1, 0)
    // and the arc runs below the chord.
    long double start = FloatModExt(phi + (-sign * kPi - sweep) / 2, kTwoPi, true);
    if (start >= kTwoPi)
        start = 0;
    // Adding half a turn gives the direction from P1 back to the centre.
    Xc = static_cast<double>(X1 + radius * std::cos(start + kPi));
    Yc = static_cast<double>(Y1 + radius * std::sin(start + kPi));
    Radius = static_cast<double>(radius);
    Sweep = static_cast<double>(sweep);
    StartAngle = static_cast<double>(start);
}

void BulgeArcMidPoint(double X1, double Y1, double X2, double Y2, double Bulge, double &Xm,
                      double &Ym)
{
    // The sagitta |Bulge| * chord / 2 along the chord's right normal (dy, -dx)/chord: the chord's
    // length cancels, so half circles and zero-length chords need no division at all.
    const long double dx = LD(X2) - X1, dy = LD(Y2) - Y1;
    // For (0, 0) to (2, 0) with bulge 1 the result is (1, -1), on the arc that BulgeToArc
    // describes. With bulge 0 it is the middle of the chord.
    Xm = static_cast<double>((LD(X1) + X2) / 2 + Bulge * dy / 2);
    Ym = static_cast<double>((LD(Y1) + Y2) / 2 - Bulge * dx / 2);
}

void ArcBoundingBox(double Xc, double Yc, double Radius, double StartAngle, double Sweep,
                    double &MinX, double &MinY, double &MaxX, double &MaxY)
{
    const long double r = Radius;
    long double s = StartAngle, w = Sweep;
    // A sweep of a whole turn or more covers the circle.
    if (std::fabs(std::fabs(w) - kTwoPi) < 1e-12L || std::fabs(w) > kTwoPi)
    {
        MinX = static_cast<double>(Xc - r);
        MaxX = static_cast<double>(Xc + r);
        MinY = static_cast<double>(Yc - r);
        MaxY = static_cast<double>(Yc + r);
        return;
    }
    // A clockwise arc is replaced by the same arc run from its other end: start pi/2 with sweep
    // -pi/2 becomes start 0 with sweep pi/2. The test of the axis points below relies on w not
    // being negative.
    if (w < 0)
    {
        s += w;
        w = -w;
    }
    s = FloatModExt(s, kTwoPi, true);
    // The box begins as the start point alone and take() widens it by the end point and by those
    // axis points that lie on the arc.
    long double minX = Xc + r * std::cos(s), maxX = minX;
    long double minY = Yc + r * std::sin(s), maxY = minY;
    const auto take = [&](long double x, long double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    take(Xc + r * std::cos(s + w), Yc + r * std::sin(s + w));
    // Axis extremes at 0, pi/2, pi, 3pi/2 that the counter-clockwise arc from s passes.
    const long double ex[4] = {Xc + r, LD(Xc), Xc - r, LD(Xc)};
    const long double ey[4] = {LD(Yc), Yc + r, LD(Yc), Yc - r};
    for (int k = 0; k < 4; ++k)
    {
        // Counter-clockwise distance from the start to the axis direction. With s = pi/4 and w =
        // pi/2 the top is pi/4 away and counts, while the direction 0 is 7 pi/4 away and does not.
        long double d = FloatModExt(k * kPi / 2 - s, kTwoPi, true);
        // A distance rounded up to a whole turn means that the arc starts on this axis, so the
        // point belongs to it.
        if (d >= kTwoPi)
            d = 0;
        if (d <= w)
            take(ex[k], ey[k]);
    }
    MinX = static_cast<double>(minX);
    MinY = static_cast<double>(minY);
    MaxX = static_cast<double>(maxX);
    MaxY = static_cast<double>(maxY);
}

int ArcToPoints(double Xc, double Yc, double Radius, double StartAngle, double Sweep,
                double Deviation, TDynDoubleArray &X, TDynDoubleArray &Y)
{
    constexpr long double maxStep = 0.39269908169872414L; // pi/8
    const long double r = Radius, dev = Deviation;
    // A sweep of 0 is taken as the full circle, not as an empty arc.
    long double sweep = Sweep == 0 ? kTwoPi : LD(Sweep);
    long double step;
    // A deviation as large as the radius would allow any step, so the cap alone decides.
    if (dev >= r)
        step = maxStep;
    else
    {
        // The root of q is the chord whose sagitta equals dev. A negative Deviation with a
        // positive Radius makes q negative and is refused.
        const long double q = 8 * r * dev - 4 * dev * dev;
        if (q < 0)
            throw EInvalidOp();
        // The arctangent gives a slightly smaller angle than that chord spans, so the step stays
        // on the fine side. For radius 1 and deviation 0.01, q is 0.0796 and the step about 0.280;
        // a full circle then needs 23 segments.
        step = std::min(2 * std::atan(std::sqrt(q) / (2 * r)), maxStep);
    }
    // Deviation 0 with a positive Radius ends here, since no finite number of chords would meet
    // it.
    if (step == 0)
        throw EZeroDivide();
    const long double count = std::fabs(sweep / step) + 1;
    // Written as a negated comparison so that NaN is refused too, before the cast to int.
    if (!(count < LD(INT_MAX)))
        throw EOverflow();
    // Adding 1 before truncating rounds the count up, so delta is not larger than step. A quotient
    // of 22.4 gives 23 segments, and an exact 8 gives 9.
    const int n = static_cast<int>(count);
    // Old contents are replaced, and this happens after the checks, so the errors thrown above
    // leave the caller's arrays as they were.
    X.assign(std::size_t(n) + 1, 0.0);
    Y.assign(std::size_t(n) + 1, 0.0);
    const long double delta = sweep / n;
    long double a = StartAngle;
    // Both ends are written, n + 1 points for n segments. On a full circle the last point repeats
    // the first, apart from rounding.
    for (int k = 0; k <= n; ++k)
    {
        X[k] = static_cast<double>(Xc + r * std::cos(a));
        Y[k] = static_cast<double>(Yc + r * std::sin(a));
        a += delta;
    }
    return n + 1;
}

int BulgeToPoints(double X1, double Y1, double X2, double Y2, double Bulge, double Deviation,
                  TDynDoubleArray &X, TDynDoubleArray &Y)
{
    double xc, yc, radius, sweep, start;
    // A bulge of 0 throws here, so a straight segment does not reach ArcToPoints, where a sweep of
    // 0 would mean a full circle.
    BulgeToArc(X1, Y1, X2, Y2, Bulge, xc, yc, radius, sweep, start);
    return ArcToPoints(xc, yc, radius, start, sweep, Deviation, X, Y);
}

// --- stations, offsets and heights -----------------------------------------------------------

void LineStationOffset(double Ax, double Ay, double Bx, double By, double Px, double Py,
                       double &Station, double &Offset)
{
    long double s, o;
    LineStationOffsetExt(Ax, Ay, Bx, By, Px, Py, s, o);
    Station = static_cast<double>(s);
    Offset = static_cast<double>(o);
}

// Station is measured from A towards B and is negative behind A; Offset is positive to the left of
// that direction. For A (0, 0), B (3, 4) and P (0, 5) the length is 5, the station 5 * 0.8 = 4 and
// the offset 3 * 5 / 5 = 3.
void LineStationOffsetExt(long double Ax, long double Ay, long double Bx, long double By,
                          long double Px, long double Py, long double &Station,
                          long double &Offset)
{
    if (Ax == Bx && Ay == By)
    {
        // Without a direction there is no left or right, so the offset is the plain distance and
        // is not negative.
        Station = 0;
        Offset = Distance2DExt(Ax, Ay, Px, Py);
    }
    else if (Ay == By) // horizontal: no division, exact results
    {
        if (Bx > Ax)
        {
            Station = Px - Ax;
            Offset = Py - Ay;
        }
        else
        {
            Station = Ax - Px;
            Offset = Ay - Py;
        }
    }
    else if (Ax == Bx) // vertical
    {
        if (By > Ay)
        {
            Station = Py - Ay;
            // Going up, the left side is towards smaller X, hence Ax - Px; going down, the sign
            // turns round.
            Offset = Ax - Px;
        }
        else
        {
            Station = Ay - Py;
            Offset = Px - Ax;
        }
    }
    else
    {
        const long double l = Distance2DExt(Ax, Ay, Bx, By);
        const long double ux = (Bx - Ax) / l, uy = (By - Ay) / l;
        Station = (Px - Ax) * ux + (Py - Ay) * uy;
        Offset = (Bx - Ax) * (Py - Ay) / l - (By - Ay) * (Px - Ax) / l;
    }
}

void StationOffsetToPoint(double Ax, double Ay, double Bx, double By, double Station,
                          double Offset, double &Px, double &Py)
{
    // Px and Py keep their values when A and B coincide. The test is needed here as well, because
    // the extended version would leave x and y unset.
    if (Ax == Bx && Ay == By)
        return;
    long double x, y;
    StationOffsetToPointExt(Ax, Ay, Bx, By, Station, Offset, x, y);
    Px = static_cast<double>(x);
    Py = static_cast<double>(y);
}

void StationOffsetToPointExt(long double Ax, long double Ay, long double Bx, long double By,
                             long double Station, long double Offset, long double &Px,
                             long double &Py)
{
    if (Ax == Bx && Ay == By)
        return;
    const long double l = Distance2DExt(Ax, Ay, Bx, By);
    const long double ux = (Bx - Ax) / l, uy = (By - Ay) / l;
    // The left normal of (ux, uy) is (-uy, ux).
    Px = Ax + Station * ux - Offset * uy;
    // Inverse of LineStationOffsetExt: with A (0, 0), B (3, 4), station 4 and offset 3 this gives
    // X = 2.4 - 2.4 = 0 and Y = 3.2 + 1.8 = 5.
    Py = Ay + Station * uy + Offset * ux;
}

void PointAlongSegment(double Ax, double Ay, double Bx, double By, double Distance, double &Px,
                       double &Py)
{
    long double x, y;
    PointAlongSegmentExt(Ax, Ay, Bx, By, Distance, x, y);
    Px = static_cast<double>(x);
    Py = static_cast<double>(y);
}

void PointAlongSegmentExt(long double Ax, long double Ay, long double Bx, long double By,
                          long double Distance, long double &Px, long double &Py)
{
    const long double l = Distance2DExt(Ax, Ay, Bx, By);
    // A segment this short has no reliable direction, so A is returned whatever the distance.
    // Otherwise Distance is not limited: negative values lie before A and values above l beyond B.
    if (l < RvxGeomTolerance)
    {
        Px = Ax;
        Py = Ay;
        return;
    }
    Px = Ax + Distance * (Bx - Ax) / l;
    Py = Ay + Distance * (By - Ay) / l;
}

// Tests the third point against the segment from the first to the second. The tolerance applies to
// the detour through that point, not to its sideways distance: halfway along a length of 10, a
// point 0.1 aside makes a detour of about 0.002.
bool IsPointBetween(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    return std::fabs(Distance2DExt(X1, Y1, X2, Y2) - Distance2DExt(X1, Y1, X3, Y3) -
                     Distance2DExt(X3, Y3, X2, Y2)) < RvxGeomTolerance;
}

double SegmentHeightAt(double Ax, double Ay, double Az, double Bx, double By, double Bz,
                       double Px, double Py)
{
    // A segment without length in plan has no position to interpolate at, so the mean of both
    // heights is used.
    if (Ax == Bx && Ay == By)
        return static_cast<double>((LD(Az) + Bz) / 2);
    const long double dx = LD(Bx) - Ax, dy = LD(By) - Ay;
    // Position of the perpendicular foot of P as a fraction of the segment. It is not limited to
    // 0..1, so heights are extrapolated past the ends. From height 10 to 20, t = 0.25 gives 12.5.
    const long double t = ((Px - LD(Ax)) * dx + (Py - LD(Ay)) * dy) / (dx * dx + dy * dy);
    return static_cast<double>(Az + t * (LD(Bz) - Az));
}

double PlaneHeightAt(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3,
                     double Y3, double Z3, double X, double Y)
{
    const long double ax = LD(X2) - X1, ay = LD(Y2) - Y1, az = LD(Z2) - Z1;
    const long double bx = LD(X3) - X1, by = LD(Y3) - Y1, bz = LD(Z3) - Z1;
    const long double nx = ay * bz - az * by;
    const long double ny = az * bx - ax * bz;
    // nz is twice the signed plan area of the triangle. It is 0 when the three points are in line
    // seen from above, and then no single height exists.
    const long double nz = ax * by - ay * bx;
    const long double num = nx * (X - LD(X1)) + ny * (Y - LD(Y1));
    if (nz == 0)
    {
        if (num == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    // Solves the plane equation for Z. With (0, 0, 0), (1, 0, 1), (0, 1, 0) the normal is (-1, 0,
    // 1); at X = 0.5 num is -0.5 and the height 0.5.
    return static_cast<double>(Z1 - num / nz);
}

// --- polylines -------------------------------------------------------------------------------

namespace
{

long double SegLen(TDoubleSpan X, TDoubleSpan Y, int i, int j)
{
    return Distance2DExt(X[i], Y[i], X[j], Y[j]);
}

// Negative Side means right, positive means left and 0 accepts both. A point exactly on the line
// passes for either side.
bool PassesSide(int Side, long double Offset)
{
    return Side == 0 || (Side < 0 && Offset <= 0) || (Side > 0 && Offset >= 0);
}

} // namespace

double PolylineLength(TDoubleSpan X, TDoubleSpan Y, int Count)
{
    const int n = ClampCount(Count, X, Y);
    long double len = 0;
    for (int i = 1; i < n; ++i)
        len += SegLen(X, Y, i - 1, i);
    return static_cast<double>(len);
}

int PolylinePointAtDistance(TDoubleSpan X, TDoubleSpan Y, TDoubleSpan Z, int Count,
                            double Distance, double &Px, double &Py, double &Pz)
{
    const int n = std::min(ClampCount(Count, X, Y), static_cast<int>(std::min<std::size_t>(
                                                        Z.size(), std::size_t(INT_MAX))));
    // With no vertex the output values are left untouched.
    if (n < 1)
        return -1;
    long double start = 0;
    for (int i = 0; i + 1 < n; ++i)
    {
        const long double end = start + SegLen(X, Y, i, i + 1);
        // The end is excluded, so a distance that falls on an inner vertex belongs to the segment
        // starting there, and segments of zero length do not match. For (0, 0), (10, 0), (10, 5)
        // the distance 10 returns index 1 with the point (10, 0).
        if (Distance >= start && Distance < end)
        {
            PointAlongSegment(X[i], Y[i], X[i + 1], Y[i + 1], static_cast<double>(Distance - start),
                              Px, Py);
            Pz = SegmentHeightAt(X[i], Y[i], Z[i], X[i + 1], Y[i + 1], Z[i + 1], Px, Py);
            return i;
        }
        start = end;
    }
    // Reached when Distance is outside [0, length), which includes the exact total length. The
    // last vertex is delivered together with -1.
    Px = X[n - 1];
    Py = Y[n - 1];
    Pz = Z[n - 1];
    return -1;
}

int NearestVertexIndex(TDoubleSpan X, TDoubleSpan Y, double Px, double Py)
{
    const int n = VertexCount(X, Y);
    int best = -1;
    long double bestD = 0;
    for (int i = 0; i < n; ++i)
    {
        const long double d = Distance2DExt(X[i], Y[i], Px, Py);
        // The strict comparison keeps the first of several equally near vertices.
        if (best < 0 || d < bestD)
        {
            best = i;
            bestD = d;
        }
    }
    // The result is a vertex number counted from 1, so callers subtract 1 before indexing.
    return best < 0 ? -1 : best + 1;
}

// Segments are numbered from 1, segment i running from vertex i - 1 to vertex i of the arrays. The
// result is -1 when P has no perpendicular foot within an accepted segment, which happens outside
// a corner or past the ends.
int NearestFootSegmentSide(TDoubleSpan X, TDoubleSpan Y, double Px, double Py, int Side)
{
    const int n = VertexCount(X, Y);
    int best = -1;
    double bestOffset = 0;
    for (int i = 1; i < n; ++i)
    {
        double station, offset;
        LineStationOffset(X[i - 1], Y[i - 1], X[i], Y[i], Px, Py, station, offset);
        const double len = static_cast<double>(SegLen(X, Y, i - 1, i));
        // A zero-length segment has station 0 and length 0 and so passes the range test, with its
        // distance from P as offset.
        if (station < 0 || station > len || !PassesSide(Side, offset))
            continue;
        if (best < 0 || std::fabs(offset) < bestOffset)
        {
            best = i;
            bestOffset = std::fabs(offset);
        }
    }
    return best;
}

int NearestFootSegment(TDoubleSpan X, TDoubleSpan Y, double Px, double Py)
{
    return NearestFootSegmentSide(X, Y, Px, Py, 0);
}

int ClosestPointOnPolylineSide(double Px, double Py, TDoubleSpan X, TDoubleSpan Y, int Count,
                               int Side, double &Fx, double &Fy)
{
    const int n = ClampCount(Count, X, Y);
    if (n < 2)
        return -1;
    const TDoubleSpan xs = X.first(n), ys = Y.first(n);
    int result = NearestFootSegmentSide(xs, ys, Px, Py, Side);
    // Serves as a very large distance, so that the first vertex found below wins if there is no
    // foot.
    double best = RvxNoValue;
    if (result != -1)
    {
        double station, offset;
        LineStationOffset(X[result - 1], Y[result - 1], X[result], Y[result], Px, Py, station,
                          offset);
        PointAlongSegment(X[result - 1], Y[result - 1], X[result], Y[result], station, Fx, Fy);
        best = std::fabs(offset);
    }
    // Outside a corner no foot exists, so vertices compete too. For (0, 0), (10, 0), (10, 10) and
    // P (13, -4) both segments fail and vertex 2 is taken at distance 5.
    if (Side == 0)
    {
        const int v = NearestVertexIndex(xs, ys, Px, Py);
        const double dv = static_cast<double>(Distance2DExt(X[v - 1], Y[v - 1], Px, Py));
        if (result == -1 || dv < best)
        {
            Fx = X[v - 1];
            Fy = Y[v - 1];
            result = v;
        }
    }
    else
    {
        // With a side given, a vertex counts through a segment that has P on the wanted side. If
        // no segment has, the result stays -1 and Fx and Fy are not set.
        for (int s = 1; s < n; ++s)
        {
            double station, offset;
            LineStationOffset(X[s - 1], Y[s - 1], X[s], Y[s], Px, Py, station, offset);
            if (!PassesSide(Side, offset))
                continue;
            for (int v : {s - 1, s})
            {
                const double d = static_cast<double>(Distance2DExt(X[v], Y[v], Px, Py));
                if (d < best)
                {
                    best = d;
                    Fx = X[v];
                    Fy = Y[v];
                    result = s;
                }
            }
        }
    }
    // A vertex number also names the segment that starts there. None starts at the last vertex, so
    // the last segment is reported.
    if (result == n)
        result = n - 1;
    return result;
}

int ClosestPointOnPolyline(double Px, double Py, TDoubleSpan X, TDoubleSpan Y, int Count,
                           double &Fx, double &Fy)
{
    return ClosestPointOnPolylineSide(Px, Py, X, Y, Count, 0, Fx, Fy);
}

int PolylineStationOffset(TDoubleSpan X, TDoubleSpan Y, int Count, double Px, double Py,
                          double &Station, double &Offset)
{
    const int n = ClampCount(Count, X, Y);
    if (n < 2)
        return -1;
    const TDoubleSpan xs = X.first(n), ys = Y.first(n);
    const int s = NearestFootSegment(xs, ys, Px, Py);
    long double station = 0, offset = 0;
    int result = s;
    int segment = s; // the segment whose start the station is measured from
    if (s != -1)
        LineStationOffsetExt(X[s - 1], Y[s - 1], X[s], Y[s], Px, Py, station, offset);
    const int v = NearestVertexIndex(xs, ys, Px, Py);
    const long double dv = Distance2DExt(X[v - 1], Y[v - 1], Px, Py);
    int vertexBefore = 0; // for an interior vertex: the number of segments before it
    // The foot is used unless a vertex is nearer or there is no foot at all.
    if (s == -1 || dv < std::fabs(offset))
    {
        if (v == 1)
        {
            // Before the first vertex the first segment is extended backwards, so the station can
            // be negative.
            LineStationOffsetExt(X[0], Y[0], X[1], Y[1], Px, Py, station, offset);
            result = segment = 1;
        }
        else if (v == n)
        {
            // Past the end the last segment is extended, so the station can exceed the polyline's
            // length. The result n tells this case from a foot on segment n - 1.
            LineStationOffsetExt(X[n - 2], Y[n - 2], X[n - 1], Y[n - 1], Px, Py, station,
                                 offset);
            result = n;
            segment = n - 1;
        }
        else
        {
            // Interior vertex: P is on the right when, turning counter-clockwise at the vertex
            // from the previous vertex, P comes before the next vertex.
            const int i = v - 1;
            const long double toP = SweepAngleExt(X[i - 1], Y[i - 1], Px, Py, X[i], Y[i]);
            const long double toNext =
                SweepAngleExt(X[i - 1], Y[i - 1], X[i + 1], Y[i + 1], X[i], Y[i]);
            station = 0;
            // With vertices (0, 0), (10, 0), (10, 10) and P (13, -4), P comes after about 127
            // degrees and the next vertex after 270, so P is on the right and the offset is -5.
            offset = toP < toNext ? -dv : dv;
            result = v;
            segment = 0;
            vertexBefore = v - 1;
        }
    }
    // Up to here the station counts from the start of one segment or from the vertex. Adding the
    // lengths before it makes it count from the first vertex; in the corner example that is 0 +
    // 10.
    const int before = segment > 0 ? segment - 1 : vertexBefore;
    for (int k = 1; k <= before; ++k)
        station += SegLen(X, Y, k - 1, k);
    Station = static_cast<double>(station);
    Offset = static_cast<double>(offset);
    return result;
}

double StationOfPointOnPolyline(TDoubleSpan X, TDoubleSpan Y, double Px, double Py)
{
    const int n = VertexCount(X, Y);
    long double sum = 0;
    for (int i = 1; i < n; ++i)
    {
        // A vertex with X = 1e20 is a break: neither segment touching it is real.
        if (X[i - 1] == RvxNoValue || X[i] == RvxNoValue)
            continue;
        long double station, offset;
        LineStationOffsetExt(X[i - 1], Y[i - 1], X[i], Y[i], Px, Py, station, offset);
        const long double len = SegLen(X, Y, i - 1, i);
        // The tolerance also applies beyond both ends, so the returned station can be slightly
        // below 0 or above the length. The first matching segment wins where the polyline crosses
        // itself.
        if (station >= -RvxGeomTolerance && std::fabs(offset) < RvxGeomTolerance &&
            station <= len + RvxGeomTolerance)
            return static_cast<double>(sum + station);
        // Segments at a break are skipped before this line, so gaps add nothing to the station.
        sum += len;
    }
    return RvxNoValue;
}

// Each vertex after the first votes by whether its closest point on the reference line lies
// further along than the one before. Against (0, 0) to (10, 0), vertices over X = 2, 5, 9 give two
// votes forward and the result true.
bool IsSameDirection(TDoubleSpan X, TDoubleSpan Y, TDoubleSpan RX, TDoubleSpan RY)
{
    const int n = VertexCount(X, Y);
    const int rn = VertexCount(RX, RY);
    int total = 0;
    int prevS = 0;
    long double prevD = 0;
    for (int i = 0; i < n; ++i)
    {
        double fx = 0, fy = 0;
        const int s = ClosestPointOnPolyline(X[i], Y[i], RX, RY, rn, fx, fy);
        // Within one segment the distance from its start decides the order. A reference with fewer
        // than two points gives s = -1 throughout, hence no votes.
        const long double d = s > 0 ? Distance2DExt(RX[s - 1], RY[s - 1], fx, fy) : 0;
        if (i > 0)
        {
            if (s > prevS)
                ++total;
            else if (s < prevS)
                --total;
            else if (d > prevD + RvxGeomTolerance)
                ++total;
            else if (d < prevD - RvxGeomTolerance)
                --total;
        }
        prevS = s;
        prevD = d;
    }
    // A tie counts as not the same direction, and so does a line with fewer than two vertices.
    return total > 0;
}

void ReverseDoubleArray(std::span<double> A, int Count)
{
    // Count is limited to the span and a negative one becomes 0. Elements after it keep their
    // place: {1, 2, 3, 4} with Count 3 becomes {3, 2, 1, 4}.
    const std::size_t n = std::min<std::size_t>(A.size(), std::size_t(std::max(Count, 0)));
    std::reverse(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(n));
}
