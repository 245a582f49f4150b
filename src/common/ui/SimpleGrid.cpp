/*
 * Adds row and column editing, title lookup and keyboard control to TStringGrid. keyPressEvent
 * turns keys into calls of the other methods, and RowCountChanging decides whether those keys, and
 * GoToEmptyRow, may change the number of rows. Row 0 holds the column titles. The editing methods
 * work at the current cell and set it again afterwards.
 */
#include "SimpleGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

TCGrid::TCGrid(QWidget *aParent) : TStringGrid(aParent)
{
    horizontalHeader()->setDefaultSectionSize(50);
    verticalHeader()->setDefaultSectionSize(20);
}

void TCGrid::ClearRow()
{
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, Row(), QString());
}

void TCGrid::ClearGrid()
{
    // Starts at row 1 to keep the titles. The grid ends with two rows, the titles and one empty
    // row.
    for (int r = 1; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            SetCells(c, r, QString());
    SetRowCount(2);
}

void TCGrid::InsRow()
{
    // The position is noted before the insertion, so that the cursor ends on the new row and not
    // on the old one pushed below it.
    const int r = Row();
    const int c = Col();
    insertRow(r);
    setCurrentCell(r, c);
}

void TCGrid::DelRow()
{
    // The row is emptied in any case, but removed only if at least three rows exist, so one row
    // always remains under the titles.
    ClearRow();
    if (RowCount() < 3)
        return;
    const int r = Row();
    const int c = Col();
    removeRow(r);
    // Deleting the last of five rows (r = 4) leaves four, and min(4, 3) puts the cursor on the new
    // last row.
    setCurrentCell(std::min(r, RowCount() - 1), c);
}

void TCGrid::InsCol()
{
    const int r = Row();
    const int c = Col();
    insertColumn(c);
    setCurrentCell(r, c);
}

void TCGrid::DelCol()
{
    if (ColCount() <= FixedCols())
        return;
    const int c = Col();
    for (int r = 0; r < RowCount(); ++r)
        SetCells(c, r, QString());
    const int r = Row();
    removeColumn(c);
    setCurrentCell(r, std::min(c, ColCount() - 1));
}

void TCGrid::UpdateCol(int)
{
    // Makes each row below the fixed ones current in turn, so that whatever reacts to a row change
    // runs for it, then returns to the starting row. Repainting is off meanwhile to avoid flicker.
    const int keep = Row();
    setUpdatesEnabled(false);
    for (int r = FixedRows(); r < RowCount(); ++r)
        SetRow(r);
    SetRow(keep);
    setUpdatesEnabled(true);
    show();
}

bool TCGrid::IsRowEmpty(int aRow) const
{
    for (int c = 0; c < ColCount(); ++c)
        if (!Cells(c, aRow).isEmpty())
            return false;
    return true;
}

bool TCGrid::GoToEmptyRow()
{
    // The search starts at the current row, so empty rows above it are not found.
    for (int r = Row(); r < RowCount(); ++r)
        if (IsRowEmpty(r)) {
            SetRow(r);
            return true;
        }
    // Without an empty row the cursor goes to the last row, and stays there if the grid may not
    // grow.
    SetRow(RowCount() - 1);
    if (!RowCountChanging)
        return false;
    SetRowCount(RowCount() + 1);
    SetRow(RowCount() - 1);
    ClearRow();
    return true;
}

int TCGrid::ColIndexByTitle(const QString &ColumnTitle) const
{
    for (int c = 0; c < ColCount(); ++c)
        if (Cells(c, 0).compare(ColumnTitle, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void TCGrid::EnterWalk()
{
    const int startCol = Col();
    const int startRow = Row();
    // One round over every cell is enough to find a stop, if there is one.
    const int limit = ColCount() * (RowCount() + 1) + 1;
    for (int step = 0; step < limit; ++step) {
        int col = Col();
        int row = Row();
        if (col < ColCount() - 1) {
            ++col;
        } else if (row < RowCount() - 1) {
            // Wrapping starts at column 1, because column 0 holds the mark that F5 sets.
            col = 1;
            ++row;
        } else {
            if (RowCountChanging) {
                SetRowCount(RowCount() + 1);
                row = RowCount() - 1;
            }
            col = 1;
        }
        setCurrentCell(row, col);
        // Two characters steer each column: for column 3, character 6 being '0' skips it, and
        // character 5 gives its kind. Columns of kind x, y or z stop the walk only at an empty
        // cell; other kinds stop it at once.
        if (SgiChar(2 * col) == QLatin1Char('0'))
            continue;
        const QChar kind = SgiChar(2 * col - 1);
        if (kind != QLatin1Char('x') && kind != QLatin1Char('y') && kind != QLatin1Char('z'))
            return;
        if (Cells(col, row).isEmpty())
            return;
    }
    // No stop was found, so the cursor returns to where it began.
    setCurrentCell(startRow, startCol);
}

void TCGrid::keyPressEvent(QKeyEvent *aEvent)
{
    const bool ctrl = aEvent->modifiers() & Qt::ControlModifier;
    const int key = aEvent->key();
    if (key == Qt::Key_Down && Row() == RowCount() - 1 && RowCountChanging) {
        // Does not return: the base handler below still gets the key and can move down into the
        // new row.
        SetRowCount(RowCount() + 1);
    } else if (key == Qt::Key_F5) {
        SetCells(0, Row(), Cells(0, Row()).isEmpty() ? QStringLiteral(">") : QString());
        aEvent->accept();
        return;
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EnterWalk();
        aEvent->accept();
        return;
    } else if (ctrl && (key == Qt::Key_W || key == Qt::Key_K || key == Qt::Key_U)) {
        if (key == Qt::Key_U)
            UpdateCol(Col());
        else if (RowCountChanging)
            key == Qt::Key_W ? InsRow() : DelRow();
        // Accepted even when RowCountChanging forbids the change, so the base class does not see
        // these shortcuts.
        aEvent->accept();
        return;
    }
    TStringGrid::keyPressEvent(aEvent);
}
