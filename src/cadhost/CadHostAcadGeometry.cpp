// The AutoCAD face's geometry members of an entity object: the vertices of polylines and
// multilines (the indexed Coordinate, the flat Coordinates, Closed, Elevation), the end points of
// lines and arcs, the insertion and text alignment points, centres and a point's coordinates.
// Each member is there only on the classes that have it in AutoCAD, so that the link's roads that
// ask for a member a kind lacks fail as they do there. Every call reaches the live entity.
#include "CadHostObjects_p.h"

#include "CadModelIntf.h"
#include "Corvane.h"
#include "InvariantNumbers.h"
#include "SysErrors.h"

#include <cmath>
#include <functional>

namespace cadhostacadgeometry {
namespace {

using TLive = std::function<std::shared_ptr<ICadModelEntity>()>;

// Number reads strings through InvariantStrToFloat and other types through QVariant's own
// conversion. Each failure ends in the one EOleError below, whose text starts with aWhat, so a
// caller passes the name of the member being set.
double Number(const QVariant &aValue, const QString &aWhat)
{
    bool ok = aValue.typeId() != QMetaType::QString;
    double value = 0;
    if (ok) {
        value = aValue.toDouble(&ok);
    } else {
        try {
            value = InvariantStrToFloat(aValue.toString());
            ok = true;
        } catch (const Exception &) {
            ok = false;
        }
    }
    // Infinity and NaN are doubles that convert without complaint, so finiteness is tested apart
    // from ok. This keeps them out of the vertices.
    if (!ok || !std::isfinite(value))
        throw EOleError(QStringLiteral("%1: not a number").arg(aWhat));
    return value;
}

// A point as the calls give it: an array of two or three numbers, or a point object (x, y, z).
TCadPoint3D PointOf(const QVariant &aValue, const QString &aWhat)
{
    // Objects are tested first, because the list road below would see no elements in them. All
    // three coordinates go through Number, so an object whose z is no number is refused, while an
    // array may leave z out.
    if (VarIsOleObject(aValue))
        return {Number(OleGet(aValue, QStringLiteral("x")), aWhat), Number(OleGet(aValue, QStringLiteral("y")), aWhat),
                Number(OleGet(aValue, QStringLiteral("z")), aWhat)};
    // A value that is no list gives an empty one here and is refused by the size check.
    const QVariantList list = aValue.toList();
    if (list.size() < 2 || list.size() > 3)
        throw EOleError(QStringLiteral("%1: not a point").arg(aWhat));
    // Two numbers give Z = 0: (5, 7) becomes (5, 7, 0). A caller that wants to keep the old height
    // has to look at the length of the argument itself, as Coordinate does.
    return {Number(list.at(0), aWhat), Number(list.at(1), aWhat), list.size() > 2 ? Number(list.at(2), aWhat) : 0.0};
}

// The reverse of PointOf: three numbers in the order x, y, z, whatever the height.
QVariant PointValue(const TCadPoint3D &aPoint)
{
    return QVariantList{aPoint.X, aPoint.Y, aPoint.Z};
}

// Asks aLive for the entity at the moment of the call and casts it to the interface the member
// needs. A null entity and one of another kind both end in the same EOleError, so the callers use
// the result without testing it.
template <class T> std::shared_ptr<T> As(const TLive &aLive, const char *aWhat)
{
    auto typed = std::dynamic_pointer_cast<T>(aLive());
    if (!typed)
        throw EOleError(QStringLiteral("%1: the entity has no such geometry").arg(QLatin1String(aWhat)));
    return typed;
}

// A lightweight polyline and a 2D polyline lie at one height: their elevation.
void AddVertexMembers(TCadHostObject &aObject, const TLive &aLive, const QString &aClass)
{
    // AcDbPolyline passes its vertices as x, y pairs and the other classes pass triples.
    // AcDb2dPolyline is planar too but still uses triples, hence two flags.
    const bool pairs = aClass == QLatin1String("AcDbPolyline");
    const bool planar = pairs || aClass == QLatin1String("AcDb2dPolyline");
    const int step = pairs ? 2 : 3;
    // The lambdas hold their own copy of aLive, since they are called long after this function has
    // returned. They must not capture its parameters by reference.
    auto vertices = [aLive] { return As<ICadModelVertexListEntity>(aLive, "Coordinates"); };
    // Refuses an index that is no number, is negative or reaches the vertex count: with 4
    // vertices, 0 to 3 pass. Get_Vertex and Set_Vertex are reached only after this check.
    auto index = [vertices](const QVariantList &aArgs) {
        bool ok = false;
        const int i = aArgs.value(0).toInt(&ok);
        if (!ok || i < 0 || i >= vertices()->Get_VertexCount())
            throw EOleError(QStringLiteral("Coordinate: index %1 out of range").arg(aArgs.value(0).toString()));
        return i;
    };
    aObject
        .Method(QStringLiteral("Coordinate"),
                [vertices, index, pairs](QVariantList &aArgs) -> QVariant {
                    // The number of arguments tells reading from writing: the index alone reads
                    // the vertex, the index and a point write it.
                    if (aArgs.isEmpty() || aArgs.size() > 2)
                        throw EOleError(QStringLiteral("Coordinate: wrong number of arguments"));
                    const auto entity = vertices();
                    const int i = index(aArgs);
                    // A write starts from the present vertex, so whatever the caller does not give
                    // stays. On a 3D polyline, writing (4, 5) over (1, 2, 9) gives (4, 5, 9), and
                    // writing (4, 5, 6) replaces the height too.
                    TCadPoint3D p = entity->Get_Vertex(i);
                    if (aArgs.size() == 1)
                        return pairs ? QVariant(QVariantList{p.X, p.Y}) : PointValue(p);
                    const TCadPoint3D given = PointOf(aArgs.at(1), QStringLiteral("Coordinate"));
                    p.X = given.X;
                    p.Y = given.Y;
                    // A pair keeps the polyline's elevation.
                    if (!pairs && aArgs.at(1).toList().size() != 2)
                        p.Z = given.Z;
                    entity->Set_Vertex(i, p);
                    return QVariant();
                })
        .Property(
            QStringLiteral("Coordinates"),
            [vertices, pairs] {
                // Vertices (0, 0) and (10, 5) of an AcDbPolyline give 0, 0, 10, 5. The other
                // classes add the z after each pair, in the same layout the setter expects.
                const auto entity = vertices();
                QVariantList flat;
                for (int i = 0; i < entity->Get_VertexCount(); ++i) {
                    const TCadPoint3D p = entity->Get_Vertex(i);
                    flat << p.X << p.Y;
                    if (!pairs)
                        flat << p.Z;
                }
                return QVariant(flat);
            },
            [vertices, pairs, step](const QVariant &aValue) {
                const QVariantList flat = aValue.toList();
                // Needs whole points and at least two of them. Six numbers are three pairs or two
                // triples; five fit neither, and three numbers are only one triple. An empty list,
                // or a value that is no list, fails on the count of points.
                if (flat.size() % step != 0 || flat.size() / step < 2)
                    throw EOleError(QStringLiteral("Coordinates: %1 numbers are no list of %2 points")
                                        .arg(flat.size())
                                        .arg(pairs ? QStringLiteral("x, y") : QStringLiteral("x, y, z")));
                // Everything is read before anything changes.
                std::vector<TCadPoint3D> points;
                const auto entity = vertices();
                // Pairs carry no height, so the new vertices take that of the first present
                // vertex, or 0 when there is none.
                const double elevation = entity->Get_VertexCount() > 0 ? entity->Get_Vertex(0).Z : 0.0;
                // A value that is no number raises here, while the entity still has all its old
                // vertices. Keep the conversion out of the writing loop below, or a bad last
                // number would leave the polyline half changed.
                for (qsizetype i = 0; i < flat.size(); i += step)
                    points.push_back({Number(flat.at(i), QStringLiteral("Coordinates")),
                                      Number(flat.at(i + 1), QStringLiteral("Coordinates")),
                                      pairs ? elevation : Number(flat.at(i + 2), QStringLiteral("Coordinates"))});
                const int count = int(points.size());
                // Surplus vertices go from the end, so the indexes of those that stay do not
                // shift. As count is at least 2, the list is not emptied on the way.
                while (entity->Get_VertexCount() > count)
                    entity->DeleteVertex(entity->Get_VertexCount() - 1);
                // Vertices that exist are overwritten and only the rest appended. From 5 to 3
                // points, vertices 4 and 3 are deleted and 0 to 2 set; from 2 to 4, 0 and 1 are
                // set and two appended. The count is asked anew on each pass because appending
                // raises it.
                for (int i = 0; i < count; ++i) {
                    if (i < entity->Get_VertexCount())
                        entity->Set_Vertex(i, points[size_t(i)]);
                    else
                        entity->AppendVertex(points[size_t(i)]);
                }
            });
    if (aClass == QLatin1String("AcDbMline"))
        return; // a multiline is closed through its own flags (LISP)
    // The value goes through QVariant's toBool, so any nonzero number closes the polyline, the -1
    // of an OLE True included.
    aObject.Property(
        QStringLiteral("Closed"), [vertices] { return QVariant(vertices()->Get_Closed()); },
        [vertices](const QVariant &aValue) { vertices()->Set_Closed(aValue.toBool()); });
    // Of the classes that get this far, only AcDb3dPolyline stops here: its vertices may each have
    // their own height, so no single elevation describes them.
    if (!planar)
        return;
    aObject.Property(
        QStringLiteral("Elevation"),
        [vertices] {
            // The first vertex speaks for all of them; a polyline without vertices reports 0.
            const auto entity = vertices();
            return QVariant(entity->Get_VertexCount() > 0 ? entity->Get_Vertex(0).Z : 0.0);
        },
        [vertices](const QVariant &aValue) {
            // Converted before the loop, so a bad value changes no vertex.
            const double z = Number(aValue, QStringLiteral("Elevation"));
            const auto entity = vertices();
            // All vertices get the height, not just the first that the getter reads; otherwise the
            // polyline would no longer lie in one plane.
            for (int i = 0; i < entity->Get_VertexCount(); ++i) {
                TCadPoint3D p = entity->Get_Vertex(i);
                p.Z = z;
                entity->Set_Vertex(i, p);
            }
        });
}

// A line is a two-vertex polyline in the drawing model.
void AddLineMembers(TCadHostObject &aObject, const TLive &aLive)
{
    // One pass for each end. The handlers capture end by value, so each property keeps its own 0
    // or 1 after the loop is over.
    for (const int end : {0, 1}) {
        auto vertices = [aLive] { return As<ICadModelVertexListEntity>(aLive, "StartPoint"); };
        aObject.Property(
            end == 0 ? QStringLiteral("StartPoint") : QStringLiteral("EndPoint"),
            [vertices, end] {
                const auto entity = vertices();
                // The end point is found as the last vertex at the time of the call, which is
                // index 1 on a line of two vertices.
                return PointValue(entity->Get_Vertex(end == 0 ? 0 : entity->Get_VertexCount() - 1));
            },
            [vertices, end](const QVariant &aValue) {
                // Only the vertex at this end is written; the other stays. A point of two numbers
                // puts the end at Z = 0, as PointOf fills it in.
                const auto entity = vertices();
                entity->Set_Vertex(end == 0 ? 0 : entity->Get_VertexCount() - 1, PointOf(aValue, QStringLiteral("point")));
            });
    }
}

// Shared by the text, multiline text and block reference classes. The cast is made when the
// property is used, so an entity without an insertion point shows up then and not while the object
// is being built.
void AddInsertionPoint(TCadHostObject &aObject, const TLive &aLive)
{
    auto placed = [aLive] { return As<ICadModelInsertionPointEntity>(aLive, "InsertionPoint"); };
    aObject.Property(
        QStringLiteral("InsertionPoint"), [placed] { return PointValue(placed()->Get_InsertionPoint()); },
        [placed](const QVariant &aValue) { placed()->Set_InsertionPoint(PointOf(aValue, QStringLiteral("InsertionPoint"))); });
}

// The model keeps the centre of circles, ellipses and arcs as their insertion point, so this
// differs from AddInsertionPoint only in the name shown to the caller and in the errors.
void AddCentre(TCadHostObject &aObject, const TLive &aLive)
{
    auto placed = [aLive] { return As<ICadModelInsertionPointEntity>(aLive, "Center"); };
    aObject.Property(
        QStringLiteral("Center"), [placed] { return PointValue(placed()->Get_InsertionPoint()); },
        [placed](const QVariant &aValue) { placed()->Set_InsertionPoint(PointOf(aValue, QStringLiteral("Center"))); });
}

} // namespace
} // namespace cadhostacadgeometry

// Picks the members by exact class name; a name not listed gets none and raises no error. The
// entity itself is not asked for here: aLive is only copied into the handlers, which call it on
// each use.
void AddCadHostAcadGeometryMembers(TCadHostObject &aObject, const QString &aClassName,
                                   std::function<std::shared_ptr<ICadModelEntity>()> aLive)
{
    using namespace cadhostacadgeometry;
    if (aClassName == QLatin1String("AcDbPolyline") || aClassName == QLatin1String("AcDb2dPolyline") ||
        aClassName == QLatin1String("AcDb3dPolyline") || aClassName == QLatin1String("AcDbMline")) {
        AddVertexMembers(aObject, aLive, aClassName);
    } else if (aClassName == QLatin1String("AcDbLine")) {
        AddLineMembers(aObject, aLive);
    } else if (aClassName == QLatin1String("AcDbText")) {
        AddInsertionPoint(aObject, aLive);
        // For any alignment but left, this member and InsertionPoint read and write the same model
        // point, so setting one moves the other.
        auto text = [aLive] { return As<ICadModelTextEntity>(aLive, "TextAlignmentPoint"); };
        // A left-aligned text has no alignment point: AutoCAD gives the origin.
        aObject.Property(
            QStringLiteral("TextAlignmentPoint"),
            [text] {
                const auto t = text();
                return PointValue(t->Get_Alignment() == 0 ? TCadPoint3D{0, 0, 0} : t->Get_InsertionPoint());
            },
            [text](const QVariant &aValue) {
                const auto t = text();
                if (t->Get_Alignment() == 0)
                    throw EOleError(QStringLiteral("TextAlignmentPoint: a left-aligned text has none"));
                t->Set_InsertionPoint(PointOf(aValue, QStringLiteral("TextAlignmentPoint")));
            });
    } else if (aClassName == QLatin1String("AcDbMText") || aClassName == QLatin1String("AcDbBlockReference")) {
        AddInsertionPoint(aObject, aLive);
    } else if (aClassName == QLatin1String("AcDbCircle") || aClassName == QLatin1String("AcDbEllipse")) {
        AddCentre(aObject, aLive);
    } else if (aClassName == QLatin1String("AcDbArc")) {
        AddCentre(aObject, aLive);
        auto arc = [aLive] { return As<ICadModelArcEntity>(aLive, "StartPoint"); };
        // Both ends are worked out by the arc entity and are given without a setter, unlike those
        // of a line.
        aObject.Property(QStringLiteral("StartPoint"), [arc] { return PointValue(arc()->GetStartPoint()); })
            .Property(QStringLiteral("EndPoint"), [arc] { return PointValue(arc()->GetEndPoint()); });
    } else if (aClassName == QLatin1String("AcDbPoint")) {
        // A point's coordinates are the one point itself.
        auto placed = [aLive] { return As<ICadModelInsertionPointEntity>(aLive, "Coordinates"); };
        // Here Coordinates is a single x, y, z and goes through PointOf, so two numbers are
        // accepted with Z = 0, where the polylines' setter wants at least two whole points.
        aObject.Property(
            QStringLiteral("Coordinates"), [placed] { return PointValue(placed()->Get_InsertionPoint()); },
            [placed](const QVariant &aValue) { placed()->Set_InsertionPoint(PointOf(aValue, QStringLiteral("Coordinates"))); });
    }
}
