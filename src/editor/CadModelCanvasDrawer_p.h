// The canvas drawer's optional index of a list's entity boxes: a grid over the list's extent
// holding each entity (by the centre of its box) whose box fits into one cell, and a list of the
// others. A view much smaller than the drawing then visits only the entities near it, in list
// order, instead of every entity of the list.
#pragma once

#include "CadModelIntf.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

class TCanvasDrawerIndex
{
public:
    /// \brief Reads every entity's box; false when stopped (the index stays empty).
    bool Build(const std::shared_ptr<ICadModelEntitiesCollection> &aList, const std::atomic<bool> &aStop);
    bool IsBuiltFor(const std::shared_ptr<ICadModelEntitiesCollection> &aList, int aCount) const
    {
        return fBuilt && fCount == aCount && !fList.owner_before(aList) && !aList.owner_before(fList);
    }
    void Clear();
    /// \brief The indexes (ascending) of the entities whose box may meet the rectangle; false
    /// when the rectangle covers so much of the drawing that a pass over all is as quick.
    bool Query(double aMinX, double aMinY, double aMaxX, double aMaxY, std::vector<int> &aResult) const;

private:
    std::weak_ptr<ICadModelEntitiesCollection> fList;
    int fCount = 0;
    bool fBuilt = false;
    double fMinX = 0, fMinY = 0, fCell = 1;
    int fColumns = 0, fRows = 0;
    std::vector<int> fCellStart; // fColumns * fRows + 1 offsets into fCellItems
    std::vector<int> fCellItems; // entity indexes, ascending within a cell
    std::vector<int> fOthers;    // entities larger than a cell or without a box, ascending
};

/// \brief True when both coordinates of a point are finite numbers.
inline bool Finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}
