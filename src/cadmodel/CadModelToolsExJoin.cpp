// Joining the members of complex entities, exploding complex entities and polygons with holes,
// and the editing routines along polylines.
#include "CadModelToolsEx.h"
#include "CadModelToolsEx_p.h"

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadTypesTools.h"
#include "CadVectors.h"
#include "RvxGeometry.h"

#include <cmath>
#include <deque>
#include <vector>

namespace {

using cadtoolsex::EnumeratedEntities;
using cadtoolsex::IsVertexKind;

// Copies the vertices out by value, so the joins and conversions below work on their own points
// and leave the entity as it is.
std::vector<TCadPoint3D> VerticesOf(ICadModelVertexListEntity &aEntity)
{
    std::vector<TCadPoint3D> v;
    const int n = aEntity.Get_VertexCount();
    v.reserve(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        v.push_back(aEntity.Get_Vertex(i));
    return v;
}

/// A member of a chain with its vertices and the bulge of each (0 for straight lines).
struct TChainPart
{
    // Both vectors have the same length, because JoinParts indexes them with the same j. Bulges[j]
    // belongs to the segment from vertex j to vertex j + 1, so the last one describes no segment
    // of an open part.
    std::vector<TCadPoint3D> Vertices;
    std::vector<double> Bulges;
};

/// The passes of the join: every part is attached at the end or at the front of the chain,
/// in whichever direction fits; passes repeat until one attaches nothing. False when a part
/// is left over.
bool JoinParts(std::deque<TCadPoint3D> &aChain, std::deque<double> &aBulges,
               const std::vector<TChainPart> &aParts, double aTolerance)
{
    if (aChain.empty())
        return false;
    // The chain must already hold part 0 on entry, so that part counts as joined and the walk
    // below starts at 1. Part 0 is never turned round and so fixes the direction of the result.
    std::vector<bool> joined(aParts.size(), false);
    joined[0] = true;
    bool changed = true;
    // One pass is not enough when a part fits only after a later one: with parts 0-10, 20-30 and
    // 10-20, the first pass attaches the third, the second pass the second, and a last pass finds
    // nothing. Each repeat needs an attachment, so the loop ends.
    while (changed) {
        changed = false;
        // Copies of the chain's two ends, moved on with every attachment, so the next part of the
        // same pass is already compared with the new end.
        TCadPoint3D first = aChain.front();
        TCadPoint3D last = aChain.back();
        for (size_t k = 1; k < aParts.size(); ++k) {
            if (joined[k])
                continue;
            const std::vector<TCadPoint3D> &u = aParts[k].Vertices;
            const std::vector<double> &c = aParts[k].Bulges;
            const size_t m = u.size();
            if (m == 0)
                continue;
            if (last.SameAs(u[0], aTolerance)) {
                // The shared vertex stays once, with the chain's coordinates, and u[0] is dropped.
                // The bulge of the chain's last vertex described no segment until now, so it takes
                // the first bulge of the part.
                aBulges.back() = c[0];
                for (size_t j = 1; j < m; ++j) {
                    aChain.push_back(u[j]);
                    aBulges.push_back(c[j]);
                }
                last = u[m - 1];
            } else if (last.SameAs(u[m - 1], aTolerance)) {
                // The part runs backwards here, so each bulge changes sign and moves to the other
                // end of its segment: for u0, u1, u2 the old chain end gets -c1, u1 gets -c0 and
                // u0 gets 0. A one-vertex part is taken by the branch above, so m - 2 cannot be
                // negative.
                aBulges.back() = -c[m - 2];
                for (size_t j = m - 1; j-- > 0;) {
                    aChain.push_back(u[j]);
                    aBulges.push_back(j > 0 ? -c[j - 1] : 0.0);
                }
                last = u[0];
            } else if (first.SameAs(u[0], aTolerance)) {
                // The part leads away from the front, so pushing its vertices one by one turns it
                // round. The segment now runs from u[j] to u[j - 1], hence the negated bulge c[j -
                // 1].
                for (size_t j = 1; j < m; ++j) {
                    aChain.push_front(u[j]);
                    aBulges.push_front(-c[j - 1]);
                }
                first = u[m - 1];
            } else if (first.SameAs(u[m - 1], aTolerance)) {
                // The part ends at the front and keeps its direction: its vertices are pushed from
                // the last but one down to u[0], each with its own unchanged bulge.
                for (size_t j = m - 1; j-- > 0;) {
                    aChain.push_front(u[j]);
                    aBulges.push_front(c[j]);
                }
                first = u[0];
            } else {
                continue;
            }
            joined[k] = true;
            changed = true;
        }
    }
    // A partial chain counts as failure. A part without vertices is never marked as joined, so it
    // makes the whole join fail too.
    for (bool j : joined)
        if (!j)
            return false;
    return true;
}

// Seeds the chain with part 0 and lets JoinParts attach the rest, so aParts must not be empty. The
// result carries geometry only: no layer, handle or xdata is set here, and a chain whose ends meet
// keeps the repeated vertex.
std::shared_ptr<ICadModelEntity> JoinChain(const std::vector<TChainPart> &aParts, double aTolerance,
                                           bool aWithBulges)
{
    std::deque<TCadPoint3D> chain(aParts[0].Vertices.begin(), aParts[0].Vertices.end());
    std::deque<double> bulges(aParts[0].Bulges.begin(), aParts[0].Bulges.end());
    if (!JoinParts(chain, bulges, aParts, aTolerance))
        return nullptr;
    if (aWithBulges) {
        auto z = std::make_shared<CmPolyarcEntity>();
        for (size_t i = 0; i < chain.size(); ++i)
            z->AddVertexB(chain[i].X, chain[i].Y, chain[i].Z, bulges[i]);
        return z;
    }
    auto line = std::make_shared<CmPolylineEntity>();
    for (const TCadPoint3D &p : chain)
        line->AppendVertex(p);
    return line;
}

TChainPart StraightPart(ICadModelVertexListEntity &aEntity)
{
    TChainPart part;
    part.Vertices = VerticesOf(aEntity);
    part.Bulges.assign(part.Vertices.size(), 0.0);
    return part;
}

TChainPart PolyarcPart(ICadModelPolyarcEntity &aEntity)
{
    TChainPart part;
    part.Vertices = VerticesOf(aEntity);
    for (size_t i = 0; i < part.Vertices.size(); ++i)
        part.Bulges.push_back(aEntity.GetBulge(int(i)));
    return part;
}

// Reduces an arc to its chord and one bulge. Both ends take the Z of the insertion point, because
// the join compares Z as well.
TChainPart ArcPart(ICadModelArcEntity &aArc)
{
    TChainPart part;
    const double z = aArc.Get_InsertionPoint().Z;
    TCadPoint3D a = aArc.GetStartPoint(), b = aArc.GetEndPoint();
    a.Z = z;
    b.Z = z;
    part.Vertices = {a, b};
    // A bulge is the tangent of a quarter of the sweep: a half circle gives tan(pi / 4) = 1, a
    // quarter circle about 0.414. The sign of the sweep carries over as the direction; the
    // trailing 0 keeps both vectors equally long.
    part.Bulges = {std::tan(aArc.Get_SweepAngle() / 4.0), 0.0};
    return part;
}

std::shared_ptr<ICadModelEntity> JoinComplex(ICadModelComplexEntity &aComplex,
                                             bool aConvertMultiPoint, double aTolerance)
{
    auto members = aComplex.Get_Members();
    const int n = members ? members->Get_Count() : 0;
    if (n == 0)
        return nullptr;
    if (n == 1) {
        // The local pointer is taken before the deletion, so the member outlives its removal from
        // the complex entity.
        auto member = members->Item(0);
        members->DeleteItem(0);
        return member;
    }

    std::vector<std::shared_ptr<ICadModelEntity>> items;
    // Arcs and open polyarcs raise no counter, so a joinable mix shows as others and multiPoints
    // both being 0. A null member, a closed line or any other kind lands in others, and then no
    // branch below applies, so none of them meets a null member.
    int openLines = 0, multiPoints = 0, others = 0;
    for (int i = 0; i < n; ++i) {
        auto m = members->Item(i);
        items.push_back(m);
        const int kind = m ? m->Get_EntityType() : cmeNone;
        if (kind == cmePolyline && !std::dynamic_pointer_cast<ICadModelVertexListEntity>(m)->Get_Closed())
            ++openLines;
        else if (kind == cmeSymbol && std::dynamic_pointer_cast<ICadModelSymbolEntity>(m)->Get_Name().isEmpty())
            ++multiPoints;
        else if (kind == cmeArc)
            ; // joins with lines
        else if (kind == cmePolyarc && !std::dynamic_pointer_cast<ICadModelVertexListEntity>(m)->Get_Closed())
            ; // joins with lines
        else
            ++others;
    }

    if (openLines > 1 && openLines == n) {
        std::vector<TChainPart> parts;
        for (auto &m : items)
            parts.push_back(StraightPart(*std::dynamic_pointer_cast<ICadModelVertexListEntity>(m)));
        return JoinChain(parts, aTolerance, false);
    }
    if (multiPoints > 1 && multiPoints == n) {
        if (!aConvertMultiPoint)
            return nullptr;
        auto line = std::make_shared<CmPolylineEntity>();
        for (auto &m : items)
            line->AppendVertex(std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(m)->Get_InsertionPoint());
        const int count = line->Get_VertexCount();
        // The comparison is strict, so a Tolerance of 0 never closes the line. Points (0,0),
        // (10,0), (10,10), (0,0) become a closed line of three vertices, without the repeated one.
        if (line->Get_Vertex(0).Distance3D(line->Get_Vertex(count - 1)) < aTolerance) {
            line->DeleteVertex(count - 1);
            line->Set_Closed(true);
        }
        return line;
    }
    // Reached with at least one arc or polyarc, since a set of open lines alone has returned
    // above. The lines take part with zero bulges.
    if (others == 0 && multiPoints == 0) {
        std::vector<TChainPart> parts;
        for (auto &m : items) {
            const int kind = m->Get_EntityType();
            if (kind == cmeArc)
                parts.push_back(ArcPart(*std::dynamic_pointer_cast<ICadModelArcEntity>(m)));
            else if (kind == cmePolyarc)
                parts.push_back(PolyarcPart(*std::dynamic_pointer_cast<ICadModelPolyarcEntity>(m)));
            else
                parts.push_back(StraightPart(*std::dynamic_pointer_cast<ICadModelVertexListEntity>(m)));
        }
        return JoinChain(parts, aTolerance, true);
    }
    return nullptr;
}

/// The entity owned by aList (its owner is that list)?
bool IsOwnedBy(const std::shared_ptr<ICadModelBaseObject> &aObject,
               const std::shared_ptr<ICadModelEntities> &aList)
{
    auto owner = aObject->Get_Owner();
    if (!owner)
        return false;
    auto ownerObject = std::dynamic_pointer_cast<ICadModelBaseObject>(owner);
    // Both sides are reduced to GetObject() before comparing, because the owner and the list are
    // held through different interfaces.
    return ownerObject && ownerObject->GetObject() == aList->GetObject();
}

/// The holes of a polygon, in order.
std::vector<std::shared_ptr<ICadModelEntity>> HolesOf(ICadModelPolylineEntity &aPolygon)
{
    std::vector<std::shared_ptr<ICadModelEntity>> holes;
    // The holes are collected into a vector of their own, which keeps them alive and in order when
    // ExplodeComplexEntities clears the interiors.
    auto interiors = ExistingInteriors(aPolygon);
    if (!interiors)
        return holes;
    for (int i = 0; i < interiors->Get_Count(); ++i)
        if (auto h = interiors->Item(i))
            holes.push_back(h);
    return holes;
}

} // namespace

void ConvertComplexToPolyline(const std::shared_ptr<ICadModelEntity> &Entity,
                              bool ConvertMultiPointToPolyline,
                              std::shared_ptr<ICadModelEntity> &Result, double Tolerance)
{
    // Entity is a reference, so Result has to be a different variable; otherwise this reset would
    // empty Entity before it is read.
    Result.reset();
    const int kind = Entity->Get_EntityType();
    if (kind == cmeComplex) {
        if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(Entity))
            Result = JoinComplex(*complex, ConvertMultiPointToPolyline, Tolerance);
        return;
    }
    if (kind == cmePolyarc && IsStraightPolyline(Entity)) {
        auto source = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
        auto line = std::make_shared<CmPolylineEntity>();
        // The new line takes over identity, owner and selection so that it can stand in for the
        // source. It is not put into any list here; that is left to the caller.
        line->CopyPropertiesFromEntity(Entity);
        line->Set_Closed(source->Get_Closed());
        line->Set_Handle(Entity->Get_Handle());
        line->Set_XDataString(Entity->Get_XDataString());
        line->Set_Owner(Entity->Get_Owner());
        line->Set_Selected(Entity->Get_Selected());
        for (const TCadPoint3D &p : VerticesOf(*source))
            line->AppendVertex(p);
        Result = line;
    }
}

// Pass 1 turns holes into members, so that pass 2 has only complex entities to resolve. Pass 2
// calls this function again on the members, which flattens nested complex entities and members
// with holes.
void ExplodeComplexEntities(const std::shared_ptr<ICadModelEntities> &Entities)
{
    if (!Entities)
        return;

    // Pass 1: polygons with holes become complex entities of the outline and its holes, and the
    // holes of members of complex entities become members after their outline.
    for (int i = 0; i < Entities->Get_Count(); ++i) {
        auto e = Entities->Item(i);
        if (!e)
            continue;
        const int kind = e->Get_EntityType();
        if (IsVertexKind(kind)) {
            auto polygon = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
            const auto holes = HolesOf(*polygon);
            if (holes.empty())
                continue;
            auto x = std::make_shared<CmComplexEntity>();
            x->CopyPropertiesFromEntity(e);
            x->Set_XDataString(e->Get_XDataString());
            // The wrapper only passes these on: pass 2 gives the handle and xdata back to the
            // outline, which is member 0, and reads the owner to decide who owns the parts.
            x->Set_Handle(e->Get_Handle());
            x->Set_Owner(e->Get_Owner());
            Entities->Replace(i, x);
            auto members = x->Get_Members();
            members->AddObj(e, true);
            for (const auto &h : holes) {
                h->CopyPropertiesFromEntity(e);
                members->AddObj(h, true);
            }
            // The holes are members now. If they stayed interiors as well, the recursive call in
            // pass 2 would find and wrap them a second time.
            polygon->Interiors()->Clear();
        } else if (kind == cmeComplex) {
            auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)->Get_Members();
            // Walking backwards keeps k valid, because holes inserted at k + 1 shift only members
            // already visited.
            for (int k = members->Get_Count() - 1; k >= 0; --k) {
                auto m = members->Item(k);
                if (!m || !IsVertexKind(m->Get_EntityType()))
                    continue;
                auto line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(m);
                auto interiors = line ? ExistingInteriors(*line) : nullptr;
                // Each hole goes in at k + 1 and pushes the earlier ones on, so taking them from
                // last to first leaves them in their original order behind the outline.
                for (int h = interiors ? interiors->Get_Count() - 1 : -1; h >= 0; --h) {
                    auto hole = interiors->Item(h);
                    if (!hole)
                        continue;
                    hole->CopyPropertiesFromEntity(m);
                    interiors->DeleteItem(h);
                    members->Insert(k + 1, hole);
                    hole->Set_Owner(members);
                }
            }
        }
    }

    // Pass 2: the parts of each complex entity take its place. The list is built anew in one
    // walk: inserting the parts in place would move the rest of the list for every complex.
    const int count = Entities->Get_Count();
    // A list without complex entities is left untouched rather than cleared and refilled.
    bool anyComplex = false;
    for (int i = 0; i < count && !anyComplex; ++i)
        if (const auto e = Entities->Item(i))
            anyComplex = e->Get_EntityType() == cmeComplex;
    if (!anyComplex)
        return;
    std::vector<std::shared_ptr<ICadModelEntity>> exploded;
    exploded.reserve(size_t(count));
    std::vector<bool> ownedParts;
    ownedParts.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto e = Entities->Item(i);
        if (!e || e->Get_EntityType() != cmeComplex) {
            exploded.push_back(std::move(e));
            ownedParts.push_back(false);
            continue;
        }
        auto members = std::dynamic_pointer_cast<ICadModelComplexEntity>(e)->Get_Members();
        // A complex entity without members vanishes from the list, while null entries are kept in
        // their place above.
        if (!members || members->Get_Count() == 0)
            continue;
        const bool owned = IsOwnedBy(e, Entities);
        // Must come before the handles are given out: the recursive call sets handles on nested
        // parts, which the code below then overwrites with those of this level.
        ExplodeComplexEntities(members);
        const QString handle = e->Get_Handle();
        auto m0 = members->Item(0);
        m0->Set_Handle(handle);
        m0->Set_XDataString(e->Get_XDataString());
        if (m0->Get_LayerName().isEmpty())
            m0->CopyPropertiesFromEntity(e);
        exploded.push_back(m0);
        ownedParts.push_back(owned);
        for (int k = 1; k < members->Get_Count(); ++k) {
            auto m = members->Item(k);
            // The index i is the position before anything is expanded. A complex entity with
            // handle A1 at index 3 gives A1, cplx_3_1 and cplx_3_2, the last two with the xdata
            // string LINK=A1.
            m->Set_Handle(QStringLiteral("cplx_%1_%2").arg(i).arg(k));
            m->Set_XDataString(QStringLiteral("LINK=") + handle);
            if (m->Get_LayerName().isEmpty())
                m->CopyPropertiesFromEntity(m0);
            exploded.push_back(m);
            ownedParts.push_back(owned);
        }
        members->Clear();
    }
    // From here on the vector exploded holds the entities until they are added again.
    Entities->Clear();
    for (size_t k = 0; k < exploded.size(); ++k) {
        // Entities that stay keep their owner; the parts of an owned complex become owned.
        Entities->AddObj(exploded[k], false);
        if (ownedParts[k])
            exploded[k]->Set_Owner(Entities);
    }
}

bool ReversePolyline(const std::shared_ptr<ICadModelEntity> &Entity)
{
    const int kind = Entity->Get_EntityType();
    if (!IsVertexKind(kind))
        return false;
    auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    auto arc = kind == cmePolyarc ? std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity) : nullptr;
    const int n = line->Get_VertexCount();
    // The closing segment keeps its index when the vertex order is reversed, since it still joins
    // the last vertex to the first; only its direction changes, so it is negated once here and
    // left out of the loop.
    if (arc && n > 0)
        arc->SetBulge(n - 1, -arc->GetBulge(n - 1));
    if (n < 2)
        return false;
    // With n = 4, i = 0 swaps vertices 0 and 3 and bulges 0 and 2; i = 1 swaps vertices 1 and 2
    // and negates bulge 1, the middle segment. With odd n the middle vertex stays.
    for (int i = 0; i <= n / 2 - 1; ++i) {
        const int j = n - 1 - i;
        const TCadPoint3D a = line->Get_Vertex(i), b = line->Get_Vertex(j);
        line->Set_Vertex(i, b);
        line->Set_Vertex(j, a);
        if (arc) {
            // Bulge k belongs to the segment from vertex k: after the reversal it is the
            // segment from vertex n-2-k, run the other way.
            const int jb = n - 2 - i;
            if (jb == i) {
                arc->SetBulge(i, -arc->GetBulge(i));
            } else {
                const double bi = arc->GetBulge(i), bj = arc->GetBulge(jb);
                arc->SetBulge(i, -bj);
                arc->SetBulge(jb, -bi);
            }
        }
    }
    return true;
}

void GetPointAtDistanceEx(const std::shared_ptr<ICadModelPolylineEntity> &Entity, int &SegmentIndex,
                          double &BulgeBefore, TCadPoint3D &Point, double &BulgeAfter,
                          double DistanceFromBegin)
{
    Point = TCadPoint3D{};
    SegmentIndex = -1;
    const int n = Entity->Get_VertexCount();
    if (n <= 0)
        return;
    // Without vertices the bulges keep the caller's values, so callers should initialise them, as
    // the two below do.
    BulgeBefore = 0.0;
    BulgeAfter = 0.0;
    if (DistanceFromBegin == 0.0) {
        SegmentIndex = 0;
        Point = Entity->Get_Vertex(0);
        return;
    }
    const bool closed = Entity->Get_Closed();
    auto arc = Entity->Get_EntityType() == cmePolyarc
                   ? std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity)
                   : nullptr;
    if (!arc) {
        Point = TPointListTools::GetHorizontalProjectedPoint(Entity->Get_Coordinates(),
                                                             DistanceFromBegin, closed, SegmentIndex);
        return;
    }

    // s is the distance left from the start of the current segment. With lengths 10 and 5, a
    // distance of 12 leaves 2 on segment 1; a distance of 15 passes both strict comparisons and
    // ends with index -1.
    double s = DistanceFromBegin;
    const int segments = closed ? n : n - 1;
    for (int i = 1; i <= segments; ++i) {
        const TCadPoint3D p = Entity->Get_Vertex(i - 1);
        // The modulo leads the closing segment of a closed entity back to vertex 0.
        const TCadPoint3D q = Entity->Get_Vertex(i % n);
        const double b = arc->GetBulge(i - 1);
        const double c = Distance2D(p.X, p.Y, q.X, q.Y);
        // A segment without a chord has no length, whatever its bulge says.
        if (c == 0.0)
            continue;
        double length = c;
        if (b != 0.0) {
            double xc = 0, yc = 0, r = 0, theta = 0, alpha = 0;
            BulgeToArc(p.X, p.Y, q.X, q.Y, b, xc, yc, r, theta, alpha);
            length = std::fabs(theta * r);
            if (s < length) {
                // h is the signed part of the sweep up to the point. Halfway along a half circle h
                // is pi / 2, so both parts get the bulge tan(pi / 8), about 0.414, and together
                // they follow the same arc.
                const double h = (theta < 0 ? -1.0 : 1.0) * s / r;
                BulgeBefore = std::tan(h / 4.0);
                BulgeAfter = std::tan((theta - h) / 4.0);
                Point.X = xc + r * std::cos(alpha + h);
                Point.Y = yc + r * std::sin(alpha + h);
                // Lengths are measured in the plane, and Z is interpolated by the share of that
                // length.
                Point.Z = p.Z + (q.Z - p.Z) * s / length;
                SegmentIndex = i - 1;
                return;
            }
        } else if (s < c) {
            PointAlongSegment(p.X, p.Y, q.X, q.Y, s, Point.X, Point.Y);
            Point.Z = p.Z + (q.Z - p.Z) * s / c;
            SegmentIndex = i - 1;
            return;
        }
        s -= length;
    }
    Point = TCadPoint3D{};
}

void GetPointAtDistance(const std::shared_ptr<ICadModelPolylineEntity> &Entity, int &SegmentIndex,
                        TCadPoint3D &Point, double DistanceFromBegin)
{
    double before = 0, after = 0;
    GetPointAtDistanceEx(Entity, SegmentIndex, before, Point, after, DistanceFromBegin);
}

int InsertVertexAtDistance(const std::shared_ptr<ICadModelPolylineEntity> &Entity, double MinGap,
                           double DistanceFromBegin)
{
    int segment = -1;
    double before = 0, after = 0;
    TCadPoint3D point;
    GetPointAtDistanceEx(Entity, segment, before, point, after, DistanceFromBegin);
    if (segment == -1)
        return -1;
    int nearest = -1;
    auto coordinates = Entity->Get_Coordinates();
    if (PCadPoint3D v = coordinates->GetHorizontalClosestPoint(point, nearest)) {
        // The gap ignores Z. Returning here leaves the vertices and bulges unchanged.
        if (v->Distance2D(point) <= MinGap)
            return nearest;
    }
    Entity->InsertVertex(segment + 1, point);
    if (Entity->Get_EntityType() == cmePolyarc) {
        auto arc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(Entity);
        // The old bulge described the whole arc, so both halves must be written: the one before
        // the point at the old start vertex, the other at the new vertex.
        arc->SetBulge(segment, before);
        arc->SetBulge(segment + 1, after);
    }
    return segment + 1;
}

void AddPolylineSegmentsToVectors(TVectorList &List, const std::shared_ptr<ICadModelEntities> &Entities)
{
    for (const auto &e : EnumeratedEntities(Entities)) {
        // A polyarc is skipped as a whole, including its straight segments.
        if (e->Get_EntityType() != cmePolyline)
            continue;
        auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e);
        List.AddVectors(line->Get_Coordinates(), line->Get_Closed(), true);
    }
}
