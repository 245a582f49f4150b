// The attribute table's "@" filter and its CSV export on 100,000 rows of 30 text attributes,
// each beside GDAL doing the same work in the same run: OGR's attribute filter over the same
// rows in a layer of its memory driver, and GDAL's CSV driver writing that layer.
// BM_TableFilterExpression and BM_TableCsvExport report peer_s (GDAL's time, measured just before
// ours in each iteration) and x_peer: our time over GDAL's.
#include <stdexcept>
#include <benchmark/benchmark.h>

#include "FilterExpression.h"
#include "TableExport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kTableBenchRows = 100000;
constexpr int kTableBenchColumns = 30;
const char *const kTableBenchFilter = "F3 LIKE 'działka 1%' AND F7 = 'b'";
// OGR's LIKE tells case apart; its ILIKE is the same test as ours.
const char *const kTableBenchOgrFilter = "F3 ILIKE 'działka 1%' AND F7 = 'b'";

struct TTableBenchData {
    TTableData Table;
    GDALDataset *Memory = nullptr;
    OGRLayer *Layer = nullptr;
    QTemporaryDir Folder;
};

// The same rows as a table of strings and as a layer of GDAL's memory driver.
TTableBenchData &TableBenchData()
{
    static TTableBenchData *data = [] {
        auto *d = new TTableBenchData;
        GDALAllRegister();
        for (int c = 0; c < kTableBenchColumns; ++c)
            d->Table.Titles << QStringLiteral("F%1").arg(c);
        d->Memory = GetGDALDriverManager()->GetDriverByName("Memory")->Create("", 0, 0, 0, GDT_Unknown, nullptr);
        d->Layer = d->Memory->CreateLayer("t", nullptr, wkbNone, nullptr);
        for (int c = 0; c < kTableBenchColumns; ++c) {
            OGRFieldDefn field(d->Table.Titles[c].toUtf8().constData(), OFTString);
            d->Layer->CreateField(&field);
        }
        d->Table.Rows.reserve(kTableBenchRows);
        std::vector<QByteArray> utf8(kTableBenchColumns);
        for (int r = 0; r < kTableBenchRows; ++r) {
            QStringList row;
            row.reserve(kTableBenchColumns);
            OGRFeature feature(d->Layer->GetLayerDefn());
            for (int c = 0; c < kTableBenchColumns; ++c) {
                QString value;
                switch (c % 5) {
                case 3: value = QStringLiteral("Działka %1/%2").arg(r).arg(c); break;
                case 2: value = QString(QChar(u'a' + (r + c) % 4)); break;
                case 1: value = QString::number(r * 7 % 1000); break;
                case 4: value = QStringLiteral("Łąka, \"sad\" %1").arg(r % 50); break;
                default: value = QStringLiteral("Obręb %1").arg(r % 300);
                }
                utf8[size_t(c)] = value.toUtf8();
                feature.SetField(c, utf8[size_t(c)].constData());
                row << value;
            }
            if (d->Layer->CreateFeature(&feature) != OGRERR_NONE)
                throw std::runtime_error("the memory layer refused a feature");
            d->Table.Rows.push_back(std::move(row));
        }
        return d;
    }();
    return *data;
}

double SecondsSince(std::chrono::steady_clock::time_point aStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
}

// OGR's attribute filter: compiled once, every feature of the layer tested and the passing ones
// counted (GetNextFeature hands out each passing feature).
double TableBenchOgrFilter(OGRLayer *aLayer, long &aCount)
{
    const auto start = std::chrono::steady_clock::now();
    aLayer->SetAttributeFilter(kTableBenchOgrFilter);
    aLayer->ResetReading();
    aCount = 0;
    while (OGRFeature *f = aLayer->GetNextFeature()) {
        ++aCount;
        OGRFeature::DestroyFeature(f);
    }
    aLayer->SetAttributeFilter(nullptr);
    return SecondsSince(start);
}

void BM_TableFilterExpression(benchmark::State &state)
{
    TTableBenchData &d = TableBenchData();
    double ours = 0, peer = 0;
    long ogrCount = 0, ourCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        peer += TableBenchOgrFilter(d.Layer, ogrCount);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const auto expression = TFilterExpression::Compile(QString::fromUtf8(kTableBenchFilter), d.Table.Titles);
        d.Table.RowVisible.assign(d.Table.Rows.size(), false);
        ourCount = 0;
        for (size_t r = 0; r < d.Table.Rows.size(); ++r)
            if ((d.Table.RowVisible[r] = expression->Evaluate(d.Table.Rows[r])))
                ++ourCount;
        ours += SecondsSince(start);
    }
    if (ourCount != ogrCount) {
        std::fprintf(stderr, "table filter bench: %ld rows pass ours, %ld OGR's\n", ourCount, ogrCount);
        state.SkipWithError("the filter and OGR's pass different rows");
    }
    state.counters["rows"] = double(ourCount);
    state.counters["peer_s"] = peer / double(state.iterations());
    state.counters["x_peer"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_TableFilterExpression)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableCsvExport(benchmark::State &state)
{
    TTableBenchData &d = TableBenchData();
    d.Table.RowVisible.clear();
    const std::vector<int> rows = d.Table.VisibleRows();
    const QString ours = d.Folder.filePath(QStringLiteral("ours.csv"));
    const QByteArray theirs = d.Folder.filePath(QStringLiteral("gdal.csv")).toUtf8();
    double oursSeconds = 0, peer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const auto start = std::chrono::steady_clock::now();
            VSIUnlink(theirs.constData());
            GDALDataset *csv = GetGDALDriverManager()->GetDriverByName("CSV")->Create(theirs.constData(), 0, 0, 0,
                                                                                   GDT_Unknown, nullptr);
            csv->CopyLayer(d.Layer, "gdal");
            GDALClose(csv);
            peer += SecondsSince(start);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QString error;
        if (!SaveTableCsv(d.Table, rows, {QLatin1Char(','), false, true}, TCsvEncoding::ceUtf8, ours, error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        oursSeconds += SecondsSince(start);
    }
    state.counters["peer_s"] = peer / double(state.iterations());
    state.counters["x_peer"] = peer > 0 ? oursSeconds / peer : 0;
}
BENCHMARK(BM_TableCsvExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
