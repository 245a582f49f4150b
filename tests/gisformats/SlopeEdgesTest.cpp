// Splitting slope outlines into their edges and the GEO-INFO symbol corrections.
#include "BaseMapTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "SlopeEdges.h"

#include <gtest/gtest.h>

#include <numbers>

using basemaptest::TBaseMapState;

namespace {

// A slope 20 m long and 5 m wide, counter-clockwise; the crest ends at (20, 0) and begins at (0, 5).
const TCadPoint3DArray kSlopeRing = {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {20, 5, 3}, {10, 5, 3}, {0, 5, 3}};
// Both markers lie exactly on vertices of kSlopeRing, the third and the last. The third number is
// the height of that vertex.
const QString kSlopeMarkers = QStringLiteral("koniecGorySkarpy=20 0 1;poczatekGorySkarpy=0 5 3");

// The ring is closed by its flag, without repeating the first vertex. The segment from (0, 5) back
// to (0, 0) therefore still belongs to the outline.
std::shared_ptr<ICadModelPolylineEntity> SlopeAddRing(const std::shared_ptr<ICadModelEntities> &aEntities,
                                                      const TCadPoint3DArray &aRing, const QString &aXData)
{
    const auto ring = aEntities->Add3DPoly(aRing);
    ring->Set_Closed(true);
    ring->Set_XDataString(aXData);
    return ring;
}

// Moves the first aShift points to the end of a copy, which leaves the closed shape the same. A
// shift of 1 starts at (10, 0) and ends at (0, 0). The shift must lie between 0 and the number of
// points.
TCadPoint3DArray SlopeRotated(TCadPoint3DArray aRing, int aShift)
{
    std::rotate(aRing.begin(), aRing.begin() + aShift, aRing.end());
    return aRing;
}

// Heights are left out so that a whole edge compares in one step. The loop goes by Count(), not by
// the size of the arrays.
std::vector<std::pair<double, double>> SlopeXY(const TSlopeEdge &aEdge)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < aEdge.Count(); ++i)
        points.emplace_back(aEdge.X[size_t(i)], aEdge.Y[size_t(i)]);
    return points;
}

using TSlopeXY = std::vector<std::pair<double, double>>;

} // namespace

// The first edge goes from the koniecGorySkarpy vertex in ring order to the poczatekGorySkarpy
// vertex, and the second goes on from there back to the start. Both marker vertices belong to both
// edges, so six vertices give two edges of four points.
TEST(SlopeEdges, SplitsAtTheMarkersWhereverTheRingStarts)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    const TSlopeXY crest = {{20, 0}, {20, 5}, {10, 5}, {0, 5}};
    const TSlopeXY foot = {{0, 5}, {0, 0}, {10, 0}, {20, 0}};
    // Each vertex takes a turn as the start of the ring, so the step from the last vertex to the
    // first falls within the crest for some shifts and within the foot for others.
    for (int shift = 0; shift < int(kSlopeRing.size()); ++shift) {
        const auto ring = SlopeAddRing(doc->Get_ModelSpace(), SlopeRotated(kSlopeRing, shift), kSlopeMarkers);
        TSlopeEdge first;
        TSlopeEdge second;
        ASSERT_EQ(SplitSlopeOutline(ring, first, second), ssoSplit) << shift;
        EXPECT_EQ(SlopeXY(first), crest) << shift;
        EXPECT_EQ(SlopeXY(second), foot) << shift;
        EXPECT_EQ(first.Z.front(), 1.0);
        EXPECT_EQ(second.Z.front(), 3.0);
    }
}

TEST(SlopeEdges, TrimsASpurAtTheStartOfTheSecondEdge)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    TCadPoint3DArray withSpur = kSlopeRing;
    // The extra vertex follows (0, 5), so the second edge first leads away from the slope and then
    // back to (0, 0).
    withSpur.push_back(TCadPoint3D{-1, 5.5, 3});
    const auto ring = SlopeAddRing(doc->Get_ModelSpace(), withSpur, kSlopeMarkers);
    TSlopeEdge first;
    TSlopeEdge second;
    ASSERT_EQ(SplitSlopeOutline(ring, first, second), ssoSplit);
    // The marker vertex (0, 5) is dropped and the edge starts at the spur's tip. The first edge
    // still ends at the marker and keeps its four points.
    EXPECT_EQ(SlopeXY(second), (TSlopeXY{{-1, 5.5}, {0, 0}, {10, 0}, {20, 0}}));
    EXPECT_EQ(first.Count(), 4);
}

TEST(SlopeEdges, Failures)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelEntities> entities = doc->Get_ModelSpace();
    // A marker 2 cm off its vertex is not matched, whichever of the two it is. One missing marker,
    // a fourth number or a decimal comma counts as having no markers.
    struct Case {
        const char *XData;
        int Result;
    } const cases[] = {
        {"koniecGorySkarpy=20.02 0;poczatekGorySkarpy=0 5", ssoSecondMarkerMissed},
        {"koniecGorySkarpy=20 0;poczatekGorySkarpy=0 5.02", ssoSecondMarkerMissed},
        {"koniecGorySkarpy=20 0", ssoNoMarkers},
        {"koniecGorySkarpy=20 0;poczatekGorySkarpy=0 5 3 4", ssoNoMarkers},
        {"koniecGorySkarpy=20 0;poczatekGorySkarpy=0,5 5", ssoNoMarkers},
    };
    for (const Case &c : cases) {
        TSlopeEdge first;
        TSlopeEdge second;
        // A point is put in beforehand to show that the edge is emptied even when the markers
        // cannot be read.
        first.Add(TCadPoint3D{});
        const auto ring = SlopeAddRing(entities, kSlopeRing, QString::fromUtf8(c.XData));
        EXPECT_EQ(SplitSlopeOutline(ring, first, second), c.Result) << c.XData;
        if (c.Result == ssoNoMarkers) {
            EXPECT_EQ(first.Count(), 0);
        }
    }
    const auto circle = entities->AddCircle(TCadPoint3D{0, 0, 0}, 5);
    // The markers are valid, so the result ssoNoOutline can only be due to the kind of entity.
    circle->Set_XDataString(kSlopeMarkers);
    TSlopeEdge first;
    TSlopeEdge second;
    EXPECT_EQ(SplitSlopeOutline(circle, first, second), ssoNoOutline);
}

TEST(SlopeEdges, OnlyTheFirstMemberOfAComplexIsSplit)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    auto complex = std::make_shared<CmComplexEntity>();
    doc->Get_ModelSpace()->AddObj(complex, true);
    // The markers are set on the complex itself, while its members get empty extended data. The
    // split has to combine the complex's markers with the member's vertices.
    complex->Set_XDataString(kSlopeMarkers);
    SlopeAddRing(complex->Get_Members(), kSlopeRing, QString());
    SlopeAddRing(complex->Get_Members(), SlopeRotated(kSlopeRing, 3), QString());
    TSlopeEdge first;
    TSlopeEdge second;
    ASSERT_EQ(SplitSlopeOutline(complex, first, second), ssoSplit);
    EXPECT_EQ(SlopeXY(first), (TSlopeXY{{20, 0}, {20, 5}, {10, 5}, {0, 5}}));
}

TEST(SlopeEdges, AnEdgeLongerThanItsRoomIsRefused)
{
    TBaseMapState state(3, false);
    const auto doc = CmDocument::Create();
    // The crest runs along 3000 vertices from (20, 0) round to (0, 5).
    TCadPoint3DArray ring = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    // This adds 2999 points between the two ends, so the crest has 3001 in all, more than
    // TSlopeEdge::MaxPoints.
    for (int i = 1; i < 3000; ++i)
        ring.push_back(TCadPoint3D{20 - 20.0 * i / 3000, 5, 0});
    ring.push_back(TCadPoint3D{0, 5, 0});
    TSlopeEdge first;
    TSlopeEdge second;
    // An edge that is too long gives the same result code as one with too few points, and both
    // edges are left empty rather than cut short.
    EXPECT_EQ(SplitSlopeOutline(SlopeAddRing(doc->Get_ModelSpace(), ring, kSlopeMarkers), first, second),
              ssoTooFewPoints);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.Count(), 0);
    // At the limit itself the split succeeds.
    ring.resize(3 + TSlopeEdge::MaxPoints - 2);
    // The crest now has (20, 0), MaxPoints - 2 points kept by the resize, and this end point,
    // which makes exactly MaxPoints.
    ring.push_back(TCadPoint3D{0, 5, 0});
    EXPECT_EQ(SplitSlopeOutline(SlopeAddRing(doc->Get_ModelSpace(), ring, kSlopeMarkers), first, second), ssoSplit);
    EXPECT_EQ(first.Count(), TSlopeEdge::MaxPoints);
}

TEST(SlopeEdges, MarkerTexts)
{
    TBaseMapState state(3, false);
    // With GeoCS set, the first two numbers change places: "5600000.5 7500000.25" gives X
    // 7500000.25. A missing height becomes 0, and extra spaces do no harm.
    struct Case {
        bool GeoCS;
        const char *Text;
        bool Ok;
        double X, Y, Z;
    } const cases[] = {
        {true, "5600000.5 7500000.25 101.5", true, 7500000.25, 5600000.5, 101.5},
        {false, "  7500000.25   5600000.5 ", true, 7500000.25, 5600000.5, 0},
        {false, "1 2 3 4", false, 0, 0, 0},
        {false, "1", false, 0, 0, 0},
        {false, "1,5 2", false, 0, 0, 0},
        {false, "1 x", false, 0, 0, 0},
        {false, "", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        BaseMapGeoCS = c.GeoCS;
        // Starting at -1 shows that a missing height is really written as 0. The values are
        // compared only after success.
        double x = -1, y = -1, z = -1;
        EXPECT_EQ(ParseSlopePoint(QString::fromUtf8(c.Text), x, y, z), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(x, c.X) << c.Text;
            EXPECT_EQ(y, c.Y) << c.Text;
            EXPECT_EQ(z, c.Z) << c.Text;
        }
    }
}

TEST(SlopeEdges, GeoInfoSymbolCorrections)
{
    const double halfPi = std::numbers::pi / 2;
    // A corrected symbol turns back by a quarter turn and is brought into the range from 0 to a
    // full turn: 1 becomes about 5.712. Version 2 turns the traffic signal and version 3 leaves it
    // alone, but turns the symbol without such an attribute.
    struct Case {
        int Version;
        int GmlType;
        const char *XData;
        double Rotation;
        double Expected;
    } const cases[] = {
        {2, 4, "KOD=X;rodzajUrzadz=sygnalizatorSwietlny", 0, 3 * halfPi},
        {2, 4, "KOD=X;rodzajUrzadz=sygnalizatorSwietlny", halfPi, 0},
        {3, 4, "KOD=X;rodzajUrzadz=sygnalizatorSwietlny", 0, 0},
        {3, 4, "KOD=X", halfPi, 0},
        {2, 4, "KOD=X;ksztaltUrzadz=prostokatny", 1, 1 - halfPi + 2 * std::numbers::pi},
        {2, 1, "KOD=X;rodzajUrzadz=zbiornik", 0, 0},
    };
    for (const Case &c : cases) {
        // The version reaches AdjustGeoInfoSymbols through this state, not as an argument, so it
        // has to be set up anew for each case.
        TBaseMapState state(c.Version, false);
        const auto doc = CmDocument::Create();
        const auto symbol = doc->Get_ModelSpace()->InsertBlock(TCadPoint3D{}, QStringLiteral("S"), 1, 1, 1, c.Rotation);
        symbol->Set_XDataString(QString::fromUtf8(c.XData));
        AdjustGeoInfoSymbols(c.GmlType, doc->Get_ModelSpace());
        EXPECT_NEAR(symbol->Get_Rotation(), c.Expected, 1e-12) << c.Version << " " << c.XData << " " << c.Rotation;
    }
    for (int version : {2, 3}) {
        TBaseMapState state(version, false);
        const auto doc = CmDocument::Create();
        const auto line = doc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
        line->Set_XDataString(QStringLiteral("KOD=KTOK02;a=1"));
        AdjustGeoInfoSymbols(4, doc->Get_ModelSpace());
        // In version 2 the former last vertex, with X 2, comes first, while version 3 leaves the
        // line as drawn.
        EXPECT_EQ(line->Get_Vertex(0).X, version == 2 ? 2.0 : 0.0);
    }
}
