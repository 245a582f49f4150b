// Least-squares plane similarity (Helmert) fit: see RvxHelmert.h.
#include "RvxHelmert.h"

#include "SysErrors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Compares in long long, so that a large size is not narrowed before the clamp: n = 5 with 3
// points gives 3, n = -2 gives 0.
int Limit(int n, std::size_t size)
{
    return static_cast<int>(std::clamp<long long>(n, 0, static_cast<long long>(size)));
}

} // namespace

void HelmertMeans(int n, std::span<const THelmertPoint> Points, long double &xm, long double &ym,
                  long double &Xm, long double &Ym)
{
    n = Limit(n, Points.size());
    long double sx = 0, sy = 0, sX = 0, sY = 0;
    for (int i = 0; i < n; ++i)
    {
        sx += Points[i].x;
        sy += Points[i].y;
        sX += Points[i].X;
        sY += Points[i].Y;
    }
    if (n < 1)
    {
        xm = ym = Xm = Ym = 0;
        return;
    }
    xm = sx / n;
    ym = sy / n;
    Xm = sX / n;
    Ym = sY / n;
}

// Working from the means makes a separate translation unnecessary: the source mean lands exactly
// on the target mean. With a = 0, b = 1 and zero means, (1, 0) goes to (0, 1), a quarter turn
// counter-clockwise.
void HelmertTransformPoint(long double x, long double y, long double a, long double b,
                           long double xm, long double ym, long double Xm, long double Ym,
                           long double &XOut, long double &YOut)
{
    XOut = Xm + a * (x - xm) - b * (y - ym);
    YOut = Ym + b * (x - xm) + a * (y - ym);
}

bool HelmertFit(int n, std::span<THelmertPoint> Points, long double &xm, long double &ym,
                long double &Xm, long double &Ym, long double &a, long double &b,
                long double &Scale, long double &Rotation, long double &RmsTotal,
                long double &RmsX, long double &RmsY)
{
    n = Limit(n, Points.size());
    if (n <= 1)
        return false;
    // Results stay in locals until the fit is known to exist, so the throw below leaves the
    // caller's variables and the residuals unchanged.
    long double mx, my, mX, mY;
    HelmertMeans(n, Points, mx, my, mX, mY);
    // Closed solution about the means: a = sa / s, b = sb / s. Sources (0,0), (1,0) with targets
    // (0,0), (0,2) give s = 0.5, sa = 0, sb = 1, hence a = 0, b = 2: scale 2, rotation 90 degrees.
    long double s = 0, sa = 0, sb = 0;
    for (int i = 0; i < n; ++i)
    {
        const THelmertPoint &p = Points[i];
        const long double dx = p.x - mx, dy = p.y - my, dX = p.X - mX, dY = p.Y - mY;
        s += dx * dx + dy * dy;
        sa += dx * dX + dy * dY;
        sb += dx * dY - dy * dX;
    }
    // All source points equal: no rotation or scale can be fitted.
    if (s == 0)
        throw EZeroDivide();
    const long double ca = sa / s, cb = sb / s;
    for (int i = 0; i < n; ++i)
    {
        THelmertPoint &p = Points[i];
        long double tx, ty;
        HelmertTransformPoint(p.x, p.y, ca, cb, mx, my, mX, mY, tx, ty);
        p.vX = p.X - tx;
        p.vY = p.Y - ty;
    }
    xm = mx;
    ym = my;
    Xm = mX;
    Ym = mY;
    a = ca;
    b = cb;
    Scale = std::sqrt(ca * ca + cb * cb);
    Rotation = std::atan2(cb, ca) * 180 / std::numbers::pi_v<long double>;
    // Must follow the loop that fills vX and vY, since the errors are computed from these stored
    // residuals.
    HelmertErrors(n, Points, RmsTotal, RmsX, RmsY);
    return true;
}

void HelmertErrors(int n, std::span<const THelmertPoint> Points, long double &RmsTotal,
                   long double &RmsX, long double &RmsY)
{
    n = Limit(n, Points.size());
    if (n < 1)
    {
        RmsTotal = RmsX = RmsY = 0;
        return;
    }
    // Both sums share the divisor n, so RmsTotal squared equals RmsX squared plus RmsY squared.
    // Residuals (3,0) and (0,4) give sx = 9, sy = 16 and a total of sqrt(12.5), about 3.54.
    long double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i)
    {
        sx += Points[i].vX * Points[i].vX;
        sy += Points[i].vY * Points[i].vY;
    }
    RmsTotal = std::sqrt((sx + sy) / n);
    RmsX = std::sqrt(sx / n);
    RmsY = std::sqrt(sy / n);
}
