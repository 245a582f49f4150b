// Curves to straight segments, the polygon-builder glue, point extraction and the holes of
// complex entities.
#include "CadModelGeometryProcessTools.h"

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadTypesTools.h"
#include "RvxGeometry.h"

#include <cmath>
#include <numbers>

namespace
{

// Turns model curves into chords and works on the resulting outlines: feeding a polygon builder,
// reading a polygon back out of it, collecting points, nesting holes and splitting entities at a
// boundary. ConvertArcsToLines picks a helper by entity kind, and MemberRing uses it so that
// bulged outlines can be compared as plain rings. For polygons the caller first adds entities to
// the builder, then has it create the polygons, and only then asks for the one around a point.
// Both DropEntitiesByPolygon forms end in the divider's callback, the point-list form by first
// building a temporary boundary polyline.
constexpr double kTwoPi = 2 * std::numbers::pi;
// The fixed parameter step of the ellipse conversion (4 degrees).
constexpr double kEllipseStep = 0.06981317007977318;

std::shared_ptr<ICadModelPolylineEntity> NewPolyline()
{
    return std::make_shared<CmPolylineEntity>();
}

// Walks the parameter t from the start angle in fixed steps, places each point on the rotated
// axes, and finishes with the entity's own end point. All vertices take the height of the centre.
std::shared_ptr<ICadModelPolylineEntity> ConvertEllipseToLines(
    const std::shared_ptr<ICadModelEllipseEntity> &ellipse)
{
    auto result = NewPolyline();
    result->Set_Closed(!ellipse->IsPartial());
    // The major axis points in direction psi, so a rotation of 0 lays it along +Y: at t = 0 the
    // point is (c.X, c.Y + a). A growing rotation turns it clockwise.
    const double psi = std::numbers::pi / 2 - ellipse->Get_Rotation();
    const double a = ellipse->Get_MajorRadius(), b = ellipse->Get_MinorRadius();
    const TCadPoint3D c = ellipse->Get_InsertionPoint();
    const double cosPsi = std::cos(psi), sinPsi = std::sin(psi);
    const double sweep = ellipse->Get_SweepAngle();
    // A sweep that is not finite skips the stepping, so the result holds the end point alone.
    if (std::isfinite(sweep))
    {
        double t = ellipse->Get_StartAngle();
        // The arc runs with increasing parameter from the start to the end point (parameter
        // start - sweep); a sweep of 0 or below reaches it the same way, and a sweep of 0, as
        // the entity creators store for a whole ellipse, stands for the whole ellipse like 2 pi.
        double end = sweep > 0 ? t + kTwoPi - sweep : t + FloatMod(-sweep, kTwoPi, true);
        // A sweep of 2 pi or 0 brings the end back to the start, which would give no steps, so a
        // full turn is added. Other sweeps pass unchanged: from start 0, a sweep of pi/2 ends at 3
        // pi/2.
        if (end == t)
            end = t + kTwoPi;
        // Only a sweep above 2 pi puts the end before the start. With start 3 and sweep 7 the end
        // is about 2.28, so t must first pass 2 pi before it can be compared with the end.
        bool wrap = end < t;
        // The steps are added up; the last step may land a hair short of the end, which would
        // repeat the end point, so the comparison allows for the rounding of the sum.
        const double slack = 1e-9;
        // A whole ellipse from 0 gives 90 vertices, at 0 to 356 degrees; the slack keeps a 91st
        // from appearing at 360. While wrap is set the loop runs on although t is already beyond
        // the end.
        while (t < end - slack || wrap)
        {
            const double ct = std::cos(t), st = std::sin(t);
            result->AppendVertex(c.X + a * ct * cosPsi - b * st * sinPsi,
                                 c.Y + a * ct * sinPsi + b * st * cosPsi, c.Z);
            t += kEllipseStep;
            if (wrap && t > kTwoPi)
            {
                // One turn is taken off once, and clearing wrap hands control back to the plain
                // comparison with the end.
                t -= kTwoPi;
                wrap = false;
            }
        }
    }
    // The end point is asked of the entity, not computed from t, because the last step generally
    // stops short of it.
    const TCadPoint3D e = ellipse->GetEndPoint();
    result->AppendVertex(e.X, e.Y, c.Z);
    return result;
}

std::shared_ptr<ICadModelPolylineEntity> ConvertCircleOrArc(
    const std::shared_ptr<ICadModelEntity> &entity, double Arrow)
{
    // Arcs pass through this cast too: centre and radius are read through the circle interface,
    // and only the angles through the arc interface.
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(entity);
    if (!circle)
        return nullptr;
    double start = 0, sweep = kTwoPi;
    const bool isArc = entity->Get_EntityType() == cmeArc;
    if (isArc)
    {
        auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(entity);
        if (!arc)
            return nullptr;
        start = arc->Get_StartAngle();
        sweep = arc->Get_SweepAngle();
    }
    const TCadPoint3D c = circle->Get_InsertionPoint();
    TDynDoubleArray x, y;
    const int n = ArcToPoints(c.X, c.Y, circle->Get_Radius(), start, sweep, Arrow, x, y);
    // Fewer than three points means no point between the ends, hence nothing gained over a single
    // chord.
    if (n < 3)
        return nullptr;
    auto result = NewPolyline();
    result->CopyPropertiesFromEntity(entity);
    for (int i = 0; i < n; ++i)
        result->AppendVertex(x[size_t(i)], y[size_t(i)], c.Z);
    result->Set_Closed(!isArc);
    return result;
}

// Keeps every source vertex and inserts the inner points of each bulged segment after the
// segment's first vertex. The bulge at index i belongs to the segment from vertex i to the next.
std::shared_ptr<ICadModelPolylineEntity> ConvertPolyarc(
    const std::shared_ptr<ICadModelEntity> &entity, double Arrow)
{
    auto source = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(entity);
    if (!source)
        return nullptr;
    const bool closed = source->Get_Closed();
    const int count = source->Get_VertexCount();
    auto result = NewPolyline();
    result->Set_Closed(closed);
    TDynDoubleArray x, y;
    for (int i = 0; i < count; ++i)
    {
        const TCadPoint3D v = source->Get_Vertex(i);
        result->AppendVertex(v);
        const double b = source->GetBulge(i);
        // A bulge that is not a finite number gives no arc to follow: the segment stays straight.
        if (b == 0 || !std::isfinite(b))
            continue;
        int endIndex = i + 1;
        if (endIndex >= count)
        {
            // The last vertex has a following segment only in a closed polyarc, where it runs back
            // to vertex 0; in an open one its bulge is ignored.
            if (!closed)
                continue;
            endIndex = 0;
        }
        const TCadPoint3D w = source->Get_Vertex(endIndex);
        const int t = BulgeToPoints(v.X, v.Y, w.X, w.Y, b, Arrow, x, y);
        // Points 0 and t - 1 are the segment's ends, which the outer loop appends itself, so only
        // the inner ones are added. Heights rise evenly: with t = 5, v.Z = 10 and w.Z = 14 the
        // inner points get 11, 12 and 13.
        for (int k = 1; k <= t - 2; ++k)
            result->AppendVertex(x[size_t(k)], y[size_t(k)], v.Z + k * (w.Z - v.Z) / (t - 1));
    }
    // An unchanged vertex count means no segment was bent enough to gain a point. Callers take the
    // absent result as a sign to use the source's own vertices.
    if (result->Get_VertexCount() == count)
        return nullptr;
    return result;
}

void AddVertexListToPolygonizer(TRvxPolygonizer &Polygonizer,
                                const std::shared_ptr<ICadModelEntity> &entity)
{
    auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
    if (!polyline)
        return;
    // The outline keeps its own closed flag, so an open line adds no closing segment, while holes
    // are taken as rings whatever their flag says.
    Polygonizer.AddVectors(polyline->Get_Coordinates(), polyline->Get_Closed());
    auto holes = polyline->Interiors();
    if (!holes)
        return;
    for (int i = 0; i < holes->Get_Count(); ++i)
        if (auto hole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(holes->Item(i)))
            Polygonizer.AddVectors(hole->Get_Coordinates(), true);
}

void OfferPoint(TCadModelGeometryProcessTools::TOnExtractPointsFromEntities const &filter,
                const std::shared_ptr<ICadModelEntity> &entity, const TCadPoint3D &point,
                IPoint3DList &result)
{
    bool accept = true;
    // An empty std::function throws when called, hence the test. The flag starts true for each
    // point, so a filter that does nothing keeps them all.
    if (filter)
        filter(entity, point, accept);
    if (accept)
        result.AddPoint(point.X, point.Y, point.Z);
}

void OfferEntityPoints(TCadModelGeometryProcessTools::TOnExtractPointsFromEntities const &filter,
                       const std::shared_ptr<ICadModelEntity> &entity, IPoint3DList &result)
{
    // The order of the tests decides: an entity with an insertion point gives that point alone,
    // even if it has vertices as well. Complex entities are opened only when neither interface is
    // present.
    if (auto placed = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entity))
        OfferPoint(filter, entity, placed->Get_InsertionPoint(), result);
    else if (auto vertices = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity))
    {
        for (int i = 0; i < vertices->Get_VertexCount(); ++i)
            OfferPoint(filter, entity, vertices->Get_Vertex(i), result);
    }
    else if (entity->Get_EntityType() == cmeComplex)
    {
        // Members are handled by recursion, so complex entities nested inside others give their
        // points too, in member order.
        if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity))
            if (auto members = complex->Get_Members())
                for (int i = 0; i < members->Get_Count(); ++i)
                    if (auto member = members->Item(i))
                        OfferEntityPoints(filter, member, result);
    }
}

// The ring a member of a complex entity offers as a possible outline of holes; absent for open
// members and other kinds.
std::shared_ptr<IPoint2DList> MemberRing(const std::shared_ptr<ICadModelEntity> &member)
{
    if (!member)
        return nullptr;
    const int kind = member->Get_EntityType();
    auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(member);
    if (!polyline || !polyline->Get_Closed())
        return nullptr;
    if (kind == cmePolyline)
        return polyline->Get_Coordinates();
    if (kind == cmePolyarc)
    {
        // Without usable arcs the conversion returns nothing, and the polyarc's own vertices
        // already form the ring.
        if (auto line = TCadModelGeometryProcessTools::ConvertArcsToLines(member, 0.1))
            return line->Get_Coordinates();
        return polyline->Get_Coordinates();
    }
    return nullptr;
}

} // namespace

std::shared_ptr<ICadModelPolylineEntity> TCadModelGeometryProcessTools::ConvertArcsToLines(
    const std::shared_ptr<ICadModelEntity> &entity, double Arrow)
{
    if (!entity)
        return nullptr;
    switch (entity->Get_EntityType())
    {
    case cmeArc:
    case cmeCircle:
        return ConvertCircleOrArc(entity, Arrow);
    case cmeEllipse:
        if (auto ellipse = std::dynamic_pointer_cast<ICadModelEllipseEntity>(entity))
            return ConvertEllipseToLines(ellipse);
        return nullptr;
    case cmePolyarc:
        return ConvertPolyarc(entity, Arrow);
    // Plain polylines end here as well, so an absent result does not mean failure; the divider
    // then goes on with the entity itself.
    default:
        return nullptr;
    }
}

void TCadModelGeometryProcessTools::AddEntityToPolygonizer(
    TRvxPolygonizer &Polygonizer, const std::shared_ptr<ICadModelEntity> &entity)
{
    if (!entity)
        return;
    switch (entity->Get_EntityType())
    {
    case cmePolyline:
    case cmePolyarc:
        AddVertexListToPolygonizer(Polygonizer, entity);
        break;
    // Goes one level deep only: a complex entity inside another adds nothing, unlike in
    // ExtractPointsFromEntities.
    case cmeComplex:
        if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity))
            if (auto members = complex->Get_Members())
                for (int i = 0; i < members->Get_Count(); ++i)
                {
                    auto member = members->Item(i);
                    if (member && (member->Get_EntityType() == cmePolyline ||
                                   member->Get_EntityType() == cmePolyarc))
                        AddVertexListToPolygonizer(Polygonizer, member);
                }
        break;
    // Arcs, circles and ellipses are not converted here; the caller must pass them through
    // ConvertArcsToLines first.
    default:
        break;
    }
}

std::shared_ptr<ICadModelPolylineEntity> TCadModelGeometryProcessTools::
    GetPolylineInPointFromPolygonizer(TRvxPolygonizer &Polygonizer, double E, double N)
{
    if (!Polygonizer.ResultPolygonsList)
        return nullptr;
    for (const auto &polygon : *Polygonizer.ResultPolygonsList)
    {
        // The first match in list order wins. A point inside a hole fails this test, but may still
        // fall in a later polygon that fills the hole.
        if (!IsPointInPolygonWithHoles(*polygon, true, E, N))
            continue;
        auto result = NewPolyline();
        for (int i = 0; i < polygon->Outline.Count(); ++i)
            result->AppendVertex(polygon->Outline.Get_Item(i));
        result->Set_Closed(true);
        for (TPolygonWithHoles *hole : polygon->Holes)
            result->Interiors()->Add3DPoly(hole->Outline.AsIPointList())->Set_Closed(true);
        return result;
    }
    return nullptr;
}

std::shared_ptr<IPoint3DList> TCadModelGeometryProcessTools::ExtractPointsFromEntities(
    const std::shared_ptr<ICadModelEntities> &aSourceEntities,
    const TOnExtractPointsFromEntities &aOnFilterPoints)
{
    auto result = std::make_shared<TInterfacedPointList>();
    // The caller gets an empty list, not a null pointer, when there is no source.
    if (!aSourceEntities)
        return result;
    auto enumerator = aSourceEntities->GetEnumerator();
    while (enumerator->MoveNext())
        if (auto entity = enumerator->GetCurrent())
            OfferEntityPoints(aOnFilterPoints, entity, *result);
    return result;
}

void TCadModelGeometryProcessTools::DetectInteriorsInComplexes(
    const std::shared_ptr<ICadModelEntities> &entities)
{
    if (!entities)
        return;
    for (int index = entities->Get_Count() - 1; index >= 0; --index)
    {
        auto entity = entities->Item(index);
        if (!entity || entity->Get_EntityType() != cmeComplex)
            continue;
        auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity);
        auto members = complex ? complex->Get_Members() : nullptr;
        if (!members)
            continue;
        // The count is read anew each time because the inner loop shortens the list. Only later
        // members are tested against an earlier one, so an outline listed after its would-be hole
        // does not collect it.
        for (int i = 0; i < members->Get_Count() - 1; ++i)
        {
            auto outer = members->Item(i);
            const auto ring = MemberRing(outer);
            if (!ring)
                continue;
            // This cast cannot fail, since MemberRing returns a ring only after the same cast has
            // succeeded.
            auto outerPolyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(outer);
            for (int j = i + 1; j < members->Get_Count();)
            {
                auto inner = members->Item(j);
                const auto innerRing = MemberRing(inner);
                // Open members and kinds without a ring stay where they are. For members A, B, C
                // with only B inside A, B moves into A's holes, C slides to index 1 and is tested
                // next, and the complex entity keeps A and C.
                if (innerRing && TPointListTools::IsPointsInPolygon(ring, innerRing))
                {
                    outerPolyline->Interiors()->AddObj(inner, true);
                    members->DeleteItem(j); // the next member moved into j
                }
                else
                    ++j;
            }
        }
        // This also applies to a complex entity that had a single member from the start. The
        // member takes over the complex entity's xdata and handle, so its own are lost.
        if (members->Get_Count() == 1)
        {
            auto only = members->Item(0);
            only->Set_XDataString(entity->Get_XDataString());
            only->Set_Handle(entity->Get_Handle());
            entities->Replace(index, only);
            // The member's old owner, the member list, goes with the complex entity.
            only->Set_Owner(entities);
            // The local pointers still hold the complex entity and its member list after the
            // replacement, so the list can be emptied here.
            members->DeleteItem(0);
        }
    }
}

void TCadModelGeometryProcessTools::DropEntitiesByPolygon(
    const std::shared_ptr<ICadModelEntities> &aSourceEntities,
    const std::shared_ptr<ICadModelPolylineEntity> &aPolygon,
    std::shared_ptr<ICadModelEntities> &aDroppedEntities, bool aBufferRemoveByHandle, bool aInside)
{
    // The list passed in is emptied before the sources are read, so it must not be the source
    // collection itself. Afterwards the caller's pointer refers to the callback's new list.
    if (aDroppedEntities)
        aDroppedEntities->Clear();
    // Creating the callback already deletes the boundary's entity from the sources when asked to,
    // so this has to come before Run starts enumerating them.
    const auto callback =
        aInside ? TEntitiesDivideInsideOutside::GetDefaultCallback(aSourceEntities, aPolygon,
                                                                   aBufferRemoveByHandle)
                : TEntitiesDivideInsideOutside::GetDefaultOutsideCallback(aSourceEntities, aPolygon,
                                                                          aBufferRemoveByHandle);
    TEntitiesDivideInsideOutside::Run(callback);
    aDroppedEntities = callback->GetDroppedEntities();
}

void TCadModelGeometryProcessTools::DropEntitiesByPolygon(
    const std::shared_ptr<ICadModelEntities> &aSourceEntities,
    const std::shared_ptr<IPointList> &aPolygon,
    std::shared_ptr<ICadModelEntities> &aDroppedEntities, bool aInside)
{
    if (aDroppedEntities)
        aDroppedEntities->Clear();
    auto boundary = NewPolyline();
    // An absent or empty list gives a boundary without edges: every line with vertices then counts
    // as outside.
    const int count = aPolygon ? aPolygon->Count() : 0;
    // Height 0 does no harm, as the divider uses only X and Y of the boundary and takes the
    // heights of the pieces from the source entities.
    for (int i = 0; i < count; ++i)
        boundary->AppendVertex(aPolygon->GetX(i), aPolygon->GetY(i), 0.0);
    // The list is a ring: its closing edge cuts as well as the others, whether or not the list
    // repeats its first point.
    boundary->Set_Closed(true);
    // The new boundary has no handle, so the removal by handle finds nothing to delete.
    DropEntitiesByPolygon(aSourceEntities, boundary, aDroppedEntities, true, aInside);
}
