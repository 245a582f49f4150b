// "Carthis transform" on one million points per route of the catalogue, beside cs2cs doing the
// same conversion (the catalogue's own PROJ definitions) on the same points in the same run.
// Both run as programs, start-up included: the figure is what a user waits for. Wall time is the
// benchmark's time; the counters give the child's CPU seconds and peak resident size (MB).
#include "BenchProgram.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int TransformRoutePointCount = 1000000;

// One conversion described twice, by catalogue name and by PROJ definition, so a row is a fair
// comparison only while both halves mean the same systems. The ranges are in the units of the
// source system: degrees when GeographicIn is set, metres otherwise.
struct TTransformRoute
{
    const char *Label;
    const char *From, *To;      // names for "Carthis transform"
    const char *ProjFrom, *ProjTo; // the same systems for cs2cs
    double EMin, EMax, NMin, NMax; // where the points are generated, easting (longitude) first
    // GeographicIn picks the decimals written to the input file, GeographicOut those that cs2cs
    // prints.
    bool GeographicIn, GeographicOut;
};

// These must stay string literals: the compiler joins them with their neighbours in the table, and
// the neighbours carry the separating spaces.
#define TR_KRASS_TOWGS84 "+ellps=krass +towgs84=33.4297,-146.5746,-76.2865,-0.3586705487,-0.05283385349,0.8435404732,-0.84078048"
#define TR_WGS84_GEO "+proj=longlat +datum=WGS84 +no_defs"

// A label becomes part of a file name and of a benchmark name, so it must be unique and hold no
// slash: the system 2000/6 is written 2000_6 there.
const TTransformRoute TransformRoutes[] = {
    {"1992_to_WGS84", "1992", "WGS 84",
     "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
     TR_WGS84_GEO, 180000, 850000, 150000, 870000, false, true},
    {"2000_6_to_WGS84", "2000/6", "WGS 84",
     "+proj=tmerc +lat_0=0 +lon_0=18 +k=0.999923 +x_0=6500000 +y_0=0 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
     TR_WGS84_GEO, 6400000, 6600000, 5480000, 6190000, false, true},
    {"1942_18_to_WGS84", "1942/18", "WGS 84",
     "+proj=tmerc +lat_0=0 +lon_0=18 +k=1 +x_0=6500000 +y_0=0 " TR_KRASS_TOWGS84 " +units=m +no_defs", TR_WGS84_GEO,
     6400000, 6600000, 5480000, 6050000, false, true},
    {"1965_1_to_WGS84", "1965/1", "WGS 84",
     "+proj=sterea +lat_0=50.625 +lon_0=21.0833333333333 +k=0.9998 +x_0=4637000 +y_0=5467000 " TR_KRASS_TOWGS84
     " +units=m +no_defs",
     TR_WGS84_GEO, 4420000, 4850000, 5300000, 5650000, false, true},
    {"UTM34N_to_WGS84", "WGS 84 / UTM zone 34N", "WGS 84", "+proj=utm +zone=34 +datum=WGS84 +units=m +no_defs",
     TR_WGS84_GEO, 270000, 730000, 5450000, 6050000, false, true},
    {"WGS84_to_1992", "WGS 84", "1992", TR_WGS84_GEO,
     "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs",
     14.5, 23.5, 49.2, 54.6, true, false},
    {"ETRS89_UTM33N_to_WGS84", "ETRS89 / UTM zone 33N", "WGS 84",
     "+proj=utm +zone=33 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs", TR_WGS84_GEO, 280000, 720000, 5150000,
     6050000, false, true},
};

// The input file of a route (generated once into the benchmarks' data folder): "E N" a line.
std::string TransformRouteInput(const TTransformRoute &aRoute)
{
    const std::string dir = CARTHIS_BENCH_DATA_DIR;
    // Makes the last folder of the path only. The result is not looked at, because an existing
    // folder is the usual case and a missing one shows up when the file is opened.
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/transform-" + aRoute.Label + ".txt";
    struct stat st{};
    // A non-empty file from an earlier run is used as it stands, so new ranges or a new point
    // count take effect only once the old file is removed.
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return path;
    // The seed is fixed, so a file generated again with the same standard library holds the same
    // points.
    std::mt19937_64 rng(1992);
    std::uniform_real_distribution<double> e(aRoute.EMin, aRoute.EMax), n(aRoute.NMin, aRoute.NMax);
    // Written under a temporary name and renamed at the end, so a run broken off halfway leaves no
    // partial file that the size test above would accept.
    const std::string temp = path + ".part";
    std::FILE *f = std::fopen(temp.c_str(), "w");
    if (!f)
        return {};
    for (int i = 0; i < TransformRoutePointCount; ++i) {
        const double x = e(rng), y = n(rng);
        // Nine decimals of a degree are about 0.1 mm on the ground, three decimals of a metre are
        // 1 mm.
        if (aRoute.GeographicIn)
            std::fprintf(f, "%.9f %.9f\n", x, y);
        else
            std::fprintf(f, "%.3f %.3f\n", x, y);
    }
    std::fclose(f);
    std::rename(temp.c_str(), path.c_str());
    return path;
}

void BM_TransformRoute(benchmark::State &aState, const TTransformRoute &aRoute, bool aCarthis)
{
    const std::string in = TransformRouteInput(aRoute);
    if (in.empty()) {
        aState.SkipWithError("cannot write the input file");
        return;
    }
    // Each program has its own output file, so the two results of a route stay side by side.
    const std::string out = in + (aCarthis ? ".carthis.out" : ".cs2cs.out");
    std::vector<std::string> args;
    if (aCarthis)
        args = {CARTHIS_PROGRAM, "transform", "--from", aRoute.From, "--to", aRoute.To};
    else
        args = {"cs2cs", "-f", aRoute.GeographicOut ? "%.9f" : "%.4f", aRoute.ProjFrom, "+to", aRoute.ProjTo};
    double cpu = 0, peak = 0;
    for (auto _ : aState) {
        const benchsupport::TProgramRun run = benchsupport::RunProgram(args, in, out);
        // Leaving the loop early is allowed once SkipWithError has been called.
        if (!run.Ok) {
            aState.SkipWithError(aCarthis ? "Carthis transform failed" : "cs2cs failed (is proj-bin installed?)");
            return;
        }
        // The benchmark is registered with manual time, so the child's wall time set here is what
        // gets reported, not the time spent in this loop.
        aState.SetIterationTime(run.WallSeconds);
        cpu += run.CpuSeconds;
        // CPU time is summed and averaged below, while the peak keeps the largest run.
        peak = std::max(peak, run.PeakMB);
    }
    aState.counters["cpu_s"] = benchmark::Counter(cpu / double(aState.iterations()));
    aState.counters["peak_MB"] = peak;
    aState.SetItemsProcessed(aState.iterations() * TransformRoutePointCount);
}

// The variable exists to run the lambda during static initialisation, before main, which registers
// 7 routes by 2 programs, 14 benchmarks. The table has to stay above it in this file so that it is
// ready by then. The benchmark body keeps a reference to its table row, which lives as long as the
// program, but a copy of the flag, whose loop variable is gone by the time the benchmark runs.
const bool TransformRoutesRegistered = [] {
    for (const TTransformRoute &route : TransformRoutes)
        for (const bool carthis : {true, false})
            benchmark::RegisterBenchmark(
                (std::string("BM_TransformRoute/") + route.Label + (carthis ? "/Carthis" : "/cs2cs")).c_str(),
                [&route, carthis](benchmark::State &aState) { BM_TransformRoute(aState, route, carthis); })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
