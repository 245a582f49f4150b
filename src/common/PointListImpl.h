// The point-list classes: TSimplePointList keeps its points in one contiguous block,
// TPointList adds the geometry queries and a cached interface view, TInterfacedPointList is the
// reference-counted IPointList over a TPointList, and TInterfacedPoint2DListFromArray a read-only
// view over a point array variable.
#pragma once

#include "CadTypes.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TBlockArena;

/// \brief The arena the point lists' small blocks come from (for runs of one thread, see
/// BlockArenaRun.h).
TBlockArena &PointListBlockArena();

/// \brief A list of points that owns them, stored side by side in one block (a polyline's
/// vertices cost one allocation, not one each). A pointer to an item (Items,
/// GetHorizontalClosestPoint) points into that block: writing through it changes the list, and
/// it stays valid until the list changes (a point added, inserted, deleted, exchanged, the list
/// reversed, cleared or freed); changing coordinates through SetX/Set_Item keeps it valid.
/// Every index outside the list throws EListError ("List index out of bounds (%d)").
///
/// Points in the plane (every Z exactly +0, as in most survey maps) are kept without their Z, in
/// two thirds of the room, until a point with another Z comes or a pointer to a point is asked
/// for (Items, GetHorizontalClosestPoint): from then on the list keeps whole 3-D points, until it
/// is emptied. What the list answers is the same either way.
class TSimplePointList
{
public:
    TSimplePointList();
    virtual ~TSimplePointList();
    TSimplePointList(const TSimplePointList &) = delete;
    TSimplePointList &operator=(const TSimplePointList &) = delete;

    int Count() const { return FBlock ? static_cast<int>(FBlock->Count) : 0; }
    /// \brief Reserves room for aCapacity points.
    void SetCapacity(int aCapacity);

    /// \brief The stored point i itself (non-owning); a list of points in the plane is first
    /// moved to whole 3-D points (so call it from one thread at a time).
    PCadPoint3D Items(int i) const;
    /// \brief Appends a copy of a point allocated by the caller (NewCadPoint3D); nullptr appends
    /// (0, 0, 0). Returns its index.
    int Add(std::unique_ptr<TCadPoint3D> aPoint);
    /// \brief Inserts a copy of a point allocated by the caller before Index (Index = Count
    /// appends); nullptr inserts (0, 0, 0).
    void Insert(int Index, std::unique_ptr<TCadPoint3D> aPoint);
    /// \brief Removes point Index from the list and hands it to the caller as a heap point.
    std::unique_ptr<TCadPoint3D> Extract(int Index);

    // Inline: the writer and the geometry tools read every vertex through these.
    double GetX(int i) const
    {
        const size_t k = At(i);
        return FBlock->Wide() ? FBlock->Whole()[k].X : FBlock->Flat()[k].X;
    }
    double GetY(int i) const
    {
        const size_t k = At(i);
        return FBlock->Wide() ? FBlock->Whole()[k].Y : FBlock->Flat()[k].Y;
    }
    double GetZ(int i) const
    {
        const size_t k = At(i);
        return FBlock->Wide() ? FBlock->Whole()[k].Z : 0.0;
    }
    void SetX(int i, double d)
    {
        const size_t k = At(i);
        (FBlock->Wide() ? FBlock->Whole()[k].X : FBlock->Flat()[k].X) = d;
    }
    void SetY(int i, double d)
    {
        const size_t k = At(i);
        (FBlock->Wide() ? FBlock->Whole()[k].Y : FBlock->Flat()[k].Y) = d;
    }
    void SetZ(int i, double d)
    {
        const size_t k = At(i);
        if (!FBlock->Wide() && IsFlatZ(d))
            return;
        Widen();
        FBlock->Whole()[k].Z = d;
    }
    TCadPoint3D Get_Item(int i) const
    {
        const size_t k = At(i);
        if (FBlock->Wide())
            return FBlock->Whole()[k];
        return TCadPoint3D{FBlock->Flat()[k].X, FBlock->Flat()[k].Y, 0.0};
    }
    void Set_Item(int i, const TCadPoint3D &Value)
    {
        const size_t k = At(i);
        if (!FBlock->Wide() && IsFlatZ(Value.Z)) {
            FBlock->Flat()[k] = TFlatPoint{Value.X, Value.Y};
            return;
        }
        Widen();
        FBlock->Whole()[k] = Value;
    }

    void AddPoint(double X, double Y);
    void AddPoint(double X, double Y, double Z);
    void AddPoint(const TCadPoint3D &pt);
    void InsertPoint(int Index, double X, double Y);
    void InsertPoint(int Index, double X, double Y, double Z);
    void InsertPoint(int Index, const TCadPoint3D &pt);
    void DeletePoint(int Index);
    /// \brief Frees and removes all points.
    void Clear();
    void Exchange(int Index1, int Index2);
    void Reverse();
    TCadPoint3D FirstPoint() const;
    TCadPoint3D LastPoint() const;

    /// \brief Appends copies of all points of another list; nullptr adds nothing.
    void AddPointList(const TSimplePointList *PointList);
    void AddPointList(const std::shared_ptr<IPoint3DList> &PointList);
    void AddPointList(const TCadPoint3DArray &PointArray);
    /// \brief Appends (X[k], Y[k], Z[k]) for k < ptcount; a ptcount beyond any array throws
    /// EListError before anything is added.
    void AddPointList(std::span<const double> X, std::span<const double> Y,
                      std::span<const double> Z, int ptcount);
    /// \brief Replaces the points by copies of those of aSource.
    void Assign(const TSimplePointList &aSource);

    /// \brief The stored point nearest to RefPoint in the plane; the first of equally near
    /// ones; nullptr and PointIndex -1 for an empty list.
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint) const;
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint, int &PointIndex) const;

protected:
    void CheckIndex(int i) const;

private:
    // A point whose Z is +0, kept without it.
    struct TFlatPoint
    {
        double X;
        double Y;
    };
    // The points in one heap block: this header, then Capacity points, whole (TCadPoint3D) or
    // without Z (TFlatPoint). An empty list has none: a list costs a pointer besides its points.
    struct TBlock
    {
        quint32 Count;
        quint32 Bits; // the capacity; WideBit for whole points
        static constexpr quint32 WideBit = 0x80000000u;

        bool Wide() const noexcept { return (Bits & WideBit) != 0; }
        size_t Capacity() const noexcept { return Bits & ~WideBit; }
        TCadPoint3D *Whole() noexcept { return reinterpret_cast<TCadPoint3D *>(this + 1); }
        TFlatPoint *Flat() noexcept { return reinterpret_cast<TFlatPoint *>(this + 1); }
    };
    static_assert(sizeof(TBlock) % alignof(double) == 0);

    [[noreturn]] static void ThrowIndexError(int i);
    /// The size of a block of aCapacity points, whole (aWide) or without Z.
    static size_t BlockBytes(size_t aCapacity, bool aWide) noexcept;
    /// Gives a block back (none for null).
    static void FreeBlock(TBlock *aBlock) noexcept;
    /// Only +0 itself: -0 and every other Z keep the whole point, so that each reads back exactly.
    static bool IsFlatZ(double aZ) noexcept { return std::bit_cast<std::uint64_t>(aZ) == 0; }
    /// The list keeps whole points (an empty list keeps either).
    bool Wide() const noexcept { return FBlock && FBlock->Count > 0 && FBlock->Wide(); }
    /// Makes the block of the kind asked hold at least aCount points: exactly aCount when
    /// aExact, else at least twice the old room. Points kept without Z become whole points for a
    /// block of whole points; a list with points is never made flat.
    void MakeRoom(bool aWide, size_t aCount, bool aExact) const;
    /// Moves points kept without Z to whole 3-D points (nothing when there are none).
    void Widen() const;
    /// Appends n points, each given by aPoint(k), without their Z when every Z (and every point
    /// of the list) allows.
    template<typename F>
    void AppendPoints(size_t n, F &&aPoint);
    size_t At(int i) const
    {
        if (i < 0 || i >= Count())
            ThrowIndexError(i);
        return static_cast<size_t>(i);
    }

    // Mutable: a pointer asked of a const list moves its points to whole points first.
    mutable TBlock *FBlock = nullptr;
};

/// \brief A point list with the geometry queries and a cached IPointList view of itself.
class TPointList : public TSimplePointList
{
public:
    TPointList();
    /// \brief Releases the cached view first, then the points.
    ~TPointList() override;

    void GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) const;
    void GetBoundingBox(double &minx, double &miny, double &minz, double &maxx, double &maxy,
                        double &maxz) const;
    int PointIndex(double aX, double aY, double aZ) const;
    bool IsClosed() const;
    bool IsClosed(double Range) const;
    bool IsPointInPolygon(double X, double Y) const;
    bool IsPointInPolygon(const TCadPoint3D &Point) const;
    bool IsIntersectRect(double xBL, double yBL, double xTR, double yTR, bool Is_Closed) const;
    bool IsIntersectVector(double x1, double y1, double x2, double y2, bool Is_Closed) const;
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline, bool Polyline_Is_Closed,
                             bool Self_Is_Closed) const;
    double Area() const;

    /// \brief AddPointList(X, Y, Z, ptcount); returns the list for chained calls.
    TPointList &WithArrays(std::span<const double> X, std::span<const double> Y,
                           std::span<const double> Z, int ptcount);
    /// \brief Appends the points of a text of space-separated X Y Z triples.
    TPointList &WithXYZSpaceSeparatedText(const QString &cstext);
    /// \brief Appends BBMin, (BBMin.X, BBMax.Y, BBMin.Z), BBMax, (BBMax.X, BBMin.Y, BBMax.Z);
    /// the ring is not closed by a fifth point.
    TPointList &WithBoundingBox(const TCadPoint3D &BBMin, const TCadPoint3D &BBMax);

    /// \brief The list as an interface: made on first use and kept; later calls return the same
    /// object. The view does not own the list and must not outlive it.
    std::shared_ptr<IPointList> AsIPointList();

private:
    std::shared_ptr<IPointList> fIPointList;
};

/// \brief The reference-counted IPointList over a TPointList; every operation acts on
/// FPointList.
class TInterfacedPointList : public virtual IPointList
{
public:
    /// \brief A view over a new TPointList that it owns.
    TInterfacedPointList();
    /// \brief A view over aPointList, not owning it; it must not outlive the list.
    explicit TInterfacedPointList(TPointList *aPointList);
    ~TInterfacedPointList() override;
    TInterfacedPointList(const TInterfacedPointList &) = delete;
    TInterfacedPointList &operator=(const TInterfacedPointList &) = delete;

    // IPoint2DList
    double GetX(int i) const override;
    double GetY(int i) const override;
    int Count() const override;
    // IPoint2DEditableList
    void SetX(int i, double d) override;
    void SetY(int i, double d) override;
    void AddPoint(double X, double Y) override;
    void InsertPoint(int Index, double X, double Y) override;
    void DeletePoint(int Index) override;
    void Clear() override;
    void Exchange(int Index1, int Index2) override;
    void Reverse() override;
    // IPoint3DList
    void SetZ(int i, double d) override;
    double GetZ(int i) const override;
    void Set_Item(int i, const TCadPoint3D &Value) override;
    TCadPoint3D Get_Item(int i) const override;
    void AddPoint(double X, double Y, double Z) override;
    void AddPoint(const TCadPoint3D &pt) override;
    void InsertPoint(int Index, double X, double Y, double Z) override;
    void InsertPoint(int Index, const TCadPoint3D &pt) override;
    TCadPoint3D FirstPoint() const override;
    TCadPoint3D LastPoint() const override;
    // IPointList
    void AddPointList(const std::shared_ptr<IPoint3DList> &PointList) override;
    void AddPointList(const TCadPoint3DArray &PointArray) override;
    void AddPointList(std::span<const double> X, std::span<const double> Y,
                      std::span<const double> Z, int ptcount) override;
    void GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) const override;
    void GetBoundingBox(double &minx, double &miny, double &minz, double &maxx, double &maxy,
                        double &maxz) const override;
    int PointIndex(double aX, double aY, double aZ) const override;
    bool IsClosed() const override;
    bool IsClosed(double Range) const override;
    bool IsPointInPolygon(double X, double Y) const override;
    bool IsPointInPolygon(const TCadPoint3D &Point) const override;
    bool IsIntersectRect(double xBL, double yBL, double xTR, double yTR,
                         bool Is_Closed) const override;
    bool IsIntersectVector(double x1, double y1, double x2, double y2,
                           bool Is_Closed) const override;
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline, bool Polyline_Is_Closed,
                             bool Self_Is_Closed) const override;
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint) override;
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint, int &PointIndex) override;
    double Area() const override;
    bool IsTPointList() const override;
    TPointList *AsTPointList() override;

private:
    std::unique_ptr<TPointList> FOwnedPointList; // set only when the view owns its list
    TPointList *FPointList;
    bool FOwnsPointList;
};

/// \brief A read-only IPoint2DList over an array variable: Count is the variable's current
/// length, GetX/GetY read its elements; an index outside the array throws EListError rather
/// than reading past it.
class TInterfacedPoint2DListFromArray : public virtual IPoint2DList
{
public:
    explicit TInterfacedPoint2DListFromArray(const TCadPoint3DArray *aPointArray);

    double GetX(int i) const override;
    double GetY(int i) const override;
    int Count() const override;

private:
    const TCadPoint3DArray *fPointArray;
};
