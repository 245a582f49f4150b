// Heights of 100,000 points from an elevation grid through the raster binding (TGdalConnector,
// northing first, no-data and outside answers), beside bare GDAL reads of the same cells one
// point at a time. Aim: the binding within 1.2 times GDAL's time.
#include "MvGdalConnector.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Cells along each side and, with 1 m pixels, also the side in metres; the point generator relies
// on the two being equal.
constexpr int GridBenchSize = 1000;
constexpr int GridBenchPoints = 100000;
constexpr double GridBenchOriginE = 500000;
constexpr double GridBenchOriginN = 300000;

// A 1000 x 1000 Float32 GeoTIFF with 1 m pixels, made once in the build's bench folder.
QString GridBenchFile()
{
    // An existing file is used as it is, so after a change to the size, origin or height formula
    // the old file must be deleted or the name changed.
    const QString path = QStringLiteral(CARTHIS_BENCH_DATA_DIR "/grid-heights-1000.tif");
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), GridBenchSize, GridBenchSize, 1,
                                 GDT_Float32, nullptr);
    // The origin is the north-west corner and the negative pixel height makes rows run south. Row
    // 2, column 3 covers eastings 500003 to 500004 and northings 299997 to 299998.
    double transform[6] = {GridBenchOriginE, 1, 0, GridBenchOriginN, 0, -1};
    GDALSetGeoTransform(ds, transform);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, -9999);
    std::vector<float> row(GridBenchSize);
    for (int r = 0; r < GridBenchSize; ++r) {
        // About one cell in 97 gets the no-data value, beginning with row 0, column 0. The others
        // rise gently: row 10, column 20 holds 100 + 0.1 + 0.4 = 100.5.
        for (int c = 0; c < GridBenchSize; ++c)
            row[size_t(c)] = (r * 7 + c * 13) % 97 == 0 ? -9999.0f : float(100 + r * 0.01 + c * 0.02);
        if (GDALRasterIO(band, GF_Write, 0, r, GridBenchSize, 1, row.data(), GridBenchSize, 1, GDT_Float32, 0, 0) != CE_None)
            break;
    }
    // Closing flushes the raster to disk, which must happen before either benchmark opens it by
    // path.
    GDALClose(ds);
    return path;
}

struct TGridBenchPoint {
    double Northing, Easting;
};

// Drawn once from a fixed seed, so both benchmarks ask for the same points in the same order.
// Offsets run from -5 to 1005 on each axis, which leaves about 2% of the points outside the grid.
const std::vector<TGridBenchPoint> &GridBenchPointList()
{
    static const std::vector<TGridBenchPoint> points = [] {
        std::mt19937 random(54);
        // A few points fall outside the grid.
        std::uniform_real_distribution<double> along(-5, GridBenchSize + 5);
        std::vector<TGridBenchPoint> list;
        list.reserve(GridBenchPoints);
        for (int i = 0; i < GridBenchPoints; ++i)
            list.push_back({GridBenchOriginN - along(random), GridBenchOriginE + along(random)});
        return list;
    }();
    return points;
}

void BM_GridHeights_Connector(benchmark::State &state)
{
    const QByteArray file = GridBenchFile().toUtf8();
    const std::vector<TGridBenchPoint> &points = GridBenchPointList();
    TGdalConnector gdal;
    for (auto _ : state) {
        // Opening and closing are timed here as in the peer, spread over 100000 points.
        const quintptr handle = gdal.MvGDALOpen(file.constData(), 0);
        double sum = 0;
        int found = 0;
        for (const TGridBenchPoint &p : points) {
            double value = 0;
            // Answers of 2 and above add nothing to the sum, just as the peer passes over outside
            // and no-data cells. Comparing the two "found" counters shows whether both accept the
            // same points.
            if (gdal.MvGdalGetPixelValue(handle, p.Northing, p.Easting, value) < 2) {
                sum += value;
                ++found;
            }
        }
        gdal.MvGDALClose(handle);
        benchmark::DoNotOptimize(sum);
        state.counters["found"] = found;
    }
    state.SetItemsProcessed(state.iterations() * GridBenchPoints);
}
BENCHMARK(BM_GridHeights_Connector)->Unit(benchmark::kMillisecond);

// The peer: GDAL opened directly, each point's cell found and read on its own.
void BM_GridHeights_GdalPeer(benchmark::State &state)
{
    const QByteArray file = GridBenchFile().toUtf8();
    const std::vector<TGridBenchPoint> &points = GridBenchPointList();
    // Needed even though GridBenchFile registers the drivers, because that function returns early
    // when the file already exists.
    GDALAllRegister();
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(file.constData(), GA_ReadOnly);
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        double transform[6], inverse[6];
        GDALGetGeoTransform(ds, transform);
        if (!GDALInvGeoTransform(transform, inverse))
            state.SkipWithError("no geotransform");
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
        double sum = 0;
        int found = 0;
        for (const TGridBenchPoint &p : points) {
            // Rounding down matters just outside the grid: easting 499999.5 gives -0.5, which
            // floor turns into -1 and the range check rejects, while a plain cast to int would
            // give column 0.
            const double pixel = std::floor(inverse[0] + inverse[1] * p.Easting + inverse[2] * p.Northing);
            const double line = std::floor(inverse[3] + inverse[4] * p.Easting + inverse[5] * p.Northing);
            if (pixel < 0 || pixel >= GridBenchSize || line < 0 || line >= GridBenchSize)
                continue;
            double value = 0;
            // Reads a 1 by 1 window converted to double. Comparing with == works because -9999 is
            // stored exactly in a Float32.
            if (GDALRasterIO(band, GF_Read, int(pixel), int(line), 1, 1, &value, 1, 1, GDT_Float64, 0, 0) == CE_None &&
                !(hasNoData && value == noData)) {
                sum += value;
                ++found;
            }
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(sum);
        state.counters["found"] = found;
    }
    state.SetItemsProcessed(state.iterations() * GridBenchPoints);
}
BENCHMARK(BM_GridHeights_GdalPeer)->Unit(benchmark::kMillisecond);

} // namespace
