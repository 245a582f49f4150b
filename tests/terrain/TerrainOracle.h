// Exact checks of triangulations for the terrain tests: orientation and in-circle by rational
// arithmetic (GMP), the convex hull, and the validity of a triangle set (counter-clockwise, every
// edge in at most two triangles, the areas summing exactly to the hull's, every circumcircle
// empty by the local criterion over all edges).
#pragma once

#include "cadmodel/CadModelIntf.h"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace terrain_oracle {

struct TPt
{
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator<(const TPt &o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const TPt &o) const { return x == o.x && y == o.y; }
};

using TTri = std::array<TPt, 3>;

/// \brief aCount points spread evenly over a aSide x aSide square at national coordinates
/// (6500000, 5600000), heights aZ0 + up to aSide / aZDivisor; the same cloud for the same seed.
inline std::vector<TPt> RandomCloud(unsigned aSeed, int aCount, double aSide, double aZ0, double aZDivisor)
{
    std::mt19937_64 rng(aSeed);
    std::uniform_real_distribution<double> u(0.0, aSide);
    std::vector<TPt> pts;
    for (int i = 0; i < aCount; ++i)
        pts.push_back({6500000.0 + u(rng), 5600000.0 + u(rng), aZ0 + u(rng) / aZDivisor});
    return pts;
}

inline int Orient(const TPt &a, const TPt &b, const TPt &c)
{
    const mpq_class ax(a.x), ay(a.y), bx(b.x), by(b.y), cx(c.x), cy(c.y);
    const mpq_class d = (ax - cx) * (by - cy) - (ay - cy) * (bx - cx);
    return sgn(d);
}

// Positive when d is strictly inside the circle through a, b, c (counter-clockwise).
inline int InCircle(const TPt &a, const TPt &b, const TPt &c, const TPt &d)
{
    const mpq_class adx = mpq_class(a.x) - d.x, ady = mpq_class(a.y) - d.y;
    const mpq_class bdx = mpq_class(b.x) - d.x, bdy = mpq_class(b.y) - d.y;
    const mpq_class cdx = mpq_class(c.x) - d.x, cdy = mpq_class(c.y) - d.y;
    const mpq_class det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                          (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                          (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return sgn(det);
}

inline mpq_class TwiceArea(const TTri &t)
{
    const mpq_class ax(t[0].x), ay(t[0].y), bx(t[1].x), by(t[1].y), cx(t[2].x), cy(t[2].y);
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

// Every point on the hull's boundary (collinear ones included), counter-clockwise.
inline std::vector<TPt> HullWithCollinear(std::vector<TPt> pts)
{
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<TPt> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && Orient(h[k - 2], h[k - 1], pts[i]) < 0)
            --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Orient(h[k - 2], h[k - 1], pts[i]) < 0)
            --k;
        h[k++] = pts[i];
    }
    h.resize(k - 1);
    return h;
}

inline mpq_class TwiceHullArea(const std::vector<TPt> &pts)
{
    const std::vector<TPt> h = HullWithCollinear(pts);
    mpq_class sum = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        const TPt &a = h[i], &b = h[(i + 1) % h.size()];
        sum += mpq_class(a.x) * b.y - mpq_class(b.x) * a.y;
    }
    return sum;
}

// Empty when the triangles form a valid Delaunay triangulation of the points; otherwise the
// first fault found.
inline std::string CheckDelaunay(const std::vector<TPt> &pts, const std::vector<TTri> &tris, bool requireDelaunay = true)
{
    std::map<std::pair<TPt, TPt>, std::vector<std::pair<size_t, int>>> edges;
    mpq_class area = 0;
    for (size_t t = 0; t < tris.size(); ++t) {
        if (Orient(tris[t][0], tris[t][1], tris[t][2]) <= 0)
            return "triangle " + std::to_string(t) + " is not counter-clockwise";
        area += TwiceArea(tris[t]);
        for (int i = 0; i < 3; ++i) {
            TPt a = tris[t][static_cast<size_t>((i + 1) % 3)], b = tris[t][static_cast<size_t>((i + 2) % 3)];
            if (b < a)
                std::swap(a, b);
            edges[{a, b}].push_back({t, i});
        }
    }
    if (area != TwiceHullArea(pts))
        return "the triangles do not cover the hull exactly";
    for (const auto &[edge, uses] : edges) {
        if (uses.size() > 2)
            return "an edge is shared by more than two triangles";
        if (uses.size() == 2 && requireDelaunay) {
            const TTri &t1 = tris[uses[0].first];
            const TPt &opposite = tris[uses[1].first][static_cast<size_t>(uses[1].second)];
            if (InCircle(t1[0], t1[1], t1[2], opposite) > 0)
                return "a circumcircle holds the opposite vertex of its neighbour";
        }
    }
    return {};
}

// The triangles of an entity list (three-vertex polylines), as points.
inline std::vector<TTri> TrianglesOf(const std::shared_ptr<ICadModelEntitiesCollection> &entities)
{
    std::vector<TTri> out;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entities->Item(i));
        if (!poly || poly->Get_VertexCount() != 3)
            continue;
        TTri t;
        for (int k = 0; k < 3; ++k) {
            const TCadPoint3D p = poly->Get_Vertex(k);
            t[static_cast<size_t>(k)] = {p.X, p.Y, p.Z};
        }
        out.push_back(t);
    }
    return out;
}

} // namespace terrain_oracle
