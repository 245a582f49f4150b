// Reads any vector data source that GDAL/OGR opens (ESRI shapefiles, GeoJSON, GML, KML, DXF,
// DGN ...) into CAD-model entities: one entity per feature (a complex entity or a joined
// polyline for a multi-part geometry), the feature's fields as its attribute string. DXF and DGN
// sources give their CAD properties through the driver's special fields. Geographic layers are
// reprojected into a target system when one is set.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GDALDataset;
class OGRLayer;
class OGRFeature;
class OGRGeometry;
class OGRSpatialReference;
class OGRCoordinateTransformation;

/// \brief Opens a vector source read-only through GDAL (null when it cannot). Reading leaves the
/// source's folder as it was: a GML source is opened so that GDAL writes no schema file (.gfs)
/// beside it. The caller owns the dataset (GDALClose or GDALDatasetUniquePtr).
GDALDataset *OpenGdalVectorSource(const QString &aPath);

/// \brief The reader of OGR vector sources.
class TCadModelGdalReader
{
public:
    /// \brief What the OnCreateEntity handler learns of one created entity.
    class TCreateEntityData
    {
    public:
        OGRFeature *Fetuare = nullptr;
        /// OGR type of the geometry that holds the one read; 100 for the feature's own geometry.
        int ParentGeometryType = 100;
        const OGRGeometry *Geometry = nullptr;
        std::shared_ptr<ICadModelEntity> Entity;
        QString XDataString;
        /// Name of the feature's definition (the layer name for most drivers).
        QString FetuareType;
        bool Accepted() const { return fAccepted; }
        /// \brief The entity is deleted from its collection.
        void Reject() { fAccepted = false; }

    private:
        bool fAccepted = true;
    };
    using TOnCreateEntity = std::function<void(TCadModelGdalReader &Sender, TCreateEntityData &Data)>;

    /// \brief The target is the document's model space.
    explicit TCadModelGdalReader(const std::shared_ptr<ICadModelDocument> &aDocument);
    /// \brief The target is that collection.
    explicit TCadModelGdalReader(const std::shared_ptr<ICadModelEntities> &aEntities);
    ~TCadModelGdalReader();
    TCadModelGdalReader(const TCadModelGdalReader &) = delete;
    TCadModelGdalReader &operator=(const TCadModelGdalReader &) = delete;

    /// \brief Sets the target system of geographic layers from a PROJ.4 definition; false (the
    /// earlier target kept) when OGR rejects it.
    bool SetProjection(const QString &proj4param);
    /// \brief Sets the target system from a spatial reference (copied); absent removes it.
    void SetTargetSrs(const OGRSpatialReference *aSrs);

    /// \brief Reads every layer of the source; false, with LastError set, when it cannot be opened.
    bool ReadFile(const QString &path);
    /// \brief Reads every layer of a data source the caller opened, in layer order.
    void ReadOgrDataSet(GDALDataset *VectDS);
    /// \brief Reads one layer.
    void ReadOgrLayer(OGRLayer *layer);

    /// \brief The document that owns the target collection; absent when none.
    std::shared_ptr<ICadModelDocument> Document() const;
    const TOnCreateEntity &OnCreateEntity() const { return fOnCreateEntity; }
    void SetOnCreateEntity(TOnCreateEntity aHandler) { fOnCreateEntity = std::move(aHandler); }

    /// \brief After each feature that leaves aSize or more entities in the target collection, the
    /// handler is called (never when absent): it may take entities out of the collection, so that
    /// a source too large to hold is read batch by batch.
    void SetBatchHandler(int aSize, std::function<void()> aHandler)
    {
        fBatchSize = aSize;
        fBatchHandler = std::move(aHandler);
    }

    /// \brief Why the last ReadFile failed (file and cause).
    QString LastError() const { return fLastError; }
    /// \brief What was passed over or could not be reprojected, one line each, naming file, layer
    /// and feature. At most a few hundred lines; the rest are counted in the last one.
    QStringList Warnings() const;
    /// \brief Features passed over because their geometry was broken or failed to reproject.
    int SkippedFeatures() const { return fSkippedFeatures; }
    /// \brief Features that gave no entity for want of a geometry (none, or an empty one): their
    /// attributes have nothing to go with in a drawing.
    int FeaturesWithoutGeometry() const { return fFeaturesWithoutGeometry; }
    /// \brief Features read (entities made or not).
    qint64 FeaturesRead() const { return fFeaturesRead; }
    /// \brief Features the driver could not read whole (it reported a read error with them and
    /// gave no geometry): lost, not features without a geometry.
    int UnreadFeatures() const { return fUnreadFeatures; }
    /// \brief The names of the first unread features ("plik, warstwa \"x\", obiekt 2").
    QStringList UnreadFeatureNames() const { return fUnreadFeatureNames; }
    /// \brief True when a layer's reading stopped at a record the driver could not read: the
    /// rest of that layer is lost, uncounted.
    bool ReadStopped() const { return fReadStopped; }

    /// \brief Block inserted for point features; empty gives plain points.
    QString DefaultSymbolName;
    /// \brief Each OGR layer's features (of a GeoPackage, KML folders, a GeoJSON file) go to the
    /// drawing's layer of its name, so that the layers stay apart and keep their names; off,
    /// they go to the active layer. DXF and DGN sources name the layer of each feature themselves.
    bool OgrLayersAsCadLayers = false;

private:
    struct TLayerFields;
    void ReadOgrFeature(OGRFeature *aFeature, const TLayerFields &aFields);
    void ReadOgrGeometry(const OGRGeometry *aGeometry, int aParentType, const QString &aFetuareType,
                         std::shared_ptr<ICadModelEntity> &aEntity, double aElevation,
                         const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aText);
    void AddWarning(const QString &aText);
    QString FeatureName(OGRFeature *aFeature) const;

    std::shared_ptr<ICadModelEntities> fEntities;
    bool isDXF = false;
    bool isDGN = false;
    std::unique_ptr<OGRSpatialReference> DstProj;
    std::unique_ptr<OGRCoordinateTransformation> fTransformation;
    OGRFeature *fCurrentFetuare = nullptr;
    QString fCurrentXDataString;
    qsizetype fXDataCapacity = 0; // the longest attribute string of the read so far
    TOnCreateEntity fOnCreateEntity;
    int fBatchSize = 0;
    std::function<void()> fBatchHandler;
    bool TransformEnabled = false;
    bool isLatLon = false;

    QString fSourceName;
    QString fLayerName;
    QString fLastError;
    QStringList fWarnings;
    int fWarningsDropped = 0;
    int fSkippedFeatures = 0;
    int fFeaturesWithoutGeometry = 0;
    qint64 fFeaturesRead = 0;
    int fUnreadFeatures = 0;
    QStringList fUnreadFeatureNames;
    bool fReadStopped = false;
    bool fCurrentFeatureDamaged = false; // the driver reported a read error with the current feature
};
