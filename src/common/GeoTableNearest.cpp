// The 2-d tree of the nearest-point search of memory tables.
#include "GeoTableNearest_p.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int LeafSize = 16;
}

struct TGeoNearestIndex::TQuery
{
    const std::vector<TGeoPointGNSS> &Points;
    double X, Y;
    bool SkipWithoutHeight;
    const QString &ExcludeName;
    double Best;
    int BestIdx;
};

TGeoNearestIndex::TGeoNearestIndex(const std::vector<TGeoPointGNSS> &aPoints)
{
    FEntries.reserve(aPoints.size());
    for (std::size_t i = 0; i < aPoints.size(); ++i)
    {
        const TGeoPointGNSS &p = aPoints[i];
        // A record without a finite position is never nearer than any limit: its distance is
        // infinite or not a number, which loses every comparison.
        if (std::isfinite(p.x) && std::isfinite(p.y))
            FEntries.push_back({p.x, p.y, static_cast<int>(i)});
    }
    if (!FEntries.empty())
        Build(0, static_cast<int>(FEntries.size()));
}

int TGeoNearestIndex::Build(int aLo, int aHi)
{
    const int self = static_cast<int>(FNodes.size());
    FNodes.push_back(TNode{aLo, aHi});
    if (aHi - aLo <= LeafSize)
        return self;
    double minX = FEntries[aLo].X, maxX = minX, minY = FEntries[aLo].Y, maxY = minY;
    for (int i = aLo + 1; i < aHi; ++i)
    {
        minX = std::min(minX, FEntries[i].X);
        maxX = std::max(maxX, FEntries[i].X);
        minY = std::min(minY, FEntries[i].Y);
        maxY = std::max(maxY, FEntries[i].Y);
    }
    const int axis = (maxX - minX >= maxY - minY) ? 0 : 1;
    const int mid = aLo + (aHi - aLo) / 2;
    std::nth_element(FEntries.begin() + aLo, FEntries.begin() + mid, FEntries.begin() + aHi,
                     [axis](const TEntry &a, const TEntry &b) { return axis == 0 ? a.X < b.X : a.Y < b.Y; });
    const double split = axis == 0 ? FEntries[mid].X : FEntries[mid].Y;
    const int left = Build(aLo, mid);
    const int right = Build(mid, aHi);
    TNode &node = FNodes[self];
    node.Axis = axis;
    node.Split = split;
    node.Left = left;
    node.Right = right;
    return self;
}

void TGeoNearestIndex::Search(int aNode, TQuery &aQuery) const
{
    const TNode &node = FNodes[aNode];
    if (node.Left < 0)
    {
        for (int i = node.Lo; i < node.Hi; ++i)
        {
            const TEntry &e = FEntries[i];
            const double d = GeoPlanarDistance(aQuery.X, aQuery.Y, e.X, e.Y);
            const bool better = d < aQuery.Best || (aQuery.BestIdx >= 0 && d == aQuery.Best && e.Idx < aQuery.BestIdx);
            if (!better)
                continue;
            const TGeoPointGNSS &p = aQuery.Points[e.Idx];
            if (!aQuery.ExcludeName.isEmpty() && aQuery.ExcludeName == p.name)
                continue;
            if (aQuery.SkipWithoutHeight && p.h == GeoMissingValue)
                continue;
            aQuery.Best = d;
            aQuery.BestIdx = e.Idx;
        }
        return;
    }
    const double q = node.Axis == 0 ? aQuery.X : aQuery.Y;
    const bool leftFirst = q < node.Split;
    Search(leftFirst ? node.Left : node.Right, aQuery);
    // Every record beyond the split is at least as far as the split line, measured by the same
    // expression: rounding is monotonic, so this bound never exceeds a record's own distance.
    // An equal bound is still searched, for a tie with an earlier record.
    const double bound = node.Axis == 0 ? GeoPlanarDistance(aQuery.X, aQuery.Y, node.Split, aQuery.Y)
                                        : GeoPlanarDistance(aQuery.X, aQuery.Y, aQuery.X, node.Split);
    if (bound <= aQuery.Best)
        Search(leftFirst ? node.Right : node.Left, aQuery);
}

int TGeoNearestIndex::Nearest(const std::vector<TGeoPointGNSS> &aPoints, double aX, double aY,
                              bool aSkipWithoutHeight, const QString &aExcludeName, double &aBest) const
{
    if (FNodes.empty())
        return -1;
    TQuery query{aPoints, aX, aY, aSkipWithoutHeight, aExcludeName, aBest, -1};
    Search(0, query);
    if (query.BestIdx >= 0)
        aBest = query.Best;
    return query.BestIdx;
}
