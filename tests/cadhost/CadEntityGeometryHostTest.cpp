// The link's entity geometry routines driven against the CAD host on AutoCAD (12) and IntelliCAD
// (21) over automation: the points of each kind, closing polylines, moving one vertex. What a
// routine changed is read from the host's drawing saved as DXF and read by ezdxf, never from the
// link's own answer.
#include "CadEntityGeometry.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "ReadBackPeer.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

namespace cadentitygeometryhosttest {

using namespace cadhosttest;
using namespace readbackpeer;

// Entities of the read-back fixture.
const QString Line = QStringLiteral("29B");          // LINE, (-5 -6 1.5) to (7 8 2.5)
const QString ClosedLw = QStringLiteral("299");      // closed LWPOLYLINE at elevation 2.5, bulges
const QString OpenLw = QStringLiteral("298");        // open LWPOLYLINE
const QString Polyline2d = QStringLiteral("297");    // open 2D POLYLINE
const QString Polyline3d = QStringLiteral("292");    // closed 3D POLYLINE
const QString Circle = QStringLiteral("28D");
const QString Arc = QStringLiteral("28C");
const QString Point = QStringLiteral("28A");
const QString LeftText = QStringLiteral("289");
const QString CentredText = QStringLiteral("288");
const QString MText = QStringLiteral("286");
const QString Insert = QStringLiteral("285");

const THostColumn Columns[] = {THostColumn::Acad, THostColumn::Icad};

std::vector<TCadPoint3D> PointsOf(const std::shared_ptr<IPointList> &aPoints)
{
    std::vector<TCadPoint3D> points;
    for (int i = 0; aPoints && i < aPoints->Count(); ++i)
        points.push_back(aPoints->Get_Item(i));
    return points;
}

// The points the peer gives an entity as 3.140 reads them: the vertices (the first again when
// closed), else the one point of the entity (an alignment point before the insertion point).
std::vector<TCadPoint3D> PeerPoints(const QJsonObject &aPeer)
{
    std::vector<TCadPoint3D> points;
    if (aPeer.contains(QStringLiteral("vertices"))) {
        for (const QJsonValue &vertex : aPeer.value(QStringLiteral("vertices")).toArray())
            points.push_back(PointOf(vertex));
        if (aPeer.value(QStringLiteral("closed")).toBool() && !points.empty())
            points.push_back(points.front());
    } else if (aPeer.contains(QStringLiteral("center"))) {
        points.push_back(PointOf(aPeer.value(QStringLiteral("center"))));
    } else {
        points.push_back(PointOf(aPeer.value(QStringLiteral("insert"))));
    }
    return points;
}

void ExpectSamePoints(const std::vector<TCadPoint3D> &aActual, const std::vector<TCadPoint3D> &aExpected,
                      const std::string &aWhat)
{
    ASSERT_EQ(aActual.size(), aExpected.size()) << aWhat;
    for (size_t i = 0; i < aActual.size(); ++i)
        ExpectNear(aActual[i], aExpected[i], aWhat + " point " + std::to_string(i));
}

class CadEntityGeometryHostTest : public CadHostTest
{
protected:
    void Open(THostColumn aColumn)
    {
        UseColumn(aColumn);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/readback/drawing.dxf")));
        // As the link's start-up finds them: AutoCAD has no point objects, this IntelliCAD none.
        CadIcadPointObjects = aColumn == THostColumn::Icad && Host->PointObjects();
        ASSERT_TRUE(ConnectCad());
        ClearTrace();
    }

    QVariant Object(const QString &aHandle)
    {
        QVariant object;
        CadHandleToObject(aHandle, object);
        EXPECT_TRUE(VarIsOleObject(object)) << aHandle.toStdString();
        return object;
    }

    TPeer Peer() { return ReadPeer(*Host, TempFolder + QStringLiteral("peer-saved.dxf")); }
};


// Each kind gives its points through its own automation members and the kind of its class: no
// kind falls through to the dump.
TEST_F(CadEntityGeometryHostTest, EachKindGivesItsPointsThroughAutomation)
{
    struct Case {
        const QString &Handle;
        int Kind;
    };
    const Case cases[] = {
        {Line, cadKindLine},           {ClosedLw, cadKindLwPolyline}, {OpenLw, cadKindLwPolyline},
        {Polyline2d, cadKind2dPolyline}, {Polyline3d, cadKind3dPolyline}, {Circle, cadKindCircle},
        {Arc, 4},                      {Point, cadKindPoint},         {LeftText, cadKindText},
        {CentredText, cadKindText},    {MText, cadKindText},          {Insert, cadKindBlockReference},
    };
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const TPeer peer = Peer();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Handle.toStdString());
            std::shared_ptr<IPointList> points;
            int kind = 0;
            EXPECT_EQ(ReadCadEntityPoints(Object(c.Handle), points, kind), 1);
            EXPECT_EQ(kind, c.Kind);
            ExpectSamePoints(PointsOf(points), PeerPoints(peer.ByHandle.value(c.Handle)), c.Handle.toStdString());
        }
        // The dump was never needed.
        EXPECT_TRUE(Events().filter(QStringLiteral("LISP entity dump")).isEmpty()) << Events().join(u'\n').toStdString();
    }
}

// Polylines close; a line, a circle and a text have no Closed and stay as they were.
TEST_F(CadEntityGeometryHostTest, ClosingClosesPolylinesAndRefusesOtherKinds)
{
    struct Case {
        const QString &Handle;
        bool Closes;
    };
    const Case cases[] = {{OpenLw, true}, {Polyline2d, true}, {Line, false}, {Circle, false}, {LeftText, false}};
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const TPeer before = Peer();
        for (const Case &c : cases)
            EXPECT_EQ(CloseCadEntity(Object(c.Handle)), c.Closes) << c.Handle.toStdString();
        const TPeer after = Peer();
        for (const Case &c : cases) {
            QJsonObject expected = before.ByHandle.value(c.Handle);
            if (c.Closes)
                expected.insert(QStringLiteral("closed"), true);
            EXPECT_EQ(after.ByHandle.value(c.Handle), expected) << c.Handle.toStdString();
        }
        EXPECT_EQ(after.Entities.size(), before.Entities.size());
    }
}

// One vertex moves, read back from the saved drawing; every other point stays. A vertex a line
// does not have goes to the LISP road, which finds no such group and changes nothing.
TEST_F(CadEntityGeometryHostTest, AVertexMovesAndNothingElse)
{
    struct Case {
        const QString &Handle;
        int Vertex;
        TCadPoint3D To;
        int Result;
        TCadPoint3D Expected; // the vertex in the saved drawing
    };
    const Case cases[] = {
        // A lightweight polyline keeps its elevation.
        {ClosedLw, 2, {4.5, -0.5, 9}, 1, {4.5, -0.5, 2.5}},
        {Polyline3d, 3, {46, 47, 5}, 1, {46, 47, 5}},
        {Polyline2d, 1, {29, 29.5, 0}, 1, {29, 29.5, 0}},
        {Line, 2, {8, 9, 3}, 1, {8, 9, 3}},
        {Line, 1, {-4, -5, 0}, 1, {-4, -5, 0}},
    };
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        // The link starts with the item base 1, which AutoCAD's vertices do not have; on
        // IntelliCAD the link's routines detect the program's own.
        CadIcadItemBase = 1;
        if (column == THostColumn::Icad)
            DetectIcadItemIndexBase();
        TPeer before = Peer();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.Handle.toStdString() + " vertex " + std::to_string(c.Vertex));
            EXPECT_EQ(SetCadEntityVertex(Object(c.Handle), c.Vertex, c.To.X, c.To.Y, c.To.Z), c.Result);
            const TPeer after = Peer();
            const QJsonArray was = before.ByHandle.value(c.Handle).value(QStringLiteral("vertices")).toArray();
            const QJsonArray now = after.ByHandle.value(c.Handle).value(QStringLiteral("vertices")).toArray();
            ASSERT_EQ(now.size(), was.size());
            for (int i = 0; i < now.size(); ++i) {
                if (i == c.Vertex - 1)
                    ExpectNear(PointOf(now.at(i)), c.Expected, "moved");
                else
                    EXPECT_EQ(now.at(i), was.at(i)) << "vertex " << i + 1;
            }
            QJsonObject rest = after.ByHandle.value(c.Handle), restBefore = before.ByHandle.value(c.Handle);
            rest.remove(QStringLiteral("vertices"));
            restBefore.remove(QStringLiteral("vertices"));
            EXPECT_EQ(rest, restBefore);
            before = after;
        }
        // The line has no third vertex: the drawing stays as it is.
        ClearTrace();
        SetCadEntityVertex(Object(Line), 3, 100, 100, 0);
        // The program goes as an expression (21) or as a file loaded (12).
        EXPECT_TRUE(!Trace(true).filter(QStringLiteral("(repeat (length ed)"), Qt::CaseInsensitive).isEmpty() ||
                    !Events().filter(QStringLiteral("LISP load")).isEmpty())
            << "the LISP road was not taken";
        EXPECT_EQ(Peer().ByHandle.value(Line), before.ByHandle.value(Line));
    }
}

} // namespace cadentitygeometryhosttest

namespace cadentitygeometryhosttest {

// When automation cannot move the vertex, the LISP road rebuilds the vertex group from the new X
// and Y and its own Z. Replacing the old x and then the old y by subst would turn both equal
// coordinates of (20 20) into the new x.
TEST_F(CadEntityGeometryHostTest, TheLispRoadMovesOneVertexOnly)
{
    for (const THostColumn column : Columns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        // The open polyline (10 10) (20 10) (20 20).
        Host->FailCall(QStringLiteral("Entity.Coordinate"), 0);
        Host->FailCall(QStringLiteral("Entity.Coordinates"), 0);
        const TPeer before = Peer();
        EXPECT_EQ(SetCadEntityVertex(Object(OpenLw), 3, 25.5, 12.25, 7), 1);
        EXPECT_FALSE(Events().filter(QStringLiteral("LISP entmod 298")).isEmpty()) << Events().join(u'\n').toStdString();
        const TPeer after = Peer();
        const QJsonArray now = after.ByHandle.value(OpenLw).value(QStringLiteral("vertices")).toArray();
        ASSERT_EQ(now.size(), 3);
        ExpectNear(PointOf(now.at(0)), {10, 10, 0}, "first");
        ExpectNear(PointOf(now.at(1)), {20, 10, 0}, "second");
        ExpectNear(PointOf(now.at(2)), {25.5, 12.25, 0}, "moved, its height kept");
        QJsonObject rest = after.ByHandle.value(OpenLw), restBefore = before.ByHandle.value(OpenLw);
        rest.remove(QStringLiteral("vertices"));
        restBefore.remove(QStringLiteral("vertices"));
        EXPECT_EQ(rest, restBefore);
    }
}

} // namespace cadentitygeometryhosttest
