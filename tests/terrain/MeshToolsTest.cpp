#include "CadModelMeshTools.h"
#include "Delaunay.h"

#include "TerrainOracle.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace terrain_oracle;

namespace {

std::shared_ptr<CmEntities> MeshToolsMesh(const std::vector<TPt> &pts)
{
    TDelaunay d;
    for (const TPt &p : pts)
        d.AddPoint(p.x, p.y, p.z);
    d.Mesh();
    const auto mesh = NewCmObject<CmEntities>();
    d.AddTrianglesToEntities(mesh, nullptr);
    return mesh;
}

std::vector<ICadModelInterface *> MeshToolsObjects(const std::shared_ptr<CmEntities> &mesh)
{
    std::vector<ICadModelInterface *> out;
    for (int i = 0; i < mesh->Get_Count(); ++i)
        out.push_back(mesh->Item(i)->GetObject());
    return out;
}

std::vector<TTri> MeshToolsSnapshot(const std::shared_ptr<CmEntities> &mesh)
{
    return TrianglesOf(mesh);
}

bool MeshToolsSame(const std::vector<TTri> &a, const std::vector<TTri> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            if (!(a[i][k] == b[i][k]) || a[i][k].z != b[i][k].z)
                return false;
    return true;
}

std::shared_ptr<CmEntities> MeshToolsQuad(const TPt &a, const TPt &b, const TPt &c, const TPt &d)
{
    // Two triangles a-b-c and a-c-d sharing the diagonal a-c.
    const auto mesh = NewCmObject<CmEntities>();
    for (const TTri &t : {TTri{a, b, c}, TTri{a, c, d}}) {
        const auto poly = mesh->Add3DPoly(TCadPoint3DArray{{t[0].x, t[0].y, t[0].z}, {t[1].x, t[1].y, t[1].z}, {t[2].x, t[2].y, t[2].z}});
        poly->Set_Closed(true);
    }
    return mesh;
}

} // namespace

TEST(MeshTools, ForcesNonCrossingBreakLinesBetweenMeshPoints)
{
    const std::vector<TPt> pts = RandomCloud(77, 1500, 300.0, 50.0, 30.0);
    const auto mesh = MeshToolsMesh(pts);
    const auto before = MeshToolsObjects(mesh);

    // Break lines: chords of a few concentric rings of mesh points, long enough to cross many
    // edges, none crossing another.
    TVectorList segments;
    std::vector<TPt> sorted = pts;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k + 200 < static_cast<int>(sorted.size()); k += 300) {
        const TPt &a = sorted[static_cast<size_t>(k)], &b = sorted[static_cast<size_t>(k + 200)];
        segments.AddVector(a.x, a.y, a.z, b.x, b.y, b.z);
    }
    // They must not cross one another for all to be forceable.
    for (int i = 0; i < segments.Count(); ++i)
        for (int j = i + 1; j < segments.Count(); ++j) {
            const TCadVector3D *s = segments.Items(i), *t = segments.Items(j);
            const TPt a{s->P1.X, s->P1.Y}, b{s->P2.X, s->P2.Y}, c{t->P1.X, t->P1.Y}, d{t->P2.X, t->P2.Y};
            ASSERT_FALSE(Orient(a, b, c) * Orient(a, b, d) < 0 && Orient(c, d, a) * Orient(c, d, b) < 0);
        }
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 0);
    for (int i = 0; i < segments.Count(); ++i)
        EXPECT_TRUE(TMeshTools::IsVectorInMesh(*segments.Items(i), mesh)) << i;
    EXPECT_EQ(MeshToolsObjects(mesh), before);
    EXPECT_EQ(CheckDelaunay(pts, TrianglesOf(mesh), false), "");
}

TEST(MeshTools, LeavesTheMeshAloneWhenNothingCrosses)
{
    const std::vector<TPt> pts{{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 4}, {5, 4, 5}};
    const auto mesh = MeshToolsMesh(pts);
    const auto before = MeshToolsSnapshot(mesh);
    // An edge already, and a segment inside one triangle.
    TVectorList segments;
    segments.AddVector(0, 0, 1, 5, 4, 5);
    segments.AddVector(4.9, 3.0, 0, 5.0, 3.1, 0);
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(0, 0, 5, 4, mesh));
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 1); // the inner one cannot be an edge
    EXPECT_TRUE(MeshToolsSame(before, MeshToolsSnapshot(mesh)));
}

TEST(MeshTools, FlipsTheDiagonalOfAConvexQuadInPlace)
{
    const auto mesh = MeshToolsQuad({0, 0, 1}, {4, 0, 2}, {4, 4, 3}, {0, 4, 4});
    const auto before = MeshToolsObjects(mesh);
    TVectorList segments;
    segments.AddVector(4, 0, 2, 0, 4, 4);
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 0);
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(4, 0, 0, 4, mesh));
    EXPECT_FALSE(TMeshTools::IsVectorInMesh(0, 0, 4, 4, mesh));
    EXPECT_EQ(MeshToolsObjects(mesh), before);
    // Both triangles stay counter-clockwise with their heights.
    for (const TTri &t : TrianglesOf(mesh)) {
        EXPECT_GT(Orient(t[0], t[1], t[2]), 0);
        for (const TPt &p : t)
            EXPECT_EQ(p.z, p.x == 0 ? (p.y == 0 ? 1 : 4) : (p.y == 0 ? 2 : 3));
    }
}

TEST(MeshTools, KeepsTheDiagonalOfAConcaveQuad)
{
    // a-b-c-d turns the other way at c: the quadrilateral is concave, and the segment from b
    // (ending off the mesh) crosses only the diagonal a-c, which must stay.
    const auto mesh = MeshToolsQuad({0, 0, 1}, {2, -2, 2}, {4, 0, 3}, {6, 1, 4});
    const auto before = MeshToolsSnapshot(mesh);
    TVectorList segments;
    segments.AddVector(2, -2, 2, 2, 3, 0);
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 1);
    EXPECT_TRUE(MeshToolsSame(before, MeshToolsSnapshot(mesh)));
}

TEST(MeshTools, BreakLinesFromEntities)
{
    // A 5 x 5 grid of heights; a closed square ring of mesh points as break line contributes its
    // closing segment; a text and a point contribute nothing; a segment given twice is forced once.
    std::vector<TPt> pts;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            pts.push_back({100.0 + i, 200.0 + j, 10.0 + i * j});
    const auto mesh = MeshToolsMesh(pts);
    const auto lines = NewCmObject<CmEntities>();
    const auto ring = lines->Add3DPoly(TCadPoint3DArray{{101, 201, 0}, {103, 202, 0}, {102, 204, 0}});
    ring->Set_Closed(true);
    lines->Add3DPoly(TCadPoint3DArray{{101, 201, 0}, {103, 202, 0}});
    lines->AddText(QStringLiteral("x"), {102, 202, 0}, 1.0);
    lines->AddPoint({100, 204, 0});
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(lines, mesh), 0);
    // 2D break lines (Z = 0) over a 3D mesh are forced in plan.
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(101, 201, 103, 202, mesh));
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(103, 202, 102, 204, mesh));
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(102, 204, 101, 201, mesh));
    EXPECT_EQ(CheckDelaunay(pts, TrianglesOf(mesh), false), "");
}

TEST(MeshTools, ABreakLineWithEndsOffTheMeshEnds)
{
    // Ends that are not mesh points: the segment can never become an edge; the work must stop.
    std::vector<TPt> pts;
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j)
            pts.push_back({i * 1.0 + (j % 2) * 0.3, j * 1.0, 1.0});
    const auto mesh = MeshToolsMesh(pts);
    TVectorList segments;
    segments.AddVector(0.55, 0.45, 0, 11.45, 10.55, 0);
    segments.AddVector(0.5, 11.5, 0, 11.5, 0.5, 0);
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 2);
    EXPECT_EQ(CheckDelaunay(pts, TrianglesOf(mesh), false), "");
}

TEST(MeshTools, ForcesManyShortBreakLinesAcrossAJitteredGrid)
{
    // Thousands of segments two columns apart on alternate rows, each crossing the mesh's
    // diagonals: the edge index changes on every flip.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int side = 90;
    std::vector<TPt> pts;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            pts.push_back({6500000.0 + i + jitter(rng), 5600000.0 + j + jitter(rng), 50.0 + 0.1 * i});
    TVectorList segments;
    for (int j = 0; j + 1 < side; j += 2)
        for (int i = 0; i + 2 < side; i += 3) {
            const TPt &a = pts[static_cast<size_t>(i * side + j)], &b = pts[static_cast<size_t>((i + 2) * side + j + 1)];
            segments.AddVector(a.x, a.y, a.z, b.x, b.y, b.z);
        }
    ASSERT_GT(segments.Count(), 1000);
    const auto mesh = MeshToolsMesh(pts);
    const auto before = MeshToolsObjects(mesh);
    // The segments that are mesh edges, looked up in one pass over the mesh.
    auto edgesAmong = [&segments](const std::vector<TTri> &tris) {
        std::set<std::pair<TPt, TPt>> edges;
        for (const TTri &t : tris)
            for (size_t k = 0; k < 3; ++k) {
                const TPt &a = t[k], &b = t[(k + 1) % 3];
                edges.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
            }
        int found = 0;
        for (int i = 0; i < segments.Count(); ++i) {
            const TCadVector3D *s = segments.Items(i);
            const TPt a{s->P1.X, s->P1.Y}, b{s->P2.X, s->P2.Y};
            found += edges.count(a < b ? std::make_pair(a, b) : std::make_pair(b, a)) > 0;
        }
        return found;
    };
    EXPECT_LT(edgesAmong(TrianglesOf(mesh)), segments.Count() / 2);
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 0);
    EXPECT_EQ(edgesAmong(TrianglesOf(mesh)), segments.Count());
    EXPECT_EQ(MeshToolsObjects(mesh), before);
    EXPECT_EQ(CheckDelaunay(pts, TrianglesOf(mesh), false), "");
}
