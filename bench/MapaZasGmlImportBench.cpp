// The base-map import end to end on a county-size file of the 2021 model (~300 MB by default):
// the shipped 2021 configuration turned into rules, the whole base-map reading chain, slope
// hachures and arrows, and the transfer into a drawing through the batch CAD link (what
// "Carthis convert" does before writing). In the same run the plain GML reader reads the same
// file into a drawing, so that the figure is a ratio. Peak memory of each is measured in a
// forked child. The file is shared with the base-map reader's benchmark (BenchBaseMapFile.h;
// BASEMAP_BENCH_SIZE_MB=<n> for another size).
#include "BenchBaseMapFile.h"
#include "BenchMemory.h"

#include "BatchCadLink.h"
#include "CadModelImpl.h"
#include "GmlAttributeHelpers.h"
#include "GmlReader.h"
#include "MapaZasGmlImport.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTextStream>

namespace {

struct TMzImportBenchCounts {
    long Features = 0;
    long Entities = 0;
    long Hachures = 0;
};

TMzImportBenchCounts MzImportBenchRun()
{
    const auto document = CmDocument::Create();
    QString prompts;
    QTextStream sink(&prompts);
    TMzImportBenchCounts counts;
    {
        const TBatchCadLinkScope link(document, &sink);
        SetMapaZas2021LibraryPaths();
        const TMapaZasImportReport report =
            ImportMapaZas2021(QString::fromStdString(benchsupport::BaseMapBenchFile()), GetConfigFolderPath());
        if (report.Read.ErrorLine != 0)
            std::fprintf(stderr, "%s\n", qPrintable(report.Read.ErrorText));
        counts.Features = long(report.Read.Features);
        counts.Hachures = report.Special.Hachures;
    }
    counts.Entities = document->Get_ModelSpace()->Get_Count();
    SetBaseMapModelVersion(2);
    FreeDictionaries();
    return counts;
}

long MzImportBenchPlainRead()
{
    const auto document = CmDocument::Create();
    TCadModelGmlReader reader(document);
    reader.AllowAskForAxisOrder = false;
    reader.AllowGmlGeometriesWithEmptyGmlID = true;
    reader.ReadFile(QString::fromStdString(benchsupport::BaseMapBenchFile()));
    return long(reader.FeatureCount.load());
}

void MzImportBenchFileCounters(benchmark::State &state)
{
    const double size = double(QFileInfo(QString::fromStdString(benchsupport::BaseMapBenchFile())).size());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    state.counters["file_MB"] = size / (1 << 20);
}

void BM_MapaZasImport_CountyEndToEnd(benchmark::State &state)
{
    benchsupport::BaseMapBenchFile();
    TMzImportBenchCounts counts;
    for (auto _ : state)
        counts = MzImportBenchRun();
    MzImportBenchFileCounters(state);
    state.counters["entities"] = double(counts.Entities);
    state.counters["hachures"] = double(counts.Hachures);
    state.counters["objects_per_s"] =
        benchmark::Counter(double(counts.Features) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { MzImportBenchRun(); });
}
BENCHMARK(BM_MapaZasImport_CountyEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GmlReader_CountyBaseMapPlainRead(benchmark::State &state)
{
    benchsupport::BaseMapBenchFile();
    long features = 0;
    for (auto _ : state)
        features = MzImportBenchPlainRead();
    MzImportBenchFileCounters(state);
    state.counters["objects_per_s"] =
        benchmark::Counter(double(features) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { MzImportBenchPlainRead(); });
}
BENCHMARK(BM_GmlReader_CountyBaseMapPlainRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
