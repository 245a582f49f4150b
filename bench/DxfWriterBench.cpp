// The DXF writer on a 100k-entity document (polylines, texts, block references with attributes,
// xdata strings), beside GDAL writing the same geometry through its DXF driver in the same run.
// Counters: entities/s (items_per_second) and MB/s (bytes_per_second).
//
// DXF_BENCH_KEEP=<path> leaves the writer's file at <path> (GDAL's at <path>.gdal.dxf), so that
// anyone can open and check it.
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

namespace {

// These counts size the model and, through cEntities, the entities/s figure of both benchmarks:
// 60000 + 30000 + 10000 = 100000. The attribute text on each block reference and the circle inside
// the block definition are not counted.
constexpr int cPolylines = 60000;
constexpr int cTexts = 30000;
constexpr int cBlocks = 10000;
constexpr int cEntities = cPolylines + cTexts + cBlocks;

struct TBenchData
{
    std::shared_ptr<CmDocument> Document;
    QTemporaryDir Dir;
};

// Builds the document and its temporary folder on the first call and hands back the same object
// afterwards, so both benchmarks write the same geometry. Each calls it before its timed loop,
// which keeps the building out of the figures. The folder is deleted with the static object at
// program exit, so a file worth keeping has to be copied out before then.
TBenchData &Data()
{
    static TBenchData data = [] {
        TBenchData d;
        d.Document = CmDocument::Create();
        // The block is defined before the loop below inserts it by name; the spelling must match
        // there and in the GDAL benchmark.
        auto block = std::dynamic_pointer_cast<ICadModelBlock>(d.Document->Get_Blocks()->Add(QStringLiteral("PKT_OSN")));
        block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
        d.Document->SetActiveLayer(QStringLiteral("Działki"));
        auto ms = d.Document->Get_ModelSpace();
        for (int i = 0; i < cPolylines; ++i) {
            // Lays the polylines on a grid of 300 columns with a step of 10. The division i / 300
            // is done in integers and gives the row: i = 301 is column 1, row 1, so x = 5000010
            // and y = 6000010.
            const double x = 5000000.0 + (i % 300) * 10.0, y = 6000000.0 + (i / 300) * 10.0;
            // Five vertices go round a 7.5 by 6.25 rectangle and stop at y + 3, short of the
            // start, so the line stays open. Both sides are under the grid step, so neighbours do
            // not touch.
            auto p = ms->Add3DPoly({{x, y, 0}, {x + 7.5, y, 0}, {x + 7.5, y + 6.25, 0}, {x, y + 6.25, 0}, {x, y + 3, 0}});
            p->Set_XDataString(QStringLiteral("ID=dz.%1;Obręb=0012").arg(i));
        }
        for (int i = 0; i < cTexts; ++i) {
            // The offset of 2 puts each text inside the polyline of the same index; block
            // references use 5 for the same reason.
            const double x = 5000000.0 + (i % 300) * 10.0 + 2, y = 6000000.0 + (i / 300) * 10.0 + 2;
            auto t = ms->AddText(QStringLiteral("%1/%2").arg(i).arg(i % 7 + 1), TCadPoint3D{x, y, 0}, 1.5);
            // The angle is in step with a:5.73 in the GDAL label, as 0.1 radian is about 5.73
            // degrees. Change both together, and likewise the height 1.5 and s:1.5g.
            t->Set_Rotation(0.1);
        }
        for (int i = 0; i < cBlocks; ++i) {
            const double x = 5000000.0 + (i % 300) * 10.0 + 5, y = 6000000.0 + (i / 300) * 10.0 + 5;
            auto s = ms->InsertBlock(TCadPoint3D{x, y, 101.5}, QStringLiteral("PKT_OSN"), 1, 1, 1, 0);
            s->GetAttributes()->AddText(QStringLiteral("P%1").arg(i), TCadPoint3D{x + 1, y, 0}, 1)
                ->Set_XDataString(QStringLiteral("AT=NUMER"));
        }
        return d;
    }();
    return data;
}

// Copies a finished file out of the temporary folder, or does nothing when the variable is unset
// or empty. QFile::copy refuses to overwrite, so a file left by an earlier run is removed first.
void KeepFile(const QString &aFrom, const char *aSuffix)
{
    const QString keep = qEnvironmentVariable("DXF_BENCH_KEEP");
    if (keep.isEmpty())
        return;
    const QString to = keep + QLatin1String(aSuffix);
    QFile::remove(to);
    QFile::copy(aFrom, to);
}

void BM_DxfWriter_Carthis(benchmark::State &state)
{
    auto &d = Data();
    const QString path = d.Dir.filePath(QStringLiteral("carthis.dxf"));
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new writer is made in every iteration, so its construction is part of the time
        // measured.
        TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(d.Document));
        if (!w.WriteFile(path)) {
            state.SkipWithError("WriteFile failed");
            return;
        }
        bytes = QFileInfo(path).size();
    }
    state.SetItemsProcessed(state.iterations() * cEntities);
    // The size of the last file stands for every iteration, which holds because the document does
    // not change between them.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
    KeepFile(path, "");
}
BENCHMARK(BM_DxfWriter_Carthis)->Unit(benchmark::kMillisecond)->Iterations(3);

// Lets unique_ptr close the dataset on every way out of the scope, including the early returns
// after an error.
struct TGdalClose
{
    void operator()(GDALDataset *aDs) const { GDALClose(aDs); }
};

/// The same geometry through GDAL's DXF driver: polylines as line strings, texts as labelled
/// points, block references as points naming the block of its "blocks" layer.
void BM_DxfWriter_Gdal(benchmark::State &state)
{
    GDALAllRegister();
    auto &d = Data();
    const QString path = d.Dir.filePath(QStringLiteral("gdal.dxf"));
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("DXF");
    if (!driver) {
        state.SkipWithError("no DXF driver");
        return;
    }
    auto ms = d.Document->Get_ModelSpace();
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile::remove(path);
        {
            // The dataset lives in an inner block so that it is closed before the file size is
            // read. The DXF driver puts the final file together on closing, so that work has to
            // fall inside the timed loop too.
            std::unique_ptr<GDALDataset, TGdalClose> ds(
                driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
            if (!ds) {
                state.SkipWithError("GDAL Create failed");
                return;
            }
            // The driver treats a layer of this name as block definitions. The block is written
            // before the points that refer to it, because a point becomes a block reference only
            // when its BlockName is known.
            OGRLayer *blocks = ds->CreateLayer("blocks", nullptr, wkbUnknown, nullptr);
            {
                OGRFeature f(blocks->GetLayerDefn());
                f.SetField("BlockName", "PKT_OSN");
                // A three-point arc whose ends coincide is a full circle with the middle point
                // opposite the start: here radius 0.5 about the origin, the same as the circle in
                // the model's block.
                OGRCircularString circle;
                circle.addPoint(0.5, 0);
                circle.addPoint(-0.5, 0);
                circle.addPoint(0.5, 0);
                f.SetGeometry(&circle);
                if (blocks->CreateFeature(&f) != OGRERR_NONE) {
                    state.SkipWithError("GDAL CreateFeature failed");
                    return;
                }
            }
            OGRLayer *layer = ds->CreateLayer("entities", nullptr, wkbUnknown, nullptr);
            const int n = ms->Get_Count();
            // Reading the entities back from the model is inside the timed loop, so GDAL's time
            // includes this conversion.
            for (int i = 0; i < n; ++i) {
                auto e = ms->Item(i);
                OGRFeature f(layer->GetLayerDefn());
                f.SetField("Layer", "Dzialki");
                switch (e->Get_EntityType()) {
                case cmePolyline: {
                    auto p = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
                    OGRLineString line;
                    for (int k = 0; k < p->Get_VertexCount(); ++k) {
                        const TCadPoint3D v = p->Get_Vertex(k);
                        line.addPoint(v.X, v.Y, v.Z);
                    }
                    // SetGeometry copies the geometry, so the local line may go out of scope
                    // before the feature is written.
                    f.SetGeometry(&line);
                    break;
                }
                case cmeText: {
                    auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e);
                    const TCadPoint3D ip = t->Get_InsertionPoint();
                    OGRPoint pt(ip.X, ip.Y, ip.Z);
                    f.SetGeometry(&pt);
                    // The text goes between quotes without escaping, which works because the
                    // generated texts hold only digits and a slash, such as "8/2".
                    const QByteArray style = QStringLiteral("LABEL(f:\"Arial\",t:\"%1\",a:5.73,s:1.5g)")
                                                 .arg(t->Get_TextString())
                                                 .toUtf8();
                    f.SetStyleString(style.constData());
                    break;
                }
                case cmeSymbol: {
                    auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
                    const TCadPoint3D ip = s->Get_InsertionPoint();
                    OGRPoint pt(ip.X, ip.Y, ip.Z);
                    f.SetGeometry(&pt);
                    f.SetField("BlockName", "PKT_OSN");
                    break;
                }
                default:
                    // This continues the for loop, not the switch, so an entity of another kind is
                    // passed over without creating a feature.
                    continue;
                }
                if (layer->CreateFeature(&f) != OGRERR_NONE) {
                    state.SkipWithError("GDAL CreateFeature failed");
                    return;
                }
            }
        }
        bytes = QFileInfo(path).size();
    }
    state.SetItemsProcessed(state.iterations() * cEntities);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
    KeepFile(path, ".gdal.dxf");
}
BENCHMARK(BM_DxfWriter_Gdal)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
