// Polygon building from line segments (see RvxPolygonizer.h). The steps live in RvxPolygonizer_p.h
// so that the grid search can be checked against the all-pairs scan it replaces.
#include "RvxPolygonizer.h"

#include "RvxGeometry.h"
#include "RvxPolygonizer_p.h"
#include "SysErrors.h"
#include "InvariantNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace rvxpoly
{
namespace
{

constexpr double kTol = RvxPolygonizerTolerance;

// ---------------------------------------------------------------------------------------------
// A uniform grid of cells holding segment numbers. Entries are never removed: a segment that
// moved or shrank stays listed where it was, which only adds candidates; every candidate is
// tested with the exact rule of the step, so the grid decides speed and never the result.
// ---------------------------------------------------------------------------------------------

class TCellGrid
{
public:
    TCellGrid(double cellSize, double originX, double originY)
        : fSize(cellSize), fX0(originX), fY0(originY)
    {
    }

    void InsertPoint(int id, double x, double y) { Cell(Col(x), Row(y)).push_back(id); }

    void InsertBox(int id, double xmin, double ymin, double xmax, double ymax)
    {
        for (std::int64_t i = Col(xmin); i <= Col(xmax); ++i)
            for (std::int64_t j = Row(ymin); j <= Row(ymax); ++j)
                Cell(i, j).push_back(id);
    }

    void InsertCorridor(int id, const TRvxVector &v, double margin)
    {
        ForEachCorridorCell(v, margin, [&](std::int64_t i, std::int64_t j) {
            Cell(i, j).push_back(id);
        });
    }

    template <class F> void QueryBox(double xmin, double ymin, double xmax, double ymax, F f) const
    {
        for (std::int64_t i = Col(xmin); i <= Col(xmax); ++i)
            for (std::int64_t j = Row(ymin); j <= Row(ymax); ++j)
                Visit(i, j, f);
    }

    template <class F> void QueryCorridor(const TRvxVector &v, double margin, F f) const
    {
        ForEachCorridorCell(v, margin, [&](std::int64_t i, std::int64_t j) { Visit(i, j, f); });
    }

private:
    std::int64_t Col(double x) const { return static_cast<std::int64_t>(std::floor((x - fX0) / fSize)); }
    std::int64_t Row(double y) const { return static_cast<std::int64_t>(std::floor((y - fY0) / fSize)); }

    static std::uint64_t Key(std::int64_t i, std::int64_t j)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
               static_cast<std::uint32_t>(j);
    }

    std::vector<int> &Cell(std::int64_t i, std::int64_t j) { return fCells[Key(i, j)]; }

    template <class F> void Visit(std::int64_t i, std::int64_t j, F &f) const
    {
        const auto it = fCells.find(Key(i, j));
        if (it != fCells.end())
            for (const int id : it->second)
                f(id);
    }

    // The cells that the segment widened by margin on every side (a box swept along it) meets:
    // column by column, the segment's Y range over the column's X range plus the margin.
    template <class G> void ForEachCorridorCell(const TRvxVector &v, double margin, G g) const
    {
        const double xmin = std::min(v.x1, v.x2), xmax = std::max(v.x1, v.x2);
        const double dx = v.x2 - v.x1, dy = v.y2 - v.y1;
        const std::int64_t c0 = Col(xmin - margin), c1 = Col(xmax + margin);
        for (std::int64_t i = c0; i <= c1; ++i)
        {
            const double cx0 = fX0 + static_cast<double>(i) * fSize - margin;
            const double cx1 = fX0 + static_cast<double>(i + 1) * fSize + margin;
            const double a = std::max(cx0, xmin), b = std::min(cx1, xmax);
            double ylo, yhi;
            if (dx == 0.0 || (i == c0 && i == c1))
            {
                ylo = std::min(v.y1, v.y2);
                yhi = std::max(v.y1, v.y2);
            }
            else
            {
                const double ta = std::clamp((std::min(a, b) - v.x1) / dx, 0.0, 1.0);
                const double tb = std::clamp((std::max(a, b) - v.x1) / dx, 0.0, 1.0);
                const double ya = v.y1 + ta * dy, yb = v.y1 + tb * dy;
                ylo = std::min(ya, yb);
                yhi = std::max(ya, yb);
            }
            for (std::int64_t j = Row(ylo - margin); j <= Row(yhi + margin); ++j)
                g(i, j);
        }
    }

    struct THash
    {
        std::size_t operator()(std::uint64_t k) const
        {
            k ^= k >> 33;
            k *= 0xff51afd7ed558ccdULL;
            k ^= k >> 33;
            return static_cast<std::size_t>(k);
        }
    };

    double fSize, fX0, fY0;
    std::unordered_map<std::uint64_t, std::vector<int>, THash> fCells;
};

// Candidate lists without repeats: a stamp per segment number.
class TCandidates
{
public:
    void Begin(std::size_t count)
    {
        if (fStamp.size() < count)
            fStamp.resize(count, 0);
        ++fRound;
        fIds.clear();
    }
    void Add(int id)
    {
        if (static_cast<std::size_t>(id) >= fStamp.size())
            fStamp.resize(static_cast<std::size_t>(id) + 1, 0);
        if (fStamp[static_cast<std::size_t>(id)] != fRound)
        {
            fStamp[static_cast<std::size_t>(id)] = fRound;
            fIds.push_back(id);
        }
    }
    std::vector<int> &Ids() { return fIds; }

private:
    std::vector<unsigned> fStamp;
    unsigned fRound = 0;
    std::vector<int> fIds;
};

// A cell size near the mean segment length: a query then meets a few cells holding a few
// entries. Bounded below so that a cell always exceeds the tolerances, and above by the extent.
TCellGrid MakeGrid(const TRvxVectorList &L)
{
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0, sum = 0;
    bool first = true;
    for (const TRvxVector &v : L)
    {
        const double lx = std::min(v.x1, v.x2), hx = std::max(v.x1, v.x2);
        const double ly = std::min(v.y1, v.y2), hy = std::max(v.y1, v.y2);
        if (first)
        {
            xmin = lx, xmax = hx, ymin = ly, ymax = hy;
            first = false;
        }
        xmin = std::min(xmin, lx), xmax = std::max(xmax, hx);
        ymin = std::min(ymin, ly), ymax = std::max(ymax, hy);
        sum += std::hypot(v.x2 - v.x1, v.y2 - v.y1);
    }
    const double extent = std::max(xmax - xmin, ymax - ymin);
    double size = L.empty() ? 1.0 : sum / static_cast<double>(L.size());
    // A segment across the whole extent then meets at most about 4 * sqrt(n) cells per axis.
    const double across = 4 * std::sqrt(static_cast<double>(L.size())) + 1;
    size = std::max({size, 10 * kTol, extent / across});
    return TCellGrid(size, xmin, ymin);
}

bool SamePoint(double x1, double y1, double x2, double y2)
{
    return x1 == x2 && y1 == y2;
}

// Drops the items whose flag is set, keeping the others in their order.
template <class T>
void RemoveFlagged(std::vector<T> &aItems, const std::vector<char> &aFlags)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < aItems.size(); ++i)
        if (!aFlags[i])
            aItems[k++] = aItems[i];
    aItems.resize(k);
}

// ---------------------------------------------------------------------------------------------
// Snapping and splitting where a segment's first end touches another segment
// ---------------------------------------------------------------------------------------------

// One pair of the snapping pass: q's ends snap onto p's ends, then p is split where q's first end
// touches it. Returns whether p was split (the new piece is appended to L).
bool SnapAndTouch(TRvxVectorList &L, int p, int q, bool &changed, TCellGrid *grid)
{
    TRvxVector &P = L[static_cast<std::size_t>(p)];
    TRvxVector &Q = L[static_cast<std::size_t>(q)];
    auto snap = [&](double &qx, double &qy, double px, double py) {
        if (Distance2D(qx, qy, px, py) <= kTol && (qx != px || qy != py))
        {
            qx = px;
            qy = py;
            changed = true;
            if (grid)
                grid->InsertPoint(q, px, py);
        }
    };
    snap(Q.x1, Q.y1, P.x1, P.y1);
    snap(Q.x2, Q.y2, P.x1, P.y1);
    snap(Q.x1, Q.y1, P.x2, P.y2);
    snap(Q.x2, Q.y2, P.x2, P.y2);

    double station, offset;
    LineStationOffset(P.x1, P.y1, P.x2, P.y2, Q.x1, Q.y1, station, offset);
    const double length = Distance2D(P.x1, P.y1, P.x2, P.y2);
    if (!(station > kTol && station < length - kTol && std::fabs(offset) <= kTol))
        return false;
    double fx, fy;
    PointAlongSegment(P.x1, P.y1, P.x2, P.y2, station, fx, fy);
    const TRvxVector piece{P.x1, P.y1, fx, fy, false, false};
    P.x1 = fx;
    P.y1 = fy;
    changed = true;
    L.push_back(piece); // P and Q are not used past this point
    if (grid)
    {
        grid->InsertPoint(p, fx, fy);
        const int id = static_cast<int>(L.size()) - 1;
        grid->InsertPoint(id, piece.x1, piece.y1);
        grid->InsertPoint(id, piece.x2, piece.y2);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Splitting at crossings
// ---------------------------------------------------------------------------------------------

// One pair of the crossing pass: p is split where e's line crosses it (at e's end when the
// crossing lies within the tolerance of that end). Returns whether p was split.
bool SplitAtCrossing(TRvxVectorList &L, int e, int p)
{
    if (e == p)
        return false;
    const TRvxVector E = L[static_cast<std::size_t>(e)];
    TRvxVector &P = L[static_cast<std::size_t>(p)];
    if (SamePoint(E.x1, E.y1, P.x1, P.y1) || SamePoint(E.x1, E.y1, P.x2, P.y2) ||
        SamePoint(E.x2, E.y2, P.x1, P.y1) || SamePoint(E.x2, E.y2, P.x2, P.y2))
        return false;
    // A split point lies in p's box and within the tolerance of e's box: boxes apart, no split.
    const double m = 1.01 * kTol;
    if (std::max(P.x1, P.x2) < std::min(E.x1, E.x2) - m ||
        std::min(P.x1, P.x2) > std::max(E.x1, E.x2) + m ||
        std::max(P.y1, P.y2) < std::min(E.y1, E.y2) - m ||
        std::min(P.y1, P.y2) > std::max(E.y1, E.y2) + m)
        return false;
    long double x, y;
    int status;
    LinesIntersectionExt(E.x1, E.y1, E.x2, E.y2, P.x1, P.y1, P.x2, P.y2, x, y, status);
    if (status != RvxLinesMeet && status != RvxLinesMeetOnSecond)
        return false;
    if (Distance2DExt(x, y, P.x1, P.y1) < kTol || Distance2DExt(x, y, P.x2, P.y2) < kTol)
        return false;
    double sx = static_cast<double>(x), sy = static_cast<double>(y);
    if (Distance2DExt(x, y, E.x1, E.y1) <= kTol)
    {
        sx = E.x1, sy = E.y1;
        status = RvxLinesMeet;
    }
    else if (Distance2DExt(x, y, E.x2, E.y2) <= kTol)
    {
        sx = E.x2, sy = E.y2;
        status = RvxLinesMeet;
    }
    if (status != RvxLinesMeet)
        return false;
    const TRvxVector piece{sx, sy, P.x2, P.y2, false, false};
    P.x2 = sx;
    P.y2 = sy;
    L.push_back(piece);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Ring tracing
// ---------------------------------------------------------------------------------------------

struct TPointKey
{
    double x, y;
    bool operator==(const TPointKey &o) const { return x == o.x && y == o.y; }
};

struct TPointKeyHash
{
    std::size_t operator()(const TPointKey &k) const
    {
        // -0 and +0 are the same position: fold them before hashing the bits.
        const double x = k.x == 0.0 ? 0.0 : k.x, y = k.y == 0.0 ? 0.0 : k.y;
        std::uint64_t a, b;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        a ^= b * 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2);
        a ^= a >> 33;
        a *= 0xff51afd7ed558ccdULL;
        a ^= a >> 33;
        return static_cast<std::size_t>(a);
    }
};

struct TIncidence
{
    int segment;
    bool atFirstEnd;
};

// The segments meeting at each exact position, in list order (first end before second end).
using TJointMap = std::unordered_map<TPointKey, std::vector<TIncidence>, TPointKeyHash>;

TJointMap MakeJoints(const TRvxVectorList &L)
{
    TJointMap joints;
    joints.reserve(L.size() * 2);
    for (int i = 0; i < static_cast<int>(L.size()); ++i)
    {
        const TRvxVector &v = L[static_cast<std::size_t>(i)];
        joints[{v.x1, v.y1}].push_back({i, true});
        joints[{v.x2, v.y2}].push_back({i, false});
    }
    return joints;
}

// The segment that continues a walk arriving at J from F: the smallest counter-clockwise turn from
// its direction to J->F; the first in list order among equal turns. -1 when none.
int FindNextSegment(const TRvxVectorList &L, const TJointMap *joints, int s, double Jx, double Jy,
                    double Fx, double Fy, bool &forward)
{
    long double best = 10;
    int result = -1;
    auto consider = [&](int j, bool atFirst) {
        const TRvxVector &v = L[static_cast<std::size_t>(j)];
        const double ox = atFirst ? v.x2 : v.x1, oy = atFirst ? v.y2 : v.y1;
        const long double a = SweepAngleExt(ox, oy, Fx, Fy, Jx, Jy);
        if (a < best)
        {
            best = a;
            result = j;
            forward = atFirst;
        }
    };
    if (joints)
    {
        const auto it = joints->find({Jx, Jy});
        if (it != joints->end())
            for (const TIncidence &inc : it->second)
                if (inc.segment != s)
                    consider(inc.segment, inc.atFirstEnd);
    }
    else
    {
        for (int j = 0; j < static_cast<int>(L.size()); ++j)
        {
            if (j == s)
                continue;
            const TRvxVector &v = L[static_cast<std::size_t>(j)];
            if (SamePoint(v.x1, v.y1, Jx, Jy))
                consider(j, true);
            if (SamePoint(v.x2, v.y2, Jx, Jy))
                consider(j, false);
        }
    }
    return result;
}

struct TBox
{
    double xmin, ymin, xmax, ymax;
};

TBox OutlineBox(const TPolygonWithHoles &P)
{
    double zmin, zmax;
    TBox b{};
    P.Outline.GetBoundingBox(b.xmin, b.ymin, zmin, b.xmax, b.ymax, zmax);
    return b;
}

// Inner's box within Outer's box, with a hair of slack for the rounding of the crossing test.
bool BoxWithin(const TBox &inner, const TBox &outer)
{
    const double eps =
        1e-9 * (1 + std::max({std::fabs(outer.xmin), std::fabs(outer.xmax), std::fabs(outer.ymin),
                              std::fabs(outer.ymax)}));
    return inner.xmin >= outer.xmin - eps && inner.xmax <= outer.xmax + eps &&
           inner.ymin >= outer.ymin - eps && inner.ymax <= outer.ymax + eps;
}

} // namespace

bool SameSegmentWithin(const TRvxVector &a, const TRvxVector &b)
{
    return (std::fabs(a.x1 - b.x1) < kTol && std::fabs(a.y1 - b.y1) < kTol &&
            std::fabs(a.x2 - b.x2) < kTol && std::fabs(a.y2 - b.y2) < kTol) ||
           (std::fabs(a.x1 - b.x2) < kTol && std::fabs(a.y1 - b.y2) < kTol &&
            std::fabs(a.x2 - b.x1) < kTol && std::fabs(a.y2 - b.y1) < kTol);
}

void RemoveShortSegments(TRvxVectorList &L)
{
    std::erase_if(L, [](const TRvxVector &v) { return Distance2D(v.x1, v.y1, v.x2, v.y2) < kTol; });
}

void RemoveDuplicateSegments(TRvxVectorList &L, TSearch s)
{
    const int n = static_cast<int>(L.size());
    if (s == TSearch::AllPairs)
    {
        for (int i = n - 2; i >= 0; --i)
            for (int j = static_cast<int>(L.size()) - 1; j > i; --j)
                if (SameSegmentWithin(L[static_cast<std::size_t>(i)], L[static_cast<std::size_t>(j)]))
                    L.erase(L.begin() + j);
        return;
    }
    // A segment goes exactly when some earlier segment equals it: each earlier segment is still
    // in the list when the scan above compares it with the later ones.
    TCellGrid grid = MakeGrid(L);
    for (int i = 0; i < n; ++i)
        grid.InsertPoint(i, L[static_cast<std::size_t>(i)].x1, L[static_cast<std::size_t>(i)].y1);
    std::vector<char> drop(static_cast<std::size_t>(n), 0);
    for (int j = 0; j < n; ++j)
    {
        const TRvxVector &b = L[static_cast<std::size_t>(j)];
        bool same = false;
        auto test = [&](int i) {
            if (!same && i < j && SameSegmentWithin(L[static_cast<std::size_t>(i)], b))
                same = true;
        };
        grid.QueryBox(b.x1 - kTol, b.y1 - kTol, b.x1 + kTol, b.y1 + kTol, test);
        grid.QueryBox(b.x2 - kTol, b.y2 - kTol, b.x2 + kTol, b.y2 + kTol, test);
        drop[static_cast<std::size_t>(j)] = same;
    }
    RemoveFlagged(L, drop);
}

bool SnapAndSplitAtEnds(TRvxVectorList &L, TSearch s)
{
    bool changed = false;
    bool split;
    if (s == TSearch::AllPairs)
    {
        do
        {
            split = false;
            for (int p = static_cast<int>(L.size()) - 1; p >= 0; --p)
                for (int q = static_cast<int>(L.size()) - 1; q >= 0; --q)
                    if (q != p && SnapAndTouch(L, p, q, changed, nullptr))
                        split = true;
        } while (split);
        return changed;
    }
    // Only a segment with an end within the tolerance of p can snap to p or split it; p only
    // shrinks while it is compared and other segments move only as q, so the candidates found
    // for p at the start of its round hold every pair the full scan would act on.
    TCellGrid grid = MakeGrid(L);
    for (int i = 0; i < static_cast<int>(L.size()); ++i)
    {
        grid.InsertPoint(i, L[static_cast<std::size_t>(i)].x1, L[static_cast<std::size_t>(i)].y1);
        grid.InsertPoint(i, L[static_cast<std::size_t>(i)].x2, L[static_cast<std::size_t>(i)].y2);
    }
    TCandidates cand;
    do
    {
        split = false;
        for (int p = static_cast<int>(L.size()) - 1; p >= 0; --p)
        {
            const int count = static_cast<int>(L.size());
            cand.Begin(L.size());
            grid.QueryCorridor(L[static_cast<std::size_t>(p)], 2 * kTol, [&](int id) {
                if (id != p && id < count)
                    cand.Add(id);
            });
            std::vector<int> &ids = cand.Ids();
            std::sort(ids.begin(), ids.end(), std::greater<int>());
            for (const int q : ids)
                if (SnapAndTouch(L, p, q, changed, &grid))
                    split = true;
        }
    } while (split);
    return changed;
}

bool SplitAtCrossings(TRvxVectorList &L, TSearch s)
{
    bool any = false;
    for (TRvxVector &v : L)
        v.BackwardMark = false;
    if (s == TSearch::AllPairs)
    {
        bool restart;
        do
        {
            restart = false;
            for (int e = 0; e < static_cast<int>(L.size()) && !restart; ++e)
            {
                if (L[static_cast<std::size_t>(e)].BackwardMark)
                    continue;
                for (int p = 0; p < static_cast<int>(L.size()); ++p)
                    if (SplitAtCrossing(L, e, p))
                    {
                        restart = true;
                        any = true;
                        break;
                    }
                if (!restart)
                    L[static_cast<std::size_t>(e)].BackwardMark = true;
            }
        } while (restart);
    }
    else
    {
        // After a split the scan starts again from the first segment; every segment before e is
        // done by then and the pairs of e with the segments before p are unchanged, so going on
        // with p itself and then the later segments (new pieces last) gives the same splits.
        // Only a segment passing within the tolerance of e can be split by it.
        TCellGrid grid = MakeGrid(L);
        constexpr double reg = kTol; // slack for crossings computed a hair off the segment
        for (int i = 0; i < static_cast<int>(L.size()); ++i)
            grid.InsertCorridor(i, L[static_cast<std::size_t>(i)], reg);
        TCandidates cand;
        for (int e = 0; e < static_cast<int>(L.size()); ++e)
        {
            if (L[static_cast<std::size_t>(e)].BackwardMark)
                continue;
            const int count = static_cast<int>(L.size());
            cand.Begin(L.size());
            grid.QueryCorridor(L[static_cast<std::size_t>(e)], 2 * kTol + reg, [&](int id) {
                if (id != e)
                    cand.Add(id);
            });
            std::vector<int> ids = cand.Ids();
            std::sort(ids.begin(), ids.end());
            auto visit = [&](int p) {
                while (SplitAtCrossing(L, e, p))
                {
                    any = true;
                    const int id = static_cast<int>(L.size()) - 1;
                    grid.InsertCorridor(id, L[static_cast<std::size_t>(id)], reg);
                }
            };
            for (const int p : ids)
                visit(p);
            for (int p = count; p < static_cast<int>(L.size()); ++p)
                visit(p);
            L[static_cast<std::size_t>(e)].BackwardMark = true;
        }
    }
    for (TRvxVector &v : L)
        v.BackwardMark = false;
    return any;
}

void RemoveDanglingSegments(TRvxVectorList &L, TSearch s)
{
    if (s == TSearch::AllPairs)
    {
        auto HasNeighbourAtEnd = [&](int i, double x, double y) {
            for (int j = 0; j < static_cast<int>(L.size()); ++j)
                if (j != i && (SamePoint(L[static_cast<std::size_t>(j)].x1,
                                         L[static_cast<std::size_t>(j)].y1, x, y) ||
                               SamePoint(L[static_cast<std::size_t>(j)].x2,
                                         L[static_cast<std::size_t>(j)].y2, x, y)))
                    return true;
            return false;
        };
        bool removed;
        do
        {
            removed = false;
            for (int i = static_cast<int>(L.size()) - 1; i >= 0; --i)
            {
                const TRvxVector v = L[static_cast<std::size_t>(i)];
                if (!HasNeighbourAtEnd(i, v.x1, v.y1) || !HasNeighbourAtEnd(i, v.x2, v.y2))
                {
                    L.erase(L.begin() + i);
                    removed = true;
                }
            }
        } while (removed);
        return;
    }
    // What survives repeated removal is the largest set of segments whose every end is shared
    // within the set, whatever the order of removal: peel with a queue and keep the list order.
    const int n = static_cast<int>(L.size());
    std::unordered_map<TPointKey, int, TPointKeyHash> count;
    count.reserve(L.size() * 2);
    for (const TRvxVector &v : L)
    {
        ++count[{v.x1, v.y1}];
        ++count[{v.x2, v.y2}];
    }
    const TJointMap joints = MakeJoints(L);
    std::vector<char> gone(static_cast<std::size_t>(n), 0);
    auto dangling = [&](int i) {
        const TRvxVector &v = L[static_cast<std::size_t>(i)];
        const int self = SamePoint(v.x1, v.y1, v.x2, v.y2) ? 2 : 1;
        return count[{v.x1, v.y1}] - self < 1 || count[{v.x2, v.y2}] - self < 1;
    };
    std::vector<int> queue;
    for (int i = 0; i < n; ++i)
        if (dangling(i))
        {
            gone[static_cast<std::size_t>(i)] = 1;
            queue.push_back(i);
        }
    while (!queue.empty())
    {
        const int i = queue.back();
        queue.pop_back();
        const TRvxVector &v = L[static_cast<std::size_t>(i)];
        --count[{v.x1, v.y1}];
        --count[{v.x2, v.y2}];
        for (const TPointKey k : {TPointKey{v.x1, v.y1}, TPointKey{v.x2, v.y2}})
            for (const TIncidence &inc : joints.at(k))
                if (!gone[static_cast<std::size_t>(inc.segment)] && dangling(inc.segment))
                {
                    gone[static_cast<std::size_t>(inc.segment)] = 1;
                    queue.push_back(inc.segment);
                }
    }
    RemoveFlagged(L, gone);
}

TPolygonWithHolesList TraceRings(TRvxVectorList &L, TSearch s)
{
    TPolygonWithHolesList result;
    const int n = static_cast<int>(L.size());
    TJointMap joints;
    if (s == TSearch::Grid)
        joints = MakeJoints(L);
    // The walk of the ring that a directed segment bounds returns to its start; where equal turns
    // or degenerate pieces break that, a directed segment met twice in one walk ends it unkept.
    std::vector<int> seen(static_cast<std::size_t>(2 * n), -1);
    int walk = 0;
    std::vector<double> X, Y;
    for (int K = 0; K < n; ++K)
    {
        while (!(L[static_cast<std::size_t>(K)].ForwardMark &&
                 L[static_cast<std::size_t>(K)].BackwardMark))
        {
            ++walk;
            X.clear();
            Y.clear();
            long double sum = 0;
            int cur = K;
            bool fwd = !L[static_cast<std::size_t>(K)].ForwardMark;
            bool broken = false;
            for (;;)
            {
                TRvxVector &v = L[static_cast<std::size_t>(cur)];
                seen[static_cast<std::size_t>(2 * cur + (fwd ? 0 : 1))] = walk;
                (fwd ? v.ForwardMark : v.BackwardMark) = true;
                const double ex = fwd ? v.x1 : v.x2, ey = fwd ? v.y1 : v.y2;
                const double jx = fwd ? v.x2 : v.x1, jy = fwd ? v.y2 : v.y1;
                X.push_back(ex);
                Y.push_back(ey);
                const std::size_t m = X.size();
                if (m >= 3)
                    sum += SweepAngleExt(X[m - 1], Y[m - 1], X[m - 3], Y[m - 3], X[m - 2], Y[m - 2]);
                bool nextFwd = true;
                const int next =
                    FindNextSegment(L, s == TSearch::Grid ? &joints : nullptr, cur, jx, jy, ex, ey, nextFwd);
                if (next < 0)
                {
                    broken = true;
                    break;
                }
                if (next == K)
                    break;
                if (seen[static_cast<std::size_t>(2 * next + (nextFwd ? 0 : 1))] == walk)
                {
                    broken = true;
                    break;
                }
                cur = next;
                fwd = nextFwd;
            }
            const std::size_t m = X.size();
            // Fewer than three corners bound no area.
            if (broken || m < 3)
                continue;
            sum += SweepAngleExt(X[0], Y[0], X[m - 2], Y[m - 2], X[m - 1], Y[m - 1]);
            sum += SweepAngleExt(X[1], Y[1], X[m - 1], Y[m - 1], X[0], Y[0]);
            const long double degrees = std::nearbyint(sum * 180 / std::numbers::pi_v<long double>);
            // A face walked counter-clockwise has the angle sum of a simple polygon; the outer
            // boundary of a connected network has (n + 2) * 180.
            if (degrees != static_cast<long double>((static_cast<long long>(m) - 2) * 180))
                continue;
            auto poly = std::make_unique<TPolygonWithHoles>();
            poly->Outline.SetCapacity(static_cast<int>(m));
            for (std::size_t k = 0; k < m; ++k)
                poly->Outline.AddPoint(X[k], Y[k], 0.0);
            result.push_back(std::move(poly));
        }
    }
    return result;
}

void AssignHoles(TPolygonWithHolesList &Polygons, TSearch s)
{
    const int n = static_cast<int>(Polygons.size());
    if (s == TSearch::AllPairs)
    {
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (b != a && IsPolygonInsidePolygon(*Polygons[static_cast<std::size_t>(b)],
                                                     *Polygons[static_cast<std::size_t>(a)]))
                    Polygons[static_cast<std::size_t>(a)]->Holes.push_back(
                        Polygons[static_cast<std::size_t>(b)].get());
        for (auto &A : Polygons)
        {
            auto &H = A->Holes;
            bool again = true;
            while (again)
            {
                again = false;
                for (std::size_t i = 0; i < H.size() && !again; ++i)
                    for (std::size_t j = 0; j < H.size(); ++j)
                        if (j != i && IsPolygonInsidePolygon(*H[j], *H[i]))
                        {
                            H.erase(H.begin() + static_cast<std::ptrdiff_t>(j));
                            again = true;
                            break;
                        }
            }
        }
        return;
    }
    if (n == 0)
        return;
    // A polygon inside A has its first corner inside A's box: a grid of first corners gives the
    // candidates, tested in list order as the full scan does.
    std::vector<TBox> boxes(static_cast<std::size_t>(n));
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    for (int i = 0; i < n; ++i)
    {
        boxes[static_cast<std::size_t>(i)] = OutlineBox(*Polygons[static_cast<std::size_t>(i)]);
        const TBox &b = boxes[static_cast<std::size_t>(i)];
        xmin = i ? std::min(xmin, b.xmin) : b.xmin;
        ymin = i ? std::min(ymin, b.ymin) : b.ymin;
        xmax = i ? std::max(xmax, b.xmax) : b.xmax;
        ymax = i ? std::max(ymax, b.ymax) : b.ymax;
    }
    const double extent = std::max({xmax - xmin, ymax - ymin, 10 * kTol});
    TCellGrid grid(extent / std::max(1.0, std::sqrt(static_cast<double>(n))), xmin, ymin);
    for (int i = 0; i < n; ++i)
        grid.InsertPoint(i, Polygons[static_cast<std::size_t>(i)]->Outline.GetX(0),
                         Polygons[static_cast<std::size_t>(i)]->Outline.GetY(0));
    TCandidates cand;
    for (int a = 0; a < n; ++a)
    {
        const TBox &A = boxes[static_cast<std::size_t>(a)];
        cand.Begin(static_cast<std::size_t>(n));
        const double eps = 1e-9 * (1 + std::max({std::fabs(A.xmin), std::fabs(A.xmax),
                                                 std::fabs(A.ymin), std::fabs(A.ymax)}));
        grid.QueryBox(A.xmin - eps, A.ymin - eps, A.xmax + eps, A.ymax + eps, [&](int b) {
            if (b != a && BoxWithin(boxes[static_cast<std::size_t>(b)], A))
                cand.Add(b);
        });
        std::vector<int> &ids = cand.Ids();
        std::sort(ids.begin(), ids.end());
        for (const int b : ids)
            if (IsPolygonInsidePolygon(*Polygons[static_cast<std::size_t>(b)],
                                       *Polygons[static_cast<std::size_t>(a)]))
                Polygons[static_cast<std::size_t>(a)]->Holes.push_back(
                    Polygons[static_cast<std::size_t>(b)].get());
    }
    // Dropping a hole never makes another pair match, so one ordered sweep removes what the
    // repeated search removes.
    for (auto &A : Polygons)
    {
        auto &H = A->Holes;
        if (H.size() < 2)
            continue;
        std::vector<TBox> hb(H.size());
        for (std::size_t i = 0; i < H.size(); ++i)
            hb[i] = OutlineBox(*H[i]);
        std::vector<char> gone(H.size(), 0);
        for (std::size_t i = 0; i < H.size(); ++i)
        {
            if (gone[i])
                continue;
            for (std::size_t j = 0; j < H.size(); ++j)
                if (j != i && !gone[j] && BoxWithin(hb[j], hb[i]) &&
                    IsPolygonInsidePolygon(*H[j], *H[i]))
                    gone[j] = 1;
        }
        RemoveFlagged(H, gone);
    }
}

void CreatePolygons(TRvxPolygonizer &P, TSearch s)
{
    P.ResultPolygonsList.reset();
    TRvxVectorList &L = P.SrcVectorList;
    // Marks left by an earlier run would count as walked: every run starts clean.
    for (TRvxVector &v : L)
        v.BackwardMark = v.ForwardMark = false;
    if (L.size() < 3)
        return;
    RemoveShortSegments(L);
    if (L.size() < 3)
        return;
    RemoveDuplicateSegments(L, s);
    bool changed = SnapAndSplitAtEnds(L, s);
    changed = SplitAtCrossings(L, s) || changed;
    // Snapping alone can also shorten a segment to nothing or make two segments equal.
    if (changed)
    {
        RemoveShortSegments(L);
        if (L.size() < 3)
            return;
        RemoveDuplicateSegments(L, s);
        if (L.size() < 3)
            return;
    }
    RemoveDanglingSegments(L, s);
    TPolygonWithHolesList polygons = TraceRings(L, s);
    AssignHoles(polygons, s);
    if (!polygons.empty())
        P.ResultPolygonsList = std::make_unique<TPolygonWithHolesList>(std::move(polygons));
}

} // namespace rvxpoly

// ---------------------------------------------------------------------------------------------
// TRvxPolygonizer
// ---------------------------------------------------------------------------------------------

TRvxPolygonizer::TRvxPolygonizer() = default;
TRvxPolygonizer::~TRvxPolygonizer() = default;

void TRvxPolygonizer::AddVector(const TCadPoint3D &Point1, const TCadPoint3D &Point2)
{
    AddVector(Point1.X, Point1.Y, Point2.X, Point2.Y);
}

void TRvxPolygonizer::AddVector(double x1, double y1, double x2, double y2)
{
    SrcVectorList.push_back({RoundToDigits(x1, -4), RoundToDigits(y1, -4), RoundToDigits(x2, -4),
                             RoundToDigits(y2, -4), false, false});
}

void TRvxPolygonizer::AddVectors(const std::shared_ptr<IPoint3DList> &Vertices, bool IsClosed)
{
    const int n = Vertices ? Vertices->Count() : 0;
    for (int i = 0; i + 1 < n; ++i)
        AddVector(Vertices->GetX(i), Vertices->GetY(i), Vertices->GetX(i + 1),
                  Vertices->GetY(i + 1));
    if (IsClosed && n > 0)
        AddVector(Vertices->GetX(n - 1), Vertices->GetY(n - 1), Vertices->GetX(0),
                  Vertices->GetY(0));
}

void TRvxPolygonizer::AddVectorsOrSubstarctIfExists(const std::shared_ptr<IPoint3DList> &Vectors)
{
    const int n = Vectors ? Vectors->Count() : 0;
    for (int a = n - 1; a >= 0; --a)
    {
        const int b = a > 0 ? a - 1 : n - 1;
        const TRvxVector v{RoundToDigits(Vectors->GetX(a), -4), RoundToDigits(Vectors->GetY(a), -4),
                           RoundToDigits(Vectors->GetX(b), -4), RoundToDigits(Vectors->GetY(b), -4),
                           false, false};
        const auto it = std::find_if(SrcVectorList.begin(), SrcVectorList.end(),
                                     [&](const TRvxVector &w) { return rvxpoly::SameSegmentWithin(w, v); });
        if (it != SrcVectorList.end())
            SrcVectorList.erase(it);
        else
            SrcVectorList.push_back(v);
    }
}

void TRvxPolygonizer::CreatePolygons()
{
    rvxpoly::CreatePolygons(*this, rvxpoly::TSearch::Grid);
}

void TRvxPolygonizer::CreateJoinPolygons()
{
    CreatePolygons();
    if (!ResultPolygonsList || ResultPolygonsList->size() < 2)
        return;
    SrcVectorList.clear();
    for (const auto &polygon : *ResultPolygonsList)
        AddVectorsOrSubstarctIfExists(polygon->Outline.AsIPointList());
    CreatePolygons();
}

void TRvxPolygonizer::DeletePolygon(int Index)
{
    if (!ResultPolygonsList || Index < 0 || Index >= static_cast<int>(ResultPolygonsList->size()))
        throw EListError(Index);
    const TPolygonWithHoles *gone = (*ResultPolygonsList)[static_cast<std::size_t>(Index)].get();
    for (const auto &polygon : *ResultPolygonsList)
        std::erase(polygon->Holes, gone);
    ResultPolygonsList->erase(ResultPolygonsList->begin() + Index);
}

bool IsPointInPolygonWithHoles(const TPolygonWithHoles &Polygon, bool CheckHoles, double X,
                               double Y)
{
    if (!Polygon.Outline.IsPointInPolygon(X, Y))
        return false;
    if (CheckHoles)
        for (const TPolygonWithHoles *hole : Polygon.Holes)
            if (hole->Outline.IsPointInPolygon(X, Y))
                return false;
    return true;
}

bool IsPolygonInsidePolygon(const TPolygonWithHoles &Inner, const TPolygonWithHoles &Outer)
{
    for (int i = 0; i < Inner.Outline.Count(); ++i)
        if (!Outer.Outline.IsPointInPolygon(Inner.Outline.GetX(i), Inner.Outline.GetY(i)))
            return false;
    return true;
}
