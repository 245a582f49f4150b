// A sheet in memory for Brenlow's tests: cells by (row, column), an active cell, a record of what
// was written and selected, and an optional failure at one row (a spreadsheet that stops
// answering). OnRead lets a test act in the middle of a command (the user clicking elsewhere).
#pragma once

#include "AppIniFile.h"
#include "BrenlowSheet.h"
#include "InvariantNumbers.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace brenlowtest {

class TMemoryBrenlowSheet : public IBrenlowSheet
{
public:
    void Refresh() override { ++Refreshes; }
    QString CellText(int aRow, int aCol) override
    {
        ++Reads;
        if (aRow == FailingRow)
            throw std::runtime_error("the spreadsheet does not answer");
        if (OnRead)
            OnRead(aRow, aCol);
        return Cells.value({aRow, aCol});
    }
    void SetCellText(int aRow, int aCol, const QString &aText) override
    {
        Cells[{aRow, aCol}] = aText;
        Written << QStringLiteral("%1,%2=%3").arg(aRow).arg(aCol).arg(aText);
    }
    void SetCellNumber(int aRow, int aCol, double aValue) override
    {
        SetCellText(aRow, aCol, InvariantFloatToStrF(aValue, 2));
    }
    int ActiveRow() override { return Row; }
    int ActiveCol() override { return Col; }
    void SelectCell(int aRow, int aCol) override
    {
        Selected << QStringLiteral("%1,%2").arg(aRow).arg(aCol);
        Row = aRow;
        Col = aCol;
    }
    void SetFocus() override { ++Focused; }

    /// \brief Puts a row's northing and easting texts into columns aCol and aCol + 1.
    void SetRow(int aRow, const QString &aNorthing, const QString &aEasting, int aCol = 2)
    {
        if (!aNorthing.isEmpty())
            Cells[{aRow, aCol}] = aNorthing;
        if (!aEasting.isEmpty())
            Cells[{aRow, aCol + 1}] = aEasting;
    }

    QHash<QPair<int, int>, QString> Cells;
    int Row = 1;
    int Col = 1;
    int FailingRow = -1;
    int Refreshes = 0;
    int Reads = 0;
    int Focused = 0;
    QStringList Written;
    QStringList Selected;
    std::function<void(int, int)> OnRead;
};

/// \brief Makes a new, empty "Brenlow.ini" in aFolder the program's settings file (the file
/// beside the program is the one used when it exists); false when it cannot be made.
inline bool UseEmptyBrenlowIni(const QString &aFolder)
{
    QFile ini(aFolder + QStringLiteral("/Brenlow.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.close();
    InitAppIniFile(aFolder + QStringLiteral("/Brenlow"));
    return true;
}

} // namespace brenlowtest
