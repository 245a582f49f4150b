// Point passes over an abstract point table.
#include "GeoTableAbstract.h"

#include "RvxUtils.h"

namespace {

// Adapts the cursor of a point table to the pull-style pass that GetEnumerator hands out. The pass
// keeps no position of its own: each step drives the table's cursor, so moving that table between
// steps shifts the pass as well.
class TGeoTablePointEnumerator : public ICadPoint3DEnumerator
{
public:
    explicit TGeoTablePointEnumerator(TAbstractGeoTable &aTable) : FTable(aTable) {}

    bool MoveNext() override
    {
        if (FDone)
            return false;
        // Positions that cannot be read (an empty first table of a collection) are passed over.
        for (;;)
        {
            // The first step positions with First and later ones advance with Next, so creating a
            // pass leaves the cursor alone.
            const bool moved = FStarted ? FTable.Next() : FTable.First();
            FStarted = true;
            if (!moved)
            {
                // The end is remembered, so further calls return false without touching the cursor
                // again.
                FDone = true;
                return false;
            }
            QString name, code;
            double x = GeoMissingValue, y = GeoMissingValue, h = GeoMissingValue;
            if (FTable.GetPoint(name, code, x, y, h))
            {
                FCurrent = TCadPoint3D{x, y, h};
                return true;
            }
        }
    }
    TCadPoint3D GetCurrent() override { return FCurrent; }

private:
    TAbstractGeoTable &FTable;
    TCadPoint3D FCurrent{};
    bool FStarted = false;
    bool FDone = false;
};

} // namespace

QString GeoCoordText(double aValue)
{
    return aValue == GeoMissingValue ? QString() : FloatToFixedStr(3, aValue);
}

std::shared_ptr<ICadPoint3DEnumerator> TAbstractGeoTable::GetEnumerator()
{
    return std::make_shared<TGeoTablePointEnumerator>(*this);
}

std::optional<bool> TAbstractGeoTable::FindNearestGeoPointFast(bool, QString &, double, double, double, double &,
                                                               double &, double &)
{
    // Empty means no answer was given, whereas false would count as a finished search.
    return std::nullopt;
}

bool TAbstractGeoTable::GetPoint(QString &Name, QString &Code, double &N, double &E, double &Z, bool &HasN,
                                 bool &HasE, bool &HasZ)
{
    const bool read = GetPoint(Name, Code, N, E, Z);
    if (read)
    {
        // With N = 100, E = 200 and Z = 1e20 the flags become true, true and false.
        HasN = N != GeoMissingValue;
        HasE = E != GeoMissingValue;
        HasZ = Z != GeoMissingValue;
    }
    return read;
}
