// The model at drawing scale: documents of 1M simple entities (points, 2-vertex lines, short
// texts) made through the model space's creators as a reader makes them; the memory they take
// per kind and mixed (budget: 400 MB for 1M), handle lookups beside a QHash over the same
// handles, a reader's fill with lookups in between, and a window selection.
#include "CadModelImpl.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <fstream>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace {

constexpr int EntityCount = 1'000'000;
constexpr int GridSide = 1000;
constexpr double BudgetBytes = 400e6;

double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Bytes the heap has handed out and not got back: exact where the resident size is blurred by
// pages an earlier document freed but the allocator kept.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

QString HandleOf(int i)
{
    return QString::number(0x200 + i, 16).toUpper();
}

enum class TKind { Point, Line, Text, Mix };

TCadPoint3D GridPoint(int i)
{
    return TCadPoint3D{7500000.0 + (i % GridSide), 5600000.0 + (i / GridSide), 100.0};
}

// One entity as a reader makes it: created in the model space (active properties applied),
// then given its handle. Texts get a text of their own, as each one is decoded from the file.
void AddEntity(ICadModelEntities &aSpace, TKind aKind, int i)
{
    const TCadPoint3D p = GridPoint(i);
    std::shared_ptr<ICadModelEntity> entity;
    switch (aKind == TKind::Mix ? TKind(i % 3) : aKind) {
    case TKind::Point:
        entity = aSpace.AddPoint(p);
        break;
    case TKind::Line:
        entity = aSpace.Add3DPoly(TCadPoint3DArray{p, TCadPoint3D{p.X + 0.5, p.Y + 0.25, p.Z}});
        break;
    default:
        entity = aSpace.AddText(QString::number(100 + i % 900) + QStringLiteral("/2"), p, 2.5);
        break;
    }
    entity->Set_Handle(HandleOf(i));
}

std::shared_ptr<CmDocument> NewDocument(int aCount)
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("Budynki"));
    if (auto *space = dynamic_cast<CmCollection *>(doc->Get_ModelSpace().get()))
        space->Reserve(aCount);
    return doc;
}

std::shared_ptr<CmDocument> Fill(TKind aKind, int aCount)
{
    auto doc = NewDocument(aCount);
    ICadModelEntities &space = *doc->Get_ModelSpace();
    for (int i = 0; i < aCount; ++i)
        AddEntity(space, aKind, i);
    return doc;
}

struct TMemoryFigure
{
    double Resident = 0; // resident growth, document and handle index
    double Heap = 0;     // heap growth, document and handle index
    double IndexHeap = 0;
};

TMemoryFigure Measure(TKind aKind)
{
    malloc_trim(0);
    const double rss0 = ResidentBytes(), heap0 = HeapBytes();
    auto doc = Fill(aKind, EntityCount);
    const double heapFilled = HeapBytes();
    doc->Get_ModelSpace()->HandleToObject(HandleOf(0)); // builds the index
    TMemoryFigure figure;
    figure.Resident = ResidentBytes() - rss0;
    figure.Heap = HeapBytes() - heap0;
    figure.IndexHeap = HeapBytes() - heapFilled;
    doc.reset();
    malloc_trim(0);
    return figure;
}

struct TMemoryFigures
{
    // The mixed document first, on a fresh heap, so that its resident growth is its own.
    TMemoryFigure Mix = Measure(TKind::Mix);
    TMemoryFigure Point = Measure(TKind::Point);
    TMemoryFigure Line = Measure(TKind::Line);
    TMemoryFigure Text = Measure(TKind::Text);
};

TMemoryFigures &MemoryFigures()
{
    static TMemoryFigures figures;
    return figures;
}

struct BuiltDocument
{
    std::shared_ptr<CmDocument> Doc;
    std::shared_ptr<ICadModelEntities> Space;
    std::vector<QString> Probes;

    BuiltDocument()
    {
        MemoryFigures();
        Doc = Fill(TKind::Mix, EntityCount);
        Space = Doc->Get_ModelSpace();
        Space->HandleToObject(HandleOf(0));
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

void ReportMemory(benchmark::State &state)
{
    const TMemoryFigures &m = MemoryFigures();
    state.counters["mix_RSS_MB"] = m.Mix.Resident / 1e6;
    state.counters["mix_heap_MB"] = m.Mix.Heap / 1e6;
    state.counters["mix_index_MB"] = m.Mix.IndexHeap / 1e6;
    state.counters["point_B"] = m.Point.Heap / EntityCount;
    state.counters["line_B"] = m.Line.Heap / EntityCount;
    state.counters["text_B"] = m.Text.Heap / EntityCount;
    state.counters["index_B"] = m.Mix.IndexHeap / EntityCount;
    state.counters["within_budget"] = std::max(m.Mix.Resident, m.Mix.Heap) < BudgetBytes ? 1 : 0;
}

} // namespace

// Building 1M mixed entities; reports the memory of 1M entities of each kind (heap bytes per
// entity, handle index included) and of the mixed document (resident and heap growth).
static void BM_CadModelBuild1M(benchmark::State &state)
{
    ReportMemory(state);
    for (auto _ : state) {
        auto doc = Fill(TKind::Mix, EntityCount);
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * EntityCount);
}
BENCHMARK(BM_CadModelBuild1M)->Iterations(2)->Unit(benchmark::kMillisecond);

// Building the handle index of 1M entities (the first lookup after a replacement).
static void BM_CadModelIndexBuild1M(benchmark::State &state)
{
    BuiltDocument &built = Document();
    ICadModelEntities &space = *built.Space;
    for (auto _ : state) {
        state.PauseTiming();
        auto last = space.ItemObj(EntityCount - 1);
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
    ICadModelEntities &space = *built.Space;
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
            auto obj = built.Space->ItemObj(k);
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

// A reader that resolves handles while it fills (create, set the handle, look up an earlier
// one): the index follows in place instead of being rebuilt.
static void BM_CadModelFillWithLookups(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto doc = NewDocument(n);
        ICadModelEntities &space = *doc->Get_ModelSpace();
        space.HandleToObject(QStringLiteral("0"));
        for (int i = 0; i < n; ++i) {
            AddEntity(space, TKind::Mix, i);
            benchmark::DoNotOptimize(space.HandleToObject(HandleOf(i / 2)));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CadModelFillWithLookups)->Arg(200'000)->Unit(benchmark::kMillisecond);

// Window selection over the 1M model space: 1% of the grid lies in the window (texts whose box
// reaches out of it are left out).
static void BM_CadModelWindowSelection(benchmark::State &state)
{
    BuiltDocument &built = Document();
    auto set = std::dynamic_pointer_cast<ICadModelSelectionSet>(
        built.Doc->Get_SelectionSets()->Add(QStringLiteral("W")));
    const TCadPoint3D lo{7500000.0 + 450, 5600000.0 + 450, 0.0};
    const TCadPoint3D hi{7500000.0 + 549.5, 5600000.0 + 549.5, 0.0};
    for (auto _ : state) {
        set->Clear();
        set->Select(cmsmWindow, lo, hi);
    }
    state.counters["selected"] = set->Get_Count();
    state.SetItemsProcessed(state.iterations() * EntityCount);
    set->Delete();
}
BENCHMARK(BM_CadModelWindowSelection)->Unit(benchmark::kMillisecond);
