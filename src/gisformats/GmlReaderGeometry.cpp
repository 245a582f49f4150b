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
    LineString,
    LinearRing,
    Polygon,
    JoinedCurves,  // members joined into one line where they connect
    JoinedMembers, // members joined when the multi-point option asks for it
    Collection,    // members kept as they are
    Child          // the geometry of a property element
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

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::MakePointEntity(const TCadPoint3D &aPoint)
{
    auto symbol = std::make_shared<CmSymbolEntity>();
    symbol->Set_InsertionPoint(aPoint);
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
    if (r.MoveToFirstAttribute()) {
        do {
            const std::string_view name = r.LocalNameUtf8();
            if (name == "srsDimension")
                aDimension = r.ValueUtf8() == "3" ? 3 : 2;
            else if (name == "interpolation")
                interpolation = QString::fromUtf8(r.ValueUtf8()).trimmed();
        } while (r.MoveToNextAttribute());
        r.MoveToElement();
    }

    // The coordinates of the geometries that take them directly; a buffer kept between
    // geometries, as most are read and turned into entities one after the other.
    TCadPoint3DArray &points = fPoints;
    points.clear();
    std::string name;
    switch (kind) {
    case K::Point:
        ReadCoordinates(points, name, aDimension);
        if (points.size() == 1)
            aEntity = MakePointEntity(points[0]);
        break;
    case K::CircleByCenterPoint: {
        ReadCoordinates(points, name, aDimension);
        double radius = 0;
        if (points.size() == 1 && name == "radius" && r.NodeType() == xntText &&
            ParseGmlDouble(QByteArray(r.ValueUtf8().data(), qsizetype(r.ValueUtf8().size())).trimmed().toStdString(),
                           radius) &&
            radius > 0) {
            auto circle = std::make_shared<CmCircleEntity>();
            circle->Set_InsertionPoint(points[0]);
            circle->Set_Radius(radius);
            aEntity = circle;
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
            auto arc = std::make_shared<CmArcEntity>();
            arc->Set_InsertionPoint(TCadPoint3D{xc, yc, points[1].Z});
            arc->Set_Radius(Distance2D(points[0].X, points[0].Y, xc, yc));
            arc->Set_StartAngle(start);
            arc->Set_SweepAngle(sweep);
            aEntity = arc;
        }
        break;
    }
    case K::ArcByCenterPoint:
        aEntity = ReadArcByCenterPoint(aDepth, aDimension);
        break;
    case K::ArcString: {
        if (!interpolation.isEmpty() && interpolation != QLatin1String("circularArc3Points"))
            break;
        ReadCoordinates(points, name, aDimension);
        const size_t n = points.size();
        if (n < 2)
            break;
        auto line = std::make_shared<CmPolyarcEntity>();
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
        if (points.size() >= 2) {
            auto line = std::make_shared<CmPolylineEntity>();
            line->CoordinatesPointList().AddPointList(points);
            aEntity = line;
        }
        break;
    case K::LinearRing:
        ReadCoordinates(points, name, aDimension);
        if (points.size() > 1 && points.front().IsEqual(points.back()))
            points.pop_back();
        if (points.size() > 2) {
            auto line = std::make_shared<CmPolylineEntity>();
            line->CoordinatesPointList().AddPointList(points);
            line->Set_Closed(true);
            aEntity = line;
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
    case K::None:
        break;
    }
    SkipToEnd(aDepth);
    return true;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadGeometryMembers(quint32 aDepth, int aDimension, int aJoin)
{
    TXmlSaxReader &r = *Reader;
    auto complex = std::make_shared<CmComplexEntity>();
    const std::shared_ptr<ICadModelEntities> members = complex->Get_Members();
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            break;
        if (type != xntElement)
            continue;
        const quint32 depth = r.GetDepth();
        const std::string name(r.LocalNameUtf8());
        std::shared_ptr<ICadModelEntity> entity;
        if (ReadGmlGeometry(name, depth, aDimension, entity)) {
            if (entity)
                members->AddObj(entity, true);
        } else {
            SkipToEnd(depth);
        }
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
    TXmlSaxReader &r = *Reader;
    std::shared_ptr<ICadModelEntity> result;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            break;
        if (type != xntElement)
            continue;
        const quint32 depth = r.GetDepth();
        const std::string name(r.LocalNameUtf8());
        std::shared_ptr<ICadModelEntity> entity;
        if (ReadGmlGeometry(name, depth, aDimension, entity))
            result = entity;
        else
            SkipToEnd(depth);
    }
    return result;
}

std::shared_ptr<ICadModelEntity> TCadModelGmlReader::ReadPolygon(quint32 aDepth, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    std::shared_ptr<ICadModelEntity> outline;
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntEndElement && r.GetDepth() <= aDepth)
            break;
        if (type != xntElement)
            continue;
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
    auto arc = std::make_shared<CmArcEntity>();
    arc->Set_InsertionPoint(points[0]);
    arc->Set_Radius(radius);
    arc->Set_StartAngle(e);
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

int TCadModelGmlReader::ReadCoordinates(TCadPoint3DArray &aPoints, std::string &aName, int aDimension)
{
    TXmlSaxReader &r = *Reader;
    int added = 0;
    int dimension = aDimension == 3 ? 3 : 2;
    char decimal = '.', cs = ',', ts = ' ';
    while (r.ReadXml()) {
        const int type = r.NodeType();
        if (type == xntElement) {
            aName = r.LocalNameUtf8();
            if (r.IsEmptyElement())
                return added;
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
                if (ParseNumbers(text, fNumbers))
                    added += AddTuples(aPoints, fNumbers, dimension);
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
                }
                CheckListAxisOrder(aPoints, first);
                SkipToEnd(elementDepth);
            } else if (aName == "pos") {
                if (ParseNumbers(text, fNumbers) && (fNumbers.size() == 2 || fNumbers.size() == 3)) {
                    const double z = fNumbers.size() == 3 ? fNumbers[2] : 0.0;
                    TCadPoint3D point = GM_GeoCS ? TCadPoint3D{fNumbers[1], fNumbers[0], z}
                                                 : TCadPoint3D{fNumbers[0], fNumbers[1], z};
                    if (gmlCsNotChecked)
                        CheckAxisOrder(point);
                    aPoints.push_back(point);
                    ++added;
                }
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
