// Plane geometry: intersections of lines, segments, circles and rectangles; points in polygons,
// overlapping polygons and label points (see RvxGeometry.h for the conventions).
#include "RvxGeometry.h"

#include "RvxGeometry_p.h"

#include <algorithm>
#include <cmath>

using namespace rvxgeom;

namespace
{

bool InsideExtent(long double X, long double Y, long double Xa, long double Ya, long double Xb,
                  long double Yb)
{
    return X >= std::min(Xa, Xb) && X <= std::max(Xa, Xb) && Y >= std::min(Ya, Yb) &&
           Y <= std::max(Ya, Yb);
}

// Lines whose directions differ by less than this (as the sine of the angle between them) have
// no usable single intersection: it would lie absurdly far away and carry only rounding noise.
constexpr long double kParallelSine = 1e-10L;

bool NearlyParallelSlopes(long double m1, long double m2)
{
    // sin of the angle between directions (1, m1) and (1, m2).
    const long double s = (m2 - m1) / std::sqrt((1 + m1 * m1) * (1 + m2 * m2));
    return std::fabs(s) < kParallelSine;
}

// The extent test of one axis: segment 1 spans a1 .. a2 (direction A = a2 - a1), segment 2 spans
// b1 .. b2 (B = b1 - b2); false when the two spans cannot meet.
bool ExtentsMeet(double a1, double a2, double b1, double b2, long double A, long double B, long double eps)
{
    const long double lo1 = A >= eps ? a1 : a2, hi1 = A >= eps ? a2 : a1;
    if (B > eps)
        return !(b2 > hi1 || b1 < lo1);
    return !(b1 > hi1 || b2 < lo1);
}

} // namespace

void LinesIntersectionExt(long double X1, long double Y1, long double X2, long double Y2,
                          long double X3, long double Y3, long double X4, long double Y4,
                          long double &X, long double &Y, int &Status)
{
    if (X1 == X2)
    {
        if (X3 == X4)
        {
            X = Y = 0;
            Status = RvxLinesParallel;
            return;
        }
        X = X1;
        Y = Y3 + (Y4 - Y3) / (X4 - X3) * (X1 - X3);
    }
    else if (X3 == X4)
    {
        X = X3;
        Y = Y1 + (Y2 - Y1) / (X2 - X1) * (X3 - X1);
    }
    else
    {
        const long double m1 = (Y2 - Y1) / (X2 - X1);
        const long double m2 = (Y4 - Y3) / (X4 - X3);
        if (m1 == m2 || NearlyParallelSlopes(m1, m2))
        {
            X = Y = 0;
            Status = RvxLinesParallel;
            return;
        }
        const long double k1 = Y1 - m1 * X1;
        const long double k2 = Y3 - m2 * X3;
        X = (k2 - k1) / (m1 - m2);
        Y = m1 * X + k1;
    }
    if ((X1 == X3 && Y1 == Y3) || (X2 == X3 && Y2 == Y3) || (X1 == X4 && Y1 == Y4) ||
        (X2 == X4 && Y2 == Y4))
    {
        Status = RvxLinesMeet;
        return;
    }
    const bool on1 = InsideExtent(X, Y, X1, Y1, X2, Y2);
    const bool on2 = InsideExtent(X, Y, X3, Y3, X4, Y4);
    Status = on1 ? (on2 ? RvxLinesMeet : RvxLinesMeetOnFirst)
                 : (on2 ? RvxLinesMeetOnSecond : RvxLinesMeetOutside);
}

void LinesIntersection(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                       double X4, double Y4, double &X, double &Y, int &Status)
{
    LinesIntersection(LD(X1), LD(Y1), LD(X2), LD(Y2), LD(X3), LD(Y3), LD(X4), LD(Y4), X, Y,
                      Status);
}

void LinesIntersection(long double X1, long double Y1, long double X2, long double Y2,
                       long double X3, long double Y3, long double X4, long double Y4, double &X,
                       double &Y, int &Status)
{
    long double x, y;
    LinesIntersectionExt(X1, Y1, X2, Y2, X3, Y3, X4, Y4, x, y, Status);
    X = static_cast<double>(x);
    Y = static_cast<double>(y);
}

bool SegmentsIntersect(double X1, double Y1, double X2, double Y2, double X3, double Y3,
                       double X4, double Y4)
{
    const long double eps = RvxGeomTolerance;
    const long double Ax = LD(X2) - X1, Bx = LD(X3) - X4;
    if (!ExtentsMeet(X1, X2, X3, X4, Ax, Bx, eps))
        return false;
    const long double Ay = LD(Y2) - Y1, By = LD(Y3) - Y4;
    if (!ExtentsMeet(Y1, Y2, Y3, Y4, Ay, By, eps))
        return false;
    const long double Cx = LD(X1) - X3, Cy = LD(Y1) - Y3;
    const long double d = By * Cx - Bx * Cy;
    const long double f = Ay * Bx - Ax * By;
    const long double e = Ax * Cy - Ay * Cx;
    if (f > eps)
    {
        if (d < eps || d > f)
            return false;
        if (e < eps || e > f)
            return false;
    }
    else
    {
        if (d > eps || d < f)
            return false;
        if (e > eps || e < f)
            return false;
    }
    return true;
}

bool SameSegment(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                 double Y4)
{
    return (X1 == X3 && Y1 == Y3 && X2 == X4 && Y2 == Y4) ||
           (X1 == X4 && Y1 == Y4 && X2 == X3 && Y2 == Y3);
}

bool SegmentIntersectsRect(double X1, double Y1, double X2, double Y2, double xBL, double yBL,
                           double xTR, double yTR)
{
    return SegmentsIntersect(X1, Y1, X2, Y2, xBL, yBL, xBL, yTR) || // left
           SegmentsIntersect(X1, Y1, X2, Y2, xBL, yTR, xTR, yTR) || // top
           SegmentsIntersect(X1, Y1, X2, Y2, xTR, yTR, xTR, yBL) || // right
           SegmentsIntersect(X1, Y1, X2, Y2, xTR, yBL, xBL, yBL);   // bottom
}

int CircleLineIntersections(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                            double R, double &Xa, double &Ya, double &Xb, double &Yb)
{
    const long double dx = LD(X2) - X1, dy = LD(Y2) - Y1;
    const long double dr2 = dx * dx + dy * dy;
    if (dr2 == 0)
        return 0; // two equal points define no line
    const long double D = (LD(X1) - Xc) * (LD(Y2) - Yc) - (LD(X2) - Xc) * (LD(Y1) - Yc);
    const long double delta = LD(R) * R * dr2 - D * D;
    if (delta < 0)
        return 0;
    if (delta == 0)
    {
        Xa = static_cast<double>(Xc + dy * D / dr2);
        Ya = static_cast<double>(Yc - dx * D / dr2);
        return 1;
    }
    const long double root = std::sqrt(delta);
    const long double s = dy >= 0 ? 1 : -1;
    Xa = static_cast<double>(Xc + (dy * D + s * dx * root) / dr2);
    Ya = static_cast<double>(Yc + (-dx * D + std::fabs(dy) * root) / dr2);
    Xb = static_cast<double>(Xc + (dy * D - s * dx * root) / dr2);
    Yb = static_cast<double>(Yc + (-dx * D - std::fabs(dy) * root) / dr2);
    return 2;
}

int CircleSegmentIntersections(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                               double R, double &Xa, double &Ya, double &Xb, double &Yb)
{
    double xa = 0, ya = 0, xb = 0, yb = 0;
    const int n = CircleLineIntersections(X1, Y1, X2, Y2, Xc, Yc, R, xa, ya, xb, yb);
    int kept = 0;
    if (n >= 1 && IsPointBetween(X1, Y1, X2, Y2, xa, ya))
    {
        Xa = xa;
        Ya = ya;
        kept = 1;
    }
    if (n == 2 && IsPointBetween(X1, Y1, X2, Y2, xb, yb))
    {
        if (kept == 0)
        {
            Xa = xb;
            Ya = yb;
        }
        else
        {
            Xb = xb;
            Yb = yb;
        }
        ++kept;
    }
    return kept;
}

bool ArcIntersectsSegment(double X1, double Y1, double X2, double Y2, double Xc, double Yc,
                          double R, double StartAngle, double Sweep)
{
    double x[2] = {0, 0}, y[2] = {0, 0};
    const int n = CircleSegmentIntersections(X1, Y1, X2, Y2, Xc, Yc, R, x[0], y[0], x[1], y[1]);
    for (int k = 0; k < n; ++k)
        if (AngleInSweep(Atan2(y[k] - Yc, x[k] - Xc), StartAngle, Sweep))
            return true;
    return false;
}

bool ArcIntersectsRect(double Xc, double Yc, double R, double StartAngle, double Sweep,
                       double xBL, double yBL, double xTR, double yTR)
{
    return ArcIntersectsSegment(xBL, yBL, xBL, yTR, Xc, Yc, R, StartAngle, Sweep) ||
           ArcIntersectsSegment(xBL, yTR, xTR, yTR, Xc, Yc, R, StartAngle, Sweep) ||
           ArcIntersectsSegment(xTR, yTR, xTR, yBL, Xc, Yc, R, StartAngle, Sweep) ||
           ArcIntersectsSegment(xTR, yBL, xBL, yBL, Xc, Yc, R, StartAngle, Sweep);
}

// --- polygons --------------------------------------------------------------------------------

bool PointInPolygonXY(TDoubleSpan X, TDoubleSpan Y, double Px, double Py)
{
    const int n = VertexCount(X, Y);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        // The Y test guarantees Yi != Yj before the division.
        if (((Y[i] <= Py && Py < Y[j]) || (Y[j] <= Py && Py < Y[i])) &&
            Px < X[i] + (LD(X[j]) - X[i]) * (Py - LD(Y[i])) / (LD(Y[j]) - Y[i]))
            inside = !inside;
    }
    return inside;
}

bool PolygonsOverlap(TDoubleSpan X1, TDoubleSpan Y1, TDoubleSpan X2, TDoubleSpan Y2)
{
    const int n1 = VertexCount(X1, Y1), n2 = VertexCount(X2, Y2);
    for (int i = 0; i < n1; ++i)
        if (PointInPolygonXY(X2, Y2, X1[i], Y1[i]))
            return true;
    for (int i = 0; i < n2; ++i)
        if (PointInPolygonXY(X1, Y1, X2[i], Y2[i]))
            return true;
    for (int i = 1; i < n1; ++i)
        for (int j = 1; j < n2; ++j)
        {
            long double x, y;
            int status;
            LinesIntersectionExt(X1[i - 1], Y1[i - 1], X1[i], Y1[i], X2[j - 1], Y2[j - 1], X2[j],
                                 Y2[j], x, y, status);
            if (status == RvxLinesMeet)
                return true;
        }
    return false;
}

bool PolygonCentroid(TDoubleSpan X, TDoubleSpan Y, double &Cx, double &Cy)
{
    const int n = VertexCount(X, Y);
    if (n == 0)
        return false;
    if (n <= 3)
    {
        long double sx = 0, sy = 0;
        for (int i = 0; i < n; ++i)
        {
            sx += X[i];
            sy += Y[i];
        }
        Cx = static_cast<double>(sx / n);
        Cy = static_cast<double>(sy / n);
        return true;
    }
    long double area = 0, sx = 0, sy = 0;
    for (int k = 1; k + 1 < n; ++k)
    {
        const long double a = std::fabs((LD(Y[k]) - Y[0]) * (LD(X[k + 1]) - X[0]) -
                                        (LD(Y[k + 1]) - Y[0]) * (LD(X[k]) - X[0])) /
                              2;
        sx += a * (LD(X[0]) + X[k] + X[k + 1]) / 3;
        sy += a * (LD(Y[0]) + Y[k] + Y[k + 1]) / 3;
        area += a;
    }
    if (area == 0)
    {
        Cx = X[0];
        Cy = Y[0];
    }
    else
    {
        Cx = static_cast<double>(sx / area);
        Cy = static_cast<double>(sy / area);
    }
    return true;
}

bool PolygonInteriorPoint(TDoubleSpan X, TDoubleSpan Y, double &Cx, double &Cy)
{
    double cx = 0, cy = 0;
    const bool ok = PolygonCentroid(X, Y, cx, cy);
    if (!ok)
        return false;
    const int n = VertexCount(X, Y);
    if (n <= 2 || PointInPolygonXY(X, Y, cx, cy))
    {
        Cx = cx;
        Cy = cy;
        return ok;
    }
    double nx = cx, ny = cy;
    ClosestPointOnPolyline(cx, cy, X, Y, n, nx, ny);

    const long double base = std::atan2(LD(ny) - cy, LD(nx) - cx);
    for (int k = 0; k < 7; ++k)
    {
        const long double dir = base + k * kPi / 4;
        long double rayAngle = FloatModExt(dir, kTwoPi, true);
        if (rayAngle >= kTwoPi)
            rayAngle = 0;
        // A ray pointing exactly towards -X has always found nothing; the next rays cover it.
        if (rayAngle == kPi)
            continue;
        const long double ux = std::cos(dir), uy = std::sin(dir);
        // Only the two crossings nearest to C matter (the nearest is dropped, the next is Q), so
        // they are kept as they come and no crossing buffer is needed.
        struct Crossing
        {
            long double d, x, y;
        };
        Crossing best[2] = {{0, 0, 0}, {0, 0, 0}};
        int found = 0;
        const auto take = [&](long double x, long double y) {
            const long double d = Distance2DExt(cx, cy, x, y);
            if (d > 0)
            {
                long double a = FloatModExt(std::atan2(y - cy, x - cx), kTwoPi, true);
                if (a >= kTwoPi)
                    a = 0;
                if (std::fabs(a - rayAngle) > 0.1L)
                    return;
            }
            const Crossing c{d, x, y};
            if (found == 0 || d < best[0].d)
            {
                best[1] = best[0];
                best[0] = c;
            }
            else if (found == 1 || d < best[1].d)
                best[1] = c;
            ++found;
        };
        for (int i = 1; i < n; ++i)
        {
            const long double x1 = X[i - 1], y1 = Y[i - 1], x2 = X[i], y2 = Y[i];
            const long double ex = x2 - x1, ey = y2 - y1;
            if (ex == 0 && ey == 0)
            {
                // A zero-length edge counts when it lies in the ray's direction.
                const long double d = Distance2DExt(cx, cy, x1, y1);
                long double a = FloatModExt(std::atan2(y1 - cy, x1 - cx), kTwoPi, true);
                if (a >= kTwoPi)
                    a = 0;
                if (d == 0 || std::fabs(a - rayAngle) < RvxGeomTolerance)
                    take(x1, y1);
                continue;
            }
            // Line through C with direction u against the edge: C + t u = P1 + s e.
            const long double cross = ux * ey - uy * ex;
            const long double elen = std::sqrt(ex * ex + ey * ey);
            if (std::fabs(cross) < kParallelSine * elen)
                continue; // parallel or nearly so
            // The crossing is placed along the edge, so that an axis-parallel edge keeps its
            // exact X (or Y) and the extent test below does not lose it to rounding.
            const long double s = ((LD(cx) - x1) * uy - (LD(cy) - y1) * ux) / (ex * uy - ey * ux);
            const long double px = x1 + s * ex, py = y1 + s * ey;
            if (!InsideExtent(px, py, x1, y1, x2, y2))
                continue;
            take(px, py);
        }
        if (found >= 2)
        {
            // The middle of the strip the ray crosses: between its nearest crossing and the next.
            // On the first ray the nearest crossing is N itself. (Pairing N with the next crossing
            // of a turned ray would put the label anywhere, often outside.)
            Cx = static_cast<double>((best[0].x + best[1].x) / 2);
            Cy = static_cast<double>((best[0].y + best[1].y) / 2);
            return ok;
        }
    }
    Cx = nx;
    Cy = ny;
    return ok;
}
