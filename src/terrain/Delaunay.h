// The triangulated irregular network of a terrain model: a cloud of 3D points triangulated on X
// and Y (Z carried along), written into a CAD-model entity list as closed three-vertex 3D
// polylines of the 3D-face kind (polyline kind 6), counter-clockwise with X to the east.
//
// The triangulation is incremental (points inserted along a Hilbert curve, each found by a walk
// from the last insertion, the conflicting triangles replaced by a fan around the new point).
// The hull is handled with triangles that share one vertex at infinity, so the result covers
// the convex hull exactly, with no super-triangle whose corners would have to lie "far enough".
// Orientation and in-circle decisions are exact (ExactPredicates.h), so national coordinates and
// cocircular grids give a valid Delaunay triangulation. Coordinates are written as they were given.
#pragma once

#include "LargeBlockAllocator.h"

#include "cadmodel/CadModelIntf.h"

#include <cstdint>
#include <memory>
#include <vector>

/// \brief One point of the model.
struct dVertex
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// \brief One triangle: 1-based positions in the vertex list, counter-clockwise.
struct dTriangle
{
    int vv0 = 0;
    int vv1 = 0;
    int vv2 = 0;
};

/// \brief Triangulation of a point cloud.
///
/// Calling order: AddPoint any number of times (directly or through AddEntityPointsToDelaunay),
/// Mesh once, then AddTrianglesToEntities and/or Area.
class TDelaunay
{
public:
    /// \brief Z of a point without a height.
    static constexpr double NoHeight = 1e20;
    /// \brief Two points closer than this in both X and Y are the same point.
    static constexpr double DuplicateDistance = 1e-6;

    TDelaunay();
    ~TDelaunay();
    TDelaunay(const TDelaunay &) = delete;
    TDelaunay &operator=(const TDelaunay &) = delete;

    /// \brief Largest magnitude of X and Y that is triangulated. Far beyond any survey
    /// coordinate, and small enough that the exact in-circle test (of the fourth degree in the
    /// coordinates) never overflows: a point beyond it would make the network invalid.
    static constexpr double MaxCoordinate = 1e15;

    /// \brief Adds a point unless a point within 1e-6 in both X and Y is already held (that
    /// first point keeps its Z). A point with a coordinate that is not a finite number, or with
    /// X or Y beyond MaxCoordinate, is left out and counted in SkippedPointCount.
    void AddPoint(double X, double Y, double Z);
    /// \brief AddPoint with Z = 0.
    void AddPoint(double X, double Y);
    /// \brief Room for Count points, so that a large cloud is not copied while it grows.
    void Reserve(int Count);

    /// \brief Triangulates the held points. Fewer than three points, or all points on one line,
    /// give no triangle.
    void Mesh();

    /// \brief The summed 3D area of the triangles (Heron's formula on the 3D side lengths).
    double Area() const;

    /// \brief Writes each triangle into Entities (Add3DPoly, closed, polyline kind 6); with a
    /// Boundary only the triangles whose centroid lies inside it.
    void AddTrianglesToEntities(const std::shared_ptr<ICadModelEntities> &Entities,
                                const std::shared_ptr<IPointList> &Boundary) const;

    /// \brief The number of points held.
    int PointCount() const { return static_cast<int>(fVertices.size()); }
    /// \brief The number of points left out for coordinates that are no number or out of range.
    int SkippedPointCount() const { return fSkipped; }
    /// \brief Point Index (1-based), as given.
    const dVertex &Vertex(int Index) const { return fVertices.at(static_cast<size_t>(Index - 1)); }
    /// \brief The number of triangles; 0 until Mesh has run.
    int TriangleCount() const { return static_cast<int>(fTriangles.size()); }
    /// \brief Triangle Index (1-based).
    const dTriangle &Triangle(int Index) const { return fTriangles.at(static_cast<size_t>(Index - 1)); }

private:
    int PointExists(double X, double Y) const;
    void IndexPoint(int Index);
    void GrowIndex();

    terrain_memory::TLargeVector<dVertex> fVertices;
    terrain_memory::TLargeVector<dTriangle> fTriangles;
    // The duplicate index: buckets of a hash over cells of twice the duplicate distance (the four
    // cells of a 2 x 2 block in one aligned group), chained through fLinks, so that a point is
    // compared only with the points of the cells around it. Each entry carries its cell's tag, so
    // that points of other cells in the same bucket are passed over without being read.
    struct alignas(32) TDupGroup
    {
        int head[4] = {-1, -1, -1, -1};
        std::uint32_t tag[4] = {0, 0, 0, 0};
    };
    struct TDupLink
    {
        int next;
        std::uint32_t tag;
    };
    terrain_memory::TLargeVector<TDupGroup> fBuckets;
    terrain_memory::TLargeVector<TDupLink> fLinks;
    bool fMeshed = false;
    int fSkipped = 0;
};

/// \brief Adds the insertion points of placed entities, the vertices of vertex lists and,
/// recursively, the points of complex entities' members; only points whose Z is neither 0 nor 1e20.
void AddEntityPointsToDelaunay(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, TDelaunay &Delaunay);
