// Heights from grids in the real program's binding: a GeoTIFF and an ESRI ASCII grid, both with
// no-data cells and made here with GDAL, read through the point services over the sheet's rows
// and checked against GDAL's own reads of the same cells; an unreadable grid gives the error.
#include "BrenlowGdalGrid.h"
#include "BrenlowPoints.h"
#include "BrenlowSheetTestSupport.h"
#include "StdDialogs.h"
#include "VozaDuzPointServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gdal.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using brenlowtest::TMemoryBrenlowSheet;

namespace {

// 4 columns, 3 rows; origin easting 7500000, northing 5601000; 10 m pixels; -9999 no data.
const double BrenGdalValues[3][4] = {
    {101.23, 102.5, -9999, 104.75}, {111.1, 112.0, 113.0, 114.0}, {121.25, -9999, 123.5, 124.0}};

// The grid made in memory, then copied by GDAL's own driver (GTiff or AAIGrid) to aPath.
QString BrenGdalMakeGrid(const QString &aPath, const char *aDriver)
{
    GDALAllRegister();
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 4, 3, 1, GDT_Float32, nullptr);
    EXPECT_TRUE(mem);
    double transform[6] = {7500000, 10, 0, 5601000, 0, -10};
    GDALSetGeoTransform(mem, transform);
    GDALRasterBandH band = GDALGetRasterBand(mem, 1);
    GDALSetRasterNoDataValue(band, -9999);
    float values[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            values[r * 4 + c] = float(BrenGdalValues[r][c]);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 4, 3, values, 4, 3, GDT_Float32, 0, 0), CE_None);
    GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName(aDriver), aPath.toUtf8().constData(), mem, FALSE, nullptr,
                                       nullptr, nullptr);
    EXPECT_TRUE(copy) << aDriver;
    if (copy)
        GDALClose(copy);
    GDALClose(mem);
    return aPath;
}

// GDAL's own read of the cell at (row, column) of the file.
double BrenGdalPeerRead(const QString &aPath, int aRow, int aColumn)
{
    GDALDatasetH ds = GDALOpen(aPath.toUtf8().constData(), GA_ReadOnly);
    double value = NAN;
    if (ds) {
        if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, aColumn, aRow, 1, 1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None)
            value = NAN;
        GDALClose(ds);
    }
    return value;
}

class BrenlowGdalGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Previous = InstallBrenlowGdalGridConnector();
        SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Messages << aMsg;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        SetBrenlowGridConnectorFactory(Previous);
        SetMessageDialogHook({});
    }
    // Runs the command over the sheet's rows; each height is recorded with its row.
    void RunOver(const QString &aGrid)
    {
        auto sheet = std::shared_ptr<TMemoryBrenlowSheet>(&Sheet, [](TMemoryBrenlowSheet *) {});
        auto points = std::make_shared<TBrenlowPoint3DEnumerable>(sheet, TBrenlowScanLimits{}, Cursor);
        TVozaDuzPointServices::ElevationsFromGrid(
            points, aGrid, [this](double aValue) { Heights.emplace_back(Cursor->CurrentRow, aValue); },
            [this](const QString &aText) { Statuses << aText; });
    }

    TBrenlowGridConnectorFactory Previous;
    TMemoryBrenlowSheet Sheet;
    std::shared_ptr<TBrenlowRowCursor> Cursor = std::make_shared<TBrenlowRowCursor>();
    std::vector<std::pair<int, double>> Heights;
    QStringList Messages;
    QStringList Statuses;
};

// The northing and easting texts of a place inside cell (row, column), shifted from its centre.
QPair<QString, QString> BrenGdalCellPlace(int aRow, int aColumn, double aShift = 0)
{
    return {QString::number(5601000 - 10 * aRow - 5 + aShift, 'f', 2),
            QString::number(7500000 + 10 * aColumn + 5 + aShift, 'f', 2)};
}

} // namespace

TEST_F(BrenlowGdalGridTest, GeoTiffAndEsriGridHeightsMatchGdalsReads)
{
    ASSERT_TRUE(TVozaDuzPointServices::ElevationsFromGridEnabled());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sheet row -> the cell its point lies in; rows 4 and 6 fall on no-data cells, row 8 outside.
    struct TBrenGdalRow
    {
        int SheetRow, Row, Column;
        double Shift;
    };
    const TBrenGdalRow rows[] = {{3, 0, 0, 0}, {4, 0, 2, 0}, {5, 1, 1, 4.5}, {6, 2, 1, 0}, {7, 2, 3, -4.5}, {9, 2, 0, 0}};
    Sheet.SetRow(2, QStringLiteral("X"), QStringLiteral("Y"));
    for (const TBrenGdalRow &row : rows) {
        const auto place = BrenGdalCellPlace(row.Row, row.Column, row.Shift);
        Sheet.SetRow(row.SheetRow, place.first, place.second);
    }
    Sheet.SetRow(8, QStringLiteral("5600000"), QStringLiteral("7500005")); // south of the grid

    const QString grids[] = {BrenGdalMakeGrid(dir.filePath(QStringLiteral("nmt ł.tif")), "GTiff"),
                             BrenGdalMakeGrid(dir.filePath(QStringLiteral("nmt.asc")), "AAIGrid")};
    for (const QString &grid : grids) {
        SCOPED_TRACE(grid.toStdString());
        Heights.clear();
        Messages.clear();
        Statuses.clear();
        RunOver(grid);

        std::vector<std::pair<int, double>> expected;
        for (const TBrenGdalRow &row : rows) {
            const double peer = BrenGdalPeerRead(grid, row.Row, row.Column);
            ASSERT_FALSE(std::isnan(peer));
            if (peer != -9999)
                expected.emplace_back(row.SheetRow, peer);
        }
        ASSERT_EQ(expected.size(), 4u);
        ASSERT_EQ(Heights, expected);
        EXPECT_NEAR(Heights[0].second, 101.23, 1e-4);
        EXPECT_TRUE(Statuses.isEmpty());
        EXPECT_EQ(Messages, QStringList{QStringLiteral("Odczytano 4 punktów.\n"
                                                       "Pominięto 2 punktów z powodu braku danych wysokościowych.\n"
                                                       "Pominięto 1 punktów poza obszarem siatki.\n"
                                                       "Rozmiar siatki w pikselach: 4x3\n"
                                                       "Rozmiar rzeczywisty: 40.000x30.000\n"
                                                       "Początek: 5601000.00 7500000.00")});
    }
}

TEST_F(BrenlowGdalGridTest, UnreadableGridGivesUnsupportedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("zły.tif"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("to nie jest siatka\n");
    file.close();
    Sheet.SetRow(1, QStringLiteral("5600995"), QStringLiteral("7500005"));

    for (const QString &grid : {text, dir.filePath(QStringLiteral("brak.asc"))}) {
        SCOPED_TRACE(grid.toStdString());
        Messages.clear();
        RunOver(grid);
        EXPECT_EQ(Messages, QStringList{QStringLiteral("Nieobsługiwany plik:") + QFileInfo(grid).fileName()});
        EXPECT_TRUE(Heights.empty());
        EXPECT_TRUE(Sheet.Written.isEmpty());
    }
}
