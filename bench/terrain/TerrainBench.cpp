// The terrain model's hot paths beside CGAL in the same run: triangulating a million points at
// national coordinates (uniform and gridded; CGAL's Delaunay triangulation with exact predicates
// and range insertion), forcing break lines between mesh points (CGAL's constrained Delaunay
// triangulation inserting the same segments), and the volume of a model against a plane (a
// budget: no peer computes the same sampling).
#include "BenchMemory.h"

#include "CadModelMeshTools.h"
#include "Delaunay.h"
#include "MeshVolumeCalculator.h"

#include "cadmodel/CadModelImpl.h"
#include "cadmodel/CadModelImplNew.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<K>;
using CgalConstrained = CGAL::Constrained_Delaunay_triangulation_2<K>;

struct TBenchPoint
{
    double x, y, z;
};

std::vector<TBenchPoint> UniformPoints(int n)
{
    std::mt19937_64 rng(42);
    const double side = std::sqrt(static_cast<double>(n)) * 2.0;
    std::uniform_real_distribution<double> u(0.0, side);
    std::vector<TBenchPoint> pts(static_cast<size_t>(n));
    for (auto &p : pts)
        p = {7500000.0 + u(rng), 5500000.0 + u(rng), 100.0 + u(rng) / 100.0};
    return pts;
}

std::vector<TBenchPoint> GridPoints(int n)
{
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    std::vector<TBenchPoint> pts;
    pts.reserve(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            pts.push_back({7500000.5 + i * 1.0, 5500000.5 + j * 1.0, 100.0 + 0.01 * (i + j)});
    return pts;
}

int OursTriangulate(const std::vector<TBenchPoint> &pts)
{
    TDelaunay d;
    d.Reserve(static_cast<int>(pts.size()));
    for (const auto &p : pts)
        d.AddPoint(p.x, p.y, p.z);
    d.Mesh();
    return d.TriangleCount();
}

size_t CgalTriangulate(const std::vector<TBenchPoint> &pts)
{
    std::vector<K::Point_2> in;
    in.reserve(pts.size());
    for (const auto &p : pts)
        in.emplace_back(p.x, p.y);
    CgalDelaunay t;
    t.insert(in.begin(), in.end());
    return t.number_of_faces();
}

template <typename F> void RunTriangulation(benchmark::State &state, const std::vector<TBenchPoint> &pts, F f)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(f(pts));
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] { benchmark::DoNotOptimize(f(pts)); });
}

void BM_Triangulate_Uniform_Ours(benchmark::State &state)
{
    RunTriangulation(state, UniformPoints(static_cast<int>(state.range(0))), OursTriangulate);
}
void BM_Triangulate_Uniform_CGAL(benchmark::State &state)
{
    RunTriangulation(state, UniformPoints(static_cast<int>(state.range(0))), CgalTriangulate);
}
void BM_Triangulate_Grid_Ours(benchmark::State &state)
{
    RunTriangulation(state, GridPoints(static_cast<int>(state.range(0))), OursTriangulate);
}
void BM_Triangulate_Grid_CGAL(benchmark::State &state)
{
    RunTriangulation(state, GridPoints(static_cast<int>(state.range(0))), CgalTriangulate);
}
BENCHMARK(BM_Triangulate_Uniform_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulate_Uniform_CGAL)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulate_Grid_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulate_Grid_CGAL)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Break lines: a grid of points, every segment joining two points of one row two columns apart
// on alternate rows (non-crossing, each crossing the mesh's diagonals).
struct TBreakLineInput
{
    std::vector<TBenchPoint> points;
    std::vector<std::pair<TBenchPoint, TBenchPoint>> segments;
};

TBreakLineInput BreakLineInput(int segments)
{
    TBreakLineInput in;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int side = static_cast<int>(std::ceil(std::sqrt(segments * 4.0)));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            in.points.push_back({6500000.0 + i + jitter(rng), 5600000.0 + j + jitter(rng), 50.0 + 0.1 * i});
    for (int j = 0; j + 1 < side && static_cast<int>(in.segments.size()) < segments; j += 2)
        for (int i = 0; i + 2 < side && static_cast<int>(in.segments.size()) < segments; i += 3)
            in.segments.push_back({in.points[static_cast<size_t>(i * side + j)],
                                   in.points[static_cast<size_t>((i + 2) * side + j + 1)]});
    return in;
}

void BM_BreakLines_Ours(benchmark::State &state)
{
    const TBreakLineInput in = BreakLineInput(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TDelaunay d;
        for (const auto &p : in.points)
            d.AddPoint(p.x, p.y, p.z);
        d.Mesh();
        const auto mesh = NewCmObject<CmEntities>();
        d.AddTrianglesToEntities(mesh, nullptr);
        TVectorList list;
        for (const auto &s : in.segments)
            list.AddVector(s.first.x, s.first.y, s.first.z, s.second.x, s.second.y, s.second.z);
        benchmark::DoNotOptimize(TMeshTools::ApplyConstraintToMesh(list, mesh));
    }
}
void BM_BreakLines_CGAL(benchmark::State &state)
{
    const TBreakLineInput in = BreakLineInput(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<K::Point_2> pts;
        for (const auto &p : in.points)
            pts.emplace_back(p.x, p.y);
        CgalConstrained t;
        t.insert(pts.begin(), pts.end());
        for (const auto &s : in.segments)
            t.insert_constraint(K::Point_2(s.first.x, s.first.y), K::Point_2(s.second.x, s.second.y));
        benchmark::DoNotOptimize(t.number_of_faces());
    }
}
BENCHMARK(BM_BreakLines_Ours)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BreakLines_CGAL)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A budget: the volume of a 100k-triangle model against a plane through it.
void BM_VolumeAgainstPlane_Budget(benchmark::State &state)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 700.0);
    TDelaunay d;
    for (int i = 0; i < static_cast<int>(state.range(0)) / 2; ++i) {
        const double x = u(rng), y = u(rng);
        d.AddPoint(7500000.0 + x, 5500000.0 + y, 100.0 + 5.0 * std::sin(x / 50.0) + 0.01 * y);
    }
    d.Mesh();
    const auto mesh = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(mesh, nullptr);
    for (auto _ : state) {
        TMeshVolumeCalculator calc;
        calc.SetTopMesh(mesh);
        calc.SetElevation(103.0);
        double vp = 0, vm = 0;
        benchmark::DoNotOptimize(calc.CalcVolume(vp, vm));
    }
    state.counters["triangles"] = d.TriangleCount();
}
BENCHMARK(BM_VolumeAgainstPlane_Budget)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
