// The reference-counted view of a point list, and the list queries that need plane geometry.
#include "PointListImpl.h"

#include "CadTypesTools.h"

// ---------------------------------------------------------------------------------------------
// TPointList: the queries done by segment geometry, and the cached view

bool TPointList::IsIntersectRect(double xBL, double yBL, double xTR, double yTR,
                                 bool Is_Closed) const
{
    // The list passes itself as the first argument, so the geometry works on the stored points
    // directly and no view has to be created for the query.
    return TPointListTools::IsIntersectRect(*this, xBL, yBL, xTR, yTR, Is_Closed);
}

bool TPointList::IsIntersectVector(double x1, double y1, double x2, double y2,
                                   bool Is_Closed) const
{
    return TPointListTools::IsIntersectVector(*this, x1, y1, x2, y2, Is_Closed);
}

// The two closing flags are independent: either polyline can be tested with or without the segment
// from its last point back to its first.
bool TPointList::IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                                     bool Polyline_Is_Closed, bool Self_Is_Closed) const
{
    // The flags change places here. This method takes the other polyline's flag first, while the
    // helper expects them in the order of its list arguments, self and then Polyline. Both are
    // bool, so the compiler would not notice a mix-up.
    return TPointListTools::PolylinesIntersect(*this, Polyline, Self_Is_Closed,
                                               Polyline_Is_Closed);
}

// The view is made on first use and then kept, so later calls hand out the same object and its
// address can serve as the list's identity while it stays cached.
std::shared_ptr<IPointList> TPointList::AsIPointList()
{
    // The view gets a plain pointer to this list. Holding the returned shared_ptr keeps the view
    // alive but not the list behind it, so the list has to outlive any use of the view.
    if (!fIPointList)
        fIPointList = std::make_shared<TInterfacedPointList>(this);
    return fIPointList;
}

// ---------------------------------------------------------------------------------------------
// TInterfacedPointList

TInterfacedPointList::TInterfacedPointList()
    : FOwnedPointList(std::make_unique<TPointList>()), FPointList(FOwnedPointList.get()),
      FOwnsPointList(true)
{
}

// Wraps a list that belongs to someone else. FOwnedPointList stays empty, and aPointList must not
// be null because the methods below dereference it without a test.
TInterfacedPointList::TInterfacedPointList(TPointList *aPointList)
    : FPointList(aPointList), FOwnsPointList(false)
{
}

// FOwnedPointList does the cleanup: it deletes the list made by the default constructor and holds
// nothing when the list was borrowed.
TInterfacedPointList::~TInterfacedPointList() = default;

double TInterfacedPointList::GetX(int i) const
{
    // Reads and writes go straight to the wrapped list with the index unchanged. What happens for
    // an index out of range is therefore decided by TPointList, not here.
    return FPointList->GetX(i);
}

double TInterfacedPointList::GetY(int i) const
{
    return FPointList->GetY(i);
}

int TInterfacedPointList::Count() const
{
    return FPointList->Count();
}

// No copy of the points is held here, so a change made through the view is at once a change of the
// wrapped list, and the reverse.
void TInterfacedPointList::SetX(int i, double d)
{
    FPointList->SetX(i, d);
}

void TInterfacedPointList::SetY(int i, double d)
{
    FPointList->SetY(i, d);
}

void TInterfacedPointList::AddPoint(double X, double Y)
{
    FPointList->AddPoint(X, Y);
}

void TInterfacedPointList::InsertPoint(int Index, double X, double Y)
{
    FPointList->InsertPoint(Index, X, Y);
}

void TInterfacedPointList::DeletePoint(int Index)
{
    FPointList->DeletePoint(Index);
}

void TInterfacedPointList::Clear()
{
    FPointList->Clear();
}

void TInterfacedPointList::Exchange(int Index1, int Index2)
{
    FPointList->Exchange(Index1, Index2);
}

void TInterfacedPointList::Reverse()
{
    FPointList->Reverse();
}

void TInterfacedPointList::SetZ(int i, double d)
{
    FPointList->SetZ(i, d);
}

double TInterfacedPointList::GetZ(int i) const
{
    return FPointList->GetZ(i);
}

void TInterfacedPointList::Set_Item(int i, const TCadPoint3D &Value)
{
    FPointList->Set_Item(i, Value);
}

TCadPoint3D TInterfacedPointList::Get_Item(int i) const
{
    return FPointList->Get_Item(i);
}

void TInterfacedPointList::AddPoint(double X, double Y, double Z)
{
    FPointList->AddPoint(X, Y, Z);
}

void TInterfacedPointList::AddPoint(const TCadPoint3D &pt)
{
    FPointList->AddPoint(pt);
}

void TInterfacedPointList::InsertPoint(int Index, double X, double Y, double Z)
{
    FPointList->InsertPoint(Index, X, Y, Z);
}

void TInterfacedPointList::InsertPoint(int Index, const TCadPoint3D &pt)
{
    FPointList->InsertPoint(Index, pt);
}

TCadPoint3D TInterfacedPointList::FirstPoint() const
{
    return FPointList->FirstPoint();
}

TCadPoint3D TInterfacedPointList::LastPoint() const
{
    return FPointList->LastPoint();
}

void TInterfacedPointList::AddPointList(const std::shared_ptr<IPoint3DList> &PointList)
{
    FPointList->AddPointList(PointList);
}

void TInterfacedPointList::AddPointList(const TCadPoint3DArray &PointArray)
{
    FPointList->AddPointList(PointArray);
}

// The spans and ptcount are passed on as they come. Any check of ptcount against the span lengths
// is left to the list.
void TInterfacedPointList::AddPointList(std::span<const double> X, std::span<const double> Y,
                                        std::span<const double> Z, int ptcount)
{
    FPointList->AddPointList(X, Y, Z, ptcount);
}

void TInterfacedPointList::GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) const
{
    FPointList->GetBoundingBox(MinPoint, MaxPoint);
}

void TInterfacedPointList::GetBoundingBox(double &minx, double &miny, double &minz, double &maxx,
                                          double &maxy, double &maxz) const
{
    FPointList->GetBoundingBox(minx, miny, minz, maxx, maxy, maxz);
}

int TInterfacedPointList::PointIndex(double aX, double aY, double aZ) const
{
    return FPointList->PointIndex(aX, aY, aZ);
}

bool TInterfacedPointList::IsClosed() const
{
    return FPointList->IsClosed();
}

bool TInterfacedPointList::IsClosed(double Range) const
{
    return FPointList->IsClosed(Range);
}

bool TInterfacedPointList::IsPointInPolygon(double X, double Y) const
{
    return FPointList->IsPointInPolygon(X, Y);
}

bool TInterfacedPointList::IsPointInPolygon(const TCadPoint3D &Point) const
{
    return FPointList->IsPointInPolygon(Point);
}

bool TInterfacedPointList::IsIntersectRect(double xBL, double yBL, double xTR, double yTR,
                                           bool Is_Closed) const
{
    return FPointList->IsIntersectRect(xBL, yBL, xTR, yTR, Is_Closed);
}

bool TInterfacedPointList::IsIntersectVector(double x1, double y1, double x2, double y2,
                                             bool Is_Closed) const
{
    return FPointList->IsIntersectVector(x1, y1, x2, y2, Is_Closed);
}

// Keeps the parameter order of TPointList::IsIntersectPolyline, so the flags must not be swapped
// here as well; that is done once, in the call to TPointListTools.
bool TInterfacedPointList::IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                                               bool Polyline_Is_Closed, bool Self_Is_Closed) const
{
    return FPointList->IsIntersectPolyline(Polyline, Polyline_Is_Closed, Self_Is_Closed);
}

PCadPoint3D TInterfacedPointList::GetHorizontalClosestPoint(const TCadPoint3D &RefPoint)
{
    return FPointList->GetHorizontalClosestPoint(RefPoint);
}

// Inside this body the output parameter PointIndex hides the method of the same name.
PCadPoint3D TInterfacedPointList::GetHorizontalClosestPoint(const TCadPoint3D &RefPoint,
                                                            int &PointIndex)
{
    return FPointList->GetHorizontalClosestPoint(RefPoint, PointIndex);
}

double TInterfacedPointList::Area() const
{
    return FPointList->Area();
}

// Both constructors wrap a TPointList, so the answer is constant. It tells holders of the
// interface that AsTPointList gives them the list itself.
bool TInterfacedPointList::IsTPointList() const
{
    return true;
}

// The pointer is lent, not handed over. If the view owns its list, the pointer becomes invalid
// together with the view.
TPointList *TInterfacedPointList::AsTPointList()
{
    return FPointList;
}
