/*
 * Shows the attributes of a CAD entity picked in the drawing and writes the edited set back as one
 * string. EntityInfo runs the pick, then either reuses the open window with that handle or creates
 * one and fills it through LoadEntity. From then on the grid is the working copy: the update and
 * the raw tab both read it through GridRows, and the drawing changes only when UpdateAttributes
 * runs. Open windows are held in one shared list of weak pointers, which serves the search by
 * handle and the closing at program end.
 */
#include "AtrybutyF.h"

#include "CadClientMessages.h"
#include "CadConnectionScope.h"
#include "CorvaneModelApplicationImpl.h"
#include "Lang.h"
#include "SysErrors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The entries are weak: a window deletes itself on close and its entry then reads null. Closing
// one window does not take its entry out, so a loop over this list must test each pointer before
// use.
QList<QPointer<TAtrybutyFrm>> &AttributeWindows()
{
    static QList<QPointer<TAtrybutyFrm>> windows;
    return windows;
}

// A cell that was never filled has no item, as in the rows of a new grid or one added by AddRow.
// It reads as an empty string here instead of through a null pointer.
QString CellText(const QTableWidget *aGrid, int aRow, int aColumn)
{
    const QTableWidgetItem *item = aGrid->item(aRow, aColumn);
    return item ? item->text() : QString();
}

} // namespace

TAtrybutyFrm::TAtrybutyFrm(QWidget *AOwner) : QWidget(AOwner, Qt::Tool)
{
    setObjectName(QStringLiteral("AtrybutyFrm"));
    // close() also deletes the window, so a pointer got from EntityInfo or FindWindowOfHandle must
    // not be used after the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Właściwości obiektu"));
    AttributeWindows() << QPointer<TAtrybutyFrm>(this);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);
    auto *page = new QWidget(PageControl);
    auto *pageLayout = new QVBoxLayout(page);
    PropGrid = new QTableWidget(2, 2, page);
    PropGrid->setObjectName(QStringLiteral("PropGrid"));
    PropGrid->horizontalHeader()->hide();
    PropGrid->verticalHeader()->hide();
    PropGrid->horizontalHeader()->setStretchLastSection(true);
    pageLayout->addWidget(PropGrid);
    auto *buttons = new QHBoxLayout;
    btnUpdate = new QPushButton(QStringLiteral("Zaktualizuj atrybuty"), page);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnAdd = new QPushButton(QStringLiteral("Dodaj"), page);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Usuń"), page);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    buttons->addWidget(btnUpdate);
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    pageLayout->addLayout(buttons);
    PageControl->addTab(page, QStringLiteral("Atrybuty"));
    MemoRaw = new QPlainTextEdit(PageControl);
    MemoRaw->setObjectName(QStringLiteral("MemoRaw"));
    MemoRaw->setReadOnly(true);
    PageControl->addTab(MemoRaw, QStringLiteral("Dane RAW"));
    PageControl->setCurrentIndex(0);
    connect(btnUpdate, &QPushButton::clicked, this, [this] { UpdateAttributes(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteRow(); });
    // Index 1 is the raw tab, added second. Its text is rebuilt on each switch to it, so it shows
    // the grid's present rows, including edits not yet written to the drawing. Inserting a tab
    // before it would need a new number here.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int aIndex) {
        if (aIndex == 1)
            RefreshRaw();
    });
    resize(380, 360);
    GlobalLanguage()->Translate(this, QStringLiteral("TAtrybutyFrm"));
}

TAtrybutyFrm *TAtrybutyFrm::FindWindowOfHandle(const QString &aHandle)
{
    for (const auto &window : AttributeWindows())
        if (window && window->fEntity && window->fEntity->Get_Handle() == aHandle)
            return window;
    return nullptr;
}

void TAtrybutyFrm::CloseAll()
{
    // The loop runs over a copy, so nothing that changes the shared list while a window closes can
    // upset the iteration.
    const auto windows = AttributeWindows();
    for (const auto &window : windows)
        if (window)
            window->close();
    AttributeWindows().clear();
}

TAtrybutyFrm *TAtrybutyFrm::EntityInfo()
{
    std::shared_ptr<ICadModelApplication> app;
    if (!GetCadModelApplication(app, capAutomatic) || !app)
        return nullptr;
    const auto client = GetCadClientApplication();
    if (client)
        client->AppSendToBack(true);
    TAtrybutyFrm *window = nullptr;
    std::shared_ptr<ICadModelEntity> entity;
    TCadPoint3D point{};
    const bool picked =
        app->GetEntity(TranslateUserMsg(QStringLiteral("msgPickElement"), QStringLiteral("Wskaż element")) + QLatin1Char(':'),
                       entity, point);
    // Either sign of a pick is enough. A reported pick without an entity leads to the prompt
    // below; no pick and no entity ends quietly with null.
    if (picked || entity) {
        // The member replaces the complex entity before the handle is looked up, so the window
        // belongs to the member. When there are no members, the picked entity itself is shown.
        if (entity && entity->Get_EntityType() == 80)
            if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity))
                if (const auto members = complex->Get_Members(); members && members->Get_Count() > 0)
                    entity = members->Item(0);
        if (entity) {
            // A window found by handle is only raised, not loaded again, so edits the user has not
            // yet written stay in its grid.
            window = FindWindowOfHandle(entity->Get_Handle());
            if (!window) {
                window = new TAtrybutyFrm;
                window->LoadEntity(entity);
                window->show();
            }
            window->raise();
            window->activateWindow();
        } else {
            app->Prompt(TranslateUserMsg(QStringLiteral("msgInvalidElement"), QStringLiteral("Nieprawidłowy element.")));
        }
    }
    // Undoes the AppSendToBack above. The one early return lies before that call, so every path
    // that sent the program back reaches this line.
    if (client)
        client->AppBringToFront(true);
    return window;
}

void TAtrybutyFrm::LoadEntity(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    fEntity = aEntity;
    if (!aEntity)
        return;
    setWindowTitle(TranslateUserMsg(QStringLiteral("msgObject"), QStringLiteral("Obiekt")) + QLatin1Char(' ')
                   + aEntity->Get_Handle());
    const std::vector<TAttributeRow> rows = AttributeRowsOf(aEntity->Get_XDataString());
    // Without attributes the grid keeps the rows it has, which in a new window are the two blank
    // ones from the constructor, ready for typing.
    if (rows.empty())
        return;
    // The row count must be set before the items, because setItem does not take a cell outside the
    // grid.
    PropGrid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        PropGrid->setItem(r, 0, new QTableWidgetItem(rows[std::size_t(r)].first));
        PropGrid->setItem(r, 1, new QTableWidgetItem(rows[std::size_t(r)].second));
    }
}

std::vector<TAttributeRow> TAtrybutyFrm::GridRows() const
{
    std::vector<TAttributeRow> rows;
    for (int r = 0; r < PropGrid->rowCount(); ++r)
        rows.emplace_back(CellText(PropGrid, r, 0), CellText(PropGrid, r, 1));
    return rows;
}

bool TAtrybutyFrm::UpdateAttributes()
{
    if (!fEntity)
        return false;
    const QString xdata = AttributeStringOfRows(GridRows());
    try {
        // The scope object lives until the end of the try block, so on a failure it is destroyed
        // before the handler opens the message box.
        TCadConnectionScope connection;
        WriteEntityAttributesToCad(fEntity->Get_Handle(), xdata);
    } catch (const std::exception &e) {
        // The program's own Exception carries its text as a QString; any other standard exception
        // gives bytes in the local encoding, which must be converted.
        const auto *error = dynamic_cast<const Exception *>(&e);
        LastError = error ? error->Message() : QString::fromLocal8Bit(e.what());
        CadClientMessageDlg(LastError, TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    LastError.clear();
    return true;
}

void TAtrybutyFrm::AddRow()
{
    // With an empty grid last is -1 and the new row becomes row 0; with three rows last is 2 and
    // the new one is row 3. A last row without a name blocks the addition, so blank rows do not
    // pile up.
    const int last = PropGrid->rowCount() - 1;
    if (last >= 0 && CellText(PropGrid, last, 0).isEmpty())
        return;
    PropGrid->insertRow(last + 1);
    PropGrid->setCurrentCell(last + 1, 0);
    PropGrid->setFocus();
}

void TAtrybutyFrm::DeleteRow()
{
    const int row = PropGrid->currentRow();
    if (row < 0)
        return;
    const QString name = CellText(PropGrid, row, 0);
    // A row without a name goes without a question. Either way only the grid changes; the drawing
    // keeps the attribute until the grid is written.
    if (!name.isEmpty()) {
        const QString question =
            TranslateUserMsg(QStringLiteral("msgAreYouSiurItemDelete"), QStringLiteral("Czy na pewno skasować atrybut %s?"))
                .replace(QStringLiteral("%s"), name);
        if (CadClientMessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
    }
    PropGrid->removeRow(row);
    PropGrid->setFocus();
}

void TAtrybutyFrm::RefreshRaw()
{
    MemoRaw->setPlainText(AttributeLinesOfRows(GridRows()).join(QLatin1Char('\n')));
}
