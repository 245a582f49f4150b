// Break lines in a triangle mesh: every segment of the chosen polylines is made an edge of the
// mesh by exchanging the diagonals of neighbouring triangle pairs (edge flips), so that the
// terrain surface follows ridges, kerbs and banks instead of cutting across them.
//
// The mesh is an entity list whose three-vertex polylines are the triangles; other items are
// left alone. Triangles are changed in place (Set_Vertex): none is added or deleted, so the
// entity objects with their handles and properties stay. An index of the mesh's edges and a grid
// of its triangles serve the searches; crossings are decided exactly. The mesh is not made
// Delaunay again afterwards.
#pragma once

#include "cadmodel/CadModelIntf.h"
#include "cadmodel/CadVectors.h"

#include <memory>

/// \brief Forcing of break lines into a mesh (never instantiated).
class TMeshTools
{
public:
    TMeshTools() = delete;

    /// \brief Largest vertex angle of a quadrilateral whose diagonal may be exchanged (0.99 pi).
    static constexpr double MaxQuadVertexAngle = 3.1101767270538954;

    /// \brief Forces the segments of every vertex-list entity of constraintEdgesEntities (pairs
    /// of consecutive vertices, the closing segment of a closed one, no segment twice) into the
    /// mesh. Returns the number of segments that are not mesh edges when all have been worked on.
    static int ApplyConstraintToMesh(const std::shared_ptr<ICadModelEntitiesCollection> &constraintEdgesEntities,
                                     const std::shared_ptr<ICadModelEntitiesCollection> &triangles);
    /// \brief Forces each segment of the list, in order. A segment is worked on until it is a mesh
    /// edge, or no crossing edge can be flipped any more (a full pass over the queue flips nothing,
    /// or the flips run past a bound); the mesh then stays as it stands. Segments are matched with
    /// mesh vertices in X and Y, so a 2D break line over a 3D mesh is forced in plan. Returns the
    /// number of segments that are not mesh edges when all have been worked on: a segment that
    /// crosses an earlier one flips it out of the mesh again, and that one counts too.
    static int ApplyConstraintToMesh(const TVectorList &constraintEdges,
                                     const std::shared_ptr<ICadModelEntitiesCollection> &triangles);

    /// \brief Some triangle of the mesh has an edge from (x1, y1) to (x2, y2), in either
    /// direction (exact X and Y).
    static bool IsVectorInMesh(double x1, double y1, double x2, double y2,
                               const std::shared_ptr<ICadModelEntitiesCollection> &triangles);
    static bool IsVectorInMesh(const TCadVector3D &vec, const std::shared_ptr<ICadModelEntitiesCollection> &triangles);
};
