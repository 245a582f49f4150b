// CAD-model entities transformed in place through any transformer. Every entity is taken through
// its defining points: the new radius, angles, bulges, rotations, heights and scales come from
// where those points land, so arcs stay on their points even where the transformation's scale
// and rotation change over the drawing. An entity is changed only when all of its points could
// be transformed.
#include "CoordinateTransformer.h"

#include "CadModelImplEntity.h"
#include "CadModelIntf.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

using TEdits = std::vector<std::function<void()>>;

// Applies an edit at once, or keeps it for later when the entity is part of a larger one that
// must change whole or not at all.
template <typename F>
void Commit(TEdits *aEdits, F &&aEdit)
{
    if (aEdits)
        aEdits->emplace_back(std::forward<F>(aEdit));
    else
        aEdit();
}

bool Move(ICoordinate3DTransformer &t, TCadPoint3D &p)
{
    double e = 0, n = 0, z = 0;
    if (!t.Transform3D(p.X, p.Y, p.Z, e, n, z) || !std::isfinite(e) || !std::isfinite(n))
        return false;
    p = TCadPoint3D{e, n, z};
    return true;
}

double Angle0To2Pi(double a)
{
    a = std::fmod(a, TwoPi);
    return a < 0 ? a + TwoPi : a;
}

// The bulge of the arc from a through m to b: tan of a quarter of its included angle, positive
// counter-clockwise. By the inscribed angle α at m, the included angle is 2π − 2α and the bulge
// is cot(α/2) = (|u||v| + u·v) / |u×v| with u = a − m, v = b − m.
bool BulgeThrough(const TCadPoint3D &a, const TCadPoint3D &m, const TCadPoint3D &b, double &aBulge)
{
    const double ux = a.X - m.X, uy = a.Y - m.Y, vx = b.X - m.X, vy = b.Y - m.Y;
    const double cross = ux * vy - uy * vx;
    if (cross == 0)
        return false;
    const double value = (std::hypot(ux, uy) * std::hypot(vx, vy) + ux * vx + uy * vy) / std::abs(cross);
    // m to the right of the chord a → b: the arc runs counter-clockwise.
    const double side = (b.X - a.X) * (m.Y - a.Y) - (b.Y - a.Y) * (m.X - a.X);
    aBulge = side < 0 ? value : -value;
    return std::isfinite(aBulge);
}

// The middle of the arc segment from a to b with the bulge.
TCadPoint3D BulgeMiddle(const TCadPoint3D &a, const TCadPoint3D &b, double aBulge)
{
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    // The sagitta b·c/2 to the right of the chord for a positive bulge.
    return TCadPoint3D{(a.X + b.X) / 2 + aBulge / 2 * dy, (a.Y + b.Y) / 2 - aBulge / 2 * dx, (a.Z + b.Z) / 2};
}

// The circle through three points; false when they lie on a line.
bool CircleThrough(const TCadPoint3D &a, const TCadPoint3D &b, const TCadPoint3D &c, TCadPoint3D &aCentre,
                   double &aRadius)
{
    const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y;
    const double d = 2 * (bx * cy - by * cx);
    if (d == 0)
        return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ox = (cy * b2 - by * c2) / d, oy = (bx * c2 - cx * b2) / d;
    aCentre = TCadPoint3D{a.X + ox, a.Y + oy, a.Z};
    aRadius = std::hypot(ox, oy);
    return std::isfinite(aRadius) && aRadius > 0;
}

// Where a direction of the given length from p lands: the local rotation and scale of the
// transformation at p, and whether it mirrors.
struct TLocalFrame
{
    TCadPoint3D Origin;
    double Rotation = 0; ///< of the transformed direction
    double Scale = 1;    ///< transformed length over the given one
    bool Mirrored = false;
};

bool FrameAt(ICoordinate3DTransformer &t, const TCadPoint3D &p, double aDirection, double aLength, TLocalFrame &f)
{
    if (!(aLength > 0) || !std::isfinite(aLength))
        aLength = 1;
    TCadPoint3D o = p;
    TCadPoint3D q{p.X + aLength * std::cos(aDirection), p.Y + aLength * std::sin(aDirection), p.Z};
    TCadPoint3D r{p.X - aLength * std::sin(aDirection), p.Y + aLength * std::cos(aDirection), p.Z};
    if (!Move(t, o) || !Move(t, q) || !Move(t, r))
        return false;
    const double qx = q.X - o.X, qy = q.Y - o.Y, rx = r.X - o.X, ry = r.Y - o.Y;
    f.Origin = o;
    f.Rotation = std::atan2(qy, qx);
    f.Scale = std::hypot(qx, qy) / aLength;
    f.Mirrored = qx * ry - qy * rx < 0;
    return std::isfinite(f.Scale) && f.Scale > 0;
}

bool PlanEntity(ICadModelEntity *entity, ICoordinate3DTransformer &t, TEdits *edits);

// An entity with parts of its own (holes, a leader, attributes): every part is planned first and
// all change together.
template <typename TEntity>
bool PlanWhole(TEntity *entity, ICoordinate3DTransformer &t);

bool PlanEntities(const std::shared_ptr<ICadModelEntitiesCollection> &entities, ICoordinate3DTransformer &t,
                  TEdits *edits)
{
    if (!entities)
        return true;
    const int count = entities->Get_Count();
    for (int i = 0; i < count; ++i)
        if (!PlanEntity(entities->Item(i).get(), t, edits))
            return false;
    return true;
}

bool PlanPolyline(ICadModelPolylineEntity *poly, ICoordinate3DTransformer &t, TEdits *edits)
{
    const auto interiors = ExistingInteriors(*poly);
    if (!edits && interiors && interiors->Get_Count() > 0)
        return PlanWhole(poly, t);
    const int count = poly->Get_VertexCount();
    // Applied at once, the points go through one buffer of the thread's.
    thread_local std::vector<TCadPoint3D> scratch;
    std::vector<TCadPoint3D> own;
    std::vector<TCadPoint3D> &vertices = edits ? own : scratch;
    vertices.resize(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        vertices[size_t(i)] = poly->Get_Vertex(i);
    std::vector<std::pair<int, double>> bulges;
    auto *arcs = poly->Get_EntityType() == cmePolyarc ? dynamic_cast<ICadModelPolyarcEntity *>(poly) : nullptr;
    if (arcs) {
        const bool closed = poly->Get_Closed();
        for (int i = 0; i < count; ++i) {
            const double bulge = arcs->GetBulge(i);
            if (bulge == 0 || (i == count - 1 && !closed))
                continue;
            const TCadPoint3D &a = vertices[size_t(i)], &b = vertices[size_t((i + 1) % count)];
            TCadPoint3D m = BulgeMiddle(a, b, bulge), a2 = a, b2 = b;
            double newBulge = 0;
            if (!Move(t, a2) || !Move(t, m) || !Move(t, b2) || !BulgeThrough(a2, m, b2, newBulge))
                return false;
            bulges.emplace_back(i, newBulge);
        }
    }
    for (TCadPoint3D &v : vertices)
        if (!Move(t, v))
            return false;
    if (interiors && !PlanEntities(interiors, t, edits))
        return false;
    const auto apply = [poly, arcs](const std::vector<TCadPoint3D> &aVertices,
                                    const std::vector<std::pair<int, double>> &aBulges) {
        for (size_t i = 0; i < aVertices.size(); ++i)
            poly->Set_Vertex(int(i), aVertices[i]);
        for (const auto &[index, bulge] : aBulges)
            arcs->SetBulge(index, bulge);
    };
    if (edits)
        edits->emplace_back([apply, vertices = std::move(vertices), bulges = std::move(bulges)] { apply(vertices, bulges); });
    else
        apply(vertices, bulges);
    return true;
}

bool PlanArc(ICadModelArcEntity *arc, ICoordinate3DTransformer &t, TEdits *edits)
{
    TCadPoint3D s = arc->GetStartPoint(), m = arc->GetMidPoint(), e = arc->GetEndPoint();
    TCadPoint3D centre;
    double radius = 0;
    if (!Move(t, s) || !Move(t, m) || !Move(t, e) || !CircleThrough(s, m, e, centre, radius))
        return false;
    const double z = arc->Get_InsertionPoint().Z;
    centre.Z = z;
    // The counter-clockwise arc from s to e, or from e to s when only that one passes through m
    // (a mirroring transformation).
    double a0 = std::atan2(s.Y - centre.Y, s.X - centre.X), a1 = std::atan2(e.Y - centre.Y, e.X - centre.X);
    const double am = std::atan2(m.Y - centre.Y, m.X - centre.X);
    if (Angle0To2Pi(am - a0) > Angle0To2Pi(a1 - a0))
        std::swap(a0, a1);
    double sweep = Angle0To2Pi(a1 - a0);
    if (sweep == 0)
        sweep = TwoPi;
    Commit(edits, [arc, centre, radius, start = Angle0To2Pi(a0), sweep] {
        arc->Set_InsertionPoint(centre);
        arc->Set_Radius(radius);
        arc->Set_StartAngle(start);
        arc->Set_SweepAngle(sweep);
    });
    return true;
}

bool PlanCircle(ICadModelCircleEntity *circle, ICoordinate3DTransformer &t, TEdits *edits)
{
    const TCadPoint3D c = circle->Get_InsertionPoint();
    const double r = circle->Get_Radius();
    TCadPoint3D centre = c;
    if (!Move(t, centre))
        return false;
    // The mean distance of four points of the circle from the new centre.
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
        TCadPoint3D p{c.X + r * std::cos(k * std::numbers::pi / 2), c.Y + r * std::sin(k * std::numbers::pi / 2), c.Z};
        if (!Move(t, p))
            return false;
        sum += std::hypot(p.X - centre.X, p.Y - centre.Y);
    }
    const double radius = r > 0 ? sum / 4 : r;
    if (!std::isfinite(radius))
        return false;
    Commit(edits, [circle, centre, radius] {
        circle->Set_InsertionPoint(centre);
        circle->Set_Radius(radius);
    });
    return true;
}

bool PlanEllipse(ICadModelEllipseEntity *ellipse, ICoordinate3DTransformer &t, TEdits *edits)
{
    const TCadPoint3D c = ellipse->Get_InsertionPoint();
    const double a = ellipse->Get_MajorRadius(), b = ellipse->Get_MinorRadius(), rot = ellipse->Get_Rotation();
    // The major axis points along (sin R, cos R), the minor one a quarter turn counter-clockwise.
    TCadPoint3D centre = c, major{c.X + a * std::sin(rot), c.Y + a * std::cos(rot), c.Z},
                minor{c.X - b * std::cos(rot), c.Y + b * std::sin(rot), c.Z};
    if (!Move(t, centre) || !Move(t, major) || !Move(t, minor))
        return false;
    const double ux = major.X - centre.X, uy = major.Y - centre.Y, vx = minor.X - centre.X, vy = minor.Y - centre.Y;
    const double newA = std::hypot(ux, uy), newB = std::hypot(vx, vy);
    const double newRot = Angle0To2Pi(std::atan2(ux, uy));
    const bool mirrored = ux * vy - uy * vx < 0;
    if (!std::isfinite(newA) || !std::isfinite(newB))
        return false;
    const double start = ellipse->Get_StartAngle(), sweep = ellipse->Get_SweepAngle();
    Commit(edits, [ellipse, centre, newA, newB, newRot, mirrored, start, sweep] {
        ellipse->Set_InsertionPoint(centre);
        ellipse->Set_MajorRadius(newA);
        ellipse->Set_MinorRadius(newB);
        ellipse->Set_Rotation(newRot);
        // A mirrored ellipse runs its parameter the other way.
        if (mirrored) {
            ellipse->Set_StartAngle(-start);
            ellipse->Set_SweepAngle(-sweep);
        }
    });
    return true;
}

// A text moves and turns with the ground; its height follows the local scale, except for a
// block reference's attribute, which keeps the size of its symbol (aKeepSize).
bool PlanText(ICadModelTextEntity *text, ICoordinate3DTransformer &t, TEdits *edits, bool aKeepSize = false)
{
    const auto leader = text->Get_Leader();
    if (!edits && leader)
        return PlanWhole(text, t);
    const double height = text->Get_Height();
    TLocalFrame f;
    if (!FrameAt(t, text->Get_InsertionPoint(), text->Get_Rotation(), height, f))
        return false;
    if (leader && !PlanPolyline(leader.get(), t, edits))
        return false;
    Commit(edits, [text, f, height, aKeepSize] {
        text->Set_InsertionPoint(f.Origin);
        text->Set_Rotation(Angle0To2Pi(f.Rotation));
        text->Set_Height(aKeepSize ? height : height * f.Scale);
    });
    return true;
}

// A block reference is a sign of the drawing, sized in drawing units: it moves, turns and
// mirrors with the ground, but keeps its scale. Scaled by the local scale, a symbol read in
// degrees would come out some 100,000 times larger in metres.
bool PlanSymbol(ICadModelSymbolEntity *symbol, ICoordinate3DTransformer &t, TEdits *edits)
{
    if (!edits && symbol->HasAttributes())
        return PlanWhole(symbol, t);
    TLocalFrame f;
    if (!FrameAt(t, symbol->Get_InsertionPoint(), symbol->Get_Rotation(), std::abs(symbol->Get_XScale()), f))
        return false;
    if (symbol->HasAttributes())
        if (const auto attributes = symbol->GetAttributes())
            for (int i = 0; i < attributes->Get_Count(); ++i)
                if (auto *attribute = dynamic_cast<ICadModelTextEntity *>(attributes->Item(i).get());
                    attribute && !PlanText(attribute, t, edits, true))
                    return false;
    const double xs = symbol->Get_XScale(), ys = symbol->Get_YScale();
    Commit(edits, [symbol, f, xs, ys] {
        symbol->Set_InsertionPoint(f.Origin);
        symbol->Set_Rotation(Angle0To2Pi(f.Rotation));
        symbol->Set_XScale(xs);
        symbol->Set_YScale(f.Mirrored ? -ys : ys);
    });
    return true;
}

template <typename TEntity>
bool PlanWhole(TEntity *entity, ICoordinate3DTransformer &t)
{
    TEdits edits;
    if (!PlanEntity(entity, t, &edits))
        return false;
    for (const auto &edit : edits)
        edit();
    return true;
}

bool PlanEntity(ICadModelEntity *entity, ICoordinate3DTransformer &t, TEdits *edits)
{
    if (!entity)
        return true;
    switch (entity->Get_EntityType()) {
    case cmePolyline:
    case cmePolyarc:
        if (auto *poly = dynamic_cast<ICadModelPolylineEntity *>(entity))
            return PlanPolyline(poly, t, edits);
        return true;
    case cmeArc:
        if (auto *arc = dynamic_cast<ICadModelArcEntity *>(entity))
            return PlanArc(arc, t, edits);
        return true;
    case cmeCircle:
        if (auto *circle = dynamic_cast<ICadModelCircleEntity *>(entity))
            return PlanCircle(circle, t, edits);
        return true;
    case cmeEllipse:
        if (auto *ellipse = dynamic_cast<ICadModelEllipseEntity *>(entity))
            return PlanEllipse(ellipse, t, edits);
        return true;
    case cmeText:
        if (auto *text = dynamic_cast<ICadModelTextEntity *>(entity))
            return PlanText(text, t, edits);
        return true;
    case cmeSymbol:
        if (auto *symbol = dynamic_cast<ICadModelSymbolEntity *>(entity))
            return PlanSymbol(symbol, t, edits);
        return true;
    case cmePoint:
        if (auto *point = dynamic_cast<ICadModelInsertionPointEntity *>(entity)) {
            TCadPoint3D p = point->Get_InsertionPoint();
            if (!Move(t, p))
                return false;
            Commit(edits, [point, p] { point->Set_InsertionPoint(p); });
        }
        return true;
    case cmeComplex:
        if (auto *complex = dynamic_cast<ICadModelComplexEntity *>(entity)) {
            // Members change together, after every one of them could be transformed.
            TEdits members;
            if (!PlanEntities(complex->Get_Members(), t, &members))
                return false;
            Commit(edits, [members = std::move(members)] {
                for (const auto &edit : members)
                    edit();
            });
        }
        return true;
    default:
        return true;
    }
}

} // namespace

bool TransformCadEntity(const std::shared_ptr<ICadModelEntity> &entity, ICoordinate3DTransformer &transformer)
{
    return PlanEntity(entity.get(), transformer, nullptr);
}

int TransformCadEntities(const std::shared_ptr<ICadModelEntities> &entities, ICoordinate3DTransformer &transformer)
{
    if (!entities)
        return 0;
    int failed = 0;
    const int count = entities->Get_Count();
    for (int i = 0; i < count; ++i)
        if (!PlanEntity(entities->Item(i).get(), transformer, nullptr))
            ++failed;
    return failed;
}
