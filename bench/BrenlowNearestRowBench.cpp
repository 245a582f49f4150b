// The scan of Brenlow's nearest-row button over 10,000 sheet rows: its own work (reading the two
// texts of each row, converting them leniently, keeping the nearest) with the cells answered from
// memory, so that the figure is the scan's alone; the cell reads of the office are the spreadsheet
// connector's benchmark. No peer does this work: the figure is a budget of 2 s a scan.
#include "BrenlowPoints.h"

#include <benchmark/benchmark.h>

#include <QVector>

namespace {

constexpr int KBrenlowRows = 10000;

// The cells of columns 2 and 3 as a spreadsheet shows them (decimal commas, a heading row).
class TBenchBrenlowSheet : public IBrenlowSheet
{
public:
    TBenchBrenlowSheet() : FNorthings(KBrenlowRows + 1), FEastings(KBrenlowRows + 1)
    {
        FNorthings[1] = QStringLiteral("X");
        FEastings[1] = QStringLiteral("Y");
        for (int row = 2; row <= KBrenlowRows; ++row) {
            FNorthings[row] = QString::number(5600000 + row * 3.25, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
            FEastings[row] = QString::number(7500000 + (row % 97) * 11.5, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        }
    }
    void Refresh() override {}
    QString CellText(int aRow, int aCol) override
    {
        if (aRow < 1 || aRow > KBrenlowRows)
            return QString();
        return aCol == 2 ? FNorthings[aRow] : aCol == 3 ? FEastings[aRow] : QString();
    }
    void SetCellText(int, int, const QString &) override {}
    void SetCellNumber(int, int, double) override {}
    int ActiveRow() override { return 1; }
    int ActiveCol() override { return 1; }
    void SelectCell(int, int) override {}
    void SetFocus() override {}

private:
    QVector<QString> FNorthings;
    QVector<QString> FEastings;
};

void BM_BrenlowNearestRowScan10k(benchmark::State &aState)
{
    TBenchBrenlowSheet sheet;
    TBrenlowScanLimits limits; // 10,000 rows, column 2
    int row = 0;
    for (auto _ : aState) {
        row = FindNearestSheetRow(sheet, limits, 5600000 + 5000 * 3.25, 7500000 + (5000 % 97) * 11.5);
        benchmark::DoNotOptimize(row);
    }
    if (row != 5000)
        aState.SkipWithError("the scan found the wrong row");
    aState.counters["rows"] = KBrenlowRows;
    aState.counters["budget_s"] = 2.0;
}
BENCHMARK(BM_BrenlowNearestRowScan10k)->Unit(benchmark::kMillisecond);

} // namespace
