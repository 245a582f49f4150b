// The benchmarks' imports at a small size against the dumps they gave before they were made
// faster: the shapefile read into a drawing and written back, and the 2021 base-map chain into a
// document. Same entities, attributes and order.
#include "BatchCadLink.h"
#include "CadModelGdalReader.h"
#include "CadModelGdalWriter.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "GmlAttributeHelpers.h"
#include "ImportDumpGolden.h"
#include "MapaZasGmlImport.h"
#include "ParcelShapefile.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

/// Every feature of the shapefile as GDAL reads it: fields and geometry as text, one a line.
QByteArray GisDumpShapefileText(const QString &aPath)
{
    // A file that does not open gives an empty text, not a failure at this point; the comparison
    // with the stored dump has to show it.
    QByteArray text;
    GDALDataset *ds = static_cast<GDALDataset *>(
        GDALOpenEx(aPath.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return text;
    for (OGRLayer *layer : ds->GetLayers()) {
        text += "LAYER ";
        text += layer->GetName();
        text += '\n';
        OGRFeatureDefn *defn = layer->GetLayerDefn();
        // Name, type and width of the fields come first, so a changed table structure shows even
        // when the values are the same.
        for (int f = 0; f < defn->GetFieldCount(); ++f) {
            text += defn->GetFieldDefn(f)->GetNameRef();
            text += ' ';
            text += OGRFieldDefn::GetFieldTypeName(defn->GetFieldDefn(f)->GetType());
            text += ' ';
            text += QByteArray::number(defn->GetFieldDefn(f)->GetWidth());
            text += '\n';
        }
        layer->ResetReading();
        // GetNextFeature hands over ownership, so each feature is destroyed at the end of its
        // turn, while the dataset it came from is still open.
        while (OGRFeature *feature = layer->GetNextFeature()) {
            for (int f = 0; f < feature->GetFieldCount(); ++f) {
                // An unset field reads as an empty string, so its bar is still written and the
                // columns keep their places. The returned text is valid only for a short time and
                // is copied at once.
                text += feature->GetFieldAsString(f);
                text += '|';
            }
            // A feature without geometry still gets its line, ending after the last bar.
            if (const OGRGeometry *g = feature->GetGeometryRef()) {
                char *wkt = nullptr;
                // GDAL allocates the text itself, so it must be released with CPLFree and not with
                // delete or free.
                g->exportToWkt(&wkt);
                text += wkt;
                CPLFree(wkt);
            }
            text += '\n';
            OGRFeature::DestroyFeature(feature);
        }
    }
    GDALClose(ds);
    return text;
}

} // namespace

TEST(GisImportDump, ShapefileReadIntoADrawingAndWrittenBackGivesTheStoredDumps)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("dzialki.shp"));
    // The function returns an error text; an empty one means success.
    ASSERT_EQ(testsupport::WriteParcelShapefile(source, 40), QString());
    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    ASSERT_TRUE(reader.ReadFile(source)) << reader.LastError().toStdString();
    // The drawing is compared before anything is written, so a difference in reading shows
    // separately from one in writing.
    testsupport::ExpectSameAsStoredDump(testsupport::DxfDumpOf(document),
                                        QStringLiteral("gisformats/importdumps/parcels_read.dxf"));
    // The target has the same file name in a subfolder, which keeps the source from being
    // overwritten. The folder is created before the writer starts.
    const QString target = dir.filePath(QStringLiteral("nasze/dzialki.shp"));
    QDir().mkpath(dir.filePath(QStringLiteral("nasze")));
    TCadModelGdalSHPWriter writer(document, nullptr);
    // The target and layer mode must be set before Start. Its outcome is then taken from
    // LastError.
    writer.WriteParams(target, TMultiLayerMode::mlFile);
    writer.Start();
    ASSERT_TRUE(writer.LastError().isEmpty()) << writer.LastError().toStdString();
    // The written file is read back with GDAL, not with the program's own reader, so an error
    // shared by reader and writer cannot hide.
    testsupport::ExpectSameAsStoredDump(GisDumpShapefileText(target),
                                        QStringLiteral("gisformats/importdumps/parcels_written.txt"));
}

TEST(GisImportDump, BaseMapChainGivesTheStoredDrawing)
{
    // A copy, because the function gives access to shared settings that the import may change;
    // they are assigned back through the same call below.
    const TCadLinkImportSettings kept = CadLinkImportSettings();
    const QString keptDrawing = LastImportDrawingName;
    const auto document = CmDocument::Create();
    QString prompts;
    QTextStream sink(&prompts);
    {
        // The link lives until the end of this block, so the drawing is examined after it has
        // ended. The document and the text stream are declared outside because they must outlive
        // it.
        const TBatchCadLinkScope link(document, &sink);
        // The library paths have to be in place before the import that follows.
        SetMapaZas2021LibraryPaths();
        const TMapaZasImportReport report = ImportMapaZas2021(
            testsupport::DataPath(QStringLiteral("gisformats/importdumps/basemap_county_small.gml")), GetConfigFolderPath());
        EXPECT_EQ(report.Read.ErrorLine, 0) << report.Read.ErrorText.toStdString();
        // A lower bound besides the dump: an import that read next to nothing is reported as such.
        EXPECT_GT(report.Read.Features, 60);
    }
    // From here the shared state is put back: settings, drawing name, model version and
    // dictionaries. Otherwise later tests in the same process would run with what this import
    // left.
    CadLinkImportSettings() = kept;
    LastImportDrawingName = keptDrawing;
    SetBaseMapModelVersion(2);
    FreeDictionaries();
    EXPECT_GT(document->Get_ModelSpace()->Get_Count(), 60);
    testsupport::ExpectSameAsStoredDump(testsupport::DxfDumpOf(document),
                                        QStringLiteral("gisformats/importdumps/basemap_chain.dxf"));
}

// The chain's link takes the read entities over instead of copying them: the drawing is the one
// the copies give, on the generated county file at a small size.
TEST(GisImportDump, BaseMapChainTakingTheEntitiesOverGivesTheDrawingOfCopies)
{
    const TCadLinkImportSettings kept = CadLinkImportSettings();
    const QString keptDrawing = LastImportDrawingName;
    // Runs the whole chain once and returns the dump of its drawing; the number of transferred
    // entities comes back through the second parameter.
    auto chainDump = [](bool aCopy, int &aTransferred) {
        const auto document = CmDocument::Create();
        QString prompts;
        QTextStream sink(&prompts);
        {
            TBatchCadLinkScope link(document, &sink);
            // This must be set before the import, since it decides how the link takes over the
            // entities: true copies them, false takes the read ones.
            link.Link().CopyEntitiesLetGo = aCopy;
            SetMapaZas2021LibraryPaths();
            const TMapaZasImportReport report = ImportMapaZas2021(
                testsupport::DataPath(QStringLiteral("gisformats/importdumps/basemap_county_small.gml")),
                GetConfigFolderPath());
            EXPECT_EQ(report.Read.ErrorLine, 0) << report.Read.ErrorText.toStdString();
            aTransferred = report.Transferred;
        }
        // Cleared so that the second run does not start with the drawing name left by the first.
        LastImportDrawingName.clear();
        SetBaseMapModelVersion(2);
        FreeDictionaries();
        // The reported number must equal what the drawing holds, so no entity is lost or added
        // twice on the way.
        EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), aTransferred);
        return testsupport::DxfDumpOf(document);
    };
    int copiedCount = 0, takenCount = 0;
    const QByteArray copied = chainDump(true, copiedCount);
    const QByteArray taken = chainDump(false, takenCount);
    // The settings are restored once, after both runs; the lambda itself resets just the name, the
    // version and the dictionaries.
    CadLinkImportSettings() = kept;
    LastImportDrawingName = keptDrawing;
    EXPECT_GT(takenCount, 60);
    EXPECT_EQ(takenCount, copiedCount);
    // Compared as a bool, so a mismatch does not print two whole drawings into the log.
    EXPECT_TRUE(taken == copied);
}
