// Two geometric helpers of the base-map import. A slope (embankment or cutting) arrives as a
// closed outline whose attributes name the points where its crest ends and begins;
// SplitSlopeOutline cuts the outline at those points into the crest and the foot, between which
// hachures are drawn. Files written by GEO-INFO store a few symbols with a rotation or direction
// convention of their own; AdjustGeoInfoSymbols corrects them right after such a file is read.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <memory>
#include <vector>

/// \brief One edge of a slope: its vertices as X, Y and Z arrays, bounded by MaxPoints.
class TSlopeEdge
{
public:
    /// \brief The room of one edge.
    static constexpr int MaxPoints = 1501;

    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Z;

    int Count() const noexcept { return int(X.size()); }
    /// \brief Appends a vertex; false (nothing appended) when the edge is full.
    bool Add(const TCadPoint3D &aPoint);
    TCadPoint3D Point(int aIndex) const { return TCadPoint3D{X[size_t(aIndex)], Y[size_t(aIndex)], Z[size_t(aIndex)]}; }
    void Delete(int aIndex);
    void Clear();
};

/// \name Results of SplitSlopeOutline.
///@{
constexpr int ssoSplit = 1;           ///< both edges have at least two points
constexpr int ssoTooFewPoints = 0;    ///< an edge has fewer, or an edge would exceed its room
constexpr int ssoSecondMarkerMissed = -1;
constexpr int ssoNoOutline = -2;
constexpr int ssoNoMarkers = -3;
///@}

/// \brief Reads a slope marker: two or three invariant numbers separated by blanks; northing
/// first when BaseMapGeoCS is set. Z is 0 without a third number. False for anything else.
bool ParseSlopePoint(const QString &aText, double &X, double &Y, double &Z);

/// \brief Splits the slope's outline at its markers "koniecGorySkarpy" (first) and
/// "poczatekGorySkarpy" (second) into two edges; one of the sso... results. An outline whose
/// edges would hold more than TSlopeEdge::MaxPoints vertices is refused (ssoTooFewPoints, both
/// edges empty).
int SplitSlopeOutline(const std::shared_ptr<ICadModelEntity> &aSlope, TSlopeEdge &aFirstEdge,
                      TSlopeEdge &aSecondEdge);

/// \brief The corrections of symbols read from a GEO-INFO file (producer code 4); nothing for
/// other producers.
void AdjustGeoInfoSymbols(int aGmlType, const std::shared_ptr<ICadModelEntities> &aEntities);
