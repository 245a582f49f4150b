// The model at drawing scale: a document of 1M point entities with DXF-like handles; the memory
// it takes, handle lookups (beside a QHash over the same handles), a reader's fill with lookups
// in between, and a window selection.
//
// The entity kinds are not in the model yet: BenchPointEntity stands in for a point entity and
// carries the fields that the entity base and a point keep (layer and linetype names, colours,
// lineweight, linetype scale, cached box, flags, insertion point).
#include "../tests/cadmodel/CadModelFakes.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <fstream>
#include <random>
#include <unistd.h>

using namespace cadfakes;

namespace {

class BenchPointEntity : public FakeEntity
{
public:
    QString LayerName;
    QString Linetype;
    qint16 Color = 0;
    int DisplayColor = 0;
    int Lineweight = 0;
    double LinetypeScale = 1.0;
    PLDf LinetypeDefinition = nullptr;
    TCadPoint3D InsertionPoint;
};

constexpr int EntityCount = 1'000'000;
constexpr int GridSide = 1000;

double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

QString HandleOf(int i)
{
    return QString::number(0x200 + i, 16).toUpper();
}

// Fills the model space as a reader does: add the entity, then give it its handle and layer.
void Fill(FakeDocument &doc, int aCount)
{
    const QString layer = QStringLiteral("Budynki");
    const QString linetype = QStringLiteral("BYLAYER");
    doc.ModelSpace->Reserve(aCount);
    for (int i = 0; i < aCount; ++i) {
        auto e = std::make_shared<BenchPointEntity>();
        const double x = 7500000.0 + (i % GridSide), y = 5600000.0 + (i / GridSide);
        e->InsertionPoint = P(x, y, 100.0);
        e->BoxMin = e->BoxMax = e->InsertionPoint;
        e->LayerName = layer;
        e->Linetype = linetype;
        doc.ModelSpace->AddObj(e, true);
        e->Set_Handle(HandleOf(i));
    }
}

struct BuiltDocument
{
    std::shared_ptr<FakeDocument> Doc = FakeDocument::Create();
    double EntityBytes = 0;
    double IndexBytes = 0;
    std::vector<QString> Probes;

    BuiltDocument()
    {
        const double before = ResidentBytes();
        Fill(*Doc, EntityCount);
        const double filled = ResidentBytes();
        Doc->ModelSpace->HandleToObject(HandleOf(0)); // builds the index
        EntityBytes = filled - before;
        IndexBytes = ResidentBytes() - filled;
        std::mt19937 rng(7);
        Probes.reserve(1 << 16);
        for (int i = 0; i < (1 << 16); ++i)
            Probes.push_back(HandleOf(int(rng() % EntityCount)));
    }
};

BuiltDocument &Document()
{
    static BuiltDocument built;
    return built;
}

} // namespace

// Building 1M entities; reports the resident memory of the entities and of the handle index.
static void BM_CadModelBuild1M(benchmark::State &state)
{
    // Measured first, on a fresh heap, so that the resident growth is that of the document.
    BuiltDocument &built = Document();
    for (auto _ : state) {
        auto doc = FakeDocument::Create();
        Fill(*doc, EntityCount);
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * EntityCount);
    state.counters["entities_MB"] = built.EntityBytes / 1e6;
    state.counters["index_MB"] = built.IndexBytes / 1e6;
    state.counters["B_per_entity"] = (built.EntityBytes + built.IndexBytes) / EntityCount;
    state.counters["sizeof_entity"] = double(sizeof(BenchPointEntity));
}
BENCHMARK(BM_CadModelBuild1M)->Iterations(2)->Unit(benchmark::kMillisecond);

// Building the handle index of 1M entities (the first lookup after a removal).
static void BM_CadModelIndexBuild1M(benchmark::State &state)
{
    BuiltDocument &built = Document();
    auto &space = *built.Doc->ModelSpace;
    for (auto _ : state) {
        state.PauseTiming();
        auto last = space.ItemObj(EntityCount - 1);
        space.DeleteItem(EntityCount - 1);
        space.AddObj(last, true);
        space.Replace(EntityCount - 1, last); // a replacement discards the index
        state.ResumeTiming();
        benchmark::DoNotOptimize(space.HandleToObject(HandleOf(5)));
    }
    state.SetItemsProcessed(state.iterations() * EntityCount);
}
BENCHMARK(BM_CadModelIndexBuild1M)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_CadModelHandleLookup(benchmark::State &state)
{
    BuiltDocument &built = Document();
    auto &space = *built.Doc->ModelSpace;
    space.HandleToObject(HandleOf(0));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(space.HandleToObject(built.Probes[i]));
        i = (i + 1) & (built.Probes.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CadModelHandleLookup);

// Peer: a plain QHash from handle to counted reference over the same entities.
static void BM_PeerQHashLookup(benchmark::State &state)
{
    BuiltDocument &built = Document();
    static const QHash<QString, std::shared_ptr<ICadModelBaseObject>> peer = [&] {
        QHash<QString, std::shared_ptr<ICadModelBaseObject>> h;
        h.reserve(EntityCount);
        for (int k = 0; k < EntityCount; ++k) {
            auto obj = built.Doc->ModelSpace->ItemObj(k);
            h.insert(obj->Get_Handle(), obj);
        }
        return h;
    }();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(peer.value(built.Probes[i]));
        i = (i + 1) & (built.Probes.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerQHashLookup);

// A reader that resolves handles while it fills (add, set the handle, look up an earlier one):
// the index follows in place instead of being rebuilt.
static void BM_CadModelFillWithLookups(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto doc = FakeDocument::Create();
        doc->ModelSpace->HandleToObject(QStringLiteral("0"));
        for (int i = 0; i < n; ++i) {
            auto e = std::make_shared<BenchPointEntity>();
            doc->ModelSpace->AddObj(e, true);
            e->Set_Handle(HandleOf(i));
            benchmark::DoNotOptimize(doc->ModelSpace->HandleToObject(HandleOf(i / 2)));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CadModelFillWithLookups)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Window selection over the 1M model space: 1% of the entities lie in the window.
static void BM_CadModelWindowSelection(benchmark::State &state)
{
    BuiltDocument &built = Document();
    auto set = built.Doc->AddSelectionSet(QStringLiteral("W"));
    const TCadPoint3D lo = P(7500000.0 + 450, 5600000.0 + 450), hi = P(7500000.0 + 549.5, 5600000.0 + 549.5);
    for (auto _ : state) {
        set->Clear();
        set->Select(cmsmWindow, lo, hi);
    }
    state.counters["selected"] = set->Get_Count();
    state.SetItemsProcessed(state.iterations() * EntityCount);
    set->Delete();
}
BENCHMARK(BM_CadModelWindowSelection)->Unit(benchmark::kMillisecond);
