// The main window of Carthis: a small tool window beside the CAD program (on Linux beside the
// built-in editor, which it opens at start), with the classic menu or the ribbon over an empty
// client area. Every command of the ribbon runs the handler of its menu item. The window owns the
// program-wide service objects, registers the program as the CAD link's client application,
// keeps the stay-on-top and hide-to-tray options, and asks every other window before it closes.
#pragma once

#include "CarthisAnalysisCommands.h"
#include "CarthisImportCommands.h"
#include "CarthisRibbon.h"

#include <QWidget>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TRunningObjectServer;

/// \brief Starts another program of the system with the CAD link (StartProgramWithCadLink when
/// none is set; tests record the call).
using TCarthisProgramStarter = std::function<bool(const QString &aProgramFile, const QStringList &aParameters)>;
/// \brief Sets the starter; returns the one it replaces.
TCarthisProgramStarter SetCarthisProgramStarter(TCarthisProgramStarter aStarter);

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class TCarthisFrm;
class TGeoTableCollection;
class TMessageBusSubscribers;
class TMSB_ICadModelEntitiesWraper;
class TTalvaneFrm;
class TTrelvoService;
class TArcsToPolylinesFrm;
class TRoadFrm;
class ICadClientApplication;
class ICadLinkEditor;
class ICrossSectionEditors;
class IWaitTimer;

/// \brief What the ribbon reaches of the main window.
class TRibbonForm : public TCarthisRibbon::IForm
{
public:
    TRibbonForm(TCarthisFrm *aOwner, TMainMenuStyle aStyle);

    QWidget *GetForm() override;
    void ExecuteHelp(TExecuteHelpType aHelpType, int aCmdId) override;
    void OnCommand(const IRibbonResultPtr &aResult) override;
    TMainMenuStyle GetMainMenuStyle() override { return fMainMenuStyle; }
    /// \brief A changed style is kept for the next start ([Main] "Ribbon") and the user is told
    /// that it needs a restart.
    void SetMainMenuStyle(TMainMenuStyle aStyle) override;

private:
    QPointer<TCarthisFrm> fOwner;
    TMainMenuStyle fMainMenuStyle;
};

/// \brief A window's answer to "may the program close?"; false keeps the program running.
using TCarthisCloseQuery = std::function<bool()>;
/// \brief Gives a window of the program a close query, asked when the main window closes (null
/// removes it). The query is forgotten when the window is destroyed.
void SetCarthisCloseQuery(QWidget *aWindow, TCarthisCloseQuery aQuery);

/// \brief The main window.
class TCarthisFrm : public QWidget
{
public:
    /// \brief aArguments: the program's command line (the switch "/R" chooses the ribbon, the
    /// CAD link's switches are read at the first showing). With aOpenEditor the built-in editor
    /// is made, handed to the CAD link as its drawing target and shown beside this window.
    explicit TCarthisFrm(const QStringList &aArguments = {}, bool aOpenEditor = true, QWidget *aParent = nullptr);
    ~TCarthisFrm() override;

    /// \brief The menu item of that object name ("MenuItemImportGML"); null for none.
    QAction *MenuItem(const QString &aName) const;
    /// \brief The top-level menu of that object name ("MenuVector"); null for none.
    QMenu *Menu(const QString &aName) const;
    /// \brief The style chosen at creation and whether a ribbon was built.
    TMainMenuStyle MainMenuStyle() const { return fMainMenuStyle; }
    bool RibbonBuilt() const { return fRibbonBuilt; }
    /// \brief Number of showings so far (the first one sets the title and the fixed size).
    int ShowCount() const { return fShowCount; }
    /// \brief The built-in editor opened at start; null without one.
    TTalvaneFrm *Editor() const;
    TGeoTableCollection *GeoTables() const { return fGeoTables.get(); }
    bool StayOnTop() const;
    bool HideToTray() const;

    /// \brief Shows the file dialog of an import command; tests and batch runs put their own.
    TImportFilesPicker FilePicker;
    /// \brief What runs 2000 ms (on the program's clock) after each showing, stay-on-top off
    /// meanwhile: the program's start screen.
    std::function<void()> OnDelayedShow;

    /// \brief True at once for a 3D drawing; otherwise asks whether to go on.
    bool ConfirmationBefore3DObjectsCreating();

    /// \name Handlers of the menu items (the ribbon's commands run them with the item as sender)
    ///@{
    void MenuItemImportLandXMLClick(QObject *Sender);
    void MenuItemCreatingNMTClick(QObject *Sender);
    void MenuItemVolumeCalculationsClick(QObject *Sender);
    void MenuItemTerrainBalanceInBufferClick(QObject *Sender);
    void MenuItemTerrainBalanceAllClick(QObject *Sender);
    void MenuItemDownloadingNMTClick(QObject *Sender);
    void MenuItemCoordinateSetsClick(QObject *Sender);
    void MenuItemImportGMLClick(QObject *Sender);
    void MenuItemImportKMLClick(QObject *Sender);
    void MenuItemImportSHPClick(QObject *Sender);
    void MenuItemImportASCClick(QObject *Sender);
    void MenuItemImportOtherFormatsClick(QObject *Sender);
    void MenuItemExportSelectedOnlyClick(QObject *Sender);
    void MenuItemCADSetupClick(QObject *Sender);
    void MenuItemCloseClick(QObject *Sender);
    void MenuItemStayOnTopClick(QObject *Sender);
    void MenuItemHideWindowToTaskBarClick(QObject *Sender);
    void MenuItemSwitchRibbonClick(QObject *Sender);
    void MenuItemMonitorBackgroundTaskClick(QObject *Sender);
    /// \brief Shows the built-in editor again (restored, raised, active).
    void MenuItemShowEditorClick(QObject *Sender);
    void MenuItemHelp1Click(QObject *Sender);
    void MenuItemCheckUpdatesClick(QObject *Sender);
    void MenuItemAboutClick(QObject *Sender);
    ///@}

    /// \name The drawing's coordinate system, the text tools and MicroStation's tags
    ///@{
    void MenuItemCheckCoordinateDrawingSystemClick(QObject *Sender);
    void MenuItemClickedItemClick(QObject *Sender);
    void MenuItemWholeDrawingClick(QObject *Sender);
    void MenuItemMapProcessingsBlockAttributesIntoTextClick(QObject *Sender);
    /// \brief The mask on for the item whose data is 1 ("Włącz"), off for 0 ("Wyłącz").
    void MenuItemMapProcessingTextMaskClick(QObject *Sender);
    void MenuItemMapProcessingShowHiddenElementsClick(QObject *Sender);
    void MenuItemMapProcessingHideSelectedElementsClick(QObject *Sender);
    void MenuItemMapProcessingTranslationClick(QObject *Sender);
    void MenuItemMapProcessingFlatten3DDrawingClick(QObject *Sender);
    void MenuItemMapProcessingMapCuttingClick(QObject *Sender);
    void MenuItemMapProcessingTextExpansionClick(QObject *Sender);
    void MenuItemMapProcessingCurvesToPolyLineClick(QObject *Sender);
    void MenuItemMapProcessingDuplicatesSearchingClick(QObject *Sender);
    void MenuItemRoadClick(QObject *Sender);
    /// \brief The cross-section wizard on the CAD selection (CarthisCrossSectionCommands.cpp).
    void MenuItemCrossSectionWizardClick(QObject *Sender);
    /// \brief A new cross-section window on every click, with the point tables' view.
    void MenuItemCrossSectionEditorClick(QObject *Sender);
    ///@}
    /// \brief Shows a text report modally ("Raport"); tests put their own.
    std::function<void(const QString &aText)> TextReport;

    /// \name Exports, the globe viewer, the drawing's folder, coordinate, buffer and raster commands
    ///@{
    /// \brief 911, 912, 913: the OGR export of the item's format (shapefile, GML, GeoJSON).
    void MenuItemExportClick(QObject *Sender);
    void MenuItemExportKMLClick(QObject *Sender);
    void MenuItemShowInGoogleEarthClick(QObject *Sender);
    void MenuItemOpenDesignFileLocationClick(QObject *Sender);
    void MenuItemMirevuWindowClick(QObject *Sender);
    void MenuItemTransformationClick(QObject *Sender);
    void MenuItemsManageProjectionsClick(QObject *Sender);
    void MenuItemDrawingBuffersClick(QObject *Sender);
    void MenuItemOnlineMapDownloadClick(QObject *Sender);
    void MenuItemRasterManagementAndEditingClick(QObject *Sender);
    void MenuItemRasterCalibrationClick(QObject *Sender);
    void MenuItemSpreadsheetLinkClick(QObject *Sender);
    // Parcel downloads (CarthisParcelCommands.cpp).
    void MenuItemGUGiKToolsDownloadingPlotClick(QObject *Sender);
    void mnuZaznaczenieClick(QObject *Sender);
    void mnuPobierzDzialkiNaLiniiClick(QObject *Sender);
    void mnuPobierzDzialkiPoligonClick(QObject *Sender);
    /// \brief The program's wait window around the parcel downloads, unless one is set already.
    static void EnsureParcelProgressWindow();
    // The point window and the county GML download (CarthisWfsCommands.cpp).
    void MenuItemPoinIinformationClick(QObject *Sender);
    void MenuItemPobierzGMLGruntyibudynkipowiatuClick(QObject *Sender);
    void MenuItemGminaBorderClick(QObject *Sender);
    void MenuItemGUGiKToolsDownloadingGeographicNamesClick(QObject *Sender);
    // Attribute tables and the windows of the analyses (CarthisAttributeCommands.cpp).
    void MenuItemObjectAttributesClick(QObject *Sender);
    void MenuItemObjectAttributeTablesClick(QObject *Sender);
    void MenuItemFindByAttributesClick(QObject *Sender);
    void MenuItemParcelsInBufferClick(QObject *Sender);
    void MenuItemListObjectsOnTheParcelClick(QObject *Sender);
    void MenuItemListParcelsObjectsLocatedClick(QObject *Sender);
    void MenuItemListNetworksOwnersClick(QObject *Sender);
    void MenuItemSelectionNetworksWithoutOwnersClick(QObject *Sender);
    void MenuItemListNetworkSectionsClick(QObject *Sender);
    void MenuItemGMLParcelInfoClick(QObject *Sender);
    void MenuItemGMLListOfParcelsClick(QObject *Sender);
    /// \brief What the analysis commands work with: the CAD program's application, the
    /// language, the attribute windows and the parcel download from the geoportal.
    TAnalysisContext AnalysisContext();
    ///@}

    /// \brief Starts a program of the maker ("Mirevu", "Quellin", "Tessaro", "Rastello") with the
    /// current CAD link, found among the link's program registrations; a program not found gets
    /// the warning that names it. True when it was started.
    bool StartMakerProgram(const QString &aProgramName, const QStringList &aParameters);
    /// \brief Asks for the target of a save (filter "KML|*.kml", default extension); empty when
    /// cancelled. Tests put their own.
    std::function<QString(const QString &aFilter, const QString &aDefaultExt)> SaveFilePicker;
    /// \brief Opens a file with the program the desktop has for it; the shell by default.
    std::function<bool(const QString &aFile)> ShellOpen;
    /// \brief Shows a file selected in the file manager; SelectFileInExplorer by default.
    std::function<bool(const QString &aFile)> FileSelector;
    /// \brief Starts a found program with the link; StartProgramWithCadLink by default.
    std::function<bool(const QString &aProgram, const QStringList &aParameters)> ProgramStarter;

    /// \brief The menu opening handlers: the Polish-only items and those of one CAD platform.
    void MenuVectorPopup();
    void Menu3DPopup();
    void MenuAnalysisPopup();
    void MenuProcessingPopup();

    /// \brief Hides the window to the tray when "Chowaj do paska zadań" is checked; true then.
    bool TrayIcon1Show();
    /// \brief Back from the tray.
    void TrayIcon1DblClick();
    QSystemTrayIcon *TrayIcon() const { return fTrayIcon; }
    QMenuBar *MainMenu1() const { return fMainMenu; }

    /// \brief The factory of the ribbon's controls for windows made from now on (null: the
    /// default one); tests give one that fails.
    static void SetRibbonFactory(TRibbon::IVclFactoryPtr aFactory);

    /// \brief Asks every other window with a close query; the first refusal keeps the program.
    bool FormCloseQuery();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    void CreateMenu();
    /// \brief Binds the attribute and analysis items to their handlers.
    void BindAttributeTableItems();
    QAction *AddItem(QMenu *aMenu, const QString &aName, const QString &aCaption,
                     void (TCarthisFrm::*aHandler)(QObject *) = nullptr);
    void BuildMainMenuAndRibbon();
    void OpenEditor();
    void ProvideCadEntitiesOnBus(TMSB_ICadModelEntitiesWraper *aPayload);
    void SetRibbonChecked(int aCmdId, bool aChecked);
    QStringList PickFiles(const TImportFileDialog &aDialog);

    QStringList fArguments;
    bool fOpenEditor;
    TMainMenuStyle fMainMenuStyle = TMainMenuStyle::mmMenu;
    bool fRibbonBuilt = false;
    int fShowCount = 0;
    /// The 2000 ms after a showing, on the program's clock.
    std::unique_ptr<IWaitTimer> fDelayedShowTimer;
    bool fDestroyed = false;
    std::map<QString, QAction *> fItems;
    std::map<QString, QMenu *> fMenus;
    std::map<QAction *, void (TCarthisFrm::*)(QObject *)> fHandlers;
    TMessageBusSubscribers *fMessageBusSubscribers = nullptr;
    std::unique_ptr<TGeoTableCollection> fGeoTables;
    /// The drawing services, with this window as their callback.
    std::unique_ptr<TTrelvoService> fTrelvoService;
    QPointer<TArcsToPolylinesFrm> fArcsToPolylinesFrm;
    QPointer<TRoadFrm> fRoadFrm;
    std::shared_ptr<ICadClientApplication> fClientApplication;
    std::shared_ptr<ICadLinkEditor> fLinkEditor;
    std::shared_ptr<ICrossSectionEditors> fSectionEditors;
    std::unique_ptr<TRunningObjectServer> fEditorServer;
    QPointer<TTalvaneFrm> fEditor;
    QMenuBar *fMainMenu = nullptr;
    QSystemTrayIcon *fTrayIcon = nullptr;
    QMenu *fTrayMenu = nullptr;
};

/// \brief Registers the main window as the one the program makes at start.
void RegisterCarthisMainForm();

/// \brief Writes the drawing (aSelectedOnly: the selected entities) as KML into aPath, from the
/// catalogue system that holds its reference point to WGS 84. An empty source, an unknown system
/// (help context 13) and a failed write are reported; false then and nothing written.
bool WriteDrawingAsKml(const QString &aPath, bool aSelectedOnly, int aHelpCtx);

/// \brief A file filter of the form "GML|*.gml;*.xml" as the Qt dialog shows it:
/// "GML (*.gml *.xml)"; empty for all files.
QString CarthisQtFileFilter(const QString &aFilter);
