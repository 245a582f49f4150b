// The raster binding's five functions on a GeoTIFF (made with GDAL's own writer) and an ESRI
// ASCII grid written by hand, both with no-data cells: values against GDAL's reads and the
// hand-written numbers, northing first, no data, outside the grid, size and geotransform.
#include "MvGdalConnector.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// 4 columns, 3 rows; origin easting 500000, northing 300000; 10 m pixels; -9999 no data.
const double GdalConnTestValues[3][4] = {{101.5, 102.5, -9999, 104.5}, {111.0, 112.0, 113.0, 114.0}, {121.25, -9999, 123.0, 124.0}};

// The lower left corner lies three 10 m rows below the top, at 300000 - 3 * 10 = 299970, so this
// grid must report the same geotransform as the GeoTIFF. The QFile destructor closes the file on
// return, before a reader opens the path.
QString GdalConnTestAscii(const QString &aFolder)
{
    const QString path = aFolder + QStringLiteral("/grid.asc");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ncols 4\nnrows 3\nxllcorner 500000\nyllcorner 299970\ncellsize 10\nNODATA_value -9999\n"
               "101.5 102.5 -9999 104.5\n111 112 113 114\n121.25 -9999 123 124\n");
    return path;
}

QString GdalConnTestTiff(const QString &aFolder)
{
    const QString path = aFolder + QStringLiteral("/grid.tif");
    // Registration comes first: without it GDALGetDriverByName finds no GTiff driver.
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 4, 3, 1, GDT_Float32, nullptr);
    EXPECT_TRUE(ds);
    // GDAL's order is origin easting, pixel width, row rotation, origin northing, column rotation,
    // pixel height; the height is negative because rows run south.
    double transform[6] = {500000, 10, 0, 300000, 0, -10};
    GDALSetGeoTransform(ds, transform);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, -9999);
    // The test values are exact in 32 bits (101.5, 121.25 and whole numbers), so reading them back
    // as doubles loses nothing.
    float values[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            values[r * 4 + c] = float(GdalConnTestValues[r][c]);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 3, values, 4, 3, GDT_Float32, 0, 0), CE_None);
    // Closing writes out what GDAL still buffers; until then another reader of the path may see an
    // incomplete file.
    GDALClose(ds);
    return path;
}

// GDAL's own read of the cell at (row, column).
double GdalConnTestPeer(const QString &aPath, int aRow, int aColumn)
{
    GDALDatasetH ds = GDALOpen(aPath.toUtf8().constData(), GA_ReadOnly);
    // NAN equals nothing, so a failed open or read makes the caller's comparison fail instead of
    // passing by chance.
    double value = NAN;
    if (ds) {
        // GDALRasterIO takes the column offset before the row offset, the reverse of this helper's
        // parameters.
        if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, aColumn, aRow, 1, 1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None)
            value = NAN;
        GDALClose(ds);
    }
    return value;
}

} // namespace

TEST(MvGdalConnector, AnswersHeightsNorthingFirstWithNoDataAndOutside)
{
    ASSERT_TRUE(TGdalConnector::IsUsable());
    TGdalConnector gdal;
    ASSERT_NE(gdal.HandleLib, 0u);
    ASSERT_TRUE(gdal.MvGDALOpen && gdal.MvGDALClose && gdal.MvGdalGetPixelValue && gdal.MvGdalGetImageSize &&
                gdal.MvGdalGetGeoTransform);
    QTemporaryDir dir;
    for (const QString &path : {GdalConnTestTiff(dir.path()), GdalConnTestAscii(dir.path())}) {
        SCOPED_TRACE(path.toStdString());
        const quintptr handle = gdal.MvGDALOpen(path.toUtf8().constData(), 0);
        ASSERT_NE(handle, 0u);
        int width = 0, height = 0;
        // Size and geotransform take no handle, so they are asked while the file opened just above
        // is the only one this connector has open.
        gdal.MvGdalGetImageSize(width, height);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 3);
        double transform[6] = {};
        EXPECT_EQ(gdal.MvGdalGetGeoTransform(transform), 0);
        const double expected[6] = {500000, 10, 0, 300000, 0, -10};
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(transform[i], expected[i]) << i;

        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
                // A point inside the cell, off its centre: northing first, easting second.
                const double northing = 300000 - 10 * r - 3.0;
                // Row 2, column 1 gives northing 299977 and easting 500017, inside the cell
                // 299970..299980 by 500010..500020.
                const double easting = 500000 + 10 * c + 7.0;
                double value = -1;
                const int answer = gdal.MvGdalGetPixelValue(handle, northing, easting, value);
                // Answer 2 marks a no-data cell, a lower one a value, and 3 a point outside the
                // grid.
                if (GdalConnTestValues[r][c] == -9999) {
                    EXPECT_EQ(answer, 2);
                } else {
                    EXPECT_LT(answer, 2);
                    EXPECT_DOUBLE_EQ(value, GdalConnTestValues[r][c]);
                    EXPECT_DOUBLE_EQ(value, GdalConnTestPeer(path, r, c));
                }
            }
        }
        // The grid covers northings 299970..300000 and eastings 500000..500040. Easting 500040 is
        // already outside, since (500040 - 500000) / 10 = 4 and the columns end at 3.
        const struct {
            double First, Second;
        } outside[] = {{300001, 500005}, {299969, 500005}, {299995, 499999}, {299995, 500040},
                       // Easting and northing swapped: far outside.
                       {500005, 299995}, {NAN, 500005}};
        for (const auto &p : outside) {
            // A value no cell holds shows that a refused query leaves the output argument alone.
            double value = 42;
            EXPECT_EQ(gdal.MvGdalGetPixelValue(handle, p.First, p.Second, value), 3) << p.First << " " << p.Second;
            EXPECT_EQ(value, 42);
        }
        gdal.MvGDALClose(handle);
        double value = 0;
        // The point lies in cell (0, 0), which holds 101.5, so the answer 3 comes from the closed
        // handle and not from the position.
        EXPECT_EQ(gdal.MvGdalGetPixelValue(handle, 299995, 500005, value), 3);
    }
}

TEST(MvGdalConnector, UnsupportedFilesOpenAsZero)
{
    TGdalConnector gdal;
    QTemporaryDir dir;
    const QString text = dir.path() + QStringLiteral("/nie-raster.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("to nie jest siatka\n");
    // Closed before the open below so that the text is on disk and the refusal concerns its
    // content, not an empty file.
    file.close();
    EXPECT_EQ(gdal.MvGDALOpen(text.toUtf8().constData(), 0), 0u);
    EXPECT_EQ(gdal.MvGDALOpen((dir.path() + QStringLiteral("/brak.tif")).toUtf8().constData(), 0), 0u);
    EXPECT_EQ(gdal.MvGDALOpen("", 0), 0u);
    // Closing the zero that a failed open returns gives no result to check; the test needs only
    // that the call comes back.
    gdal.MvGDALClose(0);
}
