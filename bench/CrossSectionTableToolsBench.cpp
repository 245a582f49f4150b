// The section table's tools: 100,000 typed "=" cells evaluated and formatted for a height column,
// beside muParser alone evaluating the same expressions in the same run (aim: at most 1.2 times
// its time); simplifying a 100,000-row profile is a budget (at most 0.5 s: the walk is our own,
// no peer does the same work).
#include "BenchApplication.h"
#include "CrossSectionTableTools.h"
#include "SimpleGrid.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int cTableToolsCells = 100000;
constexpr int cTableToolsProfileRows = 100000;

// Typed entries as a user writes them: decimal commas, parentheses, a few operators.
const QStringList &TableToolsBenchEntries()
{
    static const QStringList entries = [] {
        QStringList out;
        out.reserve(cTableToolsCells);
        for (int i = 0; i < cTableToolsCells; ++i) {
            const QString a = QString::number(100 + (i % 997) * 0.01, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
            const QString b = QString::number((i % 89) * 0.05, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
            switch (i % 4) {
            case 0: out << QLatin1Char('=') + a + QLatin1Char('+') + b; break;
            case 1: out << QLatin1Char('=') + a + QLatin1Char('-') + b + QStringLiteral("*2"); break;
            case 2: out << QStringLiteral("=(") + a + QLatin1Char('+') + b + QStringLiteral(")/2"); break;
            default: out << QLatin1Char('=') + a + QStringLiteral("*1,5-") + b; break;
            }
        }
        return out;
    }();
    return entries;
}

void BM_TableToolsEvaluateTypedCells(benchmark::State &state)
{
    const QStringList &entries = TableToolsBenchEntries();
    const QString sgi = QStringLiteral("n1x1y1z1d5t8");
    for (auto _ : state) {
        std::size_t total = 0;
        for (const QString &e : entries)
            total += EvaluateCellText(nullptr, sgi, 4, e).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * cTableToolsCells);
}
BENCHMARK(BM_TableToolsEvaluateTypedCells)->Unit(benchmark::kMillisecond);

// The peer: muParser alone on the same expressions (already with decimal points, without "=").
void BM_TableToolsMuParserAlone(benchmark::State &state)
{
    std::vector<std::string> exprs;
    exprs.reserve(cTableToolsCells);
    for (QString e : TableToolsBenchEntries())
        exprs.push_back(e.mid(1).replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
    mu::Parser parser;
    for (auto _ : state) {
        double total = 0;
        for (const std::string &e : exprs) {
            parser.SetExpr(e);
            total += parser.Eval();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * cTableToolsCells);
}
BENCHMARK(BM_TableToolsMuParserAlone)->Unit(benchmark::kMillisecond);

// A 100,000-row profile: a wavy terrain every 0.5 m with noise, a gap now and then, a text in
// another column here and there.
void BM_TableToolsSimplifyProfile(benchmark::State &state)
{
    benchsupport::EnsureApplication();
    TCGrid grid;
    grid.SetColCount(5);
    grid.SetRowCount(cTableToolsProfileRows + 1);
    unsigned seed = 7;
    for (int r = 1; r <= cTableToolsProfileRows; ++r) {
        seed = seed * 1103515245u + 12345u;
        const double d = (r - 1) * 0.5;
        const double h = 100 + 3 * std::sin(d / 40) + 0.02 * double((seed >> 8) & 0xFF) / 255.0;
        grid.SetCells(1, r, QString::number(d, 'f', 2));
        grid.SetCells(2, r, r % 20000 == 0 ? QStringLiteral("$=") : QString::number(h, 'f', 2));
        if (r % 1000 == 0)
            grid.SetCells(3, r, QStringLiteral("brzeg"));
    }
    int dropped = 0;
    for (auto _ : state)
        dropped = SimplifyProfile(grid, 1, 2, {4}, double(state.range(0)) / 100.0);
    state.counters["dropped"] = dropped;
    state.SetItemsProcessed(state.iterations() * cTableToolsProfileRows);
}
BENCHMARK(BM_TableToolsSimplifyProfile)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
