// The arbitrary-axis algorithm of DXF and the OCS conversions.
#include "DxfObjectCoordinates.h"

#include <cmath>
#include <numbers>

TDxfOcs DxfOcsFromExtrusion(double aX, double aY, double aZ)
{
    TDxfOcs ocs;
    double n[3] = {aX, aY, aZ};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison also catches NaN, which would pass a plain "length <= 0" test.
    if (!(length > 0) || !std::isfinite(length))
        return ocs;
    for (double &v : n)
        v /= length;
    // Tested after normalising, so (0, 0, 5) is the identity too.
    if (n[0] == 0 && n[1] == 0 && n[2] == 1)
        return ocs;
    auto cross = [](const double a[3], const double b[3], double r[3]) {
        r[0] = a[1] * b[2] - a[2] * b[1];
        r[1] = a[2] * b[0] - a[0] * b[2];
        r[2] = a[0] * b[1] - a[1] * b[0];
        const double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        for (int i = 0; i < 3; ++i)
            r[i] /= l;
    };
    // Near the world's Z the X axis is Wy x N, else Wz x N.
    static const double wy[3] = {0, 1, 0}, wz[3] = {0, 0, 1};
    constexpr double limit = 1.0 / 64.0;
    // The choice keeps the cross product away from zero length, by which cross divides: Wz x N
    // vanishes for N along Z. For N = (0, 0, -1) this gives Ax = (-1, 0, 0) and then Ay = (0, 1,
    // 0).
    cross(std::fabs(n[0]) < limit && std::fabs(n[1]) < limit ? wy : wz, n, ocs.Ax);
    cross(n, ocs.Ax, ocs.Ay);
    for (int i = 0; i < 3; ++i)
        ocs.Az[i] = n[i];
    ocs.World = false;
    return ocs;
}

void DxfOcsToWorld(const TDxfOcs &aOcs, double &aX, double &aY, double &aZ)
{
    if (aOcs.World)
        return;
    // Copies are needed because the outputs overwrite the inputs one by one.
    const double x = aX, y = aY, z = aZ;
    aX = x * aOcs.Ax[0] + y * aOcs.Ay[0] + z * aOcs.Az[0];
    aY = x * aOcs.Ax[1] + y * aOcs.Ay[1] + z * aOcs.Az[1];
    aZ = x * aOcs.Ax[2] + y * aOcs.Ay[2] + z * aOcs.Az[2];
}

double DxfOcsAngleToWorld(const TDxfOcs &aOcs, double aDegrees)
{
    if (aOcs.World)
        return aDegrees;
    const double a = aDegrees * std::numbers::pi / 180.0;
    // The direction is projected onto the world XY plane, its Z part dropped. With extrusion (0,
    // 0, -1), 30 degrees becomes 150.
    const double dx = std::cos(a) * aOcs.Ax[0] + std::sin(a) * aOcs.Ay[0];
    const double dy = std::cos(a) * aOcs.Ax[1] + std::sin(a) * aOcs.Ay[1];
    return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

void DxfOcsPlaceInsert(const TDxfOcs &aOcs, double &aX, double &aY, double &aZ, double &aDegrees,
                       double &aXScale)
{
    if (aOcs.World)
        return;
    DxfOcsToWorld(aOcs, aX, aY, aZ);
    aDegrees = DxfOcsAngleToWorld(aOcs, aDegrees);
    if (aOcs.Az[2] < 0) {
        aXScale = -aXScale;
        // Turning by 180 against the sign keeps the angle within -180 to 180. The 150 above
        // becomes -30, and the negated X scale points the block's X axis back to 150.
        aDegrees += aDegrees > 0 ? -180.0 : 180.0;
    }
}
