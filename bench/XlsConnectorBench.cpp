// Reading cells of the user's Calc sheet: 10,000 GetCellValue calls through the office bridge
// (dynamic calls through the office's invocation service), beside direct C++ UNO getString calls
// on the same cells of the same office in the same run. The office is a headless one of the
// benchmark's own, started at the first of them.
// BM_TableExportToCalc writes an attribute table of 10,000 rows and 20 columns into the sheet
// through the table window's Calc export, beside direct C++ UNO setString (text columns) and
// setValue (number columns) calls on the same cells, measured just before it in each iteration:
// uno_s is the direct calls' time, x_uno ours over theirs.
#include "HeadlessOffice.h"
#include "OOoTools.h"
#include "TableExport.h"
#include "UnoBridge.h"
#include "XlsConnector.h"

#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

namespace css = com::sun::star;

// 1000 rows by 10 columns make the 10,000 cells that each iteration of the two reading benchmarks
// goes through.
constexpr int XlsBenchRows = 1000;
constexpr int XlsBenchCols = 10;

// Starts the office, connects the connector and fills the sheet. Failures are kept in Error
// instead of thrown, because a static whose constructor throws would be constructed again on the
// next call. Sheet is usable only while Error is empty, so each benchmark tests that first.
struct TXlsBenchOffice {
    // The order of the members matters: they are destroyed from the last to the first, so the
    // sheet reference is released before the office object goes.
    THeadlessOffice Office;
    QString Error;
    css::uno::Reference<css::table::XCellRange> Sheet;

    TXlsBenchOffice()
    {
        Error = Office.Start();
        if (!Error.isEmpty())
            return;
        // The bridge gets the connection before the connector connects and before the desktop is
        // asked for below.
        SetUnoOfficeConnection(Office.Connection());
        try {
            // This address opens a new, empty Calc document.
            Office.LoadDocument(QStringLiteral("private:factory/scalc"));
            if (!TXlsConnector::Connect()) {
                Error = QStringLiteral("the connector does not connect");
                return;
            }
            // The direct calls start from the active sheet of the current document, found through
            // dynamic calls and then unwrapped to a typed UNO reference, so that the timed direct
            // calls go without the dynamic layer.
            const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
            const QVariant sheet = OleGet(OleGet(document, QStringLiteral("CurrentController")), QStringLiteral("ActiveSheet"));
            // UNO_QUERY_THROW raises an exception when the object lacks the interface, and the
            // handler below turns that into Error.
            Sheet.set(UnoValueOfAutomationObject(OleObject(sheet)), css::uno::UNO_QUERY_THROW);
            for (int row = 0; row < XlsBenchRows; ++row)
                for (int col = 0; col < XlsBenchCols; ++col) {
                    // The column comes first and both indexes count from zero, unlike
                    // GetCellValue, which the benchmark calls with the row first and from one.
                    css::uno::Reference<css::text::XTextRange> cell(Sheet->getCellByPosition(col, row), css::uno::UNO_QUERY_THROW);
                    // The values differ from cell to cell because the column stays below 100: row
                    // 12, column 3 holds 1203.
                    cell->setString(rtl::OUString::number(row * 100 + col));
                }
        } catch (const std::exception &e) {
            Error = QString::fromUtf8(e.what());
        } catch (const css::uno::Exception &) {
            Error = QStringLiteral("the office raised an error while the sheet was filled");
        }
    }
    // The connector lets go here, before the members and with them the office are destroyed.
    ~TXlsBenchOffice() { TXlsConnector::Disconnect(); }
};

// One office serves all three benchmarks, started by whichever runs first and ended with the
// program.
TXlsBenchOffice &XlsBenchOffice()
{
    static TXlsBenchOffice office;
    return office;
}

void BM_XlsConnectorGetCellValue(benchmark::State &state)
{
    TXlsBenchOffice &office = XlsBenchOffice();
    if (!office.Error.isEmpty()) {
        state.SkipWithError(office.Error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        // Summing the lengths uses every value read, so no call can be dropped.
        qsizetype length = 0;
        for (int row = 1; row <= XlsBenchRows; ++row)
            for (int col = 1; col <= XlsBenchCols; ++col)
                length += TXlsConnector::GetCellValue(row, col).toString().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * XlsBenchRows * XlsBenchCols);
}
BENCHMARK(BM_XlsConnectorGetCellValue)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnoDirectGetString(benchmark::State &state)
{
    TXlsBenchOffice &office = XlsBenchOffice();
    if (!office.Error.isEmpty()) {
        state.SkipWithError(office.Error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        qsizetype length = 0;
        for (int row = 0; row < XlsBenchRows; ++row)
            for (int col = 0; col < XlsBenchCols; ++col) {
                // Each cell costs the position call, the interface query and getString, which is
                // what a direct client has to do.
                css::uno::Reference<css::text::XTextRange> cell(office.Sheet->getCellByPosition(col, row), css::uno::UNO_QUERY_THROW);
                length += cell->getString().getLength();
            }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * XlsBenchRows * XlsBenchCols);
}
BENCHMARK(BM_UnoDirectGetString)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int XlsExportBenchRows = 10000;
constexpr int XlsExportBenchCols = 20;

// Even columns hold texts (some with Polish letters), odd ones numbers as the table shows them.
TTableData XlsExportBenchTable()
{
    TTableData data;
    // Titles and rows need the same number of columns. In row 12, column 4 holds the text łąka
    // 12/4 and column 5 the number 1205.
    for (int c = 0; c < XlsExportBenchCols; ++c)
        data.Titles << QStringLiteral("ATR%1").arg(c);
    data.Rows.reserve(XlsExportBenchRows);
    for (int r = 0; r < XlsExportBenchRows; ++r) {
        QStringList row;
        for (int c = 0; c < XlsExportBenchCols; ++c)
            row << (c % 2 == 0 ? QStringLiteral("łąka %1/%2").arg(r).arg(c) : QString::number(r * 100 + c));
        data.Rows.push_back(std::move(row));
    }
    return data;
}

void BM_TableExportToCalc(benchmark::State &state)
{
    TXlsBenchOffice &office = XlsBenchOffice();
    if (!office.Error.isEmpty()) {
        state.SkipWithError(office.Error.toStdString().c_str());
        return;
    }
    const TTableData data = XlsExportBenchTable();
    std::vector<int> rows(data.Rows.size());
    // The export takes the rows by index; here all of them in their own order.
    for (int r = 0; r < int(rows.size()); ++r)
        rows[std::size_t(r)] = r;
    // The strings are converted to UNO's type before any clock starts, so the direct calls are not
    // charged for it. Both types hold UTF-16, so the units are copied as they are.
    std::vector<std::vector<rtl::OUString>> texts(data.Rows.size());
    for (std::size_t r = 0; r < data.Rows.size(); ++r)
        for (const QString &value : data.Rows[r])
            texts[r].emplace_back(reinterpret_cast<const sal_Unicode *>(value.utf16()), value.size());
    double unoSeconds = 0;
    double ourSeconds = 0;
    for (auto _ : state) {
        // The direct calls run with the benchmark's timer paused and are timed by their own clock,
        // so the reported time is the export's alone.
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < XlsExportBenchRows; ++r)
            for (int c = 0; c < XlsExportBenchCols; ++c) {
                const css::uno::Reference<css::table::XCell> cell = office.Sheet->getCellByPosition(c, r);
                // Text goes through XTextRange, which takes a query for each cell, while a number
                // is set on the cell itself as a double equal to the one the table shows as text.
                if (c % 2 == 0)
                    css::uno::Reference<css::text::XTextRange>(cell, css::uno::UNO_QUERY_THROW)->setString(texts[std::size_t(r)][std::size_t(c)]);
                else
                    cell->setValue(double(r * 100 + c));
            }
        unoSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
        // A second clock around the export, as the ratio needs its seconds inside this function.
        const auto ours = std::chrono::steady_clock::now();
        QString error;
        if (!ExportTableToSpreadsheet(data, rows, false, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - ours).count();
    }
    // The last cell as each wrote it.
    const css::uno::Reference<css::text::XTextRange> last(office.Sheet->getCellByPosition(XlsExportBenchCols - 2, XlsExportBenchRows - 1),
                                                          css::uno::UNO_QUERY_THROW);
    // Column 20 - 2 = 18 is the last even one, so it holds text: in row 9999 the value is łąka
    // 9999/18.
    if (last->getString() != texts.back()[XlsExportBenchCols - 2])
        state.SkipWithError("the export left another value in the sheet");
    const double iterations = double(state.iterations());
    state.counters["uno_s"] = unoSeconds / iterations;
    // Below 1 the export is the faster: 2 s against 4 s gives 0.5. A zero direct time gives 0
    // instead of a division by zero.
    state.counters["x_uno"] = unoSeconds > 0 ? ourSeconds / unoSeconds : 0;
    state.SetItemsProcessed(state.iterations() * XlsExportBenchRows * XlsExportBenchCols);
}
// Wall time is needed because the office works in another process, whose CPU time would not show
// in this one's.
BENCHMARK(BM_TableExportToCalc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
