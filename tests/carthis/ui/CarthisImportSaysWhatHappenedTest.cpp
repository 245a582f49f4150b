// The imports of the main window say what happened on the editor's prompt, as convert says it
// on the command line: a shapefile not read whole, base-map classes the catalogue lacks.
#include "CarthisWindowsTestSupport.h"

#include "../CarthisRunSupport.h"
#include "CarthisImportCommands.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "SysErrors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using carthistest::TCarthisWindowsTest;

// The fixture adds two readings to the shared window test: the text on the editor's prompt and the
// number of entities of one kind in the drawing. The tests set a file picker, trigger an import
// item and then compare both.
class CarthisImportSaysWhatHappened : public TCarthisWindowsTest
{
protected:
    // An editor without a prompt label gives an empty string, so a missing label fails the text
    // checks instead of crashing the test.
    QString Prompt() const { return Editor->StatusPrompt ? Editor->StatusPrompt->text() : QString(); }
    int CountKind(int aKind)
    {
        int count = 0;
        const auto space = ModelSpace();
        // An empty slot counts as 0: the null check stands before the kind is read, so the type is
        // not asked of a null entity.
        for (int i = 0; i < space->Get_Count(); ++i)
            count += space->Item(i) && space->Item(i)->Get_EntityType() == aKind ? 1 : 0;
        return count;
    }
};

} // namespace

// A shapefile cut short: what was read lands in the drawing and the prompt names what was lost.
TEST_F(CarthisImportSaysWhatHappened, ShapefileCutShortIsImportedAsFarAsReadAndTheLossShown)
{
    QTemporaryDir dir;
    const QString geojson = dir.filePath(QStringLiteral("linie.geojson"));
    {
        // The block closes the file before the convert job opens it; until then the text could
        // still sit in the write buffer.
        QFile file(geojson);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"type\":\"FeatureCollection\",\"features\":[\n"
                   "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,0]]}},\n"
                   "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,5],[10,5]]}},\n"
                   "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,9],[10,9]]}}]}\n");
    }
    const QString shp = dir.filePath(QStringLiteral("linie.shp"));
    ASSERT_EQ(RunConvertJob(geojson, shp).Status, cxOk);
    QFile cut(shp);
    // Half the file plus 10 bytes ends past the first record and inside the second. If the lines
    // are written as plain 2D polylines, the file has a 100-byte header and three records of 88
    // bytes, 364 in all; the cut leaves 192, and the first record ends at 188.
    ASSERT_TRUE(cut.resize(cut.size() / 2 + 10));

    // The picker answers in place of a file dialog, so it must be set before the item is
    // triggered.
    Form->FilePicker = ImportFilesGiven({shp});
    Trigger("MenuItemImportSHP");
    EXPECT_EQ(CountKind(cmePolyline), 1) << "the feature read whole is imported";
    EXPECT_TRUE(Prompt().contains(QStringLiteral("pliku nie odczytano w całości: obiektów utraconych przez błędy odczytu: 2")))
        << Prompt().toStdString();
    // The prompt numbers the features from 0: feature 0 was read whole, so the two lost ones are 1
    // and 2.
    EXPECT_TRUE(Prompt().contains(QStringLiteral("obiekt 1")) && Prompt().contains(QStringLiteral("obiekt 2")))
        << Prompt().toStdString();
}

// A base-map file with classes the shipped catalogue lacks: their objects and labels are drawn
// plainly, and the import's closing prompt counts them by class.
TEST_F(CarthisImportSaysWhatHappened, BaseMapClassesWithoutCatalogueAreDrawnAndCountedOnThePrompt)
{
    Form->FilePicker = ImportFilesGiven({QStringLiteral(CARTHIS_TEST_DATA "/carthis/basemap_uncatalogued.gml")});
    Trigger("MenuItemImportGML");
    const QString prompt = Prompt();
    EXPECT_TRUE(prompt.contains(QStringLiteral("Zakończono."))) << prompt.toStdString();
    for (const char *item : {"Obiekty klas, których nie ma w katalogu", "OT_Rzedna 1", "GES_PrzewodKanalizacyjny 1",
                             "OT_Komunikacja 1", "Etykiety obiektów klas, których nie ma w katalogu",
                             "Pominięte etykiety bez tekstu: OT_Komunikacja 1"})
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(item))) << item << "\n" << prompt.toStdString();
    bool heightDrawn = false;
    const auto space = ModelSpace();
    // The cast comes first and guards the type check, since a null item gives a null text. The
    // type check then keeps out entities of another kind that share the text interface.
    for (int i = 0; i < space->Get_Count(); ++i)
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i));
            text && space->Item(i)->Get_EntityType() == cmeText && text->Get_TextString() == QLatin1String("101.36")) {
            heightDrawn = true;
            EXPECT_NEAR(text->Get_Rotation(), 0.5, 1e-6);
            EXPECT_GT(text->Get_Height(), 0);
        }
    // Without this flag a drawing lacking the label would pass, because the checks inside the loop
    // would not run.
    EXPECT_TRUE(heightDrawn) << "the height point's label is in the drawing";
}

// The import of other formats names the layer of a GeoJSON file's features as convert does.
TEST_F(CarthisImportSaysWhatHappened, GeoJsonFeaturesLandOnTheirLayerAsConvertPutsThem)
{
    QTemporaryDir dir;
    const QString geojson = dir.filePath(QStringLiteral("drogi.geojson"));
    {
        QFile file(geojson);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"type\":\"FeatureCollection\",\"features\":[\n"
                   "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,0]]}}]}\n");
    }
    const QString converted = dir.filePath(QStringLiteral("drogi.dxf"));
    // The expected layer comes from a real conversion read back from its DXF, so the import is
    // compared with what convert does. The check against "drogi", the file's base name, keeps two
    // equally wrong layers from passing.
    ASSERT_EQ(RunConvertJob(geojson, converted).Status, cxOk);
    const auto written = CmDocument::Create();
    TCadModelDxfReader::Create(written)->ReadDXF(converted);
    ASSERT_EQ(written->Get_ModelSpace()->Get_Count(), 1);
    const QString convertLayer = written->Get_ModelSpace()->Item(0)->Get_LayerName();
    EXPECT_EQ(convertLayer, QStringLiteral("drogi"));

    Form->FilePicker = ImportFilesGiven({geojson});
    Trigger("MenuItemImportOtherFormats");
    // One polyline must be there, or the loop below would compare nothing and pass.
    ASSERT_EQ(CountKind(cmePolyline), 1);
    const auto space = ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
        if (space->Item(i)->Get_EntityType() == cmePolyline)
            EXPECT_EQ(space->Item(i)->Get_LayerName(), convertLayer);
}
