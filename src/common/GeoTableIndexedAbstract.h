// The indexed point table (a 1-based position and a count) and the two searches that work on
// any point table: the nearest point within a limit and the first point of a name.
#pragma once

#include "GeoTableAbstract.h"

/// \brief A point table with a 1-based position (Index) and a count.
class TAbstractIndexedGeoTable : public TAbstractGeoTable
{
public:
    virtual int GetIndex() const { return FIndex; }
    virtual void SetIndex(int Value) { FIndex = Value; }
    virtual int GetCount() const { return 0; }
    virtual bool IsEmpty() const = 0;

    int Index() const { return GetIndex(); }
    int Count() const { return GetCount(); }

protected:
    int FIndex = 0;
};

/// \brief The planar distance between two positions, as every point search of the tables
/// measures it (one expression, so that all searches agree to the last bit).
double GeoPlanarDistance(double X1, double Y1, double X2, double Y2);

/// \brief The search never reports a point this far away or farther, whatever the limit.
inline constexpr double GeoNearestSearchLimit = 5000000.0;

/// \brief The point nearest to (X, Y) in the plane, walked from First in table order. A point
/// whose name equals a non-empty input Name is left out, and so is one without height when
/// SkipWithoutHeight is set. Of equal distances the first point wins; a point 5 000 000 m away
/// or farther is never reported. When the nearest one lies within MaxDistance, Name, FoundX,
/// FoundY and FoundH receive it and the result is true; otherwise false with the outputs
/// untouched. The table's cursor ends where the walk ends.
bool FindNearestGeoPoint(TAbstractGeoTable &Table, bool SkipWithoutHeight, QString &Name, double X, double Y,
                         double MaxDistance, double &FoundX, double &FoundY, double &FoundH);

/// \brief The first point of that name (compared exactly) walked from First: Code, N, E and Z
/// receive it and the result is true. Code is cleared first; N, E and Z stay when none is found.
bool FindGeoPointByName(TAbstractGeoTable &Table, const QString &Name, QString &Code, double &N, double &E, double &Z);
