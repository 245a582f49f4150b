/*
 * Runs a dialog with a filterable list of names, used in two ways. In query mode each selected
 * name goes, with the source entities, to a callback, and the results are opened as tables or
 * selected on the map. After SetLayerSelector the same buttons just close the dialog with a result
 * code, and the static selector function turns that code into a layer name. Both static entry
 * points split a document's layer list into the names shown. The full list is kept apart from the
 * visible rows, so each filter run rebuilds the rows from it and drops the selection.
 */
#include "EntityQueriesView.h"

#include "CadClientMessages.h"
#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadReadBack.h"
#include "CadTableView.h"
#include "CorvaneModelApplicationImpl.h"
#include "Lang.h"
#include "WaitClock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TfrmEntityQueriesView::TfrmEntityQueriesView(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmEntityQueriesView"));
    auto *layout = new QVBoxLayout(this);
    EditFilter = new QLineEdit(this);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setToolTip(QStringLiteral("Wpisz tekst i naciśnij Enter"));
    layout->addWidget(EditFilter);
    lstQueries = new QListWidget(this);
    lstQueries->setObjectName(QStringLiteral("lstQueries"));
    lstQueries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(lstQueries);
    auto *buttons = new QHBoxLayout;
    btnSelectOnMap = new QPushButton(QStringLiteral("Zaznacz na mapie"), this);
    btnSelectOnMap->setObjectName(QStringLiteral("btnSelectOnMap"));
    btnShowTables = new QPushButton(QStringLiteral("Pokaż tabele obiektów"), this);
    btnShowTables->setObjectName(QStringLiteral("btnShowTables"));
    btnClose = new QPushButton(QStringLiteral("Zamknij"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSelectOnMap);
    buttons->addWidget(btnShowTables);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Push buttons in a QDialog are auto-default, so Enter in the filter box would also click one
    // of them. Turning that off leaves Enter to the filter.
    btnShowTables->setAutoDefault(false);
    btnSelectOnMap->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    connect(btnShowTables, &QPushButton::clicked, this, [this] {
        if (FIsLayerSelector)
            accept();
        else
            ShowTables();
    });
    connect(btnSelectOnMap, &QPushButton::clicked, this, [this] {
        // The code is 2, as QDialog::Accepted is 1; ShowCadTableViewLayersSelector tests for the
        // same sum.
        if (FIsLayerSelector)
            done(int(QDialog::Accepted) + 1); // "Yes": pick the layer on the map
        else
            SelectOnMap();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstQueries, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // A double click closes the dialog as accepted in both modes. In query mode the tables are
    // opened first, while the selection can still be read.
    connect(lstQueries, &QListWidget::itemDoubleClicked, this, [this] {
        if (!FIsLayerSelector)
            ShowTables();
        if (!lstQueries->selectedItems().isEmpty())
            accept();
    });
    fFilterTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 1500, [this] { ApplyFilter(); });
    // textEdited fires on typing, not on setText, so text set by the program doesn't start the
    // delayed filtering.
    connect(EditFilter, &QLineEdit::textEdited, this, [this] { fFilterTimer->Start(); });
    connect(EditFilter, &QLineEdit::returnPressed, this, [this] {
        // Enter filters at once. A tick still pending would refill the list again and wipe a
        // selection made in the meantime.
        fFilterTimer->Stop();
        ApplyFilter();
    });
    resize(360, 420);
    // Comes last so that the form handed over already has its child widgets, with their object
    // names and Polish default texts.
    GlobalLanguage()->Translate(this, QStringLiteral("TfrmEntityQueriesView"));
}

TfrmEntityQueriesView::~TfrmEntityQueriesView() = default;

// Can be called again to replace the content: text already in the filter box applies to the new
// names too. The shared pointer keeps the source entities alive as long as the dialog holds it.
void TfrmEntityQueriesView::SetQueries(const QString &ListTitle, const QStringList &Queries,
                                       const std::shared_ptr<ICadModelEntities> &srcEntities,
                                       TExecuteQueryProc aExecuteQueryProc)
{
    fSrcQueries = Queries;
    setWindowTitle(ListTitle);
    fsrcEntities = srcEntities;
    ExecuteQueryProc = std::move(aExecuteQueryProc);
    FillList();
}

void TfrmEntityQueriesView::FillList()
{
    // The whole filter is raised, national letters included, so that "łąka" finds "ŁĄKA".
    const QString filter = EditFilter->text().toUpper();
    // Clearing removes the selection along with the rows, so the buttons are recomputed at the end
    // and stay disabled until a row is chosen again.
    lstQueries->clear();
    for (const QString &query : fSrcQueries)
        if (filter.isEmpty() || query.toUpper().contains(filter))
            lstQueries->addItem(query);
    UpdateButtons();
}

void TfrmEntityQueriesView::ApplyFilter()
{
    FillList();
}

void TfrmEntityQueriesView::UpdateButtons()
{
    const bool any = !lstQueries->selectedItems().isEmpty();
    btnShowTables->setEnabled(any);
    // Picking a layer on the map needs no row in the list, so the selector keeps this button
    // usable with nothing selected.
    btnSelectOnMap->setEnabled(any || FIsLayerSelector);
}

// Walks the rows from top to bottom, so names come out in list order whatever order they were
// clicked in. It appends without clearing, so callers pass an empty list. Rows hidden by the
// filter are not in the widget and can't be returned.
void TfrmEntityQueriesView::GetSelectedQueries(QStringList &aList) const
{
    for (int i = 0; i < lstQueries->count(); ++i)
        if (lstQueries->item(i)->isSelected())
            aList << lstQueries->item(i)->text();
}

// Fills the callback's place in the layer selector, where the buttons close the dialog instead of
// running queries. A null result is what ShowTables and SelectOnMap skip.
void TfrmEntityQueriesView::EmptyExecuteQueryProc(const QString &, const std::shared_ptr<ICadModelEntities> &,
                                                  std::shared_ptr<ICadModelEntities> &rsltEntities)
{
    rsltEntities.reset();
}

void TfrmEntityQueriesView::ShowTables()
{
    QStringList queries;
    GetSelectedQueries(queries);
    for (const QString &query : queries) {
        // Declared inside the loop, so a query that yields nothing can't show the previous query's
        // entities again.
        std::shared_ptr<ICadModelEntities> result;
        if (ExecuteQueryProc)
            ExecuteQueryProc(query, fsrcEntities, result);
        if (result)
            TfrmCadTableView::ShowCadTableViewForEntities(
                result, TranslateUserMsg(QStringLiteral("msgListOfObjects"), QStringLiteral("Lista obiektów"))
                            + QStringLiteral(" [%1]").arg(query),
                true);
    }
}

void TfrmEntityQueriesView::SelectOnMap()
{
    QStringList queries;
    GetSelectedQueries(queries);
    // One set gathers the results of all chosen queries, so the map selection is made in a single
    // call. When nothing was found that call is left out.
    const auto set = std::make_shared<CmSelectionSet>();
    for (const QString &query : queries) {
        std::shared_ptr<ICadModelEntities> result;
        if (ExecuteQueryProc)
            ExecuteQueryProc(query, fsrcEntities, result);
        if (result)
            for (int i = 0; i < result->Get_Count(); ++i)
                set->AddObj(result->Item(i), false);
    }
    if (set->Get_Count() > 0)
        SelectCadModelEntities(set);
}

void TfrmEntityQueriesView::SetLayerSelector()
{
    FIsLayerSelector = true;
    // A single row at most, because the selector returns one layer name.
    lstQueries->setSelectionMode(QAbstractItemView::SingleSelection);
    btnShowTables->setText(TranslateUserMsg(QStringLiteral("msgSelectLayer"), QStringLiteral("Wybierz warstwę")));
    btnShowTables->setDefault(true);
    btnSelectOnMap->setText(TranslateUserMsg(QStringLiteral("msgPickLayerOnMap"), QStringLiteral("Wskaż warstwę na mapie")));
    btnClose->setText(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
    UpdateButtons();
}

void TfrmEntityQueriesView::ShowObjectAttributeTables(const std::shared_ptr<ICadModelDocument> &document, int HelpXtx,
                                                      const std::function<void(TfrmEntityQueriesView &)> &aShow)
{
    if (!document)
        return;
    QString names;
    GetNamedItemsText(document->Get_Layers(), names);
    // Handles all three line endings and drops empty pieces: "0\r\nROADS\n" gives "0" and "ROADS".
    const QStringList layers = names.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    if (layers.isEmpty())
        return;
    const auto space = document->Get_ModelSpace();
    // Reached only when the document has layers. A missing document or an empty layer list returns
    // silently, while an empty model space is reported to the user.
    if (!space || space->Get_Count() == 0) {
        ReportDrawingIsEmpty(HelpXtx);
        return;
    }
    TfrmEntityQueriesView view;
    view.SetQueries(TranslateUserMsg(QStringLiteral("msgSelectLayer"), QStringLiteral("Wybierz warstwę")), layers, space,
                    [](const QString &aQuery, const std::shared_ptr<ICadModelEntities> &aSource,
                       std::shared_ptr<ICadModelEntities> &aResult) { GetEntitiesOnLayer(aQuery, aSource, aResult); });
    // aShow takes the place of exec. The dialog is a local object, so aShow must not keep the
    // reference after it returns.
    if (aShow)
        aShow(view);
    else
        view.exec();
}

// Returns the chosen layer's name. An empty string covers every other outcome: no application or
// document, no layers, cancel, or a failed pick on the map.
QString TfrmEntityQueriesView::ShowCadTableViewLayersSelector(const QString &TableTitle, const QString &DefaultLayer,
                                                              const std::function<int(TfrmEntityQueriesView &)> &aShow)
{
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app || !app->Get_ActiveDocument())
        return QString();
    QString names;
    GetNamedItemsText(app->Get_ActiveDocument()->Get_Layers(), names);
    const QStringList layers = names.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    if (layers.isEmpty())
        return QString();
    TfrmEntityQueriesView view;
    view.SetLayerSelector();
    // The dialog runs no queries in this mode, so an empty entity set and the empty callback are
    // enough.
    view.SetQueries(TableTitle, layers, std::make_shared<CmEntities>(), &TfrmEntityQueriesView::EmptyExecuteQueryProc);
    // Has to follow SetQueries, which fills the rows. The match is exact and case-sensitive; when
    // DefaultLayer isn't found nothing is preselected, and the choose button stays disabled until
    // the user picks a row.
    for (int i = 0; i < view.lstQueries->count(); ++i)
        if (view.lstQueries->item(i)->text() == DefaultLayer) {
            view.lstQueries->setCurrentRow(i);
            view.lstQueries->item(i)->setSelected(true);
        }
    // aShow must return the same codes as exec: 1 takes the selected row, 2 goes on to the map
    // pick, and others give an empty name.
    const int result = aShow ? aShow(view) : view.exec();
    if (result == QDialog::Accepted) {
        QStringList chosen;
        view.GetSelectedQueries(chosen);
        return chosen.isEmpty() ? QString() : chosen.first();
    }
    if (result == QDialog::Accepted + 1) {
        std::shared_ptr<ICadModelEntity> entity;
        TCadPoint3D point{};
        // The pick starts after the dialog has returned. The title becomes the prompt, so "Layer"
        // is shown as "Layer:", and the result is the layer of the entity picked.
        if (app->GetEntity(TableTitle + QLatin1Char(':'), entity, point) && entity)
            return entity->Get_LayerName();
    }
    return QString();
}
