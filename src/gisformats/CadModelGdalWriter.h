// Writes CAD-model entities into OGR data sources: one OGR layer per CAD layer (optionally per
// CAD layer and entity kind), one feature per entity, one string field per attribute name (the
// columns of the attribute table engine) plus optional fields for the CAD layer and the CAD
// display properties. The file writers make GML, GeoJSON and ESRI shapefiles; the memory writer
// fills an in-memory data source for the buffer tool.
//
// A feature of several parts is one feature: a complex entity, or the entities linked by
// "LINK=" + handle to the one carrying the attributes (as a DXF keeps a polygon's holes and a
// multipolygon's parts), gives a polygon with its holes, a multipolygon or a multi line string.
//
// Files are written beside their targets and moved over them only when complete; file names
// made from layer names are cleaned so that they stay in the chosen folder.
#pragma once

#include "CadModelIntf.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

class GDALDataset;
class GDALDriver;
class OGRFeature;
class OGRLayer;
class OGRSpatialReference;

/// \brief The writer of CAD-model entities into an OGR data source.
class TCadModelGdalWriter
{
public:
    /// \brief Where progress, errors and warnings of a run go.
    class ICallBack
    {
    public:
        virtual ~ICallBack() = default;
        /// \brief Negative: minus the number of entities to write (sent once, first); positive:
        /// the number of features written so far.
        virtual void ProgressBar(int Value) = 0;
        /// \brief The message of an error that ended the run.
        virtual void ShowError(const QString &aText) = 0;
        /// \brief The warnings of the run, one per line.
        virtual void ShowInfo(const QString &aText) = 0;
    };

    enum TOption { optTreatCadLayerAsAttribute = 1, optTreatCadPropertiesAsAttributes = 2 };
    /// \brief A set of TOption flags.
    using TOptions = int;

    using TOnEntityPrepare = std::function<void(TCadModelGdalWriter &Sender, const std::shared_ptr<ICadModelEntity> &aEntity)>;
    using TOnFeatureCreated = std::function<void(TCadModelGdalWriter &Sender, OGRFeature *aFeature,
                                                 const std::shared_ptr<ICadModelEntity> &aSourceEntity)>;
    using TOnCloseDataSource = std::function<void(TCadModelGdalWriter &Sender, GDALDataset *aDataSource)>;

    /// \brief The source is the document's model space.
    TCadModelGdalWriter(const std::shared_ptr<ICadModelDocument> &document, std::shared_ptr<ICallBack> aCallback);
    TCadModelGdalWriter(const std::shared_ptr<ICadModelEntities> &aEntities, std::shared_ptr<ICallBack> aCallback);
    virtual ~TCadModelGdalWriter();
    TCadModelGdalWriter(const TCadModelGdalWriter &) = delete;
    TCadModelGdalWriter &operator=(const TCadModelGdalWriter &) = delete;

    /// \brief Runs the export. Errors go to the callback's ShowError (and LastError); nothing is
    /// raised to the caller.
    void Start();

    TOptions Options() const { return fOptions; }
    void SetOptions(TOptions aOptions) { fOptions = aOptions; }
    const std::shared_ptr<ICadModelEntities> &Entities() const { return fEntities; }
    void SetOnEntityPrepare(TOnEntityPrepare aHandler) { fOnEntityPrepare = std::move(aHandler); }
    void SetOnFeatureCreated(TOnFeatureCreated aHandler) { fOnFeatureCreated = std::move(aHandler); }
    void SetOnCloseDataSource(TOnCloseDataSource aHandler) { fOnCloseDataSource = std::move(aHandler); }
    /// \brief The coordinate system of the output layers (copied; absent for none). A shapefile
    /// gets it as its .prj, GML as the srsName, GeoJSON as its "crs" member.
    void SetSpatialReference(const OGRSpatialReference *aSrs);

    /// \brief A callback over three optional procedures.
    static std::shared_ptr<ICallBack> CallbackFactory(std::function<void(int)> aProgressBarProc,
                                                      std::function<void(const QString &)> aShowErrorProc,
                                                      std::function<void(const QString &)> aShowInfo);

    /// \brief Writing a drawing too large to hold at once: its entities come in batches, twice.
    /// StreamColumns takes every batch in order (the first reading: the columns and their
    /// widths); StreamFits then tells whether the batches can be written so, giving the output
    /// Start would make of all their entities together: there is at least one, they all go to
    /// one output layer and none is a part linked to another. When it does, StreamRows takes the
    /// same batches in the same order (each entity's feature is written as it comes) and
    /// EndStream ends the run as Start does: the callback, LastError and Warnings are as after
    /// Start. The writer's own list of entities is not read.
    void StreamColumns(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch);
    bool StreamFits() const;
    void StreamRows(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch);
    void EndStream();
    /// \brief Ends a streamed run with this error before EndStream: nothing it wrote is put in
    /// place (the batches turned out not to be the ones the columns were made of).
    void AbandonStream(const QString &aError);

    /// \brief The error that ended the last run (empty when it ran through).
    QString LastError() const { return fLastError; }
    /// \brief The warnings of the last run, each text once.
    QStringList Warnings() const { return fWarnings; }
    /// \brief Features written by the last run.
    qint64 FeaturesWritten() const { return fFeaturesWritten; }
    /// \brief Features the output refused (reported among the warnings and passed over).
    qint64 FailedFeatures() const { return fFailedFeatures; }

    /// \brief An output layer and its table (inside the writer).
    struct TLayerData;
    struct TTable;

protected:

    /// \brief Opens the data source of an output layer; null when it cannot.
    virtual GDALDataset *CreateDataSource(GDALDriver *aDriver, const QString &aKey);
    /// \brief Closes a data source; aCompleted is false when the run ended with an error in it.
    virtual void CloseDataSource(GDALDataset *aDataSource, bool aCompleted);
    /// \brief The field name a column gets (the base keeps it).
    virtual void NormalizeFieldName(QString &aName);
    /// \brief The name of the OGR layer of an output layer key.
    virtual QString OgrLayerName(const QString &aKey) { return aKey; }
    /// \brief Creation options of the data source and its layers (KEY=VALUE).
    virtual QStringList DataSourceOptions() { return {}; }
    virtual QStringList LayerOptions() { return {}; }
    /// \brief The output layer an entity goes to before any split by kind.
    virtual QString LayerKeyOf(const std::shared_ptr<ICadModelEntity> &aEntity);
    /// \brief Widths are counted in UTF-8 bytes and bounded (shapefile DBF fields).
    virtual bool FieldWidthInBytes() { return false; }
    /// \brief Called once the run is over (also after an error).
    virtual void RunFinished() {}

    void AddWarning(const QString &aText);
    /// \brief Ends the run with this message.
    [[noreturn]] void Fail(const QString &aText);
    /// \brief The name the current data source was created under (file writers).
    QString fFileName;
    /// \brief The file the user gets from the current data source, as messages name it (a
    /// file writer creates it in a staging folder first); empty: fFileName is that file.
    QString fReportName;
    /// \brief The name messages give the current data source.
    const QString &ReportName() const { return fReportName.isEmpty() ? fFileName : fReportName; }

    std::shared_ptr<ICadModelEntities> fEntities;
    bool fDivideByType = false;
    bool fOneLayerByDataSource = false;
    /// The first kind of a split layer keeps the plain key (a single-file shapefile export).
    bool fFirstKindKeepsKey = false;
    /// The CAD layer may be added as an attribute.
    bool fLayerAttributeAllowed = true;
    std::shared_ptr<ICallBack> fCallback;
    QString fDriverName;
    std::unique_ptr<OGRSpatialReference> fSrs;

private:
    void WriteLayers();
    void GroupEntitiesByLayer();
    /// Takes the parts linked to another entity out of the list and keeps them under it.
    void LinkParts(std::vector<std::shared_ptr<ICadModelEntity>> &aEntities);
    /// The parts linked to an entity (null when none).
    const std::vector<std::shared_ptr<ICadModelEntity>> *LinkedPartsOf(const ICadModelEntity *aEntity) const;
    /// Whether any vertex of the output layers' entities lies off the zero height.
    bool HasHeights(const std::vector<TLayerData *> &aLayers) const;
    /// The layer's table engine and its first reading (run now, or streamed by the caller).
    void BuildLayerTable(TLayerData &aLayer, bool aStreamed = false);
    void CreateFields(OGRLayer *aOgrLayer, const QString &aLayerName, std::vector<TLayerData *> &aLayers);
    /// Where the second reading's rows go: each row's feature is written to aOgrLayer.
    void PrepareRows(OGRLayer *aOgrLayer, const QString &aLayerName, TLayerData &aLayer);
    void WriteLayerFeatures(OGRLayer *aOgrLayer, const QString &aLayerName, TLayerData &aLayer);
    /// Opens the data source of an output layer (a warning when it cannot); the field names
    /// taken start afresh unless aKeepFieldNames.
    bool OpenDataSource(GDALDriver *aDriver, const QString &aKey, bool aKeepFieldNames = false);
    /// Creates the OGR layer of an output layer; null, with aFailure, when it cannot.
    OGRLayer *CreateOgrLayer(const QString &aKey, QString &aFailure);
    /// The end of every run: what is open is closed, the callback told.
    void FinishRun();
    /// Runs a step of a run unless an error ended it: an error ends the run (LastError).
    template <typename TStep>
    void Guarded(TStep &&aStep);
    OGRFeature *CreateFeatureFor(OGRLayer *aOgrLayer, const std::shared_ptr<ICadModelEntity> &aEntity);
    void CloseCurrent(bool aCompleted);

    std::vector<std::unique_ptr<TLayerData>> fLayerList;
    // A streamed run (StreamColumns ... EndStream).
    struct TStream;
    std::unique_ptr<TStream> fStream;
    // The parts of multi-part features, under the entity that carries the feature's attributes.
    QHash<const ICadModelEntity *, std::vector<std::shared_ptr<ICadModelEntity>>> fLinkedParts;
    TOnEntityPrepare fOnEntityPrepare;
    TOnFeatureCreated fOnFeatureCreated;
    TOnCloseDataSource fOnCloseDataSource;
    TOptions fOptions;
    QStringList fWarnings;
    QString fLastError;
    GDALDataset *fDataSource = nullptr;
    qint64 fFeaturesWritten = 0;
    qint64 fDataSourceFeatures = 0;
    qint64 fFailedFeatures = 0;
    // The OGR layer being written holds no heights: its geometries are written flat, as the
    // flat data they came from.
    bool fFlatLayer = false;
    // Attribute name -> output field name, and the field names taken (upper case), per data source.
    QHash<QString, QString> fFieldNames;
    QSet<QString> fUsedFieldNames;
};

/// \brief The options a new writer starts with: {optTreatCadPropertiesAsAttributes}.
extern TCadModelGdalWriter::TOptions GdalWriterDefaultOptions;

/// \brief How a file writer lays out several output layers.
enum class TMultiLayerMode { mlFile, mlFolder };

/// \brief The base of the writers of files.
class TCadModelGdalFileWriter : public TCadModelGdalWriter
{
public:
    using TCadModelGdalWriter::TCadModelGdalWriter;
    ~TCadModelGdalFileWriter() override;

    /// \brief The target: a file (mlFile) or a folder (mlFolder). Returns the writer itself.
    TCadModelGdalFileWriter &WriteParams(const QString &aPath, TMultiLayerMode aMultiLayerMode);
    /// \brief The files the last run put in place.
    QStringList WrittenFiles() const { return fWrittenFiles; }
    /// \brief Files of an earlier shapefile of a written name (its .prj, .cpg, indexes) that the
    /// new one does not have, removed so that they are not read as the new file's.
    QStringList RemovedFiles() const { return fRemovedFiles; }

    /// \brief The open-file filter and extension registered for a writer class; empty when none.
    static QString GetOpenFileFilter(std::type_index aClass);
    static QString GetFileExt(std::type_index aClass);
    static void RegisterFileFormat(std::type_index aClass, const QString &aFilter, const QString &aExtension);
    static void UnregisterFileFormat(std::type_index aClass);
    QString OpenFileFilter() const { return GetOpenFileFilter(typeid(*this)); }
    QString DefaultFileExt() const { return GetFileExt(typeid(*this)); }

    /// \brief A file name made from a layer name: characters that a file name cannot hold or
    /// that would lead out of the folder become "_", and it never starts with a dot.
    static QString SafeFileName(const QString &aName);

protected:
    /// \brief Sets the driver, the mode, the split by kind and the extension (with its dot).
    virtual void SetupFormat() = 0;
    void SetupFormat(const QString &aDriver, TMultiLayerMode aMode, bool aDivideByType, const QString &aExt);
    GDALDataset *CreateDataSource(GDALDriver *aDriver, const QString &aKey) override;
    void CloseDataSource(GDALDataset *aDataSource, bool aCompleted) override;
    void RunFinished() override;
    /// \brief The name of the data source of an output layer, inside the staging folder.
    virtual QString GetDataSourceName(const QString &aKey);
    /// \brief The file name (without extension) of an output layer's files.
    QString FileBaseName(const QString &aKey);
    /// \brief The folder the finished files are moved to.
    QString TargetFolder() const;

    QString fPath;
    TMultiLayerMode fMultiLayerMode = TMultiLayerMode::mlFolder;
    QString fFileExt;

private:
    bool Stage();
    void RemoveStaleCompanions(const QFileInfoList &aWritten, const QString &aTargetFolder);
    std::unique_ptr<QTemporaryDir> fStaging;
    QHash<QString, QString> fBaseNames;  // output key -> file base name
    QSet<QString> fUsedBaseNames;        // upper-case, so that names differing in case stay apart
    QStringList fWrittenFiles;
    QStringList fRemovedFiles;
    int fStagedSources = 0;
};

/// \brief GML files (with their schema) through GDAL's GML driver.
class TCadModelGdalGMLWriter : public TCadModelGdalFileWriter
{
public:
    using TCadModelGdalFileWriter::TCadModelGdalFileWriter;

protected:
    using TCadModelGdalFileWriter::SetupFormat;
    void SetupFormat() override;
    /// \brief Layer and field names become element names: one that cannot start an XML name
    /// (layer "0", a field "1pole") gets a "_" before it.
    void NormalizeFieldName(QString &aName) override;
    QString OgrLayerName(const QString &aKey) override;
};

/// \brief One GeoJSON document (GDAL's GeoJSON driver) in the drawing's coordinates, with its
/// "crs" member; always one file with one layer.
class TCadModelGdalGeoJSONWriter : public TCadModelGdalFileWriter
{
public:
    using TCadModelGdalFileWriter::TCadModelGdalFileWriter;

protected:
    using TCadModelGdalFileWriter::SetupFormat;
    void SetupFormat() override;
    QStringList LayerOptions() override;
};

/// \brief ESRI shapefiles in UTF-8 with their .cpg; one shapefile per CAD layer and kind in
/// folder mode, the named file (and one beside it per further kind) in file mode.
class TCadModelGdalSHPWriter : public TCadModelGdalFileWriter
{
public:
    using TCadModelGdalFileWriter::TCadModelGdalFileWriter;

protected:
    using TCadModelGdalFileWriter::SetupFormat;
    void SetupFormat() override;
    void NormalizeFieldName(QString &aName) override;
    QStringList LayerOptions() override;
    QString LayerKeyOf(const std::shared_ptr<ICadModelEntity> &aEntity) override;
    QString OgrLayerName(const QString &aKey) override { return FileBaseName(aKey); }
    QString GetDataSourceName(const QString &aKey) override;
    bool FieldWidthInBytes() override { return true; }
    /// \brief The files are written through a write buffer (see the unit).
    GDALDataset *CreateDataSource(GDALDriver *aDriver, const QString &aKey) override;
};

/// \brief An OGR in-memory data source (the buffer tool's input).
class TCadModelGdalMemoryWriter : public TCadModelGdalWriter
{
public:
    TCadModelGdalMemoryWriter(const std::shared_ptr<ICadModelDocument> &document, std::shared_ptr<ICallBack> aCallback);
    TCadModelGdalMemoryWriter(const std::shared_ptr<ICadModelEntities> &aEntities, std::shared_ptr<ICallBack> aCallback);
};
