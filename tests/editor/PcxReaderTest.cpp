// The PCX reader: files of each layout written by Pillow compared pixel by pixel with the PNG
// Pillow wrote of the same picture; hand-made files for the header cases, the runs, the palettes
// and the layouts that are refused; the fuzz corpus replayed.
#include "PcxReader.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A PCX file built byte by byte: the header's fields, then the given data.
struct TPcxFixture
{
    quint8 Manufacturer = 10, Version = 5, Encoding = 1, Bpp = 8, Planes = 1;
    quint16 Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0, BytesPerLine = 0;
    std::vector<std::array<quint8, 3>> HeaderPalette = std::vector<std::array<quint8, 3>>(16, {0, 0, 0});
    QByteArray Data;

    QByteArray Bytes() const
    {
        QByteArray b(128, '\0');
        const auto put16 = [&](int at, quint16 v) {
            b[at] = char(v & 0xFF);
            b[at + 1] = char(v >> 8);
        };
        b[0] = char(Manufacturer);
        b[1] = char(Version);
        b[2] = char(Encoding);
        b[3] = char(Bpp);
        put16(4, Xmin);
        put16(6, Ymin);
        put16(8, Xmax);
        put16(10, Ymax);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                b[16 + i * 3 + c] = char(HeaderPalette[size_t(i)][size_t(c)]);
        b[65] = char(Planes);
        put16(66, BytesPerLine);
        return b + Data;
    }
};

QString PcxWrite(QTemporaryDir &aDir, const QString &aName, const QByteArray &aBytes)
{
    const QString path = aDir.filePath(aName);
    testsupport::WriteFileBytes(path, aBytes);
    return path;
}

// Each pixel of both pictures as RGB.
void PcxExpectSamePixels(const QImage &aRead, const QImage &aExpected, const std::string &aWhat)
{
    ASSERT_EQ(aRead.size(), aExpected.size()) << aWhat;
    int differing = 0;
    for (int y = 0; y < aRead.height(); ++y)
        for (int x = 0; x < aRead.width(); ++x)
            if ((aRead.pixel(x, y) & 0xFFFFFF) != (aExpected.pixel(x, y) & 0xFFFFFF) && ++differing <= 3)
                ADD_FAILURE() << aWhat << ": pixel " << x << "," << y << " is " << std::hex << aRead.pixel(x, y)
                              << ", expected " << aExpected.pixel(x, y);
    EXPECT_EQ(differing, 0) << aWhat;
}

} // namespace

TEST(PcxReader, ReadsEachLayoutPillowWritesPixelForPixel)
{
    struct Case
    {
        const char *Name;
        QImage::Format Format;
    };
    const Case cases[] = {{"pcx-mono", QImage::Format_Mono},
                          {"pcx-gray", QImage::Format_Indexed8},
                          {"pcx-palette", QImage::Format_Indexed8},
                          {"pcx-rgb", QImage::Format_RGB888},
                          {"pcx-runs", QImage::Format_Indexed8}};
    for (const Case &c : cases) {
        const QString base = testsupport::DataPath(QStringLiteral("editor/rasters/%1").arg(QLatin1String(c.Name)));
        QImage read;
        LoadPcxToBitmap(base + QStringLiteral(".pcx"), read);
        EXPECT_EQ(read.format(), c.Format) << c.Name;
        EXPECT_TRUE(PcxLastError().isEmpty());
        const QImage expected(base + QStringLiteral(".png"));
        ASSERT_FALSE(expected.isNull()) << c.Name;
        PcxExpectSamePixels(read, expected, c.Name);
    }
}

TEST(PcxReader, HeaderRefusalsLeaveTheBitmapAsItWas)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *Name;
        quint8 Manufacturer, Bpp, Planes;
        const char *Error;
    };
    const Case cases[] = {
        {"first-byte.pcx", 11, 8, 1, "Not a PCX file, or header read error."},
        {"two-bits.pcx", 10, 2, 1, "Not a valid PCX file!"},
        // These pass the header check but are layouts the reader does not decode.
        {"four-bits.pcx", 10, 4, 1, "Unsupported PCX layout: 4 bits per pixel in 1 planes."},
        {"sixteen-bits.pcx", 10, 16, 1, "Unsupported PCX layout: 16 bits per pixel in 1 planes."},
        {"twentyfour-bits.pcx", 10, 24, 1, "Unsupported PCX layout: 24 bits per pixel in 1 planes."},
        {"thirtytwo-bits.pcx", 10, 32, 1, "Unsupported PCX layout: 32 bits per pixel in 1 planes."},
        {"eight-bits-two-planes.pcx", 10, 8, 2, "Unsupported PCX layout: 8 bits per pixel in 2 planes."},
        {"one-bit-five-planes.pcx", 10, 1, 5, "Unsupported PCX layout: 1 bits per pixel in 5 planes."},
    };
    for (const Case &c : cases) {
        TPcxFixture f;
        f.Manufacturer = c.Manufacturer;
        f.Bpp = c.Bpp;
        f.Planes = c.Planes;
        f.Xmax = 3;
        f.Ymax = 1;
        f.BytesPerLine = 4;
        f.Data = QByteArray(2000, '\0');
        const QString path = PcxWrite(dir, QString::fromLatin1(c.Name), f.Bytes());
        QImage bitmap(7, 5, QImage::Format_RGB32);
        bitmap.fill(Qt::red);
        try {
            LoadPcxToBitmap(path, bitmap);
            ADD_FAILURE() << c.Name << " was read";
        } catch (const EPcxError &e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
        EXPECT_EQ(PcxLastError(), QString::fromLatin1(c.Error)) << c.Name;
        EXPECT_EQ(bitmap.size(), QSize(7, 5)) << c.Name;
        EXPECT_EQ(bitmap.pixel(0, 0), QColor(Qt::red).rgb()) << c.Name;
    }
}

TEST(PcxReader, SizesAndPaletteAreCheckedAgainstTheFile)
{
    QTemporaryDir dir;
    QImage bitmap;
    // 65535 x 65535 pixels promised by a file of a few hundred bytes.
    TPcxFixture huge;
    huge.Bpp = 1;
    huge.Xmax = huge.Ymax = 65534;
    huge.BytesPerLine = 8192;
    huge.Data = QByteArray(100, char(0xFF));
    EXPECT_THROW(LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("huge.pcx"), huge.Bytes()), bitmap), EPcxError);
    EXPECT_EQ(PcxLastError(), QStringLiteral("The PCX header gives a picture larger than the file holds."));
    // 46341 x 46341 bytes (just over 2 GiB) from a file long enough to hold them in runs: the
    // file is sparse, so it takes no room on the disk.
    TPcxFixture runs;
    runs.Xmax = runs.Ymax = 46340;
    runs.BytesPerLine = 46342;
    const QString runsPath = PcxWrite(dir, QStringLiteral("runs.pcx"), runs.Bytes());
    {
        QFile file(runsPath);
        ASSERT_TRUE(file.resize(qint64(46342) * 46341 / 63 + 2048));
    }
    EXPECT_THROW(LoadPcxToBitmap(runsPath, bitmap), EPcxError);
    EXPECT_EQ(PcxLastError(), QStringLiteral("The PCX picture is too large to load."));
    EXPECT_TRUE(bitmap.isNull());
    // An 8-bit file too short to hold its 769-byte palette.
    TPcxFixture shortPal;
    shortPal.Xmax = shortPal.Ymax = 1;
    shortPal.BytesPerLine = 2;
    shortPal.Data = QByteArray(20, '\x01');
    EXPECT_THROW(LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("short.pcx"), shortPal.Bytes()), bitmap), EPcxError);
    EXPECT_EQ(PcxLastError(), QStringLiteral("The PCX palette lies outside the file."));
    // Xmax below Xmin.
    TPcxFixture inverted;
    inverted.Bpp = 1;
    inverted.Xmin = 5;
    inverted.Xmax = 4;
    inverted.BytesPerLine = 2;
    inverted.Data = QByteArray(10, '\0');
    EXPECT_THROW(LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("inv.pcx"), inverted.Bytes()), bitmap), EPcxError);
    EXPECT_TRUE(bitmap.isNull());
    EXPECT_THROW(LoadPcxToBitmap(dir.filePath(QStringLiteral("missing.pcx")), bitmap), EPcxError);
}

TEST(PcxReader, WidthRunsAndEightBitPalette)
{
    QTemporaryDir dir;
    // Xmin 0, Xmax 99: 100 pixels wide; one row made of runs 0xC3 0x55 (three bytes 0x55) and
    // literals; a run longer than the row is cut at the row's end.
    TPcxFixture f;
    f.Xmax = 99;
    f.Ymax = 1;
    f.BytesPerLine = 100;
    QByteArray data;
    data += "\xC3\x55";
    data += char(0x07);
    data += char(0x07);
    for (int i = 0; i < 3; ++i)
        data += "\xE0\x09"; // 32 bytes each from byte 5: the last one's byte past the row is dropped
    data += "\xC5\x21";     // second row: 5 x 0x21, then 95 literal 0x02
    data += QByteArray(95, '\x02');
    f.Data = data;
    // The 256-colour palette after a marker byte that is not 12: it is taken all the same.
    QByteArray tail(1, char(0x0B));
    for (int i = 0; i < 256; ++i)
        tail += QByteArray(1, char(i)) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i / 2));
    QImage bitmap;
    LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("runs.pcx"), f.Bytes() + tail), bitmap);
    ASSERT_EQ(bitmap.size(), QSize(100, 2));
    ASSERT_EQ(bitmap.format(), QImage::Format_Indexed8);
    EXPECT_EQ(bitmap.pixelIndex(0, 0), 0x55);
    EXPECT_EQ(bitmap.pixelIndex(2, 0), 0x55);
    EXPECT_EQ(bitmap.pixelIndex(3, 0), 0x07);
    EXPECT_EQ(bitmap.pixelIndex(4, 0), 0x07);
    EXPECT_EQ(bitmap.pixelIndex(5, 0), 0x09);
    EXPECT_EQ(bitmap.pixelIndex(99, 0), 0x09);
    EXPECT_EQ(bitmap.pixelIndex(0, 1), 0x21);
    EXPECT_EQ(bitmap.pixelIndex(4, 1), 0x21);
    EXPECT_EQ(bitmap.pixelIndex(5, 1), 0x02);
    // The palette's values as the file gives them, all eight bits.
    EXPECT_EQ(bitmap.color(0x55), qRgb(0x55, 255 - 0x55, 0x55 / 2));
    EXPECT_EQ(bitmap.color(0xFF), qRgb(0xFF, 0, 0x7F));
}

TEST(PcxReader, PlanesOfOneBitGiveSixteenColours)
{
    QTemporaryDir dir;
    // 8 x 1 pixels in four planes: pixel x has plane bits making colour index x * 2 + 1.
    TPcxFixture f;
    f.Bpp = 1;
    f.Planes = 4;
    f.Xmax = 7;
    f.Ymax = 0;
    f.BytesPerLine = 1;
    QByteArray planes(4, '\0');
    for (int x = 0; x < 8; ++x) {
        const int index = (x * 2 + 1) & 0x0F;
        for (int p = 0; p < 4; ++p)
            if (index & (1 << p))
                planes[p] = char(uchar(planes[p]) | (0x80 >> x));
    }
    for (char c : planes) {
        f.Data += char(0xC1); // each as a run of one, as encoders write bytes of 192 and more
        f.Data += c;
    }
    for (int i = 0; i < 16; ++i)
        f.HeaderPalette[size_t(i)] = {quint8(i * 16), quint8(255 - i * 16), quint8(i)};

    // Version 3: the header colours are replaced by the standard sixteen.
    f.Version = 3;
    QImage v3;
    LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("v3.pcx"), f.Bytes()), v3);
    ASSERT_EQ(v3.size(), QSize(8, 1));
    EXPECT_EQ(v3.pixelIndex(0, 0), 1);
    EXPECT_EQ(v3.pixelIndex(7, 0), 15);
    EXPECT_EQ(v3.pixel(0, 0) & 0xFFFFFF, qRgb(3, 3, 131) & 0xFFFFFF);     // 0, 0, 32
    EXPECT_EQ(v3.pixel(7, 0) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF); // 63, 63, 63
    EXPECT_EQ(v3.pixel(3, 0) & 0xFFFFFF, qRgb(171, 171, 171) & 0xFFFFFF); // index 7: 42, 42, 42

    // Version 5: the header's own colours, six bits kept.
    f.Version = 5;
    QImage v5;
    LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("v5.pcx"), f.Bytes()), v5);
    EXPECT_EQ(v5.pixel(0, 0) & 0xFFFFFF, qRgb((16 >> 2) * 4 + 3, (239 >> 2) * 4 + 3, 3) & 0xFFFFFF);

    // Version 2: values below 4 are scaled by 85 first (3 becomes 255).
    f.Version = 2;
    f.HeaderPalette[1] = {3, 2, 0};
    QImage v2;
    LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("v2.pcx"), f.Bytes()), v2);
    EXPECT_EQ(v2.pixel(0, 0) & 0xFFFFFF, qRgb(255, (170 >> 2) * 4 + 3, 3) & 0xFFFFFF);
}

TEST(PcxReader, TruncatedFileDecodesZeros)
{
    QTemporaryDir dir;
    TPcxFixture f;
    f.Bpp = 8;
    f.Planes = 3;
    f.Xmax = 3;
    f.Ymax = 3;
    f.BytesPerLine = 4;
    f.Data = QByteArray("\xC4\x80", 2); // the red plane of the first row only
    QImage bitmap;
    LoadPcxToBitmap(PcxWrite(dir, QStringLiteral("cut.pcx"), f.Bytes()), bitmap);
    ASSERT_EQ(bitmap.size(), QSize(4, 4));
    EXPECT_EQ(bitmap.pixel(0, 0) & 0xFFFFFF, qRgb(0x80, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(bitmap.pixel(3, 3) & 0xFFFFFF, 0u);
}

TEST(PcxReader, FuzzCorpusIsReadOrRefused)
{
    // Each seed: a picture of the size its header gives, or a refusal that names the file.
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("editor/pcx/corpus"));
    ASSERT_GE(seeds.size(), 6u);
    int read = 0;
    for (const auto &seed : seeds) {
        QImage bitmap;
        try {
            LoadPcxToBitmap(seed.Path, bitmap);
            ASSERT_GE(seed.Data.size(), 12);
            const auto u16 = [&](int at) { return int(uchar(seed.Data[at])) | int(uchar(seed.Data[at + 1])) << 8; };
            EXPECT_EQ(bitmap.width(), u16(8) - u16(4) + 1) << seed.Name.toStdString();
            EXPECT_EQ(bitmap.height(), u16(10) - u16(6) + 1) << seed.Name.toStdString();
            ++read;
        } catch (const EPcxError &e) {
            EXPECT_TRUE(e.Message().contains(seed.Name)) << e.Message().toStdString();
            EXPECT_TRUE(bitmap.isNull());
        }
    }
    EXPECT_GE(read, 4);
}
