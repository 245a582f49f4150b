// The editor's drawing files and imports, each beside its peer in the same run:
// - opening a 50 MB DXF into the editor window (read, handles, initial undo state, the first
//   finished frame, off screen) beside reading it with the DXF reader alone: time and peak memory;
// - importing 1M entities into the editor's drawing (copies, unique handles, links, tables, one
//   undo step) beside appending copies of them, and the objects themselves, to a plain model space.
// The file is the survey mix of BenchDrawing.h written by the DXF writer, made at run time into
// the build folder (fixed seed), never committed.
#include "BenchApplication.h"
#include "BenchDrawing.h"
#include "BenchMemory.h"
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

#include <cstdio>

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
    static TTalvaneFrm *window = [] {
        auto *w = new TTalvaneFrm;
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
    TalvaneFileCounters(state, benchsupport::PeakMemoryMB([&] { TalvaneReadAlone(file); }));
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
    // The peak of a window of its own, in a child of its own: nothing of this process's window
    // counts.
    const double peak = benchsupport::PeakMemoryMB([&] {
        TTalvaneFrm child;
        child.resize(1600, 1000);
        child.show();
        QApplication::processEvents();
        TalvaneOpenToFrame(child, file);
    });
    TalvaneFileCounters(state, peak);
}
BENCHMARK(BM_TalvaneOpenDxfToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// A feature's 1M entities: the survey mix, with every tenth text linked to the polyline before it.
const std::shared_ptr<ICadModelDocument> &TalvaneImportSource()
{
    static const std::shared_ptr<ICadModelDocument> source = [] {
        std::shared_ptr<ICadModelDocument> doc = CmDocument::Create();
        benchsupport::FillSurveyDrawing(*doc, TalvaneImportCount);
        const auto space = doc->Get_ModelSpace();
        QString lastPolyline;
        for (int i = 0; i < space->Get_Count(); ++i) {
            const auto e = space->Item(i);
            e->Set_Handle(QString::number(0x1000 + i, 16).toUpper());
            if (e->Get_EntityType() == cmePolyline)
                lastPolyline = e->Get_Handle();
            else if (e->Get_EntityType() == cmeText && !lastPolyline.isEmpty() && i % 10 == 6)
                e->Set_XDataString(QStringLiteral("NR=") + QString::number(i) + QStringLiteral(";LINK=") + lastPolyline
                                   + QLatin1Char(';'));
        }
        return doc;
    }();
    return source;
}

/// The history as the window keeps it.
class TTalvaneBenchOwner : public IUndoHistoryOwner
{
public:
    std::shared_ptr<ICadModelEntities> Space;
    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override { return Space; }
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void UndoStateChanged(bool, bool) override {}
};

void BM_TalvaneImportEntities(benchmark::State &state)
{
    const auto source = TalvaneImportSource()->Get_ModelSpace();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<TTalvaneDocument> doc = TTalvaneDocument::Create();
        TTalvaneBenchOwner owner;
        owner.Space = doc->Get_ModelSpace();
        TUndoHistory history(owner);
        doc->OnEntitiesImported = [&](const std::vector<std::shared_ptr<ICadModelEntity>> &e) {
            history.SaveUndoGroup(e);
        };
        state.ResumeTiming();
        doc->ImportEntities(source, true, 0);
        benchmark::DoNotOptimize(doc->Get_ModelSpace()->Get_Count());
        state.PauseTiming();
        history.Reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["entities"] = TalvaneImportCount;
}
BENCHMARK(BM_TalvaneImportEntities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TalvaneAppendCopiesToPlainModelSpace(benchmark::State &state)
{
    const auto source = TalvaneImportSource()->Get_ModelSpace();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<CmDocument> doc = CmDocument::Create();
        const auto space = doc->Get_ModelSpace();
        state.ResumeTiming();
        const int n = source->Get_Count();
        for (int i = 0; i < n; ++i)
            space->AddObj(source->Item(i)->Copy(), true);
        benchmark::DoNotOptimize(space->Get_Count());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["entities"] = TalvaneImportCount;
}
BENCHMARK(BM_TalvaneAppendCopiesToPlainModelSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
BENCHMARK(BM_TalvaneAppendObjectsToPlainModelSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
