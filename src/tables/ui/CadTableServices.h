// The attribute table window joined to the tables' filter and export: the filter box's text runs
// through the table filter (a quick text filter, or an expression after "@"), and the export
// writes the rows as the window's export menu says (a CSV file chosen in a save dialog, CSV text
// on the clipboard, or the cells of the open spreadsheet). The duplicate search lists its result
// in a table window that keeps the drawing it searched.
#pragma once

#include "CadTableRows.h"

/// \brief The filter and export of the table window over TTableFilter and the table export.
class TCadTableRowServices : public ICadTableRowServices
{
public:
    /// \brief An empty text keeps every row; a text starting with "@" (after blanks) is compiled
    /// against the columns' exact names and kept rows satisfy it; any other text keeps the rows
    /// where a shown cell, or in table mode the entity's layer name, contains it (ignoring case).
    /// An expression that does not compile gives false with its message and position counted in
    /// aText.
    bool Filter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep,
                QString &aError) override;
    /// \brief Exports the rows in the order given as the settings say: to the spreadsheet (every
    /// column, the titles first with "ColNa"), to the clipboard as CSV (then tells that the table
    /// was saved), or to a CSV file chosen in the save dialog in the settings' encoding (a
    /// cancelled dialog exports nothing and is no failure).
    bool Export(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes, const TTableExportSettings &aSettings,
                QString &aError) override;
};

/// \brief Registers the table window's filter and export service and makes the duplicate search
/// open its result in a table window (the program's start).
void RegisterCadTableServices();
