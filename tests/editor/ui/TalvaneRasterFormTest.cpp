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
