// Filling a section table from the drawing: crossings with 3D lines found through the R-tree
// (checked against a scan of every line), densification at a step, and heights weighted by
// inverse distance squared, compared with a NumPy reference kept beside its fixture.
#include "CrossSectionFill.h"

#include "CadVectors.h"
#include "PointListImpl.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <limits>
#include <random>

namespace
{

struct TFillTestRow
{
    QString Nr, X, Y, H;
};

// A plain section table: row 0 the heading, then the rows as typed.
class TFillTestRows : public ISectionFillRows
{
public:
    std::vector<TFillTestRow> Rows{{"NR", "X", "Y", "H"}};

    // Adds a row from easting and northing (the table's Y and X).
    TFillTestRows &Add(const QString &nr, double e, double n, const QString &h = QString())
    {
        Rows.push_back({nr, FormatCoordinate(n), FormatCoordinate(e), h});
        return *this;
    }
    int RowCount() const override { return int(Rows.size()); }
    QString XCell(int r) const override { return Rows[size_t(r)].X; }
    QString YCell(int r) const override { return Rows[size_t(r)].Y; }
    QString HCell(int r) const override { return Rows[size_t(r)].H; }
    void InsertPointRow(int r, const QString &nr, double n, double e, double h) override
    {
        const QString ht = (h == 0 || h == 1e20) ? QString() : FormatHeight(h);
        Rows.insert(Rows.begin() + r, {nr, FormatCoordinate(n), FormatCoordinate(e), ht});
    }
    QStringList Dump() const
    {
        QStringList out;
        for (size_t i = 1; i < Rows.size(); ++i)
            out << Rows[i].Nr + "|" + Rows[i].Y + "|" + Rows[i].X + "|" + Rows[i].H;
        return out;
    }
};

QStringList FillTestLines(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

QString FillTestData(const char *name)
{
    return QStringLiteral(CARTHIS_TEST_DATA "/terrain/section_weighting/") + QLatin1String(name);
}

} // namespace

TEST(CrossSectionFill, CrossingsAreInsertedInPlaceWithInterpolatedHeights)
{
    // Section along the easting from 0 to 20, then on to (20, 10); each row (e, n).
    TFillTestRows rows;
    rows.Add("1", 0, 0, "100.00").Add("2", 20, 0, "101.00").Add("3", 20, 10, "102.00");
    TVectorList v;
    v.AddVector(12, -1, 100, 12, 3, 104); // crosses at (12, 0): (100·3 + 104·1)/4 = 101
    v.AddVector(5, -1, 10, 5, 1, 12);     // crosses at (5, 0), height 11, listed second
    v.AddVector(8, -1, 0, 8, 1, 50);      // an end without height: not a terrain line
    v.AddVector(5, 1, 12, 5, -1, 10);     // the same crossing again: formatted row repeated
    v.AddVector(20, -1, 5, 20, 1, 5);     // through row 2 itself: no place between two rows
    v.AddVector(19, 4, 30, 21, 4, 40);    // second segment at (20, 4): height 35
    v.AddVector(100, 100, 1, 101, 101, 1); // far away
    const TSectionVectorIndex index(v);

    EXPECT_EQ(AddSectionCrossings(rows, 1, index), 3);
    EXPECT_EQ(rows.Dump(), (QStringList{"1|0.00|0.00|100.00", "x|5.00|0.00|11.00",
                                        "x|12.00|0.00|101.00", "2|20.00|0.00|101.00",
                                        "x|20.00|4.00|35.00", "3|20.00|10.00|102.00"}));
    // A second run finds every crossing already in the table.
    EXPECT_EQ(AddSectionCrossings(rows, 1, index), 0);
}

TEST(CrossSectionFill, CrossingRepeatingAnyRowOfTheTableIsSkippedAndWalkStopsAtEmptyRow)
{
    TFillTestRows rows;
    rows.Add("1", 0, 0).Add("2", 10, 0);
    rows.Rows.push_back({}); // the section ends here
    rows.Add("9", 0, 5).Add("10", 10, 5);
    rows.Add("old", 4, 0, "7.00"); // already holds what the crossing at (4, 0) would give
    TVectorList v;
    v.AddVector(4, -1, 7, 4, 1, 7);
    v.AddVector(6, 6, 9, 6, 4, 9); // crosses the rows after the empty one only
    EXPECT_EQ(AddSectionCrossings(rows, 1, TSectionVectorIndex(v)), 0);
    EXPECT_EQ(rows.RowCount(), 7);
}

TEST(CrossSectionFill, IndexFindsTheSameCrossingsAsScanningEveryLine)
{
    std::mt19937 gen(57);
    std::uniform_real_distribution<double> pos(0, 1000);
    std::uniform_real_distribution<double> len(-30, 30);
    std::vector<double> x1, y1, z1, x2, y2, z2;
    for (int i = 0; i < 20000; ++i)
    {
        const double x = pos(gen), y = pos(gen);
        x1.push_back(x);
        y1.push_back(y);
        z1.push_back(i % 7 == 0 ? 0 : 100 + i % 13);
        x2.push_back(x + len(gen));
        y2.push_back(y + len(gen));
        z2.push_back(101);
    }
    const TSectionVectorIndex index(x1, y1, z1, x2, y2, z2);
    std::vector<TSectionCrossing> found;
    for (int s = 0; s < 50; ++s)
    {
        const double ax = pos(gen), ay = pos(gen), bx = pos(gen), by = pos(gen);
        for (bool raised : {true, false})
        {
            index.Crossings(ax, ay, bx, by, raised, found);
            std::vector<int> scanned;
            for (size_t i = 0; i < x1.size(); ++i)
            {
                double cx = 0, cy = 0;
                int status = 0;
                LinesIntersection(ax, ay, bx, by, x1[i], y1[i], x2[i], y2[i], cx, cy, status);
                if (status == RvxLinesMeet && (!raised || (z1[i] > 0 && z2[i] > 0)))
                    scanned.push_back(int(i));
            }
            std::vector<int> got;
            for (const TSectionCrossing &c : found)
                got.push_back(c.Vector);
            ASSERT_EQ(got, scanned) << "section " << s;
            ASSERT_FALSE(scanned.empty());
        }
    }
}

TEST(CrossSectionFill, DensificationByStep)
{
    struct Case
    {
        double Length;
        QStringList Inserted; // eastings of the "==" rows
    } cases[] = {
        {5.9, {}},
        {6.0, {"5.00"}},
        {12.0, {"5.00", "10.00"}},
        {25.0, {"5.00", "10.00", "15.00", "20.00"}},
    };
    TSimplePointList pts;
    pts.AddPoint(0, 0, 50);
    for (const Case &c : cases)
    {
        TFillTestRows rows;
        rows.Add("1", 0, 0, "50.00").Add("2", c.Length, 0, "60.00");
        const TSectionHeightSource heights(pts, nullptr, 100);
        EXPECT_EQ(DensifySection(rows, 1, 5, heights), c.Inserted.size()) << c.Length;
        QStringList got;
        for (const TFillTestRow &r : rows.Rows)
            if (r.Nr == "==")
            {
                got << r.Y;
                EXPECT_EQ(r.H, "50.00");
                EXPECT_EQ(r.X, "0.00");
            }
        EXPECT_EQ(got, c.Inserted) << c.Length;
    }
    // No step: nothing is inserted.
    TFillTestRows rows;
    rows.Add("1", 0, 0).Add("2", 1000, 0);
    EXPECT_EQ(DensifySection(rows, 1, 1e20, TSectionHeightSource(pts, nullptr, 0)), 0);
}

TEST(CrossSectionFill, StepThatIsNotAPositiveNumberIsRefusedBeforeTheTableChanges)
{
    TSimplePointList pts;
    for (double step : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e-6})
    {
        TFillTestRows rows;
        rows.Add("1", 0, 0).Add("2", 500, 0);
        EXPECT_THROW(DensifySection(rows, 1, step, TSectionHeightSource(pts, nullptr, 1)),
                     ESectionFillError)
            << step;
        EXPECT_EQ(rows.RowCount(), 3);
    }
    EXPECT_FALSE(IsPositiveSectionStep(0));
    EXPECT_TRUE(IsPositiveSectionStep(0.01));
    // A step below the table's decimals ends instead of inserting the same place forever.
    TFillTestRows rows;
    rows.Add("1", 0, 0).Add("2", 1, 0);
    EXPECT_LT(DensifySection(rows, 1, 0.001, TSectionHeightSource(pts, nullptr, 1)), 1000);
}

TEST(CrossSectionFill, HeightsNearPointsAndBehindBreakLines)
{
    TSimplePointList pts;
    pts.AddPoint(0.0005, 0, 42);  // within 0.001 of the origin: its own height
    pts.AddPoint(3, 0, 10);
    pts.AddPoint(-4, 0, 99);      // behind the break line at x = -2
    TVectorList v;
    v.AddVector(-2, -5, 0, -2, 5, 0);
    const TSectionVectorIndex breaks(v);
    EXPECT_DOUBLE_EQ(TSectionHeightSource(pts, &breaks, 10).HeightAt(0, 0), 42);
    // At (1, 0): points 1 (L≈0.9995) and 2 (L = 2) count; the third is hidden.
    const double l1 = 1 - 0.0005;
    const double expect = (42 / (l1 * l1) + 10 / 4.0) / (1 / (l1 * l1) + 1 / 4.0);
    EXPECT_NEAR(TSectionHeightSource(pts, &breaks, 10).HeightAt(1, 0), expect, 1e-12);
    // Without the break line the third point joins in.
    const double with3 = (42 / (l1 * l1) + 10 / 4.0 + 99 / 25.0) / (1 / (l1 * l1) + 1 / 4.0 + 1 / 25.0);
    EXPECT_NEAR(TSectionHeightSource(pts, nullptr, 10).HeightAt(1, 0), with3, 1e-12);
    // A break line within 0.2 of a point does not hide it.
    TVectorList nearLine;
    nearLine.AddVector(2.9, -5, 0, 2.9, 5, 0);
    const TSectionVectorIndex nearIndex(nearLine);
    EXPECT_DOUBLE_EQ(TSectionHeightSource(pts, &nearIndex, 2.5).HeightAt(1, 0),
                     TSectionHeightSource(pts, nullptr, 2.5).HeightAt(1, 0));
    // Nothing within the radius: 0.
    EXPECT_EQ(TSectionHeightSource(pts, &breaks, 0.5).HeightAt(50, 50), 0);
    EXPECT_EQ(TSectionHeightSource(pts, &breaks, -1).HeightAt(0, 0), 0);
}

TEST(CrossSectionFill, WeightingMatchesTheNumPyReference)
{
    TSimplePointList pts;
    for (const QString &l : FillTestLines(FillTestData("points.csv")))
    {
        const QStringList f = l.split(';');
        pts.AddPoint(LooseStrToFloat(f[0]), LooseStrToFloat(f[1]), LooseStrToFloat(f[2]));
    }
    TVectorList v;
    for (const QString &l : FillTestLines(FillTestData("breaklines.csv")))
    {
        const QStringList f = l.split(';');
        v.AddVector(LooseStrToFloat(f[0]), LooseStrToFloat(f[1]), 0, LooseStrToFloat(f[2]),
                    LooseStrToFloat(f[3]), 0);
    }
    const TSectionVectorIndex breaks(v);
    const QStringList queries = FillTestLines(FillTestData("queries.csv"));
    const QStringList reference = FillTestLines(FillTestData("reference.csv"));
    ASSERT_EQ(queries.size(), reference.size());
    ASSERT_EQ(pts.Count(), 60);
    for (qsizetype i = 0; i < queries.size(); ++i)
    {
        const QStringList q = queries[i].split(';');
        const TSectionHeightSource src(pts, &breaks, LooseStrToFloat(q[2]));
        EXPECT_NEAR(src.HeightAt(LooseStrToFloat(q[0]), LooseStrToFloat(q[1])),
                    LooseStrToFloat(reference[i]), 1e-6)
            << queries[i].toStdString();
    }
}
