// The searches over any point table.
#include "GeoTableIndexedAbstract.h"

#include "RvxGeometry.h"

double GeoPlanarDistance(double X1, double Y1, double X2, double Y2)
{
    return Distance2D(X1, Y1, X2, Y2);
}

bool FindNearestGeoPoint(TAbstractGeoTable &Table, bool SkipWithoutHeight, QString &Name, double X, double Y,
                         double MaxDistance, double &FoundX, double &FoundY, double &FoundH)
{
    // A table with a search of its own answers here, and its false is final too; only an empty
    // optional leads to the walk below.
    if (const std::optional<bool> fast =
            Table.FindNearestGeoPointFast(SkipWithoutHeight, Name, X, Y, MaxDistance, FoundX, FoundY, FoundH))
        return *fast;

    if (!Table.First())
        return false;
    double best = GeoNearestSearchLimit;
    bool found = false;
    TGeoPoint candidate;
    TGeoPoint pt;
    do
    {
        Table.GetPoint(pt.name, pt.code, pt.X, pt.Y, pt.H);
        // In a do-while loop, continue goes to the Table.Next() condition, so a skipped point
        // still moves the cursor on.
        if (!Name.isEmpty() && Name == pt.name)
            continue;
        if (SkipWithoutHeight && pt.H == GeoMissingValue)
            continue;
        const double d = GeoPlanarDistance(X, Y, pt.X, pt.Y);
        // Strictly nearer only: of equal distances the first point in table order stays.
        if (d < best)
        {
            best = d;
            candidate = pt;
            found = true;
        }
    } while (Table.Next());

    // Written as a negated >= so that a MaxDistance that is not a number gives false.
    if (!found || !(MaxDistance >= best))
        return false;
    // Name is the excluded name on input and the result on output, so it may change only after the
    // walk.
    Name = candidate.name;
    FoundX = candidate.X;
    FoundY = candidate.Y;
    FoundH = candidate.H;
    return true;
}

bool FindGeoPointByName(TAbstractGeoTable &Table, const QString &Name, QString &Code, double &N, double &E, double &Z)
{
    // Cleared before the comparisons, so Code must not be the same string object as Name.
    Code.clear();
    if (!Table.First())
        return false;
    do
    {
        // Fresh variables at each position keep values of an earlier point from reaching the
        // outputs.
        QString name, code;
        double n = GeoMissingValue, e = GeoMissingValue, z = GeoMissingValue;
        // A position that cannot be read holds no point, not a point without a name.
        if (Table.GetPoint(name, code, n, e, z) && name == Name)
        {
            Code = code;
            N = n;
            E = e;
            Z = z;
            return true;
        }
    } while (Table.Next());
    return false;
}
