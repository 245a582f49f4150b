// The spreadsheet connection of both programs: a few cell operations on the sheet the user has
// open in Calc (tried first) or Excel, with 1-based rows and columns.
//
// All members are static: there is one spreadsheet connection per process. Calc is reached
// through the office's service manager (OOoTools.h); "Excel.Application" is asked for as a running
// automation object, which nothing offers on Linux.
//
// Errors: Connect never raises (False); GetCellValue, SetCellValue, ActiveRow, ActiveCol,
// SelectCell and Refresh pass the automation error (EOleError) on; Save, SaveTo and ExportAs
// answer -1 for a failure, 0 for success and when not connected.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TXlsConnector
{
public:
    TXlsConnector() = delete;

    /// \brief Connects to the current Calc document, else to a running Excel; true when a sheet
    /// is at hand.
    static bool Connect();
    /// \brief Forgets the document and sheet (the office keeps running).
    static void Disconnect();
    /// \brief True while a document (Calc) or the application (Excel) is held.
    static bool Connected();
    /// \brief True when the connection is to Calc.
    static bool IsCalc();
    /// \brief Takes the sheet that is active now.
    static void Refresh();

    /// \brief Calc: the cell's text as shown (its value when that fails); Excel: its value.
    static QVariant GetCellValue(int Row, int Col);
    /// \brief Calc: a number sets the cell's value, other values its text.
    static void SetCellValue(int Row, int Col, const QVariant &Value);
    /// \brief Sets the cell's text as it is, also a text that reads as a number ("007", "12,5").
    static void SetCellText(int Row, int Col, const QString &Text);
    /// \brief Writes a block of texts as SetCellText does, Texts[i][j] into the cell (Row + i,
    /// Col + j); an empty text leaves its cell as it is, and a cell that cannot be written is
    /// passed over. Calc takes each run of neighbouring texts, over rows that have the same runs,
    /// in one call rather than one call per cell.
    static void SetCellTexts(int Row, int Col, const std::vector<QStringList> &Texts);
    static int ActiveRow();
    static int ActiveCol();
    static void SelectCell(int Row, int Col);
    /// \brief Brings the document's window to the front (errors are passed over).
    static void SetFocus();

    /// \brief Stores the document in its own file.
    static int Save();
    /// \brief Stores the document as the named file, which becomes its file. An existing file is
    /// replaced only once the new one is complete; a failure leaves it as it was.
    static int SaveTo(const QString &aFileName);
    /// \brief Writes a copy of the document to the named file (the document keeps its own file);
    /// an existing file is replaced only once the copy is complete.
    static int ExportAs(const QString &aFileName);
};
