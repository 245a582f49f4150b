// The point-list classes. Points are kept by value in one growing block: reading a survey map
// builds millions of vertices, and one heap cell each cost more than the reading itself.
#include "PointListImpl.h"

#include "CadTypesTools.h"
#include "SysErrors.h"

#include <algorithm>
#include <limits>

// ---------------------------------------------------------------------------------------------
// TSimplePointList

TSimplePointList::TSimplePointList() = default;

TSimplePointList::~TSimplePointList() = default;

void TSimplePointList::CheckIndex(int i) const
{
    if (i < 0 || i >= Count())
        ThrowIndexError(i);
}

void TSimplePointList::ThrowIndexError(int i)
{
    throw EListError(i);
}

void TSimplePointList::SetCapacity(int aCapacity)
{
    if (aCapacity > 0)
        FItems.reserve(static_cast<size_t>(aCapacity));
}

PCadPoint3D TSimplePointList::Items(int i) const
{
    // The list owns the block; a pointer into it is how callers edit a point in place.
    return const_cast<PCadPoint3D>(&At(i));
}

int TSimplePointList::Add(std::unique_ptr<TCadPoint3D> aPoint)
{
    FItems.push_back(aPoint ? *aPoint : TCadPoint3D{});
    return Count() - 1;
}

void TSimplePointList::Insert(int Index, std::unique_ptr<TCadPoint3D> aPoint)
{
    InsertPoint(Index, aPoint ? *aPoint : TCadPoint3D{});
}

std::unique_ptr<TCadPoint3D> TSimplePointList::Extract(int Index)
{
    CheckIndex(Index);
    std::unique_ptr<TCadPoint3D> p = NewCadPoint3D(FItems[static_cast<size_t>(Index)]);
    FItems.erase(FItems.begin() + Index);
    return p;
}

void TSimplePointList::AddPoint(double X, double Y)
{
    FItems.push_back(TCadPoint3D{X, Y, 0.0});
}

void TSimplePointList::AddPoint(double X, double Y, double Z)
{
    FItems.push_back(TCadPoint3D{X, Y, Z});
}

void TSimplePointList::AddPoint(const TCadPoint3D &pt)
{
    FItems.push_back(pt);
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
    if (Index < 0 || Index > Count())
        throw EListError(Index);
    FItems.insert(FItems.begin() + Index, pt);
}

void TSimplePointList::DeletePoint(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

void TSimplePointList::Clear()
{
    FItems.clear();
}

void TSimplePointList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TSimplePointList::Reverse()
{
    std::reverse(FItems.begin(), FItems.end());
}

TCadPoint3D TSimplePointList::FirstPoint() const
{
    return Get_Item(0);
}

TCadPoint3D TSimplePointList::LastPoint() const
{
    return Get_Item(Count() - 1);
}

void TSimplePointList::AddPointList(const TSimplePointList *PointList)
{
    if (!PointList)
        return;
    if (PointList != this) {
        FItems.insert(FItems.end(), PointList->FItems.begin(), PointList->FItems.end());
        return;
    }
    // Counted first, so that a list appended to itself doubles once; by index, as the reserve
    // may move the block being read.
    const size_t n = FItems.size();
    FItems.reserve(2 * n);
    for (size_t i = 0; i < n; ++i)
        FItems.push_back(FItems[i]);
}

void TSimplePointList::AddPointList(const std::shared_ptr<IPoint3DList> &PointList)
{
    if (!PointList)
        return;
    const int n = PointList->Count();
    FItems.reserve(FItems.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        AddPoint(PointList->Get_Item(i));
}

void TSimplePointList::AddPointList(const TCadPoint3DArray &PointArray)
{
    FItems.insert(FItems.end(), PointArray.begin(), PointArray.end());
}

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
    FItems.reserve(FItems.size() + n);
    for (size_t k = 0; k < n; ++k)
        FItems.push_back(TCadPoint3D{X[k], Y[k], Z[k]});
}

void TSimplePointList::Assign(const TSimplePointList &aSource)
{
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
    PCadPoint3D best = nullptr;
    double bestDist = std::numeric_limits<double>::infinity();
    for (int i = 0; i < Count(); ++i) {
        const TCadPoint3D &p = FItems[static_cast<size_t>(i)];
        const double d = p.Distance2D(RefPoint);
        if (best == nullptr || d < bestDist) {
            best = const_cast<PCadPoint3D>(&p);
            bestDist = d;
            PointIndex = i;
        }
    }
    return best;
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
