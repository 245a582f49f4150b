// Geometry operations over model entities shared across the system: curves (arcs, circles,
// ellipses, bulged segments) turned into straight segments, entities fed into the polygon
// builder, points collected from entities, holes found among the members of complex entities,
// and entities divided at a boundary polygon into the pieces inside and outside it.
//
// The tool classes have class operations only; their results are new objects owned by the
// caller. New polylines belong to no collection and carry no handle unless stated.
#pragma once

#include "CadModelIntf.h"

#include "common/RvxPolygonizer.h"

#include <functional>
#include <memory>

/// \brief Geometry operations over model entities (never instantiated).
class TCadModelGeometryProcessTools
{
public:
    TCadModelGeometryProcessTools() = delete;

    /// \brief Told about each point offered by ExtractPointsFromEntities: the entity (a member
    /// for complex entities), the point and an accept flag that arrives true; clearing it leaves
    /// the point out.
    using TOnExtractPointsFromEntities = std::function<void(
        const std::shared_ptr<ICadModelEntity> &entity, const TCadPoint3D &point, bool &accept)>;

    /// \brief The one conversion of curves into straight segments: an arc, circle, ellipse or the
    /// bulged segments of a polyarc become a new polyline whose chords stay within Arrow of the
    /// curve (ellipses use a fixed 4 degree step). Absent for other kinds, for an arc too short
    /// to need an inner point and for a polyarc without arc segments.
    static std::shared_ptr<ICadModelPolylineEntity> ConvertArcsToLines(
        const std::shared_ptr<ICadModelEntity> &entity, double Arrow);

    /// \brief Adds the segments of a polyline or polyarc (chords for arcs) and of its holes, or of
    /// every member of a complex entity, to the builder; other kinds add nothing.
    static void AddEntityToPolygonizer(TRvxPolygonizer &Polygonizer,
                                       const std::shared_ptr<ICadModelEntity> &entity);

    /// \brief After CreatePolygons: the first result polygon that holds (E, N) outside its holes,
    /// as a new closed polyline with its holes; absent when none.
    static std::shared_ptr<ICadModelPolylineEntity> GetPolylineInPointFromPolygonizer(
        TRvxPolygonizer &Polygonizer, double E, double N);

    /// \brief Insertion points, vertices and the points of complex members, in enumeration
    /// order, passed through the filter when one is given.
    static std::shared_ptr<IPoint3DList> ExtractPointsFromEntities(
        const std::shared_ptr<ICadModelEntities> &aSourceEntities,
        const TOnExtractPointsFromEntities &aOnFilterPoints);

    /// \brief Moves closed members of complex entities that lie inside an earlier member into that
    /// member's holes; a complex entity left with one member is replaced by it.
    static void DetectInteriorsInComplexes(const std::shared_ptr<ICadModelEntities> &entities);

    /// \brief The pieces of the source entities on one side of the boundary polyline (aInside:
    /// inside). With aBufferRemoveByHandle the boundary's own entity (same non-empty handle) is
    /// deleted from the source collection first.
    static void DropEntitiesByPolygon(const std::shared_ptr<ICadModelEntities> &aSourceEntities,
                                      const std::shared_ptr<ICadModelPolylineEntity> &aPolygon,
                                      std::shared_ptr<ICadModelEntities> &aDroppedEntities,
                                      bool aBufferRemoveByHandle, bool aInside);
    /// \brief As above, the boundary given as a point list (a ring whether or not it repeats its
    /// first point).
    static void DropEntitiesByPolygon(const std::shared_ptr<ICadModelEntities> &aSourceEntities,
                                      const std::shared_ptr<IPointList> &aPolygon,
                                      std::shared_ptr<ICadModelEntities> &aDroppedEntities,
                                      bool aInside);
};

/// \brief Divides entities at a boundary polygon and hands every piece to a callback (never
/// instantiated).
///
/// Open lines are cut where they cross the boundary; closed ones are overlaid with the boundary
/// area. Arcs, circles, ellipses and bulged polylines are divided through their converted lines
/// (deviation 0.1). Pieces are polylines with the source's properties, xdata and handle; their
/// vertices keep the source's heights, interpolated at the crossings. Points, texts, block
/// references and complex entities are neither divided nor reported. The boundary entity itself
/// is skipped when it is among the sources; the boundary is not changed.
class TEntitiesDivideInsideOutside
{
public:
    TEntitiesDivideInsideOutside() = delete;

    /// \brief The input and the receiver of the pieces.
    class ICallback
    {
    public:
        virtual ~ICallback() = default;
        /// \brief The entities to divide.
        virtual std::shared_ptr<ICadModelEntities> GetSourceEntities() = 0;
        /// \brief The boundary polyline (its vertex list taken as a ring).
        virtual std::shared_ptr<ICadModelPolylineEntity> GetBuffer() = 0;
        /// \brief One piece of source and its side; an entity that is not cut comes as itself.
        virtual void ProcessEntity(const std::shared_ptr<ICadModelEntity> &source,
                                   const std::shared_ptr<ICadModelEntity> &piece, bool inside) = 0;
        /// \brief What the callback collected.
        virtual std::shared_ptr<ICadModelEntities> GetDroppedEntities() = 0;
    };

    /// \brief Hands every piece of every source entity to aCallback; returns aCallback.
    static std::shared_ptr<ICallback> Run(const std::shared_ptr<ICallback> &aCallback);
    /// \brief A new callback that collects the inside pieces.
    static std::shared_ptr<ICallback> GetDefaultCallback(
        const std::shared_ptr<ICadModelEntities> &aSourceEntities,
        const std::shared_ptr<ICadModelPolylineEntity> &aBuffer, bool aBufferRemoveByHandle);
    /// \brief A new callback that collects the outside pieces.
    static std::shared_ptr<ICallback> GetDefaultOutsideCallback(
        const std::shared_ptr<ICadModelEntities> &aSourceEntities,
        const std::shared_ptr<ICadModelPolylineEntity> &aBuffer, bool aBufferRemoveByHandle);
};

/// \brief The default callback: collects the pieces of one side into a new entity list (owning
/// them; an entity that was not cut thereby changes owner).
class TCmDropEntitiesByPolygonCallback : public TEntitiesDivideInsideOutside::ICallback
{
public:
    /// \brief With aRemoveBufferByHandle and a boundary handle that is not empty, the last source
    /// entity with that handle is deleted from aEntities.
    TCmDropEntitiesByPolygonCallback(const std::shared_ptr<ICadModelEntities> &aEntities,
                                     const std::shared_ptr<ICadModelPolylineEntity> &aBuffer,
                                     bool aRemoveBufferByHandle);

    std::shared_ptr<ICadModelEntities> GetSourceEntities() override { return fEntities; }
    std::shared_ptr<ICadModelPolylineEntity> GetBuffer() override { return fBuffer; }
    void ProcessEntity(const std::shared_ptr<ICadModelEntity> &source,
                       const std::shared_ptr<ICadModelEntity> &piece, bool inside) override;
    std::shared_ptr<ICadModelEntities> GetDroppedEntities() override { return fDroppedEntities; }

    std::shared_ptr<ICadModelEntities> fEntities;
    std::shared_ptr<ICadModelPolylineEntity> fBuffer;
    std::shared_ptr<ICadModelEntities> fDroppedEntities;
    /// \brief The side collected: true inside, false outside.
    bool fInside = true;
};
