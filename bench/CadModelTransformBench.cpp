// A drawing of one million entities transformed in place from "2000/6" to "EPSG:2180" and back
// through the CAD-model coordinate transformer, beside the bare point rate of the same
// transformer and beside PROJ (proj_trans_generic, EPSG:2177 -> EPSG:2180 and back) on the
// same points in the same run. Each entity's defining points are what is counted: a point one,
// a polyline its three vertices, a text its insertion point and the two points that give its
// rotation and height.
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelProjectionsTools.h"
#include "CoordinateTransformer.h"
#include "ProjectionsManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The i % 10 mix below makes this 100,000 texts, 400,000 polylines and 500,000 points, so E and N
// end with 300,000 + 1,200,000 + 500,000 = 2,000,000 entries.
constexpr int TransformEntityCount = 1000000;

// Holds the same geometry twice: as entities in Document and as flat coordinates in E and N.
// Whatever the constructor adds to one must go into the other, or the rates no longer count the
// same points.
struct TBenchDrawing
{
    // Stands in for the data folders only when no catalogue is installed; otherwise it stays
    // empty.
    QTemporaryDir Dir;
    std::shared_ptr<CmDocument> Document = CmDocument::Create();
    std::vector<double> E, N; ///< every defining point, in the order the transformer takes them

    TBenchDrawing()
    {
        // The shipped catalogue, unless one is already installed, for the name "EPSG:2180".
        if (!GlobalProjectionsManager().CheckProjectionFiles()) {
            // Both variables are set before SharedFolder() is asked for a path, so that the folder
            // made and filled below is looked up with them in force.
            qputenv("XDG_DATA_DIRS", QFile::encodeName(Dir.path()));
            qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + QStringLiteral("/home")));
            QDir().mkpath(TProjectionsManager::SharedFolder());
            const QString shipped = QStringLiteral(CARTHIS_SOURCE_DIR "/data/coords/Projections.csv");
            if (!QFile::copy(shipped, TProjectionsManager::SharedFolder() + QStringLiteral("/Projections.csv")))
                qFatal("The shipped catalogue %s cannot be copied", qPrintable(shipped));
        }
        // A fixed seed, so repeated runs of one build measure the same drawing.
        std::mt19937_64 rng(2177);
        // d offsets the second and third vertices by at most 50 along each axis, which keeps every
        // polyline short against the 160,000 by 650,000 extent.
        std::uniform_real_distribution<double> e(6420000, 6580000), n(5500000, 6150000), d(-50, 50);
        const auto ms = Document->Get_ModelSpace();
        const auto add = [this](double x, double y) {
            E.push_back(x);
            N.push_back(y);
        };
        for (int i = 0; i < TransformEntityCount; ++i) {
            const double x = e(rng), y = n(rng);
            switch (i % 10) {
            case 0: {
                const double h = 2.0, r = 0.3;
                ms->AddText(QStringLiteral("T"), TCadPoint3D{x, y, 0}, h)->Set_Rotation(r);
                add(x, y);
                // A point at distance h along the baseline, with r taken in radians: for h = 2 and
                // r = 0.3 it is about (x + 1.911, y + 0.591). The next one is the same step turned
                // a quarter left, about (x - 0.591, y + 1.911).
                add(x + h * std::cos(r), y + h * std::sin(r));
                add(x - h * std::sin(r), y + h * std::cos(r));
                break;
            }
            case 1:
            case 2:
            case 3:
            case 4: {
                const double x2 = x + d(rng), y2 = y + d(rng), x3 = x + d(rng), y3 = y + d(rng);
                ms->Add3DPoly(TCadPoint3DArray{TCadPoint3D{x, y, 0}, TCadPoint3D{x2, y2, 0}, TCadPoint3D{x3, y3, 0}});
                add(x, y);
                add(x2, y2);
                add(x3, y3);
                break;
            }
            default:
                ms->AddPoint(TCadPoint3D{x, y, 0});
                add(x, y);
            }
        }
    }
};

// Built on the first call and shared by the benchmarks. Call it before creating a transformer,
// because the constructor is what puts the catalogue in place. The object is held by a plain
// pointer, so no destructor runs at exit.
TBenchDrawing &Drawing()
{
    static TBenchDrawing *drawing = new TBenchDrawing;
    return *drawing;
}

// Works on the shared document itself, not on a copy. Each iteration therefore pairs the forward
// pass with the inverse one, so that the next starts again from "2000/6" coordinates up to
// rounding.
void BM_Drawing2000_6ToEpsg2180_CadModelTransformer(benchmark::State &state)
{
    TBenchDrawing &d = Drawing();
    std::shared_ptr<ICadModelCoordinateTransformer> forward;
    if (!TCadModelCoordinateTransformer::TryCreate(std::make_shared<TCoordinateTransformer>(), "2000/6", "EPSG:2180",
                                                   forward)) {
        state.SkipWithError("no transformer");
        return;
    }
    const auto back = std::dynamic_pointer_cast<ICadModelCoordinateTransformer>(forward->Get_InvertedTransformer());
    const auto ms = d.Document->Get_ModelSpace();
    int failed = 0;
    for (auto _ : state) {
        failed += forward->TransformEntities(ms);
        failed += back->TransformEntities(ms);
    }
    // The results of all passes are summed, so one nonzero result turns the whole run into an
    // error instead of a rate.
    if (failed != 0)
        state.SkipWithError("entities failed");
    // Two passes over 2,000,000 points make 4,000,000 items an iteration.
    state.SetItemsProcessed(state.iterations() * 2 * qint64(d.E.size()));
}
BENCHMARK(BM_Drawing2000_6ToEpsg2180_CadModelTransformer)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Points2000_6ToEpsg2180_SameTransformer(benchmark::State &state)
{
    TBenchDrawing &d = Drawing();
    std::shared_ptr<ICoordinate3DTransformer> forward;
    if (!TCoordinateTransformer::TryCreate("2000/6", "EPSG:2180", forward)) {
        state.SkipWithError("no transformer");
        return;
    }
    const auto back = std::dynamic_pointer_cast<TCoordinateTransformer>(forward)->Get_InvertedTransformer();
    // Copies, since the loops overwrite their input and d.E and d.N must stay as built for the
    // other benchmarks.
    std::vector<double> e = d.E, n = d.N;
    const size_t count = e.size();
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i)
            forward->Transform(e[i], n[i], e[i], n[i]);
        for (size_t i = 0; i < count; ++i)
            back->Transform(e[i], n[i], e[i], n[i]);
        benchmark::DoNotOptimize(e.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * qint64(count));
}
BENCHMARK(BM_Points2000_6ToEpsg2180_SameTransformer)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Points2000_6ToEpsg2180_ProjTransGeneric(benchmark::State &state)
{
    TBenchDrawing &d = Drawing();
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *op = proj_create_crs_to_crs(ctx, "EPSG:2177", "EPSG:2180", nullptr);
    // The EPSG definitions of both systems put northing first; normalizing makes the operation
    // take and give easting, northing, as e and n are passed. A failed creation also leaves norm
    // null, so one check covers both steps.
    PJ *norm = op ? proj_normalize_for_visualization(ctx, op) : nullptr;
    if (!norm) {
        state.SkipWithError("PROJ has no operation");
    } else {
        std::vector<double> e = d.E, n = d.N;
        const size_t count = e.size();
        for (auto _ : state) {
            // The stride of one double walks each array in place; heights and times are passed as
            // null with a count of 0. The inverse pass uses the same operation with PJ_INV.
            proj_trans_generic(norm, PJ_FWD, e.data(), sizeof(double), count, n.data(), sizeof(double), count,
                               nullptr, 0, 0, nullptr, 0, 0);
            proj_trans_generic(norm, PJ_INV, e.data(), sizeof(double), count, n.data(), sizeof(double), count,
                               nullptr, 0, 0, nullptr, 0, 0);
            benchmark::DoNotOptimize(e.data());
        }
        state.SetItemsProcessed(state.iterations() * 2 * qint64(count));
    }
    // Normalizing returned a separate object, so both are destroyed, and before the context they
    // were created in. The error branch above does not return, so that it gets here too.
    if (norm)
        proj_destroy(norm);
    if (op)
        proj_destroy(op);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_Points2000_6ToEpsg2180_ProjTransGeneric)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
