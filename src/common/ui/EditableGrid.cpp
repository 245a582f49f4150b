/*
 * Turns a string grid into a typed table by reading each header cell as a five-character format
 * code followed by the title. Cells keep their raw text; the code is applied when a cell is
 * displayed or aligned, and a typed value is replaced by its display form only where the code asks
 * for it. Row marks are stored as the object of column 0, so they are separate from the text. Most
 * editing methods work on the current cell, so they set the position before they clear or fill.
 * File import and export move raw text and leave the reason for a failure in FLastCsvError.
 */
#include "EditableGrid.h"

#include "Lang.h"
#include "RvxGridCsv.h"
#include "RvxUtils.h"
#include "FileDialogs.h"
#include "StdMessageDialog.h"

#include <QKeyEvent>
#include <QLocale>

#include <cmath>

const char *const RvxGridCsvFilter = "Pliki tekstowe CSV (*.csv)|*.csv|Wszystkie pliki (*.*)|*.*";

namespace {

// Position p (from 1) of a header's format code, or a null character.
QChar FormatChar(const QString &aHeader, int p)
{
    return aHeader.size() >= p ? aHeader.at(p - 1) : QChar();
}

bool IsFixedKind(QChar c)
{
    return !c.isNull() && QStringLiteral("XYZxyzf").contains(c);
}

} // namespace

TRvxGrid::TRvxGrid(QWidget *aParent) : TStringGrid(aParent)
{
    // A header under six characters cannot hold a code and a title, so it gets the plain text
    // code: "Ile" becomes "t    Ile", and mid(5) gives "Ile" back.
    for (int c = 0; c < ColCount(); ++c)
        if (Cells(c, 0).size() < 6)
            SetCells(c, 0, QStringLiteral("t    ") + Cells(c, 0));
}

void TRvxGrid::SetNaglowek(const QStringList &aCells)
{
    SetRows(0, aCells);
}

void TRvxGrid::SetRowIndexDisplay(bool aValue)
{
    FRowIndexDisplay = aValue;
    viewport()->update();
}

void TRvxGrid::SetRowSelectionDisplayMode(int aValue)
{
    FRowSelectionDisplayMode = aValue;
    viewport()->update();
}

// Clears the mark along with the texts, since the mark sits in the object of column 0.
void TRvxGrid::ClearRow()
{
    const int r = Row();
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, r, QString());
    SetObjects(0, r, QVariant());
}

void TRvxGrid::AddEmptyRow()
{
    SetRowCount(RowCount() + 1);
}

void TRvxGrid::InsRow()
{
    // The position is read before the insertion, which may move the current cell. The new row
    // takes index r and the old one becomes r + 1.
    const int r = Row();
    const int c = Col();
    insertRow(r); // the rows below move down with their heights and marks
    setCurrentCell(r, c);
    if (OnInsRow)
        OnInsRow(this);
}

void TRvxGrid::DupeRow()
{
    // After InsRow the source row lies one below the current one. OnInsRow has already run by
    // then, so its handler sees the row before the copy is filled in.
    InsRow();
    const int r = Row();
    SetRows(r, Rows(r + 1));
    SetObjects(0, r, Objects(0, r + 1));
}

void TRvxGrid::DelRow()
{
    // Clearing comes first so that the last remaining data row is emptied rather than removed;
    // OnDelRow is not raised in that case.
    ClearRow();
    if (RowCount() < 3)
        return;
    const int r = Row();
    const int c = Col();
    removeRow(r);
    // Deleting row 4 of a five-row grid leaves four rows, so the current row becomes 3.
    setCurrentCell(std::min(r, RowCount() - 1), c);
    if (OnDelRow)
        OnDelRow(this);
}

void TRvxGrid::InsCol(const QString &Header)
{
    const int r = Row();
    const int c = Col();
    insertColumn(c); // the columns to the right move with their widths
    setCurrentCell(r, c);
    SetCells(c, 0, Header);
}

void TRvxGrid::DupeCol()
{
    // The header is taken before the insertion; afterwards the source column is at c + 1. The loop
    // starts at 1 because InsCol has already set row 0.
    InsCol(Cells(Col(), 0));
    const int c = Col();
    for (int r = 1; r < RowCount(); ++r)
        SetCells(c, r, Cells(c + 1, r));
}

void TRvxGrid::DelCol()
{
    // A sole column is emptied, header and format code included, but not removed.
    const int c = Col();
    for (int r = 0; r < RowCount(); ++r)
        SetCells(c, r, QString());
    if (ColCount() < 2)
        return;
    const int r = Row();
    removeColumn(c);
    setCurrentCell(r, std::min(c, ColCount() - 1));
}

// The argument is ignored. The current row is stepped through the rows below the fixed ones and
// put back, with painting held off meanwhile.
void TRvxGrid::UpdateCol(int)
{
    const bool wasVisible = isVisible();
    const int keep = Row();
    setUpdatesEnabled(false);
    for (int r = FixedRows(); r < RowCount(); ++r)
        SetRow(r);
    SetRow(keep);
    setUpdatesEnabled(true);
    setVisible(wasVisible);
}

void TRvxGrid::ClearGrid()
{
    // Row 1 survives the cut to two rows, so its cells and objects have to be cleared explicitly.
    // The header is kept.
    for (int r = 1; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            SetCells(c, r, QString());
            SetObjects(c, r, QVariant());
        }
    SetRowCount(2);
}

// Finds the row after the last one with text, so gaps higher up are not used: with text in rows 1
// and 3 of six, the result is row 4. Column 0 is left out while it displays row numbers.
bool TRvxGrid::GoTo1stEmptyRow(bool AllowExpand)
{
    const int firstCol = FRowIndexDisplay ? 1 : 0;
    int last = 0;
    for (int r = RowCount() - 1; r >= 1 && last == 0; --r)
        for (int c = firstCol; c < ColCount(); ++c)
            if (!Cells(c, r).isEmpty()) {
                last = r;
                break;
            }
    // The grid is full down to its last row. Without AllowExpand the current row stays where it
    // was; otherwise the new row is made current first, because ClearRow acts on the current row.
    if (last == RowCount() - 1) {
        if (!AllowExpand)
            return false;
        AddEmptyRow();
        SetRow(RowCount() - 1);
        ClearRow();
        return true;
    }
    SetRow(last + 1);
    return true;
}

bool TRvxGrid::IsEmpty() const
{
    for (int r = FixedRows(); r < RowCount(); ++r)
        for (int c = FixedCols(); c < ColCount(); ++c)
            if (!Cells(c, r).isEmpty())
                return false;
    return true;
}

int TRvxGrid::ColIndexByTitle(const QString &ColumnTitle) const
{
    // Titles are compared without the format code and without regard to case; the first match
    // wins.
    for (int c = 0; c < ColCount(); ++c)
        if (Cells(c, 0).mid(5).toUpper() == ColumnTitle.toUpper())
            return c;
    return -1;
}

bool TRvxGrid::SetCellByTitle(int RowIndex, const QString &ColumnTitle, const QString &Value)
{
    const int c = ColIndexByTitle(ColumnTitle);
    if (c < 0)
        return false;
    SetCells(c, RowOf(RowIndex), Value);
    return true;
}

bool TRvxGrid::RowSelected(int rownr) const
{
    // A row with no stored object yields an invalid QVariant, which reads as false, that is,
    // unmarked. A negative number means the current row.
    return Objects(0, RowOf(rownr)).toBool();
}

void TRvxGrid::SelectRow(int rownr)
{
    SetObjects(0, RowOf(rownr), true);
    viewport()->update();
}

void TRvxGrid::DeselectRow(int rownr)
{
    SetObjects(0, RowOf(rownr), QVariant());
    viewport()->update();
}

void TRvxGrid::InvertRowSelection(int rownr)
{
    RowSelected(rownr) ? DeselectRow(rownr) : SelectRow(rownr);
}

void TRvxGrid::SelectAllRows()
{
    for (int r = 1; r < RowCount(); ++r)
        SelectRow(r);
}

void TRvxGrid::DeselectAllRows()
{
    for (int r = 1; r < RowCount(); ++r)
        DeselectRow(r);
}

void TRvxGrid::InvertRowsSelection()
{
    for (int r = 1; r < RowCount(); ++r)
        InvertRowSelection(r);
}

int TRvxGrid::SelectedRowCount() const
{
    int n = 0;
    for (int r = 1; r < RowCount(); ++r)
        n += RowSelected(r) ? 1 : 0;
    return n;
}

// Builds the display text from the header code: "f2" shows 1234.5 with two decimals and the user's
// decimal sign, without grouping. An empty cell stays empty instead of turning into a zero, and
// kinds not handled here show the raw text.
QString TRvxGrid::DspStr(int ACol, int ARow) const
{
    const QString cell = Cells(ACol, ARow);
    if (ARow == 0)
        return cell.mid(5);
    if (cell.isEmpty())
        return cell;
    const QString header = Cells(ACol, 0);
    const QChar kind = FormatChar(header, 1);
    if (IsFixedKind(kind)) {
        const QChar d = FormatChar(header, 2);
        // A second character that is not a digit means no decimals.
        const int decimals = d.isDigit() ? d.digitValue() : 0;
        QLocale user; // shown with the user's regional settings, without thousands separators
        user.setNumberOptions(QLocale::OmitGroupSeparator);
        return user.toString(LooseStrToFloat(cell), 'f', decimals);
    }
    if (kind == QLatin1Char('i')) {
        // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        const double v = std::nearbyint(LooseStrToFloat(cell)); // halves to the even neighbour
        return QString::number(static_cast<qlonglong>(v));
    }
    return cell;
}

QString TRvxGrid::CellDisplayText(int aCol, int aRow) const
{
    // The row number replaces the content of column 0 on display only; the stored text is
    // untouched.
    if (aCol == 0 && aRow >= 1 && FRowIndexDisplay)
        return QString::number(aRow);
    return DspStr(aCol, aRow);
}

Qt::Alignment TRvxGrid::CellAlignment(int aCol, int aRow) const
{
    if (aRow == 0)
        return Qt::AlignCenter;
    const QString header = Cells(aCol, 0);
    // The fifth character decides: l is left, c is centred, anything else is right. A header too
    // short to have one counts as left.
    const QChar a = header.size() >= 5 ? header.at(4) : QLatin1Char('l');
    if (a == QLatin1Char('l'))
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (a == QLatin1Char('c'))
        return Qt::AlignCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

QColor TRvxGrid::CellMarkColor(int aCol, int aRow) const
{
    if (aCol != 0 || aRow < 1 || !RowSelected(aRow))
        return QColor();
    switch (FRowSelectionDisplayMode) {
    case 1:
        return palette().color(QPalette::Dark);
    case 2:
        return Qt::red;
    case 3:
        return Qt::green;
    default:
        return QColor();
    }
}

void TRvxGrid::CellEdited(int aCol, int aRow)
{
    FLastEditCol = aCol;
    FLastEditRow = aRow;
}

// Uses the position noted by CellEdited, checked against the present size because rows or columns
// may have gone since the edit. The rewrite changes the stored text: under "f2z", 2.348 keeps only
// two decimals from then on.
void TRvxGrid::currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious)
{
    // A value typed into a rewriting column is replaced by its display form once left.
    if (FLastEditRow >= 1 && FLastEditRow < RowCount() && FLastEditCol >= 0 && FLastEditCol < ColCount()
        && !Cells(FLastEditCol, FLastEditRow).isEmpty()
        && FormatChar(Cells(FLastEditCol, 0), 3) == QLatin1Char('z'))
        SetCells(FLastEditCol, FLastEditRow, DspStr(FLastEditCol, FLastEditRow));
    TStringGrid::currentChanged(aCurrent, aPrevious);
}

// Moves right, then to column 1 of the next row. In the very last cell it appends a row if
// RowCountChanging allows it; otherwise it returns to column 1 of the same row.
void TRvxGrid::EditorEnter()
{
    if (Col() < ColCount() - 1) {
        SetCol(Col() + 1);
        return;
    }
    if (Row() < RowCount() - 1) {
        setCurrentCell(Row() + 1, 1);
        return;
    }
    if (RowCountChanging) {
        AddEmptyRow();
        // The move must precede ClearRow, which would otherwise erase the row just filled in.
        setCurrentCell(RowCount() - 1, Col());
        ClearRow();
    }
    SetCol(1);
}

void TRvxGrid::keyPressEvent(QKeyEvent *aEvent)
{
    const bool ctrl = aEvent->modifiers() & Qt::ControlModifier;
    if (aEvent->key() == Qt::Key_Down && Row() == RowCount() - 1 && RowCountChanging) {
        AddEmptyRow(); // the grid's own handling then moves into it
    } else if (aEvent->key() == Qt::Key_F5) {
        // Marks or unmarks the current row and steps down, so repeated presses work through
        // consecutive rows.
        InvertRowSelection();
        if (Row() < RowCount() - 1)
            SetRow(Row() + 1);
        aEvent->accept();
        return;
    } else if (ctrl && aEvent->key() == Qt::Key_W) {
        // The key is accepted even when the row count is locked, so the base grid does not get it.
        if (RowCountChanging)
            InsRow();
        aEvent->accept();
        return;
    } else if (ctrl && aEvent->key() == Qt::Key_K) {
        if (RowCountChanging)
            DelRow();
        aEvent->accept();
        return;
    }
    TStringGrid::keyPressEvent(aEvent);
}

int TRvxGrid::ReadCSV(const QString &path)
{
    return ReadCSV2(path, true, true);
}

// Reads the whole file before touching the grid. The first line sets both the separator and the
// column count; with row numbers shown, fields start at column 1, so three fields make four
// columns.
int TRvxGrid::ReadCSV2(const QString &path, bool ReplaceHeader, bool ReplaceExistData)
{
    QStringList lines;
    if (!GridCsvReadFile(path, lines, FLastCsvError))
        return -1; // nothing is changed by a file that cannot be read
    FLastCsvError.clear();
    if (lines.isEmpty())
        return 0;
    const QChar separator = GridCsvSeparator(lines.first());
    const int offset = FRowIndexDisplay ? 1 : 0;
    SetColCount(static_cast<int>(GridCsvSplitLine(lines.first(), separator).size()) + offset);
    int row = 1;
    // When replacing, the first line goes to row 0 or, with the header kept, to row 1 as data.
    // When appending, ReplaceHeader has no effect and each non-empty line is added as data.
    if (ReplaceExistData)
        row = ReplaceHeader ? 0 : 1;
    else {
        GoTo1stEmptyRow(true);
        row = Row();
    }
    int lastWritten = row - 1;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        // Rows are added 40 at a time and the surplus is cut at the end.
        if (row >= RowCount())
            SetRowCount(RowCount() + 40);
        const QStringList cells = GridCsvSplitLine(line, separator);
        // Fields beyond the last column widen the grid instead of being dropped.
        if (cells.size() + offset > ColCount())
            SetColCount(static_cast<int>(cells.size()) + offset);
        // Each column is written, so a short line blanks the old text to its right.
        for (int c = 0; c < ColCount(); ++c) {
            const int field = c - offset;
            SetCells(c, row, field >= 0 && field < cells.size() ? cells.at(field) : QString());
        }
        lastWritten = row;
        ++row;
    }
    // Three lines written from row 0 end at row 2 and leave three rows. The minimum of two keeps
    // the header and one data row.
    SetRowCount(std::max(lastWritten + 1, 2));
    return 0;
}

int TRvxGrid::WriteCSV(const QString &path, bool AddHeader, bool AddFmtInfo)
{
    FLastCsvError.clear();
    // Only the numbering column exists, so there is nothing to export; success is returned and no
    // file is written.
    if (FRowIndexDisplay && ColCount() == 1)
        return 0;
    const int first = FRowIndexDisplay ? 1 : 0;
    QStringList lines;
    if (AddHeader) {
        QStringList header;
        for (int c = first; c < ColCount(); ++c) {
            const QString cell = Cells(c, 0);
            // Without AddFmtInfo "f2z cKwota" is written as "Kwota", so the codes are missing when
            // such a file is read back as a header.
            header << ((!AddFmtInfo && cell.size() > 4) ? cell.mid(5) : cell);
        }
        lines << GridCsvJoinLine(header);
    }
    // Rows gives the raw texts, not the DspStr forms, so decimals hidden on display are exported.
    for (int r = 1; r < RowCount(); ++r)
        lines << GridCsvJoinLine(Rows(r).mid(first));
    return GridCsvWriteFile(path, lines, FLastCsvError) ? 0 : -1;
}

void TRvxGrid::ShowCsvError(const QString &aKey, const QString &aDefault, const QString &aPath)
{
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    // It must follow a failed read or write, which has set FLastCsvError.
    ShowVmMessageDialog(TranslateUserMsg(aKey, aDefault).arg(aPath, FLastCsvError), TMsgDlgType::mtWarning, mbOK, 0,
                        this);
}

void TRvxGrid::ImportDlg()
{
    ImportDlg2(true, true);
}

void TRvxGrid::ImportDlg2(bool ReplaceHeader, bool ReplaceExistData)
{
    TOpenDialogEx dlg(this);
    dlg.SetShowPlacesBar(true);
    dlg.SetFilter(QString::fromUtf8(RvxGridCsvFilter));
    if (!dlg.Execute())
        return;
    if (ReadCSV2(dlg.FileName(), ReplaceHeader, ReplaceExistData) != 0)
        ShowCsvError(QStringLiteral("msgRvxGridReadError"), QStringLiteral("Nie można odczytać pliku %1:\n%2"),
                     dlg.FileName());
}

void TRvxGrid::ExportDlg(bool AddHeader, bool AddFmtInfo)
{
    TSaveDialogEx dlg(this);
    dlg.SetShowPlacesBar(true);
    dlg.SetFilter(QString::fromUtf8(RvxGridCsvFilter));
    dlg.SetFilterIndex(1);
    dlg.SetDefaultExt(QStringLiteral("csv"));
    if (!dlg.Execute())
        return;
    if (WriteCSV(dlg.FileName(), AddHeader, AddFmtInfo) != 0)
        ShowCsvError(QStringLiteral("msgRvxGridWriteError"), QStringLiteral("Nie można zapisać pliku %1:\n%2"),
                     dlg.FileName());
}
