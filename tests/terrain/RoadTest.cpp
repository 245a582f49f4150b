// The road tool's computations: chainage texts, locating points on the axis, the settings file,
// and the descriptions, mileage and crossbars as the sequences of drawing calls they make, written
// by hand for small axes whose geometry can be worked out on paper.
#include "Road.h"

#include "CadModelImpl.h"
#include "GeoTable.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

QString RoadNum(double aValue)
{
    return FloatToFixedStr(3, std::fabs(aValue) < 5e-4 ? 0.0 : aValue);
}

// Every call as one line; points as "x,y" with 3 decimals, line breaks of texts as "|".
class TRoadRecordingCanvas : public IRoadCanvas
{
public:
    void SetBatch(bool On) override { Calls << QStringLiteral("Batch(%1)").arg(On ? 1 : 0); }
    double ActiveTextHeight() override { return 2.0; }
    void SetLayer(const QString &Layer) override { Calls << QStringLiteral("Layer(%1)").arg(Layer); }
    void SetColor(int Color) override { Calls << QStringLiteral("Color(%1)").arg(Color); }
    void SetTextHeight(double Height) override { Calls << QStringLiteral("Height(%1)").arg(RoadNum(Height)); }
    void SetAngle(double Degrees) override { Calls << QStringLiteral("Angle(%1)").arg(RoadNum(Degrees)); }
    void SetJustification(int Code) override { Calls << QStringLiteral("Just(%1)").arg(Code); }
    void Line(double X1, double Y1, double X2, double Y2) override
    {
        Calls << QStringLiteral("Line(%1,%2 %3,%4)").arg(RoadNum(X1), RoadNum(Y1), RoadNum(X2), RoadNum(Y2));
    }
    void Rectangle(double X1, double Y1, double X2, double Y2) override
    {
        Calls << QStringLiteral("Rect(%1,%2 %3,%4)").arg(RoadNum(X1), RoadNum(Y1), RoadNum(X2), RoadNum(Y2));
    }
    void Text(const QString &Text, double X, double Y) override
    {
        QString t = Text;
        t.replace(QLatin1Char('\r'), QLatin1Char('|'));
        Calls << QStringLiteral("Text(%1 %2,%3)").arg(t, RoadNum(X), RoadNum(Y));
    }
    void Block(const QString &Name, double X, double Y, double Scale) override
    {
        Calls << QStringLiteral("Block(%1 %2,%3 %4)").arg(Name, RoadNum(X), RoadNum(Y), RoadNum(Scale));
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const QString &call : Calls)
            if (call.startsWith(QLatin1String("Text(")))
                texts << call.mid(5, call.lastIndexOf(QLatin1Char(' ')) - 5);
        return texts;
    }
    QStringList Calls;
};

TRoadAxis RoadAxisOf(std::vector<std::array<double, 3>> aVertices)
{
    TRoadAxis axis;
    for (const auto &v : aVertices) {
        axis.X.push_back(v[0]);
        axis.Y.push_back(v[1]);
        axis.Bulge.push_back(v[2]);
    }
    return axis;
}

TRoadNames RoadNamesForTests()
{
    TRoadNames names;
    names.SetDefaultLabels();
    return names;
}

TRoadSettings RoadSettingsForTests()
{
    TRoadSettings s;
    s.PzTh = 1.6;
    s.KmTh = 1.25;
    return s;
}

QString RoadJoined(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n'));
}

// Straight 100 m, an arc of radius 200 turning left by 30 degrees, straight 100 m.
TRoadAxis RoadArcAxis()
{
    const double pi = std::numbers::pi;
    const double ex = 100 + 200 * std::cos(-pi / 3), ey = 200 + 200 * std::sin(-pi / 3);
    return RoadAxisOf({{0, 0, 0},
                       {100, 0, std::tan(pi / 6 / 4)},
                       {ex, ey, 0},
                       {ex + 100 * std::cos(pi / 6), ey + 100 * std::sin(pi / 6), 0}});
}

} // namespace

TEST(RoadChainage, FormatChainageCases)
{
    struct TCase {
        int Decimals;
        double Value;
        const char *Text;
    };
    const TCase cases[] = {{2, 1234.5, "1+234.50"}, {0, 12345, "12+345"},   {2, 12.3, "0+012.30"},
                           {0, 100, "0+100"},       {3, 5.0, "0+005.000"},  {0, 999, "0+999"},
                           {0, 1000, "1+000"},      {2, 0, "0+000.00"},     {2, -50, "-0+050.00"},
                           {0, -100, "-0+100"},     {2, -1234.5, "-1+234.50"}, {2, -0.001, "0+000.00"},
                           {1, 950, "0+950.0"}};
    for (const TCase &c : cases)
        EXPECT_EQ(FormatChainage(c.Decimals, c.Value).toStdString(), c.Text) << c.Value;
}

TEST(RoadAxis, StationOnAxisCases)
{
    const TRoadAxis straights = RoadAxisOf({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    struct TCase {
        const char *Name;
        double X, Y, Min, Max;
        bool Found;
        double Station, Offset, FootX, FootY, DirectionDeg;
    };
    const TCase cases[] = {
        // Negative offsets on the left of the axis direction.
        {"left of the first straight", 40, 2, 0, 3, true, 40, -2, 40, 0, 0},
        {"right of the first straight", 40, -2.5, 0, 3, true, 40, 2.5, 40, 0, 0},
        // The vertex between two straights belongs to the earlier segment.
        {"at the inner vertex", 100, 0, 0, 3, true, 100, 0, 100, 0, 0},
        {"on the second straight", 98, 50, 0, 3, true, 150, -2, 100, 50, 90},
        {"farther than the maximum", 40, 3.5, 0, 3, false, 0, 0, 0, 0, 0},
        {"nearer than the minimum", 40, 1, 2, 3, false, 0, 0, 0, 0, 0},
        {"before the start", -0.5, 0, 0, 3, false, 0, 0, 0, 0, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TStationOnAxis at = StationOnAxis(straights, c.X, c.Y, c.Min, c.Max);
        ASSERT_EQ(at.Found, c.Found);
        if (!c.Found)
            continue;
        EXPECT_NEAR(at.Station, c.Station, 1e-9);
        EXPECT_NEAR(at.Offset, c.Offset, 1e-9);
        EXPECT_NEAR(at.FootX, c.FootX, 1e-9);
        EXPECT_NEAR(at.FootY, c.FootY, 1e-9);
        EXPECT_NEAR(at.Direction * 180 / std::numbers::pi, c.DirectionDeg, 1e-9);
    }
}

TEST(RoadAxis, ArcsOfBothSignsAndASemicircle)
{
    const double pi = std::numbers::pi;
    // A quarter circle of radius 10 about (0, 10), counter-clockwise from (0, 0) to (10, 10).
    const TRoadAxis left = RoadAxisOf({{0, 0, std::tan(pi / 8)}, {10, 10, 0}});
    EXPECT_NEAR(left.SegmentLength(0), 5 * pi, 1e-9);
    EXPECT_NEAR(left.SegmentRadius(0), 10, 1e-9);
    // A point 1 m outside the circle at 45 degrees: right of the axis (positive), halfway along.
    const double c45 = std::cos(pi / 4);
    TStationOnAxis at = StationOnAxis(left, 11 * c45, 10 - 11 * c45, 0, 3);
    ASSERT_TRUE(at.Found);
    EXPECT_NEAR(at.Station, 2.5 * pi, 1e-9);
    EXPECT_NEAR(at.Offset, 1, 1e-9);
    EXPECT_NEAR(at.FootX, 10 * c45, 1e-9);
    EXPECT_NEAR(at.FootY, 10 - 10 * c45, 1e-9);
    EXPECT_NEAR(at.Direction, pi / 4, 1e-9);
    // The mirror image: clockwise from (0, 0) to (10, -10); inside the circle is right of it.
    const TRoadAxis right = RoadAxisOf({{0, 0, -std::tan(pi / 8)}, {10, -10, 0}});
    at = StationOnAxis(right, 9 * c45, -10 + 9 * c45, 0, 3);
    ASSERT_TRUE(at.Found);
    EXPECT_NEAR(at.Station, 2.5 * pi, 1e-9);
    EXPECT_NEAR(at.Offset, 1, 1e-9);
    EXPECT_NEAR(at.Direction, -pi / 4, 1e-9);
    // Outside the arc's sweep.
    EXPECT_FALSE(StationOnAxis(left, -1, 10, 0, 3).Found);

    // A semicircle (bulge 1) of chord 20: radius 10, length 10 pi, its middle located.
    const TRoadAxis half = RoadAxisOf({{0, 0, 1}, {20, 0, 0}});
    EXPECT_NEAR(half.SegmentRadius(0), 10, 1e-9);
    EXPECT_NEAR(half.SegmentLength(0), 10 * pi, 1e-9);
    at = StationOnAxis(half, 10, -10.5, 0, 3);
    ASSERT_TRUE(at.Found);
    EXPECT_NEAR(at.Station, 5 * pi, 1e-9);
    EXPECT_NEAR(at.Offset, 0.5, 1e-9);
    double x = 0, y = 0, dir = 0;
    ASSERT_TRUE(half.PointAtDistance(5 * pi, x, y, dir));
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_NEAR(y, -10, 1e-9);
    EXPECT_NEAR(dir, 0, 1e-9);
}

TEST(RoadAxis, FromTheEndReversesVerticesAndBulges)
{
    auto doc = CmDocument::Create();
    auto polyline = doc->Get_ModelSpace()->AddPolyline({{0, 0, 0}, {100, 0, 0}, {150, 50, 0}});
    polyline->SetBulge(1, 0.25);
    const TRoadAxis forward = TRoadAxis::FromEntity(polyline, false);
    const TRoadAxis back = TRoadAxis::FromEntity(polyline, true);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.X, (std::vector<double>{150, 100, 0}));
    EXPECT_EQ(back.Bulge, (std::vector<double>{-0.25, 0, 0}));
    EXPECT_NEAR(back.Length(), forward.Length(), 1e-9);
    // Chainage 0 at the drawn polyline's last vertex; the arc keeps its geometry.
    EXPECT_TRUE(StationOnAxis(back, 150, 50, 0, 0.001).Found);
    EXPECT_NEAR(StationOnAxis(back, 150, 50, 0, 0.001).Station, 0, 1e-9);
    EXPECT_NEAR(back.SegmentRadius(0), forward.SegmentRadius(1), 1e-9);
    // Anything but a polyline gives no axis.
    auto text = doc->Get_ModelSpace()->AddText(QStringLiteral("x"), TCadPoint3D{0, 0, 0}, 1.0);
    EXPECT_EQ(TRoadAxis::FromEntity(text, false).Count(), 0);
}

TEST(RoadSettingsFile, PresentAndAbsent)
{
    QTemporaryDir dir;
    TRoadNames names = RoadNamesForTests();
    names.lenPP = 20;
    EXPECT_FALSE(ReadRoadsIni(dir.filePath(QStringLiteral("Roads.ini")), names));
    EXPECT_EQ(names.HM, QStringLiteral("HM"));
    EXPECT_EQ(names.PLK, QStringLiteral("PŁK"));
    EXPECT_EQ(names.lenPP, 20);

    QFile file(dir.filePath(QStringLiteral("Roads.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Bloki]\r\nHM=HEKTO\r\nTRARR=STRZALKA\r\n[Opcje]\r\nDlugoscProstejPrzejsciowej=25,5\r\n"
               "[labels]\r\nPLK=P\xc5\x81UK\r\nLP=PP\r\n");
    file.close();
    ASSERT_TRUE(ReadRoadsIni(file.fileName(), names));
    EXPECT_EQ(names.HM, QStringLiteral("HEKTO"));
    EXPECT_EQ(names.KM, QStringLiteral("KM"));
    EXPECT_EQ(names.KM1, QStringLiteral("KM1"));
    EXPECT_EQ(names.TRARR, QStringLiteral("STRZALKA"));
    EXPECT_DOUBLE_EQ(names.lenPP, 25.5);
    EXPECT_EQ(names.PLK, QStringLiteral("PŁUK"));
    EXPECT_EQ(names.LP, QStringLiteral("PP"));
    EXPECT_EQ(names.KLK, QStringLiteral("KŁK"));
    EXPECT_EQ(names.W, QStringLiteral("W"));
}

TEST(RoadMileage, StraightAxisGolden)
{
    TRoadRecordingCanvas canvas;
    std::vector<TMileageReportRow> report;
    ASSERT_TRUE(DrawRoadMileage(RoadAxisOf({{0, 0, 0}, {250, 0, 0}}), RoadSettingsForTests(), RoadNamesForTests(),
                                canvas, report));
    const QStringList golden{
        "Batch(1)",
        // The first vertex: no description; the start label behind it and the KM1 block.
        "Angle(90.000)", "Height(1.600)", "Height(1.250)", "Angle(90.000)", "Just(7)",
        "Text(POCZĄTEK PROJEKTOWANEGO ODCINKA|W0=0.00,0.00|km: 0+000.00 -2.500,0.000)", "Block(KM1 0.000,0.000 1.000)",
        // Marks every 100 m, the text 1.5 hk ahead.
        "Angle(90.000)", "Height(1.250)", "Block(HM 100.000,0.000 1.000)", "Just(1)", "Text(0+100 101.875,0.000)",
        "Angle(90.000)", "Height(1.250)", "Block(HM 200.000,0.000 1.000)", "Just(1)", "Text(0+200 201.875,0.000)",
        // The last vertex: the end label ahead of it, W1.
        "Angle(90.000)", "Height(1.600)", "Height(1.250)", "Angle(90.000)", "Just(13)",
        "Text(KONIEC PROJEKTOWANEGO ODCINKA|W1=0.00,250.00|km: 0+250.00 252.500,0.000)",
        "Block(KM1 250.000,0.000 1.000)", "Batch(0)"};
    EXPECT_EQ(RoadJoined(canvas.Calls).toStdString(), RoadJoined(golden).toStdString());
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].X, QStringLiteral("0,000"));
    EXPECT_EQ(report[0].Text, QStringLiteral("POCZĄTEK PROJEKTOWANEGO ODCINKA W0=0.00,0.00 km: 0+000.00"));
    EXPECT_EQ(report[1].Y, QStringLiteral("250,000"));
}

TEST(RoadMileage, BreakPointGetsPZAndABoxOnTheOtherSide)
{
    TRoadRecordingCanvas canvas;
    std::vector<TMileageReportRow> report;
    TRoadSettings settings = RoadSettingsForTests();
    settings.PzLayer = QStringLiteral("OPISY");
    settings.PzCo = 3;
    settings.PzOCo = 8;
    ASSERT_TRUE(DrawRoadMileage(RoadAxisOf({{0, 0, 0}, {100, 0, 0}, {200, 100, 0}}), settings, RoadNamesForTests(),
                                canvas, report));
    const QStringList golden{
        "Batch(1)",
        "Angle(90.000)", "Height(1.600)", "Layer(OPISY)", "Height(1.250)", "Angle(90.000)", "Just(7)",
        "Text(POCZĄTEK PROJEKTOWANEGO ODCINKA|W0=0.00,0.00|km: 0+000.00 -2.500,0.000)", "Block(KM1 0.000,0.000 1.000)",
        // The break point: its leader 40 m to the left across the 45-degree direction, the text
        // 1.3 h further along it, then the second leader to the right and the box W1 there.
        "Angle(45.000)", "Height(1.600)", "Layer(OPISY)", "Color(8)", "Line(100.000,0.000 71.716,28.284)", "Color(3)",
        "Just(6)", "Text(PZ1: km 0+100.00 73.187,29.755)", "Color(8)", "Line(100.000,0.000 128.284,-28.284)",
        "Color(3)", "Rect(128.284,-33.404 142.364,-23.164)", "Just(7)", "Angle(0.000)",
        "Text(W1|x=0.00|y=100.00 135.324,-23.964)",
        // The 100 m mark falls on the vertex: once, as the second segment's first mark.
        "Angle(45.000)", "Height(1.250)", "Block(HM 100.000,0.000 1.000)", "Just(1)", "Text(0+100 101.326,1.326)",
        "Angle(45.000)", "Height(1.250)", "Block(HM 170.711,70.711 1.000)", "Just(1)", "Text(0+200 172.037,72.037)",
        "Angle(45.000)", "Height(1.600)", "Layer(OPISY)", "Height(1.250)", "Angle(45.000)", "Just(13)",
        "Text(KONIEC PROJEKTOWANEGO ODCINKA|W2=100.00,200.00|km: 0+241.42 201.768,101.768)",
        "Block(KM1 200.000,100.000 1.000)", "Batch(0)"};
    EXPECT_EQ(RoadJoined(canvas.Calls).toStdString(), RoadJoined(golden).toStdString());
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[1].Text, QStringLiteral("PZ1: km 0+100.00"));
    EXPECT_EQ(report[1].X, QStringLiteral("0,000"));
    EXPECT_EQ(report[1].Y, QStringLiteral("100,000"));
}

TEST(RoadMileage, ArcOfRadius200WithItsVertexBox)
{
    TRoadRecordingCanvas canvas;
    std::vector<TMileageReportRow> report;
    ASSERT_TRUE(DrawRoadMileage(RoadArcAxis(), RoadSettingsForTests(), RoadNamesForTests(), canvas, report));
    const QStringList texts{
        "POCZĄTEK PROJEKTOWANEGO ODCINKA|W0=0.00,0.00|km: 0+000.00",
        // The straight before the tight arc is longer than the transition: its PPP marker 20 m
        // before the arc.
        "PPP: km 0+080.00|L=20.00 m",
        "PŁK1: km 0+100.00|R=200.00 m|KPP",
        "W1|x=0.00|y=153.59",
        "0+100",
        "0+200",
        "KŁK1: km 0+204.72|L=104.72 m|PPP",
        "KPP: km 0+224.72|L=20.00 m",
        "0+300",
        "KONIEC PROJEKTOWANEGO ODCINKA|W2=76.79,286.60|km: 0+304.72"};
    EXPECT_EQ(RoadJoined(canvas.Texts()).toStdString(), RoadJoined(texts).toStdString());
    // The tangents meet at (153.590, 0); the box's leader runs 35 m away from the arc, along the
    // bisector (-0.2588, 0.9659) reversed.
    const QString calls = RoadJoined(canvas.Calls);
    EXPECT_TRUE(calls.contains(QLatin1String("Line(153.590,0.000 100.000,0.000)\nLine(153.590,0.000 200.000,26.795)\n"
                                             "Line(153.590,0.000 162.649,-33.807)")))
        << calls.toStdString();
    // The 200 m mark on the arc, 100 m along it from its start: at 100 + 200 sin(0.5 rad).
    EXPECT_TRUE(calls.contains(QLatin1String("Block(HM 195.885,24.483 1.000)"))) << calls.toStdString();
    // The KPP marker's report row holds the chainage only.
    ASSERT_EQ(report.size(), 6u);
    EXPECT_EQ(report[4].Text, QStringLiteral("KPP: km 0+224.72"));
}

TEST(RoadMileage, ShortStraightBetweenTwoTightArcs)
{
    const double pi = std::numbers::pi;
    // Arc R 150 to the left by 30 degrees, 30 m straight, arc R 150 to the right by 30 degrees.
    const double b = std::tan(pi / 6 / 4);
    const double x1 = 150 * std::sin(pi / 6), y1 = 150 - 150 * std::cos(pi / 6);
    const double x2 = x1 + 30 * std::cos(pi / 6), y2 = y1 + 30 * std::sin(pi / 6);
    const double cx = x2 + 150 * std::sin(pi / 6), cy = y2 - 150 * std::cos(pi / 6);
    const double x3 = cx, y3 = cy + 150;
    TRoadRecordingCanvas canvas;
    std::vector<TMileageReportRow> report;
    ASSERT_TRUE(DrawRoadMileage(RoadAxisOf({{0, 0, b}, {x1, y1, 0}, {x2, y2, -b}, {x3, y3, 0}}),
                                RoadSettingsForTests(), RoadNamesForTests(), canvas, report));
    const QStringList texts = canvas.Texts();
    // An axis starting with an arc has no start label, one ending with an arc no end label.
    const QStringList golden{"PŁK1: km 0+000.00|R=150.00 m", "KŁK1: km 0+078.54|L=78.54 m|PPP|L=30.00 m",
                             "0+100", "PŁK2: km 0+108.54|R=150.00 m|KPP", "KŁK2: km 0+187.08|L=78.54 m"};
    EXPECT_EQ(RoadJoined(texts).toStdString(), RoadJoined(golden).toStdString());
    EXPECT_FALSE(RoadJoined(canvas.Calls).contains(QLatin1String("Block(KM1")));
}

TEST(RoadMileage, StartChainagesAndBadAxes)
{
    struct TCase {
        double Start;
        QStringList Marks; ///< block and text of each mark
        QString StartKm;
    };
    const TCase cases[] = {
        {950, {"Block(KM 50.000,0.000 1.000)", "Text(1+000 51.875,0.000)", "Block(HM 150.000,0.000 1.000)",
               "Text(1+100 151.875,0.000)"},
         "km: 0+950.00"},
        // Below zero: the sign comes first and 0+000 gets its mark.
        {-50, {"Block(KM1 50.000,0.000 1.000)", "Text(0+000 51.875,0.000)", "Block(HM 150.000,0.000 1.000)",
               "Text(0+100 151.875,0.000)"},
         "km: -0+050.00"},
        {-150, {"Block(HM 50.000,0.000 1.000)", "Text(-0+100 51.875,0.000)", "Block(KM1 150.000,0.000 1.000)",
                "Text(0+000 151.875,0.000)"},
         "km: -0+150.00"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Start);
        TRoadSettings settings = RoadSettingsForTests();
        settings.StartChainage = c.Start;
        TRoadRecordingCanvas canvas;
        std::vector<TMileageReportRow> report;
        ASSERT_TRUE(
            DrawRoadMileage(RoadAxisOf({{0, 0, 0}, {200, 0, 0}}), settings, RoadNamesForTests(), canvas, report));
        QStringList marks;
        for (const QString &call : canvas.Calls)
            if ((call.startsWith(QLatin1String("Block(")) && !call.contains(QLatin1String(" 0.000,0.000")) &&
                 !call.contains(QLatin1String(" 200.000,0.000"))) ||
                (call.startsWith(QLatin1String("Text(")) && !call.contains(QLatin1Char('|'))))
                marks << call;
        EXPECT_EQ(RoadJoined(marks).toStdString(), RoadJoined(c.Marks).toStdString());
        EXPECT_TRUE(report.at(0).Text.endsWith(c.StartKm)) << report.at(0).Text.toStdString();
    }
    // Fewer than two vertices: nothing drawn, the report left as it was.
    TRoadRecordingCanvas canvas;
    std::vector<TMileageReportRow> report{{"1", "2", "kept"}};
    EXPECT_FALSE(DrawRoadMileage(RoadAxisOf({{0, 0, 0}}), RoadSettingsForTests(), RoadNamesForTests(), canvas, report));
    EXPECT_TRUE(canvas.Calls.isEmpty());
    ASSERT_EQ(report.size(), 1u);
}

TEST(RoadCrossbars, WidthZeroDrawsThirtyMetres)
{
    TRoadRecordingCanvas canvas;
    TRoadCrossbars bars;
    TRoadSettings settings = RoadSettingsForTests();
    settings.PoOd = 0;
    settings.PoLayer = QStringLiteral("POPRZ");
    settings.PoLCo = 1;
    settings.PoTCo = 2;
    settings.PoTh = 1.6;
    settings.StartChainage = 1000;
    const TRoadAxis axis = RoadAxisOf({{0, 0, 0}, {100, 0, 0}});
    EXPECT_FALSE(bars.DrawAt(axis, settings, RoadNamesForTests(), 50, 3.5, canvas, nullptr));
    EXPECT_TRUE(canvas.Calls.isEmpty());
    ASSERT_TRUE(bars.DrawAt(axis, settings, RoadNamesForTests(), 50, 1, canvas, nullptr));
    const QStringList golden{"Angle(90.000)", "Layer(POPRZ)", "Color(1)", "Line(50.000,-15.000 50.000,15.000)",
                             "Color(2)", "Block(TRARR 50.500,13.000 1.000)", "Block(TRARR 50.500,-13.000 1.000)",
                             "Just(13)", "Height(1.600)", "Text(LP-1 52.200,13.000)",
                             // The chainage adds the start chainage, as the mileage does.
                             "Text(1+050.00 52.200,-13.000)"};
    EXPECT_EQ(RoadJoined(canvas.Calls).toStdString(), RoadJoined(golden).toStdString());
    ASSERT_EQ(bars.Report.size(), 1u);
    const TCrossbarReportRow &row = bars.Report[0];
    EXPECT_EQ(QStringList({row.Lp, row.Km, row.M, row.Z, row.X, row.Y}),
              (QStringList{"1", "1", "50,00", "", "0", "50"}));
}

TEST(RoadCrossbars, SpacingDrawsEveryPlaceUpToTheEnd)
{
    struct TCase {
        double Length, Spacing;
        int Count;
    };
    // 0.1 added 10 times is not 1.0: the places are i * s, so the last one stays.
    const TCase cases[] = {{100, 25, 5}, {1.0, 0.1, 11}, {100, 30, 4}, {100, 200, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Spacing);
        TRoadRecordingCanvas canvas;
        TRoadCrossbars bars;
        EXPECT_EQ(bars.DrawSpaced(RoadAxisOf({{0, 0, 0}, {c.Length, 0, 0}}), RoadSettingsForTests(),
                                  RoadNamesForTests(), c.Spacing, canvas, nullptr),
                  c.Count);
        EXPECT_EQ(bars.Counter, c.Count);
        EXPECT_EQ(int(bars.Report.size()), c.Count);
    }
    TRoadRecordingCanvas canvas;
    TRoadCrossbars bars;
    const TRoadAxis axis = RoadAxisOf({{0, 0, 0}, {100, 0, 0}});
    for (double bad : {0.0, -5.0, std::nan("")})
        EXPECT_EQ(bars.DrawSpaced(axis, RoadSettingsForTests(), RoadNamesForTests(), bad, canvas, nullptr), -1);
    EXPECT_TRUE(canvas.Calls.isEmpty());
    EXPECT_EQ(RoadJoined(canvas.Texts()), QString());
}

TEST(RoadCrossbars, CollectFindsLabelsLeftOfTheAxisByTheirPrefix)
{
    const TRoadAxis axis = RoadAxisOf({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}});
    TRoadSettings settings = RoadSettingsForTests();
    settings.PoLayer = QStringLiteral("POPRZ");
    const TRoadNames names = RoadNamesForTests();
    auto doc = CmDocument::Create();
    auto space = doc->Get_ModelSpace();
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    const double pi = std::numbers::pi;
    // A label as drawn: 13 m left of the axis (width 30), 2.2 m ahead of its crossbar, running
    // along the crossbar (direction of the axis less a right angle).
    const auto label = [&](const QString &aText, double aX, double aY, double aAxisDir, const QString &aLayer,
                           const QString &aHandle) {
        auto t = space->AddText(aText, TCadPoint3D{aX, aY, 0}, 1.0);
        t->Set_Rotation(std::fmod(aAxisDir - pi / 2 + 2 * pi, 2 * pi));
        t->Set_LayerName(aLayer);
        t->Set_Handle(aHandle);
        entities.push_back(t);
    };
    label("LP-3", 10 + 2.2, 13, 0, "POPRZ", "A1");      // chainage 10
    label("LP-1", 87, 60 + 2.2, pi / 2, "POPRZ", "A2"); // chainage 160
    label("LP-2", 50 + 2.2, 13, 0, "POPRZ", "A3");      // chainage 50
    label("X-4", 60 + 2.2, 13, 0, "POPRZ", "A4");       // not the prefix
    label("LP-5", 70 + 2.2, 13, 0, "INNA", "A5");       // another layer
    label("LP-0", 80 + 2.2, 13, 0, "POPRZ", "A6");      // not a positive number
    label("LP-6", 30 + 2.2, -13, 0, "POPRZ", "A7");     // right of the axis
    TRoadCrossbars bars;
    std::vector<TRoadCrossbar> found = bars.Collect(axis, settings, names, entities);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].lp, 3);
    EXPECT_EQ(found[0].handle, QStringLiteral("A1"));
    EXPECT_NEAR(found[0].d, 10, 1e-9);
    EXPECT_NEAR(found[1].d, 160, 1e-9);
    EXPECT_NEAR(found[1].x, 100, 1e-9);
    EXPECT_NEAR(found[1].y, 60, 1e-9);
    EXPECT_NEAR(found[2].d, 50, 1e-9);
}

TEST(RoadCrossbars, HeightCompletedFromTheTable)
{
    TGeoTable table;
    table.SetGeoTableType(gttMemory);
    table.SetActive(true);
    // Axis along X at northing 0: 1 m left is northing +1, 3 m right is northing -3; a point
    // farther than 1 m from the crossbar and one beyond the search line are not candidates.
    table.AddPoint(QStringLiteral("1"), QString(), 1.0, 50.0, 100.0);
    table.AddPoint(QStringLiteral("2"), QString(), -3.0, 50.5, 104.0);
    table.AddPoint(QStringLiteral("3"), QString(), 0.0, 52.0, 90.0);
    table.AddPoint(QStringLiteral("4"), QString(), 11.0, 50.0, 80.0);
    TRoadCrossbars bars;
    TRoadSettings settings = RoadSettingsForTests();
    settings.CompleteHeights = true;
    bars.AddReportRow(settings, 1, 0, 0, 50, 50, &table);
    ASSERT_EQ(bars.Report.size(), 1u);
    EXPECT_EQ(bars.Report[0].Z, QStringLiteral("101,00"));

    // Exactly on the axis: its own height; one side only: none.
    double h = 0;
    TGeoTable one;
    one.SetGeoTableType(gttMemory);
    one.SetActive(true);
    one.AddPoint(QStringLiteral("1"), QString(), 0.0, 50.0, 77.0);
    ASSERT_TRUE(CrossbarHeightFromTable(one, 0, 0, 50, 10, 1, h));
    EXPECT_DOUBLE_EQ(h, 77.0);
    TGeoTable side;
    side.SetGeoTableType(gttMemory);
    side.SetActive(true);
    side.AddPoint(QStringLiteral("1"), QString(), 2.0, 50.0, 77.0);
    side.AddPoint(QStringLiteral("2"), QString(), 4.0, 50.0, 78.0);
    EXPECT_FALSE(CrossbarHeightFromTable(side, 0, 0, 50, 10, 1, h));
    // Not asked for: no height.
    settings.CompleteHeights = false;
    bars.AddReportRow(settings, 2, 0, 0, 50, 50, &table);
    EXPECT_EQ(bars.Report[1].Z, QString());
}
