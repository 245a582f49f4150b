// Test doubles for the model's containers: an entity with a box as its whole geometry, a complex
// entity with members and a read-only point list. The layer, selection-set table and document
// are those of the entity tests.
#pragma once

#include "CadModelImpl.h"
#include "EntityTestSupport.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace cadfakes {

using entitytest::Handles;
using entitytest::P;

/// A polygon or fence for the selections: the plain read operations, nothing else.
class TestPointList : public virtual IPointList
{
public:
    // Kept in drawing order without a repeated first vertex: the polygon and polyline tests of
    // FakeEntity wrap from the last point back to the first themselves.
    std::vector<TCadPoint3D> Points;

    explicit TestPointList(std::vector<TCadPoint3D> aPoints) : Points(std::move(aPoints)) {}

    // A bad index throws std::out_of_range from at(). A negative one does too, since the cast to
    // size_t turns it into a huge value.
    double GetX(int i) const override { return Points.at(size_t(i)).X; }
    double GetY(int i) const override { return Points.at(size_t(i)).Y; }
    int Count() const override { return int(Points.size()); }
    double GetZ(int i) const override { return Points.at(size_t(i)).Z; }
    TCadPoint3D Get_Item(int i) const override { return Points.at(size_t(i)); }
    void AddPoint(const TCadPoint3D &pt) override { Points.push_back(pt); }
    void AddPoint(double X, double Y, double Z) override { Points.push_back(P(X, Y, Z)); }
    void AddPoint(double X, double Y) override { Points.push_back(P(X, Y)); }
    // Unlike the indexed getters, this and LastPoint have no check: front() and back() are
    // undefined on an empty list, so the list must hold a point first.
    TCadPoint3D FirstPoint() const override { return Points.front(); }
    TCadPoint3D LastPoint() const override { return Points.back(); }

    // Makes an unexpected call fail loudly instead of returning a made-up value. Being
    // [[noreturn]], it lets the overrides that return a value end without a return statement.
    [[noreturn]] static void Unused() { throw std::logic_error("not used by the container tests"); }
    void SetX(int, double) override { Unused(); }
    void SetY(int, double) override { Unused(); }
    void InsertPoint(int, double, double) override { Unused(); }
    void DeletePoint(int) override { Unused(); }
    void Clear() override { Points.clear(); }
    void Exchange(int, int) override { Unused(); }
    void Reverse() override { std::reverse(Points.begin(), Points.end()); }
    void SetZ(int, double) override { Unused(); }
    void Set_Item(int, const TCadPoint3D &) override { Unused(); }
    void InsertPoint(int, double, double, double) override { Unused(); }
    void InsertPoint(int, const TCadPoint3D &) override { Unused(); }
    void AddPointList(const std::shared_ptr<IPoint3DList> &) override { Unused(); }
    void AddPointList(const TCadPoint3DArray &) override { Unused(); }
    void AddPointList(std::span<const double>, std::span<const double>, std::span<const double>, int) override { Unused(); }
    void GetBoundingBox(TCadPoint3D &, TCadPoint3D &) const override { Unused(); }
    void GetBoundingBox(double &, double &, double &, double &, double &, double &) const override { Unused(); }
    int PointIndex(double, double, double) const override { Unused(); }
    bool IsClosed() const override { Unused(); }
    bool IsClosed(double) const override { Unused(); }
    bool IsPointInPolygon(double, double) const override { Unused(); }
    bool IsPointInPolygon(const TCadPoint3D &) const override { Unused(); }
    bool IsIntersectRect(double, double, double, double, bool) const override { Unused(); }
    bool IsIntersectVector(double, double, double, double, bool) const override { Unused(); }
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &, bool, bool) const override { Unused(); }
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &) override { Unused(); }
    PCadPoint3D GetHorizontalClosestPoint(const TCadPoint3D &, int &) override { Unused(); }
    double Area() const override { Unused(); }
    // Together with the null from AsTPointList, this sends callers through the virtual interface
    // rather than to a concrete TPointList.
    bool IsTPointList() const override { return false; }
    TPointList *AsTPointList() override { return nullptr; }
};

inline std::shared_ptr<IPointList> Polygon(std::vector<TCadPoint3D> aPoints)
{
    return std::make_shared<TestPointList>(std::move(aPoints));
}

using FakeLayer = entitytest::TestLayer;

/// An entity whose geometry is an axis-parallel box (a point when both corners agree). Its key
/// point is the box's lower corner; its nearest point the nearest point of the box.
class FakeEntity : public CmBaseObject, public virtual ICadModelEntity
{
public:
    int Kind = cmePoint;
    // When false, every geometry query below answers false and leaves its result points untouched,
    // which stands for an entity without geometry. Move still shifts the stored corners.
    bool HasBox = true;
    // BoxMin must not exceed BoxMax in X or Y: nothing sorts the corners, and std::clamp in
    // GetClosestPoint is undefined for reversed bounds.
    TCadPoint3D BoxMin, BoxMax;
    bool Visible = true;
    bool Selected = false;
    // Weak, so the entity does not keep its layer alive; GetLayer gives null once the layer is
    // gone or if none was set.
    std::weak_ptr<ICadModelLayer> Layer;
    // Rotate and ScaleEntity only count their calls here and in Scalings; the box stays as it was,
    // so a test can check that a call arrived but not its geometric effect.
    int Rotations = 0;
    int Scalings = 0;

    // Stores the corners as given and sets no owner; until a container sets one, Delete has
    // nothing to act on.
    static std::shared_ptr<FakeEntity> Make(const QString &aHandle, TCadPoint3D aMin, TCadPoint3D aMax,
                                            int aKind = cmePoint)
    {
        auto e = std::make_shared<FakeEntity>();
        e->Set_Handle(aHandle);
        e->BoxMin = aMin;
        e->BoxMax = aMax;
        e->Kind = aKind;
        return e;
    }
    static std::shared_ptr<FakeEntity> Make(const QString &aHandle = QString())
    {
        return Make(aHandle, P(0, 0), P(0, 0));
    }

    // ICadModelBaseEntity
    QString Get_Linetype() override { return QStringLiteral("0"); }
    void Set_Linetype(const QString &) override {}
    qint16 Get_Color() override { return 0; }
    void Set_Color(qint16) override {}
    int Get_Lineweight() override { return 0; }
    void Set_Lineweight(int) override {}
    int Get_DisplayColor() override { return 0; }
    void Set_DisplayColor(int) override {}
    PLDf GetLinetypeDefinition() override { return nullptr; }
    // ICadModelEntity
    QString Get_LayerName() override { return QString(); }
    void Set_LayerName(const QString &) override {}
    double Get_LinetypeScale() override { return 1.0; }
    void Set_LinetypeScale(double) override {}
    bool Get_Visible() override { return Visible; }
    void Set_Visible(bool value) override { Visible = value; }
    int Get_EntityType() override { return Kind; }
    std::shared_ptr<ICadModelEntity> Copy() override { return nullptr; }
    // Reduces the two points to their difference and leaves the shift to the one-argument Move:
    // from (1, 2) to (4, 6) moves the box by (3, 4).
    void Move(const TCadPoint3D &FromPoint, const TCadPoint3D &ToPoint) override
    {
        Move(P(ToPoint.X - FromPoint.X, ToPoint.Y - FromPoint.Y, ToPoint.Z - FromPoint.Z));
    }
    void Rotate(const TCadPoint3D &, double) override { ++Rotations; }
    std::shared_ptr<ICadModelEntity> Offset(double) override { return nullptr; }
    void ScaleEntity(const TCadPoint3D &, double) override { ++Scalings; }
    bool GetBoundingBox(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint) override
    {
        if (!HasBox)
            return false;
        MinPoint = BoxMin;
        MaxPoint = BoxMax;
        return true;
    }
    // Removal goes through the owning collection. Without an owner, or with one that is not a
    // collection, nothing happens. The entity must be held by a shared_ptr, because
    // shared_from_this throws otherwise.
    void Delete() override
    {
        if (auto owner = std::dynamic_pointer_cast<ICadModelCollection>(Get_Owner()))
            owner->DeleteObj(std::static_pointer_cast<ICadModelBaseObject>(shared_from_this()));
    }
    void CopyPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void CopySpecificPropertiesFromEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void CopyGeometryFromEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    std::shared_ptr<ICadModelLayer> GetLayer() override { return Layer.lock(); }
    bool Get_Selected() override { return Selected; }
    void Set_Selected(bool value) override { Selected = value; }
    void Move(const TCadPoint3D &Vector) override
    {
        BoxMin.Add(Vector);
        BoxMax.Add(Vector);
    }
    // MaxSize is set to 0 even when there is no box; the return value alone tells whether the
    // corners were filled.
    bool GetBoundingBoxAndMaxSize(TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint, double &MaxSize) override
    {
        MaxSize = 0;
        return GetBoundingBox(MinPoint, MaxPoint);
    }
    // Borders count as inside, so a box equal to the rectangle passes. Z is ignored, and the
    // rectangle's corners must come in lower, upper order.
    bool IsInsideRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override
    {
        return HasBox && BoxMin.X >= MinPoint.X && MaxPoint.X >= BoxMax.X && BoxMin.Y >= MinPoint.Y
               && MaxPoint.Y >= BoxMax.Y;
    }
    // Plain overlap of the X and Y ranges, borders included. A box wholly inside counts as
    // crossing as well: 2..4 against 0..10 passes, since 4 >= 0 and 10 >= 2.
    bool IsCrossingRect(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint) override
    {
        return HasBox && BoxMax.X >= MinPoint.X && MaxPoint.X >= BoxMin.X && BoxMax.Y >= MinPoint.Y
               && MaxPoint.Y >= BoxMin.Y;
    }
    // Looks only at the four corners, each of which must lie in the polygon; the edges between
    // them are not tested.
    bool IsInsidePolygon(const std::shared_ptr<IPointList> &Polygon) override
    {
        if (!HasBox)
            return false;
        for (const TCadPoint3D &c : Corners())
            if (!InPolygon(*Polygon, c.X, c.Y))
                return false;
        return true;
    }
    // Tests each segment against the four box edges. A box wholly inside a closed polyline gives
    // false, since no edge is cut, and so does a point-sized box, whose edges have no length.
    bool IsIntersectPolyline(const std::shared_ptr<IPointList> &Polyline, bool isPolylineClosed) override
    {
        if (!HasBox)
            return false;
        const auto corners = Corners();
        const int n = Polyline->Count();
        // An open polyline has one segment fewer than points. For an empty list this gives 0 or
        // -1, so the loop never runs and the modulo by n is never reached.
        const int segments = isPolylineClosed ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            const int j = (i + 1) % n;
            for (int k = 0; k < 4; ++k) {
                if (SegmentsCross(Polyline->GetX(i), Polyline->GetY(i), Polyline->GetX(j),
                                  Polyline->GetY(j), corners[k].X, corners[k].Y,
                                  corners[(k + 1) % 4].X, corners[(k + 1) % 4].Y))
                    return true;
            }
        }
        return false;
    }
    bool GetClosestKeyPoint(const TCadPoint3D &, PCadPoint3D &ResultPoint) override
    {
        if (!HasBox)
            return false;
        // Points into this entity rather than at a copy: it is valid only while the entity lives,
        // and a later Move changes what it shows.
        ResultPoint = &BoxMin;
        return true;
    }
    bool GetClosestPoint(const TCadPoint3D &RefPoint, TCadPoint3D &ResultPoint) override
    {
        if (!HasBox)
            return false;
        // Clamping each coordinate gives the nearest point: for a box (0, 0) - (4, 2), the
        // reference (7, 1) yields (4, 1). A reference inside the box yields its own X and Y, with
        // Z from the lower corner.
        ResultPoint = P(std::clamp(RefPoint.X, BoxMin.X, BoxMax.X),
                        std::clamp(RefPoint.Y, BoxMin.Y, BoxMax.Y), BoxMin.Z);
        return true;
    }

private:
    // Runs round the box from the lower left, so that corners k and (k + 1) % 4 always form an
    // edge, as IsIntersectPolyline needs.
    std::array<TCadPoint3D, 4> Corners() const
    {
        return {P(BoxMin.X, BoxMin.Y), P(BoxMax.X, BoxMin.Y), P(BoxMax.X, BoxMax.Y), P(BoxMin.X, BoxMax.Y)};
    }
    // Even-odd rule: counts the edges that a ray from the point towards larger X meets; an odd
    // count means inside.
    static bool InPolygon(const IPointList &poly, double x, double y)
    {
        bool inside = false;
        const int n = poly.Count();
        // j trails i by one and starts at the last point, which brings in the closing edge.
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const double xi = poly.GetX(i), yi = poly.GetY(i), xj = poly.GetX(j), yj = poly.GetY(j);
            // The strict comparison on both ends counts a vertex shared by two edges properly and
            // skips horizontal edges, so yj - yi is never zero in the division. For a square from
            // 0 to 10, a point on the left side (0, 5) is inside, while one on the right side (10,
            // 5) is outside.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                inside = !inside;
        }
        return inside;
    }
    // Positive when c lies left of the direction a to b, negative on the right, zero on the line:
    // a (0, 0), b (2, 0), c (0, 1) gives 2.
    static double Cross(double ax, double ay, double bx, double by, double cx, double cy)
    {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    }
    static bool SegmentsCross(double x1, double y1, double x2, double y2, double x3, double y3,
                              double x4, double y4)
    {
        const double d1 = Cross(x3, y3, x4, y4, x1, y1), d2 = Cross(x3, y3, x4, y4, x2, y2);
        const double d3 = Cross(x1, y1, x2, y2, x3, y3), d4 = Cross(x1, y1, x2, y2, x4, y4);
        // The segments cross when each has its ends on different sides of the other. For (0, 0) -
        // (4, 0) and (2, -1) - (2, 1) the pairs are 4, -4 and -4, 4: a crossing. Zero falls on the
        // non-positive side, so collinear segments never cross, and a mere touch counts only if
        // the other end is on the positive side.
        return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
    }
};

/// A complex entity: a fake entity with a member list that it owns.
class FakeComplexEntity : public FakeEntity, public virtual ICadModelComplexEntity
{
public:
    // The inherited Make builds a plain FakeEntity, so a complex one has to be constructed
    // directly and gets its kind here.
    FakeComplexEntity() { Kind = cmeComplex; }
    // Creates the list on the first call and names this entity as its owner; later calls return
    // the same list, so members added through it stay.
    std::shared_ptr<ICadModelEntities> Get_Members() override
    {
        if (!fMembers) {
            fMembers = std::make_shared<CmEntities>();
            fMembers->Set_Owner(SelfAsInterface());
        }
        return fMembers;
    }

private:
    std::shared_ptr<CmEntities> fMembers;
};

using FakeSelectionSets = entitytest::TestSelectionSets;

/// A document: its model space, its selection sets and its xdata handler.
class FakeDocument : public entitytest::StubDocument
{
public:
    // Passing the derived type to CreateAs gives the caller a FakeDocument rather than the base
    // stub.
    static std::shared_ptr<FakeDocument> Create() { return CreateAs<FakeDocument>(); }
};

} // namespace cadfakes
