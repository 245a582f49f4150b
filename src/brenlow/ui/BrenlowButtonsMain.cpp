/*
 * Shows a small stay-on-top tool window that links the rows of a running spreadsheet with the
 * drawing in a CAD program. The buttons move single points between the active row and the drawing;
 * the fill commands run a point service over the sheet's rows and write its results into one
 * column. The services' enumerator and the write callbacks share one row cursor, so a result lands
 * in the row of its point. The first show connects the spreadsheet, and closing the window
 * disconnects it and ends the event loop started by RunBrenlowWindow.
 */
#include "BrenlowButtonsMain.h"

#include "AboutBox.h"
#include "AnsiCodePage.h"
#include "BrenlowButtonsOptions.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCoordinateDump.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadPointInput.h"
#include "CadViews.h"
#include "Corvane.h"
#include "CorvaneCplFrm.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "ReportNumbers.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"
#include "StdDialogs.h"
#include "UnoBridge.h"
#include "VelmoraApplication.h"
#include "VelmoraApplicationStyles.h"
#include "VozaDuzPointServices.h"
#include "XlsConnector.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QIcon>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString BrenlowMsg(const char *aKey, const QString &aDefault)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), aDefault);
}

// The window's messages keep "#13" for a line break as the language files do.
QString BrenlowLines(QString aText)
{
    // Both spellings end as one newline: "a#13b\r\nc" becomes three lines.
    return aText.replace(QStringLiteral("#13"), QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The buttons' glyphs, drawn in the palette's button-text colour so that they show in the light
// and the dark style alike.
enum class TBrenlowGlyph { Zoom, Find, PointToCell, CellToPoint, More };

// Draws one glyph on a 24 x 24 canvas, so the coordinates below are pixels of that square. The
// colour is fixed in the pixmap, which is why a change of palette needs new icons.
QIcon BrenlowGlyph(TBrenlowGlyph aGlyph, const QColor &aColor)
{
    constexpr int size = 24;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(aColor, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const auto arrow = [&](bool aLeft) {
        // The two directions mirror each other about the middle, x = 12: tip 4 and 20, tail 20 and
        // 4, base of the head 11 and 13.
        const double tip = aLeft ? 4 : 20, tail = aLeft ? 20 : 4, head = aLeft ? 11 : 13;
        painter.drawLine(QPointF(tail, 12), QPointF(tip, 12));
        QPolygonF headShape{QPointF(tip, 12), QPointF(head, 6), QPointF(head, 18)};
        painter.setBrush(aColor);
        painter.drawPolygon(headShape);
    };
    switch (aGlyph) {
    case TBrenlowGlyph::Zoom:
        // No brush has been set at this point, so the circle stays an outline; the arrows and the
        // triangle set one and are filled.
        painter.drawEllipse(QPointF(10, 10), 6, 6);
        painter.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        break;
    case TBrenlowGlyph::Find:
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        painter.drawLine(QPointF(12, 2), QPointF(12, 22));
        painter.drawLine(QPointF(2, 12), QPointF(22, 12));
        break;
    case TBrenlowGlyph::PointToCell:
        arrow(true);
        break;
    case TBrenlowGlyph::CellToPoint:
        arrow(false);
        break;
    case TBrenlowGlyph::More:
        painter.setBrush(aColor);
        painter.drawPolygon(QPolygonF{QPointF(5, 8), QPointF(19, 8), QPointF(12, 17)});
        break;
    }
    // Painting has to be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

void TBrenlowButtonsFrm::UpdateGlyphs()
{
    // The colour of the active group is taken whatever the window's state, so the glyphs do not
    // fade when another program has the focus.
    const QColor color = palette().color(QPalette::Active, QPalette::ButtonText);
    const std::pair<QToolButton *, TBrenlowGlyph> glyphs[] = {{BtnZoom, TBrenlowGlyph::Zoom},
                                                             {BtnFindPointByClicking, TBrenlowGlyph::Find},
                                                             {BtnPointToCell, TBrenlowGlyph::PointToCell},
                                                             {BtnCellToPoint, TBrenlowGlyph::CellToPoint},
                                                             {BtnMooreOptions, TBrenlowGlyph::More}};
    for (const auto &[button, glyph] : glyphs)
        if (button)
            button->setIcon(BrenlowGlyph(glyph, color));
}

void TBrenlowButtonsFrm::changeEvent(QEvent *aEvent)
{
    // The base class handles the event first; the icons are then drawn again, because a new style
    // may bring other colours with it.
    QWidget::changeEvent(aEvent);
    if (aEvent->type() == QEvent::PaletteChange || aEvent->type() == QEvent::StyleChange)
        UpdateGlyphs();
}

// Builds the toolbar and the menus in code and wires them to the handlers. Neither the spreadsheet
// nor the CAD program is contacted here; that waits for the first show or for a command. Without
// an options window passed in, one is made as a child of this window, and Qt deletes it together
// with its parent.
TBrenlowButtonsFrm::TBrenlowButtonsFrm(TBrenlowButtonsOptionsFrm *aOptions, QWidget *aParent)
    : QWidget(aParent, Qt::Tool | Qt::WindowStaysOnTopHint), fOptions(aOptions)
{
    setObjectName(QStringLiteral("BrenlowButtonsFrm"));
    if (!fOptions)
        fOptions = new TBrenlowButtonsOptionsFrm(this);
    fOptions->SetMainForm(this);
    fSheet = CreateXlsBrenlowSheet();
    // The connection and the file picker are held as replaceable functions, and their callers
    // check them for being empty before the call.
    fConnectSheet = [] { return TXlsConnector::Connect(); };
    fPickFile = [this](const QString &aFilter) {
        return QFileDialog::getOpenFileName(this, QString(), QString(), aFilter);
    };

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    const auto button = [this](const char *aName, const QString &aHint, void (TBrenlowButtonsFrm::*aHandler)()) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(aName));
        b->setToolTip(aHint);
        b->setAutoRaise(true);
        b->setFixedSize(30, 31);
        ToolBar1->addWidget(b);
        // The lambda drops the checked flag that clicked sends, since the handlers take no
        // argument.
        connect(b, &QToolButton::clicked, this, [this, aHandler] { (this->*aHandler)(); });
        return b;
    };
    BtnZoom = button("BtnZoom", QStringLiteral("Zoom do aktywnego wiersza"), &TBrenlowButtonsFrm::BtnZoomClick);
    BtnFindPointByClicking =
        button("BtnFindPointByClicking", QStringLiteral("Znajdź wiersz najbliższy do punktu klikniętego na rysunku"),
               &TBrenlowButtonsFrm::BtnFindPointByClickingClick);
    BtnPointToCell = button("BtnPointToCell", QStringLiteral("Linkuj aktywny wiersz do miejsca klikniętego na rysunku"),
                            &TBrenlowButtonsFrm::BtnPointToCellClick);
    BtnCellToPoint = button("BtnCellToPoint", QStringLiteral("Wyślij współrzędne aktywnego wiersza jako kliknięcie do CAD"),
                            &TBrenlowButtonsFrm::ToolbarButton976Click);
    BtnMooreOptions = button("BtnMooreOptions", QStringLiteral("Więcej opcji..."), &TBrenlowButtonsFrm::BtnMooreOptionsClick);

    PopupMenuMoreOptions = new QMenu(this);
    PopupMenuMoreOptions->setObjectName(QStringLiteral("PopupMenuMoreOptions"));
    const auto item = [this](QMenu *aMenu, const char *aName, const QString &aCaption, auto aHandler) {
        QAction *a = aMenu->addAction(aCaption);
        a->setObjectName(QString::fromLatin1(aName));
        connect(a, &QAction::triggered, this, aHandler);
        return a;
    };
    const auto submenu = [this](QMenu *aMenu, const char *aName, const QString &aCaption) {
        QMenu *m = aMenu->addMenu(aCaption);
        m->setObjectName(QString::fromLatin1(aName));
        // The menu and the action that opens it are separate objects; both get the name, so that
        // either can be found by it.
        m->menuAction()->setObjectName(QString::fromLatin1(aName));
        return m;
    };
    MenuItemFillColumn = submenu(PopupMenuMoreOptions, "MenuItemFillColumn", QStringLiteral("Uzupełnij dane"));
    // Whether the grid item can be used is worked out each time this submenu opens, not here.
    connect(MenuItemFillColumn, &QMenu::aboutToShow, this, &TBrenlowButtonsFrm::MenuItemFillColumnOpening);
    MenuItemCSname = item(MenuItemFillColumn, "MenuItemCSname", QStringLiteral("Nazwa układu współrzędnych"),
                          [this] { MenuItemCSnameClick(); });
    MenuItemMapID = item(MenuItemFillColumn, "MenuItemMapID", QStringLiteral("Numer sekcji"), [this] { MenuItemMapIDClick(); });
    MenuItemParcelID = item(MenuItemFillColumn, "MenuItemParcelID", QStringLiteral("Identyfikator działki z Geoportalu"),
                            [this] { FillFromGeoportal(0); });
    MenuItemGeoportalEwidInfo = item(MenuItemFillColumn, "MenuItemGeoportalEwidInfo",
                                     QStringLiteral("Informacje ewidencyjne z Geoportalu"), [this] { FillFromGeoportal(2); });
    MenuItemGeoportalElevation = item(MenuItemFillColumn, "MenuItemGeoportalElevation",
                                      QStringLiteral("Rzędna z modelu GUGiK (PL-EVRF2007-NH)"), [this] { FillFromGeoportal(1); });
    MenuItemElevationFromGrid = item(MenuItemFillColumn, "MenuItemElevationFromGrid", QStringLiteral("Rzędna z pliku siatki NMT..."),
                                     [this] { MenuItemElevationFromGridClick(); });
    // Disabled until the submenu is opened for the first time and the check for a grid connector
    // has run.
    MenuItemElevationFromGrid->setEnabled(false);
    MenuItemNearestElevationFromAnotherFile =
        item(MenuItemFillColumn, "MenuItemNearestElevationFromAnotherFile", QStringLiteral("Najbliższa rzędna z innego pliku..."),
             [this] { MenuItemNearestElevationFromAnotherFileClick(); });
    MenuItemLinking = submenu(PopupMenuMoreOptions, "MenuItemLinking", QStringLiteral("Linkowanie"));
    MenuItemGetTexts = item(MenuItemLinking, "MenuItemGetTexts", QStringLiteral("Pobierz zaznaczone teksty i wpisz do arkusza"),
                            [this] { MenuItemGetTextsClick(); });
    PopupMenuMoreOptions->addSeparator()->setObjectName(QStringLiteral("N1"));
    MenuItemOptions = submenu(PopupMenuMoreOptions, "MenuItemOptions", QStringLiteral("Opcje"));
    MenuItemSetup = item(MenuItemOptions, "MenuItemSetup", QStringLiteral("Ustawienia programu..."), [this] { MenuItemSetupClick(); });
    MenuItemCadSetup = item(MenuItemOptions, "MenuItemCadSetup", QStringLiteral("Ustawienia CAD..."),
                            [this] { MenuItemCadSetupClick(); });
    MenuItemButtons = submenu(MenuItemOptions, "MenuItemButtons", QStringLiteral("Przyciski"));
    MenuItemButtonsAll = item(MenuItemButtons, "MenuItemButtonsAll", QStringLiteral("Wyświetl wszystkie (dla zaawansowanych)"),
                              [this] {
                                  // Clicking a checkable item toggles it, so choosing the item
                                  // already in force would clear it. Setting both marks by hand
                                  // keeps exactly one of the two checked. This must come before
                                  // UpdateApperance, which reads the mark. The other item is made
                                  // further down, but the lambda reads the member only when it
                                  // runs.
                                  MenuItemButtonsAll->setChecked(true);
                                  MenuItemButtonsStandard->setChecked(false);
                                  fOptions->SaveConfig();
                                  UpdateApperance();
                              });
    MenuItemButtonsStandard = item(MenuItemButtons, "MenuItemButtonsStandard", QStringLiteral("Wyświetl domyślne (do zwykłej pracy)"),
                                   [this] {
                                       MenuItemButtonsAll->setChecked(false);
                                       MenuItemButtonsStandard->setChecked(true);
                                       fOptions->SaveConfig();
                                       UpdateApperance();
                                   });
    MenuItemButtonsAll->setCheckable(true);
    MenuItemButtonsStandard->setCheckable(true);
    // setChecked does not emit triggered, so setting the default here saves no configuration.
    MenuItemButtonsStandard->setChecked(true);
    PopupMenuMoreOptions->addSeparator()->setObjectName(QStringLiteral("N2"));
    MenuItemAbout = item(PopupMenuMoreOptions, "MenuItemAbout", QStringLiteral("O programie..."), [this] { MenuItemAboutClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar1);
    // Comes after the buttons exist, and UpdateApperance after the menu marks are set, because
    // each of them reads what was built above.
    UpdateGlyphs();
    UpdateApperance();
}

TBrenlowButtonsFrm::~TBrenlowButtonsFrm() = default;

IBrenlowSheet &TBrenlowButtonsFrm::Sheet()
{
    return *fSheet;
}

// Built afresh for each command, so a limit changed in the options applies from the next command
// on.
TBrenlowScanLimits TBrenlowButtonsFrm::ScanLimits() const
{
    TBrenlowScanLimits limits;
    limits.ColumnX = ColumnX;
    limits.MaxRows = fOptions->EditMaxRows->value();
    limits.MaxEmptyCells = fOptions->EditMaxEmptyCells->value();
    return limits;
}

// ---------------------------------------------------------------------------------------------
// Start and end

void TBrenlowButtonsFrm::showEvent(QShowEvent *aEvent)
{
    QWidget::showEvent(aEvent);
    // FirstShow runs inside the show event, so the close is queued and takes place after the event
    // has been dealt with, once the event loop runs.
    if (fFirstShow && !FirstShow())
        QTimer::singleShot(0, this, &QWidget::close);
}

bool TBrenlowButtonsFrm::FirstShow()
{
    // Cleared before anything else, so that a show event arriving while a message box below is
    // open does not start this a second time.
    fFirstShow = false;
    // The first argument is the program's own name and is left out.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty()) {
        ParseCadLinkCommandLine(arguments);
        // Each command connects for itself.
        if (CadConnected)
            DisconnectCad();
    }
    // Comes before the first message box, so that its text can be looked up in the chosen
    // language.
    InitLanguageAndHelp(QStringLiteral("Manuals/PL/index.html"), QStringLiteral("HelpFile"));
    setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
    if (!MenuItemOptions->findChild<QMenu *>(QStringLiteral("MenuItemColorStyle")))
        TVelmoraApplicationStylesUtils::AddVclStyleSelectorMenu(MenuItemOptions, MenuItemSetup);
    // The window is of no use without a spreadsheet: after the warning, false makes showEvent
    // close it, and the closing ends the program's loop in the usual way.
    if (!fConnectSheet || !fConnectSheet()) {
        VmMessageDlg(BrenlowLines(BrenlowMsg("msgNoSpreadsheetDetected",
                                             QStringLiteral("Nie wykryto arkusza kalkulacyjnego.#13Uruchom Excel lub Calc i spróbuj ponownie."))),
                     TMsgDlgType::mtWarning, mbOK);
        fCloseRequested = true;
        return false;
    }
    // These services cover Poland only, so their items are hidden in the other languages.
    if (LanguageName() != QLatin1String("Polski"))
        for (QAction *polishOnly : {MenuItemMapID, MenuItemParcelID, MenuItemGeoportalEwidInfo, MenuItemGeoportalElevation})
            polishOnly->setVisible(false);
    fOptions->LoadConfig();
    // Applied again because the configuration just read may have changed which set of buttons is
    // chosen.
    UpdateApperance();
    return true;
}

void TBrenlowButtonsFrm::closeEvent(QCloseEvent *aEvent)
{
    TXlsConnector::Disconnect();
    QWidget::closeEvent(aEvent);
    // RunBrenlowWindow ties this signal to the application's quit; without it the loop would go on
    // with no window left.
    emit Closed();
}

// Shows or hides the two linking buttons according to the menu mark and shrinks the window to fit.
// Must be called after each change of that mark.
void TBrenlowButtonsFrm::UpdateApperance()
{
    const bool all = MenuItemButtonsAll->isChecked();
    for (QToolButton *b : {BtnPointToCell, BtnCellToPoint}) {
        b->setFixedWidth(all ? 30 : 1);
        b->setVisible(all);
    }
    // A toolbar shows an added widget through the action that wraps it, so hiding the button alone
    // is not enough; the action has to be hidden too.
    for (QAction *action : ToolBar1->actions())
        if (QWidget *w = ToolBar1->widgetForAction(action))
            action->setVisible(w == BtnPointToCell || w == BtnCellToPoint ? all : true);
    // The toolbar is sized first, since the window takes its size from it.
    ToolBar1->adjustSize();
    adjustSize();
    resize(ToolBar1->sizeHint());
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TBrenlowButtonsFrm::BtnZoomClick()
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return;
    try {
        // Takes the sheet that is active at the click, as the user may have changed sheets since
        // the last command.
        Sheet().Refresh();
        const int row = Sheet().ActiveRow();
        const QString first = Sheet().CellText(row, ColumnX);
        if (first.isEmpty())
            return;
        // A first cell starting with # names a linked object instead of a northing: "#1234" zooms
        // to object 1234. A name that is not a whole number zooms to nothing.
        if (first.startsWith(QLatin1Char('#'))) {
            const QString handle = first.mid(1);
            if (IsIntegerStr(handle))
                ZoomToLinkedObject(handle, true, true, true);
        } else {
            // Otherwise the row holds a point, with the northing in ColumnX and the easting in the
            // next column.
            const QString second = Sheet().CellText(row, ColumnX + 1);
            ZoomCadCenter(LooseStrToFloat(first), LooseStrToFloat(second), 0, 1);
        }
    } catch (const std::exception &) {
        return; // a sheet that cannot be read ends the command
    }
    if (fOptions->CheckBoxActivateCADafterZOOM->isChecked())
        ActivateCadWindow();
}

void TBrenlowButtonsFrm::BtnFindPointByClickingClick()
{
    double northing = 0, easting = 0, height = 0;
    // A result of 0 or less means there is no point, and the command ends before the sheet is
    // touched.
    if (GetCadPoint(BrenlowMsg("msgPickPoint", QStringLiteral("Wskaż punkt")) + QLatin1Char(':'), northing, easting, height) <= 0)
        return;
    try {
        Sheet().Refresh();
        const int row = FindNearestSheetRow(Sheet(), ScanLimits(), northing, easting);
        if (row > 0) {
            // Only the row changes: the selection stays in the user's column. Row 0, meaning no
            // match, leaves the selection alone.
            Sheet().SelectCell(row, Sheet().ActiveCol());
            Sheet().SetFocus();
        }
    } catch (const std::exception &) {
    }
}

void TBrenlowButtonsFrm::BtnPointToCellClick()
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return;
    double northing = 0, easting = 0, height = 0;
    if (GetCadPoint(BrenlowMsg("msgPickPoint", QStringLiteral("Wskaż punkt")) + QLatin1Char(':'), northing, easting, height) <= 0)
        return;
    try {
        // The sheet and its row are read after the pick, so the point goes into the row that is
        // active once the user has clicked in the drawing.
        Sheet().Refresh();
        const int row = Sheet().ActiveRow();
        // Both cells are overwritten without a question, in the order in which the scans read
        // them: northing, then easting. The picked height is not written.
        Sheet().SetCellNumber(row, ColumnX, northing);
        Sheet().SetCellNumber(row, ColumnX + 1, easting);
        Sheet().SetFocus();
    } catch (const std::exception &) {
    }
}

void TBrenlowButtonsFrm::ToolbarButton976Click()
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return;
    try {
        Sheet().Refresh();
        const int row = Sheet().ActiveRow();
        // The row is taken as northing and easting with a height of 0, in the same columns that
        // BtnPointToCellClick writes.
        SendCadDataPoint(LooseStrToFloat(Sheet().CellText(row, ColumnX)), LooseStrToFloat(Sheet().CellText(row, ColumnX + 1)), 0);
    } catch (const std::exception &) {
    }
}

void TBrenlowButtonsFrm::BtnMooreOptionsClick()
{
    // Opens the menu at the button's lower left corner; popup returns at once, without waiting for
    // a choice.
    PopupMenuMoreOptions->popup(BtnMooreOptions->mapToGlobal(QPoint(0, BtnMooreOptions->height())));
}

// ---------------------------------------------------------------------------------------------
// Fill commands

std::shared_ptr<ICadPoint3DEnumerable> TBrenlowButtonsFrm::GetSheetPoints()
{
    // May raise, so the fill commands call it inside RunFill, which catches that. The enumerable
    // gets fCursor, the same object that the write methods read their row from.
    Sheet().Refresh();
    return std::make_shared<TBrenlowPoint3DEnumerable>(fSheet, ScanLimits(), fCursor);
}

// Frame of the fill commands: fixes the target column, runs the command and releases the column
// again. If the active column cannot be read, the command does not run at all.
void TBrenlowButtonsFrm::RunFill(const std::function<void()> &aCommand)
{
    // The column is taken once: a click elsewhere in the sheet during a long run does not move
    // the results.
    try {
        Sheet().Refresh();
        fFillColumn = Sheet().ActiveCol();
    } catch (const std::exception &) {
        return;
    }
    try {
        aCommand();
    } catch (const std::exception &) {
        // A sheet that fails mid-way keeps what was written.
    }
    // Back to 0, which tells the write methods to use the active column again. It is reached after
    // a caught error too.
    fFillColumn = 0;
}

void TBrenlowButtonsFrm::WriteTextToCell(const QString &Text)
{
    // Outside a fill run no column is fixed, and the active one is used.
    const int column = fFillColumn > 0 ? fFillColumn : Sheet().ActiveCol();
    // Row 0 means that the enumerator stands on no point; rows count from 1, so there is no cell
    // to write to.
    if (fCursor->CurrentRow > 0)
        Sheet().SetCellText(fCursor->CurrentRow, column, Text);
}

// The value is formatted and then parsed back, so the cell gets the rounded number instead of a
// text. If heights are shown with two decimals, 123.456 arrives as 123.46.
void TBrenlowButtonsFrm::WriteElevationToCell(double Value)
{
    // A height stays a number the sheet can compute with, rounded as heights are shown.
    const QString shown = FormatHeight(Value);
    const int column = fFillColumn > 0 ? fFillColumn : Sheet().ActiveCol();
    // A unit the heights cannot be shown in writes nothing rather than a 0.
    if (fCursor->CurrentRow > 0 && !shown.isEmpty())
        Sheet().SetCellNumber(fCursor->CurrentRow, column, InvariantStrToFloat(shown));
}

void TBrenlowButtonsFrm::ShowCadStatus(const QString &Text)
{
    ShowCadPrompt(QString(), Text);
}

void TBrenlowButtonsFrm::FillFromGeoportal(int KindOfInfo)
{
    // The service uses one of the two writers: the height writer for kind 1, the text writer for
    // kinds 0 and 2. The points are fetched inside the lambda, so an error of the sheet there is
    // caught by RunFill.
    RunFill([this, KindOfInfo] {
        TVozaDuzPointServices::GeoportalPlInfo(
            GetSheetPoints(), KindOfInfo, [this](const QString &aText) { WriteTextToCell(aText); },
            [this](double aValue) { WriteElevationToCell(aValue); }, [this](const QString &aText) { ShowCadStatus(aText); });
    });
}

void TBrenlowButtonsFrm::MenuItemCSnameClick()
{
    RunFill([this] {
        TVozaDuzPointServices::CoordinateSystemName(GetSheetPoints(), [this](const QString &aText) { WriteTextToCell(aText); });
    });
}

void TBrenlowButtonsFrm::MenuItemMapIDClick()
{
    RunFill([this] { TVozaDuzPointServices::MapID(GetSheetPoints(), [this](const QString &aText) { WriteTextToCell(aText); }); });
}

void TBrenlowButtonsFrm::MenuItemFillColumnOpening()
{
    // Asked at each opening, so a connector maker registered after this window was built is still
    // noticed.
    MenuItemElevationFromGrid->setEnabled(TVozaDuzPointServices::ElevationsFromGridEnabled());
}

void TBrenlowButtonsFrm::MenuItemElevationFromGridClick()
{
    const QString mask = QStringLiteral("*.asc *.grd *.hgt *.dem *.tif *.tiff");
    // Qt's filter form: a name with its patterns in brackets, and two semicolons between the
    // entries.
    const QString filter = BrenlowMsg("msgElevationGridFiles", QStringLiteral("Pliki siatek NMT")) + QStringLiteral(" (") + mask +
                           QStringLiteral(");;") + BrenlowMsg("msgAllFiles", QStringLiteral("Wszystkie pliki")) +
                           QStringLiteral(" (*)");
    // An empty name stands for a cancelled dialog or a missing picker. The file is chosen before
    // RunFill, so the target column is the one active after the dialog has closed.
    const QString file = fPickFile ? fPickFile(filter) : QString();
    if (file.isEmpty())
        return;
    RunFill([this, file] {
        TVozaDuzPointServices::ElevationsFromGrid(
            GetSheetPoints(), file, [this](double aValue) { WriteElevationToCell(aValue); },
            [this](const QString &aText) { ShowCadStatus(aText); });
    });
}

void TBrenlowButtonsFrm::MenuItemNearestElevationFromAnotherFileClick()
{
    const QString file = fPickFile ? fPickFile(GetPointBaseFormats()) : QString();
    if (file.isEmpty())
        return;
    // The question about the maximum distance comes up inside this run, after the file has been
    // imported; the target column is fixed by then.
    RunFill([this, file] {
        TVozaDuzPointServices::NearestElevationFromFile(GetSheetPoints(), file,
                                                        [this](double aValue) { WriteElevationToCell(aValue); });
    });
}

// ---------------------------------------------------------------------------------------------
// Texts from the CAD selection

void TBrenlowButtonsFrm::MenuItemGetTextsClick()
{
    ActivateCadWindow();
    QString fileName;
    // The dump returns its result as the name of a file; an empty name means there is nothing to
    // read.
    DumpUstnElementCoordinates(fileName, 2, 1);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) {
        // The file is decoded with the code page of the CAD link, and as UTF-8 if Qt has no
        // decoder for it. Only one branch of the conditional runs, so the file is read once.
        QStringDecoder decoder(qPrintable(AnsiCodePageName(CadLinkCodePage)));
        const QString text = decoder.isValid() ? decoder.decode(file.readAll()) : QString::fromUtf8(file.readAll());
        // A file that ends with a line break leaves an empty last entry after the split, which
        // would otherwise count as a line.
        lines = text.split(QStringLiteral("\r\n"));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        file.close();
    }
    // Deletes the dump on every way out from here on, including a refusal and an error of the
    // sheet. The file is closed by now, as some platforms do not delete an open one.
    const auto removeFile = qScopeGuard([&fileName] { QFile::remove(fileName); });
    // One text takes two lines, its coordinates and its content, so fewer than two lines hold
    // nothing to write.
    if (lines.size() < 2)
        return;
    // The CAD window was brought forward above; this window comes back to the front so that the
    // question is seen.
    raise();
    activateWindow();
    if (VmMessageDlg(BrenlowLines(BrenlowMsg(
                         "msgGetTextsConfirmation",
                         QStringLiteral("Zaznaczone teksty zostaną wpisane w bieżącej kolumnie, począwszy od bieżącego wiersza.#13"
                                        "Współrzędne zaznaczonych tekstów zostaną wpisane w odpowiednie kolumny zgodnie z "
                                        "ustawieniami programu.#13Istniejące wartości zostaną zastąpione bez ostrzeżenia.#13"
                                        "Czy chcesz kontynuować?"))),
                     TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        Sheet().Refresh();
        int row = Sheet().ActiveRow();
        const int column = Sheet().ActiveCol();
        // Steps through pairs of lines, one sheet row for each pair. The bound i + 1 drops a last
        // line without a partner: five lines fill two rows.
        for (int i = 0; i + 1 < lines.size(); i += 2) {
            const QString &coordinates = lines.at(i);
            // Field 2 of the coordinate line goes into the northing column and field 1 into the
            // easting column, so the line has them in the opposite order to the sheet.
            Sheet().SetCellNumber(row, ColumnX, LooseStrToFloat(GetField(coordinates, 0, 2)));
            Sheet().SetCellNumber(row, ColumnX + 1, LooseStrToFloat(GetField(coordinates, 0, 1)));
            // Written after the coordinates, so if the active column is one of the coordinate
            // columns, the text is what remains in the cell.
            Sheet().SetCellText(row, column, lines.at(i + 1));
            ++row;
        }
        Sheet().SetFocus();
    } catch (const std::exception &) {
    }
}

// ---------------------------------------------------------------------------------------------
// Options

void TBrenlowButtonsFrm::MenuItemSetupClick()
{
    // Changed limits need no further step here, as ScanLimits reads the option fields again for
    // the next command.
    fOptions->exec();
}

void TBrenlowButtonsFrm::MenuItemCadSetupClick()
{
    ShowCadPlatformSettings(CadPlatform == cadNone);
}

void TBrenlowButtonsFrm::MenuItemAboutClick()
{
    TAboutBox box(this);
    box.exec();
}

// ---------------------------------------------------------------------------------------------
// The program's run

int RunBrenlowWindow(TBrenlowButtonsFrm &aWindow)
{
    const bool quitOnLastWindow = QApplication::quitOnLastWindowClosed();
    // The loop is to end with this window's Closed signal, not when Qt finds that the last window
    // has closed, for instance after the warning box of a failed start.
    QApplication::setQuitOnLastWindowClosed(false);
    // The queued connection delivers quit through the event loop, after the close event has been
    // completed.
    const QMetaObject::Connection ends =
        QObject::connect(&aWindow, &TBrenlowButtonsFrm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Runs FirstShow before it returns; a close requested there is waiting in the queue and is
    // handled as soon as exec starts.
    aWindow.show();
    const int result = QApplication::exec();
    // The window and the application may outlive this call, so the connection and the quit setting
    // are put back as they were; a second run would otherwise connect twice.
    QObject::disconnect(ends);
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    // Covers a loop that ended without the window's close event; after a normal close it is the
    // second call. The sheet is let go before an office started by this program is ended.
    TXlsConnector::Disconnect();
    EndUnoOfficeStartedHere();
    return result;
}
