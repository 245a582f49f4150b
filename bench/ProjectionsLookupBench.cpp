// Finding the coordinate system of a point by its projected coordinates, as the importers do for
// every file without a declared system: a million look-ups through the projections manager
// (the stored catalogue held in memory) beside the same look-up reading the catalogue file, the
// way a lookup without the manager's snapshot works.
#include "ProjectionsManager.h"
#include "ProjectionsReaderWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int KPoints = 1000000;

// The shipped catalogue installed as the all-users copy in a folder of the benchmark's own.
struct TBenchCatalogue
{
    QTemporaryDir Dir;
    QString File;
    std::vector<std::pair<double, double>> Points; // northing, easting

    TBenchCatalogue()
    {
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + QStringLiteral("/home")));
        const QString shipped = QStringLiteral(CARTHIS_SOURCE_DIR "/data/coords/Projections.csv");
        QDir().mkpath(TProjectionsManager::SharedFolder());
        File = TProjectionsManager::SharedFolder() + QStringLiteral("/Projections.csv");
        if (!QFile::copy(shipped, File))
            qFatal("The shipped catalogue %s cannot be copied", qPrintable(shipped));
        // Points of the systems a Polish surveyor meets: 1992, the 2000 zones, 1965 zone 3,
        // UTM, and some outside every system.
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double boxes[][4] = {{150000, 200000, 780000, 850000},       {5500000, 5400000, 6100000, 5600000},
                                   {5500000, 6400000, 6100000, 6600000},   {5500000, 7400000, 6000000, 7600000},
                                   {5850000, 3310000, 6140000, 3700000},   {5000000, 300000, 6200000, 700000},
                                   {-2000000, -2000000, -1500000, -1500000}};
        Points.reserve(KPoints);
        for (int i = 0; i < KPoints; ++i) {
            const double *b = boxes[i % 7];
            Points.emplace_back(b[0] + (b[2] - b[0]) * unit(rng), b[1] + (b[3] - b[1]) * unit(rng));
        }
    }
};

TBenchCatalogue &Catalogue()
{
    static TBenchCatalogue *catalogue = new TBenchCatalogue;
    return *catalogue;
}

void BM_ProjectionsManagerLookupByProjectedNE(benchmark::State &state)
{
    TBenchCatalogue &c = Catalogue();
    TProjectionsManager manager;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto &[n, e] : c.Points)
            found += manager.GetProjectionDataByProjectedNE(n, e).EPSGcode != 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.counters["per_lookup"] =
        benchmark::Counter(double(c.Points.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectionsManagerLookupByProjectedNE)->Unit(benchmark::kMillisecond);

// The file road, for the ratio: a thousandth of the points.
void BM_CatalogueFileLookupByProjectedNE(benchmark::State &state)
{
    TBenchCatalogue &c = Catalogue();
    TProjectionsReaderWriter rw;
    rw.SetProjectionsDatabasePath(c.File);
    const size_t count = c.Points.size() / 1000;
    for (auto _ : state) {
        int found = 0;
        for (size_t i = 0; i < count; ++i)
            found += rw.GetProjectionDataByProjectedNE(c.Points[i].first, c.Points[i].second).EPSGcode != 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_lookup"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatalogueFileLookupByProjectedNE)->Unit(benchmark::kMillisecond);

} // namespace
