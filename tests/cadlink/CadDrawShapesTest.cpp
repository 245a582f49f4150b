// Points, rectangles, ellipses and circles against the recording CAD program, one table per
// routine with the platform as a column; and the vertex-only roads, whose arcs must stay within
// the arc deviation of the true curve. Golden texts are written by hand from what each CAD program
// expects to receive.
#include "CadDrawShapes.h"

#include "CadDrawLines.h"
#include "CadDrawLinesRecordingCad.h"
#include "InvariantNumbers.h"

#include <QRegularExpression>

#include <cmath>

using namespace caddrawtest;

// DrawCadPoint takes the northing first, then the easting and the height, so (10, 20, -1e-9) must
// arrive as X 20, Y 10 on the platforms that are served. The tiny negative height tells the number
// forms apart: automation receives it with 17 significant digits, while typed and keyed texts
// round it to six decimals and keep the minus, giving -0.000000.
TEST_F(CadDrawTest, DrawCadPointPerPlatform)
{
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        // Calls to be refused, by name: {0} under ModelSpace.AddPoint makes the row's one AddPoint
        // fail, which the trace marks with !failed, and so brings out the fallback road.
        TFailingCalls Fails;
        // 1 stands for a drawn point. TurboCAD and DesignCAD give 0 although their calls are made,
        // and -100 means that the platform is not served, in which case the trace must stay empty.
        int Result;
        QStringList Trace;
    };
    // The trace writes control characters in escaped form, so the doubled backslashes are part of
    // the expected text. Both the AutoCAD fallback and the R14 road must send this same command,
    // one by SendCommand and the other by DDE.
    const QString typed = QStringLiteral("\\e\\e_POINT 20.000000,10.000000,-0.000000\\r");
    const TCase cases[] = {
        {"MicroStation V8: a line of length 0", TDrawColumn::Ustn, {}, 1,
         {QStringLiteral("Application.CreateLineElement2(Empty, {X: 20, Y: 10, Z: -1.0000000000000001e-09}, {X: 20, Y: 10, Z: -1.0000000000000001e-09})"),
          QStringLiteral("Model.AddElement(LineElement1)")}},
        {"MicroStation V7: the key-in with S(6) numbers", TDrawColumn::Ustn7, {}, 1,
         {QStringLiteral("Application.MbeSendCommand(\"place point;xy=20.000000,10.000000,-0.000000;nocommand\")")}},
        {"AutoCAD: AddPoint on the active document", TDrawColumn::Acad, {}, 1,
         {QStringLiteral("ModelSpace.AddPoint([20, 10, -1.0000000000000001e-09])"), QStringLiteral("Point1.Update()")}},
        {"AutoCAD: AddPoint refused, typed", TDrawColumn::Acad, {{QStringLiteral("ModelSpace.AddPoint"), {0}}}, 1,
         {QStringLiteral("ModelSpace.AddPoint([20, 10, -1.0000000000000001e-09]) !failed"),
          QStringLiteral("Document.SendCommand(\"%1\")").arg(typed)}},
        {"IntelliCAD: AddPoint refused, AddPointEntity", TDrawColumn::Icad,
         {{QStringLiteral("ModelSpace.AddPoint"), {0}}}, 1,
         {QStringLiteral("ModelSpace.AddPoint([20, 10, -1.0000000000000001e-09]) !failed"),
          QStringLiteral("ModelSpace.AddPointEntity([20, 10, -1.0000000000000001e-09])"), QStringLiteral("Point1.Update()")}},
        {"AutoCAD R14: typed", TDrawColumn::AcadR14, {}, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"%1\")").arg(typed)}},
        {"TurboCAD: a dot, reported as 0", TDrawColumn::TurboCad, {}, 0,
         {QStringLiteral("Graphics.AddDot(20, 10, -1.0000000000000001e-09)")}},
        {"DesignCAD: a point mark", TDrawColumn::DesignCad, {}, 0,
         {QStringLiteral("Document.SilentMode=(True)"), QStringLiteral("CmdPoints.SetCommandPoint(20, 10, -1.0000000000000001e-09)"),
          QStringLiteral("PointMark.Draw()"), QStringLiteral("Document.SilentMode=(False)")}},
        {"CorelDRAW: not served", TDrawColumn::Corel, {}, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        // Assigned in each row, also when the row's table is empty, so that a refusal set for one
        // row cannot carry over into the next.
        Cad->Fails = c.Fails;
        EXPECT_EQ(DrawCadPoint(10, 20, -1e-9), c.Result);
        // Comparing the whole trace fixes the order of the calls and also catches an extra one,
        // such as a typed command sent after AddPoint has already succeeded.
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }
}

// The arguments are two opposite corners, each northing first: (10, 20) and (-0.00001, 40) become
// (20, 10) and (40, -0.00001). The small negative northing shows each road's rounding: three
// decimals give -0.000 in the typed command, six give -0.000010 in the key-in, and automation
// passes the full value.
TEST_F(CadDrawTest, DrawCadRectanglePerPlatform)
{
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        // Goes into CadVersion. The values 237 and 225 turn rows that would otherwise draw by
        // automation to the typed command; 0 leaves the platform on its usual road.
        int Version;
        bool OldCommandLine;
        int Result;
        QStringList Trace;
    };
    const QString typed = QStringLiteral("_Rectangle 20.000,10.000\\r40.000,-0.000\\r");
    // With point objects each corner takes five calls: Add, Item with its number, then the three
    // coordinates. The corners run round the rectangle, changing the northing first: (20, 10),
    // (20, -0.00001), (40, -0.00001), (40, 10). The first corner is not repeated at the end,
    // because the closed property supplies the fourth side.
    const QStringList corners{QStringLiteral("Library.CreatePoints()"),
                              QStringLiteral("Points.Add()"),
                              QStringLiteral("Points.Item(1)"),
                              QStringLiteral("Point.x=(20)"),
                              QStringLiteral("Point.y=(10)"),
                              QStringLiteral("Point.z=(0)"),
                              QStringLiteral("Points.Add()"),
                              QStringLiteral("Points.Item(2)"),
                              QStringLiteral("Point.x=(20)"),
                              QStringLiteral("Point.y=(-1.0000000000000001e-05)"),
                              QStringLiteral("Point.z=(0)"),
                              QStringLiteral("Points.Add()"),
                              QStringLiteral("Points.Item(3)"),
                              QStringLiteral("Point.x=(40)"),
                              QStringLiteral("Point.y=(-1.0000000000000001e-05)"),
                              QStringLiteral("Point.z=(0)"),
                              QStringLiteral("Points.Add()"),
                              QStringLiteral("Points.Item(4)"),
                              QStringLiteral("Point.x=(40)"),
                              QStringLiteral("Point.y=(10)"),
                              QStringLiteral("Point.z=(0)"),
                              QStringLiteral("ModelSpace.AddPolyLine(Points)"),
                              QStringLiteral("Polyline1.closed=(True)"),
                              QStringLiteral("Polyline1.Update()")};
    const TCase cases[] = {
        {"MicroStation: the block key-in, F(6) (a minus that shows stays)", TDrawColumn::Ustn, 0, false, 1,
         {QStringLiteral("InputQueue.SendKeyin(\"active fill off;place block "
                         "orthogonal;xy=20.000000,10.000000;xy=40.000000,-0.000010;null\")")}},
        {"AutoCAD: a closed polyline of the four corners", TDrawColumn::Acad, 0, false, 1,
         {QStringLiteral("ModelSpace.AddPolyLine([20, 10, 0, 20, -1.0000000000000001e-05, 0, 40, -1.0000000000000001e-05, 0, 40, 10, 0])"),
          QStringLiteral("Polyline1.closed=(True)"), QStringLiteral("Polyline1.Update()")}},
        {"IntelliCAD with point objects: corners as items 1 to 4", TDrawColumn::IcadPoints, 0, false, 1, corners},
        {"IntelliCAD with the old command line: typed", TDrawColumn::Icad, 0, true, 1,
         {QStringLiteral("Document.SendCommand(\"%1\")").arg(typed)}},
        {"version 237: typed", TDrawColumn::Acad, 237, false, 1,
         {QStringLiteral("Document.SendCommand(\"%1\")").arg(typed)}},
        {"GstarCAD 225: typed", TDrawColumn::Icad, 225, false, 1,
         {QStringLiteral("Application.RunCommand(\"%1\")").arg(typed)}},
        {"TurboCAD: a line rectangle", TDrawColumn::TurboCad, 0, false, 1,
         {QStringLiteral("Graphics.AddLineRectangle(20, 10, 0, 40, -1.0000000000000001e-05, 0)")}},
        {"DesignCAD: not served", TDrawColumn::DesignCad, 0, false, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        // The settings are written in every row, after the column has been chosen, so that neither
        // a version nor the old command line from an earlier row decides the road of a later one.
        CadVersion = c.Version;
        CadIcadOldCommandLine = c.OldCommandLine;
        // Sets the number of the first item in a points collection, which the IntelliCAD row needs
        // for its expected Item(1) to Item(4).
        PointsItemBase = 1;
        EXPECT_EQ(DrawCadRectangle(10, 20, -0.00001, 40), c.Result);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }
}

// Checks how one set of ellipse arguments is turned into each program's own terms. DrawCadEllipse
// takes whole axes, here 10 and 5, while AutoCAD wants a half-axis vector and a ratio, (5, 0, 0)
// and 0.5, and MicroStation's arc element wants the halves 5 and 2.5.
TEST_F(CadDrawTest, DrawCadEllipseAndCirclePerPlatform)
{
    struct TCase {
        const char *Name;
        TDrawColumn Column;
        bool Circle;
        // Degrees. A sweep of 0 or 360 gives the whole ellipse, and a negative sweep runs
        // backwards from Start: -90 from 0 covers -90 to 0, so AutoCAD's start angle is the
        // smaller end, -pi/2, and its end angle is 0.
        double Rotation, Start, Sweep;
        int Result;
        QStringList Trace;
    };
    const QString ellipse = QStringLiteral("ModelSpace.AddEllipse([200, 100, 0], [5, 0, 0], 1)");
    const double pi = std::acos(-1.0);
    // Where a rotation of 90 degrees enters, the expected numbers are computed and not written
    // out, because cos(pi / 2) in floating point is a tiny remainder and not 0, and the trace
    // shows it with 17 digits. In the MicroStation row the start of -90 degrees is expected as 1.5
    // pi, that is 270 degrees. TurboCAD's axis ends are (200, 105) and (197.5, 100), half of each
    // axis from the centre.
    const TCase cases[] = {
        {"AutoCAD circle: a full ellipse, ratio 1, major axis (5, 0, 0)", TDrawColumn::Acad, true, 0, 0, 0, 1,
         {ellipse, QStringLiteral("Ellipse1.Update()")}},
        {"AutoCAD R14 circle: typed \"_CIRCLE\"", TDrawColumn::AcadR14, true, 0, 0, 0, 1,
         {QStringLiteral("Dde[AutoCAD.R19.DDE].Execute(\"\\e\\e_CIRCLE 200.0000,100.0000,0.0000 5.0000\\r\")")}},
        {"AutoCAD sweep 360: closed, no angles", TDrawColumn::Acad, false, 0, 30, 360, 1,
         {QStringLiteral("ModelSpace.AddEllipse([200, 100, 0], [5, 0, 0], 0.5)"), QStringLiteral("Ellipse1.Update()")}},
        {"AutoCAD sweep -90 from 0: from -90 degrees to 0", TDrawColumn::Acad, false, 0, 0, -90, 1,
         {QStringLiteral("ModelSpace.AddEllipse([200, 100, 0], [5, 0, 0], 0.5)"),
          QStringLiteral("Ellipse1.StartAngle=(%1)").arg(-pi / 2, 0, 'g', 17),
          QStringLiteral("Ellipse1.EndAngle=(0)"), QStringLiteral("Ellipse1.Update()")}},
        {"AutoCAD rotation 90: the major axis north", TDrawColumn::Acad, false, 90, 0, 0, 1,
         {QStringLiteral("ModelSpace.AddEllipse([200, 100, 0], [%1, 5, 0], 0.5)")
              .arg(std::cos(pi / 2) * 5, 0, 'g', 17),
          QStringLiteral("Ellipse1.Update()")}},
        {"MicroStation V8: an arc element, sweep 0 taken as 360", TDrawColumn::Ustn, false, 30, -90, 0, 1,
         {QStringLiteral("Application.Matrix3dFromAxisAndRotationAngle(2, %1)").arg(-pi / 6, 0, 'g', 17),
          QStringLiteral("Application.CreateArcElement2(Empty, {X: 200, Y: 100, Z: 0}, 5, 2.5, \"Matrix\", %1, %2)")
              .arg(1.5 * pi, 0, 'g', 17)
              .arg(2 * pi, 0, 'g', 17),
          QStringLiteral("Model.AddElement(ArcElement1)"), QStringLiteral("ArcElement1.Redraw()")}},
        {"TurboCAD: axis points from the rotation", TDrawColumn::TurboCad, false, 90, 0, 0, 1,
         {QStringLiteral("Graphics.AddEllipseRotatedEllipse(200, 100, 0, %1, 105, 0, 197.5, %2, 0)")
              .arg(200 + std::cos(pi / 2) * 5, 0, 'g', 17)
              .arg(100 + std::cos(pi / 2) * 2.5, 0, 'g', 17)}},
        {"DesignCAD circle: not served, nothing typed", TDrawColumn::DesignCad, true, 0, 0, 0, -100, {}},
        {"CorelDRAW: not served", TDrawColumn::Corel, false, 0, 0, 0, -100, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        // The circle takes a radius and the ellipse whole axes, so radius 5 and primary axis 10
        // both give AutoCAD the major axis (5, 0, 0); the ratio is then 1 for the circle and 0.5
        // for the ellipse.
        const int result = c.Circle ? DrawCadCircle(100, 200, 0, 5)
                                    : DrawCadEllipse(100, 200, 0, 10, 5, c.Rotation, c.Start, c.Sweep);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(TraceText(Trace), TraceText(c.Trace));
    }

    // MicroStation V7: the whole ellipse by the macro, its rotation keyed as 360 - Rotation.
    UseDrawColumn(TDrawColumn::Ustn7);
    // The height is 3 here so that it can be told from a default of 0 in the macro's point.z.
    // Unlike the automation calls, the macro is given the whole axes, 10.0000 and 5.0000.
    EXPECT_EQ(DrawCadEllipse(100, 200, 3, 10, 5, 30, 0, 0), 1);
    const QStringList macro{
        QStringLiteral("Sub main"),
        QStringLiteral("Dim startPoint As MbePoint"),
        QStringLiteral("Dim point As MbePoint, point2 As MbePoint"),
        QStringLiteral("MbeSetAppVariable \"IGEN\", \"tcb->msToolSettings.igen.placeEllipseMode\", 0&"),
        QStringLiteral("MbeSendCommand \"PLACE ELLIPSE ICON \""),
        QStringLiteral("MbeSendCommand \"IGEN CONSTRAIN PRIMARY 10.0000\""),
        QStringLiteral("MbeSendCommand \"IGEN CONSTRAIN SECONDARY 5.0000\""),
        QStringLiteral("MbeSendCommand \"IGEN CONSTRAIN ROTATION 330.0000\""),
        QStringLiteral("point.x = 200.0000"),
        QStringLiteral("point.y = 100.0000"),
        QStringLiteral("point.z = 3.0000"),
        QStringLiteral("MbeSendDataPoint point, 1%"),
        QStringLiteral("MbeStartDefaultCommand"),
        QStringLiteral("End Sub")};
    // The macro's text is kept in UstnMacroLines, so that list is compared here and not the call
    // trace.
    EXPECT_EQ(TraceText(UstnMacroLines), TraceText(macro));
}

namespace {

// The largest distance of a polyline's chords from a circle (centre, radius): a chord's middle is
// its farthest point from the arc it cuts.
double ChordDeviation(const std::vector<double> &aEastings, const std::vector<double> &aNorthings, double aCx,
                      double aCy, double aRadius)
{
    double worst = 0;
    for (std::size_t i = 0; i < aEastings.size(); ++i) {
        // The vertices are measured as well as the chords, since a vertex off the circle would
        // make the test of the middles meaningless. With vertices on a circle of radius 50, a
        // chord may span about 0.01265 radians before its middle is 0.001 away, so a half circle
        // needs at least 249 chords.
        worst = std::max(worst, std::fabs(std::hypot(aEastings[i] - aCx, aNorthings[i] - aCy) - aRadius));
        // The last vertex starts no chord. Writing the test as i + 1 < size avoids subtracting
        // from an unsigned size. An empty list gives a deviation of 0, which is why the callers
        // first assert the number of vertices.
        if (i + 1 < aEastings.size()) {
            const double mx = (aEastings[i] + aEastings[i + 1]) / 2, my = (aNorthings[i] + aNorthings[i + 1]) / 2;
            worst = std::max(worst, std::fabs(std::hypot(mx - aCx, my - aCy) - aRadius));
        }
    }
    return worst;
}

// The "a,b" pairs of a text, in order.
void ReadPairs(const QString &aText, const QString &aPattern, std::vector<double> &aFirst, std::vector<double> &aSecond)
{
    const QRegularExpression pair(aPattern);
    // Matches come from left to right, so the vertices keep their drawing order and front and back
    // are the ends of the arc. Pairs are appended without clearing the vectors, so callers pass
    // empty ones. The pattern must have exactly the two number groups in this order.
    for (auto it = pair.globalMatch(aText); it.hasNext();) {
        const auto match = it.next();
        aFirst.push_back(InvariantStrToFloat(match.captured(1)));
        aSecond.push_back(InvariantStrToFloat(match.captured(2)));
    }
}

} // namespace

TEST_F(CadDrawTest, ArcsOnVertexOnlyRoadsStayWithinTheDeviation)
{
    // A half circle of radius 50 about (easting 1050, northing 2000): bulge 1 from (1000, 2000) to
    // (1100, 2000), counter-clockwise, so that it passes south of the chord.
    const double xs[] = {2000, 2000};
    // The second array holds the eastings, as the polyline takes northings first: the vertices are
    // (easting 1000, northing 2000) and (1100, 2000).
    const double ys[] = {1000, 1100};
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees. It belongs
    // to the segment that starts at its vertex; the last vertex of this open polyline starts none
    // and has 0.
    const double bulges[] = {1, 0};
    struct TCase {
        const char *Name;
        TDrawColumn Column;
    };
    const TCase cases[] = {{"typed \"_PLINE\"", TDrawColumn::AcadDde},
                           {"MicroStation's line string over automation", TDrawColumn::Ustn},
                           {"MicroStation's line-string macro", TDrawColumn::Ustn7}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseDrawColumn(c.Column);
        EXPECT_GT(DrawCadPolyline(xs, ys, nullptr, bulges, 2, false), 0);
        std::vector<double> eastings, northings;
        const QString trace = Trace.join(QLatin1Char('\n'));
        // Each road writes its vertices differently: space-separated pairs in the typed command, X
        // and Y members that may have exponents in automation, and BASIC assignments with a #
        // after the number in the macro. The macro's lines are joined by a space so that one
        // pattern can span the x line and the y line.
        if (c.Column == TDrawColumn::AcadDde)
            ReadPairs(trace, QStringLiteral(" (-?[0-9.]+),(-?[0-9.]+)"), eastings, northings);
        else if (c.Column == TDrawColumn::Ustn)
            ReadPairs(trace, QStringLiteral("X: (-?[0-9.e+-]+), Y: (-?[0-9.e+-]+)"), eastings, northings);
        else
            ReadPairs(UstnMacroLines.join(QLatin1Char(' ')),
                      QStringLiteral("Point.x = (-?[0-9.]+)# Point.y = (-?[0-9.]+)#"), eastings, northings);
        // Asserted, because front, back and min_element below need a vertex to read. A straight
        // segment in place of the arc would give just 2.
        ASSERT_GT(eastings.size(), 10u);
        EXPECT_EQ(eastings.front(), 1000);
        EXPECT_EQ(eastings.back(), 1100);
        // South of the chord, never the chord itself.
        for (double northing : northings)
            EXPECT_LE(northing, 2000);
        // The southernmost point of the true arc is 2000 - 50 = 1950. No vertex has to fall
        // exactly there, hence the tolerance.
        EXPECT_NEAR(*std::min_element(northings.begin(), northings.end()), 1950, 0.001);
        EXPECT_LE(ChordDeviation(eastings, northings, 1050, 2000, 50), 0.001);
    }

    // A partial circle on TurboCAD and on MicroStation's ellipse macro: points along the arc.
    for (TDrawColumn column : {TDrawColumn::TurboCad, TDrawColumn::Ustn7}) {
        SCOPED_TRACE(DrawColumnName(column));
        UseDrawColumn(column);
        // Equal axes of 100 make a circle of radius 50. The start angle counts from the rotated
        // axis, so the arc runs from 30 + 10 = 40 degrees to 40 + 120 = 160 degrees.
        EXPECT_EQ(DrawCadEllipse(2000, 1000, 0, 100, 100, 30, 10, 120), 1);
        std::vector<double> eastings, northings;
        if (column == TDrawColumn::TurboCad)
            ReadPairs(Trace.join(QLatin1Char('\n')),
                      QStringLiteral("Vertices.Add\\((-?[0-9.e+-]+), (-?[0-9.e+-]+), 0\\)"), eastings, northings);
        else
            ReadPairs(UstnMacroLines.join(QLatin1Char(' ')),
                      QStringLiteral("Point.x = (-?[0-9.]+)# Point.y = (-?[0-9.]+)#"), eastings, northings);
        ASSERT_GT(eastings.size(), 10u);
        const double pi = std::acos(-1.0);
        // The expected ends are about (1038.302, 2032.139) at 40 degrees and (953.015, 2017.101)
        // at 160. The tolerance leaves room for the rounded decimals of the macro text.
        EXPECT_NEAR(eastings.front(), 1000 + 50 * std::cos(40 * pi / 180), 0.0001);
        EXPECT_NEAR(northings.front(), 2000 + 50 * std::sin(40 * pi / 180), 0.0001);
        EXPECT_NEAR(eastings.back(), 1000 + 50 * std::cos(160 * pi / 180), 0.0001);
        EXPECT_NEAR(northings.back(), 2000 + 50 * std::sin(160 * pi / 180), 0.0001);
        EXPECT_LE(ChordDeviation(eastings, northings, 1000, 2000, 50), 0.001);
    }
}

TEST(CadEllipseArcPoints, FollowTheEllipseWithinTheDeviation)
{
    // An ellipse 200 by 60, its primary axis at 30 degrees; the arc from 20 degrees through -250.
    std::vector<double> xs, ys;
    // Called directly, without a CAD program. The centre is northing 500, easting 300, the axes
    // are whole lengths, and the points come back with northings in xs and eastings in ys.
    CadEllipseArcPoints(500, 300, 200, 60, 30, 20, -250, 0.001, xs, ys);
    ASSERT_GT(xs.size(), 20u);
    const double pi = std::acos(-1.0), rot = 30 * pi / 180;
    // Local coordinates along the axes; each vertex on the ellipse, each chord's middle near it.
    const auto local = [&](double aX, double aY, double &u, double &v) {
        const double de = aY - 300, dn = aX - 500;
        // Turns the offset from the centre back by the rotation, so that u runs along the primary
        // axis and v along the secondary one. The primary axis's end, 100 away at 30 degrees,
        // becomes (100, 0).
        u = de * std::cos(rot) + dn * std::sin(rot);
        v = -de * std::sin(rot) + dn * std::cos(rot);
    };
    double u, v;
    local(xs.front(), ys.front(), u, v);
    // The start angle is the direction seen from the centre, atan2(v, u), and not the ellipse's
    // parameter; on axes as unequal as 200 and 60 the two differ clearly.
    EXPECT_NEAR(std::atan2(v, u), 20 * pi / 180, 1e-9);
    local(xs.back(), ys.back(), u, v);
    // The arc ends at 20 - 250 = -230 degrees, but atan2 answers between -180 and 180, so a full
    // turn is added to expect 130.
    EXPECT_NEAR(std::atan2(v, u), -230 * pi / 180 + 2 * pi, 1e-9);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        local(xs[i], ys[i], u, v);
        // The half axes are 100 and 30, so their squares 10000 and 900 bring a point on the
        // ellipse to exactly 1.
        EXPECT_NEAR(u * u / 10000 + v * v / 900, 1, 1e-9);
        // The curve's point halfway in parameter lies within the deviation of the chord.
        double u2, v2;
        local(xs[i + 1], ys[i + 1], u2, v2);
        // Dividing by the half axes turns a point into its parameter on the ellipse, which can be
        // halved to find a point of the curve between two vertices.
        const double t1 = std::atan2(v / 30, u / 100), t2 = std::atan2(v2 / 30, u2 / 100);
        double dt = t2 - t1;
        // A step across the 180-degree border looks like nearly a full turn: from -179 to 179
        // degrees the difference is 358, which becomes the true step of -2.
        if (dt > pi)
            dt -= 2 * pi;
        if (dt < -pi)
            dt += 2 * pi;
        const double tm = t1 + dt / 2, pu = 100 * std::cos(tm), pv = 30 * std::sin(tm);
        const double cu = u2 - u, cv = v2 - v;
        // The distance of the curve's point from the line through both vertices: the cross product
        // divided by the chord's length. Two equal neighbours would give 0 / 0, which fails the
        // comparison below.
        const double distance = std::fabs(cu * (pv - v) - cv * (pu - u)) / std::hypot(cu, cv);
        EXPECT_LE(distance, 0.001);
        // Clockwise all the way.
        EXPECT_LT(dt, 0);
    }
}
