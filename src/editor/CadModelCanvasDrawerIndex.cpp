// The canvas drawer's index of entity boxes.
#include "CadModelCanvasDrawer_p.h"

#include <algorithm>
#include <cmath>

namespace {

// About this many entities a cell; and the share of the drawing beyond which a view is drawn by
// a pass over all entities.
constexpr double EntitiesPerCell = 4.0;
constexpr int MaxCellsPerSide = 2048;
constexpr double LargeShare = 0.25;

} // namespace

void TCanvasDrawerIndex::Clear()
{
    fList.reset();
    fCount = 0;
    fBuilt = false;
    fCellStart.clear();
    fCellItems.clear();
    fOthers.clear();
}

// Three passes: read the boxes and their extent, count the entities per cell, then place them by
// those counts. The index is cleared first and marked built only at the end, so a stopped build
// leaves nothing that IsBuiltFor would accept.
bool TCanvasDrawerIndex::Build(const std::shared_ptr<ICadModelEntitiesCollection> &aList,
                               const std::atomic<bool> &aStop)
{
    Clear();
    const int n = aList->Get_Count();
    struct TItem
    {
        double MinX, MinY, MaxX, MaxY;
        bool HasBox;
    };
    std::vector<TItem> items(static_cast<size_t>(n));
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if ((i & 1023) == 0 && aStop.load(std::memory_order_relaxed))
            return false;
        TItem &it = items[size_t(i)];
        it.HasBox = false;
        const std::shared_ptr<ICadModelEntity> e = aList->Item(i);
        TCadPoint3D lo, hi;
        // Entities without a finite box keep HasBox false and end up in fOthers; a NaN or infinity
        // must not reach the extent, from which the cell size is computed.
        if (!e || !e->GetBoundingBox(lo, hi) || !std::isfinite(lo.X) || !std::isfinite(lo.Y)
            || !std::isfinite(hi.X) || !std::isfinite(hi.Y))
            continue;
        it = {lo.X, lo.Y, hi.X, hi.Y, true};
        if (!any) {
            minX = lo.X, minY = lo.Y, maxX = hi.X, maxY = hi.Y;
            any = true;
        } else {
            minX = std::min(minX, lo.X), minY = std::min(minY, lo.Y);
            maxX = std::max(maxX, hi.X), maxY = std::max(maxY, hi.Y);
        }
    }
    // Square cells sized so that the drawing's area holds about EntitiesPerCell entities a cell.
    const double w = std::max(maxX - minX, 1e-9), h = std::max(maxY - minY, 1e-9);
    // A 100 x 100 extent with 400 entities gives sqrt(10000 * 4 / 400) = 10, a grid of 10 x 10
    // cells. The lower bounds on w, h and n keep the cell positive for an empty list or a single
    // point.
    double cell = std::sqrt(w * h * EntitiesPerCell / std::max(n, 1));
    // Bounds the offset table for long, thin drawings: 10000 x 1 with 40000 entities would give
    // 10000 columns, but the cell grows from 1 to about 4.88 and leaves 2048.
    cell = std::max({cell, w / MaxCellsPerSide, h / MaxCellsPerSide});
    fColumns = std::max(1, int(std::ceil(w / cell)));
    fRows = std::max(1, int(std::ceil(h / cell)));
    fMinX = minX;
    fMinY = minY;
    fCell = cell;
    const size_t cells = size_t(fColumns) * size_t(fRows);
    std::vector<int> cellOf(size_t(n), -1);
    fCellStart.assign(cells + 1, 0);
    for (int i = 0; i < n; ++i) {
        const TItem &it = items[size_t(i)];
        // Query widens its rectangle by one cell only, so a larger box filed by its centre could
        // be missed.
        if (!it.HasBox || it.MaxX - it.MinX > cell || it.MaxY - it.MinY > cell) {
            fOthers.push_back(i);
            continue;
        }
        // A centre on the far edge would fall one past the last column: 100 / 10 = 10 becomes 9.
        const int cx = std::clamp(int(((it.MinX + it.MaxX) / 2 - minX) / cell), 0, fColumns - 1);
        const int cy = std::clamp(int(((it.MinY + it.MaxY) / 2 - minY) / cell), 0, fRows - 1);
        const int c = cy * fColumns + cx;
        cellOf[size_t(i)] = c;
        // Counted one slot ahead, so that the running sum turns counts 2, 0, 3 into the starts 0,
        // 2, 2, 5.
        ++fCellStart[size_t(c) + 1];
    }
    for (size_t c = 0; c < cells; ++c)
        fCellStart[c + 1] += fCellStart[c];
    fCellItems.assign(size_t(fCellStart[cells]), 0);
    std::vector<int> fill(fCellStart.begin(), fCellStart.end() - 1);
    for (int i = 0; i < n; ++i)
        if (const int c = cellOf[size_t(i)]; c >= 0)
            fCellItems[size_t(fill[size_t(c)]++)] = i;
    fList = aList;
    fCount = n;
    fBuilt = true;
    return true;
}

// False leaves aResult empty, also for an unbuilt index or a rectangle that is not finite. The
// results are candidates whose own boxes are not tested here.
bool TCanvasDrawerIndex::Query(double aMinX, double aMinY, double aMaxX, double aMaxY,
                               std::vector<int> &aResult) const
{
    aResult.clear();
    if (!fBuilt)
        return false;
    // An entity of a cell lies within half a cell of it: the rectangle is widened by a cell.
    const auto column = [&](double x) { return std::clamp(int(std::floor((x - fMinX) / fCell)), -1, fColumns); };
    const auto row = [&](double y) { return std::clamp(int(std::floor((y - fMinY) / fCell)), -1, fRows); };
    if (!std::isfinite(aMinX) || !std::isfinite(aMinY) || !std::isfinite(aMaxX) || !std::isfinite(aMaxY))
        return false;
    // A rectangle left of the grid still yields c0 = c1 = 0, since boxes in an edge cell can reach
    // beyond it.
    const int c0 = std::max(column(aMinX) - 1, 0), c1 = std::min(column(aMaxX) + 1, fColumns - 1);
    const int r0 = std::max(row(aMinY) - 1, 0), r1 = std::min(row(aMaxY) + 1, fRows - 1);
    if (c0 > c1 || r0 > r1) {
        aResult = fOthers;
        return true;
    }
    size_t total = fOthers.size();
    for (int r = r0; r <= r1; ++r)
        total += size_t(fCellStart[size_t(r * fColumns + c1 + 1)] - fCellStart[size_t(r * fColumns + c0)]);
    // With 1000 entities, more than 250 candidates end the query. fOthers counts too, so many
    // large entities can cause this even for a tiny view.
    if (double(total) > LargeShare * double(fCount))
        return false;
    aResult.reserve(total);
    aResult.insert(aResult.end(), fOthers.begin(), fOthers.end());
    // The cells of one row are consecutive: one run of items a row.
    for (int r = r0; r <= r1; ++r)
        aResult.insert(aResult.end(), fCellItems.begin() + fCellStart[size_t(r * fColumns + c0)],
                       fCellItems.begin() + fCellStart[size_t(r * fColumns + c1 + 1)]);
    // Restores list order across fOthers and the rows; no entity occurs twice, as each is filed
    // once.
    std::sort(aResult.begin(), aResult.end());
    return true;
}
