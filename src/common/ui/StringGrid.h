// A grid of text cells in the manner of the program's string grids: row 0 and column 0 are
// fixed cells inside the table (no separate Qt headers), Col and Row name the current cell, and
// each cell can carry an object (the row mark of the editable grid lives in column 0).
// TRvxGrid and TCGrid build on it.
#pragma once

#include <QStyledItemDelegate>
#include <QTableWidget>

class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *aParent = nullptr);

    int ColCount() const { return columnCount(); }
    void SetColCount(int aCount);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int aCount);
    int FixedCols() const { return 1; }
    int FixedRows() const { return 1; }
    /// \brief The current column and row (the first non-fixed cell when none is current).
    int Col() const;
    void SetCol(int aCol);
    int Row() const;
    void SetRow(int aRow);

    QString Cells(int aCol, int aRow) const;
    void SetCells(int aCol, int aRow, const QString &aText);
    QVariant Objects(int aCol, int aRow) const;
    void SetObjects(int aCol, int aRow, const QVariant &aValue);
    QStringList Rows(int aRow) const;
    void SetRows(int aRow, const QStringList &aCells);
    /// \brief True while the cell editor is open.
    bool EditorMode() const { return state() == QAbstractItemView::EditingState; }

    /// \brief The text drawn in a cell (the cell's own text here).
    virtual QString CellDisplayText(int aCol, int aRow) const;
    virtual Qt::Alignment CellAlignment(int aCol, int aRow) const;
    /// \brief Colour of the mark drawn under a cell's text; invalid for none.
    virtual QColor CellMarkColor(int aCol, int aRow) const;
    /// \brief The cell editor wrote a text into the cell.
    virtual void CellEdited(int aCol, int aRow);
    /// \brief Enter was pressed in the open cell editor (after the text was written).
    virtual void EditorEnter();

    /// \brief Called by the cell painter after the grid's own drawing.
    std::function<void(int aCol, int aRow, const QRect &aRect)> OnDrawCell;

protected:
    QTableWidgetItem *Item(int aCol, int aRow);
};

/// \brief Draws the cells of a TStringGrid and routes its editor's Enter key.
class TStringGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TStringGridDelegate(TStringGrid *aGrid);
    void paint(QPainter *aPainter, const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const override;
    QWidget *createEditor(QWidget *aParent, const QStyleOptionViewItem &aOption,
                          const QModelIndex &aIndex) const override;
    void setModelData(QWidget *aEditor, QAbstractItemModel *aModel, const QModelIndex &aIndex) const override;

protected:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override;

private:
    TStringGrid *FGrid;
};
