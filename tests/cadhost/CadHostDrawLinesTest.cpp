// The link's drawing commands of lines, polylines, multilines, points, rectangles, circles and
// ellipses drawn into the host over every road it plays, read back from the saved drawing with
// python3-ezdxf: each object lies at the easting and northing given (never swapped), with its
// bulges, rotation and arc, and LastCreatedHandle names it where the link can know it.
#include "CadActiveSettings.h"
#include "CadDrawLines.h"
#include "CadDrawShapes.h"
#include "CadHostTestSupport.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>

#include <cmath>
#include <random>

using namespace cadhosttest;

namespace {

const char *const LinesDumpScript = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    t = e.dxftype()
    d = {'handle': e.dxf.handle, 'type': t}
    if t == 'LWPOLYLINE':
        d['points'] = [[p[0], p[1], p[4]] for p in e.get_points('xyseb')]
        d['closed'] = bool(e.closed)
    elif t == 'LINE':
        d['points'] = [[e.dxf.start.x, e.dxf.start.y, 0], [e.dxf.end.x, e.dxf.end.y, 0]]
        d['closed'] = False
    elif t == 'POLYLINE':
        d['points'] = [[v.dxf.location.x, v.dxf.location.y, v.dxf.bulge] for v in e.vertices]
        d['closed'] = bool(e.is_closed)
    elif t == 'POINT':
        d['center'] = list(e.dxf.location)
    elif t == 'CIRCLE':
        d['center'] = list(e.dxf.center)
        d['radius'] = e.dxf.radius
    elif t == 'ELLIPSE':
        d['center'] = list(e.dxf.center)
        d['major'] = list(e.dxf.major_axis)
        d['ratio'] = e.dxf.ratio
        d['start'] = e.dxf.start_param
        d['end'] = e.dxf.end_param
    elif t == 'MLINE':
        d['points'] = [[v.location.x, v.location.y, 0] for v in e.vertices]
        d['style'] = e.dxf.style_name
        d['justification'] = e.dxf.justification
    out.append(d)
print(json.dumps({'entities': out}))
)";

constexpr double Pi = 3.14159265358979323846;

// What one drawing command should leave in the drawing, in the CAD program's plane.
struct TExpected {
    TExpected(QString aRoutine, QStringList aTypes, std::vector<double> aEastings, std::vector<double> aNorthings,
              std::vector<double> aBulges = {})
        : Routine(std::move(aRoutine)), Types(std::move(aTypes)), Eastings(std::move(aEastings)),
          Northings(std::move(aNorthings)), Bulges(std::move(aBulges))
    {
    }
    QString Routine;
    QStringList Types;              // entity types that may stand for it
    std::vector<double> Eastings;   // vertices, or the centre
    std::vector<double> Northings;
    std::vector<double> Bulges;     // empty: not checked; vertex-only roads check the arc instead
    double ArcCx = 0, ArcCy = 0, ArcR = 0; // a polyline's one arc, for vertex-only roads
    bool Closed = false;
    double Radius = 0, Ratio = 0, Rotation = 0, Start = 0, End = 0; // ellipses and circles
    bool Partial = false;
    QString Handle;                 // LastCreatedHandle after the command
};

double At(const QJsonArray &aArray, int aIndex)
{
    return aArray.at(aIndex).toDouble();
}

// The largest distance from the arc of the vertices and chord middles between the ends.
double ArcDeviation(const QJsonArray &aPoints, double aCx, double aCy, double aR)
{
    double worst = 0;
    for (qsizetype i = 0; i < aPoints.size(); ++i) {
        const QJsonArray p = aPoints.at(i).toArray();
        worst = std::max(worst, std::fabs(std::hypot(At(p, 0) - aCx, At(p, 1) - aCy) - aR));
        if (i + 1 < aPoints.size()) {
            const QJsonArray q = aPoints.at(i + 1).toArray();
            const double mx = (At(p, 0) + At(q, 0)) / 2, my = (At(p, 1) + At(q, 1)) / 2;
            worst = std::max(worst, std::fabs(std::hypot(mx - aCx, my - aCy) - aR));
        }
    }
    return worst;
}

void CheckEntity(const QJsonObject &aEntity, const TExpected &aExpected)
{
    SCOPED_TRACE(aExpected.Routine.toStdString());
    const QString type = aEntity.value(QStringLiteral("type")).toString();
    ASSERT_TRUE(aExpected.Types.contains(type)) << type.toStdString();
    if (!aExpected.Handle.isNull()) {
        EXPECT_EQ(aExpected.Handle, aEntity.value(QStringLiteral("handle")).toString());
    }
    const double tolerance = 0.0006;
    if (type == QLatin1String("POINT") || type == QLatin1String("CIRCLE") || type == QLatin1String("ELLIPSE")) {
        const QJsonArray centre = aEntity.value(QStringLiteral("center")).toArray();
        EXPECT_NEAR(At(centre, 0), aExpected.Eastings.at(0), tolerance);
        EXPECT_NEAR(At(centre, 1), aExpected.Northings.at(0), tolerance);
        if (type == QLatin1String("CIRCLE")) {
            EXPECT_NEAR(aEntity.value(QStringLiteral("radius")).toDouble(), aExpected.Radius, tolerance);
        }
        if (type == QLatin1String("ELLIPSE")) {
            const QJsonArray major = aEntity.value(QStringLiteral("major")).toArray();
            EXPECT_NEAR(std::hypot(At(major, 0), At(major, 1)), aExpected.Radius, tolerance);
            const double direction = std::atan2(At(major, 1), At(major, 0));
            EXPECT_NEAR(std::remainder(direction - aExpected.Rotation, 2 * Pi), 0, 1e-6);
            EXPECT_NEAR(aEntity.value(QStringLiteral("ratio")).toDouble(), aExpected.Ratio, 1e-6);
            const double start = aEntity.value(QStringLiteral("start")).toDouble();
            const double end = aEntity.value(QStringLiteral("end")).toDouble();
            if (aExpected.Partial) {
                EXPECT_NEAR(std::remainder(start - aExpected.Start, 2 * Pi), 0, 1e-6);
                EXPECT_NEAR(std::remainder(end - aExpected.End, 2 * Pi), 0, 1e-6);
            } else {
                EXPECT_NEAR(std::remainder(end - start, 2 * Pi), 0, 1e-6);
            }
        }
        return;
    }
    const QJsonArray points = aEntity.value(QStringLiteral("points")).toArray();
    ASSERT_GE(points.size(), 2);
    if (aExpected.ArcR > 0) {
        // A vertex-only road: the ends as given, the arc followed within 0.001.
        const QJsonArray first = points.first().toArray(), last = points.last().toArray();
        EXPECT_NEAR(At(first, 0), aExpected.Eastings.front(), tolerance);
        EXPECT_NEAR(At(first, 1), aExpected.Northings.front(), tolerance);
        EXPECT_NEAR(At(last, 0), aExpected.Eastings.back(), tolerance);
        EXPECT_NEAR(At(last, 1), aExpected.Northings.back(), tolerance);
        EXPECT_GT(points.size(), 10);
        EXPECT_LE(ArcDeviation(points, aExpected.ArcCx, aExpected.ArcCy, aExpected.ArcR), 0.001);
        return;
    }
    ASSERT_EQ(size_t(points.size()), aExpected.Eastings.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QJsonArray p = points.at(i).toArray();
        EXPECT_NEAR(At(p, 0), aExpected.Eastings.at(i), tolerance) << "vertex " << i;
        EXPECT_NEAR(At(p, 1), aExpected.Northings.at(i), tolerance) << "vertex " << i;
        if (!aExpected.Bulges.empty()) {
            EXPECT_NEAR(At(p, 2), aExpected.Bulges.at(i), 1e-9) << "bulge " << i;
        }
    }
    if (aEntity.contains(QStringLiteral("closed"))) {
        EXPECT_EQ(aEntity.value(QStringLiteral("closed")).toBool(), aExpected.Closed);
    }
}

} // namespace

class CadHostDrawLinesTest : public CadHostTest
{
};

TEST_F(CadHostDrawLinesTest, RandomObjectsLieWhereTheyWereAskedOnEveryRoad)
{
    struct TColumn {
        THostColumn Column;
        bool Automation;  // the objects come back with their handles
        bool VertexOnly;  // polylines go as vertices (arcs as points along them)
        bool Ellipses;    // DrawCadEllipse draws here
    };
    const TColumn columns[] = {
        {THostColumn::Acad, true, false, true},     {THostColumn::Icad, true, false, true},
        {THostColumn::UstnCom, true, true, true},
        {THostColumn::AcadDde, false, true, false}, {THostColumn::Acad11, false, true, false},
        {THostColumn::UstnDde, false, true, true},  {THostColumn::Ustn7Dde, false, true, true},
    };
    std::mt19937 random(4812);
    std::uniform_real_distribution<double> northing(5580000, 5590000), easting(7440000, 7450000),
        unit(0, 1);
    for (const TColumn &column : columns) {
        SCOPED_TRACE(HostColumnName(column.Column));
        UseColumn(column.Column);
        const bool ustn = column.Column == THostColumn::UstnDde || column.Column == THostColumn::Ustn7Dde ||
                          column.Column == THostColumn::UstnCom;
        std::vector<TExpected> expected;
        // MicroStation names elements by their id in decimal; the drawing writes the same number in
        // hexadecimal.
        const auto handle = [&](const QString &aSeen) {
            if (!column.Automation)
                return QString();
            return ustn && !aSeen.isEmpty() ? QString::number(aSeen.toLongLong(), 16).toUpper() : aSeen;
        };

        // A line.
        {
            const double x1 = northing(random), y1 = easting(random), x2 = northing(random), y2 = easting(random);
            EXPECT_GT(DrawCadLine(x1, y1, 0, x2, y2, 0), 0);
            TExpected e{QStringLiteral("line"), {QStringLiteral("LWPOLYLINE"), QStringLiteral("LINE")}, {y1, y2}, {x1, x2}};
            e.Handle = handle(LastCreatedHandle);
            if (!column.Automation) {
                EXPECT_EQ(LastCreatedHandle, QString());
            }
            expected.push_back(e);
        }
        // A polyline with a half circle in its middle segment; on the vertex-only roads the half
        // circle alone, whose points are checked against the arc.
        {
            const double x0 = northing(random), y0 = easting(random), r = 5 + 50 * unit(random);
            if (column.VertexOnly) {
                const double xs[] = {x0, x0}, ys[] = {y0, y0 + 2 * r}, bulges[] = {1, 0};
                EXPECT_GT(DrawCadPolyline(xs, ys, nullptr, bulges, 2, false), 0);
                TExpected a{QStringLiteral("arc polyline"),
                            {QStringLiteral("LWPOLYLINE"), QStringLiteral("POLYLINE")},
                            {ys[0], ys[1]},
                            {xs[0], xs[1]}};
                a.ArcCx = y0 + r;
                a.ArcCy = x0;
                a.ArcR = r;
                a.Handle = handle(LastCreatedHandle);
                expected.push_back(a);
            } else {
                const double xs[] = {x0, x0 + 10, x0 + 10, x0 + 30};
                const double ys[] = {y0, y0 + 5, y0 + 5 + 2 * r, y0 + 2 * r};
                const double bulges[] = {0, 1, 0, 0};
                EXPECT_GT(DrawCadPolyline(xs, ys, nullptr, bulges, 4, false), 0);
                TExpected p{QStringLiteral("polyline"),
                            {QStringLiteral("LWPOLYLINE"), QStringLiteral("POLYLINE")},
                            {ys[0], ys[1], ys[2], ys[3]},
                            {xs[0], xs[1], xs[2], xs[3]},
                            {0, 1, 0, 0}};
                p.Handle = handle(LastCreatedHandle);
                expected.push_back(p);
            }
        }
        // A multiline of style DOUBLE (a line string on MicroStation).
        {
            const double xs[] = {northing(random), northing(random), northing(random)};
            const double ys[] = {easting(random), easting(random), easting(random)};
            CachedCadLineType = QStringLiteral("#1DOUBLE");
            EXPECT_GT(DrawCadMultiline(xs, ys, 3), 0);
            CachedCadLineType.clear();
            TExpected m{QStringLiteral("multiline"),
                        {ustn ? QStringLiteral("LWPOLYLINE") : QStringLiteral("MLINE")},
                        {ys[0], ys[1], ys[2]},
                        {xs[0], xs[1], xs[2]}};
            m.Handle = handle(LastCreatedHandle);
            expected.push_back(m);
        }
        // A point.
        {
            const double x = northing(random), y = easting(random);
            EXPECT_GT(DrawCadPoint(x, y, 0), 0);
            // MicroStation V8 over automation draws a point as a line of length 0.
            TExpected p = column.Column == THostColumn::UstnCom
                              ? TExpected{QStringLiteral("point"), {QStringLiteral("LWPOLYLINE")}, {y, y}, {x, x}}
                              : TExpected{QStringLiteral("point"), {QStringLiteral("POINT")}, {y}, {x}};
            p.Handle = handle(LastCreatedHandle);
            expected.push_back(p);
        }
        // A rectangle.
        {
            const double x1 = northing(random), y1 = easting(random), x2 = x1 + 20, y2 = y1 - 35;
            EXPECT_GT(DrawCadRectangle(x1, y1, x2, y2), 0);
            TExpected r{QStringLiteral("rectangle"),
                        {QStringLiteral("LWPOLYLINE"), QStringLiteral("POLYLINE")},
                        {y1, y1, y2, y2},
                        {x1, x2, x2, x1}};
            r.Closed = true;
            r.Handle = handle(LastCreatedHandle);
            // The typed and key-in rectangles (MicroStation always keys its in) go round from the
            // first corner the other way. The IntelliCAD products whose automation has point
            // objects type theirs on the host, whose Library makes no points objects.
            if (!column.Automation || ustn || (CadPlatform == cadIcad && (CadIcadOldCommandLine || CadIcadPointObjects))) {
                r.Eastings = {y1, y2, y2, y1};
                r.Northings = {x1, x1, x2, x2};
            }
            expected.push_back(r);
        }
        // A circle.
        {
            const double x = northing(random), y = easting(random), radius = 1 + 20 * unit(random);
            EXPECT_GT(DrawCadCircle(x, y, 0, radius), 0);
            TExpected c{QStringLiteral("circle"), {QStringLiteral("CIRCLE"), QStringLiteral("ELLIPSE")}, {y}, {x}};
            c.Radius = radius;
            c.Ratio = 1;
            c.Handle = handle(LastCreatedHandle);
            expected.push_back(c);
        }
        // An ellipse turned by a random angle, and an elliptical arc.
        if (column.Ellipses) {
            const double x = northing(random), y = easting(random), rotation = 360 * unit(random);
            EXPECT_EQ(DrawCadEllipse(x, y, 0, 40, 16, rotation, 0, 0), 1);
            TExpected e{QStringLiteral("ellipse"), {QStringLiteral("ELLIPSE")}, {y}, {x}};
            e.Radius = 20;
            e.Ratio = 0.4;
            // MicroStation's roads turn the primary axis by the negated rotation, as the link keys
            // it in (360 - Rotation) and builds its matrix (about z by -Rotation).
            e.Rotation = (ustn ? -rotation : rotation) * Pi / 180;
            e.Handle = handle(LastCreatedHandle);
            expected.push_back(e);
            if (column.Automation) {
                EXPECT_EQ(DrawCadEllipse(x, y, 0, 40, 40, rotation, 30, 100), 1);
                TExpected a{QStringLiteral("elliptical arc"), {QStringLiteral("ELLIPSE")}, {y}, {x}};
                a.Radius = 20;
                a.Ratio = 1;
                a.Rotation = (ustn ? -rotation : rotation) * Pi / 180;
                a.Partial = true;
                a.Start = 30 * Pi / 180;
                a.End = 130 * Pi / 180;
                a.Handle = handle(LastCreatedHandle);
                expected.push_back(a);
            }
        }

        const QString saved = TempFolder + QStringLiteral("drawn.dxf");
        Host->SaveDrawing(saved);
        const QJsonArray entities =
            dxftest::EzdxfScript(QLatin1String(LinesDumpScript), {saved}).value(QStringLiteral("entities")).toArray();
        ASSERT_EQ(size_t(entities.size()), expected.size()) << Host->Trace().join(QLatin1Char('\n')).toStdString();
        for (size_t i = 0; i < expected.size(); ++i)
            CheckEntity(entities.at(qsizetype(i)).toObject(), expected[i]);
    }
}

TEST_F(CadHostDrawLinesTest, TypedTextsThatAreNoDrawingDrawNothing)
{
    UseColumn(THostColumn::AcadDde);
    // A coordinate that is no number, and a polyline of one point: nothing lands anywhere.
    Host->TypeInput(QStringLiteral("_LINE 1,2,0 x,4,0\r\r"));
    Host->TypeInput(QStringLiteral("_PLINE 1,2\r\r"));
    Host->TypeInput(QStringLiteral("_CIRCLE 1,2,0 -5\r"));
    EXPECT_EQ(Host->Drawing()->Get_ModelSpace()->Get_Count(), 0);
    // A known variable set by name; an unknown name stays a command the host does not know.
    Host->TypeInput(QStringLiteral("CMLSCALE 2.5\r"));
    EXPECT_EQ(Host->Variable(QStringLiteral("CMLSCALE")).toDouble(), 2.5);
    EXPECT_EQ(SetCadSystemVariable(QStringLiteral("CMLSTYLE"), QStringLiteral("ROAD")), 1);
    EXPECT_EQ(Host->Variable(QStringLiteral("CMLSTYLE")).toString(), QStringLiteral("ROAD"));
}

TEST_F(CadHostDrawLinesTest, UnsafeStyleAndVariableValuesArriveAsValuesAndRunNothing)
{
    // Each would be read as AutoLISP or end the command line were it typed: it goes as a
    // (command ...) call, and the host takes it whole as the style's name or the variable's text.
    const QString values[] = {QStringLiteral("(command \"_ERASE\" \"_ALL\" \"\")"), QStringLiteral("!erase"),
                              QStringLiteral("  (princ)"), QStringLiteral("A\r_ERASE _ALL\r")};
    for (const QString &product : {QStringLiteral("AutoCAD"), QStringLiteral("Bricscad")})
        for (const QString &value : values) {
            SCOPED_TRACE((product + QLatin1Char(' ') + value).toStdString());
            UseColumn(THostColumn::AcadDde, product);
            ASSERT_GT(DrawCadLine(1, 2, 0, 3, 4, 0), 0);
            CachedCadLineType = QStringLiteral("#2") + value;
            const double xs[] = {10, 20}, ys[] = {30, 40};
            EXPECT_GT(DrawCadMultiline(xs, ys, 2), 0);
            CachedCadLineType.clear();
            EXPECT_EQ(SetCadSystemVariable(QStringLiteral("USERS1"), value), 1);
            // A number variable does not take a text: it is left as it was, and nothing else runs.
            SetCadSystemVariable(QStringLiteral("CMLSCALE"), value);
            EXPECT_EQ(Host->Variable(QStringLiteral("CMLSCALE")).toDouble(), 1.0);

            const auto space = Host->Drawing()->Get_ModelSpace();
            ASSERT_EQ(space->Get_Count(), 2) << Host->Trace().join(QLatin1Char('\n')).toStdString();
            const auto line = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(space->Item(0));
            ASSERT_TRUE(line);
            ASSERT_EQ(line->Get_VertexCount(), 2);
            EXPECT_EQ(line->Get_Vertex(0).X, 2);
            EXPECT_EQ(line->Get_Vertex(1).Y, 3);
            const auto multiline = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(space->Item(1));
            ASSERT_TRUE(multiline);
            EXPECT_EQ(multiline->Get_Linetype(), QStringLiteral("#2") + value);
            ASSERT_EQ(multiline->Get_VertexCount(), 2);
            EXPECT_EQ(multiline->Get_Vertex(1).X, 40);
            EXPECT_EQ(multiline->Get_Vertex(1).Y, 20);
            EXPECT_EQ(Host->Variable(QStringLiteral("CMLSTYLE")).toString(), value);
            EXPECT_EQ(Host->Variable(QStringLiteral("USERS1")).toString(), value);
        }
}
