// Moving 5k texts apart among 50k entities: the neighbour search of the text mover (its grid
// index over the drawing, then the marking of what lies near each text) beside GEOS's STRtree
// built over the same entities' boxes and queried with the same squares, and the whole placement
// of the 5k texts as a budget.
#include "CadModelImpl.h"
#include "CadModelImplEntity.h"
#include "TextAutoMove.h"

#include <benchmark/benchmark.h>

#ifdef CARTHIS_BENCH_GEOS
#include <geos_c.h>
#endif

#include <cmath>
#include <random>

namespace {

struct TTextMoveBenchDrawing {
    std::shared_ptr<ICadModelEntities> Space;
    std::vector<std::shared_ptr<ICadModelTextEntity>> Texts;
    std::vector<std::array<double, 4>> Boxes;   // every entity's box (min x, min y, max x, max y)
    std::vector<std::array<double, 3>> Queries; // each text's centre and neighbourhood radius
};

// 45k short polylines (survey lines of 3 vertices) and 5k texts of height 1 over a 2 km square.
const TTextMoveBenchDrawing &TextMoveBenchDrawing()
{
    static const TTextMoveBenchDrawing drawing = [] {
        TTextMoveBenchDrawing d;
        d.Space = CmDocument::Create()->Get_ModelSpace();
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> at(0, 2000), step(-6, 6);
        for (int i = 0; i < 45000; ++i) {
            const double x = 7500000 + at(random), y = 5600000 + at(random);
            TCadPoint3DArray vertices{{x, y, 0}, {x + step(random), y + step(random), 0}, {x + step(random), y + step(random), 0}};
            d.Space->AddPolyline(vertices)->Set_Handle(QString::number(i, 16));
            std::array<double, 4> b{x, y, x, y};
            for (const TCadPoint3D &p : vertices)
                b = {std::min(b[0], p.X), std::min(b[1], p.Y), std::max(b[2], p.X), std::max(b[3], p.Y)};
            d.Boxes.push_back(b);
        }
        for (int i = 0; i < 5000; ++i) {
            const double x = 7500000 + at(random), y = 5600000 + at(random);
            auto text = d.Space->AddText(QStringLiteral("%1.25").arg(100 + i % 200), TCadPoint3D{x, y, 0}, 1.0);
            text->Set_Handle(QStringLiteral("T%1").arg(i));
            d.Texts.push_back(text);
            double c[8];
            GetTextBoxCorners(*text, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
            const double cx = (c[0] + c[2] + c[4] + c[6]) / 4, cy = (c[1] + c[3] + c[5] + c[7]) / 4;
            d.Queries.push_back({cx, cy, std::hypot(c[2] - cx, c[3] - cy) * 4.05});
            d.Boxes.push_back({std::min({c[0], c[2], c[4], c[6]}), std::min({c[1], c[3], c[5], c[7]}),
                               std::max({c[0], c[2], c[4], c[6]}), std::max({c[1], c[3], c[5], c[7]})});
        }
        return d;
    }();
    return drawing;
}

} // namespace

static void BM_TextMoveNeighbours_Grid(benchmark::State &state)
{
    const TTextMoveBenchDrawing &d = TextMoveBenchDrawing();
    for (auto _ : state) {
        TTextAutoMover mover(d.Space);
        long found = 0;
        for (const auto &q : d.Queries)
            found += mover.CountNeighbours(q[0], q[1], q[2]);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * qint64(d.Queries.size()));
}
BENCHMARK(BM_TextMoveNeighbours_Grid)->Unit(benchmark::kMillisecond);

#ifdef CARTHIS_BENCH_GEOS
static void BM_TextMoveNeighbours_GeosStrTree(benchmark::State &state)
{
    const TTextMoveBenchDrawing &d = TextMoveBenchDrawing();
    GEOSContextHandle_t geos = GEOS_init_r();
    for (auto _ : state) {
        GEOSSTRtree *tree = GEOSSTRtree_create_r(geos, 10);
        std::vector<GEOSGeometry *> envelopes;
        envelopes.reserve(d.Boxes.size());
        for (size_t i = 0; i < d.Boxes.size(); ++i) {
            const auto &b = d.Boxes[i];
            GEOSGeometry *box = GEOSGeom_createRectangle_r(geos, b[0], b[1], b[2], b[3]);
            envelopes.push_back(box);
            GEOSSTRtree_insert_r(geos, tree, box, reinterpret_cast<void *>(i + 1));
        }
        long found = 0;
        for (const auto &q : d.Queries) {
            GEOSGeometry *square = GEOSGeom_createRectangle_r(geos, q[0] - q[2], q[1] - q[2], q[0] + q[2], q[1] + q[2]);
            GEOSSTRtree_query_r(geos, tree, square, [](void *, void *count) { ++*static_cast<long *>(count); }, &found);
            GEOSGeom_destroy_r(geos, square);
        }
        benchmark::DoNotOptimize(found);
        GEOSSTRtree_destroy_r(geos, tree);
        for (GEOSGeometry *g : envelopes)
            GEOSGeom_destroy_r(geos, g);
    }
    GEOS_finish_r(geos);
    state.SetItemsProcessed(state.iterations() * qint64(d.Queries.size()));
}
BENCHMARK(BM_TextMoveNeighbours_GeosStrTree)->Unit(benchmark::kMillisecond);
#endif

// The whole placement of the 5k texts on a fresh copy each time (a budget: no peer does this).
static void BM_TextMovePlaceAll5k(benchmark::State &state)
{
    const TTextMoveBenchDrawing &d = TextMoveBenchDrawing();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::dynamic_pointer_cast<ICadModelEntities>(d.Space->CreateEmpty());
        std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
        for (int i = 0; i < d.Space->Get_Count(); ++i) {
            auto twin = d.Space->Item(i)->Copy();
            copy->AddObj(twin, true);
            if (auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(twin))
                texts.push_back(text);
        }
        state.ResumeTiming();
        TTextAutoMover mover(copy);
        int moved = 0;
        for (const auto &text : texts) {
            TTextAutoMover::TMove move;
            moved += mover.PlaceText(text, true, move);
        }
        benchmark::DoNotOptimize(moved);
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_TextMovePlaceAll5k)->Unit(benchmark::kMillisecond)->Iterations(2);
