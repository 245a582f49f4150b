#include "Delaunay.h"

#include "ExactPredicates.h"

#include "common/CadTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using terrain_predicates::InCircle;
using terrain_predicates::Orient2D;

constexpr double kCellSize = 2.0 * TDelaunay::DuplicateDistance;

std::int64_t CellOf(double v)
{
    const double c = std::floor(v / kCellSize);
    // Far beyond any survey coordinate: such cells merely share a bucket.
    constexpr double kLimit = 4.0e18;
    if (c > kLimit)
        return static_cast<std::int64_t>(kLimit);
    if (c < -kLimit)
        return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(c);
}

std::uint64_t CellHash(std::int64_t cx, std::int64_t cy)
{
    std::uint64_t h = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(cy) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

// Coordinates up to this magnitude keep a cell position of X / kCellSize to better than a
// hundredth of a cell.
constexpr double kNarrowLimit = 1.0e8;

// The bucket of a cell: the four cells of a 2 x 2 block share one hashed group of four
// neighbouring slots, so that the cells probed around a point mostly fall in one cache line.
size_t BucketOf(std::int64_t cx, std::int64_t cy, std::uint64_t mask)
{
    const std::uint64_t group = CellHash(cx >> 1, cy >> 1) << 2;
    return static_cast<size_t>((group | (static_cast<std::uint64_t>(cx & 1) << 1) | static_cast<std::uint64_t>(cy & 1)) & mask);
}

// A cell's tag kept beside its bucket entry (its lowest bit is left for the chain flag).
std::uint32_t CellTag(std::int64_t cx, std::int64_t cy)
{
    return static_cast<std::uint32_t>(CellHash(cx, cy) >> 32) & ~1u;
}

// Position of (x, y) on a Hilbert curve over a 2^16 x 2^16 grid.
std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t d = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// Incremental Delaunay triangulation with a vertex at infinity. Triangles are kept
// counter-clockwise; a triangle with the infinite vertex (a "ghost") is stored as (a, b, Ghost)
// where a -> b is a hull edge seen from outside (the real triangle across it holds b -> a).
// Neighbour i of a triangle lies across the edge opposite its vertex i.
class TTriangulator
{
public:
    explicit TTriangulator(const terrain_memory::TLargeVector<dVertex> &aPoints)
        : P(aPoints), Ghost(static_cast<int>(aPoints.size()))
    {
    }

    terrain_memory::TLargeVector<dTriangle> Run()
    {
        terrain_memory::TLargeVector<dTriangle> result;
        const int n = static_cast<int>(P.size());
        if (n < 3)
            return result;
        // The points are copied in insertion order, so that the points a walk and a cavity touch
        // lie close together in memory; vertices are numbered by that order until the end.
        Ids = InsertionOrder();
        Pts.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < static_cast<size_t>(n); ++i)
            Pts[i] = {P[static_cast<size_t>(Ids[i])].x, P[static_cast<size_t>(Ids[i])].y};
        // The first three points not on one line start the triangulation.
        int k = 2;
        while (k < n && Orient(0, 1, k) == 0.0)
            ++k;
        if (k == n)
            return result;
        std::swap(Ids[2], Ids[static_cast<size_t>(k)]);
        std::swap(Pts[2], Pts[static_cast<size_t>(k)]);
        // Real and hull triangles together stay below 2n + 2.
        const size_t room = 2 * static_cast<size_t>(n) + 8;
        Tv.resize(3 * room);
        Tn.resize(3 * room);
        Alive.resize(room);
        Mark.resize(room);
        Start(0, 1, 2);
        StartAt.assign(static_cast<size_t>(n) + 1, -1);
        EndAt.assign(static_cast<size_t>(n) + 1, -1);
        for (int i = 3; i < n; ++i)
            Insert(i);

        result.reserve(static_cast<size_t>(2 * n));
        for (int t = 0; t < Count; ++t)
            if (Alive[static_cast<size_t>(t)] && !IsGhost(t))
                result.push_back({Ids[static_cast<size_t>(V(t, 0))] + 1, Ids[static_cast<size_t>(V(t, 1))] + 1,
                                  Ids[static_cast<size_t>(V(t, 2))] + 1});
        return result;
    }

private:
    int V(int t, int i) const { return Tv[static_cast<size_t>(3 * t + i)]; }
    int &V(int t, int i) { return Tv[static_cast<size_t>(3 * t + i)]; }
    int N(int t, int i) const { return Tn[static_cast<size_t>(3 * t + i)]; }
    int &N(int t, int i) { return Tn[static_cast<size_t>(3 * t + i)]; }
    bool IsGhost(int t) const { return V(t, 2) == Ghost; }

    double Orient(int a, int b, int c) const
    {
        const TXY &pa = Pts[static_cast<size_t>(a)];
        const TXY &pb = Pts[static_cast<size_t>(b)];
        const TXY &pc = Pts[static_cast<size_t>(c)];
        return Orient2D(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y);
    }

    terrain_memory::TLargeVector<int> InsertionOrder() const
    {
        const size_t n = P.size();
        double minX = P[0].x, maxX = P[0].x, minY = P[0].y, maxY = P[0].y;
        for (const dVertex &v : P) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        const double span = std::max(maxX - minX, maxY - minY);
        const double scale = span > 0.0 ? 65535.0 / span : 0.0;
        terrain_memory::TLargeVector<std::pair<std::uint32_t, int>> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const auto gx = static_cast<std::uint32_t>(std::clamp((P[i].x - minX) * scale, 0.0, 65535.0));
            const auto gy = static_cast<std::uint32_t>(std::clamp((P[i].y - minY) * scale, 0.0, 65535.0));
            keys[i] = {HilbertIndex(gx, gy), static_cast<int>(i)};
        }
        std::sort(keys.begin(), keys.end());
        terrain_memory::TLargeVector<int> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = keys[i].second;
        return order;
    }

    int NewTriangle(int a, int b, int c)
    {
        int t;
        if (!Free.empty()) {
            t = Free.back();
            Free.pop_back();
            Alive[static_cast<size_t>(t)] = 1;
        } else {
            t = Count++;
            if (static_cast<size_t>(Count) > Alive.size()) {
                Alive.resize(2 * Alive.size() + 8);
                Mark.resize(Alive.size());
                Tv.resize(3 * Alive.size());
                Tn.resize(3 * Alive.size());
            }
            Alive[static_cast<size_t>(t)] = 1;
        }
        // Ghosts keep the infinite vertex last.
        if (a == Ghost) {
            std::swap(a, b);
            std::swap(b, c);
        } else if (b == Ghost) {
            std::swap(a, c);
            std::swap(b, c);
        }
        V(t, 0) = a;
        V(t, 1) = b;
        V(t, 2) = c;
        N(t, 0) = N(t, 1) = N(t, 2) = -1;
        return t;
    }

    // The slot of t whose edge runs from a to b (the edge opposite that slot).
    int EdgeSlot(int t, int a, int b) const
    {
        for (int i = 0; i < 3; ++i)
            if (V(t, (i + 1) % 3) == a && V(t, (i + 2) % 3) == b)
                return i;
        return -1;
    }

    void Start(int a, int b, int c)
    {
        if (Orient(a, b, c) < 0.0)
            std::swap(b, c);
        const int t = NewTriangle(a, b, c);
        const int gab = NewTriangle(b, a, Ghost);
        const int gbc = NewTriangle(c, b, Ghost);
        const int gca = NewTriangle(a, c, Ghost);
        const int all[4] = {t, gab, gbc, gca};
        for (int x : all)
            for (int i = 0; i < 3; ++i) {
                const int from = V(x, (i + 1) % 3), to = V(x, (i + 2) % 3);
                for (int y : all)
                    if (y != x && EdgeSlot(y, to, from) >= 0)
                        N(x, i) = y;
            }
        Last = t;
    }

    bool InConflict(int t, int p) const
    {
        const TXY &pp = Pts[static_cast<size_t>(p)];
        if (IsGhost(t)) {
            const int a = V(t, 0), b = V(t, 1);
            const double o = Orient(a, b, p);
            if (o != 0.0)
                return o > 0.0;
            // On the hull edge's line: in conflict only strictly between its ends.
            const TXY &pa = Pts[static_cast<size_t>(a)];
            const TXY &pb = Pts[static_cast<size_t>(b)];
            if (pa.x != pb.x)
                return (pp.x > pa.x && pp.x < pb.x) || (pp.x < pa.x && pp.x > pb.x);
            return (pp.y > pa.y && pp.y < pb.y) || (pp.y < pa.y && pp.y > pb.y);
        }
        const TXY &a = Pts[static_cast<size_t>(V(t, 0))];
        const TXY &b = Pts[static_cast<size_t>(V(t, 1))];
        const TXY &c = Pts[static_cast<size_t>(V(t, 2))];
        return InCircle(a.x, a.y, b.x, b.y, c.x, c.y, pp.x, pp.y) > 0.0;
    }

    // A triangle in conflict with p: the real triangle holding it, or a ghost whose hull edge
    // sees it.
    int Locate(int p)
    {
        int t = Last;
        if (!Alive[static_cast<size_t>(t)])
            t = FirstAlive();
        if (IsGhost(t))
            t = N(t, 2);
        const long long limit = 4LL * static_cast<long long>(Count) + 16;
        for (long long steps = 0; steps < limit; ++steps) {
            Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const int r = static_cast<int>((Seed >> 33) % 3);
            int next = -1;
            for (int k = 0; k < 3; ++k) {
                const int i = (r + k) % 3;
                if (Orient(V(t, (i + 1) % 3), V(t, (i + 2) % 3), p) < 0.0) {
                    next = N(t, i);
                    break;
                }
            }
            if (next < 0)
                return t;
            if (IsGhost(next))
                return next;
            t = next;
        }
        // A walk that does not arrive (it cannot in a Delaunay triangulation): search all.
        for (int u = 0; u < Count; ++u)
            if (Alive[static_cast<size_t>(u)] && InConflict(u, p))
                return u;
        return -1;
    }

    int FirstAlive() const
    {
        for (int u = 0; u < Count; ++u)
            if (Alive[static_cast<size_t>(u)] && !IsGhost(u))
                return u;
        return 0;
    }

    struct TBoundaryEdge
    {
        int from;
        int to;
        int outside;
    };

    void Insert(int p)
    {
        const int t0 = Locate(p);
        if (t0 < 0)
            return;
        ++Stamp;
        Cavity.clear();
        Boundary.clear();
        Cavity.push_back(t0);
        Mark[static_cast<size_t>(t0)] = Stamp;
        for (size_t k = 0; k < Cavity.size(); ++k) {
            const int t = Cavity[k];
            for (int i = 0; i < 3; ++i) {
                const int nb = N(t, i);
                const int from = V(t, (i + 1) % 3), to = V(t, (i + 2) % 3);
                if (Mark[static_cast<size_t>(nb)] == Stamp)
                    continue;
                if (Mark[static_cast<size_t>(nb)] != -Stamp && InConflict(nb, p)) {
                    Mark[static_cast<size_t>(nb)] = Stamp;
                    Cavity.push_back(nb);
                } else {
                    Mark[static_cast<size_t>(nb)] = -Stamp;
                    Boundary.push_back({from, to, nb});
                }
            }
        }
        // Edges found before a neighbour joined the cavity are inner edges, not boundary.
        Boundary.erase(std::remove_if(Boundary.begin(), Boundary.end(),
                                      [&](const TBoundaryEdge &e) { return Mark[static_cast<size_t>(e.outside)] == Stamp; }),
                       Boundary.end());
        for (int t : Cavity) {
            Alive[static_cast<size_t>(t)] = 0;
            Free.push_back(t);
        }
        NewOnes.clear();
        for (const TBoundaryEdge &e : Boundary) {
            const int t = NewTriangle(e.from, e.to, p);
            NewOnes.push_back(t);
            const int back = EdgeSlot(e.outside, e.to, e.from);
            N(e.outside, back) = t;
            N(t, EdgeSlot(t, e.from, e.to)) = e.outside;
            StartAt[static_cast<size_t>(e.from)] = t;
            EndAt[static_cast<size_t>(e.to)] = t;
        }
        for (size_t k = 0; k < NewOnes.size(); ++k) {
            const int t = NewOnes[k];
            const TBoundaryEdge &e = Boundary[k];
            // Across to -> p lies the new triangle starting at to; across p -> from the one ending at from.
            N(t, EdgeSlot(t, e.to, p)) = StartAt[static_cast<size_t>(e.to)];
            N(t, EdgeSlot(t, p, e.from)) = EndAt[static_cast<size_t>(e.from)];
            if (!IsGhost(t))
                Last = t;
        }
    }

    struct TXY
    {
        double x;
        double y;
    };

    const terrain_memory::TLargeVector<dVertex> &P;
    const int Ghost;
    // The points in insertion order, and each one's place in P.
    terrain_memory::TLargeVector<TXY> Pts;
    terrain_memory::TLargeVector<int> Ids;
    // Triangle slots in use (Tv, Tn, Alive and Mark are sized ahead).
    int Count = 0;
    terrain_memory::TLargeVector<int> Tv;
    terrain_memory::TLargeVector<int> Tn;
    terrain_memory::TLargeVector<char> Alive;
    terrain_memory::TLargeVector<int> Mark;
    std::vector<int> Free;
    terrain_memory::TLargeVector<int> StartAt;
    terrain_memory::TLargeVector<int> EndAt;
    std::vector<int> Cavity;
    std::vector<TBoundaryEdge> Boundary;
    std::vector<int> NewOnes;
    int Last = 0;
    int Stamp = 0;
    std::uint64_t Seed = 0x2545F4914F6CDD1DULL;
};

double Side(const dVertex &a, const dVertex &b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

TDelaunay::TDelaunay()
{
    fBuckets.assign(256, TDupGroup{});
}

TDelaunay::~TDelaunay() = default;

void TDelaunay::Reserve(int Count)
{
    if (Count <= 0)
        return;
    fVertices.reserve(static_cast<size_t>(Count));
    fLinks.reserve(static_cast<size_t>(Count));
    size_t want = std::max<size_t>(fBuckets.size(), 256);
    while (4 * want < 2 * static_cast<size_t>(Count))
        want *= 2;
    if (want != fBuckets.size()) {
        fBuckets.assign(want, TDupGroup{});
        fLinks.resize(fVertices.size());
        for (int i = 0; i < PointCount(); ++i)
            IndexPoint(i);
    }
}

int TDelaunay::PointExists(double X, double Y) const
{
    // The cells a point within the duplicate distance can lie in. Cells are twice that distance
    // wide, so below survey magnitudes (where the cell position keeps a hundredth of a cell) two
    // cells a side suffice but near a cell's middle; elsewhere all nine around the point's own.
    auto range = [](double v, std::int64_t &lo, std::int64_t &hi) {
        if (std::fabs(v) <= kNarrowLimit) {
            const double f = v / kCellSize;
            lo = static_cast<std::int64_t>(std::floor(f - 0.55));
            hi = static_cast<std::int64_t>(std::floor(f + 0.55));
        } else {
            const std::int64_t c = CellOf(v);
            lo = c - 1;
            hi = c + 1;
        }
    };
    std::int64_t x0, x1, y0, y1;
    range(X, x0, x1);
    range(Y, y0, y1);
    const std::uint64_t mask = 4 * fBuckets.size() - 1;
    int found = -1;
    for (std::int64_t i = x0; i <= x1; ++i)
        for (std::int64_t j = y0; j <= y1; ++j) {
            const size_t bucket = BucketOf(i, j, mask);
            const TDupGroup &group = fBuckets[bucket >> 2];
            int k = group.head[bucket & 3];
            if (k < 0)
                continue;
            std::uint32_t tag = group.tag[bucket & 3];
            const std::uint32_t want = CellTag(i, j);
            for (;;) {
                // Points of other cells sharing the bucket are passed over by their tag alone.
                if ((tag & ~1u) == want) {
                    const dVertex &v = fVertices[static_cast<size_t>(k)];
                    // The first point held wins: the smallest index among the matches.
                    if (std::fabs(v.x - X) <= DuplicateDistance && std::fabs(v.y - Y) <= DuplicateDistance &&
                        (found < 0 || k < found))
                        found = k;
                }
                if ((tag & 1u) == 0)
                    break;
                k = fLinks[static_cast<size_t>(k)].next;
                tag = fLinks[static_cast<size_t>(k)].tag;
            }
        }
    return found;
}

void TDelaunay::IndexPoint(int Index)
{
    const dVertex &v = fVertices[static_cast<size_t>(Index)];
    const std::int64_t cx = CellOf(v.x), cy = CellOf(v.y);
    const size_t bucket = BucketOf(cx, cy, 4 * fBuckets.size() - 1);
    TDupGroup &group = fBuckets[bucket >> 2];
    const int old = group.head[bucket & 3];
    // The tag's lowest bit tells that the chain goes on.
    const std::uint32_t tag = CellTag(cx, cy) | (old >= 0 ? 1u : 0u);
    fLinks[static_cast<size_t>(Index)] = {old, tag};
    group.head[bucket & 3] = Index;
    group.tag[bucket & 3] = tag;
}

void TDelaunay::GrowIndex()
{
    fBuckets.assign(fBuckets.size() * 2, TDupGroup{});
    for (int i = 0; i < PointCount(); ++i)
        IndexPoint(i);
}

void TDelaunay::AddPoint(double X, double Y, double Z)
{
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z) || std::fabs(X) > MaxCoordinate ||
        std::fabs(Y) > MaxCoordinate) {
        ++fSkipped;
        return;
    }
    if (fBuckets.empty()) {
        size_t groups = 256;
        while (4 * groups < 2 * (fVertices.size() + 1))
            groups *= 2;
        fBuckets.assign(groups, TDupGroup{});
        fLinks.assign(fVertices.size(), TDupLink{-1, 0});
        for (int i = 0; i < PointCount(); ++i)
            IndexPoint(i);
    }
    if (PointExists(X, Y) >= 0)
        return;
    fVertices.push_back({X, Y, Z});
    fLinks.push_back({-1, 0});
    IndexPoint(PointCount() - 1);
    if (fVertices.size() * 2 > 4 * fBuckets.size())
        GrowIndex();
}

void TDelaunay::AddPoint(double X, double Y)
{
    AddPoint(X, Y, 0.0);
}

void TDelaunay::Mesh()
{
    if (fMeshed)
        return;
    fMeshed = true;
    // The duplicate index is not needed while the triangles are made: its memory goes first, and
    // a point added afterwards builds it again.
    terrain_memory::TLargeVector<TDupGroup>().swap(fBuckets);
    terrain_memory::TLargeVector<TDupLink>().swap(fLinks);
    TTriangulator triangulator(fVertices);
    fTriangles = triangulator.Run();
}

double TDelaunay::Area() const
{
    double sum = 0.0;
    for (const dTriangle &t : fTriangles) {
        const dVertex &p1 = Vertex(t.vv0), &p2 = Vertex(t.vv1), &p3 = Vertex(t.vv2);
        const double a = Side(p1, p2), b = Side(p2, p3), c = Side(p3, p1);
        const double s = (a + b + c) / 2.0;
        const double q = s * (s - a) * (s - b) * (s - c);
        sum += q > 0.0 ? std::sqrt(q) : 0.0;
    }
    return sum;
}

void TDelaunay::AddTrianglesToEntities(const std::shared_ptr<ICadModelEntities> &Entities,
                                       const std::shared_ptr<IPointList> &Boundary) const
{
    if (!Entities)
        return;
    TCadPoint3DArray pts(3);
    for (const dTriangle &t : fTriangles) {
        const int idx[3] = {t.vv0, t.vv1, t.vv2};
        for (int i = 0; i < 3; ++i) {
            const dVertex &v = Vertex(idx[i]);
            pts[static_cast<size_t>(i)] = {v.x, v.y, v.z};
        }
        if (Boundary) {
            const double cx = (pts[0].X + pts[1].X + pts[2].X) / 3.0;
            const double cy = (pts[0].Y + pts[1].Y + pts[2].Y) / 3.0;
            if (!Boundary->IsPointInPolygon(cx, cy))
                continue;
        }
        const std::shared_ptr<ICadModelPolylineEntity> poly = Entities->Add3DPoly(pts);
        if (!poly)
            continue;
        poly->Set_Closed(true);
        poly->Set_PolyType(6);
    }
}

namespace {

void AddPointIfHigh(const TCadPoint3D &p, TDelaunay &Delaunay)
{
    if (p.Z != 0.0 && p.Z != TDelaunay::NoHeight && !std::isnan(p.Z))
        Delaunay.AddPoint(p.X, p.Y, p.Z);
}

} // namespace

void AddEntityPointsToDelaunay(const std::shared_ptr<ICadModelEntitiesCollection> &Entities, TDelaunay &Delaunay)
{
    if (!Entities)
        return;
    const int count = Entities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> e = Entities->Item(i);
        if (!e)
            continue;
        if (const auto ip = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(e)) {
            AddPointIfHigh(ip->Get_InsertionPoint(), Delaunay);
        } else if (const auto vl = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e)) {
            const int n = vl->Get_VertexCount();
            for (int k = 0; k < n; ++k)
                AddPointIfHigh(vl->Get_Vertex(k), Delaunay);
        } else if (e->Get_EntityType() == cmeComplex) {
            if (const auto cx = std::dynamic_pointer_cast<ICadModelComplexEntity>(e))
                AddEntityPointsToDelaunay(cx->Get_Members(), Delaunay);
        }
    }
}
