// The road window; see RoadFrm.h.
#include "RoadFrm.h"

#include "AppIniFile.h"
#include "CadPointInput.h"
#include "CadViews.h"
#include "ControlState.h"
#include "Corvane.h"
#include "GeoTableAbstract.h"
#include "IniFiles.h"
#include "UserNumbers.h"
#include "Lang.h"
#include "LangUi.h"
#include "RvxDialogs.h"
#include "RvxUtils.h"
#include "StdDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Builds the road window, turns its fields into one settings record for the drawing tool, and
// shows the tool's results in two report grids. The drawing buttons start disabled and a
// successful axis pick enables them; each command then takes a fresh snapshot of the fields, hands
// it to Tool and refills both grids from the reports Tool holds. Opening the window loads the
// stored fields from the application's ini file and closing it writes them back, while the size of
// each page is kept under its own keys. Picks in the drawing temporarily drop the stay-on-top
// flag, which hides and shows the window again, so a guard flag keeps that from counting as a new
// opening.
QLineEdit *RoadEdit(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *edit = new QLineEdit(aText, aParent);
    edit->setObjectName(QLatin1String(aName));
    return edit;
}

// Returns the pointer with its own type, so a widget can be created, named and assigned to its
// typed member in one expression.
template <class T> T *RoadNamed(T *aWidget, const char *aName)
{
    aWidget->setObjectName(QLatin1String(aName));
    return aWidget;
}

// Gives no sign of unreadable text. Where bad input must be told apart from a number, use
// TryLooseStrToFloat, as DrawCrossbarsEvery does.
double RoadNumber(const QLineEdit *aEdit)
{
    return LooseStrToFloat(aEdit->text());
}

// A colour field: an integer, else the active colour (-1).
int RoadColor(const QLineEdit *aEdit)
{
    // toInt returns 0 on failure, and 0 is also an accepted colour, so only the flag separates the
    // two: " 7 " gives 7 and "0" gives 0, while an empty field, "red" or "-3" gives -1.
    bool ok = false;
    const int value = aEdit->text().trimmed().toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

struct TRoadPageDefault {
    int Width, Height;
};
// The sizes used until a page has stored its own. An index outside 0 to 2, -1 included, still gets
// a usable size from the default branch.
TRoadPageDefault RoadPageDefault(int aPage)
{
    switch (aPage) {
    case 0:
        return {200, 175};
    case 1:
        return {310, 470};
    case 2:
        return {359, 325};
    default:
        return {358, 352};
    }
}

// The name is built on the folder of the program path, so C:/App/prog.exe gives C:/App/Roads.ini.
QString RoadsIniFileName()
{
    return QFileInfo(GetAppProgramPath()).absoluteDir().filePath(QStringLiteral("Roads.ini"));
}

} // namespace

// The order matters: the pages are built first, then the stored controls are given their classes,
// and the signals are connected last, so that nothing done while building runs a handler.
TRoadFrm::TRoadFrm(QWidget *aParent) : QWidget(aParent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("RoadFrm"));
    setWindowTitle(QStringLiteral("Trasa"));
    auto *main = new QVBoxLayout(this);
    PageControl = RoadNamed(new QTabWidget(this), "PageControl");
    main->addWidget(PageControl);

    // Page 0: the commands.
    auto *commands = new QWidget;
    // The layout is installed on the page at once, so buttons created without a parent become
    // children of the page when they are added, and are deleted together with the window.
    auto *cl = new QVBoxLayout(commands);
    ButtonSelectRoadAxis = RoadNamed(new QPushButton(QStringLiteral("Wskaż linię trasy")), "ButtonSelectRoadAxis");
    ButtonDrawMileage = RoadNamed(new QPushButton(QStringLiteral("Kreśl opisy załamań i km")), "ButtonDrawMileage");
    ButtonDrawCrossbars = RoadNamed(new QPushButton(QStringLiteral("Kreśl poprzeczniki")), "ButtonDrawCrossbars");
    ButtonDrawCrossbarsArrow = RoadNamed(new QToolButton, "ButtonDrawCrossbarsArrow");
    // The arrow has no action of its own: pressing it opens the menu straight away, and the menu
    // item carries the command.
    ButtonDrawCrossbarsArrow->setPopupMode(QToolButton::InstantPopup);
    auto *arrowMenu = new QMenu(ButtonDrawCrossbarsArrow);
    QAction *segment = arrowMenu->addAction(QStringLiteral("Kreśl poprzeczniki co zadaną &odległość"));
    segment->setObjectName(QStringLiteral("MenuItemSegmentLength"));
    ButtonDrawCrossbarsArrow->setMenu(arrowMenu);
    ButtonRenumberCrossbars =
        RoadNamed(new QPushButton(QStringLiteral("Przenumeruj poprzeczniki")), "ButtonRenumberCrossbars");
    ButtonCrossbarsRefreshReport =
        RoadNamed(new QPushButton(QStringLiteral("Odśwież raport")), "ButtonCrossbarsRefreshReport");
    cl->addWidget(ButtonSelectRoadAxis);
    cl->addWidget(ButtonDrawMileage);
    auto *crossRow = new QHBoxLayout;
    crossRow->addWidget(ButtonDrawCrossbars, 1);
    crossRow->addWidget(ButtonDrawCrossbarsArrow);
    cl->addLayout(crossRow);
    cl->addWidget(ButtonRenumberCrossbars);
    cl->addWidget(ButtonCrossbarsRefreshReport);
    auto *startForm = new QFormLayout;
    EditStartKilometer = RoadEdit(commands, "EditStartKilometer", QStringLiteral("0,00"));
    startForm->addRow(QStringLiteral("Start:"), EditStartKilometer);
    CheckBoxStartAtEndOfLine = RoadNamed(new QCheckBox(QStringLiteral("Od końca")), "CheckBoxStartAtEndOfLine");
    startForm->addRow(CheckBoxStartAtEndOfLine);
    EditPrecision = RoadNamed(new QSpinBox, "EditPrecision");
    // The spin box itself keeps the precision within 0 to 3, so Settings can pass its value on
    // unchecked.
    EditPrecision->setRange(0, 3);
    EditPrecision->setValue(2);
    startForm->addRow(QStringLiteral("Precyzja:"), EditPrecision);
    cl->addLayout(startForm);
    cl->addStretch();
    PageControl->addTab(commands, QStringLiteral("Trasa"));

    // Page 1: descriptions and mileage, with their report.
    auto *desc = new QWidget;
    auto *dl = new QVBoxLayout(desc);
    CheckBoxDrawVerticesDescriptions =
        RoadNamed(new QCheckBox(QStringLiteral("Kreśl opisy punktów załamań")), "CheckBoxDrawVerticesDescriptions");
    CheckBoxDrawVerticesDescriptions->setChecked(true);
    dl->addWidget(CheckBoxDrawVerticesDescriptions);
    auto *side = new QGroupBox(QStringLiteral("Opis po stronie"));
    auto *sl = new QHBoxLayout(side);
    // Both radio buttons share the group box as parent, which makes them exclude each other.
    // Settings can therefore read the left one alone.
    RadioButtonDescToLeft = RoadNamed(new QRadioButton(QStringLiteral("lewej")), "RadioButtonDescToLeft");
    RadioButtonDescToRight = RoadNamed(new QRadioButton(QStringLiteral("prawej")), "RadioButtonDescToRight");
    RadioButtonDescToLeft->setChecked(true);
    sl->addWidget(RadioButtonDescToLeft);
    sl->addWidget(RadioButtonDescToRight);
    dl->addWidget(side);
    auto *pz = new QFormLayout;
    PzLayer = RoadEdit(desc, "PzLayer", QString());
    PzTh = RoadEdit(desc, "PzTh", QStringLiteral("1,6"));
    PzCo = RoadEdit(desc, "PzCo", QString());
    PzOCo = RoadEdit(desc, "PzOCo", QString());
    PzOd = RoadEdit(desc, "PzOd", QStringLiteral("40"));
    // WithPicker fills the button member passed to it by reference, so UpdateDescriptionControls
    // may use that member only after this row has been built.
    pz->addRow(QStringLiteral("Warstwa"), WithPicker(PzLayer, ButtonVerticesDescriptionsMatchTextProperties,
                                                   "ButtonVerticesDescriptionsMatchTextProperties",
                                                   TRoadPicker::VerticesDescriptionsText));
    pz->addRow(QStringLiteral("Wysokość tekstu"), PzTh);
    pz->addRow(QStringLiteral("Kolor tekstu"), PzCo);
    pz->addRow(QStringLiteral("Kolor odnośnika"),
               WithPicker(PzOCo, ButtonVerticesDescriptionsMatchLeaderProperties,
                          "ButtonVerticesDescriptionsMatchLeaderProperties", TRoadPicker::VerticesDescriptionsLeader));
    pz->addRow(QStringLiteral("Długość odnośnika"), PzOd);
    dl->addLayout(pz);
    CheckBoxDrawArcVerticesDescriptions = RoadNamed(new QCheckBox(QStringLiteral("Kreśl wierzchołki łuków")),
                                                    "CheckBoxDrawArcVerticesDescriptions");
    CheckBoxDrawArcVerticesDescriptions->setChecked(true);
    dl->addWidget(CheckBoxDrawArcVerticesDescriptions);
    auto *wl = new QFormLayout;
    WlLayer = RoadEdit(desc, "WlLayer", QString());
    WlOd = RoadEdit(desc, "WlOd", QStringLiteral("35"));
    wl->addRow(QStringLiteral("Warstwa"), WithPicker(WlLayer, ButtonArcVerticesDescriptionsMatchProperties,
                                                   "ButtonArcVerticesDescriptionsMatchProperties",
                                                   TRoadPicker::ArcVerticesDescriptions));
    wl->addRow(QStringLiteral("Długość odnośnika"), WlOd);
    dl->addLayout(wl);
    CheckBoxDrawMileage = RoadNamed(new QCheckBox(QStringLiteral("Kreśl kilometraż")), "CheckBoxDrawMileage");
    CheckBoxDrawMileage->setChecked(true);
    dl->addWidget(CheckBoxDrawMileage);
    auto *km = new QFormLayout;
    KmLayer = RoadEdit(desc, "KmLayer", QString());
    KmTh = RoadEdit(desc, "KmTh", QStringLiteral("1,25"));
    KmCo = RoadEdit(desc, "KmCo", QString());
    km->addRow(QStringLiteral("Warstwa"), WithPicker(KmLayer, ButtonMileageMatchTextProperties,
                                                   "ButtonMileageMatchTextProperties", TRoadPicker::MileageText));
    km->addRow(QStringLiteral("Wysokość tekstu"), KmTh);
    km->addRow(QStringLiteral("Kolor"), KmCo);
    dl->addLayout(km);
    GridL = RoadNamed(new QTableWidget(0, 4), "GridL");
    // RoadRowPoint finds the coordinates by the titles "X" and "Y", and FillReports writes the
    // cells in this same order; a change to the columns must be made in all three places.
    GridL->setHorizontalHeaderLabels({QStringLiteral("l.p."), QStringLiteral("X"), QStringLiteral("Y"),
                                      QStringLiteral("opis")});
    StatusL = RoadNamed(new QLabel, "StatusL");
    dl->addWidget(ReportTools(GridL, StatusL));
    PageControl->addTab(desc, QStringLiteral("Opisy i kilometraż"));

    // Page 2: crossbars and their report.
    auto *cross = new QWidget;
    auto *pl = new QVBoxLayout(cross);
    auto *po = new QFormLayout;
    PoOd = RoadEdit(cross, "PoOd", QStringLiteral("30"));
    PoLayer = RoadEdit(cross, "PoLayer", QString());
    PoTh = RoadEdit(cross, "PoTh", QStringLiteral("1,6"));
    PoTCo = RoadEdit(cross, "PoTCo", QString());
    PoLCo = RoadEdit(cross, "PoLCo", QString());
    po->addRow(QStringLiteral("Szerokość"), PoOd);
    po->addRow(QStringLiteral("Warstwa"), WithPicker(PoLayer, ButtonCrossbarsMatchTextProperties,
                                                   "ButtonCrossbarsMatchTextProperties", TRoadPicker::CrossbarsText));
    po->addRow(QStringLiteral("Wysokość tekstu"), PoTh);
    po->addRow(QStringLiteral("Kolor tekstu"), PoTCo);
    po->addRow(QStringLiteral("Kolor poprzecznika"), WithPicker(PoLCo, ButtonCrossbarsMatchProperties,
                                                              "ButtonCrossbarsMatchProperties",
                                                              TRoadPicker::CrossbarsLine));
    pl->addLayout(po);
    CheckBoxDrawCrossbarsOneAtATime = RoadNamed(new QCheckBox(QStringLiteral("Kreśl poprzeczniki pojedynczo")),
                                                "CheckBoxDrawCrossbarsOneAtATime");
    CheckBoxDrawCrossbarsOneAtATime->setChecked(true);
    CheckBoxCrossbarsCompleteTableHeights =
        RoadNamed(new QCheckBox(QStringLiteral("Uzupełnij tabelę raportu rzędnymi z bazy")),
                  "CheckBoxCrossbarsCompleteTableHeights");
    pl->addWidget(CheckBoxDrawCrossbarsOneAtATime);
    pl->addWidget(CheckBoxCrossbarsCompleteTableHeights);
    // Search distances of the height completion: kept with the settings, not shown.
    EditP2o = RoadEdit(cross, "EditP2o", QStringLiteral("10"));
    EditP2h = RoadEdit(cross, "EditP2h", QStringLiteral("1"));
    // The page is given as parent here because no layout takes these search fields; without it
    // nothing would own them.
    EditP2c = RoadNamed(new QSpinBox(cross), "EditP2c");
    EditP2c->setRange(1, 99);
    EditP2c->setValue(5);
    // A child that is in no layout would otherwise appear in the corner of the page, on top of the
    // other controls.
    EditP2o->hide();
    EditP2h->hide();
    EditP2c->hide();
    GridP = RoadNamed(new QTableWidget(0, 6), "GridP");
    // The six titles follow the order in which FillReports lists the fields of a crossbar row. X
    // and Y stand in other columns than in GridL, which is why they are looked up by title.
    GridP->setHorizontalHeaderLabels({QStringLiteral("l.p."), QStringLiteral("km"), QStringLiteral("m"),
                                      QStringLiteral("Z"), QStringLiteral("X"), QStringLiteral("Y")});
    StatusP = RoadNamed(new QLabel, "StatusP");
    pl->addWidget(ReportTools(GridP, StatusP));
    PageControl->addTab(cross, QStringLiteral("Poprzeczniki"));

    for (QPushButton *b : {ButtonDrawMileage, ButtonDrawCrossbars, ButtonRenumberCrossbars, ButtonCrossbarsRefreshReport})
        b->setEnabled(false);
    // Set apart from the loop because this is a QToolButton, and the loop's list holds only
    // QPushButton pointers.
    ButtonDrawCrossbarsArrow->setEnabled(false);
    // The classes the stored settings are kept under, shared with the other programs' files.
    for (QObject *control : StoredControls()) {
        // A control of a kind not named in this chain gets no class, so adding a new kind to
        // StoredControls calls for a branch here too.
        if (qobject_cast<QLineEdit *>(control))
            SetStoredControlClass(control, QStringLiteral("TEdit"));
        else if (qobject_cast<QCheckBox *>(control))
            SetStoredControlClass(control, QStringLiteral("TCheckBox"));
        else if (qobject_cast<QRadioButton *>(control))
            SetStoredControlClass(control, QStringLiteral("TRadioButton"));
        else if (qobject_cast<QSpinBox *>(control))
            SetStoredControlClass(control, QStringLiteral("TSpinEdit"));
    }

    connect(ButtonSelectRoadAxis, &QPushButton::clicked, this, &TRoadFrm::ButtonSelectRoadAxisClick);
    connect(ButtonDrawMileage, &QPushButton::clicked, this, &TRoadFrm::ButtonDrawMileageClick);
    connect(ButtonDrawCrossbars, &QPushButton::clicked, this, &TRoadFrm::ButtonDrawCrossbarsClick);
    connect(segment, &QAction::triggered, this, &TRoadFrm::ButtonSegmentLengthClick);
    connect(ButtonRenumberCrossbars, &QPushButton::clicked, this, &TRoadFrm::ButtonRenumberCrossbarsClick);
    connect(ButtonCrossbarsRefreshReport, &QPushButton::clicked, this, &TRoadFrm::ButtonCrossbarsRefreshReportClick);
    // clicked is sent for the user's clicks and not for setChecked, so the handler can take the
    // tick away without calling itself again.
    connect(CheckBoxCrossbarsCompleteTableHeights, &QCheckBox::clicked, this,
            &TRoadFrm::CheckBoxCrossbarsCompleteTableHeightsClick);
    connect(CheckBoxDrawVerticesDescriptions, &QCheckBox::clicked, this, &TRoadFrm::UpdateDescriptionControls);
    connect(CheckBoxDrawMileage, &QCheckBox::clicked, this, &TRoadFrm::UpdateDescriptionControls);
    connect(CheckBoxDrawArcVerticesDescriptions, &QCheckBox::clicked, this, &TRoadFrm::UpdateDescriptionControls);
    // Connected after the tabs were added, because adding the first tab already changes the
    // current page and would store a size before the window has a real one.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int aPage) {
        // At this moment fPage still names the page being left and the window still has that
        // page's size. Moving on to the new page first would store the old size under the wrong
        // page.
        StorePageSize(fPage);
        fPage = aPage;
        ApplyPageSize(aPage);
    });
}

TRoadFrm::~TRoadFrm() = default;

// Puts a field and its "<-" button side by side in a box and returns the box without a parent; the
// form row it is added to takes it over. Button is an output: the caller's member receives the new
// button.
QWidget *TRoadFrm::WithPicker(QLineEdit *aEdit, QToolButton *&Button, const char *aName, TRoadPicker aPicker)
{
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    Button = RoadNamed(new QToolButton(box), aName);
    Button->setText(QStringLiteral("<-"));
    l->addWidget(aEdit, 1);
    l->addWidget(Button);
    // The picker kind is captured by value because the connection outlives this call.
    connect(Button, &QToolButton::clicked, this, [this, aPicker] { MatchProperties(aPicker); });
    return box;
}

// Lets the user pick an element in the drawing through the PropertyPick hook and copies its
// properties to the fields that belong to the pressed button. Without a hook, or when the pick
// fails, the fields stay as they are.
void TRoadFrm::MatchProperties(TRoadPicker aPicker)
{
    TRoadPickedProperties picked;
    StayOnTop(false);
    const bool got = PropertyPick && PropertyPick(aPicker, picked);
    // Restored before the result is looked at, so a failed pick also leaves the window on top.
    StayOnTop(true);
    if (!got)
        return;
    activateWindow();
    // A negative colour becomes an empty field, which RoadColor reads back as -1, so "no own
    // colour" survives the round trip. Colour 0 is written as "0".
    const QString color = picked.Color >= 0 ? QString::number(picked.Color) : QString();
    // A text height is taken from a text only: an element that is no text leaves the size field.
    const auto takeText = [&](QLineEdit *aLayer, QLineEdit *aHeight, QLineEdit *aColor) {
        aLayer->setText(picked.Layer);
        // The comparison turns away zero, negative and NaN heights, and isfinite turns away
        // infinity, so a size already typed is replaced only by a usable one. Layer and colour are
        // copied in either case.
        if (picked.Height > 0 && std::isfinite(picked.Height))
            aHeight->setText(UserFloatToStr(picked.Height));
        aColor->setText(color);
    };
    switch (aPicker) {
    case TRoadPicker::VerticesDescriptionsText:
        takeText(PzLayer, PzTh, PzCo);
        break;
    case TRoadPicker::MileageText:
        takeText(KmLayer, KmTh, KmCo);
        break;
    case TRoadPicker::CrossbarsText:
        takeText(PoLayer, PoTh, PoTCo);
        break;
    // Only the layer is taken here, since this group has no colour or text height field. The two
    // line pickers below are the reverse and take only the colour.
    case TRoadPicker::ArcVerticesDescriptions:
        WlLayer->setText(picked.Layer);
        break;
    case TRoadPicker::VerticesDescriptionsLeader:
        PzOCo->setText(color);
        break;
    case TRoadPicker::CrossbarsLine:
        PoLCo->setText(color);
        break;
    }
}

// Prepares a report grid and its status label and returns both in one box, whose layout becomes
// their owner. The three actions belong to the grid and work on that grid, so both pages share
// this code.
QWidget *TRoadFrm::ReportTools(QTableWidget *aGrid, QLabel *aStatus)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    aGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    aGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy the grid builds its context menu from the actions added to it, so no menu
    // has to be made or shown by hand.
    aGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *csv = new QAction(QStringLiteral("Eksportuj tabelkę do CSV..."), aGrid);
    auto *show = new QAction(QStringLiteral("Pokaż na rysunku bieżący punkt"), aGrid);
    auto *find = new QAction(QStringLiteral("Znajdź punkt w tabelce najbliższy do klikniętego na rysunku"), aGrid);
    aGrid->addActions({csv, show, find});
    connect(csv, &QAction::triggered, this, [this, aGrid] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("CSV (*.csv)"));
        // A cancelled file dialog returns an empty name, and then nothing is written.
        if (!file.isEmpty())
            ExportGridToCsv(aGrid, file);
    });
    connect(show, &QAction::triggered, this, [this, aGrid] { ShowCurrentPoint(aGrid); });
    connect(find, &QAction::triggered, this, [this, aGrid] { FindPointInGrid(aGrid); });
    // The label is the context object, so the connection ends with it. A cell without an item
    // clears the label instead of leaving the text of the cell clicked before.
    connect(aGrid, &QTableWidget::cellClicked, aStatus, [aGrid, aStatus](int aRow, int aColumn) {
        const QTableWidgetItem *item = aGrid->item(aRow, aColumn);
        aStatus->setText(item ? item->text() : QString());
    });
    l->addWidget(aGrid, 1);
    l->addWidget(aStatus);
    return box;
}

// A copy of the fields at the moment of the call; later edits don't reach a command already
// started. Layer names are trimmed and an empty one is passed on empty, while an empty colour
// field becomes -1.
TRoadSettings TRoadFrm::Settings() const
{
    TRoadSettings s;
    s.Precision = EditPrecision->value();
    s.StartChainage = RoadNumber(EditStartKilometer);
    s.FromEnd = CheckBoxStartAtEndOfLine->isChecked();
    s.DrawDescriptions = CheckBoxDrawVerticesDescriptions->isChecked();
    s.DescToLeft = RadioButtonDescToLeft->isChecked();
    s.PzLayer = PzLayer->text().trimmed();
    s.PzTh = RoadNumber(PzTh);
    s.PzCo = RoadColor(PzCo);
    s.PzOCo = RoadColor(PzOCo);
    s.PzOd = RoadNumber(PzOd);
    s.DrawArcVertices = CheckBoxDrawArcVerticesDescriptions->isChecked();
    s.WlLayer = WlLayer->text().trimmed();
    s.WlOd = RoadNumber(WlOd);
    s.DrawMileage = CheckBoxDrawMileage->isChecked();
    s.KmLayer = KmLayer->text().trimmed();
    s.KmTh = RoadNumber(KmTh);
    s.KmCo = RoadColor(KmCo);
    s.PoOd = RoadNumber(PoOd);
    s.PoLayer = PoLayer->text().trimmed();
    s.PoTh = RoadNumber(PoTh);
    s.PoTCo = RoadColor(PoTCo);
    s.PoLCo = RoadColor(PoLCo);
    s.OneAtATime = CheckBoxDrawCrossbarsOneAtATime->isChecked();
    s.CompleteHeights = CheckBoxCrossbarsCompleteTableHeights->isChecked();
    s.P2o = RoadNumber(EditP2o);
    s.P2h = RoadNumber(EditP2h);
    return s;
}

// The one list that the constructor, the loading and the saving share, so a control added here is
// handled by all three. The start kilometre, its direction, the precision, the vertex description
// box and the height completion box are not in it: they keep their state only as long as the
// window object lives.
QList<QObject *> TRoadFrm::StoredControls() const
{
    return {PzLayer, PzTh,    PzCo,    PzOCo,   PzOd,  RadioButtonDescToLeft, CheckBoxDrawArcVerticesDescriptions,
            WlLayer, WlOd,    CheckBoxDrawMileage, KmLayer, KmTh, KmCo,       PoLayer,
            PoTh,    PoTCo,   PoLCo,   PoOd,    CheckBoxDrawCrossbarsOneAtATime, EditP2o, EditP2h,
            EditP2c};
}

void TRoadFrm::showEvent(QShowEvent *aEvent)
{
    // Shown again by StayOnTop around a pick: the settings the user typed stay as they are.
    if (fRestyling) {
        QWidget::showEvent(aEvent);
        return;
    }
    {
        // The result is remembered so that the file is closed only if this call opened it; an ini
        // file already in use by a caller stays open.
        const bool opened = OpenAppIniFile();
        // Without a file on disk there is nothing to read, and the controls keep the values the
        // constructor gave them.
        if (TIniFile *ini = AppIniFileObject(); ini && QFileInfo(ini->FileName()).isFile())
            ReadControlsState(*ini, StoredControls());
        if (opened)
            CloseAppIniFile();
    }
    // Read again at each real opening, so changes made to Roads.ini while the window was closed
    // take effect without restarting the program.
    Tool.ReadSettingsFile(RoadsIniFileName());
    TranslateForm(this, QStringLiteral("RoadFrm"));
    ApplyPageSize(PageControl->currentIndex());
    QWidget::showEvent(aEvent);
}

void TRoadFrm::closeEvent(QCloseEvent *aEvent)
{
    {
        const bool opened = OpenAppIniFile();
        // Unlike loading, saving does not ask whether the file is already on disk.
        if (TIniFile *ini = AppIniFileObject())
            WriteControlsState(*ini, StoredControls());
        if (opened)
            CloseAppIniFile();
    }
    // Brings the window back to the size stored for the current page, or to its default. Sizes are
    // written when the page changes, not here.
    ApplyPageSize(PageControl->currentIndex());
    QWidget::closeEvent(aEvent);
}

// Reads the size from the section RoadPageSize. Page 1, for example, uses the keys Page1Width and
// Page1Height and falls back to 310 by 470 if they are absent.
void TRoadFrm::ApplyPageSize(int aPage)
{
    const TRoadPageDefault d = RoadPageDefault(aPage);
    // These values also serve when there is no ini object at all, so the resize below has a size
    // in every case.
    int width = d.Width, height = d.Height;
    const bool opened = OpenAppIniFile();
    if (TIniFile *ini = AppIniFileObject()) {
        const QString page = QStringLiteral("Page") + QString::number(aPage);
        width = ini->ReadInteger(QStringLiteral("RoadPageSize"), page + QStringLiteral("Width"), d.Width);
        height = ini->ReadInteger(QStringLiteral("RoadPageSize"), page + QStringLiteral("Height"), d.Height);
    }
    if (opened)
        CloseAppIniFile();
    // The lower limit keeps a damaged entry from shrinking the window out of reach: a stored width
    // of 0 or -20 becomes 50.
    resize(std::max(width, 50), std::max(height, 50));
}

// Must run while the window still has the size that belongs to aPage, since it stores the current
// size whatever page is showing.
void TRoadFrm::StorePageSize(int aPage)
{
    const bool opened = OpenAppIniFile();
    if (TIniFile *ini = AppIniFileObject()) {
        const QString page = QStringLiteral("Page") + QString::number(aPage);
        // width() and height() leave out the window frame, just as resize() does, so a stored size
        // comes back without growing at each page change.
        ini->WriteInteger(QStringLiteral("RoadPageSize"), page + QStringLiteral("Width"), width());
        ini->WriteInteger(QStringLiteral("RoadPageSize"), page + QStringLiteral("Height"), height());
    }
    if (opened)
        CloseAppIniFile();
}

void TRoadFrm::UpdateDescriptionControls()
{
    const bool desc = CheckBoxDrawVerticesDescriptions->isChecked();
    const bool mileage = CheckBoxDrawMileage->isChecked();
    ButtonDrawMileage->setEnabled(desc || mileage);
    // The list type is spelled out because the pointers have different widget classes, from which
    // no common type could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButtonDescToLeft, RadioButtonDescToRight, PzLayer, PzTh,
                                                       PzCo, PzOCo, PzOd, CheckBoxDrawArcVerticesDescriptions,
                                                       ButtonVerticesDescriptionsMatchTextProperties,
                                                       ButtonVerticesDescriptionsMatchLeaderProperties})
        w->setEnabled(desc);
    // The arc fields depend on two boxes. With descriptions off they are greyed even if the arc
    // box is ticked, and the tick itself is kept for when descriptions are switched on again.
    const bool arcs = desc && CheckBoxDrawArcVerticesDescriptions->isChecked();
    WlLayer->setEnabled(arcs);
    WlOd->setEnabled(arcs);
    ButtonArcVerticesDescriptionsMatchProperties->setEnabled(arcs);
    for (QWidget *w : std::initializer_list<QWidget *>{KmLayer, KmTh, KmCo, ButtonMileageMatchTextProperties})
        w->setEnabled(mileage);
}

// Switches the flag without changing whether the window is seen: a visible window is shown again
// and a hidden one stays hidden. The fields are not reloaded, because show() delivers its event
// while the guard is still set.
void TRoadFrm::StayOnTop(bool aOn)
{
    // Must be read before the flag is changed, as the change itself hides the window.
    const bool visible = isVisible();
    // Changing the flag hides the window; showing it again is no new opening of the window.
    const QScopedValueRollback<bool> restyling(fRestyling, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, aOn);
    if (visible)
        show();
}

void TRoadFrm::ButtonSelectRoadAxisClick()
{
    StayOnTop(false);
    // The end to start from is read at the moment of the pick, so it has to be ticked before the
    // axis is chosen.
    const bool picked = Tool.SelectAxis(CheckBoxStartAtEndOfLine->isChecked());
    StayOnTop(true);
    // A failed or cancelled pick changes no button, so those enabled by an earlier pick remain
    // usable.
    if (picked) {
        fAxisPicked = true;
        for (QPushButton *b : {ButtonDrawMileage, ButtonDrawCrossbars, ButtonRenumberCrossbars, ButtonCrossbarsRefreshReport})
            b->setEnabled(true);
        ButtonDrawCrossbarsArrow->setEnabled(true);
    }
    activateWindow();
}

void TRoadFrm::ButtonDrawMileageClick()
{
    // Tool decides whether the question is asked. Only the Yes answer returns true; Cancel counts
    // as a refusal.
    Tool.DrawMileage(Settings(), [] {
        return VmMessageDlg(TranslateUserMsg(QStringLiteral("magRoad1"),
                                             QStringLiteral("Już raz kreślono opisy dla tej trasy. Czy na pewno kreślić?")),
                            TMsgDlgType::mtWarning, mbYes | mbCancel) == mrYes;
    });
    FillReports();
}

void TRoadFrm::ButtonDrawCrossbarsClick()
{
    StayOnTop(false);
    // A spacing of 0 means that none was given. DrawCrossbarsEvery lets only positive values
    // through, so the two ways of drawing cannot be confused.
    Tool.DrawCrossbars(Settings(), 0);
    StayOnTop(true);
    FillReports();
}

void TRoadFrm::ButtonSegmentLengthClick()
{
    TRvxInputQueryFrm query(this);
    QString caption = QStringLiteral("Kreśl poprzeczniki co zadaną &odległość");
    // The text is shared with the menu item, where the ampersand marks the shortcut letter; in a
    // window title it would be shown as a character.
    caption.remove(QLatin1Char('&'));
    query.setWindowTitle(caption);
    query.Label1->setText(TranslateUserMsg(QStringLiteral("msgButtonSegmentLength"), QStringLiteral("Długość odcinka")) +
                          QLatin1Char(':'));
    // Either sign of consent is enough: the command stops only if the dialog was not accepted and
    // its rslt flag is not set either.
    if (query.exec() != QDialog::Accepted && !query.rslt)
        return;
    DrawCrossbarsEvery(query.Edit1->text());
}

// Takes the spacing as text, so that parsing, checking and the warning stay in one place, apart
// from the dialog that asks for it.
void TRoadFrm::DrawCrossbarsEvery(const QString &aSpacing)
{
    double spacing = 0;
    // Written as !(spacing > 0) so that NaN is refused as well, as every comparison with NaN is
    // false. "25" goes on as 25, while "0", "-5" and an infinite value end in the warning and draw
    // nothing.
    if (!TryLooseStrToFloat(aSpacing.trimmed(), spacing) || !(spacing > 0) || !std::isfinite(spacing)) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("msgRoadBadSpacing"),
                                      QStringLiteral("Długość odcinka musi być liczbą dodatnią.")),
                     TMsgDlgType::mtWarning, mbOK);
        return;
    }
    Tool.DrawCrossbars(Settings(), spacing);
    FillReports();
}

void TRoadFrm::ButtonRenumberCrossbarsClick()
{
    // The message box is passed in as a function, so Tool can report a problem without knowing
    // about this window. The refresh command below does the same.
    Tool.RenumberCrossbars(Settings(), [](const QString &aText) { VmMessageDlg(aText, TMsgDlgType::mtWarning, mbOK); });
    FillReports();
}

void TRoadFrm::ButtonCrossbarsRefreshReportClick()
{
    Tool.RefreshCrossbarReport(Settings(),
                               [](const QString &aText) { VmMessageDlg(aText, TMsgDlgType::mtWarning, mbOK); });
    FillReports();
}

// Heights can be completed only from a table that has points. If no table is set, or First() finds
// no record, the tick is taken away at once.
void TRoadFrm::CheckBoxCrossbarsCompleteTableHeightsClick()
{
    if (!CheckBoxCrossbarsCompleteTableHeights->isChecked())
        return;
    bool hasPoint = false;
    if (GeoTable)
        hasPoint = GeoTable->First();
    if (!hasPoint)
        CheckBoxCrossbarsCompleteTableHeights->setChecked(false);
}

void TRoadFrm::FillReports()
{
    // The row count is set first because setItem needs an existing cell. It also removes
    // leftovers: after a report of five rows, one of three leaves exactly three, and an empty
    // report empties the grid.
    GridL->setRowCount(int(Tool.MileageReport.size()));
    for (int i = 0; i < int(Tool.MileageReport.size()); ++i) {
        const TMileageReportRow &r = Tool.MileageReport[size_t(i)];
        // The first column is counted here from 1, whereas the crossbar report brings its own
        // number in Lp.
        const QStringList cells{QString::number(i + 1), r.X, r.Y, r.Text};
        // The grid owns the items and deletes the one it replaces, so refilling needs no clean-up.
        for (int c = 0; c < cells.size(); ++c)
            GridL->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    GridP->setRowCount(int(Tool.Crossbars.Report.size()));
    for (int i = 0; i < int(Tool.Crossbars.Report.size()); ++i) {
        const TCrossbarReportRow &r = Tool.Crossbars.Report[size_t(i)];
        const QStringList cells{r.Lp, r.Km, r.M, r.Z, r.X, r.Y};
        for (int c = 0; c < cells.size(); ++c)
            GridP->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
}

// Writes the titles and all rows as semicolon-separated UTF-8 text and returns true only when the
// finished file is in place.
bool TRoadFrm::ExportGridToCsv(QTableWidget *aGrid, const QString &aFileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an earlier file of that name untouched.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Quotes only the cells that need it, doubling inner quotes first: a;b becomes "a;b" and 5"
    // becomes "5""". The other order would double the enclosing quotes too.
    const auto quoted = [](QString aText) {
        if (aText.contains(QLatin1Char(';')) || aText.contains(QLatin1Char('"'))) {
            aText.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            aText = QLatin1Char('"') + aText + QLatin1Char('"');
        }
        return aText;
    };
    QStringList lines;
    QStringList header;
    for (int c = 0; c < aGrid->columnCount(); ++c)
        header << quoted(aGrid->horizontalHeaderItem(c) ? aGrid->horizontalHeaderItem(c)->text() : QString());
    lines << header.join(QLatin1Char(';'));
    for (int r = 0; r < aGrid->rowCount(); ++r) {
        QStringList cells;
        // A cell without an item is written as an empty field, so each line keeps the same number
        // of columns as the header.
        for (int c = 0; c < aGrid->columnCount(); ++c)
            cells << quoted(aGrid->item(r, c) ? aGrid->item(r, c)->text() : QString());
        lines << cells.join(QLatin1Char(';'));
    }
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    // commit also fails if an earlier write failed, which is why the result of write is not
    // checked separately.
    return file.commit();
}

namespace {

// The northing and easting of a report row: columns "X" and "Y" of either grid.
bool RoadRowPoint(QTableWidget *aGrid, int aRow, double &North, double &East)
{
    // -1 means that the title has not been found. The search is needed because X and Y are columns
    // 1 and 2 of GridL but 4 and 5 of GridP.
    int xc = -1, yc = -1;
    for (int c = 0; c < aGrid->columnCount(); ++c) {
        const QString title = aGrid->horizontalHeaderItem(c) ? aGrid->horizontalHeaderItem(c)->text() : QString();
        if (title == QLatin1String("X"))
            xc = c;
        else if (title == QLatin1String("Y"))
            yc = c;
    }
    // This also covers a grid with no current row: for row -1 item() returns null, and the answer
    // is false.
    if (xc < 0 || yc < 0 || !aGrid->item(aRow, xc) || !aGrid->item(aRow, yc))
        return false;
    // North may already be set when East turns out to be unreadable, so callers may use the two
    // values only after a true result.
    return TryLooseStrToFloat(aGrid->item(aRow, xc)->text(), North) &&
           TryLooseStrToFloat(aGrid->item(aRow, yc)->text(), East);
}

} // namespace

void TRoadFrm::ShowCurrentPoint(QTableWidget *aGrid)
{
    double north = 0, east = 0;
    if (!RoadRowPoint(aGrid, aGrid->currentRow(), north, east))
        return;
    // The drawing window is brought forward first, so the user sees the view move to the point.
    ActivateCadWindow();
    ZoomCadCenter(north, east, 0, 1);
}

// Asks for a point in the drawing and selects the row nearest to it in plan. The height returned
// with the click plays no part in the distance.
void TRoadFrm::FindPointInGrid(QTableWidget *aGrid)
{
    double north = 0, east = 0, z = 0;
    if (GetCadPoint(TranslateUserMsg(QStringLiteral("msgClickPointToFindInTable"),
                                     QStringLiteral("Wskaż punkt, który chcesz odszukać w tabelce")) +
                        QLatin1Char(':'),
                    north, east, z) != 1)
        return;
    int best = -1;
    // Starting from the largest double lets the first readable row win the first comparison,
    // whatever its distance.
    double bestDistance = std::numeric_limits<double>::max();
    for (int r = 0; r < aGrid->rowCount(); ++r) {
        double n = 0, e = 0;
        if (!RoadRowPoint(aGrid, r, n, e))
            continue;
        // For a click at 100, 200 a row at 103, 204 gives a distance of 5.
        const double d = std::hypot(n - north, e - east);
        // The strict comparison keeps the first of several equally near rows, so duplicate points
        // select the topmost one.
        if (d < bestDistance) {
            bestDistance = d;
            best = r;
        }
        // Nothing can be nearer than an exact hit, so the remaining rows need not be read.
        if (d == 0)
            break;
    }
    activateWindow();
    // best is still -1 when the grid is empty or no row has readable coordinates; the selection is
    // then left as it was.
    if (best >= 0)
        aGrid->selectRow(best);
}
