/*
 * Passes a point table's cell access on to a TRvxGrid. The QPointer turns null when the grid is
 * destroyed, and calls then answer as for an empty grid: 0 rows, column -1, an empty text, and no
 * write.
 */
#include "GeoTableRvxGrid.h"

#include "EditableGrid.h"

int TRvxGridGeoTableSource::RowCount() const
{
    return FGrid ? FGrid->RowCount() : 0;
}

int TRvxGridGeoTableSource::ColIndexByTitle(const QString &aTitle) const
{
    return FGrid ? FGrid->ColIndexByTitle(aTitle) : -1;
}

QString TRvxGridGeoTableSource::Cell(int aCol, int aRow) const
{
    return FGrid ? FGrid->Cells(aCol, aRow) : QString();
}

void TRvxGridGeoTableSource::SetCell(int aCol, int aRow, const QString &aText)
{
    if (FGrid)
        FGrid->SetCells(aCol, aRow, aText);
}

bool TRvxGridGeoTableSource::GoTo1stEmptyRow(bool aAllowExpand)
{
    return FGrid && FGrid->GoTo1stEmptyRow(aAllowExpand);
}

int TRvxGridGeoTableSource::Row() const
{
    return FGrid ? FGrid->Row() : 0;
}

TRvxGrid *TRvxGridGeoTable::RvxGrid() const
{
    // The table may hold no source or one of another kind; both give nullptr here.
    const auto source = std::dynamic_pointer_cast<TRvxGridGeoTableSource>(Grid());
    return source ? source->Grid() : nullptr;
}

void TRvxGridGeoTable::SetRvxGrid(TRvxGrid *aGrid)
{
    SetGrid(aGrid ? std::make_shared<TRvxGridGeoTableSource>(aGrid) : nullptr);
}
