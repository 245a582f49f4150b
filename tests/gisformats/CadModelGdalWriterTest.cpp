/*
 * Builds small drawings in code, runs them through the shapefile, GeoJSON, GML and in-memory
 * writers, and compares what comes out with literal values, with a second run or with what a
 * parser reads. Entities carry their attributes as one "name=value;name=value" string, which the
 * writers turn into fields. A test sets path, mode, options and coordinate system first and then
 * calls Start; errors, warnings and progress come back through a recorder's callbacks or through
 * LastError. File output goes into a temporary folder and is read back with GDAL, Qt or byte by
 * byte, while in-memory output is examined inside the close hook. The batch test replaces Start
 * with two passes over the same entities, StreamColumns and then StreamRows.
 */
#include "CadModelGdalWriter.h"

#include "CadModelImpl.h"
#include "CadTableEngine.h"
#include "GdalTestSupport.h"
#include "TestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <stdexcept>

using namespace gdaltest;

namespace {

/// A drawing in the 1992 system: buildings (closed polylines), a mixed layer (a line and a
/// text), a layer whose name climbs out of any folder, and a block reference.
std::shared_ptr<CmDocument> GdalWriterDrawing()
{
    // The order of insertion is part of the fixture: polygon, line, text, point, block reference.
    // Tests rely on it when they take feature 0 for the building and feature 2 for the text, and
    // when a single shapefile takes its kind from the first entity. Inserting something in between
    // shifts those indexes and the PrimaryKey values.
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    auto building = space->Add3DPoly(TCadPoint3DArray{{500000, 400000, 0}, {500010, 400000, 0}, {500010, 400010, 0},
                                                      {500000, 400010, 0}});
    // Closing the polyline is what makes it a polygon in the output. Left open, the same four
    // vertices would go out as a line.
    building->Set_Closed(true);
    building->Set_LayerName(QStringLiteral("Budynki"));
    building->Set_Handle(QStringLiteral("1A"));
    // The two Wysokosc_ names agree in their first 10 letters, "Wysokosc_b", so they collide in a
    // shapefile. "#$3B" stands for a semicolon inside a value, since a bare one would end the
    // attribute; the value of Uwagi must read back as "a;b".
    building->Set_XDataString(QStringLiteral("Nazwa=Dom Żółty;Wysokosc_budynku=12;Wysokosc_budowli=3;Uwagi=a#$3Bb"));
    auto road = space->Add3DPoly(TCadPoint3DArray{{500000, 400000, 1}, {500100, 400050, 2}});
    road->Set_LayerName(QStringLiteral("L"));
    road->Set_XDataString(QStringLiteral("Nazwa=Droga"));
    auto label = space->AddText(QStringLiteral("Łąka"), {500050, 400020, 0}, 2.5);
    label->Set_LayerName(QStringLiteral("L"));
    label->Set_XDataString(QStringLiteral("Kod=ŁK"));
    auto escape = space->AddPoint({500001, 400001, 0});
    // Used as a path, this name would lead two folders up from the export folder. The shapefile
    // test expects it as "_.._.._uciekinier": each slash an underscore and one more underscore in
    // front.
    escape->Set_LayerName(QStringLiteral("../../uciekinier"));
    // The block name and the last argument, 0.5, come back in the shapefile as CAD_Symbol and
    // CAD_Rotati.
    auto tree = space->InsertBlock({500002, 400002, 0}, QStringLiteral("Drzewo"), 1, 1, 1, 0.5);
    tree->Set_LayerName(QStringLiteral("Zielen"));
    return document;
}

// Collects what a run reports, each list in the order of the calls, so that two runs can be
// compared entry by entry.
struct TGdalWriterRecorder
{
    QStringList Errors, Infos;
    std::vector<int> Progress;
    std::shared_ptr<TCadModelGdalWriter::ICallBack> Callback()
    {
        // The lambdas hold the address of this recorder, so it must stay in place and outlive the
        // run. The tests declare it before the writer, which means it is destroyed after it.
        return TCadModelGdalWriter::CallbackFactory([this](int v) { Progress.push_back(v); },
                                                    [this](const QString &t) { Errors << t; },
                                                    [this](const QString &t) { Infos << t; });
    }
};

/// Exports the drawing in the 1992 system; the run must end without an error.
void GdalWriterExport(TCadModelGdalFileWriter &aWriter, const QString &aPath, TMultiLayerMode aMode,
                      const TGdalWriterRecorder &aRecorder)
{
    // Path, mode and coordinate system have to be in place before Start, which does the whole
    // export. The reference is handed over by address, and the local object behind it is still
    // alive while Start runs.
    aWriter.WriteParams(aPath, aMode);
    const OGRSpatialReference pl1992 = Srs(2180);
    aWriter.SetSpatialReference(&pl1992);
    aWriter.Start();
    EXPECT_TRUE(aRecorder.Errors.isEmpty()) << aRecorder.Errors.join('\n').toStdString();
}

// Reads a field by name as UTF-8 text. A missing field fails the test but returns an empty string
// instead of stopping, so the remaining checks still run and index -1 never reaches
// GetFieldAsString.
QString GdalWriterField(OGRFeature *aFeature, const char *aName)
{
    const int index = aFeature->GetFieldIndex(aName);
    EXPECT_GE(index, 0) << aName;
    return index < 0 ? QString() : QString::fromUtf8(aFeature->GetFieldAsString(index));
}

} // namespace

// Runs folder mode with the writer's default options. The field list below shows what they give:
// CAD_ columns are written, and there is no Layer column, since the layer is in the file name.
TEST(CadModelGdalWriter, ShapefilesPerLayerAndKindReadBackWithGdal)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("eksport"));
    const auto document = GdalWriterDrawing();
    TGdalWriterRecorder recorder;
    TCadModelGdalSHPWriter writer(document, recorder.Callback());
    GdalWriterExport(writer, folder, TMultiLayerMode::mlFolder, recorder);
    const OGRSpatialReference pl1992 = Srs(2180);
    EXPECT_EQ(recorder.Progress.front(), -5);
    EXPECT_EQ(recorder.Progress.back(), 5);

    // One shapefile per layer, a mixed layer split by kind; the layer name that climbs out of
    // the folder stays inside it; nothing of the staging is left.
    const QStringList shapefiles = QDir(folder).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name);
    // A layer with one kind of geometry keeps its bare name; only L, with a line and a text, gets
    // a kind suffix. The underscore sorts after the capital letters, which puts the climbing name
    // last.
    EXPECT_EQ(shapefiles, QStringList({"Budynki.shp", "L_Line.shp", "L_Text.shp", "Zielen.shp", "_.._.._uciekinier.shp"}));
    // Names with a leading dot are hidden on Unix, so without QDir::Hidden leftover staging
    // entries would not show up here. The next check looks one level up, where the export folder
    // itself does not count because the filter takes files alone.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".carthis*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    for (const char *side : {"Budynki.shx", "Budynki.dbf", "Budynki.prj", "Budynki.cpg"})
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QLatin1String(side)))) << side;
    // The .cpg file names the encoding of the .dbf. Without the right name there, a reader may
    // decode the Polish letters with another code page. Trimming leaves a final line break out of
    // the comparison.
    QFile cpg(QDir(folder).filePath(QStringLiteral("Budynki.cpg")));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cpg.readAll().trimmed(), QByteArray("UTF-8"));

    TDataset buildings = OpenVector(QDir(folder).filePath(QStringLiteral("Budynki.shp")));
    ASSERT_TRUE(buildings);
    OGRLayer *layer = buildings->GetLayer(0);
    // Names cut to 10 bytes, and two names that cut to the same stay two fields.
    EXPECT_EQ(FieldNames(layer), QStringList({"PrimaryKey", "EntityType", "Handle", "Nazwa", "Wysokosc_b", "Wysokosc_2",
                                              "Uwagi", "CAD_Linety", "CAD_Linewe", "CAD_Color", "CAD_ColorI"}));
    ASSERT_TRUE(layer->GetSpatialRef());
    EXPECT_TRUE(layer->GetSpatialRef()->IsSame(&pl1992));
    OGRFeatureUniquePtr feature(layer->GetNextFeature());
    ASSERT_TRUE(feature);
    EXPECT_EQ(GdalWriterField(feature.get(), "Nazwa"), QStringLiteral("Dom Żółty"));
    // The values prove that the two shortened names were not swapped: 12 belongs to budynku and 3
    // to budowli.
    EXPECT_EQ(GdalWriterField(feature.get(), "Wysokosc_b"), QStringLiteral("12"));
    EXPECT_EQ(GdalWriterField(feature.get(), "Wysokosc_2"), QStringLiteral("3"));
    EXPECT_EQ(GdalWriterField(feature.get(), "Uwagi"), QStringLiteral("a;b"));
    EXPECT_EQ(GdalWriterField(feature.get(), "Handle"), QStringLiteral("1A"));
    // Keys count from one in eight digits, and the building is the first entity of the drawing.
    EXPECT_EQ(GdalWriterField(feature.get(), "PrimaryKey"), QStringLiteral("00000001"));
    const OGRPolygon *polygon = feature->GetGeometryRef()->toPolygon();
    // Four vertices give five points, because a polygon ring repeats its first point at the end.
    // Point 4 therefore has the x of point 0, and point 2 is the corner opposite to it at (500010,
    // 400010).
    ASSERT_EQ(polygon->getExteriorRing()->getNumPoints(), 5);
    EXPECT_DOUBLE_EQ(polygon->getExteriorRing()->getX(4), 500000);
    EXPECT_DOUBLE_EQ(polygon->getExteriorRing()->getY(2), 400010);

    TDataset texts = OpenVector(QDir(folder).filePath(QStringLiteral("L_Text.shp")));
    ASSERT_TRUE(texts);
    OGRFeatureUniquePtr text(texts->GetLayer(0)->GetNextFeature());
    EXPECT_EQ(GdalWriterField(text.get(), "CAD_Text"), QStringLiteral("Łąka"));
    EXPECT_EQ(GdalWriterField(text.get(), "Kod"), QStringLiteral("ŁK"));
    EXPECT_DOUBLE_EQ(text->GetGeometryRef()->toPoint()->getX(), 500050);

    TDataset trees = OpenVector(QDir(folder).filePath(QStringLiteral("Zielen.shp")));
    OGRFeatureUniquePtr tree(trees->GetLayer(0)->GetNextFeature());
    // The field is CAD_SymbolName in GeoJSON, where names stay whole; here it is cut to its first
    // 10 bytes.
    EXPECT_EQ(GdalWriterField(tree.get(), "CAD_Symbol"), QStringLiteral("Drzewo"));
    EXPECT_EQ(GdalWriterField(tree.get(), "CAD_Rotati"), QStringLiteral("0.5"));
}

TEST(CadModelGdalWriter, GeoJsonIsOneDocumentInNationalCoordinatesWithItsCrs)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("rysunek.geojson"));
    {
        // Puts text that is not JSON under the target name, so the export has to replace the file
        // as a whole. Anything left of the old content would make the parse below fail. The inner
        // block closes the file before the export starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stara zawartość");
    }
    const auto document = GdalWriterDrawing();
    TGdalWriterRecorder recorder;
    TCadModelGdalGeoJSONWriter writer(document, recorder.Callback());
    writer.SetOptions(TCadModelGdalWriter::optTreatCadLayerAsAttribute | TCadModelGdalWriter::optTreatCadPropertiesAsAttributes);
    GdalWriterExport(writer, path, TMultiLayerMode::mlFolder, recorder); // always one file
    const OGRSpatialReference pl1992 = Srs(2180);
    // Folder mode was asked for, yet the path is still taken as the file itself and is the single
    // entry in the list of written files.
    EXPECT_EQ(writer.WrittenFiles(), QStringList({path}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    ASSERT_TRUE(json.isObject()) << "a GeoJSON document, not a sequence";
    EXPECT_EQ(json[QStringLiteral("type")].toString(), QStringLiteral("FeatureCollection"));
    // Readers take GeoJSON coordinates for WGS 84 degrees unless told otherwise, so national
    // metres need this member. Checking for the code alone leaves the exact form of the name open.
    EXPECT_TRUE(json[QStringLiteral("crs")][QStringLiteral("properties")][QStringLiteral("name")].toString().contains(
        QStringLiteral("2180")));
    const QJsonArray features = json[QStringLiteral("features")].toArray();
    ASSERT_EQ(features.size(), 5);
    // For a polygon the first index picks the ring and the second the vertex, so this is the first
    // corner of the outer ring.
    const QJsonArray first = features[0][QStringLiteral("geometry")][QStringLiteral("coordinates")][0][0].toArray();
    EXPECT_DOUBLE_EQ(first[0].toDouble(), 500000); // easting first, national metres
    EXPECT_DOUBLE_EQ(first[1].toDouble(), 400000);
    // Features keep the order of the entities, and the text was added third, hence index 2.
    EXPECT_EQ(features[2][QStringLiteral("properties")][QStringLiteral("CAD_Text")].toString(), QStringLiteral("Łąka"));
    EXPECT_EQ(features[2][QStringLiteral("properties")][QStringLiteral("Layer")].toString(), QStringLiteral("L"));

    // GDAL reads it back with each column once.
    TDataset back = OpenVector(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetLayerCount(), 1);
    const QStringList names = FieldNames(back->GetLayer(0));
    // removeDuplicates returns how many entries it dropped, so zero means that the names are
    // distinct. It changes the list it works on, therefore it gets a copy.
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0) << names.join(',').toStdString();
    // Names longer than 10 bytes stay whole here, unlike in a shapefile. The columns come from
    // different entities: Nazwa from the building and the road, Kod and CAD_Text from the text,
    // CAD_SymbolName from the block reference.
    for (const char *name : {"PrimaryKey", "Layer", "Nazwa", "Wysokosc_budynku", "Kod", "CAD_Text", "CAD_SymbolName"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    ASSERT_TRUE(back->GetLayer(0)->GetSpatialRef());
    EXPECT_TRUE(back->GetLayer(0)->GetSpatialRef()->IsSame(&pl1992));
}

// A block reference read from a DXF with its ATTRIBs holds them as its attribute texts: their
// values go with its feature, under their tags.
TEST(CadModelGdalWriter, AttributeTextsOfABlockReferenceGoWithItsFeature)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("punkty.geojson"));
    auto document = CmDocument::Create();
    auto point = document->Get_ModelSpace()->InsertBlock({500002, 400002, 0}, QStringLiteral("PUNKT"), 1, 1, 1, 0);
    for (const auto &[tag, value] : {std::pair{QStringLiteral("NR"), QStringLiteral("1024")},
                                     std::pair{QStringLiteral("OPIS"), QStringLiteral("słup")}}) {
        // The text goes into the reference's own attribute container and not into the model space.
        // Its content is the value and its "AT=" entry holds the tag, so "AT=NR" with the text
        // "1024" must become the field CAD_Attr_NR = "1024".
        auto text = point->GetAttributes()->AddText(value, {500003, 400003, 0}, 1.5);
        text->Set_XDataString(QStringLiteral("AT=") + tag);
    }
    TGdalWriterRecorder recorder;
    TCadModelGdalGeoJSONWriter writer(document, recorder.Callback());
    writer.SetOptions(TCadModelGdalWriter::optTreatCadPropertiesAsAttributes);
    GdalWriterExport(writer, path, TMultiLayerMode::mlFolder, recorder);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray features = QJsonDocument::fromJson(file.readAll())[QStringLiteral("features")].toArray();
    // One feature means that the two texts were not written as features of their own beside the
    // block reference.
    ASSERT_EQ(features.size(), 1);
    const QJsonValue properties = features[0][QStringLiteral("properties")];
    EXPECT_EQ(properties[QStringLiteral("CAD_SymbolName")].toString(), QStringLiteral("PUNKT"));
    EXPECT_EQ(properties[QStringLiteral("CAD_Attr_NR")].toString(), QStringLiteral("1024"));
    EXPECT_EQ(properties[QStringLiteral("CAD_Attr_OPIS")].toString(), QStringLiteral("słup"));
}

// One GML layer holds five entities of different kinds here, so the file mode does not split this
// format by kind as it does shapefiles.
TEST(CadModelGdalWriter, GmlKeepsWholeNamesAndItsSystem)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("rysunek.gml"));
    const auto document = GdalWriterDrawing();
    TGdalWriterRecorder recorder;
    TCadModelGdalGMLWriter writer(document, recorder.Callback());
    GdalWriterExport(writer, path, TMultiLayerMode::mlFile, recorder);
    TDataset back = OpenVector(path);
    ASSERT_TRUE(back);
    OGRLayer *layer = back->GetLayer(0);
    const QStringList names = FieldNames(layer);
    EXPECT_TRUE(names.contains(QStringLiteral("Wysokosc_budynku"))) << names.join(',').toStdString();
    EXPECT_EQ(layer->GetFeatureCount(), 5);
    ASSERT_TRUE(layer->GetSpatialRef());
    // A null key asks for the authority code of the coordinate system as a whole, not of one of
    // its parts.
    EXPECT_EQ(QByteArray(layer->GetSpatialRef()->GetAuthorityCode(nullptr)), QByteArray("2180"));
    OGRFeatureUniquePtr feature(layer->GetNextFeature());
    EXPECT_EQ(GdalWriterField(feature.get(), "Nazwa"), QStringLiteral("Dom Żółty"));
    OGREnvelope box;
    // The envelope guards the axis order through writing and reading. With the axes swapped MinX
    // would be 400000 and MaxY 500010 instead of 500000 and 400010.
    feature->GetGeometryRef()->getEnvelope(&box);
    EXPECT_DOUBLE_EQ(box.MinX, 500000);
    EXPECT_DOUBLE_EQ(box.MaxY, 400010);
}

TEST(CadModelGdalWriter, GmlElementNamesAreXmlNamesWhateverTheLayerAndAttributeNames)
{
    // A drawing's layer "0" and an attribute starting with a digit name elements of the GML:
    // the file must still be XML that any parser reads, the true names kept as values.
    for (const TMultiLayerMode mode : {TMultiLayerMode::mlFile, TMultiLayerMode::mlFolder}) {
        QTemporaryDir root;
        // In file mode the path is the file; in folder mode it is a folder, in which the layer "0"
        // gets the file 0.gml. Both modes have to cope with a name that starts with a digit.
        const QString path = mode == TMultiLayerMode::mlFile ? root.filePath(QStringLiteral("rysunek.gml"))
                                                             : root.filePath(QStringLiteral("warstwy"));
        auto document = CmDocument::Create();
        auto line = document->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}});
        line->Set_LayerName(QStringLiteral("0"));
        line->Set_XDataString(QStringLiteral("1pole=jeden;nazwa=Łąka"));
        TGdalWriterRecorder recorder;
        TCadModelGdalGMLWriter writer(document, recorder.Callback());
        writer.SetOptions(TCadModelGdalWriter::optTreatCadLayerAsAttribute);
        GdalWriterExport(writer, path, mode, recorder);
        const QString file = mode == TMultiLayerMode::mlFile ? path : QDir(path).filePath(QStringLiteral("0.gml"));
        QFile gml(file);
        ASSERT_TRUE(gml.open(QIODevice::ReadOnly)) << file.toStdString();
        // A strict XML parser makes the judgement, so the check does not depend on what GDAL's own
        // GML reader tolerates. atEnd also turns true after a parse error, so the loop ends on a
        // malformed file and hasError then tells the two endings apart.
        QXmlStreamReader xml(&gml);
        int elements = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
        // Keeps an almost empty but well-formed document from passing.
        EXPECT_GT(elements, 5);
        TDataset back = OpenVector(file);
        ASSERT_TRUE(back);
        OGRFeatureUniquePtr feature(back->GetLayer(0)->GetNextFeature());
        ASSERT_TRUE(feature);
        // An XML name may not begin with a digit, so "1pole" gets an underscore in front. "nazwa"
        // is already valid and stays as it is.
        EXPECT_EQ(GdalWriterField(feature.get(), "_1pole"), QStringLiteral("jeden"));
        EXPECT_EQ(GdalWriterField(feature.get(), "nazwa"), QStringLiteral("Łąka"));
        if (mode == TMultiLayerMode::mlFile) {
            // Checks that the layer name reaches the column unchanged, as "0", although it could
            // not serve as an element name.
            EXPECT_EQ(GdalWriterField(feature.get(), "Layer"), QStringLiteral("0"));
        }
    }
}

TEST(CadModelGdalWriter, ExistingFileStaysWhenTheExportFails)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("rysunek.geojson"));
    {
        // Gives the target a known content, which must still be there after the failed run.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stara zawartość");
    }
    TGdalWriterRecorder recorder;
    TCadModelGdalGeoJSONWriter writer(GdalWriterDrawing(), recorder.Callback());
    writer.WriteParams(path, TMultiLayerMode::mlFile);
    // The hook is called for a created feature, so the exception strikes in the middle of the
    // export, after output has begun. Start does not let it out: it reports it once through the
    // error callback and keeps its text for LastError.
    writer.SetOnFeatureCreated([](TCadModelGdalWriter &, OGRFeature *, const std::shared_ptr<ICadModelEntity> &) {
        throw std::runtime_error("dysk pełny");
    });
    writer.Start();
    ASSERT_EQ(recorder.Errors.size(), 1);
    EXPECT_EQ(writer.LastError(), QStringLiteral("dysk pełny"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("stara zawartość"));
    // Lists everything in the folder, hidden entries too. The old file must be the sole entry, so
    // a failed run also has to remove whatever it had staged there.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"rysunek.geojson"}));
}

TEST(CadModelGdalWriter, SingleShapefileTakesTheFirstKindAndFilesBesideItTheRest)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("wynik.shp"));
    TGdalWriterRecorder recorder;
    TCadModelGdalSHPWriter writer(GdalWriterDrawing(), recorder.Callback());
    writer.WriteParams(path, TMultiLayerMode::mlFile);
    writer.SetOptions(TCadModelGdalWriter::optTreatCadLayerAsAttribute);
    writer.Start();
    EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.Errors.join('\n').toStdString();
    // The first entity is a polygon, so polygons get the plain name and each other kind gets a
    // file with its suffix. The full stop sorts before the underscore, which puts wynik.shp first.
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name),
              QStringList({"wynik.shp", "wynik_Line.shp", "wynik_Point.shp", "wynik_Symbol.shp", "wynik_Text.shp"}));
    TDataset back = OpenVector(path);
    ASSERT_TRUE(back);
    OGRFeatureUniquePtr feature(back->GetLayer(0)->GetNextFeature());
    // One file now mixes layers by kind, so the Layer column is what still tells them apart.
    EXPECT_EQ(GdalWriterField(feature.get(), "Layer"), QStringLiteral("Budynki"));
}

TEST(CadModelGdalWriter, ComplexEntitiesBecomeMultiGeometriesAndKindsWithoutOneWarnOnce)
{
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    auto parcel = std::make_shared<CmComplexEntity>();
    // The triangle added next lies inside this square, and from that the two closed members must
    // come out as one polygon with a hole, not as two polygons.
    auto outer = parcel->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    outer->Set_Closed(true);
    auto hole = parcel->Get_Members()->Add3DPoly(TCadPoint3DArray{{2, 2, 0}, {4, 2, 0}, {4, 4, 0}});
    hole->Set_Closed(true);
    space->AddObj(parcel, true);
    // Two entities that each join a point and a line, for which the writer has no single kind.
    // There are two of them so that the test can tell one warning per kind from one warning per
    // entity.
    for (int i = 0; i < 2; ++i) {
        auto mixed = std::make_shared<CmComplexEntity>();
        mixed->Get_Members()->AddPoint({1, 1, 0});
        mixed->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
        space->AddObj(mixed, true);
    }
    TGdalWriterRecorder recorder;
    TCadModelGdalMemoryWriter writer(document, recorder.Callback());
    QString wkt;
    // The dataset is at hand inside this hook, so the geometry is copied out as text for the
    // checks after Start. GDAL allocates the WKT buffer and the caller has to release it with
    // CPLFree.
    writer.SetOnCloseDataSource([&](TCadModelGdalWriter &, GDALDataset *aSource) {
        OGRLayer *layer = aSource->GetLayer(0);
        EXPECT_EQ(layer->GetFeatureCount(), 1);
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        char *text = nullptr;
        feature->GetGeometryRef()->exportToWkt(&text);
        wkt = QString::fromUtf8(text);
        CPLFree(text);
    });
    writer.Start();
    // The square's 4 vertices give 5 points and the triangle's 3 give 4, each ring closed by its
    // first point. The heights are all zero, so the text carries no Z.
    EXPECT_EQ(wkt, QStringLiteral("POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 2))"));
    EXPECT_EQ(recorder.Infos, QStringList({"Element nie zapisany, brak procedury obsługi dla EntityType 80 na warstwie "}));
    EXPECT_TRUE(recorder.Errors.isEmpty());
}

TEST(CadModelGdalWriter, PartsLinkedToAnEntityMakeOneFeatureWithIt)
{
    // How a DXF keeps multi-part features: the first part carries the attributes, the others
    // "LINK=" + the handle of the part they belong to.
    struct TPartCase {
        const char *Handle;
        const char *XData;
        std::vector<TCadPoint3D> Vertices; // one vertex: a point entity; "Text": a text
        bool Closed;
    };
    // Returns four corners anticlockwise from the lower left, without repeating the first one; the
    // Closed flag of the case closes the ring.
    const auto square = [](double x, double y, double size) {
        return std::vector<TCadPoint3D>{{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
    };
    // The order of the rows settles the order of the parts in the expected text. D4 points to C3
    // and C3 to A1, so the link has to be followed over more than one step for its ring to reach
    // the feature of A1.
    const TPartCase cases[] = {
        {"A1", "Nazwa=Staw", square(0, 0, 10), true},
        {"B2", "LINK=A1", square(2, 2, 2), true},        // a hole of the first part
        {"C3", "LINK=A1", square(20, 0, 10), true},      // a second part
        {"D4", "LINK=C3", square(22, 2, 2), true},       // its hole, linked to its outer ring
        {"T5", "LINK=A1", {{5, 5, 0}}, false},           // a label of the parcel: a feature of its own
        {"E6", "LINK=F7", square(40, 0, 5), true},       // links running in a circle: each alone
        {"F7", "LINK=E6", square(50, 0, 5), true},
        {"L8", "Nazwa=Rów", {{0, 20, 0}, {10, 20, 0}}, false},
        {"M9", "LINK=L8", {{0, 25, 0}, {10, 25, 0}}, false}, // a second line of the ditch
        {"R10", "LINK=L8", square(60, 0, 5), true},      // a ring cannot be a part of lines
        {"S11", "LINK=ZZ", square(70, 0, 5), true},      // a link to nothing
        {"P12", "Nazwa=Studnie", {{1, 1, 0}}, false},
        {"P13", "LINK=P12", {{2, 2, 0}}, false},
    };
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    for (const TPartCase &c : cases) {
        std::shared_ptr<ICadModelEntity> entity;
        // The test's own convention decides the entity: a handle starting with T makes a text, any
        // other case with one vertex a point, and the rest a polyline.
        if (QByteArray(c.Handle).startsWith('T'))
            entity = space->AddText(QStringLiteral("Staw"), c.Vertices[0], 1);
        else if (c.Vertices.size() == 1)
            entity = space->AddPoint(c.Vertices[0]);
        else {
            auto polyline = space->Add3DPoly(TCadPoint3DArray(c.Vertices.begin(), c.Vertices.end()));
            polyline->Set_Closed(c.Closed);
            entity = polyline;
        }
        entity->Set_Handle(QString::fromLatin1(c.Handle));
        entity->Set_XDataString(QString::fromUtf8(c.XData));
    }
    TGdalWriterRecorder recorder;
    TCadModelGdalMemoryWriter writer(document, recorder.Callback());
    std::map<QString, QString> wktByHandle;
    writer.SetOnCloseDataSource([&](TCadModelGdalWriter &, GDALDataset *aSource) {
        // Keying the geometries by handle makes a part that was wrongly written alone stand out as
        // an extra entry, for example "B2", when the maps are compared.
        for (auto &feature : *aSource->GetLayer(0)) {
            char *text = nullptr;
            OGRGeometry *geometry = feature->GetGeometryRef();
            geometry->flattenTo2D();
            geometry->exportToWkt(&text);
            wktByHandle[QString::fromUtf8(feature->GetFieldAsString("Handle"))] = QString::fromUtf8(text);
            CPLFree(text);
        }
    });
    writer.Start();
    EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.Errors.join('\n').toStdString();
    // Thirteen entities give eight features: B2, C3 and D4 are taken into A1, M9 into L8 and P13
    // into P12. A merged feature keeps the handle of the part that the links lead to.
    const std::map<QString, QString> expected = {
        {"A1", "MULTIPOLYGON (((0 0,10 0,10 10,0 10,0 0),(2 2,4 2,4 4,2 4,2 2)),"
               "((20 0,30 0,30 10,20 10,20 0),(22 2,24 2,24 4,22 4,22 2)))"},
        {"T5", "POINT (5 5)"},
        {"E6", "POLYGON ((40 0,45 0,45 5,40 5,40 0))"},
        {"F7", "POLYGON ((50 0,55 0,55 5,50 5,50 0))"},
        {"L8", "MULTILINESTRING ((0 20,10 20),(0 25,10 25))"},
        {"R10", "POLYGON ((60 0,65 0,65 5,60 5,60 0))"},
        {"S11", "POLYGON ((70 0,75 0,75 5,70 5,70 0))"},
        {"P12", "MULTIPOINT (1 1,2 2)"},
    };
    EXPECT_EQ(wktByHandle, expected);
    // The map would hide two features with the same handle, because the second would overwrite the
    // first. The writer's own count shows such a case.
    EXPECT_EQ(writer.FeaturesWritten(), qint64(expected.size()));
}

TEST(CadModelGdalWriter, HolesOfAPolygonAreItsInteriorRings)
{
    // A filled shape with a square hole and a round one (as a DXF hatch or a GML polygon comes
    // in), alone and as the first part of a multipolygon.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a linked part" : "alone");
        auto document = CmDocument::Create();
        const auto space = document->Get_ModelSpace();
        auto shape = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
        shape->Set_Closed(true);
        shape->Set_PolyType(4);
        shape->Set_Handle(QStringLiteral("2A"));
        shape->Set_XDataString(QStringLiteral("Nazwa=Staw"));
        // Holes live in the polygon's own container and are not model space entities, so they
        // carry no link and no handle.
        shape->Interiors()->Add3DPoly(TCadPoint3DArray{{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}})->Set_Closed(true);
        shape->Interiors()->AddCircle({7, 7, 0}, 1);
        if (linked) {
            // A triangle with legs of 10, so its area is 10 * 10 / 2 = 50. It has no holes, which
            // lets the test see that those of the first part are not handed to the second.
            auto part = space->Add3DPoly(TCadPoint3DArray{{20, 0, 0}, {30, 0, 0}, {30, 10, 0}});
            part->Set_Closed(true);
            part->Set_XDataString(QStringLiteral("LINK=2A"));
        }
        TGdalWriterRecorder recorder;
        TCadModelGdalMemoryWriter writer(document, recorder.Callback());
        std::vector<std::unique_ptr<OGRGeometry>> geometries;
        writer.SetOnCloseDataSource([&](TCadModelGdalWriter &, GDALDataset *aSource) {
            for (auto &feature : *aSource->GetLayer(0))
                geometries.emplace_back(feature->GetGeometryRef()->clone());
        });
        writer.Start();
        EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.Errors.join('\n').toStdString();
        ASSERT_EQ(geometries.size(), 1u);
        const OGRGeometry *geometry = geometries.front().get();
        const OGRPolygon *polygon = nullptr;
        // The linked part turns the result into a multipolygon whose first member is the shape
        // itself. The checks on holes below then apply to both cases through the same pointer.
        if (linked) {
            ASSERT_EQ(wkbFlatten(geometry->getGeometryType()), wkbMultiPolygon);
            const OGRMultiPolygon *multi = geometry->toMultiPolygon();
            ASSERT_EQ(multi->getNumGeometries(), 2);
            polygon = multi->getGeometryRef(0);
            EXPECT_EQ(multi->getGeometryRef(1)->getNumInteriorRings(), 0);
            EXPECT_NEAR(multi->getGeometryRef(1)->get_Area(), 50, 1e-9);
        } else {
            ASSERT_EQ(wkbFlatten(geometry->getGeometryType()), wkbPolygon);
            polygon = geometry->toPolygon();
        }
        ASSERT_EQ(polygon->getNumInteriorRings(), 2);
        EXPECT_NEAR(polygon->getExteriorRing()->get_Area(), 100, 1e-9);
        // The square hole takes 2 * 2 = 4 and the circle of radius 1 takes pi, which leaves about
        // 92.86. Chords lie inside the circle, so the hole comes out slightly small: a deviation
        // of 0.01 at this radius loses up to about 0.042, and 0.05 covers that.
        EXPECT_NEAR(polygon->get_Area(), 100 - 4 - M_PI, 0.05); // the circle as chords within 1 cm
    }
}

TEST(CadModelGdalWriter, LayersWithoutHeightsAreWrittenFlat)
{
    // Data without heights (a shapefile's polygons read into a drawing) goes out as it came in;
    // one height anywhere in the OGR layer, a height point's too, keeps Z for every feature of it.
    struct TCase {
        // Height of the second vertex of the line; its first vertex stays at zero.
        double RoadHeight;
        double PointHeight;
        const char *ParcelWkt;
        const char *RoadWkt;
        const char *PointWkt;
    };
    // The first row has no height at all and goes out flat. In the other two a single value that
    // is not zero, on the line or on the point, brings Z to all three geometries, and those
    // without a height get 0.
    const TCase cases[] = {
        {0, 0, "POLYGON ((0 0,10 0,10 10,0 0))", "LINESTRING (0 0,5 5)", "POINT (1 2)"},
        {2.5, 0, "POLYGON Z ((0 0 0,10 0 0,10 10 0,0 0 0))", "LINESTRING Z (0 0 0,5 5 2.5)", "POINT Z (1 2 0)"},
        {0, 123.45, "POLYGON Z ((0 0 0,10 0 0,10 10 0,0 0 0))", "LINESTRING Z (0 0 0,5 5 0)", "POINT Z (1 2 123.45)"},
    };
    for (const TCase &c : cases) {
        auto document = CmDocument::Create();
        const auto space = document->Get_ModelSpace();
        space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}})->Set_Closed(true);
        space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {5, 5, c.RoadHeight}});
        space->AddPoint(TCadPoint3D{1, 2, c.PointHeight});
        TGdalWriterRecorder recorder;
        TCadModelGdalMemoryWriter writer(document, recorder.Callback());
        QStringList wkts;
        writer.SetOnCloseDataSource([&](TCadModelGdalWriter &, GDALDataset *aSource) {
            for (auto &feature : *aSource->GetLayer(0)) {
                char *text = nullptr;
                // The ISO variant writes the Z tag, as in "POLYGON Z". GDAL's older default form
                // gives the third coordinate without that tag, and the expected texts would not
                // match.
                feature->GetGeometryRef()->exportToWkt(&text, wkbVariantIso);
                wkts << QString::fromUtf8(text);
                CPLFree(text);
            }
        });
        writer.Start();
        EXPECT_EQ(wkts, QStringList({QString::fromLatin1(c.ParcelWkt), QString::fromLatin1(c.RoadWkt),
                                     QString::fromLatin1(c.PointWkt)}));
    }
}

namespace {

/// Writes into a GeoJSON file opened read-only: the output refuses its layer.
class ReadOnlyTargetWriter : public TCadModelGdalMemoryWriter
{
public:
    ReadOnlyTargetWriter(const std::shared_ptr<ICadModelDocument> &aDocument, std::shared_ptr<ICallBack> aCallback,
                         QString aPath)
        : TCadModelGdalMemoryWriter(aDocument, std::move(aCallback)), fPath(std::move(aPath))
    {
    }

protected:
    // Ignores the driver and the name it is given and returns the existing file opened without
    // write access, so the failure comes when the layer is created, not earlier. fFileName is set
    // because the test expects this path in the error message.
    GDALDataset *CreateDataSource(GDALDriver *, const QString &) override
    {
        fFileName = fPath;
        return GDALDataset::Open(fPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
    }

private:
    QString fPath;
};

} // namespace

TEST(CadModelGdalWriter, NamesThatOgrWouldTakeForOneStayApart)
{
    auto document = CmDocument::Create();
    auto point = document->Get_ModelSpace()->AddPoint({1, 2, 0});
    // OGR finds fields by name without regard to case. "Name" and "NAME" would therefore meet in
    // one field, and the attribute "handle" would meet the Handle column that the writer adds
    // itself.
    point->Set_XDataString(QStringLiteral("Name=mała;NAME=DUŻA;handle=h"));
    point->Set_Handle(QStringLiteral("7"));
    TGdalWriterRecorder recorder;
    TCadModelGdalMemoryWriter writer(document, recorder.Callback());
    writer.SetOptions(0);
    std::map<QString, QString> values;
    writer.SetOnCloseDataSource([&](TCadModelGdalWriter &, GDALDataset *aSource) {
        OGRLayer *layer = aSource->GetLayer(0);
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        // Goes through the fields by index. A lookup by name ignores case and could return the
        // same field for two names that differ in nothing else.
        for (int i = 0; i < feature->GetFieldCount(); ++i)
            values[QString::fromUtf8(layer->GetLayerDefn()->GetFieldDefn(i)->GetNameRef())] =
                QString::fromUtf8(feature->GetFieldAsString(i));
    });
    writer.Start();
    EXPECT_EQ(values["Name"], QStringLiteral("mała"));
    EXPECT_EQ(values["NAME_2"], QStringLiteral("DUŻA"));
    EXPECT_EQ(values["Handle"], QStringLiteral("7"));
    EXPECT_EQ(values["handle_2"], QStringLiteral("h"));
    // The renaming must not pass silently: the message gives both the name in the drawing and the
    // field that took its value.
    EXPECT_TRUE(recorder.Infos.join('\n').contains(QStringLiteral("\"NAME\" zapisany w polu \"NAME_2\"")))
        << recorder.Infos.join('\n').toStdString();
}

TEST(CadModelGdalWriter, RefusedLayerEndsTheRunWithFileAndLayerNamed)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("tylko-odczyt.geojson"));
    // The file must be a valid, empty collection. If it could not be opened, the run would fail
    // before it reached the creation of a layer.
    testsupport::WriteFileBytes(path, R"({"type":"FeatureCollection","features":[]})");
    TGdalWriterRecorder recorder;
    ReadOnlyTargetWriter writer(GdalWriterDrawing(), recorder.Callback(), path);
    writer.Start();
    // The drawing has several layers but there is a single error: the run ends at the first
    // refusal, and that is at Budynki, the layer of the first entity.
    ASSERT_EQ(recorder.Errors.size(), 1);
    EXPECT_TRUE(recorder.Errors.front().contains(path)) << recorder.Errors.front().toStdString();
    EXPECT_TRUE(recorder.Errors.front().contains(QStringLiteral("Layer creation failed (Budynki)")))
        << recorder.Errors.front().toStdString();
}

TEST(CadModelGdalWriter, RefusedFeatureIsReportedAndTheRestWritten)
{
    // Three shapes: the open one is a line, which a polygon shapefile refuses.
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    for (int i = 0; i < 3; ++i) {
        auto shape = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        shape->Set_LayerName(QStringLiteral("place"));
        // The second shape, i = 1, stays open. It differs from its neighbours in nothing but this
        // flag and its handle, and it is sent to the same place.shp.
        shape->Set_Closed(i != 1);
        shape->Set_PolyType(4);
        shape->Set_Handle(QStringLiteral("2%1").arg(i));
    }
    QTemporaryDir root;
    TGdalWriterRecorder recorder;
    TCadModelGdalSHPWriter writer(document, recorder.Callback());
    writer.WriteParams(root.path(), TMultiLayerMode::mlFolder);
    writer.Start();
    // A refused feature counts as a warning: it appears among the infos and in FailedFeatures,
    // while the error list stays empty and the run goes on to the third shape.
    EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.Errors.join('\n').toStdString();
    TDataset back = OpenVector(root.filePath(QStringLiteral("place.shp")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetLayer(0)->GetFeatureCount(), 2);
    EXPECT_EQ(writer.FailedFeatures(), 1);
    // The message counts objects from one, so i = 1 is object 2, and its handle is "2" followed by
    // "1".
    EXPECT_TRUE(recorder.Infos.join('\n').contains(QStringLiteral("warstwa \"place\", obiekt 2 (uchwyt \"21\")")))
        << recorder.Infos.join('\n').toStdString();
}

namespace {

/// The shapefile writer writing straight to the files, as GDAL does by itself.
class TGdalWriterPlainShp : public TCadModelGdalSHPWriter
{
public:
    using TCadModelGdalSHPWriter::TCadModelGdalSHPWriter;

protected:
    // Calls the version of the general file writer by name and so steps over the one in
    // TCadModelGdalSHPWriter. Nothing else is overridden, so a difference between the files of the
    // two runs points to how the dataset is created.
    GDALDataset *CreateDataSource(GDALDriver *aDriver, const QString &aKey) override
    {
        return TCadModelGdalFileWriter::CreateDataSource(aDriver, aKey);
    }
};

/// A drawing of aCount parcels on one layer, with Polish and escaped values.
std::shared_ptr<CmDocument> GdalWriterParcels(int aCount)
{
    // The parcels are added to the mixed drawing, whose own five entities remain. That is why an
    // export by layer still gives five shapefiles.
    auto document = GdalWriterDrawing();
    for (int i = 0; i < aCount; ++i) {
        auto parcel = document->Get_ModelSpace()->Add3DPoly(
            TCadPoint3DArray{{500000.0 + i, 400000, 0}, {500000.5 + i, 400000, 0}, {500000.5 + i, 400001, 0}});
        parcel->Set_Closed(true);
        parcel->Set_LayerName(QStringLiteral("Budynki"));
        // Uwagi grows from 0 to 299 letters and starts over, with an escaped semicolon at the end.
        // The range passes the 254 bytes that a .dbf text field can hold, so cut values are
        // compared as well.
        parcel->Set_XDataString(
            QStringLiteral("Nazwa=Działka %1;Uwagi=%2#$3B").arg(i).arg(QString(i % 300, QLatin1Char('x'))));
    }
    return document;
}

} // namespace

// Shapefiles go out through a write buffer: every file must be byte for byte what GDAL writes to
// the file itself.
TEST(CadModelGdalWriter, BufferedShapefilesAreTheFilesWrittenStraight)
{
    QTemporaryDir dir;
    const auto document = GdalWriterParcels(3000);
    // Without a callback there is nobody to receive errors, so the result of the run is read from
    // LastError.
    TCadModelGdalSHPWriter buffered(document, nullptr);
    buffered.WriteParams(dir.filePath(QStringLiteral("buforem")), TMultiLayerMode::mlFolder);
    buffered.Start();
    ASSERT_TRUE(buffered.LastError().isEmpty()) << buffered.LastError().toStdString();
    TGdalWriterPlainShp plain(document, nullptr);
    plain.WriteParams(dir.filePath(QStringLiteral("wprost")), TMultiLayerMode::mlFolder);
    plain.Start();
    ASSERT_TRUE(plain.LastError().isEmpty()) << plain.LastError().toStdString();

    const QStringList files = QDir(dir.filePath(QStringLiteral("wprost"))).entryList(QDir::Files, QDir::Name);
    // The two folders must hold the same names before the contents are compared. The loop walks
    // the names of the straight run alone and would not notice an extra file of the buffered one.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("buforem"))).entryList(QDir::Files, QDir::Name), files);
    EXPECT_GE(files.size(), 20); // .shp, .shx, .dbf and .cpg of five layers
    for (const QString &name : files) {
        QByteArray ours = testsupport::ReadFileBytes(dir.filePath(QStringLiteral("buforem/") + name));
        QByteArray straight = testsupport::ReadFileBytes(dir.filePath(QStringLiteral("wprost/") + name));
        if (name.endsWith(QLatin1String(".dbf")) && ours.size() > 4 && straight.size() > 4) {
            // The date of the last update may change between the two runs.
            ours.replace(1, 3, "\0\0\0", 3);
            straight.replace(1, 3, "\0\0\0", 3);
        }
        // Two empty files would pass as equal, so emptiness is a failure of its own. The .cpg is
        // let through because it may be empty in both runs.
        EXPECT_FALSE(straight.isEmpty() && !name.endsWith(QLatin1String(".cpg"))) << name.toStdString();
        EXPECT_EQ(ours.size(), straight.size()) << name.toStdString();
        EXPECT_TRUE(ours == straight) << name.toStdString();
    }
}

// A write the disk refuses reaches the caller, with the buffer between: the target stays as it
// was. Run in a child process under a file-size limit.
TEST(CadModelGdalWriter, BufferedShapefileRefusedByTheDiskFailsTheExport)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("dzialki.shp"));
    const auto document = GdalWriterParcels(20000);
    // The size limit and the signal setting apply to a whole process, so they are made in a child
    // and the tests that follow keep theirs. The drawing was built before the fork and the child
    // has its own copy of it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default a write beyond the limit kills the process with SIGXFSZ. With the signal
        // ignored the write fails with an error code, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // The limit is 200000 bytes per file. A closed triangle takes at least 120 bytes in a
        // .shp, so 20000 of them need at least 2.4 million and the limit is certain to be hit.
        const rlimit limit{200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        TCadModelGdalSHPWriter writer(document, nullptr);
        writer.WriteParams(target, TMultiLayerMode::mlFile);
        writer.Start();
        // The exit code is 0 when the writer did report an error. _exit skips destructors and exit
        // handlers; with a normal return the child would remove the temporary folder that the
        // parent still uses and carry on with the remaining tests.
        _exit(writer.LastError().isEmpty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, so a crash is not mistaken for an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the refused write was not reported";
    EXPECT_FALSE(QFileInfo::exists(target));
}

// The table keeps its values packed row after row in large blocks: a value larger than a block,
// rows across blocks, letters outside ASCII and escaped characters all come out whole.
TEST(CadModelGdalWriter, ValuesOfAnySizeComeOutWhole)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("wartosci.geojson"));
    auto document = CmDocument::Create();
    const QString huge(1500000, QLatin1Char('a'));
    // Index 3 holds two escapes, "#$3B" and "#$7C", which must come out as ";" and "|"; the loop
    // below expects "a;b|" for it. Index 2 is an empty value and must stay empty without shifting
    // its neighbours.
    QStringList values{huge, QStringLiteral("Żółć"), QString(), QStringLiteral("a#$3Bb#$7C")};
    for (int i = 0; i < 4000; ++i)
        values << QStringLiteral("wiersz %1 %2").arg(i).arg(QString(i % 500, QLatin1Char('z')));
    for (const QString &value : values) {
        auto point = document->Get_ModelSpace()->AddPoint({1, 2, 0});
        // Nr follows the value of changing length in every row. If the end of Opis were found
        // wrongly, Nr would no longer read "7".
        point->Set_XDataString(QStringLiteral("Opis=%1;Nr=7").arg(value));
    }
    TCadModelGdalGeoJSONWriter writer(document, nullptr);
    writer.SetOptions(0);
    writer.WriteParams(path, TMultiLayerMode::mlFile);
    writer.Start();
    ASSERT_TRUE(writer.LastError().isEmpty()) << writer.LastError().toStdString();
    TDataset written = OpenVector(path);
    ASSERT_TRUE(written);
    OGRLayer *layer = written->GetLayer(0);
    ASSERT_EQ(layer->GetFeatureCount(), GIntBig(values.size()));
    layer->ResetReading();
    // The values are compared by position, so this also checks that the rows come out in the order
    // of insertion. The key of row i is made from i + 1, because the sequence starts at one.
    for (int i = 0; i < values.size(); ++i) {
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        ASSERT_TRUE(feature);
        const QString expected = i == 3 ? QStringLiteral("a;b|") : values[i];
        EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Opis")), expected) << i;
        EXPECT_STREQ(feature->GetFieldAsString("Nr"), "7") << i;
        EXPECT_STREQ(feature->GetFieldAsString("PrimaryKey"), TCadTableEngine::PrimaryKeyOfSequence(i + 1).toLatin1().constData()) << i;
    }
}

namespace {

/// The entities of a drawing's model space in batches of aSize.
std::vector<std::vector<std::shared_ptr<ICadModelEntity>>> GdalWriterBatches(const std::shared_ptr<CmDocument> &aDocument,
                                                                              int aSize)
{
    std::vector<std::vector<std::shared_ptr<ICadModelEntity>>> batches;
    const auto space = aDocument->Get_ModelSpace();
    // Starts a new batch at every multiple of aSize and keeps the order of the entities; the last
    // batch may be shorter. Forty entities with aSize 7 give five batches of 7 and one of 5. An
    // empty drawing gives no batch at all.
    for (int i = 0; i < space->Get_Count(); ++i) {
        if (i % aSize == 0)
            batches.emplace_back();
        batches.back().push_back(space->Item(i));
    }
    return batches;
}

} // namespace

// A drawing written in batches, twice over, gives the files, warnings and progress one run over
// all its entities gives, in each output format; batches that would not make the same output
// are told before a row is written.
TEST(CadModelGdalWriter, BatchesWrittenTwiceOverGiveTheOutputOfOneRun)
{
    QTemporaryDir dir;
    // One layer of one kind: Polish and escaped values, a value too long for a shapefile, two
    // names the output would take for one, a height on one parcel.
    auto document = CmDocument::Create();
    // The features that shape the output are spread over the batches. The one height sits at i =
    // 17, in the third batch of seven, and Uwagi passes 254 bytes from i = 29 on, where it has 261
    // letters and a semicolon. Rows written before all batches were seen could not take these into
    // account.
    for (int i = 0; i < 40; ++i) {
        auto parcel = document->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{
            {500000.0 + i, 400000, 0}, {500000.5 + i, 400000, i == 17 ? 2.5 : 0}, {500000.5 + i, 400001, 0}});
        parcel->Set_Closed(true);
        parcel->Set_LayerName(QStringLiteral("Działki"));
        parcel->Set_XDataString(QStringLiteral("Nazwa=Działka %1;Uwagi=%2#$3B%3")
                                    .arg(i)
                                    .arg(QString(i * 9, QLatin1Char('x')))
                                    .arg(i % 5 == 0 ? QStringLiteral(";NAZWA=inna") : QString()));
    }
    struct TCase {
        const char *Name;
        // Makes a fresh writer of the format for each call. The same case needs two writers with
        // separate recorders, and the lambdas refer to the document declared above, which outlives
        // them.
        std::function<std::unique_ptr<TCadModelGdalFileWriter>(const std::shared_ptr<TCadModelGdalWriter::ICallBack> &)> Make;
        const char *File;
    };
    const std::vector<TCase> cases = {
        {"shp", [&](const auto &c) { return std::make_unique<TCadModelGdalSHPWriter>(document, c); }, "dzialki.shp"},
        {"gml", [&](const auto &c) { return std::make_unique<TCadModelGdalGMLWriter>(document, c); }, "dzialki.gml"},
        {"geojson", [&](const auto &c) { return std::make_unique<TCadModelGdalGeoJSONWriter>(document, c); },
         "dzialki.geojson"},
    };
    const OGRSpatialReference pl1992 = Srs(2180);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString whole = dir.filePath(QStringLiteral("%1-whole").arg(c.Name));
        const QString batched = dir.filePath(QStringLiteral("%1-batched").arg(c.Name));
        QDir().mkpath(whole);
        QDir().mkpath(batched);
        TGdalWriterRecorder once;
        auto one = c.Make(once.Callback());
        one->WriteParams(QDir(whole).filePath(QLatin1String(c.File)), TMultiLayerMode::mlFile);
        one->SetOptions(TCadModelGdalWriter::optTreatCadLayerAsAttribute | TCadModelGdalWriter::optTreatCadPropertiesAsAttributes);
        one->SetSpatialReference(&pl1992);
        one->Start();
        ASSERT_TRUE(once.Errors.isEmpty()) << once.Errors.join('\n').toStdString();

        TGdalWriterRecorder twice;
        auto streamed = c.Make(twice.Callback());
        streamed->WriteParams(QDir(batched).filePath(QLatin1String(c.File)), TMultiLayerMode::mlFile);
        streamed->SetOptions(one->Options());
        streamed->SetSpatialReference(&pl1992);
        const auto batches = GdalWriterBatches(document, 7);
        // The first pass has to see every batch before a row is written, because columns, field
        // names and the presence of Z depend on all the entities. StreamFits gives its answer
        // after this pass.
        for (const auto &batch : batches)
            streamed->StreamColumns(batch);
        ASSERT_TRUE(streamed->StreamFits());
        EXPECT_FALSE(QFileInfo::exists(QDir(batched).filePath(QLatin1String(c.File)))) << "written before the rows";
        // The second pass gives the same batches in the same order. Row order and keys follow from
        // it, and the files are compared with those of the single run.
        for (const auto &batch : batches)
            streamed->StreamRows(batch);
        streamed->EndStream();
        EXPECT_EQ(streamed->LastError(), QString());
        EXPECT_EQ(streamed->FeaturesWritten(), 40);
        // The warnings name the file written, each run's in its own folder.
        const auto named = [](QStringList aTexts, const QString &aFolder) {
            // Replaces the folder in a copy of the messages, so that texts naming "shp-whole" and
            // "shp-batched" can be compared. What the writer and the recorder hold stays
            // unchanged.
            return aTexts.replaceInStrings(aFolder, QStringLiteral("OUT"));
        };
        EXPECT_EQ(named(streamed->Warnings(), batched), named(one->Warnings(), whole));
        EXPECT_EQ(named(twice.Infos, batched), named(once.Infos, whole));
        if (QLatin1String(c.Name) == QLatin1String("shp"))
            EXPECT_TRUE(one->Warnings().join('\n').contains(
                QStringLiteral("%1: wartości pola \"Uwagi\" dłuższe niż 254 bajty").arg(QDir(whole).filePath(QLatin1String(c.File)))))
                << one->Warnings().join('\n').toStdString();
        EXPECT_EQ(twice.Progress, once.Progress);
        const auto expected = FolderFiles(whole);
        // Keeps two empty folders from counting as a match.
        EXPECT_GE(expected.size(), 1u);
        EXPECT_EQ(FolderFiles(batched), expected);
    }

    // Batches whose entities would not go to one output layer of their own.
    const auto notFitting = [&](const std::function<void(const std::shared_ptr<CmDocument> &)> &aAdd) {
        auto drawing = CmDocument::Create();
        aAdd(drawing);
        TCadModelGdalGMLWriter writer(drawing, nullptr);
        writer.WriteParams(dir.filePath(QStringLiteral("nie.gml")), TMultiLayerMode::mlFile);
        for (const auto &batch : GdalWriterBatches(drawing, 2))
            writer.StreamColumns(batch);
        return !writer.StreamFits();
    };
    // Returns the polyline so that a case can go on to set its handle or attributes in the same
    // statement.
    const auto line = [](const std::shared_ptr<CmDocument> &aDrawing, const QString &aLayer) {
        auto polyline = aDrawing->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
        polyline->Set_LayerName(aLayer);
        return polyline;
    };
    EXPECT_TRUE(notFitting([](const auto &) {})) << "no entity";
    // The batches are A, A and then A, B, so the second layer first appears in the last batch and
    // a check of the first one alone would miss it.
    EXPECT_TRUE(notFitting([&](const auto &d) {
        for (const char *layer : {"A", "A", "A", "B"})
            line(d, QLatin1String(layer));
    })) << "two layers";
    EXPECT_TRUE(notFitting([&](const auto &d) {
        line(d, QStringLiteral("A"));
        line(d, QStringLiteral("A"));
        d->Get_ModelSpace()->AddPoint({1, 1, 0})->Set_LayerName(QStringLiteral("A"));
    })) << "two kinds";
    // A linked part would have to be merged with its entity into one feature, so the rows could
    // not go out one for each entity.
    EXPECT_TRUE(notFitting([&](const auto &d) {
        line(d, QStringLiteral("A"))->Set_Handle(QStringLiteral("5"));
        line(d, QStringLiteral("A"))->Set_XDataString(QStringLiteral("LINK=5"));
    })) << "a linked part";
    // "LINKI" merely begins like "LINK". It is an ordinary attribute, so the name has to be
    // matched whole and the drawing must still fit.
    EXPECT_FALSE(notFitting([&](const auto &d) {
        line(d, QStringLiteral("A"));
        line(d, QStringLiteral("A"))->Set_XDataString(QStringLiteral("LINKI=5"));
    })) << "one layer, one kind, no part";
}
