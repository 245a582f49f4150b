// A point table presented as a sequence of 3D points in the drawing's order: the table's easting
// becomes X, its northing Y and its height Z; a missing value comes through as 1e20.
#pragma once

#include "common/CadTypes.h"

#include <memory>

class TAbstractGeoTable;

/// \brief A pass over a point table.
class TGeoTableCadPoint3DEnumerator : public ICadPoint3DEnumerator
{
public:
    /// \brief Walks GeoTable; with OwnsGeoTable the enumerator frees the table when it is destroyed.
    TGeoTableCadPoint3DEnumerator(TAbstractGeoTable *GeoTable, bool OwnsGeoTable);
    ~TGeoTableCadPoint3DEnumerator() override;
    TGeoTableCadPoint3DEnumerator(const TGeoTableCadPoint3DEnumerator &) = delete;
    TGeoTableCadPoint3DEnumerator &operator=(const TGeoTableCadPoint3DEnumerator &) = delete;

    /// \brief The first call moves to the first point, later ones to the next; after the end a
    /// further call starts over at the first point.
    bool MoveNext() override;
    /// \brief (easting, northing, height) of the current point.
    TCadPoint3D GetCurrent() override;

private:
    TAbstractGeoTable *fGeoTable;
    bool fOwnsGeoTable;
    bool fStarted = false;
};

/// \brief Hands out one enumerator over a point table, the same object at every call.
class TGeoTableCadPoint3DEnumerable : public ICadPoint3DEnumerable
{
public:
    TGeoTableCadPoint3DEnumerable(TAbstractGeoTable *GeoTable, bool OwnsGeoTable);
    std::shared_ptr<ICadPoint3DEnumerator> GetEnumerator() override;

private:
    std::shared_ptr<ICadPoint3DEnumerator> fEnumerator;
};
