// Division of entities at a boundary polygon into the pieces inside and outside it.
//
// Every segment of an entity's line is cut where it meets a boundary edge; each part between two
// cuts is classed by the side of its midpoint, and neighbouring parts of one side join into one
// piece. Classing parts by their midpoints (rather than flipping a flag at each crossing) keeps a
// touch at a boundary vertex, or a crossing through one, from turning the sides over. The
// boundary's edges are bucketed in a grid so that a segment meets only the edges near it.
#include "CadModelGeometryProcessTools_p.h"

#include "CadModelImpl.h"
#include "CadModelTools.h"
#include "CadTypesTools.h"
#include "RvxGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{

using cmdivide::TEdgeSearch;

// The deviation with which curves are divided through their converted lines.
constexpr double kConvertArrow = 0.1;
// Cuts closer than this to each other or to a vertex are one point.
constexpr double kSamePoint = 1e-9;
// The margin by which a segment's box is widened when looking for edges: the intersection
// accepts meeting points a hair outside the segments.
constexpr double kSearchMargin = 1e-3;

struct TRing
{
    std::vector<double> X, Y;
    int EdgeCount() const { return X.size() >= 2 ? int(X.size()) - 1 : 0; }
};

// The boundary's edges (k from vertex k to k + 1), searched plainly or through a grid.
class TEdgeIndex
{
public:
    TEdgeIndex(const TRing &ring, TEdgeSearch search) : fRing(ring), fGrid(search == TEdgeSearch::Grid)
    {
        const int m = fRing.EdgeCount();
        if (m == 0)
            return;
        fMinX = *std::min_element(ring.X.begin(), ring.X.end());
        fMaxX = *std::max_element(ring.X.begin(), ring.X.end());
        fMinY = *std::min_element(ring.Y.begin(), ring.Y.end());
        fMaxY = *std::max_element(ring.Y.begin(), ring.Y.end());
        fBoxes.resize(size_t(m));
        for (int k = 0; k < m; ++k)
        {
            const double x1 = fRing.X[size_t(k)], x2 = fRing.X[size_t(k) + 1];
            const double y1 = fRing.Y[size_t(k)], y2 = fRing.Y[size_t(k) + 1];
            fBoxes[size_t(k)] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        }
        if (!fGrid)
            return;
        fN = std::max(1, int(std::ceil(std::sqrt(double(m)))));
        fCw = (fMaxX - fMinX) / fN;
        fCh = (fMaxY - fMinY) / fN;
        if (!(fCw > 0))
            fCw = 1;
        if (!(fCh > 0))
            fCh = 1;
        fCells.resize(size_t(fN) * size_t(fN));
        fStamp.assign(size_t(m), 0);
        for (int k = 0; k < m; ++k)
        {
            const double x1 = fRing.X[size_t(k)], x2 = fRing.X[size_t(k) + 1];
            const double y1 = fRing.Y[size_t(k)], y2 = fRing.Y[size_t(k) + 1];
            const int c0 = Col(std::min(x1, x2)), c1 = Col(std::max(x1, x2));
            const int r0 = Row(std::min(y1, y2)), r1 = Row(std::max(y1, y2));
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    fCells[size_t(r) * size_t(fN) + size_t(c)].push_back(k);
        }
    }

    // The edges whose boxes meet the box widened by the search margin, in ascending order: the
    // same set whichever search finds them.
    void Candidates(double minx, double miny, double maxx, double maxy, std::vector<int> &out)
    {
        out.clear();
        const int m = fRing.EdgeCount();
        minx -= kSearchMargin, miny -= kSearchMargin, maxx += kSearchMargin, maxy += kSearchMargin;
        const auto meets = [&](int k) {
            const TBox &b = fBoxes[size_t(k)];
            return b.MinX <= maxx && b.MaxX >= minx && b.MinY <= maxy && b.MaxY >= miny;
        };
        if (!fGrid)
        {
            for (int k = 0; k < m; ++k)
                if (meets(k))
                    out.push_back(k);
            return;
        }
        if (m == 0 || maxx < fMinX || minx > fMaxX || maxy < fMinY || miny > fMaxY)
            return;
        ++fMark;
        const int c0 = Col(minx), c1 = Col(maxx), r0 = Row(miny), r1 = Row(maxy);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int k : fCells[size_t(r) * size_t(fN) + size_t(c)])
                    if (fStamp[size_t(k)] != fMark)
                    {
                        fStamp[size_t(k)] = fMark;
                        if (meets(k))
                            out.push_back(k);
                    }
        std::sort(out.begin(), out.end());
    }

    // The edges for the overlay of an entity with the box: with the plain search every edge, as
    // the builder would take the whole boundary.
    void Near(double minx, double miny, double maxx, double maxy, std::vector<int> &out)
    {
        if (fGrid)
            return Candidates(minx, miny, maxx, maxy, out);
        out.resize(size_t(fRing.EdgeCount()));
        for (int k = 0; k < fRing.EdgeCount(); ++k)
            out[size_t(k)] = k;
    }

    // The even-odd rule over the ring, term for term that of PointInPolygonXY.
    bool Inside(double px, double py)
    {
        const int m = fRing.EdgeCount();
        if (m == 0)
            return false;
        bool inside = false;
        if (!fGrid)
        {
            for (int k = 0; k < m; ++k)
                if (Counts(k, px, py))
                    inside = !inside;
            return inside;
        }
        // No edge spans a height outside the box, and none to the right of the box lies further
        // right than the point.
        if (py < fMinY || py > fMaxY || px > fMaxX)
            return false;
        ++fMark;
        const int r = Row(py);
        for (int c = std::max(0, Col(px) - 1); c < fN; ++c)
            for (int k : fCells[size_t(r) * size_t(fN) + size_t(c)])
                if (fStamp[size_t(k)] != fMark)
                {
                    fStamp[size_t(k)] = fMark;
                    if (Counts(k, px, py))
                        inside = !inside;
                }
        return inside;
    }

private:
    bool Counts(int k, double Px, double Py) const
    {
        using LD = long double;
        const std::vector<double> &X = fRing.X, &Y = fRing.Y;
        const size_t i = size_t(k) + 1, j = size_t(k);
        return ((Y[i] <= Py && Py < Y[j]) || (Y[j] <= Py && Py < Y[i])) &&
               Px < X[i] + (LD(X[j]) - X[i]) * (Py - LD(Y[i])) / (LD(Y[j]) - Y[i]);
    }
    int Col(double x) const { return std::clamp(int(std::floor((x - fMinX) / fCw)), 0, fN - 1); }
    int Row(double y) const { return std::clamp(int(std::floor((y - fMinY) / fCh)), 0, fN - 1); }

    struct TBox
    {
        double MinX, MinY, MaxX, MaxY;
    };

    const TRing &fRing;
    bool fGrid;
    std::vector<TBox> fBoxes;
    double fMinX = 0, fMaxX = 0, fMinY = 0, fMaxY = 0, fCw = 1, fCh = 1;
    int fN = 0;
    std::vector<std::vector<int>> fCells;
    std::vector<unsigned> fStamp;
    unsigned fMark = 0;
};

struct TRun
{
    std::vector<TCadPoint3D> Points;
    bool Inside = false;
};

struct TCut
{
    double T;
    int Edge;
    double X, Y;
};

double Dist(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// The line cut at the boundary into runs of one side each; a closed line is walked round to its
// first vertex again.
std::vector<TRun> DivideLine(const std::vector<TCadPoint3D> &L, bool closedRing, const TRing &ring,
                             TEdgeIndex &index)
{
    std::vector<TCadPoint3D> seq;
    seq.reserve(L.size() * 2);
    seq.push_back(L.front());
    const size_t n = L.size();
    const size_t segments = n - 1 + (closedRing && n > 1 ? 1 : 0);
    std::vector<int> candidates;
    std::vector<TCut> cuts;
    for (size_t s = 0; s < segments; ++s)
    {
        const TCadPoint3D &A = L[s], &B = L[(s + 1) % n];
        cuts.clear();
        const double dx = B.X - A.X, dy = B.Y - A.Y, len2 = dx * dx + dy * dy;
        if (len2 > 0)
        {
            index.Candidates(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X),
                             std::max(A.Y, B.Y), candidates);
            for (int k : candidates)
            {
                const double ex1 = ring.X[size_t(k)], ey1 = ring.Y[size_t(k)];
                const double ex2 = ring.X[size_t(k) + 1], ey2 = ring.Y[size_t(k) + 1];
                if (ex1 == ex2 && ey1 == ey2)
                    continue;
                double x, y;
                int status;
                LinesIntersection(A.X, A.Y, B.X, B.Y, ex1, ey1, ex2, ey2, x, y, status);
                if (status != RvxLinesMeet)
                    continue;
                const double t = std::clamp(((x - A.X) * dx + (y - A.Y) * dy) / len2, 0.0, 1.0);
                cuts.push_back({t, k, x, y});
            }
            std::sort(cuts.begin(), cuts.end(), [](const TCut &a, const TCut &b) {
                return a.T < b.T || (a.T == b.T && a.Edge < b.Edge);
            });
        }
        for (const TCut &c : cuts)
        {
            // The height runs evenly along the segment.
            const TCadPoint3D p{c.X, c.Y, A.Z + c.T * (B.Z - A.Z)};
            if (Dist(p, seq.back()) > kSamePoint && Dist(p, B) > kSamePoint)
                seq.push_back(p);
        }
        seq.push_back(B);
    }

    // The side of each part, from its midpoint; parts of no length take their neighbour's.
    const size_t parts = seq.size() - 1;
    std::vector<signed char> side(parts, -1);
    for (size_t i = 0; i < parts; ++i)
        if (Dist(seq[i], seq[i + 1]) > kSamePoint)
            side[i] = index.Inside((seq[i].X + seq[i + 1].X) / 2, (seq[i].Y + seq[i + 1].Y) / 2);
    signed char known = -1;
    for (size_t i = 0; i < parts && known < 0; ++i)
        known = side[i];
    if (known < 0)
        known = index.Inside(seq.front().X, seq.front().Y);
    for (size_t i = 0; i < parts; ++i)
        side[i] = side[i] < 0 ? known : (known = side[i]);

    std::vector<TRun> runs;
    runs.push_back({{seq.front()}, parts ? side[0] != 0 : known != 0});
    for (size_t i = 0; i < parts; ++i)
    {
        if ((side[i] != 0) != runs.back().Inside)
            runs.push_back({{seq[i]}, side[i] != 0});
        runs.back().Points.push_back(seq[i + 1]);
    }
    return runs;
}

// The height of the line at its point nearest to (x, y), interpolated along that segment.
double HeightOnLine(const std::vector<TCadPoint3D> &L, bool closedRing, double x, double y)
{
    const size_t n = L.size();
    if (n == 1)
        return L[0].Z;
    double best = -1, z = L[0].Z;
    const size_t segments = n - 1 + (closedRing ? 1 : 0);
    for (size_t s = 0; s < segments; ++s)
    {
        const TCadPoint3D &A = L[s], &B = L[(s + 1) % n];
        const double dx = B.X - A.X, dy = B.Y - A.Y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - A.X) * dx + (y - A.Y) * dy) / len2, 0.0, 1.0) : 0.0;
        const double d = std::hypot(A.X + t * dx - x, A.Y + t * dy - y);
        if (best < 0 || d < best)
        {
            best = d;
            z = A.Z + t * (B.Z - A.Z);
        }
    }
    return z;
}

// A piece of e: for a polyline a copy of it (class, properties, xdata) with its vertices and
// holes replaced; for other kinds a new polyline with e's properties and xdata. The piece
// carries e's handle; a polyarc piece has straight segments only.
std::shared_ptr<ICadModelPolylineEntity> MakePiece(const std::shared_ptr<ICadModelEntity> &e,
                                                   const std::vector<TCadPoint3D> &points,
                                                   bool closed)
{
    std::shared_ptr<ICadModelPolylineEntity> piece;
    if (std::dynamic_pointer_cast<ICadModelPolylineEntity>(e))
        piece = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e->Copy());
    if (piece)
    {
        for (int i = piece->Get_VertexCount() - 1; i >= 0; --i)
            piece->DeleteVertex(i);
        if (auto holes = piece->Interiors())
            holes->Clear();
    }
    else
    {
        piece = std::make_shared<CmPolylineEntity>();
        if (dynamic_cast<CmEntity *>(e.get()))
            piece->CopyPropertiesFromEntity(e);
        piece->Set_XDataString(e->Get_XDataString());
    }
    piece->Set_Handle(e->Get_Handle());
    for (const TCadPoint3D &p : points)
        piece->AppendVertex(p); // a polyarc appends each vertex with bulge 0
    piece->Set_Closed(closed);
    return piece;
}

std::vector<TCadPoint3D> VerticesOf(const std::shared_ptr<ICadModelVertexListEntity> &line)
{
    std::vector<TCadPoint3D> v;
    const int n = line->Get_VertexCount();
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        v.push_back(line->Get_Vertex(i));
    return v;
}

// The overlay of a closed line with the boundary: the faces of both outlines that lie inside the
// entity, each as a closed piece with its holes.
void Overlay(const std::shared_ptr<ICadModelEntity> &e,
             const std::shared_ptr<ICadModelPolylineEntity> &line,
             const std::vector<TCadPoint3D> &L, const TRing &ring, TEdgeIndex &index,
             TEntitiesDivideInsideOutside::ICallback &callback)
{
    // Only the boundary edges near the entity: every face inside the entity is bounded by the
    // entity's own segments and the boundary edges that reach into its box, and edges left
    // dangling by the choice are cleared away by the builder.
    TRvxPolygonizer builder;
    double minx = L[0].X, miny = L[0].Y, maxx = L[0].X, maxy = L[0].Y;
    for (const TCadPoint3D &p : L)
    {
        minx = std::min(minx, p.X), maxx = std::max(maxx, p.X);
        miny = std::min(miny, p.Y), maxy = std::max(maxy, p.Y);
    }
    std::vector<int> near;
    index.Near(minx, miny, maxx, maxy, near);
    for (int k : near)
        builder.AddVector(ring.X[size_t(k)], ring.Y[size_t(k)], ring.X[size_t(k) + 1],
                          ring.Y[size_t(k) + 1]);
    TCadModelGeometryProcessTools::AddEntityToPolygonizer(builder, line);
    builder.CreatePolygons();
    if (!builder.ResultPolygonsList)
        return;
    const auto lineRing = line->Get_Coordinates();
    std::vector<std::shared_ptr<IPoint2DList>> lineHoles;
    if (auto holes = line->Interiors())
        for (int i = 0; i < holes->Get_Count(); ++i)
            if (auto hole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(holes->Item(i)))
                lineHoles.push_back(hole->Get_Coordinates());
    const bool closedRing = line->Get_Closed();
    auto withHeights = [&](const TPointList &outline) {
        std::vector<TCadPoint3D> pts;
        for (int i = 0; i < outline.Count(); ++i)
        {
            const double x = outline.GetX(i), y = outline.GetY(i);
            pts.push_back({x, y, HeightOnLine(L, closedRing, x, y)});
        }
        return pts;
    };
    for (const auto &polygon : *builder.ResultPolygonsList)
    {
        const TPointList &outline = polygon->Outline;
        std::vector<double> X(size_t(outline.Count())), Y(size_t(outline.Count()));
        for (int i = 0; i < outline.Count(); ++i)
        {
            X[size_t(i)] = outline.GetX(i);
            Y[size_t(i)] = outline.GetY(i);
        }
        double cx, cy;
        if (!PolygonInteriorPoint(X, Y, cx, cy))
            continue;
        // Faces outside the entity (the boundary's area beyond it) and faces in its holes are
        // no part of it.
        if (!TPointListTools::IsPointInPolygon(lineRing, cx, cy))
            continue;
        if (std::any_of(lineHoles.begin(), lineHoles.end(), [&](const auto &hole) {
                return TPointListTools::IsPointInPolygon(hole, cx, cy);
            }))
            continue;
        auto piece = MakePiece(e, withHeights(outline), true);
        for (TPolygonWithHoles *hole : polygon->Holes)
        {
            TPointList holePoints;
            for (const TCadPoint3D &p : withHeights(hole->Outline))
                holePoints.AddPoint(p);
            piece->Interiors()->Add3DPoly(holePoints.AsIPointList())->Set_Closed(true);
        }
        callback.ProcessEntity(e, piece, index.Inside(cx, cy));
    }
}

bool IsTheBoundary(const std::shared_ptr<ICadModelEntity> &e,
                   const std::shared_ptr<ICadModelPolylineEntity> &boundary)
{
    if (e->GetObject() == boundary->GetObject())
        return true;
    const QString handle = boundary->Get_Handle();
    return !handle.isEmpty() && e->Get_Handle() == handle;
}

} // namespace

std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> cmdivide::Run(
    const std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> &aCallback, TEdgeSearch search)
{
    if (!aCallback)
        return aCallback;
    const auto entities = aCallback->GetSourceEntities();
    const auto boundary = aCallback->GetBuffer();
    if (!entities || !boundary)
        return aCallback;

    // The boundary is a ring whether or not it is flagged closed: the side tests treat it so, and
    // the cuts must agree with them. The boundary entity itself is left as it is.
    TRing ring;
    for (const TCadPoint3D &p : VerticesOf(boundary))
    {
        ring.X.push_back(p.X);
        ring.Y.push_back(p.Y);
    }
    if (!ring.X.empty() && (ring.X.front() != ring.X.back() || ring.Y.front() != ring.Y.back()))
    {
        ring.X.push_back(ring.X.front());
        ring.Y.push_back(ring.Y.front());
    }
    TEdgeIndex index(ring, search);

    auto enumerator = entities->GetEnumerator();
    while (enumerator->MoveNext())
    {
        const auto e = enumerator->GetCurrent();
        if (!e || IsTheBoundary(e, boundary))
            continue;
        std::shared_ptr<ICadModelPolylineEntity> line =
            TCadModelGeometryProcessTools::ConvertArcsToLines(e, kConvertArrow);
        if (!line)
            line = std::dynamic_pointer_cast<ICadModelPolylineEntity>(e);
        if (!line)
            continue;
        const std::vector<TCadPoint3D> L = VerticesOf(line);
        if (L.empty())
        {
            aCallback->ProcessEntity(e, e, true);
            continue;
        }
        const bool closedRing = line->Get_Closed();
        const std::vector<TRun> runs = DivideLine(L, closedRing, ring, index);
        if (runs.size() == 1)
            aCallback->ProcessEntity(e, e, runs.front().Inside);
        else if (IsEntityClosed(line))
            Overlay(e, line, L, ring, index, *aCallback);
        else
            for (const TRun &run : runs)
                aCallback->ProcessEntity(e, MakePiece(e, run.Points, false), run.Inside);
    }
    return aCallback;
}

std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> TEntitiesDivideInsideOutside::Run(
    const std::shared_ptr<ICallback> &aCallback)
{
    return cmdivide::Run(aCallback, TEdgeSearch::Grid);
}

std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> TEntitiesDivideInsideOutside::
    GetDefaultCallback(const std::shared_ptr<ICadModelEntities> &aSourceEntities,
                       const std::shared_ptr<ICadModelPolylineEntity> &aBuffer,
                       bool aBufferRemoveByHandle)
{
    return std::make_shared<TCmDropEntitiesByPolygonCallback>(aSourceEntities, aBuffer,
                                                              aBufferRemoveByHandle);
}

std::shared_ptr<TEntitiesDivideInsideOutside::ICallback> TEntitiesDivideInsideOutside::
    GetDefaultOutsideCallback(const std::shared_ptr<ICadModelEntities> &aSourceEntities,
                              const std::shared_ptr<ICadModelPolylineEntity> &aBuffer,
                              bool aBufferRemoveByHandle)
{
    auto callback = std::make_shared<TCmDropEntitiesByPolygonCallback>(aSourceEntities, aBuffer,
                                                                       aBufferRemoveByHandle);
    callback->fInside = false;
    return callback;
}

TCmDropEntitiesByPolygonCallback::TCmDropEntitiesByPolygonCallback(
    const std::shared_ptr<ICadModelEntities> &aEntities,
    const std::shared_ptr<ICadModelPolylineEntity> &aBuffer, bool aRemoveBufferByHandle)
    : fEntities(aEntities), fBuffer(aBuffer), fDroppedEntities(std::make_shared<CmEntities>())
{
    if (!aRemoveBufferByHandle || !aBuffer || !aEntities)
        return;
    const QString handle = aBuffer->Get_Handle();
    if (handle.isEmpty())
        return;
    for (int i = aEntities->Get_Count() - 1; i >= 0; --i)
    {
        const auto item = aEntities->ItemObj(i);
        if (item && item->Get_Handle() == handle)
        {
            aEntities->DeleteItem(i);
            break;
        }
    }
}

void TCmDropEntitiesByPolygonCallback::ProcessEntity(const std::shared_ptr<ICadModelEntity> & /*source*/,
                                                     const std::shared_ptr<ICadModelEntity> &piece,
                                                     bool inside)
{
    if (inside == fInside)
        fDroppedEntities->AddObj(piece, true);
}
