/*
 * Loads raster pictures into the editor window, places them, and shows them in a tool window that
 * changes, saves or detaches them. The editor window holds the rasters in RasLst, while SelRas is
 * a bare pointer to the current one; the form keeps no list of its own and reads both. Commands
 * that alter a raster stop the redraw, make the change and then call RastersChanged(), which
 * schedules drawing and refills the form's list. Placing by mouse runs in working mode 200, where
 * t200p counts the picks and fRasterAttachPick tells attaching from calibrating.
 */
#include "TalvaneRasterForm.h"

#include "FileDialogs.h"
#include "FreeImageRegisterFormat.h"
#include "Lang.h"
#include "RasterImageConvert.h"
#include "SmallMessage.h"
#include "StdDialogs.h"
#include "TalvaneMain.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// When set, it takes the place of the colour dialog in ChooseColor(). It receives the current
// colour, may change it, and returns false to cancel.
std::function<bool(QColor &aColor)> TTalvaneRasterForm::ColorDialogHook;

namespace {

QString RasterFormMsg(const char *aKey, const char *aDefault)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aDefault));
}

QString RasterWrongFormatMsg()
{
    return RasterFormMsg("ccmWrongFormat", "Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się.");
}

// The open dialog for a raster file; empty when cancelled.
QString ChooseRasterFile(QWidget *aParent)
{
    TOpenDialogEx dialog(aParent);
    dialog.setWindowTitle(RasterFormMsg("ccmOpenRasterFile", "Otwieranie pliku rastrowego") + QStringLiteral("..."));
    dialog.SetFilter(BuildImageOpenFilter());
    if (!dialog.Execute())
        return {};
    return dialog.FileName();
}

void ShowWrongFormat(int aCode)
{
    VmMessageDlg(RasterWrongFormatMsg() + QStringLiteral(" (%1)").arg(aCode), TMsgDlgType::mtError, mbOK);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The editor window's raster commands

void TTalvaneFrm::CreateRasterMenu()
{
    QMenu *project = EditorMenu(QStringLiteral("MenuProject"), QStringLiteral("Projekt"));
    QAction *rasters = project->addAction(QStringLiteral("&Rastry..."));
    rasters->setObjectName(QStringLiteral("MenuRasters"));
    connect(rasters, &QAction::triggered, this, [this] { ShowRasters(); });
    // Dark one-bit scans are shown the right way round from now on.
    SetRasterInvertSwitch(true);
    // The hook captures nothing, so it holds no pointer to this window and does not depend on how
    // long the window lives.
    SetRasterConvertWaitHook([](bool aShow, const QString &aText) {
        if (aShow)
            ShowSmallMessage(aText);
        else
            HideSmallMessage();
    });
}

// The form is created at the first call and then reused, as its close button only hides it. The
// list is refilled before showing, so it matches RasLst each time.
void TTalvaneFrm::ShowRasters()
{
    if (!RasterForm)
        RasterForm = new TTalvaneRasterForm(this);
    RasterForm->UpdateImgMgrLV();
    RasterForm->show();
    RasterForm->raise();
}

// Loads the file and makes the new raster the selected one. When a transform is given, it is
// applied after loading, on top of the position and size passed in. On failure the message has
// already been shown, so callers only need to stop.
bool TTalvaneFrm::AttachRasterFile(const QString &aFileName, double x, double y, double dimx, double dimy,
                                   const double *aGeoTransform)
{
    StopRedraw();
    int code = 0;
    if (AttachRaster(RasLst, aFileName, x, y, dimx, dimy, &code) != 0) {
        Mess(RasterWrongFormatMsg());
        ShowWrongFormat(code);
        return false;
    }
    // The new raster is the last in the list. SelRas has to be set before RastersChanged(),
    // because the refilled list highlights the row of SelRas.
    SelRas = RasLst.back().get();
    if (aGeoTransform)
        PlaceRasterByGeoTransform(*SelRas, aGeoTransform);
    fChangedOutsideUndo = true;
    RastersChanged();
    UpdateCaption();
    return true;
}

// Looks the raster up by address, so a pointer that is not in RasLst removes nothing.
void TTalvaneFrm::DetachRaster(PRas aRas)
{
    StopRedraw();
    const auto it = std::find_if(RasLst.begin(), RasLst.end(), [&](const auto &r) { return r.get() == aRas; });
    if (it == RasLst.end())
        return;
    // Cleared before the erase, which can free the raster; the form reads SelRas again as soon as
    // RastersChanged() refills it.
    if (SelRas == aRas)
        SelRas = nullptr;
    RasLst.erase(it);
    fChangedOutsideUndo = true;
    RastersChanged();
    UpdateCaption();
}

// Belongs after the change, not before it: the form's rows and buttons are rebuilt from the
// rasters as they are at this moment.
void TTalvaneFrm::RastersChanged()
{
    ScheduleRedraw();
    if (RasterForm)
        RasterForm->UpdateImgMgrLV();
}

void TTalvaneFrm::AttachRasterCommand()
{
    // The form is the parent when it exists, so that the file dialog opens over it and not behind
    // it.
    const QString file = ChooseRasterFile(RasterForm ? static_cast<QWidget *>(RasterForm) : this);
    if (file.isEmpty())
        return;
    // A picture too large to load is said now, not after the user pointed its corners.
    if (!FreeImageFileSizeFits(file)) {
        Mess(RasterWrongFormatMsg());
        ShowWrongFormat(rcCitOrFreeImageError);
        return;
    }
    // A georeferenced picture goes where its world file or its tags say.
    double transform[6] = {};
    if (RasterGeoTransform(file, transform)) {
        // The numbers only fill the parameters, as the transform decides the placement. No picks
        // are needed, so the working mode stays as it is.
        AttachRasterFile(file, 0, 0, 1, 0, transform);
        return;
    }
    // The file is read at the second pick; a file that is gone or unreadable by then is said then.
    SetCadWorkingMode(200);
    fRasterAttachPick = true;
    fRasterPickFile = file;
    // Attaching starts at step 2: the first press stores a corner and moves to 3, the second loads
    // the file.
    t200p = 2;
    Mess();
}

// Unlike attaching, this loads the raster first and asks for points afterwards: one on the
// picture, then the place in the drawing where it belongs.
void TTalvaneFrm::CalibrateRasterCommand()
{
    const QString file = ChooseRasterFile(RasterForm ? static_cast<QWidget *>(RasterForm) : this);
    if (file.isEmpty())
        return;
    if (!FreeImageFileSizeFits(file)) {
        Mess(RasterWrongFormatMsg());
        ShowWrongFormat(rcCitOrFreeImageError);
        return;
    }
    // Shown where its georeferencing says, else across the view, so that its point can be
    // picked; the picks then move it.
    double transform[6] = {};
    const bool placed = RasterGeoTransform(file, transform);
    // Leaves a tenth of the view free at the left and the right: in a view from 0 to 1000 the
    // raster starts at 100 and is 800 wide.
    const double width = View().Width() * 0.8;
    if (!AttachRasterFile(file, View().MinX() + View().Width() * 0.1, View().MinY() + View().Height() * 0.1, width, 0,
                          placed ? transform : nullptr))
        return;
    SetCadWorkingMode(200);
    fRasterAttachPick = false;
    fRasterPickFile = file;
    // Calibration starts at step 0: the first press stores the raster's point and moves to 1, the
    // second shifts the raster.
    t200p = 0;
    Mess();
}

// Handles one press of the pick. Steps 0 and 2 store the point and wait for another press; steps 1
// and 3 finish the job. A button other than the left one ends the pick, but a raster already
// loaded for calibration stays attached.
void TTalvaneFrm::PressRaster(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton) {
        EndRasterPick();
        return;
    }
    // The point pressed (snapped when the snap found a point).
    const double px = xac;
    const double py = yac;
    if (t200p == 0 || t200p == 2) {
        fRasterPick1 = {px, py, 0};
        ++t200p;
        Mess();
        return;
    }
    if (fRasterAttachPick) {
        const double dimx = std::abs(px - fRasterPick1.X);
        // Copied first, because EndRasterPick() clears the file name. The pick is ended before
        // loading, so the mode is already back to 0 if loading shows an error message.
        const QString file = fRasterPickFile;
        const TCadPoint3D corner = fRasterPick1;
        EndRasterPick();
        // Only the horizontal distance sets the size, and the points may come in either order:
        // (30, 5) then (10, 40) gives x 10, y 5 and width 20. Two picks with the same X give no
        // width, and nothing is attached.
        if (dimx > 0)
            AttachRasterFile(file, std::min(px, corner.X), corner.Y, dimx, 0);
        return;
    }
    // Calibration: the raster's point goes onto the drawing's point.
    if (!RasLst.empty() && SelRas) {
        // A pure shift; size and rotation stay. Picking (100, 50) and then (130, 45) moves the
        // raster by +30 and -5.
        StopRedraw();
        SelRas->x += px - fRasterPick1.X;
        SelRas->y += py - fRasterPick1.Y;
        fChangedOutsideUndo = true;
        RastersChanged();
    }
    EndRasterPick();
}

// The common end of attaching and calibrating, finished or cancelled. It resets the pick's file,
// flag and step before leaving mode 200.
void TTalvaneFrm::EndRasterPick()
{
    fRasterPickFile.clear();
    fRasterAttachPick = false;
    t200p = 0;
    SetCadWorkingMode(0);
}

// ---------------------------------------------------------------------------------------------
// The window

TTalvaneRasterForm::TTalvaneRasterForm(TTalvaneFrm *aMapa) : QDialog(aMapa, Qt::Tool), fMapa(aMapa)
{
    setObjectName(QStringLiteral("TTalvaneRasterForm"));
    setWindowTitle(RasterFormMsg("ccmRasters", "Rastry"));
    ListViewRasters = new QTreeWidget(this);
    ListViewRasters->setObjectName(QStringLiteral("ListViewRasters"));
    ListViewRasters->setRootIsDecorated(false);
    ListViewRasters->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The order must match the strings RasterListRow() returns, since they fill the columns by
    // position. The loop below counts to 9, so a new column needs that number changed too.
    static const char *const kColumns[] = {"Nazwa",     "Widoczny", "Przezroczysty", "Id",    "Obrót",
                                           "Położenie", "Wymiary",  "Skala",         "Ścieżka"};
    QStringList headers;
    for (int i = 0; i < 9; ++i)
        headers << TranslateUserMsg(QStringLiteral("ListViewRasters.Columns[%1]").arg(i), QString::fromUtf8(kColumns[i]),
                                    QStringLiteral("TTalvaneFrm"));
    ListViewRasters->setHeaderLabels(headers);
    // A click decides SelRas, the one raster that colour, path, saving and detaching work on. The
    // three flag buttons go by the highlighted rows instead.
    connect(ListViewRasters, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *aItem) { SelectRow(ListViewRasters->indexOfTopLevelItem(aItem)); });

    const auto button = [this](const char *aName, const char *aText, bool aCheckable = false) {
        auto *b = new QPushButton(QString::fromUtf8(aText), this);
        b->setObjectName(QString::fromLatin1(aName));
        b->setCheckable(aCheckable);
        // Without this, Enter in the dialog could press one of the buttons.
        b->setAutoDefault(false);
        return b;
    };
    BtnVisible = button("BtnVisible", "Widoczny", true);
    BtnTransparent = button("BtnTransparent", "Przezroczysty", true);
    BtnInvert = button("BtnInvert", "Inwersja", true);
    BtnColor = button("BtnColor", "Kolor...");
    BtnPath = button("BtnPath", "Zmień ścieżkę (plik)...");
    BtnSave = button("BtnSave", "Zapisz raster jako...");
    BtnDetach = button("BtnDetach", "Odłącz raster");
    BtnAttach = button("BtnAttach", "Dołącz raster...");
    BtnCalibrate = button("BtnCalibrate", "Wczytaj i kalibruj raster");
    BtnClose = button("BtnClose", "Zamknij");
    // clicked comes from the user and not from setChecked(), so ShowFlags() can update the buttons
    // without changing any raster.
    connect(BtnVisible, &QPushButton::clicked, this, [this](bool on) { SetVisible(on); });
    connect(BtnTransparent, &QPushButton::clicked, this, [this](bool on) { SetTransparent(on); });
    connect(BtnInvert, &QPushButton::clicked, this, [this](bool on) { SetInverted(on); });
    connect(BtnColor, &QPushButton::clicked, this, [this] { ChooseColor(); });
    connect(BtnPath, &QPushButton::clicked, this, [this] { ChangePath(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { SaveRasterAs(); });
    connect(BtnDetach, &QPushButton::clicked, this, [this] { DetachSelected(); });
    connect(BtnAttach, &QPushButton::clicked, this, [this] { fMapa->AttachRasterCommand(); });
    connect(BtnCalibrate, &QPushButton::clicked, this, [this] { fMapa->CalibrateRasterCommand(); });
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::hide);

    auto *flags = new QHBoxLayout;
    for (QPushButton *b : {BtnVisible, BtnTransparent, BtnInvert, BtnColor})
        flags->addWidget(b);
    flags->addStretch();
    auto *files = new QHBoxLayout;
    for (QPushButton *b : {BtnAttach, BtnCalibrate, BtnPath, BtnSave, BtnDetach})
        files->addWidget(b);
    files->addStretch();
    files->addWidget(BtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListViewRasters, 1);
    layout->addLayout(flags);
    layout->addLayout(files);
    resize(860, 300);
    GlobalLanguage()->Translate(this, QStringLiteral("TTalvaneRasterForm"));
}

// Row i stands for RasLst[i], and the loop stops at the shorter of the two. With no row
// highlighted, SelRas is used alone; the result is empty only when that is null as well. The
// pointers hold only as long as the rasters stay in RasLst.
std::vector<TRas *> TTalvaneRasterForm::SelectedRasters() const
{
    std::vector<TRas *> out;
    for (int i = 0; i < ListViewRasters->topLevelItemCount() && i < int(fMapa->RasLst.size()); ++i)
        if (ListViewRasters->topLevelItem(i)->isSelected())
            out.push_back(fMapa->RasLst[size_t(i)].get());
    if (out.empty() && fMapa->SelRas)
        out.push_back(fMapa->SelRas);
    return out;
}

// Rebuilds all rows and highlights only the one of SelRas, so a multiple selection shrinks to that
// row after each refill.
void TTalvaneRasterForm::UpdateImgMgrLV()
{
    fFilling = true;
    ListViewRasters->clear();
    for (const auto &ras : fMapa->RasLst) {
        auto *item = new QTreeWidgetItem(ListViewRasters, RasterListRow(*ras));
        if (ras.get() == fMapa->SelRas) {
            item->setSelected(true);
            ListViewRasters->setCurrentItem(item);
        }
    }
    for (int c = 0; c < ListViewRasters->columnCount(); ++c)
        ListViewRasters->resizeColumnToContents(c);
    fFilling = false;
    ShowFlags();
    UpdateCaption();
}

// The range check also covers -1, which Qt returns for an item that is not a top-level row.
void TTalvaneRasterForm::SelectRow(int aRow)
{
    if (aRow < 0 || aRow >= int(fMapa->RasLst.size()))
        return;
    fMapa->SelRas = fMapa->RasLst[size_t(aRow)].get();
    ShowFlags();
    UpdateCaption();
}

// Shows the state of SelRas alone, even when several rows are highlighted. With no raster, the
// three flags are off and the colour button is disabled; colour is offered only for one-bit
// images.
void TTalvaneRasterForm::ShowFlags()
{
    const TRas *ras = fMapa->SelRas;
    BtnVisible->setChecked(ras && ras->enabled);
    BtnTransparent->setChecked(ras && ras->transparent);
    BtnInvert->setChecked(ras && ras->inverted);
    BtnColor->setEnabled(ras && ras->Image0.depth() == 1);
}

void TTalvaneRasterForm::UpdateCaption()
{
    const QString base = RasterFormMsg("ccmRasters", "Rastry");
    setWindowTitle(fMapa->SelRas ? base + QStringLiteral(" - ") + QFileInfo(fMapa->SelRas->FilePath).fileName() : base);
}

void TTalvaneRasterForm::SetVisible(bool aOn)
{
    fMapa->StopRedraw();
    // The rasters are collected once, before the loop. RastersChanged() must wait until after it,
    // because the refill drops the multiple selection.
    for (TRas *ras : SelectedRasters())
        ras->enabled = aOn;
    fMapa->RastersChanged();
}

void TTalvaneRasterForm::SetTransparent(bool aOn)
{
    fMapa->StopRedraw();
    for (TRas *ras : SelectedRasters())
        ras->transparent = aOn;
    fMapa->RastersChanged();
}

void TTalvaneRasterForm::SetInverted(bool aOn)
{
    fMapa->StopRedraw();
    for (TRas *ras : SelectedRasters())
        ras->inverted = aOn;
    fMapa->RastersChanged();
}

void TTalvaneRasterForm::ChooseColor()
{
    TRas *ras = fMapa->SelRas;
    if (!ras || ras->Image0.depth() != 1)
        return;
    // The colour is stored with red in the lowest byte, then green, then blue: 0xFF8000 means red
    // 0, green 128, blue 255. A stored 0 starts the dialog with black.
    QColor color = ras->color ? QColor(ras->color & 0xFF, (ras->color >> 8) & 0xFF, (ras->color >> 16) & 0xFF)
                              : QColor(Qt::black);
    if (ColorDialogHook) {
        if (!ColorDialogHook(color))
            return;
    } else {
        color = QColorDialog::getColor(color, this);
        if (!color.isValid())
            return;
    }
    fMapa->StopRedraw();
    SetRasterColor(*ras, color);
    fMapa->RastersChanged();
}

void TTalvaneRasterForm::ChangePath()
{
    TRas *ras = fMapa->SelRas;
    if (!ras)
        return;
    TOpenDialogEx dialog(this);
    dialog.setWindowTitle(RasterFormMsg("ccmOpenRasterFile", "Otwieranie pliku rastrowego") + QStringLiteral("..."));
    dialog.SetFilter(BuildImageOpenFilter());
    if (!dialog.Execute())
        return;
    fMapa->StopRedraw();
    // The file is reloaded into the same raster object, so SelRas and the entry in RasLst stay
    // valid. The list is refreshed after a failure too, and then shows whatever state the raster
    // is in.
    const int code = ReloadRaster(*ras, dialog.FileName());
    if (code != 0)
        ShowWrongFormat(code);
    fMapa->RastersChanged();
}

void TTalvaneRasterForm::SaveRasterAs()
{
    TRas *ras = fMapa->SelRas;
    if (!ras)
        return;
    TSaveDialogEx dialog(this);
    dialog.setWindowTitle(RasterFormMsg("ccmSaveRasterAs", "Zapisywanie rastra jako") + QStringLiteral("..."));
    dialog.SetFilter(QStringLiteral("Bitmapy (*.bmp)|*.bmp"));
    dialog.SetDefaultExt(QStringLiteral("bmp"));
    if (!dialog.Execute())
        return;
    QString error;
    if (!SaveRasterAsBmp(*ras, dialog.FileName(), error))
        VmMessageDlg(error, TMsgDlgType::mtError, mbOK);
    UpdateImgMgrLV();
}

// Detaches only SelRas, however many rows are highlighted. DetachRaster() takes the pointer by
// value, so clearing SelRas inside it does not disturb the raster it is removing.
void TTalvaneRasterForm::DetachSelected()
{
    if (fMapa->SelRas)
        fMapa->DetachRaster(fMapa->SelRas);
    UpdateCaption();
}
