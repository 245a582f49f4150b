// The editor's raster loading, each beside its peer in the same run:
// - the PCX reader on 4000 x 3000 pictures of three layouts (one-bit, 8-bit with palette, 24-bit
//   in three planes) beside FreeImage reading the same files (aim: at most 1x);
// - the whole loading chain on a 4000 x 3000 LZW TIFF and a PNG beside a bare FreeImage load of
//   the same file (aim: at most 1.1x).
// The files are made at run time into the build folder (fixed pattern), never committed.
#include "BenchApplication.h"
#include "PcxReader.h"
#include "RasterImageConvert.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

constexpr int RasterBenchW = 4000;
constexpr int RasterBenchH = 3000;

// Encodes one plane line in PCX runs.
void RasterBenchEncodeLine(QByteArray &aOut, const uchar *aLine, int aBytes)
{
    for (int i = 0; i < aBytes;) {
        int run = 1;
        while (i + run < aBytes && run < 63 && aLine[i + run] == aLine[i])
            ++run;
        if (run > 1 || aLine[i] >= 0xC0)
            aOut += char(0xC0 | run);
        aOut += char(aLine[i]);
        i += run;
    }
}

// A scanned-map-like pattern: long runs of background broken by lines and shaded areas.
uchar RasterBenchValue(int x, int y, int aChannel)
{
    if (x % 97 < 2 || y % 89 < 2)
        return uchar(20 + aChannel * 30);
    if ((x / 250 + y / 250) % 3 == 0)
        return uchar((x * 3 + y * (aChannel + 1)) & 0xFF);
    return uchar(230 - aChannel * 10);
}

// Writes a PCX of the layout: 1 bit and 1 plane, 8 bits and 1 plane, or 8 bits and 3 planes.
QString RasterBenchPcx(int aBits, int aPlanes)
{
    const QString dir = QStringLiteral(CARTHIS_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/raster_bench_%1x%2.pcx").arg(aBits).arg(aPlanes);
    if (QFileInfo::exists(path))
        return path;
    const int bpl = aBits == 1 ? ((RasterBenchW + 15) / 16) * 2 : RasterBenchW + (RasterBenchW & 1);
    QByteArray out(128, '\0');
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = char(aBits);
    out[8] = char((RasterBenchW - 1) & 0xFF);
    out[9] = char((RasterBenchW - 1) >> 8);
    out[10] = char((RasterBenchH - 1) & 0xFF);
    out[11] = char((RasterBenchH - 1) >> 8);
    out[12] = out[14] = char(300 & 0xFF);
    out[13] = out[15] = char(300 >> 8);
    out[65] = char(aPlanes);
    out[66] = char(bpl & 0xFF);
    out[67] = char(bpl >> 8);
    out[68] = 1;
    std::vector<uchar> line(size_t(bpl), 0);
    for (int y = 0; y < RasterBenchH; ++y)
        for (int p = 0; p < aPlanes; ++p) {
            std::fill(line.begin(), line.end(), uchar(0));
            for (int x = 0; x < RasterBenchW; ++x) {
                const uchar v = RasterBenchValue(x, y, p);
                if (aBits == 1) {
                    if (v > 128)
                        line[size_t(x / 8)] |= uchar(0x80 >> (x % 8));
                } else {
                    line[size_t(x)] = v;
                }
            }
            RasterBenchEncodeLine(out, line.data(), bpl);
        }
    if (aBits == 8 && aPlanes == 1) {
        out += char(12);
        for (int i = 0; i < 256; ++i)
            out += QByteArray(1, char(i)) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i / 2));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(out);
    return path;
}

// A 24-bit picture saved by FreeImage in the format given.
QString RasterBenchFreeImageFile(FREE_IMAGE_FORMAT aFormat, const char *aName, int aFlags)
{
    const QString dir = QStringLiteral(CARTHIS_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(aName);
    if (QFileInfo::exists(path))
        return path;
    FIBITMAP *b = FreeImage_Allocate(RasterBenchW, RasterBenchH, 24);
    for (int y = 0; y < RasterBenchH; ++y) {
        BYTE *line = FreeImage_GetScanLine(b, y);
        for (int x = 0; x < RasterBenchW; ++x) {
            line[x * 3 + FI_RGBA_RED] = RasterBenchValue(x, y, 0);
            line[x * 3 + FI_RGBA_GREEN] = RasterBenchValue(x, y, 1);
            line[x * 3 + FI_RGBA_BLUE] = RasterBenchValue(x, y, 2);
        }
    }
    FreeImage_Save(aFormat, b, QFile::encodeName(path).constData(), aFlags);
    FreeImage_Unload(b);
    return path;
}

QString RasterBenchPcxByArg(int aArg)
{
    switch (aArg) {
    case 0:
        return RasterBenchPcx(1, 1);
    case 1:
        return RasterBenchPcx(8, 1);
    default:
        return RasterBenchPcx(8, 3);
    }
}

void BM_PcxReader(benchmark::State &state)
{
    const QString path = RasterBenchPcxByArg(int(state.range(0)));
    for (auto _ : state) {
        QImage image;
        LoadPcxToBitmap(path, image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_PcxReader)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PcxFreeImagePeer(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(RasterBenchPcxByArg(int(state.range(0))));
    for (auto _ : state) {
        FIBITMAP *b = FreeImage_Load(FIF_PCX, path.constData(), 0);
        if (!b) {
            state.SkipWithError("FreeImage did not read the file");
            return;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(b));
        FreeImage_Unload(b);
    }
}
BENCHMARK(BM_PcxFreeImagePeer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

QString RasterBenchChainFile(int aArg)
{
    return aArg == 0 ? RasterBenchFreeImageFile(FIF_TIFF, "raster_bench_lzw.tif", TIFF_LZW)
                     : RasterBenchFreeImageFile(FIF_PNG, "raster_bench.png", PNG_DEFAULT);
}

void BM_RasterChain(benchmark::State &state)
{
    benchsupport::EnsureApplication();
    const QString path = RasterBenchChainFile(int(state.range(0)));
    for (auto _ : state) {
        QImage image;
        if (ConvertRasterImage(image, path) != 0) {
            state.SkipWithError("the chain did not load the file");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RasterChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RasterChainFreeImagePeer(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(RasterBenchChainFile(int(state.range(0))));
    for (auto _ : state) {
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.constData(), 0);
        FIBITMAP *b = FreeImage_Load(fif, path.constData(), 0);
        if (!b) {
            state.SkipWithError("FreeImage did not read the file");
            return;
        }
        benchmark::DoNotOptimize(FreeImage_GetBits(b));
        FreeImage_Unload(b);
    }
}
BENCHMARK(BM_RasterChainFreeImagePeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
