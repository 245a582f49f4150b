// The window of the built-in 2D drawing editor: a paint box showing one CAD-model document, tool
// bars for the drawing tools and the active properties, a status bar with prompts, a text editor
// window and coordinate entry. Every editing action goes through a working mode, a small state
// machine that decides what the next click means and which prompt the status bar shows.
//
// Mouse presses and moves reach the same two operations (onMouseDown, onMouseMove) in world
// coordinates from every source: the paint box, typed coordinates and features.
//
// The drawing is painted by a background thread into an off-screen image; the paint box shows the
// last finished image, and the rubber band, the snap marker, the selection window, the grips and
// the images of erased and changed entities are drawn over it on the main thread. Every change of
// the view or of the document first stops a running redraw; the next starts when the main thread
// is idle again, so that the drawing thread never reads a document that changes under it.
#pragma once

#include "CadModelCanvasDrawer.h"
#include "CadModelIntf.h"
#include "EditorUndo.h"
#include "TalvaneRasters.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QMenu;
class QDialog;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class TAngleSelForm;
class TTalvaneLayersForm;
class IWaitTimer;
class QToolButton;
class QAction;
class TCanvasDrawerIndex;
class TTalvaneFrm;
class TTalvaneRasterForm;

/// \brief An editor text by its message key, in Polish unless the language file has it.
QString TalvaneMsg(const char *aKey, const char *aDefault);

/// \brief Asks the user for a text (an input box titled aTitle with aPrompt, aValue proposed);
/// true with the answer in aValue on OK.
bool TalvaneInputQuery(QWidget *aParent, const QString &aTitle, const QString &aPrompt, QString &aValue);
/// \brief Answers the input boxes in place of the user (tests); an empty hook shows them again.
using TTalvaneInputHook = std::function<bool(const QString &aTitle, const QString &aPrompt, QString &aValue)>;
TTalvaneInputHook SetTalvaneInputHook(TTalvaneInputHook aHook);

/// \brief What the zoom mode (working mode 100) does with a press.
enum class TZoomMode { zoomwin, Center, zoomin, zoomout };

/// \brief The result of the last snap.
enum class TSnapResult { srNone, srPoint, srCalc };

/// \brief The buttons and keys held with a mouse event, and whether it is a double-click.
struct TShiftState
{
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    bool Double = false;

    bool Ctrl() const { return Modifiers & Qt::ControlModifier; }
    bool Left() const { return Buttons & Qt::LeftButton; }
    bool Right() const { return Buttons & Qt::RightButton; }
};

/// \brief One finished image of the drawing and the view it was drawn in.
struct TRedrawFrame
{
    QImage Image;
    double CenterX = 0, CenterY = 0, Scale = 1;
    quint64 DocSerial = 0;
};

/// \brief Paints the window's drawing into an off-screen image on a thread of its own.
///
/// The thread uses the window's drawer and no widget; the window hands it the view and the
/// document and never changes either while it runs (it stops the thread first).
class TRedrawThread : public QThread
{
public:
    /// \brief Draws aFrame's view into aFrame's image (the thread's own until it is handed back).
    TRedrawThread(TTalvaneFrm *aMapa, quint64 aGeneration, TRedrawFrame aFrame);
    /// \brief Asks the drawing to end and waits until it has; safe to call more than once.
    void StopAndWait();
    /// \brief The image was finished (not stopped).
    bool Completed() const { return fCompleted.load(std::memory_order_acquire); }

protected:
    void run() override;

private:
    TTalvaneFrm *fMapa;
    quint64 fGeneration;
    TRedrawFrame fFrame;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fCompleted{false};
};

/// \brief The paint box of the editor window: shows the last finished image with the overlays,
/// and turns mouse and wheel events into the window's input logic.
class TEditorPaintBox : public QWidget
{
public:
    explicit TEditorPaintBox(TTalvaneFrm *aMapa);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    TTalvaneFrm *fMapa;
    QPoint fPressPos;
};

/// \brief The editor window.
class TTalvaneFrm : public QMainWindow, public IUndoHistoryOwner
{
    friend class TRedrawThread;
    friend class TEditorPaintBox;

public:
    /// \brief Views kept for "Poprzedni widok" and "Następny widok".
    static constexpr int ViewArraySize = 100;
    /// \brief Pixels the mouse may move with a button held before the move counts (a drag).
    static constexpr int DragThreshold = 4;
    /// \brief Zoom of one wheel notch or one zoom-in click.
    static constexpr double ZoomStep = 0.6;

    explicit TTalvaneFrm(QWidget *parent = nullptr);
    ~TTalvaneFrm() override;

    // ----- document and view
    std::shared_ptr<ICadModelDocument> CadDoc;
    /// \brief The application object through which features draw into this window; set by the
    /// window's application wrapper when one serves it.
    std::shared_ptr<ICadModelApplication> CadApplication;
    /// \brief Draws the background image (used by the redraw thread only while it runs).
    std::unique_ptr<TCadModelCanvasDrawer> Drawer;
    TUndoHistory Undo;

    /// \brief The view in force (the drawer's).
    TCadModelView2D &View() { return Drawer->CadView(); }
    /// \brief A new empty drawing.
    void NewDrawing();
    /// \brief Puts a document into the window (it becomes the drawing shown and edited).
    void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument);
    /// \brief Refills the layer, line-style and symbol lists and shows the active properties.
    void UpdateCBs();
    /// \brief The document's active properties follow the tool bar.
    void OnUsrPropChange();

    // ----- working modes
    int CadWorkingMode = 0;
    int PrevCadWorkingMode = 0;
    int t5p = 0, t7p = 0, t13p = 0, t50p = 0, t200p = 0, t205p = 0;
    double t205x = 0, t205y = 0;
    TZoomMode ZoomMode = TZoomMode::zoomin;
    void SetCadWorkingMode(int NewCadWorkingMode);
    /// \brief Shows s in the status bar; an empty s shows the prompt of the current mode.
    void Mess(const QString &s = QString());
    /// \brief The prompt of the current mode.
    QString ModePrompt() const;
    /// \brief Runs a text command ("select", "polyline", "symbol", "text", "spline", "select all").
    void SendCommand(const QString &cmd);

    // ----- input
    void onMouseDown(Qt::MouseButton Button, const TShiftState &Shift, double ax, double ay);
    void onMouseMove(const TShiftState &Shift, double ax, double ay);
    void onMouseUp(Qt::MouseButton Button, const TShiftState &Shift, double ax, double ay);
    /// \brief The zoom of one wheel turn of delta (120 a notch) about the world point (ax, ay).
    void WheelZoom(int delta, double ax, double ay);
    /// \brief Takes a typed coordinate ("1234.5" or "1234,5"); false with a status message when
    /// the text is not a number.
    bool EnterNorthing(const QString &aText);
    bool EnterEasting(const QString &aText);
    /// \brief The view follows the cursor while the middle button is held: the drawing point
    /// under the cursor at the press stays under it (pixel positions of the paint box).
    void BeginPan(const QPoint &aPixel);
    void PanTo(const QPoint &aPixel);
    void EndPan();
    bool Panning() const { return fPanning; }

    // ----- snapping
    quint8 snpr = 8;
    bool LockNoSnapIns = false;
    TSnapResult SnapResult = TSnapResult::srNone;
    std::shared_ptr<ICadModelEntity> SnpDrw, SnpDrwOld;
    bool SnpPntValid = false;
    TCadPoint3D SnpPnt;
    double xasnap = 0, yasnap = 0, zasnap = 0;
    bool SnpPV = false;
    TCadPoint3D SnpP;
    /// \brief Searches the snap radius about (xa, ya) for an entity and its key point.
    void Snap(double xa, double ya);
    /// \brief The ticks of the delayed snap (also called by tests in place of the timer).
    void SnapTimerTick();

    // ----- selection
    bool SelectDrw(const std::shared_ptr<ICadModelEntity> &Drw);
    bool DeselectDrw(const std::shared_ptr<ICadModelEntity> &Drw);
    bool SwapDrwSelection(const std::shared_ptr<ICadModelEntity> &Drw);
    void DeselectAll();
    void SelectAll();
    void DeleteSelectedEntities();
    /// \brief The selected entities of the model space, in its order.
    std::vector<std::shared_ptr<ICadModelEntity>> SelectedEntities() const;
    /// \brief How many entities the window selected, counted up to aLimit (without a pass over
    /// the model space); aFirst is one of them.
    int SelectedCount(int aLimit, std::shared_ptr<ICadModelEntity> *aFirst = nullptr) const;

    // ----- zoom, view history, redraw
    std::array<TCadPoint3D, ViewArraySize + 1> ViewArrayCenterPoint{};
    std::array<double, ViewArraySize + 1> ViewArrayScale{};
    int ViewArrayIndex = 0, ViewArrayIMin = 1, ViewArrayIMax = 0;
    bool ViewArrayLock = false;
    bool AllowRedraw = true;
    void ZoomAll();
    void ZoomCenter(const TCadPoint3D &CenterPoint, double Factor = 1.0);
    void ZoomWindow(const TCadPoint3D &a, const TCadPoint3D &b);
    void PreviousView();
    void NextView();
    /// \brief Stops a running redraw, records the view and starts a new drawing (on the thread
    /// when Threaded, else at once).
    void Redraw(bool Threaded = true);
    /// \brief Draws the whole content with the given drawer into its canvas.
    void DrawAllContent(TCadModelCanvasDrawer &aDrawer, const std::atomic<bool> *aStop = nullptr);
    /// \brief The paint box took a new size.
    void OnNewCanvasSize();
    /// \brief Ends a running redraw at once (nothing when none runs).
    void StopRedraw();
    bool IsRedrawing() const;
    /// \brief The image shown (the last finished one).
    const TRedrawFrame &ShownFrame() const { return fFrame; }
    /// \brief Number of images finished so far.
    int FramesFinished() const { return fFramesFinished; }
    /// \brief What the paint box shows now, as an image of its size.
    QImage GrabView();
    /// \brief Called by the redraw thread's owner on the main thread with a finished image.
    std::function<void()> OnFrameFinished;

    // ----- mouse state
    int xmm = 0, ymm = 0, xmmold = 0, ymmold = 0;
    double xamm = 0, yamm = 0, xammold = 0, yammold = 0;
    int xc = 0, yc = 0, xcold = 0, ycold = 0;
    double xac = 0, yac = 0, xacold = 0, yacold = 0;

    // ----- active properties
    double actFullAngle = 360;
    double actAngle = 0;
    int actTextAlign = 0;
    QString actFontName;
    bool actFontTransparent = true, actFontBrushSolid = false, actFontBold = false, actFontItalic = false,
         actFontUnderline = false;
    QString actCDf;
    double actPrintScale = 1000;
    bool EditAtr = false;
    QString ConfigName;

    // ----- editing
    std::vector<std::shared_ptr<ICadModelEntity>> DrwEdLst;
    std::shared_ptr<ICadModelEntity> DrwEd;
    /// \brief The vertex of DrwEd that follows the mouse (-1 none; for an entity without
    /// vertices any value >= 0 moves its insertion point).
    int PntEd = -1;
    bool PntClkValid = false;
    TCadPoint3D PntClk;
    std::shared_ptr<ICadModelEntity> DrwClk, DrwDblClk, DrwOnlyOneSelected;
    std::shared_ptr<ICadModelPolylineEntity> PllEd;
    std::shared_ptr<ICadModelTextEntity> TxtEd;
    std::shared_ptr<ICadModelSymbolEntity> CelEd;

    bool ImgMouseUpLeave = false, Drag = false, SelWin = false, MMRotate = false, MouseDwn = false;
    bool GetPointResult = false;

    // ----- controls other parts of the program and the tests reach
    TEditorPaintBox *Img = nullptr;
    /// \brief The coordinate boxes of the status bar: the northing (X, survey order) and the
    /// easting (Y), each with its label.
    QLineEdit *Editx = nullptr;
    QLineEdit *Edity = nullptr;
    QLabel *LabelX = nullptr;
    QLabel *LabelY = nullptr;
    QLabel *StatusPrompt = nullptr;
    QDialog *TextEditor = nullptr;
    QPlainTextEdit *TextMemo = nullptr;
    QComboBox *LayerBox = nullptr;
    QComboBox *LinetypeBox = nullptr;
    QComboBox *LineweightBox = nullptr;
    QComboBox *SymbolBox = nullptr;
    QComboBox *FontHeightBox = nullptr;
    QFontComboBox *FontBox = nullptr;
    QLineEdit *AngleEdit = nullptr;
    QComboBox *AlignBox = nullptr;
    QToolButton *ColorButton = nullptr;
    /// \brief The five text switches: transparent, solid brush, bold, italic, underline.
    QAction *FontTransparentAction = nullptr;
    QAction *FontBrushSolidAction = nullptr;
    QAction *FontBoldAction = nullptr;
    QAction *FontItalicAction = nullptr;
    QAction *FontUnderlineAction = nullptr;
    bool BlackBackground() const { return Drawer->BlackBackground; }
    void SetBlackBackground(bool aBlack);

    // ----- features: picks and changes through the window's application object
    /// \brief Told of every mouse move while a feature's pick waits (mode 161), with the world
    /// point under the mouse: the pick draws its rubber band.
    std::function<void(double ax, double ay)> OnPickMove;
    /// \brief Told of the press that answers a feature's pick (mode 161), after the press has
    /// been snapped and the mode has ended.
    std::function<void(Qt::MouseButton Button)> OnPickPress;
    /// \brief Runs aChange on the document as one change of the window: the drawing thread
    /// stops before it, entities it adds do not each restart the drawing, and afterwards the lists
    /// of the tool bar are refilled and one drawing follows.
    void ChangeDocument(const std::function<void()> &aChange);

    // IUndoHistoryOwner
    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override;
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &Entity) override;
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &Entity) override;
    void UndoStateChanged(bool CanUndo, bool CanRedo) override;

    /// \brief Records a placed (IsNew) or changed entity for undo and shows it.
    void SaveEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool IsNew);
    void DoUndo();
    void DoRedo();
    /// \brief Undoes back to the history's last undo mark, drawn once; false when no mark is
    /// reachable (nothing changes).
    bool DoUndoBack();

    // ----- drawing files, recent files and options (TalvaneFiles.cpp)
    /// \brief Full path of the drawing file; empty for a new drawing.
    QString FilePath() const { return FFilePath; }
    /// \brief Sets the path and the caption ("Talvane [name]", "Talvane [Bez nazwy]" without one).
    void SetFilePath(const QString &aFilePath);
    /// \brief The caption for the path, with "*" after it while changes are unsaved.
    void UpdateCaption();
    /// \brief The drawing differs from its file (or, without one, holds anything): an undo step
    /// since the last save, or entities or extended data changed by features outside the history.
    bool HasUnsavedChanges() const;
    /// \brief Reads the DXF file as the window's drawing; false after a read error, which is shown
    /// (file and line) and leaves a new empty drawing without a file.
    bool OpenDrawing(const QString &aFilePath);
    /// \brief Ends the drawing: a new empty document, no history.
    void CloseDrawing();
    /// \brief Writes the model space to FilePath; false (shown, the drawing still unsaved, the file
    /// as it was) when the write failed.
    bool SaveDrawing();
    bool SaveDrawingAs(const QString &aFilePath);
    /// \brief The save dialog, then SaveDrawingAs; false when cancelled or the save failed.
    bool SaveNewDrawingAs();
    bool SaveChangedDrawing();
    /// \brief True when the drawing may be closed: nothing unsaved, or "No", or "Yes" and a save
    /// that succeeded.
    bool CheckSaveDrawingBeforeClose();
    /// \brief "Nowy", "Otwórz...", a recent file.
    void NewDrawingCommand();
    void OpenDrawingCommand();
    void OpenRecentFile(const QString &aPath);
    /// \brief The recent-file block of the File menu and its [RECENT] section.
    void LoadRecentList();
    void AddRecentFile(const QString &aPath, bool aAtTop);
    void SaveRecentList();
    QStringList RecentFiles() const;
    /// \brief "Import z aktywnej platformy CAD": after the save question, the running CAD
    /// program's whole drawing becomes the window's drawing (without a file, history reset).
    /// False, the drawing as it was, when the user cancelled or nothing came back (said in the
    /// status bar and a message).
    bool ImportCadDrawing();
    /// \brief "Eksport do aktywnej platformy CAD": the model space drawn into the running CAD
    /// program; false, said to the user, when the transfer did not end in full.
    bool ExportCadDrawing();
    /// \brief The CAD exchange reaches a CAD program: a platform is chosen and it is not the
    /// editor itself.
    static bool CadExchangeAvailable();
    /// \brief Enables the two CAD exchange items of the File menu by the active platform.
    void UpdateCadExchangeItems();
    /// \brief "Opcje...": the options dialog, modal.
    void ShowPreferences();
    /// \brief The configuration named by [STARTUP] "config": the print scale becomes 1000.
    void LoadConfig(const QString &FileName);
    /// \brief What the opened drawing held that the editor does not keep, kind and count
    /// ("DIMENSION 12, HATCH 3"); empty when nothing was passed over.
    QString UnkeptContent() const { return fUnkept; }
    QMenu *FileMenu = nullptr;

    // ----- printing (TalvanePrint.cpp)
    /// \brief The print area is drawn over the drawing.
    bool ShowPrintArea = false;
    /// \brief The print area was set up and its margins are valid.
    bool PrintAreaDefined = false;
    /// \brief World position of the print area's top-left corner.
    TCadPoint3D PrintOrgin;
    int LeftMarginMM = 0, TopMarginMM = 0;
    /// \brief Size of the print area on paper (the page less the margins), mm.
    int PageWidithMM = 0, PageHeightMM = 0;
    /// \brief The printable page of the current job in device pixels, and in mm.
    int MaxWidith = 0, MaxHeight = 0;
    int MaxWidithMM = 0, MaxHeightMM = 0;
    bool Rasterize = false;
    bool PrintToRaster = false;
    int PRNresolutionDPI = 200;
    /// \brief The printer the editor prints on (the system's default, or a PDF file).
    QPrinter &Printer();
    /// \brief Takes the printable page size in mm from the printer.
    void ReadPrinterPageSize();
    /// \brief Margins leave at least 3 mm of the page in each direction.
    bool PrintPageValid(int aTop, int aBottom, int aLeft, int aRight) const;
    /// \brief The area's size on paper from the page less the margins.
    void SetPrintMargins(int aTop, int aBottom, int aLeft, int aRight);
    /// \brief The print area in drawing units.
    void GetPrintArea(TCadPoint3D &aMin, TCadPoint3D &aMax) const;
    /// \brief "Ustawienia wydruku...": the set-up dialog, modal.
    void PrintDrawingSetup();
    /// \brief "Drukuj": prints the area (or saves it as an image); false when nothing was printed.
    bool PrintDrawing();
    /// \brief The print area drawn as an image of W x H pixels for a page of aMaxWidth x
    /// aMaxHeight device pixels, white behind the entities.
    QImage RenderPrintImage(int aMaxWidth, int aMaxHeight);
    /// \brief "Wyświetlaj" of the "Obszar wydruku" submenu.
    void TogglePrintAreaShown();
    /// \brief Working mode 50 moves the area by the mouse's displacement.
    void MovePrintArea(double dx, double dy);
    QMenu *PrintAreaMenu = nullptr;

    // ----- layers window, property tools, text search, angle picker, point base (TalvaneTools.cpp)
    /// \brief "&Warstwy...": the layers window (created on first use).
    void ShowLayersWindow();
    TTalvaneLayersForm *LayersForm = nullptr;
    /// \brief The layer table changed (added, deleted, renamed layers, flags): lists, caption
    /// and drawing follow.
    void LayerTableChanged();
    /// \brief Entities of the drawing (model space and symbols) on the layer of that name.
    int CountLayerEntities(const QString &aLayerName);
    /// \brief The lists of the tool bar whose change is applied to the selection.
    enum class TEditedProperty { Layer, Linetype, Lineweight, FontHeight, FontName, Symbol, Color };
    /// \brief A change of the list after opening or typing into it (EditAtr) is applied to the
    /// selected entities or to the entity being placed; the symbol list always applies.
    void ApplyActiveProperty(TEditedProperty aProperty);
    /// \brief Item aItem (0 to 8) of the alignment menu: the active alignment for the selected texts.
    void SetTextAlignmentItem(int aItem);
    /// \brief Gives every selected text the active alignment.
    void ApplyTextAlignment();
    /// \brief "Zaznacz według cech": 0 layer, 1 colour, 2 lineweight, 3 line style.
    void SelectByActiveProperty(int aKind);
    /// \brief The active colour (index) of the colour button, applied to the selection.
    void SetActiveColor(int aColor);
    QString SearchStr;
    std::shared_ptr<ICadModelEntity> DrwFind;
    /// \brief "Znajdź tekst...": asks for the text, then searches.
    void FindTextCommand();
    /// \brief "Znajdź następny": true when a text was found and selected.
    bool FindNextText();
    /// \brief "Aktywny kąt...": the angle picker beside the angle field.
    void ShowAngleSel();
    TAngleSelForm *AngleSel();
    /// \brief The point base: the attached file, its points and how it loads (0 load, 1 synchronise).
    struct TRavelPoint
    {
        QString Number, Code;
        double X = 0, Y = 0, H = 0;
    };
    QString RavelFileName;
    std::vector<TRavelPoint> RavelLst;
    int RavelLoadMode = 0;
    bool RavelShow = true, RavelShowNumbers = true, RavelShowHeights = false;
    int RavelHeightDecimals = 2, RavelPointWidth = 1;
    bool RavelShowSymbols = false;
    /// \brief Loads the point file; 1 when loaded, 0 otherwise (said in the status bar).
    int LoadRavelBase(const QString &fname);
    void AttachPointBase();
    void DetachPointBase();
    /// \brief "Podgląd współrzędnych...": false when the viewer is missing (said to the user).
    bool ViewPointBase();
    void SyncPointBase();
    void ReloadPointBase();
    /// \brief The Tools menu's "test": asks for a point and shows it in the status bar.
    void TestGetPoint();
    QMenu *ToolsMenu = nullptr;
    /// \brief A menu of the menu bar by object name, added with aTitle when missing.
    QMenu *EditorMenu(const QString &aObjectName, const QString &aTitle);
    // ----- rasters (TalvaneRasterForm.cpp)
    /// \brief The drawing's rasters, drawn beneath the entities; SelRas the one chosen in the list.
    TRasList RasLst;
    PRas SelRas = nullptr;
    /// \brief The "Rastry" window (made at its first showing).
    TTalvaneRasterForm *RasterForm = nullptr;
    /// \brief "&Rastry...": refills the list and shows the window.
    void ShowRasters();
    /// \brief "Dołącz raster...": a file, placed where its world file or GeoTIFF tags say;
    /// without them working mode 200 takes its lower left corner and a point level with its right
    /// edge (the height follows the picture's proportions). A file whose header claims a picture
    /// too large to load is refused before any pick.
    void AttachRasterCommand();
    /// \brief "Wczytaj i kalibruj raster": a file shown where its georeferencing says, or across
    /// the view, then working mode 200 takes a point on the raster and the drawing point it
    /// belongs at, and moves it there.
    void CalibrateRasterCommand();
    /// \brief Attaches the file at once, placed by aGeoTransform when given (see
    /// RasterGeoTransform); false (said to the user with the loader's code, nothing attached)
    /// when no reader took it. The drawing counts as changed.
    bool AttachRasterFile(const QString &aFileName, double x, double y, double dimx, double dimy,
                          const double *aGeoTransform = nullptr);
    /// \brief Removes a raster of the list and frees it.
    void DetachRaster(PRas aRas);
    /// \brief The rasters changed: a drawing follows and the window's list is refilled.
    void RastersChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void CreateToolBars();
    void ReadStartupSettings();
    std::shared_ptr<ICadModelEntities> ModelSpace() const;
    void HookModelSpace();
    /// Runs a walk of the undo history (undo, redo, undo back) as the window's change: entities it
    /// moves in and out are not changes made outside the history, and one drawing follows.
    bool ApplyHistory(const std::function<bool()> &aStep);
    /// The document changed: a running redraw stops, indexes are forgotten, a redraw follows.
    void DocumentChanged();
    /// A running redraw stops and, when the shown image is then out of date, a new one starts
    /// once the main thread is idle.
    void ScheduleRedraw(int aDelayMs = 0);
    void RedrawIfStale();
    void StartRedrawThread();
    void FrameFinished(quint64 aGeneration, const TRedrawFrame &aFrame);
    void RecordView();
    void RestoreView(int aSlot);
    void ApplyView();

    // Overlays drawn over the shown image.
    void PaintOverlays(QPainter &aPainter);
    void EraseRubberBand();
    void ClearEditing();
    void ClearSnap();
    void EraseImage(const std::shared_ptr<ICadModelEntity> &aEntity);
    void DrawImage(const std::shared_ptr<ICadModelEntity> &aEntity);
    void SetHidden(const std::shared_ptr<ICadModelEntity> &aEntity, bool aHidden);
    void RestoreHidden();

    // Working modes.
    void LeaveFollowingEntity();
    void StartFollowingSymbol();
    void StartFollowingText();
    void PlaceFollower(const std::shared_ptr<ICadModelEntity> &aEntity);
    void FinishPolyline();
    void ClosePolyline();
    /// \brief Adds a copy of the polyline being drawn to the model space as one undo step.
    void AddEditedPolyline();
    void DispatchPress(Qt::MouseButton Button, const TShiftState &Shift);
    void PressPolyline(Qt::MouseButton Button);
    void PressSymbol(Qt::MouseButton Button);
    void PressText(Qt::MouseButton Button);
    void PressCopy(Qt::MouseButton Button);
    void PressZoom(Qt::MouseButton Button);
    // The right button drops an arc begun (aStep back to 0) or, with none, ends the tool; true
    // when the press is a left one that gives the arc a point.
    bool TakesArcPoint(Qt::MouseButton Button, int &aStep);
    void PressArcByCentre(Qt::MouseButton Button);
    void PressArcByPoints(Qt::MouseButton Button);
    /// The arc tools' rubber band with the mouse at (ax, ay): the radius or chord drawn so far,
    /// then the arc the next click would make.
    bool ArcBandRunning() const;
    void UpdateArcBand(double ax, double ay);
    /// Adds an arc of the active properties to the model space as one undo step.
    void AddArc(const TCadPoint3D &aCentre, double aRadius, double aStart, double aSweep);
    /// Shows the point just typed or picked in the coordinate boxes.
    void ShowPointInBoxes(double ax, double ay);
    void StartDrag();
    void EndDrag();
    void EndRotation();
    void ClickSelect(const TShiftState &Shift);
    void WindowSelect(const TShiftState &Shift);
    void ShowSelectionProperties();
    bool PressInsideEntity(const std::shared_ptr<ICadModelEntity> &aEntity, double ax, double ay) const;
    void MoveFollower(double dx, double dy);
    void RotateEdited(double aAngle);
    std::vector<std::shared_ptr<ICadModelEntity>> SnapCandidates(double xa, double ya, double r);
    bool InModelSpace(const std::shared_ptr<ICadModelEntity> &aEntity) const;
    void TextMemoChanged();
    void ApplyTextEditor();
    void EnterTypedPoint();
    double ActiveRotation() const;

    // On the program's clock, so that the tests move the time instead of waiting.
    std::unique_ptr<IWaitTimer> fSnapTimer;
    int fSnapTimerTicks = 0;
    double xtmc = 0, ytmc = 0;
    std::unique_ptr<IWaitTimer> fRedrawTimer;
    std::unique_ptr<TRedrawThread> fRedrawThread;
    quint64 fGeneration = 0;
    TRedrawFrame fFrame;
    int fFramesFinished = 0;
    quint64 fDocSerial = 0;
    bool fFrameStale = true;
    std::unique_ptr<TCadModelCanvasDrawer> fOverlayDrawer;
    std::unique_ptr<TCanvasDrawerIndex> fSnapIndex;
    bool fSnapIndexValid = false;

    // Images erased and drawn since the shown frame, in their order, each a copy of the entity
    // as it was then: erasing paints it in the background colour.
    struct TOverlayItem
    {
        std::shared_ptr<ICadModelEntity> Entity;
        quint64 Serial = 0;
        bool Erase = false;
    };
    std::vector<TOverlayItem> fOverlay;
    // Beyond this many images, one action's changes are left to the next drawing: painting
    // each over the frame would freeze the window.
    static constexpr size_t kMaxOverlayImages = 1000;
    std::vector<std::weak_ptr<ICadModelEntity>> fGrips;
    std::vector<std::shared_ptr<ICadModelEntity>> fHidden;
    bool fSelWinShown = false;
    bool fZoomRectShown = false;
    double fPressX = 0, fPressY = 0; // world point of the last press before snapping
    double fRotateBase = 0;
    double fNorthing = 0;
    bool fNorthingSet = false;
    // The arc tools' points taken so far (centre, start; or start, end).
    TCadPoint3D fArcP1, fArcP2;
    // Middle-button pan: the pixel and the view centre at the press.
    bool fPanning = false;
    QPoint fPanPixel;
    TCadPoint3D fPanCentre;
    bool fMemoFilling = false;
    bool fShownOnce = false;
    QAction *fUndoAction = nullptr;
    QAction *fRedoAction = nullptr;
    std::shared_ptr<ICadModelEntitiesCollection> fHookedSpace;

    // Drawing files (TalvaneFiles.cpp).
    void CreateFileMenu();
    void HookDocument();
    void UnhookDocument();
    // After an import of aImported entities: a hidden window shows itself, and a hidden window
    // or a drawing that was empty shows the whole drawing.
    void ShowImported(size_t aImported);
    QString FFilePath;
    QString fOpenFolder;
    // What the opened drawing held beyond the model (see UnkeptContent), and the files written
    // without it after the user agreed: those are not asked about again.
    QString fUnkept;
    QStringList fUnkeptAgreed;
    // The files and raster sets the user agreed to save without their rasters.
    QSet<QString> fRastersAgreed;
    // The drawer takes the drawing's linetype scale ("LTSCALE"); aDefault when it has none.
    void TakeLinetypeScale(const std::shared_ptr<ICadModelDocument> &aDocument, std::optional<double> aDefault);
    int fRecentStart = -1;
    // A caption refresh is queued: many changes in one go look at the drawing once.
    bool fCaptionPending = false;
    void ScheduleCaption();
    // Entities or extended data changed by features, not recorded in the history.
    bool fChangedOutsideUndo = false;
    // Entities the window itself moves in and out (an import, undo and redo) count elsewhere.
    bool fQuietModelSpace = false;
    bool fChangingDocument = false;

    // Printing and tools (TalvanePrint.cpp, TalvaneTools.cpp).
    void CreatePrintMenu();
    void CreateToolsMenu();
    void PaintPrintArea(QPainter &aPainter);
    std::unique_ptr<QPrinter> fPrinter;
    TAngleSelForm *fAngleSel = nullptr; // a child of the window
    // A list of the tool bar was opened or typed into: its next change is applied.
    void ArmEditAtr(QComboBox *aBox);
    // Rasters (TalvaneRasterForm.cpp): the pick of working mode 200 and the file it places.
    void CreateRasterMenu();
    void PressRaster(Qt::MouseButton Button);
    void EndRasterPick();
    bool fRasterAttachPick = false;
    QString fRasterPickFile;
    TCadPoint3D fRasterPick1;
};
