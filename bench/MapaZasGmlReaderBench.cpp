// A county-size base-map GML file of the 2021 model (~300 MB) read through the whole base-map
// chain (GML reader, preparation, rules, cartographic objects and labels) and, in the same run,
// by GDAL's GML driver as a user's first open (WRITE_GFS=NO, any .gfs deleted before each
// iteration), so that the figure is a ratio. Peak memory of each is measured in a child.
//
// The file comes from scripts/gen-basemap-gml.py (fixed seed) into the temporary folder, made
// the first time a benchmark of this file runs; BASEMAP_BENCH_SIZE_MB=<n> makes another size.
#include "BenchBaseMapFile.h"
#include "BenchMemory.h"

#include "CadModelImpl.h"
#include "GmlAttributeHelpers.h"
#include "MapaZasGmlReader.h"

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
#include <string>

namespace {

const std::string &MzBenchFile()
{
    return benchsupport::BaseMapBenchFile();
}

std::unique_ptr<TGM_rule> MzBenchRule(const char *aDestType, const char *aElement, const char *aProps)
{
    auto rule = std::make_unique<TGM_rule>();
    rule->DestType = QString::fromUtf8(aDestType);
    rule->XML_ElementName = QString::fromUtf8(aElement);
    rule->XML_NsId = rule->XML_ElementName.section(QLatin1Char(':'), 0, 0);
    rule->EntityProps = QString::fromUtf8(aProps);
    return rule;
}

/// The whole chain; the entities and the features read.
std::pair<long, long> MzBenchReadChain()
{
    SetBaseMapModelVersion(3);
    BaseMapGeoCS = false;
    TGmRuleList rules;
    rules.push_back(MzBenchRule("GM_Surface", "egb:EGB_Budynek", "KOD=EGBU01;LA=BUDYNKI;CO=2;LA_=BUDYNKI_OPIS;TH_=2"));
    rules.push_back(MzBenchRule("GM_Curve", "ges:GES_PrzewodWodociagowy", "KOD=SUWP01;LA=SUWP;CO=5;LS=WOD"));
    rules.push_back(MzBenchRule("GM_Point", "ges:GES_Rzedna", "KOD=SUWPR;LA=SUWP;CO=5;SN=RZW;AT=RZ;AL=rzednaGory"));
    rules.push_back(MzBenchRule("GM_Curve", "ot:OT_Skarpa", "KOD=OTSK;LA=SKARPY"));
    const auto entities = std::make_shared<CmEntities>();
    TMapaZasReadReport report;
    ReadMapaZasGml(QString::fromStdString(MzBenchFile()), entities, &rules, 0, 2, nullptr, false, 0.5, 0.5, &report);
    if (report.ErrorLine != 0)
        std::fprintf(stderr, "%s\n", qPrintable(report.ErrorText));
    const long count = entities->Get_Count();
    SetBaseMapModelVersion(2);
    return {count, long(report.Features)};
}

long MzBenchReadWithGdal()
{
    return BenchReadGmlWithGdal(MzBenchFile());
}

void BM_MapaZasGml_CountyWholeChain(benchmark::State &state)
{
    MzBenchFile();
    std::pair<long, long> counts;
    for (auto _ : state)
        counts = MzBenchReadChain();
    const double size = double(QFileInfo(QString::fromStdString(MzBenchFile())).size());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    state.counters["file_MB"] = size / (1 << 20);
    state.counters["entities"] = double(counts.first);
    state.counters["objects_per_s"] =
        benchmark::Counter(double(counts.second) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { MzBenchReadChain(); });
}
BENCHMARK(BM_MapaZasGml_CountyWholeChain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GdalGml_CountyBaseMapFirstOpen(benchmark::State &state)
{
    MzBenchFile();
    long features = 0;
    for (auto _ : state)
        features = MzBenchReadWithGdal();
    const double size = double(QFileInfo(QString::fromStdString(MzBenchFile())).size());
    state.SetBytesProcessed(state.iterations() * qint64(size));
    state.counters["file_MB"] = size / (1 << 20);
    state.counters["objects_per_s"] =
        benchmark::Counter(double(features) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([] { MzBenchReadWithGdal(); });
}
BENCHMARK(BM_GdalGml_CountyBaseMapFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
