// Export of an attribute table held as plain strings (TTableData): CSV text to a file in UTF-8,
// UTF-16 or the Windows code page, CSV text for the clipboard, and cell by cell into the sheet
// the user has open in Calc. The export settings live in the program's ini file.
#pragma once

#include "CsvStringList.h"
#include "TableFilter.h"

#include <QString>

#include <vector>

/// \brief The ini section of the export settings.
inline constexpr const char *TableExportIniSection = "{A5946F8C-B181-46AC-9325-FB30190DD166}";

/// \brief The export settings of the table window.
struct TTableExportSettings {
    int SaveTo = 0;   ///< "SaveTo": 0 CSV file, 1 clipboard, 2 spreadsheet
    int Separ = 0;    ///< "Separ": 0 tab, 1 semicolon, 2 comma, 3 space, 4 pipe
    bool Quote = true;  ///< "Quote": every value in quotes
    bool ColNa = true;  ///< "ColNa": the first line holds the column titles
    QString Enc = QStringLiteral("UTF-8"); ///< "Enc": "UTF-8", "Unicode" or "Windows"
    bool SelExp = false; ///< "SelExp": only the selected rows

    /// \brief Reads the settings; a value that cannot be read keeps its default.
    void Read();
    /// \brief Writes the settings; write errors are ignored.
    void Write() const;
    /// \brief The separator character of Separ (tab for an unknown index).
    QChar Separator() const;
};

/// \brief Encodings of a CSV file.
enum class TCsvEncoding { ceUtf8, ceUtf16, ceAnsi };

/// \brief "Unicode" gives UTF-16, "Windows" the Windows code page, any other name UTF-8.
TCsvEncoding CsvEncodingFromName(const QString &aName);

/// \brief How the CSV text is made.
struct TCsvExportOptions {
    QChar Separator = QLatin1Char('\t');
    bool QuoteAll = true;
    bool ColumnTitles = true;
};

/// \brief The rows an export writes: the visible rows, or, with aOnlySelected and a non-empty
/// selection, the selected ones among them (in table order).
std::vector<int> TableRowsToExport(const TTableData &aData, const std::vector<int> &aSelectedRows,
                                   bool aOnlySelected);

/// \brief One CSV value: quoted (inner quotes doubled) when aQuote, and always when it holds the
/// separator, a quote or a line break.
QString CsvQuoteValue(const QString &aValue, QChar aSeparator, bool aQuote);

/// \brief The CSV lines of the visible columns of aRows: the titles first with ColumnTitles.
void BuildTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                   TCsvStringList &aLines);

/// \brief The CSV text (lines ended by CR LF) for the clipboard.
QString TableCsvText(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions);

/// \brief Writes the CSV file (UTF-8 and UTF-16 with their byte-order mark). The file is written
/// beside the target and renamed over it when complete, so a failure leaves no partial file and
/// an existing file as it was. False with aError (in the user's words) when the target is not a
/// regular file, cannot be written, or, for the Windows code page, a value holds a character the
/// code page lacks.
bool SaveTableCsv(const TTableData &aData, const std::vector<int> &aRows, const TCsvExportOptions &aOptions,
                  TCsvEncoding aEncoding, const QString &aFileName, QString &aError);

/// \brief Writes aRows into the active sheet of the spreadsheet from cell A1 on: with
/// aColumnTitles every column title (hidden columns too) in row 1, then the rows; an empty value
/// leaves its cell as it is, an error in one cell is passed over. Connects and disconnects
/// around itself; false with the message "Nie wykryto arkusza kalkulacyjnego..." when no
/// spreadsheet answers.
bool ExportTableToSpreadsheet(const TTableData &aData, const std::vector<int> &aRows, bool aColumnTitles,
                              QString &aError);
