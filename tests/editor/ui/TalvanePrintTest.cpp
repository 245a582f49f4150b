// Printing from the editor: the print area at the print scale onto a PDF printer and into a
// 200 dpi bitmap, the sheet checks of the set-up dialog, the corner fields, the "Obszar wydruku"
// submenu and moving the area with the mouse.
#include "TalvaneTestSupport.h"

#include "FileDialogs.h"
#include "PrintSet.h"
#include "StdDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using talvanetest::TalvaneFixture;
using talvanetest::TTalvaneMessages;

// The darkest pixels' bounding box of an image (pixels darker than a light grey).
QRect PrintTestInkBox(const QImage &aImage)
{
    const QImage image = aImage.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(line[x]) < 200)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

class TalvanePrintTest : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        TalvaneFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        // An A4 page of a PDF printer without margins of its own: 210 x 297 mm.
        QPrinter &printer = Frm->Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Dir.filePath(QStringLiteral("druk.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printer.setResolution(300);
        Frm->ReadPrinterPageSize();
    }

    /// The area's corner at (1000, 5277) at 1:1000 with the margins given (top, bottom, left, right).
    void DefineArea(int aTop, int aBottom, int aLeft, int aRight)
    {
        Frm->actPrintScale = 1000;
        Frm->PrintOrgin = {1000, 5277, 0};
        Frm->SetPrintMargins(aTop, aBottom, aLeft, aRight);
        Frm->PrintAreaDefined = true;
    }

    /// A diagonal of the 190 x 277 m area from its top-left corner, and a line outside it.
    void DrawDiagonal()
    {
        AddLine({{1000, 5277, 0}, {1190, 5000, 0}});
        AddLine({{1400, 5000, 0}, {1500, 5100, 0}});
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(TalvanePrintTest, PageIsReadFromThePrinterAndTheAreaFollowsScaleAndMargins)
{
    EXPECT_EQ(Frm->MaxWidithMM, 210);
    EXPECT_EQ(Frm->MaxHeightMM, 297);
    DefineArea(10, 10, 10, 10);
    EXPECT_EQ(Frm->PageWidithMM, 190);
    EXPECT_EQ(Frm->PageHeightMM, 277);
    TCadPoint3D a, b;
    Frm->GetPrintArea(a, b);
    // 190 x 277 mm on paper at 1:1000 cover 190 x 277 m of the drawing, below and right of the corner.
    EXPECT_DOUBLE_EQ(a.X, 1000);
    EXPECT_DOUBLE_EQ(b.X, 1190);
    EXPECT_DOUBLE_EQ(b.Y, 5277);
    EXPECT_DOUBLE_EQ(a.Y, 5000);
    Frm->actPrintScale = 500;
    Frm->GetPrintArea(a, b);
    EXPECT_DOUBLE_EQ(b.X - a.X, 95);
    EXPECT_DOUBLE_EQ(b.Y - a.Y, 138.5);
}

TEST_F(TalvanePrintTest, PdfAtOneToThousandCoversTheAreaFromThePagesCorner)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) reads the printed page back";
    DefineArea(10, 10, 10, 10);
    DrawDiagonal();
    // 2 mm wide, so that the line stays dark when the image is scaled down for reading back.
    Space()->Item(0)->Set_Lineweight(200);
    // Drawn on the printer's canvas, and as an image copied onto it.
    for (const bool rasterize : {false, true}) {
        const QString pdf = Dir.filePath(rasterize ? QStringLiteral("obraz.pdf") : QStringLiteral("wektor.pdf"));
        Frm->Printer().setOutputFileName(pdf);
        Frm->Rasterize = rasterize;
        TTalvaneMessages messages;
        ASSERT_TRUE(Frm->PrintDrawing());
        EXPECT_TRUE(messages.Texts.isEmpty()) << messages.Texts.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QFile::exists(pdf));
        // The page rendered by poppler at 50 dpi: 413 x 585 pixels.
        const QString png = pdf.chopped(4);
        QProcess render;
        // Without smoothing, so that a hairline stays a dark pixel.
        render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-aa"), QStringLiteral("no"),
                                QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), pdf, png});
        ASSERT_TRUE(render.waitForFinished(60000));
        const QImage page(png + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width(), 413, 1);
        EXPECT_NEAR(page.height(), 585, 1);
        // The diagonal runs from the page's top-left corner to 190 x 277 mm; the line outside the
        // area is not on paper.
        const QRect ink = PrintTestInkBox(page);
        ASSERT_FALSE(ink.isEmpty()) << rasterize;
        EXPECT_NEAR(ink.left(), 0, 3) << rasterize;
        EXPECT_NEAR(ink.top(), 0, 3) << rasterize;
        EXPECT_NEAR(ink.right(), 190 / 25.4 * 50, 3) << rasterize;
        EXPECT_NEAR(ink.bottom(), 277 / 25.4 * 50, 3) << rasterize;
    }
}

TEST_F(TalvanePrintTest, ImageSavedToAFileIs200DpiBitmapOfTheArea)
{
    DefineArea(0, 0, 0, 0);
    DrawDiagonal();
    Frm->PrintToRaster = true;
    const QString path = Dir.filePath(QStringLiteral("obraz"));
    QStringList filters;
    const TFileDialogHook previous = SetFileDialogHook([&](TFileDialogEx &aDialog, QString &aChosen) {
        filters << aDialog.nameFilters();
        aChosen = path;
        return true;
    });
    TTalvaneMessages messages;
    const bool saved = Frm->PrintDrawing();
    SetFileDialogHook(previous);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(messages.Texts.isEmpty());
    EXPECT_EQ(filters, QStringList{QStringLiteral("Windows Bitmap (*.bmp)")});
    // The default extension was added.
    QImage image(path + QStringLiteral(".bmp"), "BMP");
    ASSERT_FALSE(image.isNull());
    // 210 mm at 200 dpi are 1654 pixels, 297 mm are 2339.
    EXPECT_EQ(image.width(), 1654);
    EXPECT_EQ(image.height(), 2339);
    EXPECT_EQ(image.depth(), 8);
    EXPECT_EQ(image.dotsPerMeterX(), 7874);
    const QRect ink = PrintTestInkBox(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 0, 2);
    EXPECT_NEAR(ink.top(), 0, 2);
    EXPECT_NEAR(ink.right(), 190 / 25.4 * 200, 3);
    EXPECT_NEAR(ink.bottom(), 277 / 25.4 * 200, 3);
    // The file's own header says 200 dpi: 7874 pixels per metre at offset 38.
    QFile file(path + QStringLiteral(".bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(54);
    ASSERT_EQ(header.size(), 54);
    const auto le32 = [&](int at) {
        return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8 | quint32(quint8(header[at + 2])) << 16
               | quint32(quint8(header[at + 3])) << 24;
    };
    EXPECT_EQ(le32(38), 7874u);
    EXPECT_EQ(le32(42), 7874u);
}

TEST_F(TalvanePrintTest, ImageIsNotWrittenOverAFolder)
{
    DefineArea(0, 0, 0, 0);
    DrawDiagonal();
    Frm->PrintToRaster = true;
    const QString folder = Dir.filePath(QStringLiteral("katalog.bmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const TFileDialogHook previous = SetFileDialogHook([&](TFileDialogEx &, QString &aChosen) {
        aChosen = folder;
        return true;
    });
    TTalvaneMessages messages;
    EXPECT_FALSE(Frm->PrintDrawing());
    SetFileDialogHook(previous);
    EXPECT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(TalvanePrintTest, SheetIsCheckedBeforePrinting)
{
    struct Case
    {
        int Top, Bottom, Left, Right;
        bool Valid;
    };
    // At least 3 mm of the 210 x 297 mm page must stay in each direction.
    const Case cases[] = {{0, 0, 0, 0, true},        {0, 0, 100, 107, true}, {0, 0, 100, 108, false},
                          {150, 144, 0, 0, true},    {150, 145, 0, 0, false}, {10, 10, 10, 10, true}};
    for (const Case &c : cases) {
        TPrintSet dialog(Frm.get());
        dialog.SpinEditTM->setValue(c.Top);
        dialog.SpinEditBM->setValue(c.Bottom);
        dialog.SpinEditLM->setValue(c.Left);
        dialog.SpinEditRM->setValue(c.Right);
        EXPECT_EQ(dialog.PageValid(), c.Valid) << c.Top << ' ' << c.Bottom << ' ' << c.Left << ' ' << c.Right;
        EXPECT_EQ(Frm->PageWidithMM, 210 - c.Left - c.Right);
        EXPECT_EQ(Frm->PageHeightMM, 297 - c.Top - c.Bottom);
        EXPECT_EQ(dialog.Label11->text(), QStringLiteral("Szerokość obszaru drukowania: ") + QString::number(210 - c.Left - c.Right));
        if (c.Valid)
            continue;
        // "Drukuj" with such a sheet prints nothing and says why.
        TTalvaneMessages messages;
        dialog.PrintClicked();
        EXPECT_FALSE(Frm->PrintAreaDefined);
        ASSERT_EQ(messages.Texts.size(), 1);
        EXPECT_EQ(messages.Texts[0],
                  QStringLiteral("Arkusz nie jest ustawiony poprawnie. Drukowanie nie może być kontynuowane."));
        EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("druk.pdf"))));
    }
}

TEST_F(TalvanePrintTest, FirstSetUpTakesTheViewsCornerAndTheWholePage)
{
    Frm->View().SetCenter({500, 300, 0});
    Frm->View().SetScale(2);
    TPrintSet dialog(Frm.get());
    EXPECT_TRUE(Frm->PrintAreaDefined);
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, Frm->View().MinX());
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.Y, Frm->View().MaxY());
    EXPECT_EQ(Frm->PageWidithMM, 210);
    EXPECT_EQ(Frm->PageHeightMM, 297);
    for (QSpinBox *spin : {dialog.SpinEditTM, dialog.SpinEditBM, dialog.SpinEditLM, dialog.SpinEditRM})
        EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Skala projektu:  1 : 1000"));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("Format strony : 210mm x 297mm"));
    // A later set-up shows the margins the area leaves.
    DefineArea(5, 7, 11, 13);
    TPrintSet again(Frm.get());
    EXPECT_EQ(again.SpinEditTM->value(), 5);
    EXPECT_EQ(again.SpinEditBM->value(), 7);
    EXPECT_EQ(again.SpinEditLM->value(), 11);
    EXPECT_EQ(again.SpinEditRM->value(), 13);
    EXPECT_EQ(again.EditXorg->text(), QStringLiteral("1000,00"));
    EXPECT_EQ(again.EditYOrg->text(), QStringLiteral("5277,00"));

    // Pictures of the dialog's two pages, to look at.
    for (int page = 0; page < 2; ++page) {
        again.PageControl->setCurrentIndex(page);
        uitest::SaveArtifact(&again, QStringLiteral("TPrintSet-%1").arg(page));
    }
}

TEST_F(TalvanePrintTest, CornerFieldsKeepATypedSeparatorAndRoundToTwoDecimals)
{
    DefineArea(0, 0, 0, 0);
    TPrintSet dialog(Frm.get());
    dialog.EditXorg->clear();
    QTest::keyClicks(dialog.EditXorg, QStringLiteral("12,"));
    EXPECT_EQ(dialog.EditXorg->text(), QStringLiteral("12,"));
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, 12);
    QTest::keyClicks(dialog.EditXorg, QStringLiteral("56"));
    EXPECT_EQ(dialog.EditXorg->text(), QStringLiteral("12,56"));
    // The corner takes whole units.
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, 13);
    QTest::keyClicks(dialog.EditXorg, QStringLiteral("7"));
    EXPECT_EQ(dialog.EditXorg->text(), QStringLiteral("12,57"));
    dialog.EditYOrg->clear();
    QTest::keyClicks(dialog.EditYOrg, QStringLiteral("5300.4"));
    EXPECT_EQ(dialog.EditYOrg->text(), QStringLiteral("5300.4"));
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.Y, 5300);
}

TEST_F(TalvanePrintTest, ClosingWithAnInvalidSheetAsksAndLeavesTheAreaUndefined)
{
    DefineArea(0, 0, 0, 0);
    Frm->ShowPrintArea = true;
    TPrintSet dialog(Frm.get());
    dialog.show();
    dialog.SpinEditLM->setValue(200);
    dialog.SpinEditRM->setValue(10);
    TTalvaneMessages messages;
    messages.Answer = mrNo;
    EXPECT_FALSE(dialog.CloseClicked());
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral("Arkusz nie jest ustawiony poprawnie. Czy mimo to chcesz zamknąć to okno?"));
    messages.Answer = mrYes;
    EXPECT_TRUE(dialog.CloseClicked());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(Frm->PrintAreaDefined);
    EXPECT_FALSE(Frm->ShowPrintArea);
    EXPECT_EQ(Frm->LeftMarginMM, 200);
    // Printing now says the sheet is not set up.
    messages.Texts.clear();
    EXPECT_FALSE(Frm->PrintDrawing());
    EXPECT_EQ(messages.Texts.size(), 1);
}

TEST_F(TalvanePrintTest, AreaIsShownFromTheSubmenuAndMovedWithTheMouse)
{
    DefineArea(10, 10, 10, 10);
    QAction *shown = Frm->findChild<QAction *>(QStringLiteral("MenuPrintAreaShow"));
    QAction *move = Frm->findChild<QAction *>(QStringLiteral("MenuPrintAreaMove"));
    ASSERT_TRUE(shown && move);
    for (const char *name : {"MenuPrintSetup", "MenuPrint", "MenuSaveImage"})
        EXPECT_TRUE(Frm->findChild<QAction *>(QString::fromLatin1(name))) << name;
    shown->trigger();
    EXPECT_TRUE(Frm->ShowPrintArea);
    // The frame is drawn in grey over the drawing: its top-left corner lies in the view.
    Frm->View().SetCenter({1100, 5200, 0});
    Frm->View().SetScale(1);
    Frm->Redraw(false);
    int x, y;
    Frm->View().WorldToScreen(1000, 5277, x, y);
    const QImage view = Frm->GrabView();
    ASSERT_TRUE(QRect(QPoint(0, 0), view.size()).contains(x + 5, y));
    EXPECT_EQ(QColor(view.pixel(x + 5, y)), QColor(0x80, 0x80, 0x80));

    move->trigger();
    EXPECT_EQ(Frm->CadWorkingMode, 50);
    // A left press starts moving: the area follows the mouse's displacement until the next press.
    Click(1050, 5200);
    EXPECT_EQ(Frm->t50p, 1);
    Move(1080, 5190);
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, 1030);
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.Y, 5267);
    Click(1080, 5190);
    EXPECT_EQ(Frm->t50p, 0);
    Move(1100, 5100);
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, 1030);
    // A right press only shows the frame again.
    Click(1100, 5100, Qt::RightButton);
    EXPECT_EQ(Frm->t50p, 2);
    Move(1110, 5110);
    EXPECT_DOUBLE_EQ(Frm->PrintOrgin.X, 1030);
    // Hiding the area ends the mode.
    shown->trigger();
    EXPECT_FALSE(Frm->ShowPrintArea);
    EXPECT_EQ(Frm->CadWorkingMode, 0);
}
