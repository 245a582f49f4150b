// The editable table of the system: a string grid whose header cells start with a 5-character
// format code ("f2z c": fixed-point, 2 decimals, rewrite typed values, centred), so that one
// control shows numbers, integers and texts, numbers its rows, marks rows, grows while the user
// types, and exchanges its content with ";"- or TAB-separated text files.
#pragma once

#include "StringGrid.h"

#include <functional>

class TRvxGrid : public TStringGrid
{
    Q_OBJECT
public:
    explicit TRvxGrid(QWidget *aParent = nullptr);

    /// \brief The header row (row 0).
    QStringList Naglowek() const { return Rows(0); }
    void SetNaglowek(const QStringList &aCells);
    bool RowCountChanging = false;
    bool RowIndexDisplay() const { return FRowIndexDisplay; }
    void SetRowIndexDisplay(bool aValue);
    /// \brief 0 none, 1 shadow colour, 2 red, 3 green (first cell of a marked row).
    int RowSelectionDisplayMode() const { return FRowSelectionDisplayMode; }
    void SetRowSelectionDisplayMode(int aValue);
    std::function<void(QObject *)> OnInsRow;
    std::function<void(QObject *)> OnDelRow;

    void ClearRow();
    void InsRow();
    void DupeRow();
    void DelRow();
    void InsCol(const QString &Header);
    void DupeCol();
    void DelCol();
    void UpdateCol(int Colnr);
    void ClearGrid();
    bool GoTo1stEmptyRow(bool AllowExpand);
    bool IsEmpty() const;

    int ColIndexByTitle(const QString &ColumnTitle) const;
    bool SetCellByTitle(int RowIndex, const QString &ColumnTitle, const QString &Value);

    bool RowSelected(int rownr = -1) const;
    void SelectRow(int rownr = -1);
    void DeselectRow(int rownr = -1);
    void InvertRowSelection(int rownr = -1);
    void SelectAllRows();
    void DeselectAllRows();
    void InvertRowsSelection();
    int SelectedRowCount() const;

    /// \brief The text shown for a cell (see the header format code).
    QString DspStr(int ACol, int ARow) const;

    /// \brief ReadCSV2 with both flags set.
    int ReadCSV(const QString &path);
    /// \brief Reads a text file into the grid; 0 when read, -1 when the file cannot be read
    /// (LastCsvError says why; the grid is then unchanged).
    int ReadCSV2(const QString &path, bool ReplaceHeader, bool ReplaceExistData);
    /// \brief Writes the grid; 0 when written, -1 when the file cannot be written (LastCsvError
    /// says why; an existing file is then left as it was).
    int WriteCSV(const QString &path, bool AddHeader, bool AddFmtInfo);
    QString LastCsvError() const { return FLastCsvError; }
    void ImportDlg();
    void ImportDlg2(bool ReplaceHeader, bool ReplaceExistData);
    void ExportDlg(bool AddHeader, bool AddFmtInfo);

    QString DisplayTextForTest(int aCol, int aRow) const { return CellDisplayText(aCol, aRow); }
    Qt::Alignment AlignmentForTest(int aCol, int aRow) const { return CellAlignment(aCol, aRow); }

    QString CellDisplayText(int aCol, int aRow) const override;
    Qt::Alignment CellAlignment(int aCol, int aRow) const override;
    QColor CellMarkColor(int aCol, int aRow) const override;
    void CellEdited(int aCol, int aRow) override;
    void EditorEnter() override;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void currentChanged(const QModelIndex &aCurrent, const QModelIndex &aPrevious) override;

    int FLastEditCol = -1; // the cell edited last
    int FLastEditRow = -1;

private:
    int RowOf(int rownr) const { return rownr < 0 ? Row() : rownr; }
    void AddEmptyRow();
    void ShowCsvError(const QString &aKey, const QString &aDefault, const QString &aPath);

    bool FRowIndexDisplay = false;
    int FRowSelectionDisplayMode = 0;
    QString FLastCsvError;
};

/// \brief The filter of the grid's file dialogs.
extern const char *const RvxGridCsvFilter;
