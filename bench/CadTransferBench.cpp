// The transfer of a CAD model into the drawing: 100,000 entities (the DXF writer benchmark's mix:
// polylines with an attribute string, texts, block references with an attribute; each polyline's
// string links one text) transferred with UpdateRelations into a CAD host that already holds
// 100,000 entities, on platform 12 (the prepared DXF merged by Document.Import, handles read
// back, links rewritten) and on 2 (the prepared DXF merged by the in-process library's job through
// the host's server, element ids read back).
//
// Peers in the same run: GDAL's DXF driver reading the same prepared DXF the transfer writes, and
// our writer plus reader (TCadModelDxfWriter, then TCadModelDxfReader into a fresh document). The
// prepared DXF is the transferred mix written with the writer's settings of the transfer on 12. No
// peer does a whole transfer (write, merge, read back, remap), so the aim — a transfer within 1.3
// times our write-plus-read — is a budget, not a peer's figure: ratio against budget_ratio.
#include "BenchApplication.h"
#include "BenchCadHostLink.h"
#include "BenchLabel.h"
#include "CadHostServer.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DocumentCadHost.h"
#include "Registry.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int cPolylines = 60000;
constexpr int cTexts = 30000;
constexpr int cBlocks = 10000;
constexpr int cEntities = cPolylines + cTexts + cBlocks;
constexpr double cBudgetRatio = 1.3;

// The writer benchmark's mix at an offset (the held drawing and the transferred one side by side).
std::shared_ptr<CmDocument> MakeTransferMix(double aOffset)
{
    auto document = CmDocument::Create();
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(document->Get_Blocks()->Add(QStringLiteral("PKT_OSN")));
    block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
    document->SetActiveLayer(QStringLiteral("Działki"));
    auto ms = document->Get_ModelSpace();
    std::vector<std::shared_ptr<ICadModelEntity>> polylines;
    polylines.reserve(cPolylines);
    for (int i = 0; i < cPolylines; ++i) {
        const double x = aOffset + 5000000.0 + (i % 300) * 10.0, y = 6000000.0 + (i / 300) * 10.0;
        polylines.push_back(
            ms->Add3DPoly({{x, y, 0}, {x + 7.5, y, 0}, {x + 7.5, y + 6.25, 0}, {x, y + 6.25, 0}, {x, y + 3, 0}}));
    }
    for (int i = 0; i < cTexts; ++i) {
        const double x = aOffset + 5000000.0 + (i % 300) * 10.0 + 2, y = 6000000.0 + (i / 300) * 10.0 + 2;
        auto t = ms->AddText(QStringLiteral("%1/%2").arg(i).arg(i % 7 + 1), TCadPoint3D{x, y, 0}, 1.5);
        t->Set_Rotation(0.1);
        // Two polylines link each text: the links the transfer rewrites to the drawing's handles.
        for (int p : {2 * i, 2 * i + 1})
            polylines[size_t(p)]->Set_XDataString(
                QStringLiteral("ID=dz.%1;Obręb=0012;LINK=%2").arg(p).arg(t->Get_Handle()));
    }
    for (int i = 0; i < cBlocks; ++i) {
        const double x = aOffset + 5000000.0 + (i % 300) * 10.0 + 5, y = 6000000.0 + (i / 300) * 10.0 + 5;
        auto s = ms->InsertBlock(TCadPoint3D{x, y, 101.5}, QStringLiteral("PKT_OSN"), 1, 1, 1, 0);
        s->GetAttributes()->AddText(QStringLiteral("P%1").arg(i), TCadPoint3D{x + 1, y, 0}, 1)
            ->Set_XDataString(QStringLiteral("AT=NUMER"));
    }
    return document;
}

struct TTransferBenchData
{
    QTemporaryDir Dir;
    QString Held;     // the host's drawing before the transfer
    QString Prepared; // the prepared DXF of the transferred mix, as the writer writes it
    double WriteReadSeconds = 0;
};

bool WriteMix(const std::shared_ptr<CmDocument> &aDocument, const QString &aPath)
{
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(aDocument));
    return writer.WriteFile(aPath);
}

// The model space written as the transfer writes it for AutoCAD with UpdateRelations.
bool WritePrepared(const std::shared_ptr<CmDocument> &aDocument, const QString &aPath)
{
    TCadModelDxfWriter writer(aDocument->Get_ModelSpace());
    writer.dxfMicroStationMode = false;
    writer.dxf3DPolySupportLStyle = false;
    writer.DxfWriterAutoConvertPolyline = true;
    writer.ComplexEntityOperation = TCadModelDxfWriter::TComplexEntityOperation::coCreateGroup;
    writer.DxfWriterFontName = QStringLiteral("STANDARD");
    writer.OldHandlesNeeded = true;
    return writer.WriteFile(aPath);
}

TTransferBenchData &TransferData()
{
    static TTransferBenchData data = [] {
        TTransferBenchData d;
        d.Held = d.Dir.filePath(QStringLiteral("held.dxf"));
        d.Prepared = d.Dir.filePath(QStringLiteral("prepared.dxf"));
        WriteMix(MakeTransferMix(-100000.0), d.Held);
        WritePrepared(MakeTransferMix(0), d.Prepared);
        return d;
    }();
    return data;
}

// Our write then read of the transferred mix, once, fastest of three: what the transfer's time is
// held against.
double WriteReadSeconds()
{
    auto &d = TransferData();
    if (d.WriteReadSeconds > 0)
        return d.WriteReadSeconds;
    double fastest = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto source = MakeTransferMix(0);
        const QString path = d.Dir.filePath(QStringLiteral("writeread.dxf"));
        const auto start = std::chrono::steady_clock::now();
        WritePrepared(source, path);
        const auto target = CmDocument::Create();
        TCadModelDxfReader::Create(target)->ReadDXF(path);
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        QFile::remove(path);
    }
    d.WriteReadSeconds = fastest;
    return fastest;
}

void BM_CadTransfer_OurWriteRead(benchmark::State &state)
{
    auto &d = TransferData();
    int read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto source = MakeTransferMix(0);
        const QString path = d.Dir.filePath(QStringLiteral("ours.dxf"));
        state.ResumeTiming();
        WritePrepared(source, path);
        const auto target = CmDocument::Create();
        TCadModelDxfReader::Create(target)->ReadDXF(path);
        read = target->Get_ModelSpace()->Get_Count();
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["entities"] = read;
    state.SetItemsProcessed(state.iterations() * cEntities);
    if (read != cEntities)
        state.SkipWithError("the reader did not find every entity written");
}

// GDAL's DXF driver reading the prepared DXF: every feature of every layer.
void BM_CadTransfer_GdalReadsPreparedDxf(benchmark::State &state)
{
    GDALAllRegister();
    auto &d = TransferData();
    long features = 0;
    for (auto _ : state) {
        struct TClose {
            void operator()(GDALDataset *aDataset) const { GDALClose(aDataset); }
        };
        const char *drivers[] = {"DXF", nullptr};
        std::unique_ptr<GDALDataset, TClose> ds(
            GDALDataset::Open(d.Prepared.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        if (!ds) {
            state.SkipWithError("GDAL cannot open the prepared DXF");
            return;
        }
        features = 0;
        for (OGRLayer *layer : ds->GetLayers()) {
            layer->ResetReading();
            while (OGRFeatureUniquePtr feature{layer->GetNextFeature()})
                ++features;
        }
    }
    state.counters["features"] = double(features);
    state.SetItemsProcessed(state.iterations() * cEntities);
}

template <typename TLink>
void TransferIntoHeldDrawing(benchmark::State &state)
{
    auto &d = TransferData();
    const double writeRead = WriteReadSeconds();
    double fastest = 1e30;
    int drawn = 0, assigned = 0;
    TCadTransferStatus status = ctsFailed;
    QString road;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto source = MakeTransferMix(0);
            TLink link(d.Held);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            TCadTransferReport report;
            status = TransferEntitiesToCad(source->Get_ModelSpace(), true, false, false, QString(), 0, &report);
            fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            state.PauseTiming();
            // Objects the drawing gained (MicroStation makes each attribute an element of its own).
            drawn = link.Host().Drawing()->Get_ModelSpace()->Get_Count() - cEntities;
            assigned = report.HandlesAssigned;
            road = report.Road;
        }
        state.ResumeTiming();
    }
    const double ratio = fastest / writeRead;
    state.counters["entities"] = cEntities;
    state.counters["drawn"] = drawn;
    state.counters["handles_assigned"] = assigned;
    state.counters["fastest_ms"] = fastest * 1000;
    state.counters["write_read_ms"] = writeRead * 1000;
    state.counters["ratio"] = ratio;
    state.counters["budget_ratio"] = cBudgetRatio;
    state.SetItemsProcessed(state.iterations() * cEntities);
    // The figures stay visible also when the transfer did not end done: the label says so.
    state.counters["status"] = int(status);
    state.SetLabel("road " + road.toStdString() + "; transfer " + benchsupport::Fixed1(ratio) + "x" +
                   " our write+read; budget (no peer does a whole transfer): at most " + benchsupport::Fixed1(cBudgetRatio) + "x" +
                   (ratio > cBudgetRatio ? ", OVER THE BUDGET" : "") +
                   (status != ctsDone || drawn < cEntities
                        ? "; NOT DONE: status " + std::to_string(int(status)) + ", " + std::to_string(drawn) + " drawn"
                        : std::string()));
}

struct TAcadAutomationLink : benchsupport::TBenchCadHostLink {
    explicit TAcadAutomationLink(const QString &aDrawing) : TBenchCadHostLink(cadAcad, true, aDrawing) {}
};

struct TUstnTransferLink : benchsupport::TBenchCadHostLink {
    explicit TUstnTransferLink(const QString &aDrawing) : TBenchCadHostLink(cadUstn, true, aDrawing) {}
};

void BM_CadTransfer_Ustn2Library(benchmark::State &state)
{
    TransferIntoHeldDrawing<TUstnTransferLink>(state);
}

const bool gTransferRegistered = [] {
    benchmark::RegisterBenchmark("BM_CadTransfer_OurWriteRead", BM_CadTransfer_OurWriteRead)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CadTransfer_GdalReadsPreparedDxf", BM_CadTransfer_GdalReadsPreparedDxf)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CadTransfer_Acad12", [](benchmark::State &state) {
        TransferIntoHeldDrawing<TAcadAutomationLink>(state);
    })->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CadTransfer_Ustn2Library", BM_CadTransfer_Ustn2Library)
        ->Iterations(3)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
