// The editor's drawing files and imports, each beside its peer in the same run:
// - opening a 50 MB DXF into the editor window (read, handles, initial undo state, the first
//   finished frame, off screen) beside reading it with the DXF reader alone: time and peak memory;
// - importing 1M entities into the editor's drawing (copies, unique handles, links, tables, one
//   undo step) beside appending copies of them, and the objects themselves, to a plain model space;
// - the undo history of a 1M-entity drawing just opened, and of one just imported (after an undo
//   and a redo of the import), beside the drawing's own resident memory: at most half of it (the
//   time is that of recording the opened state, and of the undo and redo of the import).
// The file is the survey mix of BenchDrawing.h written by the DXF writer, made at run time into
// the build folder (fixed seed), never committed.
#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "BenchLabel.h"
#include "BenchMemory.h"
#include "BenchUndoOwner.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "EditorUndo.h"
#include "TalvaneDocument.h"
#include "TalvaneMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <malloc.h>

#include <sys/resource.h>

namespace {

constexpr qint64 TalvaneFileTargetBytes = 50ll << 20;
constexpr int TalvaneImportCount = 1'000'000;

/// The survey drawing of about 50 MB as written by the writer; made once, then reused.
const QString &TalvaneBenchFile()
{
    static const QString path = [] {
        const QString dir = QStringLiteral(CARTHIS_BENCH_DATA_DIR);
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/talvane_bench_survey_50mb.dxf");
        if (QFileInfo(file).size() > TalvaneFileTargetBytes * 9 / 10)
            return file;
        // A first small file gives the bytes per entity; the second is of the size aimed at.
        qint64 count = 20000;
        for (int pass = 0; pass < 2; ++pass) {
            const std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
            benchsupport::FillSurveyDrawing(*doc, int(count));
            TCadModelDxfWriter writer(doc);
            if (!writer.WriteFile(file))
                return QString();
            count = count * TalvaneFileTargetBytes / std::max<qint64>(1, QFileInfo(file).size());
        }
        return file;
    }();
    return path;
}

/// The editor window of the open benchmark, shown off screen at 1600 x 900.
TTalvaneFrm &TalvaneBenchWindow()
{
    benchsupport::EnsureApplication();
    // Made after the application, hence gone before it.
    static const std::unique_ptr<TTalvaneFrm> window = [] {
        auto w = std::make_unique<TTalvaneFrm>();
        w->resize(1600, 1000);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return *window;
}

/// Opens the file into the window and waits for the first finished frame of it.
void TalvaneOpenToFrame(TTalvaneFrm &aWindow, const QString &aFile)
{
    const int before = aWindow.FramesFinished();
    if (!aWindow.OpenDrawing(aFile))
        std::abort();
    while (aWindow.FramesFinished() == before)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TalvaneReadAlone(const QString &aFile)
{
    const std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadDXF(aFile);
    benchmark::DoNotOptimize(doc->Get_ModelSpace()->Get_Count());
}

void TalvaneFileCounters(benchmark::State &state, double aPeakMB)
{
    const double mb = double(QFileInfo(TalvaneBenchFile()).size()) / (1 << 20);
    state.counters["file_MB"] = mb;
    state.counters["peak_MB"] = aPeakMB;
}

void BM_TalvaneReadDxfAlone(benchmark::State &state)
{
    const QString file = TalvaneBenchFile();
    if (file.isEmpty()) {
        state.SkipWithError("could not make the bench file");
        return;
    }
    for (auto _ : state)
        TalvaneReadAlone(file);
    // Measured the same way as the window's open below, in this process.
    TalvaneFileCounters(state, benchsupport::PeakMemoryInProcessMB([&] { TalvaneReadAlone(file); }));
}
BENCHMARK(BM_TalvaneReadDxfAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TalvaneOpenDxfToFirstFrame(benchmark::State &state)
{
    const QString file = TalvaneBenchFile();
    if (file.isEmpty()) {
        state.SkipWithError("could not make the bench file");
        return;
    }
    TTalvaneFrm &window = TalvaneBenchWindow();
    for (auto _ : state) {
        TalvaneOpenToFrame(window, file);
        state.PauseTiming();
        window.CloseDrawing();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // In this process: the window draws on a thread of its own and hands the frame over through
    // the event loop, which a forked child does not run.
    TalvaneFileCounters(state, benchsupport::PeakMemoryInProcessMB([&] { TalvaneOpenToFrame(window, file); }));
    window.CloseDrawing();
}
BENCHMARK(BM_TalvaneOpenDxfToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// A feature's 1M entities: the survey mix, with every tenth text linked to the polyline before it.
const std::shared_ptr<ICadModelDocument> &TalvaneImportSource()
{
    // Kept to the end of the process (never destroyed after the model's own statics).
    static const std::shared_ptr<ICadModelDocument> &source = *new std::shared_ptr<ICadModelDocument>([] {
        std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
        benchsupport::FillSurveyDrawing(*doc, TalvaneImportCount);
        benchsupport::LinkSurveyTexts(*doc);
        return doc;
    }());
    return source;
}

/// Wall and CPU seconds of one side, with the minor page faults it took.
struct TTalvaneSideCost
{
    double Wall = 0, Cpu = 0, Faults = 0;
    TTalvaneSideCost &operator+=(const TTalvaneSideCost &aOther)
    {
        Wall += aOther.Wall;
        Cpu += aOther.Cpu;
        Faults += aOther.Faults;
        return *this;
    }
};

/// Measures the work from its construction to Stop().
class TTalvaneSideClock
{
public:
    TTalvaneSideClock() : fCpu(CpuNow()), fFaults(FaultsNow()), fWall(std::chrono::steady_clock::now()) {}
    TTalvaneSideCost Stop() const
    {
        TTalvaneSideCost cost;
        cost.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - fWall).count();
        cost.Cpu = CpuNow() - fCpu;
        cost.Faults = FaultsNow() - fFaults;
        return cost;
    }

private:
    static double CpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    static double FaultsNow()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_minflt);
    }
    double fCpu, fFaults;
    std::chrono::steady_clock::time_point fWall;
};

/// One import into a new editor drawing, with the undo step the window records.
TTalvaneSideCost TalvaneTimedImport(const std::shared_ptr<ICadModelEntities> &aSource)
{
    std::shared_ptr<TTalvaneDocument> doc = TTalvaneDocument::Create();
    benchsupport::TNullUndoOwner owner;
    owner.Space = doc->Get_ModelSpace();
    TUndoHistory history(owner);
    doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) { history.SaveUndoGroup(std::move(e)); };
    const TTalvaneSideClock clock;
    doc->ImportEntities(aSource, true, 0);
    const TTalvaneSideCost cost = clock.Stop();
    benchmark::DoNotOptimize(doc->Get_ModelSpace()->Get_Count());
    return cost;
}

/// Copies of the entities appended to a plain model space.
TTalvaneSideCost TalvaneTimedAppendCopies(const std::shared_ptr<ICadModelEntities> &aSource)
{
    std::shared_ptr<CmDocument> doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    const TTalvaneSideClock clock;
    const int n = aSource->Get_Count();
    for (int i = 0; i < n; ++i)
        space->AddObj(aSource->Item(i)->Copy(), true);
    const TTalvaneSideCost cost = clock.Stop();
    benchmark::DoNotOptimize(space->Get_Count());
    return cost;
}

// The import beside its peer in the same iterations, in turns, after one untimed round of each:
// the first to touch fresh memory would otherwise pay the page faults of both.
void BM_TalvaneImportEntities(benchmark::State &state)
{
    const auto source = TalvaneImportSource()->Get_ModelSpace();
    TalvaneTimedImport(source);
    TalvaneTimedAppendCopies(source);
    TTalvaneSideCost import, append;
    int rounds = 0;
    for (auto _ : state) {
        const TTalvaneSideCost a = (rounds % 2) ? TalvaneTimedAppendCopies(source) : TTalvaneSideCost{};
        const TTalvaneSideCost i = TalvaneTimedImport(source);
        const TTalvaneSideCost b = (rounds % 2) ? a : TalvaneTimedAppendCopies(source);
        state.SetIterationTime(i.Wall);
        import += i;
        append += b;
        ++rounds;
    }
    state.counters["entities"] = TalvaneImportCount;
    state.counters["append_copies_ms"] = append.Wall / rounds * 1000;
    state.counters["x_append_copies"] = import.Wall / append.Wall;
    // The CPU time and fresh pages of each side (a helper thread would show in the first).
    state.counters["import_cpu_ms"] = import.Cpu / rounds * 1000;
    state.counters["append_cpu_ms"] = append.Cpu / rounds * 1000;
    state.counters["import_faults"] = import.Faults / rounds;
    state.counters["append_faults"] = append.Faults / rounds;
}

void BM_TalvaneAppendObjectsToPlainModelSpace(benchmark::State &state)
{
    const auto source = TalvaneImportSource()->Get_ModelSpace();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<CmDocument> doc = CmDocument::Create();
        const auto space = doc->Get_ModelSpace();
        state.ResumeTiming();
        const int n = source->Get_Count();
        for (int i = 0; i < n; ++i)
            space->AddObj(source->Item(i), false);
        benchmark::DoNotOptimize(space->Get_Count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["entities"] = TalvaneImportCount;
}

/// The resident size in bytes once the heap has handed back what was freed: the entities live in
/// the model's own arena (2 MB chunks mapped apart from the heap), so the heap's own figures do
/// not see them.
double TalvaneResidentBytes()
{
    malloc_trim(0);
    return double(benchsupport::StatusKb("VmRSS")) * 1024.0;
}

constexpr double TalvaneUndoBudgetRatio = 0.5;

/// The undo history's memory and the drawing's, measured in a forked child by aMeasure.
struct TTalvaneUndoMemory
{
    double History = -1, Drawing = -1;
};

TTalvaneUndoMemory TalvaneUndoMemoryInChild(const std::function<TTalvaneUndoMemory()> &aMeasure)
{
    TTalvaneUndoMemory figures;
    // Blocks freed earlier in this process wait in the model's arena and would take entities
    // without growing the resident size: a drawing of the same mix, kept to the end of the
    // child, takes them up first.
    const auto measured = [&](double TTalvaneUndoMemory::*aFigure) {
        return benchsupport::InForkedChildMB([&](long) {
            const std::shared_ptr<ICadModelDocument> soak = CmDocument::Create();
            benchsupport::FillSurveyDrawing(*soak, TalvaneImportCount);
            return long(aMeasure().*aFigure / 1024);
        });
    };
    // Two figures through the one-figure child: each run measures both, one is handed back.
    figures.History = measured(&TTalvaneUndoMemory::History);
    figures.Drawing = measured(&TTalvaneUndoMemory::Drawing);
    return figures;
}

void TalvaneUndoMemoryCounters(benchmark::State &state, const char *aWhat, const TTalvaneUndoMemory &aMB)
{
    const double ratio = aMB.History / aMB.Drawing;
    state.counters["entities"] = TalvaneImportCount;
    state.counters["history_MB"] = aMB.History;
    state.counters["drawing_MB"] = aMB.Drawing;
    state.counters["history_to_drawing"] = ratio;
    state.counters["budget_ratio"] = TalvaneUndoBudgetRatio;
    if (aMB.History < 0 || aMB.Drawing <= 0) {
        state.SkipWithError("the memory of the drawing or of its history was not measured");
        return;
    }
    state.SetLabel(std::string(aWhat) + ": undo history " + benchsupport::Fixed2(ratio)
                   + "x the drawing's own memory; budget: at most " + benchsupport::Fixed2(TalvaneUndoBudgetRatio) + "x"
                   + (ratio > TalvaneUndoBudgetRatio ? ", OVER THE BUDGET" : ""));
}

/// A 1M-entity drawing as it is opened into the window (read, here filled in; handles given),
/// then the history's initial state recorded over its model space: the resident memory each adds.
TTalvaneUndoMemory TalvaneOpenedUndoMemory(double *aRecordSeconds = nullptr)
{
    TTalvaneUndoMemory bytes;
    const double r0 = TalvaneResidentBytes();
    std::shared_ptr<TTalvaneDocument> doc = TTalvaneDocument::Create();
    benchsupport::FillSurveyDrawing(*doc, TalvaneImportCount);
    doc->AssignMissingHandles();
    const double r1 = TalvaneResidentBytes();
    benchsupport::TNullUndoOwner owner;
    owner.Space = doc->Get_ModelSpace();
    TUndoHistory history(owner);
    const auto t0 = std::chrono::steady_clock::now();
    history.RecordInitialEntities(doc->Get_ModelSpace());
    if (aRecordSeconds)
        *aRecordSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (history.InitialDrwLstCount() != TalvaneImportCount || history.HasUnsavedChanges() || history.CanUndo())
        return bytes;
    bytes.History = TalvaneResidentBytes() - r1;
    bytes.Drawing = r1 - r0;
    return bytes;
}

// The memory first, in children, before this process frees any entity into the arena.
void BM_TalvaneUndoOfOpenedDrawing(benchmark::State &state)
{
    const TTalvaneUndoMemory mb = TalvaneUndoMemoryInChild([] { return TalvaneOpenedUndoMemory(); });
    for (auto _ : state) {
        double seconds = 0;
        TalvaneOpenedUndoMemory(&seconds);
        state.SetIterationTime(seconds);
    }
    TalvaneUndoMemoryCounters(state, "opened 1M drawing", mb);
}
BENCHMARK(BM_TalvaneUndoOfOpenedDrawing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

/// 1M entities imported into a new drawing as one undo step, undone and redone: the resident
/// memory the history holds after the redo, and the drawing's.
TTalvaneUndoMemory TalvaneImportedUndoMemory(double *aUndoRedoSeconds = nullptr)
{
    TTalvaneUndoMemory bytes;
    const auto source = TalvaneImportSource()->Get_ModelSpace();
    const double r0 = TalvaneResidentBytes();
    std::shared_ptr<TTalvaneDocument> doc = TTalvaneDocument::Create();
    benchsupport::TNullUndoOwner owner;
    owner.Space = doc->Get_ModelSpace();
    TUndoHistory history(owner);
    doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) { history.SaveUndoGroup(std::move(e)); };
    doc->ImportEntities(source, true, 0);
    doc->OnEntitiesImported = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const bool undone = history.Undo() && owner.Space->Get_Count() == 0;
    const bool redone = history.Redo() && owner.Space->Get_Count() == TalvaneImportCount;
    if (aUndoRedoSeconds)
        *aUndoRedoSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!undone || !redone)
        return bytes;
    const double r1 = TalvaneResidentBytes();
    history.Reset();
    const double r2 = TalvaneResidentBytes();
    bytes.History = r1 - r2;
    bytes.Drawing = r2 - r0;
    return bytes;
}

void BM_TalvaneUndoOfImportedDrawing(benchmark::State &state)
{
    TalvaneImportSource();
    const TTalvaneUndoMemory mb = TalvaneUndoMemoryInChild([] { return TalvaneImportedUndoMemory(); });
    for (auto _ : state) {
        double seconds = 0;
        if (TalvaneImportedUndoMemory(&seconds).History < 0)
            state.SkipWithError("undo or redo of the import did not take it back or bring it back");
        state.SetIterationTime(seconds);
    }
    TalvaneUndoMemoryCounters(state, "imported 1M entities", mb);
}
BENCHMARK(BM_TalvaneUndoOfImportedDrawing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Registered after the undo rows: their figures are resident memory, which the entities of the
// model would not grow while freed blocks of the imports below wait in its arena for reuse.
BENCHMARK(BM_TalvaneImportEntities)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_TalvaneAppendObjectsToPlainModelSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
