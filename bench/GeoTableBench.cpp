// Nearest-point search of a point table with a million points: the indexed search of a memory
// table beside the walk in table order (the same table seen through the collection's view, which
// can only walk), and the searches right after an edit, which walk once and then build the index.
#include "GeoTableCollection.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int KPoints = 1000000;

// Survey points scattered over a 20 x 20 km sheet in national-grid coordinates; one in ten
// without a height.
void FillTable(TGeoTable &aTable)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> north(5700000.0, 5720000.0);
    std::uniform_real_distribution<double> east(7500000.0, 7520000.0);
    for (int i = 0; i < KPoints; ++i)
        aTable.AddPoint(QString::number(i + 1), QStringLiteral("pkt"), north(rng), east(rng),
                        i % 10 == 0 ? GeoMissingValue : 100.0 + i % 50);
}

TGeoTableCollection &Collection()
{
    static TGeoTableCollection *collection = [] {
        auto *c = new TGeoTableCollection;
        auto entry = std::make_unique<TGeoTableEntry>();
        FillTable(*entry->Table);
        c->Add(std::move(entry));
        return c;
    }();
    return *collection;
}

TGeoTable &Table()
{
    return *Collection()[0].Table;
}

std::vector<std::pair<double, double>> Queries(int aCount)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> north(5699000.0, 5721000.0);
    std::uniform_real_distribution<double> east(7499000.0, 7521000.0);
    std::vector<std::pair<double, double>> queries;
    for (int i = 0; i < aCount; ++i)
        queries.emplace_back(north(rng), east(rng));
    return queries;
}

void RunQueries(benchmark::State &aState, TAbstractGeoTable &aTable)
{
    const auto queries = Queries(1024);
    std::size_t q = 0;
    for (auto _ : aState)
    {
        QString name;
        double x, y, h;
        const auto &[qx, qy] = queries[q++ % queries.size()];
        benchmark::DoNotOptimize(FindNearestGeoPoint(aTable, aState.range(0) != 0, name, qx, qy, 50.0, x, y, h));
    }
    aState.SetItemsProcessed(aState.iterations());
}

void BM_FindNearestGeoPoint_Indexed(benchmark::State &aState)
{
    TGeoTable &table = Table();
    QString name;
    double x, y, h;
    for (int i = 0; i < 2; ++i) // the index is built outside the timing
        FindNearestGeoPoint(table, false, name, 0, 0, 1, x, y, h);
    RunQueries(aState, table);
}
BENCHMARK(BM_FindNearestGeoPoint_Indexed)->Arg(0)->Arg(1);

void BM_FindNearestGeoPoint_Walk(benchmark::State &aState)
{
    Table();
    RunQueries(aState, Collection().Table());
}
BENCHMARK(BM_FindNearestGeoPoint_Walk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Searches after an edit: the first walks, the second builds the index and uses it (Arg = how
// many searches follow the edit).
void BM_FindNearestGeoPoint_AfterEdit(benchmark::State &aState)
{
    TGeoTable &table = Table();
    for (auto _ : aState)
    {
        table.EditPointList(); // drops the index
        for (int i = 0; i < aState.range(0); ++i)
        {
            QString name;
            double x, y, h;
            benchmark::DoNotOptimize(FindNearestGeoPoint(table, false, name, 5710000.0, 7510000.0, 50.0, x, y, h));
        }
    }
}
BENCHMARK(BM_FindNearestGeoPoint_AfterEdit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
