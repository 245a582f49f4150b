// The basic CAD types every subsystem shares: the 3D point record and its array, the box record,
// the linetype definition record, and the chain of point-list interfaces through which
// polylines, polygons and picked point sequences travel.
//
// Interfaces are abstract classes held by std::shared_ptr; each extends the one before it
// `public virtual`, so an implementation of several of them has a single root. A query for a
// richer interface is std::dynamic_pointer_cast.
#pragma once

#include <QString>

#include <limits>
#include <memory>
#include <span>
#include <vector>

/// \brief A 3D point: X is the easting (CAD X), Y the northing (CAD Y), Z the height; metres.
///
/// The operations change the point they are called on unless they return a result. They are
/// implemented in CadTypesHelpers.cpp.
struct TCadPoint3D
{
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;

    /// \brief Adds aPoint componentwise; returns the point itself so that calls chain.
    TCadPoint3D &Add(const TCadPoint3D &aPoint);
    /// \brief Subtracts aPoint componentwise; returns the point itself.
    TCadPoint3D &Subtract(const TCadPoint3D &aPoint);
    /// \brief Componentwise product.
    void Multiply(const TCadPoint3D &aPoint);
    /// \brief Componentwise quotient; a zero component of aPoint throws EZeroDivide (the
    /// components before it are already divided).
    void Divide(const TCadPoint3D &aPoint);
    void Offset(double dX, double dY, double dZ);
    /// \brief X, Y and Z each multiplied by Factor.
    void Scale(double Factor);
    /// \brief Rotates (X, Y) about the origin by Angle (radians, counter-clockwise); Z unchanged.
    void Rotate(double Angle);
    /// \brief Rotate about BasePoint in the plane; Z ends unchanged.
    void RotateAround(const TCadPoint3D &BasePoint, double Angle);
    /// \brief Scale about BasePoint; Z is scaled about BasePoint.Z as well.
    void ScaleAround(const TCadPoint3D &BasePoint, double Factor);
    /// \brief Direction from this point to aPoint in -pi .. pi; 0 when they coincide.
    double AngleTo(const TCadPoint3D &aPoint) const;
    double Distance2D(const TCadPoint3D &aPoint) const;
    double Distance3D(const TCadPoint3D &aPoint) const;
    /// \brief Exact equality of X, Y and Z (no tolerance).
    bool IsEqual(const TCadPoint3D &aPoint) const;
    /// \brief Each coordinate differs by strictly less than Tolerance.
    bool SameAs(const TCadPoint3D &aPoint, double Tolerance) const;
    bool IsZero() const;
    void SetZero();
    void SetOne();
    /// \brief X = aX, Y = aY; Z = aZ only when aZ is a number, so leaving it out keeps the old Z.
    void SetCoords(double aX, double aY, double aZ = std::numeric_limits<double>::quiet_NaN());
    void SwapXY();
    void GetXY(double &aX, double &aY) const;
    void GetXYZ(double &aX, double &aY, double &aZ) const;
    /// \brief "X Y Z", each with Decimals decimals in the invariant format.
    QString ToText(int Decimals) const;
    /// \brief Reads up to three space-separated numbers: X Y [Z] (aXFirst) or Y X [Z];
    /// a single number is Z, none gives (0, 0, 0).
    void FromText(const QString &aText, bool aXFirst);
};

/// \brief A point held elsewhere (typically an item of a point list); never owning.
using PCadPoint3D = TCadPoint3D *;
/// \brief Dynamic array of points.
using TCadPoint3DArray = std::vector<TCadPoint3D>;
/// \brief Pointer to an array variable; views holding one see later resizing of that variable.
using PCadPoint3DArray = TCadPoint3DArray *;
/// \brief Dynamic array of doubles that routines resize and fill.
using TDynDoubleArray = std::vector<double>;

/// \brief Six doubles: a first corner (Left, Top, Z1) and a second corner (Right, Bottom, Z2).
///
/// TopLeft and BottomLeft name the same first corner, BottomRight and TopRight the same second
/// corner; the record orders nothing, each user states which corner is which.
struct TCadRect3D
{
    double Left = 0.0;
    double Top = 0.0;
    double Z1 = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    double Z2 = 0.0;

    TCadPoint3D TopLeft() const { return {Left, Top, Z1}; }
    TCadPoint3D BottomLeft() const { return TopLeft(); }
    TCadPoint3D BottomRight() const { return {Right, Bottom, Z2}; }
    TCadPoint3D TopRight() const { return BottomRight(); }
    void SetTopLeft(const TCadPoint3D &P)
    {
        Left = P.X;
        Top = P.Y;
        Z1 = P.Z;
    }
    void SetBottomLeft(const TCadPoint3D &P) { SetTopLeft(P); }
    void SetBottomRight(const TCadPoint3D &P)
    {
        Right = P.X;
        Bottom = P.Y;
        Z2 = P.Z;
    }
    void SetTopRight(const TCadPoint3D &P) { SetBottomRight(P); }
};

/// \brief Linetype name: a short text of at most 23 characters; longer texts are cut on
/// assignment, as the stored record has room for 23.
class TLDfName
{
public:
    static constexpr int MaxLength = 23;
    TLDfName() = default;
    TLDfName(const QString &aText) : FText(aText.left(MaxLength)) {}
    TLDfName(const char *aText) : TLDfName(QString::fromUtf8(aText)) {}
    operator const QString &() const { return FText; }
    const QString &Text() const { return FText; }
    bool operator==(const TLDfName &aOther) const { return FText == aOther.FText; }

private:
    QString FText;
};

/// \brief One pattern element: a code (255 move / gap, 254 draw / dash, 253 dot), the part
/// across the line (X) and the increment along it (Y), both in hundredths of a drawing unit.
struct TLDfElement
{
    quint8 Code = 0;
    double X = 0.0;
    double Y = 0.0;
    bool operator==(const TLDfElement &) const = default;
};

/// \brief Linetype definition kept by the CAD model's linetypes.
struct TLDf
{
    TLDfName name;
    /// \brief A size kept with the definition; the linetype tables give it its use.
    double size = 0.0;
    /// \brief The pattern elements (written to DXF as group 49 values); owned by the record.
    std::vector<TLDfElement> ElLLst;
    bool Ext = false;
    bool Req = false;
};
/// \brief A heap-allocated linetype definition, released with FreeLDf.
using PLDf = TLDf *;

class TPointList;

/// \brief Read access to X and Y of a sequence of points.
class IPoint2DList
{
public:
    virtual ~IPoint2DList() = default;
    virtual double GetX(int i) const = 0;
    virtual double GetY(int i) const = 0;
    virtual int Count() const = 0;
};

/// \brief Editing of a point sequence in the plane; new points get Z = 0.
class IPoint2DEditableList : public virtual IPoint2DList
{
public:
    virtual void SetX(int i, double d) = 0;
    virtual void SetY(int i, double d) = 0;
    /// \brief Appends (X, Y, 0).
    virtual void AddPoint(double X, double Y) = 0;
    /// \brief Inserts (X, Y, 0) before Index; Index = Count appends.
    virtual void InsertPoint(int Index, double X, double Y) = 0;
    virtual void DeletePoint(int Index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int Index1, int Index2) = 0;
    /// \brief Reverses the order of the points in place.
    virtual void Reverse() = 0;
};

/// \brief Whole 3D points.
class IPoint3DList : public virtual IPoint2DEditableList
{
public:
    using IPoint2DEditableList::AddPoint;
    using IPoint2DEditableList::InsertPoint;

    virtual void SetZ(int i, double d) = 0;
    virtual double GetZ(int i) const = 0;
    /// \brief Overwrites point i with a copy of Value.
    virtual void Set_Item(int i, const TCadPoint3D &Value) = 0;
    /// \brief A copy of point i.
    virtual TCadPoint3D Get_Item(int i) const = 0;
    virtual void AddPoint(double X, double Y, double Z) = 0;
    virtual void AddPoint(const TCadPoint3D &pt) = 0;
    virtual void InsertPoint(int Index, double X, double Y, double Z) = 0;
    virtual void InsertPoint(int Index, const TCadPoint3D &pt) = 0;
    virtual TCadPoint3D FirstPoint() const = 0;
    virtual TCadPoint3D LastPoint() const = 0;
};

/// \brief A point list with the geometry queries (done by TPointListTools).
class IPointList : public virtual IPoint3DList
{
public:
    /// \brief Appends copies of all points of PointList; an empty reference adds nothing.
    virtual void AddPointList(const std::shared_ptr<IPoint3DList> &PointList) = 0;
    /// \brief Appends copies of all array elements.
    virtual void AddPointList(const TCadPoint3DArray &PointArray) = 0;
    /// \brief Appends (X[k], Y[k], Z[k]) for k < ptcount; ptcount beyond any of the arrays
    /// throws EListError and adds nothing.
    virtual void AddPointList(std::span<const double> X, std::span<const double> Y,
                              std::span<const double> Z, int ptcount) = 0;
    /// \brief Componentwise minimum and maximum; an empty list gives +inf / -inf.
    virtual void GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) const = 0;
    virtual void GetBoundingBox(double &minx, double &miny, double &minz, double &maxx,
                                double &maxy, double &maxz) const = 0;
    /// \brief Index of the first point exactly equal to (aX, aY, aZ), -1 when none.
    virtual int PointIndex(double aX, double aY, double aZ) const = 0;
    /// \brief First point exactly equal to the last one (X, Y and Z).
    virtual bool IsClosed() const = 0;
    /// \brief First and last point equal within Range (strictly less) in X, Y and Z.
    virtual bool IsClosed(double Range) const = 0;
    /// \brief Even-odd test of (X, Y) against the points as a polygon (closing edge implied).
    virtual bool IsPointInPolygon(double X, double Y) const = 0;
    virtual bool IsPointInPolygon(const TCadPoint3D &Point) const = 0;
    /// \brief A segment (with the closing one when Is_Closed) crosses a side of the rectangle;
    /// a polyline wholly inside does not count.
    virtual bool IsIntersectRect(double xBL, double yBL, double xTR, double yTR,
                                 bool Is_Closed) const = 0;
    /// \brief A segment (with the closing one when Is_Closed) intersects (x1, y1)-(x2, y2).
    virtual bool IsIntersectVector(double x1, double y1, double x2, double y2,
                                   bool Is_Closed) const = 0;
    /// \brief The two polylines cross (this list is the first polyline).
    virtual bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline,
                                     bool Polyline_Is_Closed, bool Self_Is_Closed) const = 0;
    /// \brief The stored point nearest to RefPoint in the plane (the first of equally near
    /// ones); nullptr for an empty list. The pointer refers to the list's own point: writing
    /// through it changes the list; it is valid until that point is deleted or the list cleared.
    virtual PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint) = 0;
    /// \brief The same, with its index (-1 for an empty list).
    virtual PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &RefPoint,
                                                  int &PointIndex) = 0;
    /// \brief Signed area, positive for clockwise order (X right, Y up); an empty list throws
    /// EListError.
    virtual double Area() const = 0;
    virtual bool IsTPointList() const = 0;
    /// \brief The list object behind the interface; it stays owned as before.
    virtual TPointList *AsTPointList() = 0;
};

/// \brief Walks a sequence of points (implemented by the point tables).
class ICadPoint3DEnumerator
{
public:
    virtual ~ICadPoint3DEnumerator() = default;
    /// \brief Advances; false when past the end.
    virtual bool MoveNext() = 0;
    virtual TCadPoint3D GetCurrent() = 0;
};

class ICadPoint3DEnumerable
{
public:
    virtual ~ICadPoint3DEnumerable() = default;
    virtual std::shared_ptr<ICadPoint3DEnumerator> GetEnumerator() = 0;
};
