// The point-list classes. Points are kept by value in one growing block: reading a survey map
// builds millions of vertices, and one heap cell each cost more than the reading itself.
#include "PointListImpl.h"

#include "BlockArena.h"
#include "CadTypesTools.h"
#include "SysErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// TSimplePointList

namespace {

// The blocks of the lists: small ones (a line's two points, a parcel's few dozen) from an arena
// of their own, larger ones as large arrays. Never destroyed: lists may be freed during static
// destruction.
TBlockArena &PointBlocks()
{
    static TBlockArena *const arena = new TBlockArena;
    return *arena;
}

// The size alone decides where a block comes from, and FreeBlock repeats the same test to give it
// back to the same place.
void *NewPointBlock(size_t aBytes)
{
    return aBytes <= TBlockArena::MaxBlock ? PointBlocks().Allocate(aBytes, alignof(double)) : AllocateLargeBlock(aBytes);
}

} // namespace

TBlockArena &PointListBlockArena()
{
    return PointBlocks();
}

// The header takes 8 bytes, a point 16 without Z and 24 with it: ten points need 168 bytes flat
// and 248 whole.
size_t TSimplePointList::BlockBytes(size_t aCapacity, bool aWide) noexcept
{
    return sizeof(TBlock) + aCapacity * (aWide ? sizeof(TCadPoint3D) : sizeof(TFlatPoint));
}

void TSimplePointList::FreeBlock(TBlock *aBlock) noexcept
{
    if (!aBlock)
        return;
    // The size is not stored but worked out again from the header, so Capacity and the wide bit
    // must stay as they were when the block was allocated.
    const size_t bytes = BlockBytes(aBlock->Capacity(), aBlock->Wide());
    if (bytes <= TBlockArena::MaxBlock)
        PointBlocks().Deallocate(aBlock, bytes, alignof(double));
    else
        DeallocateLargeBlock(aBlock, bytes);
}

TSimplePointList::TSimplePointList() = default;

TSimplePointList::~TSimplePointList()
{
    FreeBlock(FBlock);
}

void TSimplePointList::CheckIndex(int i) const
{
    if (i < 0 || i >= Count())
        ThrowIndexError(i);
}

void TSimplePointList::ThrowIndexError(int i)
{
    throw EListError(i);
}

// Does nothing when the block already has the right kind and room; otherwise builds a new block,
// copies the points over and only then frees the old one. Count stays as it was, so the caller
// raises it after writing its points. A throw on the way leaves the list untouched. Any pointer
// into the old block is dead afterwards.
void TSimplePointList::MakeRoom(bool aWide, size_t aCount, bool aExact) const
{
    const size_t count = FBlock ? FBlock->Count : 0;
    const bool sameKind = FBlock && FBlock->Wide() == aWide;
    if (sameKind && FBlock->Capacity() >= aCount)
        return;
    // Never less than the points already held, since all of them are copied below.
    size_t capacity = std::max(aCount, count);
    // Doubling keeps repeated single adds cheap: a full block of 4 asked for 5 gets 8. A change of
    // kind does not double: 100 flat points that receive one with a Z move to a block of exactly
    // 101.
    if (!aExact && sameKind)
        capacity = std::max(capacity, 2 * FBlock->Capacity());
    // The top bit of Bits marks whole points, so the capacity must stay below it; this also keeps
    // Count within an int.
    if (capacity >= TBlock::WideBit)
        throw std::length_error("TSimplePointList: too many points");
    const size_t pointBytes = aWide ? sizeof(TCadPoint3D) : sizeof(TFlatPoint);
    auto *block = static_cast<TBlock *>(NewPointBlock(BlockBytes(capacity, aWide)));
    block->Count = quint32(count);
    block->Bits = quint32(capacity) | (aWide ? TBlock::WideBit : 0u);
    if (count > 0) {
        if (FBlock->Wide() == aWide) {
            std::memcpy(block + 1, FBlock + 1, count * pointBytes);
        } else {
            // Only ever from points without Z to whole points.
            const TFlatPoint *from = FBlock->Flat();
            TCadPoint3D *to = block->Whole();
            for (size_t k = 0; k < count; ++k)
                to[k] = TCadPoint3D{from[k].X, from[k].Y, 0.0};
        }
    }
    FreeBlock(FBlock);
    FBlock = block;
}

// The new block has room for exactly the present points, so spare capacity is given up and the
// next add allocates again.
void TSimplePointList::Widen() const
{
    if (FBlock && !FBlock->Wide() && FBlock->Count > 0)
        MakeRoom(true, FBlock->Count, true);
}

void TSimplePointList::SetCapacity(int aCapacity)
{
    // A smaller or negative request is ignored, so the list never shrinks here. The kind follows
    // the points already held; an empty list reserves room for points without Z.
    if (aCapacity > Count())
        MakeRoom(Wide(), static_cast<size_t>(aCapacity), true);
}

// Goes through the points twice, first to look at their Z and then to store them, so aPoint must
// give the same answer both times. It must not read from this list's own block either, because
// MakeRoom may free that block in between.
template<typename F>
void TSimplePointList::AppendPoints(size_t n, F &&aPoint)
{
    if (n == 0)
        return;
    // One Z other than +0 ends the search and makes the whole list wide; a list that is already
    // wide skips it.
    bool flat = !Wide();
    for (size_t k = 0; k < n && flat; ++k)
        flat = IsFlatZ(aPoint(k).Z);
    const size_t count = static_cast<size_t>(Count());
    MakeRoom(!flat, count + n, true);
    if (flat) {
        TFlatPoint *to = FBlock->Flat() + count;
        for (size_t k = 0; k < n; ++k) {
            const TCadPoint3D p = aPoint(k);
            to[k] = TFlatPoint{p.X, p.Y};
        }
    } else {
        TCadPoint3D *to = FBlock->Whole() + count;
        for (size_t k = 0; k < n; ++k)
            to[k] = aPoint(k);
    }
    // Raised last, once all n points are in place.
    FBlock->Count = quint32(count + n);
}

PCadPoint3D TSimplePointList::Items(int i) const
{
    // The list owns the block; a pointer into it is how callers edit a point in place.
    const size_t k = At(i);
    Widen();
    return &FBlock->Whole()[k];
}

int TSimplePointList::Add(std::unique_ptr<TCadPoint3D> aPoint)
{
    AddPoint(aPoint ? *aPoint : TCadPoint3D{});
    return Count() - 1;
}

void TSimplePointList::Insert(int Index, std::unique_ptr<TCadPoint3D> aPoint)
{
    InsertPoint(Index, aPoint ? *aPoint : TCadPoint3D{});
}

std::unique_ptr<TCadPoint3D> TSimplePointList::Extract(int Index)
{
    // Copied out before the deletion closes the gap; a bad index throws here, with the list still
    // unchanged.
    std::unique_ptr<TCadPoint3D> p = NewCadPoint3D(Get_Item(Index));
    DeletePoint(Index);
    return p;
}

void TSimplePointList::AddPoint(double X, double Y)
{
    AddPoint(TCadPoint3D{X, Y, 0.0});
}

void TSimplePointList::AddPoint(double X, double Y, double Z)
{
    AddPoint(TCadPoint3D{X, Y, Z});
}

void TSimplePointList::AddPoint(const TCadPoint3D &pt)
{
    // Appending is an insertion at the end, so growth and the choice of kind are decided in one
    // place.
    InsertPoint(Count(), pt);
}

void TSimplePointList::InsertPoint(int Index, double X, double Y)
{
    InsertPoint(Index, TCadPoint3D{X, Y, 0.0});
}

void TSimplePointList::InsertPoint(int Index, double X, double Y, double Z)
{
    InsertPoint(Index, TCadPoint3D{X, Y, Z});
}

void TSimplePointList::InsertPoint(int Index, const TCadPoint3D &pt)
{
    const int count = Count();
    // Unlike At, this accepts Index equal to the count, which appends.
    if (Index < 0 || Index > count)
        throw EListError(Index);
    const bool wide = Wide() || !IsFlatZ(pt.Z);
    // pt may be a point of this list: copied before the block moves.
    const TCadPoint3D point = pt;
    MakeRoom(wide, size_t(count) + 1, false);
    const size_t k = static_cast<size_t>(Index);
    // Inserting at 1 in a list of 4 gives after = 3: points 1 to 3 move to 2 to 4. The ranges
    // overlap, hence memmove.
    const size_t after = static_cast<size_t>(count) - k;
    if (wide) {
        TCadPoint3D *points = FBlock->Whole();
        std::memmove(points + k + 1, points + k, after * sizeof(TCadPoint3D));
        points[k] = point;
    } else {
        TFlatPoint *points = FBlock->Flat();
        std::memmove(points + k + 1, points + k, after * sizeof(TFlatPoint));
        points[k] = TFlatPoint{point.X, point.Y};
    }
    ++FBlock->Count;
}

// The block and its capacity are kept, even when the last point goes. An emptied list no longer
// counts as wide, so the next point chooses the kind anew.
void TSimplePointList::DeletePoint(int Index)
{
    const size_t k = At(Index);
    const size_t after = FBlock->Count - k - 1;
    if (FBlock->Wide())
        std::memmove(FBlock->Whole() + k, FBlock->Whole() + k + 1, after * sizeof(TCadPoint3D));
    else
        std::memmove(FBlock->Flat() + k, FBlock->Flat() + k + 1, after * sizeof(TFlatPoint));
    --FBlock->Count;
}

void TSimplePointList::Clear()
{
    FreeBlock(FBlock);
    // Must be null again, since the destructor frees whatever FBlock points to.
    FBlock = nullptr;
}

void TSimplePointList::Exchange(int Index1, int Index2)
{
    const size_t k1 = At(Index1);
    const size_t k2 = At(Index2);
    if (FBlock->Wide())
        std::swap(FBlock->Whole()[k1], FBlock->Whole()[k2]);
    else
        std::swap(FBlock->Flat()[k1], FBlock->Flat()[k2]);
}

void TSimplePointList::Reverse()
{
    if (!FBlock)
        return;
    if (FBlock->Wide())
        std::reverse(FBlock->Whole(), FBlock->Whole() + FBlock->Count);
    else
        std::reverse(FBlock->Flat(), FBlock->Flat() + FBlock->Count);
}

// An empty list throws EListError here, as LastPoint does with index -1.
TCadPoint3D TSimplePointList::FirstPoint() const
{
    return Get_Item(0);
}

TCadPoint3D TSimplePointList::LastPoint() const
{
    return Get_Item(Count() - 1);
}

// Takes one of three ways: a list appended to itself is doubled within its own block, two flat
// lists are joined by one memcpy, and the rest goes point by point through AppendPoints. There a
// wide source whose Z are all +0 is stored flat again if this list allows it.
void TSimplePointList::AddPointList(const TSimplePointList *PointList)
{
    if (!PointList)
        return;
    const size_t n = static_cast<size_t>(PointList->Count());
    if (n == 0)
        return;
    if (PointList == this) {
        // Counted first, so that a list appended to itself doubles once.
        MakeRoom(Wide(), 2 * n, true);
        // Read after MakeRoom, which may have moved the block. With 3 flat points, bytes 0 to 47
        // are copied to 48 to 95 and Count becomes 6.
        const size_t pointBytes = FBlock->Wide() ? sizeof(TCadPoint3D) : sizeof(TFlatPoint);
        auto *points = reinterpret_cast<unsigned char *>(FBlock + 1);
        std::memcpy(points + n * pointBytes, points, n * pointBytes);
        FBlock->Count = quint32(2 * n);
        return;
    }
    if (!PointList->Wide() && !Wide()) {
        const size_t count = static_cast<size_t>(Count());
        MakeRoom(false, count + n, true);
        std::memcpy(FBlock->Flat() + count, PointList->FBlock->Flat(), n * sizeof(TFlatPoint));
        FBlock->Count = quint32(count + n);
        return;
    }
    AppendPoints(n, [PointList](size_t k) { return PointList->Get_Item(static_cast<int>(k)); });
}

void TSimplePointList::AddPointList(const std::shared_ptr<IPoint3DList> &PointList)
{
    if (!PointList)
        return;
    // Counted once before the loop, so it ends even if the interface is a view of this same list
    // and grows along with it.
    const int n = PointList->Count();
    SetCapacity(Count() + n);
    for (int i = 0; i < n; ++i)
        AddPoint(PointList->Get_Item(i));
}

void TSimplePointList::AddPointList(const TCadPoint3DArray &PointArray)
{
    AppendPoints(PointArray.size(), [&PointArray](size_t k) -> const TCadPoint3D & { return PointArray[k]; });
}

// The exception carries the length of the shortest array, the first index that cannot be read:
// lengths 5, 5 and 3 with ptcount 4 throw 3. A ptcount of 0 or less adds nothing.
void TSimplePointList::AddPointList(std::span<const double> X, std::span<const double> Y,
                                    std::span<const double> Z, int ptcount)
{
    if (ptcount <= 0)
        return;
    const size_t n = static_cast<size_t>(ptcount);
    // Reading past an array would invent coordinates: refuse before adding anything.
    if (n > X.size() || n > Y.size() || n > Z.size())
        throw EListError(
            static_cast<int>(std::min({X.size(), Y.size(), Z.size()})));
    AppendPoints(n, [&](size_t k) { return TCadPoint3D{X[k], Y[k], Z[k]}; });
}

void TSimplePointList::Assign(const TSimplePointList &aSource)
{
    // Without this test Clear would destroy the points about to be copied.
    if (&aSource == this)
        return;
    Clear();
    AddPointList(&aSource);
}

PCadPoint3D TSimplePointList::GetHorizontalClosestPoint(const TCadPoint3D &RefPoint) const
{
    int index;
    return GetHorizontalClosestPoint(RefPoint, index);
}

PCadPoint3D TSimplePointList::GetHorizontalClosestPoint(const TCadPoint3D &RefPoint,
                                                        int &PointIndex) const
{
    PointIndex = -1;
    double bestDist = std::numeric_limits<double>::infinity();
    // Reads copies through Get_Item, so the search itself leaves a flat list flat; only the Items
    // call at the end widens it.
    for (int i = 0; i < Count(); ++i) {
        const double d = Get_Item(i).Distance2D(RefPoint);
        // The first point is taken whatever its distance, so a list with points always yields one.
        // The strict comparison keeps the earlier of equals: distances 5, 3, 3 give index 1.
        if (PointIndex < 0 || d < bestDist) {
            bestDist = d;
            PointIndex = i;
        }
    }
    return PointIndex < 0 ? nullptr : Items(PointIndex);
}

// ---------------------------------------------------------------------------------------------
// TPointList

TPointList::TPointList() = default;

TPointList::~TPointList()
{
    fIPointList.reset();
}

void TPointList::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) const
{
    TPointListTools::GetBoundingBox(*this, MinPoint.X, MinPoint.Y, MinPoint.Z, MaxPoint.X,
                                    MaxPoint.Y, MaxPoint.Z);
}

void TPointList::GetBoundingBox(double &minx, double &miny, double &minz, double &maxx,
                                double &maxy, double &maxz) const
{
    TPointListTools::GetBoundingBox(*this, minx, miny, minz, maxx, maxy, maxz);
}

int TPointList::PointIndex(double aX, double aY, double aZ) const
{
    return TPointListTools::PointIndex(*this, aX, aY, aZ);
}

// An empty list throws EListError from FirstPoint; a single point is compared with itself.
bool TPointList::IsClosed() const
{
    return FirstPoint().IsEqual(LastPoint());
}

bool TPointList::IsClosed(double Range) const
{
    return FirstPoint().SameAs(LastPoint(), Range);
}

bool TPointList::IsPointInPolygon(double X, double Y) const
{
    return TPointListTools::IsPointInPolygon(*this, X, Y);
}

bool TPointList::IsPointInPolygon(const TCadPoint3D &Point) const
{
    return TPointListTools::IsPointInPolygon(*this, Point.X, Point.Y);
}

double TPointList::Area() const
{
    return TPointListTools::Area(*this);
}

TPointList &TPointList::WithArrays(std::span<const double> X, std::span<const double> Y,
                                   std::span<const double> Z, int ptcount)
{
    AddPointList(X, Y, Z, ptcount);
    return *this;
}

// Walks left side up, right side down, with the lower Z on the left and the upper on the right:
// (0, 0, 1) and (10, 5, 3) give (0, 0, 1), (0, 5, 1), (10, 5, 3), (10, 0, 3).
TPointList &TPointList::WithBoundingBox(const TCadPoint3D &BBMin, const TCadPoint3D &BBMax)
{
    AddPoint(BBMin);
    AddPoint(BBMin.X, BBMax.Y, BBMin.Z);
    AddPoint(BBMax);
    AddPoint(BBMax.X, BBMin.Y, BBMax.Z);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// TInterfacedPoint2DListFromArray

TInterfacedPoint2DListFromArray::TInterfacedPoint2DListFromArray(
    const TCadPoint3DArray *aPointArray)
    : fPointArray(aPointArray)
{
}

// Asks the array each time, so the view follows later changes of its length; the array must
// outlive the view. A null pointer counts as empty, which makes GetX and GetY throw before they
// would follow it.
int TInterfacedPoint2DListFromArray::Count() const
{
    return fPointArray ? static_cast<int>(fPointArray->size()) : 0;
}

double TInterfacedPoint2DListFromArray::GetX(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    return (*fPointArray)[static_cast<size_t>(i)].X;
}

double TInterfacedPoint2DListFromArray::GetY(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(i);
    return (*fPointArray)[static_cast<size_t>(i)].Y;
}
