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
