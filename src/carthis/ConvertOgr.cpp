// Convert's OGR formats: any vector source GDAL opens (shapefiles, GeoJSON, KML ...) as input;
// ESRI shapefiles, GML and GeoJSON as outputs, in the drawing's coordinate system.
#include "CadModelGdalReader.h"
#include "CadModelGdalWriter.h"
#include "CadModelGeometryProcessTools.h"
#include "CadModelImpl.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"
#include "CoordinateTransformer.h"
#include "Lang.h"
#include "ProjectionsManager.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <ogr_spatialref.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {

/// The spatial reference of a system of the catalogue (by name or "EPSG:nnnn"), easting first;
/// false when the catalogue does not know it.
bool ConvertOgrSystemSrs(const QString &aSystem, OGRSpatialReference &aSrs)
{
    const QString name = TCoordinateTransformer::ResolveSystemName(aSystem);
    if (name.isEmpty())
        return false;
    const TProjectionData data = GlobalProjectionsManager().GetProjectionDataByName(name);
    if (!data.HasData())
        return false;
    bool ok = false;
    if (data.EPSGcode > 0)
        ok = aSrs.importFromEPSG(data.EPSGcode) == OGRERR_NONE;
    if (!ok && !data.Proj4definition.isEmpty())
        ok = aSrs.importFromProj4(data.Proj4definition.toUtf8().constData()) == OGRERR_NONE;
    aSrs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return ok;
}

QString ConvertOgrUnknownSystem(const QString &aFile, const QString &aSystem)
{
    return TranslateUserMsg(QStringLiteral("msgCliOgrUnknownSystem"),
                            QStringLiteral("%1: układ \"%2\" nie ma definicji dla GDAL; zapisano bez układu współrzędnych"))
        .arg(aFile, aSystem);
}

/// "EPSG:nnnn" of a spatial reference: its own EPSG authority, else the one GDAL identifies, else
/// the best match of PROJ's database that GDAL is sure of; empty when none.
QString EpsgOfSrs(const OGRSpatialReference &aSrs)
{
    OGRSpatialReference srs(aSrs);
    const char *node = srs.IsProjected() ? "PROJCS" : srs.IsGeographic() ? "GEOGCS" : nullptr;
    auto authority = [&]() -> QString {
        const char *name = srs.GetAuthorityName(node);
        const char *code = srs.GetAuthorityCode(node);
        if (name && code && QString::fromLatin1(name).compare(QLatin1String("EPSG"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("EPSG:") + QString::fromLatin1(code);
        return QString();
    };
    if (const QString code = authority(); !code.isEmpty())
        return code;
    if (srs.AutoIdentifyEPSG() == OGRERR_NONE)
        if (const QString code = authority(); !code.isEmpty())
            return code;
    int count = 0;
    int *confidence = nullptr;
    OGRSpatialReferenceH *matches = srs.FindMatches(nullptr, &count, &confidence);
    QString found;
    for (int i = 0; i < count && found.isEmpty(); ++i) {
        if (confidence[i] < 90)
            continue;
        const auto *match = OGRSpatialReference::FromHandle(matches[i]);
        const char *name = match->GetAuthorityName(nullptr);
        const char *code = match->GetAuthorityCode(nullptr);
        if (name && code && QString::fromLatin1(name).compare(QLatin1String("EPSG"), Qt::CaseInsensitive) == 0)
            found = QStringLiteral("EPSG:") + QString::fromLatin1(code);
    }
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return found;
}

/// The projected system the source names for its layers (a shapefile's .prj, a GeoJSON crs):
/// the first layer's that has one, as "EPSG:nnnn" or else the catalogue name the reference gives itself.
/// Geographic layers name none here: the reader brings them into the drawing's system.
QString OgrSourceSystem(const QString &aPath)
{
    const GDALDatasetUniquePtr dataset(OpenGdalVectorSource(aPath));
    if (!dataset)
        return QString();
    for (OGRLayer *layer : dataset->GetLayers()) {
        const OGRSpatialReference *srs = layer ? layer->GetSpatialRef() : nullptr;
        if (!srs || !srs->IsProjected())
            continue;
        if (const QString code = EpsgOfSrs(*srs); !code.isEmpty())
            return code;
        // A reference PROJ cannot place counts when the catalogue knows its name; one neither
        // knows says nothing that could be compared.
        if (const char *name = srs->GetName(); name && *name
            && GlobalProjectionsManager().GetProjectionDataByName(QString::fromUtf8(name)).HasData())
            return QString::fromUtf8(name);
    }
    return QString();
}

/// An arc, circle, ellipse or a polyline with an arc segment.
bool ConvertOgrCurved(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const int kind = aEntity->Get_EntityType();
    if (kind == cmeArc || kind == cmeCircle || kind == cmeEllipse)
        return true;
    if (kind == cmePolyarc)
        if (const auto arcs = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity))
            for (int k = 0; k < arcs->Get_VertexCount(); ++k)
                if (arcs->GetBulge(k) != 0)
                    return true;
    return false;
}

/// An entity with its curves as chords within 1 cm: the entity itself when it has none, else a
/// copy that keeps its properties, attributes, handle (parts linked to it still find it) and
/// holes; a complex is copied when any of its members is curved. aDepth bounds nesting.
std::shared_ptr<ICadModelEntity> ConvertOgrChords(const std::shared_ptr<ICadModelEntity> &aEntity, int aDepth = 0)
{
    if (aEntity->Get_EntityType() == cmeComplex) {
        const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity);
        const auto members = complex ? complex->Get_Members() : nullptr;
        if (!members || aDepth > 32)
            return aEntity;
        std::vector<std::shared_ptr<ICadModelEntity>> converted;
        bool changed = false;
        for (int i = 0; i < members->Get_Count(); ++i) {
            const auto member = members->Item(i);
            converted.push_back(member ? ConvertOgrChords(member, aDepth + 1) : member);
            changed = changed || converted.back() != member;
        }
        if (!changed)
            return aEntity;
        auto copy = std::make_shared<CmComplexEntity>();
        for (const auto &member : converted)
            if (member)
                copy->Get_Members()->AddObj(member, false);
        copy->CopyPropertiesFromEntity(aEntity);
        copy->Set_XDataString(aEntity->Get_XDataString());
        copy->Set_Handle(aEntity->Get_Handle());
        return copy;
    }
    if (!ConvertOgrCurved(aEntity))
        return aEntity;
    auto lines = TCadModelGeometryProcessTools::ConvertArcsToLines(aEntity, 0.01);
    if (!lines)
        return aEntity;
    lines->CopyPropertiesFromEntity(aEntity);
    lines->Set_XDataString(aEntity->Get_XDataString());
    lines->Set_Handle(aEntity->Get_Handle());
    if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity))
        if (const auto holes = ExistingInteriors(*polyline))
            for (int i = 0; i < holes->Get_Count(); ++i)
                if (const auto hole = holes->Item(i))
                    lines->Interiors()->AddObj(hole, false);
    return lines;
}

/// The entities as the OGR writer takes them: arcs, circles, ellipses and bulged polylines
/// (also inside complexes) as polylines of chords within 1 cm, everything else as it is (not
/// copied). A drawing without curves is handed over as it is, not as a second list of its
/// entities.
std::shared_ptr<ICadModelEntities> ConvertOgrEntities(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto space = aDocument->Get_ModelSpace();
    std::shared_ptr<CmEntities> entities;
    for (int i = 0; i < space->Get_Count(); ++i) {
        const auto entity = space->Item(i);
        if (!entity)
            continue;
        const auto converted = ConvertOgrChords(entity);
        if (!entities && converted == entity)
            continue;
        if (!entities) {
            // The first curve: the list starts with the entities before it.
            entities = std::make_shared<CmEntities>();
            for (int k = 0; k < i; ++k)
                if (const auto before = space->Item(k))
                    entities->AddObj(before, false);
        }
        entities->AddObj(converted, converted != entity);
    }
    if (!entities)
        return space;
    return entities;
}

} // namespace

QString OgrPointSymbolName()
{
    return QStringLiteral("CarthisPointEntity");
}

void AddOgrPointSymbol(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto blocks = aDocument->Get_Blocks();
    if (!blocks || blocks->GetByName(OgrPointSymbolName()))
        return;
    const auto block = std::dynamic_pointer_cast<ICadModelBlock>(blocks->Add(OgrPointSymbolName()));
    if (!block)
        return;
    const TCadPoint3DArray square = {TCadPoint3D{-0.1, -0.1, 0}, TCadPoint3D{0.1, -0.1, 0}, TCadPoint3D{0.1, 0.1, 0},
                                     TCadPoint3D{-0.1, 0.1, 0}};
    const auto shape = block->Add3DPoly(square);
    shape->Set_Closed(true);
    shape->Set_PolyType(4);
}

int ShapefileLayerColor(int aNumber)
{
    // The palette has 255 colours; 0 is "by block" and 256 "by layer", neither a layer colour.
    return (std::max(aNumber, 1) - 1) % 255 + 1;
}

void PrepareShapefileLayer(const std::shared_ptr<ICadModelDocument> &aDocument, const QString &aPath, int aNumber)
{
    aDocument->SetActiveLayer(QFileInfo(aPath).completeBaseName());
    if (const auto layer = aDocument->Get_ActiveLayer())
        layer->Set_Color(qint16(ShapefileLayerColor(aNumber)));
    aDocument->Set_ActiveColor(256);
    aDocument->Set_ActiveLineweight(-1);
    aDocument->SetActiveLinetype(QStringLiteral("BYLAYER"));
}

TConvertReadResult ReadOgrInput(const std::shared_ptr<ICadModelDocument> &aDocument, TConvertContext &aContext)
{
    TConvertReadResult result;
    // Each shapefile lands on a layer of its own; point features are drawn as the point symbol.
    const bool shapefile = QFileInfo(aContext.Input).suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0;
    if (shapefile)
        PrepareShapefileLayer(aDocument, aContext.Input, aContext.SourceNumber);
    AddOgrPointSymbol(aDocument);
    TCadModelGdalReader reader(aDocument);
    reader.DefaultSymbolName = OgrPointSymbolName();
    // The layers of any other source keep their names in the drawing, as a shapefile's layer
    // keeps the file's name (with its colour).
    reader.OgrLayersAsCadLayers = !shapefile;
    // Geographic sources come in the system the drawing is in while it is read (the --from one;
    // the job transforms to --to afterwards).
    if (!aContext.From.isEmpty()) {
        OGRSpatialReference srs;
        if (ConvertOgrSystemSrs(aContext.From, srs))
            reader.SetTargetSrs(&srs);
        else
            aContext.Err << ConvertOgrUnknownSystem(aContext.Input, aContext.From) << Qt::endl;
    }
    if (aContext.Batch)
        reader.SetBatchHandler(ConvertBatchSize(), aContext.Batch);
    bool read = false;
    aContext.Progress.Start(TranslateUserMsg(QStringLiteral("msgCliProgressReading"), QStringLiteral("czytanie %1"))
                                .arg(QFileInfo(aContext.Input).fileName()));
    aContext.Progress.Run([&] { read = reader.ReadFile(aContext.Input); }, [](TConsoleProgress &p) { p.Pulse(); });
    aContext.Progress.Finish();
    if (!read) {
        result.Error = reader.LastError();
        return result;
    }
    for (const QString &warning : reader.Warnings())
        aContext.Err << warning << Qt::endl;
    if (reader.SkippedFeatures() > 0)
        result.PassedOver[TranslateUserMsg(QStringLiteral("msgCliKindOgrFeature"), QStringLiteral("obiekt OGR"))] = reader.SkippedFeatures();
    if (reader.FeaturesWithoutGeometry() > 0)
        result.PassedOver[TranslateUserMsg(QStringLiteral("msgCliKindWithoutGeometry"), QStringLiteral("obiekt bez geometrii"))] =
            reader.FeaturesWithoutGeometry();
    if (reader.UnreadFeatures() > 0 || reader.ReadStopped()) {
        const QString lost = TranslateUserMsg(QStringLiteral("msgCliKindUnreadFeature"),
                                              QStringLiteral("obiekt nieodczytany (błąd odczytu)"));
        if (reader.UnreadFeatures() > 0)
            result.PassedOver[lost] = reader.UnreadFeatures();
        QStringList names = reader.UnreadFeatureNames();
        if (reader.UnreadFeatures() > names.size())
            names << QStringLiteral("...");
        result.Incomplete =
            reader.UnreadFeatures() > 0
                ? TranslateUserMsg(QStringLiteral("msgCliOgrFeaturesUnread"),
                                   QStringLiteral("%1: pliku nie odczytano w całości: obiektów utraconych przez błędy "
                                                  "odczytu: %2 (%3)"))
                      .arg(aContext.Input)
                      .arg(reader.UnreadFeatures())
                      .arg(names.join(QStringLiteral("; ")))
                : TranslateUserMsg(QStringLiteral("msgCliOgrReadStopped"),
                                   QStringLiteral("%1: pliku nie odczytano w całości: odczyt warstwy przerwał błąd"))
                      .arg(aContext.Input);
    }
    result.SourceSystem = OgrSourceSystem(aContext.Input);
    return result;
}

namespace {

/// The writer of an OGR output format, set up as convert writes (one file, the CAD layer as an
/// attribute); null, with the error in aResult, for a format without one.
std::unique_ptr<TCadModelGdalFileWriter> MakeConvertOgrWriter(TConvertOutput aFormat,
                                                              const std::shared_ptr<ICadModelEntities> &aEntities,
                                                              const std::shared_ptr<TCadModelGdalWriter::ICallBack> &aCallback,
                                                              const TConvertContext &aContext, TConvertWriteResult &aResult)
{
    std::unique_ptr<TCadModelGdalFileWriter> writer;
    switch (aFormat) {
    case TConvertOutput::Shapefile:
        writer = std::make_unique<TCadModelGdalSHPWriter>(aEntities, aCallback);
        aResult.FormatName = QStringLiteral("ESRI Shapefile");
        break;
    case TConvertOutput::Gml:
        writer = std::make_unique<TCadModelGdalGMLWriter>(aEntities, aCallback);
        aResult.FormatName = QStringLiteral("GML");
        break;
    case TConvertOutput::GeoJson:
        writer = std::make_unique<TCadModelGdalGeoJSONWriter>(aEntities, aCallback);
        aResult.FormatName = QStringLiteral("GeoJSON");
        break;
    default: aResult.Error = ConvertFormatUnsupported(QFileInfo(aContext.Output).suffix()); return nullptr;
    }
    writer->WriteParams(aContext.Output, TMultiLayerMode::mlFile);
    // One file holds every layer: the CAD layer goes along as an attribute.
    writer->SetOptions(TCadModelGdalWriter::optTreatCadLayerAsAttribute |
                       TCadModelGdalWriter::optTreatCadPropertiesAsAttributes);
    return writer;
}

/// The output's coordinate system: the drawing's, when it has one.
void SetConvertOgrSystem(TCadModelGdalFileWriter &aWriter, TConvertOutput aFormat, const TConvertContext &aContext,
                         TConvertWriteResult &aResult)
{
    if (const QString system = aContext.DrawingSystem(); !system.isEmpty()) {
        OGRSpatialReference srs;
        if (ConvertOgrSystemSrs(system, srs))
            aWriter.SetSpatialReference(&srs);
        else
            aResult.Warnings << ConvertOgrUnknownSystem(aContext.Output, system);
    } else if (aFormat == TConvertOutput::Shapefile) {
        aResult.Warnings << TranslateUserMsg(QStringLiteral("msgCliShapefileWithoutSystem"),
                                             QStringLiteral("plik nie ma układu współrzędnych (bez pliku .prj): ani "
                                                            "wejście, ani opcje --from i --to go nie podają"));
    }
}

/// What the writer said once it ran: its error, warnings and files.
void ConvertOgrWritten(const TCadModelGdalFileWriter &aWriter, const TConvertContext &aContext, TConvertWriteResult &aResult)
{
    aResult.Error = aWriter.LastError();
    aResult.Warnings << aWriter.Warnings();
    for (const QString &file : aWriter.RemovedFiles())
        aResult.Warnings << TranslateUserMsg(QStringLiteral("msgCliOgrStaleRemoved"),
                                             QStringLiteral("usunięto %1 pozostały po wcześniejszym pliku o tej nazwie"))
                                .arg(file);
    // A shapefile holds one kind of geometry: further kinds went to files beside the named one.
    const QString output = QFileInfo(aContext.Output).absoluteFilePath();
    for (const QString &file : aWriter.WrittenFiles())
        if (file != output && file.endsWith(QLatin1String(".shp")))
            aResult.Warnings << TranslateUserMsg(QStringLiteral("msgCliOgrAlsoWritten"), QStringLiteral("zapisano także %1"))
                                    .arg(file);
}

/// The writer's callback: its count of features to the counters.
std::shared_ptr<TCadModelGdalWriter::ICallBack> ConvertOgrCallback(std::atomic<int> &aTotal, std::atomic<int> &aDone)
{
    return TCadModelGdalWriter::CallbackFactory(
        [&aTotal, &aDone](int aValue) {
            if (aValue < 0)
                aTotal.store(-aValue);
            else
                aDone.store(aValue);
        },
        nullptr, nullptr);
}

} // namespace

TConvertWriteResult WriteOgrOutput(TConvertOutput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                   TConvertContext &aContext)
{
    TConvertWriteResult result;
    std::atomic<int> total{0}, done{0};
    const auto entities = ConvertOgrEntities(aDocument);
    const auto writer = MakeConvertOgrWriter(aFormat, entities, ConvertOgrCallback(total, done), aContext, result);
    if (!writer)
        return result;
    SetConvertOgrSystem(*writer, aFormat, aContext, result);

    aContext.Progress.Start(QStringLiteral("writing %1").arg(QFileInfo(aContext.Output).fileName()));
    aContext.Progress.Run([&] { writer->Start(); },
                          [&](TConsoleProgress &p) {
                              const int all = total.load();
                              p.Update(all > 0 ? double(done.load()) / all : 0.0,
                                       QStringLiteral("%1/%2").arg(done.load()).arg(all));
                          });
    aContext.Progress.Finish();
    ConvertOgrWritten(*writer, aContext, result);
    return result;
}

struct TConvertOgrStream::TState
{
    TConvertOutput Format;
    TConvertContext &Context;
    TConvertWriteResult Result;
    std::atomic<int> Total{0}, Done{0};
    int Batches = 0;
    std::unique_ptr<TCadModelGdalFileWriter> Writer;
    bool RowsStarted = false;
    std::vector<std::shared_ptr<ICadModelEntity>> Converted;

    TState(TConvertOutput aFormat, TConvertContext &aContext) : Format(aFormat), Context(aContext) {}

    /// The batch as the writer takes it: curves as chords (see ConvertOgrEntities).
    const std::vector<std::shared_ptr<ICadModelEntity>> &Convert(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch)
    {
        Converted.clear();
        Converted.reserve(aBatch.size());
        for (const auto &entity : aBatch)
            Converted.push_back(entity ? ConvertOgrChords(entity) : entity);
        return Converted;
    }
};

TConvertOgrStream::TConvertOgrStream(TConvertOutput aFormat, TConvertContext &aContext)
    : fState(std::make_unique<TState>(aFormat, aContext))
{
    fState->Writer = MakeConvertOgrWriter(aFormat, std::make_shared<CmEntities>(), ConvertOgrCallback(fState->Total, fState->Done),
                                          aContext, fState->Result);
}

TConvertOgrStream::~TConvertOgrStream() = default;

void TConvertOgrStream::Columns(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch)
{
    if (fState->Writer)
        fState->Writer->StreamColumns(fState->Convert(aBatch));
    fState->Converted.clear();
}

bool TConvertOgrStream::Fits() const
{
    return fState->Writer && fState->Writer->StreamFits();
}

void TConvertOgrStream::Rows(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch)
{
    if (!fState->Writer)
        return;
    if (!fState->RowsStarted) {
        fState->RowsStarted = true;
        SetConvertOgrSystem(*fState->Writer, fState->Format, fState->Context, fState->Result);
    }
    fState->Writer->StreamRows(fState->Convert(aBatch));
    fState->Converted.clear();
    ++fState->Batches;
}

void TConvertOgrStream::Abandon(const QString &aError)
{
    if (fState->Writer)
        fState->Writer->AbandonStream(aError);
    else if (fState->Result.Error.isEmpty())
        fState->Result.Error = aError;
}

TConvertWriteResult TConvertOgrStream::Finish()
{
    if (!fState->Writer)
        return fState->Result;
    fState->Writer->EndStream();
    NoteConvertBatchesWritten(fState->Batches);
    ConvertOgrWritten(*fState->Writer, fState->Context, fState->Result);
    return fState->Result;
}

int TConvertOgrStream::Total() const
{
    return fState->Total.load();
}

int TConvertOgrStream::Done() const
{
    return fState->Done.load();
}
