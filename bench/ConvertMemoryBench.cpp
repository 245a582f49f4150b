// "Carthis convert" of large files into a shapefile, run as a user runs it, beside ogr2ogr making
// the same copy in the same run: the figure is the peak resident size of each program (what
// "time -v" shows), with the aim the program's convert is held to. Wall times stand beside.
//
// The files (made once, never committed): a shapefile of CONVERT_BENCH_FEATURES parcels
// (default 1,000,000; five vertices and three text fields each) in the benchmarks' data folder,
// and a 100 MB cadastral GML made by scripts/gen-cadastral-gml.py in the temporary folder.
#include "BenchGeneratedFile.h"
#include "BenchLabel.h"
#include "BenchProgram.h"
#include "ParcelShapefile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long ConvertBenchFeatureCount()
{
    const char *count = std::getenv("CONVERT_BENCH_FEATURES");
    return count && std::atol(count) > 0 ? std::atol(count) : 1000000L;
}

/// The parcel shapefile, made at the first call; empty when it could not be made.
std::string ConvertBenchShapefile()
{
    static const std::string path = [] {
        const QString dir = QStringLiteral(CARTHIS_BENCH_DATA_DIR "/convert");
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/dzialki_%1.shp").arg(ConvertBenchFeatureCount());
        if (QFileInfo::exists(file))
            return file.toStdString();
        // Made under a name of its own first, so that a run broken off leaves no short file.
        const QString part = dir + QStringLiteral("/part_dzialki.shp");
        if (const QString failure = testsupport::WriteParcelShapefile(part, ConvertBenchFeatureCount()); !failure.isEmpty()) {
            std::fprintf(stderr, "convert bench: %s\n", qPrintable(failure));
            return std::string();
        }
        for (const char *suffix : {".shp", ".shx", ".dbf", ".cpg"}) {
            const QString from = dir + QStringLiteral("/part_dzialki") + QLatin1String(suffix);
            const QString to = dir + QStringLiteral("/dzialki_%1").arg(ConvertBenchFeatureCount()) + QLatin1String(suffix);
            QFile::remove(to);
            QFile::rename(from, to);
        }
        return file.toStdString();
    }();
    return path;
}

std::string ConvertBenchGml()
{
    static const std::string path = benchsupport::GeneratedGmlFile("gen-cadastral-gml.py", "carthis_cadastral", 100);
    return path;
}

/// The copy's output folder, emptied before each run (convert and ogr2ogr both write anew).
std::string ConvertBenchOutput(const char *aWho)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/carthis_convert_bench_") + QLatin1String(aWho);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return (dir + QStringLiteral("/kopia.shp")).toStdString();
}

void BM_ConvertPeakMemory(benchmark::State &aState, std::string (*aSource)(), double aAimMB)
{
    const std::string source = aSource();
    if (source.empty() || !QFileInfo::exists(QString::fromStdString(source))) {
        aState.SkipWithError("cannot make the source file");
        return;
    }
    double peak = 0, gdalPeak = 0, seconds = 0, gdalSeconds = 0;
    for (auto _ : aState) {
        const auto gdal = benchsupport::RunProgram(
            {"ogr2ogr", "-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", ConvertBenchOutput("ogr2ogr"), source});
        const auto ours = benchsupport::RunProgram({CARTHIS_PROGRAM, "convert", source, ConvertBenchOutput("carthis")});
        if (!ours.Ok) {
            aState.SkipWithError("Carthis convert failed");
            return;
        }
        aState.SetIterationTime(ours.WallSeconds);
        peak = std::max(peak, ours.PeakMB);
        seconds += ours.WallSeconds;
        if (gdal.Ok) {
            gdalPeak = std::max(gdalPeak, gdal.PeakMB);
            gdalSeconds += gdal.WallSeconds;
        }
    }
    aState.counters["peak_MB"] = peak;
    aState.counters["ogr2ogr_peak_MB"] = gdalPeak;
    if (gdalSeconds > 0)
        aState.counters["x_ogr2ogr_time"] = seconds / gdalSeconds;
    aState.counters["source_MB"] = double(QFileInfo(QString::fromStdString(source)).size()) / (1 << 20);
    aState.SetLabel("convert peaks at " + benchsupport::Fixed1(peak) + " MB (aim under " + benchsupport::Fixed1(aAimMB)
                    + " MB), ogr2ogr at " + benchsupport::Fixed1(gdalPeak) + " MB"
                    + (peak >= aAimMB ? ", OVER THE BUDGET" : ""));
}

#ifdef CARTHIS_PROGRAM
const bool gRegistered = [] {
    benchmark::RegisterBenchmark("BM_ConvertPeakMemory/shapefile_round_trip", BM_ConvertPeakMemory,
                                 &ConvertBenchShapefile, 400.0)
        ->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ConvertPeakMemory/gml_100mb", BM_ConvertPeakMemory, &ConvertBenchGml, 150.0)
        ->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
    return true;
}();
#endif

} // namespace
