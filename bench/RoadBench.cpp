// Locating points on a road axis: StationOnAxis for points scattered along a 1000-vertex axis of
// straight segments, beside GEOS projecting the same points on the same line.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The point set both benchmarks share: X and Y run in parallel, one pair per point, and Axis is
// the line they were scattered around.
struct TRoadBenchData {
    TRoadAxis Axis;
    std::vector<double> X, Y;
};

const TRoadBenchData &RoadBenchData()
{
    // Built once, on the first call, and reused after that. Both benchmarks call this before their
    // timed loop, so the setup isn't measured.
    static const TRoadBenchData data = [] {
        TRoadBenchData d;
        // A zigzag of 999 straights, 10 m each way along X and 6 m across.
        for (int i = 0; i < 1000; ++i) {
            d.Axis.X.push_back(i * 10.0);
            d.Axis.Y.push_back((i % 2) * 6.0);
            d.Axis.Bulge.push_back(0);
        }
        std::mt19937 random(115);
        // Needs the finished vertex list: 999 pieces of sqrt(10² + 6²) ≈ 11.66 m give about 11650
        // m.
        std::uniform_real_distribution<double> along(0, d.Axis.Length());
        std::uniform_real_distribution<double> across(-2.5, 2.5);
        for (int i = 0; i < 1000000; ++i) {
            double x = 0, y = 0, dir = 0;
            d.Axis.PointAtDistance(along(random), x, y, dir);
            const double o = across(random);
            // Shifts the axis point by o at right angles to dir, which is in radians; with dir = 0
            // and o = 2, x stays and y grows by 2.
            d.X.push_back(x - o * std::sin(dir));
            d.Y.push_back(y + o * std::cos(dir));
        }
        return d;
    }();
    return data;
}

void BM_RoadStationOnAxis(benchmark::State &state)
{
    const TRoadBenchData &d = RoadBenchData();
    for (auto _ : state) {
        double sum = 0;
        long found = 0;
        for (size_t i = 0; i < d.X.size(); ++i) {
            const TStationOnAxis at = StationOnAxis(d.Axis, d.X[i], d.Y[i], 0, 3);
            sum += at.Station;
            found += at.Found ? 1 : 0;
        }
        benchmark::DoNotOptimize(sum);
        // Overwritten on each iteration, so it reports the hits of one pass, not their total.
        state.counters["found"] = double(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(d.X.size()));
}
BENCHMARK(BM_RoadStationOnAxis)->Unit(benchmark::kMillisecond);

// The peer: GEOS's projection of each point on the same line string.
void BM_RoadStationOnAxisGeosPeer(benchmark::State &state)
{
    const TRoadBenchData &d = RoadBenchData();
    GEOSContextHandle_t geos = GEOS_init_r();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(geos, unsigned(d.Axis.Count()), 2);
    for (int i = 0; i < d.Axis.Count(); ++i) {
        GEOSCoordSeq_setX_r(geos, seq, unsigned(i), d.Axis.X[size_t(i)]);
        GEOSCoordSeq_setY_r(geos, seq, unsigned(i), d.Axis.Y[size_t(i)]);
    }
    // The line string takes ownership of seq, so only line is destroyed below; freeing seq as well
    // would be a double free.
    GEOSGeometry *line = GEOSGeom_createLineString_r(geos, seq);
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < d.X.size(); ++i) {
            // Creating and destroying the point falls inside the timed loop, so the peer's figure
            // includes that cost.
            GEOSGeometry *point = GEOSGeom_createPointFromXY_r(geos, d.X[i], d.Y[i]);
            sum += GEOSProject_r(geos, line, point);
            GEOSGeom_destroy_r(geos, point);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Must come before GEOS_finish_r, since the call still uses the context.
    GEOSGeom_destroy_r(geos, line);
    GEOS_finish_r(geos);
    state.SetItemsProcessed(state.iterations() * int64_t(d.X.size()));
}
BENCHMARK(BM_RoadStationOnAxisGeosPeer)->Unit(benchmark::kMillisecond);

} // namespace
