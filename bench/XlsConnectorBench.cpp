// Reading cells of the user's Calc sheet: 10,000 GetCellValue calls through the office bridge
// (dynamic calls through the office's invocation service), beside direct C++ UNO getString calls
// on the same cells of the same office in the same run. The office is a headless one of the
// benchmark's own, started at the first of them.
#include "HeadlessOffice.h"
#include "OOoTools.h"
#include "UnoBridge.h"
#include "XlsConnector.h"

#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <benchmark/benchmark.h>

namespace {

namespace css = com::sun::star;

constexpr int XlsBenchRows = 1000;
constexpr int XlsBenchCols = 10;

struct TXlsBenchOffice {
    THeadlessOffice Office;
    QString Error;
    css::uno::Reference<css::table::XCellRange> Sheet;

    TXlsBenchOffice()
    {
        Error = Office.Start();
        if (!Error.isEmpty())
            return;
        SetUnoOfficeConnection(Office.Connection());
        try {
            Office.LoadDocument(QStringLiteral("private:factory/scalc"));
            if (!TXlsConnector::Connect()) {
                Error = QStringLiteral("the connector does not connect");
                return;
            }
            const QVariant document = OleGet(OOoDesktop(), QStringLiteral("CurrentComponent"));
            const QVariant sheet = OleGet(OleGet(document, QStringLiteral("CurrentController")), QStringLiteral("ActiveSheet"));
            Sheet.set(UnoValueOfAutomationObject(OleObject(sheet)), css::uno::UNO_QUERY_THROW);
            for (int row = 0; row < XlsBenchRows; ++row)
                for (int col = 0; col < XlsBenchCols; ++col) {
                    css::uno::Reference<css::text::XTextRange> cell(Sheet->getCellByPosition(col, row), css::uno::UNO_QUERY_THROW);
                    cell->setString(rtl::OUString::number(row * 100 + col));
                }
        } catch (const std::exception &e) {
            Error = QString::fromUtf8(e.what());
        } catch (const css::uno::Exception &) {
            Error = QStringLiteral("the office raised an error while the sheet was filled");
        }
    }
    ~TXlsBenchOffice() { TXlsConnector::Disconnect(); }
};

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
                css::uno::Reference<css::text::XTextRange> cell(office.Sheet->getCellByPosition(col, row), css::uno::UNO_QUERY_THROW);
                length += cell->getString().getLength();
            }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * XlsBenchRows * XlsBenchCols);
}
BENCHMARK(BM_UnoDirectGetString)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
