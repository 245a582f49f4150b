// Dividing 10k entities (open polylines and closed squares) at a star-shaped boundary of 1k
// vertices: the edges bucketed in a grid beside the plain scan of every edge.
#include "cadmodel/CadModelGeometryProcessTools_p.h"
#include "cadmodel/CadModelImpl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{

// Feeds one fixed scene through cmdivide::Run with either edge search and tallies the pieces that
// come back. TCounter hands the entities and the boundary over through its getters and receives
// the results in ProcessEntity. Both benchmarks go through Run and share its static scene, so
// their inside, outside and cut counters can be compared as well as their times.
class TCounter : public TEntitiesDivideInsideOutside::ICallback
{
public:
    std::shared_ptr<ICadModelEntities> Src;
    std::shared_ptr<ICadModelPolylineEntity> Buffer;
    long Inside = 0, Outside = 0, Cut = 0;
    std::shared_ptr<ICadModelEntities> GetSourceEntities() override { return Src; }
    std::shared_ptr<ICadModelPolylineEntity> GetBuffer() override { return Buffer; }
    void ProcessEntity(const std::shared_ptr<ICadModelEntity> &source,
                       const std::shared_ptr<ICadModelEntity> &piece, bool inside) override
    {
        ++(inside ? Inside : Outside);
        // Compares object identity: a piece that is the source itself adds nothing, a new object
        // adds one. An entity returned as three new pieces therefore adds 3, so this counts pieces
        // and not divided entities.
        Cut += piece != source;
    }
    std::shared_ptr<ICadModelEntities> GetDroppedEntities() override { return nullptr; }
};

struct TClipScene
{
    std::shared_ptr<CmEntities> Entities = std::make_shared<CmEntities>();
    std::shared_ptr<CmPolylineEntity> Boundary = std::make_shared<CmPolylineEntity>();

    TClipScene(int entities, int vertices)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> radius(400, 500), coord(-600, 600), size(2, 20);
        for (int i = 0; i < vertices; ++i)
        {
            // Only the radius is random; the angle grows evenly (0.36 degrees a step for 1000
            // vertices), so the outline cannot cross itself.
            const double a = 2 * std::numbers::pi * i / vertices, r = radius(rng);
            Boundary->AppendVertex(7500000 + r * std::cos(a), 5600000 + r * std::sin(a), 0);
        }
        Boundary->Set_Closed(true);
        for (int i = 0; i < entities; ++i)
        {
            // Start points spread over a 1200 x 1200 square about the boundary's centre, whose
            // radius is 400 to 500, so entities can fall inside, outside or across it.
            const double x = 7500000 + coord(rng), y = 5600000 + coord(rng), s = size(rng);
            auto e = std::make_shared<CmPolylineEntity>();
            if (i % 4 == 0)
            {
                for (auto [dx, dy] : {std::pair{0.0, 0.0}, {s, 0.0}, {s, s}, {0.0, s}})
                    e->AppendVertex(x + dx, y + dy, 100);
                e->Set_Closed(true);
            }
            else
                for (int k = 0; k < 5; ++k)
                    e->AppendVertex(x + k * s, y + (k % 2) * s, 100 + k);
            Entities->AddObj(e, true);
        }
    }
};

void Run(benchmark::State &state, cmdivide::TEdgeSearch search)
{
    // Built by the first call only and ahead of the timed loop; later calls reuse it.
    static TClipScene scene(10000, 1000);
    auto counter = std::make_shared<TCounter>();
    counter->Src = scene.Entities;
    counter->Buffer = scene.Boundary;
    for (auto _ : state)
    {
        // Cleared on each pass, otherwise the reported counts would grow with the number of
        // iterations.
        counter->Inside = counter->Outside = counter->Cut = 0;
        cmdivide::Run(counter, search);
        benchmark::DoNotOptimize(counter->Inside);
    }
    state.counters["inside"] = double(counter->Inside);
    state.counters["outside"] = double(counter->Outside);
    state.counters["cut"] = double(counter->Cut);
}

void BM_Divide10kBy1k_Grid(benchmark::State &state)
{
    Run(state, cmdivide::TEdgeSearch::Grid);
}
void BM_Divide10kBy1k_Plain(benchmark::State &state)
{
    Run(state, cmdivide::TEdgeSearch::Plain);
}

} // namespace

BENCHMARK(BM_Divide10kBy1k_Grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Divide10kBy1k_Plain)->Unit(benchmark::kMillisecond);
