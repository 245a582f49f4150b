// Point tables kept in an editable grid: the grid's rows are the points, its header titles
// ("Nr", "X", "Y", "H", "Code" and their alternatives) name the columns.
#pragma once

#include "GeoTable.h"

#include <QPointer>

class TRvxGrid;

/// \brief The cells of a TRvxGrid as a point table sees them. The grid is not owned; once it is
/// gone the table sees a grid without rows.
class TRvxGridGeoTableSource : public IGeoTableGrid
{
public:
    explicit TRvxGridGeoTableSource(TRvxGrid *aGrid) : FGrid(aGrid) {}
    TRvxGrid *Grid() const { return FGrid; }

    int RowCount() const override;
    int ColIndexByTitle(const QString &aTitle) const override;
    QString Cell(int aCol, int aRow) const override;
    void SetCell(int aCol, int aRow, const QString &aText) override;
    bool GoTo1stEmptyRow(bool aAllowExpand) override;
    int Row() const override;

private:
    QPointer<TRvxGrid> FGrid;
};

/// \brief A point table whose points are the rows of a TRvxGrid (kind gttRvxGrid once its owner
/// sets it, as for every table).
class TRvxGridGeoTable : public TGeoTable
{
public:
    /// \brief The grid; the table does not own it.
    TRvxGrid *RvxGrid() const;
    void SetRvxGrid(TRvxGrid *aGrid);
};
