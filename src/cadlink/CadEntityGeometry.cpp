/*
 * Reads the points of a drawing entity and changes its geometry in place: closing it or moving one
 * of its vertices. Reading asks the entity over automation on the AutoCAD family and turns to the
 * drawing dump when that gives no point; MicroStation elements go straight to the dump. Writing a
 * vertex on the AutoCAD family goes down a chain of roads, each reporting failure as false so that
 * the next is tried, with a typed Lisp program as the last. Platform, automation and item-base
 * globals of the link steer the choice, so they must be set before the entry points run.
 */
#include "CadEntityGeometry.h"

#include "CadCommandChannel.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadModelIntf.h"
#include "CadReadBack.h"
#include "CadTypesTools.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "PointListImpl.h"

#include <cmath>
#include <vector>

namespace {

void GeomLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

bool GeomAcadOle()
{
    return CadUseOle && (CadPlatform == cadAcad || CadPlatform == cadIcad);
}

bool GeomUstnOle()
{
    return CadUseOle && CadPlatform == cadUstn;
}

// The caller's connection, or one of its own for the routine's life.
class TGeomConnection
{
public:
    // FOpened keeps what ConnectCad answered, and the destructor disconnects on true alone: a
    // connection the caller already holds outlives this object.
    TGeomConnection() : FOpened(ConnectCad()) {}
    ~TGeomConnection()
    {
        if (FOpened)
            DisconnectCad();
    }
    // A copy would carry the same FOpened and disconnect a second time.
    TGeomConnection(const TGeomConnection &) = delete;
    TGeomConnection &operator=(const TGeomConnection &) = delete;

private:
    bool FOpened;
};

// An automation point as the CAD program gives it: a point object (x, y, z), a MicroStation
// Point3d ("X", "Y", "Z") or an array of two or three numbers. Anything else is no point, never
// the origin.
bool GeomPointValue(const QVariant &aValue, TCadPoint3D &aPoint)
{
    // X and Y must both convert to numbers, while a z that does not becomes 0. aPoint is written
    // after these checks, so a refused value leaves it as it was.
    if (VarIsOleObject(aValue)) {
        bool okX = false, okY = false, okZ = false;
        const double x = OleGet(aValue, QStringLiteral("x")).toDouble(&okX);
        const double y = OleGet(aValue, QStringLiteral("y")).toDouble(&okY);
        const double z = OleGet(aValue, QStringLiteral("z")).toDouble(&okZ);
        if (!okX || !okY)
            return false;
        aPoint = {x, y, okZ ? z : 0};
        return true;
    }
    // The keys of a QVariantMap are case-sensitive, hence the capitals here against the lower-case
    // property names of the object branch.
    if (aValue.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = aValue.toMap();
        bool okX = false, okY = false, okZ = false;
        const double x = map.value(QStringLiteral("X")).toDouble(&okX);
        const double y = map.value(QStringLiteral("Y")).toDouble(&okY);
        const double z = map.value(QStringLiteral("Z")).toDouble(&okZ);
        if (!okX || !okY)
            return false;
        aPoint = {x, y, okZ ? z : 0};
        return true;
    }
    if (aValue.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = aValue.toList();
    if (list.size() < 2)
        return false;
    // okZ starts true, unlike in the branches above: a list of two numbers passes with z 0, but a
    // third item that is no number refuses the whole point.
    bool okX = false, okY = false, okZ = true;
    const double x = list.at(0).toDouble(&okX);
    const double y = list.at(1).toDouble(&okY);
    const double z = list.size() > 2 ? list.at(2).toDouble(&okZ) : 0;
    if (!okX || !okY || !okZ)
        return false;
    aPoint = {x, y, z};
    return true;
}

// A point property of the object; false when it cannot be read or holds no point.
bool GeomPointProperty(const QVariant &aObj, const QString &aName, TCadPoint3D &aPoint)
{
    // A raised automation error becomes false here, which lets callers chain several properties
    // with || and take the first one that can be read.
    try {
        return GeomPointValue(OleGet(aObj, aName), aPoint);
    } catch (...) {
        return false;
    }
}

// Z is left out of the test. It serves TextAlignmentPoint, which AutoCAD reports as the origin for
// plain left-aligned text; such a point counts as not set, and the insertion point is asked
// instead.
bool GeomIsOrigin(const TCadPoint3D &aPoint)
{
    return aPoint.X == 0 && aPoint.Y == 0;
}

// The vertices of a polyline object (kinds 2, 22, 25, 40); raises on an automation failure.
void GeomPolylinePoints(const QVariant &aObj, int aKind, IPointList &aPoints)
{
    double elevation = 0;
    // Not every kind handled here has an elevation; a failure to read it must not end the reading
    // of the coordinates, so it counts as 0.
    try {
        elevation = OleGet(aObj, QStringLiteral("Elevation")).toDouble();
    } catch (...) {
        elevation = 0;
    }
    const QVariant coordinates = OleGet(aObj, QStringLiteral("Coordinates"));
    // IntelliCAD may hand out a collection of point objects instead of a flat array. Its items
    // count from CadIcadItemBase, and the points bring their own z, so the elevation plays no
    // part.
    if (CadIcadPointObjects && VarIsOleObject(coordinates)) {
        const int count = OleGet(coordinates, QStringLiteral("Count")).toInt();
        for (int i = 0; i < count; ++i) {
            double x = 0, y = 0, z = 0;
            ReadCadPointVariant(OleCall(coordinates, QStringLiteral("Item"), {CadIcadItemBase + i}), x, y, z);
            aPoints.AddPoint(x, y, z);
        }
        return;
    }
    const QVariantList flat = coordinates.toList();
    // A lightweight polyline lists x, y pairs and takes its z from the elevation; the other kinds
    // list x, y, z triples. Seven numbers in steps of three give two points, and the seventh is
    // dropped.
    const int step = aKind == cadKindLwPolyline ? 2 : 3;
    // Only whole points: an array cut short gives no invented last coordinate.
    const qsizetype count = flat.size() / step;
    for (qsizetype i = 0; i < count; ++i) {
        const double x = flat.at(i * step).toDouble();
        const double y = flat.at(i * step + 1).toDouble();
        double z = elevation;
        if (step == 3) {
            z = flat.at(i * step + 2).toDouble();
            // For a 2D polyline a z of 0 in the triple gives way to the elevation. A 3D polyline
            // or multiline keeps its 0, which is a real height there.
            if (aKind == cadKind2dPolyline && z == 0)
                z = elevation;
        }
        aPoints.AddPoint(x, y, z);
    }
}

// The automation road of the AutoCAD family; any failure leaves what was read so far, except a
// polyline read halfway, which gives nothing (the dump then reads it whole).
void GeomAcadPoints(const QVariant &aObj, int &aKind, IPointList &aPoints)
{
    try {
        // Kind 0 asks for the kind to be found from the object; the answer stays in aKind for the
        // caller. Another value is taken as given and decides which properties are read.
        if (aKind == 0)
            aKind = CadObjectTypeFromName(aObj);
        TCadPoint3D point;
        switch (aKind) {
        case cadKind3dPolyline:
        case cadKind2dPolyline:
        case cadKindLwPolyline:
        case cadKindMultiline:
            try {
                GeomPolylinePoints(aObj, aKind, aPoints);
            } catch (...) {
                // Emptying the list is what sends ReadCadEntityPoints on to the dump, since it
                // tests for a count of 0. The rethrow skips the closing step below and leaves the
                // logging to the outer handler.
                aPoints.Clear();
                throw;
            }
            break;
        case cadKindLine:
            if (GeomPointProperty(aObj, QStringLiteral("StartPoint"), point))
                aPoints.AddPoint(point);
            if (GeomPointProperty(aObj, QStringLiteral("EndPoint"), point))
                aPoints.AddPoint(point);
            break;
        case cadKindText:
            // The alignment point wins unless it is unreadable or at the origin; in both cases the
            // || moves on to the insertion point, which overwrites the same variable.
            if ((GeomPointProperty(aObj, QStringLiteral("TextAlignmentPoint"), point) && !GeomIsOrigin(point)) ||
                GeomPointProperty(aObj, QStringLiteral("InsertionPoint"), point))
                aPoints.AddPoint(point);
            break;
        case cadKindBlockReference:
            if (GeomPointProperty(aObj, QStringLiteral("InsertionPoint"), point))
                aPoints.AddPoint(point);
            break;
        case cadKindPoint: {
            const QVariant coordinates = OleGet(aObj, QStringLiteral("Coordinates"));
            bool read = false;
            // Coordinates may be a collection or a plain array. Asking an array for Item fails,
            // and that failure must stay inside this block so that the value itself is still tried
            // as a point below.
            try {
                read = GeomPointValue(OleCall(coordinates, QStringLiteral("Item"), {CadIcadItemBase}), point);
            } catch (...) {
                read = false;
            }
            if (read || GeomPointValue(coordinates, point))
                aPoints.AddPoint(point);
            break;
        }
        default:
            // Kinds without a branch of their own give a single reference point: the alignment
            // point, else the insertion point, else the centre.
            if ((GeomPointProperty(aObj, QStringLiteral("TextAlignmentPoint"), point) && !GeomIsOrigin(point)) ||
                GeomPointProperty(aObj, QStringLiteral("InsertionPoint"), point) ||
                GeomPointProperty(aObj, QStringLiteral("Center"), point))
                aPoints.AddPoint(point);
            break;
        }
        bool closed = false;
        try {
            closed = OleGet(aObj, QStringLiteral("Closed")).toBool();
        } catch (...) {
            closed = false; // entities without the property stay as they are
        }
        // Closure is expressed by repeating the first point at the end: a closed triangle comes
        // back as four points. The dump road does the same, so callers see one form from both.
        if (closed && aPoints.Count() > 0)
            aPoints.AddPoint(aPoints.FirstPoint());
    } catch (const std::exception &e) {
        GeomLog("ReadCadEntityPoints", QString::fromUtf8(e.what()));
    } catch (...) {
        GeomLog("ReadCadEntityPoints", QStringLiteral("the automation road failed"));
    }
}

// The entity read from the drawing dump (one entity by handle, without extended data).
void GeomDumpPoints(const QVariant &aObj, int &aKind, IPointList &aPoints)
{
    // Nothing is raised to the caller. On an error the list is emptied, because half an entity
    // would otherwise count as a successful reading, and aKind keeps its earlier value.
    try {
        QString handle, modelRef;
        GetCadEntityHandle(aObj, handle);
        GetUstnElementModelRef(aObj, modelRef);
        // The dump looks the entity up by its handle, so without one there is nothing to ask for.
        if (handle.isEmpty())
            return;
        double northing = 0, easting = 0, z = 0;
        std::shared_ptr<ICadModelEntities> entities;
        ReadCadEntities(14, handle, northing, easting, z, modelRef, entities);
        if (!entities || entities->Get_Count() < 1)
            return;
        const std::shared_ptr<ICadModelEntity> entity = entities->Item(0);
        if (!entity)
            return;
        const int kind = entity->Get_EntityType();
        switch (kind) {
        case cmePolyline:
        case cmePolyarc:
            if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)) {
                const int count = vertices->Get_VertexCount();
                for (int i = 0; i < count; ++i)
                    aPoints.AddPoint(vertices->Get_Vertex(i));
                if (count > 0 && vertices->Get_Closed())
                    aPoints.AddPoint(vertices->Get_Vertex(0));
            }
            break;
        case cmeArc:
        case cmeSymbol:
        case cmeCircle:
        case cmeText:
            if (const auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entity))
                aPoints.AddPoint(placed->Get_InsertionPoint());
            break;
        default:
            break;
        }
        // From here on aKind holds the entity type of the dump, not the kind the automation road
        // works with. It is also set for types that give no points, so it can change although the
        // reading as a whole reports -1.
        aKind = kind;
    } catch (const std::exception &e) {
        aPoints.Clear();
        GeomLog("ReadCadEntityPoints", QStringLiteral("the dump road failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        aPoints.Clear();
        GeomLog("ReadCadEntityPoints", QStringLiteral("the dump road failed"));
    }
}

// The point given X, Y, Z: a point object through its x, y, z, anything else as a new array.
QVariant GeomMovedPoint(const QVariant &aPoint, double X, double Y, double Z)
{
    // A point object is changed itself and handed back, so a caller holding it inside a collection
    // may ignore the result. For other values the result is a new list and must be used.
    if (VarIsOleObject(aPoint)) {
        const TAutomationRef object = OleObject(aPoint);
        object->SetProperty(QStringLiteral("x"), X);
        object->SetProperty(QStringLiteral("y"), Y);
        object->SetProperty(QStringLiteral("z"), Z);
        return aPoint;
    }
    return QVariantList{X, Y, Z};
}

void GeomSet(const QVariant &aObj, const QString &aName, const QVariant &aValue)
{
    const TAutomationRef object = OleObject(aObj);
    // Raising instead of returning lets the callers' catch blocks treat a missing object like a
    // failed automation call.
    if (!object)
        throw EOleError(aName + QStringLiteral(": no object"));
    object->SetProperty(aName, aValue);
}

// The indexed property "Coordinate": read with its index, written with its index and the value.
bool GeomVertexByCoordinate(const QVariant &aObj, int aIndex, double X, double Y, double Z)
{
    // aIndex already includes the item base of the platform; SetCadEntityVertex adds it. A false
    // from a refused read, write or update sends that method on to the next road.
    try {
        const QVariant point = OleCall(aObj, QStringLiteral("Coordinate"), {aIndex});
        OleCall(aObj, QStringLiteral("Coordinate"), {aIndex, GeomMovedPoint(point, X, Y, Z)});
        OleCall(aObj, QStringLiteral("Update"));
        return true;
    } catch (...) {
        return false;
    }
}

bool GeomVertexByCoordinates(const QVariant &aObj, int aVertex, double X, double Y, double Z)
{
    try {
        const QVariant coordinates = OleGet(aObj, QStringLiteral("Coordinates"));
        // The item is changed in place within the collection, then the whole collection is written
        // back. The closed state has to be read before that write, as it is lost by it.
        if (CadIcadPointObjects) {
            bool closed = false;
            try {
                closed = OleGet(aObj, QStringLiteral("Closed")).toBool();
            } catch (...) {
                closed = false;
            }
            GeomMovedPoint(OleCall(coordinates, QStringLiteral("Item"), {CadIcadItemBase + aVertex - 1}), X, Y, Z);
            GeomSet(aObj, QStringLiteral("Coordinates"), coordinates);
            // Writing the points back opens a closed polyline on IntelliCAD.
            if (closed)
                GeomSet(aObj, QStringLiteral("closed"), true);
            OleCall(aObj, QStringLiteral("Update"));
            return true;
        }
        if (coordinates.typeId() != QMetaType::QVariantList)
            return false;
        QVariantList flat = coordinates.toList();
        const int step = CadObjectTypeFromName(aObj) == cadKindLwPolyline ? 2 : 3;
        // Vertices count from 1: vertex 3 of a lightweight polyline starts at (3 - 1) * 2 = 4, so
        // the array must hold at least six numbers.
        const qsizetype at = qsizetype(aVertex - 1) * step;
        if (aVertex < 1 || at + step > flat.size())
            return false; // no such vertex: the next road decides
        flat[at] = X;
        flat[at + 1] = Y;
        if (step == 3)
            flat[at + 2] = Z;
        GeomSet(aObj, QStringLiteral("Coordinates"), flat);
        return true;
    } catch (...) {
        return false;
    }
}

// Treats a line as having vertex 1, its start, and vertex 2, its end. Last of the automation
// roads, for entities whose coordinates the two before could not change.
bool GeomVertexOfLine(const QVariant &aObj, int aVertex, double X, double Y, double Z)
{
    if (aVertex != 1 && aVertex != 2)
        return false;
    try {
        const QString name = aVertex == 1 ? QStringLiteral("StartPoint") : QStringLiteral("EndPoint");
        GeomSet(aObj, name, GeomMovedPoint(OleGet(aObj, name), X, Y, Z));
        OleCall(aObj, QStringLiteral("Update"));
        return true;
    } catch (...) {
        return false;
    }
}

// The vertex group 10 number aVertex is rebuilt from the new X and Y and its own Z (a 2D group
// stays 2D). Replacing single coordinates with subst would also rewrite an equal other
// coordinate of the same group.
int GeomVertexByLisp(const QVariant &aObj, int aVertex, double X, double Y)
{
    QString handle;
    GetCadEntityHandle(aObj, handle);
    // The handle is put between quotes into a program that is then run, so text that is no handle
    // must not get in: a quote in it would end the Lisp string early.
    if (!IsCadHandleText(handle, CadPlatform)) {
        GeomLog("SetCadEntityVertex", QStringLiteral("\"%1\" is no entity handle; nothing sent").arg(handle));
        return 0;
    }
    // An infinite or undefined coordinate has no Lisp number to stand for it.
    if (!std::isfinite(X) || !std::isfinite(Y)) {
        GeomLog("SetCadEntityVertex", QStringLiteral("a coordinate is no number; nothing sent"));
        return 0;
    }
    const QString x = FloatToStrRounded(X, 6);
    const QString y = FloatToStrRounded(Y, 6);
    // The program walks the entity's data list with i and counts the groups with code 10 in j. For
    // vertex 2 the first such group raises j to 1 and is passed over; the second raises it to 2,
    // is rebuilt and written with entmod. Replacing a group keeps the length of the list, so i
    // stays valid for the remaining rounds.
    const QStringList lines{
        QStringLiteral("(setq i 0 j 0 ed (entget (handent \"") + handle + QStringLiteral("\")))"),
        QStringLiteral("(repeat (length ed)"),
        QStringLiteral("(if (= (car (nth i ed)) 10)"),
        QStringLiteral("(progn"),
        QStringLiteral("(setq j (1+ j))"),
        QStringLiteral("(if (= j %1)").arg(aVertex),
        QStringLiteral("(progn"),
        QStringLiteral("(setq vt (cdr (nth i ed)))"),
        QStringLiteral("(setq vt (if (cddr vt) (list %1 %2 (caddr vt)) (list %1 %2)))").arg(x, y),
        QStringLiteral("(setq ed (subst (cons 10 vt) (nth i ed) ed))"),
        QStringLiteral("(entmod ed) ; update the drawing"),
        QStringLiteral(")"),
        QStringLiteral(")"),
        QStringLiteral(")"),
        QStringLiteral(")"),
        QStringLiteral("(setq i (1+ i))"),
        QStringLiteral(")")};
    // The line breaks matter: the Lisp comment after entmod runs to the end of its line, and with
    // blanks as separators it would swallow the closing parentheses that follow.
    return RunLispProgram(lines.join(QLatin1Char('\r')) + QLatin1Char('\r'));
}

// An open element cannot simply be flagged as closed here: a shape is created from its vertices,
// with the element as template, and put in its place in the active model. False for an element
// without a vertex list and for one that is closed already.
bool GeomCloseUstnElement(const QVariant &aObj)
{
    try {
        if (!OleCall(aObj, QStringLiteral("IsVertexList")).toBool() ||
            OleCall(aObj, QStringLiteral("IsClosedElement")).toBool())
            return false;
        const QVariant vertices = OleCall(aObj, QStringLiteral("GetVertices"));
        const QVariant shape = OleCall(CadApplication, QStringLiteral("CreateShapeElement1"), {aObj, vertices, 0});
        QVariant xdata;
        try {
            xdata = OleCall(aObj, QStringLiteral("GetXData"), {CadXdataAppId});
        } catch (...) {
            xdata.clear(); // an element without the data
        }
        // The link's own data is put on the shape before the exchange, so that the replacing
        // element still carries it.
        if (!xdata.toList().isEmpty())
            OleCall(shape, QStringLiteral("SetXData"), {CadXdataAppId, xdata});
        OleCall(OleGet(CadApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("ReplaceElement"),
                {aObj, shape});
        return true;
    } catch (const std::exception &e) {
        GeomLog("CloseCadEntity", QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return false;
}

bool GeomCloseMultiline(const QVariant &aObj)
{
    QString handle;
    GetCadEntityHandle(aObj, handle);
    if (!IsCadHandleText(handle, CadPlatform)) {
        GeomLog("CloseCadEntity", QStringLiteral("\"%1\" is no entity handle; nothing sent").arg(handle));
        return false;
    }
    // Bit 2 of group 71 marks a multiline as closed. Combining it with logior keeps the other
    // flags: 1 becomes 3, and 3 stays 3.
    RunLispProgram(QStringLiteral("(setq e (entget(handent \"") + handle +
                   QStringLiteral("\"))) (setq e (subst (cons 71 (logior (cdr (assoc 71 e)) 2)) (assoc 71 e) e)) "
                                  "(entmod e)\r"));
    try {
        // Writing the scale back makes the CAD program draw the multiline anew.
        GeomSet(aObj, QStringLiteral("MLineScale"), OleGet(aObj, QStringLiteral("MLineScale")));
    } catch (...) {
        if (CadVersion != 224 && CadVersion != 225) {
            // Moving the last vertex onto itself redraws it as well.
            constexpr int maxPoints = 5000;
            std::vector<double> xs(maxPoints), ys(maxPoints), zs(maxPoints);
            // Presetting the kind spares the lookup by name and leads straight to the polyline
            // branch.
            int kind = cadKindMultiline, count = 0;
            GetCadEntityPointArrays(aObj, xs, ys, zs, kind, count);
            // The count is that of the points read, which can exceed the size of the arrays, so it
            // is checked before it serves as an index. Zero means there is no last vertex to move.
            if (count > 0 && count <= maxPoints)
                SetCadEntityVertex(aObj, count, xs[size_t(count - 1)], ys[size_t(count - 1)], zs[size_t(count - 1)]);
        }
    }
    return true;
}

} // namespace

// Gives 1 when there is at least one point, else -1. Points is replaced by a new list in every
// case, so it is never null afterwards, merely empty. Kind goes in as a hint, 0 for unknown, and
// comes back as the kind found by the road that was taken last.
int ReadCadEntityPoints(const QVariant &Obj, std::shared_ptr<IPointList> &Points, int &Kind)
{
    Points = std::make_shared<TInterfacedPointList>();
    if (!CadUseOle)
        return -1;
    if (CadPlatform == cadAcad || CadPlatform == cadIcad)
        GeomAcadPoints(Obj, Kind, *Points);
    // The dump is a fallback for an empty list, not a supplement: one point from automation is
    // enough to skip it.
    if (Points->Count() == 0)
        GeomDumpPoints(Obj, Kind, *Points);
    return Points->Count() > 0 ? 1 : -1;
}

// The same reading with the result in arrays the caller provides. Count is the full number of
// points, whatever the size of the arrays, so compare the two before indexing. With no points the
// arrays are left untouched.
int GetCadEntityPointArrays(const QVariant &Obj, std::span<double> X, std::span<double> Y, std::span<double> Z,
                            int &Kind, int &Count)
{
    std::shared_ptr<IPointList> points;
    const int result = ReadCadEntityPoints(Obj, points, Kind);
    Count = points ? points->Count() : 0;
    if (Count > 0)
        TPointListTools::ToArrays(points, X, Y, Z);
    return result;
}

bool CloseCadEntity(const QVariant &Obj)
{
    // Tested before connecting, so that a call which can do nothing opens no connection.
    if (!GeomUstnOle() && !GeomAcadOle())
        return false;
    const TGeomConnection connection;
    if (GeomUstnOle())
        return GeomCloseUstnElement(Obj);
    try {
        // Multilines are closed through their flags by Lisp; the other kinds take the Closed
        // property. An entity that has no such property raises at the write, which is logged and
        // gives false.
        if (CadObjectTypeFromName(Obj) == cadKindMultiline)
            return GeomCloseMultiline(Obj);
        GeomSet(Obj, QStringLiteral("Closed"), true);
        OleCall(Obj, QStringLiteral("Update"));
        return true;
    } catch (const std::exception &e) {
        GeomLog("CloseCadEntity", QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return false;
}

// Vertex counts from 1 on every platform. The result is 1 for a moved vertex and 0 for a failure;
// where Lisp is used, it is what running the program returned. -100 stands for a platform without
// a road, which includes MicroStation when automation is off.
int SetCadEntityVertex(const QVariant &Obj, int Vertex, double X, double Y, double Z)
{
    if (GeomUstnOle()) {
        const TGeomConnection connection;
        try {
            if (!OleCall(Obj, QStringLiteral("IsVertexList")).toBool())
                return 0;
            const QVariant point = OleCall(CadApplication, QStringLiteral("Point3dFromXYZ"), {X, Y, Z});
            OleCall(Obj, QStringLiteral("ModifyVertex"), {Vertex - 1, point});
            // ModifyVertex changes the element object in memory; Rewrite stores it in the design
            // file.
            OleCall(Obj, QStringLiteral("Rewrite"));
            if (!CadBatchMode)
                OleCall(Obj, QStringLiteral("Redraw"), {0});
            return 1;
        } catch (const std::exception &e) {
            GeomLog("SetCadEntityVertex", QString::fromUtf8(e.what()));
            return 0;
        } catch (...) {
            return 0;
        }
    }
    if (CadPlatform != cadAcad && CadPlatform != cadIcad)
        return -100;
    // AutoCAD's vertices count from 0: the IntelliCAD family's item base (1 at start) would move
    // the next vertex there.
    const int itemBase = CadPlatform == cadIcad ? CadIcadItemBase : 0;
    // The || stops at the first road that works. For vertex 3 the first road gets index 2 on
    // AutoCAD and, with an item base of 1, index 3 on IntelliCAD; the other two take the vertex
    // number as it is.
    if (CadUseOle && (GeomVertexByCoordinate(Obj, itemBase + Vertex - 1, X, Y, Z) ||
                      GeomVertexByCoordinates(Obj, Vertex, X, Y, Z) || GeomVertexOfLine(Obj, Vertex, X, Y, Z)))
        return 1;
    // Reached when automation is off or its three roads failed. Z is not passed on, so this road
    // moves the vertex in plan and leaves its height alone.
    return GeomVertexByLisp(Obj, Vertex, X, Y);
}
