#include "CadModelMeshTools.h"

#include "ExactPredicates.h"
#include "LargeBlockAllocator.h"

#include "common/CadTypesTools.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using terrain_predicates::Orient2D;

bool SameXY(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return a.X == b.X && a.Y == b.Y;
}

int Sign(double v)
{
    return (v > 0.0) - (v < 0.0);
}

// The open segments a-b and c-d cross at one point inside both.
bool StrictlyCross(const TCadPoint3D &a, const TCadPoint3D &b, const TCadPoint3D &c, const TCadPoint3D &d)
{
    const int s1 = Sign(Orient2D(a.X, a.Y, b.X, b.Y, c.X, c.Y));
    const int s2 = Sign(Orient2D(a.X, a.Y, b.X, b.Y, d.X, d.Y));
    if (s1 == 0 || s2 == 0 || s1 == s2)
        return false;
    const int s3 = Sign(Orient2D(c.X, c.Y, d.X, d.Y, a.X, a.Y));
    const int s4 = Sign(Orient2D(c.X, c.Y, d.X, d.Y, b.X, b.Y));
    return s3 != 0 && s4 != 0 && s3 != s4;
}

std::uint64_t EdgeKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

struct TXYKey
{
    std::uint64_t x;
    std::uint64_t y;
    bool operator==(const TXYKey &o) const { return x == o.x && y == o.y; }
};

struct TXYHash
{
    size_t operator()(const TXYKey &k) const noexcept
    {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ULL ^ (k.y + 0x7F4A7C159E3779B9ULL + (k.x << 6));
        h ^= h >> 31;
        return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ULL);
    }
};

TXYKey KeyOf(double x, double y)
{
    // +0.0 and -0.0 are the same place.
    x += 0.0;
    y += 0.0;
    TXYKey k{};
    std::memcpy(&k.x, &x, sizeof x);
    std::memcpy(&k.y, &y, sizeof y);
    return k;
}

// Slots of an open-addressed table for count entries: a power of two, at most half full.
size_t OpenTableSlotsFor(size_t count)
{
    size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

// The mesh's edges (keyed by their two vertex numbers) to the at most two triangles holding them:
// open addressing in one array with linear probing, entries removed by shifting the run back, so
// that a mesh of a million edges costs no allocation per edge.
class TEdgeTable
{
public:
    using TPair = std::array<int, 2>;

    void Reserve(size_t count)
    {
        if (const size_t want = OpenTableSlotsFor(count); want > Slots.size())
            Rehash(want);
    }

    TPair *Find(std::uint64_t key)
    {
        if (Slots.empty())
            return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & Mask) {
            TSlot &s = Slots[i];
            if (s.key == key)
                return &s.tris;
            if (s.key == kEmpty)
                return nullptr;
        }
    }
    const TPair *Find(std::uint64_t key) const { return const_cast<TEdgeTable *>(this)->Find(key); }

    // The entry of key, made {-1, -1} when new.
    TPair &Emplace(std::uint64_t key)
    {
        // At most half full.
        if (2 * (Count + 1) > Slots.size())
            Rehash(std::max<size_t>(16, 2 * Slots.size()));
        size_t i = Home(key);
        for (; Slots[i].key != kEmpty; i = (i + 1) & Mask)
            if (Slots[i].key == key)
                return Slots[i].tris;
        ++Count;
        Slots[i].key = key;
        Slots[i].tris = {-1, -1};
        return Slots[i].tris;
    }

    void Erase(std::uint64_t key)
    {
        if (Slots.empty())
            return;
        size_t i = Home(key);
        while (Slots[i].key != key) {
            if (Slots[i].key == kEmpty)
                return;
            i = (i + 1) & Mask;
        }
        --Count;
        // Later entries of the run move back into the hole when their home allows it.
        for (size_t j = (i + 1) & Mask;; j = (j + 1) & Mask) {
            if (Slots[j].key == kEmpty)
                break;
            const size_t home = Home(Slots[j].key);
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (between)
                continue;
            Slots[i] = Slots[j];
            i = j;
        }
        Slots[i].key = kEmpty;
    }

private:
    // Vertex numbers are below 2^31, so no edge has this key.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

    struct TSlot
    {
        std::uint64_t key = kEmpty;
        TPair tris{-1, -1};
    };

    // The high bits of a multiplicative hash: both vertex numbers reach them.
    size_t Home(std::uint64_t key) const
    {
        std::uint64_t h = (key ^ (key >> 32)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<size_t>(h >> Shift);
    }

    void Rehash(size_t size)
    {
        terrain_memory::TLargeVector<TSlot> old;
        old.swap(Slots);
        Slots.assign(size, TSlot{});
        Mask = size - 1;
        Shift = 64 - std::countr_zero(size);
        Count = 0;
        for (const TSlot &s : old)
            if (s.key != kEmpty)
                Emplace(s.key) = s.tris;
    }

    terrain_memory::TLargeVector<TSlot> Slots;
    size_t Mask = 0;
    int Shift = 64;
    size_t Count = 0;
};

// Mesh vertices by their exact X and Y, insert-only, in one open-addressed array.
class TVertexTable
{
public:
    int Find(const TXYKey &key) const
    {
        if (Slots.empty())
            return -1;
        for (size_t i = Home(key);; i = (i + 1) & Mask) {
            const TSlot &s = Slots[i];
            if (s.value < 0)
                return -1;
            if (s.key == key)
                return s.value;
        }
    }

    // The number held for key; value is stored when the key is new.
    int Emplace(const TXYKey &key, int value, bool &inserted)
    {
        if (2 * (Count + 1) > Slots.size())
            Rehash(std::max<size_t>(16, 2 * Slots.size()));
        size_t i = Home(key);
        for (; Slots[i].value >= 0; i = (i + 1) & Mask)
            if (Slots[i].key == key) {
                inserted = false;
                return Slots[i].value;
            }
        ++Count;
        Slots[i] = {key, value};
        inserted = true;
        return value;
    }

    void Reserve(size_t count)
    {
        if (const size_t want = OpenTableSlotsFor(count); want > Slots.size())
            Rehash(want);
    }

private:
    struct TSlot
    {
        TXYKey key{};
        int value = -1;
    };

    size_t Home(const TXYKey &key) const { return TXYHash()(key) & Mask; }

    void Rehash(size_t size)
    {
        terrain_memory::TLargeVector<TSlot> old;
        old.swap(Slots);
        Slots.assign(size, TSlot{});
        Mask = size - 1;
        Count = 0;
        bool inserted = false;
        for (const TSlot &s : old)
            if (s.value >= 0)
                Emplace(s.key, s.value, inserted);
    }

    terrain_memory::TLargeVector<TSlot> Slots;
    size_t Mask = 0;
    size_t Count = 0;
};

// The mesh as the forcing sees it: its triangles, their vertices numbered by place, an index of
// edges to the (at most two) triangles holding them, and a grid of triangles over the plane.
class TMeshIndex
{
public:
    explicit TMeshIndex(const std::shared_ptr<ICadModelEntitiesCollection> &triangles)
    {
        const int count = triangles->Get_Count();
        Tris.reserve(static_cast<size_t>(count));
        Vertices.Reserve(static_cast<size_t>(count) / 2 + 16);
        Edges.Reserve(3 * static_cast<size_t>(count) / 2 + 16);
        for (int i = 0; i < count; ++i) {
            const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(triangles->Item(i));
            if (!poly || poly->Get_VertexCount() != 3)
                continue;
            TTri tri;
            tri.entity = poly;
            for (int k = 0; k < 3; ++k) {
                tri.p[static_cast<size_t>(k)] = poly->Get_Vertex(k);
                tri.v[static_cast<size_t>(k)] = VertexId(tri.p[static_cast<size_t>(k)]);
            }
            Tris.push_back(std::move(tri));
        }
        for (int t = 0; t < static_cast<int>(Tris.size()); ++t)
            AddEdges(t);
        BuildGrid();
    }

    int FindVertex(const TCadPoint3D &p) const
    {
        return Vertices.Find(KeyOf(p.X, p.Y));
    }

    bool HasEdge(int a, int b) const { return a >= 0 && b >= 0 && Edges.Find(EdgeKey(a, b)) != nullptr; }

    // Whether the segment is an edge of the mesh as it now stands (a point counts as one).
    bool IsEdge(const TCadPoint3D &P1, const TCadPoint3D &P2) const
    {
        return SameXY(P1, P2) || HasEdge(FindVertex(P1), FindVertex(P2));
    }

    // Forces one segment; true when it is a mesh edge afterwards.
    bool Force(const TCadPoint3D &P1, const TCadPoint3D &P2)
    {
        if (SameXY(P1, P2))
            return true;
        const int v1 = FindVertex(P1), v2 = FindVertex(P2);
        if (HasEdge(v1, v2))
            return true;

        std::deque<std::pair<int, int>> &queue = Queue;
        std::unordered_set<std::uint64_t> &queued = Queued;
        queue.clear();
        queued.clear();
        for (int t : Candidates(P1, P2)) {
            const TTri &tri = Tris[static_cast<size_t>(t)];
            int prev = 2;
            for (int i = 0; i < 3; ++i) {
                const int cur = i;
                const TCadPoint3D &a = tri.p[static_cast<size_t>(prev)];
                const TCadPoint3D &b = tri.p[static_cast<size_t>(cur)];
                const int va = tri.v[static_cast<size_t>(prev)], vb = tri.v[static_cast<size_t>(cur)];
                prev = cur;
                if (SameXY(a, P1) || SameXY(a, P2) || SameXY(b, P1) || SameXY(b, P2))
                    continue;
                if (!StrictlyCross(a, b, P1, P2))
                    continue;
                const std::uint64_t key = EdgeKey(va, vb);
                if (queued.count(key))
                    continue;
                const TEdgeTable::TPair *it = Edges.Find(key);
                // An edge on the mesh border has nothing to flip with.
                if (!it || (*it)[1] < 0)
                    continue;
                queued.insert(key);
                queue.emplace_back(va, vb);
            }
        }
        if (queue.empty())
            return HasEdge(v1, v2);

        // A segment between mesh vertices usually needs about one flip per crossing; past a few
        // times that the flips go round in circles (or the ends are no mesh vertices), and the
        // triangles along the segment are triangulated again below instead.
        const size_t crossings = queue.size();
        const size_t flipLimit = 4 * crossings + 16;
        size_t flips = 0;
        size_t withoutFlip = 0;
        // First only quadrilaterals whose angles all stay below 0.99 pi are flipped; when a full
        // pass finds none, any strictly convex one is (some always is while edges cross a segment
        // between mesh vertices).
        bool anyConvex = false;
        while (!queue.empty()) {
            const auto e = queue.front();
            queue.pop_front();
            queued.erase(EdgeKey(e.first, e.second));
            const TEdgeTable::TPair *it = Edges.Find(EdgeKey(e.first, e.second));
            if (!it)
                continue;
            const int t1 = (*it)[0], t2 = (*it)[1];
            if (t2 >= 0 && IsConvexQuad(t1, t2, e.first, e.second, anyConvex)) {
                const auto diagonal = Flip(t1, t2, e.first, e.second);
                withoutFlip = 0;
                if (++flips > flipLimit)
                    break;
                const TCadPoint3D &o1 = Point(diagonal.first), &o2 = Point(diagonal.second);
                const bool touches = SameXY(o1, P1) || SameXY(o1, P2) || SameXY(o2, P1) || SameXY(o2, P2);
                if (!touches && StrictlyCross(o1, o2, P1, P2)) {
                    queued.insert(EdgeKey(diagonal.first, diagonal.second));
                    queue.push_back(diagonal);
                }
            } else {
                if (queue.empty())
                    break;
                queued.insert(EdgeKey(e.first, e.second));
                queue.push_back(e);
                // A full pass over the queue without a flip: nothing more can change.
                if (++withoutFlip > queue.size()) {
                    if (anyConvex)
                        break;
                    anyConvex = true;
                    withoutFlip = 0;
                }
            }
        }
        if (!HasEdge(v1, v2) && v1 >= 0 && v2 >= 0)
            Retriangulate(v1, v2);
        return HasEdge(v1, v2);
    }

private:
    // The triangle of the mesh that has vertex v and whose opposite edge the segment v -> w
    // crosses; -1 when none.
    int FirstCrossed(int v, int w, int &a, int &b)
    {
        const TCadPoint3D &pv = Point(v), &pw = Point(w);
        for (int t : Candidates(pv, pw)) {
            const int k = Slot(t, v);
            if (k < 0)
                continue;
            const TTri &tri = Tris[static_cast<size_t>(t)];
            const int x = tri.v[static_cast<size_t>((k + 1) % 3)], y = tri.v[static_cast<size_t>((k + 2) % 3)];
            if (StrictlyCross(Point(x), Point(y), pv, pw)) {
                a = x;
                b = y;
                return t;
            }
        }
        return -1;
    }

    // The flips could not make v1-v2 an edge (they go round in circles on some meshes): the
    // triangles the segment crosses are taken out and the two polygons on either side of it are
    // triangulated again (constrained Delaunay), in the same triangle objects, whose number the
    // new triangulation keeps. Nothing changes when a mesh vertex lies on the segment.
    void Retriangulate(int v1, int v2)
    {
        int a = -1, b = -1;
        int t = FirstCrossed(v1, v2, a, b);
        if (t < 0)
            return;
        const TCadPoint3D &p1 = Point(v1), &p2 = Point(v2);
        std::vector<int> removed{t};
        std::vector<int> left{v1}, right{v1};
        // a and b lie on either side of v1 -> v2.
        auto side = [&](int v) { return Sign(Orient2D(p1.X, p1.Y, p2.X, p2.Y, Point(v).X, Point(v).Y)); };
        if (side(a) < 0)
            std::swap(a, b);
        left.push_back(a);
        right.push_back(b);
        for (size_t guard = 0; guard < Tris.size(); ++guard) {
            const TEdgeTable::TPair *it = Edges.Find(EdgeKey(a, b));
            if (!it || (*it)[1] < 0)
                return;
            const int next = (*it)[0] == t ? (*it)[1] : (*it)[0];
            const int k = Opposite(next, a, b);
            const int c = Tris[static_cast<size_t>(next)].v[static_cast<size_t>(k)];
            removed.push_back(next);
            t = next;
            if (c == v2)
                break;
            const int sc = side(c);
            if (sc == 0)
                return;
            if (sc > 0) {
                left.push_back(c);
                a = c;
            } else {
                right.push_back(c);
                b = c;
            }
        }
        if (Tris[static_cast<size_t>(t)].v[static_cast<size_t>(Opposite(t, a, b))] != v2)
            return;
        left.push_back(v2);
        right.push_back(v2);
        std::vector<std::array<int, 3>> made;
        Fill(left, made);
        Fill(right, made);
        if (made.size() != removed.size())
            return;
        for (int r : removed)
            RemoveEdges(r);
        for (size_t i = 0; i < removed.size(); ++i) {
            const int r = removed[i];
            TTri &tri = Tris[static_cast<size_t>(r)];
            std::array<int, 3> v = made[i];
            // Keep the mesh's orientation: counter-clockwise.
            if (Orient2D(Point(v[0]).X, Point(v[0]).Y, Point(v[1]).X, Point(v[1]).Y, Point(v[2]).X, Point(v[2]).Y) < 0.0)
                std::swap(v[1], v[2]);
            for (int k = 0; k < 3; ++k) {
                tri.v[static_cast<size_t>(k)] = v[static_cast<size_t>(k)];
                tri.p[static_cast<size_t>(k)] = Point(v[static_cast<size_t>(k)]);
                tri.entity->Set_Vertex(k, tri.p[static_cast<size_t>(k)]);
            }
            AddEdges(r);
            AddToGrid(r);
        }
    }

    // Triangulates the polygon chain[0] .. chain[n-1] closed by the segment chain[n-1] -> chain[0]:
    // the vertex whose circle through the segment's ends holds no other vertex of the chain
    // forms a triangle with it, and the two parts left are done the same way.
    void Fill(const std::vector<int> &chain, std::vector<std::array<int, 3>> &made) const
    {
        if (chain.size() < 3)
            return;
        const int a = chain.front(), b = chain.back();
        size_t best = 1;
        const TCadPoint3D &pa = Point(a), &pb = Point(b);
        for (size_t i = 2; i + 1 < chain.size(); ++i) {
            const TCadPoint3D &pc = Point(chain[best]);
            const TCadPoint3D &pd = Point(chain[i]);
            // The circle through a, b and the best so far, taken counter-clockwise.
            const bool ccw = Orient2D(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y) > 0.0;
            const double in = ccw ? terrain_predicates::InCircle(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y)
                                  : terrain_predicates::InCircle(pb.X, pb.Y, pa.X, pa.Y, pc.X, pc.Y, pd.X, pd.Y);
            if (in > 0.0)
                best = i;
        }
        made.push_back({a, b, chain[best]});
        Fill(std::vector<int>(chain.begin(), chain.begin() + static_cast<long>(best) + 1), made);
        Fill(std::vector<int>(chain.begin() + static_cast<long>(best), chain.end()), made);
    }

    struct TTri
    {
        std::shared_ptr<ICadModelPolylineEntity> entity;
        std::array<TCadPoint3D, 3> p;
        std::array<int, 3> v{};
    };

    int VertexId(const TCadPoint3D &p)
    {
        bool inserted = false;
        const int id = Vertices.Emplace(KeyOf(p.X, p.Y), static_cast<int>(Points.size()), inserted);
        if (inserted)
            Points.push_back(p);
        return id;
    }

    const TCadPoint3D &Point(int v) const { return Points[static_cast<size_t>(v)]; }

    int Slot(int t, int v) const
    {
        const TTri &tri = Tris[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k)
            if (tri.v[static_cast<size_t>(k)] == v)
                return k;
        return -1;
    }

    int Opposite(int t, int a, int b) const
    {
        const TTri &tri = Tris[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k)
            if (tri.v[static_cast<size_t>(k)] != a && tri.v[static_cast<size_t>(k)] != b)
                return k;
        return -1;
    }

    void AddEdges(int t)
    {
        const TTri &tri = Tris[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            auto &pair = Edges.Emplace(EdgeKey(tri.v[static_cast<size_t>(k)], tri.v[static_cast<size_t>((k + 1) % 3)]));
            if (pair[0] < 0)
                pair[0] = t;
            else if (pair[0] != t && pair[1] < 0)
                pair[1] = t;
            // The triangle earlier in the mesh describes the edge, as a walk in mesh order finds it.
            if (pair[1] >= 0 && pair[1] < pair[0])
                std::swap(pair[0], pair[1]);
        }
    }

    void RemoveEdges(int t)
    {
        const TTri &tri = Tris[static_cast<size_t>(t)];
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t key = EdgeKey(tri.v[static_cast<size_t>(k)], tri.v[static_cast<size_t>((k + 1) % 3)]);
            TEdgeTable::TPair *it = Edges.Find(key);
            if (!it)
                continue;
            auto &pair = *it;
            if (pair[0] == t) {
                pair[0] = pair[1];
                pair[1] = -1;
            } else if (pair[1] == t) {
                pair[1] = -1;
            }
            if (pair[0] < 0)
                Edges.Erase(key);
        }
    }

    bool IsConvexQuad(int t1, int t2, int a, int b, bool anyConvex) const
    {
        const TTri &tri1 = Tris[static_cast<size_t>(t1)];
        const TTri &tri2 = Tris[static_cast<size_t>(t2)];
        const int k1 = Opposite(t1, a, b), k2 = Opposite(t2, a, b);
        if (k1 < 0 || k2 < 0)
            return false;
        const TCadPoint3D &o1 = tri1.p[static_cast<size_t>(k1)];
        const TCadPoint3D &o2 = tri2.p[static_cast<size_t>(k2)];
        const TCadPoint3D &pa = Point(a), &pb = Point(b);
        // Both diagonals cross inside: the quadrilateral is strictly convex, decided exactly.
        if (!StrictlyCross(pa, pb, o1, o2))
            return false;
        if (anyConvex)
            return true;
        const TCadPoint3DArray quad{pa, o1, pb, o2};
        return TPointListTools::IsConvex(quad, TMeshTools::MaxQuadVertexAngle);
    }

    // Exchanges the diagonal a-b of t1 and t2 for o1-o2; returns the new diagonal.
    std::pair<int, int> Flip(int t1, int t2, int a, int b)
    {
        TTri &tri1 = Tris[static_cast<size_t>(t1)];
        TTri &tri2 = Tris[static_cast<size_t>(t2)];
        const int k1 = Opposite(t1, a, b), k2 = Opposite(t2, a, b);
        const int o1 = tri1.v[static_cast<size_t>(k1)], o2 = tri2.v[static_cast<size_t>(k2)];
        const TCadPoint3D p1 = tri1.p[static_cast<size_t>(k1)], p2 = tri2.p[static_cast<size_t>(k2)];
        // start -> end runs along t1's own order.
        const int sa = Slot(t1, a);
        const int start = tri1.v[static_cast<size_t>((sa + 1) % 3)] == b ? a : b;
        const int end = start == a ? b : a;
        RemoveEdges(t1);
        RemoveEdges(t2);
        const int s1 = Slot(t1, start);
        tri1.v[static_cast<size_t>(s1)] = o2;
        tri1.p[static_cast<size_t>(s1)] = p2;
        tri1.entity->Set_Vertex(s1, p2);
        const int s2 = Slot(t2, end);
        tri2.v[static_cast<size_t>(s2)] = o1;
        tri2.p[static_cast<size_t>(s2)] = p1;
        tri2.entity->Set_Vertex(s2, p1);
        AddEdges(t1);
        AddEdges(t2);
        AddToGrid(t1);
        AddToGrid(t2);
        return {o1, o2};
    }

    void BuildGrid()
    {
        if (Tris.empty())
            return;
        MinX = MaxX = Tris[0].p[0].X;
        MinY = MaxY = Tris[0].p[0].Y;
        for (const TTri &t : Tris)
            for (const TCadPoint3D &p : t.p) {
                MinX = std::min(MinX, p.X);
                MaxX = std::max(MaxX, p.X);
                MinY = std::min(MinY, p.Y);
                MaxY = std::max(MaxY, p.Y);
            }
        const double side = std::ceil(std::sqrt(static_cast<double>(Tris.size()) / 2.0));
        Columns = Rows = static_cast<int>(std::clamp(side, 1.0, 4096.0));
        CellW = (MaxX - MinX) / Columns;
        CellH = (MaxY - MinY) / Rows;
        CellHead.assign(static_cast<size_t>(Columns) * static_cast<size_t>(Rows), -1);
        CellPool.reserve(2 * Tris.size());
        for (int t = 0; t < static_cast<int>(Tris.size()); ++t)
            AddToGrid(t);
        Seen.assign(Tris.size(), 0);
    }

    int Column(double x) const
    {
        if (!(CellW > 0.0))
            return 0;
        return static_cast<int>(std::clamp(std::floor((x - MinX) / CellW), 0.0, static_cast<double>(Columns - 1)));
    }
    int Row(double y) const
    {
        if (!(CellH > 0.0))
            return 0;
        return static_cast<int>(std::clamp(std::floor((y - MinY) / CellH), 0.0, static_cast<double>(Rows - 1)));
    }

    // A triangle is listed in every cell its box touches; a flipped one is listed again where
    // its new box reaches (stale entries are harmless: candidates are checked exactly).
    void AddToGrid(int t)
    {
        const TTri &tri = Tris[static_cast<size_t>(t)];
        double x0 = tri.p[0].X, x1 = x0, y0 = tri.p[0].Y, y1 = y0;
        for (const TCadPoint3D &p : tri.p) {
            x0 = std::min(x0, p.X);
            x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y);
            y1 = std::max(y1, p.Y);
        }
        for (int c = Column(x0); c <= Column(x1); ++c)
            for (int r = Row(y0); r <= Row(y1); ++r) {
                int &head = CellHead[static_cast<size_t>(r) * static_cast<size_t>(Columns) + static_cast<size_t>(c)];
                if (head < 0 || CellPool[static_cast<size_t>(head)].tri != t) {
                    CellPool.push_back({t, head});
                    head = static_cast<int>(CellPool.size()) - 1;
                }
            }
    }

    // The triangles listed in the cells the segment passes, in mesh order.
    const std::vector<int> &Candidates(const TCadPoint3D &P1, const TCadPoint3D &P2)
    {
        std::vector<int> &result = CandidateList;
        result.clear();
        if (CellHead.empty())
            return result;
        ++Stamp;
        const int c0 = Column(std::min(P1.X, P2.X)), c1 = Column(std::max(P1.X, P2.X));
        const int r0 = Row(std::min(P1.Y, P2.Y)), r1 = Row(std::max(P1.Y, P2.Y));
        const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
        for (int c = c0; c <= c1; ++c)
            for (int r = r0; r <= r1; ++r) {
                // Cells of the box that the segment's line stays clear of are passed over.
                if (CellW > 0.0 && CellH > 0.0) {
                    const double cx0 = MinX + c * CellW, cy0 = MinY + r * CellH;
                    const double corners[4][2] = {{cx0, cy0}, {cx0 + CellW, cy0}, {cx0, cy0 + CellH}, {cx0 + CellW, cy0 + CellH}};
                    int pos = 0, neg = 0;
                    for (const auto &k : corners) {
                        const double s = dx * (k[1] - P1.Y) - dy * (k[0] - P1.X);
                        // A margin of a cell's size keeps rounding from dropping a touched cell.
                        const double margin = (std::fabs(dx) + std::fabs(dy)) * (CellW + CellH) * 1e-9;
                        pos += s > -margin;
                        neg += s < margin;
                    }
                    if (pos == 0 || neg == 0)
                        continue;
                }
                for (int k = CellHead[static_cast<size_t>(r) * static_cast<size_t>(Columns) + static_cast<size_t>(c)]; k >= 0;
                     k = CellPool[static_cast<size_t>(k)].next)
                    if (const int t = CellPool[static_cast<size_t>(k)].tri; Seen[static_cast<size_t>(t)] != Stamp) {
                        Seen[static_cast<size_t>(t)] = Stamp;
                        result.push_back(t);
                    }
            }
        std::sort(result.begin(), result.end());
        return result;
    }

    terrain_memory::TLargeVector<TTri> Tris;
    terrain_memory::TLargeVector<TCadPoint3D> Points;
    TVertexTable Vertices;
    TEdgeTable Edges;
    // Each grid cell's triangles as a list through one pool.
    struct TCellEntry
    {
        int tri;
        int next;
    };
    terrain_memory::TLargeVector<int> CellHead;
    terrain_memory::TLargeVector<TCellEntry> CellPool;
    std::vector<int> CandidateList;
    std::deque<std::pair<int, int>> Queue;
    std::unordered_set<std::uint64_t> Queued;
    terrain_memory::TLargeVector<int> Seen;
    int Stamp = 0;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, CellW = 0, CellH = 0;
    int Columns = 1, Rows = 1;
};

} // namespace

int TMeshTools::ApplyConstraintToMesh(const std::shared_ptr<ICadModelEntitiesCollection> &constraintEdgesEntities,
                                      const std::shared_ptr<ICadModelEntitiesCollection> &triangles)
{
    TVectorList segments;
    if (constraintEdgesEntities) {
        const auto walk = constraintEdgesEntities->GetEnumerator();
        while (walk && walk->MoveNext()) {
            const auto vl = std::dynamic_pointer_cast<ICadModelVertexListEntity>(walk->GetCurrent());
            if (vl)
                segments.AddVectors(vl->Get_Coordinates(), vl->Get_Closed(), true);
        }
    }
    return ApplyConstraintToMesh(segments, triangles);
}

int TMeshTools::ApplyConstraintToMesh(const TVectorList &constraintEdges,
                                      const std::shared_ptr<ICadModelEntitiesCollection> &triangles)
{
    if (!triangles || constraintEdges.Count() == 0)
        return 0;
    TMeshIndex mesh(triangles);
    for (int i = 0; i < constraintEdges.Count(); ++i) {
        const TCadVector3D *segment = constraintEdges.Items(i);
        mesh.Force(segment->P1, segment->P2);
    }
    // Counted once all are done: forcing a later segment that crosses an earlier one flips the
    // earlier one out of the mesh again, and the user must hear of it.
    int unforced = 0;
    for (int i = 0; i < constraintEdges.Count(); ++i) {
        const TCadVector3D *segment = constraintEdges.Items(i);
        if (!mesh.IsEdge(segment->P1, segment->P2))
            ++unforced;
    }
    return unforced;
}

bool TMeshTools::IsVectorInMesh(double x1, double y1, double x2, double y2,
                                const std::shared_ptr<ICadModelEntitiesCollection> &triangles)
{
    if (!triangles)
        return false;
    const int count = triangles->Get_Count();
    for (int i = 0; i < count; ++i) {
        const auto poly = std::dynamic_pointer_cast<ICadModelPolylineEntity>(triangles->Item(i));
        if (!poly || poly->Get_VertexCount() != 3)
            continue;
        TCadPoint3D prev = poly->Get_Vertex(2);
        for (int k = 0; k < 3; ++k) {
            const TCadPoint3D cur = poly->Get_Vertex(k);
            if ((prev.X == x1 && prev.Y == y1 && cur.X == x2 && cur.Y == y2) ||
                (prev.X == x2 && prev.Y == y2 && cur.X == x1 && cur.Y == y1))
                return true;
            prev = cur;
        }
    }
    return false;
}

bool TMeshTools::IsVectorInMesh(const TCadVector3D &vec, const std::shared_ptr<ICadModelEntitiesCollection> &triangles)
{
    return IsVectorInMesh(vec.P1.X, vec.P1.Y, vec.P2.X, vec.P2.Y, triangles);
}
