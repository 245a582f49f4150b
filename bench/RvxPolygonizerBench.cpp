// Building polygons from 10k segments: a grid of crossing lines, each line drawn as pieces whose
// joints fall between the crossings (as lines digitised separately), so that every crossing
// splits a piece; 99 x 99 cells result. The all-pairs scan runs beside the grid search on
// smaller grids of the same kind for the ratio.
#include "RvxPolygonizer.h"
#include "RvxPolygonizer_p.h"

#include <benchmark/benchmark.h>

namespace
{

// lines x lines grid lines each way, each of `pieces` pieces: 2 * lines * pieces segments.
void FillGrid(TRvxPolygonizer &P, int lines, int pieces)
{
    const double from = -0.37, to = lines - 1 + 0.41;
    const double step = (to - from) / pieces;
    for (int k = 0; k < lines; ++k)
        for (int i = 0; i < pieces; ++i)
        {
            const double a = from + i * step, b = from + (i + 1) * step;
            P.AddVector(7500000 + a, 5600000 + k, 7500000 + b, 5600000 + k);
            P.AddVector(7500000 + k, 5600000 + a, 7500000 + k, 5600000 + b);
        }
}

void Run(benchmark::State &state, rvxpoly::TSearch search)
{
    const int lines = static_cast<int>(state.range(0)), pieces = static_cast<int>(state.range(1));
    std::size_t polygons = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        TRvxPolygonizer P;
        FillGrid(P, lines, pieces);
        state.ResumeTiming();
        rvxpoly::CreatePolygons(P, search);
        polygons = P.ResultPolygonsList ? P.ResultPolygonsList->size() : 0;
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["segments"] = 2.0 * lines * pieces;
    state.counters["polygons"] = static_cast<double>(polygons);
}

void BM_CreatePolygons_Grid(benchmark::State &state)
{
    Run(state, rvxpoly::TSearch::Grid);
}
void BM_CreatePolygons_AllPairs(benchmark::State &state)
{
    Run(state, rvxpoly::TSearch::AllPairs);
}

} // namespace

BENCHMARK(BM_CreatePolygons_Grid)
    ->Args({100, 50}) // 10k segments
    ->Args({20, 10})
    ->Args({40, 20})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreatePolygons_AllPairs)
    ->Args({20, 10})
    ->Args({40, 20})
    ->Unit(benchmark::kMillisecond);
