// The terrain balance: the areas of the closed shapes of a drawing summed layer by layer inside a
// closed polygon (the buffer), with the whole areas of the shapes the buffer touches and the
// layers' areas over the whole drawing. Shapes cut by the buffer's border are cut with the
// polygon builder.
#pragma once

#include "cadmodel/CadModelIntf.h"

#include <QString>

#include <memory>
#include <vector>

struct TTerrainBalanceAccess;

/// \brief Balance computations (class operations only).
class TTerrainBalance
{
public:
    TTerrainBalance() = delete;

    /// \brief The areas of one layer.
    class TResult
    {
    public:
        explicit TResult(const QString &aLayer) : fLayer(aLayer) {}
        const QString &Layer() const { return fLayer; }
        double SurfaceBuffer() const { return fSurfaceBuffer; }
        double SurfaceAll() const { return fSurfaceAll; }
        double SurfaceGlobal() const { return fSurfaceGlobal; }

    private:
        friend struct TTerrainBalanceAccess;
        QString fLayer;
        double fSurfaceBuffer = 0.0; ///< the area of the layer's closed shapes inside the buffer
        double fSurfaceAll = 0.0;    ///< the whole area of the shapes that lie in the buffer wholly or in part
        double fSurfaceGlobal = 0.0; ///< the area of all shapes with an area on the layer
    };
    using TResultList = std::vector<std::unique_ptr<TResult>>;

    /// \brief The balance of the closed shapes of aSourceEntities (the buffer itself, by handle,
    /// left out) against the buffer polygon; one result per layer in the order the layers are
    /// first met. aResult is empty when no closed shape touched the buffer.
    static void BalanceOnBuffer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities,
                                const std::shared_ptr<ICadModelPolylineEntity> &aBuffer,
                                std::unique_ptr<TResultList> &aResult);
    /// \brief The sum of the absolute areas of the layer's entities with an area, in all three fields.
    static void BalanceOnLayer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities,
                               const QString &aLayer, std::unique_ptr<TResult> &aResult);
    /// \brief The closed outline of the box of all entities, used as the buffer of the whole-drawing
    /// balance (closed, so that shapes touching the extent are cut against all four sides);
    /// absent when the entities have no box.
    static std::shared_ptr<ICadModelPolylineEntity> ExtentBuffer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities);
};
