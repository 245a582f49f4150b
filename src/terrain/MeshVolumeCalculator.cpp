/*
 * Adds up cut and fill in two stages that share the running totals RsltVolumePlus, RsltVolumeMinus
 * and RsltArea. CalcVolume reads the meshes into fTop and fBottom, counts as whole prisms the
 * triangles that allow it, and flags them as done. The indices of the rest go to ProcessCell,
 * which quarters a square and narrows the candidate lists through CollectCellTriangles until a
 * cell can be counted exactly or is small enough to be sampled at its centre. Both stages book
 * their volumes through AddVolume. The working lists are members, so one object runs one
 * calculation at a time.
 */
#include "MeshVolumeCalculator.h"

#include "ExactPredicates.h"

#include "cadmodel/CadModelTools.h"

#include <algorithm>
#include <cmath>

namespace {

using TTri = TMeshVolumeCalculator::TTri;

// The plan box is stored with the triangle so that the point and cell tests can reject by plain
// comparison before they call the orientation predicate.
TTri MakeTri(const TCadPoint3D &a, const TCadPoint3D &b, const TCadPoint3D &c)
{
    TTri t{{a, b, c}, 0, 0, 0, 0};
    t.minX = std::min({a.X, b.X, c.X});
    t.maxX = std::max({a.X, b.X, c.X});
    t.minY = std::min({a.Y, b.Y, c.Y});
    t.maxY = std::max({a.Y, b.Y, c.Y});
    return t;
}

// The part of segment a-b inside the closed rectangle is not empty (Liang-Barsky).
bool SegmentMeetsRect(const TCadPoint3D &a, const TCadPoint3D &b, double x0, double y0, double x1, double y1)
{
    // t0 and t1 bound the part of the segment still inside, as fractions of its length. With X
    // running from 0 to 10 and a rectangle from 2 to 4, the first side raises t0 to 0.2 and the
    // second lowers t1 to 0.4.
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.X - x0, x1 - a.X, a.Y - y0, y1 - a.Y};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this side, so its distance decides alone and the division
        // below is avoided. A segment of zero length takes this branch four times and becomes a
        // point-in-rectangle test.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// A uniform grid of triangle boxes for the matching pass.
class TTriangleGrid
{
public:
    explicit TTriangleGrid(const std::vector<TTri> &tris) : Tris(tris)
    {
        if (tris.empty())
            return;
        MinX = tris[0].minX, MaxX = tris[0].maxX, MinY = tris[0].minY, MaxY = tris[0].maxY;
        for (const TTri &t : tris) {
            MinX = std::min(MinX, t.minX);
            MaxX = std::max(MaxX, t.maxX);
            MinY = std::min(MinY, t.minY);
            MaxY = std::max(MaxY, t.maxY);
        }
        // About two triangles per cell on average: 200 triangles give the root of 100, so a grid
        // of 10 by 10. The upper limit keeps r * N + c within an int.
        N = static_cast<int>(std::clamp(std::ceil(std::sqrt(static_cast<double>(tris.size()) / 2.0)), 1.0, 2048.0));
        Cells.assign(static_cast<size_t>(N) * static_cast<size_t>(N), {});
        Seen.assign(tris.size(), 0);
        for (int i = 0; i < static_cast<int>(tris.size()); ++i) {
            const TTri &t = tris[static_cast<size_t>(i)];
            for (int c = Col(t.minX); c <= Col(t.maxX); ++c)
                for (int r = Row(t.minY); r <= Row(t.maxY); ++r)
                    Cells[static_cast<size_t>(r * N + c)].push_back(i);
        }
    }

    // The triangles whose box holds the box given, in list order.
    std::vector<int> Covering(double x0, double y0, double x1, double y1)
    {
        // A box that holds the given one also holds its corner (x0, y0), and each triangle is
        // entered in all the cells its box touches. Looking into the one cell of that corner
        // therefore finds every candidate.
        std::vector<int> out;
        if (Cells.empty())
            return out;
        ++Stamp;
        const size_t cell = static_cast<size_t>(Row(y0) * N + Col(x0));
        for (int i : Cells[cell]) {
            const TTri &t = Tris[static_cast<size_t>(i)];
            if (Seen[static_cast<size_t>(i)] == Stamp)
                continue;
            Seen[static_cast<size_t>(i)] = Stamp;
            if (t.minX <= x0 && t.minY <= y0 && t.maxX >= x1 && t.maxY >= y1)
                out.push_back(i);
        }
        // MatchTriangles takes the first candidate that fits, so the order decides which triangle
        // is used when several do.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    int Col(double x) const
    {
        // Clamping puts x == MaxX into the last column: over 0 to 10 with N = 5 the quotient is 5
        // and becomes 4. It is done before the cast, so a point far outside cannot overflow the
        // int. A grid without width has column 0 only.
        const double w = (MaxX - MinX) / N;
        return w > 0.0 ? static_cast<int>(std::clamp(std::floor((x - MinX) / w), 0.0, N - 1.0)) : 0;
    }
    int Row(double y) const
    {
        const double h = (MaxY - MinY) / N;
        return h > 0.0 ? static_cast<int>(std::clamp(std::floor((y - MinY) / h), 0.0, N - 1.0)) : 0;
    }

    // Held by reference: the list must outlive the grid and keep its order, because Cells stores
    // indices into it.
    const std::vector<TTri> &Tris;
    std::vector<std::vector<int>> Cells;
    std::vector<int> Seen;
    int Stamp = 0;
    int N = 1;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

// The heights of t's plane at the four corners of the cell, and at its centre.
bool CornerHeights(const TTri &t, const TCadPoint3D &mn, const TCadPoint3D &mx, double h[4], double &centre)
{
    // The corners go round the cell, so h[0] and h[2] are opposite each other. On a plane the mean
    // of two opposite corners is the exact height at the centre. On false, h may be partly filled
    // and centre is not set.
    if (!t.HeightAt(mn.X, mn.Y, h[0]) || !t.HeightAt(mx.X, mn.Y, h[1]) || !t.HeightAt(mx.X, mx.Y, h[2]) ||
        !t.HeightAt(mn.X, mx.Y, h[3]))
        return false;
    centre = (h[0] + h[2]) / 2.0;
    return true;
}

// All four corners of the cell lie in t in plan (as TTri::Contains decides each), with t's
// orientation found once and the corners' box checked first.
bool CellInTriangle(const TTri &t, const TCadPoint3D &mn, const TCadPoint3D &mx)
{
    if (mn.X < t.minX || mx.X > t.maxX || mn.Y < t.minY || mx.Y > t.maxY)
        return false;
    // The sign of o gives the winding, so triangles of either direction are accepted. A corner
    // fails only when it lies strictly on the other side of an edge; a zero s, on the edge line,
    // passes.
    const double o = terrain_predicates::Orient2D(t.v[0].X, t.v[0].Y, t.v[1].X, t.v[1].Y, t.v[2].X, t.v[2].Y);
    if (o == 0.0)
        return false;
    const double corners[4][2] = {{mn.X, mn.Y}, {mx.X, mn.Y}, {mx.X, mx.Y}, {mn.X, mx.Y}};
    for (const auto &c : corners)
        for (int i = 0; i < 3; ++i) {
            const TCadPoint3D &a = t.v[i], &b = t.v[(i + 1) % 3];
            const double s = terrain_predicates::Orient2D(a.X, a.Y, b.X, b.Y, c[0], c[1]);
            if ((o > 0.0 && s < 0.0) || (o < 0.0 && s > 0.0))
                return false;
        }
    return true;
}

// The first triangle in list order that holds the point gives the height, so a point on a shared
// edge is read once. z is left as it was when none does.
bool FindHeight(const std::vector<TTri> &tris, const std::vector<int> &list, double x, double y, double &z)
{
    for (int i : list)
        if (tris[static_cast<size_t>(i)].Contains(x, y) && tris[static_cast<size_t>(i)].HeightAt(x, y, z))
            return true;
    return false;
}

} // namespace

// Solves the plane equation through v[0] with the normal (nx, ny, nz), the cross product of two
// edges. For (0,0,0), (10,0,0), (0,10,5) the normal is (0, -50, 100), and at y = 5 the height is
// 250 / 100 = 2.5. Nothing checks that the point is inside: outside the triangle the plane is
// simply extended.
bool TMeshVolumeCalculator::TTri::HeightAt(double x, double y, double &z) const
{
    const double ux = v[1].X - v[0].X, uy = v[1].Y - v[0].Y, uz = v[1].Z - v[0].Z;
    const double wx = v[2].X - v[0].X, wy = v[2].Y - v[0].Y, wz = v[2].Z - v[0].Z;
    const double nx = uy * wz - uz * wy;
    const double ny = uz * wx - ux * wz;
    const double nz = ux * wy - uy * wx;
    if (nz == 0.0)
        return false;
    z = v[0].Z - (nx * (x - v[0].X) + ny * (y - v[0].Y)) / nz;
    return true;
}

bool TMeshVolumeCalculator::TTri::Contains(double x, double y) const
{
    if (x < minX || x > maxX || y < minY || y > maxY)
        return false;
    // A triangle that is a line or a point in plan contains nothing, not even its own vertices.
    const double o = terrain_predicates::Orient2D(v[0].X, v[0].Y, v[1].X, v[1].Y, v[2].X, v[2].Y);
    if (o == 0.0)
        return false;
    for (int i = 0; i < 3; ++i) {
        const TCadPoint3D &a = v[i], &b = v[(i + 1) % 3];
        const double s = terrain_predicates::Orient2D(a.X, a.Y, b.X, b.Y, x, y);
        if ((o > 0.0 && s < 0.0) || (o < 0.0 && s > 0.0))
            return false;
    }
    return true;
}

// Signed: positive when the vertices run counter-clockwise in plan. The callers take the absolute
// value.
double TMeshVolumeCalculator::TTri::PlanArea() const
{
    return ((v[1].X - v[0].X) * (v[2].Y - v[0].Y) - (v[2].X - v[0].X) * (v[1].Y - v[0].Y)) / 2.0;
}

// A null list gives an empty result. Null items and other entities are passed over, so an index
// into the result is not an index into Entities.
std::vector<TTri> ReadVolumeTriangles(const std::shared_ptr<ICadModelEntitiesCollection> &Entities)
{
    std::vector<TTri> out;
    if (!Entities)
        return out;
    const int count = Entities->Get_Count();
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ICadModelEntity> e = Entities->Item(i);
        if (!e || !IsTriangleEntity(e))
            continue;
        const auto vl = std::dynamic_pointer_cast<ICadModelVertexListEntity>(e);
        out.push_back(MakeTri(vl->Get_Vertex(0), vl->Get_Vertex(1), vl->Get_Vertex(2)));
    }
    return out;
}

TMeshVolumeCalculator::TMeshVolumeCalculator() = default;
TMeshVolumeCalculator::~TMeshVolumeCalculator() = default;

bool TMeshVolumeCalculator::BoxInTriangle(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                                          const TCadPoint3D &V1, const TCadPoint3D &V2, const TCadPoint3D &V3)
{
    const TTri t = MakeTri(V1, V2, V3);
    return t.Contains(MinPoint.X, MinPoint.Y) && t.Contains(MaxPoint.X, MinPoint.Y) &&
           t.Contains(MaxPoint.X, MaxPoint.Y) && t.Contains(MinPoint.X, MaxPoint.Y);
}

// Uses the first three vertices; an entity with fewer, or one without a vertex list, gives false.
bool TMeshVolumeCalculator::BoxInTriangle(const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint,
                                          const std::shared_ptr<ICadModelEntity> &Entity)
{
    const auto vl = std::dynamic_pointer_cast<ICadModelVertexListEntity>(Entity);
    if (!vl || vl->Get_VertexCount() < 3)
        return false;
    return BoxInTriangle(MinPoint, MaxPoint, vl->Get_Vertex(0), vl->Get_Vertex(1), vl->Get_Vertex(2));
}

// Area grows on both sides of the reference, while the volume goes to one total. The minus total
// is kept at zero or below: area 4 with top 10 and reference 12 takes 8 away from it. Equal
// heights add area and no volume.
void TMeshVolumeCalculator::AddVolume(double area, double top, double reference)
{
    RsltArea += area;
    if (reference < top)
        RsltVolumePlus += area * (top - reference);
    else
        RsltVolumeMinus -= area * (reference - top);
}

// Takes each live triangle of A that lies in plan within a single triangle of C and wholly above
// or below it, books its volume and clears its flag. modelFirst tells whether A is the model,
// which decides the sign. Returns whether at least one was taken.
bool TMeshVolumeCalculator::MatchTriangles(std::vector<TTri> &A, std::vector<char> &aliveA, const std::vector<TTri> &C,
                                           bool modelFirst)
{
    TTriangleGrid grid(C);
    bool matched = false;
    for (int i = static_cast<int>(A.size()) - 1; i >= 0; --i) {
        if (!aliveA[static_cast<size_t>(i)])
            continue;
        const TTri &t = A[static_cast<size_t>(i)];
        for (int k : grid.Covering(t.minX, t.minY, t.maxX, t.maxY)) {
            const TTri &u = C[static_cast<size_t>(k)];
            bool inside = true;
            for (const TCadPoint3D &p : t.v)
                inside = inside && u.Contains(p.X, p.Y);
            if (!inside)
                continue;
            // Heights of u's plane under the three vertices of t. Both surfaces are flat here, so
            // if the vertices agree on a side, the whole triangle does.
            double h[3];
            bool ok = true;
            for (int j = 0; j < 3; ++j)
                ok = ok && u.HeightAt(t.v[j].X, t.v[j].Y, h[j]);
            if (!ok)
                continue;
            const bool above = h[0] >= t.v[0].Z && h[1] >= t.v[1].Z && h[2] >= t.v[2].Z;
            const bool below = h[0] <= t.v[0].Z && h[1] <= t.v[1].Z && h[2] <= t.v[2].Z;
            if (!above && !below)
                continue;
            // The height difference is linear over t, so its mean over the vertices times the area
            // is the exact volume: differences 1, 2 and 3 over an area of 6 give 12. a belongs to
            // u, c to t.
            const double a = (h[0] + h[1] + h[2]) / 3.0;
            const double c = (t.v[0].Z + t.v[1].Z + t.v[2].Z) / 3.0;
            const double area = std::fabs(t.PlanArea());
            if (modelFirst)
                AddVolume(area, c, a);
            else
                AddVolume(area, a, c);
            aliveA[static_cast<size_t>(i)] = 0;
            matched = true;
            break;
        }
    }
    return matched;
}

// Fills L with the triangles of list that touch the cell. When one covers the whole cell, S is its
// index and L holds it alone; otherwise S is -1. L is emptied first, so it must not be the same
// object as list.
void TMeshVolumeCalculator::CollectCellTriangles(const std::vector<TTri> &tris, const TList &list,
                                                 const TCadPoint3D &MinPoint, const TCadPoint3D &MaxPoint, TList &L,
                                                 int &S) const
{
    L.clear();
    S = -1;
    for (int i : list) {
        const TTri &t = tris[static_cast<size_t>(i)];
        if (t.maxX < MinPoint.X || t.minX > MaxPoint.X || t.maxY < MinPoint.Y || t.minY > MaxPoint.Y)
            continue;
        if (CellInTriangle(t, MinPoint, MaxPoint)) {
            S = i;
            L.assign(1, i);
            return;
        }
        // A triangle reaching into the cell without covering it has an edge that meets the cell,
        // also when it lies wholly inside. Testing the three edges is therefore enough.
        bool touches = false;
        for (int k = 0; k < 3 && !touches; ++k)
            touches = SegmentMeetsRect(t.v[k], t.v[(k + 1) % 3], MinPoint.X, MinPoint.Y, MaxPoint.X, MaxPoint.Y);
        if (touches)
            L.push_back(i);
    }
}

// T and B are the parent's candidates, and a cell works only through those. The cell is counted
// whole when it lies on one side of the reference, sampled once when small, and otherwise split
// into four.
void TMeshVolumeCalculator::ProcessCell(const TList &T, const TList &B, const TCadPoint3D &MinPoint,
                                        const TCadPoint3D &MaxPoint, size_t Depth)
{
    // The lists of this level live on while the four quarters are worked on, and are reused by
    // the next cell of the same level.
    while (fLevelLists.size() <= Depth)
        fLevelLists.emplace_back();
    TList &LT = fLevelLists[Depth].first;
    TList &LB = fLevelLists[Depth].second;
    // With a plane as reference nothing else fills LB, yet it is passed on to the quarters, so
    // what an earlier cell left must go.
    LB.clear();
    int ST = -1, SB = -1;
    CollectCellTriangles(fTop, T, MinPoint, MaxPoint, LT, ST);
    if (LT.empty())
        return;
    // Cells are square, since CalcVolume starts with a square and each split halves both sides.
    // The width alone can therefore decide when to stop.
    const double width = MaxPoint.X - MinPoint.X;
    const double cellArea = width * (MaxPoint.Y - MinPoint.Y);
    if (!FUseBottomMesh) {
        // One triangle covers the cell. If its corners are all on one side of the plane, area
        // times centre height is exact. If the plane cuts through, the cell is split further, so
        // that cut and fill are not netted against each other.
        if (ST >= 0) {
            double h[4], centre;
            if (CornerHeights(fTop[static_cast<size_t>(ST)], MinPoint, MaxPoint, h, centre)) {
                const bool above = h[0] >= FElevation && h[1] >= FElevation && h[2] >= FElevation && h[3] >= FElevation;
                const bool below = h[0] <= FElevation && h[1] <= FElevation && h[2] <= FElevation && h[3] <= FElevation;
                if (above || below) {
                    AddVolume(cellArea, centre, FElevation);
                    return;
                }
            }
        }
    } else {
        CollectCellTriangles(fBottom, B, MinPoint, MaxPoint, LB, SB);
        if (LB.empty())
            return;
        if (ST >= 0 && SB >= 0) {
            double ht[4], hb[4], ct, cb;
            if (CornerHeights(fTop[static_cast<size_t>(ST)], MinPoint, MaxPoint, ht, ct) &&
                CornerHeights(fBottom[static_cast<size_t>(SB)], MinPoint, MaxPoint, hb, cb)) {
                // The difference of two planes is linear, so the same order at the four corners
                // holds across the cell.
                bool le = true, ge = true;
                for (int i = 0; i < 4; ++i) {
                    le = le && hb[i] <= ht[i];
                    ge = ge && hb[i] >= ht[i];
                }
                if (le || ge) {
                    AddVolume(cellArea, ct, cb);
                    return;
                }
            }
        }
    }
    // With a quad size of 0.05, cells up to 0.1 wide are final: a square of side 100 gets there
    // after ten halvings, at about 0.098. Such a cell counts whole or not at all, depending on
    // whether its centre has a height in the meshes used.
    if (2.0 * FQuadSize >= width) {
        const double cx = (MinPoint.X + MaxPoint.X) / 2.0, cy = (MinPoint.Y + MaxPoint.Y) / 2.0;
        double top;
        if (!FindHeight(fTop, LT, cx, cy, top))
            return;
        if (!FUseBottomMesh) {
            AddVolume(cellArea, top, FElevation);
        } else {
            double bottom;
            if (FindHeight(fBottom, LB, cx, cy, bottom))
                AddVolume(cellArea, top, bottom);
        }
        return;
    }
    const TCadPoint3D mid{(MinPoint.X + MaxPoint.X) / 2.0, (MinPoint.Y + MaxPoint.Y) / 2.0, 0.0};
    ProcessCell(LT, LB, MinPoint, mid, Depth + 1);
    ProcessCell(LT, LB, {mid.X, MinPoint.Y, 0.0}, {MaxPoint.X, mid.Y, 0.0}, Depth + 1);
    ProcessCell(LT, LB, {MinPoint.X, mid.Y, 0.0}, {mid.X, MaxPoint.Y, 0.0}, Depth + 1);
    ProcessCell(LT, LB, mid, MaxPoint, Depth + 1);
}

// The Rslt members are reset and refilled as the work goes on, also when the call ends with false.
// The reference parameters are written only at the end.
bool TMeshVolumeCalculator::CalcVolume(double &VPlus, double &VMinus, double &Area)
{
    RsltVolumePlus = 0.0;
    RsltVolumeMinus = 0.0;
    RsltArea = 0.0;
    fTop = ReadVolumeTriangles(FTopMesh);
    fBottom = FUseBottomMesh ? ReadVolumeTriangles(FBottomMesh) : std::vector<TTri>();
    // Flags instead of erasing: the lists of the later stage hold indices into fTop and fBottom,
    // which must stay valid.
    std::vector<char> aliveTop(fTop.size(), 1), aliveBottom(fBottom.size(), 1);

    if (!FUseBottomMesh) {
        for (int i = static_cast<int>(fTop.size()) - 1; i >= 0; --i) {
            const TTri &t = fTop[static_cast<size_t>(i)];
            const double zmin = std::min({t.v[0].Z, t.v[1].Z, t.v[2].Z});
            const double zmax = std::max({t.v[0].Z, t.v[1].Z, t.v[2].Z});
            // The plane touches the triangle at most at its lowest or highest height. With
            // vertices at 10, 11 and 12 and the plane at 10, the mean is 11, so an area of 6 gives
            // a volume of 6.
            if (FElevation >= zmax || FElevation <= zmin) {
                AddVolume(std::fabs(t.PlanArea()), (t.v[0].Z + t.v[1].Z + t.v[2].Z) / 3.0, FElevation);
                aliveTop[static_cast<size_t>(i)] = 0;
            }
        }
    } else if (!MatchTriangles(fTop, aliveTop, fBottom, true)) {
        // The reverse pass runs only when the first one took nothing. MatchTriangles does not look
        // at the flags of its second list, so after a match it could count the same ground again.
        MatchTriangles(fBottom, aliveBottom, fTop, false);
    }

    TCadPoint3D mn, mx;
    if (!FTopMesh || !FTopMesh->GetBoundingBox(mn, mx))
        return false;
    if (FUseBottomMesh) {
        TCadPoint3D bmn, bmx;
        if (!FBottomMesh || !FBottomMesh->GetBoundingBox(bmn, bmx))
            return false;
        mn.X = std::min(mn.X, bmn.X);
        mn.Y = std::min(mn.Y, bmn.Y);
        mx.X = std::max(mx.X, bmx.X);
        mx.Y = std::max(mx.Y, bmx.Y);
    }
    // The start cell is a square about the centre of the common box, with the longer side as its
    // own: a box of 100 by 40 becomes 100 by 100. The extra ground holds no triangles and drops
    // out early.
    const double cx = (mn.X + mx.X) / 2.0, cy = (mn.Y + mx.Y) / 2.0;
    const double half = std::max(mx.X - mn.X, mx.Y - mn.Y) / 2.0;

    TList T, B;
    for (int i = 0; i < static_cast<int>(fTop.size()); ++i)
        if (aliveTop[static_cast<size_t>(i)])
            T.push_back(i);
    for (int i = 0; i < static_cast<int>(fBottom.size()); ++i)
        if (aliveBottom[static_cast<size_t>(i)])
            B.push_back(i);
    // With no model triangle left, the totals are already complete.
    if (!T.empty())
        ProcessCell(T, B, {cx - half, cy - half, 0.0}, {cx + half, cy + half, 0.0}, 0);

    VPlus = RsltVolumePlus;
    VMinus = RsltVolumeMinus;
    Area = RsltArea;
    return true;
}

bool TMeshVolumeCalculator::CalcVolume(double &VPlus, double &VMinus)
{
    double area = 0.0;
    return CalcVolume(VPlus, VMinus, area);
}
