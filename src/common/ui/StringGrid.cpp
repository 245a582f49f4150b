/*
 * Adapts a Qt table to column-first cell access, with items created only when something is stored
 * in them. The delegate paints every cell itself, asking the grid's virtual methods for text,
 * alignment and mark colour, and refuses editors for the fixed row and column. When an edit ends
 * with Enter, the delegate stores the text, reports it through CellEdited, closes the editor and
 * then calls EditorEnter, where a derived grid can move on.
 */
#include "StringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

TStringGrid::TStringGrid(QWidget *aParent) : QTableWidget(aParent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(64);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setMinimumSectionSize(8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new TStringGridDelegate(this));
    setColumnCount(5);
    setRowCount(5);
}

void TStringGrid::SetColCount(int aCount)
{
    // Zero or a negative count becomes 1, so the fixed column always remains; SetRowCount does the
    // same for the fixed row.
    setColumnCount(std::max(aCount, 1));
}

void TStringGrid::SetRowCount(int aCount)
{
    setRowCount(std::max(aCount, 1));
}

int TStringGrid::Col() const
{
    // Qt reports -1 when no cell is current. With 5 columns that reads as 1, the first editable
    // one; with a single column the clamp gives 0, which still exists.
    const int c = currentColumn();
    return c < 0 ? std::min(FixedCols(), ColCount() - 1) : c;
}

int TStringGrid::Row() const
{
    const int r = currentRow();
    return r < 0 ? std::min(FixedRows(), RowCount() - 1) : r;
}

void TStringGrid::SetCol(int aCol)
{
    // An index outside the grid is ignored. The other coordinate comes from Row(), so with no
    // current cell SetCol(3) in a 5 by 5 grid lands on row 1.
    if (aCol >= 0 && aCol < ColCount())
        setCurrentCell(Row(), aCol);
}

void TStringGrid::SetRow(int aRow)
{
    if (aRow >= 0 && aRow < RowCount())
        setCurrentCell(aRow, Col());
}

// Creates the missing item on demand and hands it to the table, which then owns it. Callers must
// check the range first, since the table does not take an item for a cell it does not have.
QTableWidgetItem *TStringGrid::Item(int aCol, int aRow)
{
    QTableWidgetItem *it = item(aRow, aCol);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(aRow, aCol, it);
    }
    return it;
}

QString TStringGrid::Cells(int aCol, int aRow) const
{
    const QTableWidgetItem *it = item(aRow, aCol);
    return it ? it->text() : QString();
}

void TStringGrid::SetCells(int aCol, int aRow, const QString &aText)
{
    if (aCol < 0 || aRow < 0 || aCol >= ColCount() || aRow >= RowCount())
        return;
    // A missing item already reads as empty text, so blanking such a cell need not create one. An
    // existing item is still overwritten.
    if (aText.isEmpty() && !item(aRow, aCol))
        return;
    Item(aCol, aRow)->setText(aText);
}

QVariant TStringGrid::Objects(int aCol, int aRow) const
{
    const QTableWidgetItem *it = item(aRow, aCol);
    return it ? it->data(Qt::UserRole) : QVariant();
}

void TStringGrid::SetObjects(int aCol, int aRow, const QVariant &aValue)
{
    if (aCol < 0 || aRow < 0 || aCol >= ColCount() || aRow >= RowCount())
        return;
    Item(aCol, aRow)->setData(Qt::UserRole, aValue);
}

QStringList TStringGrid::Rows(int aRow) const
{
    QStringList cells;
    for (int c = 0; c < ColCount(); ++c)
        cells << Cells(c, aRow);
    return cells;
}

void TStringGrid::SetRows(int aRow, const QStringList &aCells)
{
    // The whole row is replaced: with 5 columns and 3 strings, columns 3 and 4 are blanked.
    // Surplus strings are ignored.
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, aRow, c < aCells.size() ? aCells.at(c) : QString());
}

QString TStringGrid::CellDisplayText(int aCol, int aRow) const
{
    return Cells(aCol, aRow);
}

Qt::Alignment TStringGrid::CellAlignment(int, int) const
{
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QColor TStringGrid::CellMarkColor(int, int) const
{
    return QColor();
}

void TStringGrid::CellEdited(int, int) {}

void TStringGrid::EditorEnter() {}

// --- TStringGridDelegate ----------------------------------------------------------------------

TStringGridDelegate::TStringGridDelegate(TStringGrid *aGrid) : QStyledItemDelegate(aGrid), FGrid(aGrid) {}

// Draws back to front: cell background, mark, text, then the OnDrawCell handler. The base class's
// painting is not called, so any other decoration has to be added here.
void TStringGridDelegate::paint(QPainter *aPainter, const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const
{
    const int col = aIndex.column();
    const int row = aIndex.row();
    // Fixed cells keep the button colour and the normal text colour even when they are selected.
    const bool fixed = col < FGrid->FixedCols() || row < FGrid->FixedRows();
    const QPalette &pal = aOption.palette;
    if (fixed)
        aPainter->fillRect(aOption.rect, pal.color(QPalette::Button));
    else if (aOption.state & QStyle::State_Selected)
        aPainter->fillRect(aOption.rect, pal.color(QPalette::Highlight));
    const QString text = FGrid->CellDisplayText(col, row);
    if (!text.isEmpty()) {
        const QRect r = aOption.rect.adjusted(2, 2, -2, -2);
        // The mark sits inside the non-empty test, so a cell whose display text is empty gets no
        // mark.
        const QColor mark = FGrid->CellMarkColor(col, row);
        if (mark.isValid())
            aPainter->fillRect(r, mark);
        aPainter->setPen(!fixed && (aOption.state & QStyle::State_Selected) ? pal.color(QPalette::HighlightedText)
                                                                              : pal.color(QPalette::Text));
        // One line, and "&" is no mnemonic here.
        aPainter->drawText(r, static_cast<int>(FGrid->CellAlignment(col, row)) | Qt::TextSingleLine, text);
    }
    // Runs for empty and fixed cells too, and last, so the handler can paint over everything else.
    if (FGrid->OnDrawCell)
        FGrid->OnDrawCell(col, row, aOption.rect);
}

QWidget *TStringGridDelegate::createEditor(QWidget *aParent, const QStyleOptionViewItem &aOption,
                                           const QModelIndex &aIndex) const
{
    // A null editor is what keeps the fixed cells read-only, whichever edit trigger fired.
    if (aIndex.column() < FGrid->FixedCols() || aIndex.row() < FGrid->FixedRows())
        return nullptr;
    return QStyledItemDelegate::createEditor(aParent, aOption, aIndex);
}

void TStringGridDelegate::setModelData(QWidget *aEditor, QAbstractItemModel *aModel, const QModelIndex &aIndex) const
{
    // The base call writes the text first, so CellEdited already finds the new value in the cell.
    QStyledItemDelegate::setModelData(aEditor, aModel, aIndex);
    FGrid->CellEdited(aIndex.column(), aIndex.row());
}

bool TStringGridDelegate::eventFilter(QObject *aObject, QEvent *aEvent)
{
    if (aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The order matters: the text is committed before the editor closes, and EditorEnter
            // comes last so that it sees the stored text and can choose the next cell. NoHint
            // keeps the view from moving by itself, and returning true keeps the key from being
            // handled a second time.
            auto *editor = qobject_cast<QWidget *>(aObject);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            FGrid->setFocus();
            FGrid->EditorEnter();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(aObject, aEvent);
}
