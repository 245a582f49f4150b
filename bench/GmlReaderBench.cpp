// A cadastral-shaped GML file of ~300 MB read into CAD-model entities by the GML reader and, in
// the same run, by GDAL's GML driver as a user's first open (WRITE_GFS=NO, any .gfs deleted before
// each iteration), so that the figure is a ratio. Peak memory of each is measured in a child.
//
// The file comes from scripts/gen-cadastral-gml.py (fixed seed) into the temporary folder, made
// the first time a benchmark of this file runs; GML_BENCH_SIZE_MB=<n> makes a file of another
// size. GML_BENCH_FILE=<file> reads that file instead and prints the entities read per kind
// beside GDAL's feature count, so that any GML can be measured.
#include "BenchGeneratedFile.h"
#include "BenchMemory.h"

#include "CadModelImpl.h"
#include "GmlReader.h"

#include "BenchGdalGml.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

bool GmlBenchUserFile()
{
    const char *env = std::getenv("GML_BENCH_FILE");
    return env && *env;
}

const std::string &GmlBenchFile()
{
    static const std::string path = [] {
        if (GmlBenchUserFile())
            return std::string(std::getenv("GML_BENCH_FILE"));
        return benchsupport::GeneratedGmlFile(
            "gen-cadastral-gml.py", "carthis_cadastral", benchsupport::BenchSizeMb("GML_BENCH_SIZE_MB", 300));
    }();
    return path;
}

qint64 GmlBenchFileSize()
{
    return QFileInfo(QString::fromStdString(GmlBenchFile())).size();
}

/// What our reader made: entities per kind, and the document (freed by the caller, outside the
/// time measured).
std::map<int, long> GmlBenchRead(std::shared_ptr<ICadModelDocument> &aDocument)
{
    const auto document = CmDocument::Create();
    aDocument = document;
    TCadModelGmlReader reader(document);
    reader.AllowAskForAxisOrder = false;
    reader.AllowGmlGeometriesWithEmptyGmlID = true;
    reader.ReadFile(QString::fromStdString(GmlBenchFile()));
    if (reader.errorLineNumber != 0)
        std::fprintf(stderr, "%s\n", qPrintable(reader.ErrorText));
    std::map<int, long> kinds;
    const auto ms = document->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i)
        ++kinds[ms->Item(i)->Get_EntityType()];
    return kinds;
}

long GmlBenchReadWithGdal()
{
    return BenchReadGmlWithGdal(GmlBenchFile());
}

void BM_GmlReader_CadastralToEntities(benchmark::State &state)
{
    GmlBenchFile();
    std::map<int, long> kinds;
    for (auto _ : state) {
        std::shared_ptr<ICadModelDocument> document;
        kinds = GmlBenchRead(document);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    const double size = double(GmlBenchFileSize());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    long entities = 0;
    for (const auto &[kind, count] : kinds) {
        entities += count;
        if (GmlBenchUserFile())
            state.counters["kind_" + std::to_string(kind)] = double(count);
    }
    state.counters["file_MB"] = size / (1 << 20);
    state.counters["entities"] = double(entities);
    const double peak = benchsupport::PeakMemoryMB([] {
        std::shared_ptr<ICadModelDocument> document;
        GmlBenchRead(document);
    });
    state.counters["peak_MB"] = peak;
    state.counters["peak_per_file"] = peak / (size / (1 << 20));
}
BENCHMARK(BM_GmlReader_CadastralToEntities)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_GdalGml_CadastralFirstOpen(benchmark::State &state)
{
    GmlBenchFile();
    long features = 0;
    for (auto _ : state)
        features = GmlBenchReadWithGdal();
    const double size = double(GmlBenchFileSize());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    state.counters["file_MB"] = size / (1 << 20);
    state.counters["features"] = double(features);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { GmlBenchReadWithGdal(); });
}
BENCHMARK(BM_GdalGml_CadastralFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
