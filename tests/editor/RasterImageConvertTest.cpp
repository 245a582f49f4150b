// The raster loading chain: which readers run for which files and the codes they give, the
// resolutions of bitmap headers, TIFF compression and JPEG quality, the inversion of dark one-bit
// pictures, the open filter, and the picture formats FreeImage registers.
#include "RasterImageConvert.h"

#include "AppIniFile.h"
#include "FreeImageRegisterFormat.h"
#include "PictureFileFormats.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ChainFixture(const char *aName)
{
    return testsupport::DataPath(QStringLiteral("editor/rasters/%1").arg(QLatin1String(aName)));
}

// A copy of a fixture under another name (another extension picks other readers).
QString ChainCopy(QTemporaryDir &aDir, const char *aFixture, const char *aName)
{
    const QString path = aDir.filePath(QLatin1String(aName));
    // QFile::copy refuses to overwrite an existing file, so a copy left under the same name has to
    // go first or the expectation on the next line fails.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(ChainFixture(aFixture), path));
    return path;
}

// A one-bit PCX in three planes: a layout FreeImage and Qt do not read.
QByteArray ChainThreePlanePcx()
{
    // The PCX header is 128 bytes. Starting from zeros leaves Xmin, Ymin and the high bytes of the
    // two-byte fields at 0, so just the low bytes need setting below.
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 1;
    // The maxima are inclusive: Xmax 7 gives a width of 7 - 0 + 1 = 8 pixels and Ymax 1 gives two
    // rows.
    b[8] = 7; // Xmax
    b[10] = 1; // Ymax
    b[65] = 3;
    b[66] = 1;
    // Two rows of three planes at one byte per line make 6 bytes. 0x0F lies below 0xC0, so the
    // run-length decoding takes each as a literal byte and not as a run count.
    for (int i = 0; i < 6; ++i)
        b += char(0x0F);
    return b;
}

// Holds the process-wide state a conversion test depends on: the settings file, the registered
// FreeImage formats and the inversion switch. Declare it first in a test, before any conversion;
// its destructor puts that state back, even when a failed ASSERT leaves the test early.
struct TChainRasterEnv
{
    TChainRasterEnv()
    {
        // A settings file of the test's own, beside the program path it names.
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), QByteArray());
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
        RegisterFreeImageFormats();
    }
    ~TChainRasterEnv()
    {
        DoneAppIniFile();
        UnregisterFreeImageFormats();
        // The switch outlives this object, so a test that turned it on would otherwise change how
        // later tests see dark one-bit pictures.
        SetRasterInvertSwitch(false);
    }
    // As a member it is created before the constructor's body runs and removed after the
    // destructor's body ends, so the folder of the settings file still exists when DoneAppIniFile
    // is called.
    QTemporaryDir Dir;
};

} // namespace

// Runs every file through ConvertRasterImage and compares both the returned code and the list of
// readers tried. Where readers ran, the returned code is that of the last one: junk.bmp gives 12,
// 82 and 46 in turn, and the call returns 46.
TEST(RasterImageConvert, ReadersAndCodesByExtension)
{
    TChainRasterEnv env;
    QTemporaryDir dir;
    // The same bytes go under five extensions, so any difference in the steps comes from the file
    // name alone.
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("junk.bmp")), QByteArray("not a picture at all"));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("junk.jpg")), QByteArray("not a picture at all"));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("junk.tif")), QByteArray("not a picture at all"));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("junk.pcx")), QByteArray("not a picture at all"));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("junk.xyz")), QByteArray("not a picture at all"));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("scan.cit")), QByteArray(512, '\x01'));
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("planes.pcx")), ChainThreePlanePcx());
    using S = TRasterConvertStep;
    struct Case
    {
        QString Path;
        int Code;
        // The readers in the order they were tried, each with its own code. The chain stops at the
        // first 0, so a 0 can stand only at the end.
        std::vector<TRasterConvertStep> Steps;
    };
    // The table fixes the order of the chain: a reader for BMP, JPEG or CIT goes first for its
    // extension, then FreeImage, then System, and the PCX reader comes last, for .pcx files. TIFF
    // and PNG start directly at FreeImage. A missing file gives 2 before any reader runs, hence
    // its empty list.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.bmp")), 2, {}},
        {ChainFixture("res-300.bmp"), 0, {S{"BMP", 0}}},
        {dir.filePath(QStringLiteral("junk.bmp")), 46, {S{"BMP", 12}, S{"FreeImage", 82}, S{"System", 46}}},
        {ChainFixture("quality-75.jpg"), 0, {S{"JPEG", 0}}},
        {dir.filePath(QStringLiteral("junk.jpg")), 46, {S{"JPEG", 32}, S{"FreeImage", 82}, S{"System", 46}}},
        {dir.filePath(QStringLiteral("scan.cit")), 46, {S{"CIT", 80}, S{"FreeImage", 82}, S{"System", 46}}},
        {ChainFixture("tiff-lzw.tif"), 0, {S{"FreeImage", 0}}},
        {dir.filePath(QStringLiteral("junk.tif")), 46, {S{"FreeImage", 82}, S{"System", 46}}},
        {ChainFixture("pcx-rgb.png"), 0, {S{"FreeImage", 0}}},
        {ChainFixture("pcx-palette.pcx"), 0, {S{"FreeImage", 0}}},
        {dir.filePath(QStringLiteral("planes.pcx")), 0, {S{"FreeImage", 82}, S{"System", 46}, S{"PCX", 0}}},
        {dir.filePath(QStringLiteral("junk.pcx")), 52, {S{"FreeImage", 82}, S{"System", 46}, S{"PCX", 52}}},
        {dir.filePath(QStringLiteral("junk.xyz")), 46, {S{"FreeImage", 82}, S{"System", 46}}},
        // A PNG under a ".bmp" name: the bitmap reader fails, FreeImage reads it by its content.
        {ChainCopy(dir, "pcx-rgb.png", "named.bmp"), 0, {S{"BMP", 12}, S{"FreeImage", 0}}},
    };
    for (const Case &c : cases) {
        // A small green picture serves as a marker. No fixture that loads here is 3 x 3, so the
        // size alone tells whether the picture was replaced.
        QImage bitmap(3, 3, QImage::Format_RGB32);
        bitmap.fill(Qt::green);
        std::vector<TRasterConvertStep> steps;
        TRasterImageInfo info;
        // A value no conversion would report, so that a call which leaves the field untouched is
        // noticed at the end of the loop.
        info.Quality = 12345;
        const int code = ConvertRasterImage(bitmap, c.Path, info, &steps);
        EXPECT_EQ(code, c.Code) << c.Path.toStdString();
        EXPECT_EQ(steps, c.Steps) << c.Path.toStdString();
        if (code == 0) {
            EXPECT_NE(bitmap.size(), QSize(3, 3)) << c.Path.toStdString();
        } else {
            // A file no reader takes leaves the picture as it was.
            EXPECT_EQ(bitmap.size(), QSize(3, 3)) << c.Path.toStdString();
            EXPECT_EQ(bitmap.pixel(1, 1), QColor(Qt::green).rgb());
        }
        // This is checked for failures too, including missing.bmp, so the reset has to come before
        // the file is looked for.
        EXPECT_NE(info.Quality, 12345) << "the information is reset first";
    }
}

TEST(RasterImageConvert, RefusesHeadersClaimingHugePictures)
{
    // A few bytes whose header gives a picture of gigabytes (65536 x 65536 in 8 bits, 60000 x
    // 60000 in RGBA and in RGB): refused before memory is taken for the pixels, the picture
    // left as it was, so that the user hears "wrong format or too little memory".
    TChainRasterEnv env;
    using S = TRasterConvertStep;
    struct Case
    {
        const char *Name;
        int Code;
        std::vector<TRasterConvertStep> Steps;
    };
    // The sizes work out at 4 GiB for 65536 x 65536 in one byte a pixel, and at 14.4 and 10.8
    // thousand million bytes for 60000 x 60000 in four and three bytes. The PCX is offered to all
    // three readers in turn, and each has to refuse it by itself.
    const Case cases[] = {
        {"huge-header.pcx", 52, {S{"FreeImage", 82}, S{"System", 46}, S{"PCX", 52}}},
        {"huge-header.png", 46, {S{"FreeImage", 82}, S{"System", 46}}},
        {"huge-header.tif", 46, {S{"FreeImage", 82}, S{"System", 46}}},
    };
    for (const Case &c : cases) {
        QImage bitmap(3, 3, QImage::Format_RGB32);
        bitmap.fill(Qt::green);
        std::vector<TRasterConvertStep> steps;
        TRasterImageInfo info;
        // Stops at the first picture taken: the next one would take its gigabytes.
        ASSERT_EQ(ConvertRasterImage(bitmap, ChainFixture(c.Name), info, &steps), c.Code) << c.Name;
        EXPECT_EQ(steps, c.Steps) << c.Name;
        EXPECT_EQ(bitmap.size(), QSize(3, 3)) << c.Name;
    }
}

TEST(RasterImageConvert, ResolutionOfBitmapHeaders)
{
    TChainRasterEnv env;
    struct Case
    {
        const char *Name;
        double Dpi;
    };
    // 11811 pixels per metre is 300 dpi; 94488 (2400 dpi) needs the fields' high halves.
    for (const Case &c : {Case{"res-300.bmp", 300}, Case{"res-2400.bmp", 2400}}) {
        QImage bitmap;
        TRasterImageInfo info;
        ASSERT_EQ(ConvertRasterImage(bitmap, ChainFixture(c.Name), info), 0);
        // The comparison is exact, so the converted value has to be rounded: 11811 x 0.0254 is
        // 299.9994, not 300. With the low 16 bits alone, 94488 would shrink to 28952, which is
        // about 735 dpi instead of 2400.
        EXPECT_EQ(info.ResolutionX, c.Dpi) << c.Name;
        EXPECT_EQ(info.ResolutionY, c.Dpi) << c.Name;
        // -1 means that the value does not apply to this kind of file; the TIFF and JPEG test
        // below relies on the same convention.
        EXPECT_EQ(info.Compression, -1);
        EXPECT_EQ(bitmap.size(), QSize(20, 10));
    }
}

TEST(RasterImageConvert, TiffCompressionAndJpegQuality)
{
    TChainRasterEnv env;
    struct Case
    {
        const char *Name;
        int Compression;
    };
    // These codes are not the values of the TIFF Compression tag, in which Group 4 is 4 and LZW is
    // 5. Code that takes info.Compression for the tag would mix up the methods.
    const Case cases[] = {{"tiff-none.tif", 1},
                          {"tiff-g3.tif", 2},
                          {"tiff-g4.tif", 5},
                          {"tiff-lzw.tif", 9},
                          {"tiff-packbits.tif", 4}};
    for (const Case &c : cases) {
        QImage bitmap;
        TRasterImageInfo info;
        ASSERT_EQ(ConvertRasterImage(bitmap, ChainFixture(c.Name), info), 0) << c.Name;
        EXPECT_EQ(info.Compression, c.Compression) << c.Name;
        EXPECT_EQ(info.Quality, -1) << c.Name;
    }
    QImage bitmap;
    TRasterImageInfo info;
    ASSERT_EQ(ConvertRasterImage(bitmap, ChainFixture("quality-75.jpg"), info), 0);
    EXPECT_EQ(info.Quality, 75);
    EXPECT_EQ(info.Compression, -1);
    EXPECT_EQ(bitmap.size(), QSize(40, 30));
}

TEST(RasterImageConvert, DarkOneBitPicturesAreInvertedOnceTheSwitchIsOn)
{
    TChainRasterEnv env;
    // The depth is checked on each load because the inversion concerns one-bit pictures only; a
    // fixture read at another depth would make the checks below meaningless.
    const auto load = [](const char *aName) {
        QImage bitmap;
        EXPECT_EQ(ConvertRasterImage(bitmap, ChainFixture(aName)), 0);
        EXPECT_EQ(bitmap.depth(), 1) << aName;
        return bitmap;
    };
    // The mask drops the alpha byte, so only the colour decides.
    const auto white = [](const QImage &i, int x, int y) { return (i.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    SetRasterInvertSwitch(false);
    // With the switch off the file's own pixels show: black at (0, 0) and white in the corner at
    // (15, 7). These are the values the inverted load is compared with.
    const QImage darkAsIs = load("mono-one-white-corner.png");
    EXPECT_FALSE(white(darkAsIs, 0, 0));
    EXPECT_TRUE(white(darkAsIs, 15, 7));

    SetRasterInvertSwitch(true);
    // The same file is loaded again, so the switch acts on the next conversion without any new
    // set-up. One white corner of four counts as dark, and the two corners checked above change
    // places.
    const QImage dark = load("mono-one-white-corner.png");
    EXPECT_TRUE(white(dark, 0, 0));
    EXPECT_FALSE(white(dark, 15, 7));
    EXPECT_FALSE(white(dark, 5, 3));
    // Three white corners: kept as it is.
    const QImage light = load("mono-three-white-corners.png");
    EXPECT_FALSE(white(light, 0, 0));
    EXPECT_TRUE(white(light, 15, 7));
    EXPECT_FALSE(white(light, 5, 3));
    // Deeper pictures are never inverted.
    const QImage rgb = [] {
        QImage bitmap;
        EXPECT_EQ(ConvertRasterImage(bitmap, ChainFixture("pcx-rgb.png")), 0);
        return bitmap;
    }();
    // The switch is still on here. Qt's own reading of the file gives the expected pixel, so an
    // inversion would show as a difference.
    EXPECT_EQ(rgb.pixel(0, 0), QImage(ChainFixture("pcx-rgb.png")).pixel(0, 0));
}

TEST(RasterImageConvert, OpenFilterListsEveryFormatFirstAllTogether)
{
    TChainRasterEnv env;
    const QString filter = BuildImageOpenFilter();
    // The combined list has to keep the order of the single entries below, and the extensions in
    // the order each entry gives them, because the whole string is compared at once.
    const QString patterns = QStringLiteral(
        "*.bmp;*.tif;*.tiff;*.jpg;*.jif;*.jpeg;*.jpe;*.jng;*.pcx;*.png;*.gif;*.koa;*.iff;*.lbm;*.mng;*.pcd;"
        "*.pbm;*.pgm;*.ppm;*.ras;*.tga;*.targa;*.wap;*.wbmp;*.wbm;*.cut;*.xbm;*.xpm;*.ico");
    // The filter is a chain of description and pattern pairs separated by "|". An entry missing
    // either half would shift every pair after it.
    const QString expected =
        QStringLiteral("Obsługiwane formaty|") + patterns
        + QStringLiteral("|Windows bitmap (*.bmp)|*.bmp|Tagged Image File Format (*.tif;*.tiff)|*.tif;*.tiff"
                         "|JPEG (*.jpg;*.jif;*.jpeg;*.jpe;*.jng)|*.jpg;*.jif;*.jpeg;*.jpe;*.jng"
                         "|Zsoft Paintbrush (*.pcx)|*.pcx|Portable Network Graphics (*.png)|*.png|GIF (*.gif)|*.gif"
                         "|C64 Koala Graphics (*.koa)|*.koa|IFF Interleaved Bitmap (*.iff;*.lbm)|*.iff;*.lbm"
                         "|Multiple-image Network Graphics (*.mng)|*.mng|Kodak PhotoCD (*.pcd)|*.pcd"
                         "|Portable Bitmap (*.pbm)|*.pbm|Portable Greymap (*.pgm)|*.pgm|Portable Pixelmap (*.ppm)|*.ppm"
                         "|Sun Raster Image (*.ras)|*.ras|Truevision Targa (*.tga;*.targa)|*.tga;*.targa"
                         "|Wireless Bitmap (*.wap;*.wbmp;*.wbm)|*.wap;*.wbmp;*.wbm|Dr. Halo (*.cut)|*.cut"
                         "|X11 Bitmap Format (*.xbm)|*.xbm|X11 Pixmap Format (*.xpm)|*.xpm"
                         "|Windows Icon (*.ico)|*.ico");
    EXPECT_EQ(filter, expected);
    // Without the CIT converter there is no CIT entry.
    QString cit;
    FindCitConverterDll(cit);
    EXPECT_TRUE(cit.isEmpty());
    EXPECT_FALSE(filter.contains(QLatin1String("*.cit")));
}

TEST(RasterImageConvert, ConverterKeysOfTheFirstStart)
{
    QTemporaryDir dir;
    CloseAppIniFile();
    testsupport::WriteFileBytes(dir.filePath(QStringLiteral("Carthis.ini")), QByteArray());
    InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
    const QString section = QStringLiteral("image_converter");
    RasterImageConvertStartup();
    // The default of -7 tells a missing key from a stored one. It matters most after the shutdown,
    // where the expected 0 must really have been written.
    EXPECT_EQ(AppIniReadInteger(section, QStringLiteral("WinXPmode"), -7), 3);
    RasterImageConvertShutdown();
    EXPECT_EQ(AppIniReadInteger(section, QStringLiteral("WinXPmode"), -7), 0);
    // Once stored, later starts leave it.
    RasterImageConvertStartup();
    RasterImageConvertShutdown();
    EXPECT_EQ(AppIniReadInteger(section, QStringLiteral("WinXPmode"), -7), 0);
    DoneAppIniFile();
}

TEST(FreeImageGraphic, RegistrationsLoadingAndClipboard)
{
    TChainRasterEnv env;
    // One registration per extension, with its format's description.
    const auto formats = RegisteredFileFormats();
    int tiff = 0, pcx = 0;
    QString tifDescription, tiffDescription;
    for (const auto &f : formats) {
        // Other classes may have registrations in the same list, so only those of the FreeImage
        // class are counted.
        if (f.GraphicClass != FreeImageGraphicClass())
            continue;
        EXPECT_NE(f.Extension, QStringLiteral("bmp")) << "the first four formats are left to Qt";
        EXPECT_NE(f.Extension, QStringLiteral("jng"));
        // The comma operator keeps the count and the assignment in one statement, so both depend
        // on the condition.
        if (f.Extension == QStringLiteral("tif"))
            ++tiff, tifDescription = f.Description;
        if (f.Extension == QStringLiteral("tiff"))
            ++tiff, tiffDescription = f.Description;
        pcx += f.Extension == QStringLiteral("pcx");
    }
    EXPECT_EQ(tiff, 2);
    EXPECT_EQ(pcx, 1);
    EXPECT_FALSE(tifDescription.isEmpty());
    // Together with the check before it, this shows that both extensions were met: an extension
    // never seen would leave its description empty.
    EXPECT_EQ(tifDescription, tiffDescription);
    QImage viaRegistry;
    EXPECT_TRUE(LoadRegisteredPicture(ChainFixture("pcx-palette.pcx"), viaRegistry));
    EXPECT_EQ(viaRegistry.size(), QSize(37, 23));

    TFreeImageGraphic graphic;
    EXPECT_TRUE(graphic.GetEmpty());
    EXPECT_EQ(graphic.GetWidth(), 0);
    EXPECT_EQ(graphic.GetHeight(), 0);
    QFile file(ChainFixture("pcx-rgb.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(graphic.LoadFromStream(file));
    EXPECT_FALSE(graphic.GetEmpty());
    EXPECT_EQ(graphic.GetWidth(), 37);
    EXPECT_EQ(graphic.GetHeight(), 23);
    const QImage expected(ChainFixture("pcx-rgb.png"));
    EXPECT_EQ(graphic.ToImage().pixel(5, 7) & 0xFFFFFF, expected.pixel(5, 7) & 0xFFFFFF);
    // Drawn stretched into a rectangle.
    QImage canvas(74, 46, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        graphic.Draw(painter, QRect(0, 0, 74, 46));
    }
    // The canvas is exactly twice 37 x 23, so source pixel (5, 7) covers columns 10 to 11 and rows
    // 14 to 15, and (11, 15) falls inside it.
    EXPECT_EQ(canvas.pixel(11, 15) & 0xFFFFFF, expected.pixel(5, 7) & 0xFFFFFF);

    // Through the clipboard's device-independent bitmap and back.
    quint16 format = 0;
    QByteArray dib;
    graphic.SaveToClipboardFormat(format, dib);
    EXPECT_EQ(format, CF_DIB);
    TFreeImageGraphic pasted;
    // Both refusals are tried while the object is still empty. After a successful load, GetEmpty
    // could no longer tell a refused block from an accepted one.
    pasted.LoadFromClipboardFormat(2 /* CF_BITMAP */, dib);
    EXPECT_TRUE(pasted.GetEmpty());
    pasted.LoadFromClipboardFormat(CF_DIB, dib.left(60));
    EXPECT_TRUE(pasted.GetEmpty()) << "a cut block is refused";
    pasted.LoadFromClipboardFormat(CF_DIB, dib);
    ASSERT_FALSE(pasted.GetEmpty());
    EXPECT_EQ(pasted.ToImage().pixel(5, 7), graphic.ToImage().pixel(5, 7));
    TFreeImageGraphic assigned;
    assigned.Assign(nullptr);
    EXPECT_TRUE(assigned.GetEmpty());
    assigned.Assign(&graphic);
    // (36, 22) is the last pixel of the 37 x 23 picture, so a copy cut short would differ here.
    EXPECT_EQ(assigned.ToImage().pixel(36, 22), graphic.ToImage().pixel(36, 22));

    // Saved to a stream and read back by Qt.
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    ASSERT_TRUE(graphic.SaveToStream(saved));
    const QImage back = QImage::fromData(saved.data());
    EXPECT_EQ(back.pixel(5, 7) & 0xFFFFFF, expected.pixel(5, 7) & 0xFFFFFF);

    // A new width: a blank picture of the same height and depth.
    graphic.SetWidth(10);
    EXPECT_EQ(graphic.GetWidth(), 10);
    EXPECT_EQ(graphic.GetHeight(), 23);

    // The destructor of env calls this once more, so unregistering has to tolerate a second call
    // with nothing left to remove.
    UnregisterFreeImageFormats();
    for (const auto &f : RegisteredFileFormats())
        EXPECT_NE(f.GraphicClass, FreeImageGraphicClass());
    QImage none;
    // The same file loaded through the registry earlier in this test, so the failure now shows
    // that the FreeImage registration was what served it.
    EXPECT_FALSE(LoadRegisteredPicture(ChainFixture("pcx-palette.pcx"), none));
}
