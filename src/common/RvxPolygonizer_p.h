// The steps of TRvxPolygonizer::CreatePolygons, each in two forms that give the same result: the
// straightforward scan over all segment pairs, and the search through a uniform cell grid that
// the builder uses. The scans stay as the reference the grid search is tested against.
#pragma once

#include "RvxPolygonizer.h"

namespace rvxpoly
{

enum class TSearch
{
    Grid,     ///< candidates from a uniform cell grid (the builder's own path)
    AllPairs, ///< every pair of segments (the reference)
};

/// \brief |a - b| < 0.0001 for each coordinate, with b read forwards or backwards.
bool SameSegmentWithin(const TRvxVector &a, const TRvxVector &b);
/// \brief Deletes (last to first) every segment shorter than 0.0001.
void RemoveShortSegments(TRvxVectorList &L);
/// \brief Deletes every segment equal (SameSegmentWithin) to an earlier one.
void RemoveDuplicateSegments(TRvxVectorList &L, TSearch s);
/// \brief Snaps ends within 0.0001 of another segment's end onto it and splits a segment where
/// another one's first end touches it, until a pass splits nothing. Returns whether any
/// coordinate changed.
bool SnapAndSplitAtEnds(TRvxVectorList &L, TSearch s);
/// \brief Splits segments at crossings until none is left; returns whether any was split.
bool SplitAtCrossings(TRvxVectorList &L, TSearch s);
/// \brief Deletes, until none is left, every segment with an end that no other segment shares.
void RemoveDanglingSegments(TRvxVectorList &L, TSearch s);
/// \brief Walks the segments into rings and keeps those that bound a face (counter-clockwise).
TPolygonWithHolesList TraceRings(TRvxVectorList &L, TSearch s);
/// \brief Fills the holes: the polygons inside each polygon and not inside another of its holes.
void AssignHoles(TPolygonWithHolesList &Polygons, TSearch s);
/// \brief The whole of CreatePolygons with the given search.
void CreatePolygons(TRvxPolygonizer &P, TSearch s);

} // namespace rvxpoly
