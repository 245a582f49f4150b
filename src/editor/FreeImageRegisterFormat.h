// A graphic held as one FreeImage bitmap, and the registration of every file type FreeImage reads
// as a picture format of the program (PictureFileFormats.h), so that the raster loading and its
// open dialog take them. The conversion of a FreeImage bitmap into a QImage lives here too: the
// raster loading uses it for its FreeImage reader.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;
class QPainter;
class QRect;
struct FIBITMAP;

/// \brief The clipboard format of a device-independent bitmap.
constexpr quint16 CF_DIB = 8;

/// \brief One FreeImage bitmap as a graphic: created empty, loaded from a stream with the file
/// type FreeImage detects, drawn stretched, exchanged as a device-independent bitmap.
class TFreeImageGraphic
{
public:
    TFreeImageGraphic();
    ~TFreeImageGraphic();
    TFreeImageGraphic(const TFreeImageGraphic &) = delete;
    TFreeImageGraphic &operator=(const TFreeImageGraphic &) = delete;

    /// \brief A copy of Source's picture (through a device-independent bitmap); nullptr: nothing.
    void Assign(const TFreeImageGraphic *Source);
    /// \brief Draws the picture stretched into Rect.
    void Draw(QPainter &Canvas, const QRect &Rect) const;
    bool GetEmpty() const;
    int GetWidth() const;
    int GetHeight() const;
    /// \brief A blank picture of the new size in place of the picture, keeping the other
    /// dimension, the bits per pixel and the image type.
    void SetWidth(int W);
    void SetHeight(int H);
    /// \brief FreeImage reads the stream's remaining bytes; false (the picture as it was) when it
    /// cannot.
    bool LoadFromStream(QIODevice &Stream);
    /// \brief Writes the picture as PNG (lossless for every depth the picture can have; the
    /// graphic does not keep the type it was read in); false when there is none or writing failed.
    bool SaveToStream(QIODevice &Stream) const;
    /// \brief Takes a CF_DIB block; other formats, and a block that is not a whole uncompressed
    /// device-independent bitmap, leave the picture unchanged.
    void LoadFromClipboardFormat(quint16 Format, const QByteArray &Data);
    /// \brief Format = CF_DIB, Data = the picture as a device-independent bitmap (empty without one).
    void SaveToClipboardFormat(quint16 &Format, QByteArray &Data) const;
    /// \brief The picture as a QImage (null when empty).
    QImage ToImage() const;

private:
    void Replace(FIBITMAP *aBitmap);
    FIBITMAP *fBitmap = nullptr;
};

/// \brief The FreeImage bitmap as a QImage: one bit stays one bit, four and eight bits become
/// indexed pictures with their colour table, deeper pictures true colour; other image types are
/// first converted to a standard bitmap. Null when the bitmap cannot be converted.
QImage FreeImageBitmapToImage(FIBITMAP *aBitmap);

/// \brief As FreeImageBitmapToImage, taking the bitmap over (it is freed here in every case).
/// One-, eight- and 24-bit bitmaps become the image's pixels in place, rows turned top first,
/// without a copy; others are converted and then freed.
QImage FreeImageBitmapTakeImage(FIBITMAP *aBitmap);

/// \brief The most memory a picture's pixels may take when FreeImage loads it: a header of a few
/// bytes can claim a picture of many gigabytes.
constexpr qint64 FreeImageMaxPixelBytes = qint64(2) << 30;

/// \brief Loads the file as FreeImage's file type fif. A picture whose header, read alone first,
/// gives pixels of more than FreeImageMaxPixelBytes is refused before memory is taken for them.
/// nullptr when FreeImage cannot read it or it is refused.
FIBITMAP *FreeImageLoadBounded(int fif, const QString &aFileName);
/// \brief False when the file's header claims a picture larger than may be loaded (read without
/// its pixels); true when the size cannot be told from the header alone (the loader decides).
bool FreeImageFileSizeFits(const QString &aFileName);

/// \brief Registers each extension of FreeImage's file types from the fifth on (bitmaps, icons,
/// JPEG and JNG are left to Qt's readers) with the type's description; nothing when FreeImage
/// knows at most four types.
void RegisterFreeImageFormats();
/// \brief Removes every registration RegisterFreeImageFormats made.
void UnregisterFreeImageFormats();
/// \brief Name under which the formats are registered.
inline QString FreeImageGraphicClass() { return QStringLiteral("TFreeImageGraphic"); }
