/*
 * Compares 3D segments, tests them for crossings, and keeps an owning list of them that can be
 * filled from polylines. Vertices go pair by pair through the AddVector overloads, which build a
 * segment and hand it to Add. When duplicates are to be left out, IndexOf scans the list with the
 * exact EqualsWith first, so filling a long list this way takes quadratic time. Crossing tests
 * work on X and Y alone.
 */
#include "CadVectors.h"

#include "RvxGeometry.h"
#include "SysErrors.h"

void TCadVector3D::SetToZero()
{
    P1.SetZero();
    P2.SetZero();
}

TCadVector3D &TCadVector3D::WithCoordinates(double x1, double y1, double Z1, double x2, double y2,
                                            double Z2)
{
    P1 = TCadPoint3D{x1, y1, Z1};
    P2 = TCadPoint3D{x2, y2, Z2};
    return *this;
}

bool TCadVector3D::EqualsWith(const TCadVector3D &vector, bool AllowReverse) const
{
    if (P1.IsEqual(vector.P1) && P2.IsEqual(vector.P2))
        return true;
    return AllowReverse && P1.IsEqual(vector.P2) && P2.IsEqual(vector.P1);
}

bool TCadVector3D::EqualsWith(const TCadVector3D &vector, bool AllowReverse, double Range) const
{
    if (P1.SameAs(vector.P1, Range) && P2.SameAs(vector.P2, Range))
        return true;
    // Both ends must match crosswise within Range; one near end is not enough.
    return AllowReverse && P1.SameAs(vector.P2, Range) && P2.SameAs(vector.P1, Range);
}

bool TCadVector3D::IntersectWith(const TCadPoint3D &point1, const TCadPoint3D &point2) const
{
    long double x = 0, y = 0;
    int status = 0;
    // Z is not passed on, so segments that cross in plan at different heights count as meeting.
    // The computed point x, y is discarded and the status alone decides.
    LinesIntersectionExt(point1.X, point1.Y, point2.X, point2.Y, P1.X, P1.Y, P2.X, P2.Y, x, y, status);
    return status == RvxLinesMeet;
}

bool TCadVector3D::IntersectWith(const TCadVector3D &vector) const
{
    return IntersectWith(vector.P1, vector.P2);
}

TCadVector3D *TVectorList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Index);
    return FItems[size_t(Index)].get();
}

int TVectorList::Add(std::unique_ptr<TCadVector3D> aVector)
{
    // The item must not be null: IndexOf, IntersectWith and ToArrays dereference each entry
    // unchecked.
    FItems.push_back(std::move(aVector));
    return Count() - 1;
}

void TVectorList::Delete(int Index)
{
    // Called for its range check: a bad index throws EListError here, before erase could get an
    // invalid iterator.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
}

void TVectorList::Clear()
{
    FItems.clear();
}

void TVectorList::AddVector(double x1, double y1, double Z1, double x2, double y2, double Z2)
{
    auto v = std::make_unique<TCadVector3D>();
    v->WithCoordinates(x1, y1, Z1, x2, y2, Z2);
    Add(std::move(v));
}

void TVectorList::AddVector(double x1, double y1, double Z1, double x2, double y2, double Z2,
                            bool OnlyIfNotExists)
{
    auto v = std::make_unique<TCadVector3D>();
    v->WithCoordinates(x1, y1, Z1, x2, y2, Z2);
    // After (0,0,0)-(1,0,0) is stored, (1,0,0)-(0,0,0) is dropped as well, because the search
    // allows reversal.
    if (OnlyIfNotExists && IndexOf(*v, true) >= 0)
        return;
    Add(std::move(v));
}

void TVectorList::AddVector(const TCadPoint3D &P1, const TCadPoint3D &P2)
{
    AddVector(P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z);
}

void TVectorList::AddVectors(const std::shared_ptr<IPoint3DList> &PolylineToDrop)
{
    if (!PolylineToDrop)
        return;
    const int n = PolylineToDrop->Count();
    for (int i = 1; i < n; ++i)
        AddVector(PolylineToDrop->Get_Item(i - 1), PolylineToDrop->Get_Item(i));
}

void TVectorList::AddVectors(const std::shared_ptr<IPoint3DList> &PolylineToDrop, bool IsClosed,
                             bool OnlyIfNotExists)
{
    if (!PolylineToDrop)
        return;
    const int n = PolylineToDrop->Count();
    auto add = [&](const TCadPoint3D &a, const TCadPoint3D &b) {
        AddVector(a.X, a.Y, a.Z, b.X, b.Y, b.Z, OnlyIfNotExists);
    };
    for (int i = 1; i < n; ++i)
        add(PolylineToDrop->Get_Item(i - 1), PolylineToDrop->Get_Item(i));
    // A single vertex gives one zero-length vector. With two vertices the closing vector is the
    // first one reversed, so OnlyIfNotExists drops it.
    if (IsClosed && n > 0)
        add(PolylineToDrop->Get_Item(n - 1), PolylineToDrop->Get_Item(0));
}

int TVectorList::IndexOf(const TCadVector3D &vector, bool AllowRewerse) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->EqualsWith(vector, AllowRewerse))
            return i;
    return -1;
}

bool TVectorList::IntersectWith(const TCadVector3D &vector) const
{
    for (const auto &item : FItems)
        if (item->IntersectWith(vector))
            return true;
    return false;
}

void TVectorList::ToArrays(std::span<double> xa1, std::span<double> ya1, std::span<double> za1,
                           std::span<double> xa2, std::span<double> ya2, std::span<double> za2) const
{
    const size_t n = FItems.size();
    // All six sizes are checked before the first write, so a short array leaves every output
    // untouched.
    for (std::span<double> a : {xa1, ya1, za1, xa2, ya2, za2})
        if (a.size() < n)
            throw EListError(int(a.size()));
    for (size_t i = 0; i < n; ++i) {
        const TCadVector3D &v = *FItems[i];
        xa1[i] = v.P1.X;
        ya1[i] = v.P1.Y;
        za1[i] = v.P1.Z;
        xa2[i] = v.P2.X;
        ya2[i] = v.P2.Y;
        za2[i] = v.P2.Z;
    }
}
