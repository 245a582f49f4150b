/*
 * Wraps a point table's own First/Next cursor as an enumerator; the position lives in the table,
 * and only a started flag is kept here.
 */
#include "GeoTableCadPoint3DEnumeratorImpl.h"

#include "common/GeoTableAbstract.h"

namespace {
constexpr double kMissing = 1e20;
}

TGeoTableCadPoint3DEnumerator::TGeoTableCadPoint3DEnumerator(TAbstractGeoTable *GeoTable, bool OwnsGeoTable)
    : fGeoTable(GeoTable), fOwnsGeoTable(OwnsGeoTable)
{
}

TGeoTableCadPoint3DEnumerator::~TGeoTableCadPoint3DEnumerator()
{
    if (fOwnsGeoTable)
        delete fGeoTable;
}

bool TGeoTableCadPoint3DEnumerator::MoveNext()
{
    if (!fGeoTable)
        return false;
    // The flag stores the last result, so a failed Next sends the following call back to First.
    fStarted = fStarted ? fGeoTable->Next() : fGeoTable->First();
    return fStarted;
}

TCadPoint3D TGeoTableCadPoint3DEnumerator::GetCurrent()
{
    QString name, code;
    double n = kMissing, e = kMissing, z = kMissing;
    bool hasN = false, hasE = false, hasZ = false;
    if (!fGeoTable || !fGeoTable->GetPoint(name, code, n, e, z, hasN, hasE, hasZ))
        return {kMissing, kMissing, kMissing};
    // The flags decide, not the values: n=500, e=200 without a height gives (200, 500, 1e20).
    return {hasE ? e : kMissing, hasN ? n : kMissing, hasZ ? z : kMissing};
}

TGeoTableCadPoint3DEnumerable::TGeoTableCadPoint3DEnumerable(TAbstractGeoTable *GeoTable, bool OwnsGeoTable)
    : fEnumerator(std::make_shared<TGeoTableCadPoint3DEnumerator>(GeoTable, OwnsGeoTable))
{
}

std::shared_ptr<ICadPoint3DEnumerator> TGeoTableCadPoint3DEnumerable::GetEnumerator()
{
    // A second caller continues where the first stopped, not at the first point.
    return fEnumerator;
}
