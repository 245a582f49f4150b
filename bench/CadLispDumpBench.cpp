// Reading the drawing back through the AutoLISP entity dump, beside the DXF roads for the same
// entities: (a) the link's dump reader (ReadLispDumpFile) on the dump the CAD host writes, (b) our
// DXF reader into a full model and (c) GDAL's DXF driver (open, every feature) on the DXF the host
// saves of the same drawing; and, end to end, ReadAllCadEntities against the host on the LISP
// road (the link's program run by the host, the dump written, read and removed).
//
// The drawing, made once per run into the build folder (bench/data): 100,000 entities of a survey
// mix (lines, LWPOLYLINEs with bulges, texts, circles, arcs, INSERTs with two ATTRIBs each, points)
// on a few layers, every fifth with "ARVEX" extended data, some of it with a "$xyz[" point. The
// host (platform 12) opens it, saves it as DXF and writes its LISP dump, outside the timing.
//
// The dump reader reports its time and peak memory over our DXF reader's (x_dxf_time,
// x_dxf_peak) and over GDAL's (x_gdal_time, x_gdal_peak); the others run first. Peak memory is
// measured in a forked child (BenchMemory.h).
#include "BenchApplication.h"
#include "BenchCadHostLink.h"
#include "BenchMemory.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkWait.h"
#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadHostLisp.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "DocumentCadHost.h"
#include "LispDumpReader.h"
#include "Registry.h"
#include "UserTempFolder.h"
#include "WaitClock.h"

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <time.h>

namespace {

constexpr int cEntities = 100000;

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

// The drawing the host opens: AC1015, code page 1250 (Polish letters as cp1250 bytes), a block
// with two attribute definitions, and cEntities model-space entities.
std::string GenerateDrawing()
{
    std::string s;
    s.reserve(size_t(cEntities) * 260);
    s += "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1250\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n5\n";
    for (const char *layer : {"0", "DROGI", "BUDYNKI", "OPISY", "DZIALKI"})
        s += std::string("0\nLAYER\n2\n") + layer + "\n70\n0\n62\n3\n6\nCONTINUOUS\n370\n-3\n";
    s += "0\nENDTAB\n0\nTABLE\n2\nAPPID\n70\n2\n0\nAPPID\n2\nACAD\n70\n0\n0\nAPPID\n2\nARVEX\n70\n0\n0\nENDTAB\n";
    s += "0\nENDSEC\n";
    s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nPUNKT\n70\n2\n10\n0.0\n20\n0.0\n30\n0.0\n3\nPUNKT\n"
         "0\nCIRCLE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n40\n0.5\n"
         "0\nATTDEF\n8\n0\n10\n1.5\n20\n0.0\n30\n0.0\n40\n0.5\n1\n\n3\nNumer\n2\nNR\n70\n0\n"
         "0\nATTDEF\n8\n0\n10\n1.5\n20\n-1.0\n30\n0.0\n40\n0.5\n1\n\n3\nOpis\n2\nOPIS\n70\n0\n"
         "0\nENDBLK\n8\n0\n0\nENDSEC\n";
    s += "0\nSECTION\n2\nENTITIES\n";
    const char *layers[] = {"DROGI", "BUDYNKI", "OPISY", "DZIALKI", "0"};
    unsigned handle = 0x100;
    char buf[64];
    auto head = [&](const char *kind, const char *layer) {
        G(s, "0", kind);
        std::snprintf(buf, sizeof buf, "%X", handle++);
        G(s, "5", buf);
        G(s, "8", layer);
    };
    for (int i = 0; i < cEntities; ++i) {
        const double x = 7500000.0 + double(i % 1000) * 1.25, y = 5600000.0 + double(i / 1000) * 0.75;
        const char *layer = layers[i % 5];
        // Of every 20 entities: 4 lines, 4 polylines, 3 texts, 2 circles, 2 arcs, 2 block
        // references with attributes, 3 points.
        switch (i % 20) {
        case 0: case 5: case 10: case 15:
            head("LINE", layer);
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0);
            GN(s, "11", x + 3.5); GN(s, "21", y + 1.25); GN(s, "31", 0.0);
            break;
        case 1: case 6: case 11: case 16: {
            head("LWPOLYLINE", layer);
            const int n = 4 + i % 5;
            G(s, "90", std::to_string(n).c_str());
            G(s, "70", i % 2 ? "1" : "0");
            for (int k = 0; k < n; ++k) {
                GN(s, "10", x + k * 2.0);
                GN(s, "20", y + (k % 2) * 1.5);
                if (k % 3 == 1)
                    GN(s, "42", 0.25 + 0.125 * (k % 2));
            }
            break;
        }
        case 2: case 9: case 17:
            head("TEXT", "OPISY");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 1.8);
            std::snprintf(buf, sizeof buf, "Dz. %d/%d \xAF\xF3\xB3ta", 100 + i % 900, 1 + i % 7);
            G(s, "1", buf);
            GN(s, "50", 30.0);
            if (i % 3 == 0) {
                G(s, "72", "1");
                GN(s, "11", x + 1.0); GN(s, "21", y); GN(s, "31", 0.0);
                G(s, "73", "2");
            }
            break;
        case 3: case 13:
            head("CIRCLE", layer);
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 2.5);
            break;
        case 4: case 14:
            head("ARC", layer);
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 4.0);
            GN(s, "50", 15.0); GN(s, "51", 200.0);
            break;
        case 7: case 19: {
            head("INSERT", "OPISY");
            G(s, "66", "1");
            G(s, "2", "PUNKT");
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 0.0);
            GN(s, "41", 2.0); GN(s, "42", 2.0); GN(s, "43", 1.0); GN(s, "50", 45.0);
            head("ATTRIB", "OPISY");
            GN(s, "10", x + 3.0); GN(s, "20", y); GN(s, "30", 0.0); GN(s, "40", 1.0);
            std::snprintf(buf, sizeof buf, "%d", 1000 + i);
            G(s, "1", buf);
            G(s, "2", "NR");
            G(s, "70", "0");
            head("ATTRIB", "OPISY");
            GN(s, "10", x + 3.0); GN(s, "20", y - 2.0); GN(s, "30", 0.0); GN(s, "40", 1.0);
            G(s, "1", "s\xB3up graniczny");
            G(s, "2", "OPIS");
            G(s, "70", "0");
            G(s, "0", "SEQEND");
            G(s, "8", "OPISY");
            break;
        }
        default:
            head("POINT", layer);
            GN(s, "10", x); GN(s, "20", y); GN(s, "30", 101.25 + i % 10);
            break;
        }
        // Extended data on every fifth entity (not on the block references, whose ATTRIBs
        // came last); on every fifteenth with a "$xyz[" point.
        if (i % 5 == 3) {
            G(s, "1001", "ARVEX");
            std::snprintf(buf, sizeof buf, "ID=%d;NR=%d/%d", i, 100 + i % 900, 1 + i % 7);
            G(s, "1000", buf);
            if (i % 15 == 3) {
                G(s, "1000", ";POS=$xyz[");
                GN(s, "1011", x); GN(s, "1021", y); GN(s, "1031", 0.0);
                G(s, "1000", "]");
            }
        }
    }
    s += "0\nENDSEC\n0\nEOF\n";
    return s;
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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(aData.data(), qint64(aData.size())) != qint64(aData.size()))
        return false;
    f.close();
    QFile::remove(aPath);
    return QFile::rename(part, aPath);
}

// The link's dump program as the host recognises it: every entity, the first application's
// extended data with its points as text, each group a code line and a value line.
QString DumpProgram(const QString &aDump)
{
    return QStringLiteral(
               "(defun _dxf (a b) (cdr (assoc a b)))\n"
               "(defun _zapisz (en / el k v x)\n"
               "  (setq el (entget en '(\"*\")))\n"
               "  (foreach g el\n"
               "    (setq k (car g) v (cdr g))\n"
               "    (write-line (itoa k) ff)\n"
               "    (cond\n"
               "      ((= k -3)\n"
               "       (setq x (list (car (car v))))\n"
               "       (foreach i (cdr (car v))\n"
               "         (if (member (car i) '(1010 1011))\n"
               "           (setq x (append x (list (list (car i) (strcat (rtos (cadr i) 2 8) \" \" "
               "(rtos (caddr i) 2 8) \" \" (rtos (cadddr i) 2 8))))))\n"
               "           (setq x (append x (list i)))))\n"
               "       (princ (list x) ff))\n"
               "      ((= (type v) 'LIST)\n"
               "       (princ (strcat \"(\" (rtos (car v) 2 8) \" \" (rtos (cadr v) 2 8)\n"
               "                      (if (caddr v) (strcat \" \" (rtos (caddr v) 2 8)) \"\") \")\") ff))\n"
               "      ((= (type v) 'REAL) (princ (rtos v 2 8) ff))\n"
               "      (T (princ v ff)))\n"
               "    (write-line \"\" ff)))\n"
               "(setq selset (ssget \"_X\"))\n"
               "(if selset\n"
               "  (progn\n"
               "    (setq ff (open \"@DUMP@\" \"w\") i 0)\n"
               "    (while (setq en (ssname selset i))\n"
               "      (_zapisz en)\n"
               "      (cond\n"
               "        ((= (_dxf 0 (entget en)) \"POLYLINE\")\n"
               "         (setq en (entnext en))\n"
               "         (while (= (_dxf 0 (entget en)) \"VERTEX\") (_zapisz en) (setq en (entnext en))))\n"
               "        ((and (= (_dxf 0 (entget en)) \"INSERT\") (= (_dxf 66 (entget en)) 1))\n"
               "         (setq en (entnext en))\n"
               "         (while (= (_dxf 0 (entget en)) \"ATTRIB\") (_zapisz en) (setq en (entnext en)))))\n"
               "      (setq i (1+ i)))\n"
               "    (close ff)))\n")
        .replace(QStringLiteral("@DUMP@"), aDump);
}

// The files of the run: the drawing opened by the host, the DXF it saved and the dump it wrote.
struct TBenchFiles {
    QString Drawing, Dxf, Dump;
    std::string Error; // why they could not be made
};

const TBenchFiles &Files()
{
    static const TBenchFiles files = [] {
        TBenchFiles f;
        f.Drawing = DataDir() + QStringLiteral("/lispdump_bench_drawing.dxf");
        f.Dxf = DataDir() + QStringLiteral("/lispdump_bench_saved.dxf");
        f.Dump = DataDir() + QStringLiteral("/lispdump_bench_dump.txt");
        benchsupport::EnsureApplication();
        if (!WriteWhole(f.Drawing, GenerateDrawing())) {
            f.Error = "could not write the drawing";
            return f;
        }
        try {
            TDocumentCadHost host(cadAcad);
            host.OpenDrawing(f.Drawing);
            host.SaveDrawing(f.Dxf);
            QFile::remove(f.Dump);
            if (!host.RunLispProgram(DumpProgram(f.Dump)) || !QFileInfo::exists(f.Dump))
                f.Error = "the host wrote no dump: " + host.Trace().join(QLatin1Char('\n')).right(400).toStdString();
        } catch (const std::exception &e) {
            f.Error = std::string("the host failed: ") + e.what();
        }
        return f;
    }();
    return files;
}

bool HaveFiles(benchmark::State &state)
{
    if (Files().Error.empty())
        return true;
    state.SkipWithError(Files().Error.c_str());
    return false;
}

// Time per read and peak memory of each road, for the ratios the dump reader reports. The
// ratios take the fastest read of each road, wall clock and processor time: on a shared machine
// the mean carries the other users' load.
struct TFigure {
    double Seconds = 0;
    double CpuSeconds = 0;
    double PeakMB = 0;
};

std::map<std::string, TFigure> &Figures()
{
    static std::map<std::string, TFigure> figures;
    return figures;
}

double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using benchsupport::PeakMemoryMB;

// Runs aRead once per iteration, timed; what it returns (the model read) is freed outside the
// timing. Notes the fastest read and the peak memory under aName.
template <typename TRead>
void Measure(benchmark::State &state, const char *aName, const QString &aFile, TRead aRead)
{
    TFigure &figure = Figures()[aName];
    figure = TFigure{1e30, 1e30, 0};
    for (auto _ : state) {
        const double cpu = CpuNow();
        const auto start = std::chrono::steady_clock::now();
        auto read = aRead();
        figure.Seconds = std::min(figure.Seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        figure.CpuSeconds = std::min(figure.CpuSeconds, CpuNow() - cpu);
        state.PauseTiming();
        read.reset();
        state.ResumeTiming();
    }
    figure.PeakMB = PeakMemoryMB([&aRead] { aRead(); });
    const double fileMB = double(QFileInfo(aFile).size()) / (1 << 20);
    state.counters["file_MB"] = fileMB;
    state.counters["peak_MB"] = figure.PeakMB;
    state.counters["fastest_ms"] = figure.Seconds * 1000;
    state.SetBytesProcessed(state.iterations() * QFileInfo(aFile).size());
}

// Marks the run failed when a road read another number of entities than the drawing has.
void SkipWithCount(benchmark::State &state, const char *aWhat, int aCount)
{
    static std::string message;
    message = aWhat + std::to_string(aCount) + " entities, not " + std::to_string(cEntities);
    state.SkipWithError(message.c_str());
}

int Count(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    return aEntities ? aEntities->Get_Count() : 0;
}

void BM_LispDumpPeerDxfReader(benchmark::State &state)
{
    if (!HaveFiles(state))
        return;
    int entities = 0;
    Measure(state, "dxf", Files().Dxf, [&entities] {
        auto doc = CmDocument::Create();
        TCadModelDxfReader(doc).ReadDXF(Files().Dxf);
        entities = doc->Get_ModelSpace()->Get_Count();
        return doc;
    });
    state.counters["entities"] = entities;
}

void BM_LispDumpPeerGdalDxf(benchmark::State &state)
{
    if (!HaveFiles(state))
        return;
    GDALAllRegister();
    long features = 0;
    Measure(state, "gdal", Files().Dxf, [&features] {
        struct TClose {
            void operator()(GDALDataset *d) const { GDALClose(d); }
        };
        const char *drivers[] = {"DXF", nullptr};
        std::unique_ptr<GDALDataset, TClose> ds(
            GDALDataset::Open(Files().Dxf.toStdString().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        features = 0;
        if (ds) {
            for (OGRLayer *layer : ds->GetLayers()) {
                layer->ResetReading();
                while (OGRFeatureUniquePtr feature{layer->GetNextFeature()})
                    ++features;
            }
        }
        return ds;
    });
    state.counters["features"] = double(features);
}

void BM_LispDumpReader(benchmark::State &state)
{
    if (!HaveFiles(state))
        return;
    int entities = 0;
    Measure(state, "dump", Files().Dump, [&entities] {
        std::shared_ptr<ICadModelEntities> read;
        ReadLispDumpFile(Files().Dump, read);
        entities = Count(read);
        return read;
    });
    state.counters["entities"] = entities;
    if (entities != cEntities)
        SkipWithCount(state, "the dump gave ", entities);
    const TFigure &dump = Figures()["dump"];
    for (const char *peer : {"dxf", "gdal"}) {
        const auto it = Figures().find(peer);
        if (it == Figures().end() || it->second.Seconds <= 0 || it->second.CpuSeconds <= 0)
            continue;
        const std::string x = std::string("x_") + peer;
        state.counters[x + "_time"] = dump.Seconds / it->second.Seconds;
        state.counters[x + "_cpu"] = dump.CpuSeconds / it->second.CpuSeconds;
        if (it->second.PeakMB > 0)
            state.counters[x + "_peak"] = dump.PeakMB / it->second.PeakMB;
    }
}

// The link over automation, connected to a host that has the drawing open.
class TLinkToHost : public benchsupport::TBenchCadHostLink
{
public:
    TLinkToHost() : TBenchCadHostLink(true, Files().Drawing) {}
};

// The real clock, with the time the link slept in it summed.
class TCountingClock : public IWaitClock
{
public:
    explicit TCountingClock(std::shared_ptr<IWaitClock> aReal) : FReal(std::move(aReal)) {}
    qint64 NowMs() override { return FReal->NowMs(); }
    void Sleep(int aMs) override
    {
        SleptMs += aMs;
        FReal->Sleep(aMs);
    }
    int TimerInterval(int aMs) override { return FReal->TimerInterval(aMs); }
    std::unique_ptr<IWaitTimer> CreateTimer(TWaitTimerKind aKind, int aIntervalMs,
                                            std::function<void()> aOnTimeout) override
    {
        return FReal->CreateTimer(aKind, aIntervalMs, std::move(aOnTimeout));
    }
    qint64 SleptMs = 0;

private:
    std::shared_ptr<IWaitClock> FReal;
};

void BM_LispDumpReadAllCadEntities(benchmark::State &state)
{
    if (!HaveFiles(state))
        return;
    TLinkToHost link;
    auto clock = std::make_shared<TCountingClock>(SetWaitClock(nullptr));
    const std::shared_ptr<IWaitClock> previous = SetWaitClock(clock);
    int entities = 0;
    double fastest = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::shared_ptr<ICadModelEntities> read;
        ReadAllCadEntities(read);
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        entities = Count(read);
        state.PauseTiming();
        read.reset(); // freeing the entities is not part of the read
        state.ResumeTiming();
    }
    SetWaitClock(previous);
    state.counters["entities"] = entities;
    state.counters["slept_ms"] = double(clock->SleptMs) / double(state.iterations());
    state.counters["fastest_ms"] = fastest * 1000;
    // The whole road over the dump reader's share of it.
    if (const auto dump = Figures().find("dump"); dump != Figures().end() && dump->second.Seconds > 0)
        state.counters["x_dump_read"] = fastest / dump->second.Seconds;
    if (entities != cEntities) {
        std::fprintf(stderr, "%s\n", qPrintable(link.Host().Trace().join(QLatin1Char('\n')).right(3000)));
        SkipWithCount(state, "ReadAllCadEntities gave ", entities);
    }
}

// The peers first, so that the dump reader can report its ratios; the end-to-end read last.
const bool gLispDumpRegistered = [] {
    benchmark::RegisterBenchmark("BM_LispDumpPeerDxfReader", BM_LispDumpPeerDxfReader)
        ->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LispDumpPeerGdalDxf", BM_LispDumpPeerGdalDxf)
        ->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LispDumpReader", BM_LispDumpReader)
        ->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LispDumpReadAllCadEntities", BM_LispDumpReadAllCadEntities)
        ->Iterations(2)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
