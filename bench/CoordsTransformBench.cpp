// One million points from "1992" to "2000/6": the built-in transformer beside PROJ
// (proj_trans_generic, EPSG:2180 -> EPSG:2177) on the same points in the same run.
#include "SimpleCoordinateTransformer.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Three benchmarks convert points from one shared set and report items per second. Two call
// TSimpleCoordinateTransformer point by point, one of them with extended precision on, while the
// third passes whole arrays to PROJ. The shared set is filled on first use, before any timed loop,
// and stays const, so each benchmark keeps its results in arrays of its own.
constexpr int PointCount = 1000000;

struct TPoints
{
    std::vector<double> E, N;
    TPoints()
    {
        // The fixed seed gives each run the same points. Easting and northing are drawn in turn
        // from one generator, so changing the order of the draws changes the whole set.
        std::mt19937_64 rng(2177);
        std::uniform_real_distribution<double> e(320000, 570000), n(130000, 780000);
        E.resize(PointCount);
        N.resize(PointCount);
        for (int i = 0; i < PointCount; ++i) {
            E[i] = e(rng);
            N[i] = n(rng);
        }
    }
};

const TPoints &Points()
{
    static const TPoints points;
    return points;
}

void BM_Transform1992To2000_6_BuiltIn(benchmark::State &state)
{
    const TPoints &p = Points();
    std::shared_ptr<IInvertableCoordinateTransformer> t;
    // The transformer comes back through t, which is used only after a true result.
    if (!TSimpleCoordinateTransformer::TryCreate(QStringLiteral("1992"), QStringLiteral("2000/6"), t, true)) {
        state.SkipWithError("no transformer");
        return;
    }
    std::vector<double> e(PointCount), n(PointCount);
    for (auto _ : state) {
        for (int i = 0; i < PointCount; ++i)
            t->Transform(p.E[i], p.N[i], e[i], n[i]);
        benchmark::DoNotOptimize(e.data());
        benchmark::DoNotOptimize(n.data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_Transform1992To2000_6_BuiltIn)->Unit(benchmark::kMillisecond);

void BM_Transform1992To2000_6_Extended(benchmark::State &state)
{
    const TPoints &p = Points();
    TSimpleCoordinateTransformer t;
    t.SetProjections(QStringLiteral("1992"), QStringLiteral("2000/6"));
    t.Set_ExtendedPrecision(true);
    const int count = PointCount / 10; // the term-by-term evaluation is slow; a tenth suffices
    std::vector<double> e(count), n(count);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            t.Transform(p.E[i], p.N[i], e[i], n[i]);
        benchmark::DoNotOptimize(e.data());
    }
    // Counts the 100,000 points really converted in a pass, which keeps the rate comparable with
    // the benchmarks that convert the full million.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Transform1992To2000_6_Extended)->Unit(benchmark::kMillisecond);

void BM_Transform1992To2000_6_Proj(benchmark::State &state)
{
    const TPoints &p = Points();
    // Declared before pj so that it is destroyed after it: the PJ must not outlive its context.
    std::unique_ptr<PJ_CONTEXT, decltype(&proj_context_destroy)> ctx(proj_context_create(), proj_context_destroy);
    std::unique_ptr<PJ, decltype(&proj_destroy)> pj(proj_create_crs_to_crs(ctx.get(), "EPSG:2180", "EPSG:2177", nullptr),
                                                    proj_destroy);
    if (!pj) {
        state.SkipWithError("PROJ could not create EPSG:2180 -> EPSG:2177");
        return;
    }
    // EPSG order: northing first.
    std::vector<double> x(PointCount), y(PointCount);
    for (auto _ : state) {
        // proj_trans_generic overwrites its input, so the source coordinates are copied back
        // before each pass; without this the second pass would transform already transformed
        // values. The copying is kept out of the measured time.
        state.PauseTiming();
        x = p.N;
        y = p.E;
        state.ResumeTiming();
        // The stride of one double walks two separate, tightly packed arrays. Null pointers with
        // zero counts leave out height and time.
        proj_trans_generic(pj.get(), PJ_FWD, x.data(), sizeof(double), PointCount, y.data(), sizeof(double), PointCount,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}
BENCHMARK(BM_Transform1992To2000_6_Proj)->Unit(benchmark::kMillisecond);

} // namespace
