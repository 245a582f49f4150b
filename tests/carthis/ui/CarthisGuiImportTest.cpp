// "Carthis gui-import" end to end: the built program runs as a process with its windows (off
// screen, and under Xvfb where xvfb-run exists), imports a GML with Polish attributes and a
// shapefile through its menu's import commands into the built-in editor and saves the drawing;
// python3-ezdxf audits the DXF, and GDAL reads from it the sources' feature counts, layer names
// and coordinates. Also: the import command chosen by extension, and a file that imports nothing.
#include "CarthisGuiImport.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

struct TGuiImportRun {
    int Exit = -1;
    QString Out, Err;
};

struct TGuiImportVertices {
    int Features = 0;
    std::vector<std::pair<double, double>> Points;
};

// The vertices of every feature of a GDAL source, per layer name (aLayerField: the field that
// names the layer, as GDAL's DXF driver gives it; empty: the source's own layers). The texts of a
// drawing go to aLabels by layer.
std::map<QString, TGuiImportVertices> GuiImportReadVertices(const QString &aPath, const char *aLayerField,
                                                            std::map<QString, QStringList> &aLabels)
{
    std::map<QString, TGuiImportVertices> result;
    // The GML driver leaves no ".gfs" beside the fixture.
    const char *const options[] = {"WRITE_GFS=NO", nullptr};
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(aPath.toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                                      aPath.endsWith(QLatin1String(".gml")) ? options : nullptr));
    if (!ds)
        return result;
    for (OGRLayer *layer : ds->GetLayers()) {
        // A drawing's block definitions are not features of their own.
        if (aLayerField && QString::fromUtf8(layer->GetName()) != QLatin1String("entities"))
            continue;
        const int textField = aLayerField ? layer->GetLayerDefn()->GetFieldIndex("Text") : -1;
        layer->ResetReading();
        while (OGRFeature *f = layer->GetNextFeature()) {
            // Labels a reader wrote beside the features are texts, none of the source's vertices.
            if (textField >= 0 && f->IsFieldSetAndNotNull(textField) && *f->GetFieldAsString(textField)) {
                aLabels[QString::fromUtf8(f->GetFieldAsString(aLayerField))] << QString::fromUtf8(f->GetFieldAsString(textField));
                OGRFeature::DestroyFeature(f);
                continue;
            }
            const QString name = aLayerField ? QString::fromUtf8(f->GetFieldAsString(aLayerField))
                                             : QString::fromUtf8(layer->GetName());
            TGuiImportVertices &v = result[name];
            ++v.Features;
            if (OGRGeometry *g = f->GetGeometryRef()) {
                std::unique_ptr<OGRGeometry> flat(g->clone());
                OGRwkbGeometryType type = wkbFlatten(flat->getGeometryType());
                auto addCurve = [&v](const OGRSimpleCurve *aCurve) {
                    for (int i = 0; i < aCurve->getNumPoints(); ++i)
                        v.Points.emplace_back(aCurve->getX(i), aCurve->getY(i));
                };
                if (type == wkbLineString)
                    addCurve(flat->toLineString());
                else if (type == wkbPolygon)
                    for (const OGRLinearRing *ring : *flat->toPolygon())
                        addCurve(ring);
                else if (type == wkbPoint)
                    v.Points.emplace_back(flat->toPoint()->getX(), flat->toPoint()->getY());
            }
            OGRFeature::DestroyFeature(f);
        }
    }
    for (auto &[name, v] : result)
        std::sort(v.Points.begin(), v.Points.end());
    return result;
}

// The distinct vertices, sorted: rings closing on their start and shared corners count once.
std::vector<std::pair<double, double>> GuiImportDistinct(std::vector<std::pair<double, double>> aPoints)
{
    std::sort(aPoints.begin(), aPoints.end());
    std::vector<std::pair<double, double>> distinct;
    for (const auto &p : aPoints)
        if (distinct.empty() || std::abs(distinct.back().first - p.first) > 1e-6
            || std::abs(distinct.back().second - p.second) > 1e-6)
            distinct.push_back(p);
    return distinct;
}

void GuiImportWriteShapefile(const QString &aPath)
{
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    ASSERT_TRUE(driver);
    std::unique_ptr<GDALDataset> ds(driver->Create(aPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRSpatialReference srs;
    srs.importFromEPSG(2180);
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = ds->CreateLayer("drogi", &srs, wkbLineString, options);
    CSLDestroy(options);
    ASSERT_TRUE(layer);
    OGRFieldDefn name("NAZWA", OFTString);
    layer->CreateField(&name);
    const struct {
        const char *Name;
        std::vector<std::pair<double, double>> Points;
    } roads[] = {{"ul. Źródlana", {{250000.125, 800200.5}, {250050.25, 800210.75}, {250120.0, 800190.0}}},
                 {"Droga gminna Łęczna–Świdnik", {{250010.0, 800300.0}, {250090.5, 800333.25}}}};
    for (const auto &road : roads) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("NAZWA", road.Name);
        OGRLineString line;
        for (const auto &[x, y] : road.Points)
            line.addPoint(x, y);
        feature.SetGeometry(&line);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
}

class CarthisGuiImportTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        GDALAllRegister();
    }
    // Runs the built program; aXvfb: under xvfb-run on a real X server.
    TGuiImportRun Run(const QStringList &aArguments, bool aXvfb)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Dir.filePath(QStringLiteral("cache")));
        // The program speaks Polish here, whatever the machine's environment.
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
        QString program = QStringLiteral(CARTHIS_PROGRAM);
        QStringList arguments = aArguments;
        if (aXvfb) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            arguments.prepend(program);
            arguments.prepend(QStringLiteral("-a"));
            program = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        TGuiImportRun run;
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished();
            run.Err = QStringLiteral("timed out");
            return run;
        }
        run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Out = QString::fromUtf8(process.readAllStandardOutput());
        run.Err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QTemporaryDir Dir;
};

TEST_P(CarthisGuiImportTest, GmlAndShapefileIntoTheEditorSavedAsDxf)
{
    const bool xvfb = GetParam();
    if (xvfb && QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const QString gml = testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"));
    const QString shp = Dir.filePath(QStringLiteral("Drogi gminne.shp"));
    GuiImportWriteShapefile(shp);
    const QString dxf = Dir.filePath(QStringLiteral("wynik, rysunek.dxf"));
    const TGuiImportRun run = Run({QStringLiteral("gui-import"), QStringLiteral("--save-dxf"), dxf, gml, shp}, xvfb);
    ASSERT_EQ(run.Exit, 0) << qPrintable(run.Out) << qPrintable(run.Err);
    ASSERT_TRUE(QFileInfo(dxf).isFile());

    // The peer's audit.
    const QString interpreter =
        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter, {QStringLiteral("-c"),
                               QStringLiteral("import sys, ezdxf\n"
                                              "from ezdxf import recover\n"
                                              "doc, loaded = recover.readfile(sys.argv[1])\n"
                                              "a = doc.audit()\n"
                                              "print(len(loaded.errors) + len(a.errors))\n"
                                              "print(len(doc.modelspace()))\n"),
                               dxf});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString error = QString::fromUtf8(python.readAllStandardError());
    if (python.exitCode() != 0 && error.contains(QStringLiteral("No module named 'ezdxf'"))) {
        std::cerr << "python3-ezdxf is not installed: the audit is passed over\n";
    } else {
        ASSERT_EQ(python.exitCode(), 0) << qPrintable(error);
        const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
        ASSERT_GE(out.size(), 2);
        EXPECT_EQ(out[0], QStringLiteral("0")) << "ezdxf audit errors";
        EXPECT_GT(out[1].toInt(), 0);
    }

    // GDAL reads the sources' counts, layer names and coordinates back from the drawing (the
    // point symbols as the points they stand for).
    CPLSetConfigOption("DXF_INLINE_BLOCKS", "FALSE");
    std::map<QString, QStringList> labels, noLabels;
    const auto drawing = GuiImportReadVertices(dxf, "Layer", labels);
    CPLSetConfigOption("DXF_INLINE_BLOCKS", nullptr);
    const auto roads = GuiImportReadVertices(shp, nullptr, noLabels);
    const auto parcels = GuiImportReadVertices(gml, nullptr, noLabels);
    ASSERT_EQ(roads.size(), 1u);
    ASSERT_FALSE(parcels.empty());
    // The GML's features (parcels, points), on the layers of their feature types, all together.
    std::vector<std::pair<double, double>> gmlSource;
    int gmlSourceFeatures = 0;
    for (const auto &[name, v] : parcels) {
        gmlSource.insert(gmlSource.end(), v.Points.begin(), v.Points.end());
        gmlSourceFeatures += v.Features;
    }
    // The shapefile lands on a layer named after its file.
    const auto shpLayer = drawing.find(QStringLiteral("Drogi gminne"));
    ASSERT_NE(shpLayer, drawing.end()) << "layers: " << [&] {
        QStringList names;
        for (const auto &[name, v] : drawing)
            names << name;
        return names.join(QLatin1Char(',')).toStdString();
    }();
    EXPECT_EQ(shpLayer->second.Features, roads.begin()->second.Features);
    const auto expectSame = [](const std::vector<std::pair<double, double>> &aGot,
                               const std::vector<std::pair<double, double>> &aWant, const char *aWhat) {
        ASSERT_EQ(aGot.size(), aWant.size()) << aWhat;
        for (size_t i = 0; i < aGot.size(); ++i) {
            EXPECT_NEAR(aGot[i].first, aWant[i].first, 1e-6) << aWhat << " " << i;
            EXPECT_NEAR(aGot[i].second, aWant[i].second, 1e-6) << aWhat << " " << i;
        }
    };
    expectSame(shpLayer->second.Points, roads.begin()->second.Points, "shapefile");
    // The GML's features: everything not on the shapefile's layer, each ring of a parcel a
    // closed polyline of its own.
    std::vector<std::pair<double, double>> gmlPoints;
    int gmlFeatures = 0;
    for (const auto &[name, v] : drawing)
        if (name != shpLayer->first) {
            gmlPoints.insert(gmlPoints.end(), v.Points.begin(), v.Points.end());
            gmlFeatures += v.Features;
        }
    EXPECT_GE(gmlFeatures, gmlSourceFeatures);
    expectSame(GuiImportDistinct(gmlPoints), GuiImportDistinct(gmlSource), "GML");
    // The GML is a geoportal WFS answer: the geoportal reader drew it, the parcels on the
    // geoportal's layer with their numbers as labels.
    EXPECT_NE(drawing.find(QStringLiteral("Geoportal_dzialki-granice")), drawing.end());
    QStringList numbers = labels[QStringLiteral("Geoportal_dzialki-numery")];
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("123/4"), QStringLiteral("125")}));
}

INSTANTIATE_TEST_SUITE_P(Display, CarthisGuiImportTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &aInfo) {
                             return aInfo.param ? std::string("Xvfb") : std::string("Offscreen");
                         });

TEST(CarthisGuiImportCommands, FileGoesToTheImportOfItsExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString landXml = dir.filePath(QStringLiteral("teren.xml"));
    testsupport::WriteFileBytes(landXml, "<?xml version=\"1.0\"?>\n<LandXML version=\"1.2\"></LandXML>\n");
    const QString gmlXml = dir.filePath(QStringLiteral("działki.XML"));
    testsupport::WriteFileBytes(gmlXml, "<?xml version=\"1.0\"?>\n<gml:FeatureCollection/>\n");
    const struct {
        QString Path;
        const char *Item;
    } cases[] = {
        {QStringLiteral("/d/a.gml"), "MenuItemImportGML"},   {landXml, "MenuItemImportLandXML"},
        {gmlXml, "MenuItemImportGML"},                       {QStringLiteral("/d/b.KML"), "MenuItemImportKML"},
        {QStringLiteral("/d/c d.shp"), "MenuItemImportSHP"}, {QStringLiteral("/d/e.asc"), "MenuItemImportASC"},
        {QStringLiteral("/d/f.geojson"), "MenuItemImportOtherFormats"}, {QStringLiteral("/d/no-suffix"), "MenuItemImportOtherFormats"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CarthisGuiImportMenuItem(c.Path), QLatin1String(c.Item)) << qPrintable(c.Path);
}

TEST_F(CarthisGuiImportTest, FileImportingNothingIsReportedAndTheRestGoOn)
{
    const QString broken = Dir.filePath(QStringLiteral("zepsuty plik.gml"));
    testsupport::WriteFileBytes(broken, "<?xml version=\"1.0\"?>\n<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\">\n<unclosed");
    const QString gml = testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml"));
    const QString dxf = Dir.filePath(QStringLiteral("out.dxf"));
    // The same file twice, a broken one between: the good one is imported both times.
    const TGuiImportRun run =
        Run({QStringLiteral("gui-import"), QStringLiteral("--save-dxf"), dxf, gml, broken, gml}, false);
    EXPECT_EQ(run.Exit, 65) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(broken)) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Nic nie zaimportowano"))) << qPrintable(run.Err);
    EXPECT_EQ(run.Out.count(QStringLiteral("zaimportowano obiektów")), 2) << qPrintable(run.Out);
    EXPECT_TRUE(QFileInfo(dxf).isFile());

    const TGuiImportRun usage = Run({QStringLiteral("gui-import"), gml}, false);
    EXPECT_EQ(usage.Exit, 64);
    EXPECT_TRUE(usage.Err.contains(QStringLiteral("--save-dxf"))) << qPrintable(usage.Err);
}

} // namespace
