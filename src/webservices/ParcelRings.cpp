/*
 * Copies rings into flat coordinate arrays with a bounding box, then answers containment with a
 * cheap box check followed by an even-odd crossing count. A point within the outline is still
 * refused when one of the holes contains it.
 */
#include "ParcelRings.h"

#include <algorithm>

TParcelRing::TParcelRing(const TSimplePointList &aPoints)
{
    const int n = aPoints.Count();
    fX.resize(size_t(n));
    fY.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        fX[size_t(i)] = aPoints.GetX(i);
        fY[size_t(i)] = aPoints.GetY(i);
    }
    if (n > 0) {
        const auto [minX, maxX] = std::minmax_element(fX.begin(), fX.end());
        const auto [minY, maxY] = std::minmax_element(fY.begin(), fY.end());
        fMinX = *minX;
        fMaxX = *maxX;
        fMinY = *minY;
        fMaxY = *maxY;
    }
}

bool TParcelRing::Contains(double aX, double aY) const
{
    if (fX.empty() || !InBox(aX, aY))
        return false;
    const size_t n = fX.size();
    const double *x = fX.data();
    const double *y = fY.data();
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        // The strict comparison on one end counts a shared vertex once and skips horizontal edges,
        // so the divisor is not zero. In the square (0,0)-(10,10), the point (5,5) passes only the
        // edge at x = 10, hence inside.
        if ((y[i] > aY) != (y[j] > aY) && aX < (x[j] - x[i]) * (aY - y[i]) / (y[j] - y[i]) + x[i])
            inside = !inside;
    }
    return inside;
}

TParcelRings::TParcelRings(const TSimplePointList &aOutline, const TPointLists *aHoles) : fOutline(aOutline)
{
    if (aHoles)
        for (const auto &hole : *aHoles)
            if (hole)
                fHoles.emplace_back(*hole);
}

bool TParcelRings::Contains(double aX, double aY) const
{
    if (!fOutline.Contains(aX, aY))
        return false;
    return std::none_of(fHoles.begin(), fHoles.end(), [&](const TParcelRing &h) { return h.Contains(aX, aY); });
}
