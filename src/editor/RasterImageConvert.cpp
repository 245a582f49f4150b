/*
 * Turns a raster file into a QImage by running a chain of readers chosen by the file's suffix
 * until one returns 0. Each successful reader decodes into an image of its own and moves it out
 * only at the end, while resolution, compression and quality are gathered in the info structure
 * along the way. ConvertRasterImage then fills in missing resolutions and, if the shared switch is
 * on, may invert a one-bit picture. The slower readers announce themselves through a shared wait
 * hook guarded by a mutex. The open dialog's filter text and the settings kept in the program's
 * ini file are handled here too.
 */
#include "RasterImageConvert.h"

#include "AppIniFile.h"
#include "FreeImageRegisterFormat.h"
#include "Lang.h"
#include "PcxReader.h"
#include "PictureFileFormats.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QThread>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

const QString kImageConverterSection = QStringLiteral("image_converter");

// Atomic because conversions may run off the main thread while the switch is set;
// ConvertRasterImage reads it once, after a picture has loaded.
std::atomic<bool> gRasterInvert{false};

std::mutex &WaitHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Access only with WaitHookMutex held. Being a local static, it is built on first use, so a hook
// can be set during static initialisation as well.
std::function<void(bool, const QString &)> &WaitHook()
{
    static std::function<void(bool, const QString &)> hook;
    return hook;
}

// The waiting window around one reader, on the main thread only.
class TRasterWaitWindow
{
public:
    // On another thread, or without an application object, fHook stays empty and the destructor
    // does nothing either. Otherwise the hook is copied under the lock and called outside it, so a
    // hook that calls SetRasterConvertWaitHook does not deadlock.
    TRasterWaitWindow()
    {
        if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        {
            std::lock_guard lock(WaitHookMutex());
            fHook = WaitHook();
        }
        if (fHook)
            fHook(true, TranslateUserMsg(QStringLiteral("RvxImgCvtMsg1"),
                                         QStringLiteral("Proszę czekać, trwa konwersja obrazu...")));
    }
    // Runs on every way out of the reader, exceptions included. It calls the copy taken at
    // construction, so the hook that opened the window also closes it, even if another was set
    // meanwhile.
    ~TRasterWaitWindow()
    {
        if (fHook)
            fHook(false, QString());
    }

private:
    std::function<void(bool, const QString &)> fHook;
};

// Unloads the bitmap when the scope ends, which covers the early returns and exceptions of
// FreeImageReader. Setting Bitmap to nullptr gives up ownership.
struct TFiBitmapOwner
{
    FIBITMAP *Bitmap = nullptr;
    ~TFiBitmapOwner()
    {
        if (Bitmap)
            FreeImage_Unload(Bitmap);
    }
};

// Pixels per metre as dots per inch, rounded half to even.
double DpiFromPixelsPerMetre(quint32 aValue)
{
    // 3780 pixels per metre give 96.01 and so 96; 11811 give 299.9995 and so 300.
    return std::nearbyint(double(aValue) / 39.370079);
}

// Assembles the value byte by byte, so the result does not depend on the machine's byte order. The
// caller must make sure that aOffset + 4 bytes are there.
quint32 ReadLe32(const QByteArray &aBytes, int aOffset)
{
    const auto *p = reinterpret_cast<const uchar *>(aBytes.constData()) + aOffset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

int BitmapReader(QImage &aImage, const QString &aFileName, TRasterImageInfo &aInfo)
{
    QImageReader reader(aFileName, "bmp");
    QImage image;
    if (!reader.read(&image))
        return rcBitmapFailed;
    // The resolution of the header's pixels-per-metre fields (32 bits each).
    QFile file(aFileName);
    // The picture is already decoded, so a failure to read the resolution is no error: the field
    // stays 0 and ConvertRasterImage puts the screen's value there.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(46);
        // The two fields are four bytes each at offsets 38 and 42, hence the sizes 42 and 46; each
        // is checked for itself, so a short header can still give the first.
        if (head.size() >= 42)
            aInfo.ResolutionX = DpiFromPixelsPerMetre(ReadLe32(head, 38));
        if (head.size() >= 46)
            aInfo.ResolutionY = DpiFromPixelsPerMetre(ReadLe32(head, 42));
    }
    if (image.width() <= 0 || image.height() <= 0)
        return rcBitmapFailed;
    aImage = std::move(image);
    return rcLoaded;
}

// The quality the IJG encoder was given, estimated from the first quantisation table (the
// luminance one): its values against the standard table give the encoder's scaling.
int EstimateJpegQuality(const QString &aFileName)
{
    // The values add up to 3688, the reference sum against which the file's table is measured.
    static constexpr std::array<int, 64> kStdLuminance = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40, 57,
        69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The tables come before the picture data: the first 64 KiB hold them.
    const QByteArray b = file.read(65536);
    // Reads past the end give -1, which matches no marker, so a truncated file ends the search
    // instead of overrunning the buffer.
    const auto at = [&](qsizetype i) { return i < b.size() ? int(uchar(b[i])) : -1; };
    qsizetype i = 2;
    if (at(0) != 0xFF || at(1) != 0xD8)
        return -1;
    // Walks the segments after the two-byte start marker. A segment's big-endian length counts its
    // own two bytes but not the marker's, so a length of 16 moves on by 18. A length under 2
    // cannot be valid and ends the walk, as does the start of the scan (0xDA), behind which
    // compressed data follows.
    while (i + 4 <= b.size()) {
        if (at(i) != 0xFF)
            return -1;
        const int marker = at(i + 1);
        const int length = at(i + 2) << 8 | at(i + 3);
        if (marker == 0xDA || length < 2)
            return -1;
        // 67 is the two length bytes, one byte of precision and table number, and 64 one-byte
        // values. The high half of that byte must be 0, since 16-bit entries would need another
        // layout.
        if (marker == 0xDB && length >= 67 && i + 4 + 65 <= b.size()) {
            const int pq = at(i + 4) >> 4;
            if (pq != 0)
                return -1;
            double sum = 0, standard = 0;
            // The table is stored in zig-zag order; the sums do not depend on it.
            for (int k = 0; k < 64; ++k) {
                sum += at(i + 5 + k);
                standard += kStdLuminance[size_t(k)];
            }
            const double scale = sum * 100.0 / standard;
            // Inverts the IJG scaling, whose two branches meet at quality 50. A table sum of 1844
            // is a scale of 50 and gives (200 - 50) / 2 = 75; a sum of 7376 is a scale of 200 and
            // gives 5000 / 200 = 25.
            const double q = scale <= 100.0 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
            const int quality = int(std::lround(q));
            return quality >= 1 && quality <= 100 ? quality : -1;
        }
        i += 2 + length;
    }
    return -1;
}

int JpegReader(QImage &aImage, const QString &aFileName, TRasterImageInfo &aInfo)
{
    QImageReader reader(aFileName, "jpeg");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return rcJpegFailed;
    // The estimate is extra information: when it fails with -1 the picture still counts as loaded
    // and Quality keeps its initial value.
    const int quality = EstimateJpegQuality(aFileName);
    if (quality >= 1 && quality <= 100)
        aInfo.Quality = quality;
    aImage = std::move(image);
    return rcLoaded;
}

int CitConverter(QImage &, const QString &)
{
    // The converter is a Windows library that never loads here: 80, as without the library.
    QString dll;
    FindCitConverterDll(dll);
    return rcCitLibraryMissing;
}

// The TIFF compression code of FreeImage's text of the "Compression" tag; aCode when none fits.
int CompressionFromText(const QString &t, int aCode)
{
    // The text is either FreeImage's wording or the bare decimal number from
    // TiffCompressionTagText. Words are searched for anywhere in it, but short numbers must match
    // as a whole: a search for "3" would also hit "32773", which belongs to PackBits. The results
    // are the program's own codes, not the TIFF ones: "4" gives 5 and "5" gives 9.
    const auto has = [&](const char *s) { return t.contains(QLatin1String(s)); };
    const auto is = [&](const char *s) { return t == QLatin1String(s); };
    if (has("dump mode") || is("1"))
        return 1;
    if (has("CCITT Group 4 fax") || is("4"))
        return 5;
    if (has("CCITT Group 3 fax") || is("3"))
        return 2;
    if (has("LZW") || is("5"))
        return 9;
    if (has("PackBits") || is("32773"))
        return 4;
    if (has("JPEG") || is("7") || is("6"))
        return 6;
    if (has("ThunderScan RLE") || is("32809"))
        return 4;
    if (has("CCITT modified Huffman RLE") || is("2"))
        return 4;
    if (has("RLE") || has("32766") || has("32771"))
        return 4;
    return aCode;
}

// The value of the compression tag (259) of a TIFF file's first directory as text; empty when the
// file is no TIFF or has none. FreeImage keeps the tag out of the metadata it hands out.
QString TiffCompressionTagText(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return {};
    // The first bytes name the byte order for all later numbers. The big-endian signature holds a
    // zero byte, so its length is passed explicitly; as a plain C string it would end after "MM".
    const bool little = head.startsWith("II*");
    if (!little && !head.startsWith(QByteArray("MM\0*", 4)))
        return {};
    const auto u16 = [&](const QByteArray &b, int at) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
        return little ? quint32(p[0] | p[1] << 8) : quint32(p[0] << 8 | p[1]);
    };
    const auto u32 = [&](const QByteArray &b, int at) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
        return little ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                      : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    if (!file.seek(u32(head, 4)))
        return {};
    const QByteArray count = file.read(2);
    if (count.size() < 2)
        return {};
    // The cap keeps the directory read to at most 4096 * 12 = 49152 bytes whatever count the file
    // claims. If fewer bytes arrive, the loop below handles only the whole entries among them.
    const int entries = int(std::min<quint32>(u16(count, 0), 4096));
    const QByteArray dir = file.read(qint64(entries) * 12);
    for (int i = 0; i + 12 <= dir.size(); i += 12) {
        // An entry is 12 bytes: tag at 0, type at 2, count at 4 and value at 8.
        if (u16(dir, i) != 259)
            continue;
        // A SHORT value sits in the entry's first two value bytes.
        const quint32 type = u16(dir, i + 2);
        // Type 3 is SHORT. In a big-endian file the value 5 is stored as 00 05 00 00, which read
        // as 32 bits would come out as 327680.
        return QString::number(type == 3 ? u16(dir, i + 8) : u32(dir, i + 8));
    }
    return {};
}

int FreeImageReader(QImage &aImage, const QString &aFileName, TRasterImageInfo &aInfo)
{
    // Declared before the try block so that the window stays open through decoding and conversion
    // and closes after the result code is set, also when an exception is caught.
    TRasterWaitWindow wait;
    try {
        const QByteArray path = QFile::encodeName(aFileName);
        // The type FreeImage finds in the content; a name is no reason to decode a file.
        const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.constData(), 0);
        if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
            return rcCitOrFreeImageError;
        TFiBitmapOwner dib;
        dib.Bitmap = FreeImageLoadBounded(fif, aFileName);
        if (!dib.Bitmap)
            return rcCitOrFreeImageError;
        // The metadata is asked first; the file's own directory is parsed only for a TIFF without
        // that entry. If neither gives a known text, Compression keeps the value it had.
        FITAG *tag = nullptr;
        if (FreeImage_GetMetadata(FIMD_EXIF_MAIN, dib.Bitmap, "Compression", &tag) && tag) {
            const char *text = FreeImage_TagToString(FIMD_EXIF_MAIN, tag, nullptr);
            if (text)
                aInfo.Compression = CompressionFromText(QString::fromLatin1(text), aInfo.Compression);
        } else if (fif == FIF_TIFF) {
            const QString text = TiffCompressionTagText(aFileName);
            if (!text.isEmpty())
                aInfo.Compression = CompressionFromText(text, aInfo.Compression);
        }
        // Must be read while the bitmap is still owned here, before it is handed over below. The
        // value is not rounded, unlike in BitmapReader: 11811 dots per metre give 299.9994. An
        // unknown resolution of 0 stays 0 for the caller to fill.
        aInfo.ResolutionX = FreeImage_GetDotsPerMeterX(dib.Bitmap) / 100.0 * 2.54;
        aInfo.ResolutionY = FreeImage_GetDotsPerMeterY(dib.Bitmap) / 100.0 * 2.54;
        // The picture's pixels pass to the image without a copy where their layout allows.
        FIBITMAP *taken = dib.Bitmap;
        // FreeImageBitmapTakeImage frees the bitmap in every case, so the owner has to let go
        // before the call; otherwise the bitmap would be unloaded twice.
        dib.Bitmap = nullptr;
        QImage image = FreeImageBitmapTakeImage(taken);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return rcBitmapFailed;
        aImage = std::move(image);
        return rcLoaded;
    } catch (const std::exception &) {
        return rcCitOrFreeImageError;
    }
}

int SystemReader(QImage &aImage, const QString &aFileName, TRasterImageInfo &aInfo)
{
    QImageReader reader(aFileName);
    // The content decides, not the suffix, so a PNG named .bmp that the earlier readers turned
    // down can still load here.
    reader.setDecideFormatFromContent(true);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // Drops whatever the failed read left, so that the registered loader starts from a null
        // image.
        image = QImage();
        if (!LoadRegisteredPicture(aFileName, image) || image.isNull())
            return rcSystemReaderFailed;
    }
    // A picture that loaded counts as loaded whatever its information read gave.
    if (aInfo.ResolutionX <= 0 && aInfo.ResolutionY <= 0 && image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        // Reached only when neither axis has a resolution yet, so values from an earlier reader
        // are kept. 3780 dots per metre give 96.012.
        aInfo.ResolutionX = image.dotsPerMeterX() / 100.0 * 2.54;
        aInfo.ResolutionY = image.dotsPerMeterY() / 100.0 * 2.54;
    }
    aImage = std::move(image);
    return rcLoaded;
}

int PcxReader(QImage &aImage, const QString &aFileName)
{
    TRasterWaitWindow wait;
    // Exceptions of the PCX reader end here as a result code, since the chain in
    // ConvertRasterImage works with codes alone.
    try {
        QImage image;
        LoadPcxToBitmap(aFileName, image);
        if (image.isNull())
            return rcPcxFailed;
        aImage = std::move(image);
        return rcLoaded;
    } catch (const std::exception &) {
        return rcPcxFailed;
    }
}

bool IsWhite(const QImage &aImage, int x, int y)
{
    // pixel() looks the colour up in the colour table, so a one-bit picture is judged by its
    // visible colour and not by its bit; the mask leaves out alpha.
    return (aImage.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

// Bitmap is written only on success and keeps its picture otherwise, whereas Info is reset at the
// start and may hold partial values after a failure. The code returned is that of the last reader
// run; aSteps, when given, lists each reader run with its own code.
int ConvertRasterImage(QImage &Bitmap, const QString &FileName, TRasterImageInfo &Info,
                       std::vector<TRasterConvertStep> *aSteps)
{
    if (aSteps)
        aSteps->clear();
    const auto ran = [&](const char *aReader, int aCode) {
        if (aSteps)
            aSteps->push_back({QString::fromLatin1(aReader), aCode});
        return aCode;
    };
    Info = TRasterImageInfo();
    const QFileInfo fi(FileName);
    const QString ext = fi.suffix().toUpper();
    if (!fi.exists() || !fi.isFile())
        return rcFileMissing;

    QImage image;
    // Any value but 0 lets the next reader try, so -1 makes the first matching one run.
    int result = -1; // nothing loaded yet
    if (ext == QLatin1String("BMP"))
        result = ran("BMP", BitmapReader(image, FileName, Info));
    // Only these two spellings get the quality estimate; a .jpe file goes straight to FreeImage.
    if (result != 0 && (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")))
        result = ran("JPEG", JpegReader(image, FileName, Info));
    if (result != 0 && ext == QLatin1String("CIT"))
        result = ran("CIT", CitConverter(image, FileName));
    // A BMP, JPEG or CIT file whose own reader failed enters the second branch and gets FreeImage
    // and the system reader as further attempts.
    if (ext == QLatin1String("TIF") || ext == QLatin1String("TIFF")) {
        // The scanner-automation reader comes first for TIFF; it has no counterpart here.
        if (result != 0)
            result = ran("FreeImage", FreeImageReader(image, FileName, Info));
        if (result != 0)
            result = ran("System", SystemReader(image, FileName, Info));
    } else {
        if (result != 0)
            result = ran("FreeImage", FreeImageReader(image, FileName, Info));
        if (result != 0)
            result = ran("System", SystemReader(image, FileName, Info));
        // Tried last, so a PCX file reaches this reader only when FreeImage and the system reader
        // have both failed.
        if (result != 0 && ext == QLatin1String("PCX"))
            result = ran("PCX", PcxReader(image, FileName));
        // The scanner-automation reader last: it has no counterpart here.
    }
    if (result != 0)
        return result;

    // Each axis is filled separately, so a file that gives only one resolution keeps it.
    if (Info.ResolutionX <= 0)
        Info.ResolutionX = RasterScreenResolution(true);
    if (Info.ResolutionY <= 0)
        Info.ResolutionY = RasterScreenResolution(false);
    if (gRasterInvert.load() && image.depth() == 1 && image.width() > 0 && image.height() > 0) {
        const int w = image.width() - 1, h = image.height() - 1;
        // The corners stand for the background: with none or one of the four white, the picture is
        // taken as light on dark and inverted; with two or more it stays. w and h are the last
        // valid indices, so in a picture of one pixel all four tests read the same pixel and the
        // count is 0 or 4.
        const int white = int(IsWhite(image, 0, 0)) + int(IsWhite(image, 0, h)) + int(IsWhite(image, w, h))
                          + int(IsWhite(image, w, 0));
        if (white <= 1)
            image.invertPixels();
    }
    Bitmap = std::move(image);
    return rcLoaded;
}

int ConvertRasterImage(QImage &Bitmap, const QString &FileName)
{
    TRasterImageInfo info;
    return ConvertRasterImage(Bitmap, FileName, info);
}

// Builds pairs of label and pattern list separated by "|", the first pair covering all patterns
// together.
void BuildImageOpenFilter(QString &Filter)
{
    struct TFilterFormat
    {
        const char *Description;
        const char *Patterns;
    };
    QString patterns;
    QString entries;
    // Keeps both strings in step. After bitmap and TIFF, patterns is "*.bmp;*.tif;*.tiff" and
    // entries is "|Windows bitmap (*.bmp)|*.bmp|Tagged Image File Format
    // (*.tif;*.tiff)|*.tif;*.tiff".
    const auto add = [&](const QString &aDescription, const QString &aPatterns) {
        patterns += (patterns.isEmpty() ? QString() : QStringLiteral(";")) + aPatterns;
        entries += QLatin1Char('|') + aDescription + QStringLiteral(" (") + aPatterns + QStringLiteral(")|") + aPatterns;
    };
    add(QStringLiteral("Windows bitmap"), QStringLiteral("*.bmp"));
    add(QStringLiteral("Tagged Image File Format"), QStringLiteral("*.tif;*.tiff"));
    add(QStringLiteral("JPEG"), QStringLiteral("*.jpg;*.jif;*.jpeg;*.jpe;*.jng"));
    // Qt's readers take PNG and GIF, and PCX is read by FreeImage and our own reader.
    entries += QStringLiteral("|Zsoft Paintbrush (*.pcx)|*.pcx|Portable Network Graphics (*.png)|*.png|GIF (*.gif)|*.gif");
    // The three entries above bypass add, so their patterns must be appended by hand; a format
    // missing here would not show under the combined first entry.
    patterns += QStringLiteral(";*.pcx;*.png;*.gif");
    if (!patterns.contains(QLatin1String("*.pcx")))
        add(QStringLiteral("Zsoft Paintbrush"), QStringLiteral("*.pcx"));
    if (!patterns.contains(QLatin1String("*.png")))
        add(QStringLiteral("Portable Network Graphics"), QStringLiteral("*.png"));
    static const TFilterFormat kMore[] = {{"C64 Koala Graphics", "*.koa"},
                                          {"IFF Interleaved Bitmap", "*.iff;*.lbm"},
                                          {"Multiple-image Network Graphics", "*.mng"},
                                          {"Kodak PhotoCD", "*.pcd"},
                                          {"Portable Bitmap", "*.pbm"},
                                          {"Portable Greymap", "*.pgm"},
                                          {"Portable Pixelmap", "*.ppm"},
                                          {"Sun Raster Image", "*.ras"},
                                          {"Truevision Targa", "*.tga;*.targa"},
                                          {"Wireless Bitmap", "*.wap;*.wbmp;*.wbm"},
                                          {"Dr. Halo", "*.cut"},
                                          {"X11 Bitmap Format", "*.xbm"},
                                          {"X11 Pixmap Format", "*.xpm"},
                                          {"Windows Icon", "*.ico"}};
    for (const auto &f : kMore)
        add(QString::fromLatin1(f.Description), QString::fromLatin1(f.Patterns));
    QString cit;
    FindCitConverterDll(cit);
    if (!cit.isEmpty())
        add(QStringLiteral("Intergraph CIT"), QStringLiteral("*.cit"));
    // Each entry brings its own leading "|", so none is put between patterns and entries.
    Filter = TranslateUserMsg(QStringLiteral("Supported formats"), QStringLiteral("Obsługiwane formaty"))
             + QLatin1Char('|') + patterns + entries;
}

QString BuildImageOpenFilter()
{
    QString filter;
    BuildImageOpenFilter(filter);
    return filter;
}

QStringList CitConverterFolders()
{
    // Empty parts are skipped: a missing setting gives an empty list, and "a;;b" gives two
    // folders.
    return AppIniReadString(kImageConverterSection, QStringLiteral("CitConverterFolders"), QString())
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void FindCitConverterDll(QString &Path)
{
    // The converter is a Windows library ("cit2bmp.dll" and its export "C2BConvert"), which this
    // system cannot load: it is looked for (so that the filter and the result code say the same
    // as on a machine without it) but never taken.
    Path.clear();
}

void SetRasterInvertSwitch(bool aOn)
{
    gRasterInvert.store(aOn);
}

bool RasterInvertSwitch()
{
    return gRasterInvert.load();
}

// Replaces a value of 2, or a missing one, by 3 and leaves other values alone, so later starts
// write nothing unless the setting is 2 or gone again.
void RasterImageConvertStartup()
{
    // 2 or missing: the first start on this machine; the imaging library registration that a
    // first start does has nothing to register here.
    if (AppIniReadInteger(kImageConverterSection, QStringLiteral("WinXPmode"), 2) == 2)
        AppIniWriteInteger(kImageConverterSection, QStringLiteral("WinXPmode"), 3);
}

// A value above 1, such as the 3 written at start-up, is replaced by false, and so is a missing
// one, which reads as 2; 0 and 1 are left as they are.
void RasterImageConvertShutdown()
{
    // The scanner-automation library of the chain's last step does not exist here.
    if (AppIniReadInteger(kImageConverterSection, QStringLiteral("WinXPmode"), 2) > 1)
        AppIniWriteBool(kImageConverterSection, QStringLiteral("WinXPmode"), false);
}

// An empty function turns the notice off. A wait window already open keeps its own copy and still
// closes through the old hook.
void SetRasterConvertWaitHook(std::function<void(bool, const QString &)> aHook)
{
    std::lock_guard lock(WaitHookMutex());
    WaitHook() = std::move(aHook);
}

double RasterScreenResolution(bool aHorizontal)
{
    // The cast keeps a program without a GUI application from asking for a screen; it gets 96, as
    // does one with no screen attached.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return aHorizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return 96.0;
}
