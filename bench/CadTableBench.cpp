// The attribute table window's rows for 100,000 entities with 30 attributes each, built by the
// table engine into the window's model, beside GDAL's memory driver building the same features
// (the same columns as string fields, one feature per entity, its attribute items split the same
// way and the label point's X and Y formatted) in the same run.
// BM_CadTableBuild reports gdal_s (the driver's time, measured just before ours in each
// iteration), x_gdal (our time over the driver's), peak_mb and gdal_peak_mb (the peak memory of
// one build each, measured in a child process) and x_mem (ours over the driver's).
// CAD_TABLE_BENCH_ENTITIES changes the number of entities.
#include <stdexcept>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "CadModelImplDocument.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadTableEngine.h"
#include "CadTableModel.h"
#include "InvariantNumbers.h"
#include "RvxStrUtils.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QHash>

#include <chrono>
#include <cstdlib>

namespace {

constexpr int cCadTableBenchAttributes = 30;

int CadTableBenchEntityCount()
{
    const char *count = std::getenv("CAD_TABLE_BENCH_ENTITIES");
    return count && std::atoi(count) > 0 ? std::atoi(count) : 100000;
}

// The drawing, made once: points with 30 attributes of 6 to 12 characters, Polish letters in
// some of them.
std::shared_ptr<CmDocument> CadTableBenchDrawing()
{
    static std::shared_ptr<CmDocument> document;
    if (document)
        return document;
    document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    const int count = CadTableBenchEntityCount();
    for (int i = 0; i < count; ++i) {
        const auto point = space->AddPoint(TCadPoint3D{6500000.0 + i, 5600000.0 + 0.5 * i, 0});
        point->Set_Handle(QString::number(0x100 + i, 16).toUpper());
        QString xdata;
        for (int k = 0; k < cCadTableBenchAttributes; ++k)
            xdata += QStringLiteral("ATR%1=%2%3;").arg(k, 2, 10, QLatin1Char('0')).arg(k % 3 == 0 ? QStringLiteral("łąka_") : QStringLiteral("v")).arg(i + k);
        point->Set_XDataString(xdata);
    }
    return document;
}

void BuildOurTable(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    TCadTableModel model(aEntities, true);
    model.Build(TCadTableModel::slDisable);
    benchmark::DoNotOptimize(model.RowCount());
}

// The same features through GDAL's memory driver.
void BuildGdalTable(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("Memory");
    std::unique_ptr<GDALDataset> dataset(driver->Create("table", 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer *layer = dataset->CreateLayer("table", nullptr, wkbNone, nullptr);
    QHash<QString, int> fieldOf;
    const auto addField = [&](const QString &aName) {
        OGRFieldDefn field(aName.toUtf8().constData(), OFTString);
        layer->CreateField(&field);
        const int index = int(fieldOf.size());
        fieldOf.insert(aName, index);
        return index;
    };
    for (const char *name : {"PrimaryKey", "EntityType", "Handle", "X", "Y"})
        addField(QString::fromLatin1(name));
    for (int k = 0; k < cCadTableBenchAttributes; ++k)
        addField(QStringLiteral("ATR%1").arg(k, 2, 10, QLatin1Char('0')));
    QString key, value, typeName;
    for (int i = 0, n = aEntities->Get_Count(); i < n; ++i) {
        const auto entity = aEntities->Item(i);
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField(0, TCadTableEngine::PrimaryKeyOfSequence(i + 1).toUtf8().constData());
        GetEntityTypeName(entity, typeName);
        feature.SetField(1, typeName.toUtf8().constData());
        feature.SetField(2, entity->Get_Handle().toUtf8().constData());
        TCadPoint3D point{};
        if (GetEntityLabelPoint(entity, point)) {
            feature.SetField(3, InvariantFloatToStrF(point.Y, 2).toUtf8().constData());
            feature.SetField(4, InvariantFloatToStrF(point.X, 2).toUtf8().constData());
        }
        for (const QString &item : SplitToStringList(entity->Get_XDataString(), QStringLiteral(";"), true)) {
            if (!TCadTableEngine::SplitItem(item, key, value))
                continue;
            auto field = fieldOf.constFind(key);
            const int index = field == fieldOf.cend() ? addField(key) : field.value();
            feature.SetField(index, value.toUtf8().constData());
        }
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw std::runtime_error("the memory layer refused a feature");
    }
    benchmark::DoNotOptimize(layer->GetFeatureCount());
}

void BM_CadTableBuild(benchmark::State &aState)
{
    GDALAllRegister();
    const auto space = CadTableBenchDrawing()->Get_ModelSpace();
    double gdalSeconds = 0;
    double ourSeconds = 0;
    for (auto _ : aState) {
        aState.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        BuildGdalTable(space);
        gdalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        aState.ResumeTiming();
        const auto ours = std::chrono::steady_clock::now();
        BuildOurTable(space);
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - ours).count();
    }
    const double iterations = double(aState.iterations());
    aState.counters["gdal_s"] = gdalSeconds / iterations;
    aState.counters["x_gdal"] = gdalSeconds > 0 ? ourSeconds / gdalSeconds : 0;
    const double ourPeak = benchsupport::PeakMemoryMB([&] { BuildOurTable(space); });
    const double gdalPeak = benchsupport::PeakMemoryMB([&] { BuildGdalTable(space); });
    aState.counters["peak_mb"] = ourPeak;
    aState.counters["gdal_peak_mb"] = gdalPeak;
    aState.counters["x_mem"] = gdalPeak > 0 ? ourPeak / gdalPeak : 0;
}

} // namespace

BENCHMARK(BM_CadTableBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
