/*
 * Decodes picture files into rasters sized in drawing units and paints the part of each that lies
 * under the view. AttachRaster and ReloadRaster fill Image0, then RasterGenMipmap derives Image1
 * and RasterSetScale derives the units per pixel; this order matters, because the scales come from
 * the sizes of both pictures. Code that changes dimx or dimy must call RasterSetScale again, as
 * PlaceRasterByGeoTransform does, since DrawOneRaster finds its pixels through the stored scales.
 * The inverted and transparent switches act on a temporary piece at each paint, while
 * SetRasterColor changes the colour tables of the stored pictures.
 */
#include "TalvaneRasters.h"

#include "RasterImageConvert.h"
#include "UserNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <cpl_error.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Index of the darker of a one-bit picture's two colours.
int TalvaneDarkIndex(const QImage &aImage)
{
    // With fewer than two colours there is nothing to compare, so index 0 is taken; two equally
    // dark colours also give 0.
    if (aImage.colorCount() < 2)
        return 0;
    return qGray(aImage.color(0)) <= qGray(aImage.color(1)) ? 0 : 1;
}

// ORs four rows into one row of bytes, then tests four columns at a time. Remainders are dropped:
// a 10 x 9 picture gives 2 x 2, and its last two columns and last row play no part. The bit order
// must be that of Format_Mono, the one format RasterGenMipmap sends here.
QImage TalvaneQuarterOfMono(const QImage &aSource)
{
    const int w = aSource.width() / 4, h = aSource.height() / 4;
    QImage out(w, h, QImage::Format_Mono);
    if (out.isNull())
        return {};
    out.setColorTable(aSource.colorTable());
    const int dark = TalvaneDarkIndex(aSource);
    const int srcBytes = (aSource.width() + 7) / 8;
    std::vector<uchar> rows(size_t(srcBytes), 0);
    for (int y = 0; y < h; ++y) {
        // A dark pixel anywhere in the four rows survives: OR the dark bits together.
        std::fill(rows.begin(), rows.end(), uchar(0));
        for (int k = 0; k < 4; ++k) {
            const uchar *in = aSource.constScanLine(y * 4 + k);
            // Inverting the bytes when index 0 is the dark one makes a set bit mean dark in both
            // cases. Unused bits at a row's end may get set too, but they lie beyond the w * 4
            // pixels tested below.
            for (int i = 0; i < srcBytes; ++i)
                rows[size_t(i)] |= dark == 1 ? in[i] : uchar(~in[i]);
        }
        uchar *line = out.scanLine(y);
        std::fill(line, line + out.bytesPerLine(), uchar(0));
        // For x = 5 the nibble is the low half of rows[2], which holds source pixels 20 to 23.
        for (int x = 0; x < w; ++x) {
            // Pixels 4x .. 4x+3 are one nibble of the row, most significant bit first.
            const uchar nibble = (x & 1) ? (rows[size_t(x / 2)] & 0x0F) : (rows[size_t(x / 2)] >> 4);
            const bool isDark = nibble != 0;
            // The output row starts as all index 0, so a bit is set where index 1 is needed: for
            // dark pixels when dark is 1, for light ones when dark is 0.
            if (isDark == (dark == 1))
                line[x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return out;
}

// The picture's part to draw, its colours given as the raster's switches say.
QImage TalvaneRasterPiece(const TRas &aRas, const QImage &aImage, const QRect &aSource)
{
    // Works on a copy, so the stored picture keeps its colours whatever the switches say.
    QImage piece = aImage.copy(aSource);
    if (piece.isNull())
        return piece;
    const bool indexed = piece.format() == QImage::Format_Mono || piece.format() == QImage::Format_MonoLSB
                         || piece.format() == QImage::Format_Indexed8;
    if (indexed) {
        // Changing the table recolours the piece without touching its pixels. Inversion comes
        // before the test for white, so with both switches on it is a black background that
        // vanishes.
        QList<QRgb> colors = piece.colorTable();
        for (QRgb &c : colors) {
            if (aRas.inverted)
                c = qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
            // Transparent: the white background of the picture lets the drawing show through.
            if (aRas.transparent && (c & 0xFFFFFF) == 0xFFFFFF)
                c = qRgba(255, 255, 255, 0);
        }
        piece.setColorTable(colors);
        return piece;
    }
    if (aRas.inverted)
        piece.invertPixels();
    if (aRas.transparent) {
        // ARGB32 keeps colours unmultiplied by alpha, so white is recognised at any alpha; such a
        // pixel is then cleared to 0, fully transparent.
        piece = piece.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < piece.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
            for (int x = 0; x < piece.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                    line[x] = 0;
        }
    }
    return piece;
}

// Clips the raster to the view in drawing units, widens the clipped box to whole pixels of the
// chosen picture and draws just those.
void DrawOneRaster(QPainter &aPainter, const TCadModelView2D &aView, const TRas &aRas)
{
    if (!aRas.enabled || aRas.dimx <= 0 || aRas.dimy <= 0 || aRas.Image0.isNull())
        return;
    // The quarter image once a screen pixel covers one of its pixels.
    const bool quarter = !aRas.Image1.isNull() && aRas.sc1x > 0 && aRas.sc1y > 0 && aView.Scale() >= double(aRas.sc1x);
    // With 4000 pixels over 2000 units sc0x is 0.5 and sc1x is 2, so Image1 takes over once a
    // screen pixel spans 2 units. The X scale alone decides.
    const QImage &image = quarter ? aRas.Image1 : aRas.Image0;
    const double scx = double(quarter ? aRas.sc1x : aRas.sc0x);
    const double scy = double(quarter ? aRas.sc1y : aRas.sc0y);
    if (scx <= 0 || scy <= 0)
        return;
    const double left = double(aRas.x), bottom = double(aRas.y);
    const double right = left + double(aRas.dimx), top = bottom + double(aRas.dimy);
    const double vx0 = std::max(left, aView.MinX()), vx1 = std::min(right, aView.MaxX());
    const double vy0 = std::max(bottom, aView.MinY()), vy1 = std::min(top, aView.MaxY());
    if (vx0 >= vx1 || vy0 >= vy1)
        return;
    // Only the pixels under the view are copied and drawn (rows run from the top).
    const int sx0 = std::clamp(int(std::floor((vx0 - left) / scx)), 0, image.width() - 1);
    // Floor and ceil widen the range outwards: with left 100, scx 0.5 and a view starting at
    // 110.3, sx0 is 20. The clamps keep at least one pixel and stop rounding from leaving the
    // picture.
    const int sx1 = std::clamp(int(std::ceil((vx1 - left) / scx)), sx0 + 1, image.width());
    const int sy0 = std::clamp(int(std::floor((top - vy1) / scy)), 0, image.height() - 1);
    const int sy1 = std::clamp(int(std::ceil((top - vy0) / scy)), sy0 + 1, image.height());
    const QImage piece = TalvaneRasterPiece(aRas, image, QRect(sx0, sy0, sx1 - sx0, sy1 - sy0));
    if (piece.isNull())
        return;
    // The target is computed back from the whole pixels, not from the clipped box. In the example
    // above it starts at 110, slightly outside the view; starting at 110.3 would shift and squeeze
    // the picture.
    const double wx0 = left + sx0 * scx, wx1 = left + sx1 * scx;
    const double wy1 = top - sy0 * scy, wy0 = top - sy1 * scy;
    const QRectF target(QPointF((wx0 - aView.MinX()) / aView.Scale(), (aView.MaxY() - wy1) / aView.ScaleY()),
                        QPointF((wx1 - aView.MinX()) / aView.Scale(), (aView.MaxY() - wy0) / aView.ScaleY()));
    aPainter.drawImage(target, piece);
}

} // namespace

void RasterGenMipmap(TRas &Ras)
{
    const int w = Ras.Image0.width() / 4, h = Ras.Image0.height() / 4;
    // A side shorter than 4 pixels leaves no quarter image, and DrawOneRaster then stays with
    // Image0.
    if (w <= 0 || h <= 0) {
        Ras.Image1 = QImage();
        return;
    }
    // Smooth scaling would fade thin lines into pale grey. This path also keeps the result
    // one-bit, without which SetRasterColor would skip Image1.
    if (Ras.Image0.format() == QImage::Format_Mono) {
        Ras.Image1 = TalvaneQuarterOfMono(Ras.Image0);
        return;
    }
    Ras.Image1 = Ras.Image0.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void RasterSetScale(TRas &Ras)
{
    if (Ras.Image0.width() > 0 && Ras.Image0.height() > 0) {
        Ras.sc0x = Ras.dimx / Ras.Image0.width();
        Ras.sc0y = Ras.dimy / Ras.Image0.height();
    }
    if (!Ras.Image1.isNull()) {
        // Divides by Image1's real width instead of taking four times sc0x: a picture 10 pixels
        // and 10 units wide has a 2-pixel quarter, so sc1x is 5, not 4, and both pictures cover
        // the same area.
        Ras.sc1x = Ras.dimx / Ras.Image1.width();
        Ras.sc1y = Ras.dimy / Ras.Image1.height();
    }
}

int AttachRaster(TRasList &RasLst, const QString &FileName, double x, double y, double dimx, double dimy, int *aCode)
{
    // The raster is built aside and joins the list as the last step, so a failed load leaves no
    // half-made entry.
    auto ras = std::make_unique<TRas>();
    ras->FilePath = FileName;
    ras->id = -1;
    ras->enabled = true;
    ras->transparent = false;
    ras->color = 0;
    const int code = ConvertRasterImage(ras->Image0, FileName);
    if (aCode)
        *aCode = code;
    if (code != 0 || ras->Image0.isNull())
        return 1;
    ras->Width = ras->Image0.width();
    ras->Height = ras->Image0.height();
    ras->x = x;
    ras->y = y;
    ras->dimx = dimx;
    ras->dimy = dimy;
    // A derived side is rounded to a whole unit: 1000 x 333 pixels at dimx 250 give 83.25, stored
    // as 83. With both sides 0 the size stays 0, and the raster is not drawn until it gets one.
    if (ras->dimy == 0)
        ras->dimy = std::nearbyint(dimx / ras->Width * ras->Height);
    else if (ras->dimx == 0)
        ras->dimx = std::nearbyint(dimy / ras->Height * ras->Width);
    RasterGenMipmap(*ras);
    RasterSetScale(*ras);
    RasLst.push_back(std::move(ras));
    return 0;
}

// aTransform may have been written even when the answer is false, for instance for a turned
// picture, so use it only after true.
bool RasterGeoTransform(const QString &aFileName, double aTransform[6])
{
    const QByteArray path = QFile::encodeName(aFileName);
    // Failed attempts are expected here, so GDAL's messages are silenced. The push and the pop
    // must stay paired, with no return between them.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // A world file first: it holds for any picture, also one GDAL does not open.
    bool found = GDALReadWorldFile(path.constData(), nullptr, aTransform)
                 || GDALReadWorldFile(path.constData(), "wld", aTransform);
    if (!found) {
        if (GDALGetDriverCount() == 0)
            GDALAllRegister();
        if (GDALDatasetH dataset = GDALOpenEx(path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)) {
            found = GDALGetGeoTransform(dataset, aTransform) == CE_None;
            GDALClose(dataset);
        }
    }
    CPLPopErrorHandler();
    // North up, pixels of a size: what the editor's rasters can show.
    return found && std::isfinite(aTransform[0]) && std::isfinite(aTransform[3]) && aTransform[1] > 0
           && std::isfinite(aTransform[1]) && aTransform[5] < 0 && std::isfinite(aTransform[5]) && aTransform[2] == 0
           && aTransform[4] == 0;
}

// Needs Width and Height from a loaded picture. With a corner at (100, 800), pixels of 0.5 and
// 2000 x 1000 pixels, dimx is 1000, dimy 500 and the lower left corner (100, 300); dimy must
// therefore be set before y.
void PlaceRasterByGeoTransform(TRas &aRas, const double aTransform[6])
{
    aRas.dimx = aTransform[1] * aRas.Width;
    aRas.dimy = -aTransform[5] * aRas.Height;
    aRas.x = aTransform[0];
    aRas.y = aTransform[3] - aRas.dimy;
    RasterSetScale(aRas);
}

int ReloadRaster(TRas &Ras, const QString &FileName)
{
    // Decoded aside, so a failed load leaves the raster untouched. Placement and size are kept, so
    // a picture with another pixel count is stretched over the same area.
    QImage image;
    const int code = ConvertRasterImage(image, FileName);
    if (code != 0)
        return code;
    Ras.FilePath = FileName;
    Ras.Image0 = std::move(image);
    Ras.Width = Ras.Image0.width();
    Ras.Height = Ras.Image0.height();
    // A colour given to the old picture no longer applies.
    Ras.color = 0;
    RasterGenMipmap(Ras);
    RasterSetScale(Ras);
    return 0;
}

bool SetRasterColor(TRas &Ras, const QColor &aColor)
{
    if (Ras.Image0.depth() != 1)
        return false;
    const auto recolour = [&](QImage &aImage) {
        if (aImage.isNull() || aImage.depth() != 1 || aImage.colorCount() < 2)
            return;
        aImage.setColor(TalvaneDarkIndex(aImage), aColor.rgb());
    };
    recolour(Ras.Image0);
    recolour(Ras.Image1);
    // Red sits in the lowest byte, unlike in QRgb: (255, 128, 0) becomes 0x000080FF.
    Ras.color = aColor.red() | aColor.green() << 8 | aColor.blue() << 16;
    return true;
}

bool SaveRasterAsBmp(TRas &Ras, const QString &FileName, QString &aError)
{
    const QFileInfo target(FileName);
    if (target.exists() && !target.isFile()) {
        aError = QStringLiteral("%1: not a regular file.").arg(FileName);
        return false;
    }
    QImage image = Ras.Image0;
    if (Ras.color != 0 && image.depth() == 1) {
        // The colours of the file, not the one given for display.
        QImage original;
        // Must read FilePath before it is changed below. If that file cannot be loaded again or
        // its size differs, the picture in memory is written with its display colour.
        if (ConvertRasterImage(original, Ras.FilePath) == 0 && original.size() == image.size())
            image = original;
    }
    // The target is replaced only by commit, so a failed write leaves an existing file as it was.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "BMP") || !file.commit()) {
        aError = QStringLiteral("%1: %2").arg(FileName, file.errorString());
        return false;
    }
    Ras.FilePath = FileName;
    Ras.SavedFilePath = FileName;
    return true;
}

void DrawRasters(QPainter &aPainter, const TCadModelView2D &aView, const TRasList &RasLst,
                 const std::atomic<bool> *aStop)
{
    for (const auto &ras : RasLst) {
        // Relaxed order is enough, because the flag carries no other data with it.
        if (aStop && aStop->load(std::memory_order_relaxed))
            return;
        DrawOneRaster(aPainter, aView, *ras);
    }
}

QStringList RasterListRow(const TRas &Ras)
{
    // What the user reads, in the user's number format: the placement and the size to the
    // millimetre, the placement in the surveying order of the editor's coordinate fields
    // (northing first), the rotation to 4 decimals, the scales (units a pixel) to 6.
    const auto mm = [](long double v) { return UserFloatToStrFExt(v, 3); };
    const auto scale = [](long double v) { return UserFloatToStrFExt(v, 6); };
    return {QFileInfo(Ras.FilePath).fileName(),
            Ras.enabled ? QStringLiteral("X") : QString(),
            Ras.transparent ? QStringLiteral("X") : QString(),
            QString::number(Ras.id),
            UserFloatToStr(std::round(double(Ras.Rotation) * 10000) / 10000),
            mm(Ras.y) + QStringLiteral("; ") + mm(Ras.x),
            mm(Ras.dimx) + QStringLiteral(" x ") + mm(Ras.dimy),
            scale(Ras.sc0x) + QStringLiteral("; ") + scale(Ras.sc0y),
            Ras.FilePath};
}
