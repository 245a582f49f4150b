// ESRI ASCII grids: our reader parsing a 5000 x 5000 grid beside GDAL's AAIGrid driver reading
// the same file in the same run (BM_AscParseGdal just before BM_AscParseCarthis, which then
// reports x_gdal, GDAL's time over ours), and the import of a 1000 x 1000 grid into faces and
// into contours with time and peak memory (measured in a child process).
//
// The grids are written at the first run into a temporary folder, removed when the run ends.
#include "BenchMemory.h"
#include "CadModelAscReader.h"
#include "CadModelImpl.h"

#include "../tests/support/RecordingCadLink.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>

#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

namespace {

/// A grid of aSize x aSize values with two decimals over a smooth relief, corner-registered at
/// national-grid coordinates, with a few no-data values.
QString AscBenchGrid(int aSize)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid%1.asc").arg(aSize));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    std::string header = "ncols " + std::to_string(aSize) + "\nnrows " + std::to_string(aSize) +
                         "\nxllcorner 500000\nyllcorner 5800000\ncellsize 1\nnodata_value -9999\n";
    file.write(header.data(), qint64(header.size()));
    std::string row;
    char number[32];
    for (int r = 0; r < aSize; ++r) {
        row.clear();
        for (int c = 0; c < aSize; ++c) {
            if (c)
                row += ' ';
            if ((r * 7919 + c * 104729) % 100003 == 0) {
                row += "-9999";
                continue;
            }
            const double z = 150 + 40 * std::sin(c * 0.003) * std::cos(r * 0.002) + 0.01 * ((r * 31 + c * 17) % 97);
            row.append(number, std::to_chars(number, number + sizeof number, z, std::chars_format::fixed, 2).ptr);
        }
        row += '\n';
        file.write(row.data(), qint64(row.size()));
    }
    return path;
}

double gAscGdalSeconds = 0;

void BM_AscParseGdal(benchmark::State &state)
{
    const QString path = AscBenchGrid(5000);
    GDALAllRegister();
    std::vector<float> line;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GDALDatasetH dataset = GDALOpen(path.toUtf8().constData(), GA_ReadOnly);
        if (!dataset) {
            state.SkipWithError("GDAL cannot open the grid");
            return;
        }
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        const int cols = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
        line.resize(size_t(cols));
        double sum = 0;
        for (int r = 0; r < rows; ++r) {
            if (GDALRasterIO(band, GF_Read, 0, r, cols, 1, line.data(), cols, 1, GDT_Float32, 0, 0) != CE_None)
                state.SkipWithError("GDAL read failed");
            sum += line[size_t(cols / 2)];
        }
        benchmark::DoNotOptimize(sum);
        GDALClose(dataset);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gAscGdalSeconds = seconds / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 5000LL * 5000LL);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_AscParseGdal)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_AscParseCarthis(benchmark::State &state)
{
    const QString path = AscBenchGrid(5000);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 cells = 0;
        TAscReader reader(path);
        reader.SetOnReadTail([&](TAscReader &, const TAscReader::TTailPoints &) { ++cells; });
        reader.ReadFile();
        benchmark::DoNotOptimize(cells);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * 5000LL * 5000LL);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    if (gAscGdalSeconds > 0)
        state.counters["x_gdal"] = gAscGdalSeconds / (seconds / double(state.iterations()));
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] {
        TAscReader reader(path);
        reader.ReadFile();
    });
}
BENCHMARK(BM_AscParseCarthis)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

/// One import of the 1000 x 1000 grid through the default options into a new document.
qint64 AscBenchImport(const QString &aPath, bool aFaces, bool aContours)
{
    testsupport::TScopedCadLink link(std::make_shared<testsupport::TRecordingCadLink>());
    const auto target = CmDocument::Create();
    qint64 contours = 0;
    // Counts the contours as they are handed over (the test link's drawing keeps none).
    struct TCounting : TAscReaderDefaultParams {
        using TAscReaderDefaultParams::TAscReaderDefaultParams;
        qint64 *Contours = nullptr;
        void ImportContours(const std::shared_ptr<ICadModelDocument> &, const std::shared_ptr<ICadModelEntities> &e) override
        {
            *Contours += e->Get_Count();
        }
    };
    auto counting = std::make_shared<TCounting>(target);
    counting->ImportAs3DFace = aFaces;
    counting->ImportAsContours = aContours;
    counting->ContourInterval = QStringLiteral("1");
    counting->Contours = &contours;
    TCadModelAscReader::Process(aPath, counting, nullptr);
    return target->Get_ModelSpace()->Get_Count() + contours;
}

void BM_AscImport1000(benchmark::State &state)
{
    const QString path = AscBenchGrid(1000);
    const bool faces = state.range(0) != 0;
    const bool contours = state.range(1) != 0;
    state.SetLabel(faces && contours ? "faces and contours" : faces ? "faces" : "contours");
    qint64 entities = 0;
    for (auto _ : state)
        entities = AscBenchImport(path, faces, contours);
    state.counters["entities"] = double(entities);
    state.counters["peak_MB"] = benchsupport::PeakMemoryMB([&] { AscBenchImport(path, faces, contours); });
}
BENCHMARK(BM_AscImport1000)
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
