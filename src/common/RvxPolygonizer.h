// Polygon building from loose line segments: the edges of lines, polylines and polygons picked
// in a drawing are snapped where their ends nearly meet, split where they cross or touch, cleared
// of dangling pieces, walked into closed rings and nested into outlines with holes. Results are
// flat (Z = 0). Used by the CAD model's clipping tools and by the terrain tools.
//
// Tolerances: coordinates are rounded to 4 decimals when segments are added; 0.0001 is the
// snapping, splitting, short-segment and equal-segment tolerance; ends are shared by exact
// equality once snapping is done.
#pragma once

#include "CadTypes.h"
#include "PointListImpl.h"

#include <memory>
#include <vector>

/// \brief The tolerance of snapping, splitting and segment comparison (metres).
inline constexpr double RvxPolygonizerTolerance = 0.0001;

/// \brief One segment of the builder.
struct TRvxVector
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    /// \brief Walked from the second end to the first; the "done" mark of the crossing split.
    bool BackwardMark = false;
    /// \brief Walked from the first end to the second.
    bool ForwardMark = false;
};

/// \brief The builder's segments, owned by value; positions change when segments are removed.
using TRvxVectorList = std::vector<TRvxVector>;

/// \brief One result polygon: its outline and the result polygons directly inside it.
struct TPolygonWithHoles
{
    /// \brief The ring's corners, counter-clockwise (X east, Y north), Z = 0, the first corner
    /// not repeated at the end.
    TPointList Outline;
    /// \brief Other entries of the same result list that lie directly inside (not owned).
    std::vector<TPolygonWithHoles *> Holes;
};

using TPolygonWithHolesList = std::vector<std::unique_ptr<TPolygonWithHoles>>;

/// \brief Builds closed polygons with holes from line segments.
///
/// Calling order: AddVector / AddVectors / AddVectorsOrSubstarctIfExists any number of times,
/// then CreatePolygons or CreateJoinPolygons, then read ResultPolygonsList (absent when no
/// polygon was formed). The segment list is changed in place by the snapping, splitting and
/// removal of CreatePolygons.
class TRvxPolygonizer
{
public:
    TRvxPolygonizer();
    ~TRvxPolygonizer();
    TRvxPolygonizer(const TRvxPolygonizer &) = delete;
    TRvxPolygonizer &operator=(const TRvxPolygonizer &) = delete;

    /// \brief Appends the segment Point1 -> Point2 (X and Y only).
    void AddVector(const TCadPoint3D &Point1, const TCadPoint3D &Point2);
    /// \brief Appends a segment, each coordinate rounded to 4 decimals (ties to even); equal
    /// segments are added again.
    void AddVector(double x1, double y1, double x2, double y2);
    /// \brief Appends point i -> point i + 1 for every pair and, when IsClosed, last -> first
    /// (so a single point gives one zero-length segment). An empty or absent list adds nothing.
    void AddVectors(const std::shared_ptr<IPoint3DList> &Vertices, bool IsClosed);
    /// \brief Walks the ring from its last point to its first (point a -> point a - 1, point 0 ->
    /// the last point). A segment equal within 0.0001 in either direction to one already in the
    /// list removes that one instead of being added: edges shared by two rings cancel.
    void AddVectorsOrSubstarctIfExists(const std::shared_ptr<IPoint3DList> &Vectors);

    /// \brief Builds ResultPolygonsList from the segments, replacing any earlier result.
    void CreatePolygons();
    /// \brief CreatePolygons; when more than one polygon results, the segments are replaced by
    /// the outlines with shared edges cancelled and the polygons built again, so neighbouring
    /// polygons merge.
    void CreateJoinPolygons();
    /// \brief Frees result polygon Index and drops it from the other polygons' holes. An index
    /// outside the result list throws EListError.
    void DeletePolygon(int Index);

    TRvxVectorList SrcVectorList;
    /// \brief The result polygons; absent before CreatePolygons and when none was formed.
    std::unique_ptr<TPolygonWithHolesList> ResultPolygonsList;
};

/// \brief (X, Y) lies inside the polygon's outline and, with CheckHoles, inside none of its
/// holes' outlines (the holes' own holes are not looked at).
bool IsPointInPolygonWithHoles(const TPolygonWithHoles &Polygon, bool CheckHoles, double X,
                               double Y);
/// \brief Every corner of Inner's outline lies inside Outer's outline (holes not considered).
bool IsPolygonInsidePolygon(const TPolygonWithHoles &Inner, const TPolygonWithHoles &Outer);
