/*
 * Edits the filters of one group as name and value rows and hands the finished rows to
 * TFilterManager. Choosing a group copies its stored filters into the grid, which then serves as
 * the working copy: this dialog stores nothing until it is accepted. Rows are typed in directly or
 * come from the modal expression editor, which is offered the field names given to ShowOnly().
 * fGroup ties loading to saving, since SelectGroup() sets it and accept() stores under it.
 */
#include "FilterManagerForm.h"

#include "FilterManager.h"
#include "FilterManagerFormExp.h"
#include "Lang.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmFilterManager::TfrmFilterManager(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmFilterManager"));
    setWindowTitle(QStringLiteral("Menadżer filtrów"));
    setWindowFlag(Qt::Tool);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    ComboGroups = new QComboBox(this);
    ComboGroups->setObjectName(QStringLiteral("ComboGroups"));
    QStringList groups;
    TFilterManager::GetGroups(groups);
    groups.sort();
    ComboGroups->addItems(groups);
    // Starts with no group chosen, so no filters are loaded yet. textActivated reports a choice
    // made by the user, not a setCurrentIndex() call, so code that sets the index must call
    // SelectGroup() itself.
    ComboGroups->setCurrentIndex(-1);
    layout->addWidget(ComboGroups);
    connect(ComboGroups, &QComboBox::textActivated, this, [this](const QString &aGroup) { SelectGroup(aGroup); });

    Grid = new QTableWidget(1, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({TranslateUserMsg(QStringLiteral("msgName"), QStringLiteral("Nazwa")),
                                     TranslateUserMsg(QStringLiteral("msgValue"), QStringLiteral("Wartość"))});
    Grid->horizontalHeader()->setStretchLastSection(true); // the value takes the remaining width
    // With these triggers, merely moving to a cell can open its editor. InsertFieldName() and
    // accept() therefore both have to reckon with a cell that is still being edited.
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Grid);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &aAt) {
        // The menu exists only after ShowOnly() was given fields; before that a right click does
        // nothing. The position arrives in viewport coordinates, hence the mapping through the
        // viewport and not the grid.
        if (FieldsMenu)
            FieldsMenu->popup(Grid->viewport()->mapToGlobal(aAt));
    });

    auto *buttons = new QHBoxLayout;
    ButtonAdd = new QPushButton(QStringLiteral("Dodaj"), this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonDelete = new QPushButton(QStringLiteral("Usuń"), this);
    ButtonDelete->setObjectName(QStringLiteral("ButtonDelete"));
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonAdd);
    buttons->addWidget(ButtonDelete);
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    // accept() is virtual, so this connection reaches the override below that stores the rows.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    fCaption = windowTitle();
}

void TfrmFilterManager::ShowOnly(const QString &aValue, const QStringList &aFields)
{
    if (ComboGroups->findText(aValue) < 0)
        ComboGroups->addItem(aValue);
    ComboGroups->setCurrentIndex(ComboGroups->findText(aValue));
    ComboGroups->hide();
    // The grid is emptied here because SelectGroup() leaves it untouched when the group has no
    // filters; one blank row remains for typing.
    Grid->setRowCount(1);
    Grid->clearContents();
    SelectGroup(aValue);
    // Kept for ButtonAddClick(), which lists the same names in the expression editor.
    fFields = aFields;
    // A repeated call replaces the menu. The pointer is reset because an empty aFields builds no
    // new one, and the context menu handler tests it.
    delete FieldsMenu;
    FieldsMenu = nullptr;
    if (!aFields.isEmpty()) {
        FieldsMenu = new QMenu(this);
        for (const QString &field : aFields) {
            // The name as it is: "&" stays a character, no hot keys are made up.
            QString text = field;
            text.replace(QLatin1Char('&'), QLatin1String("&&"));
            FieldsMenu->addAction(text, this, [this, field] { InsertFieldName(field); });
        }
    }
    fCaption = windowTitle();
    setWindowTitle(fCaption + QStringLiteral(": ") + aValue);
}

void TfrmFilterManager::SelectGroup(const QString &aGroup)
{
    // Set before the early return, so that accept() stores under this group even if it has no
    // filters yet.
    fGroup = aGroup;
    std::vector<TFilterEntry> values;
    TFilterManager::GetValues(aGroup, values);
    if (values.empty())
        return;
    Grid->clearContents();
    Grid->setRowCount(int(values.size()));
    for (int i = 0; i < int(values.size()); ++i) {
        Grid->setItem(i, 0, new QTableWidgetItem(values[size_t(i)].Name));
        Grid->setItem(i, 1, new QTableWidgetItem(values[size_t(i)].Value));
    }
}

// Reuses the last row if both its cells are blank, otherwise appends. With one blank row the entry
// goes to row 0; with one filled row, last is 0, so row becomes 1 and the count 2. A grid without
// rows gives last = -1 and a new row 0.
void TfrmFilterManager::AddRow(const QString &aName, const QString &aValue)
{
    const int last = Grid->rowCount() - 1;
    // A cell that was never filled has no item and counts as empty text.
    const auto text = [this](int r, int c) { return Grid->item(r, c) ? Grid->item(r, c)->text() : QString(); };
    int row = last;
    if (last < 0 || !text(last, 0).isEmpty() || !text(last, 1).isEmpty()) {
        row = last + 1;
        Grid->setRowCount(row + 1);
    }
    Grid->setItem(row, 0, new QTableWidgetItem(aName));
    Grid->setItem(row, 1, new QTableWidgetItem(aValue));
    Grid->setCurrentCell(row, 1);
    Grid->setFocus();
}

void TfrmFilterManager::ButtonAddClick()
{
    TfrmFilterManagerFormExp editor(this);
    for (const QString &field : fFields)
        editor.AddAttribute(field);
    editor.SetSimple(false);
    // Requiring a name along with the expression means a saved filter has both parts, which
    // accept() demands of a row before storing it.
    editor.SetFilterNameRequired(true);
    editor.OnSave = [this](TfrmFilterManagerFormExp *aEditor) { AddRow(aEditor->FilterName(), aEditor->Value()); };
    bool closed = false;
    editor.OnCloseWindow = [&closed](TfrmFilterManagerFormExp *) { closed = true; };
    if (OnEditorOpened)
        OnEditorOpened(&editor);
    // OnEditorOpened may already have applied or cancelled the editor; exec() would then show it a
    // second time.
    if (!closed)
        editor.exec();
}

void TfrmFilterManager::ButtonDeleteClick()
{
    const int row = Grid->currentRow();
    if (row < 0)
        return;
    Grid->removeRow(row);
    // Keeps one blank row, so there is still a cell to type into after the last filter is removed.
    if (Grid->rowCount() == 0)
        Grid->setRowCount(1);
}

void TfrmFilterManager::InsertFieldName(const QString &aName)
{
    // A focused line edit inside the grid is an open cell editor. The name goes in at its caret,
    // because text set on the item underneath would be overwritten when the editor commits.
    if (auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()); editor && Grid->isAncestorOf(editor)) {
        editor->insert(aName);
        return;
    }
    QTableWidgetItem *item = Grid->currentItem();
    if (!item) {
        // A current cell may exist without an item, in which case one is created; with no current
        // cell there is nowhere to insert.
        if (Grid->currentRow() < 0 || Grid->currentColumn() < 0)
            return;
        item = new QTableWidgetItem;
        Grid->setItem(Grid->currentRow(), Grid->currentColumn(), item);
    }
    // Without an open editor there is no caret, so the name goes to the end: "A=" with field B
    // becomes "A=B".
    item->setText(item->text() + aName);
}

void TfrmFilterManager::showEvent(QShowEvent *aEvent)
{
    GlobalLanguage()->Translate(this, QStringLiteral("frmFilterManager"));
    QDialog::showEvent(aEvent);
}

void TfrmFilterManager::accept()
{
    // Leaving the current cell commits a cell still being edited.
    Grid->setCurrentIndex(QModelIndex());
    std::vector<TFilterEntry> rows;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        const QString name = Grid->item(r, 0) ? Grid->item(r, 0)->text() : QString();
        const QString value = Grid->item(r, 1) ? Grid->item(r, 1)->text() : QString();
        // Rows lacking a name or a value are dropped, which also discards the blank row kept for
        // typing.
        if (!name.isEmpty() && !value.isEmpty())
            rows.push_back({name, value});
    }
    TFilterManager::SetFilter(fGroup, rows);
    QDialog::accept();
}
