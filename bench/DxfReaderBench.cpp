// Reading a 50 MB DXF: the bare tokenizer, our reader into the full model, GDAL's DXF driver
// (features through the OGR C++ API) and dxflib's parse (callbacks only), on the same file in
// the same run, so that the figures are ratios. Each reader's peak memory is measured in a
// child process (its peak resident size less the child's size before reading).
//
// DXF_BENCH_FILE=<file> reads that file instead of the generated one and prints the number of
// entities of each kind our reader made from it.
#include "CadModelDxfReader.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "DxfTokenizer.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cstring>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Num(std::string &out, double v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
    out += '\n';
}

void G(std::string &out, const char *code, const char *value)
{
    out += code;
    out += '\n';
    out += value;
    out += '\n';
}

void GN(std::string &out, const char *code, double v)
{
    out += code;
    out += '\n';
    Num(out, v);
}

// A drawing of the usual survey mix: lines, polylines with bulges, texts, circles, arcs,
// points, block references and old-style polylines on a few layers, in AC1015 form.
std::string GenerateDxf(size_t aTargetBytes)
{
    std::string s;
    s.reserve(aTargetBytes + (1 << 20));
    s += "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1250\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n4\n";
    for (const char *layer : {"0", "DROGI", "BUDYNKI", "OPISY"})
        s += std::string("0\nLAYER\n2\n") + layer + "\n70\n0\n62\n3\n6\nCONTINUOUS\n370\n-3\n";
    s += "0\nENDTAB\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nZNAK\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\nZNAK\n"
         "0\nCIRCLE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n40\n0.5\n0\nENDBLK\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nENTITIES\n";
    const char *layers[] = {"DROGI", "BUDYNKI", "OPISY", "0"};
    unsigned handle = 0x100;
    char hbuf[16];
    for (long i = 0; s.size() < aTargetBytes; ++i) {
        const double x = 7500000.0 + double(i % 1000) * 1.25, y = 5600000.0 + double(i / 1000) * 0.75;
        const char *layer = layers[i % 4];
        auto head = [&](const char *kind, const char *sub) {
            G(s, "0", kind);
            std::snprintf(hbuf, sizeof hbuf, "%X", handle++);
            G(s, "5", hbuf);
            G(s, "100", "AcDbEntity");
            G(s, "8", layer);
            G(s, "100", sub);
        };
        switch (i % 8) {
        case 0:
            head("LINE", "AcDbLine");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0);
            GN(s, "11", x + 3.5); GN(s, "21", y + 1.25); GN(s, "31", 0.0);
            break;
        case 1:
            head("LWPOLYLINE", "AcDbPolyline");
            G(s, "90", "5"); G(s, "70", "1");
            for (int k = 0; k < 5; ++k) {
                GN(s, "10", x + k * 2.0); GN(s, "20", y + (k % 2) * 1.5);
                if (k == 2)
                    GN(s, "42", 0.25);
            }
            break;
        case 2:
            head("TEXT", "AcDbText");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 1.8);
            G(s, "1", "Dz. 1234/5 \\U+017Bor\\U+00F3w"); GN(s, "50", 30.0);
            G(s, "100", "AcDbText");
            break;
        case 3:
            head("CIRCLE", "AcDbCircle");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 2.5);
            break;
        case 4:
            head("ARC", "AcDbCircle");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 4.0);
            G(s, "100", "AcDbArc"); GN(s, "50", 15.0); GN(s, "51", 200.0);
            break;
        case 5:
            head("POINT", "AcDbPoint");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 101.25);
            break;
        case 6:
            head("INSERT", "AcDbBlockReference");
            G(s, "2", "ZNAK"); GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0);
            GN(s, "41", 2.0); GN(s, "42", 2.0); GN(s, "43", 1.0); GN(s, "50", 45.0);
            break;
        default:
            head("POLYLINE", "AcDb3dPolyline");
            G(s, "66", "1"); GN(s, "10", 0.0); GN(s, "20", 0.0); GN(s, "30", 0.0); G(s, "70", "8");
            for (int k = 0; k < 3; ++k) {
                head("VERTEX", "AcDb3dPolylineVertex");
                GN(s, "10", x + k); GN(s, "20", y - k); GN(s, "30", 100.0 + k); G(s, "70", "32");
            }
            head("SEQEND", "AcDbEntity");
            break;
        }
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

const std::string &BenchFile()
{
    static const std::string path = [] {
        if (const char *env = std::getenv("DXF_BENCH_FILE"); env && *env)
            return std::string(env);
        const std::string generated = QDir::tempPath().toStdString() + "/carthis_dxf_bench_50mb.dxf";
        constexpr size_t target = 50u << 20;
        if (QFileInfo(QString::fromStdString(generated)).size() < qint64(target)) {
            const std::string data = GenerateDxf(target);
            std::FILE *f = std::fopen(generated.c_str(), "wb");
            if (f) {
                std::fwrite(data.data(), 1, data.size(), f);
                std::fclose(f);
            }
        }
        return generated;
    }();
    return path;
}

qint64 FileSize()
{
    return QFileInfo(QString::fromStdString(BenchFile())).size();
}

void ReportCounters(benchmark::State &state, double peakMB)
{
    const qint64 size = FileSize();
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / (1 << 20);
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_x_file"] = peakMB / (double(size) / (1 << 20));
}

void ReadIntoModel(std::shared_ptr<CmDocument> &doc)
{
    doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadDXF(QString::fromStdString(BenchFile()));
}

void PrintKindsOnce(const std::shared_ptr<CmDocument> &doc)
{
    static bool printed = false;
    if (printed || !std::getenv("DXF_BENCH_FILE"))
        return;
    printed = true;
    std::map<int, int> kinds;
    auto ms = doc->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i)
        ++kinds[ms->Item(i)->Get_EntityType()];
    static const std::map<int, const char *> names = {
        {cmePolyline, "polyline"}, {cmeArc, "arc"}, {cmeSymbol, "block reference"}, {cmeCircle, "circle"},
        {cmeEllipse, "ellipse"}, {cmePoint, "point"}, {cmePolyarc, "polyline with bulges"},
        {cmeText, "text"}, {cmeComplex, "complex"}, {cmeNone, "none"}};
    std::printf("Entities read from %s:\n", BenchFile().c_str());
    for (const auto &[kind, count] : kinds) {
        const auto it = names.find(kind);
        std::printf("  %-22s %d\n", it != names.end() ? it->second : "kind", count);
    }
    std::printf("  %-22s %d\n", "blocks", doc->Get_Blocks()->Get_Count());
    std::printf("  %-22s %d\n", "layers", doc->Get_Layers()->Get_Count());
}

} // namespace

static void BM_DxfTokenizerBare(benchmark::State &state)
{
    auto read = [] {
        TDxfTokenizer tk(QString::fromStdString(BenchFile()));
        std::string_view line;
        long lines = 0;
        while (tk.ReadLine(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    };
    for (auto _ : state)
        read();
    ReportCounters(state, benchsupport::PeakMemoryMB(read));
}
BENCHMARK(BM_DxfTokenizerBare)->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_DxfReaderFullModel(benchmark::State &state)
{
    std::shared_ptr<CmDocument> doc;
    for (auto _ : state) {
        ReadIntoModel(doc);
        state.PauseTiming();
        doc.reset(); // freeing the model is not part of the read
        state.ResumeTiming();
    }
    ReportCounters(state, benchsupport::PeakMemoryMB([] {
                       std::shared_ptr<CmDocument> d;
                       ReadIntoModel(d);
                   }));
    ReadIntoModel(doc);
    state.counters["entities"] = doc->Get_ModelSpace()->Get_Count();
    PrintKindsOnce(doc);
}
BENCHMARK(BM_DxfReaderFullModel)->Iterations(2)->Unit(benchmark::kMillisecond);

namespace {
// Takes every call and makes nothing: the reader's own share of the full read.
struct TNullFactory : TCadModelEntityFactory
{
};
} // namespace

static void BM_DxfReaderNoModel(benchmark::State &state)
{
    auto read = [] {
        TNullFactory factory;
        TCadModelDxfReader reader(&factory);
        reader.ReadDXF(QString::fromStdString(BenchFile()));
        benchmark::DoNotOptimize(reader.DxfReaderElementCount.load());
    };
    for (auto _ : state)
        read();
    ReportCounters(state, benchsupport::PeakMemoryMB(read));
}
BENCHMARK(BM_DxfReaderNoModel)->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_GdalDxfDriver(benchmark::State &state)
{
    GDALAllRegister();
    long features = 0;
    auto read = [&features] {
        struct TClose { void operator()(GDALDataset *d) const { GDALClose(d); } };
        const char *drivers[] = {"DXF", nullptr};
        std::unique_ptr<GDALDataset, TClose> ds(
            GDALDataset::Open(BenchFile().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        features = 0;
        if (!ds)
            return;
        for (OGRLayer *layer : ds->GetLayers()) {
            layer->ResetReading();
            while (OGRFeatureUniquePtr feature{layer->GetNextFeature()})
                ++features;
        }
    };
    for (auto _ : state)
        read();
    state.counters["features"] = double(features);
    ReportCounters(state, benchsupport::PeakMemoryMB(read));
}
BENCHMARK(BM_GdalDxfDriver)->Iterations(2)->Unit(benchmark::kMillisecond);

namespace {
struct TCountingAdapter : DL_CreationAdapter
{
    long n = 0;
    void addLine(const DL_LineData &) override { ++n; }
    void addPolyline(const DL_PolylineData &) override { ++n; }
    void addText(const DL_TextData &) override { ++n; }
    void addCircle(const DL_CircleData &) override { ++n; }
    void addArc(const DL_ArcData &) override { ++n; }
    void addPoint(const DL_PointData &) override { ++n; }
    void addInsert(const DL_InsertData &) override { ++n; }
};
} // namespace

static void BM_DxflibParse(benchmark::State &state)
{
    long entities = 0;
    auto read = [&entities] {
        TCountingAdapter adapter;
        DL_Dxf dxf;
        dxf.in(BenchFile(), &adapter);
        entities = adapter.n;
    };
    for (auto _ : state)
        read();
    state.counters["entities"] = double(entities);
    ReportCounters(state, benchsupport::PeakMemoryMB(read));
}
BENCHMARK(BM_DxflibParse)->Iterations(2)->Unit(benchmark::kMillisecond);
