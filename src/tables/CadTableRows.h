// What the attribute table window hands to its filter and its export: rows of strings under
// column titles, with a visibility per row. The window asks one registered service to decide the
// rows that a filter text keeps and to export rows; until a service is registered the plain one
// below answers (a row stays when one of its shown cells contains the text, ignoring case; the
// export puts the rows on the clipboard as tab-separated text with the titles first).
#pragma once

#include <QString>

#include <memory>
#include <vector>

struct TTableExportSettings;

/// \brief The rows of one attribute table as its filter and export see them.
class ICadTableRows
{
public:
    virtual ~ICadTableRows() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    /// \brief The exact attribute name of the column ("Layer" for the computed layer column).
    virtual QString ColumnName(int aColumn) const = 0;
    /// \brief The title shown over the column.
    virtual QString ColumnTitle(int aColumn) const = 0;
    /// \brief True for a column the user does not see (hidden by the table or by the user).
    virtual bool ColumnHidden(int aColumn) const = 0;
    /// \brief The cell as the user sees it (attribute escapes undone).
    virtual QString CellText(int aRow, int aColumn) const = 0;
    /// \brief The handle of the row's entity.
    virtual QString RowHandle(int aRow) const = 0;
    /// \brief The layer name of the row's entity (empty when it has none).
    virtual QString RowLayer(int aRow) const = 0;
    virtual bool RowVisible(int aRow) const = 0;
};

/// \brief What the window does with a filter text and with the export command.
class ICadTableRowServices
{
public:
    virtual ~ICadTableRowServices() = default;
    /// \brief Decides, for every row, whether the filter text keeps it (aKeep gets RowCount
    /// entries). False, with a message for the user in aError, when the text is no valid
    /// filter: the caller then leaves the rows as they were.
    virtual bool Filter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep,
                        QString &aError) = 0;
    /// \brief Exports the rows aRowIndexes (in this order) as the window's export settings say.
    /// False, with aError, on failure.
    virtual bool Export(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes,
                        const TTableExportSettings &aSettings, QString &aError) = 0;
};

/// \brief Registers the service (absent: the plain one).
void SetCadTableRowServices(std::shared_ptr<ICadTableRowServices> aServices);
/// \brief The registered service, else the plain one.
ICadTableRowServices &CadTableRowServices();

/// \brief The plain text filter: an empty text keeps every row; otherwise a row stays when the
/// upper-cased text of a shown cell, or of its entity's layer name, contains the upper-cased text.
void PlainTextFilter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep);
/// \brief The rows as tab-separated lines, the shown columns' titles first (tabs and line breaks
/// inside a cell become blanks).
QString RowsAsTabSeparatedText(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes);
