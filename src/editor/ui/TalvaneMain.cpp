/*
 * Builds the editor's main window, holds the current document and view, and puts the drawing on
 * screen. Changes go through SetDocument, ChangeDocument or ApplyHistory to DocumentChanged, which
 * raises fDocSerial and schedules a redraw; Redraw draws an image, usually in a TRedrawThread, and
 * FrameFinished accepts it if its generation is still current. The paint box shows the last
 * accepted image, moved and scaled to the present view, with overlays on top for what the image
 * does not contain yet. The thread reads the document and Drawer without locks, so StopRedraw must
 * come before either is changed.
 */
#include "TalvaneMain.h"

#include "AppIniFile.h"
#include "ElidedLabel.h"
#include "CadModelCanvasDrawer_p.h"
#include "CadModelImplDocument.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "TalvaneDocument.h"
#include "TalvaneApplication.h"
#include "TalvaneLayersForm.h"
#include "UserNumbers.h"
#include "WaitClock.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The DXF lineweights offered by the lineweight list after the default, by block and by layer.
constexpr int TalvaneLineweights[] = {0,  5,  9,  13, 15, 18, 20,  25,  30,  35,  40,  50,
                                      53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
// The codes of the first three items of the lineweight list.
constexpr int TalvaneLineweightCodes[] = {-3, -2, -1};

// Offered with one decimal in the user's number format ("1,5" under a Polish locale).
constexpr double TalvaneFontHeights[] = {1.5, 1.8, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 7.0, 10.0, 12.0, 15.0, 20.0, 30.0};

// The settings section read by ReadStartupSettings and written by closeEvent.
const QString TalvaneStartup = QStringLiteral("STARTUP");
// The share of the drawing's larger extent left free on each side by "Cały rysunek".
constexpr double ZoomAllMargin = 0.05;

} // namespace

// ---------------------------------------------------------------------------------------------
// The redraw thread

TRedrawThread::TRedrawThread(TTalvaneFrm *aMapa, quint64 aGeneration, TRedrawFrame aFrame)
    : fMapa(aMapa), fGeneration(aGeneration), fFrame(std::move(aFrame))
{
}

// Blocks the caller until run() has ended. Two signals are needed: fStop is seen by DrawAllContent
// and run(), while StopDrawing ends the entity list being drawn.
void TRedrawThread::StopAndWait()
{
    // Relaxed order is enough, since the flag carries no other data; wait() is what synchronises
    // the threads.
    fStop.store(true, std::memory_order_relaxed);
    // The drawer clears its own stop flag when a list starts: ask again until the thread ends.
    while (!wait(QDeadlineTimer(2))) {
        fMapa->Drawer->StopDrawing();
    }
}

// Runs in the thread and paints into the image it owns. A QImage, unlike a QPixmap, may be painted
// outside the GUI thread.
void TRedrawThread::run()
{
    QPainter painter(&fFrame.Image);
    TCadModelCanvasDrawer &drawer = *fMapa->Drawer;
    drawer.Canvas = &painter;
    fMapa->DrawAllContent(drawer, &fStop);
    // The drawer must not keep a pointer to a painter on this stack, and the painter must let go
    // of the image before the frame is moved away below.
    drawer.Canvas = nullptr;
    painter.end();
    // A stopped drawing may be half done, so its image is dropped without a message to the window.
    if (fStop.load(std::memory_order_relaxed))
        return;
    fCompleted.store(true, std::memory_order_release);
    // The queued call captures copies and the frame itself, not this thread object: StopRedraw or
    // FrameFinished may destroy the thread before the event is delivered.
    TTalvaneFrm *mapa = fMapa;
    const quint64 generation = fGeneration;
    QMetaObject::invokeMethod(
        mapa, [mapa, generation, frame = std::move(fFrame)] { mapa->FrameFinished(generation, frame); },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// The window

TTalvaneFrm::TTalvaneFrm(QWidget *parent)
    : QMainWindow(parent), Drawer(std::make_unique<TCadModelCanvasDrawer>()), Undo(*this),
      fOverlayDrawer(std::make_unique<TCadModelCanvasDrawer>()), fSnapIndex(std::make_unique<TCanvasDrawerIndex>())
{
    setObjectName(QStringLiteral("TTalvaneFrm"));
    setWindowTitle(QStringLiteral("Talvane"));
    // Set for the drawer of whole images; after document changes DocumentChanged has to invalidate
    // the index.
    Drawer->UseEntityIndex = true;
    Drawer->OnDrawError = [this](const QString &Message, const QString &Detail) {
        QMessageBox::critical(this, windowTitle(), Detail.isEmpty() ? Message : Message + QLatin1Char('\n') + Detail);
    };
    actFontName = font().family();
    CreateControls();
    CreateToolBars();
    // Sets ConfigName, which LoadConfig below needs. It also reaches ScheduleRedraw through
    // SetBlackBackground before fRedrawTimer exists, which is why ScheduleRedraw tests the timer.
    ReadStartupSettings();
    CreateFileMenu();
    CreatePrintMenu();
    CreateToolsMenu();
    CreateRasterMenu();
    LoadConfig(ConfigName);

    fSnapTimer = WaitClock().CreateTimer(TWaitTimerKind::Repeating, 50, [this] { SnapTimerTick(); });
    // Its callback draws only if the image is still stale and no thread is at work, so a late tick
    // does no harm.
    fRedrawTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 0, [this] { RedrawIfStale(); });

    // SetDocument fills the combo boxes and schedules a redraw, so it has to follow the controls
    // and the timers.
    NewDrawing();
    CadApplication = TTalvaneApplication::Create(this);
    resize(900, 650);
}

TTalvaneFrm::~TTalvaneFrm()
{
    // The thread uses Drawer and the document, which are destroyed after this body.
    StopRedraw();
    UnhookDocument();
    // The callback captures this window, while the model space may outlive it through other
    // owners.
    if (auto *list = fHookedSpace ? fHookedSpace->QueryCmCollection() : nullptr)
        list->SetOnAddObject(nullptr);
}

void TTalvaneFrm::CreateControls()
{
    Img = new TEditorPaintBox(this);
    Img->setObjectName(QStringLiteral("Img"));
    setCentralWidget(Img);

    // Long prompts (an error with its file and line) are shortened in the middle.
    StatusPrompt = new TElidedLabel(this);
    StatusPrompt->setObjectName(QStringLiteral("StatusPrompt"));
    statusBar()->addWidget(StatusPrompt, 1);
    // Survey order, as the user reads coordinates: X the northing first, then Y the easting.
    Editx = new QLineEdit(this);
    Editx->setObjectName(QStringLiteral("Editx"));
    Editx->setToolTip(TalvaneMsg("ccmNorthingBox", "X: współrzędna północna"));
    Edity = new QLineEdit(this);
    Edity->setObjectName(QStringLiteral("Edity"));
    Edity->setToolTip(TalvaneMsg("ccmEastingBox", "Y: współrzędna wschodnia"));
    LabelX = new QLabel(QStringLiteral("X:"), this);
    LabelX->setObjectName(QStringLiteral("LabelX"));
    LabelY = new QLabel(QStringLiteral("Y:"), this);
    LabelY->setObjectName(QStringLiteral("LabelY"));
    // One loop for both pairs keeps label, field and label in the status bar in the same survey
    // order.
    for (const auto &[label, edit] : {std::pair{LabelX, Editx}, std::pair{LabelY, Edity}}) {
        label->setBuddy(edit);
        edit->setMinimumWidth(110);
        statusBar()->addPermanentWidget(label);
        statusBar()->addPermanentWidget(edit);
    }
    // An accepted northing moves the cursor to the easting, and the easting moves it back, so
    // points can be typed one after another. A rejected text keeps the focus where it is.
    connect(Editx, &QLineEdit::returnPressed, this, [this] {
        if (EnterNorthing(Editx->text()))
            Edity->setFocus();
    });
    connect(Edity, &QLineEdit::returnPressed, this, [this] {
        if (EnterEasting(Edity->text()))
            Editx->setFocus();
    });

    TextEditor = new QDialog(this);
    TextEditor->setObjectName(QStringLiteral("TextEditor"));
    TextEditor->setWindowTitle(QStringLiteral("Edytor tekstu"));
    TextEditor->setModal(false);
    auto *layout = new QVBoxLayout(TextEditor);
    TextMemo = new QPlainTextEdit(TextEditor);
    TextMemo->setObjectName(QStringLiteral("TextMemo"));
    layout->addWidget(TextMemo);
    auto *buttons = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("Zastosuj"), TextEditor);
    apply->setObjectName(QStringLiteral("ButtonApply"));
    auto *close = new QPushButton(QStringLiteral("Zamknij"), TextEditor);
    close->setObjectName(QStringLiteral("ButtonClose"));
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(TextMemo, &QPlainTextEdit::textChanged, this, [this] { TextMemoChanged(); });
    connect(apply, &QPushButton::clicked, this, [this] { ApplyTextEditor(); });
    connect(close, &QPushButton::clicked, TextEditor, &QDialog::hide);
    connect(TextEditor, &QDialog::finished, this, [this] { DrwDblClk.reset(); });
}

// Creates the actions from tables and the property boxes from lists. The order of the items in
// LineweightBox is a contract with UpdateCBs and OnUsrPropChange, which translate between item
// index and stored value.
void TTalvaneFrm::CreateToolBars()
{
    QToolBar *tools = addToolBar(QStringLiteral("Narzędzia"));
    tools->setObjectName(QStringLiteral("ToolBarTools"));
    struct TTool
    {
        const char *Name;
        const char *Text;
        int Mode;
    };
    static const TTool toolList[] = {
        {"ButtonItemArrow", "wskazuje elementy", 0},
        {"ButtonDrawLine", "umieszcza wielolinię", 1},
        {"ButtonDrawCurve", "umieszcza krzywą", 14},
        {"ButtonDrawShape", "umieszcza kształt", 15},
        {"ButtonClosePolyline", "zamyka wielolinię", 10},
        {"ButtonSymbolInsert", "umieszcza symbol", 2},
        {"ButtonTextInsert", "umieszcza tekst", 4},
        {"ButtonCopying", "kopiuje elementy", 5},
        {"ButtonDeleting", "usuwa elementy", 9},
        {"ButtonDefineSymbol", "definiuje symbol", 6},
        {"ButtonArcCenter", "umieszcza łuk przez środek i promień", 7},
        {"ButtonDrawArc", "umieszcza łuk przez trzy punkty", 13},
    };
    for (const TTool &tool : toolList) {
        QAction *action = tools->addAction(QString::fromUtf8(tool.Text));
        action->setObjectName(QString::fromLatin1(tool.Name));
        // Copied so that the lambda holds the number itself and not a reference to the loop
        // variable.
        const int mode = tool.Mode;
        connect(action, &QAction::triggered, this, [this, mode] { SetCadWorkingMode(mode); });
        // The Delete key triggers this action, and so enters mode 9 just as its button does.
        if (mode == 9)
            action->setShortcut(QKeySequence::Delete);
    }

    QToolBar *view = addToolBar(QStringLiteral("Widok"));
    view->setObjectName(QStringLiteral("ToolBarView"));
    struct TZoomTool
    {
        const char *Name;
        const char *Text;
        TZoomMode Mode;
    };
    static const TZoomTool zoomList[] = {
        {"ButtonZoomIn", "powiększa", TZoomMode::zoomin},
        {"ButtonZoomOut", "pomniejsza", TZoomMode::zoomout},
        {"ButtonZoomCenter", "centruje", TZoomMode::Center},
        {"ButtonZoomWindow", "powiększa okno", TZoomMode::zoomwin},
    };
    for (const TZoomTool &tool : zoomList) {
        QAction *action = view->addAction(QString::fromUtf8(tool.Text));
        action->setObjectName(QString::fromLatin1(tool.Name));
        const TZoomMode zoomMode = tool.Mode;
        connect(action, &QAction::triggered, this, [this, zoomMode] {
            // Mode 100 is shared by the four zoom tools, so ZoomMode must be set before the mode
            // is entered.
            ZoomMode = zoomMode;
            if (zoomMode == TZoomMode::zoomwin)
                t205p = 0;
            // With t205p back at 0, PaintOverlays shows no zoom frame until a new first corner is
            // given.
            SetCadWorkingMode(100);
        });
    }
    QAction *all = view->addAction(QStringLiteral("Cały rysunek"));
    all->setObjectName(QStringLiteral("ButtonZoomAll"));
    // Home shows the whole drawing, as in other CAD programs; a text field keeps Home for its
    // own cursor.
    all->setShortcut(QKeySequence(Qt::Key_Home));
    connect(all, &QAction::triggered, this, [this] { ZoomAll(); });

    QMenu *viewMenu = menuBar()->addMenu(QStringLiteral("Widok"));
    viewMenu->setObjectName(QStringLiteral("MenuView"));
    viewMenu->addAction(all);
    QAction *previous = viewMenu->addAction(QStringLiteral("Poprzedni widok"));
    previous->setObjectName(QStringLiteral("MenuPreviousView"));
    connect(previous, &QAction::triggered, this, [this] { PreviousView(); });
    QAction *next = viewMenu->addAction(QStringLiteral("Następny widok"));
    next->setObjectName(QStringLiteral("MenuNextView"));
    connect(next, &QAction::triggered, this, [this] { NextView(); });
    QAction *typed = viewMenu->addAction(QStringLiteral("Wpisanie współrzędnych"));
    typed->setObjectName(QStringLiteral("MenuTypedPoint"));
    connect(typed, &QAction::triggered, this, [this] {
        Editx->setFocus();
        Editx->selectAll();
    });
    QMenu *editMenu = menuBar()->addMenu(QStringLiteral("Edycja"));
    editMenu->setObjectName(QStringLiteral("MenuEdit"));
    fUndoAction = editMenu->addAction(QStringLiteral("Cofnij"));
    fUndoAction->setObjectName(QStringLiteral("ButtonUndo"));
    fUndoAction->setShortcut(QKeySequence::Undo);
    connect(fUndoAction, &QAction::triggered, this, [this] { DoUndo(); });
    fRedoAction = editMenu->addAction(QStringLiteral("Ponów"));
    fRedoAction->setObjectName(QStringLiteral("ButtonRedo"));
    fRedoAction->setShortcut(QKeySequence::Redo);
    connect(fRedoAction, &QAction::triggered, this, [this] { DoRedo(); });
    // The same action objects serve menu and toolbar, so UndoStateChanged enables or disables both
    // places at once.
    tools->addAction(fUndoAction);
    tools->addAction(fRedoAction);

    addToolBarBreak();
    QToolBar *props = addToolBar(QStringLiteral("Właściwości"));
    props->setObjectName(QStringLiteral("ToolBarProperties"));
    LayerBox = new QComboBox(props);
    LayerBox->setObjectName(QStringLiteral("LayerBox"));
    LinetypeBox = new QComboBox(props);
    LinetypeBox->setObjectName(QStringLiteral("LinetypeBox"));
    LineweightBox = new QComboBox(props);
    LineweightBox->setObjectName(QStringLiteral("LineweightBox"));
    LineweightBox->addItems({TalvaneMsg("ccmLineweightDefault", "Domyślna"), TalvaneMsg("ccmLineweightByBlock", "JakBlok"),
                             TalvaneMsg("ccmLineweightByLayer", "JakWarstwa")});
    // The weights are hundredths of a millimetre and follow the three special items, so item = 3 +
    // table index: 25 has index 7, is item 10 and reads 0.25 in the user's number format.
    for (const int weight : TalvaneLineweights)
        LineweightBox->addItem(UserFloatToStrF(weight / 100.0, 2));
    ColorButton = new QToolButton(props);
    ColorButton->setObjectName(QStringLiteral("ColorButton"));
    ColorButton->setText(QStringLiteral("■"));
    SymbolBox = new QComboBox(props);
    SymbolBox->setObjectName(QStringLiteral("SymbolBox"));
    SymbolBox->setMinimumContentsLength(10);
    FontBox = new QFontComboBox(props);
    FontBox->setObjectName(QStringLiteral("FontBox"));
    FontHeightBox = new QComboBox(props);
    FontHeightBox->setObjectName(QStringLiteral("FontHeightBox"));
    FontHeightBox->setEditable(true);
    for (const double height : TalvaneFontHeights)
        FontHeightBox->addItem(UserFloatToStrF(height, 1));
    AngleEdit = new QLineEdit(QStringLiteral("0"), props);
    AngleEdit->setObjectName(QStringLiteral("AngleEdit"));
    AngleEdit->setMaximumWidth(60);
    AlignBox = new QComboBox(props);
    AlignBox->setObjectName(QStringLiteral("AlignBox"));
    // The code is kept as item data, because the position differs from it: code 7 is item 4.
    for (const int code : {0, 1, 2, 6, 7, 8, 12, 13, 14})
        AlignBox->addItem(QString::number(code), code);
    for (QWidget *w : std::initializer_list<QWidget *>{LayerBox, LinetypeBox, LineweightBox, ColorButton, SymbolBox,
                                                      FontBox, FontHeightBox, AngleEdit, AlignBox})
        props->addWidget(w);
    struct TSwitch
    {
        // A pointer to the member, so that the loop below can store the new action in it.
        QAction **Action;
        const char *Name;
        const char *Text;
    };
    const TSwitch switches[] = {{&FontTransparentAction, "ButtonFontTransparent", "przezroczyste tło tekstu"},
                                {&FontBrushSolidAction, "ButtonFontBrushSolid", "pełne tło tekstu"},
                                {&FontBoldAction, "ButtonFontBold", "pogrubienie"},
                                {&FontItalicAction, "ButtonFontItalic", "kursywa"},
                                {&FontUnderlineAction, "ButtonFontUnderline", "podkreślenie"}};
    for (const TSwitch &sw : switches) {
        QAction *action = props->addAction(QString::fromUtf8(sw.Text));
        action->setObjectName(QString::fromLatin1(sw.Name));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this] { OnUsrPropChange(); });
        *sw.Action = action;
    }
    // This can emit toggled, but OnUsrPropChange returns at once because no document is set yet.
    // The five members are filled by now.
    FontTransparentAction->setChecked(actFontTransparent);
    // QComboBox::activated comes from the user's choice and not from setCurrentIndex, so UpdateCBs
    // can refill these boxes without writing back to the document.
    for (QComboBox *box : {LayerBox, LinetypeBox, LineweightBox, SymbolBox, FontHeightBox, AlignBox})
        connect(box, &QComboBox::activated, this, [this] { OnUsrPropChange(); });
    connect(FontBox, &QFontComboBox::currentFontChanged, this, [this] { OnUsrPropChange(); });
    connect(AngleEdit, &QLineEdit::editingFinished, this, [this] {
        // The typed angle must be stored in actAngle first, since ActiveRotation computes from it.
        OnUsrPropChange();
        RotateEdited(ActiveRotation());
    });
}

void TTalvaneFrm::ReadStartupSettings()
{
    ConfigName = AppIniReadString(TalvaneStartup, QStringLiteral("config"), QStringLiteral("standard.cfg"));
    // 0 means black and is also the default; another number means white. closeEvent writes 0 or
    // 255 to match.
    const int background = AppIniReadInteger(TalvaneStartup, QStringLiteral("background"), 0);
    SetBlackBackground(background == 0);
}

void TTalvaneFrm::SetBlackBackground(bool aBlack)
{
    // The thread reads the flag from Drawer while it draws. Both drawers need the same background,
    // because the overlay drawer hides erased entities by painting them in that colour.
    StopRedraw();
    Drawer->BlackBackground = aBlack;
    fOverlayDrawer->BlackBackground = aBlack;
    ScheduleRedraw();
}

void TTalvaneFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs once: a window hidden and shown again keeps its view and its tool.
    if (!fShownOnce) {
        fShownOnce = true;
        GlobalLanguage()->Translate(this, QStringLiteral("TTalvaneFrm"));
        LoadRecentList();
        // The view must know the pixel size before ZoomAll can fit the drawing into it.
        OnNewCanvasSize();
        // A drawing read before the window had its size is shown whole now that it has one.
        ZoomAll();
        SetCadWorkingMode(0);
    }
}

void TTalvaneFrm::closeEvent(QCloseEvent *event)
{
    // False means that the window must stay open, so the event is refused before anything is
    // changed.
    if (!CheckSaveDrawingBeforeClose()) {
        event->ignore();
        return;
    }
    // Changes still unsaved here were refused ("No"): they go with the window, so that nothing
    // asks for them again or saves them later.
    if (HasUnsavedChanges())
        CloseDrawing();
    // No drawing may go on while the window closes.
    StopRedraw();
    try {
        AppIniWriteInteger(TalvaneStartup, QStringLiteral("background"), BlackBackground() ? 0 : 255);
    } catch (...) {
        // A settings file that cannot be written does not keep the window open.
    }
    TextEditor->hide();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Document

std::shared_ptr<ICadModelEntities> TTalvaneFrm::ModelSpace() const
{
    return CadDoc ? CadDoc->Get_ModelSpace() : nullptr;
}

void TTalvaneFrm::NewDrawing()
{
    SetDocument(TTalvaneDocument::Create());
    SetFilePath(QString());
}

// Lets go of the old drawing completely before taking the new one. The order matters: stop the
// thread, drop references to old entities, remove the hooks while CadDoc is still the old
// document, switch, hook the new one, and then reset the history and the indexes.
void TTalvaneFrm::SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument)
{
    StopRedraw();
    ClearEditing();
    // These members refer to entities of the old document, which would otherwise be kept alive or
    // painted over the new one.
    PllEd.reset();
    DrwClk.reset();
    DrwDblClk.reset();
    DrwOnlyOneSelected.reset();
    SnpDrw.reset();
    SnpDrwOld.reset();
    fGrips.clear();
    fOverlay.clear();
    fHidden.clear();
    // Without this, additions to the old model space would still be reported as changes of the new
    // drawing.
    if (auto *list = fHookedSpace ? fHookedSpace->QueryCmCollection() : nullptr)
        list->SetOnAddObject(nullptr);
    fHookedSpace.reset();
    UnhookDocument();
    CadDoc = aDocument;
    HookModelSpace();
    HookDocument();
    fChangedOutsideUndo = false;
    fUnkept.clear();
    fUnkeptAgreed.clear();
    fRastersAgreed.clear();
    // With no default given, a document without a usable LTSCALE leaves the scale in force as it
    // is.
    TakeLinetypeScale(aDocument, std::nullopt);
    Undo.Reset();
    Drawer->InvalidateIndex();
    fSnapIndex->Clear();
    fSnapIndexValid = false;
    // The boxes show the new document's tables before the redraw is scheduled.
    UpdateCBs();
    DocumentChanged();
}

void TTalvaneFrm::HookModelSpace()
{
    // Entities a feature adds to the model space change the document under the drawing thread:
    // the thread stops before the list grows, and a new drawing follows.
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    CmCollection *list = space ? space->QueryCmCollection() : nullptr;
    if (!list)
        return;
    // Remembered so that SetDocument and the destructor can remove the callback from this same
    // list, even after CadDoc has changed.
    fHookedSpace = space;
    list->SetOnAddObject([this](const std::shared_ptr<ICadModelBaseObject> &) {
        // Set by ApplyHistory: entities that undo or redo puts back are not changes from outside
        // the history.
        if (fQuietModelSpace)
            return;
        fChangedOutsideUndo = true;
        StopRedraw();
        // Inside ChangeDocument the refresh waits for the end, so a thousand added entities cause
        // one DocumentChanged and not a thousand.
        if (!fChangingDocument)
            DocumentChanged();
    });
}

// Runs a change of many steps with a single refresh at the end. Calls may be nested: an inner call
// finds fChangingDocument already set, so its finish does nothing and the outermost call
// refreshes.
void TTalvaneFrm::ChangeDocument(const std::function<void()> &aChange)
{
    StopRedraw();
    const bool outer = !fChangingDocument;
    fChangingDocument = true;
    const auto finish = [&] {
        if (!outer)
            return;
        fChangingDocument = false;
        UpdateCBs();
        DocumentChanged();
    };
    try {
        // A change that throws may have altered part of the document, so the window is refreshed
        // before the exception goes on. Otherwise fChangingDocument would stay set and later
        // changes would not be shown.
        aChange();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// The common end of a change to the drawing's content. The thread is stopped first, because it may
// be using the index that is invalidated here.
void TTalvaneFrm::DocumentChanged()
{
    StopRedraw();
    // Marks images and overlays made before this point as older; FrameFinished compares the
    // numbers.
    ++fDocSerial;
    Drawer->InvalidateIndex();
    fSnapIndexValid = false;
    ScheduleRedraw();
    ScheduleCaption();
}

void TTalvaneFrm::ScheduleCaption()
{
    // The history is recorded after the change is shown: the caption looks once it is, once
    // for many changes in one go.
    if (fCaptionPending)
        return;
    fCaptionPending = true;
    // Queued, so it runs when control is back in the event loop, after the current operation has
    // finished.
    QMetaObject::invokeMethod(this, [this] { UpdateCaption(); }, Qt::QueuedConnection);
}

// Compares the underlying objects and walks the list from its end, where entities appended last
// are found quickly. An entity not in the list costs a full pass.
bool TTalvaneFrm::InModelSpace(const std::shared_ptr<ICadModelEntity> &aEntity) const
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    if (!space || !aEntity)
        return false;
    const ICadModelInterface *key = aEntity->GetObject();
    for (int i = space->Get_Count() - 1; i >= 0; --i) {
        const std::shared_ptr<ICadModelEntity> e = space->Item(i);
        if (e && e->GetObject() == key)
            return true;
    }
    return false;
}

// Copies the document's tables and active properties into the toolbar; OnUsrPropChange is the way
// back. It must not trigger that way back while it runs, or half-filled boxes would be written to
// the document.
void TTalvaneFrm::UpdateCBs()
{
    if (!CadDoc)
        return;
    const auto fill = [](QComboBox *box, const std::shared_ptr<ICadModelNamedObjectCollection> &table,
                         bool skipStar) {
        // Clearing the box loses the choice, so the text is noted and looked up again after the
        // refill.
        const QString current = box->currentText();
        box->clear();
        if (!table)
            return;
        for (int i = 0; i < table->Get_Count(); ++i) {
            const auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(table->ItemObj(i));
            if (!named)
                continue;
            const QString name = named->Get_Name();
            // Names with a leading asterisk belong to layouts and anonymous blocks, such as
            // *Model_Space, which are not symbols to insert.
            if (skipStar && name.startsWith(QLatin1Char('*')))
                continue;
            box->addItem(name);
        }
        // findText gives -1 for a name that is gone; max turns this into the first item.
        box->setCurrentIndex(std::max(0, box->findText(current)));
    };
    fill(LayerBox, CadDoc->Get_Layers(), false);
    fill(LinetypeBox, CadDoc->Get_Linetypes(), false);
    fill(SymbolBox, CadDoc->Get_Blocks(), true);
    // The document's active layer overrides the text kept by the refill.
    if (const auto layer = CadDoc->Get_ActiveLayer())
        LayerBox->setCurrentIndex(std::max(0, LayerBox->findText(layer->Get_Name())));
    if (const auto linetype = CadDoc->Get_ActiveLinetype())
        LinetypeBox->setCurrentIndex(std::max(0, LinetypeBox->findText(linetype->Get_Name())));
    const int weight = CadDoc->Get_ActiveLineweight();
    // An unlisted weight shows as item 2, by layer. A weight of 50 has table index 11 and becomes
    // item 14.
    int weightItem = 2;
    for (int i = 0; i < 3; ++i)
        if (TalvaneLineweightCodes[i] == weight)
            weightItem = i;
    for (int i = 0; i < int(std::size(TalvaneLineweights)); ++i)
        if (TalvaneLineweights[i] == weight)
            weightItem = 3 + i;
    LineweightBox->setCurrentIndex(weightItem);
    ColorButton->setToolTip(TranslateUserMsg(QStringLiteral("msgColor"), QStringLiteral("Kolor")) + QLatin1Char(' ')
                            + QString::number(CadDoc->Get_ActiveColor()));
    const double height = CadDoc->Get_ActiveFontHeight();
    // A height of zero or less leaves the text in the box alone.
    if (height > 0)
        FontHeightBox->setEditText(UserFloatToStr(height));
    if (!actCDf.isEmpty())
        SymbolBox->setCurrentIndex(std::max(0, SymbolBox->findText(actCDf)));
    AngleEdit->setText(UserFloatToStr(actAngle));
    AlignBox->setCurrentIndex(std::max(0, AlignBox->findData(actTextAlign)));
    const std::pair<QAction *, bool> switches[] = {{FontTransparentAction, actFontTransparent},
                                                   {FontBrushSolidAction, actFontBrushSolid},
                                                   {FontBoldAction, actFontBold},
                                                   {FontItalicAction, actFontItalic},
                                                   {FontUnderlineAction, actFontUnderline}};
    for (const auto &[action, on] : switches) {
        // setChecked emits toggled, which would call OnUsrPropChange before the remaining switches
        // are set.
        const QSignalBlocker block(action);
        action->setChecked(on);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{LayerBox, LinetypeBox, LineweightBox, SymbolBox})
        w->setBackgroundRole(QPalette::Base);
    // The layers window follows the drawing's layers.
    if (LayersForm && LayersForm->isVisible())
        LayersForm->Refresh();
}

// Takes the whole toolbar over at once, whichever control changed, so the boxes must agree with
// the document beforehand. Empty or invalid entries mostly leave the former value; the angle is
// the exception and becomes 0.
void TTalvaneFrm::OnUsrPropChange()
{
    if (!CadDoc)
        return;
    if (!LayerBox->currentText().isEmpty())
        CadDoc->SetActiveLayer(LayerBox->currentText());
    if (!LinetypeBox->currentText().isEmpty())
        CadDoc->SetActiveLinetype(LinetypeBox->currentText());
    // The reverse of UpdateCBs: item 1 gives code -2, item 10 gives table index 7 and so 25. Index
    // -1, no choice, changes nothing.
    const int weightItem = LineweightBox->currentIndex();
    if (weightItem >= 0 && weightItem < 3)
        CadDoc->Set_ActiveLineweight(TalvaneLineweightCodes[weightItem]);
    else if (weightItem >= 3)
        CadDoc->Set_ActiveLineweight(TalvaneLineweights[weightItem - 3]);
    actCDf = SymbolBox->currentText();
    actFontName = FontBox->currentFont().family();
    double height = 0;
    // A height must be a positive number; otherwise the document keeps its last one while the text
    // stays in the box.
    if (UserStrToFloat(FontHeightBox->currentText(), height) && height > 0)
        CadDoc->Set_ActiveFontHeight(height);
    // A text that is no number (or none a double holds) counts as 0, as an empty field does.
    if (!UserStrToFloat(AngleEdit->text(), actAngle))
        actAngle = 0;
    if (AlignBox->currentIndex() >= 0)
        actTextAlign = AlignBox->currentData().toInt();
    actFontTransparent = FontTransparentAction->isChecked();
    actFontBrushSolid = FontBrushSolidAction->isChecked();
    actFontBold = FontBoldAction->isChecked();
    actFontItalic = FontItalicAction->isChecked();
    actFontUnderline = FontUnderlineAction->isChecked();
}

double TTalvaneFrm::ActiveRotation() const
{
    // Converts the typed angle to radians with the sign turned round. With 400 units to a full
    // turn, 100 gives -pi/2. A full angle of 0 would divide by zero and gives no rotation.
    return actFullAngle != 0 ? -actAngle * 2 * M_PI / actFullAngle : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Undo

std::shared_ptr<ICadModelEntities> TTalvaneFrm::GetUndoModelSpace()
{
    return ModelSpace();
}

void TTalvaneFrm::EraseEntity(const std::shared_ptr<ICadModelEntity> &Entity)
{
    EraseImage(Entity);
}

void TTalvaneFrm::ShowEntity(const std::shared_ptr<ICadModelEntity> &Entity)
{
    // Draws a copy over the present image, so the result of a history step is visible before the
    // next image is ready.
    DrawImage(Entity);
    // A selected entity that comes back needs its grips again; PaintOverlays takes them from this
    // list.
    if (Entity && Entity->Get_Selected())
        fGrips.push_back(Entity);
}

void TTalvaneFrm::UndoStateChanged(bool CanUndo, bool CanRedo)
{
    fUndoAction->setEnabled(CanUndo);
    fRedoAction->setEnabled(CanRedo);
    ScheduleCaption();
}

void TTalvaneFrm::SaveEntity(const std::shared_ptr<ICadModelEntity> &Drw, bool IsNew)
{
    Undo.SaveEntity(Drw, IsNew);
}

// Runs one undo or redo step with the thread stopped. The step reports entities through
// EraseEntity and ShowEntity, whose images bridge the time until the new drawing.
bool TTalvaneFrm::ApplyHistory(const std::function<bool()> &aStep)
{
    StopRedraw();
    bool done = false;
    {
        // The rollback restores the former value even if the step throws.
        const QScopedValueRollback quiet(fQuietModelSpace, true);
        // Images already waiting before the step are kept; only those the step adds are counted
        // and, beyond kMaxOverlayImages, removed again.
        const size_t images = fOverlay.size();
        done = aStep();
        // A step of many entities is shown by the new drawing alone.
        if (fOverlay.size() - images > kMaxOverlayImages)
            fOverlay.erase(fOverlay.begin() + std::ptrdiff_t(images), fOverlay.end());
    }
    // The step's images carry the serial from before this call. DocumentChanged raises it, so the
    // next finished frame is newer and removes them.
    if (done)
        DocumentChanged();
    return done;
}

void TTalvaneFrm::DoUndo()
{
    ApplyHistory([this] { return Undo.Undo(); });
}

void TTalvaneFrm::DoRedo()
{
    ApplyHistory([this] { return Undo.Redo(); });
}

bool TTalvaneFrm::DoUndoBack()
{
    return ApplyHistory([this] { return Undo.UndoToMark(); });
}

// ---------------------------------------------------------------------------------------------
// View, zoom and history

void TTalvaneFrm::ApplyView()
{
    // Erased and changed entities drawn over the image are drawn at the image's scales.
    fOverlayDrawer->GlobalLinetypeScale = Drawer->GlobalLinetypeScale;
    fOverlayDrawer->GlobalSymbolScale = Drawer->GlobalSymbolScale;
    fOverlayDrawer->GlobalTextScale = Drawer->GlobalTextScale;
    Drawer->SetView();
    // The overlay drawer has a view of its own, because the window paints with it while the thread
    // is still using Drawer.
    TCadModelView2D &overlay = fOverlayDrawer->CadView();
    overlay.SetPixelWidth(View().PixelWidth());
    overlay.SetPixelHeight(View().PixelHeight());
    overlay.SetScale(View().Scale());
    overlay.SetCenter(View().Center());
    fOverlayDrawer->SetView();
}

void TTalvaneFrm::OnNewCanvasSize()
{
    StopRedraw();
    // At least one pixel each way: a QImage of zero width or height is null and cannot be painted
    // on.
    const int w = std::max(1, Img->width()), h = std::max(1, Img->height());
    View().SetPixelWidth(w);
    View().SetPixelHeight(h);
    ApplyView();
    fFrameStale = true;
    // Without a document the size alone is taken over.
    if (CadDoc)
        Redraw(true);
}

void TTalvaneFrm::ZoomAll()
{
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    // An empty drawing has no extents, so the view stays as it is.
    if (!space || space->Get_Count() == 0)
        return;
    TCadPoint3D a, b;
    if (!space->GetBoundingBox(a, b))
        return;
    // A drawing of one place (a single point) is centred at the scale in force.
    // A margin around the drawing: entities on its edge are not cut by the window's border.
    const double margin = std::max(b.X - a.X, b.Y - a.Y) * ZoomAllMargin;
    // The margin comes from the larger side for both axes: extents from (0, 0) to (200, 100) give
    // 10, so the window runs from (-10, -10) to (210, 110).
    ZoomWindow({a.X - margin, a.Y - margin, a.Z}, {b.X + margin, b.Y + margin, b.Z});
}

void TTalvaneFrm::ZoomWindow(const TCadPoint3D &a, const TCadPoint3D &b)
{
    StopRedraw();
    View().ZoomWindow(a, b);
    Redraw();
}

void TTalvaneFrm::ZoomCenter(const TCadPoint3D &CenterPoint, double Factor)
{
    StopRedraw();
    // Centred first, so that the point zoomed about is already the middle of the window.
    View().SetCenter(CenterPoint);
    View().Zoom(CenterPoint, Factor);
    Redraw();
}

void TTalvaneFrm::BeginPan(const QPoint &aPixel)
{
    fPanning = true;
    // The pixel and the centre at the press are the fixed references from which PanTo computes
    // each position.
    fPanPixel = aPixel;
    fPanCentre = View().Center();
}

void TTalvaneFrm::PanTo(const QPoint &aPixel)
{
    if (!fPanning)
        return;
    StopRedraw();
    // Moved from the view at the press, not step by step: no rounding gathers over a long drag.
    TCadPoint3D centre = fPanCentre;
    // Scale is world units per pixel: at 0.5, a drag of 40 pixels to the right moves the centre 20
    // units to the left. Screen y grows downwards while world Y grows upwards, hence the opposite
    // sign in the next line.
    centre.X -= (aPixel.x() - fPanPixel.x()) * View().Scale();
    centre.Y += (aPixel.y() - fPanPixel.y()) * View().Scale() * View().ScaleYToX();
    View().SetCenter(centre);
    // The last image moves with the view; the drawing follows once the mouse rests.
    ApplyView();
    fFrameStale = true;
    ClearSnap();
    // Redrawing at every mouse step would keep stopping and restarting the thread, so the timer is
    // set anew instead.
    fRedrawTimer->Start(50);
    Img->update();
}

void TTalvaneFrm::EndPan()
{
    // A middle button release without a pan under way changes nothing.
    if (!fPanning)
        return;
    fPanning = false;
    Redraw();
}

// Reads LTSCALE as text or number and sets it for drawing if it is finite and positive; otherwise
// aDefault counts, and with no default the present scale stays.
void TTalvaneFrm::TakeLinetypeScale(const std::shared_ptr<ICadModelDocument> &aDocument, std::optional<double> aDefault)
{
    std::optional<double> scale;
    const QVariant value = aDocument ? aDocument->GetVariable(QStringLiteral("LTSCALE")) : QVariant();
    if (value.typeId() == QMetaType::QString) {
        try {
            // Text that does not parse throws; the empty handler leaves scale unset, so it is
            // treated as no value.
            scale = InvariantStrToFloat(value.toString().trimmed());
        } catch (...) {
        }
    } else if (value.isValid()) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            scale = number;
    }
    // A scale that is not a positive number draws as the file's absence of one.
    if (!scale || !std::isfinite(*scale) || *scale <= 0)
        scale = aDefault;
    // An equal scale would produce the same image, so a running drawing is not disturbed.
    if (!scale || *scale == Drawer->GlobalLinetypeScale)
        return;
    StopRedraw();
    Drawer->GlobalLinetypeScale = *scale;
    // Carries the new scale to the overlay drawer as well.
    ApplyView();
    fFrameStale = true;
}

void TTalvaneFrm::WheelZoom(int delta, double ax, double ay)
{
    StopRedraw();
    // One notch of a common wheel is 120, so 120 gives 1 / ZoomStep, -240 gives ZoomStep squared,
    // and finer wheels give fractions of a step. The point under the mouse is the one zoomed
    // about.
    View().Zoom({ax, ay, 0}, 1.0 / std::pow(ZoomStep, delta / 120.0));
    ApplyView();
    fFrameStale = true;
    ClearSnap();
    fRedrawTimer->Start(50);
    Img->update();
}

// Stores the view in a ring of slots numbered from 1; index 0 means that none is stored yet. A
// view equal to the current slot is not stored again, so mere redraws do not fill the history.
void TTalvaneFrm::RecordView()
{
    const TCadPoint3D center = View().Center();
    const double scale = View().Scale();
    const bool noSlot = ViewArrayIndex == 0;
    const bool centreDiffers = noSlot || ViewArrayCenterPoint[ViewArrayIndex].X != center.X
                               || ViewArrayCenterPoint[ViewArrayIndex].Y != center.Y;
    const bool scaleDiffers = noSlot || ViewArrayScale[ViewArrayIndex] != scale;
    // While ViewArrayLock is set a differing centre is ignored, so restoring a slot does not store
    // it as a new view.
    if (!((!ViewArrayLock && centreDiffers) || scaleDiffers))
        return;
    // The modulo comes before the addition, so the last slot is followed by slot 1.
    ViewArrayIndex = ViewArrayIndex % ViewArraySize + 1;
    ViewArrayCenterPoint[ViewArrayIndex] = center;
    ViewArrayScale[ViewArrayIndex] = scale;
    // The view just stored is the newest, so views ahead of it after stepping back can no longer
    // be reached by NextView. The slot after it is the next to be overwritten and marks the end
    // for PreviousView.
    ViewArrayIMax = ViewArrayIndex;
    ViewArrayIMin = ViewArrayIndex % ViewArraySize + 1;
}

void TTalvaneFrm::RestoreView(int aSlot)
{
    StopRedraw();
    ViewArrayIndex = aSlot;
    View().SetCenter(ViewArrayCenterPoint[aSlot]);
    View().SetScale(ViewArrayScale[aSlot]);
    // Held across Redraw, because that calls RecordView.
    ViewArrayLock = true;
    Redraw();
    ViewArrayLock = false;
}

void TTalvaneFrm::PreviousView()
{
    if (ViewArrayIndex == 0 || ViewArrayIndex == ViewArrayIMin)
        return;
    // Slot 1 is preceded by the last slot, the mirror of the step in RecordView.
    const int slot = ViewArrayIndex == 1 ? ViewArraySize : ViewArrayIndex - 1;
    // A scale of 0 marks a slot not written so far: after the first view, going back from slot 1
    // would land in such a slot.
    if (ViewArrayScale[slot] == 0)
        return;
    RestoreView(slot);
}

void TTalvaneFrm::NextView()
{
    if (ViewArrayIndex == 0 || ViewArrayIndex == ViewArrayIMax)
        return;
    RestoreView(ViewArrayIndex % ViewArraySize + 1);
}

// ---------------------------------------------------------------------------------------------
// Redraw

bool TTalvaneFrm::IsRedrawing() const
{
    return fRedrawThread && !fRedrawThread->isFinished();
}

// Returns with the thread ended and destroyed, or at once if there is none. A frame the thread has
// already posted can still arrive afterwards; FrameFinished sorts that out by generation and
// serial.
void TTalvaneFrm::StopRedraw()
{
    if (!fRedrawThread)
        return;
    fRedrawThread->StopAndWait();
    fRedrawThread.reset();
}

void TTalvaneFrm::ScheduleRedraw(int aDelayMs)
{
    fFrameStale = true;
    StopRedraw();
    // A waiting timer is left alone when no delay is asked for, so a burst of changes leads to one
    // drawing. A positive delay starts the wait afresh.
    if (fRedrawTimer && (!fRedrawTimer->IsActive() || aDelayMs > 0))
        fRedrawTimer->Start(aDelayMs);
    if (Img)
        Img->update();
}

void TTalvaneFrm::RedrawIfStale()
{
    // A drawing in progress is not interrupted: if its image turns out stale, FrameFinished starts
    // the timer again.
    if (fFrameStale && !IsRedrawing())
        Redraw(true);
}

// Draws the present document in the present view, in a thread or right here. Both ways use the
// same content routine and end in FrameFinished.
void TTalvaneFrm::Redraw(bool Threaded)
{
    StopRedraw();
    // This drawing takes the place of the one the timer was waiting to start.
    fRedrawTimer->Stop();
    ClearSnap();
    ApplyView();
    RecordView();
    // The frame notes the view and the serial it is drawn for, so that it can be placed and judged
    // later, when both may have changed.
    TRedrawFrame frame;
    frame.Image = QImage(View().PixelWidth(), View().PixelHeight(), QImage::Format_RGB32);
    frame.CenterX = View().Center().X;
    frame.CenterY = View().Center().Y;
    frame.Scale = View().Scale();
    frame.DocSerial = fDocSerial;
    // Frames of earlier drawings still in the event queue no longer match and are ignored.
    ++fGeneration;
    if (Threaded) {
        // What the window itself paints while the thread draws is read, not computed: boxes
        // an entity computes on first use are taken here, before the thread reads them too.
        TCadPoint3D a, b;
        for (const auto &e : fHidden)
            e->GetBoundingBox(a, b);
        for (const auto &e : DrwEdLst)
            if (e)
                e->GetBoundingBox(a, b);
        for (const auto &weak : fGrips)
            if (const auto e = weak.lock())
                e->GetBoundingBox(a, b);
        // The image moves into the thread, which is its sole owner until it posts the finished
        // frame.
        fRedrawThread = std::make_unique<TRedrawThread>(this, fGeneration, std::move(frame));
        fRedrawThread->start();
        return;
    }
    QPainter painter(&frame.Image);
    // The same pairing as in TRedrawThread::run: the canvas is valid only while this painter
    // lives.
    Drawer->Canvas = &painter;
    DrawAllContent(*Drawer);
    Drawer->Canvas = nullptr;
    painter.end();
    FrameFinished(fGeneration, frame);
}

void TTalvaneFrm::DrawAllContent(TCadModelCanvasDrawer &aDrawer, const std::atomic<bool> *aStop)
{
    // Only this drawing's own stop counts: the drawer's flag may still be set from a drawing
    // stopped before (the drawer clears it when a list starts).
    const auto stopped = [&] { return aStop && aStop->load(std::memory_order_relaxed); };
    if (!AllowRedraw)
        return;
    // The background must come first, since everything that follows is painted over it.
    aDrawer.ClearScreen();
    // Rasters beneath everything else; point bases and the print-area frame have steps of their own.
    if (aDrawer.Canvas && !RasLst.empty())
        DrawRasters(*aDrawer.Canvas, aDrawer.CadView(), RasLst, aStop);
    const std::shared_ptr<ICadModelEntities> space = ModelSpace();
    // A stop during the rasters is noticed here, before the entity list starts and the drawer
    // clears its own flag.
    if (stopped() || !space || space->Get_Count() == 0)
        return;
    // The edited entities are hidden (not visible) while they are edited; they show as the
    // rubber band drawn over the image.
    aDrawer.DrawDrwLst(space);
}

// Runs in the GUI thread, through the event queue or straight from Redraw. It makes the frame the
// displayed one, drops overlays the frame already contains, and asks for another drawing if
// something changed in the meantime.
void TTalvaneFrm::FrameFinished(quint64 aGeneration, const TRedrawFrame &aFrame)
{
    if (aGeneration != fGeneration)
        return;
    if (fRedrawThread) {
        // The frame is posted from inside run(), so the thread may not have returned yet, and a
        // QThread must not be destroyed while it runs.
        fRedrawThread->wait();
        fRedrawThread.reset();
    }
    fFrame = aFrame;
    ++fFramesFinished;
    // An image pushed at serial 7 belongs to the change that raises it to 8: a frame of 7 still
    // needs it, a frame of 8 has drawn the result.
    const auto older = [&](const TOverlayItem &item) { return item.Serial < aFrame.DocSerial; };
    fOverlay.erase(std::remove_if(fOverlay.begin(), fOverlay.end(), older), fOverlay.end());
    // Even an outdated frame is shown, as it is closer to the truth than the one before; it just
    // stays marked as stale.
    fFrameStale = aFrame.DocSerial != fDocSerial || aFrame.Scale != View().Scale()
                  || aFrame.CenterX != View().Center().X || aFrame.CenterY != View().Center().Y
                  || aFrame.Image.width() != View().PixelWidth() || aFrame.Image.height() != View().PixelHeight();
    Img->update();
    // Through the timer, so that a direct Redraw does not call itself from here.
    if (fFrameStale)
        fRedrawTimer->Start(0);
    if (OnFrameFinished)
        OnFrameFinished();
}

// ---------------------------------------------------------------------------------------------
// Overlays

void TTalvaneFrm::EraseImage(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return;
    // The image as it is now, painted in the background colour until the next frame is shown.
    if (auto copy = aEntity->Copy())
        fOverlay.push_back({std::move(copy), fDocSerial, true});
    Img->update();
}

// Call it after the change and EraseImage before it: both copy the entity as it is at that moment.
void TTalvaneFrm::DrawImage(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (!aEntity)
        return;
    if (auto copy = aEntity->Copy())
        fOverlay.push_back({std::move(copy), fDocSerial, false});
    Img->update();
}

// fHidden lists just the entities made invisible here. One that was invisible beforehand is not
// entered, so RestoreHidden cannot make it appear by mistake.
void TTalvaneFrm::SetHidden(const std::shared_ptr<ICadModelEntity> &aEntity, bool aHidden)
{
    if (!aEntity)
        return;
    // The thread reads the visible flag, so it ends before the flag changes.
    StopRedraw();
    if (aHidden) {
        if (!aEntity->Get_Visible())
            return;
        aEntity->Set_Visible(false);
        fHidden.push_back(aEntity);
    } else {
        const auto it = std::find(fHidden.begin(), fHidden.end(), aEntity);
        if (it == fHidden.end())
            return;
        aEntity->Set_Visible(true);
        fHidden.erase(it);
    }
    // Raised here because DocumentChanged is not called: images drawn with the former visibility
    // now count as old.
    ++fDocSerial;
    ScheduleRedraw();
}

void TTalvaneFrm::RestoreHidden()
{
    // Each call removes one entry, so the loop ends; null entities are not in the list.
    while (!fHidden.empty())
        SetHidden(fHidden.back(), false);
}

void TTalvaneFrm::EraseRubberBand()
{
    DrwEdLst.clear();
    Img->update();
}

void TTalvaneFrm::ClearSnap()
{
    SnpPV = false;
    if (Img)
        Img->update();
}

QImage TTalvaneFrm::GrabView()
{
    QImage image(Img->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    // Renders through paintEvent, so the result holds the background, the last image and the
    // overlays.
    Img->render(&painter);
    painter.end();
    return image;
}

// Paints from bottom to top: waiting entity images, the rubber band, grips, the selection or zoom
// rectangle, the print area and the snap marker. It draws with fOverlayDrawer, since Drawer may be
// busy in the thread.
void TTalvaneFrm::PaintOverlays(QPainter &aPainter)
{
    TCadModelCanvasDrawer &d = *fOverlayDrawer;
    d.Canvas = &aPainter;
    d.SaveCanvas();
    const bool black = BlackBackground();
    // Erased and redrawn images in their order; an erased one is the entity as it was, in the
    // background colour and a little wider.
    for (const TOverlayItem &item : fOverlay) {
        const std::shared_ptr<ICadModelEntity> &e = item.Entity;
        if (item.Erase) {
            const int weight = e->Get_Lineweight();
            // Widened so that no rim of the old line remains: 13 and the negative special codes
            // become 30, while 50 stays 50. The item is a copy made by EraseImage, so the document
            // is not touched.
            e->Set_Lineweight(std::max(weight, 30));
            d.DrawInBackground = true;
            d.ResetCanvas();
            d.DrawEntityCheckLayer(e);
            d.DrawInBackground = false;
            e->Set_Lineweight(weight);
            // Skipped for invisible entities, which the next image will not show either.
            d.ResetCanvas();
        } else if (e->Get_Visible()) {
            d.DrawEntityCheckLayer(e);
        }
    }
    // The rubber band, texts as outlines.
    d.SetFontOutlined(true);
    for (const std::shared_ptr<ICadModelEntity> &e : DrwEdLst)
        if (e)
            d.DrawEntity(e);
    d.SetFontOutlined(false);
    d.RestoreCanvas();
    // Grips of the selection.
    std::vector<std::shared_ptr<ICadModelEntity>> grips;
    // Grips are weak references. Locking them into a list first keeps the entities alive while
    // they are drawn and drops those that are gone or no longer selected.
    for (const auto &weak : fGrips)
        if (const auto e = weak.lock(); e && e->Get_Selected() && e->Get_Visible())
            grips.push_back(e);
    if (!grips.empty()) {
        d.SaveCanvasSel();
        for (const auto &e : grips)
            d.DrawDrwSelection(e);
        d.RestoreCanvasSel();
    }
    // The painter belongs to the caller and ends with its paint event.
    d.Canvas = nullptr;

    // Selection window and zoom window: a dotted focus rectangle.
    if (SelWin || (CadWorkingMode == 100 && ZoomMode == TZoomMode::zoomwin && t205p == 1)) {
        // The fixed corner is the press position or the first zoom corner; the other one follows
        // the pointer. World coordinates are kept, so the rectangle stays right when the view
        // moves.
        int x0, y0, x1, y1;
        if (SelWin)
            View().WorldToScreen(fPressX, fPressY, x0, y0);
        else
            View().WorldToScreen(t205x, t205y, x0, y0);
        View().WorldToScreen(xamm, yamm, x1, y1);
        QPen pen(black ? Qt::white : Qt::black, 1, Qt::DotLine);
        aPainter.setPen(pen);
        aPainter.setBrush(Qt::NoBrush);
        // Normalised, because the drag may go left or up and give a negative width or height.
        aPainter.drawRect(QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized());
    }
    PaintPrintArea(aPainter);
    // Snap marker: a red square of half side snpr pixels.
    if (SnpPV) {
        int x, y;
        View().WorldToScreen(SnpP.X, SnpP.Y, x, y);
        aPainter.setPen(QPen(Qt::red, 3));
        aPainter.setBrush(Qt::NoBrush);
        aPainter.drawRect(QRect(x - snpr, y - snpr, 2 * snpr, 2 * snpr));
    }
}

// ---------------------------------------------------------------------------------------------
// The paint box

TEditorPaintBox::TEditorPaintBox(TTalvaneFrm *aMapa) : QWidget(aMapa), fMapa(aMapa)
{
    // Reports mouse moves without a pressed button too, which the drawing tools need to follow the
    // pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the widget first, which avoids flicker; in return paintEvent must
    // fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void TEditorPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool black = fMapa->BlackBackground();
    painter.fillRect(rect(), black ? Qt::black : Qt::white);
    const TRedrawFrame &frame = fMapa->fFrame;
    if (!frame.Image.isNull() && frame.Scale > 0) {
        // The last finished image, placed where its world lies in the view now (a zoom or pan
        // shows the old image moved and scaled until the new one is finished).
        const TCadModelView2D &v = fMapa->View();
        // A frame drawn at 2 units per pixel, seen at 1 unit per pixel, is enlarged by k = 2. With
        // the same centre and 800 pixels of width, left = 0 + 400 - 400 * 2 = -400.
        const double k = frame.Scale / v.Scale();
        const double w0 = frame.Image.width(), h0 = frame.Image.height();
        const double left = (frame.CenterX - v.Center().X) / v.Scale() + v.PixelWidth() / 2.0 - w0 / 2 * k;
        // The subtraction is turned round compared with left, because screen y grows downwards.
        const double top = (v.Center().Y - frame.CenterY) / v.Scale() + v.PixelHeight() / 2.0 - h0 / 2 * k;
        if (k == 1.0 && left == std::round(left) && top == std::round(top))
            painter.drawImage(QPoint(int(left), int(top)), frame.Image);
        else {
            // The picture is temporary, so speed is preferred to smooth scaling. An unscaled image
            // at whole pixels takes the branch above and is copied exactly.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRectF(left, top, w0 * k, h0 * k), frame.Image);
        }
    }
    // Painted last and at the present view, so overlays are in their right place even over an old,
    // moved image.
    fMapa->PaintOverlays(painter);
}

void TEditorPaintBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fMapa->OnNewCanvasSize();
}

namespace {

// Bundles the button state for the tools. On a release, buttons() no longer contains the released
// button, which is passed separately as event->button().
TShiftState TalvaneShift(const QMouseEvent *event, bool aDouble = false)
{
    return {event->buttons(), event->modifiers(), aDouble};
}

} // namespace

void TEditorPaintBox::mousePressEvent(QMouseEvent *event)
{
    // The middle button moves the view and nothing else: no tool sees it.
    if (event->button() == Qt::MiddleButton) {
        fMapa->BeginPan(event->position().toPoint());
        return;
    }
    double x, y;
    fMapa->View().ScreenToWorld(event->position().x(), event->position().y(), x, y);
    // Kept in pixels for the threshold in mouseMoveEvent, which must not depend on the zoom.
    fPressPos = event->position().toPoint();
    fMapa->onMouseDown(event->button(), TalvaneShift(event), x, y);
}

// Qt delivers the second press of a double-click here and not to mousePressEvent, so panning must
// be handled again, and tools receive an ordinary press marked as double.
void TEditorPaintBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        fMapa->BeginPan(event->position().toPoint());
        return;
    }
    double x, y;
    fMapa->View().ScreenToWorld(event->position().x(), event->position().y(), x, y);
    fPressPos = event->position().toPoint();
    fMapa->onMouseDown(event->button(), TalvaneShift(event, true), x, y);
}

void TEditorPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // A pan takes the moves for itself, so tools do not see them.
    if (fMapa->Panning()) {
        fMapa->PanTo(p);
        return;
    }
    // With a button held, moves within the 9 x 9 pixel square about the press do not count.
    if (event->buttons() != Qt::NoButton && !fMapa->Drag
        && std::abs(p.x() - fPressPos.x()) <= TTalvaneFrm::DragThreshold
        && std::abs(p.y() - fPressPos.y()) <= TTalvaneFrm::DragThreshold)
        return;
    // Reached with no button held, outside the square, or once Drag is set; a drag that has begun
    // may thus return to its starting point.
    double x, y;
    fMapa->View().ScreenToWorld(event->position().x(), event->position().y(), x, y);
    fMapa->onMouseMove(TalvaneShift(event), x, y);
}

void TEditorPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        // Ends the pan without telling the tools, which did not see the press either.
        fMapa->EndPan();
        return;
    }
    double x, y;
    fMapa->View().ScreenToWorld(event->position().x(), event->position().y(), x, y);
    fMapa->onMouseUp(event->button(), TalvaneShift(event), x, y);
}

void TEditorPaintBox::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement does not zoom.
    if (delta == 0)
        return;
    double x, y;
    fMapa->View().ScreenToWorld(event->position().x(), event->position().y(), x, y);
    fMapa->WheelZoom(delta, x, y);
    event->accept();
}
