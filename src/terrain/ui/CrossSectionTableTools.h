// Editing tools of the section table: evaluation of typed cells (point heights, arithmetic,
// formatting by column kind), the table's context menu (rows, columns, marks, fill, clipboard),
// shifting and simplifying the profile, opening the next file, and the tools that run over
// chosen section files of the working folder (elevation translation, text replacement, reversing,
// completing point descriptions, missing coordinates, renaming, copying options).
//
// The commands are free functions on a TCrossSectionFrm, as the other multi-file tools are.
#pragma once

#include <QChar>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class TAbstractGeoTable;
class TCGrid;
class TCrossSectionFrm;

// ---------------------------------------------------------------------------------------------
// Cell evaluation
// ---------------------------------------------------------------------------------------------

/// \brief The kind of column aCol (from 1) in a grid's kind string ("n1x1y1z1d5t8": a letter of
/// "xyzhdctkn" followed by its suffix per column): the letter and the suffix. False when the
/// string has no field for that column.
bool SgiColumnKind(const QString &aSgi, int aCol, QChar &aKind, QString &aSuffix);

/// \brief Evaluates an arithmetic expression ("," read as "."); false (aValue untouched) when
/// it cannot be evaluated or gives no finite number.
bool EvaluateExpression(const QString &aExpression, double &aValue);

/// \brief The text a typed cell becomes in column aCol of a grid with kinds aSgi: "=H" and a point
/// name gives that point's height, "=" and an expression its value, and the result is formatted
/// by the column kind (coordinates, distances, heights, plain numbers with 4 decimals). Texts
/// beginning with "$", "&" or "#" and empty ones stay; an "=" entry that cannot be resolved (an
/// unknown point, a wrong expression) stays as typed, so that nothing the user typed is lost.
QString EvaluateCellText(TAbstractGeoTable *aTable, const QString &aSgi, int aCol, const QString &aText);

/// \brief Evaluates the cell (aCol, aRow) of aGrid: the cell gets EvaluateCellText; in a point
/// number column a name the point table knows fills the row's coordinate, elevation and code
/// columns of the same suffix.
void EvaluateCell(TAbstractGeoTable *aTable, TCGrid &aGrid, int aCol, int aRow);
/// \brief EvaluateCell on the grid's current cell.
void EvaluateCell(TAbstractGeoTable *aTable, TCGrid &aGrid);

// ---------------------------------------------------------------------------------------------
// Table tools on one grid (no window needed)
// ---------------------------------------------------------------------------------------------

/// \brief Every cell of column aCol in rows 1 .. RowCount-1 := aPattern with each "*" replaced by
/// the cell's old text.
void FillGridColumn(TCGrid &aGrid, int aCol, const QString &aPattern);

/// \brief The selected cells (all at column and row 1 or beyond) as text: cells of a row joined
/// by tabs, rows by CR LF; with aCut the copied cells are emptied. Empty without such a selection.
QString CopyGridSelection(TCGrid &aGrid, bool aCut);

/// \brief Pastes aText at the current cell: line i into row (current row + i), the grid growing as
/// needed; fields split by tabs, control characters and "|" (blanks belong to the field), field k
/// into column (current column + k) when that column exists.
void PasteIntoGrid(TCGrid &aGrid, const QString &aText);

/// \brief Marks of column 0: ">" on every row 1 .. RowCount-1 (aMode 1), none (0), inverted (2).
void MarkGridRows(TCGrid &aGrid, int aMode);
/// \brief Marks the rows whose cell in aCol is empty (other marks stay).
void MarkRowsWithEmptyCells(TCGrid &aGrid, int aCol);
/// \brief Deletes the marked rows from the bottom up, never below 2 rows (the last data row
/// stays); returns the count deleted.
int DeleteMarkedRows(TCGrid &aGrid);

/// \brief Marks with ">" the rows the profile (distance in aDistCol, value in aValueCol) can lose
/// within aTolerance: every piece between gaps ("$=") keeps its first and last point, a row with
/// anything in a column other than those and aIgnoredCols stays, and a dropped row lies within
/// aTolerance of the straight line between the kept rows around it. Other marks of column 0 are
/// cleared. Returns the count of marked rows.
/// aValueOf reads a value cell (nullptr: as a plain number).
int SimplifyProfile(TCGrid &aGrid, int aDistCol, int aValueCol, const QList<int> &aIgnoredCols, double aTolerance,
                    const std::function<double(const QString &)> &aValueOf = nullptr);

/// \brief Reverses the unbroken run of rows from 1 with a distance: distances measured from the
/// other end, segment descriptions (aSegCol, -1 for none) moved to the other end of their segment,
/// rows in reverse order. Returns the count of reversed rows.
int ReverseSectionRows(TCGrid &aGrid, int aDistCol, int aSegCol);

/// \brief Adds aDelta to each number within aMin .. aMax of the elevation-valued tags of a special
/// cell ("zw"/"wl", "pp"/"re", "palik"/"mark" and the height at the start of "przewod"/"pipe");
/// other tags (a scale, a line name) stay as they are.
QString TranslateSpecialCell(const QString &aSpecial, double aDelta, double aMin, double aMax);
/// \brief Adds aDelta to the pipe height of a point description that begins with "@" (its
/// characters 2 to 8); other descriptions (keys "p-12", diameters after "śr.") stay.
QString TranslateDescriptionCell(const QString &aDescription, double aDelta, double aMin, double aMax);

/// \brief The new file name (without extension) of renaming by template: the template with the
/// section's placeholders expanded and each "*" replaced by aOldName. Empty when the result is no
/// plain file name (empty, ".", "..", or holding a folder separator, ":" or a control character).
QString RenamedSectionFileName(const QString &aExpandedTemplate, const QString &aOldName);

// ---------------------------------------------------------------------------------------------
// Window commands
// ---------------------------------------------------------------------------------------------

/// \brief Adds the table tools to the window: the table's context menu, "Otwórz następny" to
/// aFileMenu and the tools over chosen files to aToolsMenu.
void BuildTableToolsMenus(TCrossSectionFrm &F, QMenu *aFileMenu, QMenu *aToolsMenu);
/// \brief Enables and checks the context menu's items for the current column.
void PopupMenuTablePopup(TCrossSectionFrm &F);

void MenuItemInsertRowClick(TCrossSectionFrm &F);
void MenuItemDeleteRowClick(TCrossSectionFrm &F);
void MenuItemInsertColumnClick(TCrossSectionFrm &F);
void MenuItemDeleteColumnClick(TCrossSectionFrm &F);
void MenuItemRenameColumnClick(TCrossSectionFrm &F);
void MenuItemFillColumnClick(TCrossSectionFrm &F);
void MenuItemMainCrossSectionElevClick(TCrossSectionFrm &F);
void MenuItemSelectUnselectRowClick(TCrossSectionFrm &F);
void MenuItemSelectAllRowsClick(TCrossSectionFrm &F);
void MenuItemUnelectAllRowsClick(TCrossSectionFrm &F);
void MenuItemInvertRowsSelectionClick(TCrossSectionFrm &F);
void MenuItemSelectRowsForEmptyCellsInColumnClick(TCrossSectionFrm &F);
void MenuItemDeleteSelectedClick(TCrossSectionFrm &F);
void MenuItemTableCopyClick(TCrossSectionFrm &F);
void MenuItemTableCutClick(TCrossSectionFrm &F);
void MenuItemTablePasteClick(TCrossSectionFrm &F);
/// \brief Adds aValue to every non-empty distance cell.
void AddValueToDistances(TCrossSectionFrm &F, double aValue);
void MenuItemAddValueToDistancesClick(TCrossSectionFrm &F);
void MenuItemSimplifyCrossSectionClick(TCrossSectionFrm &F);
/// \brief The next ".prt" file of the active file's folder (by name); empty when none.
QString NextSectionFile(const QString &aActivePath);
void MenuItemFileOpenNextClick(TCrossSectionFrm &F);

/// \brief Computes X and Y of rows aFirstRow .. ptcount that have a distance but lack them, on the
/// line through the vertex rows around them; true when any row was computed.
bool CalcMissingCoordinates(TCrossSectionFrm &F, int aFirstRow);
void MenuItemCalcMissingCoordinatesClick(TCrossSectionFrm &F);
void MenuItemCalcMissingCoordinates2Click(TCrossSectionFrm &F);

/// \brief The work of each tool on the open section (the batch commands run them over chosen
/// files and save each file).
void TranslateElevations(TCrossSectionFrm &F, double aDelta, double aMin, double aMax);
void ReplaceTextInDescriptions(TCrossSectionFrm &F, const QString &aOld, const QString &aNew);
/// \brief Completes empty point descriptions ("Wszystkie...", or with aCentre "Środek...").
/// Returns false, with aStopRow set, when the section cannot be completed (row 1 without a
/// description, or a stake named as the running description); the section is then unchanged.
bool CompletePointDescriptions(TCrossSectionFrm &F, bool aCentre, int &aStopRow);
void ConvertSegmentDescriptions(TCrossSectionFrm &F);

void MenuItemElevationTranslationClick(TCrossSectionFrm &F);
void MenuItemReplaceTextInDescriptionsClick(TCrossSectionFrm &F);
void MenuItemChangeAdvancedClick(TCrossSectionFrm &F);
void MenuItemReverseCrossSectionClick(TCrossSectionFrm &F);
void Zagopispunktu1Click(TCrossSectionFrm &F);
void MenuItemRefinePointDescriptionsCenterClick(TCrossSectionFrm &F);
void MenuItemConvertTerrainDescToPointDescClick(TCrossSectionFrm &F);
void MenuItemRenameFilesClick(TCrossSectionFrm &F);
void MenuItemChangeOptionsMultiClick(TCrossSectionFrm &F);
