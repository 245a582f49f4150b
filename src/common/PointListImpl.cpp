// The point-list classes. Points live in their own heap cells so that pointers handed out into
// a list stay valid while the list grows or is reordered.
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
        throw EListError(i);
}

void TSimplePointList::SetCapacity(int aCapacity)
{
    if (aCapacity > 0)
        FItems.reserve(static_cast<size_t>(aCapacity));
}

PCadPoint3D TSimplePointList::Items(int i) const
{
    CheckIndex(i);
    return FItems[static_cast<size_t>(i)].get();
}

int TSimplePointList::Add(std::unique_ptr<TCadPoint3D> aPoint)
{
    if (!aPoint)
        aPoint = std::make_unique<TCadPoint3D>();
    FItems.push_back(std::move(aPoint));
    return Count() - 1;
}

void TSimplePointList::Insert(int Index, std::unique_ptr<TCadPoint3D> aPoint)
{
    if (Index < 0 || Index > Count())
        throw EListError(Index);
    if (!aPoint)
        aPoint = std::make_unique<TCadPoint3D>();
    FItems.insert(FItems.begin() + Index, std::move(aPoint));
}

std::unique_ptr<TCadPoint3D> TSimplePointList::Extract(int Index)
{
    CheckIndex(Index);
    std::unique_ptr<TCadPoint3D> p = std::move(FItems[static_cast<size_t>(Index)]);
    FItems.erase(FItems.begin() + Index);
    return p;
}

double TSimplePointList::GetX(int i) const
{
    return Items(i)->X;
}

double TSimplePointList::GetY(int i) const
{
    return Items(i)->Y;
}

double TSimplePointList::GetZ(int i) const
{
    return Items(i)->Z;
}

void TSimplePointList::SetX(int i, double d)
{
    Items(i)->X = d;
}

void TSimplePointList::SetY(int i, double d)
{
    Items(i)->Y = d;
}

void TSimplePointList::SetZ(int i, double d)
{
    Items(i)->Z = d;
}

TCadPoint3D TSimplePointList::Get_Item(int i) const
{
    return *Items(i);
}

void TSimplePointList::Set_Item(int i, const TCadPoint3D &Value)
{
    *Items(i) = Value;
}

void TSimplePointList::AddPoint(double X, double Y)
{
    Add(NewCadPoint3D(CadPoint3D(X, Y, 0.0)));
}

void TSimplePointList::AddPoint(double X, double Y, double Z)
{
    Add(NewCadPoint3D(CadPoint3D(X, Y, Z)));
}

void TSimplePointList::AddPoint(const TCadPoint3D &pt)
{
    Add(NewCadPoint3D(pt));
}

void TSimplePointList::InsertPoint(int Index, double X, double Y)
{
    Insert(Index, NewCadPoint3D(CadPoint3D(X, Y, 0.0)));
}

void TSimplePointList::InsertPoint(int Index, double X, double Y, double Z)
{
    Insert(Index, NewCadPoint3D(CadPoint3D(X, Y, Z)));
}

void TSimplePointList::InsertPoint(int Index, const TCadPoint3D &pt)
{
    Insert(Index, NewCadPoint3D(pt));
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
    // Counted first, so that a list appended to itself doubles once.
    const int n = PointList->Count();
    FItems.reserve(FItems.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        AddPoint(PointList->Get_Item(i));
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
    const size_t n = PointArray.size();
    FItems.reserve(FItems.size() + n);
    for (size_t i = 0; i < n; ++i)
        AddPoint(PointArray[i]);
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
        AddPoint(X[k], Y[k], Z[k]);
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
        PCadPoint3D p = FItems[static_cast<size_t>(i)].get();
        const double d = p->Distance2D(RefPoint);
        if (best == nullptr || d < bestDist) {
            best = p;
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
