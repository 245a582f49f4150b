// KML exports read back by GDAL's KML and LIBKML drivers: one layer per CAD layer, coordinates
// in WGS 84 against PROJ's own transformation of the same points, styles, and names with Polish
// letters and an ampersand.
#include "CadModelKmlWriter.h"

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CoordinateTransformer.h"

#include "../coords/ManagerTestSupport.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_core.h>
#include <ogr_srs_api.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// GDAL handles are opaque C pointers that need their own release call, so each handle type gets a
// deleter for std::unique_ptr, which runs it on every exit path and skips it for a null handle.
struct TKmlGdalDatasetCloser {
    void operator()(GDALDatasetH h) const { GDALClose(h); }
};
struct TKmlGdalFeatureDestroyer {
    void operator()(OGRFeatureH h) const { OGR_F_Destroy(h); }
};
struct TKmlGdalSrsDestroyer {
    void operator()(OGRSpatialReferenceH h) const { OSRDestroySpatialReference(h); }
};
struct TKmlGdalTransformDestroyer {
    void operator()(OGRCoordinateTransformationH h) const { OCTDestroyCoordinateTransformation(h); }
};
using TKmlSrs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, TKmlGdalSrsDestroyer>;

/// What one driver read: per layer, per feature name, the geometry's points and the style.
struct TKmlFeatureRead {
    // Pairs hold x then y as the driver reports them, which is longitude then latitude; heights
    // are dropped.
    std::vector<std::pair<double, double>> Points;
    // Stays empty when the driver reports no style.
    QString Style;
};
using TKmlRead = std::map<QString, std::map<QString, TKmlFeatureRead>>;

// Opens the file with one named driver and flattens its contents into maps. Features that share a
// name within a layer fall into one entry: their points are appended and the last style wins, so a
// duplicate shows up as too many points.
TKmlRead ReadWithDriver(const QString &aPath, const char *aDriver)
{
    TKmlRead result;
    GDALAllRegister();
    // The null-terminated list restricts the open to this driver; otherwise GDAL could pick the
    // other one, since both handle KML.
    const char *drivers[] = {aDriver, nullptr};
    std::unique_ptr<void, TKmlGdalDatasetCloser> ds(
        GDALOpenEx(aPath.toUtf8().constData(), GDAL_OF_VECTOR, drivers, nullptr, nullptr));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(ds) << aDriver << ": " << CPLGetLastErrorMsg();
    if (!ds)
        return result;
    for (int i = 0; i < GDALDatasetGetLayerCount(ds.get()); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(ds.get(), i);
        // Indexing creates the entry even for a layer without features, so the map's size counts
        // empty layers too.
        auto &features = result[QString::fromUtf8(OGR_L_GetName(layer))];
        OGR_L_ResetReading(layer);
        while (OGRFeatureH raw = OGR_L_GetNextFeature(layer)) {
            // The caller owns each feature from OGR_L_GetNextFeature; the geometry taken from it
            // further down is borrowed and must not be destroyed.
            std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, TKmlGdalFeatureDestroyer> f(raw);
            // A feature without this field is kept under an empty name.
            const int nameField = OGR_F_GetFieldIndex(raw, "Name");
            const QString name = nameField >= 0 ? QString::fromUtf8(OGR_F_GetFieldAsString(raw, nameField)) : QString();
            TKmlFeatureRead &read = features[name];
            if (const char *style = OGR_F_GetStyleString(raw)) {
                read.Style = QString::fromUtf8(style);
                // A shared style is a reference into the dataset's style table.
                OGRStyleTableH table = GDALDatasetGetStyleTable(ds.get());
                // The name follows the '@', hence style + 1. If the lookup fails, the unresolved
                // reference stays in Style.
                if (read.Style.startsWith(u'@') && table)
                    if (const char *shared = OGR_STBL_Find(table, style + 1))
                        read.Style = QString::fromUtf8(shared);
            }
            OGRGeometryH g = OGR_F_GetGeometryRef(raw);
            if (!g)
                continue;
            // A multi-geometry of one member is read as that member by some drivers.
            if (OGR_G_GetGeometryCount(g) > 0 && wkbFlatten(OGR_G_GetGeometryType(g)) != wkbPolygon)
                g = OGR_G_GetGeometryRef(g, 0);
            for (int k = 0; k < OGR_G_GetPointCount(g); ++k)
                read.Points.emplace_back(OGR_G_GetX(g, k), OGR_G_GetY(g, k));
        }
    }
    return result;
}

} // namespace

TEST(KmlWriterGdal, KmlAndLibkmlReadFoldersCoordinatesStylesAndNames)
{
    cataloguetest::TScratchCatalogue catalogue;
    std::shared_ptr<ICoordinate3DTransformer> toWgs84;
    ASSERT_TRUE(TCoordinateTransformer::TryCreate(QStringLiteral("2000/6"), QStringLiteral("WGS 84"), toWgs84));

    auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    // Easting 6500000 is the false easting of zone 6, so the first vertex lies on the 18° E
    // meridian.
    auto road = ms->Add3DPoly(TCadPoint3DArray{{6500000, 5560000, 0}, {6500123.45, 5560210.5, 0}, {6500300, 5560100, 0}});
    road->Set_LayerName(QStringLiteral("Drogi"));
    // Display colours carry red in the low byte, so 0x0000FF has to come back from the KML as
    // #FF0000.
    road->Set_DisplayColor(0x0000FF); // red
    road->Set_Lineweight(50);
    auto label = ms->AddText(QStringLiteral("Łąka & staw"), TCadPoint3D{6500050, 5560050, 0}, 2.0);
    label->Set_LayerName(QStringLiteral("Działki & granice"));
    label->Set_DisplayColor(0xFF0000); // blue

    // The directory is deleted with this object, so it has to outlive both driver reads.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eksport.kml"));
    ASSERT_EQ(TCadModelGoogleKMLWriter::WriteDocument(doc, toWgs84, path), 0);

    // PROJ's own transformation of the same points, as the peer for the coordinates.
    TKmlSrs src(OSRNewSpatialReference(nullptr)), dst(OSRNewSpatialReference(nullptr));
    ASSERT_EQ(OSRImportFromEPSG(src.get(), 2177), OGRERR_NONE);
    ASSERT_EQ(OSRImportFromEPSG(dst.get(), 4326), OGRERR_NONE);
    // Keeps easting/longitude first on both sides. By the EPSG definitions, northing and latitude
    // come first, and the x and y passed below would be swapped.
    OSRSetAxisMappingStrategy(src.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(dst.get(), OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<std::remove_pointer_t<OGRCoordinateTransformationH>, TKmlGdalTransformDestroyer> ct(
        OCTNewCoordinateTransformation(src.get(), dst.get()));
    ASSERT_TRUE(ct);
    // OCTTransform overwrites its arguments, so the inputs are copied first; the result is
    // longitude, then latitude.
    const auto expect = [&](double e, double n) {
        double x = e, y = n, z = 0;
        EXPECT_TRUE(OCTTransform(ct.get(), 1, &x, &y, &z));
        return std::pair<double, double>(x, y);
    };

    for (const char *driver : {"KML", "LIBKML"}) {
        SCOPED_TRACE(driver);
        const TKmlRead read = ReadWithDriver(path, driver);
        ASSERT_EQ(read.size(), 2u) << "one layer per folder";
        ASSERT_TRUE(read.count(QStringLiteral("Drogi")));
        ASSERT_TRUE(read.count(QStringLiteral("Działki & granice")));
        const auto &roads = read.at(QStringLiteral("Drogi"));
        // The polyline carries no text of its own and is expected under the name "Line".
        ASSERT_TRUE(roads.count(QStringLiteral("Line")));
        const TKmlFeatureRead &line = roads.at(QStringLiteral("Line"));
        ASSERT_EQ(line.Points.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const TCadPoint3D v = road->Get_Vertex(k);
            const auto [lon, lat] = expect(v.X, v.Y);
            // 1e-7 degrees is about 1 cm of latitude.
            EXPECT_NEAR(line.Points[size_t(k)].first, lon, 1e-7) << k;
            EXPECT_NEAR(line.Points[size_t(k)].second, lat, 1e-7) << k;
        }
        // GDAL's KML driver reads no styles; LIBKML resolves the shared ones.
        const bool styles = QByteArray(driver) == "LIBKML";
        if (styles) {
            EXPECT_TRUE(line.Style.contains(QStringLiteral("c:#FF0000"), Qt::CaseInsensitive)) << line.Style.toStdString();
            EXPECT_TRUE(line.Style.contains(QStringLiteral("w:5.3"))) << "0.50 mm: 5.3 px; " << line.Style.toStdString();
        }

        const auto &plots = read.at(QStringLiteral("Działki & granice"));
        ASSERT_TRUE(plots.count(QStringLiteral("Łąka & staw")));
        const TKmlFeatureRead &text = plots.at(QStringLiteral("Łąka & staw"));
        ASSERT_EQ(text.Points.size(), 1u);
        TCadPoint3D minPoint, maxPoint;
        ASSERT_TRUE(label->GetBoundingBox(minPoint, maxPoint));
        // The label is expected at the minimum corner of its bounding box, not at the insertion
        // point given to AddText.
        const auto [lon, lat] = expect(minPoint.X, minPoint.Y);
        EXPECT_NEAR(text.Points[0].first, lon, 1e-7);
        EXPECT_NEAR(text.Points[0].second, lat, 1e-7);
        if (styles) {
            EXPECT_TRUE(text.Style.contains(QStringLiteral("LABEL("))) << text.Style.toStdString();
            EXPECT_TRUE(text.Style.contains(QStringLiteral("c:#0000FF"), Qt::CaseInsensitive)) << text.Style.toStdString();
            // Guards against both features resolving to one shared style.
            EXPECT_NE(text.Style, line.Style);
        }
    }
}
