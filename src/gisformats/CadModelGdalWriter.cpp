#include "CadModelGdalWriter.h"

#include "CadModelGeometryProcessTools.h"
#include "CadModelImpl.h"
#include "CadModelImplCast.h"
#include "CadModelTools.h"
#include "CadTableEngine.h"
#include "GDALHelper.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"

#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

TCadModelGdalWriter::TOptions GdalWriterDefaultOptions = TCadModelGdalWriter::optTreatCadPropertiesAsAttributes;

namespace {

/// The error that ends a run.
struct TGdalWriterFailure
{
    QString Message;
};

class TCadModelGdalWriterCallback : public TCadModelGdalWriter::ICallBack
{
public:
    std::function<void(int)> fProgressBarProc;
    std::function<void(const QString &)> fShowErrorProc;
    std::function<void(const QString &)> fShowInfo;

    void ProgressBar(int Value) override
    {
        if (fProgressBarProc)
            fProgressBarProc(Value);
    }
    void ShowError(const QString &aText) override
    {
        if (fShowErrorProc)
            fShowErrorProc(aText);
    }
    void ShowInfo(const QString &aText) override
    {
        if (fShowInfo)
            fShowInfo(aText);
    }
};

int GdalWriterUtf8Length(QStringView aText)
{
    int bytes = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = aText[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

/// Sets an item of the attribute lines: replaces the value of the first line of that name,
/// appends it when none has it; an empty value removes the line.
void GdalWriterSetLine(QStringList &aLines, const QString &aName, const QString &aValue)
{
    const QString prefix = aName + QLatin1Char('=');
    for (qsizetype i = 0; i < aLines.size(); ++i)
        if (aLines[i].startsWith(prefix)) {
            if (aValue.isEmpty())
                aLines.removeAt(i);
            else
                aLines[i] = prefix + aValue;
            return;
        }
    if (!aValue.isEmpty())
        aLines << prefix + aValue;
}

/// What a part of a multi-part feature is: a ring of a polygon, a line or a point.
enum class TGdalWriterPart { None, Ring, Line, Point };

TGdalWriterPart GdalWriterPartOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return TGdalWriterPart::None;
    const int kind = aEntity->Get_EntityType();
    if (kind == cmePoint)
        return TGdalWriterPart::Point;
    if (kind != cmePolyline && kind != cmePolyarc)
        return TGdalWriterPart::None;
    auto *vertices = CmEntityAs<ICadModelVertexListEntity>(aEntity.get());
    if (!vertices || vertices->Get_VertexCount() == 0)
        return TGdalWriterPart::None;
    return vertices->Get_Closed() ? TGdalWriterPart::Ring : TGdalWriterPart::Line;
}

/// The handle a part of a multi-part feature links to ("LINK=" + handle as its whole attribute
/// string); empty for an entity that is no such part.
QString GdalWriterLinkOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    static const QLatin1String linkKey("LINK=");
    const QString xdata = aEntity->Get_XDataString();
    if (xdata.startsWith(linkKey) && xdata.size() > linkKey.size() && !xdata.contains(QLatin1Char(';')))
        return xdata.mid(linkKey.size());
    return QString();
}

/// The entities a complex is drawn with, nested complexes opened; false when they are nested
/// deeper than any drawing nests them.
bool GdalWriterLeaves(const std::shared_ptr<ICadModelEntity> &aEntity,
                      std::vector<std::shared_ptr<ICadModelEntity>> &aLeaves, int aDepth = 0)
{
    // The kind is asked first: a failing cast costs more than the question.
    const auto complex = aEntity->Get_EntityType() == cmeComplex
                             ? std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)
                             : nullptr;
    if (!complex) {
        aLeaves.push_back(aEntity);
        return true;
    }
    if (aDepth > 32)
        return false;
    const auto members = complex->Get_Members();
    for (int i = 0; members && i < members->Get_Count(); ++i) {
        const auto member = members->Item(i);
        if (!member || !GdalWriterLeaves(member, aLeaves, aDepth + 1))
            return false;
    }
    return true;
}

/// The kind of part every one of the entities is; None when they differ.
TGdalWriterPart GdalWriterCommonPart(const std::vector<std::shared_ptr<ICadModelEntity>> &aParts)
{
    TGdalWriterPart common = TGdalWriterPart::None;
    for (std::size_t i = 0; i < aParts.size(); ++i) {
        const TGdalWriterPart part = GdalWriterPartOf(aParts[i]);
        if (part == TGdalWriterPart::None || (i > 0 && part != common))
            return TGdalWriterPart::None;
        common = part;
    }
    return common;
}

/// The kind name an output layer is split by. A feature of rings (a polygon with holes, a
/// multipolygon) goes with the polygons and one of lines with the lines, since a shapefile
/// holds either; multipoints cannot share a shapefile with points and keep a kind of their own.
QString GdalWriterKindName(const std::shared_ptr<ICadModelEntity> &aEntity,
                           const std::vector<std::shared_ptr<ICadModelEntity>> *aLinkedParts)
{
    std::vector<std::shared_ptr<ICadModelEntity>> parts;
    if (aLinkedParts) {
        parts.push_back(aEntity);
        parts.insert(parts.end(), aLinkedParts->begin(), aLinkedParts->end());
    } else if (aEntity->Get_EntityType() == cmeComplex && !GdalWriterLeaves(aEntity, parts))
        parts.clear();
    if (!parts.empty())
        switch (GdalWriterCommonPart(parts)) {
        case TGdalWriterPart::Ring: return QStringLiteral("Shape");
        case TGdalWriterPart::Line: return QStringLiteral("Line");
        default: return QStringLiteral("Complex");
        }
    QString name;
    GetEntityTypeName(aEntity, name);
    return name;
}

/// A vertex list as a line string or (closed) a ring.
template <class TCurve>
void GdalWriterFillCurve(TCurve &aCurve, ICadModelVertexListEntity &aEntity, bool aClose)
{
    const int n = aEntity.Get_VertexCount();
    aCurve.setNumPoints(n + (aClose ? 1 : 0), FALSE);
    for (int i = 0; i < n; ++i) {
        const TCadPoint3D p = aEntity.Get_Vertex(i);
        aCurve.setPoint(i, p.X, p.Y, p.Z);
    }
    if (aClose) {
        const TCadPoint3D first = aEntity.Get_Vertex(0), last = aEntity.Get_Vertex(n - 1);
        if (n > 0 && !first.IsEqual(last))
            aCurve.setPoint(n, first.X, first.Y, first.Z);
        else
            aCurve.setNumPoints(n, FALSE);
    }
}

/// Whether a vertex of the entity (its holes and a complex's members included), or the point
/// it is placed by, lies off the zero height.
bool GdalWriterHasHeights(const std::shared_ptr<ICadModelEntity> &aEntity, int aDepth = 0)
{
    if (!aEntity || aDepth > 32)
        return false;
    if (auto *placed = CmEntityAs<ICadModelInsertionPointEntity>(aEntity.get()))
        return placed->Get_InsertionPoint().Z != 0;
    if (const auto complex = aEntity->Get_EntityType() == cmeComplex
                                 ? std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)
                                 : nullptr) {
        const auto members = complex->Get_Members();
        for (int i = 0; members && i < members->Get_Count(); ++i)
            if (GdalWriterHasHeights(members->Item(i), aDepth + 1))
                return true;
        return false;
    }
    auto *vertices = CmEntityAs<ICadModelVertexListEntity>(aEntity.get());
    if (!vertices)
        return false;
    for (int i = 0; i < vertices->Get_VertexCount(); ++i)
        if (vertices->Get_Vertex(i).Z != 0)
            return true;
    auto *polyline = CmEntityAs<ICadModelPolylineEntity>(aEntity.get());
    const auto holes = polyline ? ExistingInteriors(*polyline) : nullptr;
    for (int i = 0; holes && i < holes->Get_Count(); ++i)
        if (GdalWriterHasHeights(holes->Item(i), aDepth + 1))
            return true;
    return false;
}

/// The holes of a polygon (a filled hatch read from a DXF, a GML polygon): each its interior
/// ring, circles and arcs as chords within 1 cm.
void GdalWriterAddHoles(OGRPolygon &aPolygon, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    auto *polyline = CmEntityAs<ICadModelPolylineEntity>(aEntity.get());
    const auto holes = polyline ? ExistingInteriors(*polyline) : nullptr;
    for (int i = 0; holes && i < holes->Get_Count(); ++i) {
        std::shared_ptr<ICadModelEntity> hole = holes->Item(i);
        if (!hole)
            continue;
        if (auto chords = TCadModelGeometryProcessTools::ConvertArcsToLines(hole, 0.01))
            hole = chords;
        auto *vertices = CmEntityAs<ICadModelVertexListEntity>(hole.get());
        if (!vertices || vertices->Get_VertexCount() < 3)
            continue;
        auto ring = std::make_unique<OGRLinearRing>();
        GdalWriterFillCurve(*ring, *vertices, true);
        aPolygon.addRingDirectly(ring.release());
    }
}

/// The geometry of one entity: a point for anything placed by an insertion point, a polygon for
/// a closed vertex list, a line string for an open one. A complex entity, or an entity with the
/// parts linked to it, becomes one geometry of all the parts: rings organised into a polygon with
/// its holes or a multipolygon (by which ring lies inside which, as a shapefile's rings are
/// read), lines into a multi line string, points into a multipoint. Null for anything else.
std::unique_ptr<OGRGeometry> GdalWriterGeometry(const std::shared_ptr<ICadModelEntity> &aEntity,
                                                const std::vector<std::shared_ptr<ICadModelEntity>> *aLinkedParts)
{
    const bool complex = aEntity->Get_EntityType() == cmeComplex;
    if (!complex && !aLinkedParts) {
        if (auto *placed = CmEntityAs<ICadModelInsertionPointEntity>(aEntity.get())) {
            const TCadPoint3D p = placed->Get_InsertionPoint();
            return std::make_unique<OGRPoint>(p.X, p.Y, p.Z);
        }
        if (auto *vertices = CmEntityAs<ICadModelVertexListEntity>(aEntity.get())) {
            if (vertices->Get_VertexCount() == 0)
                return nullptr;
            if (vertices->Get_Closed()) {
                auto ring = std::make_unique<OGRLinearRing>();
                GdalWriterFillCurve(*ring, *vertices, true);
                auto polygon = std::make_unique<OGRPolygon>();
                polygon->addRingDirectly(ring.release());
                GdalWriterAddHoles(*polygon, aEntity);
                return polygon;
            }
            auto line = std::make_unique<OGRLineString>();
            GdalWriterFillCurve(*line, *vertices, false);
            return line;
        }
        return nullptr;
    }
    std::vector<std::shared_ptr<ICadModelEntity>> members;
    if (aLinkedParts) {
        members.push_back(aEntity);
        members.insert(members.end(), aLinkedParts->begin(), aLinkedParts->end());
    } else if (!GdalWriterLeaves(aEntity, members))
        return nullptr;
    std::vector<std::unique_ptr<OGRGeometry>> parts;
    for (const auto &member : members) {
        if (member->Get_EntityType() == cmeComplex)
            return nullptr;
        auto part = GdalWriterGeometry(member, nullptr);
        if (!part)
            return nullptr;
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return nullptr;
    const OGRwkbGeometryType kind = wkbFlatten(parts.front()->getGeometryType());
    for (const auto &part : parts)
        if (wkbFlatten(part->getGeometryType()) != kind)
            return nullptr;
    if (kind == wkbPolygon) {
        // Every ring on its own: which one is a hole of which is decided by containment alone.
        std::vector<OGRGeometry *> polygons;
        for (auto &part : parts) {
            auto *polygon = part->toPolygon();
            for (int r = 1; r <= polygon->getNumInteriorRings(); ++r) {
                auto single = std::make_unique<OGRPolygon>();
                single->addRing(polygon->getInteriorRing(r - 1));
                polygons.push_back(single.release());
            }
            while (polygon->getNumInteriorRings() > 0)
                polygon->removeRing(1);
            polygons.push_back(part.release());
        }
        int valid = FALSE;
        return std::unique_ptr<OGRGeometry>(
            OGRGeometryFactory::organizePolygons(polygons.data(), int(polygons.size()), &valid, nullptr));
    }
    std::unique_ptr<OGRGeometryCollection> multi;
    if (kind == wkbPoint)
        multi = std::make_unique<OGRMultiPoint>();
    else
        multi = std::make_unique<OGRMultiLineString>();
    for (auto &part : parts)
        multi->addGeometryDirectly(part.release());
    return multi;
}

} // namespace

/// The columns of one output layer, each as wide as its widest value.
struct TCadModelGdalWriter::TTable
{
    struct TColumn
    {
        QString Name;
        bool PrimaryKey = false;
        int Width = 0;
        bool Truncated = false;
    };
    std::vector<TColumn> Columns;
};

namespace {
/// Where a row of the second reading goes: row aRow's cells as (column, offset of its value in
/// aValues), each value UTF-8 ended by a NUL.
using TGdalWriterRowSink = std::function<void(std::size_t aRow, const std::vector<std::pair<int, std::size_t>> &aCells,
                                              const std::string &aValues)>;
} // namespace

struct TCadModelGdalWriter::TLayerData
{
    QString Key;
    QString FirstKind; // kind name of the first entity (when layers are split by kind)
    // The layer's entities until its table is built; then its engine holds them.
    std::vector<std::shared_ptr<ICadModelEntity>> Entities;
    TTable Table;
    std::vector<int> FieldIndex; // column -> OGR field index, -1 when not written
    // The layer's table is read twice and kept nowhere: the first reading gives the columns and
    // their widths (the fields are made from them), the second hands each row to WriteRow, which
    // writes its feature. The engine waits between the two.
    std::unique_ptr<TCadTableEngine> Engine;
    TGdalWriterRowSink WriteRow;
};

namespace {

/// The driver a writer writes with. Only that driver is registered when GDAL has none of that
/// name yet: registering all of them (a reader opens anything) touches some ten megabytes of
/// the library that a writer never runs.
GDALDriver *GdalWriterDriver(const QString &aName)
{
    GDALDriverManager *drivers = GetGDALDriverManager();
    const QByteArray name = aName.toUtf8();
    if (GDALDriver *driver = drivers->GetDriverByName(name.constData()))
        return driver;
    static std::mutex registering;
    const std::lock_guard<std::mutex> lock(registering);
    if (aName == QLatin1String("ESRI Shapefile"))
        RegisterOGRShape();
    else if (aName == QLatin1String("GML"))
        RegisterOGRGML();
    else if (aName == QLatin1String("GeoJSON"))
        RegisterOGRGeoJSON();
    else if (aName == QLatin1String("Memory"))
        RegisterOGRMEM();
    if (GDALDriver *driver = drivers->GetDriverByName(name.constData()))
        return driver;
    GDALAllRegister();
    return drivers->GetDriverByName(name.constData());
}

} // namespace

/// A streamed run: its one output layer, what the first reading found, where the rows go.
struct TCadModelGdalWriter::TStream
{
    TLayerData Layer;
    bool Fits = true;
    bool Heights = false;
    bool RowsStarted = false;
    // The data source or its layer could not be made: the rows go nowhere (a warning says so).
    bool NoOutput = false;
    qint64 Count = 0;
    // The entity whose row is being written.
    std::shared_ptr<ICadModelEntity> Current;
};

namespace {

/// Feeds one output layer to the table engine and keeps its columns and rows.
class TGdalWriterTableEngineCallback : public TCadTableEngine::ICallback
{
public:
    TGdalWriterTableEngineCallback(std::vector<std::shared_ptr<ICadModelEntity>> &aEntities, bool aAddLayer,
                                   const QString &aPrefix, std::function<QString(const QString &)> aFieldName,
                                   bool aWidthInBytes)
        : fEntities(aEntities), fAddLayerAsProperty(aAddLayer), fCadPropertiesAttributePrefix(aPrefix),
          fFieldName(std::move(aFieldName)), fWidthInBytes(aWidthInBytes)
    {
        // The names of the display properties are made once, not for every entity.
        for (const char *name : {"Linetype", "Lineweight", "Color", "ColorIndex", "Text", "SymbolName", "Rotation"})
            fPropertyName.push_back(aPrefix + QLatin1String(name));
    }

    TCadModelGdalWriter::TTable *Table = nullptr;
    /// Where the second reading's rows go (the layer's WriteRow).
    const TGdalWriterRowSink *WriteRow = nullptr;

    void Reserved1() override {}
    void Reserved2() override {}
    std::shared_ptr<ICadModelEntity> GetNextEntity() override
    {
        return fCurrentRec < fEntities.size() ? fEntities[fCurrentRec++] : nullptr;
    }
    // The layer's list itself goes to the engine, which keeps it for the second reading.
    std::vector<std::shared_ptr<ICadModelEntity>> TakeEntities() override
    {
        fCurrentRec = 0;
        return std::move(fEntities);
    }
    void AddEntityAttributes(const std::shared_ptr<ICadModelEntity> &aEntity, QStringList &aAttributes) override
    {
        if (fAddLayerAsProperty)
            GdalWriterSetLine(aAttributes, QStringLiteral("Layer"), aEntity->Get_LayerName());
        if (!fCadPropertiesAttributePrefix.isEmpty()) {
            const QString &prefix = fCadPropertiesAttributePrefix;
            const QString linetype = aEntity->Get_Linetype();
            if (linetype != QLatin1String("0") && linetype.toUpper() != QLatin1String("CONTINUOUS"))
                GdalWriterSetLine(aAttributes, fPropertyName[0], linetype);
            GdalWriterSetLine(aAttributes, fPropertyName[1], QString::number(aEntity->Get_Lineweight()));
            GdalWriterSetLine(aAttributes, fPropertyName[2], QString::number(aEntity->Get_DisplayColor()));
            GdalWriterSetLine(aAttributes, fPropertyName[3], QString::number(aEntity->Get_Color()));
            // Casts only for the kinds that can answer them: this runs once per entity.
            const int kind = aEntity->Get_EntityType();
            ICadModelEntity *entity = aEntity.get();
            if (kind == cmeText) {
                if (auto *text = CmEntityAs<ICadModelTextEntity>(entity); text && !text->Get_TextString().isEmpty())
                    GdalWriterSetLine(aAttributes, fPropertyName[4], text->Get_TextString());
            } else if (kind == cmeSymbol) {
                if (auto *symbol = CmEntityAs<ICadModelSymbolEntity>(entity)) {
                    if (!symbol->Get_Name().isEmpty())
                        GdalWriterSetLine(aAttributes, fPropertyName[5], symbol->Get_Name());
                    // The attribute texts of a block reference (a point number read with its
                    // INSERT) go with its feature, one column per tag.
                    if (symbol->HasAttributes()) {
                        const auto attributes = symbol->GetAttributes();
                        for (int i = 0; i < attributes->Get_Count(); ++i) {
                            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->Item(i));
                            const QString tag = text ? KvGetValue(text->Get_XDataString(), QStringLiteral("AT")) : QString();
                            if (!tag.isEmpty())
                                GdalWriterSetLine(aAttributes, prefix + QLatin1String("Attr_") + tag, text->Get_TextString());
                        }
                    }
                }
            }
            if (kind != cmePolyline && kind != cmePolyarc && kind != cmeComplex)
                if (auto *rotated = CmEntityAs<ICadModelRotatedEntity>(entity))
                    GdalWriterSetLine(aAttributes, fPropertyName[6], InvariantFloatToStr(rotated->Get_Rotation()));
        }
        // The column names the output can hold, and never two names that the output would take
        // for one.
        QString key, value;
        for (qsizetype i = 0; i < aAttributes.size(); ++i) {
            QString &line = aAttributes[i];
            // The common line, "name=value" without parentheses in the name, is looked at in place.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const qsizetype paren = line.indexOf(QLatin1Char('('));
            if (eq > 0 && (paren < 0 || paren > eq)) {
                // Entities of a layer mostly list the same names in the same order: the name
                // met at this place before is tried first.
                const QStringView name = QStringView(line).left(eq);
                if (std::size_t(i) >= fRecentNames.size())
                    fRecentNames.resize(std::size_t(i) + 1);
                TRecentName &recent = fRecentNames[std::size_t(i)];
                if (recent.Name.isNull() || recent.Name != name) {
                    recent.Name = name.toString();
                    recent.Field = fFieldName(recent.Name);
                    recent.Same = recent.Field == recent.Name;
                }
                if (!recent.Same)
                    line.replace(0, eq, recent.Field);
            } else if (TCadTableEngine::SplitItem(line, key, value) && !key.isEmpty())
                line = fFieldName(key) + QLatin1Char('=') + value;
        }
    }
    void ColumnValue(int aColumn, QStringView aValue) override
    {
        if (std::size_t(aColumn) >= fWidths.size()) {
            fWidths.resize(std::size_t(aColumn) + 1, 0);
            fTruncated.resize(std::size_t(aColumn) + 1, false);
        }
        // Attribute values are kept escaped inside; files get the text itself.
        QString unescaped;
        QStringView text = aValue;
        if (aValue.contains(QLatin1String("#$"))) {
            unescaped = KvUnescape(aValue.toString());
            text = unescaped;
        }
        int width = fWidthInBytes ? GdalWriterUtf8Length(text) : int(text.size());
        if (fWidthInBytes && width > 254) {
            fTruncated[std::size_t(aColumn)] = true;
            width = 254;
        }
        fWidths[std::size_t(aColumn)] = std::max(fWidths[std::size_t(aColumn)], width);
    }
    void SetFields(const TCadTableEngine::TFields &aFields) override
    {
        for (const auto &field : aFields) {
            const std::size_t column = Table->Columns.size();
            fColumnOf.insert(field->Name(), int(column));
            // Records name their columns with the fields' own strings: found by the characters'
            // address without comparing names.
            fColumnOfText.insert(field->Name().constData(), int(column));
            // The key's width is that of the longest key the engine gave (the last); the writer
            // numbers the features itself.
            const int width = field->PrimaryKey() ? field->Size() : column < fWidths.size() ? fWidths[column] : 0;
            const bool truncated = column < fTruncated.size() && fTruncated[column];
            Table->Columns.push_back({field->Name(), field->PrimaryKey(), width, truncated});
        }
        fWidths = {};
        fTruncated = {};
    }
    void AddRecord(const TCadTableEngine::TRecord &aPairs) override
    {
        fCells.clear();
        fRow.clear();
        for (const auto &[name, value] : aPairs) {
            int column = fColumnOfText.value(name.constData(), -1);
            if (column < 0 || Table->Columns[std::size_t(column)].Name != name)
                column = fColumnOf.value(name, -1);
            if (column < 0)
                continue;
            fCells.emplace_back(column, fRow.size());
            // The key's value is the feature's number in its data source, given when written.
            if (!Table->Columns[std::size_t(column)].PrimaryKey) {
                if (value.contains(QLatin1String("#$")))
                    AppendUtf8(KvUnescape(value.toString()));
                else
                    AppendUtf8(value);
            }
            fRow.push_back('\0');
        }
        if (WriteRow && *WriteRow)
            (*WriteRow)(fRowNumber, fCells, fRow);
        ++fRowNumber;
    }
    void Finished() override {}

private:
    std::vector<std::shared_ptr<ICadModelEntity>> &fEntities;
    std::size_t fCurrentRec = 0;
    bool fAddLayerAsProperty;
    QString fCadPropertiesAttributePrefix;
    std::function<QString(const QString &)> fFieldName;
    bool fWidthInBytes;
    QHash<QString, int> fColumnOf;
    QHash<const void *, int> fColumnOfText;
    std::vector<QString> fPropertyName;
    struct TRecentName
    {
        QString Name, Field;
        bool Same = true;
    };
    std::vector<TRecentName> fRecentNames;
    // The widest value of each column in the first reading, and whether one was cut.
    std::vector<int> fWidths;
    std::vector<bool> fTruncated;
    // The row being handed over: its cells and their values.
    std::vector<std::pair<int, std::size_t>> fCells;
    std::string fRow;
    std::size_t fRowNumber = 0;

    /// The value as UTF-8 to the row's values (up to a NUL, which OGR would stop at); ASCII is
    /// copied without a conversion.
    void AppendUtf8(QStringView aText)
    {
        const qsizetype n = aText.size();
        const std::size_t start = fRow.size();
        fRow.resize(start + std::size_t(n));
        const char16_t *in = aText.utf16();
        for (qsizetype i = 0; i < n; ++i) {
            if (in[i] >= 0x80) {
                fRow.resize(start);
                const QByteArray utf8 = aText.toUtf8();
                fRow.append(utf8.constData(), std::strlen(utf8.constData()));
                return;
            }
            if (in[i] == 0) {
                fRow.resize(start + std::size_t(i));
                return;
            }
            fRow[start + std::size_t(i)] = char(in[i]);
        }
    }
};

/// Closes a GDAL dataset.
struct TGdalWriterDatasetCloser
{
    void operator()(GDALDataset *aDataset) const { GDALClose(aDataset); }
};

/// KEY=VALUE options as GDAL takes them.
class TGdalWriterOptions
{
public:
    explicit TGdalWriterOptions(const QStringList &aOptions)
    {
        for (const QString &option : aOptions)
            fList = CSLAddString(fList, option.toUtf8().constData());
    }
    ~TGdalWriterOptions() { CSLDestroy(fList); }
    TGdalWriterOptions(const TGdalWriterOptions &) = delete;
    TGdalWriterOptions &operator=(const TGdalWriterOptions &) = delete;
    char **List() const { return fList; }

private:
    char **fList = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TCadModelGdalWriter
// ---------------------------------------------------------------------------------------------

TCadModelGdalWriter::TCadModelGdalWriter(const std::shared_ptr<ICadModelDocument> &document,
                                         std::shared_ptr<ICallBack> aCallback)
    : TCadModelGdalWriter(document->Get_ModelSpace(), std::move(aCallback))
{
}

TCadModelGdalWriter::TCadModelGdalWriter(const std::shared_ptr<ICadModelEntities> &aEntities,
                                         std::shared_ptr<ICallBack> aCallback)
    : fEntities(aEntities), fCallback(std::move(aCallback)), fOptions(GdalWriterDefaultOptions)
{
}

TCadModelGdalWriter::~TCadModelGdalWriter() = default;

std::shared_ptr<TCadModelGdalWriter::ICallBack>
TCadModelGdalWriter::CallbackFactory(std::function<void(int)> aProgressBarProc,
                                     std::function<void(const QString &)> aShowErrorProc,
                                     std::function<void(const QString &)> aShowInfo)
{
    auto callback = std::make_shared<TCadModelGdalWriterCallback>();
    callback->fProgressBarProc = std::move(aProgressBarProc);
    callback->fShowErrorProc = std::move(aShowErrorProc);
    callback->fShowInfo = std::move(aShowInfo);
    return callback;
}

void TCadModelGdalWriter::SetSpatialReference(const OGRSpatialReference *aSrs)
{
    fSrs.reset(aSrs ? aSrs->Clone() : nullptr);
    if (fSrs)
        fSrs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER); // CAD X is the easting
}

void TCadModelGdalWriter::AddWarning(const QString &aText)
{
    if (!fWarnings.contains(aText))
        fWarnings << aText;
}

void TCadModelGdalWriter::Fail(const QString &aText)
{
    throw TGdalWriterFailure{aText};
}

void TCadModelGdalWriter::NormalizeFieldName(QString &)
{
}

QString TCadModelGdalWriter::LayerKeyOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    return aEntity->Get_LayerName();
}

GDALDataset *TCadModelGdalWriter::CreateDataSource(GDALDriver *aDriver, const QString &aKey)
{
    TGdalWriterOptions options(DataSourceOptions());
    return aDriver->Create(aKey.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options.List());
}

void TCadModelGdalWriter::CloseDataSource(GDALDataset *aDataSource, bool)
{
    if (fOnCloseDataSource)
        fOnCloseDataSource(*this, aDataSource);
    GDALClose(aDataSource);
}

void TCadModelGdalWriter::CloseCurrent(bool aCompleted)
{
    if (!fDataSource)
        return;
    GDALDataset *dataSource = fDataSource;
    fDataSource = nullptr;
    CloseDataSource(dataSource, aCompleted);
}

template <typename TStep>
void TCadModelGdalWriter::Guarded(TStep &&aStep)
{
    if (!fLastError.isEmpty())
        return;
    TGdalMessageCollector messages;
    try {
        aStep();
    } catch (const TGdalWriterFailure &failure) {
        fLastError = failure.Message;
    } catch (const std::exception &e) {
        fLastError = QString::fromLocal8Bit(e.what());
    }
}

void TCadModelGdalWriter::Start()
{
    fWarnings.clear();
    fLastError.clear();
    fFeaturesWritten = 0;
    fFailedFeatures = 0;
    Guarded([this] { WriteLayers(); });
    FinishRun();
}

void TCadModelGdalWriter::FinishRun()
{
    TGdalMessageCollector messages;
    try {
        // What an error interrupted is still closed (a memory source keeps what was written;
        // files of an unfinished data source are not put in place).
        CloseCurrent(fLastError.isEmpty());
    } catch (const TGdalWriterFailure &failure) {
        if (fLastError.isEmpty())
            fLastError = failure.Message;
    }
    RunFinished();
    fLayerList.clear();
    fLinkedParts.clear();
    if (fFailedFeatures > 100)
        AddWarning(TranslateUserMsg(QStringLiteral("msgOgrFeaturesNotWritten"),
                                    QStringLiteral("Obiektów niezapisanych: %1")).arg(fFailedFeatures));
    if (!fWarnings.isEmpty() && fCallback)
        fCallback->ShowInfo(fWarnings.join(QLatin1Char('\n')));
    if (!fLastError.isEmpty() && fCallback)
        fCallback->ShowError(fLastError);
}

void TCadModelGdalWriter::StreamColumns(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch)
{
    if (!fStream) {
        fWarnings.clear();
        fLastError.clear();
        fFeaturesWritten = 0;
        fFailedFeatures = 0;
        fFieldNames.clear();
        fUsedFieldNames.clear();
        fStream = std::make_unique<TStream>();
        Guarded([&] { BuildLayerTable(fStream->Layer, true); });
    }
    TStream &stream = *fStream;
    Guarded([&] {
        for (const auto &entity : aBatch) {
            if (!stream.Fits)
                return;
            if (!entity)
                continue;
            // Grouped as GroupEntitiesByLayer groups them: one layer of one kind, without parts.
            const QString key = LayerKeyOf(entity);
            const QString kind = fDivideByType ? GdalWriterKindName(entity, nullptr) : QString();
            if (stream.Count == 0) {
                stream.Layer.Key = key;
                stream.Layer.FirstKind = kind;
            } else if (key != stream.Layer.Key || kind != stream.Layer.FirstKind) {
                stream.Fits = false;
                return;
            }
            if (GdalWriterPartOf(entity) != TGdalWriterPart::None && !GdalWriterLinkOf(entity).isEmpty()) {
                stream.Fits = false;
                return;
            }
            stream.Heights = stream.Heights || GdalWriterHasHeights(entity);
            stream.Layer.Engine->StreamColumns(entity);
            ++stream.Count;
        }
    });
}

bool TCadModelGdalWriter::StreamFits() const
{
    return fStream && fStream->Fits && fStream->Count > 0 && fLastError.isEmpty();
}

void TCadModelGdalWriter::StreamRows(const std::vector<std::shared_ptr<ICadModelEntity>> &aBatch)
{
    if (!StreamFits())
        return;
    TStream &stream = *fStream;
    Guarded([&] {
        if (!stream.RowsStarted) {
            stream.RowsStarted = true;
            TLayerData &layer = stream.Layer;
            layer.Engine->EndStreamColumns();
            GDALDriver *driver = GdalWriterDriver(fDriverName);
            if (!driver)
                Fail(QStringLiteral("%1 driver not available.").arg(fDriverName));
            if (fCallback)
                fCallback->ProgressBar(int(-std::min<qint64>(stream.Count, INT_MAX)));
            // The names the first reading gave the fields stay theirs.
            if (!OpenDataSource(driver, layer.Key, true)) {
                stream.NoOutput = true;
                return;
            }
            QString failure;
            OGRLayer *ogrLayer = CreateOgrLayer(layer.Key, failure);
            if (!ogrLayer) {
                if (!fOneLayerByDataSource)
                    Fail(failure);
                AddWarning(failure);
                CloseCurrent(false);
                stream.NoOutput = true;
                return;
            }
            fFlatLayer = !stream.Heights;
            std::vector<TLayerData *> one{&layer};
            CreateFields(ogrLayer, layer.Key, one);
            PrepareRows(ogrLayer, layer.Key, layer);
        }
        if (stream.NoOutput)
            return;
        for (const auto &entity : aBatch) {
            if (!entity)
                continue;
            stream.Current = entity;
            stream.Layer.Engine->StreamRow(entity);
        }
        stream.Current = nullptr;
    });
}

void TCadModelGdalWriter::AbandonStream(const QString &aError)
{
    if (fLastError.isEmpty())
        fLastError = aError;
}

void TCadModelGdalWriter::EndStream()
{
    if (!fStream)
        return;
    TStream &stream = *fStream;
    if (stream.RowsStarted && !stream.NoOutput)
        Guarded([&] {
            stream.Layer.Engine->EndStream();
            stream.Layer.WriteRow = nullptr;
            stream.Layer.Engine.reset();
            CloseCurrent(true);
        });
    FinishRun();
    fStream.reset();
}

void TCadModelGdalWriter::LinkParts(std::vector<std::shared_ptr<ICadModelEntity>> &aEntities)
{
    // A drawing keeps a multi-part feature as separate entities: the first carries the
    // attributes, every other part the link "LINK=" + the handle of the part it belongs to (a
    // hole of a multipolygon's second part links to that part's outer ring, which links to the
    // first). Parts of one kind are gathered under the entity at the end of the chain.
    fLinkedParts.clear();
    const std::size_t count = aEntities.size();
    std::vector<TGdalWriterPart> part(count);
    // The links first: most drawings have none or few, and only the handles they name are
    // looked up (a table of every handle of a large drawing would take more than its entities).
    std::vector<std::pair<std::size_t, QString>> links;
    for (std::size_t i = 0; i < count; ++i) {
        part[i] = GdalWriterPartOf(aEntities[i]);
        if (part[i] == TGdalWriterPart::None)
            continue;
        if (QString handle = GdalWriterLinkOf(aEntities[i]); !handle.isEmpty())
            links.emplace_back(i, std::move(handle));
    }
    if (links.empty())
        return;
    QHash<QString, std::size_t> byHandle;
    for (const auto &link : links)
        byHandle.insert(link.second, count);
    // A handle stands for the first entity that has it.
    for (std::size_t i = 0; i < count; ++i)
        if (part[i] != TGdalWriterPart::None)
            if (const auto found = byHandle.find(aEntities[i]->Get_Handle()); found != byHandle.end() && found.value() == count)
                found.value() = i;
    std::vector<std::ptrdiff_t> linkTarget(count, -1);
    for (const auto &[i, handle] : links)
        if (const std::size_t target = byHandle.value(handle); target < count && target != i && part[target] == part[i])
            linkTarget[i] = std::ptrdiff_t(target);
    links.clear();
    byHandle.clear();
    const auto linkedTo = [&](std::size_t i) { return linkTarget[i]; };
    // root[i]: the entity i belongs to (itself when it stands alone); -1 while its chain is
    // being followed, so that a chain running in a circle ends.
    constexpr std::ptrdiff_t unknown = -2, following = -1;
    std::vector<std::ptrdiff_t> root(count, unknown);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < count; ++i) {
        if (part[i] == TGdalWriterPart::None || root[i] != unknown)
            continue;
        chain.clear();
        std::ptrdiff_t found = following;
        for (std::size_t j = i;;) {
            if (root[j] != unknown) {
                found = root[j];
                break;
            }
            root[j] = following;
            chain.push_back(j);
            const std::ptrdiff_t next = linkedTo(j);
            if (next < 0) {
                found = std::ptrdiff_t(j);
                break;
            }
            j = std::size_t(next);
        }
        for (const std::size_t j : chain)
            root[j] = found == following ? std::ptrdiff_t(j) : found;
    }
    std::vector<std::shared_ptr<ICadModelEntity>> kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (part[i] != TGdalWriterPart::None && root[i] != std::ptrdiff_t(i))
            fLinkedParts[aEntities[std::size_t(root[i])].get()].push_back(aEntities[i]);
        else
            kept.push_back(aEntities[i]);
    }
    aEntities = std::move(kept);
}

const std::vector<std::shared_ptr<ICadModelEntity>> *TCadModelGdalWriter::LinkedPartsOf(const ICadModelEntity *aEntity) const
{
    const auto found = fLinkedParts.constFind(aEntity);
    return found == fLinkedParts.cend() ? nullptr : &found.value();
}

bool TCadModelGdalWriter::HasHeights(const std::vector<TLayerData *> &aLayers) const
{
    for (const TLayerData *layer : aLayers)
        for (const auto &entity : layer->Entities) {
            if (GdalWriterHasHeights(entity))
                return true;
            if (const auto *parts = LinkedPartsOf(entity.get()))
                for (const auto &part : *parts)
                    if (GdalWriterHasHeights(part))
                        return true;
        }
    return false;
}

void TCadModelGdalWriter::GroupEntitiesByLayer()
{
    fLayerList.clear();
    QHash<QString, TLayerData *> byKey;
    const auto layerFor = [&](const QString &aKey) {
        TLayerData *&layer = byKey[aKey];
        if (!layer) {
            fLayerList.push_back(std::make_unique<TLayerData>());
            layer = fLayerList.back().get();
            layer->Key = aKey;
        }
        return layer;
    };
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    const int count = fEntities->Get_Count();
    entities.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (auto entity = fEntities->Item(i))
            entities.push_back(std::move(entity));
    LinkParts(entities);

    // Each entity's layer first, so that every layer's list is made as long as it will be (a
    // list that doubles as it grows keeps up to twice the room of a large drawing's entities).
    std::vector<TLayerData *> layerOf(entities.size(), nullptr);
    QHash<TLayerData *, std::size_t> countOf;
    int total = 0;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto &entity = entities[i];
        ++total;
        TLayerData *layer = layerFor(LayerKeyOf(entity));
        if (fDivideByType) {
            const QString kind = GdalWriterKindName(entity, LinkedPartsOf(entity.get()));
            if (!countOf.contains(layer))
                layer->FirstKind = kind;
            else if (layer->FirstKind != kind)
                continue;
        }
        layerOf[i] = layer;
        ++countOf[layer];
    }
    for (const auto &[layer, count] : countOf.asKeyValueRange())
        layer->Entities.reserve(count);
    std::vector<std::shared_ptr<ICadModelEntity>> putAside;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (layerOf[i])
            layerOf[i]->Entities.push_back(std::move(entities[i]));
        else
            putAside.push_back(std::move(entities[i]));
    }
    layerOf = {};
    entities = {};
    for (auto &entity : putAside) {
        const QString key = LayerKeyOf(entity);
        if (!fFirstKindKeepsKey) {
            if (const auto plain = byKey.find(key); plain != byKey.end()) {
                // A mixed layer: every kind goes to a layer of its own, named after the kind.
                TLayerData *layer = plain.value();
                byKey.erase(plain);
                layer->Key = key + QLatin1Char('_') + layer->FirstKind;
                byKey.insert(layer->Key, layer);
            }
        }
        const QString kind = GdalWriterKindName(entity, LinkedPartsOf(entity.get()));
        TLayerData *layer = layerFor(key + QLatin1Char('_') + kind);
        if (layer->Entities.empty())
            layer->FirstKind = kind;
        layer->Entities.push_back(std::move(entity));
    }
    if (fCallback)
        fCallback->ProgressBar(-total);
}

void TCadModelGdalWriter::BuildLayerTable(TLayerData &aLayer, bool aStreamed)
{
    const QString prefix = (fOptions & optTreatCadPropertiesAsAttributes) ? QStringLiteral("CAD_") : QString();
    const bool addLayer = (fOptions & optTreatCadLayerAsAttribute) && fLayerAttributeAllowed;
    // Output field names: each attribute name once, never two that the output would read as one
    // (OGR finds fields regardless of case; a shapefile cuts names to 10 bytes).
    QHash<QString, QString> &names = fFieldNames;
    QSet<QString> &used = fUsedFieldNames;
    const auto fieldName = [this, &names, &used](const QString &aName) -> QString {
        if (const auto found = names.constFind(aName); found != names.cend())
            return found.value();
        QString name = aName;
        NormalizeFieldName(name);
        const QString normalized = name;
        if (used.contains(name.toUpper())) {
            QString base = name;
            for (int k = 2;; ++k) {
                const QString suffix = QStringLiteral("_%1").arg(k);
                QString candidate;
                while (true) {
                    candidate = base + suffix;
                    QString fits = candidate;
                    NormalizeFieldName(fits);
                    if (fits == candidate || base.isEmpty())
                        break;
                    base.chop(1);
                }
                if (!used.contains(candidate.toUpper())) {
                    name = candidate;
                    break;
                }
            }
        }
        // A name only cut to the output's length is no news; one renamed to stay apart is.
        if (name != normalized)
            AddWarning(TranslateUserMsg(QStringLiteral("msgOgrFieldRenamed"),
                                        QStringLiteral("Atrybut \"%1\" zapisany w polu \"%2\""))
                           .arg(aName, name));
        used.insert(name.toUpper());
        names.insert(aName, name);
        return name;
    };
    for (const char *fixed : {"PrimaryKey", "EntityType", "Handle"})
        if (!names.contains(QLatin1String(fixed))) {
            names.insert(QLatin1String(fixed), QLatin1String(fixed));
            used.insert(QString::fromLatin1(fixed).toUpper());
        }

    auto callback = std::make_shared<TGdalWriterTableEngineCallback>(aLayer.Entities, addLayer, prefix, fieldName,
                                                                     FieldWidthInBytes());
    callback->Table = &aLayer.Table;
    callback->WriteRow = &aLayer.WriteRow;
    aLayer.Engine = std::make_unique<TCadTableEngine>();
    if (aStreamed)
        aLayer.Engine->BeginStream(callback);
    else
        aLayer.Engine->RunColumns(callback);
}

void TCadModelGdalWriter::CreateFields(OGRLayer *aOgrLayer, const QString &aLayerName, std::vector<TLayerData *> &aLayers)
{
    // The union of the layers' columns, each created once, as wide as its widest value.
    std::vector<TTable::TColumn> columns;
    QHash<QString, int> columnOf;
    for (TLayerData *layer : aLayers)
        for (const auto &column : layer->Table.Columns) {
            auto found = columnOf.constFind(column.Name);
            if (found == columnOf.cend()) {
                found = columnOf.insert(column.Name, int(columns.size()));
                columns.push_back(column);
            } else {
                auto &existing = columns[std::size_t(found.value())];
                existing.Width = std::max(existing.Width, column.Width);
                existing.Truncated = existing.Truncated || column.Truncated;
            }
        }
    std::vector<int> fieldIndex(columns.size(), -1);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto &column = columns[i];
        OGRFieldDefn field(column.Name.toUtf8().constData(), OFTString);
        int width = column.Width;
        if (FieldWidthInBytes())
            width = std::max(width, 1);
        field.SetWidth(width);
        if (aOgrLayer->CreateField(&field, TRUE) != OGRERR_NONE)
            Fail(QStringLiteral("%1: Creating %2 field on layer %3 failed").arg(ReportName(), column.Name, aLayerName));
        fieldIndex[i] = aOgrLayer->GetLayerDefn()->GetFieldCount() - 1;
        if (column.Truncated)
            AddWarning(TranslateUserMsg(QStringLiteral("msgOgrValueTruncated"),
                                        QStringLiteral("%1: wartości pola \"%2\" dłuższe niż 254 bajty zostały obcięte"))
                           .arg(ReportName(), column.Name));
    }
    for (TLayerData *layer : aLayers) {
        layer->FieldIndex.assign(layer->Table.Columns.size(), -1);
        for (std::size_t c = 0; c < layer->Table.Columns.size(); ++c) {
            const auto &column = layer->Table.Columns[c];
            // "EntityType" is a column of the output but stays unset.
            if (column.Name != QLatin1String("EntityType"))
                layer->FieldIndex[c] = fieldIndex[std::size_t(columnOf.value(column.Name))];
        }
    }
}

OGRFeature *TCadModelGdalWriter::CreateFeatureFor(OGRLayer *aOgrLayer, const std::shared_ptr<ICadModelEntity> &aEntity)
{
    std::unique_ptr<OGRGeometry> geometry = GdalWriterGeometry(aEntity, LinkedPartsOf(aEntity.get()));
    if (!geometry)
        return nullptr;
    if (fFlatLayer)
        geometry->flattenTo2D();
    auto *feature = new OGRFeature(aOgrLayer->GetLayerDefn());
    feature->SetGeometryDirectly(geometry.release());
    return feature;
}

void TCadModelGdalWriter::PrepareRows(OGRLayer *aOgrLayer, const QString &aLayerName, TLayerData &aLayer)
{
    int primaryKeyColumn = -1;
    for (std::size_t c = 0; c < aLayer.Table.Columns.size(); ++c)
        if (aLayer.Table.Columns[c].PrimaryKey)
            primaryKeyColumn = int(c);
    // Kept by the layer past this call: the layer and the names go along by value.
    aLayer.WriteRow = [this, &aLayer, aOgrLayer, aLayerName, primaryKeyColumn](
                          std::size_t i, const std::vector<std::pair<int, std::size_t>> &aCells, const std::string &aValues) {
        // A streamed run's engine keeps no rows: the entity is the one being handed over.
        if (!fStream && (!aLayer.Engine || i >= aLayer.Engine->RowCount()))
            return;
        const auto &entity = fStream ? fStream->Current : aLayer.Engine->RowEntity(i);
        if (!entity)
            return;
        if (fOnEntityPrepare)
            fOnEntityPrepare(*this, entity);
        OGRFeatureUniquePtr feature(CreateFeatureFor(aOgrLayer, entity));
        if (!feature) {
            AddWarning(QStringLiteral("Element nie zapisany, brak procedury obsługi dla EntityType %1 na warstwie %2")
                           .arg(entity->Get_EntityType())
                           .arg(entity->Get_LayerName()));
            return;
        }
        ++fFeaturesWritten;
        for (const auto &[column, offset] : aCells) {
            const int index = aLayer.FieldIndex[std::size_t(column)];
            if (index < 0)
                continue;
            // The feature's key is its number in the data source.
            if (column == primaryKeyColumn) {
                char key[24];
                std::snprintf(key, sizeof key, "%08llX", static_cast<unsigned long long>(fDataSourceFeatures + 1));
                feature->SetField(index, key);
            } else
                feature->SetField(index, aValues.c_str() + offset);
        }
        if (aOgrLayer->CreateFeature(feature.get()) != OGRERR_NONE) {
            // This feature is reported and passed over; the rest of the layer is still written.
            --fFeaturesWritten;
            if (++fFailedFeatures <= 100)
                AddWarning(TranslateUserMsg(QStringLiteral("msgOgrFeatureNotWritten"),
                                            QStringLiteral("%1, warstwa \"%2\", obiekt %3 (uchwyt \"%4\"): "
                                                           "Failed to create feature. %5"))
                               .arg(ReportName(), aLayerName)
                               .arg(i + 1)
                               .arg(entity->Get_Handle(), QString::fromUtf8(CPLGetLastErrorMsg())));
            return;
        }
        ++fDataSourceFeatures;
        if (fOnFeatureCreated)
            fOnFeatureCreated(*this, feature.get(), entity);
        if (fCallback)
            fCallback->ProgressBar(int(std::min<qint64>(fFeaturesWritten, INT_MAX)));
    };
}

void TCadModelGdalWriter::WriteLayerFeatures(OGRLayer *aOgrLayer, const QString &aLayerName, TLayerData &aLayer)
{
    PrepareRows(aOgrLayer, aLayerName, aLayer);
    // The second reading of the layer's table writes each row's feature as the row comes.
    if (aLayer.Engine)
        aLayer.Engine->RunRows();
    aLayer.WriteRow = nullptr;
    aLayer.Engine.reset();
}

bool TCadModelGdalWriter::OpenDataSource(GDALDriver *aDriver, const QString &aKey, bool aKeepFieldNames)
{
    if (!aKeepFieldNames) {
        fFieldNames.clear();
        fUsedFieldNames.clear();
    }
    fDataSourceFeatures = 0;
    CPLErrorReset();
    fReportName.clear();
    fDataSource = CreateDataSource(aDriver, aKey);
    if (!fDataSource)
        AddWarning(TranslateUserMsg(QStringLiteral("msgOgrDataSourceNotCreated"),
                                    QStringLiteral("Nie można utworzyć pliku \"%1\": %2; warstwa \"%3\" pominięta"))
                       .arg(ReportName().isEmpty() ? aKey : ReportName(), QString::fromUtf8(CPLGetLastErrorMsg()), aKey));
    return fDataSource != nullptr;
}

OGRLayer *TCadModelGdalWriter::CreateOgrLayer(const QString &aKey, QString &aFailure)
{
    TGdalWriterOptions options(LayerOptions());
    const QString name = OgrLayerName(aKey);
    OGRLayer *layer = fDataSource->CreateLayer(name.toUtf8().constData(), fSrs.get(), wkbUnknown, options.List());
    if (!layer)
        aFailure = QStringLiteral("%1: Layer creation failed (%2): %3")
                       .arg(ReportName(), aKey, QString::fromUtf8(CPLGetLastErrorMsg()));
    return layer;
}

void TCadModelGdalWriter::WriteLayers()
{
    GDALDriver *driver = GdalWriterDriver(fDriverName);
    if (!driver)
        Fail(QStringLiteral("%1 driver not available.").arg(fDriverName));
    GroupEntitiesByLayer();

    QString layerFailure;
    if (!fOneLayerByDataSource) {
        // One data source, one OGR layer for everything, its fields the union of all columns.
        if (fLayerList.empty())
            return;
        std::vector<TLayerData *> layers;
        for (auto &layer : fLayerList) {
            layers.push_back(layer.get());
        }
        if (!OpenDataSource(driver, layers.front()->Key))
            return;
        OGRLayer *ogrLayer = CreateOgrLayer(layers.front()->Key, layerFailure);
        if (!ogrLayer)
            Fail(layerFailure);
        // Before the tables: a layer's entities go to its table engine.
        fFlatLayer = !HasHeights(layers);
        for (TLayerData *layer : layers)
            BuildLayerTable(*layer);
        CreateFields(ogrLayer, layers.front()->Key, layers);
        for (TLayerData *layer : layers)
            WriteLayerFeatures(ogrLayer, layers.front()->Key, *layer);
        CloseCurrent(true);
        return;
    }
    for (auto &layer : fLayerList) {
        if (!OpenDataSource(driver, layer->Key))
            continue;
        OGRLayer *ogrLayer = CreateOgrLayer(layer->Key, layerFailure);
        if (!ogrLayer) {
            // That layer's file is not made; the other layers are still written.
            AddWarning(layerFailure);
            CloseCurrent(false);
            continue;
        }
        std::vector<TLayerData *> one{layer.get()};
        fFlatLayer = !HasHeights(one);
        BuildLayerTable(*layer);
        CreateFields(ogrLayer, layer->Key, one);
        WriteLayerFeatures(ogrLayer, layer->Key, *layer);
        CloseCurrent(true);
        // The rows are not needed any more.
        layer->Table = TTable();
    }
}

// ---------------------------------------------------------------------------------------------
// File writers
// ---------------------------------------------------------------------------------------------

namespace {

// Shapefiles are written through a file system of our own that keeps each file's writes in a
// buffer and hands them to the real file in large pieces. GDAL's table writer steps back over
// the end-of-file mark before every record; on a plain file every such step empties the stream's
// buffer into a system call and reads the file's block back, several calls per record, as many
// as the work on the record itself costs. The bytes written are the same.
constexpr const char *GdalBufferedPrefix = "/vsicarthis_buffered";
constexpr const char *GdalBufferedFolder = "/vsicarthis_buffered/";

/// A real file (opened through GDAL's own file system) behind a write buffer of one range.
class TGdalBufferedHandle final : public VSIVirtualHandle
{
public:
    explicit TGdalBufferedHandle(VSILFILE *aFile, const std::string &aName) : fFile(aFile), fName(aName)
    {
        if (VSIFSeekL(fFile, 0, SEEK_END) == 0)
            fSize = VSIFTellL(fFile);
        VSIFSeekL(fFile, 0, SEEK_SET);
    }
    ~TGdalBufferedHandle() override
    {
        if (fFile)
            Close();
    }

    int Seek(vsi_l_offset aOffset, int aWhence) override
    {
        fEof = false;
        if (aWhence == SEEK_SET)
            fPos = aOffset;
        else if (aWhence == SEEK_CUR)
            fPos += aOffset;
        else
            fPos = fSize + aOffset;
        return 0;
    }
    vsi_l_offset Tell() override { return fPos; }
    size_t Read(void *aBuffer, size_t aSize, size_t aCount) override
    {
        if (!FlushBuffer() || VSIFSeekL(fFile, fPos, SEEK_SET) != 0)
            return 0;
        const size_t count = VSIFReadL(aBuffer, aSize, aCount, fFile);
        fPos += vsi_l_offset(count) * aSize;
        if (count < aCount)
            fEof = true;
        return count;
    }
    size_t Write(const void *aBuffer, size_t aSize, size_t aCount) override
    {
        const size_t bytes = aSize * aCount;
        if (fFailed)
            return 0;
        const bool inRange = !fBuffer.empty() && fPos >= fStart && fPos <= fStart + fBuffer.size();
        if (!inRange || fPos - fStart + bytes > Capacity) {
            if (!FlushBuffer())
                return 0;
            if (bytes >= Capacity) {
                // A large piece goes straight to the file.
                if (VSIFSeekL(fFile, fPos, SEEK_SET) != 0 || VSIFWriteL(aBuffer, 1, bytes, fFile) != bytes)
                    return Failed();
                fPos += bytes;
                fSize = std::max(fSize, fPos);
                return aCount;
            }
            fStart = fPos;
            fBuffer.reserve(Capacity);
        }
        const std::size_t at = std::size_t(fPos - fStart);
        if (at + bytes > fBuffer.size())
            fBuffer.resize(at + bytes);
        if (bytes > 0)
            std::memcpy(fBuffer.data() + at, aBuffer, bytes);
        fPos += bytes;
        fSize = std::max(fSize, fPos);
        return aCount;
    }
    int Eof() override { return fEof ? 1 : 0; }
    int Flush() override { return FlushBuffer() && VSIFFlushL(fFile) == 0 ? 0 : -1; }
    int Close() override
    {
        const bool flushed = FlushBuffer();
        const int closed = VSIFCloseL(fFile);
        fFile = nullptr;
        if (!flushed || closed != 0) {
            // Said so that whoever closes the data source sees the file incomplete.
            CPLError(CE_Failure, CPLE_FileIO, "Write error on %s", fName.c_str());
            return -1;
        }
        return 0;
    }
    int Truncate(vsi_l_offset aSize) override
    {
        if (!FlushBuffer() || VSIFTruncateL(fFile, aSize) != 0)
            return -1;
        fSize = aSize;
        return 0;
    }

private:
    static constexpr std::size_t Capacity = std::size_t(1) << 20;

    bool FlushBuffer()
    {
        if (fFailed)
            return false;
        if (fBuffer.empty())
            return true;
        if (VSIFSeekL(fFile, fStart, SEEK_SET) != 0 || VSIFWriteL(fBuffer.data(), 1, fBuffer.size(), fFile) != fBuffer.size()) {
            Failed();
            return false;
        }
        fBuffer.clear();
        return true;
    }
    size_t Failed()
    {
        fFailed = true;
        fBuffer.clear();
        CPLError(CE_Failure, CPLE_FileIO, "Write error on %s", fName.c_str());
        return 0;
    }

    VSILFILE *fFile;
    std::string fName;
    std::vector<char> fBuffer;  // the bytes of [fStart, fStart + size) not yet in the file
    vsi_l_offset fStart = 0;
    vsi_l_offset fPos = 0;
    vsi_l_offset fSize = 0;
    bool fEof = false;
    bool fFailed = false;
};

/// The buffered file system: a path under its prefix is the real path after it.
class TGdalBufferedFileSystem final : public VSIFilesystemHandler
{
public:
    VSIVirtualHandle *Open(const char *aName, const char *aAccess, bool aSetError, CSLConstList aOptions) override
    {
        const std::string real = Real(aName);
        VSILFILE *file = VSIFOpenEx2L(real.c_str(), aAccess, aSetError, aOptions);
        return file ? new TGdalBufferedHandle(file, real) : nullptr;
    }
    int Stat(const char *aName, VSIStatBufL *aStat, int aFlags) override
    {
        return VSIStatExL(Real(aName).c_str(), aStat, aFlags);
    }
    int Unlink(const char *aName) override { return VSIUnlink(Real(aName).c_str()); }
    int Mkdir(const char *aName, long aMode) override { return VSIMkdir(Real(aName).c_str(), aMode); }
    int Rmdir(const char *aName) override { return VSIRmdir(Real(aName).c_str()); }
    char **ReadDirEx(const char *aName, int aMaxFiles) override { return VSIReadDirEx(Real(aName).c_str(), aMaxFiles); }
    int Rename(const char *aOld, const char *aNew) override { return VSIRename(Real(aOld).c_str(), Real(aNew).c_str()); }

    static std::string Real(const char *aName)
    {
        const std::size_t prefix = std::strlen(GdalBufferedPrefix);
        return std::strncmp(aName, GdalBufferedPrefix, prefix) == 0 ? std::string(aName + prefix) : std::string(aName);
    }
};

/// The path of a real file or folder in the buffered file system.
QString GdalBufferedPath(const QString &aPath)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        VSIFileManager::InstallHandler(GdalBufferedFolder, new TGdalBufferedFileSystem());
    });
    return QLatin1String(GdalBufferedPrefix) + QDir::cleanPath(QFileInfo(aPath).absoluteFilePath());
}

std::map<std::type_index, std::pair<QString, QString>> &GdalFileWriterFormats()
{
    static std::map<std::type_index, std::pair<QString, QString>> formats; // class -> (filter, extension)
    return formats;
}

struct TGdalFileWriterRegistration
{
    TGdalFileWriterRegistration()
    {
        TCadModelGdalFileWriter::RegisterFileFormat(typeid(TCadModelGdalGMLWriter), QStringLiteral("GML|*.gml"),
                                                    QStringLiteral("gml"));
        TCadModelGdalFileWriter::RegisterFileFormat(typeid(TCadModelGdalGeoJSONWriter),
                                                    QStringLiteral("GeoJSON|*.geojson"), QStringLiteral("geojson"));
        TCadModelGdalFileWriter::RegisterFileFormat(typeid(TCadModelGdalSHPWriter),
                                                    QStringLiteral("ESRI Shapefile |*.shp"), QStringLiteral("shp"));
    }
} GdalFileWriterRegistration;

} // namespace

TCadModelGdalFileWriter::~TCadModelGdalFileWriter() = default;

QString TCadModelGdalFileWriter::GetOpenFileFilter(std::type_index aClass)
{
    const auto found = GdalFileWriterFormats().find(aClass);
    return found == GdalFileWriterFormats().end() ? QString() : found->second.first;
}

QString TCadModelGdalFileWriter::GetFileExt(std::type_index aClass)
{
    const auto found = GdalFileWriterFormats().find(aClass);
    return found == GdalFileWriterFormats().end() ? QString() : found->second.second;
}

void TCadModelGdalFileWriter::RegisterFileFormat(std::type_index aClass, const QString &aFilter, const QString &aExtension)
{
    GdalFileWriterFormats()[aClass] = {aFilter, aExtension};
}

void TCadModelGdalFileWriter::UnregisterFileFormat(std::type_index aClass)
{
    GdalFileWriterFormats().erase(aClass);
}

QString TCadModelGdalFileWriter::SafeFileName(const QString &aName)
{
    QString name;
    name.reserve(aName.size());
    for (const QChar ch : aName) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(ch))
            name += QLatin1Char('_');
        else
            name += ch;
    }
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    // File systems take 255 bytes a name; room is left for the extension and a number.
    while (name.toUtf8().size() > 200)
        name.chop(1);
    return name;
}

TCadModelGdalFileWriter &TCadModelGdalFileWriter::WriteParams(const QString &aPath, TMultiLayerMode aMultiLayerMode)
{
    fPath = aPath;
    fMultiLayerMode = aMultiLayerMode;
    SetupFormat();
    return *this;
}

void TCadModelGdalFileWriter::SetupFormat(const QString &aDriver, TMultiLayerMode aMode, bool aDivideByType,
                                          const QString &aExt)
{
    fDriverName = aDriver;
    fMultiLayerMode = aMode;
    fDivideByType = aDivideByType;
    fFileExt = aExt;
    fOneLayerByDataSource = aMode == TMultiLayerMode::mlFolder;
    fLayerAttributeAllowed = aMode == TMultiLayerMode::mlFile;
}

QString TCadModelGdalFileWriter::FileBaseName(const QString &aKey)
{
    if (const auto found = fBaseNames.constFind(aKey); found != fBaseNames.cend())
        return found.value();
    QString base = SafeFileName(aKey);
    // Two layers never share a file: names that clean up to the same text get a number.
    for (int k = 2; fUsedBaseNames.contains(base.toUpper()); ++k)
        base = SafeFileName(aKey) + QStringLiteral("_%1").arg(k);
    fUsedBaseNames.insert(base.toUpper());
    fBaseNames.insert(aKey, base);
    return base;
}

bool TCadModelGdalFileWriter::Stage()
{
    if (fStaging)
        return true;
    QString folder = fMultiLayerMode == TMultiLayerMode::mlFolder ? fPath : QFileInfo(fPath).absolutePath();
    if (fMultiLayerMode == TMultiLayerMode::mlFolder && !QDir().mkpath(folder))
        Fail(TranslateUserMsg(QStringLiteral("msgOgrFolderNotCreated"), QStringLiteral("Nie można utworzyć folderu \"%1\""))
                 .arg(folder));
    // Written beside the targets, so that finished files are renamed over them in one step.
    auto staging = std::make_unique<QTemporaryDir>(QDir(folder).filePath(QStringLiteral(".carthis-export-XXXXXX")));
    if (!staging->isValid())
        Fail(TranslateUserMsg(QStringLiteral("msgOgrStagingNotCreated"),
                              QStringLiteral("Nie można zapisywać w folderze \"%1\": %2"))
                 .arg(folder, staging->errorString()));
    fStaging = std::move(staging);
    return true;
}

QString TCadModelGdalFileWriter::GetDataSourceName(const QString &aKey)
{
    Stage();
    // Each data source is made in a folder of its own inside the staging folder.
    const QString folder = fStaging->filePath(QString::number(fStagedSources++));
    QDir().mkpath(folder);
    if (fMultiLayerMode == TMultiLayerMode::mlFile)
        return QDir(folder).filePath(QFileInfo(fPath).fileName());
    return QDir(folder).filePath(FileBaseName(aKey) + fFileExt);
}

GDALDataset *TCadModelGdalFileWriter::CreateDataSource(GDALDriver *aDriver, const QString &aKey)
{
    fFileName = GetDataSourceName(aKey);
    GDALDataset *source = TCadModelGdalWriter::CreateDataSource(aDriver, fFileName);
    fReportName = QDir(TargetFolder()).filePath(QFileInfo(fFileName).fileName());
    return source;
}

QString TCadModelGdalFileWriter::TargetFolder() const
{
    return fMultiLayerMode == TMultiLayerMode::mlFolder ? fPath : QFileInfo(fPath).absolutePath();
}

void TCadModelGdalFileWriter::CloseDataSource(GDALDataset *aDataSource, bool aCompleted)
{
    CPLErrorReset();
    TCadModelGdalWriter::CloseDataSource(aDataSource, aCompleted);
    // A failure while flushing (a full disk) makes the data source incomplete.
    if (CPLGetLastErrorType() >= CE_Failure) {
        const QString cause = QString::fromUtf8(CPLGetLastErrorMsg());
        aCompleted = false;
        if (LastError().isEmpty())
            Fail(QStringLiteral("%1: %2").arg(ReportName(), cause));
    }
    QFileInfo source(fFileName);
    QDir folder = source.isDir() ? QDir(fFileName) : source.absoluteDir();
    const QString targetFolder = TargetFolder();
    if (aCompleted) {
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString target = QDir(targetFolder).filePath(file.fileName());
            const QFileInfo targetInfo(target);
            if (targetInfo.exists() && !targetInfo.isFile())
                Fail(TranslateUserMsg(QStringLiteral("msgOgrTargetNotAFile"),
                                      QStringLiteral("\"%1\" nie jest zwykłym plikiem; nie zastąpiono go"))
                         .arg(target));
            // rename() replaces the old file in one step: it is there, whole, until the new one is.
            if (std::rename(QFile::encodeName(file.absoluteFilePath()).constData(), QFile::encodeName(target).constData()) != 0)
                Fail(TranslateUserMsg(QStringLiteral("msgCliCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                         .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            fWrittenFiles << target;
        }
        RemoveStaleCompanions(files, targetFolder);
    }
    folder.removeRecursively();
}

void TCadModelGdalFileWriter::RemoveStaleCompanions(const QFileInfoList &aWritten, const QString &aTargetFolder)
{
    // A shapefile is several files of one name: a .prj (or code page, index) left from an earlier
    // file of that name would be read as the new file's, in a system the new data is not in.
    static const char *const companions[] = {"prj", "cpg", "qix", "sbn", "sbx", "qpj", "shp.xml"};
    QSet<QString> written;
    for (const QFileInfo &file : aWritten)
        written.insert(file.fileName().toLower());
    for (const QFileInfo &file : aWritten) {
        if (file.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) != 0)
            continue;
        const QString base = file.completeBaseName();
        const QFileInfoList existing = QDir(aTargetFolder).entryInfoList({base + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &old : existing) {
            const QString name = old.fileName();
            if (written.contains(name.toLower()) || name.size() <= base.size() + 1)
                continue;
            const QString ext = name.mid(base.size() + 1).toLower();
            for (const char *companion : companions)
                if (ext == QLatin1String(companion)) {
                    if (QFile::remove(old.absoluteFilePath()))
                        fRemovedFiles << old.absoluteFilePath();
                    break;
                }
        }
    }
}

void TCadModelGdalFileWriter::RunFinished()
{
    fStaging.reset();
    fBaseNames.clear();
    fUsedBaseNames.clear();
    fStagedSources = 0;
}

void TCadModelGdalGMLWriter::SetupFormat()
{
    SetupFormat(QStringLiteral("GML"), fMultiLayerMode, true, QLatin1Char('.') + GetFileExt(typeid(TCadModelGdalGMLWriter)));
}

namespace {

/// aName as the start of an XML element name: GDAL's GML driver turns the characters a name may
/// not hold into "_", but leaves a leading digit, dot or dash, which no XML parser accepts.
QString GmlWriterXmlName(const QString &aName)
{
    if (!aName.isEmpty() && (aName.front().isLetter() || aName.front() == u'_'))
        return aName;
    return QLatin1Char('_') + aName;
}

} // namespace

void TCadModelGdalGMLWriter::NormalizeFieldName(QString &aName)
{
    aName = GmlWriterXmlName(aName);
}

QString TCadModelGdalGMLWriter::OgrLayerName(const QString &aKey)
{
    return GmlWriterXmlName(aKey);
}

void TCadModelGdalGeoJSONWriter::SetupFormat()
{
    SetupFormat(QStringLiteral("GeoJSON"), TMultiLayerMode::mlFile, false,
                QLatin1Char('.') + GetFileExt(typeid(TCadModelGdalGeoJSONWriter)));
}

QStringList TCadModelGdalGeoJSONWriter::LayerOptions()
{
    // National coordinates as they are, with the "crs" member that names their system.
    return {QStringLiteral("RFC7946=NO")};
}

void TCadModelGdalSHPWriter::SetupFormat()
{
    SetupFormat(QStringLiteral("ESRI Shapefile"), fMultiLayerMode, true, QString());
    if (fMultiLayerMode == TMultiLayerMode::mlFile) {
        // The named file holds the first kind; each further kind a file beside it, since a
        // shapefile holds one kind of geometry.
        fOneLayerByDataSource = true;
        fFirstKindKeepsKey = true;
    }
}

QString TCadModelGdalSHPWriter::LayerKeyOf(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (fMultiLayerMode == TMultiLayerMode::mlFile)
        return QFileInfo(fPath).completeBaseName();
    return TCadModelGdalWriter::LayerKeyOf(aEntity);
}

GDALDataset *TCadModelGdalSHPWriter::CreateDataSource(GDALDriver *aDriver, const QString &aKey)
{
    fFileName = GetDataSourceName(aKey);
    GDALDataset *source = TCadModelGdalWriter::CreateDataSource(aDriver, GdalBufferedPath(fFileName));
    // The data source is a folder: the user gets the layer's .shp and the files beside it.
    fReportName = QDir(TargetFolder()).filePath(OgrLayerName(aKey) + QStringLiteral(".shp"));
    return source;
}

QString TCadModelGdalSHPWriter::GetDataSourceName(const QString &aKey)
{
    // The data source is a folder; the layer's files are named after it.
    const QString file = TCadModelGdalFileWriter::GetDataSourceName(aKey);
    return QFileInfo(file).absolutePath();
}

QStringList TCadModelGdalSHPWriter::LayerOptions()
{
    // Texts go in as UTF-8 and the .cpg says so.
    return {QStringLiteral("ENCODING=UTF-8")};
}

void TCadModelGdalSHPWriter::NormalizeFieldName(QString &aName)
{
    // A DBF field name holds 10 bytes.
    while (aName.toUtf8().size() > 10)
        aName.chop(1);
}

TCadModelGdalMemoryWriter::TCadModelGdalMemoryWriter(const std::shared_ptr<ICadModelDocument> &document,
                                                     std::shared_ptr<ICallBack> aCallback)
    : TCadModelGdalWriter(document, std::move(aCallback))
{
    fDriverName = QStringLiteral("Memory");
}

TCadModelGdalMemoryWriter::TCadModelGdalMemoryWriter(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                     std::shared_ptr<ICallBack> aCallback)
    : TCadModelGdalWriter(aEntities, std::move(aCallback))
{
    fDriverName = QStringLiteral("Memory");
}
