// A 2-d tree over the positions of a memory point table, so that a nearest-point search visits a
// few records instead of all of them. It answers exactly what the walk in table order answers:
// distances are measured by GeoPlanarDistance, a record wins only when strictly nearer, and of
// equal distances the record earlier in the table wins.
#pragma once

#include "GeoTable.h"

#include <vector>

class TGeoNearestIndex
{
public:
    explicit TGeoNearestIndex(const std::vector<TGeoPointGNSS> &aPoints);

    /// \brief Position (0-based) of the nearest eligible record nearer than aBest, or -1; aBest
    /// receives its distance. A record is eligible unless aExcludeName is not empty and equals its
    /// name, or aSkipWithoutHeight is set and its height is missing.
    int Nearest(const std::vector<TGeoPointGNSS> &aPoints, double aX, double aY, bool aSkipWithoutHeight,
                const QString &aExcludeName, double &aBest) const;

private:
    struct TEntry
    {
        double X, Y;
        int Idx;
    };
    struct TNode
    {
        int Lo, Hi;          // entries [Lo, Hi)
        int Left = -1;       // children; -1 for a leaf
        int Right = -1;
        int Axis = 0;        // 0: X, 1: Y
        double Split = 0.0;  // left entries <= Split <= right entries on the axis
    };
    struct TQuery;

    int Build(int aLo, int aHi);
    void Search(int aNode, TQuery &aQuery) const;

    std::vector<TEntry> FEntries;
    std::vector<TNode> FNodes;
};
