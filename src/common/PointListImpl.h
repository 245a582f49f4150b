// The point-list classes: TSimplePointList keeps its points in one contiguous block,
// TPointList adds the geometry queries and a cached interface view, TInterfacedPointList is the
// reference-counted IPointList over a TPointList, and TInterfacedPoint2DListFromArray a read-only
// view over a point array variable.
#pragma once

#include "CadTypes.h"

#include <memory>
#include <utility>
#include <vector>

/// \brief A list of points that owns them, stored side by side in one block (a polyline's
/// vertices cost one allocation, not one each). A pointer to an item (Items,
/// GetHorizontalClosestPoint) points into that block: writing through it changes the list, and
/// it stays valid until the list changes (a point added, inserted, deleted, exchanged, the list
/// reversed, cleared or freed); changing coordinates through SetX/Set_Item keeps it valid.
/// Every index outside the list throws EListError ("List index out of bounds (%d)").
class TSimplePointList
{
public:
    TSimplePointList();
    virtual ~TSimplePointList();
    TSimplePointList(const TSimplePointList &) = delete;
    TSimplePointList &operator=(const TSimplePointList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    /// \brief Reserves room for aCapacity points.
    void SetCapacity(int aCapacity);

    /// \brief The stored point i itself (non-owning).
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
    double GetX(int i) const { return At(i).X; }
    double GetY(int i) const { return At(i).Y; }
    double GetZ(int i) const { return At(i).Z; }
    void SetX(int i, double d) { At(i).X = d; }
    void SetY(int i, double d) { At(i).Y = d; }
    void SetZ(int i, double d) { At(i).Z = d; }
    TCadPoint3D Get_Item(int i) const { return At(i); }
    void Set_Item(int i, const TCadPoint3D &Value) { At(i) = Value; }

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
    [[noreturn]] static void ThrowIndexError(int i);
    const TCadPoint3D &At(int i) const
    {
        if (i < 0 || i >= Count())
            ThrowIndexError(i);
        return FItems[static_cast<size_t>(i)];
    }
    TCadPoint3D &At(int i) { return const_cast<TCadPoint3D &>(std::as_const(*this).At(i)); }

    std::vector<TCadPoint3D> FItems;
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
