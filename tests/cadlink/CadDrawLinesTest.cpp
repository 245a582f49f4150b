// Lines, polylines, multilines and system variables against the recording CAD program: one table
// per routine with the platform as a column. Golden texts and calls are written by hand from what
// each CAD program expects to receive: points easting first, F(4) key-ins, S(3) typed vertices.
#include "CadDrawLines.h"

#include "CadActiveSettings.h"
#include "CadDrawLinesRecordingCad.h"

#include <cmath>

using namespace caddrawtest;

namespace {

// The routines take the northing as X, while the trace shows the easting first: the points (10,
// 20) and (30, 40) arrive as [20, 10, 0] and [40, 30, 0]. The refused case reuses this text with "
// !failed" appended.
const QString AcadLineCalls = QStringLiteral("ModelSpace.AddLine([20, 10, 0], [40, 30, 0])");

} // namespace

// Draws one and the same line on each platform and compares three things: the result code, the
// complete list of calls the program received, and the handle left in LastCreatedHandle. Because
// the traces are compared whole, an extra call fails a case just as a missing one does.
TEST_F(CadDrawTest, DrawCadLinePerPlatform)
{
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        // The heights decide the form of the MicroStation key-in: with both at 0 the V7 case sends
        // "xy=20.0000,10.0000", while Z2 = 5 gives both points a third coordinate, the first one
        // as 0.0000. The AutoCAD texts carry the third coordinate even when it is zero.
        double Z1, Z2;
        // Names a call and the occurrences of it that are to fail, counted from 1; 0 makes each
        // occurrence fail. In the tables below {2} refuses just the second SetBulge, and {0}
        // refuses all four SetVariable attempts.
        TFailingCalls Fails;
        // 1 means drawn or typed, -100 means the platform is not served. 0 is ambiguous:
        // MicroStation V8 gives it for a failed creation, but TurboCAD, DesignCAD and CorelDRAW
        // give it for a line that was drawn, so a caller cannot read it as failure on those
        // platforms.
        int Result;
        QStringList Trace;
        // MicroStation V8 reports the element's ID, which NewEntity sets to 100 + Created, hence
        // "101"; the AutoCAD face reports the Handle property, hence "A1". It is empty where the
        // line was typed, where the creation failed and on the platforms that report no entity.
        QString Handle;
    };
    const TFailingCalls addLineFails{{QStringLiteral("ModelSpace.AddLine"), {0}}};
    // A refusal is handled differently by platform: MicroStation V8 stops after the failed
    // creation and returns 0, whereas AutoCAD goes on to type the command and still returns 1.
    // DesignCAD has to write SilentMode False even after a failed Draw, or the program would stay
    // silent for the user.
    const TCase cases[] = {
        {"MicroStation V8: a line element added to the model", TDrawColumn::Ustn, 0, 0, {}, 1,
         {QStringLiteral("Application.CreateLineElement2(Empty, {X: 20, Y: 10, Z: 0}, {X: 40, Y: 30, Z: 0})"),
          QStringLiteral("Model.AddElement(LineElement1)")},
         QStringLiteral("101")},
        {"MicroStation V8: a failed creation types nothing", TDrawColumn::Ustn, 0, 0,
         {{QStringLiteral("Application.CreateLineElement2"), {0}}}, 0,
         {QStringLiteral("Application.CreateLineElement2(Empty, {X: 20, Y: 10, Z: 0}, {X: 40, Y: 30, Z: 0}) !failed")},
         QString()},
        {"MicroStation V7: \"place line;\" in two dimensions", TDrawColumn::Ustn7, 0, 0, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"place line;xy=20.0000,10.0000;xy=40.0000,30.0000;nocommand\")")},
         QString()},
        {"MicroStation without automation, Z2 = 5: both points in three dimensions", TDrawColumn::UstnDde, 0, 5, {}, 1,
         {QStringLiteral("Dde[Ustn].Execute(\"place line;xy=20.0000,10.0000,0.0000;xy=40.0000,30.0000,5.0000;"
                         "nocommand\")")},
         QString()},
        {"AutoCAD: AddLine, then Update", TDrawColumn::Acad, 0, 0, {}, 1,
         {AcadLineCalls, QStringLiteral("Line1.Update()")}, QStringLiteral("A1")},
        {"AutoCAD: AddLine refused, \"_LINE\" typed without prefix", TDrawColumn::Acad, 0, 0, addLineFails, 1,
         {AcadLineCalls + QStringLiteral(" !failed"),
          QStringLiteral("Document.SendCommand(\"_LINE 20.0000,10.0000,0.0000 40.0000,30.0000,0.0000\\r\\r\")")},
         QString()},
        {"AutoCAD R14: typed over DDE", TDrawColumn::AcadR14, 0, 5, {}, 1,
         {QStringLiteral(
             "Dde[AutoCAD.R19.DDE].Execute(\"_LINE 20.0000,10.0000,0.0000 40.0000,30.0000,5.0000\\r\\r\")")},
         QString()},
        {"IntelliCAD with point objects", TDrawColumn::IcadPoints, 0, 0, {}, 1,
         {QStringLiteral("Library.CreatePoint(20, 10, 0)"), QStringLiteral("Library.CreatePoint(40, 30, 0)"),
          QStringLiteral("ModelSpace.AddLine(Point(20 10 0), Point(40 30 0))"), QStringLiteral("Line1.Update()")},
         QStringLiteral("A1")},
        {"TurboCAD: drawn, reported as 0", TDrawColumn::TurboCad, 0, 5, {}, 0,
         {QStringLiteral("Graphics.AddLineSingle(20, 10, 0, 40, 30, 5)")}, QString()},
        {"DesignCAD: silent, two command points, drawn, loud again", TDrawColumn::DesignCad, 0, 5, {}, 0,
         {QStringLiteral("Document.SilentMode=(True)"), QStringLiteral("CmdPoints.SetCommandPoint(20, 10, 0)"),
          QStringLiteral("CmdPoints.SetCommandPoint(40, 30, 5)"), QStringLiteral("Line.Draw()"),
          QStringLiteral("Document.SilentMode=(False)")},
         QString()},
        {"DesignCAD: a failed draw still leaves silent mode", TDrawColumn::DesignCad, 0, 0,
         {{QStringLiteral("Line.Draw"), {0}}}, 0,
         {QStringLiteral("Document.SilentMode=(True)"), QStringLiteral("CmdPoints.SetCommandPoint(20, 10, 0)"),
          QStringLiteral("CmdPoints.SetCommandPoint(40, 30, 0)"), QStringLiteral("Line.Draw() !failed"),
          QStringLiteral("Document.SilentMode=(False)")},
         QString()},
        {"CorelDRAW: a segment, deselected", TDrawColumn::Corel, 0, 0, {}, 0,
         {QStringLiteral("ActiveLayer.CreateLineSegment(20, 10, 40, 30)"),
          QStringLiteral("ActiveShape.Selected=(False)")},
         QString()},
        {"the built-in editor: not served", TDrawColumn::Editor, 0, 0, {}, -100, {}, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Resets Created to 0, so the first entity of every case is number 1 and the golden texts
        // can say Line1 or LineElement1 whatever ran before.
        UseDrawColumn(c.Column);
        Cad->Fails = c.Fails;
        // A leftover value that DrawCadLine has to replace. Without it, the cases expecting an
        // empty handle would pass even if the routine left the variable alone; the case that is
        // not served has to clear it too.
        LastCreatedHandle = QStringLiteral("stale");
        EXPECT_EQ(DrawCadLine(10, 20, c.Z1, 30, 40, c.Z2), c.Result);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
        EXPECT_EQ(LastCreatedHandle, c.Handle);
    }

    // DesignCAD without bounding boxes takes plane points; a tiny negative loses its sign in F(4).
    UseDrawColumn(TDrawColumn::DesignCad);
    CadDcadNoBoundingBox = true;
    // The heights 3 and 4 are deliberately not zero, and yet neither may appear in the command
    // points.
    DrawCadLine(10, 20, 3, 30, 40, 4);
    // Entry 0 is the switch to silent mode, so the two entries from index 1 are the command
    // points.
    EXPECT_EQ(Trace.mid(1, 2), (QStringList{QStringLiteral("CmdPoints.SetCommandPoint(20, 10)"),
                                            QStringLiteral("CmdPoints.SetCommandPoint(40, 30)")}));
    UseDrawColumn(TDrawColumn::Ustn7);
    // Four decimals would turn -0.00001 into "-0.0000"; the key-in has to read "0.0000". The value
    // is given once as a northing and once as an easting, so both coordinates of a point are
    // covered.
    DrawCadLine(-0.00001, 20, 0, 30, -0.00001, 0);
    EXPECT_EQ(Trace, QStringList{QStringLiteral(
                         "Application.MbeSendCommand(\"place line;xy=20.0000,0.0000;xy=0.0000,30.0000;nocommand\")")});
}

// While entities are being collected, a new MicroStation element is handed to the collector
// instead of being added to the model. The test then turns collecting off to see the element
// added, and repeats the collection on AutoCAD, where AddLine itself puts the line into the model.
TEST_F(CadDrawTest, DrawCadLineCollectedOnMicroStationStaysOutOfTheModel)
{
    UseDrawColumn(TDrawColumn::Ustn);
    QStringList collected;
    // The collector receives the ends in the caller's order, northing first, not swapped as in the
    // calls to the CAD program: the expected text is "10 20 0 30 40 5". The lambda holds a
    // reference to the local list, so it has to be removed before the test returns.
    SetCadCreatedEntityCollector([&](const QVariant &aObj, double X1, double Y1, double Z1, double X2, double Y2,
                                     double Z2) {
        collected << OleGet(aObj, QStringLiteral("Name")).toString() +
                         QStringLiteral(" %1 %2 %3 %4 %5 %6").arg(X1).arg(Y1).arg(Z1).arg(X2).arg(Y2).arg(Z2);
        return true;
    });
    // Installing a collector is not enough, this flag has to be on as well; the second part of the
    // test leaves the collector in place and turns just the flag off.
    CollectCreatedEntities = true;
    EXPECT_EQ(DrawCadLine(10, 20, 0, 30, 40, 5), 1);
    EXPECT_EQ(collected, QStringList{QStringLiteral("LineElement1 10 20 0 30 40 5")});
    EXPECT_FALSE(Trace.join(QLatin1Char('\n')).contains(QLatin1String("AddElement")));

    // Collection closed: the element goes into the model.
    CollectCreatedEntities = false;
    // Drops the calls of the collected line, but Created keeps counting, which is why the next
    // element is LineElement2.
    Trace.clear();
    EXPECT_EQ(DrawCadLine(10, 20, 0, 30, 40, 5), 1);
    EXPECT_EQ(Trace.last(), QStringLiteral("Model.AddElement(LineElement2)"));
    // Still the one entry from before: with the flag off the installed collector is not called.
    EXPECT_EQ(collected.size(), 1);

    // On AutoCAD the line is in the model already and is reported as well.
    UseDrawColumn(TDrawColumn::Acad);
    // The flag was turned off above and has to be set again for the AutoCAD part.
    CollectCreatedEntities = true;
    EXPECT_EQ(DrawCadLine(10, 20, 0, 30, 40, 5), 1);
    EXPECT_EQ(collected.last(), QStringLiteral("Line1 10 20 0 30 40 5"));
    CollectCreatedEntities = false;
    // Both the flag and the collector outlive the test, and the collector refers to the local
    // list. Leaving it installed would let a later draw write into a destroyed object.
    SetCadCreatedEntityCollector({});
}

// Draws a polyline of three vertices by each road: an array of numbers, the Library's points
// object, or a typed "_PLINE". The table also fixes which road a version takes and where a failure
// leads. After it come the rebuilding of a points object and the rule for too few vertices.
TEST_F(CadDrawTest, DrawCadPolylinePerPlatform)
{
    // The tiny negative northing tells the roads apart: the array and the points object pass it on
    // at full precision, while the typed vertex shows "-0.000", three decimals with the sign kept.
    const double xs[] = {10, 30, -0.00001};
    const double ys[] = {20, 40, 50};
    // The one curved segment is in the middle, so refusing the second SetBulge shows that the
    // third is skipped while Update is still called.
    const double bulges[] = {0, 0.5, 0};
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        int Version;
        TFailingCalls Fails;
        int Result;
        QStringList Trace;
    };
    // One flat list of easting, northing and height for each vertex. The heights are 0 because the
    // calls pass a null pointer for them.
    const QString array = QStringLiteral("[20, 10, 0, 40, 30, 0, 50, -1.0000000000000001e-05, 0]");
    const QString typed = QStringLiteral("\\e\\e_PLINE 20.000,10.000 40.000,30.000 50.000,-0.000\\r\\r");
    // Version 224 goes straight to typing without trying an automation object. Version 225 with
    // points objects first asks the Library, and when Points.Add fails it falls back on the same
    // typed text and still returns 1. Platforms that are not served return -100 with an empty
    // trace.
    const TCase cases[] = {
        {"AutoCAD: the array, each bulge, Update", TDrawColumn::Acad, 0, {}, 1,
         {QStringLiteral("ModelSpace.AddPolyLine(%1)").arg(array), QStringLiteral("Polyline1.SetBulge(0, 0)"),
          QStringLiteral("Polyline1.SetBulge(1, 0.5)"), QStringLiteral("Polyline1.SetBulge(2, 0)"),
          QStringLiteral("Polyline1.Update()")}},
        {"AutoCAD: a refused bulge skips the rest, the polyline stays", TDrawColumn::Acad, 0,
         {{QStringLiteral("Polyline1.SetBulge"), {2}}}, 1,
         {QStringLiteral("ModelSpace.AddPolyLine(%1)").arg(array), QStringLiteral("Polyline1.SetBulge(0, 0)"),
          QStringLiteral("Polyline1.SetBulge(1, 0.5) !failed"), QStringLiteral("Polyline1.Update()")}},
        {"IntelliCAD with point objects: the Library's points", TDrawColumn::IcadPoints, 0, {}, 1,
         {QStringLiteral("Library.CreatePoints()"), QStringLiteral("Points.Add()"), QStringLiteral("Points.Item(0)"),
          QStringLiteral("Point.x=(20)"), QStringLiteral("Point.y=(10)"), QStringLiteral("Point.z=(0)"),
          QStringLiteral("Points.Add()"), QStringLiteral("Points.Item(1)"), QStringLiteral("Point.x=(40)"),
          QStringLiteral("Point.y=(30)"), QStringLiteral("Point.z=(0)"), QStringLiteral("Points.Add()"),
          QStringLiteral("Points.Item(2)"), QStringLiteral("Point.x=(50)"), QStringLiteral("Point.y=(-1.0000000000000001e-05)"),
          QStringLiteral("Point.z=(0)"), QStringLiteral("ModelSpace.AddPolyLine(Points)"),
          QStringLiteral("Polyline1.SetBulge(0, 0)"), QStringLiteral("Polyline1.SetBulge(1, 0.5)"),
          QStringLiteral("Polyline1.SetBulge(2, 0)"), QStringLiteral("Polyline1.Update()")}},
        {"GstarCAD 224: no array, typed", TDrawColumn::Icad, 224, {}, 1,
         {QStringLiteral("Application.RunCommand(\"%1\")").arg(typed)}},
        {"GstarCAD 225 with point objects: the Library's road still draws", TDrawColumn::IcadPoints, 225,
         {{QStringLiteral("Points.Add"), {0}}}, 1,
         {QStringLiteral("Library.CreatePoints()"), QStringLiteral("Points.Add() !failed"),
          QStringLiteral("Application.RunCommand(\"%1\")").arg(typed)}},
        {"AutoCAD without automation", TDrawColumn::AcadDde, 0, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(typed)}},
        {"TurboCAD: not served", TDrawColumn::TurboCad, 0, {}, -100, {}},
        {"CorelDRAW: not served", TDrawColumn::Corel, 0, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        CadVersion = c.Version;
        Cad->Fails = c.Fails;
        // The typed road's arcs have points of their own: these cases give straight segments.
        const double noBulges[] = {0, 0, 0};
        // True for the rows whose trace ends in the typed "_PLINE": AcadDde, and the two GstarCAD
        // versions, 225 reaching it after the failed Points.Add.
        const bool typedRoad = c.Column == TDrawColumn::AcadDde || c.Version == 224 || c.Version == 225;
        // Agrees with PointsItemBase of the recording object, so vertices 0, 1 and 2 are found at
        // Item(0), Item(1) and Item(2).
        CadIcadItemBase = 0;
        EXPECT_EQ(DrawCadPolyline(xs, ys, nullptr, typedRoad ? noBulges : bulges, 3, true), c.Result);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }

    // A points object whose items cannot be addressed from the item base is built again at its
    // head: from the last vertex back, each given to item 0, the last reusing the first point added.
    UseDrawColumn(TDrawColumn::IcadPoints);
    // The recording object counts from 0. After one Add it holds one point, so Item(1) is out of
    // range and raises, which sends the routine to its second way of filling the object.
    CadIcadItemBase = 1;
    EXPECT_EQ(DrawCadPolyline(xs, ys, nullptr, bulges, 3, true), 1);
    // Nineteen entries: three for the first attempt, one for the new points object, then five for
    // each of the three vertices (Add, Item, x, y, z). The eastings come in the order 50, 40, 20,
    // the reverse of the input.
    EXPECT_EQ(TraceText(Trace.mid(0, 19)),
              TraceText({QStringLiteral("Library.CreatePoints()"), QStringLiteral("Points.Add()"),
                         QStringLiteral("Points.Item(1) !failed"), QStringLiteral("Library.CreatePoints()"),
                         QStringLiteral("Points.Add()"), QStringLiteral("Points.Item(0)"), QStringLiteral("Point.x=(50)"),
                         QStringLiteral("Point.y=(-1.0000000000000001e-05)"), QStringLiteral("Point.z=(0)"),
                         QStringLiteral("Points.Add()"), QStringLiteral("Points.Item(0)"), QStringLiteral("Point.x=(40)"),
                         QStringLiteral("Point.y=(30)"), QStringLiteral("Point.z=(0)"), QStringLiteral("Points.Add()"),
                         QStringLiteral("Points.Item(0)"), QStringLiteral("Point.x=(20)"), QStringLiteral("Point.y=(10)"),
                         QStringLiteral("Point.z=(0)")}));
    // The entry right after those nineteen. value() gives an empty string if the trace is shorter,
    // so the comparison fails instead of reading past the end.
    EXPECT_EQ(Trace.value(19), QStringLiteral("ModelSpace.AddPolyLine(Points)"));

    // Count 1 gives 2 on every platform, before anything is asked of the CAD program.
    for (TDrawColumn column : {TDrawColumn::Ustn, TDrawColumn::Acad, TDrawColumn::TurboCad, TDrawColumn::Editor}) {
        SCOPED_TRACE(DrawColumnName(column));
        UseDrawColumn(column);
        // With no platform set, a call that went looking for the CAD program could show up as a
        // changed CadPlatform. The check below that it is still cadNone, together with the empty
        // trace, shows that the count is tested first.
        CadPlatform = cadNone;
        // The result is 2 even on TurboCAD, where a longer polyline gives -100, so the check of
        // the count also comes before the check of the platform.
        EXPECT_EQ(DrawCadPolyline(xs, ys, nullptr, bulges, 1, false), 2);
        EXPECT_EQ(DrawCadMultiline(xs, ys, 1), 2);
        EXPECT_EQ(CadPlatform, cadNone);
        EXPECT_TRUE(Trace.isEmpty());
    }
}

// The first two vertices create the element, each further one is appended with AddVertex, and the
// finished element is added to the model last. If adding it fails, the whole line string is drawn
// again through a macro.
TEST_F(CadDrawTest, DrawCadPolylineOnMicroStationIsALineString)
{
    const double xs[] = {10, 30, 5};
    const double ys[] = {20, 40, 50};
    UseDrawColumn(TDrawColumn::Ustn);
    EXPECT_EQ(DrawCadPolyline(xs, ys, nullptr, nullptr, 3, false), 1);
    EXPECT_EQ(Trace, (QStringList{
                         QStringLiteral("Application.CreateLineElement2(Empty, {X: 20, Y: 10, Z: 0}, {X: 40, Y: 30, Z: 0})"),
                         QStringLiteral("LineElement1.AddVertex({X: 50, Y: 5, Z: 0})"),
                         QStringLiteral("Model.AddElement(LineElement1)")}));
    EXPECT_EQ(LastCreatedHandle, QStringLiteral("101"));

    // A failed element falls back on the BASIC macro.
    UseDrawColumn(TDrawColumn::Ustn);
    // Fails the last step, when the element is already complete, so the macro has to start again
    // from the first vertex.
    Cad->Fails = {{QStringLiteral("Model.AddElement"), {0}}};
    DrawCadPolyline(xs, ys, nullptr, nullptr, 3, false);
    // One data point for each vertex, easting in x, with the coordinates in four decimals. In
    // BASIC the suffix # marks a double and % an integer constant. MbeStartDefaultCommand after
    // the last point ends the placing command.
    const QStringList macro{QStringLiteral("Sub main"),
                            QStringLiteral("Dim Point As MbePoint"),
                            QStringLiteral("MbeSendCommand \"place smartline\""),
                            QStringLiteral("Point.x = 20.0000#"),
                            QStringLiteral("Point.y = 10.0000#"),
                            QStringLiteral("Point.z = 0.0#"),
                            QStringLiteral("MbeSendDataPoint Point, 1%"),
                            QStringLiteral("Point.x = 40.0000#"),
                            QStringLiteral("Point.y = 30.0000#"),
                            QStringLiteral("Point.z = 0.0#"),
                            QStringLiteral("MbeSendDataPoint Point, 1%"),
                            QStringLiteral("Point.x = 50.0000#"),
                            QStringLiteral("Point.y = 5.0000#"),
                            QStringLiteral("Point.z = 0.0#"),
                            QStringLiteral("MbeSendDataPoint Point, 1%"),
                            QStringLiteral("MbeStartDefaultCommand"),
                            QStringLiteral("End Sub")};
    EXPECT_EQ(TraceText(UstnMacroLines), TraceText(macro));
    // Stops the test here if nothing was received, because last() must not be called on an empty
    // list. The check after it shows that the macro reached the program and was not merely
    // composed.
    ASSERT_FALSE(Cad->Received.isEmpty());
    EXPECT_TRUE(Cad->Received.last().startsWith(QStringLiteral("Sub main")));
}

// The line type decides between a multiline and a plain polyline, while platform, product and
// version decide how it is sent. Each case sets all of these, draws the same two vertices and
// compares the calls.
TEST_F(CadDrawTest, DrawCadMultilinePerPlatform)
{
    const double xs[] = {10, 30};
    // This easting shows the rounding of each road: full precision in the array, "0.0000" in the
    // typed "_mline", and "-0.0000" in the typed "_PLINE", which keeps the sign.
    const double ys[] = {20, -0.00001};
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        // A multiline type is "#", one digit for the justification, then the style name:
        // "#1DOUBLE" gives CMLJUST 1 and style DOUBLE. When typed, 0, 1 and 2 become _t, _z and
        // _b. A letter in place of the digit, or no name after it, gives a polyline.
        QString LineType;
        // Changes the typed syntax: for Bricscad the three settings are typed as system variables
        // ahead of "_mline", for AutoCAD they are options inside the command.
        QString Product;
        int Version;
        TFailingCalls Fails;
        QStringList Trace;
    };
    const QString array = QStringLiteral("[20, 10, 0, -1.0000000000000001e-05, 30, 0]");
    const QString mline = QStringLiteral("ModelSpace.AddMLine(%1)").arg(array);
    const QString polyline = QStringLiteral("ModelSpace.AddPolyLine(%1)").arg(array);
    // The system variables have to be set before AddMLine, since a new multiline takes its style,
    // scale and justification from the current settings. Scale and justification are then written
    // to the entity as well, before Update.
    const QStringList multilineCalls{QStringLiteral("Document.SetVariable(\"CMLJUST\", 1)"),
                                     QStringLiteral("Document.SetVariable(\"CMLSCALE\", 1)"),
                                     QStringLiteral("Document.SetVariable(\"CMLSTYLE\", \"DOUBLE\")"),
                                     mline,
                                     QStringLiteral("MLine1.MLineScale=(1)"),
                                     QStringLiteral("MLine1.Justification=(1)"),
                                     QStringLiteral("MLine1.Update()")};
    const QString dde = QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")");
    // A style name such as "(setq a 1)" would be evaluated if typed at the prompt, so every part
    // is passed as a quoted string to one (command ...) expression, whose final empty string ends
    // the vertex input. After a refused AddMLine the typed command repeats the options in full.
    // MicroStation ignores the multiline type and draws a line element.
    const TCase cases[] = {
        {"#1DOUBLE: a multiline of style DOUBLE, CMLJUST 1", TDrawColumn::Acad, QStringLiteral("#1DOUBLE"),
         QStringLiteral("AutoCAD"), 0, {}, multilineCalls},
        {"#xDOUBLE: a polyline", TDrawColumn::Acad, QStringLiteral("#xDOUBLE"), QStringLiteral("AutoCAD"), 0, {},
         {polyline, QStringLiteral("Polyline1.Update()")}},
        {"#1 (two characters): a polyline", TDrawColumn::Acad, QStringLiteral("#1"), QStringLiteral("AutoCAD"), 0, {},
         {polyline, QStringLiteral("Polyline1.Update()")}},
        {"AutoCAD typed: the options inside \"_mline\", R(4) vertices", TDrawColumn::AcadDde,
         QStringLiteral("#1DOUBLE"), QStringLiteral("AutoCAD"), 0, {},
         {dde.arg(QStringLiteral("\\e\\e_mline _s 1.0000 _j _z _st DOUBLE\\r20.0000,10.0000 0.0000,30.0000 \\r"))}},
        {"justification 0 is \"_t\"", TDrawColumn::AcadDde, QStringLiteral("#0ROAD"), QStringLiteral("AutoCAD"), 0, {},
         {dde.arg(QStringLiteral("\\e\\e_mline _s 1.0000 _j _t _st ROAD\\r20.0000,10.0000 0.0000,30.0000 \\r"))}},
        {"justification 2 is \"_b\"", TDrawColumn::AcadDde, QStringLiteral("#2ROAD"), QStringLiteral("AutoCAD"), 0, {},
         {dde.arg(QStringLiteral("\\e\\e_mline _s 1.0000 _j _b _st ROAD\\r20.0000,10.0000 0.0000,30.0000 \\r"))}},
        {"Bricscad typed: CMLJUST, CMLSCALE and CMLSTYLE before \"_mline\"", TDrawColumn::AcadDde,
         QStringLiteral("#1DOUBLE"), QStringLiteral("Bricscad"), 0, {},
         {dde.arg(QStringLiteral(
             "\\e\\eCMLJUST 1 CMLSCALE 1.0000 CMLSTYLE DOUBLE\\r_mline\\r20.0000,10.0000 0.0000,30.0000 \\r"))}},
        {"no multiline type, typed: \"_PLINE\" with S(4) vertices", TDrawColumn::AcadDde, QString(),
         QStringLiteral("AutoCAD"), 0, {},
         {dde.arg(QStringLiteral("\\e\\e_PLINE 20.0000,10.0000 -0.0000,30.0000\\r\\r"))}},
        {"GstarCAD 224: the multiline typed, not automated", TDrawColumn::Icad, QStringLiteral("#1DOUBLE"),
         QStringLiteral("GstarCAD"), 224, {},
         {QStringLiteral("Application.RunCommand(\"\\e\\e_mline _s 1.0000 _j _z _st DOUBLE\\r20.0000,10.0000 "
                         "0.0000,30.0000 \\r\")")}},
        {"AddMLine refused: the typed multiline", TDrawColumn::Acad, QStringLiteral("#1DOUBLE"),
         QStringLiteral("AutoCAD"), 0, {{QStringLiteral("ModelSpace.AddMLine"), {0}}},
         {multilineCalls[0], multilineCalls[1], multilineCalls[2], mline + QStringLiteral(" !failed"),
          QStringLiteral("Document.SendCommand(\"\\e\\e_mline _s 1.0000 _j _z _st DOUBLE\\r20.0000,10.0000 "
                         "0.0000,30.0000 \\r\")")}},
        {"a style the command line would read as AutoLISP: one (command ...) expression", TDrawColumn::AcadDde,
         QStringLiteral("#0(setq a 1)"), QStringLiteral("AutoCAD"), 0, {},
         {dde.arg(QStringLiteral("\\e\\e(command \\\"_mline\\\" \\\"_s\\\" \\\"1.0000\\\" \\\"_j\\\" \\\"_t\\\" "
                                 "\\\"_st\\\" \\\"(setq a 1)\\\" \\\"20.0000,10.0000\\\" \\\"0.0000,30.0000\\\" "
                                 "\\\"\\\")\\r"))}},
        {"MicroStation V8: a line element", TDrawColumn::Ustn, QStringLiteral("#1DOUBLE"), QStringLiteral("MicroStation"),
         0, {},
         {QStringLiteral("Application.CreateLineElement2(Empty, {X: 20, Y: 10, Z: 0}, {X: -1.0000000000000001e-05, Y: 30, Z: 0})"),
          QStringLiteral("Model.AddElement(LineElement1)")}},
        {"TurboCAD: not served", TDrawColumn::TurboCad, QString(), QString(), 0, {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        CachedCadLineType = c.LineType;
        CadProgramName = c.Product;
        CadVersion = c.Version;
        Cad->Fails = c.Fails;
        // The expected result is derived from the column, as TurboCAD is the one row that is not
        // served; all the others return 1, whether automated or typed.
        EXPECT_EQ(DrawCadMultiline(xs, ys, 2), c.Column == TDrawColumn::TurboCad ? -100 : 1);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }
    // The line type is shared state; left set, it could turn a later test's multiline call from a
    // polyline into a multiline.
    CachedCadLineType.clear();
}

// Writes one system variable with values of different types. Over automation the value is offered
// in several forms until one is accepted; typing it is the last resort there and the first choice
// without automation.
TEST_F(CadDrawTest, SetCadSystemVariablePerPlatform)
{
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        // The type matters as well as the value: the trace shows the text "2" in quotes and the
        // integer 2 without them, so the table can tell which form was accepted.
        QVariant Value;
        TFailingCalls Fails;
        int Result;
        QStringList Trace;
    };
    // The order of the attempts for 2.25 is the value as given, the integer 2, the double 2.25,
    // the text "2.25", and then the typed "CMLSCALE 2.25". AutoCAD R14 gives -100 here although
    // DrawCadLine serves it by typing. "!a" would be read as an AutoLISP variable at the prompt,
    // hence the quoted (command ...) form.
    const TCase cases[] = {
        {"AutoCAD: SetVariable", TDrawColumn::Acad, 1.0, {}, 1,
         {QStringLiteral("Document.SetVariable(\"CMLSCALE\", 1)")}},
        {"refused as given, taken as an integer", TDrawColumn::Acad, QStringLiteral("2"),
         {{QStringLiteral("Document.SetVariable"), {1}}}, 1,
         {QStringLiteral("Document.SetVariable(\"CMLSCALE\", \"2\") !failed"),
          QStringLiteral("Document.SetVariable(\"CMLSCALE\", 2)")}},
        {"every form refused: typed without prefix", TDrawColumn::Acad, 2.25,
         {{QStringLiteral("Document.SetVariable"), {0}}}, 1,
         {QStringLiteral("Document.SetVariable(\"CMLSCALE\", 2.25) !failed"),
          QStringLiteral("Document.SetVariable(\"CMLSCALE\", 2) !failed"),
          QStringLiteral("Document.SetVariable(\"CMLSCALE\", 2.25) !failed"),
          QStringLiteral("Document.SetVariable(\"CMLSCALE\", \"2.25\") !failed"),
          QStringLiteral("Document.SendCommand(\"CMLSCALE 2.25\\r\")")}},
        {"without automation: typed", TDrawColumn::AcadDde, 2.5, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"CMLSCALE 2.5\\r\")")}},
        {"a value the command line would read as AutoLISP: one (command ...) expression", TDrawColumn::AcadDde,
         QStringLiteral("!a"), {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"(command \\\"CMLSCALE\\\" \\\"!a\\\")\\r\")")}},
        {"AutoCAD R14: not served", TDrawColumn::AcadR14, 2.5, {}, -100, {}},
        {"MicroStation: not served", TDrawColumn::Ustn, 2.5, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        Cad->Fails = c.Fails;
        // A value accepted in any form, or typed in the end, counts as 1, so just the trace shows
        // which attempt succeeded.
        EXPECT_EQ(SetCadSystemVariable(QStringLiteral("CMLSCALE"), c.Value), c.Result);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }
}
