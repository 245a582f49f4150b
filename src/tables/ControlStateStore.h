// The stored state of forms in ini files: the blocks of string grids and the line sections of
// memos. Grids are kept as raw blocks at the end of the file ("[name]", "RowCount=", "ColCount=",
// then "column_row=text" for every non-empty cell) and read back in one pass over the file;
// memos as one section of quoted lines "0", "1", .... The cross-section files, the road settings
// and the forms' option files are written this way, and other programs read them: the formats
// are kept exactly.
//
// The widgets' side (which control is stored under which section) is in the tables' ui library
// (ControlState.h); here the formats work on plain data, so that files can be read and written
// without a form.
#pragma once

#include "IniFiles.h"

#include <QString>
#include <QStringList>

#include <vector>

/// \brief The cells of a grid as the store reads and writes them (0-based columns and rows, the
/// fixed header row and column included).
class IControlStateGrid
{
public:
    virtual ~IControlStateGrid() = default;
    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    virtual void SetRowCount(int aCount) = 0;
    virtual void SetColCount(int aCount) = 0;
    /// \brief The cell's text; empty outside the grid.
    virtual QString Cell(int aCol, int aRow) const = 0;
    /// \brief Sets a cell; a cell outside the grid is passed over.
    virtual void SetCell(int aCol, int aRow, const QString &aText) = 0;
    /// \brief Empties every cell (each SetCell to empty unless the grid knows a faster way).
    virtual void ClearCells();
};

/// \brief A grid in memory: for files read or written without a form.
class TControlStateGrid : public IControlStateGrid
{
public:
    TControlStateGrid(int aColCount = 0, int aRowCount = 0);
    int RowCount() const override { return fRows; }
    int ColCount() const override { return fCols; }
    void SetRowCount(int aCount) override;
    void SetColCount(int aCount) override;
    QString Cell(int aCol, int aRow) const override;
    void SetCell(int aCol, int aRow, const QString &aText) override;
    void ClearCells() override;

private:
    void Resize(int aCols, int aRows);
    int fCols = 0;
    int fRows = 0;
    std::vector<QString> fCells; // row-major
};

/// \brief The largest row or column count, and cell count, read from a file: a damaged count
/// must not exhaust the memory. A stored count beyond them reads as no number.
inline constexpr int ControlStateGridLimit = 1000000;
inline constexpr qint64 ControlStateGridCellLimit = 50000000;

/// \brief Writes the grid's block: erases the section aName through the ini file, then appends
/// the block to the file as raw lines in the file's own encoding (a cp1250 file that cannot hold
/// a cell's text is turned into UTF-8 with a byte-order mark, whole, so that one file never mixes
/// two code pages). Double quotes in cells are written as "%%%034", line breaks as blanks.
/// The file must exist (callers write their other keys first): EIniFileException when it does not
/// or cannot be written.
void WriteGridState(TIniFile &aIni, const QString &aName, const IControlStateGrid &aGrid);

/// \brief Restores a grid written by WriteGridState. Without a "RowCount" in the section aName
/// (missing, empty, no number or beyond the limits) the grid is left as it is. Otherwise the counts are set (the
/// column count when stored), every cell is emptied, and the cells are read in one pass over
/// the file: the line "[aName]", "RowCount=" and "ColCount=" lines right after it, then the
/// "column_row=text" lines up to the end of the file, an empty line or a line starting with "[".
/// Lines that do not read as a cell are passed over; a block shorter than its counts fills the
/// cells it holds. When the block is not laid out so (written by hand, or by an ini editor),
/// each cell is read through the ini file instead.
void ReadGridState(const TIniFile &aIni, const QString &aName, IControlStateGrid &aGrid);

/// \brief True when the stored block equals the grid: both counts stored and equal, and the
/// block's cell lines equal the grid's non-empty cells in row-major order with nothing after
/// them. A file that cannot be read counts as equal.
bool GridStateMatches(const TIniFile &aIni, const QString &aName, const IControlStateGrid &aGrid);

/// \brief The text a missing memo line reads as (a stored line of this text ends the lines).
inline const QString MemoStateMissingLine = QStringLiteral("$!@#$!@#$");
/// \brief The text a missing memo line compares as.
inline const QString MemoStateCompareMissing = QStringLiteral("@@#$%^&*(((@@!@");

/// \brief The lines of a memo's text: split at line feeds (a carriage return before one is
/// dropped); none for an empty text.
QStringList MemoTextLines(const QString &aText);

/// \brief Writes the section aName anew with line i under key "i", enclosed in double quotes
/// (which keep blanks and empty lines). Appended as one raw block like a grid's: the file must
/// exist.
void WriteMemoState(TIniFile &aIni, const QString &aName, const QStringList &aLines);
/// \brief The stored lines of section aName: keys "0", "1", ... up to the first missing one.
QStringList ReadMemoState(const TIniFile &aIni, const QString &aName);
/// \brief True when every line equals its stored line and no line is stored past them.
bool MemoStateMatches(const TIniFile &aIni, const QString &aName, const QStringList &aLines);

/// \brief Appends raw lines to the end of the ini file in the file's own encoding and line ends
/// (see WriteGridState); the ini object reads the file again at its next access.
void AppendIniLines(TIniFile &aIni, const QStringList &aLines);
