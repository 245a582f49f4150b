// A geoportal-shaped GML file of ~100 MB read by the geoportal reader with its rules, labels
// and place names and, in the same run, by GDAL's GML driver as a user's first open, so that the
// figure is a ratio; peak memory of each is measured in a child. The peer of GDAL's reading (each
// feature touched, then dropped) is the reader streaming its batches to a sink that counts and
// drops them; the read that keeps the whole drawing in a document is measured beside them.
//
// The file comes from scripts/gen-geoportal-gml.py (fixed seed) into the temporary folder, made
// the first time; GEOPORTAL_BENCH_SIZE_MB=<n> makes a file of another size.
#include "BenchGeneratedFile.h"
#include "BenchMemory.h"

#include "CadModelImpl.h"
#include "GeoportalGmlReader.h"

#include "BenchGdalGml.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <string>

namespace {

const std::string &GeoportalBenchFile()
{
    static const std::string path = benchsupport::GeneratedGmlFile(
        "gen-geoportal-gml.py", "carthis_geoportal", benchsupport::BenchSizeMb("GEOPORTAL_BENCH_SIZE_MB", 100));
    return path;
}

double GeoportalBenchFileMb()
{
    return double(QFileInfo(QString::fromStdString(GeoportalBenchFile())).size()) / (1 << 20);
}

int GeoportalBenchRead(std::shared_ptr<ICadModelDocument> &aDocument)
{
    aDocument = CmDocument::Create();
    TGeoportalGmlReader reader(aDocument);
    reader.ReadGML(QString::fromStdString(GeoportalBenchFile()));
    return reader.ObjectsCount();
}

// The reader handing every finished batch (features, labels, names) to a sink that drops it.
long GeoportalBenchStream(long &aEntities)
{
    aEntities = 0;
    const auto document = CmDocument::Create();
    TGeoportalGmlReader reader(document);
    reader.BatchSink = [&aEntities](const std::shared_ptr<ICadModelEntities> &aBatch) {
        aEntities += aBatch->Get_Count();
        benchmark::DoNotOptimize(aBatch->Item(0)->Get_XDataString());
    };
    reader.ReadGML(QString::fromStdString(GeoportalBenchFile()));
    return reader.ObjectsCount();
}

void BM_GeoportalGml_StreamWithRules(benchmark::State &state)
{
    GeoportalBenchFile();
    long objects = 0, entities = 0;
    for (auto _ : state)
        objects = GeoportalBenchStream(entities);
    state.counters["file_MB"] = GeoportalBenchFileMb();
    state.counters["objects"] = double(objects);
    state.counters["entities"] = double(entities);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] {
        long drawn = 0;
        GeoportalBenchStream(drawn);
    });
}
BENCHMARK(BM_GeoportalGml_StreamWithRules)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GeoportalGml_ReadWithRules(benchmark::State &state)
{
    GeoportalBenchFile();
    int objects = 0;
    for (auto _ : state) {
        std::shared_ptr<ICadModelDocument> document;
        objects = GeoportalBenchRead(document);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = GeoportalBenchFileMb();
    state.counters["objects"] = double(objects);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] {
        std::shared_ptr<ICadModelDocument> document;
        GeoportalBenchRead(document);
    });
}
BENCHMARK(BM_GeoportalGml_ReadWithRules)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GdalGml_GeoportalFirstOpen(benchmark::State &state)
{
    GeoportalBenchFile();
    long features = 0;
    for (auto _ : state)
        features = BenchReadGmlWithGdal(GeoportalBenchFile());
    state.counters["file_MB"] = GeoportalBenchFileMb();
    state.counters["features"] = double(features);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { BenchReadGmlWithGdal(GeoportalBenchFile()); });
}
BENCHMARK(BM_GdalGml_GeoportalFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
