// A shapefile read into a drawing and written back as a shapefile by our OGR reader and writer,
// beside the same copy made by GDAL alone (GDALVectorTranslate, the routine behind ogr2ogr) on
// the same file in the same run: GDAL does the parsing for both, so the ratio shows what the
// drawing, the attribute table and the writer cost on top.
//
// The shapefile is generated at the first run into a temporary folder that is removed at exit:
// OGR_BENCH_FEATURES features (default 1,000,000; a smaller count is fine on a small machine),
// each a closed parcel outline of 5 vertices at national-grid coordinates with three text
// attributes holding Polish letters. Its size is printed when it is made.
// BM_OgrReadWriteDrawing reports gdal_s, the time of GDAL's copy made just before ours in each
// iteration, and x_gdal: our time over GDAL's; cpu_s and gdal_cpu_s the processor time of each
// side (x_gdal_cpu their ratio), and peak_MB and gdal_peak_MB the peak memory of one copy of each
// side, measured once after the timed runs in a child process.
#include <benchmark/benchmark.h>

#include "CadModelGdalReader.h"
#include "CadModelGdalWriter.h"
#include "CadModelImplDocument.h"
#include "BenchMemory.h"
#include "ParcelShapefile.h"

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir &OgrBenchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

long OgrBenchFeatureCount()
{
    const char *count = std::getenv("OGR_BENCH_FEATURES");
    return count && std::atol(count) > 0 ? std::atol(count) : 1000000L;
}

/// The source shapefile, made at the first call.
QString OgrBenchSource()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    GDALAllRegister();
    path = OgrBenchFolder().filePath(QStringLiteral("dzialki.shp"));
    if (const QString failure = testsupport::WriteParcelShapefile(path, OgrBenchFeatureCount()); !failure.isEmpty())
        std::fprintf(stderr, "OGR bench: %s\n", qPrintable(failure));
    const long count = OgrBenchFeatureCount();
    qint64 bytes = 0;
    for (QDirIterator it(OgrBenchFolder().path(), {QStringLiteral("dzialki.*")}, QDir::Files); it.hasNext();)
        bytes += it.nextFileInfo().size();
    std::fprintf(stderr, "OGR bench: %ld features, %.1f MB shapefile\n", count, double(bytes) / 1e6);
    return path;
}

/// Processor time of the process so far, in seconds.
double OgrBenchCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// GDAL's own copy of the source (GDALVectorTranslate, as ogr2ogr does it); its time in seconds.
double OgrBenchGdalCopy(const QString &aSource)
{
    const QString target = OgrBenchFolder().filePath(QStringLiteral("gdal"));
    QDir().mkpath(target);
    const auto start = std::chrono::steady_clock::now();
    GDALDatasetH input = GDALOpenEx(aSource.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    char *args[] = {const_cast<char *>("-f"), const_cast<char *>("ESRI Shapefile"), const_cast<char *>("-overwrite"),
                    const_cast<char *>("-lco"), const_cast<char *>("ENCODING=UTF-8"), nullptr};
    GDALVectorTranslateOptions *options = GDALVectorTranslateOptionsNew(args, nullptr);
    GDALDatasetH output = GDALVectorTranslate((target + QStringLiteral("/kopia.shp")).toUtf8().constData(), nullptr, 1,
                                              &input, options, nullptr);
    GDALVectorTranslateOptionsFree(options);
    GDALClose(output);
    GDALClose(input);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Our copy: the source read into a new drawing and written back as a shapefile at aTarget;
/// the error, or empty. aReadSeconds gets the time of the read; the drawing is handed to aKept
/// when given (so that freeing it is left out of the time).
QString OgrBenchOurCopy(const QString &aSource, const QString &aTarget, double *aReadSeconds = nullptr,
                        std::shared_ptr<CmDocument> *aKept = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    auto document = CmDocument::Create();
    if (aKept)
        *aKept = document;
    TCadModelGdalReader reader(document);
    if (!reader.ReadFile(aSource))
        return reader.LastError().isEmpty() ? QStringLiteral("read failed") : reader.LastError();
    if (aReadSeconds)
        *aReadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TCadModelGdalSHPWriter writer(document, nullptr);
    writer.WriteParams(aTarget, TMultiLayerMode::mlFile);
    writer.Start();
    return writer.LastError();
}

// Each iteration makes GDAL's copy and then ours, so that both run under the same load of the
// machine; the timed part is ours.
void BM_OgrReadWriteDrawing(benchmark::State &state)
{
    const QString source = OgrBenchSource();
    const QString target = OgrBenchFolder().filePath(QStringLiteral("nasze/dzialki.shp"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    double readSeconds = 0, gdalSeconds = 0, seconds = 0, cpuSeconds = 0, gdalCpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double gdalCpu = OgrBenchCpuSeconds();
        gdalSeconds += OgrBenchGdalCopy(source);
        gdalCpuSeconds += OgrBenchCpuSeconds() - gdalCpu;
        state.ResumeTiming();
        const double cpu = OgrBenchCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<CmDocument> document;
        if (const QString failure = OgrBenchOurCopy(source, target, &readSeconds, &document); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += OgrBenchCpuSeconds() - cpu;
        state.PauseTiming();
        document.reset(); // freeing the drawing is not part of the copy
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["features"] = double(OgrBenchFeatureCount());
    state.counters["read_s"] = readSeconds / iterations;
    state.counters["gdal_s"] = gdalSeconds / iterations;
    state.counters["cpu_s"] = cpuSeconds / iterations;
    state.counters["gdal_cpu_s"] = gdalCpuSeconds / iterations;
    if (gdalSeconds > 0)
        state.counters["x_gdal"] = seconds / gdalSeconds;
    if (gdalCpuSeconds > 0)
        state.counters["x_gdal_cpu"] = cpuSeconds / gdalCpuSeconds;
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] { OgrBenchOurCopy(source, target); });
    state.counters["gdal_peak_MB"] = benchsupport::PeakMemoryMB([&] { OgrBenchGdalCopy(source); });
}

} // namespace

BENCHMARK(BM_OgrReadWriteDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
