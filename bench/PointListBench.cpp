// Point lists at survey-map scale: 1M vertices in polylines of 4 to 19 points, built point by
// point as a reader builds them and then read back by index, beside GDAL's OGRLineString doing
// the same (addPoint, getX/getY), in the same run. Each side's peak memory is measured in a
// child process, and its heap in use after the build is reported per vertex.
#include "BenchMemory.h"
#include "PointListImpl.h"

#include <benchmark/benchmark.h>
#include <ogr_geometry.h>

#include <malloc.h>
#include <memory>
#include <vector>

namespace {

constexpr int VertexCount = 1'000'000;

// The polylines' lengths: 4 .. 19 vertices, about 11.5 on average, like parcel outlines.
int LengthOf(int aPolyline)
{
    return 4 + (aPolyline * 7) % 16;
}

double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

template <class TList, class TAdd>
std::vector<std::unique_ptr<TList>> Build(TAdd &&aAdd)
{
    std::vector<std::unique_ptr<TList>> lists;
    lists.reserve(VertexCount / 4);
    int made = 0;
    for (int p = 0; made < VertexCount; ++p) {
        auto list = std::make_unique<TList>();
        const int n = LengthOf(p);
        for (int k = 0; k < n; ++k, ++made)
            aAdd(*list, 7500000.0 + made * 0.5, 5600000.0 + k * 1.25, 0.0);
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<std::unique_ptr<TPointList>> BuildPointLists()
{
    return Build<TPointList>(
        [](TPointList &l, double x, double y, double z) { l.AddPoint(x, y, z); });
}

std::vector<std::unique_ptr<OGRLineString>> BuildLineStrings()
{
    return Build<OGRLineString>(
        [](OGRLineString &l, double x, double y, double z) { l.addPoint(x, y, z); });
}

// Builds the 1M vertices at each iteration; the lists are freed outside the timing.
template <class TBuild>
void MeasureBuild(benchmark::State &state, TBuild &&aBuild)
{
    double perVertex = 0;
    for (auto _ : state) {
        const double before = HeapBytes();
        auto lists = aBuild();
        perVertex = (HeapBytes() - before) / VertexCount;
        benchmark::DoNotOptimize(lists.data());
        state.PauseTiming();
        lists.clear();
        state.ResumeTiming();
    }
    state.counters["heap_B_per_vertex"] = perVertex;
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&aBuild] { aBuild(); });
    state.SetItemsProcessed(state.iterations() * VertexCount);
}

void BM_PointListBuild(benchmark::State &state)
{
    MeasureBuild(state, BuildPointLists);
}
BENCHMARK(BM_PointListBuild)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OgrLineStringBuild(benchmark::State &state)
{
    MeasureBuild(state, BuildLineStrings);
}
BENCHMARK(BM_OgrLineStringBuild)->Iterations(5)->Unit(benchmark::kMillisecond);

// Reads every vertex of every list at each iteration; aSum reads one list.
template <class TLists, class TSum>
void MeasureRead(benchmark::State &state, const TLists &aLists, TSum &&aSum)
{
    for (auto _ : state) {
        double sum = 0;
        for (const auto &l : aLists)
            sum += aSum(*l);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}

// Reading every vertex by index, as the writer and the geometry tools do.
void BM_PointListRead(benchmark::State &state)
{
    MeasureRead(state, BuildPointLists(), [](const TPointList &l) {
        double sum = 0;
        for (int i = 0, n = l.Count(); i < n; ++i)
            sum += l.GetX(i) - l.GetY(i);
        return sum;
    });
}
BENCHMARK(BM_PointListRead)->Unit(benchmark::kMillisecond);

// The same through the interface view, as code outside the model reads an entity's vertices.
void BM_PointListReadThroughInterface(benchmark::State &state)
{
    const auto lists = BuildPointLists();
    std::vector<std::shared_ptr<IPointList>> views;
    views.reserve(lists.size());
    for (const auto &l : lists)
        views.push_back(l->AsIPointList());
    MeasureRead(state, views, [](const IPointList &v) {
        double sum = 0;
        for (int i = 0, n = v.Count(); i < n; ++i)
            sum += v.Get_Item(i).X;
        return sum;
    });
}
BENCHMARK(BM_PointListReadThroughInterface)->Unit(benchmark::kMillisecond);

void BM_OgrLineStringRead(benchmark::State &state)
{
    MeasureRead(state, BuildLineStrings(), [](const OGRLineString &l) {
        double sum = 0;
        for (int i = 0, n = l.getNumPoints(); i < n; ++i)
            sum += l.getX(i) - l.getY(i);
        return sum;
    });
}
BENCHMARK(BM_OgrLineStringRead)->Unit(benchmark::kMillisecond);

} // namespace
