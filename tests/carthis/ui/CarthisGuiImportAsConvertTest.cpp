// What "gui-import" puts into the built-in editor equals what "convert" writes for the same file
// (a GML that is no geoportal WFS answer: those are drawn by the geoportal reader with its rules):
// the same layers (names and colours), and per entity its layer, kind, vertex count, colour,
// holes and attributes. The editor's document (in this process, off screen) is compared with the
// DXF that convert writes, read back through the DXF reader; there a hole is a closed polyline
// whose extended data links it to its outline, in the editor an interior of the outline.
#include "CadClientApplicationIntf.h"
#include "AppIniFile.h"
#include "CadLinkEditor.h"
#include "CadLinkServicesImpl.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CarthisGuiImport.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "Lang.h"
#include "Registry.h"
#include "TalvaneMain.h"
#include "VelmoraApplication.h"

#include "../CarthisRunSupport.h"
#include "CarthisTestSettings.h"
#include "TestSupport.h"
#include "../../gisformats/GdalTestSupport.h"
#include "../../cadmodel/DxfTestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextStream>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

// One line per drawn object: its layer, kind, vertices, colour, its holes or further parts
// (vertex counts) and its attributes.
QString AsConvertLine(const std::shared_ptr<ICadModelEntity> &aEntity, const QString &aXData, QList<int> aParts)
{
    std::sort(aParts.begin(), aParts.end());
    QStringList parts;
    for (const int n : aParts)
        parts << QString::number(n);
    QString shape;
    if (const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity))
        shape = QStringLiteral("%1 vertices%2").arg(vertices->Get_VertexCount()).arg(vertices->Get_Closed() ? QStringLiteral(" closed") : QString());
    else if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity))
        shape = QStringLiteral("block %1 {%2}").arg(symbol->Get_Name(), symbol->GetAttrString(false));
    else if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity))
        shape = QStringLiteral("text \"%1\" height %2").arg(text->Get_TextString()).arg(text->Get_Height());
    return QStringLiteral("%1 | kind %2 | %3 | colour %4 | parts [%5] | %6")
        .arg(aEntity->Get_LayerName())
        .arg(aEntity->Get_EntityType())
        .arg(shape)
        .arg(aEntity->Get_Color())
        .arg(parts.join(QLatin1Char(',')), aXData);
}

int AsConvertVertexCount(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
    return vertices ? vertices->Get_VertexCount() : -1;
}

// The holes of an outline, as vertex counts.
QList<int> AsConvertHoles(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    QList<int> holes;
    if (const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aEntity))
        if (const auto interiors = ExistingInteriors(*polyline))
            for (int i = 0; i < interiors->Get_Count(); ++i)
                holes << AsConvertVertexCount(interiors->Item(i));
    return holes;
}

// A drawing's census: an outline with its interiors, a feature of several parts as its first part
// with the others; an entity whose extended data is only a link to another entity (as a DXF
// carries holes and further parts) counts as a hole or a further part of that entity.
QStringList AsConvertLines(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    QSet<QString> handles;
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        handles.insert(aSpace->Item(i)->Get_Handle());
    const auto linkOf = [&](const std::shared_ptr<ICadModelEntity> &e) {
        const QString xdata = e->Get_XDataString();
        const QString handle = xdata.startsWith(QLatin1String("LINK=")) ? xdata.mid(5) : QString();
        return handles.contains(handle) ? handle : QString();
    };
    std::map<QString, QList<int>> linked;
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        if (const QString link = linkOf(aSpace->Item(i)); !link.isEmpty())
            linked[link] << AsConvertVertexCount(aSpace->Item(i));
    QStringList lines;
    for (int i = 0; i < aSpace->Get_Count(); ++i) {
        const auto e = aSpace->Item(i);
        if (!linkOf(e).isEmpty())
            continue;
        if (e->Get_EntityType() != cmeComplex) {
            lines << AsConvertLine(e, e->Get_XDataString(), AsConvertHoles(e) + linked[e->Get_Handle()]);
            continue;
        }
        const auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)->Get_Members();
        QList<int> parts = AsConvertHoles(members->Item(0));
        for (int k = 1; k < members->Get_Count(); ++k)
            parts << AsConvertVertexCount(members->Item(k)) << AsConvertHoles(members->Item(k));
        lines << AsConvertLine(members->Item(0), e->Get_XDataString(), parts + linked[e->Get_Handle()]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The layers the drawn objects are on, with their colours.
QStringList AsConvertLayers(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    QSet<QString> used;
    const auto space = aDocument->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
        used.insert(space->Item(i)->Get_LayerName());
    QStringList layers;
    for (const QString &name : used) {
        const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(aDocument->Get_Layers()->GetByName(name));
        // A layer's colour as a DXF carries it: an index 1 to 255, white for one not set.
        const int colour = layer ? layer->Get_Color() : -1;
        layers << QStringLiteral("%1 colour %2").arg(name).arg(colour == 0 || colour == 256 ? 7 : colour);
    }
    std::sort(layers.begin(), layers.end());
    return layers;
}

// A shapefile in EPSG:2180 whose texts are declared in aEncoding (its .cpg), filled by aFill.
void AsConvertWriteShapefileIn(const QString &aPath, const char *aEncoding, const char *aLayer, OGRwkbGeometryType aType,
                               const std::function<void(OGRLayer *)> &aFill)
{
    OGRSpatialReference srs = gdaltest::Srs(2180);
    gdaltest::TDataset ds = gdaltest::CreateVector("ESRI Shapefile", aPath);
    char **options = CSLSetNameValue(nullptr, "ENCODING", aEncoding);
    OGRLayer *layer = ds->CreateLayer(aLayer, &srs, aType, options);
    CSLDestroy(options);
    ASSERT_TRUE(layer);
    aFill(layer);
}

// A shapefile of two parcels, one with a hole, with Polish attributes (UTF-8, declared).
void AsConvertWriteShapefile(const QString &aPath)
{
    AsConvertWriteShapefileIn(aPath, "UTF-8", "działki", wkbPolygon, [](OGRLayer *layer) {
        gdaltest::AddStringField(layer, "NUMER");
        gdaltest::AddStringField(layer, "OBREB");
        gdaltest::AddFeature(layer,
                             "POLYGON ((500000 300000,500000 300100,500100 300100,500100 300000,500000 300000),"
                             "(500010 300010,500020 300010,500020 300020,500010 300010))",
                             {{"NUMER", "12/3"}, {"OBREB", QStringLiteral("Żółwin").toUtf8()}});
        gdaltest::AddFeature(layer, "POLYGON ((500100 300000,500200 300100,500200 300000,500100 300000))",
                             {{"NUMER", "12/4"}, {"OBREB", QStringLiteral("Łęczna–Świdnik").toUtf8()}});
    });
}

class CarthisGuiImportAsConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        GDALAllRegister();
        carthistest::StartTestSettings(Dir.path());
        GlobalLanguage()->SetLanguageFile(QString());
        InitLanguageAndHelp(QString(), QString());
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), "[Main]\nRibbon=0\n");
    }
    void TearDown() override
    {
        delete Form.data();
        carthistest::EndTestSettings();
    }

    QTemporaryDir Dir;
    QPointer<TCarthisFrm> Form;
};

// A shapefile of two points with Polish names in code page 1250, declared by its .cpg.
void AsConvertWriteCp1250Shapefile(const QString &aPath)
{
    AsConvertWriteShapefileIn(aPath, "CP1250", "punkty", wkbPoint, [](OGRLayer *layer) {
        gdaltest::AddStringField(layer, "NAZWA");
        gdaltest::AddFeature(layer, "POINT (500000 300000)", {{"NAZWA", QStringLiteral("Źródło").toUtf8()}});
        gdaltest::AddFeature(layer, "POINT (500010 300010)", {{"NAZWA", QStringLiteral("Łąka").toUtf8()}});
    });
}

// A GeoPackage of two layers: parcels (one with a hole) and lines.
void AsConvertWriteGeoPackage(const QString &aPath)
{
    OGRSpatialReference srs = gdaltest::Srs(2180);
    gdaltest::TDataset ds = gdaltest::CreateVector("GPKG", aPath);
    OGRLayer *parcels = ds->CreateLayer("działki", &srs, wkbPolygon, nullptr);
    ASSERT_TRUE(parcels);
    gdaltest::AddStringField(parcels, "NUMER");
    gdaltest::AddFeature(parcels,
                         "POLYGON ((500000 300000,500000 300100,500100 300100,500100 300000,500000 300000),"
                         "(500010 300010,500020 300010,500020 300020,500010 300010))",
                         {{"NUMER", QStringLiteral("12/3 Żółwin").toUtf8()}});
    OGRLayer *roads = ds->CreateLayer("drogi", &srs, wkbLineString, nullptr);
    ASSERT_TRUE(roads);
    gdaltest::AddStringField(roads, "NAZWA");
    gdaltest::AddFeature(roads, "LINESTRING (500000 300000,500100 300100,500200 300100)",
                         {{"NAZWA", QStringLiteral("ul. Świętokrzyska").toUtf8()}});
}

// The layer names GDAL's DXF driver finds on the entities of a DXF file.
QStringList AsConvertGdalDxfLayers(const QString &aPath)
{
    QStringList layers;
    gdaltest::TDataset ds = gdaltest::OpenVector(aPath);
    if (!ds)
        return {QStringLiteral("GDAL cannot open it")};
    OGRLayer *layer = ds->GetLayer(0);
    for (auto &feature : *layer) {
        const QString name = QString::fromUtf8(feature->GetFieldAsString("Layer"));
        if (!layers.contains(name))
            layers << name;
    }
    layers.sort();
    return layers;
}

// The layer names and entity count of a DXF file as ezdxf's plain (strict) reader reads it.
QJsonObject AsConvertEzdxfPlain(const QString &aPath)
{
    return dxftest::EzdxfScript(QStringLiteral("import ezdxf, json, sys\n"
                                               "doc = ezdxf.readfile(sys.argv[1])\n"
                                               "print(json.dumps({'layers': sorted(l.dxf.name for l in doc.layers),"
                                               " 'entities': len(doc.modelspace())}))\n"),
                                {aPath});
}

// Every file through the main window's import command into the editor gives the drawing convert
// writes for it: the same entities, kinds, layers and colours, texts, closed flags, holes, block
// attributes and attribute strings; the drawing the editor saves reads back in ezdxf's strict
// reader and in GDAL with its Polish names intact.
TEST_F(CarthisGuiImportAsConvertTest, EveryFormatThroughTheWindowsAsConvertReadsIt)
{
    QFile generator(testsupport::DataPath(QStringLiteral("carthis/import_census_files.py")));
    ASSERT_TRUE(generator.open(QIODevice::ReadOnly));
    dxftest::EzdxfScript(QString::fromUtf8(generator.readAll()), {Dir.path()});
    const QString utf8Shapefile = Dir.filePath(QStringLiteral("Działki gminne.shp"));
    AsConvertWriteShapefile(utf8Shapefile);
    const QString cp1250Shapefile = Dir.filePath(QStringLiteral("punkty_1250.shp"));
    AsConvertWriteCp1250Shapefile(cp1250Shapefile);
    const QString geoPackage = Dir.filePath(QStringLiteral("dwie_warstwy.gpkg"));
    AsConvertWriteGeoPackage(geoPackage);
    const QString gml = Dir.filePath(QStringLiteral("several_types.gml"));
    QFile::copy(testsupport::DataPath(QStringLiteral("carthis/several_types.gml")), gml);
    // A DXF that convert wrote from a GML: its attribute strings come back as they were.
    const QString convertWritten = Dir.filePath(QStringLiteral("z_gml.dxf"));
    ASSERT_EQ(RunConvertJob(gml, convertWritten).Status, 0);

    const struct {
        QString File;
        QStringList EditorHas; // what the editor's census must show
        QString SavedLayer;    // a layer GDAL and ezdxf must find in the saved drawing
    } cases[] = {
        {Dir.filePath(QStringLiteral("r12_cp1250.dxf")),
         {QStringLiteral("Działki | kind"), QStringLiteral("4 vertices closed"), QStringLiteral("text \"Źdźbło łąki\" height 1"),
          QStringLiteral("block PUNKT_OSNOWY {;AT=NR=P1;;AT=OPIS=Słupek ściany 1}")},
         QStringLiteral("Działki")},
        {Dir.filePath(QStringLiteral("r2010.dxf")),
         {QStringLiteral("Budynki ŻÓŁTE | kind"), QStringLiteral("4 vertices closed"), QStringLiteral("colour 6"),
          QStringLiteral("Pierwszy wiersz"), QStringLiteral("block PUNKT_OSNOWY {;AT=NR=P2;;AT=OPIS=Słupek ściany 2}")},
         QStringLiteral("Budynki ŻÓŁTE")},
        {Dir.filePath(QStringLiteral("r2018.dxf")), {QStringLiteral("Opisy | kind"), QStringLiteral("text \"Źdźbło łąki\" height 1")},
         QStringLiteral("Opisy")},
        {convertWritten, {QStringLiteral("obreb=Żółwin"), QStringLiteral("4 vertices closed | colour 7 | parts [3]")}, QString()},
        {gml, {QStringLiteral("obreb=Żółwin"), QStringLiteral("4 vertices closed | colour 7 | parts [3]")}, QString()},
        {utf8Shapefile, {QStringLiteral("Żółwin"), QStringLiteral("4 vertices closed | colour 256 | parts [3]")}, QStringLiteral("Działki gminne")},
        {cp1250Shapefile, {QStringLiteral("NAZWA=Źródło"), QStringLiteral("NAZWA=Łąka")}, QString()},
        {geoPackage, {QStringLiteral("działki | kind"), QStringLiteral("drogi | kind"), QStringLiteral("ul. Świętokrzyska")}, QString()},
        {Dir.filePath(QStringLiteral("działki.geojson")), {QStringLiteral("OBREB=Żółwin"), QStringLiteral("4 vertices closed | colour 0 | parts [3]")}, QString()},
        {Dir.filePath(QStringLiteral("pomiar.kml")), {QStringLiteral("Name=Łąka;description=Źródło"), QStringLiteral("parts [3]")}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        ASSERT_TRUE(QFileInfo(c.File).isFile());
        const QString converted = Dir.filePath(QStringLiteral("convert.dxf"));
        const TCarthisRun run = RunConvertJob(c.File, converted);
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        const auto written = CmDocument::Create();
        {
            TCadModelDxfReader reader(std::static_pointer_cast<ICadModelDocument>(written));
            reader.ReadDXF(converted);
        }

        // The same file through the main window's import command into a new editor.
        delete Form.data();
        Form = new TCarthisFrm(QStringList(), true);
        Form->show();
        TTalvaneFrm *editor = Form->Editor();
        ASSERT_TRUE(editor);
        const QString saved = Dir.filePath(QStringLiteral("editor.dxf"));
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        TCarthisConsole console{outStream, errStream};
        ASSERT_EQ(CarthisGuiImportInto(*Form, {c.File}, saved, console), 0) << err.toStdString();
        const QString editorLines = AsConvertLines(editor->CadDoc->Get_ModelSpace()).join(QLatin1Char('\n'));
        EXPECT_EQ(editorLines.toStdString(), AsConvertLines(written->Get_ModelSpace()).join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(AsConvertLayers(editor->CadDoc).join(QLatin1Char('\n')).toStdString(),
                  AsConvertLayers(written).join(QLatin1Char('\n')).toStdString());
        for (const QString &expected : c.EditorHas)
            EXPECT_TRUE(editorLines.contains(expected)) << expected.toStdString() << "\n" << editorLines.toStdString();
        // The command reports the count of objects convert reads.
        const QString read = run.Out.section(QStringLiteral("odczytano obiektów: "), 1).section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(out.contains(QStringLiteral("zaimportowano obiektów: %1\n").arg(read))) << out.toStdString() << run.Out.toStdString();

        // The saved drawing in the readers of others.
        const QJsonObject plain = AsConvertEzdxfPlain(saved);
        EXPECT_GE(plain.value(QStringLiteral("entities")).toInt(), 1);
        if (!c.SavedLayer.isEmpty()) {
            EXPECT_TRUE(plain.value(QStringLiteral("layers")).toVariant().toStringList().contains(c.SavedLayer));
            EXPECT_TRUE(AsConvertGdalDxfLayers(saved).contains(c.SavedLayer)) << AsConvertGdalDxfLayers(saved).join(u',').toStdString();
        }
    }
}

} // namespace

namespace {

// The layers the entities of a model space are on, sorted.
QStringList AsConvertUsedLayers(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    QStringList layers;
    for (int i = 0; i < aSpace->Get_Count(); ++i)
        if (!layers.contains(aSpace->Item(i)->Get_LayerName()))
            layers << aSpace->Item(i)->Get_LayerName();
    layers.sort();
    return layers;
}

// The drawing's layer table, "name colour lineweight" a layer, sorted; without the layers every
// drawing has ("0", and "Defpoints", which the DXF writer adds).
QStringList AsConvertLayerTable(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    QStringList layers;
    const auto table = aDocument->Get_Layers();
    for (int i = 0; i < table->Get_Count(); ++i)
        if (const auto layer = table->Item(i); layer && layer->Get_Name() != QLatin1String("0") && layer->Get_Name() != QLatin1String("Defpoints"))
            layers << QStringLiteral("%1 %2 %3").arg(layer->Get_Name()).arg(layer->Get_Color()).arg(layer->Get_Lineweight());
    layers.sort();
    return layers;
}

// The entities by layer, kind and colour: "layer kind colour count", sorted.
QStringList AsConvertEntityColours(const std::shared_ptr<ICadModelEntities> &aSpace)
{
    std::map<QString, int> count;
    for (int i = 0; i < aSpace->Get_Count(); ++i) {
        const auto entity = aSpace->Item(i);
        ++count[QStringLiteral("%1 %2 %3").arg(entity->Get_LayerName()).arg(entity->Get_EntityType()).arg(entity->Get_Color())];
    }
    QStringList lines;
    for (const auto &[key, n] : count)
        lines << key + QStringLiteral(" %1").arg(n);
    return lines;
}

// A base-map parcel lands on the layer the catalogue's scheme names for an AutoCAD drawing, in
// the editor as in convert's DXF ("DZE - Dzialka ewidencyjna", the name the analyses look for),
// with the colours the base map's template drawing gives its layers, and the template's other
// layers in the drawing as well.
TEST_F(CarthisGuiImportAsConvertTest, BaseMapLayersAreNamedAndColouredAsConvertMakesThem)
{
    const QString baseMap = Dir.filePath(QStringLiteral("dzialka.gml"));
    ASSERT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("carthis/basemap_dzialka.gml")), baseMap));
    const QString converted = Dir.filePath(QStringLiteral("convert.dxf"));
    ASSERT_EQ(RunConvertJob(baseMap, converted).Status, 0);
    const auto written = CmDocument::Create();
    TCadModelDxfReader(std::static_pointer_cast<ICadModelDocument>(written)).ReadDXF(converted);

    Form = new TCarthisFrm(QStringList(), true);
    Form->show();
    ASSERT_TRUE(Form->Editor());
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    TCarthisConsole console{outStream, errStream};
    ASSERT_EQ(CarthisGuiImportInto(*Form, {baseMap}, Dir.filePath(QStringLiteral("editor.dxf")), console), 0)
        << err.toStdString();
    const QStringList layers = AsConvertUsedLayers(Form->Editor()->CadDoc->Get_ModelSpace());
    EXPECT_EQ(layers, AsConvertUsedLayers(written->Get_ModelSpace()));
    EXPECT_TRUE(layers.contains(QStringLiteral("DZE - Dzialka ewidencyjna"))) << layers.join(u',').toStdString();
    const QStringList table = AsConvertLayerTable(Form->Editor()->CadDoc);
    EXPECT_EQ(table.join(u'\n').toStdString(), AsConvertLayerTable(written).join(u'\n').toStdString());
    EXPECT_TRUE(table.contains(QStringLiteral("DZE - Numer dzialki 6 -3"))) << table.join(u',').toStdString();
    EXPECT_EQ(AsConvertEntityColours(Form->Editor()->CadDoc->Get_ModelSpace()).join(u'\n').toStdString(),
              AsConvertEntityColours(written->Get_ModelSpace()).join(u'\n').toStdString());
}

} // namespace
