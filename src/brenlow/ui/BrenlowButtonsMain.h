// The tool window of Brenlow: a small stay-on-top bar that links the active row of the running
// spreadsheet with the CAD drawing both ways (zoom to the row's point, find the row nearest to a
// pick, write a picked point into the row, send the row's point as a click) and a menu of fill
// commands that write one result per sheet point. Rows hold the northing in column ColumnX and
// the easting in ColumnX + 1.
#pragma once

#include "BrenlowPoints.h"
#include "BrenlowSheet.h"

#include <QFileDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TBrenlowButtonsOptionsFrm;

class TBrenlowButtonsFrm : public QWidget
{
    Q_OBJECT
public:
    /// \brief aOptions is the options dialog (the window makes its own when none is given).
    explicit TBrenlowButtonsFrm(TBrenlowButtonsOptionsFrm *aOptions = nullptr, QWidget *aParent = nullptr);
    ~TBrenlowButtonsFrm() override;

    /// \brief The sheet the commands work on (the running spreadsheet by default).
    void SetSheet(std::shared_ptr<IBrenlowSheet> aSheet) { fSheet = std::move(aSheet); }
    /// \brief How the first showing connects to the spreadsheet (TXlsConnector::Connect by default).
    void SetSheetConnector(std::function<bool()> aConnect) { fConnectSheet = std::move(aConnect); }
    /// \brief Picks a file for the fill commands (filter, then the chosen name; empty: cancelled).
    using TFilePicker = std::function<QString(const QString &aFilter)>;
    void SetFilePicker(TFilePicker aPicker) { fPickFile = std::move(aPicker); }

    TBrenlowButtonsOptionsFrm *Options() const { return fOptions; }
    /// \brief The limits of the scans as the options hold them now.
    TBrenlowScanLimits ScanLimits() const;

    /// \brief A new pass over the sheet's points (refreshing the link first).
    std::shared_ptr<ICadPoint3DEnumerable> GetSheetPoints();
    /// \brief Writes Text into (CurrentRow, the column the running fill command started in).
    void WriteTextToCell(const QString &Text);
    void WriteElevationToCell(double Value);
    void ShowCadStatus(const QString &Text);
    void FillFromGeoportal(int KindOfInfo);
    void UpdateApperance();

    void BtnZoomClick();
    void BtnFindPointByClickingClick();
    void BtnPointToCellClick();
    void ToolbarButton976Click();
    void BtnMooreOptionsClick();
    void MenuItemGetTextsClick();
    void MenuItemCSnameClick();
    void MenuItemMapIDClick();
    void MenuItemElevationFromGridClick();
    void MenuItemNearestElevationFromAnotherFileClick();
    void MenuItemSetupClick();
    void MenuItemCadSetupClick();
    void MenuItemAboutClick();
    /// \brief Enables the grid item when the raster library can be had.
    void MenuItemFillColumnOpening();
    /// \brief The start-up work of the first showing; false when the window is to close.
    bool FirstShow();

    int ColumnX = 2;
    /// \brief Row of the point the sheet enumerator returned last (0: none).
    int CurrentRow() const { return fCursor->CurrentRow; }
    bool CloseRequested() const { return fCloseRequested; }

    QToolBar *ToolBar1 = nullptr;
    QToolButton *BtnZoom = nullptr;
    QToolButton *BtnFindPointByClicking = nullptr;
    QToolButton *BtnPointToCell = nullptr;
    QToolButton *BtnCellToPoint = nullptr;
    QToolButton *BtnMooreOptions = nullptr;
    QMenu *PopupMenuMoreOptions = nullptr;
    QMenu *MenuItemFillColumn = nullptr;
    QAction *MenuItemCSname = nullptr;
    QAction *MenuItemMapID = nullptr;
    QAction *MenuItemParcelID = nullptr;
    QAction *MenuItemGeoportalEwidInfo = nullptr;
    QAction *MenuItemGeoportalElevation = nullptr;
    QAction *MenuItemElevationFromGrid = nullptr;
    QAction *MenuItemNearestElevationFromAnotherFile = nullptr;
    QMenu *MenuItemLinking = nullptr;
    QAction *MenuItemGetTexts = nullptr;
    QMenu *MenuItemOptions = nullptr;
    QAction *MenuItemSetup = nullptr;
    QAction *MenuItemCadSetup = nullptr;
    QMenu *MenuItemButtons = nullptr;
    QAction *MenuItemButtonsAll = nullptr;
    QAction *MenuItemButtonsStandard = nullptr;
    QAction *MenuItemAbout = nullptr;

signals:
    /// \brief The window was closed: the program ends (RunBrenlowWindow).
    void Closed();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

private:
    /// \brief Runs a fill command with the column active at its start as the target.
    void RunFill(const std::function<void()> &aCommand);
    IBrenlowSheet &Sheet();
    /// \brief Draws the buttons' glyphs in the colours of the palette now in use.
    void UpdateGlyphs();

    TBrenlowButtonsOptionsFrm *fOptions = nullptr;
    std::shared_ptr<IBrenlowSheet> fSheet;
    std::function<bool()> fConnectSheet;
    TFilePicker fPickFile;
    std::shared_ptr<TBrenlowRowCursor> fCursor = std::make_shared<TBrenlowRowCursor>();
    bool fFirstShow = true;
    bool fCloseRequested = false;
    int fFillColumn = 0;
};

/// \brief Shows the window and runs the event loop until the window closes: message boxes and
/// dialogs closed meanwhile end nothing (Qt would end at the last counted window, and a tool
/// window is not counted). Then drops the spreadsheet link and ends an office that this process
/// started itself (never one the user had running). Returns the loop's exit code.
int RunBrenlowWindow(TBrenlowButtonsFrm &aWindow);
