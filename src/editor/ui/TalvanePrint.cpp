// Printing of the editor window: the print area at the print scale onto the printer (vector or
// image) or into a bitmap file, the print area on screen and its menu.
#include "TalvaneMain.h"

#include "FileDialogs.h"
#include "Lang.h"
#include "PrintSet.h"
#include "StdDialogs.h"

#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>

namespace {

// The least paper, in mm, the margins must leave in each direction.
constexpr int PrintMinPageMM = 3;

} // namespace

// Each entry goes in front of MenuOptions, so the order of the calls is the order in the menu. If
// that action is not found, before is null and Qt appends the entries at the end.
void TTalvaneFrm::CreatePrintMenu()
{
    QAction *before = FileMenu->findChild<QAction *>(QStringLiteral("MenuOptions"));
    const auto add = [&](const char *aName, const char *aText, const std::function<void()> &aRun) {
        auto *action = new QAction(QString::fromUtf8(aText), FileMenu);
        action->setObjectName(QString::fromLatin1(aName));
        connect(action, &QAction::triggered, this, aRun);
        FileMenu->insertAction(before, action);
        return action;
    };
    add("MenuPrintSetup", "Ustawienia wydruku...", [this] { PrintDrawingSetup(); });
    add("MenuPrint", "Drukuj", [this] { PrintDrawing(); })->setShortcut(QKeySequence::Print);
    PrintAreaMenu = new QMenu(QStringLiteral("Obszar wydruku"), FileMenu);
    PrintAreaMenu->setObjectName(QStringLiteral("MenuPrintArea"));
    FileMenu->insertMenu(before, PrintAreaMenu);
    QAction *shown = PrintAreaMenu->addAction(QStringLiteral("Wyświetlaj"));
    shown->setObjectName(QStringLiteral("MenuPrintAreaShow"));
    shown->setCheckable(true);
    connect(shown, &QAction::triggered, this, [this] { TogglePrintAreaShown(); });
    QAction *move = PrintAreaMenu->addAction(QStringLiteral("Przesuń / obróć"));
    move->setObjectName(QStringLiteral("MenuPrintAreaMove"));
    connect(move, &QAction::triggered, this, [this] { SetCadWorkingMode(50); });
    // "Wyświetlaj" is checked, and can be clicked, while the area is shown.
    connect(PrintAreaMenu, &QMenu::aboutToShow, this, [this, shown] {
        shown->setChecked(ShowPrintArea);
        shown->setEnabled(true);
    });
    // Borrows PrintDrawing() for the file route by forcing PrintToRaster for one run. The old
    // value is put back whether the run succeeded, failed or was cancelled, so the next "Drukuj"
    // goes where it went before.
    add("MenuSaveImage", "Zapisz obraz do pliku", [this] {
        const bool toFile = PrintToRaster;
        PrintToRaster = true;
        PrintDrawing();
        PrintToRaster = toFile;
    });
    auto *separator = new QAction(FileMenu);
    separator->setSeparator(true);
    FileMenu->insertAction(before, separator);
}

// Creates the printer at first use. fPrinter must be set before ReadPrinterPageSize() runs,
// because that method calls Printer() again and would otherwise recurse without end.
QPrinter &TTalvaneFrm::Printer()
{
    if (!fPrinter) {
        fPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ReadPrinterPageSize();
    }
    return *fPrinter;
}

// Copies the printer's page size into the members that the margin and area calculations use. They
// do not ask the printer themselves, so a change of its paper or orientation reaches them only
// through another call.
void TTalvaneFrm::ReadPrinterPageSize()
{
    QPrinter &printer = Printer();
    MaxWidithMM = printer.widthMM();
    MaxHeightMM = printer.heightMM();
}

// With a page 210 mm wide, margins of 100 and 107 leave exactly 3 mm and pass; 100 and 108 leave 2
// mm and fail.
bool TTalvaneFrm::PrintPageValid(int aTop, int aBottom, int aLeft, int aRight) const
{
    return MaxWidithMM >= aLeft + aRight + PrintMinPageMM && MaxHeightMM >= aTop + aBottom + PrintMinPageMM;
}

// Expects margins that PrintPageValid() accepts, as it does no check of its own. The bottom and
// right margins are not stored but live on in the page size: a height of 297 with 10 at the top
// and 15 at the bottom gives PageHeightMM 272.
void TTalvaneFrm::SetPrintMargins(int aTop, int aBottom, int aLeft, int aRight)
{
    TopMarginMM = aTop;
    LeftMarginMM = aLeft;
    PageHeightMM = MaxHeightMM - aTop - aBottom;
    PageWidithMM = MaxWidithMM - aLeft - aRight;
}

// PrintOrgin is the top-left corner, so the area grows to the right and down. At scale 500, a page
// of 200 x 280 mm covers 100 x 140 units: from origin (1000, 2000), aMin is (1000, 1860) and aMax
// is (1100, 2000).
void TTalvaneFrm::GetPrintArea(TCadPoint3D &aMin, TCadPoint3D &aMax) const
{
    // Millimetres on paper times the scale are millimetres in the field; drawing units are metres.
    aMin = {PrintOrgin.X, PrintOrgin.Y - PageHeightMM * actPrintScale / 1000, 0};
    aMax = {PrintOrgin.X + actPrintScale * PageWidithMM / 1000, PrintOrgin.Y, 0};
}

void TTalvaneFrm::PrintDrawingSetup()
{
    TPrintSet dialog(this);
    dialog.exec();
}

// Flips the display when the area is shown or already defined. With no area defined yet, there is
// nothing to show, so the setup dialog is opened instead.
void TTalvaneFrm::TogglePrintAreaShown()
{
    if (ShowPrintArea || PrintAreaDefined) {
        ShowPrintArea = !ShowPrintArea;
        Img->update();
    } else {
        ShowPrintArea = true;
        PrintDrawingSetup();
    }
    // Mode 50 moves the area, which makes no sense once it is hidden, so the previous mode
    // returns. The test comes after the setup dialog has closed and thus sees the final state of
    // ShowPrintArea.
    if (!ShowPrintArea && CadWorkingMode == 50)
        SetCadWorkingMode(PrevCadWorkingMode);
}

// The offsets are in drawing units, like PrintOrgin itself. Only the origin moves; the size still
// follows from the page and the scale.
void TTalvaneFrm::MovePrintArea(double dx, double dy)
{
    PrintOrgin.X += dx;
    PrintOrgin.Y += dy;
    Img->update();
}

void TTalvaneFrm::PaintPrintArea(QPainter &aPainter)
{
    if (!ShowPrintArea)
        return;
    TCadPoint3D a, b;
    GetPrintArea(a, b);
    int x0, y0, x1, y1;
    // Y grows upwards in the drawing, so the top-left corner on screen takes its X from the
    // minimum and its Y from the maximum.
    View().WorldToScreen(a.X, b.Y, x0, y0);
    View().WorldToScreen(b.X, a.Y, x1, y1);
    aPainter.save();
    aPainter.setPen(QPen(QColor(0x80, 0x80, 0x80), 4));
    aPainter.setBrush(Qt::NoBrush);
    aPainter.drawRect(QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized());
    aPainter.restore();
}

namespace {

// The drawer of one print: its view is the print area on W x H pixels, with the window's scales.
void PrintSetUpDrawer(TCadModelCanvasDrawer &aDrawer, const TCadModelCanvasDrawer &aWindowDrawer, int aWidth,
                      int aHeight, const TCadPoint3D &aMin, const TCadPoint3D &aMax)
{
    aDrawer.CadView().SetPixelWidth(aWidth);
    aDrawer.CadView().SetPixelHeight(aHeight);
    aDrawer.CadView().ZoomWindow(aMin, aMax);
    aDrawer.GlobalSymbolScale = aWindowDrawer.GlobalSymbolScale;
    aDrawer.GlobalLinetypeScale = aWindowDrawer.GlobalLinetypeScale;
    aDrawer.GlobalTextScale = aWindowDrawer.GlobalTextScale;
    // Paper is white.
    aDrawer.BlackBackground = false;
}

} // namespace

// The arguments are the pixels of the whole printable page; the image gets only the share the
// margins leave. With 2000 pixels for 200 mm and a PageWidithMM of 180, it is 1800 pixels wide. A
// null image means that a size was not positive or the image could not be allocated, and callers
// must test for it.
QImage TTalvaneFrm::RenderPrintImage(int aMaxWidth, int aMaxHeight)
{
    MaxWidith = aMaxWidth;
    MaxHeight = aMaxHeight;
    // Both values are divisors below.
    if (MaxWidithMM <= 0 || MaxHeightMM <= 0)
        return QImage();
    const int w = int(std::lround(double(MaxWidith) * PageWidithMM / MaxWidithMM));
    const int h = int(std::lround(double(PageHeightMM) * MaxHeight / MaxHeightMM));
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    StopRedraw();
    TCadModelCanvasDrawer drawer;
    TCadPoint3D a, b;
    GetPrintArea(a, b);
    PrintSetUpDrawer(drawer, *Drawer, w, h, a, b);
    drawer.OnDrawError = Drawer->OnDrawError;
    QPainter painter(&image);
    drawer.Canvas = &painter;
    drawer.SetView();
    // Rasters and the print-area frame are not printed: the entities alone.
    if (const std::shared_ptr<ICadModelEntities> space = ModelSpace(); space && space->Get_Count() > 0)
        drawer.DrawDrwLst(space);
    // The drawer is declared before the painter and so is destroyed after it; clearing the pointer
    // keeps it from referring to a painter that is gone. The painter is ended before the image is
    // handed to the caller.
    drawer.Canvas = nullptr;
    painter.end();
    return image;
}

// Takes one of three routes: a bitmap file, an image sent to the printer, or the entities drawn
// straight onto it. False covers a cancelled file dialog as well as a failure, and only the
// failures show a message.
bool TTalvaneFrm::PrintDrawing()
{
    if (!PrintAreaDefined) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmSheetPositioning"),
                                      QStringLiteral("Arkusz nie jest ustawiony poprawnie. Drukowanie nie może być "
                                                     "kontynuowane.")),
                     TMsgDlgType::mtError, mbOK);
        return false;
    }
    const QString failed = TranslateUserMsg(QStringLiteral("ccmPrintFailed"), QStringLiteral("Drukowanie nie powiodło się."));
    if (PrintToRaster) {
        // Converts millimetres to pixels through inches: 254 mm at 300 DPI gives 3000 pixels.
        const QImage image = RenderPrintImage(int(std::lround(MaxWidithMM / 25.4 * PRNresolutionDPI)),
                                              int(std::lround(MaxHeightMM / 25.4 * PRNresolutionDPI)));
        if (image.isNull()) {
            VmMessageDlg(failed, TMsgDlgType::mtError, mbOK);
            return false;
        }
        // The name is asked for only after the image exists, so a failed rendering is reported
        // before the user has chosen a file.
        TSaveDialogEx dialog(this);
        dialog.SetFilter(QStringLiteral("Windows Bitmap (*.bmp)|*.bmp"));
        dialog.SetDefaultExt(QStringLiteral("bmp"));
        if (!dialog.Execute())
            return false;
        QString path = dialog.FileName();
        // "plan" becomes "plan.bmp", while "plan.v2" already has a suffix and keeps its name.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".bmp");
        const QFileInfo target(path);
        // Only a file is replaced: a folder or a device of that name stays as it is.
        if (target.exists() && !target.isFile()) {
            VmMessageDlg(failed + QLatin1Char('\n') + path, TMsgDlgType::mtError, mbOK);
            return false;
        }
        // The bitmap keeps 8 bits a pixel and says its resolution.
        QImage bitmap = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        // An inch is 0.0254 m, so 300 DPI becomes 11811 dots per metre.
        const int dotsPerMeter = int(std::lround(PRNresolutionDPI / 0.0254));
        bitmap.setDotsPerMeterX(dotsPerMeter);
        bitmap.setDotsPerMeterY(dotsPerMeter);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). The tests
        // run in order, so a failed save never reaches commit() and an existing file keeps its
        // content.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !bitmap.save(&file, "BMP") || !file.commit()) {
            VmMessageDlg(failed + QLatin1Char('\n') + path + QLatin1Char('\n') + file.errorString(),
                         TMsgDlgType::mtError, mbOK);
            return false;
        }
        Mess(TranslateUserMsg(QStringLiteral("ccmImageSaved"), QStringLiteral("Zapisano obraz")) + QStringLiteral(": ")
             + path);
        return true;
    }

    QPrinter &printer = Printer();
    printer.setDocName(QStringLiteral("Talvane drawing"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        VmMessageDlg(failed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    bool drawn = false;
    try {
        if (Rasterize) {
            const QImage image = RenderPrintImage(printer.width(), printer.height());
            if (!image.isNull())
                painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
        } else {
            StopRedraw();
            MaxWidith = printer.width();
            MaxHeight = printer.height();
            // The same proportions as in RenderPrintImage(), so a change to one belongs in the
            // other too. Here the divisors are raised to at least 1 instead of returning early.
            const int w = int(std::lround(double(MaxWidith) * PageWidithMM / std::max(1, MaxWidithMM)));
            const int h = int(std::lround(double(PageHeightMM) * MaxHeight / std::max(1, MaxHeightMM)));
            TCadModelCanvasDrawer drawer;
            TCadPoint3D a, b;
            GetPrintArea(a, b);
            PrintSetUpDrawer(drawer, *Drawer, std::max(1, w), std::max(1, h), a, b);
            drawer.OnDrawError = Drawer->OnDrawError;
            // The area always starts at the top-left corner of the printable page.
            painter.setClipRect(QRect(0, 0, w, h));
            drawer.Canvas = &painter;
            drawer.SetView();
            if (const std::shared_ptr<ICadModelEntities> space = ModelSpace(); space && space->Get_Count() > 0)
                drawer.DrawDrwLst(space);
            drawer.Canvas = nullptr;
        }
        // Set before end(), so that an exception from end() itself does not count as an unfinished
        // drawing.
        drawn = true;
        painter.end();
    } catch (...) {
        // A job whose drawing had finished is ended; one cut short is aborted.
        if (!drawn)
            printer.abort();
        // The painter must be finished before it goes out of scope, also after an abort, because
        // the printer it paints on lives on in the window for the next job.
        if (painter.isActive())
            painter.end();
        ScheduleRedraw();
        VmMessageDlg(failed, TMsgDlgType::mtError, mbOK);
        return false;
    }
    ScheduleRedraw();
    return true;
}
