/*
 * Joins the table window to the filter and the export by copying its rows into plain string data
 * that both can work on. Filter turns the box text into one keep flag per row, while Export sends
 * the chosen rows to the spreadsheet, the clipboard or a file. Failures come back as false with a
 * text, and the caller shows them. RegisterCadTableServices must run before the window's filter or
 * export is used, as it installs the service object and the hook for the duplicate search.
 */
#include "CadTableServices.h"

#include "CadClientMessages.h"
#include "CadTableModel.h"
#include "CadTableView.h"
#include "Clipboard.h"
#include "DuplicateSearch.h"
#include "FileDialogs.h"
#include "Lang.h"
#include "TableExport.h"
#include "TableFilter.h"

#include <QApplication>

#include <numeric>

namespace {

// The table as plain strings: columns under their exact names (the fields of expressions) or
// under their titles (the export), with the shown flags; every row, or the rows aRowIndexes in
// that order.
TTableData CadTableRowsAsData(const ICadTableRows &aRows, bool aTitles, const std::vector<int> *aRowIndexes)
{
    // Hidden columns are copied too and merely flagged, so a column has the same index here as in
    // the table.
    TTableData data;
    const int columns = aRows.ColumnCount();
    data.Titles.reserve(columns);
    data.ColumnVisible.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
        data.Titles << (aTitles ? aRows.ColumnTitle(c) : aRows.ColumnName(c));
        data.ColumnVisible.push_back(!aRows.ColumnHidden(c));
    }
    const auto addRow = [&](int aRow) {
        QStringList cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells << aRows.CellText(aRow, c);
        data.Rows.push_back(std::move(cells));
    };
    // Row indexes outside the table are dropped, so the result can hold fewer rows than were asked
    // for. The order of the list is kept, and a repeated index gives a repeated row.
    if (aRowIndexes) {
        data.Rows.reserve(aRowIndexes->size());
        for (const int r : *aRowIndexes)
            if (r >= 0 && r < aRows.RowCount())
                addRow(r);
    } else {
        data.Rows.reserve(std::size_t(aRows.RowCount()));
        for (int r = 0; r < aRows.RowCount(); ++r)
            addRow(r);
    }
    return data;
}

QString CadTableServicesMsg(const char *aKey, const char *aText)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aText));
}

void ShowDuplicatesInTableWindow(const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                 const std::shared_ptr<ICadModelEntities> &aSource)
{
    TfrmCadTableView *form = TfrmCadTableView::ShowCadTableViewForEntities(aEntities, aCaption, true);
    // A window of that caption still open keeps its own rows and drawing.
    if (form && form->Model().Entities() == aEntities)
        form->KeepSourceEntities(aSource);
}

} // namespace

bool TCadTableRowServices::Filter(const ICadTableRows &aRows, const QString &aText, std::vector<char> &aKeep,
                                  QString &aError)
{
    const int rows = aRows.RowCount();
    // Nothing needs to be copied for an empty text: every row gets the flag 1.
    if (aText.isEmpty()) {
        aKeep.assign(std::size_t(rows), 1);
        return true;
    }
    // Names are used here, not titles, because expressions refer to columns by their exact names.
    // All rows are copied in order, so row r of the data is row r of the table.
    TTableData data = CadTableRowsAsData(aRows, false, nullptr);
    TTableFilter::THooks hooks;
    // The layer name counts in table mode only.
    const auto *model = dynamic_cast<const TCadTableModel *>(&aRows);
    if (!model || model->SplitAttributesIntoColumns())
        hooks.RowLayerName = [&aRows](int aRow) { return aRows.RowLayer(aRow); };
    // An expression error arrives through the hook during ApplyText, not as a result. The hook
    // writes to these locals by reference, which holds because the filter does not outlive this
    // call.
    bool failed = false;
    hooks.OnError = [&](const EFilterExpressionError &aFailure) {
        failed = true;
        // The position already counts in the box text.
        aError = FilterExpressionErrorMessage(aFailure);
    };
    TTableFilter filter(data, std::move(hooks));
    filter.ApplyText(aText);
    // Leaves before aKeep is touched, so after a failure the caller must not read flags from it.
    if (failed)
        return false;
    aKeep.assign(std::size_t(rows), 1);
    for (int r = 0; r < rows; ++r)
        aKeep[std::size_t(r)] = data.IsRowVisible(r) ? 1 : 0;
    return true;
}

bool TCadTableRowServices::Export(const ICadTableRows &aRows, const std::vector<int> &aRowIndexes,
                                  const TTableExportSettings &settings, QString &aError)
{
    const TTableData data = CadTableRowsAsData(aRows, true, &aRowIndexes);
    // The data already holds just the wanted rows in the wanted order, so the writers get the
    // plain sequence. For table rows 7 and 2 the data has rows 0 and 1, and the list is 0, 1.
    std::vector<int> rows(data.Rows.size());
    std::iota(rows.begin(), rows.end(), 0);
    if (settings.SaveTo == 2)
        return ExportTableToSpreadsheet(data, rows, settings.ColNa, aError);

    TCsvExportOptions options;
    options.Separator = settings.Separator();
    options.QuoteAll = settings.Quote;
    options.ColumnTitles = settings.ColNa;
    if (settings.SaveTo == 1) {
        if (!PlatformSetClipboardText(TableCsvText(data, rows, options))) {
            aError = CadTableServicesMsg("msgClipboardUnavailable", "Schowek jest niedostępny.");
            return false;
        }
        CadClientMessageDlg(CadTableServicesMsg("msgTableSavedToClipboard", "Tabelka została zapisana do schowka."),
                            TMsgDlgType::mtInformation, mbOK, 0);
        return true;
    }
    TSaveDialogEx dialog(QApplication::activeWindow());
    dialog.setWindowTitle(CadTableServicesMsg("msgSaveToCsvFile", "Zapisz do pliku CSV"));
    dialog.SetFilter(CadTableServicesMsg("msgCsvSheets", "Arkusze CSV") + QStringLiteral("|*.csv"));
    dialog.SetDefaultExt(QStringLiteral("csv"));
    // Keeps the question before an existing file is overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A cancelled dialog counts as done and leaves aError alone, so the caller shows no error.
    if (!dialog.Execute())
        return true;
    return SaveTableCsv(data, rows, options, CsvEncodingFromName(settings.Enc), dialog.FileName(), aError);
}

void RegisterCadTableServices()
{
    // The hook alone would open the tables without a filter or export, so both are set together.
    SetCadTableRowServices(std::make_shared<TCadTableRowServices>());
    SetShowDuplicatesHook(&ShowDuplicatesInTableWindow);
}
