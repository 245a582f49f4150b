/*
 * Passes the sheet operations on to the running spreadsheet through the static calls of
 * TXlsConnector. The objects made here hold no state of their own, so several of them work on the
 * same connection, and a Refresh through one of them goes to the connector that the others use
 * too.
 */
#include "BrenlowSheet.h"

#include "XlsConnector.h"

namespace {

class TXlsBrenlowSheet : public IBrenlowSheet
{
public:
    void Refresh() override { TXlsConnector::Refresh(); }
    QString CellText(int aRow, int aCol) override { return TXlsConnector::GetCellValue(aRow, aCol).toString(); }
    void SetCellText(int aRow, int aCol, const QString &aText) override
    {
        // As a string cell: the office must not read "2000" or "141802_2.0001.123/4" as a number.
        TXlsConnector::SetCellText(aRow, aCol, aText);
    }
    void SetCellNumber(int aRow, int aCol, double aValue) override { TXlsConnector::SetCellValue(aRow, aCol, aValue); }
    int ActiveRow() override { return TXlsConnector::ActiveRow(); }
    int ActiveCol() override { return TXlsConnector::ActiveCol(); }
    void SelectCell(int aRow, int aCol) override { TXlsConnector::SelectCell(aRow, aCol); }
    void SetFocus() override { TXlsConnector::SetFocus(); }
};

} // namespace

std::shared_ptr<IBrenlowSheet> CreateXlsBrenlowSheet()
{
    return std::make_shared<TXlsBrenlowSheet>();
}
