#include "TerrainBalance.h"

#include "cadmodel/CadModelGeometryProcessTools.h"
#include "cadmodel/CadModelImplNew.h"
#include "cadmodel/CadModelTools.h"
#include "cadmodel/CadModelToolsEx.h"
#include "common/CadTypesTools.h"
#include "common/RvxGeometry.h"
#include "common/RvxPolygonizer.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// An outline's area whatever its direction; the common formula keeps zone coordinates exact.
double OutlineArea(const TPointList &outline)
{
    return outline.Count() < 3 ? 0.0 : std::fabs(outline.Area());
}

// The area of a built polygon: its outline less its holes.
double PolygonArea(const TPolygonWithHoles &polygon)
{
    double area = OutlineArea(polygon.Outline);
    for (const TPolygonWithHoles *hole : polygon.Holes)
        if (hole)
            area -= OutlineArea(hole->Outline);
    return std::fabs(area);
}

void AddOutlineRing(const TPointList &outline, std::vector<double> &xs, std::vector<double> &ys,
                    std::vector<std::pair<size_t, size_t>> &rings)
{
    const size_t first = xs.size();
    for (int k = 0; k < outline.Count(); ++k) {
        xs.push_back(outline.GetX(k));
        ys.push_back(outline.GetY(k));
    }
    rings.emplace_back(first, xs.size());
}

// A point strictly inside a built polygon and outside its holes. The centre of area of the
// outline will not do: it may lie in a hole (a buffer inside a larger shape is the hole of the
// shape's ring) or on the polygon's border (the L-shaped part of a shape that shares an edge with
// the buffer), where the inside tests below cannot tell the parts apart. So a horizontal line is
// drawn through the widest gap between the vertices' heights, where it meets no vertex, and the
// point is the middle of the widest stretch of it inside the rings (even-odd over the outline
// and the holes).
bool FaceInteriorPoint(const TPolygonWithHoles &polygon, double &cx, double &cy)
{
    std::vector<double> xs, ys;
    std::vector<std::pair<size_t, size_t>> rings;
    AddOutlineRing(polygon.Outline, xs, ys, rings);
    for (const TPolygonWithHoles *hole : polygon.Holes)
        if (hole)
            AddOutlineRing(hole->Outline, xs, ys, rings);

    // The holes lie inside the outline: every gap between vertex heights is inside it, and a
    // line through the middle of a gap meets no vertex.
    double y = 0.0, gap = 0.0;
    std::vector<double> all(ys);
    std::sort(all.begin(), all.end());
    for (size_t k = 1; k < all.size(); ++k)
        if (all[k] - all[k - 1] > gap) {
            gap = all[k] - all[k - 1];
            y = (all[k] + all[k - 1]) / 2.0;
        }
    if (!(gap > 0.0))
        return false;
    std::vector<double> crossings;
    for (const auto &ring : rings) {
        const size_t n = ring.second - ring.first;
        for (size_t k = 0; k < n; ++k) {
            const size_t a = ring.first + k, b = ring.first + (k + 1) % n;
            if ((ys[a] < y) != (ys[b] < y))
                crossings.push_back(xs[a] + (y - ys[a]) * (xs[b] - xs[a]) / (ys[b] - ys[a]));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    double width = 0.0;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2)
        if (crossings[k + 1] - crossings[k] > width) {
            width = crossings[k + 1] - crossings[k];
            cx = (crossings[k] + crossings[k + 1]) / 2.0;
            cy = y;
        }
    return width > 0.0;
}

class TResultsByLayer
{
public:
    explicit TResultsByLayer(std::unique_ptr<TTerrainBalance::TResultList> &aList) : List(aList) {}

    TTerrainBalance::TResult &Get(const QString &aLayer)
    {
        const auto it = Index.constFind(aLayer);
        if (it != Index.constEnd())
            return *(*List)[static_cast<size_t>(*it)];
        if (!List)
            List = std::make_unique<TTerrainBalance::TResultList>();
        Index.insert(aLayer, static_cast<int>(List->size()));
        List->push_back(std::make_unique<TTerrainBalance::TResult>(aLayer));
        return *List->back();
    }

    TTerrainBalance::TResult *Find(const QString &aLayer) const
    {
        const auto it = Index.constFind(aLayer);
        return it == Index.constEnd() ? nullptr : (*List)[static_cast<size_t>(*it)].get();
    }

private:
    std::unique_ptr<TTerrainBalance::TResultList> &List;
    QHash<QString, int> Index;
};

} // namespace

// Adds to a result; the result's fields are private to the class.
struct TTerrainBalanceAccess
{
    static void Add(TTerrainBalance::TResult &r, double buffer, double all, double global)
    {
        r.fSurfaceBuffer += buffer;
        r.fSurfaceAll += all;
        r.fSurfaceGlobal += global;
    }
};

void TTerrainBalance::BalanceOnBuffer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities,
                                      const std::shared_ptr<ICadModelPolylineEntity> &aBuffer,
                                      std::unique_ptr<TResultList> &aResult)
{
    aResult.reset();
    if (!aSourceEntities || !aBuffer)
        return;
    TResultsByLayer results(aResult);
    const QString bufferHandle = aBuffer->Get_Handle();
    const std::shared_ptr<IPointList> bufferPoints = aBuffer->Get_Coordinates();
    const int count = aSourceEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aSourceEntities->Item(i);
        if (!entity)
            continue;
        if (entity.get() == static_cast<ICadModelEntity *>(aBuffer.get()) ||
            (!bufferHandle.isEmpty() && entity->Get_Handle() == bufferHandle))
            continue;
        std::shared_ptr<ICadModelPolylineEntity> P = TCadModelGeometryProcessTools::ConvertArcsToLines(entity, 0.1);
        if (!P)
            P = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
        if (!P || !IsEntityClosed(P))
            continue;
        const double A = std::fabs(P->Area());
        if (TPointListTools::IsPolylineInPolygon(bufferPoints, P->Get_Coordinates()) && A > 0.0) {
            TTerrainBalanceAccess::Add(results.Get(entity->Get_LayerName()), A, A, 0.0);
            continue;
        }
        TRvxPolygonizer polygonizer;
        TCadModelGeometryProcessTools::AddEntityToPolygonizer(polygonizer, aBuffer);
        TCadModelGeometryProcessTools::AddEntityToPolygonizer(polygonizer, P);
        polygonizer.CreatePolygons();
        double S = 0.0;
        if (polygonizer.ResultPolygonsList) {
            for (const auto &polygon : *polygonizer.ResultPolygonsList) {
                if (polygon->Outline.Count() < 3)
                    continue;
                double cx = 0.0, cy = 0.0;
                if (!FaceInteriorPoint(*polygon, cx, cy))
                    continue;
                if (IsPointInsideEntity(aBuffer, cx, cy) && IsPointInsideEntity(P, cx, cy))
                    S += PolygonArea(*polygon);
            }
        }
        if (S > 0.0)
            TTerrainBalanceAccess::Add(results.Get(entity->Get_LayerName()), S, A, 0.0);
    }
    if (!aResult || aResult->empty()) {
        aResult.reset();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aSourceEntities->Item(i);
        const auto area = std::dynamic_pointer_cast<ICadModelArea>(entity);
        if (!area)
            continue;
        if (TResult *r = results.Find(entity->Get_LayerName()))
            TTerrainBalanceAccess::Add(*r, 0.0, 0.0, std::fabs(area->Area()));
    }
}

void TTerrainBalance::BalanceOnLayer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities,
                                     const QString &aLayer, std::unique_ptr<TResult> &aResult)
{
    aResult = std::make_unique<TResult>(aLayer);
    if (!aSourceEntities)
        return;
    double sum = 0.0;
    const int count = aSourceEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aSourceEntities->Item(i);
        const auto area = std::dynamic_pointer_cast<ICadModelArea>(entity);
        if (area && entity->Get_LayerName() == aLayer)
            sum += std::fabs(area->Area());
    }
    TTerrainBalanceAccess::Add(*aResult, sum, sum, sum);
}

std::shared_ptr<ICadModelPolylineEntity>
TTerrainBalance::ExtentBuffer(const std::shared_ptr<ICadModelEntitiesCollection> &aSourceEntities)
{
    TCadPoint3D mn, mx;
    if (!aSourceEntities || !aSourceEntities->GetBoundingBox(mn, mx))
        return nullptr;
    const std::shared_ptr<ICadModelPolylineEntity> buffer = NewCmObject<CmPolylineEntity>();
    buffer->AppendVertex(mn.X, mn.Y, 0.0);
    buffer->AppendVertex(mn.X, mx.Y, 0.0);
    buffer->AppendVertex(mx.X, mx.Y, 0.0);
    buffer->AppendVertex(mx.X, mn.Y, 0.0);
    // Closed: an open outline would leave its fourth side out of the cutting.
    buffer->Set_Closed(true);
    return buffer;
}
