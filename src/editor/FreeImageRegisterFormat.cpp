/*
 * Decodes pictures with FreeImage, holds them as FreeImage bitmaps and converts them to QImage,
 * device-independent bitmap blocks or PNG. A file loaded through the registered loader goes into a
 * temporary TFreeImageGraphic, which detects the format from the bytes, checks the header's size
 * where the format can supply one, decodes the pixels and converts them with
 * FreeImageBitmapToImage. The graphic owns one bitmap, exchanged through Replace; the two DIB
 * helpers serve both its clipboard methods and Assign. FreeImage stores the bottom row first and
 * QImage the top row, so each conversion between them has to reverse the rows.
 */
#include "FreeImageRegisterFormat.h"

#include "PictureFileFormats.h"

#include <FreeImage.h>

#include <QFile>
#include <QIODevice>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Lets the early returns below release bitmaps without a matching unload on each path; the one
// bitmap that outlives its pointer is handed over with release().
struct TFiBitmapDeleter
{
    void operator()(FIBITMAP *b) const
    {
        if (b)
            FreeImage_Unload(b);
    }
};
using TFiBitmapPtr = std::unique_ptr<FIBITMAP, TFiBitmapDeleter>;

struct TFiMemoryDeleter
{
    void operator()(FIMEMORY *m) const
    {
        if (m)
            FreeImage_CloseMemory(m);
    }
};
using TFiMemoryPtr = std::unique_ptr<FIMEMORY, TFiMemoryDeleter>;

// Gives exactly aCount colours, so every index a pixel of that depth can hold has an entry. Places
// the palette does not cover get a grey ramp from black to white: with aCount 16, entry 5 becomes
// 5 * 255 / 15 = 85. The std::max keeps the division valid for aCount 1.
QList<QRgb> FreeImageColorTable(FIBITMAP *aBitmap, int aCount)
{
    QList<QRgb> colors;
    const RGBQUAD *pal = FreeImage_GetPalette(aBitmap);
    const int used = int(FreeImage_GetColorsUsed(aBitmap));
    for (int i = 0; i < aCount; ++i) {
        if (pal && i < used)
            colors.append(qRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue));
        else
            colors.append(qRgb(i * 255 / std::max(1, aCount - 1), i * 255 / std::max(1, aCount - 1),
                               i * 255 / std::max(1, aCount - 1)));
    }
    return colors;
}

// The picture as a device-independent bitmap: the 40-byte header, the colour table, the rows
// bottom first, each padded to four bytes.
QByteArray FreeImageToDib(FIBITMAP *aBitmap)
{
    // An empty block stands for no picture; DibToFreeImage refuses it in turn because it is
    // shorter than a header.
    if (!aBitmap || FreeImage_GetWidth(aBitmap) == 0)
        return {};
    const BITMAPINFOHEADER *info = FreeImage_GetInfoHeader(aBitmap);
    const unsigned colors = FreeImage_GetColorsUsed(aBitmap);
    const unsigned height = FreeImage_GetHeight(aBitmap);
    const unsigned line = FreeImage_GetLine(aBitmap);
    // Rounds the row up to a multiple of four: 10 pixels at 24 bits take 30 bytes, so the pitch is
    // 32.
    const unsigned pitch = (line + 3) & ~3u;
    QByteArray dib;
    dib.resize(qsizetype(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD) + qsizetype(pitch) * height));
    // The row copies below write only line bytes, so the padding up to pitch keeps these zeros.
    dib.fill(0);
    // The header is copied and then adjusted to the block being built: plain rows, the padded
    // image size, and the number of colours that really follow it. DibToFreeImage relies on biSize
    // and biClrUsed to find the first row.
    BITMAPINFOHEADER header = *info;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biCompression = 0;
    header.biSizeImage = pitch * height;
    header.biClrUsed = colors;
    char *out = dib.data();
    std::memcpy(out, &header, sizeof header);
    out += sizeof header;
    if (colors)
        std::memcpy(out, FreeImage_GetPalette(aBitmap), colors * sizeof(RGBQUAD));
    out += colors * sizeof(RGBQUAD);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(out + qsizetype(y) * pitch, FreeImage_GetScanLine(aBitmap, int(y)), line);
    return dib;
}

// A device-independent bitmap block as a FreeImage bitmap; nullptr when the block is not a whole
// uncompressed one.
FIBITMAP *DibToFreeImage(const QByteArray &aData)
{
    BITMAPINFOHEADER header{};
    if (aData.size() < qsizetype(sizeof header))
        return nullptr;
    // Copied out instead of read through a cast pointer, since the byte array promises no
    // alignment for the structure.
    std::memcpy(&header, aData.constData(), sizeof header);
    const int bpp = header.biBitCount;
    // The limits of 1 << 20 on both sides keep the 64-bit size arithmetic below far from overflow.
    // Height may be negative, which marks rows stored top first, but not zero.
    if (header.biSize < sizeof header || header.biCompression != 0 || header.biWidth <= 0 || header.biHeight == 0
        || header.biWidth > 1 << 20 || header.biHeight > 1 << 20 || header.biHeight < -(1 << 20))
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    const qint64 width = header.biWidth;
    const qint64 height = header.biHeight < 0 ? -qint64(header.biHeight) : header.biHeight;
    // A zero biClrUsed means a full table, so 8 bits gives 256 colours. The count is capped at 1
    // << bpp because the bitmap's palette has no more room than that for the copy below.
    const qint64 colors = bpp <= 8 ? (header.biClrUsed ? std::min<qint64>(header.biClrUsed, 1 << bpp) : 1 << bpp) : 0;
    const qint64 line = (width * bpp + 7) / 8;
    const qint64 pitch = (line + 3) & ~qint64(3);
    const qint64 offset = header.biSize + colors * qint64(sizeof(RGBQUAD));
    // Must precede the copies: it proves that the table and all rows lie inside aData. An 8-bit
    // picture of 10 by 2 with a full table needs 40 + 1024 + 12 * 2 = 1088 bytes.
    if (offset + pitch * height > aData.size())
        return nullptr;
    FIBITMAP *b = FreeImage_Allocate(int(width), int(height), bpp);
    if (!b)
        return nullptr;
    if (colors)
        std::memcpy(FreeImage_GetPalette(b), aData.constData() + header.biSize, size_t(colors) * sizeof(RGBQUAD));
    for (qint64 y = 0; y < height; ++y) {
        // A negative height stores the top row first.
        const qint64 from = header.biHeight < 0 ? height - 1 - y : y;
        std::memcpy(FreeImage_GetScanLine(b, int(y)), aData.constData() + offset + from * pitch, size_t(line));
    }
    FreeImage_SetDotsPerMeterX(b, unsigned(std::max(0, header.biXPelsPerMeter)));
    FreeImage_SetDotsPerMeterY(b, unsigned(std::max(0, header.biYPelsPerMeter)));
    return b;
}

// Whether a picture of the header's size may be loaded (a header-only bitmap).
bool FreeImageHeaderFits(FIBITMAP *aHeader)
{
    // A header that could not be read counts as not fitting, so the loading paths stop there;
    // FreeImageFileSizeFits tests for null itself because it answers the other way.
    if (!aHeader)
        return false;
    // Counted in 64 bits: FreeImage's own row length wraps for very wide pictures.
    const qint64 row = (qint64(FreeImage_GetWidth(aHeader)) * FreeImage_GetBPP(aHeader) + 31) / 32 * 4;
    return row * qint64(FreeImage_GetHeight(aHeader)) <= FreeImageMaxPixelBytes;
}

// The loader registered for each extension. The format comes from the file's content, not its
// name, and aImage is assigned only after everything succeeded, so a failure leaves the caller's
// image as it was.
bool LoadFreeImageFile(const QString &aFileName, QImage &aImage)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TFreeImageGraphic graphic;
    if (!graphic.LoadFromStream(file))
        return false;
    QImage image = graphic.ToImage();
    if (image.isNull())
        return false;
    aImage = std::move(image);
    return true;
}

} // namespace

// Copies the bitmap into a new image and leaves aBitmap with the caller. Pixels are first brought
// to a depth the row loop can handle: 1, 4, 8, 24 or 32 bits. A null or zero-sized bitmap, a
// failed conversion or a failed allocation gives a null image.
QImage FreeImageBitmapToImage(FIBITMAP *aBitmap)
{
    if (!aBitmap || FreeImage_GetWidth(aBitmap) == 0 || FreeImage_GetHeight(aBitmap) == 0)
        return {};
    TFiBitmapPtr converted;
    FIBITMAP *src = aBitmap;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(src);
    if (type != FIT_BITMAP) {
        // High-depth colour goes to 24 bits, or to 32 when it has alpha; the remaining types, such
        // as 16-bit grey or float, are scaled linearly into the standard range.
        converted.reset(type == FIT_RGB16 || type == FIT_RGBF ? FreeImage_ConvertTo24Bits(src)
                        : type == FIT_RGBA16 || type == FIT_RGBAF ? FreeImage_ConvertTo32Bits(src)
                                                                  : FreeImage_ConvertToStandardType(src, TRUE));
        if (!converted)
            return {};
        src = converted.get();
    }
    unsigned bpp = FreeImage_GetBPP(src);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
        // Held in a second pointer because src may point into converted: the source must live
        // until the conversion is done, and src must then follow the new bitmap.
        TFiBitmapPtr deeper(FreeImage_ConvertTo24Bits(src));
        if (!deeper)
            return {};
        converted = std::move(deeper);
        src = converted.get();
        bpp = 24;
    }
    const int width = int(FreeImage_GetWidth(src));
    const int height = int(FreeImage_GetHeight(src));
    // FreeImage keeps 24-bit pixels blue first on little-endian machines: rows copy as they are.
    QImage::Format format = FI_RGBA_RED == 2 ? QImage::Format_BGR888 : QImage::Format_RGB888;
    if (bpp == 1)
        format = QImage::Format_Mono;
    else if (bpp == 4 || bpp == 8)
        format = QImage::Format_Indexed8;
    else if (bpp == 32)
        format = FreeImage_IsTransparent(src) ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage image(width, height, format);
    if (image.isNull())
        return {};
    if (bpp <= 8)
        image.setColorTable(FreeImageColorTable(src, 1 << bpp));
    for (int y = 0; y < height; ++y) {
        // FreeImage keeps the bottom row first.
        const BYTE *in = FreeImage_GetScanLine(src, height - 1 - y);
        uchar *out = image.scanLine(y);
        switch (bpp) {
        case 1:
            std::memcpy(out, in, size_t((width + 7) / 8));
            break;
        case 4:
            // Each byte holds two pixels, the left one in the high half, and is spread to one byte
            // per pixel for Format_Indexed8: 0x3A gives index 3, then 10.
            for (int x = 0; x < width; ++x)
                out[x] = (x & 1) ? (in[x / 2] & 0x0F) : (in[x / 2] >> 4);
            break;
        case 8:
            std::memcpy(out, in, size_t(width));
            break;
        case 24:
            if (format == QImage::Format_BGR888) {
                std::memcpy(out, in, size_t(width) * 3);
                break;
            }
            for (int x = 0; x < width; ++x) {
                out[x * 3] = in[x * 3 + FI_RGBA_RED];
                out[x * 3 + 1] = in[x * 3 + FI_RGBA_GREEN];
                out[x * 3 + 2] = in[x * 3 + FI_RGBA_BLUE];
            }
            break;
        default:
            // BGRA in memory on little-endian machines, as Qt keeps its 32-bit pixels.
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb *>(out)[x] = qRgba(in[x * 4 + FI_RGBA_RED], in[x * 4 + FI_RGBA_GREEN],
                                                         in[x * 4 + FI_RGBA_BLUE],
                                                         format == QImage::Format_RGB32 ? 255 : in[x * 4 + FI_RGBA_ALPHA]);
        }
    }
    // Zero means the resolution is not known; the image then keeps Qt's default.
    const unsigned dpmX = FreeImage_GetDotsPerMeterX(src);
    const unsigned dpmY = FreeImage_GetDotsPerMeterY(src);
    if (dpmX > 0)
        image.setDotsPerMeterX(int(dpmX));
    if (dpmY > 0)
        image.setDotsPerMeterY(int(dpmY));
    return image;
}

// Takes ownership of aBitmap on every path. Where the layout suits Qt, the image uses FreeImage's
// pixel block directly and frees the bitmap when its data is released, which avoids a second copy
// of a large picture. Otherwise it falls back to the copying conversion, and owned frees the
// bitmap on return.
QImage FreeImageBitmapTakeImage(FIBITMAP *aBitmap)
{
    TFiBitmapPtr owned(aBitmap);
    if (!aBitmap || FreeImage_GetImageType(aBitmap) != FIT_BITMAP || FreeImage_GetWidth(aBitmap) == 0
        || FreeImage_GetHeight(aBitmap) == 0)
        return FreeImageBitmapToImage(aBitmap);
    const unsigned bpp = FreeImage_GetBPP(aBitmap);
    const unsigned pitch = FreeImage_GetPitch(aBitmap);
    BYTE *bits = FreeImage_GetBits(aBitmap);
    const bool bgr = FI_RGBA_RED == 2;
    // Qt takes rows of any 32-bit aligned length from a 32-bit aligned block.
    if ((bpp != 1 && bpp != 8 && !(bpp == 24 && bgr)) || pitch % 4 != 0 || reinterpret_cast<quintptr>(bits) % 4 != 0)
        return FreeImageBitmapToImage(aBitmap);
    // Reverses the rows inside the same block, so bits stays valid and now points to the top row,
    // as QImage expects.
    if (!FreeImage_FlipVertical(aBitmap))
        return FreeImageBitmapToImage(aBitmap);
    const int width = int(FreeImage_GetWidth(aBitmap));
    const int height = int(FreeImage_GetHeight(aBitmap));
    const QImage::Format format =
        bpp == 1 ? QImage::Format_Mono : bpp == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888;
    const QList<QRgb> colors = bpp <= 8 ? FreeImageColorTable(aBitmap, 1 << bpp) : QList<QRgb>();
    const unsigned dpmX = FreeImage_GetDotsPerMeterX(aBitmap);
    const unsigned dpmY = FreeImage_GetDotsPerMeterY(aBitmap);
    // Ownership passes to the image's cleanup function; keeping it in owned as well would free the
    // bitmap twice.
    FIBITMAP *keep = owned.release();
    QImage image(
        bits, width, height, qsizetype(pitch), format,
        [](void *aInfo) { FreeImage_Unload(static_cast<FIBITMAP *>(aInfo)); }, keep);
    // An image that could not be created never runs its cleanup function, so the bitmap is freed
    // here.
    if (image.isNull()) {
        FreeImage_Unload(keep);
        return {};
    }
    if (!colors.isEmpty())
        image.setColorTable(colors);
    if (dpmX > 0)
        image.setDotsPerMeterX(int(dpmX));
    if (dpmY > 0)
        image.setDotsPerMeterY(int(dpmY));
    return image;
}

// Reads the header alone first, where the format allows it, so that a picture over the limit is
// refused before memory is taken for its pixels. The caller owns the result and must unload it;
// nullptr means refused or unreadable.
FIBITMAP *FreeImageLoadBounded(int fif, const QString &aFileName)
{
    const QByteArray path = QFile::encodeName(aFileName);
    const auto type = FREE_IMAGE_FORMAT(fif);
    if (FreeImage_FIFSupportsNoPixels(type)) {
        const TFiBitmapPtr header(FreeImage_Load(type, path.constData(), FIF_LOAD_NOPIXELS));
        if (!FreeImageHeaderFits(header.get()))
            return nullptr;
    }
    return FreeImage_Load(type, path.constData(), 0);
}

// Answers false only when a header was read and shows a picture over the limit. An unknown format
// or unreadable header gives true, so true does not mean the file can be loaded.
bool FreeImageFileSizeFits(const QString &aFileName)
{
    const QByteArray path = QFile::encodeName(aFileName);
    const FREE_IMAGE_FORMAT type = FreeImage_GetFileType(path.constData(), 0);
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(type) || !FreeImage_FIFSupportsNoPixels(type))
        return true;
    const TFiBitmapPtr header(FreeImage_Load(type, path.constData(), FIF_LOAD_NOPIXELS));
    return !header || FreeImageHeaderFits(header.get());
}

TFreeImageGraphic::TFreeImageGraphic() = default;

TFreeImageGraphic::~TFreeImageGraphic()
{
    Replace(nullptr);
}

// Takes ownership of aBitmap and frees the one held before. It must not be given the bitmap
// already held, which would be freed and then kept.
void TFreeImageGraphic::Replace(FIBITMAP *aBitmap)
{
    if (fBitmap)
        FreeImage_Unload(fBitmap);
    fBitmap = aBitmap;
}

void TFreeImageGraphic::Assign(const TFreeImageGraphic *Source)
{
    if (!Source || Source == this)
        return;
    if (!Source->fBitmap) {
        Replace(nullptr);
        return;
    }
    // The copy is made before the old bitmap is dropped, so a failed copy leaves the present
    // picture in place.
    if (FIBITMAP *copy = DibToFreeImage(FreeImageToDib(Source->fBitmap)))
        Replace(copy);
}

void TFreeImageGraphic::Draw(QPainter &Canvas, const QRect &Rect) const
{
    const QImage image = ToImage();
    if (!image.isNull())
        Canvas.drawImage(Rect, image);
}

bool TFreeImageGraphic::GetEmpty() const
{
    return !fBitmap || FreeImage_GetWidth(fBitmap) == 0 || FreeImage_GetHeight(fBitmap) == 0;
}

int TFreeImageGraphic::GetWidth() const
{
    return fBitmap ? int(FreeImage_GetWidth(fBitmap)) : 0;
}

int TFreeImageGraphic::GetHeight() const
{
    return fBitmap ? int(FreeImage_GetHeight(fBitmap)) : 0;
}

// Puts a newly allocated bitmap of the same type, depth and height in place of the old one; the
// pixels are not carried over. A width of zero or less, or a graphic with no height yet, leaves it
// without a bitmap. The arguments are read from the old bitmap before Replace frees it.
void TFreeImageGraphic::SetWidth(int W)
{
    const FREE_IMAGE_TYPE type = fBitmap ? FreeImage_GetImageType(fBitmap) : FIT_BITMAP;
    const int bpp = fBitmap ? int(FreeImage_GetBPP(fBitmap)) : 0;
    Replace(W > 0 && GetHeight() > 0 ? FreeImage_AllocateT(type == FIT_UNKNOWN ? FIT_BITMAP : type, W, GetHeight(), bpp)
                                     : nullptr);
}

void TFreeImageGraphic::SetHeight(int H)
{
    const FREE_IMAGE_TYPE type = fBitmap ? FreeImage_GetImageType(fBitmap) : FIT_BITMAP;
    const int bpp = fBitmap ? int(FreeImage_GetBPP(fBitmap)) : 0;
    Replace(H > 0 && GetWidth() > 0 ? FreeImage_AllocateT(type == FIT_UNKNOWN ? FIT_BITMAP : type, GetWidth(), H, bpp)
                                    : nullptr);
}

bool TFreeImageGraphic::LoadFromStream(QIODevice &Stream)
{
    QByteArray bytes = Stream.readAll();
    if (bytes.isEmpty())
        return false;
    // FreeImage reads straight from this buffer without copying it, so bytes has to outlive
    // memory; being declared first, it is destroyed last.
    TFiMemoryPtr memory(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(bytes.data()), DWORD(bytes.size())));
    if (!memory)
        return false;
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif))
        return false;
    if (FreeImage_FIFSupportsNoPixels(fif)) {
        const TFiBitmapPtr header(FreeImage_LoadFromMemory(fif, memory.get(), FIF_LOAD_NOPIXELS));
        // Reading the header moved the position in the memory stream, and the full load must start
        // again from the beginning.
        if (!FreeImageHeaderFits(header.get()) || !FreeImage_SeekMemory(memory.get(), 0, SEEK_SET))
            return false;
    }
    FIBITMAP *b = FreeImage_LoadFromMemory(fif, memory.get(), 0);
    if (!b)
        return false;
    // Reached only with a decoded bitmap, so each failure above keeps the previous picture.
    Replace(b);
    return true;
}

// Writes PNG whatever format the picture was loaded from. A type or depth that PNG cannot take is
// converted to 24 bits in a temporary bitmap, leaving the held one unchanged. A short write counts
// as failure.
bool TFreeImageGraphic::SaveToStream(QIODevice &Stream) const
{
    if (GetEmpty())
        return false;
    TFiBitmapPtr standard;
    FIBITMAP *src = fBitmap;
    if (!FreeImage_FIFSupportsExportType(FIF_PNG, FreeImage_GetImageType(src))
        || !FreeImage_FIFSupportsExportBPP(FIF_PNG, int(FreeImage_GetBPP(src)))) {
        standard.reset(FreeImage_ConvertTo24Bits(src));
        if (!standard)
            return false;
        src = standard.get();
    }
    TFiMemoryPtr memory(FreeImage_OpenMemory(nullptr, 0));
    if (!memory || !FreeImage_SaveToMemory(FIF_PNG, src, memory.get(), 0))
        return false;
    BYTE *data = nullptr;
    DWORD size = 0;
    // The data pointer belongs to the memory stream: it is not freed here and is valid only while
    // memory is open.
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size))
        return false;
    return Stream.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

void TFreeImageGraphic::LoadFromClipboardFormat(quint16 Format, const QByteArray &Data)
{
    if (Format != CF_DIB)
        return;
    if (FIBITMAP *b = DibToFreeImage(Data))
        Replace(b);
}

// An empty graphic still reports CF_DIB, with an empty Data.
void TFreeImageGraphic::SaveToClipboardFormat(quint16 &Format, QByteArray &Data) const
{
    Format = CF_DIB;
    Data = FreeImageToDib(fBitmap);
}

QImage TFreeImageGraphic::ToImage() const
{
    return FreeImageBitmapToImage(fBitmap);
}

void RegisterFreeImageFormats()
{
    const int count = FreeImage_GetFIFCount();
    if (count <= 4)
        return;
    for (int fif = 4; fif < count; ++fif) {
        const char *list = FreeImage_GetFIFExtensionList(FREE_IMAGE_FORMAT(fif));
        const char *description = FreeImage_GetFIFDescription(FREE_IMAGE_FORMAT(fif));
        if (!list)
            continue;
        const QString text = QString::fromLatin1(description ? description : "");
        // The list is comma-separated, so one format may register several extensions: "tif,tiff"
        // gives two entries with the same description and loader.
        for (const QString &ext : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
            RegisterFileFormat(ext, text, FreeImageGraphicClass(), LoadFreeImageFile);
    }
}

void UnregisterFreeImageFormats()
{
    // Uses the same class value that every registration above passed, so no list of extensions has
    // to be kept.
    UnregisterGraphicClass(FreeImageGraphicClass());
}
