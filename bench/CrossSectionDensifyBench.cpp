// Densifying sections from the terrain model of the section window: 1000 sections, each 200 m
// long with a break line across it, points every 5 m weighted from a table of 1M points within
// 50 m. No peer does the same work (the weighting stops at break lines, unlike GDAL's gridding),
// so the figure is a budget: at most 10 s with the model's index built once. The model's peak
// memory is measured for 250k, 500k and 1M points: it grows linearly with the points.
#include "BenchApplication.h"
#include "BenchMemory.h"
#include "CadVectors.h"
#include "CrossSectionFrm.h"
#include "CrossSectionModelTab.h"
#include "PointListImpl.h"
#include "SimpleGrid.h"

#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int cDensifySections = 1000;
constexpr double cDensifyArea = 10000.0; // the points cover 10 km × 10 km

// aCount points on a jittered grid over the area, heights of a gentle terrain.
std::unique_ptr<TSimplePointList> DensifyBenchPoints(int aCount)
{
    auto points = std::make_unique<TSimplePointList>();
    points->SetCapacity(aCount);
    const int side = int(std::ceil(std::sqrt(double(aCount))));
    const double step = cDensifyArea / side;
    for (int i = 0; i < aCount; ++i) {
        const double x = (i % side + 0.5 + 0.3 * std::sin(i * 0.7)) * step;
        const double y = (i / side + 0.5 + 0.3 * std::cos(i * 1.3)) * step;
        points->AddPoint(x, y, 100.0 + 5.0 * std::sin(x / 700.0) + 3.0 * std::cos(y / 900.0));
    }
    return points;
}

// One break line across the middle of each section.
std::unique_ptr<TVectorList> DensifyBenchLines()
{
    auto lines = std::make_unique<TVectorList>();
    for (int s = 0; s < cDensifySections; ++s) {
        const double x = 500.0 + (s % 40) * 220.0 + 100.0;
        const double y = 500.0 + (s / 40) * 350.0;
        lines->AddVector(x, y - 20, 101.0, x, y + 20, 103.0);
    }
    return lines;
}

// The section s: three vertex rows along the easting, 100 m apart.
void DensifyBenchSection(TCrossSectionFrm &aForm, int s)
{
    const double x0 = 500.0 + (s % 40) * 220.0;
    const double y = 500.0 + (s / 40) * 350.0;
    aForm.StG2->ClearGrid();
    aForm.StG2->SetRowCount(5);
    for (int k = 0; k < 3; ++k) {
        aForm.StG2->SetCells(aForm.ColNr, k + 1, QString::number(k + 1));
        aForm.StG2->SetCells(aForm.ColX, k + 1, QString::number(y, 'f', 2));
        aForm.StG2->SetCells(aForm.ColY, k + 1, QString::number(x0 + 100.0 * k, 'f', 2));
        aForm.StG2->SetCells(aForm.ColH0, k + 1, QStringLiteral("100.00"));
    }
    aForm.StG2->setCurrentCell(1, aForm.ColH0);
}

TCrossSectionFrm &DensifyBenchForm()
{
    static TCrossSectionFrm *form = [] {
        benchsupport::EnsureApplication();
        auto *f = new TCrossSectionFrm(nullptr, false);
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->EditColH0->setText(f->StG2->Cells(5, 0));
        f->EditColDist->setText(f->StG2->Cells(4, 0));
        f->ResolveColumns();
        return f;
    }();
    return *form;
}

void BM_SectionDensifyFromModel_Budget(benchmark::State &state)
{
    TCrossSectionFrm &form = DensifyBenchForm();
    std::unique_ptr<TSimplePointList> points = DensifyBenchPoints(1000000);
    int inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<TSimplePointList>();
        copy->SetCapacity(points->Count());
        for (int i = 0; i < points->Count(); ++i)
            copy->AddPoint(points->Get_Item(i));
        state.ResumeTiming();
        const TSectionTerrainModel model(std::move(copy), DensifyBenchLines(), 50.0);
        inserted = 0;
        for (int s = 0; s < cDensifySections; ++s) {
            state.PauseTiming();
            DensifyBenchSection(form, s);
            state.ResumeTiming();
            const int before = form.StG2->RowCount();
            model.Densify(form, 0, 5.0);
            inserted += form.StG2->RowCount() - before;
        }
    }
    state.counters["rows_inserted"] = inserted;
    state.counters["budget_s"] = 10.0;
}
BENCHMARK(BM_SectionDensifyFromModel_Budget)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak memory of the model with its index and one section densified, per point count.
void BM_SectionDensifyModelMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    DensifyBenchForm(); // the window exists before the measured child is forked
    double mb = 0;
    for (auto _ : state) {
        mb = benchsupport::PeakMemoryMB([count] {
            const TSectionTerrainModel model(DensifyBenchPoints(count), DensifyBenchLines(), 50.0);
            TCrossSectionFrm &form = DensifyBenchForm();
            DensifyBenchSection(form, 7);
            model.Densify(form, 0, 5.0);
        });
    }
    state.counters["peak_MB"] = mb;
    state.counters["bytes_per_point"] = mb * 1024.0 * 1024.0 / count;
}
BENCHMARK(BM_SectionDensifyModelMemory)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
