// The concrete point table: navigation, reading, writing, selection and searches.
#include "GeoTable.h"

#include "GeoTableNearest_p.h"
#include "RvxUtils.h"

#include <QStringList>

#include <algorithm>

// The class declares this type by name only, which keeps TGeoNearestIndex out of its declaration.
// The tree is built from the list as it stands at construction, so it must be dropped whenever the
// list changes; PointsChanged() does that.
struct TGeoTable::TNearestIndex
{
    explicit TNearestIndex(const std::vector<TGeoPointGNSS> &aPoints) : Tree(aPoints) {}
    TGeoNearestIndex Tree;
};

namespace {

// Tables smaller than this are searched by the walk; building the tree would not pay.
constexpr std::size_t NearestIndexMinPoints = 256;

// Columns of a grid-backed table, found by their header titles each time they are needed.
int GridColumn(const IGeoTableGrid &aGrid, std::initializer_list<const char *> aTitles)
{
    // Titles are tried in the order given and the first one present wins, so a grid with both "H"
    // and "Z" uses "H". Column 0 is a valid result, hence the tests for >= 0 in the callers.
    for (const char *title : aTitles)
    {
        const int col = aGrid.ColIndexByTitle(QString::fromLatin1(title));
        if (col >= 0)
            return col;
    }
    return -1;
}
int NrColumn(const IGeoTableGrid &aGrid) { return GridColumn(aGrid, {"Nr", "Numer", "Number", "No"}); }
int CodeColumn(const IGeoTableGrid &aGrid) { return GridColumn(aGrid, {"Code", "Kod"}); }
int XColumn(const IGeoTableGrid &aGrid) { return GridColumn(aGrid, {"X"}); }
int YColumn(const IGeoTableGrid &aGrid) { return GridColumn(aGrid, {"Y"}); }
int HColumn(const IGeoTableGrid &aGrid) { return GridColumn(aGrid, {"H", "Z"}); }

// A coordinate cell: an empty cell, or one that holds no number, is a missing value, never 0.
double GridNumber(const QString &aCell)
{
    // Text without a digit, such as "-", is settled here and never reaches the loose parser.
    const bool anyDigit = std::any_of(aCell.begin(), aCell.end(), [](QChar c) { return c.isDigit(); });
    if (!anyDigit)
        return GeoMissingValue;
    double value = 0.0;
    return TryLooseStrToFloat(aCell, value) ? value : GeoMissingValue;
}

} // namespace

// Constructor and destructor are defined in this file, where TNearestIndex is a complete type.
TGeoTable::TGeoTable() = default;

TGeoTable::~TGeoTable()
{
    FActive = false;
}

void TGeoTable::SetActive(bool aValue)
{
    // For this table type the call changes nothing, whether it opens or closes.
    if (FGeoTableType == gttBinFile)
        return;
    FActive = aValue;
    if (!aValue && FGeoTableType == gttDB)
        FStoredCount = -1;
}

void TGeoTable::SetGeoTableType(TGeoTableType aValue)
{
    FGeoTableType = aValue;
    PointsChanged();
}

std::vector<TGeoPointGNSS> &TGeoTable::EditPointList()
{
    // The index is dropped when the reference is handed out, not when the caller writes through
    // it. Code that keeps the reference across a search must call this again before editing
    // further, or the tree would describe the old points.
    PointsChanged();
    return FPointList;
}

void TGeoTable::PointsChanged()
{
    // Both go together: without the tree the next search must walk again, and clearing the flag
    // makes that search count as the first since the edit.
    FNearestIndex.reset();
    FSearchedSinceEdit = false;
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TGeoTable::First()
{
    // A memory table's stored count is refreshed here and not by adding or deleting, so it can lag
    // behind the list until the next First(). GetCount() reads the list itself.
    if (FGeoTableType == gttMemory)
        FStoredCount = static_cast<int>(FPointList.size());
    if (FStoredCount == 0)
        return false;
    SetIndex(1);
    return true;
}

bool TGeoTable::Last()
{
    if (FStoredCount == 0)
        return false;
    SetIndex(GetCount());
    return true;
}

bool TGeoTable::Next()
{
    if (GetIndex() < GetCount())
    {
        SetIndex(GetIndex() + 1);
        return true;
    }
    return false;
}

bool TGeoTable::Prior()
{
    if (GetIndex() > 1)
    {
        SetIndex(GetIndex() - 1);
        return true;
    }
    return false;
}

// The value is not checked. Searches store 0 when they find nothing, and the reading methods
// reject a position outside 1 to GetCount().
void TGeoTable::SetIndex(int Value)
{
    // A database source would be walked there from its first record; no kind here has such a
    // source, so the position is all there is to keep.
    FIndex = Value;
}

int TGeoTable::GetCount() const
{
    // An inactive table reports -1, not 0, so range tests against GetCount() also reject any index
    // on a closed table.
    if (!FActive)
        return -1;
    switch (FGeoTableType)
    {
    case gttRvxGrid:
        // Row 0 holds the headers: a grid of 11 rows has 10 points, and point index and grid row
        // are the same number.
        return FGrid ? FGrid->RowCount() - 1 : -1;
    case gttMemory:
        return static_cast<int>(FPointList.size());
    default:
        return FStoredCount;
    }
}

bool TGeoTable::IsEmpty() const
{
    return !HoldsPoints() || GetCount() <= 0;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TGeoTable::GetNrCXYHbyIndex(int Idx, QString &Nr, QString &code, double &x, double &y, double &h) const
{
    // Outputs are reset before the range check, so a failed call leaves missing values and empty
    // texts, not the caller's old data. A grid column that is not found leaves its output in this
    // state too.
    x = GeoMissingValue;
    y = GeoMissingValue;
    h = GeoMissingValue;
    Nr.clear();
    code.clear();
    if (Idx < 1 || Idx > GetCount())
        return false;
    if (FGeoTableType == gttRvxGrid && FGrid)
    {
        const IGeoTableGrid &grid = *FGrid;
        if (const int col = NrColumn(grid); col >= 0)
            Nr = grid.Cell(col, Idx);
        if (const int col = CodeColumn(grid); col >= 0)
            code = grid.Cell(col, Idx);
        if (const int col = XColumn(grid); col >= 0)
            x = GridNumber(grid.Cell(col, Idx));
        if (const int col = YColumn(grid); col >= 0)
            y = GridNumber(grid.Cell(col, Idx));
        if (const int col = HColumn(grid); col >= 0)
            h = GridNumber(grid.Cell(col, Idx));
        return true;
    }
    if (FGeoTableType == gttMemory)
    {
        // Positions count from 1 and the vector from 0.
        const TGeoPointGNSS &p = FPointList[static_cast<std::size_t>(Idx - 1)];
        Nr = p.name;
        code = p.code;
        x = p.x;
        y = p.y;
        h = p.h;
        return true;
    }
    return false;
}

bool TGeoTable::GetPoint(QString &Nr, QString &code, double &x, double &y, double &h)
{
    return GetNrCXYHbyIndex(GetIndex(), Nr, code, x, y, h);
}

bool TGeoTable::GetPointGNSSbyIndex(int Idx, TGeoPointGNSS &pnt)
{
    // Unlike GetNrCXYHbyIndex(), a failure leaves pnt as it was. A grid table fails for each
    // index, so searches built on this method find nothing in a grid.
    if (Idx < 1 || Idx > GetCount())
        return false;
    if (FGeoTableType == gttMemory)
    {
        pnt = FPointList[static_cast<std::size_t>(Idx - 1)];
        return true;
    }
    if (FGeoTableType == gttDB)
    {
        // This branch moves the current position and returns a default record with only its id
        // set.
        SetIndex(Idx);
        pnt = TGeoPointGNSS();
        pnt.id = Idx;
        return true;
    }
    return false;
}

int TGeoTable::GridNrRow(const QString &Nr) const
{
    // FGrid is used without a check, so callers test it first. The search starts at row 1 to pass
    // over the headers and returns the first exact match.
    const int col = NrColumn(*FGrid);
    if (col < 0)
        return -1;
    const int rows = FGrid->RowCount();
    for (int row = 1; row < rows; ++row)
        if (FGrid->Cell(col, row) == Nr)
            return row;
    return -1;
}

// A hit also makes the found record the current one, which GetPointByName() relies on; a miss
// leaves the position alone. With duplicate names the first record wins.
bool TGeoTable::NrExists(const QString &Nr)
{
    if (!FActive)
        return false;
    if (FGeoTableType == gttRvxGrid && FGrid)
    {
        const int row = GridNrRow(Nr);
        if (row < 0)
            return false;
        FActiveRow = row;
        SetIndex(row);
        return true;
    }
    if (FGeoTableType == gttMemory)
    {
        for (std::size_t i = 0; i < FPointList.size(); ++i)
            if (FPointList[i].name == Nr)
            {
                SetIndex(static_cast<int>(i) + 1);
                return true;
            }
    }
    return false;
}

bool TGeoTable::GetPointByName(const QString &name, QString &code, double &N, double &E, double &Z)
{
    N = GeoMissingValue;
    E = GeoMissingValue;
    Z = GeoMissingValue;
    code.clear();
    if (!NrExists(name))
        return false;
    QString nr;
    GetNrCXYHbyIndex(GetIndex(), nr, code, N, E, Z);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TGeoTable::AddPoint(const QString &Nr, const QString &code, double x, double y, double h)
{
    if (!FActive || Nr.isEmpty())
        return false;
    if (FGeoTableType == gttRvxGrid && FGrid)
    {
        IGeoTableGrid &grid = *FGrid;
        // In a grid a known number overwrites its row; only a new number takes an empty row, and
        // if none can be had nothing is written. A memory table, in contrast, appends without
        // looking for duplicates.
        int row = GridNrRow(Nr);
        if (row < 0)
        {
            if (!grid.GoTo1stEmptyRow(true))
                return false;
            row = grid.Row();
        }
        FActiveRow = row;
        if (const int col = NrColumn(grid); col >= 0)
            grid.SetCell(col, row, Nr);
        if (const int col = CodeColumn(grid); col >= 0)
            grid.SetCell(col, row, code);
        if (const int col = XColumn(grid); col >= 0)
            grid.SetCell(col, row, GeoCoordText(x));
        if (const int col = YColumn(grid); col >= 0)
            grid.SetCell(col, row, GeoCoordText(y));
        if (const int col = HColumn(grid); col >= 0)
            grid.SetCell(col, row, GeoCoordText(h));
        return true;
    }
    if (FGeoTableType == gttMemory)
    {
        TGeoPointGNSS p;
        // Taken from the size before the append: with three records the new one gets id 4.
        p.id = static_cast<int>(FPointList.size()) + 1;
        p.name = Nr;
        p.code = code;
        p.x = x;
        p.y = y;
        p.h = h;
        PointsChanged();
        FPointList.push_back(std::move(p));
        return true;
    }
    return false;
}

bool TGeoTable::AddPoint(const QString &Nr, const QString &code, double x, double y, double h, bool HasN,
                         bool HasE, bool HasZ)
{
    // A coordinate whose flag is false is stored as missing, whatever value was passed.
    return AddPoint(Nr, code, HasN ? x : GeoMissingValue, HasE ? y : GeoMissingValue, HasZ ? h : GeoMissingValue);
}

bool TGeoTable::AddPointGNSS(const TGeoPointGNSS &pnt)
{
    if (!FActive || pnt.name.isEmpty() || FGeoTableType != gttMemory)
        return false;
    PointsChanged();
    // The record is stored as given, including its id, which is not renumbered as in AddPoint().
    FPointList.push_back(pnt);
    return true;
}

bool TGeoTable::UpdatePointGNSS(const TGeoPointGNSS &updpt)
{
    // The index test is what protects the vector access, since FStoredCount may be out of date.
    if (FGeoTableType != gttMemory || FStoredCount == 0 || GetIndex() < 1 || GetIndex() > GetCount())
        return false;
    PointsChanged();
    FPointList[static_cast<std::size_t>(GetIndex() - 1)] = updpt;
    return true;
}

void TGeoTable::Delete()
{
    if (FGeoTableType != gttMemory || FStoredCount == 0 || GetIndex() < 1 || GetIndex() > GetCount())
        return;
    PointsChanged();
    // The position stays, so it now names the following record: deleting 2 of 3 leaves 2 on the
    // former third. After deleting the last record it lies past the end, and reads fail until it
    // is moved.
    FPointList.erase(FPointList.begin() + (GetIndex() - 1));
}

void TGeoTable::Clear()
{
    if (FGeoTableType != gttMemory)
        return;
    PointsChanged();
    FPointList.clear();
}

// ---------------------------------------------------------------------------------------------
// Selection

int TGeoTable::FirstSelectedIndex()
{
    // The scan moves the current position: it stops on the selected record, or on the last one if
    // none is selected. HasSelectedPoints() has the same effect.
    if (!First())
        return -1;
    TGeoPointGNSS p;
    do
    {
        if (GetPointGNSSbyIndex(GetIndex(), p) && p.selected)
            return GetIndex();
    } while (Next());
    return -1;
}

int TGeoTable::LastSelectedIndex()
{
    if (!Last())
        return -1;
    TGeoPointGNSS p;
    do
    {
        if (GetPointGNSSbyIndex(GetIndex(), p) && p.selected)
            return GetIndex();
    } while (Prior());
    return -1;
}

bool TGeoTable::HasSelectedPoints()
{
    return FirstSelectedIndex() != -1;
}

// ---------------------------------------------------------------------------------------------
// Search

double TGeoTable::GetNrCXYHnearestToXY(double Xp, double Yp, QString &Nr, QString &code, double &x, double &y,
                                       double &h)
{
    x = GeoMissingValue;
    y = GeoMissingValue;
    h = GeoMissingValue;
    Nr.clear();
    code.clear();
    if (GetCount() == 0)
        return GeoMissingValue;
    First();
    int bestIdx = 0;
    double best = GeoMissingValue;
    do
    {
        QString nr, cd;
        double px, py, ph;
        GetNrCXYHbyIndex(GetIndex(), nr, cd, px, py, ph);
        const double d = GeoPlanarDistance(Xp, Yp, px, py);
        // The strict comparison keeps the earlier of two equally distant records.
        if (d < best)
        {
            bestIdx = GetIndex();
            best = d;
        }
    } while (Next());
    // If no record was closer, bestIdx is still 0; the read then fails and resets the outputs, and
    // the position becomes 0.
    GetNrCXYHbyIndex(bestIdx, Nr, code, x, y, h);
    SetIndex(bestIdx);
    return best;
}

double TGeoTable::GetPointGNSSnearestToXY(double Xp, double Yp, quint8 sourceType, TGeoPointGNSS &pnt)
{
    if (GetCount() <= 0)
        return GeoMissingValue;
    First();
    int bestIdx = 0;
    double best = GeoMissingValue;
    do
    {
        TGeoPointGNSS p;
        // In a do-while loop, continue jumps to the Next() condition, so skipped records still
        // advance the walk.
        if (!GetPointGNSSbyIndex(GetIndex(), p))
            continue;
        // 255 accepts any source type; another value must match exactly.
        if (sourceType != 255 && sourceType != p.sourceType)
            continue;
        const double d = GeoPlanarDistance(Xp, Yp, p.x, p.y);
        if (d < best)
        {
            bestIdx = GetIndex();
            best = d;
        }
    } while (Next());
    // pnt is written only when a record was found; otherwise the caller's content remains.
    if (best != GeoMissingValue)
        GetPointGNSSbyIndex(bestIdx, pnt);
    SetIndex(bestIdx);
    return best;
}

// The result has three states: no value means the fast search does not apply and the caller has to
// walk, false means it ran and found nothing near enough, and true means the outputs are filled.
// Name is also an input to the tree search and is overwritten only on success.
std::optional<bool> TGeoTable::FindNearestGeoPointFast(bool SkipWithoutHeight, QString &Name, double X, double Y,
                                                       double MaxDistance, double &FoundX, double &FoundY,
                                                       double &FoundH)
{
    // Only the records of an active memory table are indexed; the navigation and reading the
    // walk would use are final in this class, so the tree sees what the walk would see.
    if (FGeoTableType != gttMemory || !FActive || FPointList.size() < NearestIndexMinPoints)
        return std::nullopt;
    // With 256 points and no edits, the first call returns no value, the second builds the tree,
    // and later calls reuse it.
    if (!FNearestIndex)
    {
        // Building costs about ten walks: the first search after an edit walks, a second one
        // without an edit between them builds the tree for the searches that follow.
        if (!FSearchedSinceEdit)
        {
            FSearchedSinceEdit = true;
            return std::nullopt;
        }
        FNearestIndex = std::make_unique<TNearestIndex>(FPointList);
    }
    // Also refreshes FStoredCount, as a walk would.
    if (!First())
        return false;
    double best = GeoNearestSearchLimit;
    const int found = FNearestIndex->Tree.Nearest(FPointList, X, Y, SkipWithoutHeight, Name, best);
    // The walk ends on the last record.
    SetIndex(GetCount());
    // Written as a negation so that a NaN MaxDistance is rejected too; a distance equal to the
    // limit is accepted.
    if (found < 0 || !(MaxDistance >= best))
        return false;
    const TGeoPointGNSS &p = FPointList[static_cast<std::size_t>(found)];
    Name = p.name;
    FoundX = p.x;
    FoundY = p.y;
    FoundH = p.h;
    return true;
}
