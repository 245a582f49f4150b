#include "BrenlowPoints.h"

#include "RvxUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// A heading ("X", "Północna"): a ColumnX text without a digit. It is passed over without
// counting towards the empty-cell limit, so that a limit of 0 still reaches the rows below it.
bool IsHeadingText(const QString &aText)
{
    return !aText.isEmpty() && std::none_of(aText.begin(), aText.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

TBrenlowPoint3DEnumerator::TBrenlowPoint3DEnumerator(std::shared_ptr<IBrenlowSheet> aSheet,
                                                     const TBrenlowScanLimits &aLimits,
                                                     std::shared_ptr<TBrenlowRowCursor> aCursor)
    : fSheet(std::move(aSheet)), fLimits(aLimits), fCursor(std::move(aCursor))
{
    fCursor->CurrentRow = 0;
}

bool TBrenlowPoint3DEnumerator::MoveNext()
{
    bool found = false;
    try {
        found = Advance();
    } catch (...) {
        found = false; // a failing read ends the walk
    }
    if (!found)
        fCursor->CurrentRow = 0;
    return found;
}

bool TBrenlowPoint3DEnumerator::Advance()
{
    int &row = fCursor->CurrentRow;
    ++row;
    int empty = 0;
    while (row <= fLimits.MaxRows) {
        const QString northing = fSheet->CellText(row, fLimits.ColumnX);
        if (IsHeadingText(northing)) {
            ++row;
            continue;
        }
        if (!northing.isEmpty()) {
            empty = 0;
            fCurrentPoint = TCadPoint3D{};
            fCurrentPoint.Y = LooseStrToFloat(northing);
            const QString easting = fSheet->CellText(row, fLimits.ColumnX + 1);
            if (!easting.isEmpty()) {
                fCurrentPoint.X = LooseStrToFloat(easting);
                if (fCurrentPoint.X != 0 || fCurrentPoint.Y != 0)
                    return true;
            }
        }
        // An empty cell, a row without an easting, or a row at (0, 0).
        if (++empty > fLimits.MaxEmptyCells)
            return false;
        ++row;
    }
    return false;
}

TBrenlowPoint3DEnumerable::TBrenlowPoint3DEnumerable(std::shared_ptr<IBrenlowSheet> aSheet,
                                                     const TBrenlowScanLimits &aLimits,
                                                     std::shared_ptr<TBrenlowRowCursor> aCursor)
    : fEnumerator(std::make_shared<TBrenlowPoint3DEnumerator>(std::move(aSheet), aLimits, std::move(aCursor)))
{
}

int FindNearestSheetRow(IBrenlowSheet &aSheet, const TBrenlowScanLimits &aLimits, double aNorthing, double aEasting)
{
    double best = 1e99;
    int bestRow = 0;
    int empty = 0;
    try {
        for (int row = 1; row <= aLimits.MaxRows; ++row) {
            const QString northing = aSheet.CellText(row, aLimits.ColumnX);
            if (northing.isEmpty()) {
                if (++empty > aLimits.MaxEmptyCells)
                    break;
                continue;
            }
            empty = 0;
            const double n = LooseStrToFloat(northing);
            const double e = LooseStrToFloat(aSheet.CellText(row, aLimits.ColumnX + 1));
            const double distance = std::hypot(n - aNorthing, e - aEasting);
            if (distance < best) {
                best = distance;
                bestRow = row;
            }
        }
    } catch (...) {
        // A failing read ends the scan; what was found so far stands.
    }
    return bestRow;
}
