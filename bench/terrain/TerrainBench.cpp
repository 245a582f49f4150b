// The terrain model's hot paths beside CGAL in the same run: triangulating a million points at
// national coordinates (uniform and gridded; CGAL's Delaunay triangulation with exact predicates
// and range insertion), forcing break lines between mesh points (CGAL's constrained Delaunay
// triangulation inserting the same segments), the volume between two models (GEOS intersecting
// the same triangle pairs, with prism sums over the pieces), and the volume of a model against a
// plane (a budget: no peer computes the same sampling).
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

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <array>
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

// Scatters n points over a square whose side grows with the root of n, which keeps the density at
// one point per 4 square units: a million points give a side of 2000. The fixed seed repeats the
// same points for both libraries.
std::vector<TBenchPoint> UniformPoints(int n)
{
    std::mt19937_64 rng(42);
    const double side = std::sqrt(static_cast<double>(n)) * 2.0;
    std::uniform_real_distribution<double> u(0.0, side);
    std::vector<TBenchPoint> pts(static_cast<size_t>(n));
    // The large offsets leave small differences between big coordinates, which is what the
    // orientation and circle tests have to resolve. The braces evaluate left to right, so the
    // draws go to x, y and z in that order.
    for (auto &p : pts)
        p = {7500000.0 + u(rng), 5500000.0 + u(rng), 100.0 + u(rng) / 100.0};
    return pts;
}

// Unit grid in which the corners of each cell lie on one circle, so the Delaunay diagonal is a tie
// everywhere. The side is truncated to a whole number: 1000000 gives 1000 by 1000 points, while 10
// would give only 9.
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

// Points must all be added before Mesh, and the count is read after it. The triangulation is also
// destroyed in here, so the caller's timing includes that.
int OursTriangulate(const std::vector<TBenchPoint> &pts)
{
    TDelaunay d;
    d.Reserve(static_cast<int>(pts.size()));
    for (const auto &p : pts)
        d.AddPoint(p.x, p.y, p.z);
    d.Mesh();
    return d.TriangleCount();
}

// Heights are dropped, since the triangulation is made in plan. Copying the points into CGAL's
// type is part of the measured work, as adding them one by one is on the other side.
size_t CgalTriangulate(const std::vector<TBenchPoint> &pts)
{
    std::vector<K::Point_2> in;
    in.reserve(pts.size());
    for (const auto &p : pts)
        in.emplace_back(p.x, p.y);
    CgalDelaunay t;
    // Inserting the whole range lets CGAL sort the points spatially first, which is much faster
    // than inserting scattered points singly.
    t.insert(in.begin(), in.end());
    return t.number_of_faces();
}

// Times f over the points, then hands one more run to the memory measurement after the loop, so
// that measuring the peak does not disturb the time. The points are made by the caller before the
// loop and are not timed.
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
    // Segments hold copies of grid points, so their ends match mesh vertices exactly and no new
    // vertex is needed at an end.
    std::vector<TBenchPoint> points;
    std::vector<std::pair<TBenchPoint, TBenchPoint>> segments;
};

// Builds a jittered unit grid with about four points per requested segment, for example a side of
// 633 for 100000 segments. The requested number is an upper limit: the loops stop at it or at the
// edge of the grid.
TBreakLineInput BreakLineInput(int segments)
{
    TBreakLineInput in;
    std::mt19937_64 rng(7);
    // At most 0.2 either way on a spacing of 1 leaves neighbours at least 0.6 apart along their
    // axis, so the grid order survives while the exact ties of a regular grid disappear.
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int side = static_cast<int>(std::ceil(std::sqrt(segments * 4.0)));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            in.points.push_back({6500000.0 + i + jitter(rng), 5600000.0 + j + jitter(rng), 50.0 + 0.1 * i});
    // A segment runs from grid point (i, j) to (i + 2, j + 1). Stepping j by 2 gives each strip
    // its own segments, and stepping i by 3 starts the next segment one column past the end of the
    // last, so segments neither cross nor share ends. With a side of 633 the first joins point 0
    // to point 1267.
    for (int j = 0; j + 1 < side && static_cast<int>(in.segments.size()) < segments; j += 2)
        for (int i = 0; i + 2 < side && static_cast<int>(in.segments.size()) < segments; i += 3)
            in.segments.push_back({in.points[static_cast<size_t>(i * side + j)],
                                   in.points[static_cast<size_t>((i + 2) * side + j + 1)]});
    return in;
}

void BM_BreakLines_Ours(benchmark::State &state)
{
    const TBreakLineInput in = BreakLineInput(static_cast<int>(state.range(0)));
    // Triangulation is timed along with the constraints on both sides, because each pass starts
    // from a fresh mesh.
    for (auto _ : state) {
        TDelaunay d;
        for (const auto &p : in.points)
            d.AddPoint(p.x, p.y, p.z);
        d.Mesh();
        const auto mesh = NewCmObject<CmEntities>();
        // Needs the finished triangulation: it moves the triangles into the entity list that the
        // constraint step takes.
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
        // The ends equal points already inserted, so CGAL finds their vertices and only has to
        // force the edge between them.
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
    // A Delaunay mesh has about two triangles per point, hence half as many points as the
    // requested triangles.
    for (int i = 0; i < static_cast<int>(state.range(0)) / 2; ++i) {
        const double x = u(rng), y = u(rng);
        // Heights run from about 95 to 112, so the plane at 103 used below passes through the
        // model and leaves volume on both sides.
        d.AddPoint(7500000.0 + x, 5500000.0 + y, 100.0 + 5.0 * std::sin(x / 50.0) + 0.01 * y);
    }
    d.Mesh();
    const auto mesh = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(mesh, nullptr);
    // The mesh is built once above; only setting up the calculator and computing the volume are
    // timed.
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

// Two models over the same 700 m square, each of about n triangles: the terrain and a design
// surface that crosses it, so that both cut and fill occur.
struct TVolumeModels
{
    // The entity meshes feed our calculator and the triangle lists feed GEOS. The lists are
    // extracted from the same meshes, so both sides work on identical triangles.
    std::shared_ptr<CmEntities> Top, Bottom;
    std::vector<std::array<TBenchPoint, 3>> TopTriangles, BottomTriangles;
};

// Reads the triangles back out of an entity mesh. Items that are not vertex lists or have fewer
// than three vertices are skipped, and only the first three vertices are taken, so the result can
// be shorter than the mesh.
std::vector<std::array<TBenchPoint, 3>> VolumeTriangles(const std::shared_ptr<CmEntities> &aMesh)
{
    std::vector<std::array<TBenchPoint, 3>> out;
    out.reserve(static_cast<size_t>(aMesh->Get_Count()));
    for (int i = 0; i < aMesh->Get_Count(); ++i) {
        const auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aMesh->Item(i));
        if (!poly || poly->Get_VertexCount() < 3)
            continue;
        std::array<TBenchPoint, 3> t{};
        for (int k = 0; k < 3; ++k) {
            const TCadPoint3D v = poly->Get_Vertex(k);
            t[static_cast<size_t>(k)] = {v.X, v.Y, v.Z};
        }
        out.push_back(t);
    }
    return out;
}

TVolumeModels MakeVolumeModels(int aTriangles)
{
    TVolumeModels m;
    // The terrain is a wave in x with a slight rise in y, the design surface a plane rising from
    // 101 to 103.8. At the origin the terrain is 1 below the design; near x = 78 the wave peaks
    // and lies more than 3 above it. Different seeds keep the two triangulations from coinciding.
    auto model = [&](unsigned aSeed, bool aTerrain) {
        std::mt19937_64 rng(aSeed);
        std::uniform_real_distribution<double> u(0.0, 700.0);
        TDelaunay d;
        // The square's corners first, so that both models cover the same area.
        for (const auto &c : {std::array<double, 2>{0, 0}, {700, 0}, {700, 700}, {0, 700}}) {
            const double x = c[0], y = c[1];
            d.AddPoint(7500000.0 + x, 5500000.0 + y,
                       aTerrain ? 100.0 + 5.0 * std::sin(x / 50.0) + 0.01 * y : 101.0 + 0.004 * x);
        }
        for (int i = 0; i < aTriangles / 2; ++i) {
            const double x = u(rng), y = u(rng);
            d.AddPoint(7500000.0 + x, 5500000.0 + y,
                       aTerrain ? 100.0 + 5.0 * std::sin(x / 50.0) + 0.01 * y : 101.0 + 0.004 * x);
        }
        d.Mesh();
        const auto mesh = NewCmObject<CmEntities>();
        d.AddTrianglesToEntities(mesh, nullptr);
        return mesh;
    };
    m.Top = model(5, true);
    m.Bottom = model(6, false);
    m.TopTriangles = VolumeTriangles(m.Top);
    m.BottomTriangles = VolumeTriangles(m.Bottom);
    return m;
}

// The first call's count fixes the models for the whole run and later counts have no effect; both
// benchmarks that call this are registered with 100000.
const TVolumeModels &VolumeModels(int aTriangles)
{
    static const TVolumeModels models = MakeVolumeModels(aTriangles);
    return models;
}

void BM_VolumeTwoModels_Ours(benchmark::State &state)
{
    const TVolumeModels &m = VolumeModels(static_cast<int>(state.range(0)));
    double vp = 0, vm = 0;
    for (auto _ : state) {
        TMeshVolumeCalculator calc;
        calc.SetTopMesh(m.Top);
        calc.SetBottomMesh(m.Bottom);
        calc.SetUseBottomMesh(true);
        benchmark::DoNotOptimize(calc.CalcVolume(vp, vm));
    }
    state.counters["cut_m3"] = vp;
    state.counters["fill_m3"] = vm;
    state.counters["triangles"] = static_cast<double>(m.TopTriangles.size() + m.BottomTriangles.size());
}

// The plane z = A x + B y + C of a triangle, relative to its first vertex.
struct TVolumePlane
{
    // A and B are the slopes in x and y. Measuring from the first vertex makes the large
    // coordinates cancel before they are multiplied, which keeps precision.
    double X0, Y0, Z0, A, B;
    double At(double x, double y) const { return Z0 + A * (x - X0) + B * (y - Y0); }
};

// Solves the two edge equations x1 A + y1 B = z1 and x2 A + y2 B = z2 by Cramer's rule. For the
// vertices (0,0,0), (1,0,2) and (0,1,3) the determinant is 1, A is 2 and B is 3.
TVolumePlane PlaneOf(const std::array<TBenchPoint, 3> &t)
{
    const double x1 = t[1].x - t[0].x, y1 = t[1].y - t[0].y, z1 = t[1].z - t[0].z;
    const double x2 = t[2].x - t[0].x, y2 = t[2].y - t[0].y, z2 = t[2].z - t[0].z;
    const double det = x1 * y2 - x2 * y1;
    // A triangle with no plan area has no unique slope, so it gets a level plane at its first
    // vertex instead of a division by zero.
    if (det == 0)
        return {t[0].x, t[0].y, t[0].z, 0, 0};
    return {t[0].x, t[0].y, t[0].z, (z1 * y2 - z2 * y1) / det, (x1 * z2 - x2 * z1) / det};
}

// The caller owns the polygon returned. The ring must not be empty, because the index is taken
// modulo its size; the extra step wraps to the first point and closes the ring, so three corners
// give four coordinates.
GEOSGeometry *GeosPolygon(GEOSContextHandle_t h, const std::vector<std::array<double, 2>> &aRing)
{
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(aRing.size() + 1), 2);
    for (size_t i = 0; i <= aRing.size(); ++i) {
        const auto &p = aRing[i % aRing.size()];
        GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p[0], p[1]);
    }
    // The ring takes over the sequence and the polygon takes over the ring, so neither is
    // destroyed separately.
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// Area and area-weighted mean of a linear function over a GEOS piece.
void GeosPrism(GEOSContextHandle_t h, const GEOSGeometry *aPiece, const TVolumePlane &aDiff, double &aVolume)
{
    double area = 0;
    GEOSArea_r(h, aPiece, &area);
    // Triangles that merely touch meet in a point or a line, which has no area and adds nothing.
    if (area <= 0)
        return;
    GEOSGeometry *c = GEOSGetCentroid_r(h, aPiece);
    double cx = 0, cy = 0;
    GEOSGeomGetX_r(h, c, &cx);
    GEOSGeomGetY_r(h, c, &cy);
    GEOSGeom_destroy_r(h, c);
    // A linear function averages to its value at the centroid, so this product is exact apart from
    // rounding. It keeps its sign: area 2 with a difference of -0.5 adds -1.
    aVolume += area * aDiff.At(cx, cy);
}

// GEOS as the peer: every pair of overlapping triangles (found through GEOS's STR tree) is
// intersected, the piece split where the two surfaces cross, and cut and fill summed as prisms.
void BM_VolumeTwoModels_GEOS(benchmark::State &state)
{
    const TVolumeModels &m = VolumeModels(static_cast<int>(state.range(0)));
    double cut = 0, fill = 0;
    for (auto _ : state) {
        GEOSContextHandle_t h = GEOS_init_r();
        auto triangle = [&](const std::array<TBenchPoint, 3> &t) {
            return GeosPolygon(h, {{t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y}});
        };
        std::vector<GEOSGeometry *> bottoms;
        bottoms.reserve(m.BottomTriangles.size());
        GEOSSTRtree *tree = GEOSSTRtree_create_r(h, 10);
        for (size_t i = 0; i < m.BottomTriangles.size(); ++i) {
            bottoms.push_back(triangle(m.BottomTriangles[i]));
            GEOSSTRtree_insert_r(h, tree, bottoms.back(), reinterpret_cast<void *>(i));
        }
        // Reset in each pass so that the counters report one computation and not a sum over
        // passes.
        cut = fill = 0;
        std::vector<size_t> hits;
        for (const auto &t : m.TopTriangles) {
            GEOSGeometry *top = triangle(t);
            hits.clear();
            GEOSSTRtree_query_r(
                h, tree, top, [](void *aItem, void *aHits) {
                    static_cast<std::vector<size_t> *>(aHits)->push_back(reinterpret_cast<size_t>(aItem));
                },
                &hits);
            const TVolumePlane pt = PlaneOf(t);
            for (const size_t b : hits) {
                GEOSGeometry *piece = GEOSIntersection_r(h, top, bottoms[b]);
                if (!piece)
                    continue;
                const TVolumePlane pb = PlaneOf(m.BottomTriangles[b]);
                // The difference of the two planes, linear over the piece.
                const TVolumePlane diff{pt.X0, pt.Y0, pt.Z0 - pb.At(pt.X0, pt.Y0), pt.A - pb.A, pt.B - pb.B};
                double net = 0;
                GeosPrism(h, piece, diff, net);
                bool above = false, below = false;
                // The signs are taken at the corners of the whole top triangle. The piece lies
                // inside it and the difference is linear, so equal signs here settle the piece
                // too; mixed signs only mean that it may need splitting.
                for (const auto &v : t) {
                    const double d = diff.At(v.x, v.y);
                    above = above || d > 0;
                    below = below || d < 0;
                }
                if (above && below) {
                    // The part where the model lies above: the piece's box cut by the line d = 0.
                    double minx = 0, miny = 0, maxx = 0, maxy = 0;
                    GEOSGeom_getXMin_r(h, piece, &minx);
                    GEOSGeom_getYMin_r(h, piece, &miny);
                    GEOSGeom_getXMax_r(h, piece, &maxx);
                    GEOSGeom_getYMax_r(h, piece, &maxy);
                    std::vector<std::array<double, 2>> box{{minx, miny}, {maxx, miny}, {maxx, maxy}, {minx, maxy}}, half;
                    // Walks the edges of the box, keeping corners where the difference is not
                    // negative and adding a point where an edge crosses zero. Since the box
                    // encloses the piece, intersecting with this polygon equals cutting by the
                    // unbounded half plane.
                    for (size_t k = 0; k < box.size(); ++k) {
                        const auto &p = box[k], &q = box[(k + 1) % box.size()];
                        const double dp = diff.At(p[0], p[1]), dq = diff.At(q[0], q[1]);
                        if (dp >= 0)
                            half.push_back(p);
                        if ((dp >= 0) != (dq >= 0)) {
                            // The signs differ, so the divisor is not zero. With dp = 3 and dq =
                            // -1, s is 0.75 and the crossing lies three quarters of the way to q.
                            const double s = dp / (dp - dq);
                            half.push_back({p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1])});
                        }
                    }
                    double positive = 0;
                    if (half.size() >= 3) {
                        GEOSGeometry *halfPlane = GeosPolygon(h, half);
                        if (GEOSGeometry *upper = GEOSIntersection_r(h, piece, halfPlane)) {
                            GeosPrism(h, upper, diff, positive);
                            GEOSGeom_destroy_r(h, upper);
                        }
                        GEOSGeom_destroy_r(h, halfPlane);
                    }
                    cut += positive;
                    // The net volume is the part above minus the part below, so the part below is
                    // the difference: 5 above with a net of 2 leaves 3 of fill.
                    fill += positive - net;
                } else if (net >= 0) {
                    cut += net;
                } else {
                    // The net is negative here, so subtracting it increases the fill.
                    fill -= net;
                }
                GEOSGeom_destroy_r(h, piece);
            }
            GEOSGeom_destroy_r(h, top);
        }
        // The tree refers to the bottom polygons without owning them, so it goes first; the
        // context goes last because the destroy calls use it.
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry *g : bottoms)
            GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
        benchmark::DoNotOptimize(cut);
    }
    state.counters["cut_m3"] = cut;
    state.counters["fill_m3"] = fill;
}
BENCHMARK(BM_VolumeTwoModels_Ours)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VolumeTwoModels_GEOS)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
