// The KML writer of the CAD model: entities to placemarks, shared styles, and the document
// with one folder per layer.
#include "CadModelKmlWriter.h"

#include "CadModelGeometryProcessTools.h"
#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CoordinateTransformerIntf.h"
#include "Lang.h"
#include "XMLStringWriter.h"

#include <QScopeGuard>


#include <algorithm>
#include <cmath>
#include <numbers>

using namespace kml;

namespace {

constexpr double KmlTwoPi = 2 * std::numbers::pi;
// Arcs and circles are drawn with a point every 4 degrees.
constexpr double KmlArcStep = 0.0698131700797731830;
// Block references inside block references: deeper nesting than this is taken as a cycle, and
// one reference may not unfold into more members than this (a block holding itself twice
// would otherwise double at every level).
constexpr int KmlMaxBlockDepth = 32;
constexpr int KmlMaxBlockMembers = 100000;

double KmlReduceAngle(double a)
{
    a = std::fmod(a, KmlTwoPi);
    if (a < 0)
        a += KmlTwoPi;
    return a;
}

QString KmlSkipText(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aDefault));
}

/// aText without the characters XML cannot carry (control characters other than tab and line
/// ends, unpaired surrogates, U+FFFE and U+FFFF), which a drawing text may hold; true when any
/// was dropped.
bool KmlDropIllegalCharacters(QString &aText)
{
    QString out;
    bool dropped = false;
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = aText.at(i).unicode();
        bool keep = !(c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') && c != 0xFFFE && c != 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(aText.at(i + 1).unicode())) {
                if (dropped)
                    out += aText.mid(i, 2);
                ++i;
                continue;
            }
            keep = false;
        } else if (QChar::isLowSurrogate(c)) {
            keep = false;
        }
        if (!keep && !dropped) {
            out = aText.left(i);
            dropped = true;
        } else if (keep && dropped) {
            out += QChar(c);
        }
    }
    if (dropped)
        aText = out;
    return dropped;
}

/// A collection (the model space) as an entity enumeration.
class TKmlCollectionEnumerable : public virtual ICadModelEntitiesEnumerable
{
public:
    explicit TKmlCollectionEnumerable(std::shared_ptr<ICadModelEntitiesCollection> aEntities)
        : FEntities(std::move(aEntities))
    {
    }
    std::shared_ptr<ICadModelEntitiesEnumerator> GetEnumerator() override { return FEntities->GetEnumerator(); }

private:
    std::shared_ptr<ICadModelEntitiesCollection> FEntities;
};

} // namespace

TCadModelGoogleKMLWriter::TCadModelGoogleKMLWriter(const std::shared_ptr<ICadModelDocument> &CadDoc,
                                                   const std::shared_ptr<ICoordinateTransformer> &LocalToWGS84)
    : fCadDocument(CadDoc), fLocalToWGS84Transform(LocalToWGS84)
{
}

TCadModelGoogleKMLWriter::~TCadModelGoogleKMLWriter() = default;

bool TCadModelGoogleKMLWriter::AddCoordinate(TCoordinatesGeometry &aGeometry, const TCadPoint3D &aPoint)
{
    double lon = aPoint.X, lat = aPoint.Y;
    if (fLocalToWGS84Transform) {
        // A point that cannot be transformed would land somewhere else on the globe: the
        // entity is left out instead.
        if (!fLocalToWGS84Transform->Transform(aPoint.X, aPoint.Y, lon, lat))
            return false;
    }
    if (!std::isfinite(lon) || !std::isfinite(lat))
        return false;
    aGeometry.fCoordinates.emplace_back();
    aGeometry.fCoordinates.back().Init(lon, lat, 0.0);
    return true;
}

std::unique_ptr<TGeometry> TCadModelGoogleKMLWriter::CreateGeometry(const std::shared_ptr<ICadModelEntity> &aEntity,
                                                                     int aDepth, int &aBudget, QString &aSkipReason)
{
    // The reasons are looked up only when an entity fails.
    const auto noInterface = [] { return KmlSkipText("msgKmlNoGeometry", "obiekt bez geometrii"); };
    const auto notTransformed = [] {
        return KmlSkipText("msgKmlNotTransformed", "współrzędne, których nie można przeliczyć do WGS 84");
    };
    const auto failed = [&](const auto &aReason) {
        aSkipReason = aReason();
        return std::unique_ptr<TGeometry>();
    };
    // Adds the vertices of a polyline, and its first vertex again when it is closed.
    const auto addVertices = [&](TCoordinatesGeometry &aGeometry, const std::shared_ptr<ICadModelPolylineEntity> &aPoly) {
        const int n = aPoly->Get_VertexCount();
        for (int i = 0; i < n; ++i)
            if (!AddCoordinate(aGeometry, aPoly->Get_Vertex(i)))
                return false;
        return !(aPoly->Get_Closed() && n > 0) || AddCoordinate(aGeometry, aPoly->Get_Vertex(0));
    };

    const auto tooLarge = [] {
        return KmlSkipText("msgKmlBlockTooDeep", "blok zbyt duży lub odwołujący się do samego siebie");
    };
    // Adds the geometries of aCount parts (aPart(i) gives each) to aMulti; the parts that cannot
    // be exported are left out with their reason in aReason. False when the budget of parts ran
    // out: the whole entity goes then, not a part of it.
    const auto addParts = [&](TMultiGeometry &aMulti, int aCount, const auto &aPart, QString &aReason) {
        int leftOut = 0;
        const auto countLeftOut = qScopeGuard([&] {
            // Parts of an entity that is written without them are counted, with their reason.
            if (leftOut > 0 && !aMulti.fGeometryList.empty())
                fPartsLeftOut[aReason] += leftOut;
        });
        for (int i = 0; i < aCount; ++i) {
            const std::shared_ptr<ICadModelEntity> part = aPart(i);
            if (!part)
                continue;
            if (--aBudget < 0)
                return false;
            if (auto geometry = CreateGeometry(part, aDepth + 1, aBudget, aReason))
                aMulti.fGeometryList.push_back(std::move(geometry));
            else if (aBudget < 0)
                return false;
            else
                ++leftOut;
        }
        return true;
    };
    // A polygon's outline with its holes: the outline's line string followed by one line string
    // per hole in a multi-geometry; the outline alone when it has none.
    const auto withHoles = [&](std::unique_ptr<TGeometry> aOutline) -> std::unique_ptr<TGeometry> {
        const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
        const auto holes = polyline ? ExistingInteriors(*polyline) : nullptr;
        if (!holes || holes->Get_Count() == 0)
            return aOutline;
        if (aDepth >= KmlMaxBlockDepth)
            return failed(tooLarge);
        auto multi = std::make_unique<TMultiGeometry>();
        multi->fGeometryList.push_back(std::move(aOutline));
        QString reason;
        if (!addParts(*multi, holes->Get_Count(), [&](int i) { return holes->Item(i); }, reason))
            return failed(tooLarge);
        return multi;
    };

    switch (aEntity->Get_EntityType()) {
    case cmePolyline: {
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity);
        if (!poly)
            return failed(noInterface);
        auto line = std::make_unique<TLineString>();
        if (!addVertices(*line, poly))
            return failed(notTransformed);
        return withHoles(std::move(line));
    }
    case cmePolyarc: {
        const auto polyarc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(aEntity);
        if (!polyarc)
            return failed(noInterface);
        auto line = std::make_unique<TLineString>();
        std::shared_ptr<ICadModelPolylineEntity> lines;
        try {
            lines = TCadModelGeometryProcessTools::ConvertArcsToLines(aEntity, 0.1);
        } catch (const std::exception &) {
            return line; // an arc that cannot be drawn: the placemark keeps an empty line
        }
        // A polyline with bulges that are all 0 has no arc to convert: its own vertices serve.
        if (!addVertices(*line, lines ? lines : polyarc))
            return failed(notTransformed);
        return withHoles(std::move(line));
    }
    case cmeArc: {
        const auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(aEntity);
        if (!arc)
            return failed(noInterface);
        const TCadPoint3D c = arc->Get_InsertionPoint();
        const double r = arc->Get_Radius();
        double start = KmlReduceAngle(arc->Get_StartAngle());
        double sweep = arc->Get_SweepAngle();
        const bool clockwise = sweep < 0;
        if (clockwise) { // walked counter-clockwise from the end, then reversed
            start = KmlReduceAngle(start + sweep);
            sweep = -sweep;
        }
        if (!std::isfinite(start) || !std::isfinite(sweep) || !std::isfinite(r))
            return failed(noInterface);
        std::vector<TCadPoint3D> points;
        const double end = KmlReduceAngle(start + sweep);
        bool wrap = start > end;
        double t = start;
        for (int guard = 0; guard < 200; ++guard) {
            if (wrap && t > KmlTwoPi) {
                t -= KmlTwoPi;
                wrap = false;
            }
            if (!wrap && t >= end)
                break;
            points.push_back(TCadPoint3D{c.X + r * std::cos(t), c.Y + r * std::sin(t), c.Z});
            t += KmlArcStep;
        }
        if (clockwise)
            std::reverse(points.begin(), points.end());
        points.insert(points.begin(), arc->GetStartPoint());
        points.push_back(arc->GetEndPoint());
        auto line = std::make_unique<TLineString>();
        for (const TCadPoint3D &p : points)
            if (!AddCoordinate(*line, p))
                return failed(notTransformed);
        return line;
    }
    case cmeCircle: {
        const auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aEntity);
        if (!circle)
            return failed(noInterface);
        const TCadPoint3D c = circle->Get_InsertionPoint();
        const double r = circle->Get_Radius();
        auto line = std::make_unique<TLineString>();
        const TCadPoint3D first{c.X + r, c.Y, c.Z};
        bool ok = AddCoordinate(*line, first);
        for (double t = KmlArcStep; ok && t < KmlTwoPi; t += KmlArcStep)
            ok = AddCoordinate(*line, TCadPoint3D{c.X + r * std::cos(t), c.Y + r * std::sin(t), c.Z});
        if (!ok || !AddCoordinate(*line, first))
            return failed(notTransformed);
        return line;
    }
    case cmeEllipse: {
        const auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(aEntity);
        if (!ellipse)
            return failed(noInterface);
        const double major = ellipse->Get_MajorRadius(), minor = ellipse->Get_MinorRadius();
        const double sweep = ellipse->Get_SweepAngle();
        if (!(major > 0) || !(minor > 0) || !std::isfinite(major) || !std::isfinite(minor) || !std::isfinite(sweep) ||
            !std::isfinite(ellipse->Get_StartAngle()) || !std::isfinite(ellipse->Get_Rotation()))
            return failed([] { return KmlSkipText("msgKmlDegenerateEllipse", "elipsa bez kształtu (zerowa lub błędna oś)"); });
        // A sweep of 0 or less is drawn as the model draws it (0 stands for a whole ellipse).
        if (sweep <= 0)
            ++fConverted[KmlSkipText("msgKmlEllipseZeroSweep", "elipsa o kącie rozwarcia 0 lub ujemnym narysowana jak w modelu")];
        const auto lines = TCadModelGeometryProcessTools::ConvertArcsToLines(aEntity, 0.1);
        if (!lines)
            return failed(noInterface);
        auto line = std::make_unique<TLineString>();
        if (!addVertices(*line, lines))
            return failed(notTransformed);
        return line;
    }
    case cmePoint: {
        const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(aEntity);
        if (!point)
            return failed(noInterface);
        auto geometry = std::make_unique<TPoint>();
        if (!AddCoordinate(*geometry, point->Get_InsertionPoint()))
            return failed(notTransformed);
        return geometry;
    }
    case cmeText: {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
        if (!text)
            return failed(noInterface);
        TCadPoint3D minPoint, maxPoint;
        if (!text->GetBoundingBox(minPoint, maxPoint))
            minPoint = text->Get_InsertionPoint();
        auto geometry = std::make_unique<TPoint>();
        if (!AddCoordinate(*geometry, minPoint))
            return failed(notTransformed);
        return geometry;
    }
    case cmeSymbol: {
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
        if (!symbol)
            return failed(noInterface);
        if (aDepth >= KmlMaxBlockDepth)
            return failed(tooLarge);
        auto multi = std::make_unique<TMultiGeometry>();
        const auto members = symbol->Explode(false);
        QString reason;
        const auto member = [&](int i) {
            const std::shared_ptr<ICadModelEntity> part = members->Item(i);
            // The copies belong to no drawing; a nested reference finds its block through the
            // drawing of the reference it came from (nothing is added to that drawing).
            if (part && !part->Get_Document())
                part->Set_Owner(aEntity->Get_Owner());
            return part;
        };
        if (!addParts(*multi, members ? members->Get_Count() : 0, member, reason))
            return failed(tooLarge);
        // A reference none of whose members could be written is left out, not written as an
        // empty multi-geometry.
        if (multi->fGeometryList.empty()) {
            aSkipReason = reason.isEmpty() ? noInterface() : reason;
            return nullptr;
        }
        return multi;
    }
    case cmeComplex: {
        // A multi-part feature (a multipolygon, a multi-line, a multipoint): a multi-geometry of
        // its parts, as a block reference's; the parts that cannot be exported are left out.
        const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity);
        const auto members = complex ? complex->Get_Members() : nullptr;
        if (!members)
            return failed(noInterface);
        if (aDepth >= KmlMaxBlockDepth)
            return failed(tooLarge);
        auto multi = std::make_unique<TMultiGeometry>();
        QString reason = noInterface();
        if (!addParts(*multi, members->Get_Count(), [&](int i) { return members->Item(i); }, reason))
            return failed(tooLarge);
        if (multi->fGeometryList.empty()) {
            aSkipReason = reason;
            return nullptr;
        }
        return multi;
    }
    default:
        // Other kinds: a placemark with an empty line.
        return std::make_unique<TLineString>();
    }
}

std::shared_ptr<ICadModelLayer> TCadModelGoogleKMLWriter::FindLayer(const QString &aName)
{
    const auto layers = fCadDocument ? fCadDocument->Get_Layers() : nullptr;
    if (!layers)
        return nullptr;
    return std::dynamic_pointer_cast<ICadModelLayer>(layers->GetByName(aName));
}

bool TCadModelGoogleKMLWriter::GetEntityColor(const std::shared_ptr<ICadModelEntity> &aEntity, quint32 &aColor)
{
    const qint16 index = aEntity->Get_Color();
    if (index == 0) { // by block
        aColor = 0;
        return true;
    }
    if (index == 256) {
        const auto layer = FindLayer(aEntity->Get_LayerName());
        if (!layer)
            return false;
        aColor = quint32(layer->Get_DisplayColor()) & 0xFFFFFF;
        return true;
    }
    aColor = quint32(aEntity->Get_DisplayColor()) & 0xFFFFFF;
    return true;
}

bool TCadModelGoogleKMLWriter::FillLineWidth(const std::shared_ptr<ICadModelEntity> &aEntity, double &aWidth)
{
    int lineweight = aEntity->Get_Lineweight();
    if (lineweight == -1) {
        const auto layer = FindLayer(aEntity->Get_LayerName());
        if (!layer)
            return false;
        lineweight = layer->Get_Lineweight();
    }
    if (lineweight < 0)
        lineweight = 0;
    // Hundredths of a millimetre to pixels.
    aWidth = lineweight / 10.0 + 0.3;
    return true;
}

QString TCadModelGoogleKMLWriter::FindEqualStyleBox(const TStyleBox &aBox) const
{
    for (const auto &kept : fStyles)
        if (aBox.IsEqual(*kept))
            return kept->Name();
    return QString();
}

int TCadModelGoogleKMLWriter::LoadFrom(const std::shared_ptr<ICadModelEntitiesEnumerable> &aEntities)
{
    fLoaded = true;
    const auto enumerator = aEntities ? aEntities->GetEnumerator() : nullptr;
    while (enumerator && enumerator->MoveNext()) {
        const auto entity = enumerator->GetCurrent();
        if (!entity)
            continue;
        auto placemark = std::make_unique<TPlaceMark>();
        placemark->fId = entity->Get_Handle();
        QString typeName;
        GetEntityTypeName(entity, typeName);
        if (typeName != QLatin1String("Unknown") && typeName != QLatin1String("Point") &&
            typeName != QLatin1String("Symbol"))
            placemark->fName = typeName;
        placemark->fCadModelLayerName = entity->Get_LayerName();
        if (entity->Get_EntityType() == cmeText)
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity))
                placemark->fName = text->Get_TextString();

        if (KmlDropIllegalCharacters(placemark->fName) | KmlDropIllegalCharacters(placemark->fCadModelLayerName) |
            KmlDropIllegalCharacters(placemark->fId))
            ++fConverted[KmlSkipText("msgKmlIllegalCharacters", "teksty bez znaków sterujących, których XML nie dopuszcza")];

        QString reason;
        int budget = KmlMaxBlockMembers;
        placemark->fGeometry = CreateGeometry(entity, 0, budget, reason);
        if (!placemark->fGeometry) {
            Skip(reason, entity->Get_Handle());
            continue;
        }
        if (fDefaultVisibility != TDefaultVisibility::dvDoNotChange)
            placemark->fVisibility = fDefaultVisibility == TDefaultVisibility::dvShow;
        placemark->StyleFactory(entity);

        auto box = std::make_unique<TStyleBox>(placemark->StyleClasses());
        quint32 color = 0;
        double width = 1.0;
        bool filled = true;
        for (auto &style : box->fStyles) {
            auto *colorStyle = dynamic_cast<TColorStyle *>(style.get());
            if (!colorStyle)
                continue;
            if (!GetEntityColor(entity, color)) {
                filled = false;
                break;
            }
            colorStyle->fColor.Init(color);
            if (auto *lineStyle = dynamic_cast<TLineStyle *>(colorStyle)) {
                if (!FillLineWidth(entity, width)) {
                    filled = false;
                    break;
                }
                lineStyle->fWidth = width;
            }
        }
        if (!filled) {
            Skip(KmlSkipText("msgKmlLayerMissing", "kolor lub grubość „z warstwy” bez warstwy w rysunku"),
                 entity->Get_Handle());
            continue;
        }
        // A geometry without a styled kind has no style: a placemark never names a style the
        // document does not define.
        QString name = box->fStyles.empty() ? QString() : FindEqualStyleBox(*box);
        if (name.isEmpty() && !box->fStyles.empty()) {
            name = box->Name();
            fStyles.push_back(std::move(box));
        }
        placemark->fStyleUrl = name;
        fEntities.push_back(std::move(placemark));
    }
    return fEntities.empty() ? -1 : 0;
}

int TCadModelGoogleKMLWriter::BuildDocument(TXMLStringWriter &aWriter)
{
    if (!fLoaded && fCadDocument)
        if (const auto modelSpace = fCadDocument->Get_ModelSpace())
            LoadFrom(std::make_shared<TKmlCollectionEnumerable>(modelSpace));
    if (fEntities.empty())
        return -1;

    std::vector<TFeature *> sorted;
    sorted.reserve(fEntities.size());
    for (const auto &feature : fEntities)
        sorted.push_back(feature.get());
    // Ordinal, case-sensitive; features of one layer keep the drawing's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TFeature *a, const TFeature *b) {
        return QString::compare(a->fCadModelLayerName, b->fCadModelLayerName, Qt::CaseSensitive) < 0;
    });

    aWriter.BeginNode(QStringLiteral("Document"));
    for (const auto &box : fStyles)
        box->SaveAsKML(aWriter);
    bool folderOpen = false;
    QString current;
    bool first = true;
    for (TFeature *feature : sorted) {
        if (first || feature->fCadModelLayerName != current) {
            first = false;
            if (folderOpen)
                aWriter.EndNode();
            folderOpen = false;
            current = feature->fCadModelLayerName;
            if (!current.isEmpty()) {
                aWriter.BeginNode(QStringLiteral("Folder"));
                aWriter.BeginEndNode(QStringLiteral("name"), current);
                folderOpen = true;
            }
        }
        const int code = feature->SaveAsKML(aWriter);
        if (code != 0)
            return code;
    }
    if (folderOpen)
        aWriter.EndNode();
    aWriter.EndNode();
    return 0;
}

namespace {

TXMLStringWriter KmlDocumentWriter()
{
    TXMLStringWriter writer(QStringLiteral("kml"),
                            TXmlAttributes{{QStringLiteral("xmlns"), QStringLiteral("http://www.opengis.net/kml/2.2")},
                                           {QStringLiteral("xmlns:gx"), QStringLiteral("http://www.google.com/kml/ext/2.2")},
                                           {QStringLiteral("xmlns:atom"), QStringLiteral("http://www.w3.org/2005/Atom")}});
    writer.SetEncoding(TXMLStringWriter::TXMLEncode::enUTF8);
    return writer;
}

} // namespace

int TCadModelGoogleKMLWriter::WriteTo(QIODevice *aStream)
{
    TXMLStringWriter writer = KmlDocumentWriter();
    const int code = BuildDocument(writer);
    if (code == 0)
        writer.SaveTo(aStream);
    return code;
}

int TCadModelGoogleKMLWriter::WriteTo(const QString &aFileName)
{
    // Nothing touches the file before the whole document stands, and the text writer replaces
    // it only when complete, so that a failure leaves an existing file as it was.
    TXMLStringWriter writer = KmlDocumentWriter();
    const int code = BuildDocument(writer);
    if (code == 0)
        writer.SaveTo(aFileName);
    return code;
}

int TCadModelGoogleKMLWriter::WriteDocument(const std::shared_ptr<ICadModelDocument> &CadDoc,
                                            const std::shared_ptr<ICoordinateTransformer> &LocalToWGS84,
                                            const QString &KmlPath)
{
    TCadModelGoogleKMLWriter writer(CadDoc, LocalToWGS84);
    return writer.WriteTo(KmlPath);
}
