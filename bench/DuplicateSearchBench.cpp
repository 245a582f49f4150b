// The duplicate search of the model tools on drawings of survey size: 50k entities (points,
// texts, circles, block references and polylines, one in ten a copy of an earlier one, some
// reversed or shifted within the tolerance). The grid search is measured beside the pairwise
// search it replaces; both give the same list.
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

std::shared_ptr<CmEntities> MakeDrawing(int aCount)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> coord(0.0, 2000.0);
    auto list = std::make_shared<CmEntities>();
    std::vector<std::shared_ptr<ICadModelEntity>> made;
    for (int i = 0; i < aCount; ++i) {
        if (!made.empty() && rng() % 10 == 0) {
            auto copy = made[rng() % made.size()]->Copy();
            if (rng() % 2)
                copy->Move(TCadPoint3D{0.00004, -0.00003, 0});
            if (copy->Get_EntityType() == cmePolyline && rng() % 2)
                std::dynamic_pointer_cast<ICadModelVertexListEntity>(copy)->Reverse();
            list->AddObj(copy, true);
            continue;
        }
        const TCadPoint3D at{coord(rng), coord(rng), 0};
        std::shared_ptr<ICadModelEntity> e;
        switch (rng() % 5) {
        case 0: e = list->AddPoint(at); break;
        case 1: e = list->AddText(QStringLiteral("%1").arg(i), at, 1.0); break;
        case 2: e = list->AddCircle(at, 0.5); break;
        case 3: e = list->InsertBlock(at, QStringLiteral("TREE"), 1, 1, 1, 0); break;
        default: {
            TCadPoint3DArray v{at, TCadPoint3D{at.X + 5, at.Y, 0}, TCadPoint3D{at.X + 5, at.Y + 5, 0}};
            e = list->Add3DPoly(v);
        }
        }
        e->Set_LayerName(rng() % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        made.push_back(e);
    }
    return list;
}

template<typename TSearch>
void RunSearch(benchmark::State &state, TSearch aSearch)
{
    auto drawing = MakeDrawing(int(state.range(0)));
    std::shared_ptr<ICadModelEntities> result;
    for (auto _ : state) {
        aSearch(drawing, true, false, result, false, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.counters["duplicates"] = double(result->Get_Count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DuplicateSearchGrid(benchmark::State &state)
{
    RunSearch(state, FindDuplicateEntities);
}

void BM_DuplicateSearchPairwise(benchmark::State &state)
{
    RunSearch(state, FindDuplicateEntitiesPairwise);
}

} // namespace

BENCHMARK(BM_DuplicateSearchGrid)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
// The pairwise search takes about two minutes on 50k entities; 5k and 10k show its growth.
BENCHMARK(BM_DuplicateSearchPairwise)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
