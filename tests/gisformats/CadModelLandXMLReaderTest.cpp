// The LandXML reader: a road of a line, a clothoid and an arc with a profile of a circular and a
// parabolic vertical curve against values computed by tests/data/gisformats/landxml/make_road.py;
// surfaces; curve directions; and files that are broken or hold geometry that is not drawn.
#include "CadModelLandXMLReader.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"

#include "GisFormatsTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include <numbers>

namespace {

// Walks the model space from first to last, so the result keeps the order in which the reader
// added the entities; tests pair faces with the source by that order. Names are compared exactly.
std::vector<std::shared_ptr<ICadModelEntity>> OnLayer(const std::shared_ptr<CmDocument> &aDoc, const QString &aLayer)
{
    std::vector<std::shared_ptr<ICadModelEntity>> result;
    const auto ms = aDoc->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i)
        if (const auto e = ms->Item(i); e && e->Get_LayerName() == aLayer)
            result.push_back(e);
    return result;
}

// For layers that must hold a single polyline. The result is null when the count differs or the
// entity is of another kind, so callers assert it before use. The count is checked with EXPECT
// because ASSERT returns without a value and cannot stand in a function that returns one.
std::shared_ptr<ICadModelPolylineEntity> OnlyPolyline(const std::shared_ptr<CmDocument> &aDoc, const QString &aLayer)
{
    const auto entities = OnLayer(aDoc, aLayer);
    EXPECT_EQ(entities.size(), 1u) << aLayer.toStdString();
    return entities.size() == 1 ? std::dynamic_pointer_cast<ICadModelPolylineEntity>(entities[0]) : nullptr;
}

/// Z of a 3D polyline where it passes nearest to (E, N), interpolated along the segment; the
/// plane distance to that point in aDistance.
double ZNear(const std::shared_ptr<ICadModelPolylineEntity> &aPoly, double aE, double aN, double &aDistance)
{
    // Larger than any real distance, so the first segment always replaces it. A polyline with
    // fewer than two vertices has no segment and leaves this value, which then fails the caller's
    // distance check.
    aDistance = 1e300;
    double z = 0;
    for (int i = 0; i + 1 < aPoly->Get_VertexCount(); ++i) {
        const TCadPoint3D a = aPoly->Get_Vertex(i), b = aPoly->Get_Vertex(i + 1);
        const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
        // The point is projected onto the line through a and b, and the parameter is held to 0..1
        // so that the nearest place stays on the segment. From (0, 0) to (10, 0), a point at x =
        // 12 gives 1.2, held to 1, the end vertex. A segment of zero length takes its start
        // instead of dividing by zero.
        const double t = len2 > 0 ? std::clamp(((aE - a.X) * dx + (aN - a.Y) * dy) / len2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(a.X + t * dx - aE, a.Y + t * dy - aN);
        if (d < aDistance) {
            aDistance = d;
            // The height follows the same parameter as the plan position, which holds for straight
            // segments; for an arc segment it would measure along the chord.
            z = a.Z + t * (b.Z - a.Z);
        }
    }
    return z;
}

// The outcome of one reading. The document is created with the struct and kept also when the
// reading fails, so a test can look at what was added before the fault.
struct TReadResult {
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    bool Ok = false;
    QString Error;
    QStringList Warnings;
};

// The reader works from a path, so the text goes into a temporary folder that is removed on
// return; what the tests need is copied into the result first. The name plik.xml matters, as
// messages are expected to contain it.
TReadResult ReadText(const QByteArray &aXml, bool aPolyArc3d = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plik.xml"));
    EXPECT_TRUE(gisformatstest::WriteFile(path, aXml));
    TReadResult r;
    TCadModelLandXMLReader reader(r.Doc);
    // Has to be set before ReadFile, during which the arcs of a profile are turned into vertices
    // or kept as arcs.
    reader.PolyArc3dSupported = aPolyArc3d;
    r.Ok = reader.ReadFile(path);
    r.Error = reader.ErrorText();
    r.Warnings = reader.Warnings();
    return r;
}

QByteArray LandXml(const char *aBody)
{
    return QByteArray("<?xml version=\"1.0\"?>\n<LandXML version=\"1.2\">\n") + aBody + "</LandXML>\n";
}

} // namespace

TEST(LandXmlReader, RoadMatchesTheDesignComputedBesideTheFixture)
{
    const QString folder = QStringLiteral(CARTHIS_TEST_DATA "/gisformats/landxml/");
    auto doc = CmDocument::Create();
    TCadModelLandXMLReader reader(doc);
    ASSERT_TRUE(reader.ReadFile(folder + QStringLiteral("road.xml"))) << reader.ErrorText().toStdString();
    EXPECT_TRUE(reader.Warnings().isEmpty()) << reader.Warnings().join(u'\n').toStdString();

    // The surface: two closed triangles written as 3D faces, easting in X.
    const auto faces = OnLayer(doc, QStringLiteral("Teren żółw & co"));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(reader.FaceCount(), 2);
    const auto first = std::dynamic_pointer_cast<ICadModelPolylineEntity>(faces[0]);
    const auto second = std::dynamic_pointer_cast<ICadModelPolylineEntity>(faces[1]);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->Get_Closed());
    // Kind 6 marks the closed polyline as a 3D face.
    EXPECT_EQ(first->Get_PolyType(), 6);
    EXPECT_EQ(first->Get_VertexCount(), 3);
    // The file gives northing, easting and height, while the drawing has easting in X. A swap of
    // the two would show here as (5000, 3000).
    EXPECT_TRUE(first->Get_Vertex(0).IsEqual(TCadPoint3D{3000, 5000, 100}));
    EXPECT_TRUE(second->Get_Vertex(1).IsEqual(TCadPoint3D{3010.25, 5010.5, 103.125}));

    const auto axis = OnlyPolyline(doc, QStringLiteral("Oś główna"));
    const auto road3d = OnlyPolyline(doc, QStringLiteral("Niweleta"));
    ASSERT_TRUE(axis && road3d);
    EXPECT_EQ(axis->Get_EntityType(), cmePolyarc) << "the arc stays an arc in 2D";
    EXPECT_NEAR(axis->Length(), 250.0, 0.002);
    // The reader's arc option is left alone here, so the 3D line comes as plain vertices even
    // where the axis below it is an arc.
    EXPECT_EQ(road3d->Get_EntityType(), cmePolyline);

    QFile expected(folder + QStringLiteral("road_expected.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly | QIODevice::Text));
    int samples = 0;
    // Each line of the expected values holds station, easting, northing and height, parted by
    // single spaces; blank lines and lines starting with # are passed over.
    while (!expected.atEnd()) {
        const QString line = QString::fromUtf8(expected.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 4);
        const double station = f[0].toDouble(), e = f[1].toDouble(), n = f[2].toDouble(), z = f[3].toDouble();
        TCadPoint3D closest;
        double fromBegin = 0, fromSegment = 0, fromRef = 0;
        int segment = 0;
        ASSERT_TRUE(axis->GetClosestPointEx(TCadPoint3D{e, n, 0}, closest, fromBegin, fromSegment, fromRef, segment));
        // The clothoid is drawn within 0.01 of the curve; the rest is exact to the file's 0.1 mm.
        EXPECT_LT(closest.Distance2D(TCadPoint3D{e, n, 0}), 0.011) << "station " << station;
        // The alignment starts at station 1000, so the distance along the axis is added to that:
        // 50 from the beginning is station 1050.
        EXPECT_NEAR(1000 + fromBegin, station, 0.01) << "station " << station;
        double distance = 0;
        // The height is read from the 3D line at the place nearest to the expected point. The
        // distance is checked as well, since a good height at the wrong place would prove nothing.
        EXPECT_NEAR(ZNear(road3d, e, n, distance), z, 0.002) << "station " << station;
        EXPECT_LT(distance, 0.011) << "station " << station;
        ++samples;
    }
    // Without this count an empty or shortened file of expected values would let the loop pass
    // with little or nothing compared.
    EXPECT_EQ(samples, 14);
    EXPECT_TRUE(road3d->Get_Vertex(0).SameAs(TCadPoint3D{0, 0, 100}, 1e-6));
    // The end is given to four decimals, hence a tolerance of 1e-3 here against 1e-6 at the start,
    // whose values are exact.
    EXPECT_TRUE(road3d->Get_Vertex(road3d->Get_VertexCount() - 1).SameAs(TCadPoint3D{244.9353, 33.0325, 101}, 1e-3));
}

TEST(LandXmlReader, CurveDirectionsAndTheOptionalCurveType)
{
    // A quarter circle about (0, 0) from (10, 0) to (0, 10), written northing first.
    const char *curve = "<Alignments><Alignment name=\"A\"><CoordGeom>"
                        "<Curve %1><Start>0 10</Start><Center>0 0</Center><End>10 0</End></Curve>"
                        "</CoordGeom></Alignment></Alignments>";
    // The bulge is the tangent of a quarter of the swept angle, positive when turning left.
    // Counter-clockwise from (10, 0) to (0, 10) is 90 degrees, so tan(22.5°), about 0.414.
    // Clockwise the same ends are joined the long way round, 270 degrees, so -tan(67.5°), about
    // -2.414.
    struct Case {
        const char *Attributes;
        double Bulge;
    } const cases[] = {
        {"rot=\"ccw\" crvType=\"arc\"", std::tan(std::numbers::pi / 8)},
        {"rot=\"cw\" crvType=\"chord\"", std::tan(-3 * std::numbers::pi / 8)},
        {"rot=\"ccw\"", std::tan(std::numbers::pi / 8)}, // crvType is optional
    };
    for (const Case &c : cases) {
        const TReadResult r = ReadText(LandXml(QString::fromLatin1(curve).arg(QLatin1String(c.Attributes)).toUtf8()));
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        // The cast to the polyarc type fails if the curve was broken up into straight pieces, and
        // the bulge of segment 0 can be read just from that type.
        const auto axis = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(OnlyPolyline(r.Doc, QStringLiteral("A")));
        ASSERT_TRUE(axis) << c.Attributes;
        EXPECT_TRUE(axis->Get_Vertex(0).IsEqual(TCadPoint3D{10, 0, 0}));
        EXPECT_NEAR(axis->GetBulge(0), c.Bulge, 1e-12) << c.Attributes;
    }
}

TEST(LandXmlReader, FacesFindTheirPointsByEveryKindOfIdentifier)
{
    // Each point's northing tells it apart: "7" and "07" are two points, numbers far apart fall
    // in different parts of the table, a number too large for it and a text are kept by name.
    struct Pt {
        const char *Id;
        double N;
    } const pts[] = {{"1", 1}, {"7", 7}, {"07", 70}, {"4097", 4097}, {"300000", 3e5}, {"999999999", 9e8},
                     {"A-1", 11}, {"0", 0.5}, {"4096", 4096}};
    QByteArray xml = "<Surfaces><Surface name=\"S\"><Definition><Pnts>";
    for (const Pt &p : pts)
        xml += QStringLiteral("<P id=\"%1\">%2 100 5</P>").arg(QLatin1String(p.Id)).arg(p.N, 0, 'f', 1).toUtf8();
    xml += "</Pnts><Faces>";
    // These are positions in pts and not identifiers: {2, 5, 6} is the face of "07", "999999999"
    // and "A-1". Mixing kinds within one face makes the lookup change its way from one corner to
    // the next.
    const int faces[][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {2, 5, 6}};
    for (const auto &f : faces)
        xml += QStringLiteral("<F>%1 %2 %3</F>").arg(QLatin1String(pts[f[0]].Id), QLatin1String(pts[f[1]].Id),
                                                     QLatin1String(pts[f[2]].Id)).toUtf8();
    xml += "</Faces></Definition></Surface></Surfaces>";
    const TReadResult r = ReadText(LandXml(xml.constData()));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const auto read = OnLayer(r.Doc, QStringLiteral("S"));
    ASSERT_EQ(read.size(), std::size(faces));
    // Faces come back in file order, so read[i] belongs to faces[i]. The easting 100 and the
    // height 5 are the same for every point, which leaves the northing to tell which point was
    // found.
    for (size_t i = 0; i < std::size(faces); ++i) {
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(read[i]);
        ASSERT_TRUE(poly);
        ASSERT_EQ(poly->Get_VertexCount(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(poly->Get_Vertex(k).IsEqual(TCadPoint3D{100, pts[faces[i][k]].N, 5})) << i << " " << k;
    }
    // A number that is not there, also one in a part of the table that has points.
    for (const char *missing : {"4098", "8", "0007", "999999998"}) {
        // The points present are chosen close to the ones asked for: 4097 beside 4098, 7 beside 8
        // and 0007, 999999999 beside 999999998. An empty place in the table must not count as a
        // point at zero, and leading zeros must not be dropped.
        const TReadResult m = ReadText(LandXml(QStringLiteral(
            "<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"4097\">1 2 3</P><P id=\"7\">1 3 3</P>"
            "<P id=\"999999999\">2 2 3</P></Pnts><Faces><F>4097 7 %1</F></Faces></Definition></Surface></Surfaces>")
                                                  .arg(QLatin1String(missing))
                                                  .toUtf8()
                                                  .constData()));
        EXPECT_FALSE(m.Ok) << missing;
        // The identifier is looked for in quotes, so that a longer number containing the same
        // digits does not satisfy the check.
        EXPECT_TRUE(m.Error.contains(QStringLiteral("\"%1\"").arg(QLatin1String(missing)))) << m.Error.toStdString();
    }
}

TEST(LandXmlReader, FaceTextsSplitAtAnyBlanksAndNameTheirPoints)
{
    // Each case: the text of the one face; the northings of its vertices when it is drawn, or
    // the identifier the error names, or neither when the face is left out as not a triangle.
    struct Case {
        // Identifiers are matched as written, so "03", "+3" and "3x" name no point although a
        // number parser could make 3 of them. 4294967297 is 2^32 + 1 and would turn into the
        // existing point 1 if it were cut to 32 bits. Four identifiers, or two, or none, make no
        // triangle, even when each of them exists.
        const char *Face;
        std::vector<double> Northings;
        const char *Missing;
    } const cases[] = {
        {"1 2 3", {1, 2, 3}, nullptr},
        {"\t1\n2   3 \r\n", {1, 2, 3}, nullptr},
        {"10 1 2", {10, 1, 2}, nullptr},
        {"A 10 1", {11, 10, 1}, nullptr},
        {"1 2 3 10", {}, nullptr},
        {"1 2", {}, nullptr},
        {"", {}, nullptr},
        {"1 2 03", {}, "03"},
        {"1 2 +3", {}, "+3"},
        {"1 2 3x", {}, "3x"},
        {"1 2 4294967297", {}, "4294967297"}, // ten digits, one past 32 bits
        {"4 1 2", {}, "4"},
    };
    for (const Case &c : cases) {
        // Names the face text in any failure below, since the checks inside the loop do not repeat
        // it.
        SCOPED_TRACE(c.Face);
        const TReadResult r = ReadText(LandXml(
            QStringLiteral("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 0 5</P><P id=\"2\">2 0 5</P>"
                           "<P id=\"3\">3 0 5</P><P id=\"10\">10 0 5</P><P id=\"A\">11 0 5</P></Pnts><Faces><F>%1</F>"
                           "</Faces></Definition></Surface></Surfaces>")
                .arg(QString::fromUtf8(c.Face))
                .toUtf8()
                .constData()));
        const auto faces = OnLayer(r.Doc, QStringLiteral("S"));
        // Asked first, because a case with a missing point has an empty list of northings too and
        // would otherwise be taken for a face that is just left out.
        if (c.Missing) {
            EXPECT_FALSE(r.Ok);
            EXPECT_TRUE(r.Error.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.Missing)))) << r.Error.toStdString();
            EXPECT_TRUE(faces.empty());
            continue;
        }
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        if (c.Northings.empty()) {
            EXPECT_TRUE(faces.empty());
            // A face that is not a triangle does not stop the reading: the file is accepted and
            // the warning gives the number of such faces, here 1.
            EXPECT_TRUE(r.Warnings.join(u'\n').contains(QStringLiteral("trzech punktów: 1"))) << r.Warnings.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(faces.size(), 1u);
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(faces[0]);
        ASSERT_TRUE(poly);
        ASSERT_EQ(poly->Get_VertexCount(), 3);
        // The northing lands in Y, and the order of the vertices must be that of the text: "10 1
        // 2" gives 10, 1, 2 and not a sorted list.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(poly->Get_Vertex(k).Y, c.Northings[size_t(k)]) << k;
    }
}

TEST(LandXmlReader, PointNumbersReadExactlyAsTheInvariantConversion)
{
    // Texts of every shape, and many random decimals of up to 17 digits: each coordinate must
    // be the very double that std::from_chars gives for the text.
    std::vector<std::string> texts{"0.1",   "-0.0",          "0",         "+12.5",          "123456789012.345",
                                   "1234567890123.456", "5560000.015", "1e3", "1.", ".5", "-.5", "0007.25",
                                   "999999999999999", "9999999999999999", "0.000000000000001", "-5560000.999"};
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string t = rng() % 4 == 0 ? "-" : "";
        // One to ten digits before the point and none to seven after it: at most 17 digits, which
        // goes beyond what a double can hold exactly as an integer and so puts the rounding to the
        // test. Leading zeros occur as well.
        const int whole = 1 + int(rng() % 10), fraction = int(rng() % 8);
        for (int k = 0; k < whole; ++k)
            t += char('0' + rng() % 10);
        if (fraction > 0) {
            t += '.';
            for (int k = 0; k < fraction; ++k)
                t += char('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    QByteArray xml = "<Surfaces><Surface name=\"S\"><Definition><Pnts>";
    // The text under test is the northing, and the point's identifier is its position plus one, so
    // the text at index i belongs to point i + 1.
    for (size_t i = 0; i < texts.size(); ++i)
        xml += "<P id=\"" + QByteArray::number(qulonglong(i + 1)) + "\">" + QByteArray::fromStdString(texts[i]) + " 1 2</P>";
    xml += "</Pnts><Faces>";
    // Points reach the drawing just through faces, so they are taken three at a time. With 16
    // fixed and 3000 random texts this makes 1005 faces, and the one text left over at the end is
    // not compared.
    for (size_t i = 0; i + 2 < texts.size(); i += 3)
        xml += "<F>" + QByteArray::number(qulonglong(i + 1)) + " " + QByteArray::number(qulonglong(i + 2)) + " " +
               QByteArray::number(qulonglong(i + 3)) + "</F>";
    xml += "</Faces></Definition></Surface></Surfaces>";
    const TReadResult r = ReadText(LandXml(xml.constData()));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const auto read = OnLayer(r.Doc, QStringLiteral("S"));
    ASSERT_EQ(read.size(), texts.size() / 3);
    // The text at index i is corner i % 3 of face i / 3: index 7 is corner 1 of face 2.
    for (size_t i = 0; i < read.size() * 3; ++i) {
        std::string_view text = texts[i];
        // std::from_chars does not accept a leading plus sign, while the reader has to; the sign
        // is taken off for the reference value alone.
        if (text.front() == '+')
            text.remove_prefix(1);
        double want = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), want);
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << texts[i];
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(read[i / 3]);
        ASSERT_TRUE(poly);
        const double got = poly->Get_Vertex(int(i % 3)).Y;
        // The bits are compared because == treats -0.0 and 0.0 as equal, and a tolerance would
        // hide an error in the last digit.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << texts[i];
    }
}

TEST(LandXmlReader, LargeSurfaceKeepsFileOrderAndTheFacesBeforeABadOne)
{
    // A surface large enough to have its faces made beside the parse (40,000 points, 79,202
    // faces): every face in file order with its own points, closed and kind 6, on the surface's
    // layer; and a face naming a missing point near the end stops the reading with every face
    // before it in the document, none after it.
    constexpr int n = 200;
    // The quarter is exact both in binary and in the two decimals written, so vertices can be
    // compared without a tolerance. The northing is different for each point, so a wrong point
    // cannot pass unseen.
    const auto northing = [](int id) { return double(id) + 0.25; };
    QByteArray points = "<Surfaces><Surface name=\"Teren\"><Definition><Pnts>\n";
    for (int id = 1; id <= n * n; ++id)
        points += "<P id=\"" + QByteArray::number(id) + "\">" + QByteArray::number(northing(id), 'f', 2) + " " +
                  QByteArray::number(id % 977) + " " + QByteArray::number(id % 13) + "</P>\n";
    points += "</Pnts><Faces>\n";
    std::vector<std::array<int, 3>> faces;
    // The points form a grid of 200 by 200, and each of its 199 * 199 cells is cut into two
    // triangles, 79,202 in all. The first cell has corners 1, 2, 201 and 202 and gives the faces 1
    // 2 202 and 1 202 201.
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const int a = r * n + c + 1, b = a + 1, d = a + n, e = d + 1;
            faces.push_back({a, b, e});
            faces.push_back({a, e, d});
        }
    // Builds the file with the second corner of face aBad replaced by 40005, an identifier past
    // the last point, 40000. An index equal to the number of faces is never reached and so leaves
    // the surface whole.
    const auto surface = [&](size_t aBad) {
        QByteArray xml = points;
        for (size_t i = 0; i < faces.size(); ++i)
            xml += "<F>" + QByteArray::number(faces[i][0]) + " " + QByteArray::number(i == aBad ? n * n + 5 : faces[i][1]) +
                   " " + QByteArray::number(faces[i][2]) + "</F>\n";
        return LandXml(xml + "</Faces></Definition></Surface></Surfaces>\n");
    };
    // The bad face has index 78202, close enough to the end that many faces are already under way
    // when it is met.
    const size_t none = faces.size(), bad = faces.size() - 1000;
    for (const size_t badFace : {none, bad}) {
        SCOPED_TRACE(badFace);
        const TReadResult r = ReadText(surface(badFace));
        const auto ms = r.Doc->Get_ModelSpace();
        if (badFace == none) {
            ASSERT_TRUE(r.Ok) << r.Error.toStdString();
            ASSERT_EQ(ms->Get_Count(), int(faces.size()));
        } else {
            ASSERT_FALSE(r.Ok);
            EXPECT_TRUE(r.Error.contains(QStringLiteral("\"%1\"").arg(n * n + 5))) << r.Error.toStdString();
            // Faces 0 to 78201 stand before the bad one, so the count equals its index: nothing
            // before it is lost, and nothing after it gets in.
            ASSERT_EQ(ms->Get_Count(), int(badFace));
        }
        // The checks use ASSERT, so a fault ends the test at the first wrong face instead of
        // printing tens of thousands of messages.
        for (int i = 0; i < ms->Get_Count(); ++i) {
            const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(ms->Item(i));
            ASSERT_TRUE(poly) << i;
            ASSERT_EQ(poly->Get_VertexCount(), 3) << i;
            ASSERT_TRUE(poly->Get_Closed()) << i;
            ASSERT_EQ(poly->Get_PolyType(), 6) << i;
            ASSERT_EQ(poly->Get_LayerName(), QStringLiteral("Teren")) << i;
            for (int k = 0; k < 3; ++k) {
                const int id = faces[size_t(i)][size_t(k)];
                ASSERT_TRUE(poly->Get_Vertex(k).IsEqual(TCadPoint3D{double(id % 977), northing(id), double(id % 13)}))
                    << i << " " << k;
            }
        }
    }
}

TEST(LandXmlReader, ProfileSpansItsStationsAndArcsFollowTheOption)
{
    // A line 0..300 then a quarter circle of radius 100 to the left; a flat profile 100..400.
    const QByteArray xml = LandXml("<Alignments><Alignment name=\"A\" staStart=\"0\"><CoordGeom>"
                                   "<Line><Start>0 0</Start><End>0 300</End></Line>"
                                   "<Curve rot=\"ccw\"><Start>0 300</Start><Center>100 300</Center><End>100 400</End></Curve>"
                                   "</CoordGeom><Profile><ProfAlign name=\"P\"><PVI>100 50</PVI><PVI>400 80</PVI></ProfAlign>"
                                   "</Profile></Alignment></Alignments>");
    // The same file is read both ways: without the option the arc part of the profile becomes
    // straight pieces, with it the entity is a polyarc.
    for (bool keepArcs : {false, true}) {
        const TReadResult r = ReadText(xml, keepArcs);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        const auto p = OnlyPolyline(r.Doc, QStringLiteral("P"));
        ASSERT_TRUE(p);
        // The profile begins at station 100, which is 100 along the first line, so the 3D line
        // starts there and not at the start of the alignment.
        EXPECT_TRUE(p->Get_Vertex(0).SameAs(TCadPoint3D{100, 0, 50}, 1e-9));
        // Station 400 is 100 along the arc: a quarter of its 157.08.
        const double a = 100.0 / 100.0 - std::numbers::pi / 2;
        const TCadPoint3D end{300 + 100 * std::cos(a), 100 + 100 * std::sin(a), 80};
        EXPECT_TRUE(p->Get_Vertex(p->Get_VertexCount() - 1).SameAs(end, 1e-6));
        EXPECT_EQ(p->Get_EntityType(), keepArcs ? cmePolyarc : cmePolyline);
        // ZNear measures along straight segments, so the height inside the arc is checked for the
        // divided line alone. Station 350 is 50 along the arc, 0.5 radian, and its height is 80 -
        // 30 * 50 / 300 = 75.
        if (!keepArcs) {
            double d = 0;
            EXPECT_NEAR(ZNear(p, 300 + 100 * std::cos(0.5 - std::numbers::pi / 2),
                              100 + 100 * std::sin(0.5 - std::numbers::pi / 2), d),
                        80 - 30 * 50.0 / 300, 1e-3)
                << "station 350 on the arc";
            EXPECT_LT(d, 0.011);
        }
    }
}

TEST(LandXmlReader, BrokenFilesFailAndUndrawnGeometryIsReported)
{
    // Name appears in the failure output and Ok tells which text is searched: the error when the
    // file is refused, the warnings when it is accepted. The loop below also wants the file name
    // in that text, whichever it is.
    struct Case {
        const char *Name;
        QByteArray Xml;
        bool Ok;
        const char *Message; // in the error, or in a warning when Ok
        const char *Line;
    } const cases[] = {
        {"truncated", QByteArray("<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces>\n<Surface name=\"S\">\n<Definition>\n<Pnts>\n<P id=\"1\">1 2 3</P>\n"),
         false, "", "wiersz 7"},
        {"face to a missing point",
         LandXml("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 2 3</P><P id=\"2\">1 3 3</P>\n"
                 "<P id=\"3\">2 2</P></Pnts>\n<Faces>\n<F>1 2 3</F></Faces></Definition></Surface></Surfaces>"),
         false, "<F>", "wiersz 6"},
        // A coordinate that is no number leaves its point out rather than putting it at 0.
        {"point beyond the range of numbers",
         LandXml("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 2 3</P><P id=\"2\">1 3 3</P>\n"
                 "<P id=\"3\">1e400 2 3</P></Pnts>\n<Faces>\n<F>1 2 3</F></Faces></Definition></Surface></Surfaces>"),
         false, "\"3\"", "wiersz 6"},
        {"point with a word for a coordinate",
         LandXml("<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 2 3</P><P id=\"2\">1 3 3</P>\n"
                 "<P id=\"3\">2 \"nan\" 3</P></Pnts>\n<Faces>\n<F>1 2 3</F></Faces></Definition></Surface></Surfaces>"),
         false, "\"3\"", "wiersz 6"},
        {"point defined twice",
         LandXml("<Surfaces><Surface name=\"S\"><Definition><Pnts>\n<P id=\"1\">1 2 3</P>\n<P id=\"1\">1 3 3</P>"
                 "</Pnts></Definition></Surface></Surfaces>"),
         false, "<P>", "wiersz 5"},
        {"not LandXML", QByteArray("<?xml version=\"1.0\"?><kml/>"), false, "LandXML", ""},
        {"unknown spiral",
         LandXml("<Alignments><Alignment name=\"A\"><CoordGeom>\n"
                 "<Line><Start>0 0</Start><End>0 10</End></Line>\n"
                 "<Spiral spiType=\"bloss\" length=\"10\"><Start>0 10</Start><PI>0 15</PI><End>1 20</End></Spiral>\n"
                 "</CoordGeom></Alignment></Alignments>"),
         true, "<Spiral>", "wiersz 5"},
        {"unknown curve type",
         LandXml("<Alignments><Alignment name=\"A\"><CoordGeom>\n\n"
                 "<Curve crvType=\"parabola\"><Start>0 10</Start><Center>0 0</Center><End>10 0</End></Curve>\n"
                 "</CoordGeom></Alignment></Alignments>"),
         true, "crvType=\"parabola\"", "wiersz 5"},
        {"profile beyond the alignment",
         LandXml("<Alignments><Alignment name=\"A\"><CoordGeom><Line><Start>0 0</Start><End>0 10</End></Line></CoordGeom>\n"
                 "<Profile>\n<ProfAlign name=\"P\"><PVI>0 1</PVI><PVI>20 2</PVI></ProfAlign></Profile></Alignment></Alignments>"),
         true, "<ProfAlign>", "wiersz 5"},
    };
    for (const Case &c : cases) {
        const TReadResult r = ReadText(c.Xml);
        EXPECT_EQ(r.Ok, c.Ok) << c.Name;
        const QString text = c.Ok ? r.Warnings.join(u'\n') : r.Error;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Message))) << c.Name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Line))) << c.Name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("plik.xml"))) << c.Name << ": " << text.toStdString();
    }
    // The faces read before a fault stay; the alignment beyond its profile keeps its 2D line.
    const TReadResult partial = ReadText(LandXml(
        "<Surfaces><Surface name=\"S\"><Definition><Pnts><P id=\"1\">1 2 3</P><P id=\"2\">1 3 3</P><P id=\"3\">2 2 3</P>"
        "</Pnts><Faces><F>1 2 3</F><F>1 2 9</F></Faces></Definition></Surface></Surfaces>"));
    EXPECT_FALSE(partial.Ok);
    EXPECT_EQ(OnLayer(partial.Doc, QStringLiteral("S")).size(), 1u);
    // Taken by position in the table, 8 being the profile that runs to station 20 on an alignment
    // 10 long; the 6 used below is the unknown spiral. New cases belong at the end, or these
    // numbers must change with them.
    const TReadResult beyond = ReadText(cases[8].Xml);
    EXPECT_EQ(OnLayer(beyond.Doc, QStringLiteral("A")).size(), 1u);
    // The profile is left out as a whole and not cut off at the end of the alignment.
    EXPECT_TRUE(OnLayer(beyond.Doc, QStringLiteral("P")).empty());
    const TReadResult unjoined = ReadText(cases[6].Xml);
    const auto pieces = OnLayer(unjoined.Doc, QStringLiteral("A"));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->Get_EntityType(), cmePolyline) << "the line alone, the spiral left out";
}

TEST(LandXmlReaderCorpus, EverySeedIsReadOrRefusedWithALine)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/landxml/corpus"));
    // Keeps the test from passing on an empty or missing folder, where the loop would check
    // nothing.
    ASSERT_GE(seeds.size(), 3u);
    for (const auto &seed : seeds) {
        SCOPED_TRACE(seed.Name.toStdString());
        auto doc = CmDocument::Create();
        TCadModelLandXMLReader reader(doc);
        // The file name carries the expected result: seeds that begin with bad_ must be refused,
        // the others must be read. A new seed has to follow this naming.
        const bool bad = seed.Name.startsWith(QStringLiteral("bad_"));
        EXPECT_EQ(reader.ReadFile(seed.Path), !bad) << reader.ErrorText().toStdString();
        // The comparison works both ways: a refused file must give a line number in its error, and
        // a file that was read must not have one there. Warnings need a line number in either
        // case.
        EXPECT_EQ(reader.ErrorText().contains(QStringLiteral("wiersz")), bad) << reader.ErrorText().toStdString();
        for (const QString &warning : reader.Warnings())
            EXPECT_TRUE(warning.contains(QStringLiteral("wiersz"))) << warning.toStdString();
        if (!bad) {
            EXPECT_GT(doc->Get_ModelSpace()->Get_Count(), 0);
        }
        // This seed holds profile elements that are reported by name in the warnings, while its
        // profile P must still come out as one entity.
        if (seed.Name == QLatin1String("profile_curves.xml")) {
            const QString warnings = reader.Warnings().join(u'\n');
            EXPECT_TRUE(warnings.contains(QStringLiteral("<Chain>"))) << warnings.toStdString();
            EXPECT_TRUE(warnings.contains(QStringLiteral("<UnsymParaCurve>"))) << warnings.toStdString();
            EXPECT_EQ(OnLayer(doc, QStringLiteral("P")).size(), 1u) << warnings.toStdString();
        }
    }
}
