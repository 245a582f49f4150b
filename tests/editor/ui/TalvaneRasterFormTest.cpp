// The editor's rasters through its window: "&Rastry..." and the "Rastry" window, attaching by
// working mode 200's two picks, calibrating, rasters drawn beneath the entities, the list's
// switches, colour, path, saving and detaching, a file no reader takes, and the drawing's end.
#include "TalvaneTestSupport.h"

#include "AppIniFile.h"
#include "FileDialogs.h"
#include "StdDialogs.h"
#include "TalvaneRasterForm.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gdal.h>

namespace {

using talvanetest::TalvaneFixture;
using talvanetest::TTalvaneMessages;

/// Answers the file dialogs with a path (empty: Cancel) and keeps their titles and filters.
struct TRasterFormDialogs
{
    QString Path;
    QStringList Titles;
    TFileDialogHook Previous;

    TRasterFormDialogs()
    {
        Previous = SetFileDialogHook([this](TFileDialogEx &aDialog, QString &aChosen) {
            Titles << aDialog.windowTitle();
            aChosen = Path;
            return !Path.isEmpty();
        });
    }
    ~TRasterFormDialogs() { SetFileDialogHook(Previous); }
};

class TalvaneRasterFormTest : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        CloseAppIniFile();
        testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("Talvane.ini")), QByteArray());
        InitAppIniFile(Dir.filePath(QStringLiteral("Talvane")));
        TalvaneFixture::SetUp();
    }

    void TearDown() override
    {
        TalvaneFixture::TearDown();
        DoneAppIniFile();
    }

    // A picture of one colour with a white right half, written as PNG.
    QString Picture(const QString &aName, int w, int h, QRgb aColor)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(aColor);
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x)
                image.setPixel(x, y, qRgb(255, 255, 255));
        const QString path = Dir.filePath(aName);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QRgb Shown(double x, double y)
    {
        Frm->Redraw(false);
        const QPoint p = Pix(x, y);
        return Frm->ShownFrame().Image.pixel(p) & 0xFFFFFF;
    }

    QAction *MenuItem(const QString &aName) { return Frm->findChild<QAction *>(aName); }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(TalvaneRasterFormTest, AttachByTwoPicksDrawsBeneathTheEntities)
{
    TRasterFormDialogs dialogs;
    dialogs.Path = Picture(QStringLiteral("red.png"), 100, 50, qRgb(255, 0, 0));
    // The Project menu's item opens the window.
    QAction *rasters = MenuItem(QStringLiteral("MenuRasters"));
    ASSERT_TRUE(rasters);
    EXPECT_EQ(rasters->text(), QStringLiteral("&Rastry..."));
    rasters->trigger();
    ASSERT_TRUE(Frm->RasterForm);
    EXPECT_TRUE(Frm->RasterForm->isVisible());
    EXPECT_EQ(Frm->RasterForm->windowTitle(), QStringLiteral("Rastry"));

    Frm->RasterForm->BtnAttach->click();
    EXPECT_EQ(dialogs.Titles, QStringList({QStringLiteral("Otwieranie pliku rastrowego...")}));
    EXPECT_EQ(Frm->CadWorkingMode, 200);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż lewy dolny narożnik rastra"));
    Click(100, 100);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt na prawej krawędzi rastra"));
    EXPECT_TRUE(Frm->RasLst.empty()) << "placed at the second pick";
    Click(300, 400);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    ASSERT_EQ(Frm->RasLst.size(), 1u);
    const TRas &r = *Frm->RasLst[0];
    EXPECT_EQ(double(r.x), 100);
    EXPECT_EQ(double(r.y), 100);
    EXPECT_EQ(double(r.dimx), 200);
    EXPECT_EQ(double(r.dimy), 100) << "the height follows the picture's proportions";
    EXPECT_EQ(Frm->SelRas, Frm->RasLst[0].get());
    // The list shows the new raster and the caption its file.
    ASSERT_EQ(Frm->RasterForm->ListViewRasters->topLevelItemCount(), 1);
    EXPECT_EQ(Frm->RasterForm->ListViewRasters->topLevelItem(0)->text(0), QStringLiteral("red.png"));
    EXPECT_EQ(Frm->RasterForm->ListViewRasters->topLevelItem(0)->text(8), dialogs.Path);
    EXPECT_EQ(Frm->RasterForm->windowTitle(), QStringLiteral("Rastry - red.png"));

    // Drawn beneath a line that crosses it.
    AddLine({{110, 150, 0}, {190, 150, 0}});
    EXPECT_EQ(Shown(150, 120), qRgb(255, 0, 0) & 0xFFFFFF);
    const QRgb onLine = Shown(150, 150);
    EXPECT_NE(onLine, qRgb(255, 0, 0) & 0xFFFFFF) << "the line is drawn over the raster";
    EXPECT_EQ(Shown(250, 120), 0xFFFFFFu);
    EXPECT_NE(Shown(50, 50), qRgb(255, 0, 0) & 0xFFFFFF);

    // A new drawing with a raster has unsaved content; closing the drawing frees the rasters.
    Space()->Clear();
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    Frm->CloseDrawing();
    EXPECT_TRUE(Frm->RasLst.empty());
    EXPECT_EQ(Frm->SelRas, nullptr);
    EXPECT_EQ(Frm->RasterForm->ListViewRasters->topLevelItemCount(), 0);
    EXPECT_NE(Shown(150, 120), qRgb(255, 0, 0) & 0xFFFFFF);
}

TEST_F(TalvaneRasterFormTest, CancelledPicksAndBadFilesAttachNothing)
{
    TRasterFormDialogs dialogs;
    TTalvaneMessages messages;
    Frm->ShowRasters();
    // Cancelled dialog: no mode.
    Frm->AttachRasterCommand();
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    // The right button ends the picks.
    dialogs.Path = Picture(QStringLiteral("p.png"), 10, 10, qRgb(0, 0, 255));
    Frm->AttachRasterCommand();
    Click(10, 10);
    Click(20, 20, Qt::RightButton);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_TRUE(Frm->RasLst.empty());
    // A file no reader takes: its code and the message, the drawing as it was.
    dialogs.Path = Dir.filePath(QStringLiteral("bad.png"));
    testsupport::WriteFileBytes(dialogs.Path, QByteArray("not a picture"));
    Frm->AttachRasterCommand();
    Click(10, 10);
    Click(60, 10);
    EXPECT_TRUE(Frm->RasLst.empty());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral("Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się. (46)"));
    EXPECT_FALSE(Frm->HasUnsavedChanges());
}

TEST_F(TalvaneRasterFormTest, CalibrationMovesTheRasterPointOntoTheDrawingPoint)
{
    TRasterFormDialogs dialogs;
    dialogs.Path = Picture(QStringLiteral("c.png"), 40, 20, qRgb(0, 128, 0));
    Frm->ShowRasters();
    Frm->RasterForm->BtnCalibrate->click();
    ASSERT_EQ(Frm->RasLst.size(), 1u);
    EXPECT_EQ(Frm->CadWorkingMode, 200);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt na rastrze"));
    const TRas &r = *Frm->RasLst[0];
    // Shown across the view so that its points can be picked.
    EXPECT_NEAR(double(r.dimx), Frm->View().Width() * 0.8, 1e-9);
    const double x0 = double(r.x), y0 = double(r.y);
    EXPECT_EQ(Shown(x0 + 5, y0 + 5), qRgb(0, 128, 0) & 0xFFFFFF);
    Click(x0 + 10, y0 + 10);
    EXPECT_EQ(Frm->StatusPrompt->text(), QStringLiteral("wskaż punkt na rysunku"));
    Click(x0 + 60, y0 + 30);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
    EXPECT_DOUBLE_EQ(double(r.x), x0 + 50);
    EXPECT_DOUBLE_EQ(double(r.y), y0 + 20);
    EXPECT_EQ(Shown(x0 + 55, y0 + 25), qRgb(0, 128, 0) & 0xFFFFFF);
}

TEST_F(TalvaneRasterFormTest, SwitchesColourPathSaveAndDetach)
{
    TRasterFormDialogs dialogs;
    TTalvaneMessages messages;
    const QString first = Picture(QStringLiteral("one.png"), 20, 10, qRgb(255, 0, 0));
    ASSERT_TRUE(Frm->AttachRasterFile(first, 100, 100, 200, 0));
    ASSERT_TRUE(Frm->AttachRasterFile(Picture(QStringLiteral("two.png"), 20, 10, qRgb(0, 0, 255)), 400, 100, 100, 0));
    Frm->ShowRasters();
    TTalvaneRasterForm &form = *Frm->RasterForm;
    ASSERT_EQ(form.ListViewRasters->topLevelItemCount(), 2);
    EXPECT_EQ(form.ListViewRasters->topLevelItem(1)->text(1), QStringLiteral("X"));

    form.ListViewRasters->clearSelection();
    form.ListViewRasters->topLevelItem(0)->setSelected(true);
    form.SelectRow(0);
    EXPECT_EQ(Frm->SelRas, Frm->RasLst[0].get());
    EXPECT_TRUE(form.BtnVisible->isChecked());
    EXPECT_FALSE(form.BtnTransparent->isChecked());
    EXPECT_FALSE(form.BtnColor->isEnabled()) << "colour is for one-bit pictures";
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Rastry - one.png"));
    EXPECT_EQ(Shown(120, 110), qRgb(255, 0, 0) & 0xFFFFFF);

    // "Widoczny" off: the raster is no longer drawn, its column is blank.
    form.BtnVisible->click();
    EXPECT_FALSE(Frm->RasLst[0]->enabled);
    EXPECT_TRUE(Frm->RasLst[1]->enabled);
    EXPECT_EQ(form.ListViewRasters->topLevelItem(0)->text(1), QString());
    EXPECT_NE(Shown(120, 110), qRgb(255, 0, 0) & 0xFFFFFF);
    form.BtnVisible->click();
    EXPECT_TRUE(Frm->RasLst[0]->enabled);
    // "Przezroczysty" on: the white half shows the background.
    form.BtnTransparent->click();
    EXPECT_TRUE(Frm->RasLst[0]->transparent);
    EXPECT_EQ(form.ListViewRasters->topLevelItem(0)->text(2), QStringLiteral("X"));
    EXPECT_NE(Shown(280, 110), 0xFFFFFFu);
    EXPECT_EQ(Shown(120, 110), qRgb(255, 0, 0) & 0xFFFFFF);

    // "Zmień ścieżkę (plik)...": a bad file keeps the picture and says so; a good one replaces it.
    dialogs.Path = Dir.filePath(QStringLiteral("nothing.png"));
    form.SelectRow(0);
    form.BtnPath->click();
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(QStringLiteral("Zły format lub za mało pamięci.")));
    EXPECT_EQ(Frm->RasLst[0]->FilePath, first);
    dialogs.Path = Picture(QStringLiteral("green.png"), 40, 10, qRgb(0, 255, 0));
    form.BtnPath->click();
    EXPECT_EQ(Frm->RasLst[0]->FilePath, dialogs.Path);
    EXPECT_EQ(Frm->RasLst[0]->Width, 40);
    EXPECT_EQ(form.ListViewRasters->topLevelItem(0)->text(0), QStringLiteral("green.png"));
    EXPECT_EQ(Shown(120, 110), qRgb(0, 255, 0) & 0xFFFFFF);

    // "Zapisz raster jako...": a BMP Qt reads back with the same pixels.
    dialogs.Path = Dir.filePath(QStringLiteral("saved.bmp"));
    form.BtnSave->click();
    EXPECT_EQ(dialogs.Titles.last(), QStringLiteral("Zapisywanie rastra jako..."));
    const QImage saved(dialogs.Path, "BMP");
    ASSERT_EQ(saved.size(), QSize(40, 10));
    EXPECT_EQ(saved.pixel(1, 1) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(Frm->RasLst[0]->FilePath, dialogs.Path);

    // "Odłącz raster": gone from the list and the drawing, caption back to "Rastry".
    form.BtnDetach->click();
    ASSERT_EQ(Frm->RasLst.size(), 1u);
    EXPECT_EQ(form.ListViewRasters->topLevelItemCount(), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Rastry"));
    EXPECT_NE(Shown(120, 110), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(Shown(410, 110), qRgb(0, 0, 255) & 0xFFFFFF);

    // "Zamknij" hides the window.
    form.BtnClose->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(TalvaneRasterFormTest, OneBitRasterTakesAColourAndTheWindowPicture)
{
    QImage mono(32, 16, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            mono.setPixel(x, y, 0);
    const QString path = Dir.filePath(QStringLiteral("mono.png"));
    ASSERT_TRUE(mono.save(path, "PNG"));
    ASSERT_TRUE(Frm->AttachRasterFile(path, 100, 100, 320, 0));
    Frm->ShowRasters();
    TTalvaneRasterForm &form = *Frm->RasterForm;
    form.SelectRow(0);
    EXPECT_TRUE(form.BtnColor->isEnabled());
    TTalvaneRasterForm::ColorDialogHook = [](QColor &aColor) {
        aColor = QColor(255, 128, 0);
        return true;
    };
    form.BtnColor->click();
    TTalvaneRasterForm::ColorDialogHook = nullptr;
    EXPECT_EQ(Frm->RasLst[0]->color, 255 | 128 << 8);
    EXPECT_EQ(Shown(120, 150), qRgb(255, 128, 0) & 0xFFFFFF);
    EXPECT_EQ(Shown(300, 150), 0xFFFFFFu);

    const QString picture = QDir::temp().filePath(QStringLiteral("talvane-rasters-window.png"));
    EXPECT_TRUE(form.grab().save(picture));
}

namespace {

// The CRC a PNG chunk carries.
quint32 PngCrc(const QByteArray &aBytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : aBytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG whose header claims a picture of aWidth x aHeight pixels, with no pixels after it.
QByteArray ClaimingPng(quint32 aWidth, quint32 aHeight)
{
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray &aType, const QByteArray &aData) {
        const QByteArray body = aType + aData;
        return be32(quint32(aData.size())) + body + be32(PngCrc(body));
    };
    const QByteArray header = be32(aWidth) + be32(aHeight) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The pixels: an empty deflate stream, far too short for the size claimed.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
           + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", QByteArray());
}

} // namespace

// A picture with a world file beside it, or a GeoTIFF, lands where its georeferencing says, at
// once: 100 x 75 pixels of 1 unit whose upper left corner is at 110, 90 lie at 110, 15.
TEST_F(TalvaneRasterFormTest, WorldFilesAndGeoTiffTagsPlaceTheRasterWithoutPicks)
{
    const QByteArray world = "1.0\n0.0\n0.0\n-1.0\n110.5\n89.5\n"; // centre of the upper left pixel
    const QString png = Picture(QStringLiteral("ortho.png"), 100, 75, qRgb(200, 0, 0));
    const QString pngWld = Picture(QStringLiteral("skan.png"), 100, 75, qRgb(200, 0, 0));
    const QString tiff = Dir.filePath(QStringLiteral("mapa.tif"));
    const QString geoTiff = Dir.filePath(QStringLiteral("geo.tif"));
    {
        GDALAllRegister();
        const double transform[6] = {110, 1, 0, 90, 0, -1};
        for (const QString &path : {tiff, geoTiff}) {
            GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), QFile::encodeName(path).constData(), 100, 75, 3,
                                         GDT_Byte, nullptr);
            ASSERT_TRUE(ds);
            if (path == geoTiff)
                GDALSetGeoTransform(ds, const_cast<double *>(transform));
            GDALClose(ds);
        }
    }
    testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("ortho.pgw")), world);
    testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("skan.wld")), world);
    testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("mapa.tfw")), world);

    // The drawing was saved: attaching a raster is a change of it.
    const QString drawing = Dir.filePath(QStringLiteral("plan.dxf"));
    AddLine({{0, 0, 0}, {10, 10, 0}});
    ASSERT_TRUE(Frm->SaveDrawingAs(drawing));
    Frm->ShowRasters();
    TRasterFormDialogs dialogs;
    for (const QString &path : {png, pngWld, tiff, geoTiff}) {
        SCOPED_TRACE(path.toStdString());
        dialogs.Path = path;
        const size_t before = Frm->RasLst.size();
        Frm->RasterForm->BtnAttach->click();
        EXPECT_EQ(Frm->CadWorkingMode, 0) << "no corners asked";
        ASSERT_EQ(Frm->RasLst.size(), before + 1);
        const TRas &r = *Frm->RasLst.back();
        EXPECT_DOUBLE_EQ(double(r.x), 110);
        EXPECT_DOUBLE_EQ(double(r.y), 15);
        EXPECT_DOUBLE_EQ(double(r.dimx), 100);
        EXPECT_DOUBLE_EQ(double(r.dimy), 75);
        EXPECT_TRUE(Frm->HasUnsavedChanges());
    }
    // "Wczytaj i kalibruj" shows a georeferenced raster where it belongs too.
    dialogs.Path = geoTiff;
    Frm->RasterForm->BtnCalibrate->click();
    EXPECT_EQ(Frm->CadWorkingMode, 200);
    EXPECT_DOUBLE_EQ(double(Frm->RasLst.back()->x), 110);
    EXPECT_DOUBLE_EQ(double(Frm->RasLst.back()->y), 15);
    Click(0, 0, Qt::RightButton);
}

// A drawing with rasters is saved only after the user heard that they are not in the file; a
// raster detached is a change; a picture whose header claims too much is refused before any pick.
TEST_F(TalvaneRasterFormTest, SavingSaysTheRastersAreNotWrittenAndHugePicturesAreRefusedAtOnce)
{
    const QString drawing = Dir.filePath(QStringLiteral("plan.dxf"));
    AddLine({{0, 0, 0}, {10, 10, 0}});
    ASSERT_TRUE(Frm->SaveDrawingAs(drawing));
    QFile file(drawing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    ASSERT_TRUE(Frm->AttachRasterFile(Picture(QStringLiteral("r.png"), 20, 10, qRgb(0, 0, 255)), 0, 0, 20, 0));
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    AddLine({{5, 0, 0}, {5, 10, 0}});

    TTalvaneMessages messages;
    messages.Answer = mrNo;
    EXPECT_FALSE(Frm->SaveChangedDrawing());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].contains(QStringLiteral("r.png"))) << messages.Texts[0].toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved) << "refused: the file as it was";
    file.close();
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    messages.Answer = mrYes;
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    // Asked once for the file and these rasters.
    AddLine({{6, 0, 0}, {6, 10, 0}});
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_EQ(messages.Texts.size(), 2);
    Frm->DetachRaster(Frm->RasLst.back().get());
    EXPECT_TRUE(Frm->HasUnsavedChanges());

    // A picture claiming 60000 x 60000 pixels: refused when chosen.
    const QString huge = Dir.filePath(QStringLiteral("ogromny.png"));
    testsupport::WriteFileBytes(huge, ClaimingPng(60000, 60000));
    TRasterFormDialogs dialogs;
    dialogs.Path = huge;
    Frm->ShowRasters();
    const int before = int(messages.Texts.size());
    Frm->RasterForm->BtnAttach->click();
    EXPECT_EQ(Frm->CadWorkingMode, 0) << "no corner asked";
    EXPECT_EQ(int(messages.Texts.size()), before + 1);
    EXPECT_TRUE(Frm->RasLst.empty());
}
