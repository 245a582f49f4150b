#include "OffsetPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct TVertex {
    double x, y, z;
};

// Rounding to the nearest integer, ties to even (the default rounding mode of the FPU).
double RoundEven(double v)
{
    return std::nearbyint(v);
}

bool SamePoint(const TVertex &a, const TVertex &b)
{
    return RoundEven(a.x * 1000) == RoundEven(b.x * 1000) && RoundEven(a.y * 1000) == RoundEven(b.y * 1000);
}

bool Between(double v, double a, double b)
{
    const double r = RoundEven(v * 1000);
    return r >= RoundEven(std::min(a, b) * 1000) && r <= RoundEven(std::max(a, b) * 1000);
}

// P on segment AB: collinear to 2 decimals of the doubled area and inside the segment's box to
// 3 decimals. The area is taken relative to A: the same value as the six-product form, without
// its cancellation on national-grid coordinates of millions of metres.
bool PointOnSegment(const TVertex &p, const TVertex &a, const TVertex &b)
{
    const double area2 = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    return RoundEven(area2 * 100) == 0 && Between(p.x, a.x, b.x) && Between(p.y, a.y, b.y);
}

// Crossing of the infinite lines AB and CD from their equations a*x + b*y = c.
bool LinesCross(const TVertex &A, const TVertex &B, const TVertex &C, const TVertex &D, TVertex &out)
{
    const double a1 = B.y - A.y, b1 = A.x - B.x, c1 = a1 * A.x + b1 * A.y;
    const double a2 = D.y - C.y, b2 = C.x - D.x, c2 = a2 * C.x + b2 * C.y;
    const double det = a1 * b2 - a2 * b1;
    if (det == 0)
        return false;
    out.x = (b2 * c1 - b1 * c2) / det;
    out.y = (a1 * c2 - a2 * c1) / det;
    out.z = 0;
    return true;
}

double Direction(const TVertex &from, const TVertex &to)
{
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0 && dy == 0)
        return 0;
    return std::atan2(dy, dx);
}

// Offset position of B with incoming direction a1 and outgoing direction a2 at signed distance d.
TVertex OffsetVertex(const TVertex &B, double a1, double a2, double d)
{
    const double g = (a1 + a2) / 2 - std::numbers::pi / 2;
    const double L = d / std::cos((a2 - a1) / 2);
    return {B.x + L * std::cos(g), B.y + L * std::sin(g), B.z};
}

TVertex OffsetOf(const std::vector<TVertex> &v, bool closed, int i, double d)
{
    const int m = int(v.size());
    if (!closed && i == 0) {
        const double a = Direction(v[0], v[1]);
        return OffsetVertex(v[0], a, a, d);
    }
    if (!closed && i == m - 1) {
        const double a = Direction(v[m - 2], v[m - 1]);
        return OffsetVertex(v[m - 1], a, a, d);
    }
    const TVertex &prev = v[(i + m - 1) % m];
    const TVertex &next = v[(i + 1) % m];
    return OffsetVertex(v[i], Direction(prev, v[i]), Direction(v[i], next), d);
}

// A corner that turns back on itself (a hairpin, as left where the two sides of a narrow gap
// have met and merged) has no offset position: its mitre is infinitely long.
bool HasHairpin(const std::vector<TVertex> &v, bool closed)
{
    const int m = int(v.size());
    for (int i = closed ? 0 : 1; i < (closed ? m : m - 1); ++i) {
        const double a1 = Direction(v[(i + m - 1) % m], v[i]);
        const double a2 = Direction(v[i], v[(i + 1) % m]);
        if (std::abs(std::cos((a2 - a1) / 2)) < 1e-9)
            return true;
    }
    return false;
}

bool SegmentsCross(const TVertex &a, const TVertex &b, const TVertex &c, const TVertex &d)
{
    TVertex p;
    return LinesCross(a, b, c, d, p) && PointOnSegment(p, a, b) && PointOnSegment(p, c, d);
}

struct TSegBox {
    double minX, maxX, minY, maxY;
    int index;
};

// Self-crossing test of the current polyline: segment i against every segment j with
// |i - j| > 2, and for a closed polyline the closing segment against 1 < j < m - 2. Only pairs
// whose boxes (grown by the rounding margin of the on-segment test) overlap can cross, so the
// pairs are found by a sweep over the boxes sorted by their left edge.
bool CrossesItself(const std::vector<TVertex> &v, bool closed)
{
    const int m = int(v.size());
    const int segCount = closed ? m : m - 1; // segment m - 1 is the closing one
    if (segCount < 2)
        return false;
    constexpr double kMargin = 0.002;
    std::vector<TSegBox> boxes;
    boxes.reserve(segCount);
    for (int i = 0; i < segCount; ++i) {
        const TVertex &a = v[i], &b = v[(i + 1) % m];
        boxes.push_back({std::min(a.x, b.x) - kMargin, std::max(a.x, b.x) + kMargin,
                         std::min(a.y, b.y) - kMargin, std::max(a.y, b.y) + kMargin, i});
    }
    std::sort(boxes.begin(), boxes.end(), [](const TSegBox &l, const TSegBox &r) { return l.minX < r.minX; });
    auto tested = [&](int i, int j) {
        if (i > j)
            std::swap(i, j);
        if (closed && j == m - 1) // the closing segment
            return i > 1 && i < m - 2;
        return j - i > 2;
    };
    for (size_t s = 0; s < boxes.size(); ++s) {
        const TSegBox &bs = boxes[s];
        for (size_t t = s + 1; t < boxes.size() && boxes[t].minX <= bs.maxX; ++t) {
            const TSegBox &bt = boxes[t];
            if (bt.minY > bs.maxY || bt.maxY < bs.minY || !tested(bs.index, bt.index))
                continue;
            if (SegmentsCross(v[bs.index], v[(bs.index + 1) % m], v[bt.index], v[(bt.index + 1) % m]))
                return true;
        }
    }
    return false;
}

} // namespace

bool OffsetPolyline(bool Closed, const std::vector<double> &X, const std::vector<double> &Y,
                    const std::vector<double> &Z, double Distance, std::vector<double> &NewX,
                    std::vector<double> &NewY, std::vector<double> &NewZ)
{
    const int n = int(std::min({X.size(), Y.size(), Z.size()}));
    std::vector<TVertex> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = {X[i], Y[i], Z[i]};

    double s = 1, r = Distance;
    if (Distance < 0) {
        s = -1;
        r = -Distance;
    }

    while (r > 0 && v.size() >= 3) {
        const int m = int(v.size());
        double k = r;
        if (HasHairpin(v, Closed)) {
            // The sides have passed through each other: the offset folds over itself.
            v.clear();
            break;
        }
        // Limit the step by the first meeting of two neighbouring vertices.
        auto limit = [&](int p, int q) {
            const TVertex P = v[p], Q = v[q];
            const TVertex P1 = OffsetOf(v, Closed, p, s * k);
            const TVertex Q1 = OffsetOf(v, Closed, q, s * k);
            TVertex C;
            if (LinesCross(P, P1, Q, Q1, C) && PointOnSegment(C, P, P1) && PointOnSegment(C, Q, Q1)) {
                const double full = std::hypot(P1.x - P.x, P1.y - P.y);
                const double part = std::hypot(C.x - P.x, C.y - P.y);
                if (part < full)
                    k = k * part / full;
            }
            if (k == 0)
                k = r;
        };
        limit(0, 1);
        for (int i = 1; i <= m - 3; ++i)
            limit(i, i + 1);
        if (Closed)
            limit(m - 1, 0);
        limit(m - 1, m - 2);

        // Build the new vertices at s*k, merging those that meet.
        std::vector<TVertex> next;
        next.reserve(m);
        next.push_back(OffsetOf(v, Closed, 0, s * k));
        for (int i = 1; i < m; ++i) {
            const TVertex o = OffsetOf(v, Closed, i, s * k);
            TVertex &last = next.back();
            if (SamePoint(o, last))
                last = {(o.x + last.x) / 2, (o.y + last.y) / 2, (o.z + last.z) / 2};
            else
                next.push_back(o);
        }
        v = std::move(next);

        if (CrossesItself(v, Closed)) {
            v.clear();
            k = 0;
        }
        if (RoundEven(k * 10000) == 0)
            r = 0;
        else
            r -= k;
    }

    if (!Closed && n == 2 && v.size() == 2) {
        const double a = Direction(v[0], v[1]);
        v[0] = OffsetVertex(v[0], a, a, s * r);
        v[1] = OffsetVertex(v[1], a, a, s * r);
    }

    NewX.resize(v.size());
    NewY.resize(v.size());
    NewZ.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        NewX[i] = v[i].x;
        NewY[i] = v[i].y;
        NewZ[i] = v[i].z;
    }
    return Closed ? v.size() >= 3 : v.size() >= 2;
}
