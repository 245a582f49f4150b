/*
 * Shows CAD entities as a sortable, filterable table and ties it to the drawing: zoom, selection,
 * labels, record editing and export. A sort and filter proxy stands between model and grid, so row
 * numbers come in two kinds: the model and the services take model rows, the grid takes proxy
 * rows. The filter box, the CAD view switch and the saved filters all end in ApplyFilter, which
 * sets flags in the model and makes the proxy read them again. Rows are built at the first show or
 * by EnsureBuilt, not in the constructor. Open windows share one list and are found by caption.
 */
#include "CadTableView.h"

#include "CadClientMessages.h"
#include "CadCommandChannel.h"
#include "CadEntityObjects.h"
#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadShapeInput.h"
#include "CadViews.h"
#include "Clipboard.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "FilterManager.h"
#include "FilterManagerForm.h"
#include "Lang.h"
#include "PointListImpl.h"
#include "ScreenFit.h"
#include "SysErrors.h"
#include "WaitClock.h"

#include <QAction>
#include <QActionGroup>
#include <QShowEvent>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QCursor>
#include <QDrag>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

namespace {

// Holds weak pointers, so a window that is gone reads as null until the next destructor cleans the
// list. Loops must test each entry.
QList<QPointer<TfrmCadTableView>> &OpenTableForms()
{
    static QList<QPointer<TfrmCadTableView>> forms;
    return forms;
}

// Rows pass when the table's filter decision keeps them; sorting ignores case and follows the
// user's alphabet (Polish "Ł" between "L" and "M", not after "Z").
class TCadTableProxy : public QSortFilterProxyModel
{
public:
    explicit TCadTableProxy(QObject *aParent) : QSortFilterProxyModel(aParent)
    {
        setSortCaseSensitivity(Qt::CaseInsensitive);
        setSortLocaleAware(true);
    }
    // The proxy keeps its own row mapping and does not notice new flags in the model. This must be
    // called after SetRowsVisible, or the grid goes on showing the old rows.
    void Refilter() { invalidateRowsFilter(); }

protected:
    bool filterAcceptsRow(int aRow, const QModelIndex &) const override
    {
        // The cast is valid because the window gives this proxy a TCadTableModel as its source.
        // aRow is already a model row.
        const auto *model = static_cast<const TCadTableModel *>(sourceModel());
        return model->RowVisible(aRow);
    }
};

void ShowTableError(const QString &aText)
{
    CadClientMessageDlg(aText, TMsgDlgType::mtError, mbOK, 0);
}

QString ExceptionText(const std::exception &aError)
{
    // Exception carries its text as a QString; the text of other exceptions is converted from the
    // local 8-bit encoding.
    if (const auto *e = dynamic_cast<const Exception *>(&aError))
        return e->Message();
    return QString::fromLocal8Bit(aError.what());
}

void SendProgramBack()
{
    if (const auto client = GetCadClientApplication())
        client->AppSendToBack(true);
}

void BringProgramFront()
{
    if (const auto client = GetCadClientApplication())
        client->AppBringToFront(true);
}

} // namespace

// -----------------------------------------------------------------------------------------------
// The record editor

TfrmCadTableViewEdit::TfrmCadTableViewEdit(QWidget *aParent, TCadTableModel &aModel, int aRow,
                                           TOnCreateEditor aOnCreateEditor)
    : QDialog(aParent), fModel(aModel), fRow(aRow)
{
    setObjectName(QStringLiteral("frmCadTableViewEdit"));
    setWindowTitle(aModel.CellText(aRow, aModel.ColumnOf(QStringLiteral("EntityType"))) + QLatin1Char(' ')
                   + aModel.CellText(aRow, aModel.ColumnOf(QStringLiteral("PrimaryKey"))));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    int rows = 0;
    for (int c = 0; c < aModel.ColumnCount(); ++c) {
        const TCadTableColumn &column = aModel.Columns()[std::size_t(c)];
        // Skipped columns get no entry in Editors, so accept never passes a value for them to
        // PostRecord.
        if (column.ReadOnly || column.Layer)
            continue;
        auto *label = new QLabel(column.Title.isEmpty() ? column.Name : column.Title, this);
        auto *edit = new QLineEdit(aModel.CellText(aRow, c), this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(c));
        QWidget *editor = edit;
        // The callback gets the editor by reference. It may leave it, set it to null to drop the
        // column, or put another widget in its place. A replacement is shown in the form but stays
        // out of Editors, the map that accept reads.
        if (aOnCreateEditor)
            aOnCreateEditor(c, label, editor);
        if (!editor) {
            delete label;
            delete edit;
            continue;
        }
        if (editor != edit)
            delete edit;
        else
            Editors.insert(c, edit);
        editor->setFixedHeight(22);
        form->addRow(label, editor);
        ++rows;
        // textEdited reports typing but not setText, so OK stays disabled until the user changes
        // something. The button is created after this loop, which is fine because the lambda runs
        // only once the dialog is in use.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            connect(line, &QLineEdit::textEdited, this, [this] { ButtonOK->setEnabled(true); });
    }
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setEnabled(false);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, &TfrmCadTableViewEdit::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each line counts 24 pixels, with 52 more for the margin and the buttons: five fields give a
    // height of 172.
    resize(420, rows * 24 + 4 + 48);
}

void TfrmCadTableViewEdit::accept()
{
    // Collects every editor's text, changed or not, keyed by the model's column index.
    QHash<int, QString> values;
    for (auto it = Editors.cbegin(); it != Editors.cend(); ++it)
        values.insert(it.key(), it.value()->text());
    try {
        fModel.PostRecord(fRow, values);
    } catch (const std::exception &e) {
        // Writing back failed: the editor stays open with the user's values, Cancel drops them.
        LastError = ExceptionText(e);
        ShowTableError(LastError);
        return;
    }
    LastError.clear();
    // Closing comes only after PostRecord returned without an exception; the catch branch above
    // leaves the dialog open.
    QDialog::accept();
}

// -----------------------------------------------------------------------------------------------
// The attribute chooser of the labels

TfrmCadTableViewSelectProperty::TfrmCadTableViewSelectProperty(QWidget *aParent, const TCadTableModel &aModel,
                                                               bool aRowsSelected)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmCadTableViewSelectProperty"));
    setWindowTitle(QStringLiteral("Wybierz atrybut"));
    auto *layout = new QVBoxLayout(this);
    lstProperties = new QListWidget(this);
    lstProperties->setObjectName(QStringLiteral("lstProperties"));
    // The list holds column names, not titles, because DrawLabels passes the chosen text on as the
    // attribute name.
    for (const TCadTableColumn &column : aModel.Columns())
        if (!column.Layer && column.Name != QLatin1String("Handle") && column.Name != QLatin1String("PrimaryKey"))
            lstProperties->addItem(column.Name);
    layout->addWidget(lstProperties);
    CheckBoxEntitiesSelectedOnly = new QCheckBox(QStringLiteral("Tylko obiekty zaznaczone"), this);
    CheckBoxEntitiesSelectedOnly->setObjectName(QStringLiteral("CheckBoxEntitiesSelectedOnly"));
    // Can be ticked only when the caller had rows selected at the time the dialog was made.
    CheckBoxEntitiesSelectedOnly->setEnabled(aRowsSelected);
    layout->addWidget(CheckBoxEntitiesSelectedOnly);
    auto *buttons = new QHBoxLayout;
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setEnabled(false);
    ButtonCancel = new QPushButton(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(lstProperties, &QListWidget::currentRowChanged, this, [this](int aRow) { ButtonOK->setEnabled(aRow >= 0); });
    connect(lstProperties, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmCadTableViewSelectProperty"));
}

// -----------------------------------------------------------------------------------------------
// The window

TfrmCadTableView *TfrmCadTableView::ShowCadTableViewForEntities(const std::shared_ptr<ICadModelEntities> &entities,
                                                                const QString &TableTitle,
                                                                bool aSplitAttributesIntoColumns)
{
    // An open window with this caption wins and the entities passed in are not used. A caller that
    // needs to know which case it got must compare Model().Entities() with its own set.
    if (TfrmCadTableView *open = FindAndShowForm(TableTitle))
        return open;
    auto *form = new TfrmCadTableView(entities, aSplitAttributesIntoColumns);
    // The caption must be set before show(), since the first show takes it as the default name of
    // the filter group.
    form->setWindowTitle(TableTitle);
    form->show();
    return form;
}

TfrmCadTableView *TfrmCadTableView::FindAndShowForm(const QString &aCaption)
{
    // The caption is the key and is compared exactly, including case. The first window with it is
    // returned.
    for (const auto &form : OpenTableForms())
        if (form && form->windowTitle() == aCaption) {
            form->show();
            form->raise();
            return form;
        }
    return nullptr;
}

QList<TfrmCadTableView *> TfrmCadTableView::OpenForms()
{
    // Gives plain pointers to the windows alive now; they are good only until one of them closes.
    QList<TfrmCadTableView *> forms;
    for (const auto &form : OpenTableForms())
        if (form)
            forms << form;
    return forms;
}

// Creates the model, the proxy and all the controls but loads no rows. The object deletes itself
// on close, so callers must not delete it or keep its pointer past that.
TfrmCadTableView::TfrmCadTableView(const std::shared_ptr<ICadModelEntities> &aEntities, bool aSplitAttributesIntoColumns)
    : QWidget(nullptr, Qt::Window), fSplit(aSplitAttributesIntoColumns)
{
    setObjectName(QStringLiteral("frmCadTableView"));
    setAttribute(Qt::WA_DeleteOnClose);
    OpenTableForms() << QPointer<TfrmCadTableView>(this);
    fModel = new TCadTableModel(aEntities, aSplitAttributesIntoColumns, this);
    fProxy = new TCadTableProxy(this);
    fProxy->setSourceModel(fModel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    fToolBar = new QToolBar(this);
    layout->addWidget(fToolBar);
    // Takes only methods without parameters. The actions whose methods have a parameter are
    // connected through lambdas, because triggered would otherwise hand its checked state to that
    // parameter.
    const auto action = [this](const char *aName, const QString &aText, void (TfrmCadTableView::*aSlot)()) {
        auto *a = new QAction(aText, this);
        a->setObjectName(QString::fromLatin1(aName));
        if (aSlot)
            connect(a, &QAction::triggered, this, aSlot);
        return a;
    };
    actEdit = new QAction(QStringLiteral("Edycja bieżącego rekordu"), this);
    actEdit->setObjectName(QStringLiteral("actEdit"));
    connect(actEdit, &QAction::triggered, this, [this] { EditCurrentRecord(); });
    actZoom = new QAction(QStringLiteral("Zoom do obiektu"), this);
    actZoom->setObjectName(QStringLiteral("actZoom"));
    connect(actZoom, &QAction::triggered, this, [this] { ZoomToObject(false); });
    actZoomSelect = new QAction(QStringLiteral("Zoom do obiektu i zaznacz"), this);
    actZoomSelect->setObjectName(QStringLiteral("actZoomSelect"));
    connect(actZoomSelect, &QAction::triggered, this, [this] { ZoomToObject(true); });
    actSelectOnMap = action("actSelectOnMap", QStringLiteral("Zaznacz wszystkie (lub zaznaczone) na mapie"),
                            &TfrmCadTableView::SelectOnMap);
    actFindClicked = action("actFindClicked", QStringLiteral("Znajdź kliknięty obiekt w tabeli"),
                            &TfrmCadTableView::FindClickedObject);
    actLabels = new QAction(QStringLiteral("Kreśl etykiety"), this);
    actLabels->setObjectName(QStringLiteral("actLabels"));
    connect(actLabels, &QAction::triggered, this, [this] { DrawLabels(); });
    actSwitch = action("actSwitch", QStringLiteral("Przełącz się na inny zestaw danych opisowych."), &TfrmCadTableView::SwitchTable);
    actColumns = action("actColumns", QStringLiteral("Wybierz kolumny do wyświetlania/eksportu"), &TfrmCadTableView::ChooseColumns);
    actExport = action("actExport", QStringLiteral("Eksportuj do formatu zewnętrznego."), &TfrmCadTableView::ExportRows);
    actSelectedOnly = new QAction(QStringLiteral("Tylko zaznaczone"), this);
    actSelectedOnly->setObjectName(QStringLiteral("actSelectedOnly"));
    actSelectedOnly->setCheckable(true);
    actCopyCell = action("actCopyCell", QStringLiteral("Kopiuj wartość komórki do schowka"), &TfrmCadTableView::CopyCellToClipboard);
    actSelectAll = action("actSelectAll", QStringLiteral("Zaznacz wszystkie pozycje"), &TfrmCadTableView::SelectAllRows);
    actUnselectAll = action("actUnselectAll", QStringLiteral("Odznacz wszystkie pozycje"), &TfrmCadTableView::UnselectAllRows);
    actInvert = action("actInvert", QStringLiteral("Odwróć zaznaczenie"), &TfrmCadTableView::InvertSelection);
    actPolygon = action("actPolygon", QStringLiteral("Zaznacz wewnątrz wskazanego poligonu"), &TfrmCadTableView::SelectInsidePolygon);
    for (QAction *a : {actZoom, actZoomSelect, actSelectOnMap, actFindClicked, actLabels, actSwitch, actColumns})
        fToolBar->addAction(a);
    // The editor's button is not in the default layout; Enter in the grid opens it.
    actEdit->setVisible(false);
    fToolBar->addAction(actEdit);
    // The export menu: where to, the separator, quotes, titles, only the selected rows.
    mnuExport = new QMenu(this);
    mnuExport->setObjectName(QStringLiteral("mnuExport"));
    const auto radio = [this](QMenu *aMenu, QActionGroup *aGroup, const char *aName, const QString &aText) {
        QAction *a = aMenu->addAction(aText);
        a->setObjectName(QString::fromLatin1(aName));
        a->setCheckable(true);
        // The group is exclusive, as QActionGroup is by default, so checking one choice clears the
        // others. ExportSettings relies on this when it reads the first checked one.
        aGroup->addAction(a);
        return a;
    };
    QMenu *saveTo = mnuExport->addMenu(QStringLiteral("Zapisz do"));
    auto *saveToGroup = new QActionGroup(this);
    actSaveToFile = radio(saveTo, saveToGroup, "actSaveToFile", QStringLiteral("Pliku Csv"));
    actSaveToClipboard = radio(saveTo, saveToGroup, "actSaveToClipboard", QStringLiteral("Schowka Csv"));
    actSaveToSheet = radio(saveTo, saveToGroup, "actSaveToSheet", QStringLiteral("Arkusza kalkulacyjnego"));
    QMenu *separator = mnuExport->addMenu(QStringLiteral("Separator"));
    auto *separatorGroup = new QActionGroup(this);
    actSeparTab = radio(separator, separatorGroup, "actSeparTab", QStringLiteral("Tabulacja"));
    actSeparComma = radio(separator, separatorGroup, "actSeparComma", QStringLiteral("Przecinek"));
    actSeparSemicolon = radio(separator, separatorGroup, "actSeparSemicolon", QStringLiteral("Średnik"));
    actSeparSpace = radio(separator, separatorGroup, "actSeparSpace", QStringLiteral("Spacja"));
    actSeparPipe = radio(separator, separatorGroup, "actSeparPipe", QStringLiteral("Pipe"));
    actQuote = mnuExport->addAction(QStringLiteral("Użyj cudzysłowów"));
    actQuote->setObjectName(QStringLiteral("actQuote"));
    actQuote->setCheckable(true);
    actColumnTitles = mnuExport->addAction(QStringLiteral("Tytuły kolumn"));
    actColumnTitles->setObjectName(QStringLiteral("actColumnTitles"));
    actColumnTitles->setCheckable(true);
    mnuExport->addAction(actSelectedOnly);
    // The selection can change while the menu is closed, so whether the item can be used is worked
    // out at each opening.
    connect(mnuExport, &QMenu::aboutToShow, this, [this] { actSelectedOnly->setEnabled(!SelectedRows().empty()); });
    actExport->setMenu(mnuExport);
    fToolBar->addAction(actExport);
    {
        // Must come after all export actions exist, because ShowExportSettings checks and unchecks
        // them.
        TTableExportSettings settings;
        settings.Read();
        ShowExportSettings(settings);
    }

    // The CAD-view switch: only the entities that the CAD program's view shows.
    SwitchViewPortFilter = new QAction(QStringLiteral("Widoczne w oknie CAD"), this);
    SwitchViewPortFilter->setObjectName(QStringLiteral("SwitchViewPortFilter"));
    SwitchViewPortFilter->setCheckable(true);
    // triggered comes from the user's click and not from setChecked, so the setChecked inside
    // SetViewPortFilter does not call back here.
    connect(SwitchViewPortFilter, &QAction::triggered, this, [this](bool aDown) { SetViewPortFilter(aDown); });
    fToolBar->addAction(SwitchViewPortFilter);

    auto *filterRow = new QHBoxLayout;
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setClearButtonEnabled(true);
    filterRow->addWidget(EditFilter);
    // The filter menu: the box's commands, then the group's saved filters by name.
    mnuFilter = new QMenu(this);
    mnuFilter->setObjectName(QStringLiteral("mnuFilter"));
    actClearFilter = mnuFilter->addAction(QStringLiteral("Wyczyść pole filtrowania"), this, [this] { ClearFilter(); });
    actClearFilter->setObjectName(QStringLiteral("actClearFilter"));
    actExpressionEditor = mnuFilter->addAction(QStringLiteral("Edytor wyrażeń"), this, [this] { OpenExpressionEditor(); });
    actExpressionEditor->setObjectName(QStringLiteral("actExpressionEditor"));
    actEditBeforeApply = mnuFilter->addAction(QStringLiteral("Edytuj zanim zastosujesz"));
    actEditBeforeApply->setObjectName(QStringLiteral("actEditBeforeApply"));
    actEditBeforeApply->setCheckable(true);
    actManageFilters = mnuFilter->addAction(QStringLiteral("Zarządzaj filtrami"), this, [this] { ManageFilters(); });
    actManageFilters->setObjectName(QStringLiteral("actManageFilters"));
    mnuFilter->addSeparator();
    JvArrowButtonFilter = new QToolButton(this);
    JvArrowButtonFilter->setObjectName(QStringLiteral("JvArrowButtonFilter"));
    JvArrowButtonFilter->setArrowType(Qt::DownArrow);
    JvArrowButtonFilter->setPopupMode(QToolButton::InstantPopup);
    JvArrowButtonFilter->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }")); // the arrow is enough
    JvArrowButtonFilter->setMenu(mnuFilter);
    filterRow->addWidget(JvArrowButtonFilter);
    layout->addLayout(filterRow);

    grdMain = new QTableView(this);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->setModel(fProxy);
    grdMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No sort until the user clicks a title: the rows keep the entities' order.
    grdMain->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the column the header marks, so it has to follow the
    // line that clears the mark.
    grdMain->setSortingEnabled(true);
    grdMain->verticalHeader()->setDefaultSectionSize(17);
    grdMain->horizontalHeader()->setMinimumHeight(17);
    // The actions added to the grid below become its context menu, in the order they are added.
    grdMain->setContextMenuPolicy(Qt::ActionsContextMenu);
    actCellQuickFilter = action("actCellQuickFilter", QStringLiteral("Użyj komórki do szybkiego filtrowania"),
                                &TfrmCadTableView::UseCellForQuickFilter);
    actCellFilterValue = action("actCellFilterValue", QStringLiteral("Użyj komórki jako wartość filtru"),
                                &TfrmCadTableView::UseCellAsFilterValue);
    for (QAction *a : {actCopyCell, actCellQuickFilter, actCellFilterValue, actSelectAll, actUnselectAll, actInvert, actPolygon})
        grdMain->addAction(a);
    grdMain->installEventFilter(this);
    // While the expression editor is open a cell's text can be dragged into it.
    grdMain->viewport()->installEventFilter(this);
    layout->addWidget(grdMain);

    // Typing refilters after a pause; Enter at once. An "@" expression goes on Enter only: a
    // half-typed one would be told as wrong.
    tmrFilter = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, FilterDelayMs, [this] {
        if (!EditFilter->text().trimmed().startsWith(QLatin1Char('@')))
            ApplyFilter();
    });
    // Created idle: SetViewPortFilter starts it when the switch goes down. Each tick lets
    // ApplyFilter check whether the CAD view has moved.
    tmrFilter2 = WaitClock().CreateTimer(TWaitTimerKind::Repeating, ViewPortPeriodMs, [this] { ApplyFilter(); });
    // Reacts to typing only. Code that sets the text itself calls ApplyFilter directly and does
    // not wait for the pause.
    connect(EditFilter, &QLineEdit::textEdited, this, [this](const QString &aText) {
        if (aText.trimmed().startsWith(QLatin1Char('@')))
            tmrFilter->Stop();
        else
            tmrFilter->Start();
    });
    connect(EditFilter, &QLineEdit::returnPressed, this, [this] {
        tmrFilter->Stop();
        ApplyFilter();
    });
    connect(EditFilter, &QLineEdit::textChanged, this, [this](const QString &aText) {
        // The clear button empties the box: the filter goes at once.
        if (aText.isEmpty()) {
            tmrFilter->Stop();
            ApplyFilter();
        }
    });
    // The clear button is enabled only while the box holds text.
    if (auto *clear = EditFilter->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        // The action is looked up by the name Qt gives it internally. Should it not be found, the
        // box works as before, only without this enabling.
        clear->setEnabled(false);
        connect(EditFilter, &QLineEdit::textChanged, clear, [clear](const QString &aText) { clear->setEnabled(!aText.isEmpty()); });
    }
    resize(800, 500);
}

TfrmCadTableView::~TfrmCadTableView()
{
    // A window deleted without being closed has not had its closeEvent, so its timers are stopped
    // and its settings written here. After a normal close the flag keeps this from running again.
    if (!fDoClosed)
        CloseHandler();
    // The window's own entry is still set at this point and is removed by value; the second call
    // sweeps out entries of windows already gone.
    OpenTableForms().removeAll(QPointer<TfrmCadTableView>(this));
    OpenTableForms().removeAll(QPointer<TfrmCadTableView>());
}

void TfrmCadTableView::showEvent(QShowEvent *aEvent)
{
    // Building comes before the base handler, so the rows and column widths are there when the
    // window first appears.
    EnsureBuilt();
    QWidget::showEvent(aEvent);
    // A window wider than the screen would keep its tool bar's commands beyond the screen's
    // edge, with no overflow arrow to reach them.
    if (!aEvent->spontaneous())
        KeepWindowOnScreen(this);
}

// May be called any number of times; only the first call does the work. ShowLayerTableOfEntity
// uses it to have rows to search at once.
void TfrmCadTableView::EnsureBuilt()
{
    if (fBuilt)
        return;
    // Set before the work starts, so a second show during the build, for instance while an error
    // box is open, does not start another one. It also means that a failed build is not tried
    // again.
    fBuilt = true;
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmCadTableView"));
    SwitchViewPortFilter->setToolTip(TranslateUserMsg(QStringLiteral("cadtableviewOnlyInWindow"),
                                                      QStringLiteral("Pokazuj tylko widoczne w oknie CAD")));
    // A group name set earlier through SetFilterGroupName is kept; otherwise saved filters are
    // grouped under the caption the window has at this moment.
    if (fFilterGroupName.isEmpty())
        fFilterGroupName = windowTitle();
    BuildTable();
    if (fSplit)
        RebuildFilterMenu();
    else
        JvArrowButtonFilter->hide(); // the list has no fields for the saved filters; the box widens
}

void TfrmCadTableView::BuildTable()
{
    // Painting is off while the columns and rows change. Both the error path and the normal path
    // must turn it on again, or the grid would stay frozen.
    grdMain->setUpdatesEnabled(false);
    try {
        fModel->Build(fShowLayers);
    } catch (const std::exception &e) {
        grdMain->setUpdatesEnabled(true);
        ShowTableError(ExceptionText(e));
        return;
    }
    // Takes the flag back from the model, so the window and the model agree after the build.
    fShowLayers = fModel->ShowLayers();
    if (fModel->ColumnOf(QStringLiteral("Handle")) < 0 || !fSplit)
        actPolygon->setVisible(fSplit && fModel->ColumnOf(QStringLiteral("Handle")) >= 0);
    ApplyColumnVisibility();
    grdMain->setUpdatesEnabled(true);
    // Makes the first row current without selecting it. A selection would matter, because
    // SelectOnMap, the labels and the export treat selected rows differently from none.
    if (fProxy->rowCount() > 0)
        grdMain->selectionModel()->setCurrentIndex(fProxy->index(0, 0), QItemSelectionModel::NoUpdate);
}

// The model owns the hidden flags and the grid only mirrors them. Column numbers need no mapping,
// since the proxy filters rows and leaves the columns alone.
void TfrmCadTableView::ApplyColumnVisibility()
{
    for (int c = 0; c < fModel->ColumnCount(); ++c)
        grdMain->setColumnHidden(c, fModel->ColumnHidden(c));
}

void TfrmCadTableView::closeEvent(QCloseEvent *aEvent)
{
    CloseHandler();
    QWidget::closeEvent(aEvent);
}

void TfrmCadTableView::CloseHandler()
{
    fDoClosed = true;
    // Both timers call ApplyFilter, so they are stopped before the window goes away.
    tmrFilter->Stop();
    tmrFilter2->Stop();
    ExportSettings().Write();
}

void TfrmCadTableView::ShowExportSettings(const TTableExportSettings &aSettings)
{
    (aSettings.SaveTo == 2 ? actSaveToSheet : aSettings.SaveTo == 1 ? actSaveToClipboard : actSaveToFile)->setChecked(true);
    // The order follows the stored number, not the menu: 0 tab, 1 semicolon, 2 comma, 3 space, 4
    // pipe. ExportSettings must give back the same numbers, so the two have to be changed
    // together.
    QAction *const separators[] = {actSeparTab, actSeparSemicolon, actSeparComma, actSeparSpace, actSeparPipe};
    // A stored number out of range, such as 7 or -1, falls back to the tab.
    separators[aSettings.Separ >= 0 && aSettings.Separ <= 4 ? aSettings.Separ : 0]->setChecked(true);
    actQuote->setChecked(aSettings.Quote);
    actColumnTitles->setChecked(aSettings.ColNa);
    actSelectedOnly->setChecked(aSettings.SelExp);
    // No menu item shows the encoding. It is kept here so that writing the settings back at close
    // does not lose it.
    fExportEncoding = aSettings.Enc;
}

TTableExportSettings TfrmCadTableView::ExportSettings() const
{
    TTableExportSettings settings;
    // The reverse of ShowExportSettings: 2 for the spreadsheet, 1 for the clipboard and 0 for the
    // file, which is also the answer when nothing is checked.
    settings.SaveTo = actSaveToSheet->isChecked() ? 2 : actSaveToClipboard->isChecked() ? 1 : 0;
    settings.Separ = actSeparSemicolon->isChecked() ? 1
                     : actSeparComma->isChecked()   ? 2
                     : actSeparSpace->isChecked()   ? 3
                     : actSeparPipe->isChecked()    ? 4
                                                    : 0;
    settings.Quote = actQuote->isChecked();
    settings.ColNa = actColumnTitles->isChecked();
    settings.Enc = fExportEncoding;
    settings.SelExp = actSelectedOnly->isChecked();
    return settings;
}

bool TfrmCadTableView::ViewPortTimerActive() const
{
    return tmrFilter2->IsActive();
}

bool TfrmCadTableView::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Mouse events reach the grid's viewport and key events the grid itself, which is why both are
    // watched.
    if (aWatched == grdMain->viewport() && CellDragEvent(aEvent))
        return true;
    if (aWatched == grdMain && aEvent->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(aEvent);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && actEdit->isEnabled()) {
            EditCurrentRecord();
            return true;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

// Follows one gesture through three events: the press remembers the cell's text, the move starts
// the drag, the release forgets the text. True is returned only once a drag has run, so until then
// the grid handles its clicks and selection as usual.
bool TfrmCadTableView::CellDragEvent(QEvent *aEvent)
{
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(aEvent);
        fDragText.clear();
        const QModelIndex index = grdMain->indexAt(mouse->position().toPoint());
        // Text is remembered only for a left press on a cell while the expression editor is open.
        // In all other cases it stays empty, and the move branch then does nothing.
        if (mouse->button() == Qt::LeftButton && fFilterExprBuilder && index.isValid()) {
            fDragText = index.data().toString();
            fDragStart = mouse->position().toPoint();
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        fDragText.clear();
        return false;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(aEvent);
        if (fDragText.isEmpty())
            return false;
        // Ends the gesture when the button is no longer held or the editor was closed in the
        // meantime, as the release may not have been seen here.
        if (!(mouse->buttons() & Qt::LeftButton) || !fFilterExprBuilder) {
            fDragText.clear();
            return false;
        }
        // The drag starts once the mouse went 5 pixels either way; a shorter move still selects.
        const QPoint moved = mouse->position().toPoint() - fDragStart;
        // Both distances must be under 5 for the move to count as a click: (4, -4) is still one,
        // (5, 0) starts the drag.
        if (std::abs(moved.x()) < 5 && std::abs(moved.y()) < 5)
            return false;
        auto *drag = new QDrag(grdMain); // exec lets it go when done; the grid otherwise
        // The text is taken out before the drag runs. Mouse moves handled during exec then find it
        // empty and start no second drag.
        drag->setMimeData(MakeCellTextMimeData(std::exchange(fDragText, QString())));
        // With the callback set, the drag is handed to it and exec is not called here.
        if (OnStartCellDrag)
            OnStartCellDrag(*drag);
        else
            drag->exec(Qt::CopyAction);
        return true;
    }
    default:
        return false;
    }
}

int TfrmCadTableView::ModelRowOf(int aProxyRow) const
{
    // Proxy rows change with sorting and filtering, model rows do not. With model rows 0 to 2
    // shown in reverse, proxy row 0 gives model row 2.
    return fProxy->mapToSource(fProxy->index(aProxyRow, 0)).row();
}

std::vector<int> TfrmCadTableView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : grdMain->selectionModel()->selectedRows())
        rows.push_back(fProxy->mapToSource(index).row());
    // The selection model lists rows in the order of selecting; sorting gives ascending model
    // rows. Picking row 9 and then row 2 returns 2, 9. This is not the grid's order, so ExportRows
    // does not use it.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TfrmCadTableView::CurrentRow() const
{
    const QModelIndex current = grdMain->currentIndex();
    // -1 stands for no current cell, and callers test for it before asking the model anything.
    return current.isValid() ? fProxy->mapToSource(current).row() : -1;
}

void TfrmCadTableView::SetCurrentRow(int aRow)
{
    const QModelIndex index = fProxy->mapFromSource(fModel->index(aRow, 0));
    // A row that the filter hides, or one outside the model, has no place in the proxy. The
    // current cell then stays where it was.
    if (!index.isValid())
        return;
    grdMain->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    grdMain->scrollTo(index);
}

QStringList TfrmCadTableView::OtherTableCaptions() const
{
    QStringList captions;
    for (TfrmCadTableView *form : OpenForms())
        if (form != this)
            captions << form->windowTitle();
    return captions;
}

void TfrmCadTableView::ZoomToObject(bool aSelect)
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    // The current row decides here, not the selection, so one object is zoomed to even when many
    // rows are selected.
    ZoomToLinkedObject(fModel->RowHandle(row), true, false, aSelect);
}

void TfrmCadTableView::SelectOnMap()
{
    std::vector<int> rows = SelectedRows();
    // Without a selection the command takes all rows that pass the filter, not the whole table.
    if (rows.empty())
        rows = fModel->VisibleRows();
    QStringList handles;
    for (const int row : rows)
        handles << fModel->RowHandle(row);
    // Noted as a model row before the CAD call and set again afterwards, so the user's place in
    // the table is kept.
    const int current = CurrentRow();
    SelectCadEntitiesByHandles(handles);
    if (current >= 0)
        SetCurrentRow(current);
}

void TfrmCadTableView::FindClickedObject()
{
    QString handle;
    PickCadEntity(QStringLiteral("Wskaż obiekt do odszukania w tabeli:"), handle);
    // Runs before the handle is tested, so the program also returns to the front when nothing was
    // picked.
    BringProgramFront();
    if (handle.isEmpty())
        return;
    const int row = fModel->RowOfHandle(handle);
    // The entity must be in this table and also pass the present filter. A row that is filtered
    // out is treated like a missing one.
    if (row >= 0 && fModel->RowVisible(row)) {
        SetCurrentRow(row);
        return;
    }
    const int previous = CurrentRow();
    ShowCadPrompt(QString(), QStringLiteral("Nie znaleziono obiektu w tej tabeli"));
    if (previous >= 0)
        SetCurrentRow(previous);
    // Leads the user on to the table of the layer the entity lies on, opened in the same mode as
    // this one.
    ShowLayerTableOfEntity(handle, fSplit);
}

void TfrmCadTableView::DrawLabels(const std::function<bool(TfrmCadTableViewSelectProperty &)> &aChoose)
{
    const std::vector<int> selected = SelectedRows();
    TfrmCadTableViewSelectProperty chooser(this, *fModel, !selected.empty());
    bool ok = false;
    // A caller can supply the choice itself and so avoid the modal dialog. Its answer counts like
    // OK, but an attribute must still be current in the list.
    if (aChoose)
        ok = aChoose(chooser);
    else
        ok = chooser.exec() == QDialog::Accepted;
    if (!ok || !chooser.lstProperties->currentItem())
        return;
    const QString attribute = chooser.lstProperties->currentItem()->text();
    auto entities = std::make_shared<CmEntities>();
    // Uses the rows selected when the command began. Rows without an entity are left out.
    if (chooser.CheckBoxEntitiesSelectedOnly->isChecked() && !selected.empty()) {
        for (const int row : selected)
            if (const auto entity = fModel->EntityOfRow(row))
                entities->AddObj(entity, false);
    } else {
        // Takes the model's full entity set, so rows hidden by the filter get labels too.
        entities->AddObjects(fModel->Entities(), false);
    }
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return;
    const auto active = app->Get_ActiveDocument();
    if (!active)
        return;
    // The labels are first built in a separate document and brought into the drawing by one import
    // at the end. That document takes over the active layer, colour, linetype, lineweight and font
    // height, so the labels are made with the settings of the drawing they go to.
    const auto document = CmDocument::Create();
    if (const auto layer = active->Get_ActiveLayer())
        document->SetActiveLayer(layer->Get_Name());
    document->Set_ActiveColor(active->Get_ActiveColor());
    if (const auto linetype = active->Get_ActiveLinetype())
        document->SetActiveLinetype(linetype->Get_Name());
    document->Set_ActiveLineweight(active->Get_ActiveLineweight());
    document->Set_ActiveFontHeight(active->Get_ActiveFontHeight());
    document->SetVariable(QStringLiteral("TEXTSIZE"), active->Get_ActiveFontHeight());
    AddEntityLabels(document, entities, attribute, false);
    active->ImportEntities(document->Get_ModelSpace(), false, 0);
}

void TfrmCadTableView::SelectInsidePolygon()
{
    // Matched by BringProgramFront at the end. The method has no return in between, so a failed or
    // cancelled pick also brings the program back; an early return added here would break that.
    SendProgramBack();
    std::shared_ptr<ICadModelApplication> app;
    std::shared_ptr<ICadModelEntity> polygon;
    if (GetCadModelApplication(app, capAutomatic) && app
        && GetClosedPolygonEntity(app, TranslateUserMsg(QStringLiteral("msgPickPolygon"), QStringLiteral("Wskaż poligon")) + QLatin1Char(':'),
                                  polygon)
        && polygon) {
        const auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(polygon);
        // The search runs in a document for the table's own entities, not in whatever drawing is
        // active.
        const auto document = CreateDocumentForEntities(fModel->Entities());
        const auto set = document ? std::dynamic_pointer_cast<ICadModelSelectionSet>(
                                        document->Get_SelectionSets()->Add(QStringLiteral("TableSelection")))
                                  : nullptr;
        if (vertices && set) {
            auto outline = std::make_shared<TInterfacedPointList>();
            for (int i = 0; i < vertices->Get_VertexCount(); ++i)
                outline->AddPoint(vertices->Get_Vertex(i));
            // A closed outline does not repeat its first vertex, so it is added again to close the
            // ring: A, B, C, D becomes A, B, C, D, A.
            if (vertices->Get_Closed() && vertices->Get_VertexCount() > 0)
                outline->AddPoint(vertices->Get_Vertex(0));
            set->SelectByPolygon(7, outline);
            QItemSelection selection;
            for (int i = 0; i < set->Get_Count(); ++i) {
                const auto entity = set->Item(i);
                if (!entity)
                    continue;
                const int row = fModel->RowOfHandle(entity->Get_Handle());
                const QModelIndex index = fProxy->mapFromSource(fModel->index(row, 0));
                // Passes over entities that are not in the table and those whose row the filter
                // hides, as neither has a line in the grid.
                if (row >= 0 && index.isValid())
                    selection.select(index, index);
            }
            // Select without Clear adds to the rows already selected, so several polygons can be
            // used one after another. Rows widens each one-cell entry to its full row.
            grdMain->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            set->Delete();
        }
    }
    BringProgramFront();
}

void TfrmCadTableView::CopyCellToClipboard()
{
    const QModelIndex current = grdMain->currentIndex();
    // Copies the text as the grid displays it; without a current cell the clipboard is left as it
    // was.
    if (current.isValid())
        PlatformSetClipboardText(current.data().toString());
}

void TfrmCadTableView::SelectAllRows()
{
    // The grid sees only the proxy, so rows removed by the filter are not selected.
    grdMain->selectAll();
}

void TfrmCadTableView::UnselectAllRows()
{
    grdMain->clearSelection();
}

void TfrmCadTableView::InvertSelection()
{
    // Without rows there is no last index to span the range below.
    if (fProxy->rowCount() == 0)
        return;
    const QModelIndex current = grdMain->currentIndex();
    QItemSelection all(fProxy->index(0, 0), fProxy->index(fProxy->rowCount() - 1, fProxy->columnCount() - 1));
    // Toggling the full range flips each row: of rows 0 to 4 with 1 and 3 selected, 0, 2 and 4 end
    // up selected.
    grdMain->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    if (current.isValid())
        grdMain->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TfrmCadTableView::EditCurrentRecord(const std::function<void(TfrmCadTableViewEdit &)> &aDrive)
{
    const int row = CurrentRow();
    // Records can be edited only in table mode, where the attributes have columns of their own.
    if (row < 0 || !fSplit)
        return;
    TfrmCadTableViewEdit editor(this, *fModel, row);
    // With a callback the editor is shown without blocking and is destroyed when this method
    // returns, so the callback must finish its work with it before returning.
    if (aDrive) {
        editor.show();
        aDrive(editor);
        return;
    }
    editor.exec();
}

bool TfrmCadTableView::ReadViewPort(TCadPoint3D &aLowerLeft, TCadPoint3D &aUpperRight) const
{
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return false;
    const auto document = app->Get_ActiveDocument();
    const auto viewport = document ? document->Get_ActiveViewport() : nullptr;
    if (!viewport)
        return false;
    // The corners are written only when the answer is true. They are handed over as the viewport
    // gives them, and ApplyFilter puts them in order.
    aLowerLeft = viewport->GetLowerLeft();
    aUpperRight = viewport->GetUpperRight();
    return true;
}

void TfrmCadTableView::SetViewPortFilter(bool aDown)
{
    SwitchViewPortFilter->setChecked(aDown);
    // Forgetting the last text makes ApplyFilter treat a text in the box as new, so it filters
    // again although the user typed nothing.
    fPrevFilterText.clear();
    if (aDown)
        tmrFilter2->Start();
    else
        tmrFilter2->Stop();
    // Applies the change at once instead of at the first tick. The timer was set before this, and
    // ApplyFilter pauses it and then restores that state.
    ApplyFilter();
    SwitchViewPortFilter->setToolTip(
        aDown ? TranslateUserMsg(QStringLiteral("cadtableviewShowAll"), QStringLiteral("Pokazuj wszystkie"))
              : TranslateUserMsg(QStringLiteral("cadtableviewOnlyInWindow"), QStringLiteral("Pokazuj tylko widoczne w oknie CAD")));
}

// Decides first whether anything changed and only then filters. The answer is 1 when a filter was
// applied, -1 when the filter was taken off, and 0 when nothing changed or the text was refused.
int TfrmCadTableView::ApplyFilter()
{
    const bool timerWasOn = tmrFilter2->IsActive();
    // Keeps a tick from starting a second run inside this one, for instance while the error box is
    // open. The guard below restarts the timer on every way out, but only if it was running.
    tmrFilter2->Stop();
    const auto restoreTimer = qScopeGuard([&] {
        if (timerWasOn)
            tmrFilter2->Start();
    });

    const QString text = EditFilter->text();
    const bool switchDown = SwitchViewPortFilter->isChecked();
    const QString previousText = fPrevFilterText;
    const TCadPoint3D previousView[2] = {fViewPortSize[0], fViewPortSize[1]};
    const auto samePoint = [](const TCadPoint3D &a, const TCadPoint3D &b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
    int result = 0;
    TCadPoint3D lowerLeft{}, upperRight{};
    if (switchDown && ReadViewPort(lowerLeft, upperRight)
        && (!samePoint(lowerLeft, fViewPortSize[0]) || !samePoint(upperRight, fViewPortSize[1]) || text != fPrevFilterText)) {
        // Reached when the view could be read and either a corner or the text differs from the
        // last run. A tick with the same view and text therefore costs one reading of the view and
        // no filtering.
        fViewPortSize[0] = lowerLeft;
        fViewPortSize[1] = upperRight;
        result = 1;
    } else if (!text.isEmpty() && text != fPrevFilterText) {
        // Only a new text that is not empty counts here. With the switch down this branch is
        // reached when the view could not be read, and then the text is applied without a new
        // view.
        result = 1;
    } else if (fFiltered && text.isEmpty() && !switchDown) {
        // The box is empty and the switch is up, so the filter goes. The stored view is cleared as
        // well, and zero corners later mean that no view is known.
        fViewPortSize[0] = fViewPortSize[1] = TCadPoint3D{};
        result = -1;
    }
    fPrevFilterText = text;
    if (result == 0)
        return 0;

    // Stays empty when the filter is taken off, and is filled by the service with one flag per
    // model row when a filter is applied.
    std::vector<char> keep;
    if (result == 1) {
        QString error;
        if (!CadTableRowServices().Filter(*fModel, text, keep, error)) {
            // The rows stay as they were; the same text entered again is told again.
            fPrevFilterText = previousText;
            fViewPortSize[0] = previousView[0];
            fViewPortSize[1] = previousView[1];
            LastFilterError = error;
            ShowTableError(error);
            return 0;
        }
        // With the switch down only the entities inside or crossing the view stay (without a view
        // read from the CAD program the text decides alone).
        const bool viewKnown = !samePoint(fViewPortSize[0], TCadPoint3D{}) || !samePoint(fViewPortSize[1], TCadPoint3D{});
        if (switchDown && viewKnown) {
            // The corners are sorted on each axis, so it does not matter which one was read first:
            // (10, 5) and (2, 8) give a low corner of (2, 5) and a high one of (10, 8).
            const TCadPoint3D lo{std::min(fViewPortSize[0].X, fViewPortSize[1].X), std::min(fViewPortSize[0].Y, fViewPortSize[1].Y),
                                 std::min(fViewPortSize[0].Z, fViewPortSize[1].Z)};
            const TCadPoint3D hi{std::max(fViewPortSize[0].X, fViewPortSize[1].X), std::max(fViewPortSize[0].Y, fViewPortSize[1].Y),
                                 std::max(fViewPortSize[0].Z, fViewPortSize[1].Z)};
            for (int r = 0; r < int(keep.size()); ++r) {
                // Rows the text has already rejected need no geometry test, which leaves the
                // slower check to the rest.
                if (!keep[std::size_t(r)])
                    continue;
                const auto entity = fModel->EntityOfRow(r);
                // The view can only narrow the choice the text made. A row without an entity has
                // no position and drops out.
                keep[std::size_t(r)] = entity && (entity->IsInsideRect(lo, hi) || entity->IsCrossingRect(lo, hi)) ? 1 : 0;
            }
        }
    }
    LastFilterError.clear();
    fFiltered = result == 1;
    grdMain->setUpdatesEnabled(false);
    // The flags must be in the model before the proxy is told to refilter, because
    // filterAcceptsRow reads them from there.
    fModel->SetRowsVisible(keep);
    static_cast<TCadTableProxy *>(fProxy)->Refilter();
    grdMain->setUpdatesEnabled(true);
    // The previous current row may be gone, so the first remaining one becomes current, again
    // without being selected.
    if (fProxy->rowCount() > 0)
        grdMain->selectionModel()->setCurrentIndex(fProxy->index(0, 0), QItemSelectionModel::NoUpdate);
    return result;
}

void TfrmCadTableView::SetFilterGroupName(const QString &aName)
{
    // Set before the first show, this name replaces the caption that EnsureBuilt would otherwise
    // use.
    fFilterGroupName = aName;
    RebuildFilterMenu();
}

void TfrmCadTableView::RebuildFilterMenu()
{
    // Removes only the entries added by an earlier run. The fixed commands above the separator are
    // not in this list and stay.
    for (QAction *item : std::as_const(fSavedFilterActions)) {
        mnuFilter->removeAction(item);
        delete item;
    }
    fSavedFilterActions.clear();
    std::vector<TFilterEntry> filters;
    TFilterManager::GetValues(fFilterGroupName, filters);
    // By name as the user reads it: ignoring case, Polish letters beside their base letters.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so names that compare equal, such as two that differ only in case, keep
    // the order in which the manager gave them.
    std::stable_sort(filters.begin(), filters.end(),
                     [&collator](const TFilterEntry &a, const TFilterEntry &b) { return collator.compare(a.Name, b.Name) < 0; });
    for (const TFilterEntry &filter : filters) {
        QString text = filter.Name;
        text.replace(QLatin1Char('&'), QLatin1String("&&")); // the name as it is, no hot key
        // The lambda keeps its own copy of the real name, as the list ends with this method. A
        // filter called A&B is listed as A&&B, yet looked up as A&B.
        const QString name = filter.Name;
        fSavedFilterActions << mnuFilter->addAction(text, this, [this, name] { ApplySavedFilter(name); });
    }
}

QStringList TfrmCadTableView::FieldNames() const
{
    QStringList names;
    // Gives the model's names and not the titles, because these are what expressions and saved
    // filters refer to.
    for (int c = 0; c < fModel->ColumnCount(); ++c)
        names << fModel->ColumnName(c);
    return names;
}

void TfrmCadTableView::ClearFilter()
{
    tmrFilter->Stop();
    // Emptying a filled box already applies the filter through the textChanged handler. The call
    // below covers a box that was empty before, when no such signal comes.
    EditFilter->clear();
    ApplyFilter();
}

void TfrmCadTableView::ApplySavedFilter(const QString &aName)
{
    // The expression is read at the moment of use, so a filter changed since the menu was built is
    // applied in its new form.
    const QString value = TFilterManager::GetValue(fFilterGroupName, aName);
    // In this mode the filter is only loaded into the editor. The box and the rows stay as they
    // are until the user applies it there.
    if (actEditBeforeApply->isChecked()) {
        TfrmFilterManagerFormExp *editor = ShowExpressionEditor(false);
        editor->SetSimple(false);
        editor->SetValue(value);
        editor->SetFilterName(aName, false);
        return;
    }
    // An unknown or empty filter is ignored; otherwise the box would hold a lone @ with no
    // expression after it.
    if (value.isEmpty())
        return;
    tmrFilter->Stop();
    // The @ marks the text as an expression for the filter service; saved filters are stored
    // without it.
    EditFilter->setText(QLatin1Char('@') + value);
    ApplyFilter();
}

TfrmFilterManagerFormExp *TfrmCadTableView::OpenExpressionEditor()
{
    // Passing true lets an expression applied from this command also be saved when it has a name;
    // the other two ways into the editor pass false.
    TfrmFilterManagerFormExp *editor = ShowExpressionEditor(true);
    editor->SetFilterName(editor->FilterName(), true);
    return editor;
}

void TfrmCadTableView::UseCellForQuickFilter()
{
    const QModelIndex current = grdMain->currentIndex();
    if (!current.isValid())
        return;
    // A pause still running from earlier typing is cancelled, since the filter is applied directly
    // two lines further on.
    tmrFilter->Stop();
    EditFilter->setText(current.data().toString());
    ApplyFilter();
}

void TfrmCadTableView::UseCellAsFilterValue()
{
    const QModelIndex current = grdMain->currentIndex();
    if (!current.isValid())
        return;
    ShowExpressionEditor(false)->AppendQuotedValue(current.data().toString());
}

TfrmFilterManagerFormExp *TfrmCadTableView::ShowExpressionEditor(bool aStore)
{
    // One editor serves the window at a time. A second request reuses the open one with whatever
    // the user has typed, and the field list is filled only when the editor is created.
    if (!fFilterExprBuilder) {
        auto *editor = new TfrmFilterManagerFormExp(this);
        for (const QString &field : FieldNames())
            editor->AddAttribute(field);
        // Closed in any way: the window forgets it and it goes (OnSave still runs before that).
        editor->OnCloseWindow = [this](TfrmFilterManagerFormExp *aEditor) {
            // The pointer is cleared only if it still refers to the editor being closed. This is
            // also what ends cell dragging, which depends on it.
            if (fFilterExprBuilder == aEditor)
                fFilterExprBuilder = nullptr;
            // Deletion is put off because this callback runs from within the editor's own closing.
            aEditor->deleteLater();
        };
        fFilterExprBuilder = editor;
    }
    TfrmFilterManagerFormExp *editor = fFilterExprBuilder;
    // Set again on each call, so the latest command decides about saving. An editor opened to save
    // and then reused for a cell value no longer saves its expression.
    editor->OnSave = [this, aStore](TfrmFilterManagerFormExp *aEditor) { ExpressionApplied(aEditor, aStore); };
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

void TfrmCadTableView::ExpressionApplied(TfrmFilterManagerFormExp *aEditor, bool aStore)
{
    const QString value = aEditor->Value();
    // A simple text goes into the box unchanged, while an expression gets the @ in front. Only
    // expressions can be saved, and only with a name.
    if (aEditor->Simple()) {
        EditFilter->setText(value);
    } else {
        if (aStore && !aEditor->FilterName().isEmpty()) {
            TFilterManager::AddFilter(fFilterGroupName, aEditor->FilterName(), value);
            // The new filter has to appear in the menu at once, which otherwise is built only once
            // at the start.
            RebuildFilterMenu();
        }
        EditFilter->setText(QLatin1Char('@') + value);
    }
    tmrFilter->Stop();
    ApplyFilter();
}

void TfrmCadTableView::ManageFilters(const std::function<int(TfrmFilterManager &)> &aRun)
{
    TfrmFilterManager manager(this);
    manager.ShowOnly(fFilterGroupName, FieldNames());
    const int result = aRun ? aRun(manager) : manager.exec();
    // A manager closed without OK leaves the menu as it was.
    if (result == QDialog::Accepted)
        RebuildFilterMenu();
}

void TfrmCadTableView::ExportRows()
{
    const TTableExportSettings settings = ExportSettings();
    const bool timerWasOn = tmrFilter2->IsActive();
    // The save dialog can stay open for long; with the timer stopped, no tick changes the rows
    // during the export.
    tmrFilter2->Stop();
    // In the grid's order (it may be sorted), the selected rows alone when asked and any are.
    const QItemSelectionModel *selection = grdMain->selectionModel();
    // The setting alone is not enough: when no row is selected, all rows shown are exported.
    const bool onlySelected = settings.SelExp && !selection->selectedRows().isEmpty();
    std::vector<int> rows;
    // Goes through the proxy from top to bottom and turns each line into its model row. If the
    // grid shows model rows 4, 0, 2 in that order, the service gets 4, 0, 2.
    for (int r = 0; r < fProxy->rowCount(); ++r)
        if (!onlySelected || selection->isRowSelected(r, QModelIndex()))
            rows.push_back(ModelRowOf(r));
    QString error;
    const bool done = CadTableRowServices().Export(*fModel, rows, settings, error);
    if (timerWasOn)
        tmrFilter2->Start();
    // The timer is already running again by now, so it does not wait for the user to close the
    // error box.
    if (!done)
        ShowTableError(error);
}

void TfrmCadTableView::ChooseColumns()
{
    QMenu menu(this);
    for (int c = 0; c < fModel->ColumnCount(); ++c) {
        QAction *item = menu.addAction(fModel->ColumnTitle(c));
        item->setCheckable(true);
        item->setChecked(!fModel->ColumnHidden(c));
        // The flag is changed in the model and the grid together: the export reads it from the
        // model, while the grid keeps its own. A column's number stays the same when others are
        // hidden.
        connect(item, &QAction::toggled, this, [this, c](bool aOn) {
            fModel->SetColumnHidden(c, !aOn);
            grdMain->setColumnHidden(c, !aOn);
        });
    }
    menu.exec(QCursor::pos());
}

void TfrmCadTableView::SwitchTable()
{
    QMenu menu(this);
    for (const QString &caption : OtherTableCaptions())
        menu.addAction(caption);
    if (QAction *chosen = menu.exec(QCursor::pos()))
        FindAndShowForm(chosen->text());
}

// -----------------------------------------------------------------------------------------------
// The table of a picked entity's layer

namespace {

std::shared_ptr<ICadModelEntities> &LayerTableDrawing()
{
    // The drawing of the first request is kept for all later ones, even if another document
    // becomes active, until ResetLayerTableDrawing is called.
    static std::shared_ptr<ICadModelEntities> drawing;
    return drawing;
}

} // namespace

void ResetLayerTableDrawing()
{
    // Lets go of the drawing; the next request takes the model space of the document active then.
    LayerTableDrawing().reset();
}

TfrmCadTableView *ShowLayerTableOfEntity(const QString &aHandle, bool aSplitAttributesIntoColumns)
{
    auto &drawing = LayerTableDrawing();
    if (!drawing) {
        std::shared_ptr<ICadModelApplication> app;
        if (!GetCadModelApplication(app, capAutomatic) || !app || !app->Get_ActiveDocument())
            return nullptr;
        drawing = app->Get_ActiveDocument()->Get_ModelSpace();
    }
    if (!drawing)
        return nullptr;
    const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(drawing->HandleToObject(aHandle));
    // A handle that the kept drawing does not know gives null, and no window is opened.
    if (!entity)
        return nullptr;
    const QString layer = entity->Get_LayerName();
    // The layer's name is the caption and thus the key: a table already open for this layer is
    // reused, and the entities are collected only when there is none.
    TfrmCadTableView *form = TfrmCadTableView::FindAndShowForm(layer);
    if (!form) {
        std::shared_ptr<ICadModelEntities> onLayer;
        GetEntitiesOnLayer(layer, drawing, onLayer);
        form = TfrmCadTableView::ShowCadTableViewForEntities(onLayer, layer, aSplitAttributesIntoColumns);
    }
    // The rows must exist before the handle is looked up. For a window already built this does
    // nothing.
    form->EnsureBuilt();
    const int row = form->Model().RowOfHandle(aHandle);
    // When the entity has no row in the table, for instance in a reused window with an older set,
    // the first row is used instead.
    form->SetCurrentRow(row >= 0 ? row : 0);
    return form;
}
