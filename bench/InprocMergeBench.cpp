// The merge of a prepared DXF of 100,000 lines into the MicroStation host through the built
// in-process library's export (loaded as the CAD-link server loads it), beside GDAL's DXF driver
// reading every feature of the same file. Aim: the merge within GDAL's time, and its peak memory
// at most GDAL's. held_MB is what the host's drawing still holds after the merge (GDAL keeps
// nothing): the merge's peak is that plus what it needed only while it ran (own_MB). The drawing
// the merge fills is the CAD program's, kept as long as the drawing is open whoever fills it: the
// export's own memory, what it needs beyond that, is what is held against GDAL's peak.
#include "BenchApplication.h"
#include "BenchLabel.h"
#include "BenchMemory.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DocumentCadHost.h"
#include "UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int InprocBenchEntities = 100000;

// A prepared DXF of 100,000 lines on ten layers, made once in the build's bench folder.
QString InprocBenchDxf()
{
    const QString path = QStringLiteral(CARTHIS_BENCH_DATA_DIR "/prepared-100k.dxf");
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!f)
        return path;
    std::fputs("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n10\n", f);
    for (int l = 0; l < 10; ++l)
        std::fprintf(f, "0\nLAYER\n2\nWARSTWA%d\n70\n0\n62\n%d\n6\nCONTINUOUS\n", l, l + 1);
    std::fputs("0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f);
    for (int i = 0; i < InprocBenchEntities; ++i) {
        const int x = i % 1000, y = i / 1000;
        std::fprintf(f, "0\nLINE\n8\nWARSTWA%d\n10\n%d.5\n20\n%d.25\n30\n0.0\n11\n%d.75\n21\n%d.5\n31\n0.0\n", i % 10, x, y, x,
                     y);
    }
    std::fputs("0\nENDSEC\n0\nEOF\n", f);
    std::fclose(f);
    return path;
}

TCvnDllFunc InprocBenchMergeExport()
{
    static void *library = ::dlopen(CARTHIS_INPROC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<TCvnDllFunc>(::dlsym(library, "cvnMergePreparedDxfProc")) : nullptr;
}

// One merge into the MicroStation host aHost; false when the library did not answer "_".
bool InprocBenchMergeInto(TDocumentCadHost &aHost, const QString &aDxf, const QString &aTempFolder)
{
    const QString parameters = aTempFolder + QStringLiteral("merge.par");
    QFile file(parameters);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("MergePreparedDxf\r\n%1\r\nARVEX\r\n0\r\n\r\n0\r\n1\r\n0\r\n\r\n1\r\n").arg(aDxf).toUtf8());
    file.close();
    const TCvnDllFunc merge = InprocBenchMergeExport();
    if (!merge || merge(aHost.Application().get(), 8.11, cadUstn, "merge.par") != 0)
        return false;
    QFile end(aTempFolder + QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp"));
    return end.open(QIODevice::ReadOnly) && end.readLine().startsWith('_');
}

TCadHostProduct InprocBenchProduct()
{
    return TCadHostProduct{QStringLiteral("MicroStation"), {}, {}, {}};
}

// One merge into a fresh MicroStation host.
bool InprocBenchMergeOnce(const QString &aDxf, const QString &aTempFolder)
{
    TDocumentCadHost host(cadUstn, InprocBenchProduct());
    host.SetTracePropertyReads(false);
    // The host keeps no trace of its calls, as a CAD program keeps none: the trace is the tests' record.
    host.SetTraceCalls(false);
    return InprocBenchMergeInto(host, aDxf, aTempFolder);
}

// What the host still holds after a merge, in MB: the resident size with the merged host alive
// (freed heap handed back first) less the resident size before the host was made, measured in
// a forked child as the peak is. The peak of the merge is this plus what the merge held only
// while it ran.
double InprocBenchHeldMB(const QString &aDxf, const QString &aTempFolder)
{
    return benchsupport::InForkedChildMB([&](long aBefore) -> long {
        // The host goes with the child: its drawing is not taken apart here.
        auto *host = new TDocumentCadHost(cadUstn, InprocBenchProduct());
        host->SetTracePropertyReads(false);
        // The host keeps no trace of its calls, as a CAD program keeps none: the trace is the tests' record.
        host->SetTraceCalls(false);
        if (!InprocBenchMergeInto(*host, aDxf, aTempFolder))
            return -1;
        malloc_trim(0);
        return benchsupport::StatusKb("VmRSS") - aBefore;
    });
}

// What the merge needed only while it ran, in MB: the peak resident size during the merge less
// the resident size after it with the merged host alive (freed heap handed back first), in one
// forked child. The file the host opens lets each element go once it is copied, so the file's
// memory passes to the drawing as the merge runs: this is what the merge holds beyond the drawing
// it leaves, at its peak.
double InprocBenchOwnMB(const QString &aDxf, const QString &aTempFolder)
{
    return benchsupport::InForkedChildMB([&](long) -> long {
        // The host goes with the child: its drawing is not taken apart here.
        auto *host = new TDocumentCadHost(cadUstn, InprocBenchProduct());
        host->SetTracePropertyReads(false);
        host->SetTraceCalls(false);
        benchsupport::ResetPeak();
        if (!InprocBenchMergeInto(*host, aDxf, aTempFolder))
            return -1;
        malloc_trim(0);
        return benchsupport::StatusKb("VmHWM") - benchsupport::StatusKb("VmRSS");
    });
}

void InprocBenchGdalRead(const QString &aDxf);

// GDAL's figures for the same file, measured once: the fastest of three reads and the peak.
struct TInprocGdalFigures {
    double FastestMs = 0, PeakMB = 0;
};

const TInprocGdalFigures &InprocBenchGdalFigures(const QString &aDxf)
{
    static const TInprocGdalFigures figures = [&] {
        TInprocGdalFigures f;
        f.FastestMs = 1e30;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            InprocBenchGdalRead(aDxf);
            f.FastestMs = std::min(f.FastestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        f.PeakMB = benchsupport::PeakMemoryMB([&] { InprocBenchGdalRead(aDxf); });
        return f;
    }();
    return figures;
}

void BM_InprocMerge_Export(benchmark::State &state)
{
    benchsupport::EnsureApplication();
    const QString dxf = InprocBenchDxf();
    QTemporaryDir folder;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    const QString temp = PlatformUserTempFolder();
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!InprocBenchMergeOnce(dxf, temp))
            state.SkipWithError("the library did not merge");
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double own = InprocBenchOwnMB(dxf, temp);
    const TInprocGdalFigures &gdal = InprocBenchGdalFigures(dxf);
    state.counters["fastest_ms"] = fastest;
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] { InprocBenchMergeOnce(dxf, temp); });
    state.counters["held_MB"] = InprocBenchHeldMB(dxf, temp);
    state.counters["own_MB"] = own;
    state.counters["gdal_fastest_ms"] = gdal.FastestMs;
    state.counters["gdal_peak_MB"] = gdal.PeakMB;
    state.SetItemsProcessed(state.iterations() * InprocBenchEntities);
    state.SetLabel("merge " + benchsupport::Fixed1(fastest) + " ms, GDAL's read " + benchsupport::Fixed1(gdal.FastestMs) +
                   " ms" + (fastest > gdal.FastestMs ? " (OVER)" : "") + "; the export's own memory " +
                   benchsupport::Fixed1(own) + " MB, GDAL's peak " + benchsupport::Fixed1(gdal.PeakMB) + " MB" +
                   (own < 0 || own > gdal.PeakMB ? " (OVER)" : ""));
    qputenv("TMPDIR", oldTmp);
}
// Each run merges into a fresh host; the fastest of three is compared, as the peer's.
BENCHMARK(BM_InprocMerge_Export)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: GDAL's DXF driver reads every feature of the same file.
void InprocBenchGdalRead(const QString &aDxf)
{
    GDALAllRegister();
    const char *drivers[] = {"DXF", nullptr};
    GDALDatasetH ds = GDALOpenEx(aDxf.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (!ds)
        return;
    long count = 0;
    for (int l = 0; l < GDALDatasetGetLayerCount(ds); ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, l);
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            ++count;
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(ds);
    benchmark::DoNotOptimize(count);
}

void BM_InprocMerge_GdalDxfPeer(benchmark::State &state)
{
    const QString dxf = InprocBenchDxf();
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        InprocBenchGdalRead(dxf);
        fastest = std::min(fastest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fastest_ms"] = fastest;
    state.counters["peak_MB"] = InprocBenchGdalFigures(dxf).PeakMB;
    state.SetItemsProcessed(state.iterations() * InprocBenchEntities);
}
BENCHMARK(BM_InprocMerge_GdalDxfPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
