// Restoring a large grid from a form's state file: the one pass over the file that reads the
// grid's block, beside QSettings (IniFormat) reading every cell of the same file.
#include "ControlStateStore.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

constexpr int GridRows = 5000;
constexpr int GridCols = 20;

struct TGridStateFixture {
    QTemporaryDir Dir;
    QString Path;
    TGridStateFixture()
    {
        Path = Dir.filePath(QStringLiteral("sections.ini"));
        {
            QFile file(Path);
            file.open(QIODevice::WriteOnly);
            file.write("[TEdit]\nEdit1=przekrój\n");
        }
        TIniFile ini(Path);
        TControlStateGrid grid(GridCols, GridRows);
        for (int r = 0; r < GridRows; ++r)
            for (int c = 0; c < GridCols; ++c)
                grid.SetCell(c, r, QStringLiteral("%1.%2 zł").arg(r * 7 + c).arg(c));
        WriteGridState(ini, QStringLiteral("Grid1"), grid);
    }
    // QSettings keeps the files it parsed while they stay unchanged: a new time stamp makes each
    // reading parse the file, as the first reading of a form does.
    void Touch(qint64 aStep)
    {
        QFile file(Path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + aStep), QFileDevice::FileModificationTime);
    }
};

TGridStateFixture &GridFixture()
{
    static TGridStateFixture fixture;
    return fixture;
}

void BM_ReadGridState(benchmark::State &state)
{
    TGridStateFixture &fixture = GridFixture();
    for (auto _ : state) {
        TIniFile ini(fixture.Path);
        TControlStateGrid grid;
        ReadGridState(ini, QStringLiteral("Grid1"), grid);
        if (grid.Cell(GridCols - 1, GridRows - 1).isEmpty())
            state.SkipWithError("the grid was not read");
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * GridRows * GridCols);
}
BENCHMARK(BM_ReadGridState)->Unit(benchmark::kMillisecond);

void BM_ReadGridQSettingsPeer(benchmark::State &state)
{
    TGridStateFixture &fixture = GridFixture();
    qint64 step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Touch(++step);
        state.ResumeTiming();
        QSettings settings(fixture.Path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Grid1"));
        TControlStateGrid grid(settings.value(QStringLiteral("ColCount")).toInt(),
                               settings.value(QStringLiteral("RowCount")).toInt());
        for (int r = 0; r < GridRows; ++r)
            for (int c = 0; c < GridCols; ++c)
                grid.SetCell(c, r, settings.value(QString::number(c) + QLatin1Char('_') + QString::number(r)).toString());
        if (grid.Cell(GridCols - 1, GridRows - 1).isEmpty())
            state.SkipWithError("the grid was not read");
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * GridRows * GridCols);
}
BENCHMARK(BM_ReadGridQSettingsPeer)->Unit(benchmark::kMillisecond);

} // namespace
