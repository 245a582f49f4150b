/*
 * Turns the vector layers of a GDAL source into entities of one target collection. ReadFile opens
 * the source and passes it to ReadOgrDataSet, which runs ReadOgrLayer for each layer; that
 * prepares the reprojection and field names, then sends features one at a time to ReadOgrFeature.
 * There the fields become the attribute string and CAD properties, and the recursive
 * ReadOgrGeometry makes the entities. The current source, layer, feature and attribute string live
 * in members, so one reader does one read at a time. Target system, handlers and layer option have
 * to be set before reading starts.
 */
#include "CadModelGdalReader.h"

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadPropertyCodes.h"
#include "GDALHelper.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "RvxGeometry.h"
#include "SysErrors.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Marks "no ELEV value" on the way from ReadOgrFeature to ReadOgrGeometry. It is only copied,
// never calculated with, so the exact comparison there holds.
constexpr double GdalReaderUnsetElevation = 1e20;
// Limits the stored texts, not the count: with 203 warnings, 200 are kept and Warnings() adds one
// line for the other 3.
constexpr int GdalReaderMaxWarnings = 200;

/// The number of an "ELEV" value (a point or a comma as the decimal separator); false for a
/// text that is not a number, which leaves the heights as they are.
bool GdalReaderElevation(const QString &aText, double &aValue)
{
    // Static, so the pattern is compiled once and not for every feature. It needs at least one
    // digit and allows leading spaces only: "12,5", ".5" and "-3e2" pass, "12 m" and an empty text
    // do not.
    static const QRegularExpression number(QStringLiteral("^ *[+-]?(\\d+[.,]?\\d*|[.,]\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(aText).hasMatch())
        return false;
    try {
        aValue = InvariantStrToFloat(aText);
    } catch (const Exception &) {
        return false;
    }
    // A text such as "1e999" fits the pattern but not a double; this check keeps an infinite
    // height out of the points.
    return std::isfinite(aValue);
}

/// The sub-geometries in the order the reader visits them: the members of a collection, the
/// rings of a polygon (exterior first), the parts of a compound curve.
int GdalReaderPartCount(const OGRGeometry *aGeometry)
{
    // Flattening strips the Z and M variants, so a 3D polygon takes the same branch as a flat one.
    const OGRwkbGeometryType flat = wkbFlatten(aGeometry->getGeometryType());
    if (OGR_GT_IsSubClassOf(flat, wkbGeometryCollection))
        return aGeometry->toGeometryCollection()->getNumGeometries();
    // A polyhedral surface or a TIN holds its faces as a collection holds its members.
    if (OGR_GT_IsSubClassOf(flat, wkbPolyhedralSurface))
        return aGeometry->toPolyhedralSurface()->getNumGeometries();
    // Plain polygons and triangles are subclasses of the curve polygon and are counted here too. A
    // polygon with two holes gives 3; one without an exterior ring gives 0, so its missing outline
    // is never asked for.
    if (OGR_GT_IsSubClassOf(flat, wkbCurvePolygon)) {
        const OGRCurvePolygon *polygon = aGeometry->toCurvePolygon();
        return polygon->getExteriorRingCurve() ? polygon->getNumInteriorRings() + 1 : 0;
    }
    if (flat == wkbCompoundCurve)
        return aGeometry->toCompoundCurve()->getNumCurves();
    // Points and simple curves have no parts; this zero is what ends the recursion in
    // ReadOgrGeometry and GdalReaderGeometryIsFinite.
    return 0;
}

// Must branch exactly as GdalReaderPartCount does, which gives the valid range of aIndex. For a
// polygon, index 0 is the exterior ring and index 1 is interior ring 0. The returned part still
// belongs to aGeometry.
const OGRGeometry *GdalReaderPart(const OGRGeometry *aGeometry, int aIndex)
{
    const OGRwkbGeometryType flat = wkbFlatten(aGeometry->getGeometryType());
    if (OGR_GT_IsSubClassOf(flat, wkbGeometryCollection))
        return aGeometry->toGeometryCollection()->getGeometryRef(aIndex);
    if (OGR_GT_IsSubClassOf(flat, wkbPolyhedralSurface))
        return aGeometry->toPolyhedralSurface()->getGeometryRef(aIndex);
    if (OGR_GT_IsSubClassOf(flat, wkbCurvePolygon)) {
        const OGRCurvePolygon *polygon = aGeometry->toCurvePolygon();
        return aIndex == 0 ? polygon->getExteriorRingCurve() : polygon->getInteriorRingCurve(aIndex - 1);
    }
    if (flat == wkbCompoundCurve)
        return aGeometry->toCompoundCurve()->getCurve(aIndex);
    return nullptr;
}

/// The points of a point or a simple curve (X, Y, Z; M is read and ignored).
void GdalReaderPoints(const OGRGeometry *aGeometry, TCadPoint3DArray &aPoints)
{
    // Containers and empty geometries leave the array empty, and ReadOgrGeometry relies on that:
    // with no points it makes no entity of its own and goes on to the parts.
    aPoints.clear();
    const OGRwkbGeometryType flat = wkbFlatten(aGeometry->getGeometryType());
    if (flat == wkbPoint) {
        const OGRPoint *point = aGeometry->toPoint();
        if (!point->IsEmpty())
            aPoints.push_back(TCadPoint3D{point->getX(), point->getY(), point->getZ()});
    } else if (flat == wkbLineString || flat == wkbCircularString || flat == wkbLinearRing) {
        const OGRSimpleCurve *curve = aGeometry->toSimpleCurve();
        const int n = curve->getNumPoints();
        aPoints.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            aPoints[std::size_t(i)] = TCadPoint3D{curve->getX(i), curve->getY(i), curve->getZ(i)};
    }
}

/// True when every coordinate of the geometry is a finite number.
bool GdalReaderGeometryIsFinite(const OGRGeometry *aGeometry)
{
    const OGRwkbGeometryType flat = wkbFlatten(aGeometry->getGeometryType());
    if (flat == wkbPoint) {
        const OGRPoint *p = aGeometry->toPoint();
        return p->IsEmpty() || (std::isfinite(p->getX()) && std::isfinite(p->getY()) && std::isfinite(p->getZ()));
    }
    // A compound curve is a curve but not a simple one, so it has no point list to cast to; it is
    // checked through its parts below.
    if (OGR_GT_IsSubClassOf(flat, wkbCurve) && flat != wkbCompoundCurve) {
        const OGRSimpleCurve *c = aGeometry->toSimpleCurve();
        for (int i = 0; i < c->getNumPoints(); ++i)
            if (!std::isfinite(c->getX(i)) || !std::isfinite(c->getY(i)) || !std::isfinite(c->getZ(i)))
                return false;
        return true;
    }
    // A container is finite when each of its parts is. An empty one has nothing to fail on and
    // passes, to be counted later as a feature without geometry.
    for (int i = 0; i < GdalReaderPartCount(aGeometry); ++i)
        if (const OGRGeometry *part = GdalReaderPart(aGeometry, i); part && !GdalReaderGeometryIsFinite(part))
            return false;
    return true;
}

// Tells whether a line read under this parent is a ring to be closed. 100 marks the feature's own
// geometry and is ruled out before the value is treated as an OGR type. Lines inside a compound
// curve are not rings; the joined curve is closed as a whole by GdalReaderCloseRing.
bool GdalReaderIsRingParent(int aParentType)
{
    if (aParentType == 100)
        return false;
    const OGRwkbGeometryType flat = wkbFlatten(OGRwkbGeometryType(aParentType));
    return flat == wkbPolygon || flat == wkbTriangle || flat == wkbCurvePolygon;
}

/// A ring read as a compound curve: its parts joined into one line that ends where it starts,
/// closed without the repeated point. Parts that did not join (a complex) stay as they are.
void GdalReaderCloseRing(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto ring = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
    // The cast also gives null for an absent entity, so the caller may pass the result of a
    // geometry that produced nothing.
    if (!ring || ring->Get_Closed())
        return;
    const int n = ring->Get_VertexCount();
    // Vertices A B C D A become A B C D plus the closed flag. Keeping the repeated A would add a
    // closing segment of zero length.
    if (n > 1 && SameCadPoint3D(ring->Get_Vertex(0), ring->Get_Vertex(n - 1)))
        ring->DeleteVertex(n - 1);
    ring->Set_Closed(true);
}

} // namespace

// Built once per layer by ReadOgrLayer and only read by ReadOgrFeature. Names and Elevation run
// parallel, indexed by OGR field number. Definition is borrowed from the layer and serves only to
// recognise features that share it.
struct TCadModelGdalReader::TLayerFields
{
    std::vector<QString> Names;
    std::vector<char> Elevation; // the field is "ELEV"
    const OGRFeatureDefn *Definition = nullptr;
    QString DefinitionName;
};

// The document is dereferenced at once, so it must not be null.
TCadModelGdalReader::TCadModelGdalReader(const std::shared_ptr<ICadModelDocument> &aDocument)
    : fEntities(aDocument->Get_ModelSpace())
{
}

TCadModelGdalReader::TCadModelGdalReader(const std::shared_ptr<ICadModelEntities> &aEntities)
    : fEntities(aEntities)
{
}

// Defined here and not in the header because the unique_ptr members hold OGR classes that are only
// forward-declared there, and deleting them needs the full types.
TCadModelGdalReader::~TCadModelGdalReader() = default;

std::shared_ptr<ICadModelDocument> TCadModelGdalReader::Document() const
{
    return fEntities ? fEntities->Get_Document() : nullptr;
}

bool TCadModelGdalReader::SetProjection(const QString &proj4param)
{
    TGdalMessageCollector messages;
    auto srs = std::make_unique<OGRSpatialReference>();
    if (srs->importFromProj4(proj4param.toUtf8().constData()) != OGRERR_NONE)
        return false;
    // Keeps X as longitude or easting and Y as latitude or northing, whatever axis order the
    // definition of the system states. Without it the reprojected points could come out with X and
    // Y swapped.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // The target is replaced only now, after the definition has parsed, which is how a rejected
    // text leaves the earlier one in force.
    DstProj = std::move(srs);
    return true;
}

void TCadModelGdalReader::SetTargetSrs(const OGRSpatialReference *aSrs)
{
    if (!aSrs) {
        DstProj.reset();
        // With no target, ReadOgrLayer leaves TransformEnabled false and geographic layers keep
        // their own coordinates. A change of target takes effect from the next layer, since the
        // transformation is built per layer.
        return;
    }
    DstProj.reset(aSrs->Clone());
    DstProj->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
}

QStringList TCadModelGdalReader::Warnings() const
{
    // Works on a copy, so the closing count line is made afresh at each call and never takes a
    // place in fWarnings.
    QStringList warnings = fWarnings;
    if (fWarningsDropped > 0)
        warnings << TranslateUserMsg(QStringLiteral("msgOgrMoreWarnings"), QStringLiteral("%1: i %2 dalszych ostrzeżeń"))
                        .arg(fSourceName)
                        .arg(fWarningsDropped);
    return warnings;
}

void TCadModelGdalReader::AddWarning(const QString &aText)
{
    if (fWarnings.size() < GdalReaderMaxWarnings)
        fWarnings << aText;
    else
        ++fWarningsDropped;
}

QString TCadModelGdalReader::FeatureName(OGRFeature *aFeature) const
{
    // Without a feature the number shown is -1.
    return QStringLiteral("%1, warstwa \"%2\", obiekt %3")
        .arg(fSourceName, fLayerName)
        .arg(aFeature ? aFeature->GetFID() : qint64(-1));
}

GDALDataset *OpenGdalVectorSource(const QString &aPath)
{
    TGDALUse gdal;
    // The GML driver would otherwise write a schema file (.gfs) beside the file it reads.
    const QByteArray utf8Path = aPath.toUtf8();
    // The driver is identified before opening because the option below belongs to the GML driver
    // alone; GDAL warns when a driver is given an open option it does not know.
    GDALDriverH identified = GDALIdentifyDriverEx(utf8Path.constData(), GDAL_OF_VECTOR, nullptr, nullptr);
    const bool gml = identified && QByteArray(GDALGetDriverShortName(identified)) == "GML";
    const char *const gmlOptions[] = {"WRITE_GFS=NO", nullptr};
    return GDALDataset::Open(utf8Path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                             gml ? gmlOptions : nullptr, nullptr);
}

bool TCadModelGdalReader::ReadFile(const QString &path)
{
    // Only the extension, in any letter case, selects the DXF and DGN handling of fields.
    // ReadOgrDataSet and ReadOgrLayer do not set these flags, so a caller who uses them directly
    // gets the generic handling unless an earlier ReadFile left a flag on. Warnings and counters
    // are not reset here and add up over several reads.
    const QString ext = QFileInfo(path).suffix().toUpper();
    isDXF = ext == QLatin1String("DXF");
    isDGN = ext == QLatin1String("DGN") || ext == QLatin1String("RDL");
    fLastError.clear();
    fSourceName = path;

    // Declared before the dataset on purpose: locals are destroyed in reverse order, so the
    // dataset is closed while this object still exists.
    TGDALUse gdal;
    TGdalMessageCollector messages;
    std::unique_ptr<GDALDataset> dataset(OpenGdalVectorSource(path));
    if (!dataset) {
        QString cause = messages.LastFailure();
        if (cause.isEmpty())
            cause = TranslateUserMsg(QStringLiteral("msgOgrUnknownFormat"),
                                     QStringLiteral("GDAL nie rozpoznaje formatu danych"));
        fLastError = TranslateUserMsg(QStringLiteral("msgOgrCannotOpen"),
                                      QStringLiteral("Nie można otworzyć źródła danych \"%1\": %2"))
                         .arg(path, cause);
        return false;
    }
    ReadOgrDataSet(dataset.get());
    // A driver that opens a damaged file lazily stops at the damage while reading: what came
    // before it stays in the document, and the read is reported as failed with the driver's words.
    if (const QString failure = messages.LastFailure(); !failure.isEmpty()) {
        fLastError = TranslateUserMsg(QStringLiteral("msgOgrReadFailed"),
                                      QStringLiteral("Błąd odczytu źródła danych \"%1\": %2"))
                         .arg(path, failure);
        return false;
    }
    return true;
}

void TCadModelGdalReader::ReadOgrDataSet(GDALDataset *VectDS)
{
    // ReadFile has already put the path here. For a dataset opened by the caller, its description
    // names the source in the warnings, and it stays for later datasets because only an empty name
    // is filled.
    if (fSourceName.isEmpty())
        fSourceName = OgrTextToUtf8(VectDS->GetDescription());
    for (int i = 0; i < VectDS->GetLayerCount(); ++i)
        if (OGRLayer *layer = VectDS->GetLayer(i))
            ReadOgrLayer(layer);
}

void TCadModelGdalReader::ReadOgrLayer(OGRLayer *layer)
{
    TGdalMessageCollector messages;
    fLayerName = OgrTextToUtf8(layer->GetName());
    fTransformation.reset();
    const OGRSpatialReference *srs = layer->GetSpatialRef();
    isLatLon = srs && srs->IsGeographic();
    // Only layers in a geographic system are reprojected. A projected layer, or one without a
    // system, keeps its coordinates even when a target is set.
    TransformEnabled = isLatLon && DstProj;
    if (TransformEnabled) {
        fTransformation.reset(OGRCreateCoordinateTransformation(srs, DstProj.get()));
        if (!fTransformation) {
            TransformEnabled = false;
            AddWarning(TranslateUserMsg(QStringLiteral("msgOgrLayerNotReprojected"),
                                        QStringLiteral("%1, warstwa \"%2\": nie można przeliczyć układu warstwy do "
                                                       "układu rysunku (%3); warstwa wczytana bez przeliczenia"))
                           .arg(fSourceName, fLayerName, messages.LastFailure()));
        }
    }
    // Empties the collector, so that messages from the setup are not charged to the first feature,
    // which would then be marked as damaged.
    messages.Take();

    // Field names are converted once per layer, not once per feature.
    TLayerFields fields;
    const OGRFeatureDefn *defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        fields.Names.push_back(OgrTextToUtf8(defn->GetFieldDefn(i)->GetNameRef()));
        fields.Elevation.push_back(fields.Names.back() == QLatin1String("ELEV"));
    }
    fields.Definition = defn;
    fields.DefinitionName = OgrTextToUtf8(defn->GetName());

    // The layer's features are made on the drawing's layer of its name; the active layer is
    // given back afterwards.
    const auto document = OgrLayersAsCadLayers && !isDXF && !isDGN && !fLayerName.isEmpty() ? Document() : nullptr;
    const auto active = document ? document->Get_ActiveLayer() : nullptr;
    const QString activeName = active ? active->Get_Name() : QString();
    if (document)
        document->SetActiveLayer(fLayerName);
    // Restores the active layer in a destructor, so it happens even if a handler throws during the
    // loop. It holds references, so document and activeName must be declared before it. With an
    // empty name there was no layer to go back to.
    struct TActiveLayerBack {
        const std::shared_ptr<ICadModelDocument> &Document;
        const QString &Name;
        ~TActiveLayerBack()
        {
            if (Document && !Name.isEmpty())
                Document->SetActiveLayer(Name);
        }
    } activeBack{document, activeName};

    // Starts from the first feature even if the caller has already iterated over this layer.
    layer->ResetReading();
    // Stays -1 in the warning when reading stops before the first feature.
    GIntBig lastFid = -1;
    while (true) {
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        if (!feature) {
            // The driver stops at a record it cannot read: say so, keep what was read.
            if (const QString failure = messages.LastFailure(); !failure.isEmpty()) {
                fReadStopped = true;
                AddWarning(TranslateUserMsg(QStringLiteral("msgOgrLayerReadStopped"),
                                            QStringLiteral("%1, warstwa \"%2\": odczyt przerwany po obiekcie %3: %4"))
                               .arg(fSourceName, fLayerName)
                               .arg(lastFid)
                               .arg(failure));
            }
            break;
        }
        lastFid = feature->GetFID();
        ++fFeaturesRead;
        // Has to be worked out before Take() below empties the collector. ReadOgrFeature uses it
        // to tell a lost geometry from one that never existed.
        fCurrentFeatureDamaged = !messages.LastFailure().isEmpty();
        const QStringList driverMessages = messages.Take();
        for (const QString &message : driverMessages)
            AddWarning(QStringLiteral("%1: %2").arg(FeatureName(feature.get()), message));
        fCurrentFetuare = feature.get();
        ReadOgrFeature(feature.get(), fields);
        // The feature is freed at the end of this pass, so the pointer must not outlive it.
        fCurrentFetuare = nullptr;
        messages.Take(); // what reprojection said is reported by ReadOgrFeature itself
        // Called between features, when no entity is still being built, so the handler can empty
        // the collection without harm to one in progress. The threshold can be overshot, as one
        // feature may add several entities.
        if (fBatchHandler && fEntities->Get_Count() >= fBatchSize)
            fBatchHandler();
    }
    fTransformation.reset();
}

void TCadModelGdalReader::ReadOgrFeature(OGRFeature *aFeature, const TLayerFields &aFields)
{
    // These starting values mean "not given". Colour and lineweight are compared with the same 256
    // and -4 at the end, and a match leaves the entity's own setting alone.
    double elevation = GdalReaderUnsetElevation;
    int color = 256;
    int lineweight = -4;
    QString layerName, linetype, text;
    // Drivers give every feature of a layer the layer's definition.
    const QString fetuareType = aFeature->GetDefnRef() == aFields.Definition
                                    ? aFields.DefinitionName
                                    : OgrTextToUtf8(aFeature->GetDefnRef()->GetName());

    QString xdata;
    // Starts at the length of the longest string so far, so that most features need no regrowth
    // while fields are appended.
    xdata.reserve(fXDataCapacity);
    const int fieldCount = aFeature->GetFieldCount();
    for (int i = 0; i < fieldCount; ++i) {
        // Relies on the feature having the field order of the layer definition the names were
        // taken from.
        const QString &name = aFields.Names[std::size_t(i)];
        const bool isSet = aFeature->IsFieldSetAndNotNull(i);
        // The text belongs to the feature and may be overwritten by the next GetFieldAsString, so
        // it is used up within this pass. An unset or null field gives a null pointer.
        const char *raw = isSet ? aFeature->GetFieldAsString(i) : nullptr;
        // The shortcut is only for fields without special meaning; DXF and DGN fields and ELEV
        // must go through the comparisons below.
        if (!isDXF && !isDGN && !aFields.Elevation[std::size_t(i)]) {
            // The common value, plain ASCII without the characters the attribute string escapes,
            // goes in as it is.
            const char *end = raw;
            if (raw)
                while (*end && static_cast<unsigned char>(*end) < 0x80 && *end != '|' && *end != '(' && *end != ')'
                       && *end != ';' && end - raw < 999999)
                    ++end;
            // Taken for an unset field, a value scanned to its end, or one that reached the length
            // limit, where it is cut. "Main St" is copied as it is; "a;b" stops at the semicolon
            // and goes the long way through KvEscape.
            if (!raw || !*end || end - raw == 999999) {
                if (!xdata.isEmpty())
                    xdata += QLatin1Char(';');
                xdata += name;
                xdata += QLatin1Char('=');
                // An unset field adds an empty view, so it still appears as "NAME=" and the set of
                // keys is the same for all features of the layer.
                xdata += QLatin1StringView(raw, raw ? end - raw : 0);
                continue;
            }
        }
        const QString value = isSet ? OgrTextToUtf8(raw) : QString();
        if (isDXF) {
            // Fields that end in "continue" turn into entity properties and stay out of the
            // attribute string; the others fall through to it. A paper-space feature leaves at
            // once, counted in fFeaturesRead but in none of the skip counters.
            if (name == QLatin1String("PaperSpace")) {
                // Paper-space entities are not part of the drawing's model.
                if (!value.isEmpty() && value != QLatin1String("0"))
                    return;
                continue;
            }
            if (name == QLatin1String("Layer")) {
                layerName = value;
                continue;
            }
            if (name == QLatin1String("Linetype")) {
                // An empty name means the linetype is not set on the entity at the end.
                linetype = value.compare(QLatin1String("CONTINUOUS"), Qt::CaseInsensitive) == 0 ? QString() : value;
                continue;
            }
            if (name == QLatin1String("Text")) {
                text = value;
                continue;
            }
        } else if (isDGN) {
            bool ok = false;
            if (name == QLatin1String("Level")) {
                layerName = value;
                continue;
            }
            if (name == QLatin1String("ColorIndex")) {
                const int code = value.toInt(&ok);
                color = UstnColorToAci(ok ? code : 256);
                continue;
            }
            if (name == QLatin1String("Weight")) {
                const int code = value.toInt(&ok);
                lineweight = UstnWeightToLineWeight(ok ? code : 0);
                continue;
            }
            if (name == QLatin1String("Style")) {
                linetype = value == QLatin1String("0") ? QString() : value;
                continue;
            }
            if (name == QLatin1String("Text")) {
                text = value;
                continue;
            }
        }
        // There is no "continue" here: "ELEV=12,5" sets the height to 12.5 and is also kept as an
        // attribute. A text that is not a number only becomes an attribute.
        if (name == QLatin1String("ELEV")) {
            double z = 0;
            if (GdalReaderElevation(value, z))
                elevation = z;
        }
        if (!xdata.isEmpty())
            xdata += QLatin1Char(';');
        xdata += name;
        xdata += QLatin1Char('=');
        xdata += KvEscape(value);
    }
    fXDataCapacity = std::max(fXDataCapacity, xdata.size());
    // Gives back the reserve. Otherwise a 40-character string could hold on to the capacity of the
    // longest one for as long as it is kept.
    if (xdata.capacity() - xdata.size() > 16)
        xdata.squeeze();
    // An empty string is replaced by a fresh one, which carries no reserved buffer.
    fCurrentXDataString = xdata.isEmpty() ? QString() : xdata;

    // The feature keeps ownership, and the transformation below changes this geometry in place, so
    // a handler that looks at the feature sees the reprojected coordinates.
    OGRGeometry *geometry = aFeature->GetGeometryRef();
    if (!geometry && fCurrentFeatureDamaged) {
        // A record the driver could not read (a file cut short) comes without its geometry: it
        // is lost, not a feature that has none.
        ++fUnreadFeatures;
        // Only the first 20 names are kept; the counter goes on.
        if (fUnreadFeatureNames.size() < 20)
            fUnreadFeatureNames << FeatureName(aFeature);
        return;
    }
    if (!geometry) {
        ++fFeaturesWithoutGeometry;
        return;
    }
    // Comes before the transformation, so that broken coordinates are reported as such and not as
    // a failed reprojection.
    if (!GdalReaderGeometryIsFinite(geometry)) {
        ++fSkippedFeatures;
        AddWarning(TranslateUserMsg(QStringLiteral("msgOgrBrokenGeometry"),
                                    QStringLiteral("%1: uszkodzona geometria (współrzędne nie są liczbami); obiekt pominięto"))
                       .arg(FeatureName(aFeature)));
        return;
    }
    if (TransformEnabled && geometry->transform(fTransformation.get()) != OGRERR_NONE) {
        // Only this feature is passed over; the rest of the layer is still reprojected.
        ++fSkippedFeatures;
        AddWarning(TranslateUserMsg(QStringLiteral("msgOgrFeatureNotReprojected"),
                                    QStringLiteral("%1: nie można przeliczyć współrzędnych do układu rysunku; obiekt pominięto"))
                       .arg(FeatureName(aFeature)));
        return;
    }

    std::shared_ptr<ICadModelEntity> entity;
    // 100 marks this as the feature's own geometry. The text goes only to this level: the
    // recursive calls pass an empty one, so a multipoint does not repeat it at each point.
    ReadOgrGeometry(geometry, 100, fetuareType, entity, elevation, fEntities, text);
    if (!entity) {
        // An empty geometry; a handler that rejected every part decided for itself.
        if (geometry->IsEmpty())
            ++fFeaturesWithoutGeometry;
        return;
    }
    if (isDXF || isDGN) {
        if (!layerName.isEmpty())
            entity->Set_LayerName(layerName);
        if (!linetype.isEmpty())
            entity->Set_Linetype(linetype);
        if (color != 256)
            entity->Set_Color(qint16(color));
        if (lineweight != -4)
            entity->Set_Lineweight(lineweight);
    }
    // Set on the outermost entity only. Parts inside a complex entity and holes of a polygon get
    // no attribute string here.
    entity->Set_XDataString(fCurrentXDataString);
}

void TCadModelGdalReader::ReadOgrGeometry(const OGRGeometry *aGeometry, int aParentType, const QString &aFetuareType,
                                          std::shared_ptr<ICadModelEntity> &aEntity, double aElevation,
                                          const std::shared_ptr<ICadModelEntities> &aEntities, const QString &aText)
{
    // Runs in two stages: points become an entity directly, then parts are read recursively and
    // combined. A geometry has either points or parts, so only one stage yields a result. aEntity
    // stays null when nothing was made or the handler rejected it.
    aEntity.reset();
    if (!aGeometry)
        return;
    TCadPoint3DArray points;
    GdalReaderPoints(aGeometry, points);
    // An ELEV value replaces the Z of every point, including heights the geometry brought itself.
    if (aElevation != GdalReaderUnsetElevation)
        for (TCadPoint3D &p : points)
            p.Z = aElevation;
    const std::size_t n = points.size();

    // Measured and 3D forms (Z, M, ZM) are read as their flat type.
    const OGRwkbGeometryType rawType = aGeometry->getGeometryType();
    const OGRwkbGeometryType flat = wkbFlatten(rawType);
    if (flat == wkbPoint && n > 0) {
        // A text takes precedence over the default symbol, and the symbol over a plain point.
        if (!aText.isEmpty())
            aEntity = aEntities->AddText(aText, points[0], 1.8);
        else if (!DefaultSymbolName.isEmpty())
            aEntity = aEntities->InsertBlock(points[0], DefaultSymbolName, 1, 1, 1, 0);
        else
            aEntity = aEntities->AddPoint(points[0]);
    } else if ((flat == wkbLineString || flat == wkbLinearRing) && n > 0) {
        if (GdalReaderIsRingParent(aParentType)) {
            // A square stored as 5 points, the last equal to the first, becomes 4 vertices and the
            // closed flag.
            if (n > 1 && points.front().IsEqual(points.back()))
                points.pop_back();
            auto polyline = aEntities->Add3DPoly(points);
            polyline->Set_Closed(true);
            aEntity = polyline;
        } else
            aEntity = aEntities->Add3DPoly(points);
    } else if (flat == wkbCircularString && n >= 3) {
        // Points at even positions are arc ends and those at odd positions lie on the arc between
        // them. Five points give two arcs, at k = 0 and k = 2, sharing the point at index 2. Fewer
        // than three points make no entity.
        auto polyline = aEntities->AddPolyline(TCadPoint3DArray());
        for (std::size_t k = 0; k + 2 < n; k += 2) {
            const TCadPoint3D &p1 = points[k], &p2 = points[k + 1], &p3 = points[k + 2];
            double xc = 0, yc = 0, start = 0, sweep = 0;
            // Three points on one line define no circle; a sweep of 0 makes the piece a straight
            // segment from p1 to p3.
            if (!ArcFromThreePoints(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, xc, yc, start, sweep))
                sweep = 0;
            // The bulge is the tangent of a quarter of the sweep: a half circle gives tan(π/4) =
            // 1, a straight piece 0. The middle point is not stored, as the bulge already
            // describes the arc.
            polyline->AddVertexB(p1.X, p1.Y, p1.Z, std::tan(sweep / 4));
        }
        // As a ring of a curve polygon the last point repeats the first, so the polyline is closed
        // instead of getting it as a vertex. Elsewhere, also inside a compound curve, the end
        // point must be added or the last arc would have no end.
        const bool ring = aParentType != 100 && wkbFlatten(OGRwkbGeometryType(aParentType)) == wkbCurvePolygon;
        if (ring)
            polyline->Set_Closed(true);
        else
            polyline->AppendVertex(points[n - 1]);
        aEntity = polyline;
    }

    if (aEntity && fOnCreateEntity) {
        // The handler is called for the entities made from points, lines and arcs, not for the
        // complex or joined one built from them later. The feature's layer, colour and attributes
        // are not yet on the entity, which is why the attribute string is passed separately.
        TCreateEntityData data;
        data.Fetuare = fCurrentFetuare;
        data.ParentGeometryType = aParentType;
        data.Geometry = aGeometry;
        data.Entity = aEntity;
        data.XDataString = fCurrentXDataString;
        data.FetuareType = aFetuareType;
        fOnCreateEntity(*this, data);
        if (!data.Accepted()) {
            // The entity was just appended: look for it from the end.
            for (int i = aEntities->Get_Count() - 1; i >= 0; --i)
                if (aEntities->ItemObj(i)->GetObject() == aEntity->GetObject()) {
                    // Once it is deleted and aEntity cleared, the callers treat the geometry as
                    // one that gave nothing; a rejected outline therefore takes its holes with it.
                    aEntities->DeleteItem(i);
                    break;
                }
            aEntity.reset();
        }
    }

    const int m = GdalReaderPartCount(aGeometry);
    // A single part is read straight into the same collection: a multipolygon of one polygon
    // without holes ends as one plain polyline, not a complex entity. rawType goes down as the
    // parent so that a ring knows it is one; its Z or M flag does no harm, as the checks flatten
    // it.
    if (m == 1) {
        ReadOgrGeometry(GdalReaderPart(aGeometry, 0), int(rawType), aFetuareType, aEntity, aElevation, aEntities,
                        QString());
    } else if (m > 1 && (flat == wkbPolygon || flat == wkbTriangle)) {
        // A polygon with holes is its outline with the holes as its interiors, as the model
        // holds it: the outline is drawn on the document's layer with its colour, the holes go
        // with it.
        ReadOgrGeometry(GdalReaderPart(aGeometry, 0), int(rawType), aFetuareType, aEntity, aElevation, aEntities,
                        QString());
        const auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
        if (outline) {
            // Holes are made in a scratch collection so that they do not turn up in aEntities as
            // separate entities beside the outline.
            const auto holes = std::make_shared<CmEntities>();
            for (int i = 1; i < m; ++i) {
                std::shared_ptr<ICadModelEntity> hole;
                ReadOgrGeometry(GdalReaderPart(aGeometry, i), int(rawType), aFetuareType, hole, aElevation, holes,
                                QString());
                if (hole) {
                    // Made apart from the target, a hole takes its properties from the outline
                    // before it is attached.
                    hole->CopyPropertiesFromEntity(aEntity);
                    outline->Interiors()->AddObj(hole, true);
                }
            }
            holes->Clear();
        }
    } else if (m > 1) {
        // Reached by multi-part geometries, compound curves and curve polygons with holes. The
        // parts are gathered in the complex entity's own collection, not in aEntities, so the
        // output variable member is not needed after the call.
        auto complex = std::make_shared<CmComplexEntity>();
        const auto members = complex->Get_Members();
        for (int i = 0; i < m; ++i) {
            std::shared_ptr<ICadModelEntity> member;
            ReadOgrGeometry(GdalReaderPart(aGeometry, i), int(rawType), aFetuareType, member, aElevation, members,
                            QString());
        }
        std::shared_ptr<ICadModelEntity> joined;
        // When the parts can be joined, the polyline replaces the complex entity and only the
        // polyline reaches the target.
        ConvertComplexToPolyline(complex, false, joined, 0.0001);
        if (joined) {
            if (const auto document = aEntities->Get_Document())
                ApplyDocumentPropsToEntity(document, joined);
            aEntity = joined;
        } else if (members->Get_Count() > 0) {
            // The parts were made apart from the document: they take its layer and colour.
            if (const auto document = aEntities->Get_Document()) {
                ApplyDocumentPropsToEntity(document, complex);
                for (int i = 0; i < members->Get_Count(); ++i)
                    if (const auto member = members->Item(i))
                        ApplyDocumentPropsToEntity(document, member);
            }
            aEntity = complex;
        } else
            aEntity.reset();
        // Entities from the first stage were added by the Add and Insert calls; a combined one is
        // added only here, once its properties are set.
        if (aEntity)
            aEntities->AddObj(aEntity, true);
    }
    // Must follow the joining, because only then does the ring exist as one line whose ends can be
    // compared. It also covers a compound curve with a single part.
    if (flat == wkbCompoundCurve && GdalReaderIsRingParent(aParentType))
        GdalReaderCloseRing(aEntity);
}
