// A parcel's outline and holes as plain coordinate arrays with their boxes: the containment test
// of the parcel cache and of the stepper (inside the outline and in none of its holes).
#pragma once

#include "PointListImpl.h"

#include <memory>
#include <vector>

/// \brief The holes of a parcel, each a point list of its own.
using TPointLists = std::vector<std::unique_ptr<TPointList>>;

/// \brief One ring: X and Y arrays and their box. The even-odd test implies the closing edge.
class TParcelRing
{
public:
    TParcelRing() = default;
    explicit TParcelRing(const TSimplePointList &aPoints);

    bool Empty() const { return fX.empty(); }
    bool InBox(double aX, double aY) const
    {
        return aX >= fMinX && aX <= fMaxX && aY >= fMinY && aY <= fMaxY;
    }
    /// \brief Even-odd test, the closing edge implied; false for an empty ring.
    bool Contains(double aX, double aY) const;
    const std::vector<double> &X() const { return fX; }
    const std::vector<double> &Y() const { return fY; }

private:
    std::vector<double> fX, fY;
    double fMinX = 0, fMinY = 0, fMaxX = -1, fMaxY = -1;
};

/// \brief An outline with its holes.
class TParcelRings
{
public:
    TParcelRings() = default;
    TParcelRings(const TSimplePointList &aOutline, const TPointLists *aHoles);

    /// \brief Inside the outline and in none of the holes.
    bool Contains(double aX, double aY) const;
    const TParcelRing &Outline() const { return fOutline; }
    const std::vector<TParcelRing> &Holes() const { return fHoles; }

private:
    TParcelRing fOutline;
    std::vector<TParcelRing> fHoles;
};
