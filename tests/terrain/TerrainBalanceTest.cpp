/*
 * Checks the terrain balance against areas worked out by hand, mostly on small axis-parallel
 * rectangles. Shapes and buffer go into one entity list, and the balance call sums their areas per
 * layer into a result that the caller passes in empty. Three figures are kept apart: the area
 * lying inside the buffer, the full area of the shapes that touch it, and the full area of all
 * shapes on the layer. The last test carries such a result on into the grid and the report text.
 */
#include "TerrainBalance.h"
#include "TerrainReports.h"

#include "CadModelImpl.h"
#include "CadModelImplNew.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The corners run round the rectangle from (x0, y0), and the closed flag supplies the fourth side;
// an open polyline would not count as a shape. The list holds the buffer as well, so its layer
// "bufor" must not turn up as a row of its own.
std::shared_ptr<ICadModelPolylineEntity> BalanceRect(const std::shared_ptr<CmEntities> &list, double x0, double y0,
                                                     double x1, double y1, const QString &layer)
{
    const auto poly = list->Add3DPoly(TCadPoint3DArray{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
    poly->Set_Closed(true);
    poly->Set_LayerName(layer);
    return poly;
}

// Returns the first row of that layer, or null when the layer has none. The pointer is borrowed
// from the list, so it dies with the result or when its row is removed.
const TTerrainBalance::TResult *BalanceFind(const TTerrainBalance::TResultList &list, const QString &layer)
{
    for (const auto &r : list)
        if (r->Layer() == layer)
            return r.get();
    return nullptr;
}

} // namespace

TEST(TerrainBalance, SumsInsideAndCutShapesPerLayer)
{
    const auto list = NewCmObject<CmEntities>();
    const auto buffer = BalanceRect(list, 0, 0, 10, 10, QStringLiteral("bufor"));
    BalanceRect(list, 2, 2, 4, 4, QStringLiteral("L1"));     // inside: 4
    BalanceRect(list, 8, 0.5, 12, 2.5, QStringLiteral("L1")); // cut: 2 x 2 of 8
    BalanceRect(list, 20, 20, 22, 22, QStringLiteral("L2"));  // outside: global only
    BalanceRect(list, 5, 5, 6, 6, QStringLiteral("L2"));      // inside: 1
    const auto circle = list->AddCircle({5, 0, 0}, 1.0);      // half inside, through chords
    circle->Set_LayerName(QStringLiteral("L3"));
    BalanceRect(list, 30, 30, 31, 31, QStringLiteral("L4"));  // a layer that never touches

    std::unique_ptr<TTerrainBalance::TResultList> result;
    TTerrainBalance::BalanceOnBuffer(list, buffer, result);
    ASSERT_TRUE(result);
    // Five layers are in the list but only three give a row: the buffer's own layer and L4, which
    // never touches the buffer, are left out.
    ASSERT_EQ(result->size(), 3u);
    EXPECT_EQ((*result)[0]->Layer(), QStringLiteral("L1"));
    EXPECT_EQ((*result)[1]->Layer(), QStringLiteral("L2"));
    EXPECT_EQ((*result)[2]->Layer(), QStringLiteral("L3"));
    const auto *l1 = BalanceFind(*result, QStringLiteral("L1"));
    // 4 from the inner square plus 4 from the cut one, of which only x 8 to 10 lies in the buffer.
    // The other two figures take the cut shape whole: 4 + 8 = 12.
    EXPECT_NEAR(l1->SurfaceBuffer(), 8.0, 1e-6);
    EXPECT_NEAR(l1->SurfaceAll(), 12.0, 1e-6);
    EXPECT_NEAR(l1->SurfaceGlobal(), 12.0, 1e-6);
    const auto *l2 = BalanceFind(*result, QStringLiteral("L2"));
    // Only the unit square touches the buffer. The 2 x 2 square far outside adds its 4 to the
    // global figure alone, hence 5.
    EXPECT_NEAR(l2->SurfaceBuffer(), 1.0, 1e-6);
    EXPECT_NEAR(l2->SurfaceAll(), 1.0, 1e-6);
    EXPECT_NEAR(l2->SurfaceGlobal(), 5.0, 1e-6);
    const auto *l3 = BalanceFind(*result, QStringLiteral("L3"));
    // The chord polygon of the circle (tolerance 0.1) is a little smaller than the circle.
    EXPECT_NEAR(l3->SurfaceBuffer(), M_PI / 2.0, 0.25);
    // The centre lies on the buffer's lower edge, so half the circle is inside. Comparing with the
    // shape's own full area leaves out the loss caused by the chords.
    EXPECT_NEAR(l3->SurfaceBuffer() * 2.0, l3->SurfaceAll(), 0.05);
}

TEST(TerrainBalance, BufferInsideAShapeCountsOnlyTheBuffer)
{
    // The shape's ring left after cutting has the buffer as its hole; the middle of its outline
    // lies in the buffer, but the ring itself does not.
    struct Case
    {
        // Each shape is centred on (5, 5), like the buffer, and the areas are 100, 16 and 1260,
        // while the overlap stays 4. x0 differs from case to case and so names the failing one in
        // the messages.
        double x0, y0, x1, y1; // the shape around the buffer (4, 4)-(6, 6)
    } const cases[] = {{0, 0, 10, 10}, {3, 3, 7, 7}, {-100, 2, 110, 8}};
    for (const Case &c : cases) {
        const auto list = NewCmObject<CmEntities>();
        const auto buffer = BalanceRect(list, 4, 4, 6, 6, QStringLiteral("bufor"));
        BalanceRect(list, c.x0, c.y0, c.x1, c.y1, QStringLiteral("L1"));
        BalanceRect(list, 3, 0, 5, 10, QStringLiteral("L2")); // cut: 1 x 2
        std::unique_ptr<TTerrainBalance::TResultList> result;
        TTerrainBalance::BalanceOnBuffer(list, buffer, result);
        ASSERT_TRUE(result);
        const double whole = (c.x1 - c.x0) * (c.y1 - c.y0);
        const auto *l1 = BalanceFind(*result, QStringLiteral("L1"));
        ASSERT_TRUE(l1) << c.x0;
        EXPECT_NEAR(l1->SurfaceBuffer(), 4.0, 1e-6) << c.x0;
        EXPECT_NEAR(l1->SurfaceAll(), whole, 1e-6) << c.x0;
        EXPECT_NEAR(BalanceFind(*result, QStringLiteral("L2"))->SurfaceBuffer(), 2.0, 1e-6) << c.x0;
    }
}

TEST(TerrainBalance, ShapeSharingAnEdgeWithTheBufferCountsOnlyTheOverlap)
{
    // The part of the shape outside the buffer is an L whose centre of area lies on the buffer's
    // edge: that part must not be taken for an inside one.
    struct Case
    {
        // The overlap is worked out by hand: in the first case x 2 to 10 by y 2 to 8 gives 48 of
        // the shape's 72. The 24 left over have their centre of area at (7.5, 2), exactly on the
        // buffer's lower edge; counting them as inside would give 72.
        double bx0, by0, bx1, by1, sx0, sy0, sx1, sy1, overlap;
    } const cases[] = {
        {2, 2, 10, 12, 2, 0, 11, 8, 48},
        {0, 0, 10, 10, 0, -2, 10, 4, 40},
        {0, 0, 4, 4, -1, -1, 4, 2, 8},
    };
    for (const Case &c : cases) {
        const auto list = NewCmObject<CmEntities>();
        const auto buffer = BalanceRect(list, c.bx0, c.by0, c.bx1, c.by1, QStringLiteral("bufor"));
        BalanceRect(list, c.sx0, c.sy0, c.sx1, c.sy1, QStringLiteral("L1"));
        std::unique_ptr<TTerrainBalance::TResultList> result;
        TTerrainBalance::BalanceOnBuffer(list, buffer, result);
        ASSERT_TRUE(result) << c.sx1;
        EXPECT_NEAR(BalanceFind(*result, QStringLiteral("L1"))->SurfaceBuffer(), c.overlap, 1e-6) << c.sx1;
    }
}

// The allowed error of 0.0001 is almost eighty times finer than that 1/128, so an area summed
// directly from products of the full coordinates could miss it.
TEST(TerrainBalance, CutPartsAtNationalCoordinatesKeepTheirArea)
{
    // Zone coordinates of 6 500 000 / 5 600 000: the products of the area formula are near
    // 4e13, where a double keeps only 1/128.
    const double e = 6500000.0, n = 5600000.0;
    const auto list = NewCmObject<CmEntities>();
    const auto buffer = BalanceRect(list, e + 1, n + 4, e + 6, n + 12, QStringLiteral("bufor"));
    // The buffer's lower edge crosses the sloping side at x = e + 4 + 10/9, a value that has to be
    // rounded, so the cut part cannot come out exact.
    const auto triangle = list->Add3DPoly(TCadPoint3DArray{{e + 4, n, 0}, {e + 6, n, 0}, {e + 4, n + 9, 0}});
    triangle->Set_Closed(true);
    triangle->Set_LayerName(QStringLiteral("L1"));
    std::unique_ptr<TTerrainBalance::TResultList> result;
    TTerrainBalance::BalanceOnBuffer(list, buffer, result);
    ASSERT_TRUE(result);
    // The part above y = 4 is a triangle with legs 2 x 5 / 9 and 5; the cutting places the
    // crossing to 0.0001.
    EXPECT_NEAR(BalanceFind(*result, QStringLiteral("L1"))->SurfaceBuffer(), 25.0 / 9.0, 1e-4);
}

TEST(TerrainBalance, NothingTouchingTheBufferGivesNoResult)
{
    const auto list = NewCmObject<CmEntities>();
    const auto buffer = BalanceRect(list, 0, 0, 10, 10, QStringLiteral("bufor"));
    BalanceRect(list, 20, 20, 22, 22, QStringLiteral("L2"));
    list->Add3DPoly(TCadPoint3DArray{{1, 1, 0}, {3, 3, 0}}); // open: not a shape
    std::unique_ptr<TTerrainBalance::TResultList> result;
    TTerrainBalance::BalanceOnBuffer(list, buffer, result);
    // The pointer stays null; there is no empty list. A caller has to test it before reading any
    // rows.
    EXPECT_FALSE(result);
}

// The extent runs from (0, 0) to (6, 3), so the outer shapes share edges with the buffer and must
// still count in full. The small A square lies within B and is counted on both layers: A is 4 + 1
// = 5, B stays 12.
TEST(TerrainBalance, WholeDrawingCountsShapesTouchingTheExtent)
{
    const auto list = NewCmObject<CmEntities>();
    BalanceRect(list, 0, 0, 2, 2, QStringLiteral("A"));
    BalanceRect(list, 2, 0, 6, 3, QStringLiteral("B"));
    BalanceRect(list, 3, 1, 4, 2, QStringLiteral("A"));
    const auto buffer = TTerrainBalance::ExtentBuffer(list);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->Get_Closed());
    std::unique_ptr<TTerrainBalance::TResultList> result;
    TTerrainBalance::BalanceOnBuffer(list, buffer, result);
    ASSERT_TRUE(result);
    EXPECT_NEAR(BalanceFind(*result, QStringLiteral("A"))->SurfaceBuffer(), 5.0, 1e-6);
    EXPECT_NEAR(BalanceFind(*result, QStringLiteral("B"))->SurfaceBuffer(), 12.0, 1e-6);
    EXPECT_NEAR(BalanceFind(*result, QStringLiteral("B"))->SurfaceGlobal(), 12.0, 1e-6);
}

TEST(TerrainBalance, BalanceOnLayerSumsAbsoluteAreas)
{
    const auto list = NewCmObject<CmEntities>();
    BalanceRect(list, 0, 0, 2, 2, QStringLiteral("A"));
    BalanceRect(list, 2, 2, 0, 0, QStringLiteral("A")); // the other way round
    BalanceRect(list, 0, 0, 5, 5, QStringLiteral("B"));
    std::unique_ptr<TTerrainBalance::TResult> r;
    TTerrainBalance::BalanceOnLayer(list, QStringLiteral("A"), r);
    // Without a buffer the three figures are the same. Both squares cover the same ground yet are
    // added, 4 + 4, not merged, and layer B's 25 stays out.
    EXPECT_DOUBLE_EQ(r->SurfaceBuffer(), 8.0);
    EXPECT_DOUBLE_EQ(r->SurfaceAll(), 8.0);
    EXPECT_DOUBLE_EQ(r->SurfaceGlobal(), 8.0);
}

TEST(TerrainBalance, GridAndReportTexts)
{
    const QLocale pl(QLocale::Polish);
    EXPECT_EQ(BalanceNumberText(0.0, pl), QString());
    // At two decimals 0.004 would read as zero, so it gives an empty text just as 0.0 does.
    EXPECT_EQ(BalanceNumberText(0.004, pl), QString());
    EXPECT_EQ(BalanceNumberText(1234.5, pl), pl.toString(1234.5, 'f', 2));

    const auto list = NewCmObject<CmEntities>();
    const auto buffer = BalanceRect(list, 0, 0, 10, 10, QStringLiteral("bufor"));
    BalanceRect(list, 2, 2, 4, 4, QStringLiteral("L1"));
    BalanceRect(list, 5, 5, 6, 6, QStringLiteral("L2"));
    std::unique_ptr<TTerrainBalance::TResultList> result;
    TTerrainBalance::BalanceOnBuffer(list, buffer, result);
    ASSERT_TRUE(result);

    // The second argument is the buffer's area, on which the percentages are based: 4 of 100 is
    // 4,00%. The four rows are the heading, two layers and the total.
    const TBalanceGrid grid = BuildBalanceGrid(*result, 100.0, pl);
    ASSERT_EQ(grid.Rows.size(), 4u);
    EXPECT_EQ(grid.Columns(), 3);
    EXPECT_EQ(grid.Rows[0], (QStringList{QStringLiteral("Warstwa"), QStringLiteral("Pow."), QStringLiteral("%")}));
    EXPECT_EQ(grid.Rows[3], (QStringList{QStringLiteral("Razem"), QStringLiteral("5,00"), QStringLiteral("5,00")}));
    EXPECT_EQ(TerrainBalanceReportText(grid, QStringLiteral("100,00")),
              QStringLiteral("Bilans Terenu dla buforu o powierzchni 100,00 m2\r\rL1 = 4,00 (4,00%)\rL2 = 1,00 (1,00%)\r"
                             "Razem = 5,00 (5,00%)"));

    // One layer, whole drawing: two columns, no total row, the title without an area.
    result->pop_back();
    // With an area of 0.0 there is nothing to take a percentage of, so that column is gone. The
    // two rows are the heading and L1.
    const TBalanceGrid whole = BuildBalanceGrid(*result, 0.0, pl);
    ASSERT_EQ(whole.Rows.size(), 2u);
    EXPECT_EQ(whole.Columns(), 2);
    EXPECT_EQ(TerrainBalanceReportText(whole, QString()), QStringLiteral("Całkowity Bilans Terenu\r\rL1 = 4,00"));
}
