// Offsetting a 10k-vertex ring (a wavy outline, as a digitised parcel or river bank).
#include "OffsetPolyline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

// Times OffsetPolyline on one ring of 10,000 distinct vertices, built once before the loop with a
// radius of 1000 that waves by 5 in 40 periods; the output vectors are reused between iterations.
static void BM_OffsetPolyline10kRing(benchmark::State &state)
{
    const int n = 10000;
    std::vector<double> x(n), y(n), z(n, 0);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = 1000 + 5 * std::sin(40 * a);
        x[i] = 7500000 + r * std::cos(a);
        y[i] = 5600000 + r * std::sin(a);
    }
    std::vector<double> nx, ny, nz;
    for (auto _ : state) {
        // Arguments are tenths: 10, -10 and 50 give offsets of 1.0, -1.0 and 5.0.
        const bool ok = OffsetPolyline(true, x, y, z, state.range(0) / 10.0, nx, ny, nz);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OffsetPolyline10kRing)->Arg(10)->Arg(-10)->Arg(50)->Unit(benchmark::kMillisecond);
