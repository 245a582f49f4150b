// The sheet's points: which rows the fill commands walk (headings, (0, 0), a missing easting,
// the empty-cell and row limits, a failing read), and the row nearest to a pick.
#include "BrenlowPoints.h"
#include "BrenlowSheetTestSupport.h"

#include <gtest/gtest.h>

using brenlowtest::TMemoryBrenlowSheet;

namespace {

struct BrenlowRowsCase
{
    const char *Name;
    std::vector<std::pair<QString, QString>> Rows; // row 1 first; empty texts are empty cells
    int MaxRows;
    int MaxEmptyCells;
    std::vector<int> Expected; // rows walked, in order
};

// Walks the sheet to its end and returns the row the shared cursor pointed at after each
// successful MoveNext(). If aPoints is given, it receives the point of each of those rows in the
// same order.
std::vector<int> BrenlowWalkRows(TMemoryBrenlowSheet &aSheet, const TBrenlowScanLimits &aLimits,
                                 std::vector<TCadPoint3D> *aPoints = nullptr)
{
    // The sheet belongs to the caller, so the deleter does nothing; a normal one would delete an
    // object on the stack.
    auto sheet = std::shared_ptr<TMemoryBrenlowSheet>(&aSheet, [](TMemoryBrenlowSheet *) {});
    auto cursor = std::make_shared<TBrenlowRowCursor>();
    // A leftover value, to prove that creating the enumerable resets the cursor to 0, meaning no
    // row.
    cursor->CurrentRow = 77;
    TBrenlowPoint3DEnumerable points(sheet, aLimits, cursor);
    EXPECT_EQ(cursor->CurrentRow, 0);
    const auto walk = points.GetEnumerator();
    EXPECT_EQ(walk, points.GetEnumerator()); // one enumerator, handed out every time
    std::vector<int> rows;
    while (walk->MoveNext()) {
        rows.push_back(cursor->CurrentRow);
        if (aPoints)
            aPoints->push_back(walk->GetCurrent());
        // Ends a walk that would never stop, so the test fails instead of hanging.
        if (rows.size() > 1000)
            break;
    }
    // The cursor must return to 0 at the end, however the walk ended: sheet exhausted, limit
    // reached or read failed.
    EXPECT_EQ(cursor->CurrentRow, 0);
    return rows;
}

} // namespace

TEST(BrenlowPoints, EnumeratorWalksTheRowsHoldingPoints)
{
    const QString n = QStringLiteral("5600100,5");
    const QString e = QStringLiteral("7500200.25");
    // A walk ends once the empties exceed MaxEmptyCells: limit 0 ends at the first, limit 1 passes
    // one and ends at the second. A row with a northing but no easting yields no point and counts
    // as empty too.
    const BrenlowRowsCase cases[] = {
        {"headings pass over", {{QStringLiteral("X [m]"), QStringLiteral("Y [m]")}, {n, e}, {n, e}}, 100, 100, {2, 3}},
        {"(0, 0) passes over", {{n, e}, {QStringLiteral("0"), QStringLiteral("0,00")}, {n, e}}, 100, 100, {1, 3}},
        {"missing easting passes over", {{n, QString()}, {n, e}}, 100, 100, {2}},
        {"missing easting counts as empty", {{n, e}, {n, QString()}, {n, e}}, 100, 0, {1}},
        {"limit 0 stops at the first empty", {{n, e}, {QString(), QString()}, {n, e}}, 100, 0, {1}},
        {"limit 1 passes one empty", {{n, e}, {QString(), QString()}, {n, e}}, 100, 1, {1, 3}},
        {"limit 1 stops at two empties", {{n, e}, {QString(), QString()}, {QString(), QString()}, {n, e}}, 100, 1, {1}},
        {"row limit", {{n, e}, {n, e}, {n, e}}, 2, 100, {1, 2}},
        {"empty sheet", {}, 100, 100, {}},
    };
    for (const BrenlowRowsCase &c : cases) {
        TMemoryBrenlowSheet sheet;
        int row = 0;
        for (const auto &[northing, easting] : c.Rows)
            sheet.SetRow(++row, northing, easting);
        TBrenlowScanLimits limits;
        limits.MaxRows = c.MaxRows;
        limits.MaxEmptyCells = c.MaxEmptyCells;
        EXPECT_EQ(BrenlowWalkRows(sheet, limits), c.Expected) << c.Name;
    }
}

TEST(BrenlowPoints, PointsCarryTheEastingInXAndTheNorthingInY)
{
    TMemoryBrenlowSheet sheet;
    // The northing has spaces between its digits, a decimal comma and a unit, and must still read
    // as 5600100.5. The points sit at column 4, so the walk has to follow ColumnX and not a fixed
    // column.
    sheet.SetRow(1, QStringLiteral("5 600 100,5 m"), QStringLiteral("7500200.25"), 4);
    TBrenlowScanLimits limits;
    limits.ColumnX = 4;
    std::vector<TCadPoint3D> points;
    EXPECT_EQ(BrenlowWalkRows(sheet, limits, &points), std::vector<int>{1});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].X, 7500200.25);
    EXPECT_DOUBLE_EQ(points[0].Y, 5600100.5);
    EXPECT_DOUBLE_EQ(points[0].Z, 0);
}

TEST(BrenlowPoints, FailingReadEndsTheWalk)
{
    TMemoryBrenlowSheet sheet;
    for (int row = 1; row <= 4; ++row)
        sheet.SetRow(row, QStringLiteral("10"), QStringLiteral("20"));
    // Row 4 is readable but must not be reached: a failed read ends the walk and is not skipped
    // like an empty cell.
    sheet.FailingRow = 3;
    EXPECT_EQ(BrenlowWalkRows(sheet, TBrenlowScanLimits{}), (std::vector<int>{1, 2}));
}

TEST(BrenlowPoints, NearestRow)
{
    struct Case
    {
        const char *Name;
        std::vector<std::pair<QString, QString>> Rows;
        int MaxEmptyCells;
        double N, E;
        int Expected;
    };
    // Distances are measured from the pick (N, E). In the first case (10, 10) is about 2.2 away
    // from (12, 11), so row 2 wins. Unlike the enumerator, the search takes a heading as a point
    // at (0, 0), which here beats (1000, 1000). A result of 0 means that no row was found.
    const Case cases[] = {
        {"nearest", {{"100", "100"}, {"10", "10"}, {"50", "50"}}, 100, 12, 11, 2},
        {"tie keeps the upper row", {{"0", "10"}, {"10", "0"}, {"0", "-10"}}, 100, 0, 0, 1},
        {"heading reads as (0, 0)", {{"X", "Y"}, {"1000", "1000"}}, 100, 1, 1, 1},
        {"limit 0 stops at the first empty", {{"100", "100"}, {"", ""}, {"1", "1"}}, 0, 1, 1, 1},
        {"empties within the limit", {{"100", "100"}, {"", ""}, {"1", "1"}}, 1, 1, 1, 3},
        {"no rows", {}, 100, 1, 1, 0},
    };
    for (const Case &c : cases) {
        TMemoryBrenlowSheet sheet;
        int row = 0;
        for (const auto &[northing, easting] : c.Rows)
            sheet.SetRow(++row, northing, easting);
        TBrenlowScanLimits limits;
        limits.MaxEmptyCells = c.MaxEmptyCells;
        EXPECT_EQ(FindNearestSheetRow(sheet, limits, c.N, c.E), c.Expected) << c.Name;
    }
    // A read that fails ends the scan; the best row so far stands.
    TMemoryBrenlowSheet sheet;
    sheet.SetRow(1, QStringLiteral("5"), QStringLiteral("5"));
    sheet.SetRow(2, QStringLiteral("1"), QStringLiteral("1"));
    // Lies exactly at the pick and would win if it could be read; row 2, about 1.41 away, must be
    // returned instead.
    sheet.SetRow(3, QStringLiteral("0"), QStringLiteral("0"));
    sheet.FailingRow = 3;
    EXPECT_EQ(FindNearestSheetRow(sheet, TBrenlowScanLimits{}, 0, 0), 2);
}
