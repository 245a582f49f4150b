// Searches in entity lists, geometric comparison and duplicates, selection marks, layer filters
// and handle lists.
#include "CadModelToolsEx.h"
#include "CadModelToolsEx_p.h"

#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplEntity.h"
#include "CadTypesTools.h"
#include "RvxGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using cadtoolsex::EnumeratedEntities;
using cadtoolsex::IsVertexKind;

// Null items are kept, so a position in the result equals the index in the list. Callers have to
// test each item.
std::vector<std::shared_ptr<ICadModelEntity>> IndexedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &aList)
{
    std::vector<std::shared_ptr<ICadModelEntity>> result;
    if (!aList)
        return result;
    const int n = aList->Get_Count();
    result.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        result.push_back(aList->Item(i));
    return result;
}

// A missing list of interiors counts as zero, so a polyline without the list compares equal to one
// with an empty list.
int HoleCount(ICadModelPolylineEntity &aLine)
{
    auto holes = ExistingInteriors(aLine);
    return holes ? holes->Get_Count() : 0;
}

/// The open polyline repeats the first vertex of the closed one at its end and agrees with it
/// vertex by vertex.
bool ClosedMatchesOpen(ICadModelVertexListEntity &aClosed, ICadModelVertexListEntity &aOpen)
{
    // A closed triangle has 3 vertices and its open counterpart 4, the last one lying on the
    // first.
    const int n = aClosed.Get_VertexCount();
    if (aOpen.Get_VertexCount() != n + 1)
        return false;
    if (!SameCadPoint3D(aOpen.Get_Vertex(0), aOpen.Get_Vertex(n)))
        return false;
    for (int i = 0; i < n; ++i) {
        // Vertices are paired by index and compared in X and Y only. The same ring started at
        // another vertex or run the other way does not match here.
        const TCadPoint3D a = aClosed.Get_Vertex(i), b = aOpen.Get_Vertex(i);
        if (!SameXY(a.X, a.Y, b.X, b.Y))
            return false;
    }
    return true;
}

// Outlines are compared first, then the holes pair by pair in list order, so equal holes stored in
// a different order count as different.
bool SamePolylineGeometry(ICadModelPolylineEntity &A, ICadModelPolylineEntity &B)
{
    if (HoleCount(A) != HoleCount(B))
        return false;
    // When only one line is closed the coordinate lists differ in length, so ClosedMatchesOpen
    // compares them, with the closed line as its first argument.
    const bool ca = A.Get_Closed(), cb = B.Get_Closed();
    bool same;
    if (ca == cb)
        same = TPointListTools::Equals(A.Get_Coordinates(), B.Get_Coordinates(), true);
    else if (ca)
        same = ClosedMatchesOpen(A, B);
    else
        same = ClosedMatchesOpen(B, A);
    if (!same)
        return false;
    auto ha = ExistingInteriors(A), hb = ExistingInteriors(B);
    // Both counts were found equal at the top, so one count serves to index both lists.
    const int holes = ha ? ha->Get_Count() : 0;
    for (int i = 0; i < holes; ++i)
        if (!SameEntityGeometry(ha->Item(i), hb->Item(i)))
            return false;
    return true;
}

// Lets SameEntityGeometry look through a complex entity that merely wraps one other. Null means
// there is nothing to unwrap: another kind, or a member count other than one.
std::shared_ptr<ICadModelEntity> SingleMember(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    if (aEntity->Get_EntityType() != cmeComplex)
        return nullptr;
    auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)->Get_Members();
    if (!members || members->Get_Count() != 1)
        return nullptr;
    return members->Item(0);
}

// ----- duplicates -----

struct TDuplicateOptions
{
    // Both duplicate searches fill this by position, so the order of the fields matters.
    // MatchScale covers the linetype scale and also the X, Y and Z scales of symbols.
    bool MatchLayer, MatchColor, MatchScale, MatchLineStyle, MatchLineWeight;
};

/// The property part of the duplicate test (kind, chosen properties, text and block data),
/// all exact comparisons.
bool SameDuplicateProperties(ICadModelEntity &a, int aKind, ICadModelEntity &b, int bKind,
                             const TDuplicateOptions &o)
{
    // Stricter than SameEntityGeometry, which accepts some entities of different kinds as equal: a
    // complex entity with one circle is no duplicate of the plain circle.
    if (aKind != bKind)
        return false;
    if (o.MatchLayer && a.Get_LayerName() != b.Get_LayerName())
        return false;
    if (o.MatchColor && a.Get_Color() != b.Get_Color())
        return false;
    if (o.MatchLineWeight && a.Get_Lineweight() != b.Get_Lineweight())
        return false;
    if (o.MatchLineStyle && a.Get_Linetype() != b.Get_Linetype())
        return false;
    if (o.MatchScale && a.Get_LinetypeScale() != b.Get_LinetypeScale())
        return false;
    // Content, height and scale factor of a text are compared whatever the options say; MatchScale
    // has no influence on them.
    if (aKind == cmeText) {
        auto &ta = dynamic_cast<ICadModelTextEntity &>(a);
        auto &tb = dynamic_cast<ICadModelTextEntity &>(b);
        if (ta.Get_TextString() != tb.Get_TextString() || ta.Get_Height() != tb.Get_Height()
            || ta.Get_ScaleFactor() != tb.Get_ScaleFactor())
            return false;
    } else if (aKind == cmeSymbol) {
        auto &sa = dynamic_cast<ICadModelSymbolEntity &>(a);
        auto &sb = dynamic_cast<ICadModelSymbolEntity &>(b);
        if (sa.Get_Name() != sb.Get_Name())
            return false;
        if (o.MatchScale
            && (sa.Get_XScale() != sb.Get_XScale() || sa.Get_YScale() != sb.Get_YScale()
                || sa.Get_ZScale() != sb.Get_ZScale()))
            return false;
    }
    return true;
}

// The cheap property test runs first and spares most geometry comparisons. Argument order matters:
// a is the earlier entity, because for complex entities SameEntityGeometry accepts extra members
// in its second argument only.
bool IsDuplicate(const std::shared_ptr<ICadModelEntity> &a, int aKind,
                 const std::shared_ptr<ICadModelEntity> &b, int bKind, const TDuplicateOptions &o)
{
    return SameDuplicateProperties(*a, aKind, *b, bKind, o) && SameEntityGeometry(a, b);
}

// Keeps the order of the given indices. Result is replaced in each case, by an empty list when
// there are no duplicates, so callers never get their old list back.
void CollectDuplicates(const std::vector<std::shared_ptr<ICadModelEntity>> &aItems,
                       const std::vector<int> &aInResultOrder, std::shared_ptr<ICadModelEntities> &Result)
{
    auto list = std::make_shared<CmEntities>();
    for (int j : aInResultOrder)
        list->AddObj(aItems[size_t(j)], false);
    Result = list;
}

// The fast search relies on a necessary condition of SameEntityGeometry for two entities of
// one kind: some key point of the earlier entity lies within 0.0001 of the later entity's
// primary point in X and in Y. Key points: a polyline's first and last vertex (it may match
// reversed), the insertion point or centre of the other kinds, those of the first member of a
// complex entity. Entities without a usable point (no vertices, no members, coordinates that
// are not finite) are compared with everything; kinds whose geometry never matches are skipped.

enum class TKeyState { Keyed, Wildcard, Never };

// The default state is Never, which is also what the slots of null items and skipped kinds keep in
// FindDuplicateEntities.
struct TGeomKey
{
    TKeyState State = TKeyState::Never;
    TCadPoint3D Primary;
    TCadPoint3D Secondary; // a polyline's last vertex
    bool HasSecondary = false;
};

TGeomKey GeomKeyOf(const std::shared_ptr<ICadModelEntity> &e, int aDepth = 0)
{
    TGeomKey key;
    // Wildcard costs time but loses no match, so it is the answer whenever no point can be had.
    // The depth limit ends the descent into deeply nested complex entities in the same way.
    if (!e || aDepth > 64)
        return TGeomKey{TKeyState::Wildcard, {}, {}, false};
    const int kind = e->Get_EntityType();
    switch (kind) {
    case cmePolyline:
    case cmePolyarc: {
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e);
        const int n = line->Get_VertexCount();
        if (n <= 0)
            return TGeomKey{TKeyState::Wildcard, {}, {}, false};
        key.State = TKeyState::Keyed;
        // A single vertex gives two equal keys, which is harmless because an index enters a cell
        // once only.
        key.Primary = line->Get_Vertex(0);
        key.Secondary = line->Get_Vertex(n - 1);
        key.HasSecondary = true;
        return key;
    }
    case cmeArc:
    case cmeCircle:
    case cmeSymbol:
    case cmePoint:
    case cmeText:
        key.State = TKeyState::Keyed;
        key.Primary = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(e)->Get_InsertionPoint();
        return key;
    case cmeComplex: {
        auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)->Get_Members();
        // An empty complex entity needs the full comparison: SameEntityGeometry walks the members
        // of the earlier entity, so with none of them it matches any later complex entity wherever
        // that lies.
        if (!members || members->Get_Count() == 0)
            return TGeomKey{TKeyState::Wildcard, {}, {}, false};
        // The whole key is taken over, second point included, so a complex entity that begins with
        // a polyline can be found from either end of it.
        TGeomKey inner = GeomKeyOf(members->Item(0), aDepth + 1);
        // A first member that never matches still may be compared through a complex entity of
        // one member on the other side; stay exact and compare such an entity with everything.
        if (inner.State == TKeyState::Never)
            inner.State = TKeyState::Wildcard;
        return inner;
    }
    default:
        return key; // Never
    }
}

constexpr double kCell = 0.001; // several times the 0.0001 tolerance, so neighbours are 1 cell away

bool CellOf(const TCadPoint3D &p, qint64 &cx, qint64 &cy)
{
    // Floor keeps all cells equally wide across zero: X = 12.3456 falls into cell 12345 and X =
    // -0.0005 into cell -1. Truncation would make cell 0 twice as wide.
    const double fx = std::floor(p.X / kCell), fy = std::floor(p.Y / kCell);
    // Rejects NaN and infinity as well as cell numbers beyond 1e15, that is coordinates beyond
    // about 1e12. Casting such values to an integer could be undefined, and the neighbour steps
    // need exact whole numbers.
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e15 || std::fabs(fy) > 1e15)
        return false;
    cx = qint64(fx);
    cy = qint64(fy);
    return true;
}

// The result depends on the order of the calls, so swapped X and Y do not simply cancel out.
// Overflow wraps, as unsigned arithmetic defines.
quint64 Mix(quint64 h, quint64 v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

quint64 HashDouble(double d)
{
    // The two zeros differ in their sign bit, so without this line equal scales could get
    // different hashes. Adding 0.0 turns -0.0 into 0.0 and leaves other numbers alone.
    d += 0.0; // -0.0 and 0.0 compare equal
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

quint64 HashText(const QString &s)
{
    return quint64(qHash(s));
}

/// A hash of everything the property test compares exactly: equal properties give equal hashes.
quint64 PropertyHash(ICadModelEntity &e, int aKind, const TDuplicateOptions &o)
{
    // Has to stay in step with SameDuplicateProperties. A property hashed here but not compared
    // there would put true duplicates into different cells and lose them; one compared there but
    // not hashed here only costs time.
    quint64 h = Mix(0, quint64(aKind));
    if (o.MatchLayer)
        h = Mix(h, HashText(e.Get_LayerName()));
    if (o.MatchColor)
        h = Mix(h, quint64(e.Get_Color()));
    if (o.MatchLineWeight)
        h = Mix(h, quint64(e.Get_Lineweight()));
    if (o.MatchLineStyle)
        h = Mix(h, HashText(e.Get_Linetype()));
    if (o.MatchScale)
        h = Mix(h, HashDouble(e.Get_LinetypeScale()));
    if (aKind == cmeText) {
        auto &t = dynamic_cast<ICadModelTextEntity &>(e);
        h = Mix(h, HashText(t.Get_TextString()));
        h = Mix(h, HashDouble(t.Get_Height()));
        h = Mix(h, HashDouble(t.Get_ScaleFactor()));
    } else if (aKind == cmeSymbol) {
        auto &s = dynamic_cast<ICadModelSymbolEntity &>(e);
        h = Mix(h, HashText(s.Get_Name()));
        if (o.MatchScale) {
            h = Mix(h, HashDouble(s.Get_XScale()));
            h = Mix(h, HashDouble(s.Get_YScale()));
            h = Mix(h, HashDouble(s.Get_ZScale()));
        }
    }
    return h;
}

// With the property hash in the key, entities that differ in a compared property seldom meet in a
// cell even at the same place. A chance collision does no harm, since IsDuplicate checks every
// candidate in full.
struct TCellKey
{
    quint64 Props;
    qint64 X, Y;
    bool operator==(const TCellKey &) const = default;
};

struct TCellKeyHash
{
    size_t operator()(const TCellKey &k) const noexcept
    {
        // Uses all three fields that the equality compares, so equal keys give equal hashes as the
        // map requires.
        return size_t(Mix(Mix(k.Props, quint64(k.X)), quint64(k.Y)));
    }
};

} // namespace

// Matches a part of the handle: "1A" also finds "21AF". The first hit in list order wins, and
// Entity is null when the function returns false.
bool FindEntityByHandle(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                        const QString &SubStr, std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    // An empty search text is refused because every handle contains it, so the first entity would
    // be returned.
    if (!Entities || SubStr.isEmpty())
        return false;
    const int n = Entities->Get_Count();
    for (int i = 0; i < n; ++i) {
        auto e = Entities->Item(i);
        if (!e)
            continue;
        if (e->Get_Handle().contains(SubStr)) {
            Entity = e;
            return true;
        }
        // The symbol's own handle goes before those of its attributes, and these go before the
        // next entity in the list.
        if (e->Get_EntityType() == cmeSymbol) {
            auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e);
            if (symbol && symbol->HasAttributes()
                && FindEntityByHandle(symbol->GetAttributes(), SubStr, Entity))
                return true;
        }
    }
    return false;
}

bool IsPointInsideEntity(const std::shared_ptr<ICadModelEntity> &Entity, double X, double Y)
{
    const int kind = Entity->Get_EntityType();
    if (kind == cmeCircle) {
        auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(Entity);
        const TCadPoint3D c = circle->Get_InsertionPoint();
        // A point exactly on the circle counts as inside.
        return Distance2D(c.X, c.Y, X, Y) <= circle->Get_Radius();
    }
    if (IsVertexKind(kind)) {
        auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(Entity);
        if (!line->Get_Coordinates()->IsPointInPolygon(X, Y))
            return false;
        // Holes are tested by this same function, so their own holes are respected: a point on an
        // island within a hole is not inside the hole and therefore inside the outer line again.
        auto holes = ExistingInteriors(*line);
        const int n = holes ? holes->Get_Count() : 0;
        for (int i = 0; i < n; ++i) {
            auto hole = holes->Item(i);
            if (hole && IsPointInsideEntity(hole, X, Y))
                return false;
        }
        return true;
    }
    // One member that holds the point is enough, so a point in the hole of one member may still be
    // inside through another.
    if (kind == cmeComplex) {
        auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity)->Get_Members();
        for (const auto &m : EnumeratedEntities(members))
            if (IsPointInsideEntity(m, X, Y))
                return true;
    }
    return false;
}

bool IsPointInsideTextBox(const std::shared_ptr<ICadModelEntity> &Entity, double X, double Y)
{
    if (Entity->Get_EntityType() == cmeText) {
        TCadPoint3D bl, tl, tr, br;
        std::dynamic_pointer_cast<ICadModelTextEntity>(Entity)->GetTextBox(bl, tl, tr, br);
        // The corners go round the box in sequence, as a polygon test needs. Using them instead of
        // the bounding box keeps rotated text exact.
        const double xs[] = {bl.X, tl.X, tr.X, br.X};
        const double ys[] = {bl.Y, tl.Y, tr.Y, br.Y};
        return PointInPolygonXY(xs, ys, X, Y);
    }
    TCadPoint3D minPoint, maxPoint;
    if (!Entity->GetBoundingBox(minPoint, maxPoint))
        return false;
    // The edges are excluded: for a box from 0 to 10, X = 10 lies outside.
    return minPoint.X < X && X < maxPoint.X && minPoint.Y < Y && Y < maxPoint.Y;
}

// The first suitable triangle in list order wins, even where triangles overlap. Z is written only
// on success, while Triangle is cleared in any case.
bool FindTriangleAtPointEx(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, double &Z,
                           std::shared_ptr<ICadModelPolylineEntity> &Triangle, double X, double Y)
{
    Triangle.reset();
    for (const auto &e : IndexedEntities(Entities)) {
        if (!e || e->Get_EntityType() != cmePolyline)
            continue;
        auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        if (!line->Get_Closed() || line->Get_VertexCount() != 3)
            continue;
        const TCadPoint3D a = line->Get_Vertex(0), b = line->Get_Vertex(1), c = line->Get_Vertex(2);
        // Three zero heights are taken as a flat drawing without height data. A single vertex with
        // another height is enough to keep the triangle.
        if (a.Z == 0.0 && b.Z == 0.0 && c.Z == 0.0)
            continue;
        if (!line->Get_Coordinates()->IsPointInPolygon(X, Y))
            continue;
        // The height on the plane through the three vertices: with (0,0,0), (10,0,10) and
        // (0,10,0), the point (5,2) gets Z = 5.
        Z = PlaneHeightAt(a.X, a.Y, a.Z, b.X, b.Y, b.Z, c.X, c.Y, c.Z, X, Y);
        Triangle = line;
        return true;
    }
    return false;
}

bool FindTriangleAtPoint(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, double &Z,
                         double X, double Y)
{
    std::shared_ptr<ICadModelPolylineEntity> triangle;
    return FindTriangleAtPointEx(Entities, Z, triangle, X, Y);
}

// X and Y stay as they were when the entity has no usable point, for example a polyline without
// vertices, an empty complex entity or a kind not handled here.
void GetEntityReferencePoint(const std::shared_ptr<ICadModelEntity> &Entity, double &X, double &Y)
{
    const int kind = Entity->Get_EntityType();
    switch (kind) {
    case cmePolyline:
    case cmePolyarc: {
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
        if (line->Get_VertexCount() > 0)
            line->Get_Vertex(0).GetXY(X, Y);
        return;
    }
    case cmeArc:
    case cmeSymbol:
    case cmeCircle:
    case cmePoint:
    case cmeText:
        std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(Entity)->Get_InsertionPoint().GetXY(X, Y);
        return;
    case cmeComplex: {
        auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity)->Get_Members();
        if (members && members->Get_Count() > 0)
            if (auto first = members->Item(0))
                GetEntityReferencePoint(first, X, Y);
        return;
    }
    default:
        return;
    }
}

// A reference point at exactly (0,0) counts as not found, so the search goes on to another entity.
bool GetEntitiesReferencePoint(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                               double &X, double &Y)
{
    const int n = Entities ? Entities->Get_Count() : 0;
    if (n == 0)
        return false;
    // The middle item is tried first, then the list from its end: with 5 items the order is 2, 4,
    // 3, 2, 1, 0.
    if (auto middle = Entities->Item(n / 2)) {
        GetEntityReferencePoint(middle, X, Y);
        if (!(X == 0.0 && Y == 0.0))
            return true;
    }
    for (int i = n - 1; i >= 0; --i) {
        auto e = Entities->Item(i);
        if (!e)
            continue;
        GetEntityReferencePoint(e, X, Y);
        if (!(X == 0.0 && Y == 0.0))
            return true;
    }
    return false;
}

// Compares shape and place only; layer, colour, text and block name are left to
// SameDuplicateProperties. The key search of FindDuplicateEntities depends on these rules, so a
// wider match here also needs a change in GeomKeyOf.
bool SameEntityGeometry(const std::shared_ptr<ICadModelEntity> &A,
                        const std::shared_ptr<ICadModelEntity> &B)
{
    if (!A || !B)
        return false;
    const int ka = A->Get_EntityType(), kb = B->Get_EntityType();
    // Tested before the kinds are compared, so a polyline and a polyarc can match each other.
    if (IsVertexKind(ka) && IsVertexKind(kb))
        return SamePolylineGeometry(*std::dynamic_pointer_cast<ICadModelPolylineEntity>(A),
                                    *std::dynamic_pointer_cast<ICadModelPolylineEntity>(B));
    if (ka == kb) {
        switch (ka) {
        case cmeCircle:
        case cmeArc: {
            auto ca = std::dynamic_pointer_cast<ICadModelCircleEntity>(A);
            auto cb = std::dynamic_pointer_cast<ICadModelCircleEntity>(B);
            const TCadPoint3D pa = ca->Get_InsertionPoint(), pb = cb->Get_InsertionPoint();
            const double r = ca->Get_Radius();
            if (!SameXY(pa.X, pa.Y, pb.X, pb.Y) || !SameCoord(r, cb->Get_Radius()))
                return false;
            if (ka == cmeCircle)
                return true;
            auto aa = std::dynamic_pointer_cast<ICadModelArcEntity>(A);
            auto ab = std::dynamic_pointer_cast<ICadModelArcEntity>(B);
            // Angle differences are multiplied by the radius to become lengths along the arc, so
            // that the coordinate tolerance applies to them. A difference of 0.00001 is 0.001 at
            // radius 100 and too much, but at radius 1 it passes.
            return SameCoord((aa->Get_StartAngle() - ab->Get_StartAngle()) * r, 0.0)
                   && SameCoord((aa->Get_SweepAngle() - ab->Get_SweepAngle()) * r, 0.0);
        }
        case cmeSymbol:
        case cmePoint:
        case cmeText: {
            const TCadPoint3D pa = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(A)->Get_InsertionPoint();
            const TCadPoint3D pb = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(B)->Get_InsertionPoint();
            return SameXY(pa.X, pa.Y, pb.X, pb.Y);
        }
        case cmeComplex: {
            auto ma = std::dynamic_pointer_cast<ICadModelComplexEntity>(A)->Get_Members();
            auto mb = std::dynamic_pointer_cast<ICadModelComplexEntity>(B)->Get_Members();
            const int na = ma ? ma->Get_Count() : 0;
            const int nb = mb ? mb->Get_Count() : 0;
            // Only the members of A have to be found in B, at the same index. With 2 members in A
            // and 3 in B the two can match, but not with the arguments swapped.
            if (nb < na)
                return false;
            for (int i = 0; i < na; ++i)
                if (!SameEntityGeometry(ma->Item(i), mb->Item(i)))
                    return false;
            return true;
        }
        default:
            return false;
        }
    }
    // Reached when the kinds differ. Each call removes one level of wrapping, so the recursion
    // comes to an end.
    if (auto member = SingleMember(A))
        return SameEntityGeometry(member, B);
    if (auto member = SingleMember(B))
        return SameEntityGeometry(A, member);
    return false;
}

// Compares each entity with all later ones, so the time grows with the square of the count. The
// first of a group of equal entities is not reported: three equal items give the second and the
// third.
void FindDuplicateEntitiesPairwise(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                                   bool MatchLayer, bool MatchColor,
                                   std::shared_ptr<ICadModelEntities> &Result, bool MatchScale,
                                   bool MatchLineStyle, bool MatchLineWeight)
{
    const TDuplicateOptions o{MatchLayer, MatchColor, MatchScale, MatchLineStyle, MatchLineWeight};
    const auto items = IndexedEntities(Entities);
    const size_t n = items.size();
    std::vector<int> kinds(n);
    for (size_t i = 0; i < n; ++i)
        kinds[i] = items[i] ? items[i]->Get_EntityType() : cmeNone;
    std::vector<bool> inResult(n, false);
    std::vector<int> order;
    // Written as i + 1 < n because n - 1 would wrap round to a huge value for an empty list.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!items[i])
            continue;
        for (size_t j = i + 1; j < n; ++j) {
            // Keeps an entity from being reported twice. It applies to j only: an entity already
            // reported still serves as the earlier partner i.
            if (!items[j] || inResult[j])
                continue;
            if (IsDuplicate(items[i], kinds[i], items[j], kinds[j], o)) {
                inResult[j] = true;
                order.push_back(int(j));
            }
        }
    }
    CollectDuplicates(items, order, Result);
}

// Gathers candidates from a grid of key points instead of trying all pairs, then confirms each
// with IsDuplicate. The first loop fills the grid and the wildcard list; the second looks up each
// entity's earliest match.
void FindDuplicateEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                           bool MatchLayer, bool MatchColor, std::shared_ptr<ICadModelEntities> &Result,
                           bool MatchScale, bool MatchLineStyle, bool MatchLineWeight)
{
    const TDuplicateOptions o{MatchLayer, MatchColor, MatchScale, MatchLineStyle, MatchLineWeight};
    const auto items = IndexedEntities(Entities);
    const int n = int(items.size());

    std::vector<int> kinds(size_t(n), cmeNone);
    // The cast has to be written this way: keys(size_t(n)) would declare a function with a
    // parameter n instead of a vector.
    std::vector<TGeomKey> keys(static_cast<size_t>(n));
    std::vector<quint64> props(size_t(n), 0);
    // Filled with ascending i, so the indices in each cell are ascending too. The scan below
    // depends on it.
    std::unordered_map<TCellKey, std::vector<int>, TCellKeyHash> grid;
    std::vector<int> wildcards; // ascending
    grid.reserve(size_t(n) * 2);

    // Returns false when the point has no cell. The property hash of i must already be stored,
    // since it is part of the key.
    auto addToCell = [&](int i, const TCadPoint3D &p) {
        qint64 cx, cy;
        if (!CellOf(p, cx, cy))
            return false;
        std::vector<int> &cell = grid[TCellKey{props[size_t(i)], cx, cy}];
        // Both ends of a polyline may fall into one cell. They are added one right after the
        // other, so a look at the last index is enough to avoid a double entry.
        if (cell.empty() || cell.back() != i)
            cell.push_back(i);
        return true;
    };

    for (int i = 0; i < n; ++i) {
        if (!items[size_t(i)])
            continue;
        kinds[size_t(i)] = items[size_t(i)]->Get_EntityType();
        TGeomKey key = GeomKeyOf(items[size_t(i)]);
        if (key.State == TKeyState::Never)
            continue;
        props[size_t(i)] = PropertyHash(*items[size_t(i)], kinds[size_t(i)], o);
        qint64 cx, cy;
        // Settled before the key is stored: an entity that is still Keyed afterwards is sure to
        // have a cell, so the second loop need not check the result of CellOf.
        if (key.State == TKeyState::Keyed && !CellOf(key.Primary, cx, cy))
            key.State = TKeyState::Wildcard;
        keys[size_t(i)] = key;
        if (key.State == TKeyState::Wildcard) {
            wildcards.push_back(i);
            continue;
        }
        addToCell(i, key.Primary);
        // An entity whose second key lies off the grid cannot be found through it: compare it
        // with everything.
        if (key.HasSecondary && !addToCell(i, key.Secondary))
            wildcards.push_back(i);
    }
    // An index may have been pushed twice (as keyed and again for its second key); keep order.
    wildcards.erase(std::unique(wildcards.begin(), wildcards.end()), wildcards.end());

    // The earliest entity that j duplicates: candidates are scanned in ascending order, so the
    // first match of each list is its earliest.
    std::vector<std::pair<int, int>> found; // (earliest i, j)
    auto isDup = [&](int i, int j) {
        return IsDuplicate(items[size_t(i)], kinds[size_t(i)], items[size_t(j)], kinds[size_t(j)], o);
    };
    for (int j = 1; j < n; ++j) {
        const TGeomKey &key = keys[size_t(j)];
        if (!items[size_t(j)] || key.State == TKeyState::Never)
            continue;
        // The value j stands for "none yet". It also bounds the scans, so an entity is compared
        // neither with itself nor with later ones.
        int best = j;
        auto scan = [&](const std::vector<int> &aCandidates) {
            for (int i : aCandidates) {
                // The lists are ascending, so nothing after this index can improve on the match
                // already found.
                if (i >= best)
                    break;
                if (isDup(i, j)) {
                    best = i;
                    break;
                }
            }
        };
        if (key.State == TKeyState::Wildcard) {
            // Without a cell there is no shortcut, so all earlier entities are tried in order. The
            // first match is the earliest.
            for (int i = 0; i < j; ++i)
                if (items[size_t(i)] && isDup(i, j)) {
                    best = i;
                    break;
                }
        } else {
            qint64 cx, cy;
            CellOf(key.Primary, cx, cy);
            // Points within the tolerance may lie on two sides of a cell border: X = 0.00995 is in
            // cell 9 and X = 0.01004 in cell 10, though they differ by only 0.00009. Hence the
            // nine cells.
            for (qint64 dx = -1; dx <= 1; ++dx)
                for (qint64 dy = -1; dy <= 1; ++dy) {
                    // Only the primary point of j is looked up. Reversed polylines are still
                    // found, because the earlier entity was entered under both of its ends.
                    auto it = grid.find(TCellKey{props[size_t(j)], cx + dx, cy + dy});
                    if (it != grid.end())
                        scan(it->second);
                }
            // Entities without a usable key are in no cell that could lead to them, so they are
            // tried for every j.
            scan(wildcards);
        }
        if (best < j)
            found.emplace_back(best, j);
    }
    // Sorting by the earlier partner, then by j, gives the order of FindDuplicateEntitiesPairwise:
    // the pairs (1,2) and (0,3) become 3, 2.
    std::sort(found.begin(), found.end());
    std::vector<int> order;
    order.reserve(found.size());
    for (const auto &f : found)
        order.push_back(f.second);
    CollectDuplicates(items, order, Result);
}

bool HasSelectedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    for (const auto &e : EnumeratedEntities(Entities))
        if (e->Get_Selected())
            return true;
    return false;
}

int GetSelectedCount(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    int count = 0;
    for (const auto &e : EnumeratedEntities(Entities))
        if (e->Get_Selected())
            ++count;
    return count;
}

void InvertSelection(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    for (const auto &e : EnumeratedEntities(Entities))
        e->Set_Selected(!e->Get_Selected());
}

void DeleteSelectedEntities(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    if (!Entities)
        return;
    // Runs backwards because a deletion moves the later items down: with 3 and 5 selected,
    // removing 5 first leaves 3 in its place.
    for (int i = Entities->Get_Count() - 1; i >= 0; --i) {
        auto e = Entities->Item(i);
        if (e && e->Get_Selected())
            Entities->DeleteItem(i);
    }
}

// Layer names have to agree exactly, including upper and lower case. Result is a new list in each
// case, empty when nothing is on the layer.
void GetEntitiesOnLayer(const QString &LayerName,
                        const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                        std::shared_ptr<ICadModelEntities> &Result)
{
    auto list = std::make_shared<CmEntities>();
    for (const auto &e : EnumeratedEntities(Entities))
        if (e->Get_LayerName() == LayerName)
            list->AddObj(e, false);
    Result = list;
}

namespace {

/// The entity as one of the model's interfaces, whose class (one for each) gives the kind code
/// aWanted: the model's own entities are told by their kind code aKind without a cast; other
/// implementations are asked by one.
template <class TModel, class TInterface>
TInterface *EntityAs(ICadModelEntity &aEntity, int aKind, int aWanted)
{
    // The static cast is valid only because the kind code identifies the class, so aKind must be
    // the code of this very entity. Another kind gives null.
    if (CmEntity *model = aEntity.QueryCmEntity())
        return aKind == aWanted ? static_cast<TModel *>(model) : nullptr;
    return dynamic_cast<TInterface *>(&aEntity);
}

/// Visits the objects of the handle list in order: each entity, then its attribute texts with a
/// text and their leaders, a text's leader, a complex entity's members from the second on.
/// aVisit(object, sharesHandle): a complex entity also names the member that shares its handle.
template <typename TVisit>
void VisitHandleSlots(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities, TVisit &&aVisit)
{
    // Declared outside the loop so that its storage is reused from symbol to symbol.
    std::vector<std::shared_ptr<ICadModelPolylineEntity>> leaders;
    for (const auto &e : aEntities) {
        if (!e)
            continue;
        const int kind = e->Get_EntityType();
        if (kind == cmeSymbol) {
            aVisit(*e, nullptr);
            ICadModelSymbolEntity *symbol = EntityAs<CmSymbolEntity, ICadModelSymbolEntity>(*e, kind, cmeSymbol);
            if (symbol && symbol->HasAttributes()) {
                const auto attributes = symbol->GetAttributes();
                const int count = attributes ? attributes->Get_Count() : 0;
                // Leaders are held back until all texts are visited: two texts with a leader each
                // give symbol, text, text, leader, leader. A changed order would put stored
                // handles on the wrong objects.
                leaders.clear();
                for (int i = 0; i < count; ++i) {
                    const std::shared_ptr<ICadModelEntity> a = attributes->Item(i);
                    ICadModelTextEntity *text =
                        a ? EntityAs<CmTextEntity, ICadModelTextEntity>(*a, a->Get_EntityType(), cmeText) : nullptr;
                    if (!text)
                        continue;
                    // An empty attribute text takes no slot, but its leader still does.
                    if (!text->Get_TextString().isEmpty())
                        aVisit(*a, nullptr);
                    if (auto leader = text->Get_Leader())
                        leaders.push_back(std::move(leader));
                }
                for (const auto &l : leaders)
                    aVisit(*l, nullptr);
            }
        } else if (kind == cmeText) {
            aVisit(*e, nullptr);
            if (ICadModelTextEntity *text = EntityAs<CmTextEntity, ICadModelTextEntity>(*e, kind, cmeText))
                if (auto leader = text->Get_Leader())
                    aVisit(*leader, nullptr);
        } else if (kind == cmeComplex) {
            ICadModelComplexEntity *complex = EntityAs<CmComplexEntity, ICadModelComplexEntity>(*e, kind, cmeComplex);
            const auto members = complex ? EnumeratedEntities(complex->Get_Members())
                                         : std::vector<std::shared_ptr<ICadModelEntity>>();
            // The first member takes no slot of its own but is passed along with the complex
            // entity: three members need three handles, not four. Members are not searched for
            // attributes or leaders of their own.
            aVisit(*e, members.empty() ? nullptr : members.front().get());
            for (size_t k = 1; k < members.size(); ++k)
                aVisit(*members[k], nullptr);
        } else {
            aVisit(*e, nullptr);
        }
    }
}

} // namespace

// The counterpart of AssignEntityHandles: both walk the list with VisitHandleSlots, so the handles
// read here can be given back to an equally built list.
QStringList GetEntityHandles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    QStringList handles;
    const auto entities = EnumeratedEntities(Entities);
    handles.reserve(qsizetype(entities.size()));
    VisitHandleSlots(entities, [&](ICadModelBaseObject &aObject, ICadModelBaseObject *) { handles << aObject.Get_Handle(); });
    return handles;
}

bool AssignEntityHandles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                         const QStringList &Handles)
{
    // Counted first: when the objects and the handles do not pair up, no handle is given.
    const auto entities = IndexedEntities(Entities);
    // The counting pass uses the same visitor as the assignment, so both agree on what takes a
    // handle. It also keeps the index below within the list.
    qsizetype count = 0;
    VisitHandleSlots(entities, [&](ICadModelBaseObject &, ICadModelBaseObject *) { ++count; });
    if (count != Handles.size())
        return false;
    qsizetype i = 0;
    VisitHandleSlots(entities, [&](ICadModelBaseObject &aObject, ICadModelBaseObject *aSharesHandle) {
        const QString &handle = Handles[i++];
        aObject.Set_Handle(handle);
        // Keeps the first member's handle equal to that of its complex entity, without using up
        // another entry of the list.
        if (aSharesHandle)
            aSharesHandle->Set_Handle(handle);
    });
    return true;
}
