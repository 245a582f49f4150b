// The geometry of single entities against the recording CAD program of CadEntityRecordingCad.h:
// one table per routine with the platform as a column; the expected calls and LISP texts are
// written by hand from what each CAD program must receive.
#include "CadDrawingQueries.h"
#include "CadEntityGeometry.h"
#include "CadEntityRecordingCad.h"
#include "CadLinkTestSupport.h"
#include "CadModelIntf.h"
#include "Corvane.h"
#include "PointListImpl.h"

#include <cmath>
#include <vector>

using namespace cadlinktest;
using namespace cadentitytest;

namespace {

// Runs the entity routines against recorded AutoCAD-family and MicroStation programs and compares
// their results, and mostly the calls they made, with expected values. Each pass calls Use()
// first, because it replaces both program objects and resets the link's global settings; an entity
// built before it would belong to the old program. The pass then adds an entity, gives it handlers
// or failing names, usually empties the trace so that preparation leaves no lines, calls the
// routine, and reads the trace. Settings outside Use(), such as CadVersion and CadBatchMode, are
// set after it.
class CadEntityGeometryTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        // The base fixture is prepared first and taken down last. A fatal assertion here ends
        // SetUp, and the test body is then not run.
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
    }
    void TearDown() override
    {
        // The programs are released before the temporary directory and the base fixture, so
        // neither outlives what was set up before it.
        Acad.reset();
        Ustn.reset();
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    // A fresh link on the platform with the recording program of its face running: the AutoCAD
    // face on 12 and 21, MicroStation V8 on 2, nothing elsewhere.
    void Use(int aPlatform, bool aOle = true, int aItemBase = 0, bool aPointObjects = false)
    {
        // Everything registered by the previous table row is cleared before the new programs
        // exist. The order matters: each assignment below builds the new program before it
        // destroys the old one, so for a moment both are alive.
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        SetCadLinkEditor(nullptr);
        // Both programs are created whatever the platform is, and at most one is run. That lets a
        // row for TurboCAD or MicroStation V7 still call Acad->AddEntity to get an entity,
        // although no program is running for that platform.
        Acad = std::make_unique<TAcadRecordingCad>();
        Ustn = std::make_unique<TUstnRecordingCad>();
        if (aPlatform == cadAcad || aPlatform == cadIcad)
            Acad->Run(aPlatform);
        else if (aPlatform == cadUstn)
            Ustn->Run();
        CadPlatform = aPlatform;
        CadUseOle = aOle;
        CadInteractive = false;
        // The item base goes to both sides, the recording program and the link, and the two must
        // agree: PointCollection subtracts the program's base, while the routines under test count
        // from the link's. With base 1 the first item is Item(1), with base 0 it is Item(0).
        Acad->ItemBase = aItemBase;
        CadIcadItemBase = aItemBase;
        CadIcadPointObjects = aPointObjects;
    }

    // Only cadUstn reads the MicroStation trace; other platforms, cadUstn7 among them, read the
    // AutoCAD one.
    QStringList Trace() { return WithoutChannel(CadPlatform == cadUstn ? Ustn->TakeTrace() : Acad->TakeTrace()); }

    // An IntelliCAD point object with x, y and z.
    QVariant PointObject(const QString &aName, double X, double Y, double Z)
    {
        TTracedRef point = Acad->Make(aName);
        // The names are lower case because the expected traces spell them so, as in "P2.x :=
        // 10.5".
        point->Value(QStringLiteral("x"), X).Value(QStringLiteral("y"), Y).Value(QStringLiteral("z"), Z);
        return OleVariant(point);
    }
    // IntelliCAD's collection of point objects P1, P2 ..., counted from the program's item base.
    QVariant PointCollection(const std::vector<TCadPoint3D> &aPoints)
    {
        // The object names given here, Coords for the collection and P1, P2 for its points, are
        // what the expected traces refer to, so renaming them breaks the vertex table.
        TTracedRef collection = Acad->Make(QStringLiteral("Coords"));
        // The list is shared with the Item handler, which runs long after this function has
        // returned; a reference to a local list would dangle by then.
        auto items = std::make_shared<QVariantList>();
        for (size_t i = 0; i < aPoints.size(); ++i)
            *items << PointObject(QStringLiteral("P%1").arg(i + 1), aPoints[i].X, aPoints[i].Y, aPoints[i].Z);
        collection->Value(QStringLiteral("Count"), int(items->size()));
        const int base = Acad->ItemBase;
        collection->Method(QStringLiteral("Item"), [items, base](QVariantList &aArgs) {
            // The index arrives in the program's own counting: with base 1, Item(2) gives index 1,
            // the second point P2. A missing argument reads as 0.
            const int index = aArgs.value(0).toInt() - base;
            // An index outside the list raises, as automation would, instead of giving an empty
            // value. The half-read polyline of the dump test depends on this: its Count says 3 but
            // the list holds two points.
            if (index < 0 || index >= items->size())
                throw EOleError(QStringLiteral("Index out of range"));
            return items->at(index);
        });
        return OleVariant(collection);
    }

    std::unique_ptr<TAcadRecordingCad> Acad;
    std::unique_ptr<TUstnRecordingCad> Ustn;

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
};

// A list of points standing for IntelliCAD's collection of point objects in a case table.
using TPointSet = std::vector<TCadPoint3D>;

bool IsPointSet(const QVariant &aValue)
{
    // The exact stored type is compared, so an ordinary coordinate array gives false, and so does
    // the invalid variant that a map returns for a missing "Coordinates" key.
    return aValue.metaType() == QMetaType::fromType<TPointSet>();
}

QVariantList Xyz(double X, double Y, double Z)
{
    return {X, Y, Z};
}

std::string Lines(const QStringList &aLines)
{
    // Joining the calls into one multi-line string lets a failed comparison show the traces line
    // by line.
    return aLines.join(QLatin1Char('\n')).toStdString();
}

std::string PointsText(const std::shared_ptr<IPointList> &aPoints)
{
    // A null list and an empty one both give an empty text, so tests that must tell them apart
    // assert the pointer first. Numbers pass through QString::arg, so values differing only beyond
    // its default precision compare equal.
    QStringList items;
    for (int i = 0; aPoints && i < aPoints->Count(); ++i) {
        const TCadPoint3D p = aPoints->Get_Item(i);
        items << QStringLiteral("(%1 %2 %3)").arg(p.X).arg(p.Y).arg(p.Z);
    }
    return items.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(CadEntityGeometryTest, PointsThroughAutomation)
{
    const QString lw = QStringLiteral("AcDbPolyline");
    struct Case {
        const char *What;
        int Platform;
        int ItemBase;
        bool PointObjects;
        QVariantMap Properties; // "Coordinates" as a list of points becomes IntelliCAD's collection
        std::vector<TCadPoint3D> Expected;
        int Kind;
    };
    const QString coords = QStringLiteral("Coordinates");
    // The rows fix how many numbers make a point. A lightweight polyline takes pairs, so {1, 2, 3}
    // gives one point and drops the 3, while a multiline takes triples and keeps it as z. In the
    // 2D polyline, also read by triples, a z of 0 becomes the elevation 7 but a z of 9 stays; the
    // 3D polyline keeps its 0. Point objects keep their own z of 0 even with Elevation 5. Closed
    // outlines repeat the first point, so three pairs give four points.
    const Case cases[] = {
        {"LWPOLYLINE at elevation 5", cadAcad, 0, false,
         {{"ObjectName", lw}, {"Elevation", 5.0}, {coords, QVariantList{1.5, 2, 3, 4}}},
         {{1.5, 2, 5}, {3, 4, 5}}, 25},
        {"closed LWPOLYLINE ends with its first point", cadAcad, 0, false,
         {{"ObjectName", lw}, {"Closed", true}, {coords, QVariantList{0, 0, 10, 0, 10, 10}}},
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}, 25},
        {"an array cut short gives whole points only", cadAcad, 0, false,
         {{"ObjectName", lw}, {coords, QVariantList{1, 2, 3}}}, {{1, 2, 0}}, 25},
        {"2D polyline: a z of 0 takes the elevation", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDb2dPolyline")}, {"Elevation", 7.0}, {coords, QVariantList{1, 2, 0, 3, 4, 9}}},
         {{1, 2, 7}, {3, 4, 9}}, 22},
        {"3D polyline keeps its z", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDb3dPolyline")}, {coords, QVariantList{1, 2, 0, 4, 5, 6}}},
         {{1, 2, 0}, {4, 5, 6}}, 2},
        {"multiline", cadIcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbMline")}, {coords, QVariantList{1, 2, 3}}}, {{1, 2, 3}}, 40},
        {"line", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbLine")}, {"StartPoint", Xyz(1, 2, 3)}, {"EndPoint", Xyz(4, 5, 6)}},
         {{1, 2, 3}, {4, 5, 6}}, 21},
        {"left-aligned text gives its insertion point", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbText")}, {"TextAlignmentPoint", Xyz(0, 0, 0)},
          {"InsertionPoint", Xyz(7, 8, 1)}},
         {{7, 8, 1}}, 33},
        {"aligned text gives its alignment point", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbText")}, {"TextAlignmentPoint", Xyz(5, 6, 0)},
          {"InsertionPoint", Xyz(7, 8, 0)}},
         {{5, 6, 0}}, 33},
        {"multiline text without an alignment point", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbMText")}, {"InsertionPoint", Xyz(7, 8, 0)}}, {{7, 8, 0}}, 33},
        {"block reference", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbBlockReference")}, {"InsertionPoint", Xyz(1, 1, 0)}}, {{1, 1, 0}}, 6},
        {"point as an array", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbPoint")}, {coords, Xyz(3, 4, 5)}}, {{3, 4, 5}}, 24},
        {"circle by its centre", cadAcad, 0, false,
         {{"ObjectName", QStringLiteral("AcDbCircle")}, {"Center", Xyz(2, 3, 0)}}, {{2, 3, 0}}, 7},
        {"IntelliCAD point objects from item 1", cadIcad, 1, true,
         {{"ObjectName", lw}, {"Elevation", 5.0}, {"Closed", true},
          {coords, QVariant::fromValue(TPointSet{{1, 2, 0}, {3, 4, 0}})}},
         {{1, 2, 0}, {3, 4, 0}, {1, 2, 0}}, 25},
        {"IntelliCAD point object of a point", cadIcad, 1, true,
         {{"ObjectName", QStringLiteral("AcDbPoint")},
          {coords, QVariant::fromValue(TPointSet{{6, 7, 8}})}},
         {{6, 7, 8}}, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // This has to come before PointCollection below, which creates its objects in the current
        // Acad and copies that program's ItemBase.
        Use(c.Platform, true, c.ItemBase, c.PointObjects);
        QVariantMap properties = c.Properties;
        // The table is built before any program exists, so it can hold only plain points; they are
        // turned into live automation objects here, once per row.
        if (IsPointSet(properties.value(coords)))
            properties[coords] = PointCollection(properties.value(coords).value<TPointSet>());
        const QVariant entity = OleVariant(Acad->AddEntity(QStringLiteral("2A"), properties));
        std::shared_ptr<IPointList> points;
        int kind = 0;
        EXPECT_EQ(ReadCadEntityPoints(entity, points, kind), 1);
        // The check is fatal because PointsText would show a null list as empty text and hide the
        // difference.
        ASSERT_TRUE(points);
        // The expected points go through a real point list too, so both texts come from the same
        // formatting.
        std::shared_ptr<IPointList> expected = std::make_shared<TInterfacedPointList>();
        for (const TCadPoint3D &p : c.Expected)
            expected->AddPoint(p);
        EXPECT_EQ(PointsText(points), PointsText(expected));
        EXPECT_EQ(kind, c.Kind);
        // " := " is how the trace writes a property assignment, so an empty filter result proves
        // that no property was set. Method calls may still be present.
        EXPECT_EQ(Trace().filter(QStringLiteral(" := ")), QStringList()) << "reading changes nothing";
    }
}

TEST_F(CadEntityGeometryTest, NoPointWithoutAutomationOrAnswer)
{
    struct Case {
        const char *What;
        int Platform;
        bool Ole;
    };
    // The three rows stop the reading at different places: automation switched off, a running
    // program whose entity has no usable point, and a platform with no program running. In the
    // middle row no OnLisp handler is set, so nothing writes a dump file that could supply points
    // instead.
    const Case cases[] = {
        {"without automation", cadAcad, false},
        {"no point property answers", cadAcad, true},
        {"another platform", cadTurboCad, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Platform, c.Ole);
        // InsertionPoint exists but holds text, so the reader has to check the value and not just
        // that the property answers.
        const QVariant entity = OleVariant(
            Acad->AddEntity(QStringLiteral("2A"), {{"ObjectName", QStringLiteral("AcDbHatch")},
                                                   {"InsertionPoint", QStringLiteral("no point")}}));
        std::shared_ptr<IPointList> points;
        int kind = 0;
        EXPECT_EQ(ReadCadEntityPoints(entity, points, kind), -1);
        ASSERT_TRUE(points) << "an empty list, never none";
        EXPECT_EQ(points->Count(), 0);

        // The arrays stay as they were.
        std::vector<double> xs(3, -1), ys(3, -1), zs(3, -1);
        int count = -1;
        EXPECT_EQ(GetCadEntityPointArrays(entity, xs, ys, zs, kind, count), -1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(xs, std::vector<double>(3, -1));
        EXPECT_EQ(ys, std::vector<double>(3, -1));
        EXPECT_EQ(zs, std::vector<double>(3, -1));
    }
}

TEST_F(CadEntityGeometryTest, PointArraysTakeTheLeadingPoints)
{
    Use(cadAcad);
    const QVariant entity = OleVariant(Acad->AddEntity(
        QStringLiteral("2A"),
        {{"ObjectName", QStringLiteral("AcDb3dPolyline")}, {"Coordinates", QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9}}}));
    // The arrays hold two points and the entity has three. The routine fills by the size it is
    // given and does not resize, so a caller must loop to the smaller of the count and the array
    // size.
    std::vector<double> xs(2, -1), ys(2, -1), zs(2, -1);
    int kind = 0, count = 0;
    EXPECT_EQ(GetCadEntityPointArrays(entity, xs, ys, zs, kind, count), 1);
    EXPECT_EQ(count, 3) << "the count read, beyond what the arrays hold";
    EXPECT_EQ(xs, (std::vector<double>{1, 4}));
    EXPECT_EQ(ys, (std::vector<double>{2, 5}));
    EXPECT_EQ(zs, (std::vector<double>{3, 6}));
    EXPECT_EQ(kind, 2);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The LISP program that moves vertex aVertex of the entity 2A to X, Y (hand-written).
QString VertexLisp(const QString &aVertex, const QString &X, const QString &Y)
{
    // i walks through the entity's groups and j counts those with code 10, so the vertex number
    // starts at 1. A point with a third coordinate keeps its old one through (caddr vt), and a 2D
    // point stays a pair; the requested Z therefore does not appear in this text. The line ends
    // matter: the LISP comment after (entmod ed) runs to the next \r, and without it the closing
    // brackets would be swallowed.
    return QStringLiteral("LISP (setq i 0 j 0 ed (entget (handent \"2A\")))\r"
                          "(repeat (length ed)\r"
                          "(if (= (car (nth i ed)) 10)\r"
                          "(progn\r"
                          "(setq j (1+ j))\r"
                          "(if (= j %1)\r"
                          "(progn\r"
                          "(setq vt (cdr (nth i ed)))\r"
                          "(setq vt (if (cddr vt) (list %2 %3 (caddr vt)) (list %2 %3)))\r"
                          "(setq ed (subst (cons 10 vt) (nth i ed) ed))\r"
                          "(entmod ed) ; update the drawing\r"
                          ")\r"
                          ")\r"
                          ")\r"
                          ")\r"
                          "(setq i (1+ i))\r"
                          ")\r")
        .arg(aVertex, X, Y);
}

} // namespace

TEST_F(CadEntityGeometryTest, SetVertexOnTheAutoCadFamily)
{
    const QString lw = QStringLiteral("AcDbPolyline");
    struct Case {
        const char *What;
        int Platform;
        int ItemBase;
        bool PointObjects;
        bool IndexedCoordinate; // the entity answers "Coordinate"
        QVariantMap Properties;
        int Vertex;
        int Result;
        QStringList Calls;
    };
    // The calls show the order of attempts: the indexed Coordinate, then the whole Coordinates
    // array, then the end points of a line, and LISP last. Vertices count from 1 and Coordinate
    // from the item base, so vertex 2 is Coordinate(1) with base 0 and Coordinate(2) with base 1.
    // In the array {1, 2, 3, 4} vertex 2 covers positions 2 and 3, giving [1, 2, 10.5, 20] without
    // the Z; vertex 3 would need positions 4 and 5, so it goes to LISP. Plain property reads have
    // no line in the expected calls.
    const Case cases[] = {
        {"the indexed coordinate", cadAcad, 0, false, true,
         {{"ObjectName", lw}, {"Coordinates", QVariantList{1, 2, 3, 4}}}, 2, 1,
         {"2A.Coordinate(1)", "2A.Coordinate(1, [10.5, 20, 30])", "2A.Update()"}},
        {"pairs of a lightweight polyline", cadAcad, 0, false, false,
         {{"ObjectName", lw}, {"Coordinates", QVariantList{1, 2, 3, 4}}}, 2, 1,
         {"2A.Coordinate(1) !failed", "2A.Coordinates := [1, 2, 10.5, 20]"}},
        {"triples of a 3D polyline", cadIcad, 0, false, false,
         {{"ObjectName", QStringLiteral("AcDb3dPolyline")}, {"Coordinates", QVariantList{1, 2, 3, 4, 5, 6}}}, 1, 1,
         {"2A.Coordinate(0) !failed", "2A.Coordinates := [10.5, 20, 30, 4, 5, 6]"}},
        {"IntelliCAD point objects keep the polyline closed", cadIcad, 1, true, false,
         {{"ObjectName", lw}, {"Closed", true}, {"Coordinates", QVariant::fromValue(TPointSet{{1, 2, 0}, {3, 4, 0}})}},
         2, 1,
         {"2A.Coordinate(2) !failed", "Coords.Item(2)", "P2.x := 10.5", "P2.y := 20", "P2.z := 30", "2A.Coordinates := Coords",
          "2A.closed := True", "2A.Update()"}},
        {"vertex 2 of a line is its end point", cadAcad, 0, false, false,
         {{"ObjectName", QStringLiteral("AcDbLine")}, {"StartPoint", Xyz(1, 2, 0)}, {"EndPoint", Xyz(3, 4, 0)}}, 2, 1,
         {"2A.Coordinate(1) !failed", "2A.EndPoint := [10.5, 20, 30]", "2A.Update()"}},
        {"vertex 1 of a line is its start point", cadAcad, 0, false, false,
         {{"ObjectName", QStringLiteral("AcDbLine")}, {"StartPoint", Xyz(1, 2, 0)}, {"EndPoint", Xyz(3, 4, 0)}}, 1, 1,
         {"2A.Coordinate(0) !failed", "2A.StartPoint := [10.5, 20, 30]", "2A.Update()"}},
        {"vertex 3 of a line falls to LISP", cadAcad, 0, false, false,
         {{"ObjectName", QStringLiteral("AcDbLine")}, {"StartPoint", Xyz(1, 2, 0)}, {"EndPoint", Xyz(3, 4, 0)}}, 3, 1,
         {"2A.Coordinate(2) !failed", VertexLisp("3", "10.500000", "20.000000")}},
        {"a vertex past the array's end falls to LISP", cadIcad, 0, false, false,
         {{"ObjectName", lw}, {"Coordinates", QVariantList{1, 2, 3, 4}}}, 3, 1,
         {"2A.Coordinate(2) !failed", VertexLisp("3", "10.500000", "20.000000")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // The program and its item base must be in place before the point collection is made from
        // the row.
        Use(c.Platform, true, c.ItemBase, c.PointObjects);
        QVariantMap properties = c.Properties;
        if (IsPointSet(properties.value(QStringLiteral("Coordinates"))))
            properties[QStringLiteral("Coordinates")] =
                PointCollection(properties.value(QStringLiteral("Coordinates")).value<TPointSet>());
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("2A"), properties);
        if (c.IndexedCoordinate) {
            // One handler serves both uses of Coordinate: with the index alone it returns the
            // vertex, with index and point it is the write and returns nothing. It answers with
            // two numbers, yet the routine is expected to write three.
            entity->Method(QStringLiteral("Coordinate"), [](QVariantList &aArgs) {
                return aArgs.size() == 1 ? QVariant(QVariantList{3, 4}) : QVariant();
            });
        } else {
            // Names in Failing are lower case and match the whole name: "coordinate" makes the
            // indexed call fail, while the Coordinates array of the same entity can still be
            // written.
            entity->Failing << QStringLiteral("coordinate");
        }
        // Emptied here so that the comparison below covers only the calls of SetCadEntityVertex.
        Acad->TakeTrace();
        EXPECT_EQ(SetCadEntityVertex(OleVariant(entity), c.Vertex, 10.5, 20, 30), c.Result);
        EXPECT_EQ(Lines(Trace()), Lines(c.Calls));
    }
}

TEST_F(CadEntityGeometryTest, LispVertexEditRebuildsThePoint)
{
    // A vertex whose coordinates are equal: the edit sets each coordinate once, by its place in
    // the group, so the old X standing also as Y is left alone.
    Use(cadIcad);
    // A hatch without coordinate properties gives automation nothing to edit, so the request ends
    // in LISP.
    const TTracedRef entity = Acad->AddEntity(QStringLiteral("2A"), {{"ObjectName", QStringLiteral("AcDbHatch")}});
    EXPECT_EQ(SetCadEntityVertex(OleVariant(entity), 1, 7, 5, 0), 1);
    const QStringList lisp = Trace().filter(QStringLiteral("LISP "));
    ASSERT_EQ(lisp.size(), 1);
    EXPECT_EQ(lisp.first(), VertexLisp("1", "7.000000", "5.000000"));
    // Reading the old values with nth would point to a replacement by value. For a vertex (5 5)
    // moved to (7 5), putting 7 for each 5 gives (7 7), and then putting 5 for the old Y, now 7,
    // gives (5 5): the vertex would not have moved.
    EXPECT_FALSE(lisp.first().contains(QLatin1String("(nth 0 vt)")));
    EXPECT_FALSE(lisp.first().contains(QLatin1String("(nth 1 vt)")));
}

TEST_F(CadEntityGeometryTest, SetVertexRefusesWhatCannotBeSentAndOtherPlatforms)
{
    struct Case {
        const char *What;
        int Platform;
        QString Handle;
        double X;
        int Result;
    };
    // The two results differ in meaning: 0 is a refusal on a platform where vertices can be
    // edited, -100 a platform where they cannot. The first handle contains a quote, which would
    // end the LISP string after 2A and turn the rest into a command of its own. A NaN has no
    // numeric form that LISP could read.
    const Case cases[] = {
        {"a handle that is no handle never enters LISP", cadAcad, "2A\")(command \"_ERASE", 1, 0},
        {"a coordinate that is no number", cadAcad, "2A", std::nan(""), 0},
        {"TurboCAD", cadTurboCad, "2A", 1, -100},
        {"MicroStation V7", cadUstn7, "2A", 1, -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Platform);
        const TTracedRef entity = Acad->AddEntity(c.Handle, {{"ObjectName", QStringLiteral("AcDbHatch")}});
        Acad->TakeTrace();
        EXPECT_EQ(SetCadEntityVertex(OleVariant(entity), 1, c.X, 2, 3), c.Result);
        // Only LISP lines are ruled out, since attempts through automation may legitimately stand
        // in the trace.
        EXPECT_EQ(Acad->TakeTrace().filter(QStringLiteral("LISP")), QStringList());
    }
}

TEST_F(CadEntityGeometryTest, SetVertexOnMicroStation)
{
    struct Case {
        const char *What;
        bool VertexList;
        bool Batch;
        int Result;
        QStringList Calls;
    };
    // Vertex 2 becomes index 1 in ModifyVertex. The change is written back by Rewrite before
    // Redraw, and batch mode leaves out just the redraw. IsVertexList is asked first; when it says
    // no, the result is 0 and nothing else is called.
    const Case cases[] = {
        {"a line string", true, false, 1,
         {"El42.IsVertexList()", "Application.Point3dFromXYZ(10.5, 20, 30)", "El42.ModifyVertex(1, {X: 10.5, Y: 20, Z: 30})",
          "El42.Rewrite()", "El42.Redraw(0)"}},
        {"in batch mode it is not redrawn", true, true, 1,
         {"El42.IsVertexList()", "Application.Point3dFromXYZ(10.5, 20, 30)", "El42.ModifyVertex(1, {X: 10.5, Y: 20, Z: 30})",
          "El42.Rewrite()"}},
        {"an element without vertices", false, false, 0, {"El42.IsVertexList()"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(cadUstn);
        const TTracedRef element = Ustn->AddElement(42, QStringLiteral("LineString"));
        element->Method(QStringLiteral("IsVertexList"), [&c](QVariantList &) { return QVariant(c.VertexList); });
        element->Method(QStringLiteral("ModifyVertex"), [](QVariantList &) { return QVariant(); });
        // Set in every pass, true or false, so that the batch row does not affect the one after
        // it.
        CadBatchMode = c.Batch;
        Ustn->TakeTrace();
        EXPECT_EQ(SetCadEntityVertex(OleVariant(element), 2, 10.5, 20, 30), c.Result);
        EXPECT_EQ(Lines(Trace()), Lines(c.Calls));
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(CadEntityGeometryTest, CloseOnTheAutoCadFamily)
{
    // The program ORs 2 into group 71, which keeps the other bits: a value of 1 becomes 3, and a
    // value that already has the bit stays the same.
    const QString mlineLisp = QStringLiteral(
        "LISP (setq e (entget(handent \"2A\"))) (setq e (subst (cons 71 (logior (cdr (assoc 71 e)) 2)) (assoc 71 e) e)) "
        "(entmod e)\r");
    const QString mline = QStringLiteral("AcDbMline");
    struct Case {
        const char *What;
        int Platform;
        int Version;
        QVariantMap Properties;
        QStringList Failing;
        bool Result;
        QStringList Calls;
    };
    // A polyline has no second way: if Closed is refused, the result is false. A multiline counts
    // as closed once the LISP is sent, and what follows only makes it redraw. Writing the scale
    // back unchanged comes first; if that is refused, the last vertex is set to its own position.
    // Nine numbers are three triples, so the last vertex is index 2 at (10, 10, 2) and the array
    // is written back as it was. With version 224 this last step is left out and the result is
    // still true.
    const Case cases[] = {
        {"a polyline by its property", cadAcad, 0, {{"ObjectName", QStringLiteral("AcDbPolyline")}, {"Closed", false}}, {}, true,
         {"2A.Closed := True", "2A.Update()"}},
        {"a refused property", cadIcad, 0, {{"ObjectName", QStringLiteral("AcDbPolyline")}, {"Closed", false}}, {"closed"}, false,
         {"2A.Closed := True !failed"}},
        {"a multiline by LISP, redrawn by its scale", cadAcad, 0, {{"ObjectName", mline}, {"MLineScale", 1.5}}, {}, true,
         {mlineLisp, "2A.MLineScale := 1.5"}},
        {"a multiline whose scale is refused moves its last vertex onto itself", cadIcad, 0,
         {{"ObjectName", mline}, {"MLineScale", 1.5}, {"Coordinates", QVariantList{0, 0, 0, 10, 0, 0, 10, 10, 2}}},
         {"mlinescale", "coordinate"}, true,
         {mlineLisp, "2A.MLineScale := 1.5 !failed", "2A.Coordinate(2) !failed",
          "2A.Coordinates := [0, 0, 0, 10, 0, 0, 10, 10, 2]"}},
        {"not on the versions where that fails", cadIcad, 224,
         {{"ObjectName", mline}, {"MLineScale", 1.5}, {"Coordinates", QVariantList{0, 0, 0, 10, 0, 0}}},
         {"mlinescale", "coordinate"}, true, {mlineLisp, "2A.MLineScale := 1.5 !failed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Platform);
        // Set after Use() and in each row, so the 224 of one row cannot carry over to another.
        CadVersion = c.Version;
        const TTracedRef entity = Acad->AddEntity(QStringLiteral("2A"), c.Properties);
        entity->Failing = c.Failing;
        Acad->TakeTrace();
        EXPECT_EQ(CloseCadEntity(OleVariant(entity)), c.Result);
        EXPECT_EQ(Lines(Trace()), Lines(c.Calls));
    }

    // A multiline whose handle is no handle is not closed, and nothing is sent.
    Use(cadAcad);
    // The handle holds a quote and a bracket, so placing it in (handent "...") would change the
    // program. The whole trace must be empty, which also rules out the rewrite of the scale.
    const TTracedRef bad = Acad->AddEntity(QStringLiteral("2A\") (command \"_ERASE"), {{"ObjectName", mline}});
    Acad->TakeTrace();
    EXPECT_FALSE(CloseCadEntity(OleVariant(bad)));
    EXPECT_EQ(Trace(), QStringList());

    // Other platforms and a link without automation close nothing.
    for (int platform : {cadTurboCad, cadUstn7}) {
        Use(platform);
        EXPECT_FALSE(CloseCadEntity(OleVariant(Acad->AddEntity(QStringLiteral("2A")))));
    }
    // The AutoCAD program is running here; only the automation switch is off, so the refusal comes
    // from the setting and not from a missing program.
    Use(cadAcad, false);
    EXPECT_FALSE(CloseCadEntity(OleVariant(Acad->AddEntity(QStringLiteral("2A")))));
    EXPECT_EQ(Trace(), QStringList());
}

TEST_F(CadEntityGeometryTest, CloseOnMicroStationReplacesTheElementWithAShape)
{
    // The three corners are passed on without repeating the first one.
    const QString vertices = QStringLiteral("[{X: 0, Y: 0, Z: 0}, {X: 10, Y: 0, Z: 0}, {X: 10, Y: 10, Z: 0}]");
    struct Case {
        const char *What;
        bool VertexList;
        bool Closed;
        QVariantList Xdata;
        bool Result;
        QStringList Calls;
    };
    const QVariantList xdata{QVariantMap{{"Type", 1000}, {"Value", QStringLiteral("ID=7")}}};
    // The new shape does not carry the old element's extended data by itself, so it is read from
    // El42 and set on the shape before ReplaceElement. When the read gives an empty list, SetXData
    // is skipped. An element that is already closed or has no vertices returns false before its
    // vertices are read.
    const Case cases[] = {
        {"an open line string with extended data", true, false, xdata, true,
         {"El42.IsVertexList()", "El42.IsClosedElement()", "El42.GetVertices()",
          "Application.CreateShapeElement1(El42, " + vertices + ", 0)", "El42.GetXData(\"ARVEX\")",
          "Shape.SetXData(\"ARVEX\", [{Type: 1000, Value: \"ID=7\"}])", "Model.ReplaceElement(El42, Shape)"}},
        {"without extended data", true, false, {}, true,
         {"El42.IsVertexList()", "El42.IsClosedElement()", "El42.GetVertices()",
          "Application.CreateShapeElement1(El42, " + vertices + ", 0)", "El42.GetXData(\"ARVEX\")",
          "Model.ReplaceElement(El42, Shape)"}},
        {"a closed element stays", true, true, {}, false, {"El42.IsVertexList()", "El42.IsClosedElement()"}},
        {"an element without vertices", false, false, {}, false, {"El42.IsVertexList()"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(cadUstn);
        const TTracedRef element = Ustn->AddElement(42, QStringLiteral("LineString"));
        element->Method(QStringLiteral("IsVertexList"), [&c](QVariantList &) { return QVariant(c.VertexList); });
        element->Method(QStringLiteral("IsClosedElement"), [&c](QVariantList &) { return QVariant(c.Closed); });
        element->Method(QStringLiteral("GetVertices"), [](QVariantList &) {
            return QVariant(QVariantList{QVariantMap{{"X", 0}, {"Y", 0}, {"Z", 0}}, QVariantMap{{"X", 10}, {"Y", 0}, {"Z", 0}},
                                         QVariantMap{{"X", 10}, {"Y", 10}, {"Z", 0}}});
        });
        element->Method(QStringLiteral("GetXData"), [&c](QVariantList &) { return QVariant(c.Xdata); });
        const TTracedRef shape = Ustn->Make(QStringLiteral("Shape"));
        shape->Method(QStringLiteral("SetXData"), [](QVariantList &) { return QVariant(); });
        // The handler hands out the one shape prepared above, so the trace can name it "Shape" in
        // the later calls.
        Ustn->App->Method(QStringLiteral("CreateShapeElement1"), [shape](QVariantList &) { return OleVariant(shape); });
        Ustn->Model->Method(QStringLiteral("ReplaceElement"), [](QVariantList &) { return QVariant(); });
        Ustn->TakeTrace();
        EXPECT_EQ(CloseCadEntity(OleVariant(element)), c.Result);
        EXPECT_EQ(Lines(Trace()), Lines(c.Calls));
    }

    // A refused replacement leaves the element as it was and says so.
    Use(cadUstn);
    // The shape creation raises here. The exception has to be caught inside CloseCadEntity and
    // turned into false; if it escaped, the test would fail.
    const TTracedRef element = Ustn->AddElement(42, QStringLiteral("LineString"));
    element->Method(QStringLiteral("IsVertexList"), [](QVariantList &) { return QVariant(true); });
    element->Method(QStringLiteral("IsClosedElement"), [](QVariantList &) { return QVariant(false); });
    element->Method(QStringLiteral("GetVertices"), [](QVariantList &) { return QVariant(QVariantList{}); });
    Ustn->App->Method(QStringLiteral("CreateShapeElement1"),
                      [](QVariantList &) -> QVariant { throw EOleError(QStringLiteral("Too few vertices")); });
    EXPECT_FALSE(CloseCadEntity(OleVariant(element)));
}

// ---------------------------------------------------------------------------------------------

TEST_F(CadEntityGeometryTest, SamplePointOfTheDrawing)
{
    // How an entity answers GetBoundingBox.
    enum TBox { boxNone, boxObjects, boxVariantsOnly, boxUninitialised };
    struct TItem {
        TBox Box;
        double X, Y;             // the lower corner, or the start point without a box
    };
    struct Case {
        const char *What;
        int Platform;
        int ItemBase;
        std::vector<TItem> Items;
        bool Result;
        double Northing, Easting;
    };
    // The search starts at the middle of the drawing: three entities give 3 / 2 = 1, the second
    // one, and a single entity gives 0. Northing is Y and easting is X, so the corner (100, 200)
    // is expected as 200, 100. A corner at exactly (0, 0) is passed over and the third entity's
    // (3, 4) is used. In an empty drawing the result is false and both outputs are 0.
    const Case cases[] = {
        {"an empty drawing", cadAcad, 0, {}, false, 0, 0},
        {"the first of the later half", cadAcad, 0, {{boxObjects, 1, 2}, {boxObjects, 100, 200}, {boxObjects, 3, 4}},
         true, 200, 100},
        {"a corner at the origin goes on", cadIcad, 1, {{boxObjects, 1, 2}, {boxObjects, 0, 0}, {boxObjects, 3, 4}},
         true, 4, 3},
        {"variants when point arguments are refused", cadAcad, 0, {{boxVariantsOnly, 5, 6}}, true, 6, 5},
        {"a corner never written goes to the entity's points", cadAcad, 0, {{boxUninitialised, 7, 8}}, true, 8, 7},
        {"without a box the entity's points", cadIcad, 0, {{boxObjects, 1, 1}, {boxNone, 9, 10}, {boxObjects, 3, 4}},
         true, 10, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Platform, true, c.ItemBase);
        int n = 0;
        for (const TItem &item : c.Items) {
            const TTracedRef entity =
                Acad->AddEntity(QString::number(0x2A + n++, 16).toUpper(),
                                {{"ObjectName", QStringLiteral("AcDbLine")}, {"StartPoint", Xyz(item.X, item.Y, 0)},
                                 {"EndPoint", Xyz(item.X + 1, item.Y + 1, 0)}});
            // A copy for the handler to capture, so that it does not depend on the loop's
            // reference.
            const TItem box = item;
            if (box.Box != boxNone) {
                entity->Method(QStringLiteral("GetBoundingBox"), [box](QVariantList &aArgs) {
                    // A valid first argument means the caller passed prepared points. Raising then
                    // makes the routine try again with empty variants, which this handler fills.
                    if (box.Box == boxVariantsOnly && aArgs.value(0).isValid())
                        throw EOleError(QStringLiteral("Type mismatch"));
                    // 1e300 plays the part of memory that was never written. The routine must
                    // reject such a corner and take the entity's own points, here the start point
                    // (7, 8).
                    const double x = box.Box == boxUninitialised ? 1e300 : box.X;
                    const double y = box.Box == boxUninitialised ? 1e300 : box.Y;
                    // The corners go back through the argument list, as GetBoundingBox has output
                    // arguments and no useful return value.
                    aArgs[0] = Xyz(x, y, 0);
                    aArgs[1] = Xyz(x + 1, y + 1, 0);
                    return QVariant();
                });
            }
        }
        // Starting from -1 shows that both outputs are written even when the result is false,
        // since the expected value is then 0.
        double northing = -1, easting = -1;
        EXPECT_EQ(GetDrawingSamplePoint(northing, easting), c.Result);
        EXPECT_EQ(northing, c.Northing);
        EXPECT_EQ(easting, c.Easting);
        EXPECT_FALSE(CadConnected) << "the connection it opened is closed";
    }
}

TEST_F(CadEntityGeometryTest, SamplePointOnMicroStationIsTheCentreOfTheModel)
{
    struct Case {
        const char *What;
        QVariantMap Range; // empty: the model has no range (an empty drawing)
        bool Result;
        double Northing, Easting;
    };
    const auto point = [](double X, double Y) { return QVariantMap{{"X", X}, {"Y", Y}, {"Z", 0}}; };
    // The centre is the mean of the corners: (100 + 300) / 2 = 200 for the easting and (200 + 600)
    // / 2 = 400 for the northing. When the upper corner is (0, 0) the lower one is taken as it
    // stands, -10 and -20, and not the mean of -5 and -10.
    const Case cases[] = {
        {"the centre", {{"Low", point(100, 200)}, {"High", point(300, 600)}}, true, 400, 200},
        {"the lower corner when the upper one is the origin", {{"Low", point(-10, -20)}, {"High", point(0, 0)}}, true,
         -20, -10},
        {"an empty model", {}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(cadUstn);
        const QVariantMap range = c.Range;
        Ustn->Model->Method(QStringLiteral("Range"), [range](QVariantList &) -> QVariant {
            // An empty model raises instead of returning a range, and the routine must turn that
            // into false with both outputs at 0.
            if (range.isEmpty())
                throw EOleError(QStringLiteral("No elements"));
            return range;
        });
        double northing = -1, easting = -1;
        EXPECT_EQ(GetDrawingSamplePoint(northing, easting), c.Result);
        EXPECT_EQ(northing, c.Northing);
        EXPECT_EQ(easting, c.Easting);
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// What the CAD program's dump program writes for one entity (hand-written, as _zapisz writes it).
QStringList DumpedPolyline()
{
    // Codes and values alternate, one per line. Group 90 gives three vertices, 70 has the closed
    // bit, 38 is the elevation 5 that becomes each point's z, and the absence of group 42 means no
    // bulges. The result is therefore three points at z 5 followed by the first again.
    return {"-1", "<Entity name: 7ff6a8b04d90>", "0", "LWPOLYLINE", "5", "2A", "100", "AcDbEntity", "8", "Dzialki",
            "100", "AcDbPolyline", "90", "3", "70", "1", "38", "5.00000000", "10", "(0.00000000 0.00000000)", "10",
            "(10.00000000 0.00000000)", "10", "(10.00000000 10.50000000)", "210", "(0.00000000 0.00000000 1.00000000)"};
}

QStringList DumpedCircle()
{
    // Only the centre in group 10 becomes a point, with its own z of 3; the radius 2.5 in group 40
    // does not appear in the result.
    return {"-1", "<Entity name: 7ff6a8b04d90>", "0", "CIRCLE", "5", "2A", "100", "AcDbEntity", "8", "0", "100",
            "AcDbCircle", "10", "(100.00000000 200.00000000 3.00000000)", "40", "2.50000000"};
}

} // namespace

TEST_F(CadEntityGeometryTest, WhatAutomationCannotGiveComesFromTheDump)
{
    struct Case {
        const char *What;
        int Platform;
        QStringList Dump; // empty: the program writes no file
        std::vector<TCadPoint3D> Expected;
        int Kind; // the CAD model's kind when the dump gave the entity
        bool HalfRead = false; // a polyline whose points fail halfway through automation
    };
    // The last row guards against mixing two sources: automation yields two points before it
    // fails, and these must be dropped, so the dump gives four points and not six. With no dump
    // the hatch gives an empty list, -1 as result and -1 as kind.
    const Case cases[] = {
        {"a closed polyline without bulges ends with its first point", cadAcad, DumpedPolyline(),
         {{0, 0, 5}, {10, 0, 5}, {10, 10.5, 5}, {0, 0, 5}}, cmePolyline},
        {"a circle by its centre", cadIcad, DumpedCircle(), {{100, 200, 3}}, cmeCircle},
        {"nothing dumped: the kind stays as automation found it", cadAcad, {}, {}, -1},
        {"a polyline read halfway is read whole from the dump", cadIcad, DumpedPolyline(),
         {{0, 0, 5}, {10, 0, 5}, {10, 10.5, 5}, {0, 0, 5}}, cmePolyline, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Use(c.Platform);
        QStringList programs;
        const QStringList dump = c.Dump;
        // The dump file is written while the LISP is being received, so it is there when the
        // routine looks for it. The handler holds a reference to programs, which lives for one
        // pass only; no LISP may be sent through this Acad after the pass ends.
        Acad->OnLisp = [&programs, dump](const QString &aProgram) {
            programs << aProgram;
            // The path is picked out of the program's own (open "..." "w") call, so the test needs
            // no knowledge of where the routine puts its file.
            static const QRegularExpression open(QStringLiteral("\\(open \"([^\"]*)\" \"w\"\\)"));
            const auto match = open.match(aProgram);
            // Programs that open no file are recorded and otherwise ignored, and an empty dump
            // leaves the file unwritten, as if the program had failed to run.
            if (!match.hasMatch() || dump.isEmpty())
                return;
            QFile file(match.captured(1));
            if (file.open(QIODevice::WriteOnly))
                file.write((dump.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
        };
        // A hatch answers none of the point properties.
        QVariantMap properties{{"ObjectName", QStringLiteral("AcDbHatch")}};
        if (c.HalfRead) {
            // Set directly because Use() was called above with its default, which turns point
            // objects off. The item base stays 0, so items 0 and 1 answer and item 2 is the one
            // that raises.
            CadIcadPointObjects = true;
            const QVariant collection = PointCollection({{0, 0, 0}, {10, 0, 0}});
            OleObject(collection)->SetProperty(QStringLiteral("Count"), 3); // the third item raises
            properties = {{"ObjectName", QStringLiteral("AcDbPolyline")}, {"Coordinates", collection}};
        }
        const QVariant entity = OleVariant(Acad->AddEntity(QStringLiteral("2A"), properties));
        std::shared_ptr<IPointList> points;
        int kind = 0;
        // A row without expected points stands for a failed reading, hence -1; a dump that was
        // read counts as success just like automation.
        EXPECT_EQ(ReadCadEntityPoints(entity, points, kind), c.Expected.empty() ? -1 : 1);
        std::shared_ptr<IPointList> expected = std::make_shared<TInterfacedPointList>();
        for (const TCadPoint3D &p : c.Expected)
            expected->AddPoint(p);
        EXPECT_EQ(PointsText(points), PointsText(expected));
        EXPECT_EQ(kind, c.Kind);
        // One entity by its handle, without extended data.
        ASSERT_FALSE(programs.isEmpty());
        EXPECT_TRUE(programs.join(QString()).contains(QLatin1String("(handent \"2A\")"))) << programs.join("\n").toStdString();
        EXPECT_FALSE(programs.join(QString()).contains(QLatin1String("(= kod -3) (setq app")));
    }
}
