// Reading DXF files: the bare tokenizer, our reader into the full model, our reader without a
// model, GDAL's DXF driver (features through the OGR C++ API) and dxflib's parse (callbacks only),
// on the same file in the same run, so that the figures are ratios. Each reader's peak memory is
// measured in a child process (its peak resident size less the child's size before reading).
//
// The files, made at the first run into the build folder (bench/data) and never committed:
// - generated: 50 MB of the usual survey mix written here;
// - survey: a 40 MB survey map written by python3-ezdxf (scripts/make_survey_dxf.py, fixed
//   seed): closed parcel outlines at national-grid coordinates, labels, survey points with
//   attributes, hatches, lines, circles and arcs;
// - writer: the survey map read by our reader and written back by our writer (made afresh at
//   every run, so that it follows the writer);
// - names: 50,000 layers and 50,000 blocks, each used by an entity.
// BM_DxfReaderFullModel reports x_gdal, GDAL's time over ours, when GDAL ran on the same file
// just before it, and prints it beside the aim (at least 5) in its label.
//
// DXF_BENCH_FILE=<file> adds that file as "custom" and prints the number of entities of each
// kind our reader made from it. DXF_BENCH_PYTHON names the Python with ezdxf (default
// /usr/bin/python3, where Debian's python3-ezdxf lives).
#include "BenchLabel.h"
#include "BenchMemory.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelEntityFactory.h"
#include "CadModelImplDocument.h"
#include "DxfTokenizer.h"

#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <charconv>
#include <chrono>
#include <cstring>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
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

// A drawing of 50,000 layers and 50,000 blocks, each layer used by a line and each block by a
// reference on a layer of its own: every name is looked up while the tables are large.
std::string GenerateNamesDxf(int aLayers, int aBlocks)
{
    std::string s;
    s.reserve(size_t(aLayers) * 300 + size_t(aBlocks) * 400);
    s += "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1250\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n" + std::to_string(aLayers) + "\n";
    char name[32];
    for (int i = 0; i < aLayers; ++i) {
        std::snprintf(name, sizeof name, "WARSTWA_%05d", i);
        s += std::string("0\nLAYER\n2\n") + name + "\n70\n0\n62\n" + std::to_string(1 + i % 250)
             + "\n6\nCONTINUOUS\n370\n-3\n";
    }
    s += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
    for (int i = 0; i < aBlocks; ++i) {
        std::snprintf(name, sizeof name, "ZNAK_%05d", i);
        s += std::string("0\nBLOCK\n8\n0\n2\n") + name + "\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\n" + name
             + "\n0\nCIRCLE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n40\n" + std::to_string(0.5 + i % 7 * 0.1)
             + "\n0\nENDBLK\n";
    }
    s += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    unsigned handle = 0x100;
    char hbuf[16];
    for (int i = 0; i < std::max(aLayers, aBlocks); ++i) {
        const double x = 5500000.0 + double(i % 500) * 4.0, y = 7500000.0 + double(i / 500) * 4.0;
        if (i < aLayers) {
            std::snprintf(name, sizeof name, "WARSTWA_%05d", i);
            G(s, "0", "LINE");
            std::snprintf(hbuf, sizeof hbuf, "%X", handle++);
            G(s, "5", hbuf);
            G(s, "8", name);
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0);
            GN(s, "11", x + 2.5); GN(s, "21", y + 1.5); GN(s, "31", 0.0);
        }
        if (i < aBlocks) {
            std::snprintf(name, sizeof name, "WARSTWA_%05d", int(qint64(i) * 7919 % aLayers));
            G(s, "0", "INSERT");
            std::snprintf(hbuf, sizeof hbuf, "%X", handle++);
            G(s, "5", hbuf);
            G(s, "8", name);
            // In 64 bits: the product passes 2^31, and an int overflowing there breaks the loop.
            std::snprintf(name, sizeof name, "ZNAK_%05d", int(qint64(i) * 104729 % aBlocks));
            G(s, "2", name);
            GN(s, "10", x + 1); GN(s, "20", y + 1); GN(s, "30", 0.0);
        }
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
}

enum class TBenchFile { Generated, Survey, Writer, Names, Custom };

const char *BenchFileName(TBenchFile aFile)
{
    switch (aFile) {
    case TBenchFile::Generated: return "generated";
    case TBenchFile::Survey: return "survey";
    case TBenchFile::Writer: return "writer";
    case TBenchFile::Names: return "names";
    case TBenchFile::Custom: return "custom";
    }
    return "?";
}

QString DataDir()
{
    const QString dir = QStringLiteral(CARTHIS_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    return dir;
}

bool WriteWhole(const QString &aPath, const std::string &aData)
{
    const QString part = aPath + QStringLiteral(".part");
    QFile f(part);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aData.data(), qint64(aData.size())) != qint64(aData.size()))
        return false;
    f.close();
    QFile::remove(aPath);
    return QFile::rename(part, aPath);
}

// Survey map cells: about 2.6 kB each, so 15,000 make the 40 MB map.
constexpr int cSurveyCells = 15000;
constexpr int cSurveySeed = 17;

QString MakeSurveyFile()
{
    const QString path = DataDir() + QStringLiteral("/dxf_bench_survey_c%1_s%2.dxf").arg(cSurveyCells).arg(cSurveySeed);
    if (QFileInfo::exists(path))
        return path;
    QString python = qEnvironmentVariable("DXF_BENCH_PYTHON");
    if (python.isEmpty())
        python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    const QString part = path + QStringLiteral(".part");
    std::fprintf(stderr, "Writing the survey map with ezdxf (about a minute): %s\n", qPrintable(path));
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedChannels);
    py.start(python, {QStringLiteral(CARTHIS_BENCH_SCRIPTS_DIR "/make_survey_dxf.py"), part,
                      QStringLiteral("--cells"), QString::number(cSurveyCells),
                      QStringLiteral("--seed"), QString::number(cSurveySeed)});
    if (!py.waitForFinished(30 * 60 * 1000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        QFile::remove(part);
        return QString();
    }
    return QFile::rename(part, path) ? path : QString();
}

QString MakeWriterFile(const QString &aSurvey)
{
    if (aSurvey.isEmpty())
        return QString();
    const QString path = DataDir() + QStringLiteral("/dxf_bench_writer.dxf");
    auto doc = CmDocument::Create();
    {
        TCadModelDxfReader reader(doc);
        reader.ReadDXF(aSurvey);
    }
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    return writer.WriteFile(path) ? path : QString();
}

QString MakeGeneratedFile(const QString &aName, const std::function<std::string()> &aMake)
{
    const QString path = DataDir() + QLatin1Char('/') + aName;
    if (QFileInfo::exists(path))
        return path;
    return WriteWhole(path, aMake()) ? path : QString();
}

// The path of a bench file, made on first use; empty when it could not be made.
const std::string &BenchFile(TBenchFile aFile)
{
    static std::map<TBenchFile, std::string> paths;
    const auto it = paths.find(aFile);
    if (it != paths.end())
        return it->second;
    QString path;
    switch (aFile) {
    case TBenchFile::Generated:
        path = MakeGeneratedFile(QStringLiteral("dxf_bench_generated_50mb.dxf"), [] { return GenerateDxf(50u << 20); });
        break;
    case TBenchFile::Survey:
        path = MakeSurveyFile();
        break;
    case TBenchFile::Writer:
        path = MakeWriterFile(QString::fromStdString(BenchFile(TBenchFile::Survey)));
        break;
    case TBenchFile::Names:
        path = MakeGeneratedFile(QStringLiteral("dxf_bench_names_50k.dxf"), [] { return GenerateNamesDxf(50000, 50000); });
        break;
    case TBenchFile::Custom:
        path = qEnvironmentVariable("DXF_BENCH_FILE");
        break;
    }
    return paths[aFile] = path.toStdString();
}

qint64 FileSize(TBenchFile aFile)
{
    return QFileInfo(QString::fromStdString(BenchFile(aFile))).size();
}

// GDAL's time per read of each file, for the ratio reported beside ours.
std::map<TBenchFile, double> &GdalSeconds()
{
    static std::map<TBenchFile, double> seconds;
    return seconds;
}

using benchsupport::PeakMemoryMB;

// Settles the heap before a timed read, outside the timing: what the benchmark before or the
// iteration before freed (GDAL's dataset, our model) lies in the allocator's fast free lists,
// and glibc merges all of them at the next large request, which would otherwise fall into the
// read timed next. A read in a fresh program (Carthis convert) finds no such backlog. One large
// request, given back at once, makes the allocator merge and sort them now.
void SettleHeap()
{
    void *block = std::malloc(size_t(64) << 10);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

void ReportCounters(benchmark::State &state, TBenchFile aFile, double peakMB)
{
    const qint64 size = FileSize(aFile);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / (1 << 20);
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_x_file"] = peakMB / (double(size) / (1 << 20));
}

// Skips the benchmark when its file could not be made.
bool HaveFile(benchmark::State &state, TBenchFile aFile)
{
    if (!BenchFile(aFile).empty())
        return true;
    state.SkipWithError(aFile == TBenchFile::Survey || aFile == TBenchFile::Writer
                            ? "could not make the survey map (python3-ezdxf missing?)"
                            : "could not make the bench file");
    return false;
}

void ReadIntoModel(TBenchFile aFile, std::shared_ptr<CmDocument> &doc)
{
    doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    // DXF_BENCH_READ_AHEAD_FROM=<bytes> reads files from that size on with the reading ahead.
    static const QByteArray readAheadFrom = qgetenv("DXF_BENCH_READ_AHEAD_FROM");
    if (!readAheadFrom.isEmpty())
        reader.ReadAheadFromBytes = readAheadFrom.toLongLong();
    reader.ReadDXF(QString::fromStdString(BenchFile(aFile)));
}

void PrintKindsOnce(TBenchFile aFile, const std::shared_ptr<CmDocument> &doc)
{
    static bool printed = false;
    if (printed || aFile != TBenchFile::Custom)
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
    std::printf("Entities read from %s:\n", BenchFile(aFile).c_str());
    for (const auto &[kind, count] : kinds) {
        const auto it = names.find(kind);
        std::printf("  %-22s %d\n", it != names.end() ? it->second : "kind", count);
    }
    std::printf("  %-22s %d\n", "blocks", doc->Get_Blocks()->Get_Count());
    std::printf("  %-22s %d\n", "layers", doc->Get_Layers()->Get_Count());
}

// Takes every call and makes nothing: the reader's own share of the full read.
struct TNullFactory : TCadModelEntityFactory
{
};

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

void BM_DxfTokenizerBare(benchmark::State &state, TBenchFile aFile)
{
    if (!HaveFile(state, aFile))
        return;
    auto read = [aFile] {
        TDxfTokenizer tk(QString::fromStdString(BenchFile(aFile)));
        std::string_view line;
        long lines = 0;
        while (tk.ReadLine(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    };
    for (auto _ : state)
        read();
    ReportCounters(state, aFile, PeakMemoryMB(read));
}

void BM_GdalDxfDriver(benchmark::State &state, TBenchFile aFile)
{
    if (!HaveFile(state, aFile))
        return;
    GDALAllRegister();
    long features = 0;
    auto read = [&features, aFile] {
        struct TClose { void operator()(GDALDataset *d) const { GDALClose(d); } };
        const char *drivers[] = {"DXF", nullptr};
        std::unique_ptr<GDALDataset, TClose> ds(
            GDALDataset::Open(BenchFile(aFile).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        features = 0;
        if (!ds)
            return;
        for (OGRLayer *layer : ds->GetLayers()) {
            layer->ResetReading();
            while (OGRFeatureUniquePtr feature{layer->GetNextFeature()})
                ++features;
        }
    };
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SettleHeap();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        read();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    GdalSeconds()[aFile] = seconds / double(state.iterations());
    state.counters["features"] = double(features);
    ReportCounters(state, aFile, PeakMemoryMB(read));
}

// Our reader into the full model is to take at most a fifth of GDAL's time on every file.
constexpr double DxfReaderAimOverGdal = 5.0;

void BM_DxfReaderFullModel(benchmark::State &state, TBenchFile aFile)
{
    if (!HaveFile(state, aFile))
        return;
    std::shared_ptr<CmDocument> doc;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset(); // freeing the model is not part of the read
        SettleHeap();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ReadIntoModel(aFile, doc);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    doc.reset();
    if (const auto gdal = GdalSeconds().find(aFile); gdal != GdalSeconds().end() && seconds > 0) {
        const double ratio = gdal->second / (seconds / double(state.iterations()));
        state.counters["x_gdal"] = ratio;
        state.SetLabel("x_gdal " + benchsupport::Fixed2(ratio) + " (aim >= " + benchsupport::Fixed1(DxfReaderAimOverGdal)
                       + ")" + (ratio < DxfReaderAimOverGdal ? ", OVER THE BUDGET" : ""));
    }
    ReportCounters(state, aFile, PeakMemoryMB([aFile] {
                       std::shared_ptr<CmDocument> d;
                       ReadIntoModel(aFile, d);
                   }));
    ReadIntoModel(aFile, doc);
    state.counters["entities"] = doc->Get_ModelSpace()->Get_Count();
    state.counters["layers"] = doc->Get_Layers()->Get_Count();
    state.counters["blocks"] = doc->Get_Blocks()->Get_Count();
    PrintKindsOnce(aFile, doc);
}

void BM_DxfReaderNoModel(benchmark::State &state, TBenchFile aFile)
{
    if (!HaveFile(state, aFile))
        return;
    auto read = [aFile] {
        TNullFactory factory;
        TCadModelDxfReader reader(&factory);
        reader.ReadDXF(QString::fromStdString(BenchFile(aFile)));
        benchmark::DoNotOptimize(reader.DxfReaderElementCount.load());
    };
    for (auto _ : state)
        read();
    ReportCounters(state, aFile, PeakMemoryMB(read));
}

void BM_DxflibParse(benchmark::State &state, TBenchFile aFile)
{
    if (!HaveFile(state, aFile))
        return;
    long entities = 0;
    auto read = [&entities, aFile] {
        TCountingAdapter adapter;
        DL_Dxf dxf;
        dxf.in(BenchFile(aFile), &adapter);
        entities = adapter.n;
    };
    for (auto _ : state)
        read();
    state.counters["entities"] = double(entities);
    ReportCounters(state, aFile, PeakMemoryMB(read));
}

// Every reader on every file; GDAL before ours, so that ours can report the ratio. The files are
// made when their first benchmark runs, so that a filter that leaves them out never makes them.
const bool gRegistered = [] {
    std::vector<TBenchFile> files = {TBenchFile::Generated, TBenchFile::Survey, TBenchFile::Writer, TBenchFile::Names};
    if (!qEnvironmentVariable("DXF_BENCH_FILE").isEmpty())
        files.push_back(TBenchFile::Custom);
    for (const TBenchFile file : files) {
        const std::string suffix = std::string("/") + BenchFileName(file);
        benchmark::RegisterBenchmark(("BM_DxfTokenizerBare" + suffix).c_str(), BM_DxfTokenizerBare, file)
            ->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_GdalDxfDriver" + suffix).c_str(), BM_GdalDxfDriver, file)
            ->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DxfReaderFullModel" + suffix).c_str(), BM_DxfReaderFullModel, file)
            ->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DxfReaderNoModel" + suffix).c_str(), BM_DxfReaderNoModel, file)
            ->Iterations(2)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DxflibParse" + suffix).c_str(), BM_DxflibParse, file)
            ->Iterations(2)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
