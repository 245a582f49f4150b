// Rasters of an editor drawing: attaching with a derived size, the quarter image, the scales,
// the list's rows, colouring, saving as BMP and drawing into a view.
#include "TalvaneRasters.h"

#include "AppIniFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A picture written as PNG: white with a black frame one pixel wide and a red square inside.
QString RastersPicture(QTemporaryDir &aDir, const QString &aName, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < w; ++x)
        image.setPixel(x, 0, qRgb(0, 0, 0)), image.setPixel(x, h - 1, qRgb(0, 0, 0));
    for (int y = 0; y < h; ++y)
        image.setPixel(0, y, qRgb(0, 0, 0)), image.setPixel(w - 1, y, qRgb(0, 0, 0));
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 4; x < w / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = aDir.filePath(aName);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// A one-bit picture: white with every eighth column black.
QString RastersMono(QTemporaryDir &aDir, const QString &aName, int w, int h)
{
    QImage image(w, h, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 8)
            image.setPixel(x, y, 0);
    const QString path = aDir.filePath(aName);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

struct TRastersEnv
{
    TRastersEnv()
    {
        // A settings file of the test's own, beside the program path it names.
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Carthis.ini")), QByteArray());
        InitAppIniFile(Dir.filePath(QStringLiteral("Carthis")));
    }
    ~TRastersEnv() { DoneAppIniFile(); }
    QTemporaryDir Dir;
};

} // namespace

TEST(TalvaneRasters, AttachDerivesTheMissingSizeAndBuildsTheQuarterImage)
{
    TRastersEnv env;
    TRasList list;
    const QString file = RastersPicture(env.Dir, QStringLiteral("a.png"), 200, 100);
    struct Case
    {
        double dimx, dimy, wantX, wantY;
    };
    // dimy = Round(dimx / width * height), dimx = Round(dimy / height * width).
    const Case cases[] = {{50, 0, 50, 25}, {0, 40, 80, 40}, {33, 0, 33, 16}, {30, 70, 30, 70}};
    for (const Case &c : cases) {
        ASSERT_EQ(AttachRaster(list, file, 1000, 2000, c.dimx, c.dimy), 0);
        const TRas &r = *list.back();
        EXPECT_EQ(double(r.dimx), c.wantX);
        EXPECT_EQ(double(r.dimy), c.wantY);
        EXPECT_EQ(r.id, -1);
        EXPECT_TRUE(r.enabled);
        EXPECT_FALSE(r.transparent);
        EXPECT_EQ(r.color, 0);
        EXPECT_EQ(r.FilePath, file);
        EXPECT_EQ(r.Width, 200);
        EXPECT_EQ(r.Height, 100);
        EXPECT_EQ(r.Image1.size(), QSize(50, 25));
        EXPECT_DOUBLE_EQ(double(r.sc0x), c.wantX / 200);
        EXPECT_DOUBLE_EQ(double(r.sc0y), c.wantY / 100);
        EXPECT_DOUBLE_EQ(double(r.sc1x), c.wantX / 50);
        EXPECT_DOUBLE_EQ(double(r.sc1y), c.wantY / 25);
    }
    EXPECT_EQ(list.size(), 4u);

    // A file no reader takes: nothing attached, the loader's code given.
    const QString junk = env.Dir.filePath(QStringLiteral("junk.png"));
    testsupport::WriteFileBytes(junk, QByteArray("no picture"));
    int code = 0;
    EXPECT_EQ(AttachRaster(list, junk, 0, 0, 10, 0, &code), 1);
    EXPECT_EQ(code, 46);
    EXPECT_EQ(AttachRaster(list, env.Dir.filePath(QStringLiteral("gone.png")), 0, 0, 10, 0, &code), 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(list.size(), 4u);

    // Pictures smaller than 4 pixels have no quarter image.
    ASSERT_EQ(AttachRaster(list, RastersPicture(env.Dir, QStringLiteral("tiny.png"), 3, 9), 0, 0, 3, 0), 0);
    EXPECT_TRUE(list.back()->Image1.isNull());
    EXPECT_EQ(list.back()->sc1x, 0);
}

TEST(TalvaneRasters, QuarterOfOneBitKeepsThinLines)
{
    TRastersEnv env;
    TRasList list;
    ASSERT_EQ(AttachRaster(list, RastersMono(env.Dir, QStringLiteral("m.png"), 64, 16), 0, 0, 64, 0), 0);
    const TRas &r = *list.back();
    ASSERT_EQ(r.Image1.size(), QSize(16, 4));
    EXPECT_EQ(r.Image1.depth(), 1);
    // Column 0, 8, 16 ... of the picture fall into quarter columns 0, 2, 4 ...: black there.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(r.Image1.pixel(x, 1) & 0xFFFFFF, x % 2 == 0 ? 0u : 0xFFFFFFu) << x;
}

TEST(TalvaneRasters, ListRowsColourAndSaving)
{
    TRastersEnv env;
    TRasList list;
    const QString mono = RastersMono(env.Dir, QStringLiteral("m.png"), 32, 8);
    ASSERT_EQ(AttachRaster(list, mono, 10.5, 20, 64, 0), 0);
    TRas &r = *list.back();
    r.transparent = true;
    EXPECT_EQ(RasterListRow(r), QStringList({"m.png", "X", "X", "-1", "0", "20,000; 10,500", "64,000 x 16,000", "2,000000; 2,000000", mono}));
    r.enabled = false;
    r.transparent = false;
    EXPECT_EQ(RasterListRow(r).mid(1, 2), QStringList({"", ""}));

    // A colour for the one-bit picture: its dark pixels and those of the quarter image.
    ASSERT_TRUE(SetRasterColor(r, QColor(200, 10, 20)));
    EXPECT_EQ(r.color, 200 | 10 << 8 | 20 << 16);
    EXPECT_EQ(r.Image0.pixel(0, 0) & 0xFFFFFF, qRgb(200, 10, 20) & 0xFFFFFF);
    EXPECT_EQ(r.Image1.pixel(0, 0) & 0xFFFFFF, qRgb(200, 10, 20) & 0xFFFFFF);
    EXPECT_EQ(r.Image0.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);

    // Saved as BMP with the file's colours; the raster now comes from the saved file.
    const QString saved = env.Dir.filePath(QStringLiteral("out.bmp"));
    QString error;
    ASSERT_TRUE(SaveRasterAsBmp(r, saved, error)) << error.toStdString();
    EXPECT_EQ(r.FilePath, saved);
    EXPECT_EQ(r.SavedFilePath, saved);
    const QImage back(saved, "BMP");
    ASSERT_EQ(back.size(), QSize(32, 8));
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(back.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(r.Image0.pixel(0, 0) & 0xFFFFFF, qRgb(200, 10, 20) & 0xFFFFFF) << "shown in its colour still";

    // A folder in the target's place is refused; the raster keeps its file.
    QDir(env.Dir.path()).mkdir(QStringLiteral("folder.bmp"));
    EXPECT_FALSE(SaveRasterAsBmp(r, env.Dir.filePath(QStringLiteral("folder.bmp")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(r.FilePath, saved);

    // Colour applies to one-bit pictures only.
    ASSERT_EQ(AttachRaster(list, RastersPicture(env.Dir, QStringLiteral("c.png"), 8, 8), 0, 0, 8, 0), 0);
    EXPECT_FALSE(SetRasterColor(*list.back(), Qt::red));
    EXPECT_EQ(list.back()->color, 0);

    // Pointing a raster at another file rebuilds its pictures and scales; a bad file keeps it.
    TRas &c = *list.back();
    EXPECT_EQ(ReloadRaster(c, RastersPicture(env.Dir, QStringLiteral("d.png"), 16, 4)), 0);
    EXPECT_EQ(c.Width, 16);
    EXPECT_EQ(c.Image1.size(), QSize(4, 1));
    EXPECT_DOUBLE_EQ(double(c.sc0x), 8.0 / 16);
    EXPECT_EQ(ReloadRaster(c, env.Dir.filePath(QStringLiteral("none.png"))), 2);
    EXPECT_EQ(c.Width, 16);
    EXPECT_TRUE(c.FilePath.endsWith(QLatin1String("d.png")));
}

TEST(TalvaneRasters, DrawsVisibleRastersWhereTheyLieAndTheQuarterWhenZoomedOut)
{
    TRastersEnv env;
    TRasList list;
    // 200 x 100 pixels over 200 x 100 drawing units at (100, 50).
    ASSERT_EQ(AttachRaster(list, RastersPicture(env.Dir, QStringLiteral("a.png"), 200, 100), 100, 50, 200, 0), 0);
    TCadModelView2D view;
    view.SetPixelWidth(400);
    view.SetPixelHeight(200);
    view.SetScale(1.0);
    view.SetCenter({200, 100, 0});
    const auto draw = [&](const TCadModelView2D &aView) {
        QImage canvas(aView.PixelWidth(), aView.PixelHeight(), QImage::Format_RGB32);
        canvas.fill(Qt::blue);
        QPainter painter(&canvas);
        DrawRasters(painter, aView, list);
        painter.end();
        return canvas;
    };
    const auto at = [&](const QImage &aCanvas, const TCadModelView2D &aView, double x, double y) {
        int px, py;
        aView.WorldToScreen(x, y, px, py);
        return aCanvas.pixel(px, py) & 0xFFFFFF;
    };
    QImage canvas = draw(view);
    EXPECT_EQ(at(canvas, view, 50, 20), qRgb(0, 0, 255) & 0xFFFFFF) << "outside the raster";
    EXPECT_EQ(at(canvas, view, 250, 120), 0xFFFFFFu) << "the white of the raster";
    // The red square: picture pixels 50..99 x 25..49 from the top, drawing y 100..125.
    EXPECT_EQ(at(canvas, view, 175, 112), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(at(canvas, view, 175, 140), 0xFFFFFFu);

    // Hidden: nothing drawn.
    list[0]->enabled = false;
    canvas = draw(view);
    EXPECT_EQ(at(canvas, view, 250, 120), qRgb(0, 0, 255) & 0xFFFFFF);
    list[0]->enabled = true;
    // Transparent: the white lets the background through, the red stays.
    list[0]->transparent = true;
    canvas = draw(view);
    EXPECT_EQ(at(canvas, view, 250, 120), qRgb(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(at(canvas, view, 175, 112), qRgb(255, 0, 0) & 0xFFFFFF);
    list[0]->transparent = false;
    // Inverted.
    list[0]->inverted = true;
    canvas = draw(view);
    EXPECT_EQ(at(canvas, view, 250, 120), 0u);
    list[0]->inverted = false;

    // Zoomed out eight times: the quarter image is drawn. Its pixels differ from the full
    // picture's, so mark it to see which one was taken.
    list[0]->Image1.fill(qRgb(0, 255, 0));
    TCadModelView2D far = view;
    far.SetScale(8.0);
    canvas = draw(far);
    EXPECT_EQ(at(canvas, far, 200, 75), qRgb(0, 255, 0) & 0xFFFFFF);
    // At a scale finer than the quarter's, the full picture.
    TCadModelView2D near = view;
    near.SetScale(2.0);
    canvas = draw(near);
    EXPECT_EQ(at(canvas, near, 250, 120), 0xFFFFFFu);

    // Zoomed far in on one pixel: the picture's pixel fills the view.
    TCadModelView2D close = view;
    close.SetScale(0.001);
    close.SetCenter({175.5, 112.5, 0});
    canvas = draw(close);
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(399, 199) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);

    // A stop set before drawing leaves the canvas untouched.
    std::atomic<bool> stop{true};
    QImage untouched(400, 200, QImage::Format_RGB32);
    untouched.fill(Qt::blue);
    QPainter painter(&untouched);
    DrawRasters(painter, view, list, &stop);
    painter.end();
    EXPECT_EQ(at(untouched, view, 250, 120), qRgb(0, 0, 255) & 0xFFFFFF);
}
