// The sheet Brenlow works on: the few cell operations of its commands, with 1-based rows and
// columns. The running spreadsheet (TXlsConnector) is one sheet; tests use a sheet in memory.
// Every operation may raise (an automation error of the spreadsheet): the commands say what a
// failure ends.
#pragma once

#include <QString>

#include <memory>

class IBrenlowSheet
{
public:
    virtual ~IBrenlowSheet() = default;
    /// \brief Takes the sheet that is active now.
    virtual void Refresh() = 0;
    /// \brief The cell's text as the sheet shows it (empty for an empty cell).
    virtual QString CellText(int aRow, int aCol) = 0;
    /// \brief Writes a text value.
    virtual void SetCellText(int aRow, int aCol, const QString &aText) = 0;
    /// \brief Writes a number value.
    virtual void SetCellNumber(int aRow, int aCol, double aValue) = 0;
    virtual int ActiveRow() = 0;
    virtual int ActiveCol() = 0;
    virtual void SelectCell(int aRow, int aCol) = 0;
    /// \brief Brings the spreadsheet's window to the front (failures are passed over).
    virtual void SetFocus() = 0;
};

/// \brief The sheet of the running spreadsheet (TXlsConnector, connected by the caller).
std::shared_ptr<IBrenlowSheet> CreateXlsBrenlowSheet();
