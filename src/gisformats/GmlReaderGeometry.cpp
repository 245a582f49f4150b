// The GML reader: geometry elements and coordinate lists.
#include "GmlReader.h"
#include "GmlReader_p.h"

#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "CadTypesTools.h"
#include "RvxGeometry.h"
#include "XmlSaxReader.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace gmlreader;

namespace {

constexpr double GmlReaderTwoPi = 2 * std::numbers::pi;

enum class TGmlGeometryKind {
    None,
    Point,
    CircleByCenterPoint,
    Arc,
    ArcByCenterPoint,
    ArcString,
    Circle,
    LineString,
    LinearRing,
    Polygon,
    JoinedCurves,  // members joined into one line where they connect
    JoinedMembers, // members joined when the multi-point option asks for it
    Collection,    // members kept as they are
    Child,         // the geometry of a property element
    Oriented       // the geometry of its base, reversed when its orientation is "-"
};

TGmlGeometryKind GmlGeometryKindOf(std::string_view aName)
{
    struct TEntry {
        std::string_view Name;
        TGmlGeometryKind Kind;
    };
    using K = TGmlGeometryKind;
    static constexpr TEntry table[] = {
        {"Point", K::Point},
        {"CircleByCenterPoint", K::CircleByCenterPoint},
        {"Arc", K::Arc},
        {"ArcByCenterPoint", K::ArcByCenterPoint},
        {"ArcString", K::ArcString},
        {"Circle", K::Circle},
        {"LineString", K::LineString},
        {"LineStringSegment", K::LineString},
        {"LinearRing", K::LinearRing},
        {"Polygon", K::Polygon},
        {"PolygonPatch", K::Polygon},
        {"Ring", K::JoinedCurves},
        {"MultiCurve", K::JoinedCurves},
        {"MultiLineString", K::JoinedCurves},
        {"Curve", K::JoinedCurves},
        {"CompositeCurve", K::JoinedCurves},
        {"segments", K::JoinedCurves},
        {"curveMembers", K::JoinedCurves},
        {"Surface", K::JoinedMembers},
        {"CompositeSurface", K::JoinedMembers},
        {"patches", K::JoinedMembers},
        {"surfaceMember", K::JoinedMembers},
        {"surfaceMembers", K::JoinedMembers},
        {"MultiPoint", K::JoinedMembers},
        {"pointMembers", K::JoinedMembers},
        {"MultiSurface", K::Collection},
        // GML 2: every polygon of a MultiPolygon is kept, not only the last one.
        {"MultiPolygon", K::Collection},
        {"MultiGeometry", K::Collection},
        {"geometryMembers", K::Collection},
        {"pointMember", K::Child},
        {"curveMember", K::Child},
        {"polygonMember", K::Child},
        {"lineStringMember", K::Child},
        {"geometryMember", K::Child},
        // A curve or surface used in the other direction: its base, in that direction.
        {"OrientableCurve", K::Oriented},
        {"OrientableSurface", K::Child},
        {"baseCurve", K::Child},
        {"baseSurface", K::Child},
    };
    for (const TEntry &e : table)
        if (e.Name == aName)
            return e.Kind;
    return K::None;
}

bool GmlIsVertexKind(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return false;
    const int kind = aEntity->Get_EntityType();
    return kind == cmePolyline || kind == cmePolyarc;
}

/// Closes a ring whose last vertex repeats the first within aTolerance (the repeated vertex
/// dropped); aTolerance 0 compares exactly.
void GmlCloseRing(const std::shared_ptr<ICadModelEntity> &aEntity, double aTolerance)
{
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
    if (!line)
        return;
    const int n = line->Get_VertexCount();
    if (n > 1) {
        const TCadPoint3D first = line->Get_Vertex(0);
        const TCadPoint3D last = line->Get_Vertex(n - 1);
        if (aTolerance > 0 ? SameCadPoint3D(first, last) : first.IsEqual(last))
            line->DeleteVertex(n - 1);
    }
    line->Set_Closed(true);
}

/// Radians per unit of an angle's uom: degrees, grads or radians (the default when none is
/// given). Zero for a unit that is not an angle unit this reader knows.
double GmlAngleUnit(const QString &aUom)
{
    const QString uom = aUom.trimmed().toLower();
    if (uom.isEmpty())
        return 1.0;
    // The code at the end of an EPSG unit reference (urn:ogc:def:uom:EPSG::9102, .../uom/EPSG/0/9102).
    const qsizetype sep = std::max(uom.lastIndexOf(u':'), std::max(uom.lastIndexOf(u'/'), uom.lastIndexOf(u'#')));
    const QString tail = uom.mid(sep + 1);
    if (tail == QLatin1String("9101") || tail == QLatin1String("rad") || tail == QLatin1String("radian") ||
        tail == QLatin1String("radians"))
        return 1.0;
    if (tail == QLatin1String("9102") || tail == QLatin1String("9122") || tail == QLatin1String("deg") ||
        tail == QLatin1String("degree") || tail == QLatin1String("degrees") || tail == QStringLiteral("°"))
        return std::numbers::pi / 180.0;
    if (tail == QLatin1String("9105") || tail == QLatin1String("9106") || tail == QLatin1String("grad") ||
        tail == QLatin1String("gon") || tail == QLatin1String("grade"))
        return std::numbers::pi / 200.0;
    return 0.0;
}

/// One separator character of gml:coordinates (decimal, cs, ts); aDefault when the attribute is
/// missing or is not a single character.
char GmlSeparator(const QString &aValue, char aDefault)
{
    const QByteArray bytes = aValue.toUtf8();
    return bytes.size() == 1 ? bytes[0] : aDefault;
}

/// The arc from p0 through p1 to p2: centre, start angle (direction of p0 from the centre) and
/// signed sweep (negative clockwise). The centre is computed relative to p0, exactly for every
/// direction of the chords (no chord is approximated by a steep slope), so that arcs of
/// surveyed coordinates keep their millimetres. p0 equal to p2 gives the full circle on the
/// diameter p0 p1. False for coincident or collinear points.
bool GmlArcFromThreePoints(const TCadPoint3D &p0, const TCadPoint3D &p1, const TCadPoint3D &p2, double &aXc,
                           double &aYc, double &aStart, double &aSweep)
{
    const double bx = p1.X - p0.X, by = p1.Y - p0.Y;
    double cx = p2.X - p0.X, cy = p2.Y - p0.Y;
    if (bx == 0 && by == 0)
        return false;
    if (cx == 0 && cy == 0) {
        // A full circle with p0 and p1 as its diameter.
        aXc = p0.X + bx / 2;
        aYc = p0.Y + by / 2;
        aStart = std::atan2(p0.Y - aYc, p0.X - aXc);
        aSweep = GmlReaderTwoPi;
        return true;
    }
    const double d = 2 * (bx * cy - by * cx);
    const double scale = std::max({std::abs(bx), std::abs(by), std::abs(cx), std::abs(cy)});
    if (std::abs(d) <= 1e-12 * scale * scale)
        return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    aXc = p0.X + ux;
    aYc = p0.Y + uy;
    aStart = std::atan2(-uy, -ux);
    const double end = std::atan2(cy - uy, cx - ux);
    // Counter-clockwise when p1 lies to the left of the way from p0 to p2.
    const bool ccw = d > 0;
    double sweep = end - aStart;
    if (ccw) {
        while (sweep <= 0)
            sweep += GmlReaderTwoPi;
    } else {
        while (sweep >= 0)
            sweep -= GmlReaderTwoPi;
    }
    aSweep = sweep;
    return true;
}

} // namespace

template<typename TEntity>
std::shared_ptr<TEntity> TCadModelGmlReader::Created(const std::shared_ptr<TEntity> &aEntity)
{
    // The entity stays free-standing: the scratch list only made it.
    fFactory->Clear();
    return aEntity;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::MakePointEntity(const TCadPoint3D &aPoint)
{
    auto symbol = Created(fFactory->InsertBlock(aPoint, QString(), 1.0, 1.0, 1.0, 0.0));
    if (!RecentPointDescription.isEmpty()) {
        symbol->Set_XDataString((RemovePrefixFromElementName ? QStringLiteral("description=")
                                                             : QStringLiteral("gml:description=")) +
                                RecentPointDescription);
        RecentPointDescription.clear();
    }
    return symbol;
}

bool TCadModelGmlReader::ReadGmlGeometry(std::string_view aLocalName, quint32 aDepth, int aDimension,
                                         std::shared_ptr<ICadModelEntity> &aEntity)
{
    using K = TGmlGeometryKind;
    TXmlSaxReader &r = *Reader;
    aEntity.reset();
    const K kind = GmlGeometryKindOf(aLocalName);
    if (kind == K::None)
        return false;
    if (r.IsEmptyElement())
        return true;

    // The element's own dimension and interpolation.
    QString interpolation;
    bool reversed = false;
    if (r.MoveToFirstAttribute()) {
        do {
            const std::string_view name = r.LocalNameUtf8();
            if (name == "srsDimension")
                aDimension = r.ValueUtf8() == "3" ? 3 : 2;
            else if (name == "interpolation")
                interpolation = QString::fromUtf8(r.ValueUtf8()).trimmed();
            else if (name == "orientation")
                reversed = QString::fromUtf8(r.ValueUtf8()).trimmed() == QLatin1String("-");
        } while (r.MoveToNextAttribute());
        r.MoveToElement();
    }

    // The coordinates of the geometries that take them directly; a buffer kept between
    // geometries, as most are read and turned into entities one after the other.
    TCadPoint3DArray &points = fPoints;
    points.clear();
    std::string name;
    // A geometry that takes coordinates and breaks its rule (a malformed list, too few points,
    // points that make no arc) is refused as invalid, at the line of the fault.
    const quint32 line = r.GetLineNumber();
    fMalformedLine = 0;
    bool broken = false;
    switch (kind) {
    case K::Point:
        ReadCoordinates(points, name, aDimension);
        if (points.size() == 1)
            aEntity = MakePointEntity(points[0]);
        else
            broken = true;
        break;
    case K::CircleByCenterPoint: {
        ReadCoordinates(points, name, aDimension);
        double radius = 0;
        if (points.size() == 1 && name == "radius" && r.NodeType() == xntText &&
            ParseGmlDouble(QByteArray(r.ValueUtf8().data(), qsizetype(r.ValueUtf8().size())).trimmed().toStdString(),
                           radius) &&
            radius > 0) {
            aEntity = Created(fFactory->AddCircle(points[0], radius));
        } else {
            broken = true;
        }
        break;
    }
    case K::Arc: {
        // GML 3.2 fixes the interpolation of an Arc in its schema, so instances leave it out.
        if (!interpolation.isEmpty() && interpolation != QLatin1String("circularArc3Points"))
            break;
        ReadCoordinates(points, name, aDimension);
        double xc = 0, yc = 0, start = 0, sweep = 0;
        // The three points are the start, a point on the arc and the end, as written.
        if (points.size() == 3 && GmlArcFromThreePoints(points[0], points[1], points[2], xc, yc, start, sweep)) {
            auto arc = Created(fFactory->AddArc(TCadPoint3D{xc, yc, points[1].Z},
                                                Distance2D(points[0].X, points[0].Y, xc, yc), start, start));
            arc->Set_SweepAngle(sweep);
            aEntity = arc;
        } else {
            broken = true;
        }
        break;
    }
    case K::Circle: {
        if (!interpolation.isEmpty() && interpolation != QLatin1String("circularArc3Points"))
            break;
        // Three points on the circle.
        ReadCoordinates(points, name, aDimension);
        double xc = 0, yc = 0, start = 0, sweep = 0;
        if (points.size() == 3 && GmlArcFromThreePoints(points[0], points[1], points[2], xc, yc, start, sweep))
            aEntity = Created(fFactory->AddCircle(TCadPoint3D{xc, yc, points[0].Z},
                                                  Distance2D(points[0].X, points[0].Y, xc, yc)));
        else
            broken = true;
        break;
    }
    case K::ArcByCenterPoint:
        aEntity = ReadArcByCenterPoint(aDepth, aDimension);
        broken = !aEntity;
        break;
    case K::ArcString: {
        if (!interpolation.isEmpty() && interpolation != QLatin1String("circularArc3Points"))
            break;
        ReadCoordinates(points, name, aDimension);
        const size_t n = points.size();
        // Arcs of three points sharing their ends: an odd count (two points are one straight
        // segment). An even count would leave a point that belongs to no arc.
        if (n < 2 || (n > 2 && n % 2 == 0)) {
            broken = true;
            break;
        }
        auto line = Created(fFactory->AddPolyline({}));
        const size_t arcs = (n - 1) / 2;
        for (size_t i = 0; i < arcs; ++i) {
            const TCadPoint3D &p0 = points[2 * i];
            const TCadPoint3D &p1 = points[2 * i + 1];
            const TCadPoint3D &p2 = points[2 * i + 2];
            double xc = 0, yc = 0, start = 0, sweep = 0;
            const double bulge = GmlArcFromThreePoints(p0, p1, p2, xc, yc, start, sweep) ? std::tan(sweep / 4) : 0.0;
            line->AddVertexB(p0.X, p0.Y, p0.Z, bulge);
        }
        line->AddVertexB(points[n - 1].X, points[n - 1].Y, points[n - 1].Z, 0.0);
        aEntity = line;
        break;
    }
    case K::LineString:
        ReadCoordinates(points, name, aDimension);
        if (points.size() >= 2)
            aEntity = Created(fFactory->Add3DPoly(points));
        else
            broken = true;
        break;
    case K::LinearRing:
        ReadCoordinates(points, name, aDimension);
        if (points.size() > 1 && points.front().IsEqual(points.back()))
            points.pop_back();
        if (points.size() > 2) {
            auto line = Created(fFactory->Add3DPoly(points));
            line->Set_Closed(true);
            aEntity = line;
        } else {
            broken = true;
        }
        break;
    case K::Polygon:
        aEntity = ReadPolygon(aDepth, aDimension);
        break;
    case K::JoinedCurves:
        aEntity = ReadGeometryMembers(aDepth, aDimension, 1);
        break;
    case K::JoinedMembers:
        aEntity = ReadGeometryMembers(aDepth, aDimension, 2);
        break;
    case K::Collection:
        aEntity = ReadGeometryMembers(aDepth, aDimension, 0);
        break;
    case K::Child:
        aEntity = ReadChildGeometry(aDepth, aDimension);
        break;
    case K::Oriented:
        aEntity = ReadChildGeometry(aDepth, aDimension);
        if (reversed)
            if (const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity))
                line->Reverse();
        break;
    case K::None:
        break;
    }
    // A list of which a part could not be read makes no geometry of the rest.
    if (fMalformedLine != 0 || broken) {
        aEntity.reset();
        NoteInvalidGeometry(fMalformedLine != 0 ? fMalformedLine : line);
        fMalformedLine = 0;
    }
    SkipToEnd(aDepth);
    return true;
}

bool TCadModelGmlReader::NextChildElement(quint32 aDepth)
{
    TXmlSaxReader &r = *Reader;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            return false;
        if (type == xntElement)
            return true;
    }
    return false;
}

bool TCadModelGmlReader::ReadChildElementGeometry(int aDimension, std::shared_ptr<ICadModelEntity> &aEntity)
{
    TXmlSaxReader &r = *Reader;
    const quint32 depth = r.GetDepth();
    const std::string name(r.LocalNameUtf8());
    if (ReadGmlGeometry(name, depth, aDimension, aEntity))
        return true;
    SkipToEnd(depth);
    return false;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadGeometryMembers(quint32 aDepth, int aDimension, int aJoin)
{
    auto complex = std::make_shared<CmComplexEntity>();
    const std::shared_ptr<ICadModelEntities> members = complex->Get_Members();
    while (NextChildElement(aDepth)) {
        std::shared_ptr<ICadModelEntity> entity;
        if (ReadChildElementGeometry(aDimension, entity) && entity)
            members->AddObj(entity, true);
    }
    if (members->Get_Count() == 0)
        return nullptr;
    if (aJoin == 0)
        return complex;
    std::shared_ptr<ICadModelEntity> joined;
    ConvertComplexToPolyline(complex, aJoin == 1 || ConvertMultiPointToPolyline, joined, 0.0001);
    return joined ? joined : complex;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadChildGeometry(quint32 aDepth, int aDimension)
{
    // The outcome of the last child with a geometry name.
    std::shared_ptr<ICadModelEntity> result;
    while (NextChildElement(aDepth)) {
        std::shared_ptr<ICadModelEntity> entity;
        if (ReadChildElementGeometry(aDimension, entity))
            result = entity;
    }
    return result;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadPolygon(quint32 aDepth, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    std::shared_ptr<ICadModelEntity> outline;
    while (NextChildElement(aDepth)) {
        const quint32 depth = r.GetDepth();
        const std::string_view name = r.LocalNameUtf8();
        if (r.IsEmptyElement())
            continue;
        if (name == "exterior") {
            outline = ReadChildGeometry(depth, aDimension);
            if (GmlIsVertexKind(outline))
                GmlCloseRing(outline, 1e-4);
        } else if (name == "outerBoundaryIs") {
            outline = ReadChildGeometry(depth, aDimension);
        } else if ((name == "interior" || name == "innerBoundaryIs") && GmlIsVertexKind(outline)) {
            // innerBoundaryIs is the hole of GML 2, read as the interior of GML 3 is.
            std::shared_ptr<ICadModelEntity> ring = ReadChildGeometry(depth, aDimension);
            if (GmlIsVertexKind(ring)) {
                GmlCloseRing(ring, 1e-4);
                std::dynamic_pointer_cast<ICadModelPolylineEntity>(outline)->Interiors()->AddObj(ring, true);
            }
        }
        SkipToEnd(depth);
    }
    if (GmlIsVertexKind(outline)) {
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(outline);
        if (!line->Get_Closed())
            GmlCloseRing(outline, 0.0);
    }
    return outline;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadArcByCenterPoint(quint32 aDepth, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    TCadPoint3DArray &points = fPoints;
    points.clear();
    std::string name;
    ReadCoordinates(points, name, aDimension);
    if (points.size() != 1 || name != "radius" || r.NodeType() != xntText)
        return nullptr;
    double radius = 0;
    if (!ParseGmlDouble(QByteArray(r.ValueUtf8().data(), qsizetype(r.ValueUtf8().size())).trimmed().toStdString(),
                        radius) ||
        radius <= 0)
        return nullptr;
    bool hasStart = false, hasEnd = false;
    double startAngle = 0, endAngle = 0;
    std::string current;
    double unit = 1.0;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            break;
        if (type == xntElement) {
            current = r.LocalNameUtf8();
            unit = GmlAngleUnit(r.GetAttributeValue(std::string_view("uom")));
        } else if (type == xntEndElement) {
            current.clear();
        } else if (type == xntText && (current == "startAngle" || current == "endAngle")) {
            double value = 0;
            const QByteArray text = QByteArray(r.ValueUtf8().data(), qsizetype(r.ValueUtf8().size())).trimmed();
            if (unit == 0.0 || !ParseGmlDouble(std::string_view(text.constData(), size_t(text.size())), value))
                return nullptr;
            (current == "startAngle" ? startAngle : endAngle) = value * unit;
            (current == "startAngle" ? hasStart : hasEnd) = true;
        }
    }
    if (!hasStart || !hasEnd)
        return nullptr;
    // The angles are bearings, clockwise from north; the model counts counter-clockwise from east.
    const double s = FloatMod(std::numbers::pi / 2 - startAngle, GmlReaderTwoPi, true);
    const double e = FloatMod(std::numbers::pi / 2 - endAngle, GmlReaderTwoPi, true);
    auto arc = Created(fFactory->AddArc(points[0], radius, e, e));
    arc->Set_SweepAngle(e < s ? s - e : s - e + GmlReaderTwoPi);
    return arc;
}

int TCadModelGmlReader::AddTuples(TCadPoint3DArray &aPoints, const std::vector<double> &aNumbers, int aDimension)
{
    const size_t count = aNumbers.size() / size_t(aDimension);
    aPoints.reserve(aPoints.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const double *n = aNumbers.data() + i * size_t(aDimension);
        const double z = aDimension == 3 ? n[2] : 0.0;
        aPoints.push_back(GM_GeoCS ? TCadPoint3D{n[1], n[0], z} : TCadPoint3D{n[0], n[1], z});
    }
    return int(count);
}

bool TCadModelGmlReader::ParseNumbers(std::string_view aText, std::vector<double> &aNumbers) const
{
    aNumbers.clear();
    size_t i = 0;
    while (i < aText.size()) {
        while (i < aText.size() && IsXmlBlank(aText[i]))
            ++i;
        const size_t start = i;
        while (i < aText.size() && !IsXmlBlank(aText[i]))
            ++i;
        if (i == start)
            break;
        double value = 0;
        if (!ParseGmlDouble(aText.substr(start, i - start), value))
            return false;
        aNumbers.push_back(value);
    }
    return true;
}

void TCadModelGmlReader::NoteMalformed(quint32 aLine)
{
    if (fMalformedLine == 0)
        fMalformedLine = aLine;
}

void TCadModelGmlReader::ResetInvalidGeometries()
{
    InvalidGeometries = 0;
    InvalidGeometryLines.clear();
    fMalformedLine = 0;
}

void TCadModelGmlReader::NoteInvalidGeometry(quint32 aLine)
{
    ++InvalidGeometries;
    if (InvalidGeometryLines.size() < InvalidGeometryLinesKept)
        InvalidGeometryLines.push_back(aLine);
}

int TCadModelGmlReader::AddPosition(TCadPoint3DArray &aPoints, const std::vector<double> &aNumbers, quint32 aLine)
{
    // One position: two or three numbers, the first northing when the file lists it first.
    if (aNumbers.size() != 2 && aNumbers.size() != 3) {
        NoteMalformed(aLine);
        return 0;
    }
    const double z = aNumbers.size() == 3 ? aNumbers[2] : 0.0;
    TCadPoint3D point = GM_GeoCS ? TCadPoint3D{aNumbers[1], aNumbers[0], z} : TCadPoint3D{aNumbers[0], aNumbers[1], z};
    if (gmlCsNotChecked)
        CheckAxisOrder(point);
    aPoints.push_back(point);
    return 1;
}

int TCadModelGmlReader::ReadCoord(TCadPoint3DArray &aPoints)
{
    // GML 2: <coord><X>..</X><Y>..</Y><Z>..</Z></coord>, Y and Z optional by the schema but a
    // position needs Y; every axis once and in this order.
    TXmlSaxReader &r = *Reader;
    const quint32 line = r.GetLineNumber();
    const quint32 depth = r.GetDepth();
    if (r.IsEmptyElement()) {
        NoteMalformed(line);
        return 0;
    }
    double values[3] = {0, 0, 0};
    int count = 0;
    bool ok = true;
    int axis = -1;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= depth)
            break;
        if (type == xntElement) {
            const std::string_view name = r.LocalNameUtf8();
            axis = name == "X" ? 0 : name == "Y" ? 1 : name == "Z" ? 2 : -1;
            if (axis != count || r.IsEmptyElement()) {
                ok = false;
                axis = -1;
            }
        } else if (type == xntEndElement) {
            axis = -1;
        } else if (type == xntText) {
            if (axis < 0) {
                ok = false;
                continue;
            }
            const std::string_view text = r.ValueUtf8();
            size_t b = 0, e = text.size();
            while (b < e && IsXmlBlank(text[b]))
                ++b;
            while (e > b && IsXmlBlank(text[e - 1]))
                --e;
            if (!ParseGmlDouble(text.substr(b, e - b), values[axis]))
                ok = false;
            else
                ++count;
            axis = -1;
        }
    }
    if (!ok || count < 2) {
        NoteMalformed(line);
        return 0;
    }
    fNumbers.assign(values, values + count);
    return AddPosition(aPoints, fNumbers, line);
}

int TCadModelGmlReader::ReadCoordinates(TCadPoint3DArray &aPoints, std::string &aName, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    int added = 0;
    int dimension = aDimension == 3 ? 3 : 2;
    char decimal = '.', cs = ',', ts = ' ';
    quint32 line = 0;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntElement) {
            aName = r.LocalNameUtf8();
            if (aName == "coord") {
                added += ReadCoord(aPoints);
                aName.clear();
                continue;
            }
            line = r.GetLineNumber();
            if (r.IsEmptyElement()) {
                // A list element without numbers in a geometry that has none is its rule's
                // matter (too few points); the reading ends here.
                return added;
            }
            dimension = aDimension == 3 ? 3 : 2;
            decimal = '.';
            cs = ',';
            ts = ' ';
            if (r.MoveToFirstAttribute()) {
                do {
                    const std::string_view name = r.LocalNameUtf8();
                    if (name == "srsDimension")
                        dimension = r.ValueUtf8() == "3" ? 3 : 2;
                    else if (name == "decimal")
                        decimal = GmlSeparator(r.GetValue(), '.');
                    else if (name == "cs")
                        cs = GmlSeparator(r.GetValue(), ',');
                    else if (name == "ts")
                        ts = GmlSeparator(r.GetValue(), ' ');
                } while (r.MoveToNextAttribute());
                r.MoveToElement();
            }
        } else if (type == xntText) {
            const quint32 elementDepth = r.GetDepth() > 0 ? r.GetDepth() - 1 : 0;
            const std::string_view text = r.ValueUtf8();
            if (aName == "posList") {
                const size_t first = aPoints.size();
                // Whole tuples only: a list of another length has lost or gained a number, and
                // which one cannot be told.
                if (ParseNumbers(text, fNumbers) && fNumbers.size() % size_t(dimension) == 0)
                    added += AddTuples(aPoints, fNumbers, dimension);
                else
                    NoteMalformed(line);
                CheckListAxisOrder(aPoints, first);
                SkipToEnd(elementDepth);
            } else if (aName == "coordinates") {
                // Tuples separated by ts, coordinates by cs, decimal as the decimal mark; blanks
                // stand for any white space.
                const size_t first = aPoints.size();
                const auto isTs = [ts](char c) { return ts == ' ' ? IsXmlBlank(c) : c == ts; };
                const auto isCs = [cs](char c) { return cs == ' ' ? IsXmlBlank(c) : c == cs; };
                bool ok = true;
                std::string token;
                std::vector<double> tuple;
                TCadPoint3DArray read;
                const auto endNumber = [&]() {
                    if (token.empty())
                        return;
                    double value = 0;
                    ok = ok && ParseGmlDouble(token, value);
                    tuple.push_back(value);
                    token.clear();
                };
                const auto endTuple = [&]() {
                    endNumber();
                    if (tuple.empty())
                        return;
                    if (tuple.size() < 2 || tuple.size() > 3) {
                        ok = false;
                    } else {
                        const double z = tuple.size() == 3 ? tuple[2] : 0.0;
                        read.push_back(GM_GeoCS ? TCadPoint3D{tuple[1], tuple[0], z}
                                                : TCadPoint3D{tuple[0], tuple[1], z});
                    }
                    tuple.clear();
                };
                for (size_t i = 0; i < text.size() && ok; ++i) {
                    const char c = text[i];
                    if (isTs(c)) {
                        endTuple();
                    } else if (isCs(c)) {
                        endNumber();
                    } else if (IsXmlBlank(c)) {
                        endNumber();
                    } else {
                        token += c == decimal ? '.' : c;
                    }
                }
                endTuple();
                if (ok) {
                    aPoints.insert(aPoints.end(), read.begin(), read.end());
                    added += int(read.size());
                } else {
                    NoteMalformed(line);
                }
                CheckListAxisOrder(aPoints, first);
                SkipToEnd(elementDepth);
            } else if (aName == "pos") {
                if (ParseNumbers(text, fNumbers))
                    added += AddPosition(aPoints, fNumbers, line);
                else
                    NoteMalformed(line);
                SkipToEnd(elementDepth);
            } else if (aName == "pointProperty" || aName == "pointRep") {
                SkipToEnd(elementDepth);
            } else if (aName == "description") {
                RecentPointDescription = QString::fromUtf8(text);
                SkipToEnd(elementDepth);
            } else {
                return added; // left on the text, so that the caller can read it (a radius)
            }
        } else if (type == xntEndElement) {
            aName.clear();
            return added;
        }
    }
    return added;
}
