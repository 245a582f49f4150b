/*
 * Checks volumes between a triangulated surface and either a horizontal plane or a second mesh.
 * The expected figures come from polygon clipping: each triangle, or each overlap of a top and a
 * bottom triangle, becomes a polygon with the height difference at its vertices, which is split by
 * sign and integrated into a positive cut and a negative fill. The calculator's answers are
 * compared with these within a tolerance drawn from total edge length, or with hand-worked prisms
 * where whole triangles match. Further tests cover reuse of a calculator, missing input, the box
 * predicate and the report text.
 */
#include "Delaunay.h"
#include "MeshVolumeCalculator.h"
#include "TerrainReports.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A plan position with the value of a linear function there. The tests store a signed height
// difference in f, positive where the model lies above its reference.
struct TVolPt
{
    double x, y, f;
};

// The polygon's part where f >= 0 (Sutherland-Hodgman against a linear function given at the
// vertices).
std::vector<TVolPt> VolumeClipPositive(const std::vector<TVolPt> &poly)
{
    std::vector<TVolPt> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TVolPt &a = poly[i], &b = poly[(i + 1) % poly.size()];
        if (a.f >= 0)
            out.push_back(a);
        // Strict signs on both ends: a vertex with f = 0 is already kept by the test above, so its
        // edges must not add the same point again as a crossing.
        if ((a.f > 0 && b.f < 0) || (a.f < 0 && b.f > 0)) {
            // The zero lies at a's share of the total change: f = 3 at a and -1 at b gives t = 3 /
            // 4. Opposite signs keep the divisor away from zero.
            const double t = a.f / (a.f - b.f);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0});
        }
    }
    return out;
}

// The integral of the linear f over the polygon: its area times f at its centroid.
double VolumeIntegral(const std::vector<TVolPt> &poly)
{
    double sum = 0.0;
    // A fan from vertex 0, valid because a clipped triangle stays convex. Writing i + 1 < size()
    // rather than i < size() - 1 keeps an empty polygon from wrapping the unsigned size, so fewer
    // than three points give 0.
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
        const TVolPt &a = poly[0], &b = poly[i], &c = poly[i + 1];
        const double area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
        // The mean of the corner values is exact for a linear f: area 6 with f = 2, 4 and 6 adds
        // 24.
        sum += area * (a.f + b.f + c.f) / 3.0;
    }
    return sum;
}

// Exact cut (>= 0) and fill (<= 0) of a linear function over a polygon.
void VolumeSplit(const std::vector<TVolPt> &poly, double &plus, double &minus)
{
    // Adds to the caller's totals, so one pair of variables can collect a whole mesh; the caller
    // must set both to zero first.
    plus += VolumeIntegral(VolumeClipPositive(poly));
    // With f negated, the part below zero becomes the part the clipper keeps. Its integral is
    // positive and is subtracted, so minus stays at or below zero.
    std::vector<TVolPt> neg = poly;
    for (TVolPt &p : neg)
        p.f = -p.f;
    minus -= VolumeIntegral(VolumeClipPositive(neg));
}

using TVolTri = TMeshVolumeCalculator::TTri;

// The plan intersection of two triangles (convex clipping), as points.
std::vector<TCadPoint3D> VolumeIntersect(const TVolTri &t, const TVolTri &u)
{
    std::vector<TCadPoint3D> poly(t.v, t.v + 3);
    // Twice the signed area of u. Only its sign is used, to make side() positive inside u
    // whichever way its vertices run.
    const double o = (u.v[1].X - u.v[0].X) * (u.v[2].Y - u.v[0].Y) - (u.v[2].X - u.v[0].X) * (u.v[1].Y - u.v[0].Y);
    for (int e = 0; e < 3 && !poly.empty(); ++e) {
        const TCadPoint3D &a = u.v[e], &b = u.v[(e + 1) % 3];
        auto side = [&](const TCadPoint3D &p) {
            return ((b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X)) * (o > 0 ? 1.0 : -1.0);
        };
        std::vector<TCadPoint3D> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const TCadPoint3D &p = poly[i], &q = poly[(i + 1) % poly.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                out.push_back(p);
            if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) {
                const double s = sp / (sp - sq);
                // The height is a filler: vertices kept from t still have their own Z and
                // crossings have 0, so callers must take heights from the triangles' planes, not
                // from these points.
                out.push_back({p.X + s * (q.X - p.X), p.Y + s * (q.Y - p.Y), 0.0});
            }
        }
        // Each edge of u cuts what the previous edges left. Triangles that are apart or only touch
        // can end with fewer than three points, or with a polygon of no area.
        poly = out;
    }
    return poly;
}

std::shared_ptr<CmEntities> VolumeModel(const std::vector<TCadPoint3D> &pts)
{
    TDelaunay d;
    for (const TCadPoint3D &p : pts)
        d.AddPoint(p.X, p.Y, p.Z);
    d.Mesh();
    const auto mesh = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(mesh, nullptr);
    return mesh;
}

// A square [0, 20] x [0, 20] at national coordinates with heights from f.
template <typename F> std::shared_ptr<CmEntities> VolumeTerrain(int n, unsigned seed, F f)
{
    // A fixed seed gives the same cloud on every run, so a comparison between two calculators sees
    // identical meshes.
    std::mt19937 rng(seed);
    // Random points keep 0.5 away from the border, so the outline is set by the 5 x 5 grid alone
    // and the plan area stays 20 x 20 = 400.
    std::uniform_real_distribution<double> u(0.5, 19.5);
    std::vector<TCadPoint3D> pts;
    const double x0 = 7500000.0, y0 = 5500000.0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            pts.push_back({x0 + i * 5.0, y0 + j * 5.0, f(i * 5.0, j * 5.0)});
    for (int k = 0; k < n; ++k) {
        // f gets local coordinates from 0 to 20, while the stored points are shifted by millions;
        // the calculator has to cope with small triangles far from the origin.
        const double x = u(rng), y = u(rng);
        pts.push_back({x0 + x, y0 + y, f(x, y)});
    }
    return VolumeModel(pts);
}

// The sampling error bound of the quadtree: cells of at most 0.1 along every kink (triangle edges
// and the zero line), each off by at most its area times the largest height step across it.
double VolumeLeafTolerance(const std::vector<TVolTri> &tris, double slope)
{
    double length = 0.0;
    // An edge shared by two triangles is counted from both sides, which only widens the bound. A
    // single 3-4-5 triangle with slope 1 gives 12 * 0.01 = 0.12.
    for (const TVolTri &t : tris)
        for (int k = 0; k < 3; ++k)
            length += std::hypot(t.v[k].X - t.v[(k + 1) % 3].X, t.v[k].Y - t.v[(k + 1) % 3].Y);
    return length * 0.1 * 0.1 * slope;
}

} // namespace

TEST(MeshVolume, PlaneModeAgreesWithExactClipping)
{
    struct Case
    {
        const char *name;
        double elevation;
    } cases[] = {{"plane crossing", 101.0}, {"plane below", 90.0}, {"plane above", 120.0}};
    // The heights stay between 97 (100 - 2 - 1) and 104 (100 + 3 + 1), so 90 lies below the whole
    // surface and 120 above it, leaving one of the two volumes at zero.
    const auto model = VolumeTerrain(60, 5, [](double x, double y) { return 100.0 + 0.15 * x - 0.1 * y + std::sin(x / 3.0); });
    const auto tris = ReadVolumeTriangles(model);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double plus = 0, minus = 0;
        for (const TVolTri &t : tris) {
            std::vector<TVolPt> poly;
            for (const TCadPoint3D &p : t.v)
                poly.push_back({p.X, p.Y, p.Z - c.elevation});
            VolumeSplit(poly, plus, minus);
        }
        TMeshVolumeCalculator calc;
        calc.SetTopMesh(model);
        calc.SetElevation(c.elevation);
        double vp = -1, vm = -1, area = -1;
        ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
        const double tol = VolumeLeafTolerance(tris, 1.0) + 1e-6;
        EXPECT_NEAR(vp, plus, tol);
        EXPECT_NEAR(vm, minus, tol);
        // Fill is reported as a negative number or zero, not as a magnitude.
        EXPECT_LE(vm, 0.0);
        EXPECT_NEAR(area, 400.0, 0.5);
    }
}

TEST(MeshVolume, WholeTrianglesOnOneSideAreExactPrisms)
{
    const auto model = NewCmObject<CmEntities>();
    // Legs 4 and 3 give an area of 6. The mean height (12 + 14 + 16) / 3 = 14 is 4 above the
    // plane, so this prism holds 24.
    const auto t1 = model->Add3DPoly(TCadPoint3DArray{{0, 0, 12}, {4, 0, 14}, {0, 3, 16}});
    t1->Set_Closed(true);
    // Touches the plane at a vertex: still whole.
    const auto t2 = model->Add3DPoly(TCadPoint3DArray{{4, 0, 10}, {8, 0, 13}, {4, 3, 11}});
    t2->Set_Closed(true);
    TMeshVolumeCalculator calc;
    calc.SetTopMesh(model);
    calc.SetElevation(10.0);
    double vp = 0, vm = 0, area = 0;
    ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
    // The second triangle also has area 6 and a mean height of 34 / 3, adding 8 for a total of 32.
    // No sampling tolerance is allowed here: a triangle on one side of the plane must not be
    // subdivided.
    EXPECT_DOUBLE_EQ(vp, 6.0 * (14.0 - 10.0) + 6.0 * (34.0 / 3.0 - 10.0));
    EXPECT_EQ(vm, 0.0);
    EXPECT_DOUBLE_EQ(area, 12.0);
}

TEST(MeshVolume, MeshModeAgreesWithExactPairClipping)
{
    const auto top = VolumeTerrain(40, 11, [](double x, double y) { return 200.0 + 0.2 * x + 0.05 * y; });
    // Another seed and point count make the inner triangles of the two meshes overlap irregularly.
    // The surfaces also cross, so both cut and fill occur.
    const auto bottom = VolumeTerrain(45, 12, [](double x, double y) { return 201.5 - 0.1 * x + 0.08 * y + std::cos(y / 4.0); });
    const auto tt = ReadVolumeTriangles(top), bt = ReadVolumeTriangles(bottom);
    double plus = 0, minus = 0;
    for (const TVolTri &t : tt)
        for (const TVolTri &u : bt) {
            const auto poly = VolumeIntersect(t, u);
            if (poly.size() < 3)
                continue;
            std::vector<TVolPt> f;
            for (const TCadPoint3D &p : poly) {
                double zt = 0, zu = 0;
                // Both heights come from the triangles' planes. The difference of two planes is
                // linear over the overlap, which is what VolumeSplit needs to be exact.
                t.HeightAt(p.X, p.Y, zt);
                u.HeightAt(p.X, p.Y, zu);
                f.push_back({p.X, p.Y, zt - zu});
            }
            VolumeSplit(f, plus, minus);
        }
    TMeshVolumeCalculator calc;
    calc.SetTopMesh(top);
    calc.SetBottomMesh(bottom);
    calc.SetUseBottomMesh(true);
    double vp = 0, vm = 0, area = 0;
    ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
    // The height difference can bend along the edges of either mesh, so the tolerance must count
    // both sets of edges.
    std::vector<TVolTri> both = tt;
    both.insert(both.end(), bt.begin(), bt.end());
    const double tol = VolumeLeafTolerance(both, 1.0) + 1e-6;
    EXPECT_NEAR(vp, plus, tol);
    EXPECT_NEAR(vm, minus, tol);
    // Guards the test itself: without real volume on both sides, the comparisons above could pass
    // on near-zero figures.
    EXPECT_GT(plus, 1.0);
    EXPECT_LT(minus, -1.0);
}

TEST(MeshVolume, ACalculatorUsedAgainGivesTheSameFigures)
{
    // The quadtree's lists are kept between cells and between computations: a calculator used
    // for a plane, then for a model, answers exactly as fresh ones do.
    const auto top = VolumeTerrain(60, 21, [](double x, double y) { return 300.0 + std::sin(x / 3.0) + 0.05 * y; });
    const auto bottom = VolumeTerrain(50, 22, [](double x, double y) { return 300.2 - 0.02 * x + 0.03 * y; });
    // A new calculator for each call gives figures that no earlier computation can have
    // influenced. A failed assertion leaves only this lambda, not the test.
    auto fresh = [&](bool aModel, double &vp, double &vm, double &area) {
        TMeshVolumeCalculator calc;
        calc.SetTopMesh(top);
        calc.SetBottomMesh(bottom);
        calc.SetUseBottomMesh(aModel);
        calc.SetElevation(300.4);
        ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
    };
    double planePlus = 0, planeMinus = 0, planeArea = 0, meshPlus = 0, meshMinus = 0, meshArea = 0;
    fresh(false, planePlus, planeMinus, planeArea);
    fresh(true, meshPlus, meshMinus, meshArea);
    EXPECT_GT(planePlus, 1.0);
    EXPECT_LT(planeMinus, -1.0);

    TMeshVolumeCalculator calc;
    calc.SetTopMesh(top);
    calc.SetBottomMesh(bottom);
    calc.SetElevation(300.4);
    // Two rounds run plane, model, plane, model, so the switch is tried in both directions.
    for (int round = 0; round < 2; ++round) {
        double vp = 0, vm = 0, area = 0;
        calc.SetUseBottomMesh(false);
        ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
        // Compared without a tolerance: anything left over from an earlier run would show even in
        // the last digits.
        EXPECT_EQ(vp, planePlus);
        EXPECT_EQ(vm, planeMinus);
        EXPECT_EQ(area, planeArea);
        calc.SetUseBottomMesh(true);
        ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
        EXPECT_EQ(vp, meshPlus);
        EXPECT_EQ(vm, meshMinus);
        EXPECT_EQ(area, meshArea);
    }
}

TEST(MeshVolume, MeshModeMatchesModelTrianglesInsideReferenceTriangles)
{
    // One big reference triangle under two small model triangles: both match whole.
    const auto top = NewCmObject<CmEntities>();
    top->Add3DPoly(TCadPoint3DArray{{1, 1, 5}, {3, 1, 5}, {1, 3, 5}})->Set_Closed(true);
    top->Add3DPoly(TCadPoint3DArray{{3, 1, 6}, {3, 3, 6}, {1, 3, 6}})->Set_Closed(true);
    const auto bottom = NewCmObject<CmEntities>();
    // The long side is x + y = 10, and the farthest model vertex (3, 3) reaches only 6, so both
    // small triangles lie inside.
    bottom->Add3DPoly(TCadPoint3DArray{{0, 0, 2}, {10, 0, 2}, {0, 10, 2}})->Set_Closed(true);
    TMeshVolumeCalculator calc;
    calc.SetTopMesh(top);
    calc.SetBottomMesh(bottom);
    calc.SetUseBottomMesh(true);
    double vp = 0, vm = 0, area = 0;
    ASSERT_TRUE(calc.CalcVolume(vp, vm, area));
    // Each small triangle has area 2; they stand 3 and 4 above the reference, giving 6 + 8 = 14.
    EXPECT_DOUBLE_EQ(vp, 2.0 * 3.0 + 2.0 * 4.0);
    EXPECT_EQ(vm, 0.0);
    EXPECT_DOUBLE_EQ(area, 4.0);
}

TEST(MeshVolume, FailsWithoutAModelOrAReference)
{
    TMeshVolumeCalculator calc;
    // The value 7 marks the outputs, so the checks below can tell that a failed computation leaves
    // them untouched.
    double vp = 7, vm = 7;
    calc.SetTopMesh(NewCmObject<CmEntities>());
    EXPECT_FALSE(calc.CalcVolume(vp, vm));
    EXPECT_EQ(vp, 7);
    const auto top = NewCmObject<CmEntities>();
    top->Add3DPoly(TCadPoint3DArray{{1, 1, 5}, {3, 1, 5}, {1, 3, 5}})->Set_Closed(true);
    calc.SetTopMesh(top);
    // The model is now usable but the chosen reference has no triangles, which must fail as well
    // rather than fall back to the plane.
    calc.SetBottomMesh(NewCmObject<CmEntities>());
    calc.SetUseBottomMesh(true);
    EXPECT_FALSE(calc.CalcVolume(vp, vm));
    EXPECT_EQ(vm, 7);
}

TEST(MeshVolume, BoxInTriangleCountsTheBorderAsInside)
{
    const TCadPoint3D a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    // The box corner (2, 2) lies exactly on the long side x + y = 4 and still counts as inside.
    EXPECT_TRUE(TMeshVolumeCalculator::BoxInTriangle({0, 0, 0}, {2, 2, 0}, a, b, c));
    // The vertices are given in the opposite order; the answer must not depend on the winding.
    EXPECT_TRUE(TMeshVolumeCalculator::BoxInTriangle({0.5, 0.5, 0}, {1, 1, 0}, c, b, a));
    // The corner (2.5, 2) sums to 4.5, past the long side, so one corner outside is enough to
    // reject the box.
    EXPECT_FALSE(TMeshVolumeCalculator::BoxInTriangle({1, 1, 0}, {2.5, 2, 0}, a, b, c));
}

TEST(MeshVolume, ReportText)
{
    TMeshVolumeReport r;
    r.ModelLayer = QStringLiteral("Teren");
    r.Comparison = TerrainNumberText(101.5, QLocale(QLocale::Polish));
    r.Area2D = 400;
    r.Cut = QStringLiteral("12,00");
    r.Fill = QStringLiteral("30,50");
    r.Net = TerrainNumberText(12.0 - 30.5, QLocale(QLocale::Polish));
    // Lines are separated by carriage returns alone, and the net volume 12.0 - 30.5 keeps its sign
    // and takes the Polish decimal comma.
    EXPECT_EQ(MeshVolumeReportText(r),
              QStringLiteral("Obliczenie objętości mas ziemnych\r\rPowierzchnia bazowa: Teren\rPowierzchnia porównawcza: "
                             "101,50\rPowierzchnia 2D: 400\rObjętość wykopu: 12,00\rObjętość nasypu: 30,50\r"
                             "Objętość netto: -18,50"));
}
