#include "TextAutoMove.h"

#include "CadCommandState.h"
#include "CadConnectionScope.h"
#include "CadDrawLines.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadModelImplDocument.h"
#include "CadModelImplEntity.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "OffsetPolyline.h"
#include "RvxGeometry.h"
#include "SlopeHachures.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

constexpr double kStepOfHeight = 30.0 / 100.0;     // candidate grid step, of the text height
constexpr double kRadiusFactor = 9 * 30 * 0.015;   // 4.05 times the centre-to-corner distance
constexpr int kRings = 9;
constexpr double kLeaderThreshold = 1.1;           // of the text height
constexpr double kCrowdingOffset = -1.3;           // of the leader distance
constexpr int kCrowdingCount = 2;
constexpr double kLeaderBoxHeight = 0.9;           // of the text height

struct TMoveBox {
    double MinX = std::numeric_limits<double>::max();
    double MinY = std::numeric_limits<double>::max();
    double MaxX = -std::numeric_limits<double>::max();
    double MaxY = -std::numeric_limits<double>::max();
    void Add(double x, double y)
    {
        MinX = std::min(MinX, x);
        MinY = std::min(MinY, y);
        MaxX = std::max(MaxX, x);
        MaxY = std::max(MaxY, y);
    }
    void Add(const TMoveBox &b)
    {
        if (b.Valid()) {
            Add(b.MinX, b.MinY);
            Add(b.MaxX, b.MaxY);
        }
    }
    bool Valid() const { return MinX <= MaxX && MinY <= MaxY && std::isfinite(MinX) && std::isfinite(MaxX); }
    bool Intersects(const TMoveBox &b) const { return MinX <= b.MaxX && b.MinX <= MaxX && MinY <= b.MaxY && b.MinY <= MaxY; }
};

// A closed polygon: X and Y end with the first point once more.
struct TMovePolygon {
    std::array<double, 5> X{};
    std::array<double, 5> Y{};
    TMoveBox Bounds() const
    {
        TMoveBox b;
        for (int i = 0; i < 4; ++i)
            b.Add(X[i], Y[i]);
        return b;
    }
};

// The box of a text as a closed polygon (bottom left, top left, top right, bottom right).
bool TextMoveBox(ICadModelTextEntity &aText, TMovePolygon &aBox)
{
    if (!GetTextBoxCorners(aText, aBox.X[0], aBox.Y[0], aBox.X[1], aBox.Y[1], aBox.X[2], aBox.Y[2], aBox.X[3], aBox.Y[3]))
        return false;
    aBox.X[4] = aBox.X[0];
    aBox.Y[4] = aBox.Y[0];
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(aBox.X[i]) || !std::isfinite(aBox.Y[i]))
            return false;
    return true;
}

bool MovePolygonsOverlap(const TMovePolygon &a, const TMovePolygon &b)
{
    return PolygonsOverlap(a.X, a.Y, b.X, b.Y);
}

// A text as an obstacle.
struct TMoveText {
    ICadModelTextEntity *Entity = nullptr;
    QString Handle;
    TMovePolygon Box;
    bool HasBox = false;
    double Ix = 0;
    double Iy = 0;
};

enum class TObstacleKind { Polyline, Text, Block, Complex };

struct TObstacle {
    TObstacleKind Kind = TObstacleKind::Polyline;
    std::shared_ptr<ICadModelEntity> Entity;
    QString Layer; // a text's
    // Polyline: N vertices as X, Y pairs in the mover's vertex store (a closed one with its
    // closing segment as the last one).
    const double *XY = nullptr;
    int N = 0;
    bool Closed = false;
    double X(int j) const { return XY[2 * j]; }
    double Y(int j) const { return XY[2 * j + 1]; }
    // Text, or a block reference's insertion point and attribute texts.
    TMoveText Text;
    std::vector<TMoveText> Attributes;
    // Complex entity: its members.
    std::vector<TObstacle> Members;
    TMoveBox Bounds;
};

bool SameText(const TMoveText &aText, const ICadModelTextEntity *aExcluded, const QString &aHandle)
{
    return aText.Entity == aExcluded || (!aHandle.isEmpty() && aText.Handle == aHandle);
}

TMoveText ReadMoveText(ICadModelTextEntity &aText)
{
    TMoveText text;
    text.Entity = &aText;
    text.Handle = aText.Get_Handle();
    const TCadPoint3D p = aText.Get_InsertionPoint();
    text.Ix = p.X;
    text.Iy = p.Y;
    text.HasBox = TextMoveBox(aText, text.Box);
    return text;
}

// The model's own vertex-list class behind a polyline when its vertices are the class's list as
// they are (the classes that keep Get_Vertex and Get_Closed of the vertex list); else null.
CmVertexListEntity *ModelVertexList(ICadModelEntity &aEntity)
{
    CmEntity *own = aEntity.QueryCmEntity();
    if (!own)
        return nullptr;
    const std::type_info &type = typeid(*own);
    if (type == typeid(CmPolyarcEntity) || type == typeid(CmPolylineEntity) || type == typeid(CmVertexListEntity))
        return static_cast<CmVertexListEntity *>(own);
    return nullptr;
}

// The vertices of every polyline obstacle, in blocks that never move: an obstacle keeps a
// pointer to its own, and one read again later takes fresh room.
class TMoveVertexStore
{
public:
    double *Take(int aPoints)
    {
        const size_t need = 2 * size_t(std::max(aPoints, 0));
        if (need > fLeft) {
            const size_t size = std::max(need, kBlock);
            fBlocks.push_back(std::make_unique<double[]>(size));
            fNext = fBlocks.back().get();
            fLeft = size;
        }
        double *taken = fNext;
        fNext += need;
        fLeft -= need;
        return taken;
    }

private:
    static constexpr size_t kBlock = 65536;
    std::vector<std::unique_ptr<double[]>> fBlocks;
    double *fNext = nullptr;
    size_t fLeft = 0;
};

// Reads an entity into a new obstacle (aOut as constructed).
bool ReadObstacle(const std::shared_ptr<ICadModelEntity> &aEntity, TObstacle &aOut, TMoveVertexStore &aStore)
{
    aOut.Entity = aEntity;
    const int type = aEntity->Get_EntityType();
    if (type == cmePolyline || type == cmePolyarc) {
        aOut.Kind = TObstacleKind::Polyline;
        // Takes n vertices from aAt(i) into the store.
        const auto take = [&](int n, const auto &aAt, bool aClosed) {
            double *xy = aStore.Take(n);
            for (int i = 0; i < n; ++i) {
                const TCadPoint3D p = aAt(i);
                xy[2 * i] = p.X;
                xy[2 * i + 1] = p.Y;
                aOut.Bounds.Add(p.X, p.Y);
            }
            aOut.XY = xy;
            aOut.N = n;
            aOut.Closed = aClosed;
            return n > 0;
        };
        // The model's own polylines are read through their class: a cast through the interfaces'
        // virtual bases costs more than reading the vertices.
        if (CmVertexListEntity *own = ModelVertexList(*aEntity)) {
            const TPointList &points = own->CoordinatesPointList();
            return take(points.Count(), [&](int i) { return points.Get_Item(i); }, own->Get_Closed());
        }
        const auto list = std::dynamic_pointer_cast<ICadModelVertexListEntity>(aEntity);
        if (!list)
            return false;
        return take(std::max(list->Get_VertexCount(), 0), [&](int i) { return list->Get_Vertex(i); }, list->Get_Closed());
    }
    if (type == cmeText) {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity);
        if (!text)
            return false;
        aOut.Kind = TObstacleKind::Text;
        aOut.Layer = aEntity->Get_LayerName();
        aOut.Text = ReadMoveText(*text);
        aOut.Bounds.Add(aOut.Text.Ix, aOut.Text.Iy);
        if (aOut.Text.HasBox)
            aOut.Bounds.Add(aOut.Text.Box.Bounds());
        return true;
    }
    if (type == cmeSymbol) {
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity);
        if (!symbol)
            return false;
        aOut.Kind = TObstacleKind::Block;
        const TCadPoint3D p = symbol->Get_InsertionPoint();
        aOut.Text.Ix = p.X;
        aOut.Text.Iy = p.Y;
        aOut.Bounds.Add(p.X, p.Y);
        if (symbol->HasAttributes())
            if (const std::shared_ptr<ICadModelTextEntities> attributes = symbol->GetAttributes())
                for (int i = 0, n = attributes->Get_Count(); i < n; ++i)
                    if (const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->ItemObj(i))) {
                        aOut.Attributes.push_back(ReadMoveText(*attribute));
                        aOut.Bounds.Add(aOut.Attributes.back().Ix, aOut.Attributes.back().Iy);
                        if (aOut.Attributes.back().HasBox)
                            aOut.Bounds.Add(aOut.Attributes.back().Box.Bounds());
                    }
        return true;
    }
    if (type == cmeComplex) {
        const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity);
        if (!complex)
            return false;
        aOut.Kind = TObstacleKind::Complex;
        if (const std::shared_ptr<ICadModelEntities> members = complex->Get_Members())
            for (int i = 0, n = members->Get_Count(); i < n; ++i)
                if (const std::shared_ptr<ICadModelEntity> member = members->Item(i)) {
                    TObstacle obstacle;
                    if (ReadObstacle(member, obstacle, aStore)) {
                        aOut.Bounds.Add(obstacle.Bounds);
                        aOut.Members.push_back(std::move(obstacle));
                    }
                }
        return !aOut.Members.empty();
    }
    return false;
}

bool SegmentCrossesPolygon(double x1, double y1, double x2, double y2, const TMovePolygon &P)
{
    for (int e = 0; e < 4; ++e) {
        long double x = 0, y = 0;
        int status = 0;
        LinesIntersectionExt(x1, y1, x2, y2, P.X[e], P.Y[e], P.X[e + 1], P.Y[e + 1], x, y, status);
        if (status == RvxLinesMeet)
            return true;
    }
    return false;
}

// The segment count of a polyline obstacle (a closed one with its closing segment).
int SegmentCount(const TObstacle &o)
{
    const int n = o.N;
    if (n < 2)
        return n == 1 ? 1 : 0;
    return o.Closed ? n : n - 1;
}

// Does segment j of the polyline (its start vertex, and the segment) block P? The last point of
// the list never counts as a vertex inside.
bool PolylineSegmentBlocks(const TObstacle &o, int j, const TMovePolygon &P)
{
    const int n = o.N;
    if (j < n - 1 && PointInPolygonXY(P.X, P.Y, o.X(j), o.Y(j)))
        return true;
    if (n < 2)
        return false;
    const int k = (j + 1) % n;
    return SegmentCrossesPolygon(o.X(j), o.Y(j), o.X(k), o.Y(k), P);
}

// The free-place test of a nested obstacle (a member of a complex entity, all of whose parts
// count as marked with their parent).
bool ObstacleBlocks(const TObstacle &o, const TMovePolygon &P, const ICadModelTextEntity *aExcluded, const QString &aHandle)
{
    switch (o.Kind) {
    case TObstacleKind::Polyline:
        for (int j = 0, n = SegmentCount(o); j < n; ++j)
            if (PolylineSegmentBlocks(o, j, P))
                return true;
        return false;
    case TObstacleKind::Text:
        return !SameText(o.Text, aExcluded, aHandle) && o.Text.HasBox && MovePolygonsOverlap(o.Text.Box, P);
    case TObstacleKind::Block:
        if (PointInPolygonXY(P.X, P.Y, o.Text.Ix, o.Text.Iy))
            return true;
        for (const TMoveText &a : o.Attributes)
            if (!SameText(a, aExcluded, aHandle) && a.HasBox && MovePolygonsOverlap(a.Box, P))
                return true;
        return false;
    case TObstacleKind::Complex:
        for (const TObstacle &m : o.Members)
            if (ObstacleBlocks(m, P, aExcluded, aHandle))
                return true;
        return false;
    }
    return false;
}

// hypot(dx, dy) <= r, decided on the squares where they are clearly apart (far cheaper than
// hypot) and by hypot itself near the boundary, so that the answer is always hypot's.
inline bool WithinRadius(double dx, double dy, double r)
{
    const double d2 = dx * dx + dy * dy, r2 = r * r;
    if (d2 < r2 * (1 - 1e-9))
        return true;
    if (d2 > r2 * (1 + 1e-9))
        return false;
    return std::hypot(dx, dy) <= r;
}

// Is the point within r of the segment?
bool SegmentWithinRadius(double px, double py, double x1, double y1, double x2, double y2, double r)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return WithinRadius(px - (x1 + t * dx), py - (y1 + t * dy), r);
}

} // namespace

// A grid over the obstacles' boxes: polylines enter per segment, the others whole. An item whose
// box would cover too many cells is kept aside and met by every query.
struct TTextAutoMover::TImpl {
    struct TItem {
        int Obstacle = -1;
        int Segment = -1; // a segment of a long polyline; -1 for a whole entity
        TMoveBox Box;
        unsigned Stamp = 0;
    };

    std::vector<TObstacle> Obstacles;
    std::vector<unsigned> ObstacleStamp;
    std::vector<char> Marked;
    std::vector<int> MarkedList;
    std::vector<TItem> Items;
    struct TItemRange {
        int First = 0;
        int Count = 0;
    };
    std::vector<TItemRange> ObstacleItems; // an obstacle's items lie together in Items
    // The items of the first indexing sit in one spatial hash built at once: a cell's key picks a
    // bucket, and a bucket's items lie together in BucketItems (a counting sort, no list per
    // cell). Cells that share a bucket only add candidates, which the box test drops. Items
    // indexed later (moved texts) go into Later, per cell.
    std::vector<int> BucketStart;
    // A bucket entry carries its item's box, so that the items of other cells in the bucket and
    // those beside the query are passed over without reading the items themselves.
    // It also says how its item's nearness to a text's centre is decided, without reading the
    // obstacle for most: from the points it names (the segments between consecutive ones), or
    // from the obstacle.
    enum TEntryTest : int { etObstacle, etPolyline, etSegment };
    struct TBucketEntry {
        TMoveBox Box;
        const double *Points = nullptr; // X, Y pairs
        int Obstacle = -1;
        // The test in the low two bits; above them the point count of a whole polyline, else the
        // segment of a long polyline the item stands for (-1 for a whole obstacle).
        int Aux = 0;
        TEntryTest Test() const { return TEntryTest(Aux & 3); }
        int Count() const { return Test() == etSegment ? 2 : Aux >> 2; }
        int Segment() const { return Test() == etPolyline ? -1 : Aux >> 2; }
    };
    std::vector<char> StaticGone; // an obstacle whose entries in the spatial hash are stale
    std::vector<const TBucketEntry *> Candidates;
    TMoveVertexStore VertexStore;
    std::vector<TBucketEntry> BucketItems;
    int BucketShift = 64;
    int StaticItems = 0;
    bool Built = false;
    std::unordered_map<qint64, std::vector<int>> Later;
    std::vector<int> Oversize;
    QHash<const ICadModelTextEntity *, int> TextOwner; // a text (top level, attribute or member) -> obstacle
    double Cell = 1.0;
    unsigned Stamp = 0;

    static constexpr qint64 kMaxCellsPerItem = 4096;
    // A polyline of up to this many vertices enters the grid whole, a longer one per segment.
    static constexpr int kWholePolylineVertices = 16;

    qint64 CellIndex(double v) const
    {
        const double c = std::floor(v / Cell);
        return qint64(std::clamp(c, -2.0e9, 2.0e9));
    }
    static qint64 Key(qint64 ix, qint64 iy) { return (ix << 32) ^ (iy & 0xffffffffLL); }
    size_t Bucket(qint64 aKey) const
    {
        return BucketShift >= 64 ? 0 : size_t((quint64(aKey) * 0x9E3779B97F4A7C15ULL) >> BucketShift);
    }

    template <typename F> void ForCells(const TMoveBox &b, F &&f) const
    {
        const qint64 x0 = CellIndex(b.MinX), x1 = CellIndex(b.MaxX), y0 = CellIndex(b.MinY), y1 = CellIndex(b.MaxY);
        for (qint64 ix = x0; ix <= x1; ++ix)
            for (qint64 iy = y0; iy <= y1; ++iy)
                f(Key(ix, iy));
    }
    qint64 CellCount(const TMoveBox &b) const
    {
        return (CellIndex(b.MaxX) - CellIndex(b.MinX) + 1) * (CellIndex(b.MaxY) - CellIndex(b.MinY) + 1);
    }

    void AddItem(int aObstacle, int aSegment, const TMoveBox &aBox)
    {
        if (!aBox.Valid())
            return;
        const int id = int(Items.size());
        Items.push_back({aObstacle, aSegment, aBox, 0});
        ++ObstacleItems[size_t(aObstacle)].Count;
        if (CellCount(aBox) > kMaxCellsPerItem) {
            Oversize.push_back(id);
            return;
        }
        if (Built)
            ForCells(aBox, [&](qint64 key) { Later[key].push_back(id); });
    }

    // The spatial hash over every item indexed so far.
    void BuildBuckets()
    {
        StaticItems = int(Items.size());
        StaticGone.assign(Obstacles.size(), 0);
        std::vector<char> over(Items.size(), 0);
        for (int id : Oversize)
            over[size_t(id)] = 1;
        qint64 entries = 0;
        for (int id = 0; id < StaticItems; ++id)
            if (!over[size_t(id)])
                entries += CellCount(Items[size_t(id)].Box);
        int bits = 4;
        while (bits < 30 && (qint64(1) << bits) < entries * 2)
            ++bits;
        BucketShift = 64 - bits;
        const size_t buckets = size_t(1) << bits;
        BucketStart.assign(buckets + 1, 0);
        for (int id = 0; id < StaticItems; ++id)
            if (!over[size_t(id)])
                ForCells(Items[size_t(id)].Box, [&](qint64 key) { ++BucketStart[Bucket(key) + 1]; });
        for (size_t b = 0; b < buckets; ++b)
            BucketStart[b + 1] += BucketStart[b];
        BucketItems.resize(size_t(BucketStart[buckets]));
        std::vector<int> fill(BucketStart.begin(), BucketStart.end() - 1);
        for (int id = 0; id < StaticItems; ++id)
            if (!over[size_t(id)]) {
                const TBucketEntry entry = EntryOfItem(id);
                ForCells(entry.Box, [&](qint64 key) { BucketItems[size_t(fill[Bucket(key)]++)] = entry; });
            }
        Built = true;
    }

    // The bucket entry of a static item.
    TBucketEntry EntryOfItem(int aId) const
    {
        const TItem &item = Items[size_t(aId)];
        const TObstacle &o = Obstacles[size_t(item.Obstacle)];
        TBucketEntry entry{item.Box, nullptr, item.Obstacle, etObstacle};
        if (o.Kind == TObstacleKind::Polyline) {
            const int n = o.N;
            if (item.Segment < 0 && n >= 2 && !o.Closed) {
                entry.Points = o.XY;
                entry.Aux = n << 2 | etPolyline;
            } else if (item.Segment >= 0 && item.Segment + 1 < n) {
                entry.Points = o.XY + 2 * item.Segment;
                entry.Aux = item.Segment << 2 | etSegment;
            } else {
                // A single vertex, a closed polyline, the closing segment: from the obstacle.
                entry.Aux = item.Segment << 2 | etObstacle;
            }
        } else {
            entry.Aux = -1 * 4 | etObstacle;
        }
        return entry;
    }

    void IndexObstacle(int i)
    {
        const TObstacle &o = Obstacles[size_t(i)];
        ObstacleItems[size_t(i)] = {int(Items.size()), 0};
        if (o.Kind == TObstacleKind::Polyline && o.N > kWholePolylineVertices) {
            const int n = o.N;
            for (int j = 0, s = SegmentCount(o); j < s; ++j) {
                TMoveBox b;
                b.Add(o.X(j), o.Y(j));
                if (n > 1)
                    b.Add(o.X((j + 1) % n), o.Y((j + 1) % n));
                AddItem(i, j, b);
            }
        } else {
            AddItem(i, -1, o.Bounds);
        }
    }

    // The obstacle's items leave the index: those of the spatial hash are only marked gone.
    void UnindexObstacle(int i)
    {
        const TItemRange range = ObstacleItems[size_t(i)];
        for (int id = range.First; id < range.First + range.Count; ++id) {
            TItem &item = Items[size_t(id)];
            const auto drop = [id](std::vector<int> &list) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); };
            if (CellCount(item.Box) > kMaxCellsPerItem)
                drop(Oversize);
            else if (id >= StaticItems)
                ForCells(item.Box, [&](qint64 key) {
                    const auto it = Later.find(key);
                    if (it != Later.end())
                        drop(it->second);
                });
            item.Obstacle = -1;
            if (id < StaticItems)
                StaticGone[size_t(i)] = 1;
        }
        ObstacleItems[size_t(i)] = {};
    }

    void NoteTexts(int i)
    {
        const TObstacle &o = Obstacles[size_t(i)];
        if (o.Kind == TObstacleKind::Polyline)
            return;
        const std::function<void(const TObstacle &)> note = [&](const TObstacle &x) {
            if (x.Kind == TObstacleKind::Text)
                TextOwner.insert(x.Text.Entity, i);
            for (const TMoveText &a : x.Attributes)
                TextOwner.insert(a.Entity, i);
            for (const TObstacle &m : x.Members)
                note(m);
        };
        note(o);
    }

    // Every item whose box meets b, each once.
    // Every live entry of the spatial hash whose box meets b, each item once: an item in several
    // cells is met in the cell where its overlap with b begins.
    template <typename F> void ForStaticEntries(const TMoveBox &b, F &&f) const
    {
        if (BucketStart.empty())
            return;
        const qint64 x0 = CellIndex(b.MinX), x1 = CellIndex(b.MaxX);
        const qint64 y0 = CellIndex(b.MinY), y1 = CellIndex(b.MaxY);
        for (qint64 ix = x0; ix <= x1; ++ix)
            for (qint64 iy = y0; iy <= y1; ++iy) {
                const size_t bucket = Bucket(Key(ix, iy));
                for (int at = BucketStart[bucket], end = BucketStart[bucket + 1]; at < end; ++at) {
                    const TBucketEntry &e = BucketItems[size_t(at)];
                    if (e.Box.Intersects(b) && !StaticGone[size_t(e.Obstacle)]
                        && CellIndex(std::max(e.Box.MinX, b.MinX)) == ix && CellIndex(std::max(e.Box.MinY, b.MinY)) == iy)
                        f(e);
                }
            }
    }

    // Every item indexed after the spatial hash was built (and every oversize one) whose box
    // meets b, each once.
    template <typename F> void QueryLater(const TMoveBox &b, F &&f)
    {
        ++Stamp;
        const auto visit = [&](int id) {
            TItem &item = Items[size_t(id)];
            if (item.Stamp == Stamp || item.Obstacle < 0 || !item.Box.Intersects(b))
                return;
            item.Stamp = Stamp;
            f(item);
        };
        if (!Later.empty())
            ForCells(b, [&](qint64 key) {
                const auto it = Later.find(key);
                if (it != Later.end())
                    for (int id : it->second)
                        visit(id);
            });
        for (int id : Oversize)
            visit(id);
    }

    void Mark(double cx, double cy, double radius)
    {
        for (int i : MarkedList)
            Marked[size_t(i)] = 0;
        MarkedList.clear();
        TMoveBox square;
        square.Add(cx - radius, cy - radius);
        square.Add(cx + radius, cy + radius);
        TMovePolygon squarePolygon;
        squarePolygon.X = {cx - radius, cx + radius, cx + radius, cx - radius, cx - radius};
        squarePolygon.Y = {cy - radius, cy - radius, cy + radius, cy + radius, cy - radius};
        const auto mark = [&](int i) {
            if (!Marked[size_t(i)]) {
                Marked[size_t(i)] = 1;
                MarkedList.push_back(i);
            }
        };
        // The entries of the spatial hash decide from their own points where they can. The
        // candidates are gathered first and their points asked for at once: they lie apart.
        Candidates.clear();
        ForStaticEntries(square, [&](const TBucketEntry &e) {
            if (Marked[size_t(e.Obstacle)])
                return;
            if (e.Points)
                __builtin_prefetch(e.Points);
            Candidates.push_back(&e);
        });
        for (const TBucketEntry *e : Candidates) {
            if (Marked[size_t(e->Obstacle)])
                continue;
            bool near = false;
            if (e->Test() == etObstacle) {
                near = ObstacleNear(Obstacles[size_t(e->Obstacle)], e->Segment(), cx, cy, radius, squarePolygon);
            } else {
                const double *p = e->Points;
                for (int j = 0, n = e->Count(); !near && j + 1 < n; ++j, p += 2)
                    near = SegmentWithinRadius(cx, cy, p[0], p[1], p[2], p[3], radius);
            }
            if (near)
                mark(e->Obstacle);
        }
        QueryLater(square, [&](const TItem &item) {
            const int i = item.Obstacle;
            if (!Marked[size_t(i)] && ObstacleNear(Obstacles[size_t(i)], item.Segment, cx, cy, radius, squarePolygon))
                mark(i);
        });
    }

    // Is the obstacle (or the one segment of it that an item stands for) near a text's centre?
    static bool ObstacleNear(const TObstacle &o, int aSegment, double cx, double cy, double radius,
                             const TMovePolygon &squarePolygon)
    {
        switch (o.Kind) {
        case TObstacleKind::Polyline: {
            const int n = o.N;
            const int first = aSegment < 0 ? 0 : aSegment;
            const int last = aSegment < 0 ? SegmentCount(o) - 1 : aSegment;
            for (int j = first; j <= last; ++j) {
                const int k = n > 1 ? (j + 1) % n : j;
                if (SegmentWithinRadius(cx, cy, o.X(j), o.Y(j), o.X(k), o.Y(k), radius))
                    return true;
            }
            return false;
        }
        case TObstacleKind::Text:
            return WithinRadius(o.Text.Ix - cx, o.Text.Iy - cy, radius);
        case TObstacleKind::Block: {
            bool near = WithinRadius(o.Text.Ix - cx, o.Text.Iy - cy, radius);
            for (size_t a = 0; !near && a < o.Attributes.size(); ++a)
                near = WithinRadius(o.Attributes[a].Ix - cx, o.Attributes[a].Iy - cy, radius);
            return near;
        }
        case TObstacleKind::Complex:
            return ObstacleBlocks(o, squarePolygon, nullptr, QString());
        }
        return false;
    }

    bool IsFree(const TMovePolygon &P, const ICadModelTextEntity *aText, const QString &aHandle)
    {
        bool blocked = false;
        ++Stamp; // obstacles tested whole are tested once
        const unsigned obstacleStamp = Stamp;
        const auto test = [&](int aObstacle, int aSegment) {
            if (blocked || !Marked[size_t(aObstacle)])
                return;
            const TObstacle &o = Obstacles[size_t(aObstacle)];
            if (o.Kind == TObstacleKind::Polyline && aSegment >= 0) {
                blocked = PolylineSegmentBlocks(o, aSegment, P);
                return;
            }
            if (ObstacleStamp[size_t(aObstacle)] == obstacleStamp)
                return;
            ObstacleStamp[size_t(aObstacle)] = obstacleStamp;
            blocked = ObstacleBlocks(o, P, aText, aHandle);
        };
        const TMoveBox bounds = P.Bounds();
        ForStaticEntries(bounds, [&](const TBucketEntry &e) { test(e.Obstacle, e.Segment()); });
        if (!blocked)
            QueryLater(bounds, [&](const TItem &item) { test(item.Obstacle, item.Segment); });
        return !blocked;
    }
};

TTextAutoMover::TTextAutoMover(const std::shared_ptr<ICadModelEntities> &aDrawing) : d(std::make_unique<TImpl>())
{
    std::vector<double> sizes;
    d->Obstacles.reserve(size_t(aDrawing ? aDrawing->Get_Count() : 0));
    for (int i = 0, n = aDrawing ? aDrawing->Get_Count() : 0; i < n; ++i) {
        const std::shared_ptr<ICadModelEntity> entity = aDrawing->Item(i);
        if (!entity)
            continue;
        // Read in place: an obstacle is a large record.
        TObstacle &obstacle = d->Obstacles.emplace_back();
        if (!ReadObstacle(entity, obstacle, d->VertexStore) || !obstacle.Bounds.Valid()) {
            d->Obstacles.pop_back();
            continue;
        }
        if (obstacle.Kind == TObstacleKind::Text && obstacle.Text.HasBox) {
            const TMoveBox b = obstacle.Text.Box.Bounds();
            sizes.push_back(std::max(b.MaxX - b.MinX, b.MaxY - b.MinY));
        }
    }
    // Cells about one and a half times the square a text marks its neighbours in (four times its
    // size across): a query meets a few cells and reads each as one run.
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + qsizetype(sizes.size() / 2), sizes.end());
        const double median = sizes[sizes.size() / 2];
        if (median > 0 && std::isfinite(median))
            d->Cell = median * 6;
    } else {
        TMoveBox all;
        for (const TObstacle &o : d->Obstacles)
            all.Add(o.Bounds);
        if (all.Valid())
            d->Cell = std::max({(all.MaxX - all.MinX) / 256, (all.MaxY - all.MinY) / 256, 1e-6});
    }
    const size_t count = d->Obstacles.size();
    d->ObstacleStamp.assign(count, 0);
    d->Marked.assign(count, 0);
    d->ObstacleItems.resize(count);
    d->Items.reserve(count + count / 2);
    for (int i = 0; i < int(count); ++i) {
        d->IndexObstacle(i);
        d->NoteTexts(i);
    }
    d->BuildBuckets();
}

TTextAutoMover::~TTextAutoMover() = default;

int TTextAutoMover::CountNeighbours(double aX, double aY, double aRadius)
{
    d->Mark(aX, aY, aRadius);
    return int(d->MarkedList.size());
}

bool TTextAutoMover::PlaceText(const std::shared_ptr<ICadModelTextEntity> &aText, bool aAddLeader, TMove &aMove)
{
    aMove = TMove();
    if (!aText)
        return false;
    TMovePolygon box;
    if (!TextMoveBox(*aText, box))
        return false;
    const double height = aText->Get_Height();
    if (!(height > 0) || !std::isfinite(height))
        return false;
    const QString handle = aText->Get_Handle();
    const double cx = (box.X[0] + box.X[1] + box.X[2] + box.X[3]) / 4;
    const double cy = (box.Y[0] + box.Y[1] + box.Y[2] + box.Y[3]) / 4;
    const double step = height * kStepOfHeight;
    const double radius = std::hypot(box.X[1] - cx, box.Y[1] - cy) * kRadiusFactor;
    d->Mark(cx, cy, radius);
    if (d->IsFree(box, aText.get(), handle))
        return false;

    const auto shifted = [&](double dx, double dy) {
        TMovePolygon p = box;
        for (int i = 0; i < 5; ++i) {
            p.X[size_t(i)] += dx;
            p.Y[size_t(i)] += dy;
        }
        return p;
    };
    bool found = false;
    double fx = 0, fy = 0;
    const auto tryOffset = [&](double dx, double dy) {
        if (!found && d->IsFree(shifted(dx, dy), aText.get(), handle)) {
            found = true;
            fx = dx;
            fy = dy;
        }
    };
    for (int i = 1; i <= kRings && !found; ++i) {
        const double s = step;
        for (int k = -i; k <= i - 1 && !found; ++k) {
            tryOffset(i * s, (k + 1) * s);
            tryOffset(-i * s, k * s);
        }
        for (int k = -i; k <= i - 1 && !found; ++k) {
            tryOffset((k + 1) * s, i * s);
            tryOffset(k * s, -i * s);
        }
    }
    if (!found)
        return false;

    const TMovePolygon target = shifted(fx, fy);
    const TCadPoint3D anchor = aText->Get_InsertionPoint();
    if (aAddLeader) {
        double px = 0, py = 0;
        if (ClosestPointOnPolyline(anchor.X, anchor.Y, target.X, target.Y, 5, px, py) > 0) {
            const double dist = std::hypot(px - anchor.X, py - anchor.Y);
            if (dist > kLeaderThreshold * height) {
                std::vector<double> zx(target.X.begin(), target.X.begin() + 4), zy(target.Y.begin(), target.Y.begin() + 4),
                    zz(4, 0.0), nx, ny, nz;
                OffsetPolyline(true, zx, zy, zz, kCrowdingOffset * dist, nx, ny, nz);
                if (nx.size() >= 3) {
                    nx.push_back(nx.front());
                    ny.push_back(ny.front());
                    const QString layer = aText->Get_LayerName();
                    int crowding = 0;
                    for (int i : d->MarkedList) {
                        const TObstacle &o = d->Obstacles[size_t(i)];
                        if (o.Kind != TObstacleKind::Text || SameText(o.Text, aText.get(), handle) || !o.Text.HasBox
                            || o.Layer != layer)
                            continue;
                        if (PolygonsOverlap(o.Text.Box.X, o.Text.Box.Y, nx, ny) && ++crowding >= kCrowdingCount)
                            break;
                    }
                    if (crowding >= kCrowdingCount) {
                        const double ncx = cx + fx, ncy = cy + fy;
                        double r1a = 0, r1b = 0, r2a = 0, r2b = 0;
                        GetRotatedTextBoxCorners(aText->Get_TextString(), 1, ncy, ncx, -aText->Get_Rotation(),
                                                 kLeaderBoxHeight * height, height * aText->Get_ScaleFactor(), anchor.Y,
                                                 anchor.X, r1a, r1b, r2a, r2b);
                        aMove.Leader = {TCadPoint3D{r1b, r1a, 0}, TCadPoint3D{r2b, r2a, 0}, TCadPoint3D{anchor.X, anchor.Y, 0}};
                    }
                }
            }
        }
    }

    aText->Move(TCadPoint3D{fx, fy, 0});
    aMove.Text = aText;
    aMove.DX = fx;
    aMove.DY = fy;
    // The text's owner in the index takes its new place.
    const auto owner = d->TextOwner.constFind(aText.get());
    if (owner != d->TextOwner.constEnd()) {
        const int i = owner.value();
        d->UnindexObstacle(i);
        TObstacle fresh;
        if (ReadObstacle(d->Obstacles[size_t(i)].Entity, fresh, d->VertexStore)) {
            d->Obstacles[size_t(i)] = std::move(fresh);
            d->IndexObstacle(i);
            d->NoteTexts(i);
        }
    }
    return true;
}

namespace {

void CollectTextsOfEntity(const std::shared_ptr<ICadModelEntity> &aEntity,
                          std::vector<std::shared_ptr<ICadModelTextEntity>> &aTexts)
{
    if (!aEntity)
        return;
    if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntity)) {
        aTexts.push_back(text);
    } else if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntity)) {
        if (symbol->HasAttributes())
            if (const std::shared_ptr<ICadModelTextEntities> attributes = symbol->GetAttributes())
                for (int a = 0, m = attributes->Get_Count(); a < m; ++a)
                    if (const auto attribute = std::dynamic_pointer_cast<ICadModelTextEntity>(attributes->ItemObj(a)))
                        aTexts.push_back(attribute);
    } else if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(aEntity)) {
        CollectTextsToMove(complex->Get_Members(), aTexts);
    }
}

} // namespace

void CollectTextsToMove(const std::shared_ptr<ICadModelEntities> &aEntities,
                        std::vector<std::shared_ptr<ICadModelTextEntity>> &aTexts)
{
    for (int i = 0, n = aEntities ? aEntities->Get_Count() : 0; i < n; ++i)
        CollectTextsOfEntity(aEntities->Item(i), aTexts);
}

namespace {

// The texts of the copy with the handles of the selected ones.
std::vector<std::shared_ptr<ICadModelTextEntity>> MoveTextsOfCopy(const std::shared_ptr<ICadModelEntities> &aCopy,
                                                                  const QStringList &aHandles)
{
    std::vector<std::shared_ptr<ICadModelTextEntity>> all, result;
    CollectTextsToMove(aCopy, all);
    QHash<QString, std::shared_ptr<ICadModelTextEntity>> byHandle;
    for (const auto &text : all)
        if (const QString h = text->Get_Handle(); !h.isEmpty() && !byHandle.contains(h))
            byHandle.insert(h, text);
    for (const QString &h : aHandles)
        if (const auto text = byHandle.value(h))
            result.push_back(text);
    return result;
}

int MoveTextsApartInEditor(bool aOnlySelected, bool aAddLeader)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!editor || !application || !application->Get_ActiveDocument())
        return 0;
    const std::shared_ptr<ICadModelEntities> space = application->Get_ActiveDocument()->Get_ModelSpace();
    if (!space)
        return 0;
    // The drawing's own entities carry the user's selection: the placement works on copies, which
    // the editor makes with the attribute texts of block references and their handles.
    std::vector<std::shared_ptr<ICadModelEntity>> entities;
    for (int i = 0, n = space->Get_Count(); i < n; ++i)
        if (const std::shared_ptr<ICadModelEntity> entity = space->Item(i))
            entities.push_back(entity);
    const std::shared_ptr<CmDocument> copyDocument = CmDocument::Create();
    const std::vector<std::shared_ptr<ICadModelEntity>> copies = editor->CopyEditorEntities(entities, copyDocument, false);
    const std::shared_ptr<ICadModelEntities> copy = copyDocument->Get_ModelSpace();
    if (!copy || copies.size() != entities.size())
        return 0;
    // Each text of the copy is paired with the drawing's own text: the copy keeps the order of
    // the entities and of their parts.
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    QHash<const ICadModelTextEntity *, std::shared_ptr<ICadModelTextEntity>> liveOf;
    QHash<const ICadModelTextEntity *, std::shared_ptr<ICadModelEntity>> ownerOf;
    for (size_t i = 0; i < entities.size(); ++i) {
        const std::shared_ptr<ICadModelEntity> &entity = entities[i];
        const std::shared_ptr<ICadModelEntity> &twin = copies[i];
        if (!twin)
            continue;
        twin->Set_Handle(entity->Get_Handle());
        twin->Set_Selected(false);
        if (aOnlySelected && !entity->Get_Selected())
            continue;
        std::vector<std::shared_ptr<ICadModelTextEntity>> live, twins;
        CollectTextsOfEntity(entity, live);
        CollectTextsOfEntity(twin, twins);
        if (live.size() != twins.size())
            continue;
        for (size_t t = 0; t < live.size(); ++t) {
            if (twins[t]->Get_Handle().isEmpty())
                twins[t]->Set_Handle(live[t]->Get_Handle());
            liveOf.insert(twins[t].get(), live[t]);
            ownerOf.insert(twins[t].get(), entity);
            texts.push_back(twins[t]);
        }
    }
    TTextAutoMover mover(copy);
    std::vector<TTextAutoMover::TMove> moves;
    for (const auto &text : texts) {
        TTextAutoMover::TMove move;
        if (mover.PlaceText(text, aAddLeader, move))
            moves.push_back(move);
    }
    if (moves.empty())
        return 0;
    std::vector<std::shared_ptr<ICadModelEntity>> changed;
    for (const auto &move : moves)
        if (const auto owner = ownerOf.value(move.Text.get()); owner && std::find(changed.begin(), changed.end(), owner) == changed.end())
            changed.push_back(owner);
    editor->ChangeEditorEntities(changed, [&] {
        for (const auto &move : moves)
            if (const auto live = liveOf.value(move.Text.get()))
                live->Move(TCadPoint3D{move.DX, move.DY, 0});
    });
    // Leaders join the drawing as one import, on the layer of their text.
    const auto leaders = std::dynamic_pointer_cast<ICadModelEntities>(space->CreateEmpty());
    for (const auto &move : moves) {
        if (move.Leader.size() != 3 || !leaders)
            continue;
        const TCadPoint3DArray vertices(move.Leader.begin(), move.Leader.end());
        if (const std::shared_ptr<ICadModelPolyarcEntity> leader = leaders->AddPolyline(vertices))
            leader->Set_LayerName(move.Text->Get_LayerName());
    }
    if (leaders && leaders->Get_Count() > 0)
        editor->ImportEntities(leaders, false, 0);
    return int(moves.size());
}

} // namespace

int MoveTextsApart(bool aOnlySelected, bool aAddLeader)
{
    const TCadConnectionScope connection;
    int moved = 0;
    if (CadPlatform == cadRvxCad) {
        moved = MoveTextsApartInEditor(aOnlySelected, aAddLeader);
    } else if (CadUseOle) {
        std::shared_ptr<ICadModelEntities> selection;
        if (aOnlySelected)
            ReadSelectedCadEntities(selection);
        std::shared_ptr<ICadModelEntities> drawing;
        ReadAllCadEntities(drawing);
        std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
        if (aOnlySelected) {
            std::vector<std::shared_ptr<ICadModelTextEntity>> chosen;
            CollectTextsToMove(selection, chosen);
            QStringList handles;
            for (const auto &text : chosen)
                handles << text->Get_Handle();
            texts = MoveTextsOfCopy(drawing, handles);
        } else {
            CollectTextsToMove(drawing, texts);
        }
        if (!texts.empty()) {
            SetCadBatchMode(true);
            TTextAutoMover mover(drawing);
            try {
                for (const auto &text : texts) {
                    TTextAutoMover::TMove move;
                    if (!mover.PlaceText(text, aAddLeader, move))
                        continue;
                    if (move.Leader.size() == 3) {
                        const double xs[3] = {move.Leader[0].X, move.Leader[1].X, move.Leader[2].X};
                        const double ys[3] = {move.Leader[0].Y, move.Leader[1].Y, move.Leader[2].Y};
                        DrawCadMultiline(xs, ys, 3);
                    }
                    QVariant object;
                    CadHandleToObject(text->Get_Handle(), object);
                    MoveCadEntity(object, move.DX, move.DY, 0);
                    ++moved;
                }
            } catch (...) {
                SetCadBatchMode(false);
                throw;
            }
            SetCadBatchMode(false);
        }
    }
    return moved;
}
