/*
 * Opens raster files through GDAL and answers pixel values, size and geotransform for them by
 * numeric handle. Opening puts a grid into a table guarded by one mutex; the pixel query and
 * closing look it up there by its handle. The size and geotransform queries take no handle: they
 * answer for the grid opened last, so they have to be called before another file is opened. The
 * connector's constructor hands these functions out as pointers and leaves them null when GDAL has
 * no drivers.
 */
#include "MvGdalConnector.h"

#include <gdal.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One open grid: its first band, where its pixels lie and its no-data value.
struct TMvGdalGrid {
    GDALDatasetH Dataset = nullptr;
    GDALRasterBandH Band = nullptr;
    int Width = 0;
    int Height = 0;
    double Transform[6] = {0, 1, 0, 0, 0, 1};
    double Inverse[6] = {0, 1, 0, 0, 0, 1};
    bool Georeferenced = false;
    bool HasNoData = false;
    double NoData = 0;

    // The dataset is closed here alone, so an open that gives up halfway also releases it when its
    // unique_ptr goes.
    ~TMvGdalGrid()
    {
        if (Dataset)
            GDALClose(Dataset);
    }
};

// The handles given out: a handle is a number the table knows, never a pointer taken on trust.
struct TMvGdalTable {
    std::mutex Lock;
    std::unordered_map<quintptr, std::unique_ptr<TMvGdalGrid>> Grids;
    // Counting starts at 1 so that 0 can mean a failed open; numbers are not reused, so a closed
    // handle finds nothing.
    quintptr NextHandle = 1;
    quintptr LastOpened = 0;
};

TMvGdalTable &MvGdalTable()
{
    static TMvGdalTable table;
    return table;
}

void MvGdalRegister()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// The callers hold the table's lock during the search; the table keeps ownership of the grid
// returned.
TMvGdalGrid *MvGdalFind(TMvGdalTable &aTable, quintptr aHandle)
{
    const auto it = aTable.Grids.find(aHandle);
    return it == aTable.Grids.end() ? nullptr : it->second.get();
}

quintptr BoundGdalOpen(const char *FileName, int Access)
{
    if (!FileName || !*FileName)
        return 0;
    MvGdalRegister();
    auto grid = std::make_unique<TMvGdalGrid>();
    const unsigned flags = GDAL_OF_RASTER | (Access == 1 ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
    grid->Dataset = GDALOpenEx(FileName, flags, nullptr, nullptr, nullptr);
    if (!grid->Dataset || GDALGetRasterCount(grid->Dataset) < 1)
        return 0;
    grid->Band = GDALGetRasterBand(grid->Dataset, 1);
    grid->Width = GDALGetRasterXSize(grid->Dataset);
    grid->Height = GDALGetRasterYSize(grid->Dataset);
    grid->Georeferenced = GDALGetGeoTransform(grid->Dataset, grid->Transform) == CE_None;
    // Without an inverse no coordinate could be turned into a pixel, so such a file is refused.
    if (!GDALInvGeoTransform(grid->Transform, grid->Inverse))
        return 0;
    int hasNoData = 0;
    grid->NoData = GDALGetRasterNoDataValue(grid->Band, &hasNoData);
    grid->HasNoData = hasNoData != 0;
    TMvGdalTable &table = MvGdalTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    const quintptr handle = table.NextHandle++;
    table.Grids.emplace(handle, std::move(grid));
    table.LastOpened = handle;
    return handle;
}

void BoundGdalClose(quintptr Handle)
{
    TMvGdalTable &table = MvGdalTable();
    // Declared outside the locked block, so that the dataset is closed only after the table is
    // unlocked.
    std::unique_ptr<TMvGdalGrid> grid;
    {
        std::lock_guard<std::mutex> lock(table.Lock);
        const auto it = table.Grids.find(Handle);
        if (it == table.Grids.end())
            return;
        grid = std::move(it->second);
        table.Grids.erase(it);
        // No earlier grid takes over: size and geotransform then answer as if nothing were open,
        // even while other handles still are.
        if (table.LastOpened == Handle)
            table.LastOpened = 0;
    }
}

int BoundGdalGetPixelValue(quintptr Handle, double First, double Second, double &Value)
{
    TMvGdalTable &table = MvGdalTable();
    TMvGdalGrid *grid = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.Lock);
        grid = MvGdalFind(table, Handle);
    }
    if (!grid || !std::isfinite(First) || !std::isfinite(Second))
        return 3;
    // The first coordinate is the northing, the second the easting.
    const double *inv = grid->Inverse;
    const double pixel = std::floor(inv[0] + inv[1] * Second + inv[2] * First);
    const double line = std::floor(inv[3] + inv[4] * Second + inv[5] * First);
    // Compared as doubles before the casts to int, and written negated so that a NaN also counts
    // as outside.
    if (!(pixel >= 0 && pixel < grid->Width && line >= 0 && line < grid->Height))
        return 3;
    double value = 0;
    if (GDALRasterIO(grid->Band, GF_Read, int(pixel), int(line), 1, 1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None)
        return 2;
    if (std::isnan(value) || (grid->HasNoData && (value == grid->NoData || (std::isnan(grid->NoData) && std::isnan(value)))))
        return 2;
    Value = value;
    return 0;
}

void BoundGdalGetImageSize(int &Width, int &Height)
{
    TMvGdalTable &table = MvGdalTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    const TMvGdalGrid *grid = MvGdalFind(table, table.LastOpened);
    Width = grid ? grid->Width : 0;
    Height = grid ? grid->Height : 0;
}

int BoundGdalGetGeoTransform(double *Transform)
{
    TMvGdalTable &table = MvGdalTable();
    std::lock_guard<std::mutex> lock(table.Lock);
    const TMvGdalGrid *grid = MvGdalFind(table, table.LastOpened);
    if (!grid || !Transform)
        return 1;
    // The six numbers are copied even when the grid is not georeferenced; only the result tells
    // the two cases apart.
    for (int i = 0; i < 6; ++i)
        Transform[i] = grid->Transform[i];
    return grid->Georeferenced ? 0 : 1;
}

} // namespace

TGdalConnector::TGdalConnector()
{
    if (!IsUsable())
        return;
    HandleLib = 1;
    MvGDALOpen = &BoundGdalOpen;
    MvGDALClose = &BoundGdalClose;
    MvGdalGetPixelValue = &BoundGdalGetPixelValue;
    MvGdalGetImageSize = &BoundGdalGetImageSize;
    MvGdalGetGeoTransform = &BoundGdalGetGeoTransform;
}

TGdalConnector::~TGdalConnector() = default;

bool TGdalConnector::IsUsable()
{
    MvGdalRegister();
    return GDALGetDriverCount() > 0;
}
