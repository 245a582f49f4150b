// Centre line of an elongated polygon: the ring is cut into two sides, rungs join every vertex to
// the opposite side, duplicate and crossing rungs go, and the rungs' midpoints ordered along the
// first side are a candidate; the longest acceptable candidate over the cuts wins.
#include "CadTypesTools.h"

#include "PointListImpl.h"
#include "RvxGeometry.h"

#include <chrono>
#include <cmath>

namespace
{

// Rungs shorter than this are taken as they are; it is also the gap kept from the own side.
constexpr double kRungNear = 0.01;
// How far the candidate's ends are pulled in, so that they lie inside the polygon.
constexpr double kEndPullIn = 0.0001;
// The search gives up after this long and keeps the best candidate so far.
constexpr long long kBudgetMs = 20000;

struct TRung
{
    double ax, ay, bx, by, z;
    bool removed = false;
};

using TSide = std::vector<double>;

// The rung test of vertex V of its own side against the other side.
bool RungFrom(double vx, double vy, const TSide &OX, const TSide &OY, int ownCount,
              const TSide &PX, const TSide &PY, int otherCount, double &fx, double &fy)
{
    const TDoubleSpan px(PX.data(), static_cast<std::size_t>(otherCount));
    const TDoubleSpan py(PY.data(), static_cast<std::size_t>(otherCount));
    const int w = NearestVertexIndex(px, py, vx, vy); // one-based
    if (w < 1)
        return false;
    const double wx = PX[static_cast<std::size_t>(w - 1)], wy = PY[static_cast<std::size_t>(w - 1)];
    if (ClosestPointOnPolyline(vx, vy, px, py, otherCount, fx, fy) < 0 ||
        Distance2D(vx, vy, fx, fy) > 0.7 * Distance2D(vx, vy, wx, wy))
    {
        fx = wx;
        fy = wy;
    }
    const double t = Distance2D(vx, vy, fx, fy);
    if (t < kRungNear)
        return true;
    double qx, qy;
    PointAlongSegment(vx, vy, fx, fy, kRungNear, qx, qy);
    for (int k = 1; k < ownCount; ++k)
    {
        long double x, y;
        int status;
        LinesIntersectionExt(OX[static_cast<std::size_t>(k - 1)], OY[static_cast<std::size_t>(k - 1)],
                             OX[static_cast<std::size_t>(k)], OY[static_cast<std::size_t>(k)], qx, qy,
                             fx, fy, x, y, status);
        if (status == RvxLinesMeet)
            return false;
    }
    for (int k = 0; k < ownCount; ++k)
    {
        double station, offset;
        LineStationOffset(vx, vy, fx, fy, OX[static_cast<std::size_t>(k)],
                          OY[static_cast<std::size_t>(k)], station, offset);
        if (kRungNear < station && station < t - kRungNear && std::fabs(offset) < 0.2 * t)
            return false;
    }
    return true;
}

} // namespace

int CenterLineOfSides(std::span<const double> AX, std::span<const double> AY,
                      std::span<const double> AZ, int ACount, std::span<const double> BX,
                      std::span<const double> BY, std::span<const double> BZ, int BCount,
                      TDynDoubleArray &CX, TDynDoubleArray &CY, TDynDoubleArray &CZ)
{
    const auto take = [](std::span<const double> s, int n) {
        return TSide(s.begin(), s.begin() + std::min<std::ptrdiff_t>(n, std::ssize(s)));
    };
    ACount = std::max(0, std::min({ACount, static_cast<int>(AX.size()), static_cast<int>(AY.size()),
                                   static_cast<int>(AZ.size())}));
    BCount = std::max(0, std::min({BCount, static_cast<int>(BX.size()), static_cast<int>(BY.size()),
                                   static_cast<int>(BZ.size())}));
    const TSide ax = take(AX, ACount), ay = take(AY, ACount), az = take(AZ, ACount);
    TSide bx = take(BX, BCount), by = take(BY, BCount), bz = take(BZ, BCount);
    CX.clear();
    CY.clear();
    CZ.clear();

    // 1. Both sides run the same way (A tested against B as the reference).
    if (!IsSameDirection(ax, ay, bx, by))
    {
        ReverseDoubleArray(bx, BCount);
        ReverseDoubleArray(by, BCount);
        ReverseDoubleArray(bz, BCount);
    }

    // 2. Rungs from the vertices of A, then from those of B; stored as (on A, on B).
    std::vector<TRung> rungs;
    for (int i = 0; i < ACount; ++i)
    {
        double fx, fy;
        const std::size_t k = static_cast<std::size_t>(i);
        if (RungFrom(ax[k], ay[k], ax, ay, ACount, bx, by, BCount, fx, fy))
            rungs.push_back({ax[k], ay[k], fx, fy, az[k]});
    }
    for (int i = 0; i < BCount; ++i)
    {
        double fx, fy;
        const std::size_t k = static_cast<std::size_t>(i);
        if (RungFrom(bx[k], by[k], bx, by, BCount, ax, ay, ACount, fx, fy))
            rungs.push_back({fx, fy, bx[k], by[k], bz[k]});
    }
    // 3. Where the sides cross, a rung of no length at height 0.
    for (int i = 1; i < ACount; ++i)
        for (int j = 1; j < BCount; ++j)
        {
            long double x, y;
            int status;
            const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
            LinesIntersectionExt(ax[a - 1], ay[a - 1], ax[a], ay[a], bx[b - 1], by[b - 1], bx[b], by[b],
                                 x, y, status);
            if (status == RvxLinesMeet)
                rungs.push_back({static_cast<double>(x), static_cast<double>(y), static_cast<double>(x),
                                 static_cast<double>(y), 0.0});
        }
    const std::size_t n = rungs.size();
    // 4. Duplicates.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (!rungs[i].removed && !rungs[j].removed &&
                Distance2D(rungs[i].ax, rungs[i].ay, rungs[j].ax, rungs[j].ay) < kRungNear &&
                Distance2D(rungs[i].bx, rungs[i].by, rungs[j].bx, rungs[j].by) < kRungNear)
                rungs[j].removed = true;
    // 5. Of two crossing rungs the longer goes; rungs are shortened a hair at both ends first so
    // that rungs sharing an end do not count as crossing.
    auto shortened = [](const TRung &r, double &x1, double &y1, double &x2, double &y2) {
        PointAlongSegment(r.ax, r.ay, r.bx, r.by, RvxGeomTolerance, x1, y1);
        PointAlongSegment(r.bx, r.by, r.ax, r.ay, RvxGeomTolerance, x2, y2);
    };
    bool removed = true;
    while (removed)
    {
        removed = false;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (rungs[i].removed)
                continue;
            // Rung i stays in this pass's comparisons even once it has been removed.
            for (std::size_t j = i + 1; j < n; ++j)
            {
                if (rungs[j].removed)
                    continue;
                double i1x, i1y, i2x, i2y, j1x, j1y, j2x, j2y;
                shortened(rungs[i], i1x, i1y, i2x, i2y);
                shortened(rungs[j], j1x, j1y, j2x, j2y);
                long double x, y;
                int status;
                LinesIntersectionExt(i1x, i1y, i2x, i2y, j1x, j1y, j2x, j2y, x, y, status);
                if (status != RvxLinesMeet)
                    continue;
                const double li = Distance2D(rungs[i].ax, rungs[i].ay, rungs[i].bx, rungs[i].by);
                const double lj = Distance2D(rungs[j].ax, rungs[j].ay, rungs[j].bx, rungs[j].by);
                (lj > li ? rungs[j] : rungs[i]).removed = true;
                removed = true;
            }
        }
    }
    // 6. Midpoints in the order of the rungs' stations along A (then along B).
    std::vector<double> sa(n), sb(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        sa[i] = StationOfPointOnPolyline(ax, ay, rungs[i].ax, rungs[i].ay);
        sb[i] = StationOfPointOnPolyline(bx, by, rungs[i].bx, rungs[i].by);
    }
    for (;;)
    {
        std::ptrdiff_t best = -1;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (rungs[i].removed)
                continue;
            if (best < 0)
            {
                best = static_cast<std::ptrdiff_t>(i);
                continue;
            }
            const std::size_t b = static_cast<std::size_t>(best);
            if (std::fabs(sa[i] - sa[b]) < RvxGeomTolerance ? sb[i] < sb[b] : sa[i] < sa[b])
                best = static_cast<std::ptrdiff_t>(i);
        }
        if (best < 0)
            break;
        TRung &r = rungs[static_cast<std::size_t>(best)];
        r.removed = true;
        double mx, my;
        PointAlongSegment(r.ax, r.ay, r.bx, r.by, Distance2D(r.ax, r.ay, r.bx, r.by) / 2, mx, my);
        CX.push_back(mx);
        CY.push_back(my);
        CZ.push_back(r.z);
    }
    return static_cast<int>(CX.size());
}

std::unique_ptr<TPointList> TPointListTools::ComputeCenterLine(
    const std::shared_ptr<IPoint3DList> &polygon)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto result = std::make_unique<TPointList>();
    const int inputCount = polygon ? polygon->Count() : 0;

    TPointList work;
    work.AddPointList(polygon);
    if (inputCount > 4)
        SimplifyPolyline(work.AsIPointList(), true, 0.1);
    const int count = work.Count();
    if (count < 4)
        return result;

    const double perimeter = LengthHorizontal(work.AsIPointList(), true);
    double bestLength = -1;
    int s = 1;
    TSide ax, ay, az, bx, by, bz;
    TDynDoubleArray cx, cy, cz;
    for (int attempt = 0; attempt < count - 3; ++attempt, ++s)
    {
        if (std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count() >
            kBudgetMs)
            break;
        // Side A: vertices 0 .. s; side B: the last vertex down to s + 1. The cut drops the
        // edges (s, s + 1) and (count - 1, 0).
        ax.clear(), ay.clear(), az.clear(), bx.clear(), by.clear(), bz.clear();
        for (int i = 0; i <= s; ++i)
        {
            ax.push_back(work.GetX(i));
            ay.push_back(work.GetY(i));
            az.push_back(work.GetZ(i));
        }
        for (int i = count - 1; i > s; --i)
        {
            bx.push_back(work.GetX(i));
            by.push_back(work.GetY(i));
            bz.push_back(work.GetZ(i));
        }
        const int na = static_cast<int>(ax.size()), nb = static_cast<int>(bx.size());
        const double l1 = PolylineLength(ax, ay, na), l2 = PolylineLength(bx, by, nb);
        if (inputCount <= 70 || (l1 > perimeter / 5 && l2 > perimeter / 5))
        {
            const int m = CenterLineOfSides(ax, ay, az, na, bx, by, bz, nb, cx, cy, cz);
            if (m > 1)
            {
                const double v = PolylineLength(cx, cy, m);
                if (0.9 * v < (l1 + l2) / 2 && v > bestLength && 0.5 * v > std::fabs(l1 - l2))
                {
                    const std::size_t last = static_cast<std::size_t>(m - 1);
                    PointAlongSegment(cx[0], cy[0], cx[1], cy[1], kEndPullIn, cx[0], cy[0]);
                    PointAlongSegment(cx[last], cy[last], cx[last - 1], cy[last - 1], kEndPullIn,
                                      cx[last], cy[last]);
                    auto candidate = std::make_unique<TPointList>();
                    candidate->AddPointList(cx, cy, cz, m);
                    if (IsPolylineInPolygon(polygon, candidate->AsIPointList()))
                    {
                        result = std::move(candidate);
                        bestLength = v;
                    }
                }
            }
        }
        // Rotate the ring by one: the last vertex becomes the first.
        work.Insert(0, work.Extract(count - 1));
    }
    return result;
}
