// The points of a sheet: the rows whose column ColumnX holds a northing and ColumnX + 1 an
// easting, walked by the fill commands (TBrenlowPoint3DEnumerable) and searched for the row
// nearest to a picked point (FindNearestSheetRow).
//
// The enumerator keeps its row in a TBrenlowRowCursor that the window shares, so that a result
// written for the current point goes into that point's row. Cells are read leniently
// (LooseStrToFloat); a heading row (a ColumnX text without digits) is passed over without
// counting towards the empty-cell limit.
#pragma once

#include "BrenlowSheet.h"
#include "CadTypes.h"

#include <memory>

/// \brief The sheet layout and scan limits of the options.
struct TBrenlowScanLimits
{
    int ColumnX = 2;        ///< 1-based column of the northing; the easting is in the next one
    int MaxRows = 10000;    ///< last row the scans read
    int MaxEmptyCells = 100; ///< scans stop when more consecutive empty cells than this are read
};

/// \brief The row of the point the enumerator returned last (0: none).
struct TBrenlowRowCursor
{
    int CurrentRow = 0;
};

class TBrenlowPoint3DEnumerator : public ICadPoint3DEnumerator
{
public:
    /// \brief Creating the enumerator sets the cursor's row to 0.
    TBrenlowPoint3DEnumerator(std::shared_ptr<IBrenlowSheet> aSheet, const TBrenlowScanLimits &aLimits,
                              std::shared_ptr<TBrenlowRowCursor> aCursor);
    /// \brief The next row holding a point; false (row 0) past the last one, past the row limit,
    /// after too many empty cells or on a failing read.
    bool MoveNext() override;
    /// \brief X the easting, Y the northing, Z 0.
    TCadPoint3D GetCurrent() override { return fCurrentPoint; }

private:
    bool Advance();

    std::shared_ptr<IBrenlowSheet> fSheet;
    TBrenlowScanLimits fLimits;
    std::shared_ptr<TBrenlowRowCursor> fCursor;
    TCadPoint3D fCurrentPoint{};
};

/// \brief Hands out its one enumerator every time.
class TBrenlowPoint3DEnumerable : public ICadPoint3DEnumerable
{
public:
    TBrenlowPoint3DEnumerable(std::shared_ptr<IBrenlowSheet> aSheet, const TBrenlowScanLimits &aLimits,
                              std::shared_ptr<TBrenlowRowCursor> aCursor);
    std::shared_ptr<ICadPoint3DEnumerator> GetEnumerator() override { return fEnumerator; }

private:
    std::shared_ptr<ICadPoint3DEnumerator> fEnumerator;
};

/// \brief The row whose point is nearest to (aNorthing, aEasting), the upper one of rows at the
/// same distance; 0 when no row holds a point. The scan ends at the row limit, after more empty
/// ColumnX cells in a row than the limit, or at a read that fails.
int FindNearestSheetRow(IBrenlowSheet &aSheet, const TBrenlowScanLimits &aLimits, double aNorthing, double aEasting);
