#include "PcxReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

thread_local QString tPcxLastError;

constexpr int kPcxHeaderSize = 128;
// Marker byte and 256 triples at the end of an 8-bit file.
constexpr qint64 kPcxTailPaletteSize = 769;
// The most memory the decoded rows may take, as for the other raster formats.
constexpr qint64 kPcxMaxPixelBytes = qint64(2) << 30;
// The most bytes one run of the compressed data produces (the count's six bits).
constexpr qint64 kPcxLongestRun = 63;

// Six-bit values of the palette standard PCX readers use for version 3 files (no palette kept).
constexpr std::array<std::array<quint8, 3>, 16> kPcxDefaultPalette = {{{0, 0, 0},
                                                                       {0, 0, 32},
                                                                       {0, 32, 0},
                                                                       {0, 32, 32},
                                                                       {32, 0, 0},
                                                                       {32, 0, 32},
                                                                       {32, 32, 0},
                                                                       {42, 42, 42},
                                                                       {21, 21, 21},
                                                                       {0, 0, 63},
                                                                       {0, 63, 0},
                                                                       {0, 63, 63},
                                                                       {63, 0, 0},
                                                                       {63, 0, 63},
                                                                       {63, 63, 0},
                                                                       {63, 63, 63}}};

struct TPcxHeader
{
    quint8 Manufacturer = 0;
    quint8 Version = 0;
    quint8 Encoding = 0;
    quint8 BitsPerPixel = 0;
    quint16 Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;
    quint8 Planes = 0;
    quint16 BytesPerLine = 0;
};

// Block reads of the file; past its end every byte reads as 0.
class TPcxByteReader
{
public:
    explicit TPcxByteReader(QFile &aFile) : fFile(aFile), fBuffer(kBlock, 0) {}

    quint8 Next()
    {
        if (fPos == fFilled) {
            Fill();
            if (fFilled == 0)
                return 0;
        }
        return quint8(fBuffer[fPos++]);
    }

    quint16 Next16()
    {
        const quint8 low = Next();
        return quint16(low | (Next() << 8));
    }

    void Seek(qint64 aOffset)
    {
        if (!fFile.seek(aOffset))
            throw EPcxError(QStringLiteral("%1: cannot read at byte %2.").arg(fFile.fileName()).arg(aOffset));
        fPos = fFilled = 0;
        fAtEnd = false;
    }

private:
    static constexpr qint64 kBlock = 65536;

    void Fill()
    {
        fPos = fFilled = 0;
        if (fAtEnd)
            return;
        const qint64 got = fFile.read(fBuffer.data(), kBlock);
        if (got < 0)
            throw EPcxError(QStringLiteral("%1: read error: %2").arg(fFile.fileName(), fFile.errorString()));
        if (got == 0)
            fAtEnd = true;
        fFilled = got;
    }

    QFile &fFile;
    std::vector<char> fBuffer;
    qint64 fPos = 0, fFilled = 0;
    bool fAtEnd = false;
};

[[noreturn]] void PcxRefuse(const QString &aFile, const QString &aText)
{
    tPcxLastError = aText;
    throw EPcxError(QStringLiteral("%1: %2").arg(aFile, aText));
}

// A palette value of the file as a six-bit value.
quint8 PcxPaletteValue(quint8 aValue, quint8 aVersion)
{
    int v = aValue;
    if (aVersion == 2 && v < 4)
        v *= 85;
    return quint8(v >> 2);
}

} // namespace

QString PcxLastError()
{
    return tPcxLastError;
}

void LoadPcxToBitmap(const QString &FileName, QImage &Bitmap)
{
    tPcxLastError.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPcxError(QStringLiteral("%1: %2").arg(FileName, file.errorString()));
    const qint64 fileSize = file.size();
    TPcxByteReader in(file);

    TPcxHeader h;
    h.Manufacturer = in.Next();
    h.Version = in.Next();
    h.Encoding = in.Next();
    h.BitsPerPixel = in.Next();
    h.Xmin = in.Next16();
    h.Ymin = in.Next16();
    h.Xmax = in.Next16();
    h.Ymax = in.Next16();
    in.Next16(); // resolutions, not used
    in.Next16();
    std::array<std::array<quint8, 3>, 16> palette{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            palette[i][c] = PcxPaletteValue(in.Next(), h.Version);
    in.Next(); // reserved
    h.Planes = in.Next();
    h.BytesPerLine = in.Next16();
    in.Next16(); // palette kind, not used
    for (int i = 70; i < kPcxHeaderSize; ++i)
        in.Next(); // filler: the picture's data starts at byte 128

    if (h.Manufacturer != 10 || fileSize < kPcxHeaderSize)
        PcxRefuse(FileName, QStringLiteral("Not a PCX file, or header read error."));
    switch (h.BitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        PcxRefuse(FileName, QStringLiteral("Not a valid PCX file!"));
    }
    const bool mono = h.BitsPerPixel == 1 && h.Planes == 1;
    const bool planar16 = h.BitsPerPixel == 1 && h.Planes >= 2 && h.Planes <= 4;
    const bool indexed = h.BitsPerPixel == 8 && h.Planes == 1;
    const bool rgb = h.BitsPerPixel == 8 && h.Planes == 3;
    if (!mono && !planar16 && !indexed && !rgb)
        PcxRefuse(FileName, QStringLiteral("Unsupported PCX layout: %1 bits per pixel in %2 planes.")
                                .arg(h.BitsPerPixel)
                                .arg(h.Planes));
    if (h.Xmax < h.Xmin || h.Ymax < h.Ymin || h.BytesPerLine == 0)
        PcxRefuse(FileName, QStringLiteral("Invalid PCX picture size."));
    const int width = h.Xmax - h.Xmin + 1;
    const int height = h.Ymax - h.Ymin + 1;
    // Each plane's line holds the whole width: the picture is no wider than its data.
    if ((h.BitsPerPixel == 1 ? qint64(h.BytesPerLine) * 8 : qint64(h.BytesPerLine)) < width)
        PcxRefuse(FileName, QStringLiteral("Invalid PCX picture size."));
    const qint64 rowBytes = qint64(h.BytesPerLine) * h.Planes;
    const qint64 paletteBytes = indexed ? kPcxTailPaletteSize : 0;
    if (fileSize - kPcxHeaderSize - paletteBytes < 0)
        PcxRefuse(FileName, QStringLiteral("The PCX palette lies outside the file."));
    // Even at the longest runs the data could not fill the rows the header gives.
    if (rowBytes * height > (fileSize - kPcxHeaderSize - paletteBytes + 1) * kPcxLongestRun)
        PcxRefuse(FileName, QStringLiteral("The PCX header gives a picture larger than the file holds."));
    // Runs let a file of some megabytes fill gigabytes: the picture's memory has a limit of its own.
    if (rowBytes * height > kPcxMaxPixelBytes)
        PcxRefuse(FileName, QStringLiteral("The PCX picture is too large to load."));

    if (h.Version == 3)
        for (int i = 0; i < 16; ++i)
            palette[i] = kPcxDefaultPalette[i];

    QImage::Format format = QImage::Format_Indexed8;
    if (mono)
        format = QImage::Format_Mono;
    else if (rgb)
        format = QImage::Format_RGB888;
    QImage image(width, height, format);
    if (image.isNull())
        throw EPcxError(QStringLiteral("%1: not enough memory for a picture of %2 x %3 pixels.")
                            .arg(FileName)
                            .arg(width)
                            .arg(height));
    // Rows shorter than the scanline leave the rest of it blank.
    image.fill(0);
    if (mono) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if (planar16) {
        QList<QRgb> colors;
        for (int i = 0; i < 16; ++i)
            colors.append(qRgb(palette[i][0] * 4 + 3, palette[i][1] * 4 + 3, palette[i][2] * 4 + 3));
        image.setColorTable(colors);
    } else if (indexed) {
        // The palette is taken whatever its marker byte says.
        in.Seek(fileSize - kPcxTailPaletteSize);
        in.Next();
        // Full eight bits of each value: six bits and "times four" would darken every colour
        // (white would show as 252, 252, 252).
        QList<QRgb> colors;
        for (int i = 0; i < 256; ++i) {
            int rgb[3];
            for (int &c : rgb) {
                c = in.Next();
                if (h.Version == 2 && c < 4)
                    c *= 85;
            }
            colors.append(qRgb(rgb[0], rgb[1], rgb[2]));
        }
        image.setColorTable(colors);
        in.Seek(kPcxHeaderSize);
    }

    std::vector<quint8> row(size_t(rowBytes), 0);
    std::vector<quint8> pixels(planar16 ? size_t(h.BytesPerLine) * 8 : 0);
    for (int y = 0; y < height; ++y) {
        // Decode one row of every plane; a run beyond the row's end is dropped.
        qint64 produced = 0;
        while (produced < rowBytes) {
            const quint8 b = in.Next();
            if (b >= 192) {
                const int count = b & 0x3F;
                const quint8 value = in.Next();
                const qint64 n = std::min<qint64>(count, rowBytes - produced);
                std::memset(row.data() + produced, value, size_t(n));
                produced += n;
            } else {
                row[size_t(produced++)] = b;
            }
        }
        uchar *line = image.scanLine(y);
        if (mono) {
            std::memcpy(line, row.data(), size_t(std::min<qint64>(h.BytesPerLine, image.bytesPerLine())));
        } else if (planar16) {
            std::fill(pixels.begin(), pixels.end(), 0);
            for (int p = 0; p < h.Planes; ++p) {
                const quint8 *plane = row.data() + size_t(p) * h.BytesPerLine;
                for (int i = 0; i < h.BytesPerLine; ++i)
                    for (int bit = 0; bit < 8; ++bit)
                        if (plane[i] & (0x80 >> bit))
                            pixels[size_t(i) * 8 + bit] |= quint8(1 << p);
            }
            std::memcpy(line, pixels.data(), size_t(std::min<qint64>(width, qint64(pixels.size()))));
        } else if (indexed) {
            std::memcpy(line, row.data(), size_t(std::min<qint64>(h.BytesPerLine, width)));
        } else {
            const int n = std::min<int>(width, h.BytesPerLine);
            const quint8 *r = row.data();
            const quint8 *g = r + h.BytesPerLine;
            const quint8 *b = g + h.BytesPerLine;
            for (int x = 0; x < n; ++x) {
                line[x * 3] = r[x];
                line[x * 3 + 1] = g[x];
                line[x * 3 + 2] = b[x];
            }
        }
    }
    Bitmap = std::move(image);
}
