/*
 * Shows the layers of the main window's current drawing as a table and turns double-clicks and
 * buttons into changes of that drawing. No copy of the layers is kept: a handler takes the
 * document from fMapa->CadDoc when it runs, finds the layer by its row number, changes it, tells
 * the main window and then rebuilds the rows with Refresh. Row numbers must therefore match the
 * order of the layer table, which is why changes made here end in Refresh. Without a document the
 * table is empty and the handlers do nothing.
 */
#include "TalvaneLayersForm.h"

#include "CadModelTools.h"
#include "Lang.h"
#include "StdDialogs.h"
#include "TalvaneMain.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The marks of the two flag columns: a tick (selectable) and spectacles (visible), in blue.
QIcon LayersFormIcon(bool aSelectable)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::blue, 2));
    if (aSelectable) {
        QPainterPath tick;
        tick.moveTo(2, 8);
        tick.lineTo(6, 13);
        tick.lineTo(14, 3);
        p.drawPath(tick);
    } else {
        // The two ellipses span x from 1 to 8 and from 8 to 15, so they meet in the middle of the
        // 16 pixel icon.
        p.drawEllipse(QPointF(4.5, 9), 3.5, 3);
        p.drawEllipse(QPointF(11.5, 9), 3.5, 3);
        p.drawLine(QPointF(8, 8), QPointF(8, 8));
    }
    // The painter has to release the pixmap before QIcon takes it.
    p.end();
    return QIcon(pixmap);
}

// Gives null for no document, no layer table or a row outside it, including the -1 that
// currentRow() returns when no cell is current. Callers can pass a grid row unchecked and test the
// result alone.
std::shared_ptr<ICadModelLayer> LayersFormLayer(const std::shared_ptr<ICadModelDocument> &aDoc, int aRow)
{
    const auto layers = aDoc ? aDoc->Get_Layers() : nullptr;
    if (!layers || aRow < 0 || aRow >= layers->Get_Count())
        return nullptr;
    return layers->Item(aRow);
}

} // namespace

TTalvaneLayersForm::TTalvaneLayersForm(TTalvaneFrm *aMapa) : QDialog(aMapa), fMapa(aMapa)
{
    setObjectName(QStringLiteral("TTalvaneLayersForm"));
    setWindowTitle(QStringLiteral("Warstwy"));
    // The window stays open beside the drawing, so layers can change behind its back; UpdateCBs of
    // the main window refreshes it while it is visible.
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("DrawGridLayers"));
    Grid->setColumnCount(4);
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral("NR"), TranslateUserMsg(QStringLiteral("ccmDrawGridLayersFieldName"), QStringLiteral("Nazwa")),
         TranslateUserMsg(QStringLiteral("ccmDrawGridLayersFieldSelectable"), QStringLiteral("Wybieralna")),
         TranslateUserMsg(QStringLiteral("ccmDrawGridLayersFieldVisible"), QStringLiteral("Widoczna"))});
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    layout->addWidget(Grid);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { CellDoubleClicked(row, column); });
    // A header has no row, so -1 stands for "the selected rows" in CellDoubleClicked.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int column) { CellDoubleClicked(-1, column); });

    auto *buttons = new QHBoxLayout;
    const auto button = [&](QPushButton *&aButton, const char *aName, const char *aText) {
        aButton = new QPushButton(QString::fromUtf8(aText), this);
        aButton->setObjectName(QString::fromLatin1(aName));
        // Push buttons in a QDialog are auto-default otherwise, and Enter in the grid could press
        // one of them.
        aButton->setAutoDefault(false);
        buttons->addWidget(aButton);
    };
    button(ButtonAdd, "ButtonAdd", "Dodaj");
    button(ButtonDelete, "ButtonDelete", "Usuń");
    button(ButtonRename, "ButtonRename", "Zmień nazwę");
    button(ButtonSelectAll, "ButtonSelectAll", "Zaznacz wszystkie");
    button(ButtonDeselectAll, "ButtonDeselectAll", "Odznacz wszystkie");
    button(ButtonInvert, "ButtonInvert", "Odwróć zaznaczenie");
    layout->addLayout(buttons);
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddLayer(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { DeleteLayer(); });
    connect(ButtonRename, &QPushButton::clicked, this, [this] { RenameLayer(); });
    connect(ButtonSelectAll, &QPushButton::clicked, Grid, &QTableWidget::selectAll);
    connect(ButtonDeselectAll, &QPushButton::clicked, Grid, &QTableWidget::clearSelection);
    connect(ButtonInvert, &QPushButton::clicked, this, [this] {
        // Toggling the range of all cells inverts the selection: with rows 2 and 3 of five
        // selected, rows 1, 4 and 5 are selected afterwards.
        QItemSelection all(Grid->model()->index(0, 0),
                           Grid->model()->index(Grid->rowCount() - 1, Grid->columnCount() - 1));
        Grid->selectionModel()->select(all, QItemSelectionModel::Toggle);
    });
    resize(520, 360);
}

void TTalvaneLayersForm::showEvent(QShowEvent *event)
{
    // While hidden the window is not refreshed by the main window, so the rows are brought up to
    // date before they are seen.
    Refresh();
    QDialog::showEvent(event);
}

void TTalvaneLayersForm::Refresh()
{
    const auto layers = fMapa->CadDoc ? fMapa->CadDoc->Get_Layers() : nullptr;
    const int count = layers ? layers->Get_Count() : 0;
    // Read before setRowCount, which can move the current cell when rows disappear.
    const int current = Grid->currentRow();
    Grid->setRowCount(count);
    const auto active = fMapa->CadDoc ? fMapa->CadDoc->Get_ActiveLayer() : nullptr;
    // Built at the first Refresh and shared by later ones; a QPixmap needs the running GUI
    // application, so these cannot be namespace constants.
    static const QIcon selectable = LayersFormIcon(true);
    static const QIcon visible = LayersFormIcon(false);
    for (int row = 0; row < count; ++row) {
        const auto layer = layers->Item(row);
        // Reuses the item of an earlier Refresh and creates one for a new row. The grid owns the
        // items it is given.
        const auto cell = [&](int aColumn) {
            QTableWidgetItem *item = Grid->item(row, aColumn);
            if (!item) {
                item = new QTableWidgetItem;
                Grid->setItem(row, aColumn, item);
            }
            return item;
        };
        cell(colNumber)->setText(QString::number(row + 1));
        QTableWidgetItem *name = cell(colName);
        name->setText(layer ? layer->Get_Name() : QString());
        QFont font = Grid->font();
        // The active layer is shown in bold. Layers are matched by their underlying object, not by
        // the shared pointer that leads to it.
        font.setBold(layer && active && layer->GetObject() == active->GetObject());
        name->setFont(font);
        // The column is the reverse of the layer's flag: a frozen layer shows no tick and stores
        // false.
        cell(colSelectable)->setIcon(layer && !layer->Get_Freeze() ? selectable : QIcon());
        cell(colSelectable)->setData(Qt::UserRole, layer && !layer->Get_Freeze());
        cell(colVisible)->setIcon(layer && layer->Get_LayerOn() ? visible : QIcon());
        cell(colVisible)->setData(Qt::UserRole, layer && layer->Get_LayerOn());
    }
    // The row number is restored, not the layer: with five rows and row 4 current, a deletion
    // leaves four rows and nothing is restored.
    if (current >= 0 && current < count)
        Grid->setCurrentCell(current, Grid->currentColumn());
}

// A name cell makes its layer the active one; the two flag columns flip their flag; the number
// column does nothing. With aRow -1 the name column finds no layer and is ignored too.
void TTalvaneLayersForm::CellDoubleClicked(int aRow, int aColumn)
{
    const std::shared_ptr<ICadModelDocument> doc = fMapa->CadDoc;
    if (!doc)
        return;
    if (aColumn == colName) {
        if (const auto layer = LayersFormLayer(doc, aRow)) {
            doc->Set_ActiveLayer(layer);
            fMapa->UpdateCBs();
            Refresh();
        }
        return;
    }
    if (aColumn != colSelectable && aColumn != colVisible)
        return;
    // The row numbers are gathered before a flag changes. Each layer flips its own flag, so a
    // selection of one visible and one hidden layer ends up swapped, not equal.
    std::vector<int> rows;
    if (aRow >= 0) {
        rows.push_back(aRow);
    } else {
        for (const QModelIndex &index : Grid->selectionModel()->selectedRows())
            rows.push_back(index.row());
    }
    bool changed = false;
    for (const int row : rows) {
        const auto layer = LayersFormLayer(doc, row);
        if (!layer)
            continue;
        if (aColumn == colSelectable)
            layer->Set_Freeze(!layer->Get_Freeze());
        else
            layer->Set_LayerOn(!layer->Get_LayerOn());
        changed = true;
    }
    // Reported once after the loop, however many rows were flipped.
    if (changed)
        fMapa->LayerTableChanged();
    Refresh();
}

bool TTalvaneLayersForm::AddLayer()
{
    const std::shared_ptr<ICadModelDocument> doc = fMapa->CadDoc;
    if (!doc)
        return false;
    QString name;
    // The suggested name is free, but the user can overtype it, so the typed name is checked again
    // below.
    GetUniqueLayerName(doc, TranslateUserMsg(QStringLiteral("msgLayer"), QStringLiteral("Warstwa")), name);
    if (!TalvaneInputQuery(this, TranslateUserMsg(QStringLiteral("ccmAddingLayer"), QStringLiteral("Dodawanie warstwy")),
                           TranslateUserMsg(QStringLiteral("ccmEnterLayerName"), QStringLiteral("Podaj nazwę dla warstwy")),
                           name))
        return false;
    // Trimmed before the lookup, so that a name with stray blanks is compared as the name that
    // would be stored.
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    // Two layers of one name would be one layer in every CAD program.
    if (doc->Get_Layers()->GetByName(name)) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmLayerExists"), QStringLiteral("Warstwa o tej nazwie już istnieje"))
                         + QStringLiteral(": ") + name,
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    doc->Get_Layers()->Add(name);
    fMapa->LayerTableChanged();
    Refresh();
    return true;
}

bool TTalvaneLayersForm::DeleteLayer()
{
    const std::shared_ptr<ICadModelDocument> doc = fMapa->CadDoc;
    const auto layers = doc ? doc->Get_Layers() : nullptr;
    if (!layers)
        return false;
    // Tested before the row, so that the user learns the reason even when no row is current.
    if (layers->Get_Count() <= 1) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmCantDeleteLastLayer"), QStringLiteral("Nie można skasować jedynej warstwy")),
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    // Works on the current row, not on the whole selection.
    const auto layer = LayersFormLayer(doc, Grid->currentRow());
    if (!layer)
        return false;
    if (const auto active = doc->Get_ActiveLayer(); active && active->GetObject() == layer->GetObject()) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmCantDeleteActiveLayer"), QStringLiteral("Nie można skasować aktywnej warstwy")),
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    // A layer that still holds entities stays: they would lose their layer's properties.
    const int used = fMapa->CountLayerEntities(layer->Get_Name());
    if (used > 0) {
        // The translatable text carries %d, which QString::arg does not fill, so the number is put
        // in by plain replacement.
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmCantDeleteUsedLayer"),
                                      QStringLiteral("Nie można skasować warstwy, na której są elementy. Liczba elementów: %d"))
                         .replace(QStringLiteral("%d"), QString::number(used)),
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    layers->DeleteObj(layer);
    fMapa->LayerTableChanged();
    Refresh();
    return true;
}

// Renames the layer object first and then rewrites the layer name in the entities, since they
// refer to their layer by name. It returns false before touching anything if the input is
// cancelled, empty, unchanged or taken by another layer.
bool TTalvaneLayersForm::RenameLayer()
{
    const std::shared_ptr<ICadModelDocument> doc = fMapa->CadDoc;
    const auto layer = LayersFormLayer(doc, Grid->currentRow());
    if (!layer)
        return false;
    // Kept because the entities are still found by the former name after the layer has the new
    // one.
    const QString old = layer->Get_Name();
    QString name = old;
    if (!TalvaneInputQuery(this, TranslateUserMsg(QStringLiteral("ccmEditingLayerDescr"), QStringLiteral("Edycja opisu warstwy")),
                           TranslateUserMsg(QStringLiteral("ccmEnterNewDescr"), QStringLiteral("Podaj nowy opis")) + QLatin1Char(':'),
                           name))
        return false;
    name = name.trimmed();
    if (name.isEmpty() || name == old)
        return false;
    // Finding the layer itself is no conflict, so a change of letter case such as "roads" to
    // "Roads" can pass.
    if (const auto other = doc->Get_Layers()->GetByName(name); other && other->GetObject() != layer->GetObject()) {
        VmMessageDlg(TranslateUserMsg(QStringLiteral("ccmLayerExists"), QStringLiteral("Warstwa o tej nazwie już istnieje"))
                         + QStringLiteral(": ") + name,
                     TMsgDlgType::mtWarning, mbOK);
        return false;
    }
    // The drawing thread reads the same layers and entities, so it must have ended before the
    // first name changes.
    fMapa->StopRedraw();
    layer->Set_Name(name);
    // The entities name their layer: they move with it, and so do the attribute texts of block
    // references and the entities and states undo may bring back.
    const auto renameOne = [&](const std::shared_ptr<ICadModelEntity> &e) {
        if (!e)
            return;
        // Compared without regard to case, so an entity that spells the layer "ROADS" follows a
        // layer called "Roads".
        if (e->Get_LayerName().compare(old, Qt::CaseInsensitive) == 0)
            e->Set_LayerName(name);
        const auto attributes = TTalvaneDocument::AttributesOf(e);
        for (int k = 0; attributes && k < attributes->Get_Count(); ++k)
            if (const std::shared_ptr<ICadModelEntity> attribute = attributes->Item(k);
                attribute && attribute->Get_LayerName().compare(old, Qt::CaseInsensitive) == 0)
                attribute->Set_LayerName(name);
    };
    const auto rename = [&](const std::shared_ptr<ICadModelEntitiesCollection> &aList) {
        const int count = aList ? aList->Get_Count() : 0;
        for (int i = 0; i < count; ++i)
            renameOne(aList->Item(i));
    };
    // Model space first, then the contents of the blocks. An entity reached twice is harmless: the
    // second visit finds the new name or sets the same one again.
    rename(doc->Get_ModelSpace());
    if (const auto blocks = doc->Get_Blocks())
        for (int i = 0; i < blocks->Get_Count(); ++i)
            rename(blocks->Item(i));
    fMapa->Undo.ForEachHeldEntity(renameOne);
    fMapa->LayerTableChanged();
    Refresh();
    return true;
}
