// GML and WFS answers through the convert program, compared with GDAL's reading of the same
// file: every GML form (GML 2, GML 3.1.1, a WFS 1.1 and a WFS 2.0 answer, an application
// schema's own collection) under every srsName form. The coordinates lie in Warsaw and Kraków,
// where both orders fall inside the 1992 system: only the srsName can tell the order, and an
// order nobody can tell is kept as the file lists it, with a warning.
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CarthisJobs.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"

#include "TestSupport.h"

#include "../gisformats/GdalTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The fixtures
// ---------------------------------------------------------------------------------------------

enum class TGmlForm { Gml2, Gml311, Wfs11, Wfs20, AppSchemaRoot };

struct TSrsForm {
    const char *Name;     // for the test's name
    const char *SrsName;  // as written; empty: no srsName at all
    bool NorthingFirst;   // how the generator writes the coordinates
    bool Geographic;      // latitude and longitude in place of the 1992 system
    bool Undecided;       // nothing tells the order: kept as written, with a warning
};

const TSrsForm SrsForms[] = {
    {"UrnOgc", "urn:ogc:def:crs:EPSG::2180", true, false, false},
    {"UrnXOgc", "urn:x-ogc:def:crs:EPSG:2180", true, false, false},
    {"UrnVersioned", "urn:ogc:def:crs:EPSG:9.8.1:2180", true, false, false},
    {"OpengisDef", "http://www.opengis.net/def/crs/EPSG/0/2180", true, false, false},
    {"EpsgXml", "http://www.opengis.net/gml/srs/epsg.xml#2180", false, false, false},
    {"ShortEpsg", "EPSG:2180", false, false, true},
    {"NoSrsName", "", false, false, true},
    {"Urn4326", "urn:ogc:def:crs:EPSG::4326", true, true, false},
};

struct TGmlCase {
    TGmlForm Form;
    TSrsForm Srs;
    bool Hole = false; // the polygon has an inner ring
};

void PrintTo(const TGmlCase &aCase, std::ostream *aOut)
{
    *aOut << int(aCase.Form) << ' ' << aCase.Srs.Name << (aCase.Hole ? " with a hole" : "");
}

/// A vertex in easting-first order: 1992 metres, or longitude and latitude.
struct TEn {
    double E, N;
};

// Warsaw (Pałac Kultury) and Kraków (Rynek) in the 1992 system and in WGS 84.
constexpr TEn Warsaw1992{638270.0, 486720.0};
constexpr TEn Krakow1992{566710.0, 243760.0};
constexpr TEn WarsawWgs{21.0067, 52.2319};
constexpr TEn KrakowWgs{19.9373, 50.0617};

/// The features of every fixture, easting first: a point, a line, a polygon (with a hole or none).
struct TFixtureGeometry {
    TEn Point;
    std::vector<TEn> Line;
    std::vector<TEn> Outer;
    std::vector<TEn> Hole;
};

TFixtureGeometry FixtureGeometry(bool aGeographic, bool aHole)
{
    const TEn w = aGeographic ? WarsawWgs : Warsaw1992;
    const TEn k = aGeographic ? KrakowWgs : Krakow1992;
    const double d = aGeographic ? 0.001 : 100.0; // a block's size
    TFixtureGeometry g;
    g.Point = {w.E + 0.125 * d, w.N + 0.5 * d};
    g.Line = {w, {w.E + d, w.N + 0.25 * d}, k};
    g.Outer = {k, {k.E + 2 * d, k.N}, {k.E + 2 * d, k.N + 2 * d}, {k.E, k.N + 2 * d}, k};
    if (aHole)
        g.Hole = {{k.E + 0.5 * d, k.N + 0.5 * d},
              {k.E + 0.5 * d, k.N + d},
              {k.E + d, k.N + d},
              {k.E + d, k.N + 0.5 * d},
              {k.E + 0.5 * d, k.N + 0.5 * d}};
    return g;
}

QByteArray Num(double aValue)
{
    return QByteArray::number(aValue, 'f', 6);
}

/// The vertices as the form writes them, in the order the srsName form prescribes.
QByteArray Coordinates(const std::vector<TEn> &aPoints, bool aNorthingFirst, bool aGml2)
{
    QByteArray text;
    for (const TEn &p : aPoints) {
        if (!text.isEmpty())
            text += ' ';
        const double first = aNorthingFirst ? p.N : p.E;
        const double second = aNorthingFirst ? p.E : p.N;
        text += Num(first) + (aGml2 ? "," : " ") + Num(second);
    }
    return text;
}

QByteArray FixtureText(const TGmlCase &aCase)
{
    const TFixtureGeometry g = FixtureGeometry(aCase.Srs.Geographic, aCase.Hole);
    const bool ne = aCase.Srs.NorthingFirst;
    const bool gml2 = aCase.Form == TGmlForm::Gml2;
    const QByteArray srs =
        *aCase.Srs.SrsName ? QByteArray(" srsName=\"") + aCase.Srs.SrsName + "\"" : QByteArray();
    const bool gml32 = aCase.Form == TGmlForm::Wfs20;
    const bool ids = gml32; // GML 3.2 requires gml:id on geometries; the others leave it off
    int nextId = 0;
    auto id = [&](const char *aPrefix) {
        return ids ? QByteArray(" gml:id=\"") + aPrefix + QByteArray::number(++nextId) + "\"" : QByteArray();
    };

    QByteArray point, line, polygon;
    if (gml2) {
        point = "<gml:Point" + srs + "><gml:coordinates>" + Coordinates({g.Point}, ne, true) +
                "</gml:coordinates></gml:Point>";
        line = "<gml:LineString" + srs + "><gml:coordinates>" + Coordinates(g.Line, ne, true) +
               "</gml:coordinates></gml:LineString>";
        polygon = "<gml:Polygon" + srs + "><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>" +
                  Coordinates(g.Outer, ne, true) + "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>";
        if (!g.Hole.empty())
            polygon += "<gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>" + Coordinates(g.Hole, ne, true) +
                       "</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs>";
        polygon += "</gml:Polygon>";
    } else {
        point = "<gml:Point" + id("p") + srs + "><gml:pos>" + Coordinates({g.Point}, ne, false) +
                "</gml:pos></gml:Point>";
        line = "<gml:LineString" + id("l") + srs + "><gml:posList>" + Coordinates(g.Line, ne, false) +
               "</gml:posList></gml:LineString>";
        polygon = "<gml:Polygon" + id("s") + srs + "><gml:exterior><gml:LinearRing><gml:posList>" +
                  Coordinates(g.Outer, ne, false) + "</gml:posList></gml:LinearRing></gml:exterior>";
        if (!g.Hole.empty())
            polygon += "<gml:interior><gml:LinearRing><gml:posList>" + Coordinates(g.Hole, ne, false) +
                       "</gml:posList></gml:LinearRing></gml:interior>";
        polygon += "</gml:Polygon>";
    }
    auto feature = [&](const char *aType, const QByteArray &aId, const QByteArray &aGeometry) {
        return QByteArray("<app:") + aType + " gml:id=\"" + aId + "\"><app:nazwa>" + aId + "</app:nazwa><app:geom>" +
               aGeometry + "</app:geom></app:" + aType + ">";
    };
    const QByteArray features[] = {feature("punkty", "punkt.1", point), feature("linie", "linia.1", line),
                                   feature("dzialki", "dzialka.1", polygon)};

    QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QByteArray body;
    switch (aCase.Form) {
    case TGmlForm::Gml2:
    case TGmlForm::Gml311:
        head += "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\" xmlns:app=\"urn:carthis:test\">\n";
        for (const QByteArray &f : features)
            body += "<gml:featureMember>" + f + "</gml:featureMember>\n";
        body += "</gml:FeatureCollection>\n";
        break;
    case TGmlForm::Wfs11:
        head += "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\" "
                "xmlns:gml=\"http://www.opengis.net/gml\" xmlns:app=\"urn:carthis:test\" numberOfFeatures=\"3\">\n";
        for (const QByteArray &f : features)
            body += "<gml:featureMember>" + f + "</gml:featureMember>\n";
        body += "</wfs:FeatureCollection>\n";
        break;
    case TGmlForm::Wfs20:
        head += "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
                "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:app=\"urn:carthis:test\" numberMatched=\"3\" "
                "numberReturned=\"3\">\n";
        for (const QByteArray &f : features)
            body += "<wfs:member>" + f + "</wfs:member>\n";
        body += "</wfs:FeatureCollection>\n";
        break;
    case TGmlForm::AppSchemaRoot:
        head += "<app:ZbiorDanych xmlns:gml=\"http://www.opengis.net/gml\" xmlns:app=\"urn:carthis:test\">\n";
        for (const QByteArray &f : features)
            body += "<gml:featureMember>" + f + "</gml:featureMember>\n";
        body += "</app:ZbiorDanych>\n";
        break;
    }
    return head + body;
}

const char *FormName(TGmlForm aForm)
{
    switch (aForm) {
    case TGmlForm::Gml2: return "Gml2Coordinates";
    case TGmlForm::Gml311: return "Gml311PosList";
    case TGmlForm::Wfs11: return "Wfs11FeatureMember";
    case TGmlForm::Wfs20: return "Wfs20Member";
    case TGmlForm::AppSchemaRoot: return "AppSchemaRoot";
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Running the program and reading with GDAL
// ---------------------------------------------------------------------------------------------

struct TProgramRun {
    int Status = -1;
    QString Err;
};

TProgramRun RunCarthis(const QStringList &aArguments)
{
    QProcess program;
    program.start(QStringLiteral(CARTHIS_PROGRAM), aArguments);
    TProgramRun run;
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit) {
        run.Err = QStringLiteral("the program did not end normally");
        return run;
    }
    run.Status = program.exitCode();
    run.Err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

/// One feature as GDAL reads it: its rings or lines, each a list of vertices, easting first.
struct TReadFeature {
    std::string Id;
    OGRwkbGeometryType Type = wkbUnknown;
    std::vector<std::vector<TEn>> Parts;
};

void CollectParts(const OGRGeometry &aGeometry, std::vector<std::vector<TEn>> &aParts)
{
    auto curve = [&](const OGRSimpleCurve &c) {
        std::vector<TEn> points;
        for (int i = 0; i < c.getNumPoints(); ++i)
            points.push_back({c.getX(i), c.getY(i)});
        aParts.push_back(points);
    };
    switch (wkbFlatten(aGeometry.getGeometryType())) {
    case wkbPoint:
        aParts.push_back({{aGeometry.toPoint()->getX(), aGeometry.toPoint()->getY()}});
        break;
    case wkbLineString:
        curve(*aGeometry.toLineString());
        break;
    case wkbPolygon:
        for (const OGRLinearRing *ring : *aGeometry.toPolygon())
            curve(*ring);
        break;
    default:
        if (const OGRGeometryCollection *collection = dynamic_cast<const OGRGeometryCollection *>(&aGeometry))
            for (const OGRGeometry *member : *collection)
                CollectParts(*member, aParts);
    }
}

/// Every feature of every layer, ordered by the feature's name ("nazwa"), which the fixtures
/// give each feature.
std::vector<TReadFeature> ReadWithGdal(const QString &aPath, const char *const *aOpenOptions = nullptr)
{
    GDALAllRegister();
    gdaltest::TDataset ds(GDALDataset::Open(aPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                            aOpenOptions, nullptr));
    std::vector<TReadFeature> features;
    EXPECT_TRUE(ds) << aPath.toStdString() << ": " << CPLGetLastErrorMsg();
    if (!ds)
        return features;
    for (OGRLayer *layer : ds->GetLayers()) {
        for (const auto &feature : *layer) {
            TReadFeature f;
            const int field = feature->GetFieldIndex("nazwa");
            f.Id = field >= 0 ? feature->GetFieldAsString(field) : "";
            if (const OGRGeometry *geometry = feature->GetGeometryRef()) {
                f.Type = wkbFlatten(geometry->getGeometryType());
                CollectParts(*geometry, f.Parts);
            }
            features.push_back(f);
        }
    }
    std::sort(features.begin(), features.end(),
              [](const TReadFeature &a, const TReadFeature &b) { return a.Id < b.Id; });
    return features;
}

/// The fixture's own features, easting first, as a GDAL reading should give them.
std::vector<TReadFeature> Expected(bool aGeographic, bool aHole)
{
    const TFixtureGeometry g = FixtureGeometry(aGeographic, aHole);
    std::vector<std::vector<TEn>> rings{g.Outer};
    if (aHole)
        rings.push_back(g.Hole);
    return {{"dzialka.1", wkbPolygon, rings},
            {"linia.1", wkbLineString, {g.Line}},
            {"punkt.1", wkbPoint, {{g.Point}}}};
}

/// Same features, parts and vertices within aTolerance; ring direction and the closing vertex
/// as written are compared too (writers keep them).
void ExpectSameFeatures(const std::vector<TReadFeature> &aActual, const std::vector<TReadFeature> &aExpected,
                        double aTolerance, const std::string &aWhat)
{
    ASSERT_EQ(aActual.size(), aExpected.size()) << aWhat << ": features";
    for (size_t i = 0; i < aExpected.size(); ++i) {
        const TReadFeature &a = aActual[i];
        const TReadFeature &e = aExpected[i];
        const std::string what = aWhat + " " + e.Id;
        EXPECT_EQ(a.Id, e.Id) << what;
        EXPECT_EQ(a.Type, e.Type) << what;
        ASSERT_EQ(a.Parts.size(), e.Parts.size()) << what << ": rings or parts";
        for (size_t p = 0; p < e.Parts.size(); ++p) {
            ASSERT_EQ(a.Parts[p].size(), e.Parts[p].size()) << what << " part " << p << ": vertices";
            for (size_t v = 0; v < e.Parts[p].size(); ++v) {
                EXPECT_NEAR(a.Parts[p][v].E, e.Parts[p][v].E, aTolerance)
                    << what << " part " << p << " vertex " << v << ": easting (longitude) first";
                EXPECT_NEAR(a.Parts[p][v].N, e.Parts[p][v].N, aTolerance) << what << " part " << p << " vertex " << v;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

class ConvertGmlAxisOrder : public testing::TestWithParam<TGmlCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QTemporaryDir FDir;
};

TEST_P(ConvertGmlAxisOrder, ArrivesWhereGdalPutsItEastingFirst)
{
    const TGmlCase &c = GetParam();
    // 1 mm in metres, or about 1 mm in degrees of latitude.
    const double tolerance = c.Srs.Geographic ? 1e-8 : 1e-3;
    const QString in = FDir.filePath(QStringLiteral("wejscie.gml"));
    testsupport::WriteFileBytes(in, FixtureText(c));

    // GDAL's reading, easting first (it turns URN orders round itself).
    const std::vector<TReadFeature> expected = Expected(c.Srs.Geographic, c.Hole);
    ExpectSameFeatures(ReadWithGdal(in), expected, tolerance, "GDAL's reading of the fixture");

    // The program's, through a GeoJSON file that GDAL reads back.
    const QString out = FDir.filePath(QStringLiteral("wynik.geojson"));
    const TProgramRun run = RunCarthis({QStringLiteral("convert"), in, out});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_EQ(run.Err.contains(QStringLiteral("nie udało się określić kolejności")), c.Srs.Undecided)
        << run.Err.toStdString();
    ExpectSameFeatures(ReadWithGdal(out), expected, tolerance, "the program's GeoJSON");

    // A stated order stands over every rule: the file read the other way round.
    const QString swapped = FDir.filePath(QStringLiteral("odwrocone.geojson"));
    const TProgramRun stated = RunCarthis({QStringLiteral("convert"), QStringLiteral("--axis-order"),
                                           c.Srs.NorthingFirst ? QStringLiteral("en") : QStringLiteral("ne"), in,
                                           swapped});
    ASSERT_EQ(stated.Status, cxOk) << stated.Err.toStdString();
    EXPECT_FALSE(stated.Err.contains(QStringLiteral("nie udało się określić kolejności"))) << stated.Err.toStdString();
    std::vector<TReadFeature> mirrored = expected;
    for (TReadFeature &f : mirrored)
        for (auto &part : f.Parts)
            for (TEn &p : part)
                std::swap(p.E, p.N);
    ExpectSameFeatures(ReadWithGdal(swapped), mirrored, tolerance, "the program's GeoJSON with the order stated");
}

std::vector<TGmlCase> AllCases()
{
    std::vector<TGmlCase> cases;
    for (const TGmlForm form :
         {TGmlForm::Gml2, TGmlForm::Gml311, TGmlForm::Wfs11, TGmlForm::Wfs20, TGmlForm::AppSchemaRoot})
        for (const TSrsForm &srs : SrsForms)
            cases.push_back({form, srs});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<TGmlCase> &aInfo)
{
    return std::string(FormName(aInfo.param.Form)) + "_" + aInfo.param.Srs.Name;
}

INSTANTIATE_TEST_SUITE_P(FormsAndSrsNames, ConvertGmlAxisOrder, testing::ValuesIn(AllCases()), CaseName);

// Polygons with a hole in every form. The reader keeps the inner rings; the OGR and DXF writers
// do not write them yet, so these wait, disabled, for the writers.
std::vector<TGmlCase> HoleCases()
{
    std::vector<TGmlCase> cases;
    for (const TGmlForm form :
         {TGmlForm::Gml2, TGmlForm::Gml311, TGmlForm::Wfs11, TGmlForm::Wfs20, TGmlForm::AppSchemaRoot})
        cases.push_back({form, SrsForms[0], true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Holes, ConvertGmlAxisOrder, testing::ValuesIn(HoleCases()), CaseName);

// The program's own GML export, read back by the program, gives what GDAL read from the source.
TEST(ConvertGmlExport, OwnGmlExportReadBackEqual)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TGmlCase source{TGmlForm::Wfs20, SrsForms[0]};
    const QString in = dir.filePath(QStringLiteral("zrodlo.gml"));
    testsupport::WriteFileBytes(in, FixtureText(source));
    const std::vector<TReadFeature> expected = Expected(false, false);

    const QString exported = dir.filePath(QStringLiteral("eksport.gml"));
    TProgramRun run = RunCarthis({QStringLiteral("convert"), in, exported, QStringLiteral("--from"),
                                  QStringLiteral("1992"), QStringLiteral("--to"), QStringLiteral("1992")});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    ExpectSameFeatures(ReadWithGdal(exported), expected, 1e-3, "GDAL's reading of the export");

    const QString back = dir.filePath(QStringLiteral("z_powrotem.geojson"));
    run = RunCarthis({QStringLiteral("convert"), exported, back});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("nie udało się określić kolejności"))) << run.Err.toStdString();
    ExpectSameFeatures(ReadWithGdal(back), expected, 1e-3, "the export read back");
}

// The base-map import takes the stated order too: its file names the 2000/7 system by URN,
// northing first; stated easting first, the drawing comes out mirrored.
TEST(ConvertGmlExport, BaseMapImportTakesTheStatedOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = testsupport::DataPath(QStringLiteral("gisformats/basemap2021/import2021.gml"));
    struct Case {
        const char *Order; // empty: none stated
        double EastingFrom;
    } cases[] = {{"", 7.4e6}, {"ne", 7.4e6}, {"en", 5.7e6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Order);
        const QString out = dir.filePath(QStringLiteral("mapa_%1.dxf").arg(QLatin1String(c.Order)));
        QStringList arguments{QStringLiteral("convert"), in, out};
        if (*c.Order)
            arguments << QStringLiteral("--axis-order") << QLatin1String(c.Order);
        const TProgramRun run = RunCarthis(arguments);
        ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
        const auto doc = CmDocument::Create();
        TCadModelDxfReader::Create(doc)->ReadDXF(out);
        const auto ms = doc->Get_ModelSpace();
        int placed = 0, misplaced = 0;
        for (int i = 0; i < ms->Get_Count(); ++i) {
            TCadPoint3D lo, hi;
            if (!ms->Item(i) || !ms->Item(i)->GetBoundingBox(lo, hi) || (lo.X == 0 && lo.Y == 0))
                continue;
            (lo.X >= c.EastingFrom && hi.X < c.EastingFrom + 0.2e6 ? placed : misplaced) += 1;
        }
        EXPECT_GT(placed, 10);
        EXPECT_EQ(misplaced, 0);
    }
}

// A file whose features cannot be read is a failure that names the file, not an empty drawing.
TEST(ConvertGmlExport, FileWithFeaturesButNothingReadFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *Name;
        QByteArray Text;
    } cases[] = {
        {"a feature as the root",
         "<?xml version=\"1.0\"?>\n<app:dzialki xmlns:app=\"urn:carthis:test\" "
         "xmlns:gml=\"http://www.opengis.net/gml\"><app:geom><gml:Point><gml:pos>1 2</gml:pos></gml:Point>"
         "</app:geom></app:dzialki>\n"},
        {"features without geometry",
         "<?xml version=\"1.0\"?>\n<gml:FeatureCollection xmlns:app=\"urn:carthis:test\" "
         "xmlns:gml=\"http://www.opengis.net/gml\"><gml:featureMember><app:adres><app:ulica>Długa</app:ulica>"
         "</app:adres></gml:featureMember></gml:FeatureCollection>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString in = dir.filePath(QStringLiteral("pusty.gml"));
        testsupport::WriteFileBytes(in, c.Text);
        const QString out = dir.filePath(QStringLiteral("pusty.dxf"));
        const TProgramRun run = RunCarthis({QStringLiteral("convert"), in, out});
        EXPECT_EQ(run.Status, cxDataError) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }

    // An empty answer holds no features: nothing to fail on.
    const QString empty = dir.filePath(QStringLiteral("brak.gml"));
    testsupport::WriteFileBytes(empty, "<?xml version=\"1.0\"?>\n<wfs:FeatureCollection "
                                       "xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" numberMatched=\"0\" "
                                       "numberReturned=\"0\"/>\n");
    const TProgramRun run = RunCarthis({QStringLiteral("convert"), empty, dir.filePath(QStringLiteral("brak.dxf"))});
    EXPECT_EQ(run.Status, cxOk) << run.Err.toStdString();
}

// The reader names the system the file's srsName names, for the job to compare with --from.
TEST(ConvertGmlExport, SourceSystemIsTheSrsNamesEpsgCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        TGmlForm Form;
        TSrsForm Srs;
        const char *System;
    } cases[] = {
        {TGmlForm::Wfs20, SrsForms[0], "EPSG:2180"}, {TGmlForm::Wfs11, SrsForms[1], "EPSG:2180"},
        {TGmlForm::Gml311, SrsForms[3], "EPSG:2180"}, {TGmlForm::Gml2, SrsForms[4], "EPSG:2180"},
        {TGmlForm::Gml2, SrsForms[5], "EPSG:2180"},  {TGmlForm::Gml311, SrsForms[6], ""},
        {TGmlForm::Wfs20, SrsForms[7], "EPSG:4326"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(FormName(c.Form)) + " " + c.Srs.Name);
        const QString in = dir.filePath(QStringLiteral("uklad.gml"));
        testsupport::WriteFileBytes(in, FixtureText({c.Form, c.Srs}));
        TConsoleProgress quiet(stderr, false);
        QString err;
        QTextStream errStream(&err);
        TConvertContext context{in, dir.filePath(QStringLiteral("uklad.dxf")), {}, {}, quiet, errStream, {}};
        const TConvertReadResult read = ReadGmlInput(CmDocument::Create(), context);
        EXPECT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
        EXPECT_EQ(read.SourceSystem.toStdString(), c.System);
    }
}

} // namespace
