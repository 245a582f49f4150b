// Buffer zones of a given distance around CAD polylines, in two modes: rounded edges through
// OGR's geometry buffer (GEOS), or flat ends through the CAD model's own polyline offset. The
// caller (the main window's "Bufory" command) supplies the source entities, the distance and
// the mode through IGDALBuffers and draws the result document.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <memory>

class GDALDataset;
class TCadModelGdalReader;

/// \brief The buffer tool.
class TGDALBuffers
{
public:
    /// \brief What the buffer tool asks of its caller, in this order.
    class IGDALBuffers
    {
    public:
        virtual ~IGDALBuffers() = default;
        /// \brief The entities to buffer. The tool changes this collection: it must hold copies.
        virtual void GetSourceEntities(std::shared_ptr<ICadModelEntities> &aEntities) = 0;
        /// \brief The buffer distance in drawing units, positive.
        virtual double GetDistance() = 0;
        /// \brief The largest sagitta allowed where curves become chords.
        virtual double GetArrow() = 0;
        /// \brief True for rounded edges (OGR), false for flat ends (offset).
        virtual bool GetNewMode() = 0;
        virtual void ShowError(const QString &aText) = 0;
        virtual void ShowInfo(const QString &aText) = 0;
    };

    /// \brief The attribute that ties each buffer polygon to its source polyline.
    static const QString KeyAttribute;

    /// \brief Buffers the caller's source entities into the model space of aResultDoc; returns
    /// the number of entities added there.
    static int EntityBuffer(const std::shared_ptr<IGDALBuffers> &aSourceData,
                            const std::shared_ptr<ICadModelDocument> &aResultDoc);

private:
    TGDALBuffers(std::shared_ptr<IGDALBuffers> aSourceData, std::shared_ptr<ICadModelDocument> aResultDoc);
    void BufferWithOgr();
    void BufferPolygonsToCad();
    void BufferPolygonToCad(const std::shared_ptr<ICadModelEntity> &aEntity, double distance);
    void BufferDataSource(GDALDataset *aDataSource);
    void BufferLayer(GDALDataset *aBufferDataSource, class OGRLayer *aLayer);

    std::shared_ptr<IGDALBuffers> fSourceData;
    std::shared_ptr<ICadModelDocument> fResultDoc;
    std::shared_ptr<ICadModelEntities> fSourceEntities;
    int fCounter = 0;
};

using IGDALBuffers = TGDALBuffers::IGDALBuffers;
