// The terrain tools say what happened: a break line flipped out again by a later one is counted,
// a point at absurd coordinates is left out of the network with a count instead of spoiling it,
// a section name with blanks is a name, and a chainage that is no number is marked.
#include "CadModelMeshTools.h"
#include "CrossSectionTextIO.h"
#include "Delaunay.h"
#include "NMTcreator.h"
#include "Road.h"

#include "TerrainOracle.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace terrain_oracle;

TEST(TerrainOutcomes, ABreakLineFlippedOutByALaterOneIsCounted)
{
    // Two triangles over a square; the two break lines are its two diagonals, which cross: the
    // second is forced by flipping the first out again, so one of them is not an edge.
    const auto mesh = NewCmObject<CmEntities>();
    for (const TCadPoint3DArray &t : {TCadPoint3DArray{{0, 0, 1}, {4, 0, 2}, {4, 4, 3}},
                                      TCadPoint3DArray{{0, 0, 1}, {4, 4, 3}, {0, 4, 4}}})
        mesh->Add3DPoly(t)->Set_Closed(true);
    TVectorList segments;
    segments.AddVector(4, 0, 2, 0, 4, 4);
    segments.AddVector(0, 0, 1, 4, 4, 3);
    EXPECT_EQ(TMeshTools::ApplyConstraintToMesh(segments, mesh), 1);
    EXPECT_TRUE(TMeshTools::IsVectorInMesh(0, 0, 4, 4, mesh));
    EXPECT_FALSE(TMeshTools::IsVectorInMesh(4, 0, 0, 4, mesh));

    // The same from entities, and the creator's message then tells the user.
    const auto lines = NewCmObject<CmEntities>();
    lines->Add3DPoly(TCadPoint3DArray{{4, 0, 0}, {0, 4, 0}});
    lines->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {4, 4, 0}});
    TNMTcreatorOutcome outcome;
    outcome.UnforcedSegments = TMeshTools::ApplyConstraintToMesh(lines, mesh);
    EXPECT_EQ(outcome.UnforcedSegments, 1);
    EXPECT_TRUE(TerrainModelOutcomeMessage(outcome).endsWith(QStringLiteral(": 1")));
}

TEST(TerrainOutcomes, AbsurdCoordinatesAreLeftOutOfTheNetworkAndCounted)
{
    const std::vector<TPt> kept = RandomCloud(11, 60, 100.0, 100.0, 10.0);
    struct Case
    {
        const char *What;
        double X, Y, Z;
    } cases[] = {
        {"far east", 1e155, 5600050.0, 101.0},
        {"far south-west", -1e155, -1e155, 101.0},
        {"past the limit", 6500000.0, 1.01 * TDelaunay::MaxCoordinate, 101.0},
        {"no number", std::numeric_limits<double>::quiet_NaN(), 5600050.0, 101.0},
        {"infinite", 6500050.0, std::numeric_limits<double>::infinity(), 101.0},
        {"height no number", 6500050.0, 5600050.0, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TDelaunay d;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (i == kept.size() / 2)
                d.AddPoint(c.X, c.Y, c.Z);
            d.AddPoint(kept[i].x, kept[i].y, kept[i].z);
        }
        EXPECT_EQ(d.SkippedPointCount(), 1);
        EXPECT_EQ(d.PointCount(), static_cast<int>(kept.size()));
        d.Mesh();
        const auto mesh = NewCmObject<CmEntities>();
        d.AddTrianglesToEntities(mesh, nullptr);
        // Exact check: every triangle counter-clockwise, the hull covered, each Delaunay.
        EXPECT_EQ(CheckDelaunay(kept, TrianglesOf(mesh)), "");
    }
    // A point at the limit itself is triangulated.
    TDelaunay edge;
    edge.AddPoint(0, 0, 1);
    edge.AddPoint(TDelaunay::MaxCoordinate, 0, 1);
    edge.AddPoint(0, TDelaunay::MaxCoordinate, 1);
    edge.Mesh();
    EXPECT_EQ(edge.SkippedPointCount(), 0);
    EXPECT_EQ(edge.TriangleCount(), 1);

    TNMTcreatorOutcome outcome;
    outcome.SkippedPoints = 2;
    outcome.UnforcedSegments = 3;
    const QStringList lines = TerrainModelOutcomeMessage(outcome).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 2")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": 3")));
}

TEST(TerrainOutcomes, SectionNameLinesAreReadWholeAndUnnamedRowsStayApart)
{
    const QStringList lines = QString::fromUtf8("5 1\n"
                                                "Przekrój Żółć 1\n0 100\n5 101 brzeg\n\n"
                                                "12 Wisła\n0 99\n$2.5 #P7\n\n"
                                                "3 4\n\n"
                                                "km 1+200 L\n1 1\n")
                                  .split(QLatin1Char('\n'));
    const auto blocks = ParseDistanceElevationText(lines, QStringLiteral("palik"), QStringLiteral("zw"));
    struct Expected
    {
        const char *Name;
        int Rows;
    } expected[] = {{"", 1}, {"Przekrój Żółć 1", 2}, {"12 Wisła", 2}, {"", 1}, {"km 1+200 L", 1}};
    ASSERT_EQ(blocks.size(), std::size(expected));
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].Name, QString::fromUtf8(expected[i].Name));
        EXPECT_EQ(static_cast<int>(blocks[i].Rows.size()), expected[i].Rows);
    }
    EXPECT_EQ(blocks[1].Rows[1].PtDesc, QStringLiteral("brzeg"));
    EXPECT_EQ(blocks[2].Rows[1].Dist, QStringLiteral("$2.5"));
    EXPECT_EQ(blocks[2].Rows[1].H, QStringLiteral("#P7"));
}

TEST(TerrainOutcomes, AChainageThatIsNoNumberIsMarked)
{
    struct Case
    {
        int Decimals;
        double Value;
        const char *Text;
    } cases[] = {
        {2, std::numeric_limits<double>::quiet_NaN(), "?+???.??"},
        {0, std::numeric_limits<double>::quiet_NaN(), "?+???"},
        {3, std::numeric_limits<double>::infinity(), "?+???.???"},
        {2, -std::numeric_limits<double>::infinity(), "?+???.??"},
        {2, 0.0, "0+000.00"},
        {2, 1234.5, "1+234.50"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatChainage(c.Decimals, c.Value), QString::fromUtf8(c.Text)) << c.Value;
}
